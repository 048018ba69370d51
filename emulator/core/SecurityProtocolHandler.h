#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace emu {

// What answers TRUSTED SEND/RECEIVE (ATA) and SECURITY PROTOCOL IN/OUT (SCSI, NVMe):
// the drive hands the protocol, its protocol-specific field and the data through. A TCG
// implementation plugs in here; it may also lock LBA ranges against host access.
class SecurityProtocolHandler {
public:
    enum class Result {
        Ok,
        UnsupportedProtocol, // the drive answers with an invalid-field error
        InvalidField,
        Aborted,
    };

    virtual ~SecurityProtocolHandler() = default;

    // Protocols other than 00h (security protocol information), which the drive itself answers.
    virtual std::vector<uint8_t> Protocols() const = 0;
    virtual Result Receive(uint8_t protocol, uint16_t protocolSpecific, std::span<uint8_t> out, size_t& transferred)
        = 0;
    virtual Result Send(uint8_t protocol, uint16_t protocolSpecific, std::span<const uint8_t> in) = 0;

    // True when a locking range keeps the host from this access.
    virtual bool BlocksAccess(uint64_t /*lba*/, uint64_t /*count*/, bool /*write*/) const { return false; }
    // Power loss: locking ranges with lock-on-reset lock again.
    virtual void OnPowerCycle() {}
};

} // namespace emu
