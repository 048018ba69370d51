#pragma once

#include "Device/Actions/OverwriteAction.h"
#include "Device/Actions/UnmarkedSample.h"

// Writes a known pattern over sampled sectors just before a firmware erase, so that the
// check after it can tell whether the erase reached them, and reads the sample back: the
// check after the erase passes on sectors that lost the pattern, which proves nothing on
// a drive whose reads never showed the pattern (reads stuck on old data, writes dropped).
// A sample that does not read back as written fails the pass as the check after the
// erase fails, so that the firmware erase is not trusted and a fall-back overwrite runs.
class PreFirmware : public OverwriteAction {
public:
    PreFirmware(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer,
                bool cooling, bool useWriteSame, std::int32_t maxDeviceErrors);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;

    // Sectors the pass leaves as they are, read (and kept) once the marked sample has read
    // back, for the check after the erase to compare; none by default.
    void SetUnmarkedSample(std::shared_ptr<UnmarkedSample> sample) { m_unmarked = std::move(sample); }

private:
    // Reads the marked sample back as the check after the erase reads it and finishes the
    // action on what it found.
    Common::DataStructs::ActionState ReadBack(const std::atomic<bool>& cancel);
    // Reads the unmarked sample before the erase and finishes the action on the outcome.
    Common::DataStructs::ActionState RecordUnmarked(const std::atomic<bool>& cancel);

    const bool m_cooling;
    const std::int32_t m_maxDeviceErrors;
    std::shared_ptr<UnmarkedSample> m_unmarked;
};
