#include "reimaging/Crypto/lib/Data.h"
#include "reimaging/Crypto/lib/ObfuscatedData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

using CorvaneCrypto::Data;
using CorvaneCrypto::ObfuscatedData;

namespace {

std::string Text(const Data& data)
{
    // An empty Data has a null bytes pointer, so the size is tested before a string is built from
    // it.
    return data.size ? std::string(reinterpret_cast<const char*>(data.bytes), data.size) : std::string();
}

Data Of(const std::string& text)
{
    // Callers pass temporaries, so the tests rely on this constructor copying the text.
    return Data(text.data(), text.size());
}

// A view over bytes that belong to the caller, as the signer makes one.
Data ViewOf(std::string& text)
{
    Data view;
    view.bytes = reinterpret_cast<unsigned char*>(text.data());
    view.size = text.size();
    // With owns false the string keeps its memory, and it must outlive the view.
    view.owns = false;
    return view;
}

TEST(DataTest, ResizeOfOwnedViewedAndEmptyBuffers)
{
    const struct {
        const char* what;
        bool view;
        std::string start;
        std::uint64_t newSize;
        std::string prefix; // the bytes that must survive
    } cases[] = {
        { "empty to 0", false, "", 0, "" },
        { "owned to 0", false, "secret", 0, "" },
        { "owned shrinks", false, "secret", 3, "sec" },
        { "owned grows", false, "secret", 40, "secret" },
        { "owned same size", false, "secret", 6, "secret" },
        { "view to 0", true, "viewed", 0, "" },
        { "view shrinks", true, "viewed", 2, "vi" },
        { "view grows", true, "viewed", 64, "viewed" },
        { "view same size", true, "viewed", 6, "viewed" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string backing = c.start;
        // Both arms are temporaries, so no copy is made; a copy would turn the view into an owner
        // before resize() is tried.
        Data data = c.view ? ViewOf(backing) : Of(c.start);
        ASSERT_TRUE(data.resize(c.newSize));
        EXPECT_EQ(data.size, c.newSize);
        EXPECT_TRUE(data.owns);
        // The pointer is null exactly when the size is 0, for former views as well.
        EXPECT_EQ(data.bytes == nullptr, c.newSize == 0);
        if (c.view && c.newSize > 0) {
            EXPECT_NE(data.bytes, reinterpret_cast<unsigned char*>(backing.data()));
        }
        // Only the surviving prefix is compared. When 6 bytes grow to 40, the content of the other
        // 34 is not specified here.
        EXPECT_EQ(Text(data).substr(0, c.prefix.size()), c.prefix);
        // The viewed bytes are never touched.
        EXPECT_EQ(backing, c.start);
    }
}

TEST(DataTest, AppendCopyAssignAndMove)
{
    Data empty;
    ASSERT_TRUE(empty.append(Of("other")));
    EXPECT_EQ(Text(empty), "other");
    EXPECT_TRUE(empty.owns);

    Data data = Of("abc");
    ASSERT_TRUE(data.append(Data()));
    EXPECT_EQ(Text(data), "abc");
    // Source and target are the same object, so append() must not lose the old bytes or read the
    // new size while growing: 3 bytes become 6.
    ASSERT_TRUE(data.append(data));
    EXPECT_EQ(Text(data), "abcabc");

    std::string backing = "viewed bytes";
    const Data view = ViewOf(backing);
    const Data copy(view);
    EXPECT_TRUE(copy.owns);
    EXPECT_NE(copy.bytes, view.bytes);
    EXPECT_EQ(Text(copy), backing);
    Data assigned = Of("longer than the view, so it shrinks");
    assigned = view;
    EXPECT_EQ(Text(assigned), backing);
    EXPECT_TRUE(assigned.owns);
    // Self-assignment must not release the buffer before reading from it.
    assigned = assigned;
    EXPECT_EQ(Text(assigned), backing);

    Data moved = std::move(assigned);
    EXPECT_EQ(Text(moved), backing);
    // A moved-from object is left as an empty owner, so the buffer has a single owner.
    EXPECT_EQ(assigned.bytes, nullptr);
    EXPECT_EQ(assigned.size, 0u);
    EXPECT_TRUE(assigned.owns);

    Data zero(std::uint64_t(0));
    EXPECT_EQ(zero.bytes, nullptr);
}

TEST(DataTest, RandomizeFillsTheWholeBuffer)
{
    Data first(64), second(64);
    // Zeroing first makes bytes that randomize() skipped show up as zeros.
    std::memset(first.bytes, 0, 64);
    std::memset(second.bytes, 0, 64);
    first.randomize();
    second.randomize();
    EXPECT_NE(Text(first), Text(second));
    // 32 zero bytes at the end of 64 random ones would mean a short fill.
    EXPECT_NE(Text(first).substr(32), std::string(32, '\0'));
    Data empty;
    empty.randomize();
    EXPECT_EQ(empty.size, 0u);
}

TEST(ObfuscatedDataTest, WrapHoldsTwiceTheBytesAndUnwrapsTheValue)
{
    for (const std::size_t n : { 0u, 1u, 16u, 32u, 100u }) {
        SCOPED_TRACE(n);
        std::string value(n, '\0');
        for (std::size_t i = 0; i < n; ++i)
            value[i] = static_cast<char>(i * 7 + 1);
        ObfuscatedData first;
        first.wrap(Of(value));
        ObfuscatedData second;
        second.wrap(Of(value));
        EXPECT_EQ(first.size, 2 * n);
        EXPECT_EQ(Text(first.unwrap()), value);
        EXPECT_EQ(Text(second.unwrap()), value);
        // Below 16 bytes two random masks may well be equal, 1 time in 256 for a single byte, and
        // the comparison would fail by chance.
        if (n >= 16) {
            EXPECT_NE(Text(first), Text(second)); // a fresh mask every wrap
            EXPECT_EQ(Text(first).find(value), std::string::npos);
        }
        // A second wrap of the same object takes a new mask too.
        const std::string before = Text(first);
        first.wrap(Of(value));
        if (n >= 16) {
            EXPECT_NE(Text(first), before);
        }
        EXPECT_EQ(Text(first.unwrap()), value);
    }
}

TEST(ObfuscatedDataTest, RecordUnwrapsMaskXorValueAndIgnoresAnOddByte)
{
    // A stored key record: the mask, then the value XOR the mask.
    const unsigned char raw[] = { 0x0f, 0xf0, 0x55, 0x0f ^ 'A', 0xf0 ^ 'B', 0x55 ^ 'C', 0x99 };
    // The first half is the mask: 0x0f ^ 0x4e = 0x41, 'A'. With 7 bytes the half is 7 / 2 = 3, so
    // the trailing 0x99 is left out, and a single byte gives a half of 0 and an empty value.
    EXPECT_EQ(Text(ObfuscatedData(Data(raw, 6)).unwrap()), "ABC");
    EXPECT_EQ(Text(ObfuscatedData(Data(raw, 7)).unwrap()), "ABC");
    EXPECT_EQ(ObfuscatedData(Data(raw, 1)).unwrap().size, 0u);
}

} // namespace
