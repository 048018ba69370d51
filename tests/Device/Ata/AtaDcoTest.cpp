#include "Device/Ata/AtaDco.h"

#include <gtest/gtest.h>

#include <numeric>

using Ata::Block;
namespace Dco = Ata::Dco;

TEST(AtaDcoTest, MaxSectorsFromBytesSixToEleven)
{
    Block block {};
    EXPECT_EQ(Dco::MaxSectors(block), 0u);
    block[6] = 0xB7;
    block[7] = 0x0B; // 2999
    EXPECT_EQ(Dco::MaxSectors(block), 3000u);
    block[11] = 0x01;
    EXPECT_EQ(Dco::MaxSectors(block), 0x010000000BB8ull);
}

TEST(AtaDcoTest, SetKeepsOtherBytesAndSeals)
{
    Block block {};
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 7);
    Dco::SetMaxSectors(block, 1000);
    EXPECT_EQ(Dco::MaxSectors(block), 1000u);
    EXPECT_EQ(block[510], 0xA5);
    EXPECT_EQ(std::accumulate(block.begin(), block.end(), 0u) & 0xFF, 0u);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[5], 35);
    EXPECT_EQ(block[12], 84);
    EXPECT_EQ(block[509], static_cast<std::uint8_t>(509 * 7));
    EXPECT_TRUE(Dco::ChecksumValid(block));
    block[100] ^= 0x10;
    EXPECT_FALSE(Dco::ChecksumValid(block));
}
