#include "reimaging/Crypto/lib/ThreadState.h"

#include <openssl/crypto.h>

namespace CorvaneCrypto {

void ThreadState::release()
{
    OPENSSL_thread_stop();
}

} // namespace CorvaneCrypto
