#include "reimaging/Crypto/lib/Digest.h"

#include "CryptoTools.h"

#include <gtest/gtest.h>

using namespace CryptoTools;
using CorvaneCrypto::Digest;

namespace {

TEST(DigestTest, EqualsTheToolForWholeAndPartFedMessages)
{
    const struct {
        const EVP_MD* md;
        const char* tool;
        std::uint64_t size;
    } digests[] = { { Digest::sha256(), "-sha256", 32 }, { Digest::sha512(), "-sha512", 64 } };
    for (const auto& d : digests) {
        for (const std::string& message : { std::string(), std::string("abc"), std::string(5000, '\xa5') }) {
            SCOPED_TRACE(std::string(d.tool) + " of " + std::to_string(message.size()) + " bytes");
            const ToolRun run = Openssl({ "dgst", d.tool, "-binary" }, QByteArray::fromStdString(message));
            ASSERT_EQ(run.exitCode, 0);
            const Data whole = Digest::calculate(FromText(message), d.md);
            EXPECT_EQ(whole.size, d.size);
            EXPECT_EQ(ToQt(whole), run.out);
            Digest parts(d.md);
            parts.update(FromText(message.substr(0, message.size() / 3)));
            parts.update(Data());
            parts.update(FromText(message.substr(message.size() / 3)));
            EXPECT_EQ(ToQt(parts.getDigest()), run.out);
        }
    }
}

} // namespace
