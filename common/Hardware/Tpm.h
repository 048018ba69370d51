#pragma once

#include <memory>
#include <string>

namespace Common::Hardware {

class TpmImpl;

// The TPM access the Controller and the inventory use: presence, claim, clear, and a
// clear requested from the firmware for the next restart. Create, use and destroy it
// on one thread. The owner pass phrase is the "tpm-owner-passphrase" setting; without
// one, Claim fails. The members are virtual so that tests can stand in for a TPM.
class Tpm {
public:
    explicit Tpm(const std::string& ownerPassPhrase = {});
    virtual ~Tpm();
    Tpm(const Tpm&) = delete;
    Tpm& operator=(const Tpm&) = delete;

    virtual bool IsPresent();
    virtual bool Claim();
    virtual bool Clear();
    // Physical-presence operation 14 (clear) at the next restart.
    virtual bool RequestPhysicalPresenceClear();
    virtual bool RequestClear() { return RequestPhysicalPresenceClear(); }

private:
    std::unique_ptr<TpmImpl> impl;
};

} // namespace Common::Hardware
