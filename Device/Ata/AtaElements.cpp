#include "Device/Ata/AtaElements.h"

#include "Device/Bytes.h"

#include <algorithm>
#include <limits>

namespace Ata::Elements {

namespace {

constexpr std::size_t kDescriptorBytes = 32;
constexpr std::size_t kCapabilitiesQword = 152;
constexpr std::size_t kTimeQword = 160;
constexpr std::uint64_t kValid = 1ull << 63;
constexpr std::uint64_t kAllCapabilities = 0x7;

} // namespace

std::uint32_t DescriptorCount(std::span<const std::uint8_t> data)
{
    return data.size() < kDescriptorBytes ? 0 : Bytes::Le32(data, 0);
}

std::uint32_t ReturnedCount(std::span<const std::uint8_t> data)
{
    return data.size() < kDescriptorBytes ? 0 : Bytes::Le32(data, 4);
}

std::uint32_t Available(std::span<const std::uint8_t> data)
{
    if (data.size() < kDescriptorBytes)
        return 0;
    const std::uint64_t room = data.size() / kDescriptorBytes - 1;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(room, DescriptorCount(data)));
}

std::optional<Descriptor> At(std::span<const std::uint8_t> data, std::uint32_t index)
{
    if (index >= Available(data))
        return std::nullopt;
    const std::size_t at = kDescriptorBytes * (std::size_t(index) + 1);
    return Descriptor { Bytes::Le32(data, at + 4), data[at + 14], data[at + 15] };
}

Count CountDepopulated(std::span<const std::uint8_t> data)
{
    Count count;
    const std::uint32_t available = Available(data);
    for (std::uint32_t i = 0; i < available; ++i) {
        const Descriptor d = *At(data, i);
        if (d.health > HealthInServiceLimit)
            ++count.depopulated;
        else if (d.type == TypeStorage)
            count.defaultElement = d.id;
    }
    return count;
}

bool Supported(const Block& page03)
{
    if (!Identify::PageValid(page03, Identify::PageCapabilities))
        return false;
    const std::uint64_t capabilities = Identify::Qword(page03, kCapabilitiesQword);
    return (capabilities & kValid) && (capabilities & kAllCapabilities) == kAllCapabilities;
}

std::uint32_t TimeoutSeconds(const Block& page03)
{
    if (!Identify::PageValid(page03, Identify::PageCapabilities))
        return DefaultTimeoutSeconds;
    const std::uint64_t time = Identify::Qword(page03, kTimeQword);
    const std::uint64_t seconds = time & ~kValid;
    if (!(time & kValid) || seconds == 0)
        return DefaultTimeoutSeconds;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace Ata::Elements
