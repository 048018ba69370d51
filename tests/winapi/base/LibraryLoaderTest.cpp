#include "winapi/base/LibraryLoader.h"

#include "support/TestMachine.h"
#include "winapi/base/LastError.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

constexpr DWORD Sentinel = 0xDEADBEEF;

} // namespace

TEST(LibraryLoader, NamesExportsAndLoads)
{
    TestMachine machine;
    for (const char* name : { "wimgapi.dll", "WIMGAPI.DLL", "wimgapi", "C:\\Windows\\System32\\wimgapi.dll" }) {
        SetLastError(Sentinel);
        const HMODULE module = LoadLibraryA(name);
        ASSERT_NE(module, nullptr) << name;
        EXPECT_EQ(GetLastError(), Sentinel);
        EXPECT_NE(GetProcAddress(module, "WIMApplyImage"), nullptr);
        SetLastError(Sentinel);
        EXPECT_EQ(GetProcAddress(module, "WIMApplyImageX"), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
        EXPECT_TRUE(FreeLibrary(module));
    }
    for (const char* name : { "nosuchapi.dll", "wimgapi.exe", "", "kernel32.dll" }) {
        SetLastError(Sentinel);
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << name;
    }

    // Two loads need two frees; after the last the module is gone.
    const HMODULE first = LoadLibraryA("wimgapi.dll");
    const HMODULE second = LoadLibraryA("wimgapi.dll");
    EXPECT_EQ(first, second);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_NE(GetProcAddress(second, "WIMCreateFile"), nullptr);
    EXPECT_TRUE(FreeLibrary(second));
    SetLastError(Sentinel);
    EXPECT_FALSE(FreeLibrary(second));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetProcAddress(second, "WIMCreateFile"), nullptr);
}

TEST(LibraryLoader, TheMachineMayWithholdALibrary)
{
    TestMachine machine(QJsonObject { { "libraries", QJsonObject { { "wimgapi", false } } } });
    SetLastError(Sentinel);
    EXPECT_EQ(LoadLibraryA("wimgapi.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    machine.SetDescription(QJsonObject { { "libraries", QJsonObject { { "wimgapi", true } } } });
    const HMODULE module = LoadLibraryA("wimgapi.dll");
    EXPECT_NE(module, nullptr);
    FreeLibrary(module);
}
