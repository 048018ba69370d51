#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace PlatformTestSupport {

inline constexpr qint64 kMiB = 1024 * 1024;

// A block that suits unbuffered transfers.
struct Block {
    explicit Block(std::size_t size)
        : bytes(static_cast<std::uint8_t*>(::operator new (size, std::align_val_t { 4096 })))
        , size(size)
    {
        std::memset(bytes, 0, size);
    }
    ~Block() { ::operator delete (bytes, std::align_val_t { 4096 }); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    std::uint8_t* bytes;
    std::size_t size;
};

} // namespace PlatformTestSupport
