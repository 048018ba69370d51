#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Windows structures are little-endian on every platform the system runs on. These helpers read and
// write them by byte offset, so request layouts are decoded from what the caller put there rather
// than from our own struct definitions. Callers check the bounds first.
namespace winapi::storage::LittleEndian {

inline std::uint16_t Get16(const std::uint8_t* p, std::size_t offset)
{
    return static_cast<std::uint16_t>(p[offset] | (p[offset + 1] << 8));
}

inline std::uint32_t Get32(const std::uint8_t* p, std::size_t offset)
{
    return static_cast<std::uint32_t>(p[offset]) | (static_cast<std::uint32_t>(p[offset + 1]) << 8)
        | (static_cast<std::uint32_t>(p[offset + 2]) << 16) | (static_cast<std::uint32_t>(p[offset + 3]) << 24);
}

inline std::uint64_t Get64(const std::uint8_t* p, std::size_t offset)
{
    return static_cast<std::uint64_t>(Get32(p, offset)) | (static_cast<std::uint64_t>(Get32(p, offset + 4)) << 32);
}

inline void Put16(std::uint8_t* p, std::size_t offset, std::uint16_t v)
{
    p[offset] = static_cast<std::uint8_t>(v);
    p[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Put32(std::uint8_t* p, std::size_t offset, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void Put64(std::uint8_t* p, std::size_t offset, std::uint64_t v)
{
    Put32(p, offset, static_cast<std::uint32_t>(v));
    Put32(p, offset + 4, static_cast<std::uint32_t>(v >> 32));
}

// A caller's buffer address stored in a request structure (64-bit pointers on x64).
inline std::uint8_t* GetPointer(const std::uint8_t* p, std::size_t offset)
{
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(Get64(p, offset)));
}

} // namespace winapi::storage::LittleEndian
