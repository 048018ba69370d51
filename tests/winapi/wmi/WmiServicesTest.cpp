/*
 * Runs the WMI client interfaces end to end, from creating the locator through connecting to a
 * namespace, querying and enumerating to reading typed properties. The tests after the first two
 * share one path: TestMachine is set to fixtures, JSON is written under wmi/ where a test needs
 * rows, and a Connection then issues WQL against it. The machine is declared before the
 * connection, so it outlives it. Objects handed back by a query belong to the test, which releases
 * them before the connection goes away.
 */
#include "support/TestMachine.h"

#include "winapi/wmi/WbemCli.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Allocates a BSTR that the caller must free with SysFreeString; the COM calls here take BSTR
// parameters, not plain wide literals.
BSTR Text(const wchar_t* text)
{
    return SysAllocString(text);
}

// COM initialised for the test's thread, a locator and a connection to a namespace.
class Connection {
public:
    // The outcome of ConnectServer is stored in connected without being asserted, so that a test
    // can also expect a refusal.
    explicit Connection(const wchar_t* nameSpace = L"ROOT\\CIMV2")
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_ALL, IID_IWbemLocator,
                                   reinterpret_cast<void**>(&locator)),
                  S_OK);
        // The path is an input only, so it stays ours and is freed right after the call, whether
        // or not the connection succeeded.
        BSTR path = Text(nameSpace);
        connected = locator->ConnectServer(path, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
        SysFreeString(path);
    }
    // Interfaces are released before CoUninitialize, since COM must still be up on the thread
    // while they are let go. The null checks cover a refused namespace, which leaves services
    // null.
    ~Connection()
    {
        if (services)
            services->Release();
        if (locator)
            locator->Release();
        CoUninitialize();
    }

    // Appends each object to the vector, which takes over the reference; pass the vector to
    // ReleaseAll afterwards. Needs a connection that succeeded, because services is used
    // unchecked.
    HRESULT Query(const wchar_t* wql, std::vector<IWbemClassObject*>* objects, const wchar_t* language = L"WQL")
    {
        BSTR lang = Text(language);
        BSTR query = Text(wql);
        IEnumWbemClassObject* enumerator = nullptr;
        // Only this call's code is returned, so the failures the tests expect must come from
        // ExecQuery itself, even with WBEM_FLAG_RETURN_IMMEDIATELY.
        const HRESULT hr = services->ExecQuery(lang, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                               nullptr, &enumerator);
        SysFreeString(lang);
        SysFreeString(query);
        if (FAILED(hr))
            return hr;
        // Fetches one object at a time. The end of the rows shows as a code other than
        // WBEM_S_NO_ERROR, which ends the loop and leaves hr as it was.
        for (;;) {
            IWbemClassObject* object = nullptr;
            ULONG returned = 0;
            if (enumerator->Next(WBEM_INFINITE, 1, &object, &returned) != WBEM_S_NO_ERROR || returned == 0)
                break;
            objects->push_back(object);
        }
        enumerator->Release();
        return hr;
    }

    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    HRESULT connected = E_FAIL;
};

// Drops the reference held for each object, then empties the vector so that it can serve the next
// query without a stale pointer being released twice.
void ReleaseAll(std::vector<IWbemClassObject*>& objects)
{
    for (IWbemClassObject* object : objects)
        object->Release();
    objects.clear();
}

} // namespace

// Depends on COM being uninitialised on this thread at the start, so every Connection in the same
// process has to balance its own CoInitializeEx.
TEST(WmiServicesTest, CreatingTheLocatorNeedsComOnTheThread)
{
    void* locator = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_ALL, IID_IWbemLocator, &locator),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(locator, nullptr);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // S_FALSE still counts as a successful initialisation, which is why the test ends with two
    // CoUninitialize calls.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    // The class is known here but the interface is not one it offers; the unknown class below
    // fails with a different code.
    EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_ALL, IID_IWbemServices, &locator), E_NOINTERFACE);
    const CLSID unknown = { 1, 2, 3, { 4, 5, 6, 7, 8, 9, 10, 11 } };
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &locator), REGDB_E_CLASSNOTREG);
    CoUninitialize();
    CoUninitialize();
}

// Each Connection is a temporary that lives until its statement ends, so COM is initialised and
// torn down again for every path. Case does not matter and the local machine prefix is accepted,
// while a named server is refused.
TEST(WmiServicesTest, ConnectsOnlyToTheNamespacesItServes)
{
    TestMachine machine({ { "hardwareSource", "fixtures" } });
    EXPECT_EQ(Connection(L"ROOT\\CIMV2").connected, S_OK);
    EXPECT_EQ(Connection(L"root\\cimv2").connected, S_OK);
    EXPECT_EQ(Connection(L"\\\\.\\ROOT\\CIMV2").connected, S_OK);
    EXPECT_EQ(Connection(L"ROOT\\CIMV2\\Security\\MicrosoftTpm").connected, S_OK);
    EXPECT_EQ(Connection(L"ROOT\\WMI").connected, WBEM_E_INVALID_NAMESPACE);
    EXPECT_EQ(Connection(L"\\\\server\\ROOT\\CIMV2").connected, WBEM_E_INVALID_NAMESPACE);
}

TEST(WmiServicesTest, QueryFailuresCarryWindowsCodes)
{
    TestMachine machine({ { "hardwareSource", "fixtures" } });
    // A file that exists but does not parse must surface as WBEM_E_FAILED, distinct from a class
    // with no fixture file.
    machine.WriteFile("wmi/Win32_BaseBoard.json", "{ not json");
    Connection wmi;
    std::vector<IWbemClassObject*> objects;
    EXPECT_EQ(wmi.Query(L"SELECT Name FROM", &objects), WBEM_E_INVALID_QUERY);
    EXPECT_EQ(wmi.Query(L"SELECT Name FROM Win32_NoSuchClass", &objects), WBEM_E_INVALID_CLASS);
    EXPECT_EQ(wmi.Query(L"SELECT Name FROM Win32_BIOS", &objects, L"SQL"), WBEM_E_INVALID_QUERY_TYPE);
    EXPECT_EQ(wmi.Query(L"SELECT Product FROM Win32_BaseBoard", &objects), WBEM_E_FAILED);
    // A mapped class without a fixture has no objects on a fixtures-only machine.
    EXPECT_EQ(wmi.Query(L"SELECT Capacity FROM Win32_PhysicalMemory", &objects), S_OK);
    EXPECT_TRUE(objects.empty());
}

// Covers plain JSON values, whose variant type follows from the value, and objects with "type" and
// "value", which name it themselves.
TEST(WmiServicesTest, FixtureValuesComeBackWithTheirTypes)
{
    TestMachine machine({ { "hardwareSource", "fixtures" } });
    // Big is 2^33, too large for 32 bits, so VT_I8 is expected where -5 gives VT_I4. Unsigned
    // holds 2^32 - 1 and needs its explicit VT_UI4. Broken mixes a number with a string, and the
    // last row is not an object at all.
    const QJsonArray rows { QJsonObject {
                                { "Name", "  Board\t" },
                                { "Count", -5 },
                                { "Big", 8589934592.0 },
                                { "Unsigned", QJsonObject { { "type", "VT_UI4" }, { "value", 4294967295.0 } } },
                                { "Capacity", QJsonObject { { "type", "VT_BSTR" }, { "value", "17179869184" } } },
                                { "Present", true },
                                { "Nothing", QJsonValue::Null },
                                { "Types", QJsonArray { 10, 9 } },
                                { "Names", QJsonArray { "a", "b" } },
                                { "Broken", QJsonArray { 1, "mixed" } },
                            },
                            "not an object" };
    machine.WriteFile("wmi/Win32_Widget.json", QJsonDocument(rows).toJson());
    Connection wmi;
    std::vector<IWbemClassObject*> objects;
    ASSERT_EQ(wmi.Query(L"SELECT * FROM Win32_Widget", &objects), S_OK);
    // The string row is skipped without failing the query, leaving one object. The assertion also
    // guards the objects[0] accesses that follow.
    ASSERT_EQ(objects.size(), 1u);

    const std::pair<const wchar_t*, VARTYPE> types[] = {
        { L"Name", VT_BSTR },
        { L"Count", VT_I4 },
        { L"Big", VT_I8 },
        { L"Unsigned", VT_UI4 },
        { L"Capacity", VT_BSTR },
        { L"Present", VT_BOOL },
        { L"Nothing", VT_NULL },
        { L"Types", VT_ARRAY | VT_I4 },
        { L"Names", VT_ARRAY | VT_BSTR },
    };
    for (const auto& [name, type] : types) {
        VARIANT value;
        VariantInit(&value);
        ASSERT_EQ(objects[0]->Get(name, 0, &value, nullptr, nullptr), WBEM_S_NO_ERROR);
        EXPECT_EQ(value.vt, type);
        VariantClear(&value);
    }
    VARIANT value;
    VariantInit(&value);
    // An array of mixed element types is treated as a missing property, not as an empty or null
    // one.
    EXPECT_EQ(objects[0]->Get(L"Broken", 0, &value, nullptr, nullptr), WBEM_E_NOT_FOUND);
    // The fixture spells it "Types", so this read also shows that property names ignore case.
    ASSERT_EQ(objects[0]->Get(L"types", 0, &value, nullptr, nullptr), WBEM_S_NO_ERROR);
    LONG* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_EQ(data[0], 10);
    EXPECT_EQ(data[1], 9);
    // SafeArrayAccessData holds a lock on the array, so destroying it must fail until
    // SafeArrayUnaccessData drops the lock. VariantClear can then free it.
    EXPECT_EQ(SafeArrayDestroy(value.parray), DISP_E_ARRAYISLOCKED);
    SafeArrayUnaccessData(value.parray);
    VariantClear(&value);
    ASSERT_EQ(objects[0]->Get(L"Count", 0, &value, nullptr, nullptr), WBEM_S_NO_ERROR);
    // A VT_I4 owns no memory, so value can be reused for the next Get without clearing it.
    EXPECT_EQ(value.lVal, -5);
    ASSERT_EQ(objects[0]->Get(L"Name", 0, &value, nullptr, nullptr), WBEM_S_NO_ERROR);
    // Building the string from SysStringLen compares the whole BSTR, which shows that leading
    // blanks and the trailing tab are not trimmed.
    EXPECT_EQ(std::wstring(value.bstrVal, SysStringLen(value.bstrVal)), L"  Board\t");
    VariantClear(&value);
    ReleaseAll(objects);

    // Only the selected properties are on the object.
    ASSERT_EQ(wmi.Query(L"SELECT Name FROM Win32_Widget", &objects), S_OK);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->Get(L"Count", 0, &value, nullptr, nullptr), WBEM_E_NOT_FOUND);
    ReleaseAll(objects);
}

// Calls ExecQuery directly, because Connection::Query asks for one object at a time and could not
// show a partly filled batch.
TEST(WmiServicesTest, TheEnumeratorIsForwardOnlyAndReportsAShortBatch)
{
    TestMachine machine({ { "hardwareSource", "fixtures" } });
    machine.WriteFile("wmi/Win32_BaseBoard.json", R"([{"Product": "A"}, {"Product": "B"}])");
    Connection wmi;
    BSTR lang = Text(L"WQL");
    BSTR query = Text(L"SELECT Product FROM Win32_BaseBoard");
    IEnumWbemClassObject* enumerator = nullptr;
    ASSERT_EQ(wmi.services->ExecQuery(lang, query, WBEM_FLAG_FORWARD_ONLY, nullptr, &enumerator), S_OK);
    IWbemClassObject* batch[3] = {};
    ULONG returned = 0;
    // Three objects are asked for and two exist: WBEM_S_FALSE is a success code, and returned
    // tells how many batch entries are valid and need releasing.
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 3, batch, &returned), WBEM_S_FALSE);
    EXPECT_EQ(returned, 2u);
    for (ULONG i = 0; i < returned; ++i)
        batch[i]->Release();
    // A further call yields nothing and does not start over from the first row.
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, batch, &returned), WBEM_S_FALSE);
    EXPECT_EQ(returned, 0u);
    enumerator->Release();
    SysFreeString(lang);
    SysFreeString(query);
}
