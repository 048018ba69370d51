/*
 * Checks that RtlGetVersion reports the version held in the test machine's registry, and that
 * ntdll can be found by name and its export called through a pointer. The tests write the
 * CurrentVersion values first and then ask for the version, so each expected number follows from
 * what was last written.
 */
#include "winapi/base/LibraryLoader.h"
#include "winapi/base/RtlVersion.h"
#include "winapi/base/LastError.h"
#include "winapi/registry/Registry.h"

#include "support/TestMachine.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>

namespace {

using RtlGetVersionFunction = NTSTATUS (*)(PRTL_OSVERSIONINFOW);

// Creates the key if it is missing and sets one value in it. A failed ASSERT here ends only this
// helper, so the calling test goes on.
void SetCurrentVersion(const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void SetBuild(const std::wstring& text)
{
    // The registry counts bytes including the terminator, so the text 22631 is stored as 6 wide
    // characters.
    SetCurrentVersion(L"CurrentBuildNumber", REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
}

TEST(RtlVersionTest, ReportsTheMachinesRegistryVersion)
{
    TestMachine machine;
    RTL_OSVERSIONINFOW version {};
    // The caller must fill in the size before the call; any other size is refused below.
    version.dwOSVersionInfoSize = sizeof version;
    EXPECT_EQ(RtlGetVersion(&version), STATUS_UNSUCCESSFUL) << "a machine without a build has no Windows";

    SetBuild(L"22631");
    ASSERT_EQ(RtlGetVersion(&version), STATUS_SUCCESS);
    // Only the build has been written so far, so 10.0 is what the call reports when the registry
    // gives no major version.
    EXPECT_EQ(version.dwMajorVersion, 10u);
    EXPECT_EQ(version.dwMinorVersion, 0u);
    EXPECT_EQ(version.dwBuildNumber, 22631u);
    EXPECT_EQ(version.dwPlatformId, VER_PLATFORM_WIN32_NT);

    const DWORD major = 6;
    SetCurrentVersion(L"CurrentMajorVersionNumber", REG_DWORD, &major, sizeof major);
    // Only the leading digits count: 9600 (winblue) gives build 9600.
    SetBuild(L"9600 (winblue)");
    ASSERT_EQ(RtlGetVersion(&version), STATUS_SUCCESS);
    EXPECT_EQ(version.dwMajorVersion, 6u);
    EXPECT_EQ(version.dwBuildNumber, 9600u);

    // Zero, too small, and one byte too large: the size must match exactly.
    for (const ULONG size : { ULONG(0), ULONG(1), ULONG(sizeof version + 1) }) {
        RTL_OSVERSIONINFOW wrong {};
        wrong.dwOSVersionInfoSize = size;
        EXPECT_EQ(RtlGetVersion(&wrong), STATUS_INVALID_PARAMETER) << size;
        // A refused call leaves the structure as it was.
        EXPECT_EQ(wrong.dwBuildNumber, 0u);
    }
    EXPECT_EQ(RtlGetVersion(nullptr), STATUS_INVALID_PARAMETER);
}

TEST(RtlVersionTest, NtdllIsLoadedUnlessTheMachineWithholdsIt)
{
    TestMachine machine;
    SetBuild(L"19045");
    // ntdll is there without a LoadLibrary call, so the test has no load to free.
    for (const char* name : { "ntdll.dll", "NTDLL", "C:\\Windows\\System32\\ntdll.dll" }) {
        HMODULE ntdll = GetModuleHandleA(name);
        ASSERT_NE(ntdll, nullptr) << name;
        // The cast goes through void (*)() because compilers may warn about a direct cast between
        // different function types.
        const auto function = reinterpret_cast<RtlGetVersionFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
        ASSERT_NE(function, nullptr);
        RTL_OSVERSIONINFOW version {};
        version.dwOSVersionInfoSize = sizeof version;
        EXPECT_EQ(function(&version), STATUS_SUCCESS);
        EXPECT_EQ(version.dwBuildNumber, 19045u);
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(GetProcAddress(ntdll, "RtlGetNtVersionNumbers"), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    }
    EXPECT_EQ(GetModuleHandleW(L"ntdll.dll"), GetModuleHandleA("ntdll.dll"));
    SetLastError(0xDEADBEEF);
    // GetModuleHandleA only finds a module and does not load it.
    EXPECT_EQ(GetModuleHandleA("wimgapi.dll"), nullptr) << "not loaded yet";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));

    // Withholding takes effect at once, even though ntdll was found before.
    machine.SetDescription(QJsonObject { { "libraries", QJsonObject { { "ntdll", false } } } });
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(GetModuleHandleW(L"ntdll.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

} // namespace
