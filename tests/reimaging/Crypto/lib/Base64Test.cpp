/*
 * Holds the base64 functions to strict, single-line, padded text, with the openssl tool as the
 * reference for encoding. Decoding is checked against fixed cases first, then as the inverse of
 * encoding.
 */
#include "reimaging/Crypto/lib/Base64.h"

#include "CryptoTools.h"

#include <gtest/gtest.h>

using namespace CryptoTools;
using CorvaneCrypto::base64Decode;
using CorvaneCrypto::base64Encode;

namespace {

TEST(Base64Test, DecodesPaddedTextAndRejectsTheRest)
{
    // The NUL case passes its length of 4, because the bare literal would end at "QU" and be
    // refused for its length instead.
    const struct {
        std::string text;
        const char* bytes; // nullptr: throws "Error decoding base64"
    } cases[] = {
        { "", "" },
        { "QUJD", "ABC" },
        { "QQ==", "A" },
        { "QUI=", "AB" },
        { "YWJjZA==", "abcd" },
        { "QUJ", nullptr },        // not a multiple of 4
        { "QUJDR", nullptr },      // not a multiple of 4
        { "====", nullptr },       // padding alone
        { "Q===", nullptr },       // three padding characters
        { "QU=D", nullptr },       // padding inside
        { "QUJ\n", nullptr },      // a line break
        { " QUJ", nullptr },       // a blank
        { "QUJD\nQUJD", nullptr }, // two lines
        { "QU-_", nullptr },       // the URL alphabet
        { std::string("QU\0D", 4), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.bytes) {
            Data decoded;
            EXPECT_NO_THROW(decoded = base64Decode(c.text));
            // QByteArray reads the expected text up to its first NUL, so a row cannot expect a
            // zero byte.
            EXPECT_EQ(ToQt(decoded), QByteArray(c.bytes));
        } else {
            EXPECT_EQ(ThrownText([&] {
                          base64Decode(c.text);
                      }),
                      CorvaneCrypto::Base64DecodeError);
        }
    }
}

TEST(Base64Test, EncodingEqualsTheToolsOneLineForm)
{
    EXPECT_EQ(base64Encode(Data()), "");
    EXPECT_EQ(base64Encode(FromText("abc")), "YWJj");
    // Sizes 1, 2 and 3 end in two, one and no padding characters. 48 bytes make exactly 64
    // characters, the length at which the tool breaks lines without -A.
    for (const std::size_t size : { 1u, 2u, 3u, 47u, 48u, 49u, 64u, 100u, 100000u }) {
        SCOPED_TRACE(size);
        Data data(size);
        // 37 is odd, so the pattern runs through all 256 byte values before it repeats: 11, 48, 85
        // and so on.
        for (std::size_t i = 0; i < size; ++i)
            data.bytes[i] = static_cast<unsigned char>(i * 37 + 11);
        const std::string text = base64Encode(data);
        const ToolRun run = Openssl({ "base64", "-A" }, ToQt(data));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(text, run.out.toStdString());
        EXPECT_EQ(ToQt(base64Decode(text)), ToQt(data));
    }
}

} // namespace
