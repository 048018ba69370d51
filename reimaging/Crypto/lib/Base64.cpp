#include "reimaging/Crypto/lib/Base64.h"

#include "reimaging/Crypto/lib/BioChainDeleter.h"
#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/LogSink.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace CorvaneCrypto {

namespace {

using BioChain = std::unique_ptr<BIO, BioChainDeleter>;

bool isAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

[[noreturn]] void decodeFailed()
{
    ERR_clear_error();
    throw CorvaneCryptoException(Base64DecodeError);
}

// A filter over a memory stream: the Base64 filter without line breaks in front of it.
BioChain base64Over(BIO* memory)
{
    BIO* filter = BIO_new(BIO_f_base64());
    if (!filter || !memory) {
        BIO_free(filter);
        BIO_free(memory);
        return nullptr;
    }
    BIO_set_flags(filter, BIO_FLAGS_BASE64_NO_NL);
    BIO_push(filter, memory);
    return BioChain(filter);
}

} // namespace

std::string base64Encode(const Data& data)
{
    if (data.size == 0)
        return {};
    BIO* sink = BIO_new(BIO_s_mem());
    BioChain chain = base64Over(sink);
    if (!chain) {
        LogSink::openSslFailure(Base64EncodeError);
        throw CorvaneCryptoException(Base64EncodeError);
    }
    const unsigned char* next = data.bytes;
    std::uint64_t left = data.size;
    while (left > 0) {
        const int chunk = static_cast<int>(std::min<std::uint64_t>(left, 1 << 20));
        if (BIO_write(chain.get(), next, chunk) != chunk) {
            LogSink::openSslFailure(Base64EncodeError);
            throw CorvaneCryptoException(Base64EncodeError);
        }
        next += chunk;
        left -= static_cast<std::uint64_t>(chunk);
    }
    if (BIO_flush(chain.get()) != 1) {
        LogSink::openSslFailure(Base64EncodeError);
        throw CorvaneCryptoException(Base64EncodeError);
    }
    BUF_MEM* buffer = nullptr;
    BIO_get_mem_ptr(sink, &buffer);
    return buffer ? std::string(buffer->data, buffer->length) : std::string();
}

Data base64Decode(const std::string& text)
{
    const std::size_t length = text.size();
    if (length == 0)
        return {};
    if (length % 4 != 0 || length > static_cast<std::size_t>(INT_MAX))
        decodeFailed();
    std::size_t padding = 0;
    while (padding < length && text[length - 1 - padding] == '=')
        ++padding;
    // Padding fills at most the last two places of a group; a text of only "=" has no bytes.
    if (padding > 2)
        decodeFailed();
    if (!std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding), isAlphabet))
        decodeFailed();

    Data result;
    if (!result.resize(length / 4 * 3 - padding))
        decodeFailed();
    BioChain chain = base64Over(BIO_new_mem_buf(text.data(), static_cast<int>(length)));
    if (!chain)
        decodeFailed();
    std::uint64_t have = 0;
    while (have < result.size) {
        const int chunk = static_cast<int>(std::min<std::uint64_t>(result.size - have, INT_MAX));
        const int n = BIO_read(chain.get(), result.bytes + have, chunk);
        if (n <= 0)
            break;
        have += static_cast<std::uint64_t>(n);
    }
    if (have != result.size)
        decodeFailed();
    return result;
}

} // namespace CorvaneCrypto
