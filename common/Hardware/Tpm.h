#pragma once

namespace Common::Hardware {

// The TPM accessor. Talking to a TPM is not part of this build: no TPM is ever present
// and every request fails. The members are virtual so that tests can stand in for one.
class Tpm {
public:
    Tpm() = default;
    virtual ~Tpm() = default;

    virtual bool IsPresent() { return false; }
    virtual bool Claim() { return false; }
    virtual bool Clear() { return false; }
    virtual bool RequestClear() { return false; }
};

} // namespace Common::Hardware
