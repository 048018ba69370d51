/*
 * Checks the table that turns shared objects into HANDLE values, and the per-thread last error its
 * failures are reported through. An object goes in with Add, is found by Lookup or by the typed
 * Get, and leaves when CloseHandle runs its Close.
 */
#include "winapi/base/HandleApi.h"
#include "winapi/base/HandleTable.h"
#include "winapi/base/LastError.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Counts its Close calls in an int the test owns, which must outlive the object. With a FALSE
// result, Close also sets ERROR_WRITE_FAULT, so a test can see whether that error gets through
// CloseHandle.
class CountingObject : public winapi::HandleObject {
public:
    explicit CountingObject(int* closes, BOOL result = TRUE)
        : m_closes(closes)
        , m_result(result)
    {
    }
    BOOL Close() override
    {
        ++*m_closes;
        if (!m_result)
            SetLastError(ERROR_WRITE_FAULT);
        return m_result;
    }

private:
    int* m_closes;
    BOOL m_result;
};

} // namespace

TEST(HandleTable, CloseRunsTheObjectsCloseOnce)
{
    int closes = 0;
    HANDLE handle = winapi::HandleTable::Add(std::make_shared<CountingObject>(&closes));
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_NE(winapi::HandleTable::Get<CountingObject>(handle), nullptr);

    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_EQ(closes, 1);

    // Cleared so that the error read next can only come from the second close.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(winapi::HandleTable::Lookup(handle), nullptr);
}

TEST(HandleTable, FailedCloseReportsTheObjectsError)
{
    int closes = 0;
    HANDLE handle = winapi::HandleTable::Add(std::make_shared<CountingObject>(&closes, FALSE));
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
}

TEST(HandleTable, TypedLookupRefusesOtherKinds)
{
    HANDLE handle = winapi::HandleTable::Add(std::make_shared<winapi::HandleObject>());
    // The handle is valid but its object is of the base type, so only the untyped Lookup finds it.
    EXPECT_EQ(winapi::HandleTable::Get<CountingObject>(handle), nullptr);
    EXPECT_NE(winapi::HandleTable::Lookup(handle), nullptr);
    CloseHandle(handle);
}

TEST(HandleTable, UnknownAndPseudoHandles)
{
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));
}

TEST(LastError, IsKeptPerThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // A start value that is neither error code, so the 0 expected below must have been read by the
    // thread.
    DWORD seenByOther = 1234;
    std::thread other([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_FILE_NOT_FOUND);
    });
    other.join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}
