#include "Device/Nvme/NvmeIdentify.h"

#include "Device/Bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using ByteList = std::vector<std::uint8_t>;

TEST(NvmeIdentifyTest, FormatCdw10KeepsTheCurrentFormat)
{
    struct Case {
        std::uint8_t flbas;
        bool crypto;
        std::uint32_t cdw10;
    };
    const Case cases[] = {
        { 0x35, true, 0x1415 }, // index 5, metadata at the end, upper index bits 01b
        { 0x35, false, 0x1215 }, { 0x00, false, 0x0200 },
        { 0x00, true, 0x0400 },  { 0x61, false, 0x3201 }, // both upper index bits
        { 0x8F, true, 0x040F },                           // bit 7 is reserved and dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(Nvme::FormatCdw10(c.flbas, c.crypto), c.cdw10) << std::hex << int(c.flbas) << " " << c.crypto;
}

TEST(NvmeIdentifyTest, IdentifierTextReversesTheBytes)
{
    EXPECT_EQ(Nvme::IdentifierText(ByteList { 1, 2, 3, 4, 5, 6, 7, 8 }), "0x0807060504030201");
    EXPECT_EQ(Nvme::IdentifierText(ByteList { 0xA0, 0xB0, 0x00 }), "0x00B0A0");
    EXPECT_EQ(Nvme::IdentifierText(ByteList(16, 0)), "");
    EXPECT_EQ(Nvme::IdentifierText(ByteList {}), "");
}

ByteList Descriptor(std::uint8_t type, const ByteList& id)
{
    ByteList d { type, static_cast<std::uint8_t>(id.size()), 0, 0 };
    d.reserve(d.size() + id.size());
    d.insert(d.end(), id.begin(), id.end());
    return d;
}

ByteList Concat(std::initializer_list<ByteList> parts)
{
    ByteList out;
    for (const ByteList& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

ByteList Sequence(std::uint8_t first, std::uint8_t step, std::size_t count)
{
    ByteList out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(first + i * step));
    return out;
}

TEST(NvmeIdentifyTest, DescriptorList)
{
    const ByteList uuid = Sequence(0x00, 0x11, 16);
    ByteList list = Concat({ Descriptor(1, Sequence(1, 1, 8)), Descriptor(2, ByteList(16, 0)), Descriptor(3, uuid),
                             Descriptor(4, { 2 }) });
    list.resize(4096, 0);
    const auto d = Nvme::DecodeDescriptors(list);
    EXPECT_EQ(d.Eui64, "0x0807060504030201");
    EXPECT_EQ(d.Nguid, ""); // all zeros is no identifier
    EXPECT_EQ(d.Uuid, "FFEEDDCC-BBAA-9988-7766-554433221100");
    ASSERT_TRUE(d.CommandSet);
    EXPECT_EQ(*d.CommandSet, 2);
}

TEST(NvmeIdentifyTest, DescriptorWalkStops)
{
    struct Case {
        const char* name;
        ByteList list;
        bool csiFound;
    };
    const Case cases[] = {
        { "zero length ends the list", Concat({ Descriptor(1, {}), Descriptor(4, { 1 }) }), false },
        { "identifier beyond the buffer", ByteList { 4, 8, 0, 0, 1 }, false },
        { "header cut short", Concat({ Descriptor(4, { 1 }), ByteList { 1, 8 } }), true },
        { "wrong length skipped, next read", Concat({ Descriptor(1, { 1, 2, 3 }), Descriptor(4, { 1 }) }), true },
        { "unknown type skipped", Concat({ Descriptor(9, { 7, 7 }), Descriptor(4, { 1 }) }), true },
    };
    for (const Case& c : cases) {
        const auto d = Nvme::DecodeDescriptors(c.list);
        EXPECT_EQ(d.CommandSet.has_value(), c.csiFound) << c.name;
        EXPECT_EQ(d.Eui64, "") << c.name;
    }
}

TEST(NvmeIdentifyTest, NamespaceLists)
{
    Nvme::NamespaceIdentifiersList list {};
    list[0] = 1;
    list[1] = 3;
    list[3] = 7; // after the first zero: not listed
    EXPECT_EQ(Nvme::ActiveIds(list), (std::vector<std::uint32_t> { 1, 3 }));
    EXPECT_EQ(Nvme::DetachedIds({ 1, 3 }, { 1, 2, 3 }), (std::vector<std::uint32_t> { 2 }));
    EXPECT_EQ(Nvme::DetachedIds({}, { 4, 5 }), (std::vector<std::uint32_t> { 4, 5 }));
    EXPECT_EQ(Nvme::DetachedIds({ 2 }, { 1, 2, 9 }), (std::vector<std::uint32_t> { 1, 9 }));
    Nvme::NamespaceIdentifiersList full {};
    for (std::size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<std::uint32_t>(i + 1);
    EXPECT_EQ(Nvme::ActiveIds(full).size(), 1024u);
}

TEST(NvmeIdentifyTest, NamespaceFormats)
{
    Nvme::NamespaceIdent ns {};
    ns[Nvme::Namespace::Nsze] = 0x00;
    ns[Nvme::Namespace::Nsze + 1] = 0x10; // 4096 blocks
    ns[Nvme::Namespace::Nlbaf] = 1;
    ns[Nvme::Namespace::Flbas] = 0x01;
    // Format 0: 512 bytes; format 1: 4096 bytes, 8 bytes metadata, RP 2.
    ns[128 + 2] = 9;
    ns[132] = 8;
    ns[132 + 2] = 12;
    ns[132 + 3] = 0x02;
    EXPECT_EQ(Nvme::FormatIndex(ns), 1);
    const auto format = Nvme::FormatAt(ns, 1);
    EXPECT_EQ(format.MetadataSize, 8);
    EXPECT_EQ(format.DataSizeShift, 12);
    EXPECT_EQ(format.RelativePerformance, 2);
    EXPECT_EQ(Nvme::SectorSize(ns), 4096u);
    EXPECT_EQ(Nvme::NamespaceBytes(ns), 4096ull * 4096ull);
    EXPECT_EQ(Nvme::FormatAt(ns, 64).DataSizeShift, 0); // beyond the 64 formats
    ns[132 + 2] = 40;                                   // a data size that does not fit
    EXPECT_EQ(Nvme::SectorSize(ns), 0u);
}

TEST(NvmeIdentifyTest, FieldsOutsideTheBufferReadAsZero)
{
    // The identify decoders read their little-endian fields through the shared helpers.
    const ByteList bytes { 0x34, 0x12, 0x78, 0x56 };
    EXPECT_EQ(Bytes::Le16(bytes, 0), 0x1234);
    EXPECT_EQ(Bytes::Le32(bytes, 0), 0x56781234u);
    EXPECT_EQ(Bytes::Le16(bytes, 3), 0);
    EXPECT_EQ(Bytes::Le64(bytes, 0), 0u);
    EXPECT_EQ(Bytes::Le32(bytes, 100), 0u);
}

TEST(NvmeIdentifyTest, BootPartitionSize)
{
    EXPECT_EQ(Nvme::BootPartitionSize(ByteList { 0x15, 0, 0, 0, 0x02, 0xC0, 0, 0 }), 2); // bits 15:14 are not the size
    EXPECT_EQ(Nvme::BootPartitionSize(ByteList(16, 0)), 0);
    EXPECT_EQ(Nvme::BootPartitionSize(ByteList { 0x15, 0, 0 }), 0);
}

} // namespace
