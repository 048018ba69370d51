#include "HardwareTests/src/core/WaveFile.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace zkq::vormish::WaveFile {

namespace {

constexpr qint64 RiffHeaderSize = 12; // "RIFF", size, "WAVE"
constexpr qint64 ChunkHeaderSize = 8; // id, little-endian payload size

} // namespace

std::optional<Chunk> findDataChunk(QIODevice& file)
{
    const qint64 fileSize = file.size();
    if (!file.seek(0))
        return std::nullopt;
    const QByteArray riff = file.read(RiffHeaderSize);
    if (riff.size() != RiffHeaderSize || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return std::nullopt;
    qint64 position = RiffHeaderSize;
    while (position + ChunkHeaderSize <= fileSize) {
        if (!file.seek(position))
            return std::nullopt;
        const QByteArray header = file.read(ChunkHeaderSize);
        if (header.size() != ChunkHeaderSize)
            return std::nullopt;
        const qint64 size = qFromLittleEndian<quint32>(header.constData() + 4);
        const qint64 payload = position + ChunkHeaderSize;
        if (size > fileSize - payload)
            return std::nullopt;
        if (std::memcmp(header.constData(), "data", 4) == 0)
            return Chunk { payload, size };
        // Chunks are padded to an even length.
        position = payload + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace zkq::vormish::WaveFile
