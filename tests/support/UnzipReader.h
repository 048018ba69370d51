#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads ZIP archives with Info-ZIP's unzip, independently of the program's own writer.
namespace UnzipReader {

// The entry names in archive order; empty when unzip cannot read the archive.
QStringList EntryNames(const QString& archive);
// The bytes of one entry.
QByteArray EntryContent(const QString& archive, const QString& entry);
// unzip's own integrity test passes.
bool TestsClean(const QString& archive);

} // namespace UnzipReader
