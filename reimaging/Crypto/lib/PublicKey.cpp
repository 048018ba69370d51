#include "reimaging/Crypto/lib/PublicKey.h"

#include <utility>

namespace CorvaneCrypto {

PublicKey::PublicKey(std::string name, const Data& encryptedDer, const Data& maskedKey, const Data& maskedIv)
    : AsymmetricKey(std::move(name), false, encryptedDer, maskedKey, maskedIv)
{
    load();
}

PublicKey::PublicKey(std::string name, EVP_PKEY* keyObject)
    : PublicKey(name, encipher(name, keyObject, false))
{
}

PublicKey::PublicKey(std::string name, const AsymmetricKey::Record& record)
    : PublicKey(std::move(name), record.encryptedDer, record.maskedKey, record.maskedIv)
{
}

} // namespace CorvaneCrypto
