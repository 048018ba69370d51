#include "common/Crypto/Crypto.h"

#include "reimaging/Crypto/lib/EncryptedValue.h"

#include "CryptoTestSupport.h"

#include <gtest/gtest.h>

namespace C = Common::Crypto;
using CorvaneCrypto::EncryptedValue;

namespace {

using CryptoTestSupport::Passphrase;

// The eraser's option values and the crypto library's "<enc>" values are one form.
TEST(EncryptedValueInteropTest, EachSideReadsTheOthersBodies)
{
    EXPECT_EQ(C::EncryptedValuePrefix, EncryptedValue::Prefix);
    for (const std::string& value : { std::string(), std::string("corvane-password"), std::string(1000, 'q') }) {
        SCOPED_TRACE(value.size());
        EXPECT_EQ(EncryptedValue::decrypt(Passphrase, C::EncryptText(C::CipherAes256Cbc, Passphrase, value)), value);
        EXPECT_EQ(C::DecryptText(C::CipherAes256Cbc, Passphrase, EncryptedValue::encrypt(Passphrase, value)), value);
    }
}

} // namespace
