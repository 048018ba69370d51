#pragma once

// Shared access to the inventory's Windows sources: WMI queries and values, SetupAPI
// device properties and the device lists of setup classes.
#include "datastructs/BasicPeripheral.h"
#include "winapi/setupapi/SetupApi.h"
#include "winapi/wmi/WbemCli.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Common::Hardware {

// A failure code as the inventory logs it: signed hexadecimal (-7ffbeffe).
QString FormatHresult(HRESULT hr);

// WMI list readers stop at this many records.
constexpr std::size_t kMaxWmiRecords = 128;

// The value as text: decimal for integer types, UTF-8 for a BSTR, empty for every other
// type; white space trimmed at both ends. A non-zero forcedType is first written into
// the variant's type tag.
std::string VariantToString(VARIANT& value, VARTYPE forcedType = 0);

// The property of the first object of "SELECT <property> FROM <className>"; the class
// text may carry a WHERE clause. Empty on any failure.
std::string QuerySingleProperty(IWbemServices* services, const std::string& className, const std::string& property);

// Runs a WQL query forward-only and hands every object to visit, in order, until visit
// answers false or the objects end. False when services is null or the query fails.
bool ForEachWmiObject(IWbemServices* services, const std::string& query,
                      const std::function<bool(IWbemClassObject*)>& visit);

// One property through VariantToString; false, output untouched, when Get fails.
bool ReadWmiText(IWbemClassObject* object, const char* property, std::string* text);
// The integer field of an integer-typed property; false, output untouched, when Get fails
// or the value is null or of another type.
bool ReadWmiInteger(IWbemClassObject* object, const char* property, std::int64_t* value);
// A one-dimensional VT_I4 array; false, output untouched, for a null value or another type.
bool ReadWmiIntegerArray(IWbemClassObject* object, const char* property, std::vector<std::int32_t>* values);

// A SetupAPI registry property (2,048-byte buffer): REG_SZ and REG_EXPAND_SZ give their
// string, REG_MULTI_SZ its first; true and the output assigned only for non-empty text.
bool GetDeviceRegistryPropertyText(HDEVINFO deviceInfoSet, SP_DEVINFO_DATA* deviceInfo, DWORD property,
                                   std::string* text = nullptr);
// The same for unified device properties (1,024-byte buffer).
bool GetDevicePropertyText(HDEVINFO deviceInfoSet, SP_DEVINFO_DATA* deviceInfo, const DEVPROPKEY& key,
                           std::string* text = nullptr);

// Appends one record per present device of the setup class.
void ListDevicesOfSetupClass(std::vector<DataStructs::BasicPeripheral>& devices, const GUID& setupClass);

// "MM-DD-YYYY" of a WMI date text; empty for 7 characters or fewer.
std::string FormatWmiDate(const std::string& wmiDate);

} // namespace Common::Hardware
