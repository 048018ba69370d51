#pragma once

#include <QByteArray>

#include <utility>
#include <vector>

// An archive holding the entries in this order, their names stored exactly as given (a
// name ending in a separator is a folder), as another archiver may have written them.
QByteArray ZipOf(const std::vector<std::pair<QByteArray, QByteArray>>& entries);

// A valid manifest of that name and architecture, with the object members given after them.
QByteArray ManifestJson(const char* name, const char* architecture, const QByteArray& more = QByteArray());
