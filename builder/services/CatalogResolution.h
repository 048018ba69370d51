#pragma once

#include <QString>
#include <QStringList>

// The full paths of this computer's security catalogs that sign the file, each once:
// those that know its SHA-256 hash, or only when none does, its SHA-1 hash. Empty when
// none do or the file cannot be read (logged unless it does not exist).
QStringList resolveCatalogsForFile(const QString& filePath);
