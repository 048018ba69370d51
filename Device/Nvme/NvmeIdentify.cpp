/*
 * Turns raw Identify bytes into sizes, identifier strings and namespace lists, and packs the
 * Format NVM dword, all without touching a device or keeping state. The size functions build on
 * one another: FormatIndex picks the current table entry, FormatAt unpacks it, SectorSize turns
 * its shift into bytes and NamespaceBytes multiplies that by the sector count. DecodeDescriptors
 * relies on IdentifierText giving an empty string for all-zero bytes.
 */
#include "Device/Nvme/NvmeIdentify.h"

#include "Device/Bytes.h"

#include "common/Utils/String.h"

#include <QString>

#include <algorithm>
#include <limits>

namespace Nvme {

namespace {

// Namespace Identifier Types (figure 279).
constexpr std::uint8_t kNidtEui64 = 1, kNidtNguid = 2, kNidtUuid = 3, kNidtCsi = 4;
constexpr std::size_t kDescriptorHeader = 4;
constexpr std::uint8_t kSesUserData = 1, kSesCrypto = 2;

} // namespace

std::uint8_t FormatIndex(const NamespaceIdent& ns)
{
    return ns[Namespace::Flbas] & 0x0F;
}

// An index of 64 or more gives an all-zero format instead of a read past the table. An entry of
// 0x02090008 unpacks to 8 metadata bytes, shift 9 and relative performance 2.
LbaFormat FormatAt(const NamespaceIdent& ns, std::size_t index)
{
    if (index >= Namespace::MaxLbaFormats)
        return {};
    const std::uint32_t entry = Bytes::Le32(ns, Namespace::LbaFormats + 4 * index);
    return { static_cast<std::uint16_t>(entry & 0xFFFF), static_cast<std::uint8_t>(entry >> 16),
             static_cast<std::uint8_t>((entry >> 24) & 0x03) };
}

std::uint32_t SectorSize(const NamespaceIdent& ns)
{
    const std::uint8_t shift = FormatAt(ns, FormatIndex(ns)).DataSizeShift;
    // Shifting a 32-bit value by 32 or more is undefined, so such a shift yields 0. Shift 9 gives
    // 512 and shift 12 gives 4096.
    return shift < 32 ? std::uint32_t(1) << shift : 0;
}

std::uint64_t NamespaceBytes(const NamespaceIdent& ns)
{
    const std::uint64_t sectors = Bytes::Le64(ns, Namespace::Nsze);
    const std::uint64_t size = SectorSize(ns);
    // The division detects an overflow before the product can wrap. The zero test has to come
    // first, or a sector size of 0 would divide by zero; in that case the product below is simply
    // 0.
    if (size != 0 && sectors > std::numeric_limits<std::uint64_t>::max() / size)
        return std::numeric_limits<std::uint64_t>::max();
    return sectors * size;
}

std::string IdentifierText(std::span<const std::uint8_t> bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) {
            return b == 0;
        }))
        return {};
    std::vector<std::uint8_t> reversed(bytes.rbegin(), bytes.rend());
    return Common::Utils::String::BytesToHex(reversed).toStdString();
}

NamespaceDescriptors DecodeDescriptors(std::span<const std::uint8_t> bytes)
{
    NamespaceDescriptors result;
    std::size_t offset = 0;
    while (bytes.size() - offset >= kDescriptorHeader) {
        const std::uint8_t type = bytes[offset];
        const std::uint8_t length = bytes[offset + 1];
        // The loop condition guarantees a whole header, so the subtraction cannot wrap. This test
        // keeps the offset from passing the end, which the unsigned subtraction in the loop
        // condition depends on.
        if (length == 0 || bytes.size() - offset - kDescriptorHeader < length)
            break;
        const auto id = bytes.subspan(offset + kDescriptorHeader, length);
        if (type == kNidtEui64 && length == 8) {
            // The first non-zero identifier of a kind is kept; an all-zero one leaves the field
            // empty for a later descriptor.
            if (result.Eui64.empty())
                result.Eui64 = IdentifierText(id);
        } else if (type == kNidtNguid && length == 16) {
            if (result.Nguid.empty())
                result.Nguid = IdentifierText(id);
        } else if (type == kNidtUuid && length == 16) {
            const std::string text = IdentifierText(id);
            // substr(2) drops the "0x" prefix and would throw on an empty string, so the empty
            // test must stay in front of it.
            if (result.Uuid.empty() && !text.empty())
                result.Uuid = Common::Utils::String::FormatAsUuid(QString::fromStdString(text.substr(2))).toStdString();
        } else if (type == kNidtCsi && length == 1) {
            result.CommandSet = id[0];
        }
        // Types that are unknown or have an unexpected length are stepped over too. A 16-byte
        // identifier advances the offset by 20.
        offset += kDescriptorHeader + length;
    }
    return result;
}

std::vector<std::uint32_t> ActiveIds(const NamespaceIdentifiersList& list)
{
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id : list) {
        if (id == 0)
            break;
        ids.push_back(id);
    }
    return ids;
}

// Walks both lists once in step, which works because both ascend. Active {1, 3} and allocated {1,
// 2, 3, 5} give {2, 5}.
std::vector<std::uint32_t> DetachedIds(const std::vector<std::uint32_t>& active,
                                       const std::vector<std::uint32_t>& allocated)
{
    std::vector<std::uint32_t> detached;
    auto a = active.begin();
    for (std::uint32_t id : allocated) {
        while (a != active.end() && *a < id)
            ++a;
        if (a == active.end() || *a != id)
            detached.push_back(id);
    }
    return detached;
}

// The bits between the metadata setting and the erase setting stay 0, so no protection information
// is requested. FLBAS 0x12 with a cryptographic erase gives 2 | 0x10 | 0x400 = 0x412.
std::uint32_t FormatCdw10(std::uint8_t flbas, bool cryptographic)
{
    const std::uint32_t lbaf = flbas & 0x0F;
    const std::uint32_t mset = (flbas >> 4) & 0x01;
    const std::uint32_t ses = cryptographic ? kSesCrypto : kSesUserData;
    const std::uint32_t lbafu = (flbas >> 5) & 0x03;
    return lbaf | mset << 4 | ses << 9 | lbafu << 12;
}

std::uint16_t BootPartitionSize(std::span<const std::uint8_t> log)
{
    return Bytes::Le16(log, 4) & 0x3FFF;
}

} // namespace Nvme
