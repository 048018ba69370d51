/*
 * Parses one raw SMBIOS structure into its type, formatted bytes and strings, then answers reads
 * by offset from those copies. The constructor does all the parsing; numeric reads use only the
 * formatted bytes, and String uses one of them to pick from the string set. OfType collects such
 * entries from the host's tree.
 */
#include "winapi/wmi/SmbiosEntry.h"

#ifndef _WIN32

#include <algorithm>

namespace winapi::wmi {

SmbiosEntry::SmbiosEntry(const QByteArray& raw)
{
    // Below four bytes the type stays -1 and both lists stay empty, so reads find nothing.
    if (raw.size() < 4)
        return;
    m_type = static_cast<std::uint8_t>(raw[0]);
    // Byte 1 is the length the structure claims; capping it at the data keeps the copy in bounds.
    const int length = std::min<int>(static_cast<std::uint8_t>(raw[1]), static_cast<int>(raw.size()));
    m_formatted.assign(raw.begin(), raw.begin() + length);
    std::string current;
    for (int i = length; i < raw.size(); ++i) {
        if (raw[i] != '\0') {
            current.push_back(raw[i]);
            continue;
        }
        if (current.empty())
            break; // the double NUL ends the set
        m_strings.push_back(current);
        current.clear();
    }
    if (!current.empty())
        m_strings.push_back(current); // unterminated last string
}

std::vector<SmbiosEntry> SmbiosEntry::OfType(const HostTree& tree, int type)
{
    std::vector<SmbiosEntry> entries;
    // The dash keeps type 1 from also matching "17-0".
    const QString prefix = QString::number(type) + QLatin1Char('-');
    for (const QString& name : tree.List(QStringLiteral("sys/firmware/dmi/entries"))) {
        if (!name.startsWith(prefix))
            continue;
        const std::optional<QByteArray> raw = tree.Read(QStringLiteral("sys/firmware/dmi/entries/%1/raw").arg(name));
        if (!raw)
            continue;
        SmbiosEntry entry(*raw);
        if (entry.Type() == type)
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::uint8_t> SmbiosEntry::Byte(int offset) const
{
    if (offset < 0 || offset >= FormattedLength())
        return std::nullopt;
    return m_formatted[offset];
}

std::optional<std::uint16_t> SmbiosEntry::Word(int offset) const
{
    if (offset < 0 || offset + 2 > FormattedLength())
        return std::nullopt;
    return static_cast<std::uint16_t>(m_formatted[offset] | (m_formatted[offset + 1] << 8));
}

std::optional<std::uint32_t> SmbiosEntry::Dword(int offset) const
{
    if (offset < 0 || offset + 4 > FormattedLength())
        return std::nullopt;
    std::uint32_t value = 0;
    // Little-endian, so the highest byte goes in first: 01 02 00 00 gives 0x0201.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | m_formatted[offset + i];
    return value;
}

std::optional<std::uint64_t> SmbiosEntry::Qword(int offset) const
{
    const auto low = Dword(offset);
    const auto high = Dword(offset + 4);
    if (!low || !high)
        return std::nullopt;
    return (static_cast<std::uint64_t>(*high) << 32) | *low;
}

std::string SmbiosEntry::String(int offset) const
{
    const auto index = Byte(offset);
    if (!index || *index == 0 || *index > m_strings.size())
        return {};
    // String numbers count from 1.
    return m_strings[*index - 1];
}

} // namespace winapi::wmi

#endif
