#pragma once

#ifndef _WIN32

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace winapi::tpm {

// A TPM 2.0 reached through a TCTI of tpm2-tss ("swtpm:host=127.0.0.1,port=2321",
// "device:/dev/tpmrm0"). Every command answers the TPM's response code, 0 for success.
class TpmDevice {
public:
    struct State {
        std::string family;         // "2.0"
        std::uint32_t revision = 0; // specification revision times 100
        std::uint32_t manufacturer = 0;
        bool ownerAuthSet = false;
        bool storageEnabled = false; // shEnable
    };

    // Nothing when the TCTI cannot be loaded or reached, or the TPM does not speak 2.0.
    static std::unique_ptr<TpmDevice> Connect(const std::string& tcti);
    ~TpmDevice();
    TpmDevice(const TpmDevice&) = delete;
    TpmDevice& operator=(const TpmDevice&) = delete;

    std::uint32_t ReadState(State* state);
    // The RSA 2048 endorsement key of the default template, made and flushed again.
    std::uint32_t CreateEndorsementKey();
    // Sets the owner authorisation, the current one being empty.
    std::uint32_t SetOwnerAuth(const std::vector<std::uint8_t>& auth);
    // TPM2_Clear with the (empty) lockout authorisation.
    std::uint32_t ClearWithLockout();

private:
    struct Contexts;
    explicit TpmDevice(std::unique_ptr<Contexts> contexts);
    std::unique_ptr<Contexts> m_contexts;
};

} // namespace winapi::tpm

#endif
