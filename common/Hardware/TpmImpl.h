#pragma once

#include "common/Hardware/ComScope.h"
#include "winapi/wmi/WbemCli.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Common::Hardware {

// The TPM through WMI's Win32_Tpm provider (ROOT\CIMV2\Security\MicrosoftTpm). Made,
// used and destroyed on one thread (it initialises COM there). Every failure is logged
// and answers false; a method whose ReturnValue is not 0 has failed.
class TpmImpl {
public:
    // The owner pass phrase comes from the creator's settings; empty means none is set.
    explicit TpmImpl(std::string ownerPassPhrase);
    ~TpmImpl();
    TpmImpl(const TpmImpl&) = delete;
    TpmImpl& operator=(const TpmImpl&) = delete;

    bool IsPresent();
    bool Claim();
    bool Clear();
    bool IsEnabled();
    bool IsActivated();
    bool IsOwned();
    bool IsOwnershipAllowed();
    bool CreateEndorsementKeyPair();
    bool SetPhysicalPresenceRequest(std::uint32_t request);
    void DumpTpmStatusInfo();

private:
    using Inputs = std::vector<std::pair<const wchar_t*, VARIANT*>>;

    ComPtr<IWbemClassObject> GetTpmObject();
    bool GetTpmObjectPath(Variant& path);
    bool GetTpmMethodSignature(const wchar_t* method, ComPtr<IWbemClassObject>* inSignature);
    bool ConvertPassPhrase(Variant& value);
    // Runs a method of the instance; out holds its output parameters on success.
    bool CallMethod(const char* method, const Inputs& inputs, ComPtr<IWbemClassObject>* out);
    bool BooleanMethod(const char* method);

    std::string ownerPassPhrase;
    ComPtr<IWbemLocator> locator;
    ComPtr<IWbemServices> services;
};

} // namespace Common::Hardware
