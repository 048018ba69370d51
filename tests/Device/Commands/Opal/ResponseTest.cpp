#include "Device/Commands/Opal/Response.h"

#include "ScriptedCarrier.h"

#include <gtest/gtest.h>

namespace {

using Opal::Token;
using OpalTest::Bytes;

Opal::Response Parsed(const Bytes& payload)
{
    // Exactly the received bytes, so a read past them shows under the sanitizer.
    const Bytes packet = OpalTest::ComPacket(payload);
    Opal::Response response;
    response.Parse(packet.data(), packet.size());
    return response;
}

TEST(ResponseTest, SplitsTokensBySize)
{
    const Bytes longAtom = OpalTest::Cat({ { 0xE2, 0x00, 0x00, 0x03 }, { 1, 2, 3 } });
    const Bytes medium = OpalTest::Cat({ { 0xD0, 0x10 }, Bytes(16, 7) });
    const auto r = Parsed(OpalTest::Cat({ { 0x05, 0x83, 1, 2, 3, 0xF0 }, medium, longAtom, { 0xF1 } }));
    ASSERT_EQ(r.GetTokenCount(), 6u);
    EXPECT_EQ(r.GetToken(0), Bytes { 0x05 });
    EXPECT_EQ(r.GetToken(1), (Bytes { 0x83, 1, 2, 3 }));
    EXPECT_EQ(r.GetToken(2), Bytes { 0xF0 });
    EXPECT_EQ(r.GetToken(3), medium);
    EXPECT_EQ(r.GetToken(4), longAtom);
    EXPECT_EQ(r.GetToken(5), Bytes { 0xF1 });
}

TEST(ResponseTest, DropsEmptyAtomsWithoutShiftingLaterIndices)
{
    const auto r = Parsed({ 0xF0, 0xFF, 0x01, 0xFF, 0xF1 });
    ASSERT_EQ(r.GetTokenCount(), 3u);
    EXPECT_EQ(r.GetUint8(1), 1);
    EXPECT_EQ(r.GetTokenType(2), Token::EndList);
}

TEST(ResponseTest, StopsAtATokenThatReachesPastTheData)
{
    const struct {
        const char* name;
        Bytes payload;
        std::size_t tokens;
    } cases[] = {
        { "short atom cut", { 0xF0, 0x85, 1, 2 }, 1 },
        { "medium header cut", { 0xF0, 0xD0 }, 1 },
        { "medium atom cut", { 0xF0, 0xD1, 0x00, 1 }, 1 },
        { "long header cut", { 0xF0, 0xE0, 0, 0 }, 1 },
        { "long atom huge", { 0xF0, 0xE2, 0xFF, 0xFF, 0xFF, 1 }, 1 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Parsed(test.payload).GetTokenCount(), test.tokens);
    }
}

TEST(ResponseTest, SubPacketLengthBeyondTheBufferIsCut)
{
    Bytes packet = OpalTest::ComPacket({ 0xF0, 0x01, 0xF1 });
    OpalTest::Put32(packet, 52, 0xFFFFFFF0);
    Opal::Response response;
    response.Parse(packet.data(), packet.size());
    EXPECT_EQ(response.GetTokenCount(), 4u); // F0 01 F1 and the zero padding byte
}

TEST(ResponseTest, ShortBufferKeepsNoTokens)
{
    const Bytes packet(20, 0xFF);
    Opal::Response response;
    response.Parse(packet.data(), packet.size());
    EXPECT_EQ(response.GetTokenCount(), 0u);
    EXPECT_EQ(response.SubPacketLength(), 0u);
}

TEST(ResponseTest, ReadsNumbers)
{
    const struct {
        Bytes token;
        std::uint64_t value;
    } cases[] = {
        { { 0x00 }, 0 },
        { { 0x3F }, 63 },
        { { 0x41 }, 0 }, // signed tiny
        { { 0x80 }, 0 }, // short atom without payload
        { { 0x81, 0xFF }, 0xFF },
        { { 0x82, 0x12, 0x34 }, 0x1234 },
        { { 0x88, 1, 2, 3, 4, 5, 6, 7, 8 }, 0x0102030405060708 },
        { { 0x91, 0x05 }, 0 },            // signed short
        { { 0xA2, 0x01, 0x02 }, 0x0102 }, // the byte-sequence bit is ignored
        { { 0xD0, 0x01, 0x05 }, 0 },      // medium atom
        { { 0xF0 }, 0 },                  // control token
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.token));
        EXPECT_EQ(Parsed(test.token).GetUint64(0), test.value);
    }
}

TEST(ResponseTest, NarrowReadsTruncate)
{
    const auto r = Parsed({ 0x82, 0x12, 0x34, 0x88, 0, 0, 0, 1, 0, 0, 0, 2 });
    EXPECT_EQ(r.GetUint8(0), 0x34);
    EXPECT_EQ(r.GetUint16(0), 0x1234);
    EXPECT_EQ(r.GetUint32(1), 2u);
    EXPECT_EQ(r.GetUint64(1), 0x100000002u);
}

TEST(ResponseTest, ReadsStrings)
{
    const Bytes medium = OpalTest::Cat({ { 0xD0, 0x11 }, Bytes(17, 'm') });
    const auto r = Parsed(OpalTest::Cat({ { 0xA3, 'a', 'b', 'c', 0x05 }, medium, { 0xE2, 0, 0, 2, 'l', 'g', 0xF1 } }));
    EXPECT_EQ(r.GetString(0), "abc");
    EXPECT_EQ(r.GetString(1), std::string(1, '\x05'));
    EXPECT_EQ(r.GetString(2), std::string(17, 'm'));
    EXPECT_EQ(r.GetString(3), "lg");
    EXPECT_EQ(r.GetString(4), "");
}

TEST(ResponseTest, ReportsTokenTypes)
{
    const struct {
        Bytes token;
        Token type;
    } cases[] = {
        { { 0x05 }, Token::TinyUnsigned },
        { { 0x45 }, Token::TinySigned },
        { { 0x81, 1 }, Token::ShortUnsigned },
        { { 0x91, 1 }, Token::ShortSigned },
        { { 0xA1, 1 }, Token::ShortBytes },
        { { 0xC0, 0x01, 1 }, Token::MediumUnsigned },
        { { 0xC8, 0x01, 1 }, Token::MediumSigned },
        { { 0xD0, 0x01, 1 }, Token::MediumBytes },
        { { 0xE0, 0, 0, 1, 1 }, Token::LongUnsigned },
        { { 0xE1, 0, 0, 1, 1 }, Token::LongSigned },
        { { 0xE2, 0, 0, 1, 1 }, Token::LongBytes },
        { { 0xF0 }, Token::StartList },
        { { 0xF9 }, Token::EndOfData },
        { { 0xFA }, Token::EndOfSession },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.token));
        EXPECT_EQ(Parsed(test.token).GetTokenType(0), test.type);
    }
}

TEST(ResponseTest, IndexBeyondTheListGivesEmptyValues)
{
    const auto r = Parsed({ 0xF0, 0xF1 });
    EXPECT_EQ(r.GetUint64(5), 0u);
    EXPECT_EQ(r.GetUint8(2), 0);
    EXPECT_EQ(r.GetString(9), "");
    EXPECT_EQ(r.GetTokenType(2), Token::EmptyAtom);
    EXPECT_TRUE(r.GetToken(3).empty());
}

TEST(ResponseTest, ParseReplacesEarlierTokens)
{
    Opal::Response response;
    const Bytes first = OpalTest::ComPacket({ 0x01, 0x02, 0x03 });
    const Bytes second = OpalTest::ComPacket({ 0xFA });
    response.Parse(first.data(), first.size());
    response.Parse(second.data(), second.size());
    EXPECT_EQ(response.GetTokenCount(), 1u);
    response.Clear();
    EXPECT_EQ(response.GetTokenCount(), 0u);
}

} // namespace
