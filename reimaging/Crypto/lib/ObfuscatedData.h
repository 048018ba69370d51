#pragma once

#include "reimaging/Crypto/lib/Data.h"

namespace CorvaneCrypto {

// A value of n bytes held as 2n: a random mask, then the value XOR the mask. The form of
// every symmetric key in memory and of the AES key and IV of every stored key record.
class ObfuscatedData : public Data {
public:
    static constexpr const char* MemoryError = "ObfuscatedData::wrap memory error";
    static constexpr const char* RandomError = "ObfuscatedData::wrap get random bytes error";

    using Data::Data;
    ObfuscatedData() = default;
    explicit ObfuscatedData(const Data& masked)
        : Data(masked)
    {
    }

    // Holds value under a fresh mask.
    void wrap(const Data& value);
    // The value; drop it as soon as the call that needs it returns, so it is wiped.
    Data unwrap() const;
};

} // namespace CorvaneCrypto
