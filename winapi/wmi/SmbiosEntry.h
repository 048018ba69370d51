#pragma once

#ifndef _WIN32

#include "winapi/machine/HostTree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace winapi::wmi {

// One SMBIOS structure as the kernel exports it (/sys/firmware/dmi/entries/T-N/raw):
// the formatted area, then its string set. Every read stays inside the bytes given: a
// field past the end of a short entry is absent, a string index past the set is empty.
class SmbiosEntry {
public:
    explicit SmbiosEntry(const QByteArray& raw);

    // The entries of one type in instance order; unreadable ones are left out.
    static std::vector<SmbiosEntry> OfType(const HostTree& tree, int type);

    int Type() const { return m_type; }
    std::optional<std::uint8_t> Byte(int offset) const;
    std::optional<std::uint16_t> Word(int offset) const;
    std::optional<std::uint32_t> Dword(int offset) const;
    std::optional<std::uint64_t> Qword(int offset) const;
    // The string the byte at offset numbers; empty for 0 or a number beyond the set.
    std::string String(int offset) const;
    int FormattedLength() const { return static_cast<int>(m_formatted.size()); }

private:
    int m_type = -1;
    std::vector<std::uint8_t> m_formatted;
    std::vector<std::string> m_strings;
};

} // namespace winapi::wmi

#endif
