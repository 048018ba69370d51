#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace RaidTestSupport {

// A recorded tool output from the folder's data, empty when it is not there.
inline QByteArray Data(const char* name)
{
    QFile file(QStringLiteral(QM_SOURCE_DIR "/tests/Device/Raid/data/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace RaidTestSupport
