#include "Device/Ata/AtaElements.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void Put32(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data[at + std::size_t(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct Element {
    std::uint32_t id;
    std::uint8_t type;
    std::uint8_t health;
};

std::vector<std::uint8_t> List(const std::vector<Element>& elements, std::uint32_t declared, std::size_t bytes)
{
    std::vector<std::uint8_t> data(bytes, 0);
    Put32(data, 0, declared);
    std::uint32_t returned = 0;
    for (std::size_t i = 0; i < elements.size() && 32 * (i + 2) <= bytes; ++i, ++returned) {
        const std::size_t at = 32 * (i + 1);
        Put32(data, at + 4, elements[i].id);
        data[at + 14] = elements[i].type;
        data[at + 15] = elements[i].health;
    }
    Put32(data, 4, returned);
    return data;
}

Ata::Block Page03(std::uint64_t capabilities, std::uint64_t time)
{
    Ata::Block page {};
    page[0] = 0x01;
    page[2] = 0x03;
    for (int i = 0; i < 8; ++i) {
        page[152 + std::size_t(i)] = static_cast<std::uint8_t>(capabilities >> (8 * i));
        page[160 + std::size_t(i)] = static_cast<std::uint8_t>(time >> (8 * i));
    }
    return page;
}

} // namespace

TEST(AtaElementsTest, CountAndDefaultElement)
{
    const auto list = List({ { 7, 1, 0x10 }, { 8, 1, 0xFF }, { 9, 1, 0x20 } }, 3, 512);
    const auto count = Ata::Elements::CountDepopulated(list);
    EXPECT_EQ(count.depopulated, 1u);
    ASSERT_TRUE(count.defaultElement.has_value());
    EXPECT_EQ(*count.defaultElement, 9u);

    const struct {
        std::vector<Element> elements;
        std::uint64_t depopulated;
        std::optional<std::uint32_t> defaultElement;
    } cases[] = {
        { { { 1, 1, 0xFA }, { 2, 1, 0xFB } }, 1, 1 },
        { { { 1, 1, 0xFC }, { 2, 1, 0xFD }, { 3, 1, 0xFE } }, 3, std::nullopt },
        { { { 1, 2, 0x10 }, { 2, 1, 0x10 }, { 3, 2, 0x10 } }, 0, 2 },
        { {}, 0, std::nullopt },
    };
    for (const auto& c : cases) {
        const auto result
            = Ata::Elements::CountDepopulated(List(c.elements, static_cast<std::uint32_t>(c.elements.size()), 512));
        EXPECT_EQ(result.depopulated, c.depopulated);
        EXPECT_EQ(result.defaultElement, c.defaultElement);
    }
}

TEST(AtaElementsTest, OnlyDescriptorsInsideTheBufferAreRead)
{
    std::vector<Element> many;
    for (std::uint32_t i = 1; i <= 20; ++i)
        many.push_back({ i, 1, 0xFF });
    // 512 bytes hold the header and 15 descriptors, whatever the header declares.
    const auto list = List(many, 1000, 512);
    EXPECT_EQ(Ata::Elements::DescriptorCount(list), 1000u);
    EXPECT_EQ(Ata::Elements::ReturnedCount(list), 15u);
    EXPECT_EQ(Ata::Elements::Available(list), 15u);
    EXPECT_EQ(Ata::Elements::CountDepopulated(list).depopulated, 15u);
    EXPECT_FALSE(Ata::Elements::At(list, 15).has_value());
    EXPECT_EQ(Ata::Elements::At(list, 14)->id, 15u);

    const auto fewer = List(many, 2, 512);
    EXPECT_EQ(Ata::Elements::Available(fewer), 2u);
    const std::vector<std::uint8_t> tiny(16, 0xFF);
    EXPECT_EQ(Ata::Elements::Available(tiny), 0u);
    EXPECT_EQ(Ata::Elements::DescriptorCount(tiny), 0u);
    EXPECT_EQ(Ata::Elements::CountDepopulated({}).depopulated, 0u);
}

TEST(AtaElementsTest, CapabilitiesAndTimeout)
{
    const struct {
        std::uint64_t capabilities;
        std::uint64_t time;
        bool supported;
        std::uint32_t timeout;
    } cases[] = {
        { 0x8000000000000007ull, 0x8000000000000E10ull, true, 3600 },
        { 0x8000000000000007ull, 0x0000000000000E10ull, true, 86400 },
        { 0x8000000000000007ull, 0x8000000000000000ull, true, 86400 },
        { 0x8000000000000003ull, 0x8000000000000E10ull, false, 3600 },
        { 0x0000000000000007ull, 0x8000000000000E10ull, false, 3600 },
    };
    for (const auto& c : cases) {
        const Ata::Block page = Page03(c.capabilities, c.time);
        EXPECT_EQ(Ata::Elements::Supported(page), c.supported);
        EXPECT_EQ(Ata::Elements::TimeoutSeconds(page), c.timeout);
    }
    const Ata::Block empty {};
    EXPECT_FALSE(Ata::Elements::Supported(empty));
    EXPECT_EQ(Ata::Elements::TimeoutSeconds(empty), 86400u);
}
