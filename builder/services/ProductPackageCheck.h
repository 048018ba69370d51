#pragma once

#include "builder/ErrorStatus.h"

#include <QByteArray>
#include <QString>

// Whether a package file can be carried by the builder, by the checks the builder applies
// when it lists or builds from its own package: 14 with the path when the file cannot be
// read, 12 with the reason when it is no ZIP archive, 4 with the reason when it holds no
// manifest.json, when a product folder's manifest is not valid (missing name, start item or
// known architecture, or no JSON) or larger than a manifest may be, or when more product
// folders hold one than the builder reads. Success when every product folder's manifest
// is valid. checked, when given, receives the bytes that were checked, so that what is
// used afterwards is what passed, not a second read of a file that may have changed.
ErrorStatus checkProductPackageFile(const QString& path, QByteArray* checked = nullptr);
