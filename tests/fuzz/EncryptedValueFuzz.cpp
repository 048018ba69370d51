// "<enc>" bodies from an options file or a command line: arbitrary text through the
// Base64 decoder and the value decryption. Text the decoder accepts must encode back to
// itself, so a decoder that reads or writes the wrong bytes shows as an abort here.
#include "reimaging/Crypto/lib/Base64.h"
#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/EncryptedValue.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The passphrase of the corpus's seeds.
    static const std::string passphrase(64, 'P');
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const CorvaneCrypto::Data decoded = CorvaneCrypto::base64Decode(text);
        if (CorvaneCrypto::base64Encode(decoded) != text)
            std::abort();
    } catch (const CorvaneCrypto::CorvaneCryptoException&) {
    }
    try {
        CorvaneCrypto::EncryptedValue::decrypt(passphrase, text);
    } catch (const CorvaneCrypto::CorvaneCryptoException&) {
    }
    return 0;
}
