/*
 * Checks loading libraries by name, looking up their exports and reading their paths, against a
 * TestMachine whose files, settings and description decide what exists. Ordinary loads are counted
 * and give exports. Loads with DONT_RESOLVE_DLL_REFERENCES only map a System32 file so that its
 * path can be asked for. The last error is preset before most calls, to show whether a call set
 * it.
 */
#include "winapi/base/LibraryLoader.h"

#include "support/SavedEnvironment.h"
#include "support/TestMachine.h"
#include "winapi/base/LastError.h"
#include "winapi/WinapiTestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>

namespace {

using WinapiTestSupport::Sentinel;

} // namespace

TEST(LibraryLoader, NamesExportsAndLoads)
{
    TestMachine machine;
    // Letter case, a missing extension and a full path make no difference to which library is
    // found.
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
    // A wrong extension and an empty name fail just like an unknown library.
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
    // The first free only lowered the count from two to one, so the exports are still there.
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
    // The changed description counts for the next load; the earlier refusal is not remembered.
    machine.SetDescription(QJsonObject { { "libraries", QJsonObject { { "wimgapi", true } } } });
    const HMODULE module = LoadLibraryA("wimgapi.dll");
    EXPECT_NE(module, nullptr);
    FreeLibrary(module);
}

// A system library mapped without being run, for its path: API sets through the machine's
// schema, plain names in the machine's System32, nothing outside it.
TEST(LibraryLoader, MapsSystemLibrariesByNameForTheirPath)
{
    TestMachine machine;
    SavedEnvironment environment({ "WINDIR" });
    // Without WINDIR the search falls back to C:\Windows, as the paths below show.
    qunsetenv("WINDIR");
    machine.WriteFile("drives/C/Windows/System32/Host.DLL", "MZ");
    // This file exists one folder above System32, so refusing it below is due to where it is and
    // not to a missing file.
    machine.WriteFile("drives/C/Windows/evil.dll", "MZ");
    machine.WriteFile("apisets.json",
                      R"({"ext-ms-win-host-l1-1-0": "host.dll", "ext-ms-win-gone-l1-1-0": "gone.dll"})");
    constexpr DWORD flags = LOAD_LIBRARY_SEARCH_SYSTEM32 | DONT_RESOLVE_DLL_REFERENCES;
    // Two API set names and two plain names, in mixed case and with or without the extension, all
    // lead to the same file.
    for (const wchar_t* name : { L"ext-ms-win-host-l1-1-0.dll", L"EXT-MS-WIN-HOST-L1-1-0", L"host.dll", L"HOST" }) {
        SetLastError(Sentinel);
        const HMODULE module = LoadLibraryExW(name, nullptr, flags);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(GetProcAddress(module, "AnyExport"), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
        wchar_t path[MAX_PATH];
        SetLastError(Sentinel);
        // The path has 28 characters, terminator not counted, and keeps the file name's spelling
        // on disk, not the one asked for.
        EXPECT_EQ(GetModuleFileNameW(module, path, MAX_PATH), 28u);
        EXPECT_EQ(std::wstring(path), L"C:\\Windows\\System32\\Host.DLL");
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        wchar_t small[8];
        // A path that does not fit is cut to 7 characters and a terminator, and the call returns
        // the buffer's size, 8.
        EXPECT_EQ(GetModuleFileNameW(module, small, 8), 8u);
        EXPECT_EQ(std::wstring(small), L"C:\\Wind");
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_TRUE(FreeLibrary(module));
        SetLastError(Sentinel);
        // Once freed, the module has no path any more.
        EXPECT_EQ(GetModuleFileNameW(module, path, MAX_PATH), 0u);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
    // In turn: a schema entry whose file is missing, an API set not in the schema, a relative and
    // a full path outside System32, and an empty name.
    for (const wchar_t* name : { L"ext-ms-win-gone-l1-1-0.dll", L"ext-ms-win-unknown-l1-1-0.dll", L"..\\evil.dll",
                                 L"C:\\Windows\\evil.dll", L"" }) {
        SetLastError(Sentinel);
        EXPECT_EQ(LoadLibraryExW(name, nullptr, flags), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
    SetLastError(Sentinel);
    // One flag more than the supported pair fails the call, although host.dll itself can be
    // mapped.
    EXPECT_EQ(LoadLibraryExW(L"host.dll", nullptr, flags | 0x2), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // WINDIR names the Windows folder the search starts from.
    machine.WriteFile("drives/D/Win/System32/other.dll", "MZ");
    qputenv("WINDIR", "D:\\Win");
    const HMODULE other = LoadLibraryExW(L"other.dll", nullptr, flags);
    ASSERT_NE(other, nullptr);
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(other, path, MAX_PATH);
    EXPECT_EQ(std::wstring(path), L"D:\\Win\\System32\\other.dll");
    FreeLibrary(other);
    // host.dll is only in the C: folder, so it is not found while WINDIR points to D:.
    EXPECT_EQ(LoadLibraryExW(L"host.dll", nullptr, flags), nullptr);
    environment.Restore();

    // Without DONT_RESOLVE_DLL_REFERENCES a load is an ordinary one.
    const HMODULE wim = LoadLibraryExW(L"wimgapi.dll", nullptr, 0);
    ASSERT_NE(wim, nullptr);
    EXPECT_NE(GetProcAddress(wim, "WIMApplyImage"), nullptr);
    FreeLibrary(wim);
}
