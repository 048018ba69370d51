#pragma once

#include <openssl/evp.h>

namespace CorvaneCrypto {

// Frees an OpenSSL key operation context for std::unique_ptr.
struct KeyContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

} // namespace CorvaneCrypto
