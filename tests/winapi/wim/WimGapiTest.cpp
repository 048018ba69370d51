#include "winapi/wim/WimGapi.h"

#include "support/TestMachine.h"
#include "support/WimImages.h"
#include "winapi/base/LastError.h"
#include "winapi/base/MemoryApi.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr DWORD Sentinel = 0xDEADBEEF;

HANDLE Open(const wchar_t* path)
{
    DWORD created = 0;
    return WIMCreateFile(path, WIM_GENERIC_READ, WIM_OPEN_EXISTING, 0, 0, &created);
}

} // namespace

TEST(WimGapi, OpeningFailures)
{
    TestMachine machine;
    machine.WriteFile("drives/D/text.wim", "not a WIM file, only text\r\n");
    QDir().mkpath(machine.Path("drives/D/folder.wim"));
    struct Row {
        const wchar_t* path;
        DWORD error;
    };
    const Row rows[] = {
        { L"D:\\missing.wim", ERROR_FILE_NOT_FOUND },
        { L"D:\\no\\such\\folder\\x.wim", ERROR_PATH_NOT_FOUND },
        { L"D:\\text.wim", ERROR_BAD_FORMAT },
        { L"D:\\folder.wim", ERROR_ACCESS_DENIED },
        { L"\\\\server\\unattached\\x.wim", ERROR_PATH_NOT_FOUND },
    };
    for (const Row& row : rows) {
        SetLastError(Sentinel);
        EXPECT_EQ(Open(row.path), nullptr);
        EXPECT_EQ(GetLastError(), row.error);
    }
    SetLastError(Sentinel);
    EXPECT_EQ(WIMCreateFile(L"D:\\text.wim", GENERIC_WRITE, WIM_OPEN_EXISTING, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(Sentinel);
    EXPECT_FALSE(WIMCloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(WimGapi, ImagesAndTheirInformation)
{
    TestMachine machine;
    QDir().mkpath(machine.Path("drives/D"));
    QTemporaryDir scratch;
    WimImages::WriteFile(scratch.filePath("tree/a.txt"), 100);
    const QString wim = machine.Path("drives/D/two.wim");
    ASSERT_TRUE(WimImages::Capture(scratch.filePath("tree"), wim, "first"));
    ASSERT_TRUE(WimImages::Append(scratch.filePath("tree"), wim, "second"));

    SetLastError(Sentinel);
    const HANDLE file = Open(L"D:\\two.wim");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetLastError(), Sentinel);
    EXPECT_EQ(WIMGetImageCount(file), 2u);
    for (const DWORD index : { 0u, 3u }) {
        SetLastError(Sentinel);
        EXPECT_EQ(WIMLoadImage(file, index), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    const HANDLE image = WIMLoadImage(file, 2);
    ASSERT_NE(image, nullptr);

    SetLastError(Sentinel);
    EXPECT_FALSE(WIMSetTemporaryPath(file, L"D:\\no-such-folder"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    SetLastError(Sentinel);
    EXPECT_FALSE(WIMApplyImage(image, L"W:\\", 0));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // An image handle is no WIM handle.
    const auto anyFunction = reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&LocalFree));
    EXPECT_EQ(WIMRegisterMessageCallback(image, anyFunction, nullptr), INVALID_CALLBACK_VALUE);

    PVOID info = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(WIMGetImageInformation(file, &info, &size));
    ASSERT_GT(size, 2u);
    std::u16string xml(size / 2, u'\0');
    std::memcpy(xml.data(), info, xml.size() * 2);
    EXPECT_NE(xml.find(u"<NAME>second</NAME>"), std::u16string::npos);
    EXPECT_EQ(LocalFree(info), nullptr);

    EXPECT_TRUE(WIMCloseHandle(image));
    EXPECT_TRUE(WIMCloseHandle(file));
    SetLastError(Sentinel);
    EXPECT_FALSE(WIMCloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}
