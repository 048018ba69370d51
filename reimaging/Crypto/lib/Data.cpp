#include "reimaging/Crypto/lib/Data.h"

#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/LogSink.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace CorvaneCrypto {

Data::Data(std::uint64_t size)
{
    allocate(size);
}

Data::Data(const void* source, std::uint64_t size)
{
    allocate(size);
    if (size > 0)
        std::memcpy(bytes, source, size);
}

Data::Data(const Data& other)
    : Data(other.bytes, other.size)
{
}

Data::Data(Data&& other) noexcept
    : bytes(other.bytes)
    , size(other.size)
    , owns(other.owns)
{
    other.bytes = nullptr;
    other.size = 0;
    other.owns = true;
}

Data& Data::operator=(const Data& other)
{
    if (this == &other)
        return *this;
    if (!resize(other.size))
        throw CorvaneCryptoException(AllocateError);
    if (other.size > 0)
        std::memmove(bytes, other.bytes, other.size);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept
{
    if (this != &other) {
        release();
        bytes = other.bytes;
        size = other.size;
        owns = other.owns;
        other.bytes = nullptr;
        other.size = 0;
        other.owns = true;
    }
    return *this;
}

Data::~Data()
{
    release();
}

void Data::release()
{
    if (owns && bytes && size)
        OPENSSL_clear_free(bytes, size);
    bytes = nullptr;
    size = 0;
    owns = true;
}

void Data::allocate(std::uint64_t newSize)
{
    unsigned char* fresh = nullptr;
    if (newSize > 0) {
        fresh = static_cast<unsigned char*>(OPENSSL_malloc(newSize));
        if (!fresh) {
            LogSink::openSslFailure(AllocateError);
            throw CorvaneCryptoException(AllocateError);
        }
    }
    bytes = fresh;
    size = newSize;
}

bool Data::resize(std::uint64_t newSize)
{
    if (newSize == 0) {
        release();
        return true;
    }
    if (!owns) {
        const unsigned char* viewed = bytes;
        const std::uint64_t viewedSize = size;
        Data owned(newSize);
        if (viewedSize > 0)
            std::memcpy(owned.bytes, viewed, std::min(viewedSize, newSize));
        *this = std::move(owned);
        return true;
    }
    if (newSize == size)
        return true;
    void* moved = OPENSSL_clear_realloc(bytes, size, newSize);
    if (!moved) {
        LogSink::openSslFailure(ResizeError);
        return false;
    }
    bytes = static_cast<unsigned char*>(moved);
    size = newSize;
    return true;
}

bool Data::append(const Data& other)
{
    const std::uint64_t oldSize = size;
    const std::uint64_t addSize = other.size;
    if (addSize == 0)
        return true;
    // other may be this very buffer: copy it before the reallocation moves it.
    if (&other == this) {
        const Data copy(other);
        return append(copy);
    }
    if (!resize(oldSize + addSize))
        return false;
    std::memcpy(bytes + oldSize, other.bytes, addSize);
    return true;
}

void Data::randomize()
{
    std::uint64_t done = 0;
    while (done < size) {
        const int chunk = static_cast<int>(std::min<std::uint64_t>(size - done, INT_MAX));
        const int result = RAND_bytes(bytes + done, chunk);
        if (result != 1) {
            LogSink::openSslFailure(RandomizeLogLine, result);
            throw CorvaneCryptoException(RandomizeError);
        }
        done += static_cast<std::uint64_t>(chunk);
    }
}

} // namespace CorvaneCrypto
