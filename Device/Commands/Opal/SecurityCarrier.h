#pragma once

#include "datastructs/Enumerations.h"
#include "datastructs/ErrorCode.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace Opal {

// What the TCG code needs of a drive: the security protocol commands of its bus
// (ATA TRUSTED SEND/RECEIVE, SCSI SECURITY PROTOCOL OUT/IN, NVMe Security
// Send/Receive) and its name and command set. A device class provides it.
class ISecurityCarrier {
public:
    virtual ~ISecurityCarrier() = default;

    // 0 on success, else the device's error; nothing is kept of the buffer.
    virtual Common::DataStructs::ErrorCode SecuritySend(std::uint8_t protocol, std::uint16_t protocolSpecific,
                                                        void* buffer, std::uint32_t length)
        = 0;
    virtual Common::DataStructs::ErrorCode SecurityReceive(std::uint8_t protocol, std::uint16_t protocolSpecific,
                                                           void* buffer, std::uint32_t length)
        = 0;
    // The device's name, written in brackets before log lines about it.
    virtual std::string GetName() const = 0;
    // The record's CommandSet.
    virtual Common::DataStructs::CommandSet GetCommandSet() const = 0;
    // Gives the drive time between polls for an answer.
    virtual void Pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }
};

// The carrier of any device class that has SecuritySend, SecurityReceive, GetName
// and GetStorageDevice: it keeps the device alive while the TCG code uses it.
template <class Device>
class DeviceCarrier final : public ISecurityCarrier {
public:
    explicit DeviceCarrier(std::shared_ptr<Device> device)
        : m_device(std::move(device))
    {
    }

    Common::DataStructs::ErrorCode SecuritySend(std::uint8_t protocol, std::uint16_t protocolSpecific, void* buffer,
                                                std::uint32_t length) override
    {
        return m_device->SecuritySend(protocol, protocolSpecific, static_cast<std::uint8_t*>(buffer), length);
    }
    Common::DataStructs::ErrorCode SecurityReceive(std::uint8_t protocol, std::uint16_t protocolSpecific, void* buffer,
                                                   std::uint32_t length) override
    {
        return m_device->SecurityReceive(protocol, protocolSpecific, static_cast<std::uint8_t*>(buffer), length);
    }
    std::string GetName() const override { return m_device->GetName(); }
    Common::DataStructs::CommandSet GetCommandSet() const override
    {
        return static_cast<Common::DataStructs::CommandSet>(m_device->GetStorageDevice().CommandSet);
    }

private:
    std::shared_ptr<Device> m_device;
};

} // namespace Opal
