#pragma once

#include "Device/AtaDevice.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <vector>

// An ATA device on an emulated drive whose commands are recorded (registers only), with
// a hook that may change the drive's answer before the device class judges it, as a drive
// with other data would answer.
class RecordedAtaDevice : public AtaDevice {
public:
    using AtaDevice::AtaDevice;
    using ErrorCode = Common::DataStructs::ErrorCode;
    using Answer = std::function<void(Ata::Command&, ErrorCode&)>;

    ErrorCode Passthrough(Ata::Command& command) override
    {
        sent.push_back(command);
        sent.back().data = nullptr;
        ErrorCode result = AtaDevice::Passthrough(command);
        if (answer)
            answer(command, result);
        return result;
    }

    std::vector<Ata::Command> Sent(std::uint8_t code) const
    {
        std::vector<Ata::Command> matching;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(matching), [&](const Ata::Command& c) {
            return c.command == code;
        });
        return matching;
    }
    // feature -1: any feature.
    std::size_t Count(std::uint8_t code, int feature = -1) const
    {
        return std::count_if(sent.begin(), sent.end(), [&](const Ata::Command& c) {
            return c.command == code && (feature < 0 || c.feature == feature);
        });
    }
    const Ata::Command* Last(std::uint8_t code) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->command == code)
                return &*it;
        return nullptr;
    }

    // The identification looks the record up again; set this after it.
    void SetQuirk(const Common::DataStructs::StorageDeviceQuirk& quirk) { m_quirk = quirk; }

    std::vector<Ata::Command> sent;
    Answer answer;
};
