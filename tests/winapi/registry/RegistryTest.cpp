/*
 * Checks the registry functions together with the hive files that hold their data. Values are
 * written through the API, read back from the file by a separate HiveFile, and then read through
 * the API again, in both its wide and narrow forms. Other tests cover an empty hive, the WinPE key
 * that depends on the machine description, and the error codes for keys, values and handles.
 */
#include "winapi/registry/HiveFile.h"
#include "winapi/registry/Registry.h"

#include "support/TestMachine.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

constexpr const wchar_t* winPeKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WinPE";

// Opens with the requested access and closes at once, so no handle outlives the probe. Any error
// counts as not opening.
bool KeyOpens(HKEY root, const wchar_t* path, REGSAM access)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, access, &key) != ERROR_SUCCESS)
        return false;
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    return true;
}

} // namespace

TEST(Registry, EmptyHiveOpensWithHivex)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("empty.hive", winapi::HiveFile::EmptyHive()));
    winapi::HiveFile hive(machine.Path("empty.hive"), true);
    ASSERT_TRUE(hive.IsOpen());
    // Node number 0 stands for no node, so a usable root or new child must be different from 0.
    EXPECT_NE(hive.Root(), 0u);
    EXPECT_TRUE(hive.ChildNames(hive.Root()).isEmpty());
    const std::size_t child = hive.AddChild(hive.Root(), "Policies");
    EXPECT_NE(child, 0u);
    EXPECT_TRUE(hive.Commit());
}

TEST(Registry, WinPeKeyFollowsTheMachineDescription)
{
    struct Case {
        bool winPe;
        bool opens;
    };
    // The order is deliberate: the last case repeats the first to show that the WinPE key does not
    // carry over from the machine before it.
    for (const Case c : { Case { false, false }, Case { true, true }, Case { false, false } }) {
        TestMachine machine(QJsonObject { { "winpe", c.winPe } });
        EXPECT_EQ(KeyOpens(HKEY_LOCAL_MACHINE, winPeKey, 0x2001F), c.opens) << c.winPe;
    }
    TestMachine machine(QJsonObject { { "winpe", true } });
    EXPECT_TRUE(KeyOpens(HKEY_LOCAL_MACHINE, winPeKey, KEY_READ));
    // The description changes under a live machine, and the next open must follow it.
    machine.SetDescription(QJsonObject { { "winpe", false } });
    EXPECT_FALSE(KeyOpens(HKEY_LOCAL_MACHINE, winPeKey, KEY_READ));
}

TEST(Registry, CreateSetAndQueryPersistInTheHiveFile)
{
    TestMachine machine;
    HKEY key = nullptr;
    DWORD disposition = 0;
    // None of the keys below SOFTWARE needs to exist beforehand; the whole path is made in one
    // call, and the disposition reports a new key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization", 0,
                              nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, L"NoLockScreen", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
              ERROR_SUCCESS);
    const std::wstring text = L"Zürich";
    // The length is in bytes and includes the terminator, so it is scaled by the size of wchar_t.
    ASSERT_EQ(RegSetValueExW(key, L"Place", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             DWORD((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle is no longer valid, so closing it twice is an error.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    // Read back through a fresh open of the file.
    winapi::HiveFile hive(machine.Path("registry/SOFTWARE"), false);
    const std::size_t node = hive.Find({ "Policies", "Microsoft", "Windows", "Personalization" });
    ASSERT_NE(node, 0u);
    auto stored = hive.GetValue(node, "NoLockScreen");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, REG_DWORD);
    // The number 1 is stored as four bytes with the lowest first.
    EXPECT_EQ(stored->data, QByteArray("\x01\x00\x00\x00", 4));
    auto place = hive.GetValue(node, "Place");
    ASSERT_TRUE(place);
    EXPECT_EQ(place->data.size(), 14); // six UTF-16 units and the terminator

    // The narrow call with a path in lower case must reach the same key.
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\policies\\microsoft\\windows\\personalization", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "NoLockScreen", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 1u);

    size = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"Place", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // The API counts in wchar_t while the file holds two-byte units, so the same seven characters
    // are 14 bytes in the file and 7 * sizeof(wchar_t) here.
    EXPECT_EQ(size, 7 * sizeof(wchar_t));
    wchar_t small[2] {};
    DWORD smallSize = sizeof small;
    // Two characters are too few; the call fails but still reports the full size that is needed.
    EXPECT_EQ(RegQueryValueExW(key, L"Place", nullptr, &type, reinterpret_cast<BYTE*>(small), &smallSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(smallSize, size);
    std::wstring back(7, L'\0');
    // The size still holds the full length from the query above, which is exactly what seven
    // characters need.
    EXPECT_EQ(RegQueryValueExW(key, L"Place", nullptr, &type, reinterpret_cast<BYTE*>(back.data()), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The buffer also contains the terminator, so going through c_str() drops it before the
    // comparison.
    EXPECT_EQ(std::wstring(back.c_str()), text);

    // Read-only keys refuse writes.
    EXPECT_EQ(RegSetValueExW(key, L"NoLockScreen", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST(Registry, OpeningExistingKeysAndErrors)
{
    TestMachine machine;
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Nowhere", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the caller's handle null.
    EXPECT_EQ(key, nullptr);
    // A name with no hive behind it gives the same error as a missing key inside one.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\X", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), L"x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);

    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // The same call on a key that is already there opens it and says so in the disposition.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    const BYTE data[] = { 1, 2, 3 };
    EXPECT_EQ(RegSetValueExW(key, L"Blob", 0, REG_BINARY, data, 3), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, L"Blob"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, L"Blob"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    wchar_t name[64];
    DWORD length = 64;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name), L"Test");
    // The length is both input and output: the first call replaced the capacity with the length of
    // "Test", so it is set back to 64.
    length = 64;
    EXPECT_EQ(RegEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // Software still has the subkey Test, so it cannot be deleted; the childless Test can, even
    // while its parent is open.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Test"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyOpens(HKEY_CURRENT_USER, L"Software\\Test", KEY_READ));
    RegCloseKey(key);
}
