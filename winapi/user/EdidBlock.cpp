/*
 * Decodes an EDID base block once, in the constructor, into plain fields that the getters hand
 * out. The size and header check comes first and covers the fixed offsets read later; a blob that
 * fails it leaves the fields at their zero or empty defaults. The identifier is built next, then
 * the four 18-byte descriptors are walked for timing and name.
 */
#include "winapi/user/EdidBlock.h"

#ifndef _WIN32

namespace winapi::user {

namespace {

constexpr int kBaseBlockSize = 128;
constexpr int kFirstDescriptor = 54;
constexpr int kDescriptorSize = 18;
constexpr int kDescriptorCount = 4;

std::uint8_t At(const QByteArray& blob, int offset)
{
    // Through an unsigned byte, since a negative char would fill the high bits when shifted and
    // combined.
    return static_cast<std::uint8_t>(blob.at(offset));
}

} // namespace

EdidBlock::EdidBlock(const QByteArray& blob)
{
    static const QByteArray header = QByteArray::fromHex("00ffffffffffff00");
    if (blob.size() < kBaseBlockSize || !blob.startsWith(header))
        return;
    m_valid = true;
    // High byte first, unlike the product code: 10 AC gives 0x10AC, whose 5-bit groups 4, 5 and 12
    // spell DEL.
    m_manufacturer = static_cast<std::uint16_t>((At(blob, 8) << 8) | At(blob, 9));
    m_product = static_cast<std::uint16_t>(At(blob, 10) | (At(blob, 11) << 8));
    QString code;
    for (int shift : { 10, 5, 0 }) {
        const int letter = (m_manufacturer >> shift) & 0x1F;
        if (letter < 1 || letter > 26) {
            code.clear();
            break;
        }
        code += QLatin1Char(static_cast<char>('A' + letter - 1));
    }
    if (!code.isEmpty())
        m_pnp = code + QStringLiteral("%1").arg(m_product, 4, 16, QLatin1Char('0')).toUpper();

    for (int index = 0; index < kDescriptorCount; ++index) {
        const int offset = kFirstDescriptor + index * kDescriptorSize;
        // A clock of 0 marks a text or other descriptor instead of a timing.
        const std::uint32_t clock = At(blob, offset) | (At(blob, offset + 1) << 8);
        if (clock != 0) {
            if (index == 0) {
                m_pixelClockHz = static_cast<std::uint64_t>(clock) * 10000;
                // The high nibble supplies bits 8 to 11: 0x80 with 0x70 gives 0x780, 1920 pixels.
                m_activeWidth = At(blob, offset + 2) | ((At(blob, offset + 4) & 0xF0) << 4);
                const std::uint32_t hBlank = At(blob, offset + 3) | ((At(blob, offset + 4) & 0x0F) << 8);
                m_activeHeight = At(blob, offset + 5) | ((At(blob, offset + 7) & 0xF0) << 4);
                const std::uint32_t vBlank = At(blob, offset + 6) | ((At(blob, offset + 7) & 0x0F) << 8);
                m_totalWidth = m_activeWidth + hBlank;
                m_totalHeight = m_activeHeight + vBlank;
            }
            continue;
        }
        if (At(blob, offset + 3) == 0xFC && m_name.isEmpty()) {
            QByteArray text = blob.mid(offset + 5, 13);
            const qsizetype end = text.indexOf('\n');
            if (end >= 0)
                text.truncate(end);
            m_name = QString::fromLatin1(text).trimmed();
        }
    }
}

} // namespace winapi::user

#endif
