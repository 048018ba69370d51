#pragma once

#include <QString>

// The name of a product's manifest inside a package.
inline const QString ManifestName = QStringLiteral("manifest.json");
