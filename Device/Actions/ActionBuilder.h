#pragma once

#include "Device/Actions/IAction.h"
#include "Device/IDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

class IBuffer;
class Options;

// Turns an erasure standard and the options into the actions of one operation on one
// device. Lives for one build on the operation's worker thread; the patterns it makes
// are shared with the actions and outlive it.
class ActionBuilder {
public:
    ActionBuilder(device_ptr_t device, const Options* options);

    // The sampling percentage of a sampled map: the erasure-verification-percent option
    // (at least 1) when set, else the step's own, never above 100.
    double GetVerificationPercent(double percent) const;
    void AddEncryptionKeyReset();

    const std::vector<std::unique_ptr<IAction>>& GetActions() const { return m_actions; }
    const std::shared_ptr<IBuffer>& GetZeroPattern() const { return m_zeroPattern; }
    const std::shared_ptr<IBuffer>& GetOnesPattern() const { return m_onesPattern; }
    const std::shared_ptr<IBuffer>& GetRandomPattern() const { return m_randomPattern; }
    const std::shared_ptr<IBuffer>& GetCheckPattern() const { return m_checkPattern; }

    // kind 1 takes the first of bytes (or a random byte when none is given); kind 3 is
    // verifiable random data unless solid-random asks for one byte and force is false.
    std::shared_ptr<IBuffer> CreateBuffer(std::int32_t kind, const std::vector<std::uint8_t>& bytes, bool force) const;

private:
    device_ptr_t m_device;
    const Options* m_options;
    std::vector<std::unique_ptr<IAction>> m_actions;
    std::shared_ptr<IBuffer> m_zeroPattern;
    std::shared_ptr<IBuffer> m_onesPattern;
    std::shared_ptr<IBuffer> m_randomPattern;
    std::shared_ptr<IBuffer> m_checkPattern;
};
