#pragma once

#include "Device/Actions/Firmware.h"

// Resets the drive's media encryption key with one of its cryptographic erase methods,
// before or after the overwrite passes. Never stops the erasure: a drive without such a
// method, or whose methods all fail, leaves the action skipped with its findings.
class EncryptionKeyReset : public Firmware {
public:
    EncryptionKeyReset(device_ptr_t device, bool sanitizeCryptoScramble, bool tcgCryptoErase, bool nvmeFormatCrypto);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;

private:
    static FirmwareMethodSelection Selection(bool sanitizeCryptoScramble, bool tcgCryptoErase, bool nvmeFormatCrypto);
};
