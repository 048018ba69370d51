#pragma once

#ifndef _WIN32

#include "winapi/com/Com.h"
#include "winapi/wmi/WmiValue.h"

#include <string>
#include <vector>

namespace winapi::wmi {

// Where a class's objects come from: wmi/<Class>.json in the machine folder when it
// is there, else this computer through the Linux mapping, unless machine.json says
// "hardwareSource": "fixtures", in which case a class without a file has no objects.
class WmiProvider {
public:
    struct Answer {
        HRESULT result = S_OK;
        std::vector<WmiRow> rows;
    };

    static constexpr const char* DefaultNamespace = "ROOT\\CIMV2";
    static constexpr const char* TpmNamespace = "ROOT\\CIMV2\\Security\\MicrosoftTpm";

    // The namespace's canonical name; empty when the stand-in has no such namespace.
    static std::string CanonicalNamespace(const std::string& path);

    // Every object of the class. WBEM_E_INVALID_CLASS for a class that is neither a
    // fixture nor mapped; WBEM_E_FAILED when the fixture is no JSON row list or the
    // source cannot be read.
    static Answer Rows(const std::string& nameSpace, const std::string& className);
};

} // namespace winapi::wmi

#endif
