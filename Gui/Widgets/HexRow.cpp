#include "Gui/Widgets/HexRow.h"

#include <QChar>

HexRowText FormatHexRow(const QByteArray& data, std::uint64_t bytesPerSector, std::uint64_t sector, int row,
                        int offsetDigits)
{
    HexRowText text;
    const std::uint64_t offset = bytesPerSector * sector + 16 * static_cast<std::uint64_t>(row);
    text.offset = QString("%1").arg(offset, offsetDigits, 16, QChar('0')).toUpper();
    for (int i = 0; i < 16; ++i) {
        const qsizetype index = 16 * static_cast<qsizetype>(row) + i;
        if (row < 0 || index >= data.size() || static_cast<std::uint64_t>(index) >= bytesPerSector) {
            break;
        }
        const auto byte = static_cast<unsigned char>(data[index]);
        text.hex << QString("%1").arg(byte, 2, 16, QChar('0')).toUpper();
        const QChar character = QChar::fromLatin1(static_cast<char>(byte));
        text.characters << (character.isPrint() ? QString(character) : QString("."));
    }
    return text;
}
