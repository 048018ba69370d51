#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/files/CopyFile.h"
#include "winapi/files/FileAttributes.h"
#include "winapi/storage/FileApi.h"
#include "winapi/WinapiTestSupport.h"

#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

namespace {

using WinapiTestSupport::Sentinel;

BOOL Copy(const QString& from, const QString& to, BOOL failIfExists)
{
    return CopyFileW(from.toStdWString().c_str(), to.toStdWString().c_str(), failIfExists);
}

} // namespace

TEST(CopyFile, CopiesDataPermissionsAndAttributes)
{
    TestMachine machine;
    machine.WriteFile("drives/C/Source/boot.sdi", QByteArray(300 * 1024, 'b'));
    ASSERT_TRUE(SetFileAttributesW(L"C:\\Source\\boot.sdi", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));

    SetLastError(Sentinel);
    ASSERT_TRUE(Copy("\\\\?\\C:\\Source\\boot.sdi", "\\\\?\\C:\\boot.sdi", TRUE));
    EXPECT_EQ(GetLastError(), Sentinel);
    EXPECT_EQ(machine.ReadFile("drives/C/boot.sdi"), QByteArray(300 * 1024, 'b'));
    EXPECT_EQ(GetFileAttributesW(L"C:\\boot.sdi"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(QFileInfo(machine.Path("drives/C/boot.sdi")).lastModified(),
              QFileInfo(machine.Path("drives/C/Source/boot.sdi")).lastModified());
    // Nothing of the copy's making is left beside it.
    EXPECT_EQ(QDir(machine.Path("drives/C")).entryList(QDir::Files | QDir::Hidden), QStringList { "boot.sdi" });
}

TEST(CopyFile, RefusalsLeaveTheDestinationAlone)
{
    TestMachine machine;
    machine.WriteFile("drives/C/new.txt", "new");
    machine.WriteFile("drives/C/old.txt", "old");
    QDir(machine.Path("drives/C")).mkpath("Folder");
    struct Case {
        const char* from;
        const char* to;
        BOOL failIfExists;
        DWORD error;
    };
    const Case cases[] = {
        { "C:\\new.txt", "C:\\old.txt", TRUE, ERROR_FILE_EXISTS },
        { "C:\\new.txt", "C:\\new.txt", TRUE, ERROR_FILE_EXISTS },
        { "C:\\new.txt", "C:\\NEW.TXT", FALSE, ERROR_SHARING_VIOLATION },
        { "C:\\missing.txt", "C:\\copy.txt", TRUE, ERROR_FILE_NOT_FOUND },
        { "C:\\new.txt", "C:\\Missing\\copy.txt", TRUE, ERROR_PATH_NOT_FOUND },
        { "C:\\Folder", "C:\\copy.txt", TRUE, ERROR_ACCESS_DENIED },
        { "C:\\new.txt", "C:\\Folder", FALSE, ERROR_ACCESS_DENIED },
        { "C:\\new.txt", "\\\\.\\PhysicalDrive0", TRUE, ERROR_PATH_NOT_FOUND },
    };
    for (const Case& c : cases) {
        SetLastError(Sentinel);
        EXPECT_FALSE(Copy(c.from, c.to, c.failIfExists)) << c.from << " " << c.to;
        EXPECT_EQ(GetLastError(), c.error) << c.from << " " << c.to;
    }
    EXPECT_EQ(machine.ReadFile("drives/C/old.txt"), "old");
    EXPECT_EQ(machine.ReadFile("drives/C/new.txt"), "new");
    EXPECT_FALSE(QFile::exists(machine.Path("drives/C/copy.txt")));

    // Without failIfExists a plain destination is replaced, a read-only one is not.
    ASSERT_TRUE(Copy("C:\\new.txt", "C:\\old.txt", FALSE));
    EXPECT_EQ(machine.ReadFile("drives/C/old.txt"), "new");
    machine.WriteFile("drives/C/kept.txt", "kept");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\kept.txt", FILE_ATTRIBUTE_READONLY));
    SetLastError(Sentinel);
    EXPECT_FALSE(Copy("C:\\new.txt", "C:\\kept.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(machine.ReadFile("drives/C/kept.txt"), "kept");
}

TEST(CopyFile, LongPathsOpenLikeTheirShortForms)
{
    TestMachine machine;
    machine.WriteFile("drives/C/Windows/System32/drivers/etc/hosts", "127.0.0.1 localhost\n");
    HANDLE file = CreateFileW(L"\\\\?\\C:\\Windows\\System32\\drivers\\etc\\hosts", GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[64] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "127.0.0.1 localhost\n");
    EXPECT_TRUE(CloseHandle(file));
    // \\?\C: without a folder is the volume, not a file.
    SetLastError(Sentinel);
    EXPECT_EQ(CreateFileW(L"\\\\?\\C:", GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
}
