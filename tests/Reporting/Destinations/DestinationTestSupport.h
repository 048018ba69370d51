#pragma once

// The report files the destination tests deliver, and how they read back what arrived.

#include "Reporting/FileInfo.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace DestinationTestSupport {

inline Reporting::FileInfo File(const QString& name, const QString& extension, const std::string& content,
                                bool overwrite = false)
{
    Reporting::FileInfo file;
    file.fileName = name;
    file.extension = extension;
    file.content = content;
    file.overwrite = overwrite;
    return file;
}

// Empty when the file cannot be read.
inline QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace DestinationTestSupport
