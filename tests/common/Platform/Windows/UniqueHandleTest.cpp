/*
 * Checks that a UniqueHandle closes its handle once, when ownership ends, and not when it is moved
 * or released. The handles are real entries of the handle table whose Close raises a counter owned
 * by the test.
 */
#include "common/Platform/Windows/UniqueHandle.h"

#include "winapi/base/HandleTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using Common::Platform::UniqueHandle;

namespace {

// A table entry that counts how often it was closed.
struct CountedObject : winapi::HandleObject {
    explicit CountedObject(int& closes)
        : closes(closes)
    {
    }
    BOOL Close() override
    {
        ++closes;
        return TRUE;
    }
    // A reference, so the count can still be read after the table has let go of the entry.
    int& closes;
};

HANDLE Counted(int& closes)
{
    return winapi::HandleTable::Add(std::make_shared<CountedObject>(closes));
}

// A closed handle is no longer found in the table.
bool Open(HANDLE handle)
{
    return winapi::HandleTable::Lookup(handle) != nullptr;
}

} // namespace

TEST(UniqueHandleTest, ClosesOnceWhereverOwnershipEnds)
{
    int closes = 0;
    HANDLE raw = Counted(closes);
    {
        UniqueHandle first(raw);
        UniqueHandle second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.Get(), raw);
        UniqueHandle third;
        third = std::move(second);
        EXPECT_EQ(closes, 0);
    }
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(Open(raw));

    // Taking a new handle closes the old one; giving it up closes nothing.
    int otherCloses = 0;
    HANDLE other = Counted(otherCloses);
    HANDLE kept = Counted(closes);
    UniqueHandle holder(other);
    holder.Reset(kept);
    EXPECT_EQ(otherCloses, 1);
    EXPECT_EQ(holder.Release(), kept);
    EXPECT_FALSE(holder);
    EXPECT_TRUE(Open(kept));
    // After Release the handle belongs to the test again, which must close it itself.
    EXPECT_EQ(CloseHandle(kept), TRUE);
}

TEST(UniqueHandleTest, TheNoHandleValuesOwnNothing)
{
    // Both values mean no handle, so Reset has nothing to close.
    for (HANDLE none : { static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE }) {
        UniqueHandle holder(none);
        EXPECT_FALSE(holder);
        holder.Reset();
        EXPECT_FALSE(holder.IsValid());
    }
}
