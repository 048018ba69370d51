#pragma once

#ifndef _WIN32

#include "winapi/com/Com.h"
#include "winapi/wmi/WmiValue.h"

#include <optional>
#include <string>
#include <vector>

namespace winapi::tpm {

// Win32_Tpm of ROOT\CIMV2\Security\MicrosoftTpm, answered by the machine's TPM 2.0:
// machine.json "tpm": {"tcti": "swtpm:host=...,port=..."}, or "host" (this computer's
// /dev/tpmrm0, read-only unless the machine allows "tpm"), or none (no instance).
// The physical-presence request of a simulated machine goes to tpm/ppi-request and
// events.log. A method's ReturnValue is the TPM's response code.
class TpmProvider {
public:
    static constexpr const char* ClassName = "Win32_Tpm";
    static constexpr const char* InstancePath = "\\\\.\\ROOT\\CIMV2\\Security\\MicrosoftTpm:Win32_Tpm=@";

    // The one instance when a TPM 2.0 answers, else none.
    static std::vector<wmi::WmiRow> Rows();
    // The input parameter names of a method; nothing for a method the class lacks.
    static std::optional<std::vector<std::string>> MethodInputs(const std::string& method);
    // Runs a method of the instance. WBEM_E_NOT_FOUND without a TPM, WBEM_E_ACCESS_DENIED
    // for a change to this computer's TPM that the machine does not allow,
    // WBEM_E_INVALID_METHOD(_PARAMETERS) for a call the class does not have.
    static HRESULT Execute(const std::string& method, const wmi::WmiRow& inputs, wmi::WmiRow* outputs);
};

} // namespace winapi::tpm

#endif
