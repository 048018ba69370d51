#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Big- and little-endian fields of the commands, replies and data structures the device
// classes build and read. A field that does not lie wholly inside its buffer reads as 0
// and is not written, so a short reply never reads past its end.
namespace Bytes {

constexpr bool Fits(std::size_t size, std::size_t offset, std::size_t width)
{
    return width <= sizeof(std::uint64_t) && offset <= size && size - offset >= width;
}

constexpr std::uint64_t GetBe(std::span<const std::uint8_t> data, std::size_t offset, std::size_t width)
{
    if (!Fits(data.size(), offset, width)) {
        return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = value << 8 | data[offset + i];
    }
    return value;
}

constexpr std::uint64_t GetLe(std::span<const std::uint8_t> data, std::size_t offset, std::size_t width)
{
    if (!Fits(data.size(), offset, width)) {
        return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = value << 8 | data[offset + i];
    }
    return value;
}

// False, with nothing written, for a field that does not fit.
constexpr bool PutBe(std::span<std::uint8_t> data, std::size_t offset, std::size_t width, std::uint64_t value)
{
    if (!Fits(data.size(), offset, width)) {
        return false;
    }
    for (std::size_t i = 0; i < width; ++i) {
        data[offset + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }
    return true;
}

constexpr bool PutLe(std::span<std::uint8_t> data, std::size_t offset, std::size_t width, std::uint64_t value)
{
    if (!Fits(data.size(), offset, width)) {
        return false;
    }
    for (std::size_t i = 0; i < width; ++i) {
        data[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return true;
}

constexpr std::uint16_t Be16(std::span<const std::uint8_t> data, std::size_t offset)
{
    return static_cast<std::uint16_t>(GetBe(data, offset, 2));
}
constexpr std::uint32_t Be32(std::span<const std::uint8_t> data, std::size_t offset)
{
    return static_cast<std::uint32_t>(GetBe(data, offset, 4));
}
constexpr std::uint64_t Be64(std::span<const std::uint8_t> data, std::size_t offset)
{
    return GetBe(data, offset, 8);
}
constexpr std::uint16_t Le16(std::span<const std::uint8_t> data, std::size_t offset)
{
    return static_cast<std::uint16_t>(GetLe(data, offset, 2));
}
constexpr std::uint32_t Le32(std::span<const std::uint8_t> data, std::size_t offset)
{
    return static_cast<std::uint32_t>(GetLe(data, offset, 4));
}
constexpr std::uint64_t Le64(std::span<const std::uint8_t> data, std::size_t offset)
{
    return GetLe(data, offset, 8);
}

} // namespace Bytes
