#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

namespace emu {

// An ASCII field of SCSI data (vendor, product, revision): left-aligned, padded with spaces.
inline void PutPadded(std::span<uint8_t> out, const QString& text)
{
    const QByteArray latin = text.toLatin1();
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = i < static_cast<size_t>(latin.size()) ? static_cast<uint8_t>(latin[static_cast<qsizetype>(i)]) : ' ';
}

} // namespace emu
