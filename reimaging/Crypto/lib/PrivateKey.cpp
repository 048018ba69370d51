#include "reimaging/Crypto/lib/PrivateKey.h"

#include <utility>

namespace CorvaneCrypto {

PrivateKey::PrivateKey(std::string name, const Data& encryptedDer, const Data& maskedKey, const Data& maskedIv)
    : AsymmetricKey(std::move(name), true, encryptedDer, maskedKey, maskedIv)
{
    load();
}

PrivateKey::PrivateKey(std::string name, EVP_PKEY* keyObject)
    : PrivateKey(name, encipher(name, keyObject, true))
{
}

PrivateKey::PrivateKey(std::string name, const AsymmetricKey::Record& record)
    : PrivateKey(std::move(name), record.encryptedDer, record.maskedKey, record.maskedIv)
{
}

} // namespace CorvaneCrypto
