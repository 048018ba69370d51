#pragma once

// Helpers the package tests share.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace BuilderPackageTestSupport {

// A file's bytes, or "<missing>" when it cannot be read.
inline QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace BuilderPackageTestSupport
