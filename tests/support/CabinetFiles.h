#pragma once

#include <QByteArray>

#include <utility>
#include <vector>

// An uncompressed cabinet (MS-CAB: one folder, one data block, no checksum) of the files,
// their names stored exactly as given, as a hostile or careless packer may have written them.
QByteArray CabinetOf(const std::vector<std::pair<QByteArray, QByteArray>>& files);
