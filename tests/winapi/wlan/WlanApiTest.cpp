/*
 * These tests check the WLAN calls against a machine whose wireless state is a JSON file,
 * wlan.json. The fixture writes that file, opens a client handle and looks up the one interface's
 * GUID, which nearly every later call needs. Some tests replace the file while the handle stays
 * open and expect the next call to follow the new state. The last test goes without the fixture,
 * since it needs a machine that has no such file at first.
 */
#include "winapi/wlan/WlanApi.h"

#include "support/TestMachine.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>

namespace {

// Home has a key, a profile and the current connection; Cafe has none of these. The profile's XML
// holds its key unprotected, which the profile test relies on.
const char* const wlanState = R"({
  "interfaces": [{"guid": "{0A1B2C3D-0000-1111-2222-333344445555}", "name": "Wi-Fi", "description": "Test Radio",
                  "connection": "Home", "profile": "Home"}],
  "networks": [{"ssid": "Home", "signal": 80, "auth": 7, "cipher": 4, "key": "secret"},
               {"ssid": "Cafe", "signal": 20, "auth": 1, "cipher": 0}],
  "profiles": [{"name": "Home", "interface": "Wi-Fi", "ssid": "Home",
                "xml": "<WLANProfile><sharedKey><protected>false</protected><keyMaterial>secret</keyMaterial></sharedKey></WLANProfile>"}]
})";

class WlanApiTest : public ::testing::Test {
protected:
    // The state file has to come first, because without it opening a handle fails. The GUID is
    // copied out of the list before the list is freed.
    void SetUp() override
    {
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("wlan.json"), wlanState));
        DWORD version = 0;
        ASSERT_EQ(WlanOpenHandle(2, nullptr, &version, &client), ERROR_SUCCESS);
        EXPECT_EQ(version, 2u);
        PWLAN_INTERFACE_INFO_LIST list = nullptr;
        ASSERT_EQ(WlanEnumInterfaces(client, nullptr, &list), ERROR_SUCCESS);
        ASSERT_EQ(list->dwNumberOfItems, 1u);
        guid = list->InterfaceInfo[0].InterfaceGuid;
        WlanFreeMemory(list);
    }
    void TearDown() override { WlanCloseHandle(client, nullptr); }

    // Replaces the whole state, not parts of it. The new text must keep the interface's GUID, or
    // the one stored in the fixture no longer finds it.
    void SetState(const char* json) { ASSERT_TRUE(machine.WriteFile(QStringLiteral("wlan.json"), json)); }

    TestMachine machine;
    HANDLE client = nullptr;
    GUID guid {};
};

// An SSID is counted bytes without a terminating NUL, so the length field decides where it ends.
std::string Ssid(const DOT11_SSID& ssid)
{
    return std::string(reinterpret_cast<const char*>(ssid.ucSSID), ssid.uSSIDLength);
}

TEST_F(WlanApiTest, InterfacesCarryDescriptionAndState)
{
    PWLAN_INTERFACE_INFO_LIST list = nullptr;
    ASSERT_EQ(WlanEnumInterfaces(client, nullptr, &list), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(list->InterfaceInfo[0].strInterfaceDescription), L"Test Radio");
    EXPECT_EQ(list->InterfaceInfo[0].isState, wlan_interface_state_connected);
    // The first group of the GUID's text form, read as one hexadecimal number.
    EXPECT_EQ(guid.Data1, 0x0A1B2C3Du);
    WlanFreeMemory(list);
    EXPECT_EQ(WlanScan(client, &guid, nullptr, nullptr, nullptr), ERROR_SUCCESS);
}

TEST_F(WlanApiTest, AvailableNetworksWithSignalSecurityAndProfile)
{
    PWLAN_AVAILABLE_NETWORK_LIST list = nullptr;
    ASSERT_EQ(WlanGetAvailableNetworkList(client, &guid, 0, nullptr, &list), ERROR_SUCCESS);
    // The networks come in the order of the state file, so the indexes below pick Home and then
    // Cafe.
    ASSERT_EQ(list->dwNumberOfItems, 2u);
    const WLAN_AVAILABLE_NETWORK& home = list->Network[0];
    EXPECT_EQ(Ssid(home.dot11Ssid), "Home");
    EXPECT_EQ(home.wlanSignalQuality, 80u);
    EXPECT_EQ(home.dot11DefaultAuthAlgorithm, 7);
    EXPECT_EQ(home.dot11DefaultCipherAlgorithm, 4);
    // The state has no field for this flag. The tests expect it set for auth 7 with cipher 4 and
    // clear for auth 1 with cipher 0.
    EXPECT_TRUE(home.bSecurityEnabled);
    EXPECT_EQ(std::wstring(home.strProfileName), L"Home");
    const WLAN_AVAILABLE_NETWORK& cafe = list->Network[1];
    EXPECT_EQ(Ssid(cafe.dot11Ssid), "Cafe");
    EXPECT_FALSE(cafe.bSecurityEnabled);
    // A network without a profile gets an empty name, not an error.
    EXPECT_EQ(std::wstring(cafe.strProfileName), L"");
    WlanFreeMemory(list);
}

TEST_F(WlanApiTest, CurrentConnectionOnlyWhenConnected)
{
    DWORD size = 0;
    PVOID data = nullptr;
    ASSERT_EQ(WlanQueryInterface(client, &guid, wlan_intf_opcode_current_connection, nullptr, &size, &data, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(size, sizeof(WLAN_CONNECTION_ATTRIBUTES));
    const auto* attributes = static_cast<const WLAN_CONNECTION_ATTRIBUTES*>(data);
    EXPECT_EQ(attributes->isState, wlan_interface_state_connected);
    EXPECT_EQ(Ssid(attributes->wlanAssociationAttributes.dot11Ssid), "Home");
    EXPECT_EQ(std::wstring(attributes->strProfileName), L"Home");
    WlanFreeMemory(data);

    // The same interface, now with an empty connection: it is still found, but has no connection
    // to describe, which is ERROR_INVALID_STATE and not ERROR_NOT_FOUND.
    SetState(
        R"({"interfaces": [{"guid": "{0A1B2C3D-0000-1111-2222-333344445555}", "name": "Wi-Fi", "connection": ""}]})");
    // The old pointer was just freed. Starting from null lets the last check show that a failed
    // query hands out no buffer.
    data = nullptr;
    EXPECT_EQ(WlanQueryInterface(client, &guid, wlan_intf_opcode_current_connection, nullptr, &size, &data, nullptr),
              ERROR_INVALID_STATE);
    EXPECT_EQ(data, nullptr);
}

// Each enumeration uses up one pending poll. With two of them the first and second report
// associating and the third connected. The fixture's own enumeration ran on the earlier state and
// so does not count.
TEST_F(WlanApiTest, PendingAssociationCompletesAfterItsPolls)
{
    SetState(
        R"({"interfaces": [{"guid": "{0A1B2C3D-0000-1111-2222-333344445555}", "name": "Wi-Fi", "connection": "Home", "pendingPolls": 2}]})");
    WLAN_INTERFACE_STATE seen[3] {};
    for (WLAN_INTERFACE_STATE& state : seen) {
        PWLAN_INTERFACE_INFO_LIST list = nullptr;
        ASSERT_EQ(WlanEnumInterfaces(client, nullptr, &list), ERROR_SUCCESS);
        state = list->InterfaceInfo[0].isState;
        WlanFreeMemory(list);
    }
    EXPECT_EQ(seen[0], wlan_interface_state_associating);
    EXPECT_EQ(seen[1], wlan_interface_state_associating);
    EXPECT_EQ(seen[2], wlan_interface_state_connected);
}

TEST_F(WlanApiTest, ProfileKeyInClearOnlyWhenAsked)
{
    LPWSTR xml = nullptr;
    DWORD flags = WLAN_PROFILE_GET_PLAINTEXT_KEY;
    ASSERT_EQ(WlanGetProfile(client, &guid, L"Home", nullptr, &xml, &flags, nullptr), ERROR_SUCCESS);
    EXPECT_NE(std::wstring(xml).find(L"<keyMaterial>secret</keyMaterial>"), std::wstring::npos);
    WlanFreeMemory(xml);

    // The flags are passed by pointer, so they are set anew for each request.
    flags = 0;
    ASSERT_EQ(WlanGetProfile(client, &guid, L"Home", nullptr, &xml, &flags, nullptr), ERROR_SUCCESS);
    const std::wstring hidden(xml);
    // Without the plaintext flag the key must be gone and the protected mark must read true,
    // although the stored XML says false.
    EXPECT_EQ(hidden.find(L"secret"), std::wstring::npos);
    EXPECT_NE(hidden.find(L"<protected>true</protected>"), std::wstring::npos);
    WlanFreeMemory(xml);

    EXPECT_EQ(WlanGetProfile(client, &guid, L"Nope", nullptr, &xml, &flags, nullptr), ERROR_NOT_FOUND);
}

TEST_F(WlanApiTest, BadHandlesAndInterfaces)
{
    PWLAN_INTERFACE_INFO_LIST list = nullptr;
    EXPECT_EQ(WlanEnumInterfaces(reinterpret_cast<HANDLE>(0x4242), nullptr, &list), ERROR_INVALID_HANDLE);
    // A GUID that belongs to no interface is reported as not found, while a missing GUID pointer
    // is an invalid parameter.
    GUID other {};
    PWLAN_AVAILABLE_NETWORK_LIST networks = nullptr;
    EXPECT_EQ(WlanGetAvailableNetworkList(client, &other, 0, nullptr, &networks), ERROR_NOT_FOUND);
    EXPECT_EQ(WlanScan(client, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

// A plain TEST, because the WlanApiTest fixture would write the state file before the body runs.
TEST(WlanLibraryTest, MachineWithoutWlanHasNoLibrary)
{
    TestMachine machine;
    EXPECT_EQ(winapi::wlan::Resolve("WlanOpenHandle"), nullptr);
    DWORD version = 0;
    HANDLE client = nullptr;
    // The direct call must fail too, but which error it gives is left open.
    EXPECT_NE(WlanOpenHandle(2, nullptr, &version, &client), ERROR_SUCCESS);

    // An empty object is enough: the presence of the file brings the library, not any interface in
    // it. A name it does not offer still resolves to null.
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("wlan.json"), "{}"));
    EXPECT_EQ(winapi::wlan::Resolve("WlanOpenHandle"), reinterpret_cast<void*>(&WlanOpenHandle));
    EXPECT_EQ(winapi::wlan::Resolve("WlanConnect"), nullptr);
}

} // namespace
