#pragma once

#include <openssl/evp.h>

namespace CorvaneCrypto {

// Frees an OpenSSL key object for std::unique_ptr.
struct KeyObjectDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

} // namespace CorvaneCrypto
