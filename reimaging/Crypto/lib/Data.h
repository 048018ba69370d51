#pragma once

#include <cstdint>

namespace CorvaneCrypto {

// The byte buffer of every crypto call. An owned buffer comes from OpenSSL's allocator
// and is wiped before it is released or moved; a view (owns false) over someone else's
// bytes is never freed, and the library makes one only internally.
class Data {
public:
    static constexpr const char* AllocateError = "Data::allocate failed";
    static constexpr const char* ResizeError = "Data::resize failed";
    static constexpr const char* RandomizeError = "Data::randomize failed";
    static constexpr const char* RandomizeLogLine = "RAND_BYTES failed";

    Data() = default;
    // size bytes of undefined content.
    explicit Data(std::uint64_t size);
    // An owned copy of size bytes.
    Data(const void* source, std::uint64_t size);
    Data(const Data& other);
    Data(Data&& other) noexcept;
    // Throws AllocateError and keeps its old bytes when it cannot get room.
    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;
    ~Data();

    // False (nothing changed) when an owned buffer cannot be reallocated. A view becomes
    // owned, holding the first bytes of what it viewed.
    bool resize(std::uint64_t newSize);
    // False when there is no room for both.
    bool append(const Data& other);
    // Fills the buffer from OpenSSL's random generator; throws RandomizeError.
    void randomize();

    unsigned char* bytes = nullptr;
    std::uint64_t size = 0;
    bool owns = true;

private:
    // Takes a new buffer without releasing the old one; throws AllocateError.
    void allocate(std::uint64_t newSize);
    void release();
};

} // namespace CorvaneCrypto
