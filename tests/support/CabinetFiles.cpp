#include "support/CabinetFiles.h"

#include <QtEndian>

QByteArray CabinetOf(const std::vector<std::pair<QByteArray, QByteArray>>& files)
{
    const auto u16 = [](QByteArray& out, quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        out.append(bytes, 2);
    };
    const auto u32 = [](QByteArray& out, quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        out.append(bytes, 4);
    };
    QByteArray entries, data;
    for (const auto& [name, content] : files) {
        u32(entries, quint32(content.size()));
        u32(entries, quint32(data.size()));
        u16(entries, 0);      // folder
        u16(entries, 0x5B9B); // 2025-12-27
        u16(entries, 0);
        u16(entries, 0x20); // archive
        entries += name + '\0';
        data += content;
    }
    const quint32 filesOffset = 36 + 8;
    const quint32 dataOffset = filesOffset + quint32(entries.size());
    QByteArray cabinet("MSCF");
    u32(cabinet, 0);
    u32(cabinet, dataOffset + 8 + quint32(data.size()));
    u32(cabinet, 0);
    u32(cabinet, filesOffset);
    u32(cabinet, 0);
    cabinet += char(3);
    cabinet += char(1);
    u16(cabinet, 1);
    u16(cabinet, quint16(files.size()));
    u16(cabinet, 0);
    u16(cabinet, 0);
    u16(cabinet, 0);
    u32(cabinet, dataOffset); // the folder
    u16(cabinet, 1);
    u16(cabinet, 0); // stored
    cabinet += entries;
    u32(cabinet, 0); // no checksum
    u16(cabinet, quint16(data.size()));
    u16(cabinet, quint16(data.size()));
    return cabinet + data;
}
