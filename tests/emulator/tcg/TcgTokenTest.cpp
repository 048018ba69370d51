/*
 * Checks the TCG token writer and parser and the packet framing against hand-written bytes. The
 * writer tests pin the exact encoding, the parser tests take a nested method call apart and feed
 * in broken streams, and the framing test goes there and back through Frame and Unframe.
 */
#include "emulator/tcg/TcgPacket.h"
#include "emulator/tcg/TcgToken.h"

#include <gtest/gtest.h>

using namespace emu::Tcg;

// The cases sit on the borders between atom sizes: 5 is its own token, 105 no longer fits below 64
// and needs a header, and 16 bytes are one more than a short atom can hold.
TEST(TcgTokenTest, AtomsAreWrittenInTheShortestForm)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> written;
        std::vector<uint8_t> expected;
    };
    const std::vector<uint8_t> sixteen(16, 0xAB);
    std::vector<uint8_t> mediumExpected { 0xD0, 0x10 };
    mediumExpected.insert(mediumExpected.end(), sixteen.begin(), sixteen.end());
    const std::vector<uint8_t> big(3000, 0x01);
    const Case cases[] = {
        { "tiny", Writer().Uint(5).Data(), { 0x05 } },
        { "short uint", Writer().Uint(105).Data(), { 0x81, 0x69 } },
        { "two-byte uint", Writer().Uint(60000).Data(), { 0x82, 0xEA, 0x60 } },
        { "uid", Writer().Uid(0x0000000900000006ull).Data(), { 0xA8, 0, 0, 0, 0x09, 0, 0, 0, 0x06 } },
        { "medium bytes", Writer().Bytes(sixteen).Data(), mediumExpected },
        { "status list", Writer().Status(1).Data(), { 0xF9, 0xF0, 0x01, 0x00, 0x00, 0xF1 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.written, c.expected) << c.name;
    const auto longAtom = Writer().Bytes(big).Data();
    EXPECT_EQ(longAtom[0], 0xE2);
    // A long atom has a four-byte header with the length in its last three bytes; 3000 is 0x0BB8,
    // so the last two are 0B and B8.
    EXPECT_EQ(longAtom[2] << 8 | longAtom[3], 3000);
}

TEST(TcgTokenTest, ParsesNestedStreams)
{
    // F8 <uid> <uid> F0 F0 F2 03 03 F3 F2 04 "PIN" F3 F1 F1 F9 F0 00 00 00 F1
    const std::vector<uint8_t> stream { 0xF8, 0xA8, 0,    0,    0,    0x0B, 0,    0,    0x84, 0x02,
                                        0xA8, 0,    0,    0,    0x06, 0,    0,    0,    0x16, 0xF0,
                                        0xF0, 0xF2, 0x03, 0x03, 0xF3, 0xF2, 0x04, 0xA3, 'P',  'I',
                                        'N',  0xF3, 0xF1, 0xF1, 0xF9, 0xF0, 0x00, 0x00, 0x00, 0xF1 };
    const auto values = Parse(stream);
    ASSERT_TRUE(values.has_value());
    // Brackets collapse into nested values, which leaves six at the top: call token, two UIDs,
    // parameter list, EndOfData and status list.
    ASSERT_EQ(values->size(), 6u);
    EXPECT_TRUE((*values)[0].IsControl(TokenByte::Call));
    EXPECT_EQ((*values)[1].AsUid(), 0x0000000B00008402ull);
    // The first index opens the parameter list, the second the cell block inside it. A named value
    // keeps its name in items[0] and its value in items[1].
    const auto& cells = (*values)[3].items[0].items;
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_TRUE(cells[0].items[0].NameIs(3, "startColumn"));
    EXPECT_EQ(cells[1].items[1].Text(), "PIN");
    EXPECT_TRUE((*values)[4].IsControl(TokenByte::EndOfData));
}

TEST(TcgTokenTest, RejectsMalformedStreams)
{
    // The parser must refuse the whole stream, so no partial result comes back. On a failure the
    // first byte is printed in decimal to identify the case.
    const std::vector<std::vector<uint8_t>> bad {
        { 0xA4, 0x01, 0x02 },                // short atom running past the end
        { 0xD0 },                            // medium atom header cut off
        { 0xF0, 0x01 },                      // unclosed list
        { 0xF2, 0x01, 0xF3 },                // a name without a value
        { 0xF1 },                            // stray end of list
        { 0xE8 },                            // reserved token
        { 0x89, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, // integer wider than 64 bits
    };
    for (const auto& stream : bad)
        EXPECT_FALSE(Parse(stream).has_value()) << int(stream[0]);
}

TEST(TcgPacketTest, FramesAndUnframes)
{
    Message m { 0x1000, 0x1001, 105, { 0xF0, 0x01, 0xF1, 0xF9, 0xF0, 0x00, 0x00, 0x00, 0xF1 } };
    const auto bytes = Frame(m);
    // The nine payload bytes are padded to 12 behind headers of 20, 24 and 12 bytes, 68 in total.
    // The ComPacket length leaves out its own 20 and is 48.
    ASSERT_EQ(bytes.size(), 20u + 24 + 12 + 12);
    EXPECT_EQ(bytes[4] << 8 | bytes[5], 0x1000);
    EXPECT_EQ(bytes[19], 24 + 12 + 12);
    // Offsets 2 and 3 of the packet header are the low half of the TPer session number 0x1001;
    // offset 7 is the low byte of the host's 105.
    EXPECT_EQ(bytes[20 + 3], 0x01);
    EXPECT_EQ(bytes[20 + 2], 0x10);
    EXPECT_EQ(bytes[20 + 7], 105);
    EXPECT_EQ(bytes[20 + 24 + 11], 9) << "subpacket length excludes the padding";
    const auto back = Unframe(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->payload, m.payload);
    EXPECT_EQ(back->tperSession, 0x1001u);
    auto truncated = bytes;
    // The header now claims 255 bytes where 48 follow. The 30 zero bytes below are too few even
    // for the 56 bytes of headers.
    truncated[19] = 0xFF; // ComPacket length beyond the buffer
    EXPECT_FALSE(Unframe(truncated).has_value());
    EXPECT_FALSE(Unframe(std::vector<uint8_t>(30, 0)).has_value());
}
