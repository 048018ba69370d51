#include "Device/Ata/AtaIdentify.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using Ata::Block;
namespace Identify = Ata::Identify;

namespace {

using Words = std::initializer_list<std::pair<int, std::uint16_t>>;

Block Data(Words words)
{
    Block data {};
    for (const auto& [word, value] : words) {
        data[2 * word] = static_cast<std::uint8_t>(value);
        data[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return data;
}

void Seal(Block& data)
{
    data[510] = 0xA5;
    unsigned sum = 0;
    for (int i = 0; i < 511; ++i)
        sum += data[i];
    data[511] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

} // namespace

TEST(AtaIdentifyTest, ChecksumOnlyCountsWithTheSignature)
{
    Block data = Data({ { 27, 0x5453 } });
    EXPECT_TRUE(Identify::ChecksumValid(data)) << "no signature, no checksum";
    Seal(data);
    EXPECT_TRUE(Identify::ChecksumValid(data));
    data[511] ^= 1;
    EXPECT_FALSE(Identify::ChecksumValid(data));
}

TEST(AtaIdentifyTest, MajorVersion)
{
    const struct {
        std::uint16_t word80, word81;
        int version;
    } cases[] = {
        { 0x0000, 0x0110, 6 }, { 0x01F0, 0, 5 },      { 0xFFFF, 0x0005, 0 }, { 0x1FF0, 0, 9 },
        { 0x0FF0, 0, 8 },      { 0x0010, 0, 1 },      { 0x0008, 0, 0 },      { 0x0000, 0x001F, 7 },
        { 0xFFFF, 0x009C, 8 }, { 0x0000, 0x0021, 4 }, { 0x0000, 0x0000, 0 }, { 0x7FF0, 0, 9 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Identify::MajorVersion(Data({ { 80, c.word80 }, { 81, c.word81 } })), c.version)
            << std::hex << c.word80 << " " << c.word81;
}

TEST(AtaIdentifyTest, StringsSwapStripAndDropNonPrintable)
{
    // Bytes T,S then 0,1 then 0,0 then blanks: the high byte of each word comes first.
    Block data = Data({ { 27, 0x5354 }, { 28, 0x3130 }, { 29, 0x3030 } });
    for (int w = 30; w < 47; ++w)
        data[2 * w] = data[2 * w + 1] = ' ';
    EXPECT_EQ(Identify::String(data, 54, 40), "ST1000");
    Block blanks {};
    blanks.fill(' ');
    EXPECT_EQ(Identify::String(blanks, 54, 40), "");
    Block odd = Data({ { 10, 0x2041 }, { 11, 0x4201 } }); // " A" then "\x01B": leading blank, control byte
    EXPECT_EQ(Identify::String(odd, 20, 4), "AB");
    EXPECT_EQ(Identify::String(odd, 508, 40), "") << "clipped to the block";
    EXPECT_EQ(Identify::String(odd, 600, 4), "");
}

TEST(AtaIdentifyTest, WwidNeedsAnNaaOfFiveSevenDOrF)
{
    const struct {
        std::uint16_t top;
        const char* text;
    } cases[] = {
        { 0x5000, "0x5000C500A1B2C3D4" },
        { 0x7000, "0x7000C500A1B2C3D4" },
        { 0xF123, "0xF123C500A1B2C3D4" },
        { 0x6000, "" },
        { 0x1000, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Identify::Wwid(Data({ { 108, c.top }, { 109, 0xC500 }, { 110, 0xA1B2 }, { 111, 0xC3D4 } })), c.text);
    EXPECT_EQ(Identify::Wwid(Block {}), "");
}

TEST(AtaIdentifyTest, SectorSizes)
{
    const struct {
        std::uint16_t w106, w117, w118, w209;
        std::uint32_t logical, physical;
        int offset;
    } cases[] = {
        { 0x6003, 0, 0, 0x4000, 512, 4096, 0 },   // 512e
        { 0x5000, 0x0800, 0, 0, 4096, 4096, -1 }, // 4Kn
        { 0x0000, 0, 0, 0, 512, 512, -1 },        // word not valid
        { 0x4000, 0, 0, 0x4001, 512, 512, 1 },    { 0x7001, 0x0800, 0, 0, 4096, 8192, -1 },
    };
    for (const auto& c : cases) {
        const auto sizes
            = Identify::ReadSectorSizes(Data({ { 106, c.w106 }, { 117, c.w117 }, { 118, c.w118 }, { 209, c.w209 } }));
        EXPECT_EQ(sizes.logical, c.logical) << std::hex << c.w106;
        EXPECT_EQ(sizes.physical, c.physical) << std::hex << c.w106;
        EXPECT_EQ(sizes.offset.has_value() ? int(*sizes.offset) : -1, c.offset);
    }
}

TEST(AtaIdentifyTest, CapacityFrom28Or48BitWords)
{
    const Words lba28 { { 60, 0xFFFF }, { 61, 0x0FFF }, { 100, 0x0000 }, { 101, 0x0000 }, { 102, 0x0001 } };
    EXPECT_EQ(Identify::Sectors(Data(lba28)), 0x0FFFFFFFu);
    Block lba48 = Data({ { 60, 0xFFFF },
                         { 61, 0x0FFF },
                         { 83, 0x0400 },
                         { 86, 0x0400 },
                         { 100, 0x0000 },
                         { 101, 0x0000 },
                         { 102, 0x0001 } });
    EXPECT_EQ(Identify::Sectors(lba48), 0x100000000ull);
    EXPECT_EQ(Identify::Sectors(Data({ { 60, 0x1000 }, { 83, 0x0400 }, { 100, 0x2000 } })), 0x1000u)
        << "supported, not enabled";
}

TEST(AtaIdentifyTest, MediaType)
{
    const struct {
        std::uint16_t w217, w78;
        int version;
        int media; // -2: left as it was
    } cases[] = {
        { 0x0001, 0, 7, 1 },  { 0x1C20, 0, 7, 0 },  { 0x0000, 0, 7, -2 }, { 0x1C20, 0x0200, 7, 2 },
        { 0x0001, 0, 4, -2 }, { 0x0400, 0, 7, -2 }, { 0xFFFF, 0, 7, -2 },
    };
    for (const auto& c : cases) {
        const auto media = Identify::MediaType(Data({ { 217, c.w217 }, { 78, c.w78 } }), c.version);
        EXPECT_EQ(media.value_or(-2), c.media) << std::hex << c.w217;
    }
}

TEST(AtaIdentifyTest, SanitizeAndEncryptionBits)
{
    const Block data = Data({ { 59, 0xF000 } });
    EXPECT_TRUE(Identify::SupportsBlockErase(data));
    EXPECT_TRUE(Identify::SupportsOverwrite(data));
    EXPECT_TRUE(Identify::SupportsCryptoScramble(data));
    EXPECT_TRUE(Identify::SelfEncrypting(data));
    const Block methodsOnly = Data({ { 59, 0xE000 } });
    EXPECT_FALSE(Identify::SupportsBlockErase(methodsOnly)) << "needs the feature set bit 12";
    EXPECT_FALSE(Identify::SelfEncrypting(methodsOnly));
    EXPECT_TRUE(Identify::SelfEncrypting(Data({ { 48, 0x4001 } })));
    EXPECT_TRUE(Identify::SelfEncrypting(Data({ { 69, 0x0010 } })));
}

namespace {

Block Page(std::uint8_t number, std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes = {})
{
    Block page {};
    page[0] = 0x01;
    page[2] = number;
    for (const auto& [offset, value] : bytes)
        page[offset] = value;
    return page;
}

} // namespace

TEST(AtaIdentifyTest, DataLogPages)
{
    EXPECT_TRUE(Identify::PageValid(Page(3), 3));
    EXPECT_FALSE(Identify::PageValid(Page(3), 4));
    Block revision2 = Page(3);
    revision2[0] = 2;
    EXPECT_FALSE(Identify::PageValid(revision2, 3));

    const Block list = Page(0, { { 8, 4 }, { 9, 0 }, { 10, 3 }, { 11, 4 }, { 18, 9 } });
    EXPECT_TRUE(Identify::ListsPage(list, 3));
    EXPECT_TRUE(Identify::ListsPage(list, 9));
    EXPECT_FALSE(Identify::ListsPage(list, 8));
    EXPECT_FALSE(Identify::ListsPage(Page(0, { { 10, 3 } }), 3)) << "no entries";

    const Block supported = Page(3, { { 8, 0x20 }, { 15, 0x80 } });
    const Block enabled = Page(4, { { 9, 0x04 }, { 15, 0x80 } });
    EXPECT_TRUE(Identify::SenseDataReporting(supported, enabled));
    EXPECT_FALSE(Identify::SenseDataReporting(supported, Page(4)));
    EXPECT_FALSE(Identify::SenseDataReporting(Block {}, Block {})) << "empty caches";
}

TEST(AtaIdentifyTest, ZoneTypes)
{
    EXPECT_EQ(Identify::ZoneTypeFromZonedPage(Page(9, { { 56, 0x02 } })), 4);
    EXPECT_EQ(Identify::ZoneTypeFromZonedPage(Page(9, { { 56, 0x03 } })), 4);
    EXPECT_EQ(Identify::ZoneTypeFromZonedPage(Page(9, { { 56, 0x01 } })), 3);
    EXPECT_EQ(Identify::ZoneTypeFromZonedPage(Page(9)), 1);
    EXPECT_EQ(Identify::ZoneTypeFromCapabilities(Page(3, { { 104, 0x01 } })), 1);
    EXPECT_EQ(Identify::ZoneTypeFromCapabilities(Page(3, { { 104, 0x02 } })), 5);
    EXPECT_EQ(Identify::ZoneTypeFromCapabilities(Page(3, { { 104, 0x03 } })), 0);
    EXPECT_TRUE(Identify::HostManagedSignature(0x0001, 0xABCD01));
    EXPECT_TRUE(Identify::HostManagedSignature(0x0001, 0x77ABCD01));
    EXPECT_FALSE(Identify::HostManagedSignature(0x0001, 0x000001));
    EXPECT_FALSE(Identify::HostManagedSignature(0x0002, 0xABCD01));
}

TEST(AtaIdentifyTest, SsdEndurance)
{
    const struct {
        std::uint8_t number, flags, used;
        int expected;
    } cases[] = {
        { 7, 0xC0, 12, 12 },
        { 7, 0xFF, 100, 100 },
        { 7, 0x80, 12, -1 },
        { 6, 0xC0, 12, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Identify::SsdPercentageUsed(Page(c.number, { { 8, c.used }, { 15, c.flags } })).value_or(-1),
                  c.expected);
    EXPECT_FALSE(Identify::SsdPercentageUsed(Block {}).has_value());
}
