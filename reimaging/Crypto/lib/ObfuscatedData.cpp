#include "reimaging/Crypto/lib/ObfuscatedData.h"

#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/LogSink.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace CorvaneCrypto {

void ObfuscatedData::wrap(const Data& value)
{
    if (&value == this) {
        const Data copy(value);
        wrap(copy);
        return;
    }
    const std::uint64_t n = value.size;
    if (!resize(2 * n)) {
        LogSink::failure(MemoryError);
        throw CorvaneCryptoException(MemoryError);
    }
    for (std::uint64_t done = 0; done < n;) {
        const int chunk = static_cast<int>(std::min<std::uint64_t>(n - done, INT_MAX));
        if (RAND_bytes(bytes + done, chunk) != 1) {
            LogSink::openSslFailure(RandomError);
            throw CorvaneCryptoException(RandomError);
        }
        done += static_cast<std::uint64_t>(chunk);
    }
    for (std::uint64_t i = 0; i < n; ++i)
        bytes[n + i] = value.bytes[i] ^ bytes[i];
}

Data ObfuscatedData::unwrap() const
{
    const std::uint64_t n = size / 2;
    Data value(n);
    for (std::uint64_t i = 0; i < n; ++i)
        value.bytes[i] = bytes[n + i] ^ bytes[i];
    return value;
}

} // namespace CorvaneCrypto
