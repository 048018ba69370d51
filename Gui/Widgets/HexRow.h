#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// The texts of one row of a sector's hex dump: its offset, up to sixteen hexadecimal
// cells and their characters. Bytes past the end of the data give no cells, so a short
// answer paints only what it holds.
struct HexRowText {
    QString offset;
    QStringList hex;
    QStringList characters;
};

HexRowText FormatHexRow(const QByteArray& data, std::uint64_t bytesPerSector, std::uint64_t sector, int row,
                        int offsetDigits);
