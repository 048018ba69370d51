// "<enc>" bodies from an options file or a command line: arbitrary text through the
// Base64 decoder and the value decryption. The decoder must accept exactly the texts a
// plain RFC 4648 reading accepts (padded, one line) and give the same bytes, so a decoder
// that reads or writes the wrong bytes shows as an abort here.
#include "reimaging/Crypto/lib/Base64.h"
#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/EncryptedValue.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The reference reading: groups of four, "=" only in the last one or two places.
std::optional<std::string> Reference(const std::string& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int sextet = SextetOf(text[i]);
        if (sextet < 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(sextet);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The passphrase of the corpus's seeds.
    static const std::string passphrase(64, 'P');
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<std::string> decoded;
    try {
        const CorvaneCrypto::Data bytes = CorvaneCrypto::base64Decode(text);
        decoded = bytes.size ? std::string(reinterpret_cast<const char*>(bytes.bytes), bytes.size) : std::string();
    } catch (const CorvaneCrypto::CorvaneCryptoException&) {
    }
    if (decoded != Reference(text))
        std::abort();
    try {
        CorvaneCrypto::EncryptedValue::decrypt(passphrase, text);
    } catch (const CorvaneCrypto::CorvaneCryptoException&) {
    }
    return 0;
}
