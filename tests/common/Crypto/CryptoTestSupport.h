#pragma once

#include <BuildSecrets.h>

#include <string>

namespace CryptoTestSupport {

// The passphrase this build encrypts its option values with.
inline const std::string Passphrase(BuildSecrets::SecretValuePassphrase);

} // namespace CryptoTestSupport
