#include "winapi/base/LastError.h"
#include "winapi/files/FileAttributes.h"
#include "winapi/WinapiTestSupport.h"

#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

namespace {

using WinapiTestSupport::Sentinel;

std::wstring Wide(const QString& text)
{
    return text.toStdWString();
}

DWORD Attributes(const QString& path)
{
    return GetFileAttributesW(Wide(path).c_str());
}

BOOL SetAttributes(const QString& path, DWORD attributes)
{
    return SetFileAttributesW(Wide(path).c_str(), attributes);
}

} // namespace

TEST(FileAttributes, WhatAFileAndAFolderReadAs)
{
    TestMachine machine;
    machine.WriteFile("drives/C/Data/plain.txt", "x");
    machine.WriteFile("drives/C/Data/.profile", "x");
    struct Case {
        const char* path;
        DWORD attributes;
    };
    const Case cases[] = {
        { "C:\\Data\\plain.txt", FILE_ATTRIBUTE_NORMAL },
        { "\\\\?\\C:\\Data\\plain.txt", FILE_ATTRIBUTE_NORMAL },
        { "c:/data/PLAIN.TXT", FILE_ATTRIBUTE_NORMAL },
        { "C:\\Data", FILE_ATTRIBUTE_DIRECTORY },
        // Listings leave out a name that starts with ".", as Windows leaves out hidden files.
        { "C:\\Data\\.profile", FILE_ATTRIBUTE_HIDDEN },
    };
    for (const Case& c : cases) {
        SetLastError(Sentinel);
        EXPECT_EQ(Attributes(c.path), c.attributes) << c.path;
        EXPECT_EQ(GetLastError(), Sentinel) << c.path;
    }

    const QString native = machine.Path("drives/C/Data/plain.txt");
    ASSERT_TRUE(QFile::setPermissions(native, QFile::ReadOwner));
    EXPECT_EQ(Attributes("C:\\Data\\plain.txt"), FILE_ATTRIBUTE_READONLY);
    // A native path is this computer's own file.
    EXPECT_EQ(Attributes(native), FILE_ATTRIBUTE_READONLY);
}

TEST(FileAttributes, MissingNamesAndTheirErrors)
{
    TestMachine machine;
    machine.WriteFile("drives/C/Data/plain.txt", "x");
    struct Case {
        const char* path;
        DWORD error;
    };
    const Case cases[] = {
        { "C:\\Data\\missing.txt", ERROR_FILE_NOT_FOUND },
        { "C:\\Missing\\plain.txt", ERROR_PATH_NOT_FOUND },
        { "\\\\server\\unattached\\a.txt", ERROR_PATH_NOT_FOUND },
        { "\\\\.\\PhysicalDrive0", ERROR_PATH_NOT_FOUND },
        { "", ERROR_PATH_NOT_FOUND },
    };
    for (const Case& c : cases) {
        SetLastError(Sentinel);
        EXPECT_EQ(Attributes(c.path), INVALID_FILE_ATTRIBUTES) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        SetLastError(Sentinel);
        EXPECT_FALSE(SetAttributes(c.path, FILE_ATTRIBUTE_HIDDEN)) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    SetLastError(Sentinel);
    EXPECT_EQ(GetFileAttributesW(nullptr), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(FileAttributes, SetAndClearedBitsStayWithTheFile)
{
    TestMachine machine;
    machine.WriteFile("drives/C/Data/image.wim", "x");
    machine.WriteFile("drives/C/Data/.hidden", "x");
    const QString path = "C:\\Data\\image.wim";
    const QString native = machine.Path("drives/C/Data/image.wim");
    const DWORD all = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

    SetLastError(Sentinel);
    ASSERT_TRUE(SetAttributes(path, all));
    EXPECT_EQ(GetLastError(), Sentinel);
    EXPECT_EQ(Attributes(path), all);
    EXPECT_FALSE(QFileInfo(native).permissions() & QFile::WriteOwner);

    // The folder bit cannot be set; the kept ones come off one by one.
    ASSERT_TRUE(SetAttributes(path, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(Attributes(path), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(QFileInfo(native).permissions() & QFile::WriteOwner);
    ASSERT_TRUE(SetAttributes(path, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(Attributes(path), FILE_ATTRIBUTE_NORMAL);

    // A new file at the path of one that had attributes starts without them.
    ASSERT_TRUE(SetAttributes(path, FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(QFile::remove(native));
    machine.WriteFile("drives/C/Data/other.tmp", "y");
    ASSERT_TRUE(QFile::rename(machine.Path("drives/C/Data/other.tmp"), native));
    EXPECT_EQ(Attributes(path), FILE_ATTRIBUTE_NORMAL);

    // A "." name stays hidden.
    ASSERT_TRUE(SetAttributes("C:\\Data\\.hidden", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(Attributes("C:\\Data\\.hidden"), FILE_ATTRIBUTE_HIDDEN);
}
