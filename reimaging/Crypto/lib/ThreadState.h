#pragma once

namespace CorvaneCrypto {

// What OpenSSL keeps for each thread that used it: its random generators and error queue.
class ThreadState {
public:
    // Frees the calling thread's state now. A pooled thread outlives its task and would
    // otherwise hold it until the pool lets the thread go, which may be after the process
    // has begun to end; the next use on the thread sets it up again.
    static void release();
};

} // namespace CorvaneCrypto
