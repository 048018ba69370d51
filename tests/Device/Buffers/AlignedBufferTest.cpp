#include "Device/Buffers/AlignedBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace {

bool IsAligned(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % AlignedBuffer::Alignment == 0;
}

} // namespace

TEST(AlignedBufferTest, StartsEmpty)
{
    AlignedBuffer buffer;
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Capacity(), 0u);
}

TEST(AlignedBufferTest, ShrinkKeepsTheBlockAndItsContents)
{
    AlignedBuffer buffer;
    ASSERT_TRUE(buffer.Resize(1048576));
    std::uint8_t* block = buffer.Data();
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, 4096);

    ASSERT_TRUE(buffer.Resize(4096));
    EXPECT_EQ(buffer.Data(), block);
    EXPECT_EQ(buffer.Size(), 4096u);
    EXPECT_EQ(buffer.Capacity(), 1048576u);
    EXPECT_EQ(block[0], 0xA5);
    EXPECT_EQ(block[4095], 0xA5);

    ASSERT_TRUE(buffer.Resize(1048576));
    EXPECT_EQ(buffer.Data(), block);
    EXPECT_EQ(buffer.Size(), 1048576u);
    EXPECT_EQ(buffer.Capacity(), 1048576u);
}

TEST(AlignedBufferTest, GrowthAllocatesExactlyTheNewSize)
{
    AlignedBuffer buffer;
    ASSERT_TRUE(buffer.Resize(4096));
    ASSERT_TRUE(buffer.Resize(65537));
    EXPECT_EQ(buffer.Size(), 65537u);
    EXPECT_EQ(buffer.Capacity(), 65537u);
    EXPECT_TRUE(IsAligned(buffer.Data()));
    // The whole new size is usable.
    std::memset(buffer.Data(), 0, buffer.Size());
}

TEST(AlignedBufferTest, EverySizeIsAligned)
{
    // Either side of 512 KiB, where a block stops coming from the heap and becomes a region of
    // its own (of large pages where they are granted).
    const std::uint32_t sizes[] = { 1, 3, 511, 512, 4095, 4096, 4097, 524287, 524288, 1048577, 4 * 1048576, 524287 };
    AlignedBuffer grown;
    for (std::uint32_t size : sizes) {
        AlignedBuffer fresh;
        ASSERT_TRUE(fresh.Resize(size)) << size;
        EXPECT_TRUE(IsAligned(fresh.Data())) << size;
        ASSERT_TRUE(grown.Resize(size)) << size;
        EXPECT_TRUE(IsAligned(grown.Data())) << size;
        EXPECT_EQ(grown.Size(), size);
    }
}

TEST(AlignedBufferTest, ResizeToZeroKeepsAnAllocatedBlock)
{
    AlignedBuffer buffer;
    ASSERT_TRUE(buffer.Resize(0));
    EXPECT_EQ(buffer.Data(), nullptr);
    ASSERT_TRUE(buffer.Resize(8192));
    std::uint8_t* block = buffer.Data();
    ASSERT_TRUE(buffer.Resize(0));
    EXPECT_EQ(buffer.Data(), block);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Capacity(), 8192u);
}

TEST(AlignedBufferTest, MoveHandsOverTheBlock)
{
    AlignedBuffer from;
    ASSERT_TRUE(from.Resize(4096));
    std::uint8_t* block = from.Data();
    AlignedBuffer to(std::move(from));
    EXPECT_EQ(to.Data(), block);
    EXPECT_EQ(to.Size(), 4096u);
    EXPECT_EQ(from.Data(), nullptr);
    EXPECT_EQ(from.Capacity(), 0u);

    AlignedBuffer other;
    ASSERT_TRUE(other.Resize(512));
    other = std::move(to);
    EXPECT_EQ(other.Data(), block);
    EXPECT_EQ(other.Capacity(), 4096u);
}
