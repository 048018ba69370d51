/*
 * Checks VirtualAlloc and VirtualFree on small and large-page regions, then the requests they
 * refuse. Each table row is one request, and a failure names its row by size or by name.
 */
#include "winapi/base/LastError.h"
#include "winapi/base/MemoryApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Stops at the first byte that is not zero; an empty region counts as zeroed.
bool AllZero(const void* region, SIZE_T size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(region);
    for (SIZE_T i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// Small and large-page regions: committed, zeroed, writable to their last byte, on their
// page boundary, and released once.
TEST(MemoryApiTest, RegionsAreZeroedAlignedAndReleasedOnce)
{
    const SIZE_T large = GetLargePageMinimum();
    // 2 << 20 is 2097152 bytes, or 2 MiB; the large-page sizes and alignments below are built on
    // it.
    ASSERT_EQ(large, SIZE_T(2) << 20);
    struct Case {
        SIZE_T size;
        DWORD type;
        SIZE_T alignment;
    };
    // The small sizes are not whole pages: 1 byte, and 524289 bytes, one more than 512 KiB.
    // Large-page sizes must be multiples of the large page.
    const Case cases[] = {
        { 1, MEM_COMMIT | MEM_RESERVE, 4096 },
        { 512 * 1024 + 1, MEM_COMMIT | MEM_RESERVE, 4096 },
        { large, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES, large },
        { 3 * large, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES, large },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* region = VirtualAlloc(nullptr, c.size, c.type, PAGE_READWRITE);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(region) % c.alignment, 0u);
        // This has to come before the memset, which overwrites each byte.
        EXPECT_TRUE(AllZero(region, c.size));
        std::memset(region, 0x5A, c.size);
        EXPECT_EQ(static_cast<std::uint8_t*>(region)[c.size - 1], 0x5A);
        EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
        SetLastError(0);
        // Only the address is passed again; the memory is not touched after its release.
        EXPECT_FALSE(VirtualFree(region, 0, MEM_RELEASE)) << "released twice";
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(MemoryApiTest, RequestsOutsideTheSupportedFormFail)
{
    const SIZE_T large = GetLargePageMinimum();
    int local = 0;
    struct Case {
        const char* name;
        LPVOID address;
        SIZE_T size;
        DWORD type;
        DWORD protect;
    };
    // Each row differs from a valid request in one respect, so its failure has one cause. The last
    // asks for 2 MiB and 4096 bytes, which is not a whole number of large pages.
    const Case cases[] = {
        { "no size", nullptr, 0, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE },
        { "an address of the caller's", &local, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE },
        { "reserve only", nullptr, 4096, MEM_RESERVE, PAGE_READWRITE },
        { "read-only", nullptr, 4096, MEM_COMMIT | MEM_RESERVE, 0x02 },
        { "large pages of a partial page", nullptr, large + 4096, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES,
          PAGE_READWRITE },
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(VirtualAlloc(c.address, c.size, c.type, c.protect), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.name;
    }

    void* region = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(region, nullptr);
    // The two refused calls must leave the region in place, or the proper release after them would
    // fail.
    EXPECT_FALSE(VirtualFree(region, 4096, MEM_RELEASE)) << "a size with MEM_RELEASE";
    EXPECT_FALSE(VirtualFree(&local, 0, MEM_RELEASE)) << "not a region";
    EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
}
