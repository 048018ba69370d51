#pragma once

#include "reimaging/Crypto/lib/Data.h"

namespace CorvaneCrypto {

// The four parts that the hybrid encryption fills and Sign::sign signs. The signature
// covers payload, iv, encryptedKey in that order, which is not the order of the fields.
struct IssueReportBinaryBlock {
    Data payload;
    // Empty when only data is signed.
    Data encryptedKey;
    // Empty when only data is signed.
    Data iv;
    Data signature;
};

} // namespace CorvaneCrypto
