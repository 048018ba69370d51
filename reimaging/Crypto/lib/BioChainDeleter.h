#pragma once

#include <openssl/bio.h>

namespace CorvaneCrypto {

// Frees a whole BIO chain (filters and their sink) for std::unique_ptr.
struct BioChainDeleter {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};

} // namespace CorvaneCrypto
