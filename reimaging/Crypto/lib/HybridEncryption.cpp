#include "reimaging/Crypto/lib/HybridEncryption.h"

#include "reimaging/Crypto/lib/AsymmetricEncryption.h"
#include "reimaging/Crypto/lib/SymmetricEncryption.h"

#include <openssl/evp.h>

#include <utility>

namespace CorvaneCrypto {

HybridEncryption::HybridEncryption(std::shared_ptr<AsymmetricKey> key, const EVP_CIPHER* cipher, int padding)
    : key_(std::move(key))
    , cipher_(cipher)
    , padding_(padding)
{
}

IssueReportBinaryBlock HybridEncryption::encrypt(const Data& data)
{
    IssueReportBinaryBlock block;
    Data dataKey(static_cast<std::uint64_t>(EVP_CIPHER_get_key_length(cipher_)));
    dataKey.randomize();
    AsymmetricEncryption wrapping(key_, padding_);
    SymmetricEncryption symmetric(cipher_);
    symmetric.setKey(dataKey);
    block.encryptedKey = wrapping.encrypt(dataKey);
    block.payload = symmetric.encrypt(data, Data());
    block.iv = symmetric.getIv();
    return block;
}

} // namespace CorvaneCrypto
