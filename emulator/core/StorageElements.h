#pragma once

#include "emulator/core/SimClock.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace emu {

// Storage element depopulation (ATA and SCSI alike): physical elements that each carry
// an equal share of the native capacity. Removing one truncates the capacity after a
// background operation on simulated time; restoring brings all of them back.
class StorageElements {
public:
    // Element health values as reported in element status descriptors.
    static constexpr uint8_t kHealthGood = 0x10;
    static constexpr uint8_t kHealthRestoring = 0xFC;
    static constexpr uint8_t kHealthError = 0xFD;
    static constexpr uint8_t kHealthDepopulating = 0xFE;
    static constexpr uint8_t kHealthDepopulated = 0xFF;

    struct Element {
        uint32_t id = 0;
        uint8_t health = kHealthGood;
    };

    StorageElements() = default;
    StorageElements(uint32_t count, uint64_t nativeSectors);

    bool Supported() const { return !elements_.empty(); }
    const std::vector<Element>& Elements() const { return elements_; }
    uint64_t SectorsPerElement() const { return perElement_; }
    // Native capacity after the elements taken out of service.
    uint64_t RemainingSectors() const;
    bool IsBusy() const { return timer_.IsActive(); }
    double Progress(double now) const { return timer_.Progress(now); }

    enum class Refusal { None, UnknownElement, AlreadyDepopulated, LastElement, Busy, NothingToRestore };
    Refusal StartRemove(uint32_t id, double now, double duration);
    Refusal StartRestore(double now, double duration);
    // Finishes the running operation when its time has come; true when it just did.
    bool Update(double now);

private:
    std::vector<Element> elements_;
    uint64_t native_ = 0;
    uint64_t perElement_ = 0;
    TimedOperation timer_;
    std::optional<uint32_t> removing_;
};

} // namespace emu
