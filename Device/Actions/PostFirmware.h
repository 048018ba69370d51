#pragma once

#include "Device/Actions/ErasedContent.h"
#include "Device/Actions/UnmarkedSample.h"
#include "Device/Actions/VerifyAction.h"

#include <memory>
#include <vector>

class Firmware;

// Reads back the sectors that the pre-firmware overwrite marked and succeeds only when
// every one of them has lost the pattern, every read worked, where the marking pass kept
// the sectors beside the pattern (an unmarked sample) none of them that held data still
// holds it, and a further sample drawn after the erase from sectors the host had not read
// or written holds nothing but what the erase may leave (ErasedContent: the method's own
// value where it defines one, else one byte value, noise, or a short pattern the marked
// sample read after the erase and no read before it returned): the proof that the firmware
// erase reached the medium, and not only the sectors written or read just before it. That
// sample is read after every erase, whatever the marked one showed. Any other outcome fails
// with a data verification error, so that a fall-back overwrite runs.
class PostFirmware : public VerifyAction {
public:
    // stopOnDirty is accepted for the verification's signature but not used: the
    // whole sample is always read.
    PostFirmware(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer,
                 bool cooling, bool stopOnDirty, std::int32_t maxDeviceErrors);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;

    // The sample the marking pass read beside its pattern (the same object); none by default.
    void SetUnmarkedSample(std::shared_ptr<UnmarkedSample> sample) { m_unmarked = std::move(sample); }
    // The map of a sampled verification that follows the erase: drawn again, as this
    // action draws its own sample after the erase, before anything is read.
    void DrawAfterErase(std::shared_ptr<SectorMap> map) { m_later.push_back(std::move(map)); }
    const std::vector<std::shared_ptr<SectorMap>>& GetMapsDrawnAfterErase() const { return m_later; }
    // The erase this check follows, for the method it used (the same tree owns both); a
    // method that defines what it leaves is held to that.
    void SetErase(const Firmware* erase) { m_erase = erase; }

    // The sectors drawn after the erase that were read and found to hold no data; empty
    // when none were (the action failed first).
    const std::vector<SectorRange>& GetFreshSectors() const { return m_freshHeld; }

    // The fewest runs of sectors drawn after the erase, however small the marked sample.
    static constexpr std::uint64_t MinimumFreshRuns = 256;

protected:
    // Learns from the marked sectors what the erase left, and counts those that are not
    // what the method defines.
    ErrorCode ChunkDone(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) override;

private:
    // After the marked sample passed: compares the unmarked one and goes on.
    Common::DataStructs::ActionState CompareUnmarked(const std::atomic<bool>& cancel);
    // After both passed: reads the sample drawn after the erase and finishes the action.
    Common::DataStructs::ActionState CheckFresh(const std::atomic<bool>& cancel);
    // A sample's read that did not end: canceled, or failed.
    Common::DataStructs::ActionState FinishUnread(ErrorCode result);
    // The fresh sample and the later maps, away from every sector the host had seen.
    void DrawSamples();
    // Where the method leaves one of several byte values, the one of the chunk's first
    // sector (the first of them when it is none), defined from then on.
    void ChooseDefined(const AlignedBuffer& io, std::uint64_t start, std::uint64_t count);

    std::shared_ptr<UnmarkedSample> m_unmarked;
    std::vector<std::shared_ptr<SectorMap>> m_later;
    std::shared_ptr<SectorMap> m_fresh;
    std::vector<SectorRange> m_freshHeld;
    const Firmware* m_erase = nullptr;
    std::unique_ptr<ErasedContent> m_content;
    std::vector<std::uint8_t> m_definedValues;
    std::uint64_t m_markedNotDefined = 0;
};
