#include "Device/Actions/PostFirmware.h"

#include "Device/AccessedSectors.h"
#include "Device/Actions/ActionCodes.h"
#include "Device/Actions/Firmware.h"

#include <algorithm>
#include <cstring>
#include <random>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;

namespace {

// The byte values one of which the method itself leaves in every sector, where the drive's
// command set defines it (none: the drive's own look): a sanitize overwrite is sent with the
// pattern 00000000h, no inversion, on ATA and SCSI; a normal ATA security erase writes binary
// zeros or ones, the drive's choice, over the whole medium. An NVMe sanitize deallocates
// afterwards, so there reads follow the drive's own choice, as after an enhanced security
// erase.
std::vector<std::uint8_t> DefinedByMethod(const IDevice& device, std::optional<FirmwareEraseType> method)
{
    using Common::DataStructs::CommandSet;
    const CommandSet set = device.GetCommandSet();
    if (method == FirmwareEraseType::SanitizeOverwrite && (set == CommandSet::Ata || set == CommandSet::Scsi)) {
        return { 0x00 };
    }
    if (method == FirmwareEraseType::SecureErase) {
        return { 0x00, 0xFF };
    }
    return {};
}

} // namespace

PostFirmware::PostFirmware(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer,
                           bool cooling, bool /*stopOnDirty*/, std::int32_t maxDeviceErrors)
    : VerifyAction(std::move(device), std::move(sectorMap), std::move(buffer), cooling, false, maxDeviceErrors)
{
    UpdateDetails([](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::VerifyPostFirmware);
    });
}

ActionState PostFirmware::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Post-Firmware Verification";
    Start();
    if (m_device->GetSupportedFirmwareEraseTypes().empty()) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::NotSupported;
        });
        return Finish(ActionState::Failure, {});
    }
    if (cancel) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    DrawSamples();
    m_content = std::make_unique<ErasedContent>(m_device->GetLogicalSectorSize());
    if (m_unmarked) {
        m_content->SetReadBeforeErase(m_unmarked->GetReadBeforeErase());
    }
    m_definedValues = DefinedByMethod(*m_device, m_erase ? m_erase->GetErasedWith() : std::nullopt);
    if (m_definedValues.size() == 1) {
        m_content->Define(m_definedValues.front());
    }
    m_markedNotDefined = 0;
    const ErrorCode result = VerifySectors(cancel);
    if (result == ErrorCode::Canceled) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }

    const std::uint64_t sampled = m_sectorMap ? m_sectorMap->GetSelectedCount() : 0;
    std::uint64_t readErrors = 0;
    std::uint64_t changed = 0;
    UpdateDetails([&](const ActionDetails& details) {
        readErrors = details.ReadErrors;
        changed = details.DirtySectors;
    });
    const bool compared = result == ErrorCode::Success || result == ErrorCode::VerificationError
        || result == ErrorCode::DeviceError || result == ErrorCode::CanceledByOption;
    if (!compared) {
        UpdateDetails([&](ActionDetails& details) {
            details.Error = result;
        });
        return Finish(ActionState::Failure, Translated(ActionTexts::ReadFailure));
    }
    // The verification counts the sectors that differ from the pattern; here those are
    // the erased ones, and the rest still hold what was written before the erase.
    if (readErrors == 0 && sampled != 0 && changed >= sampled && m_markedNotDefined != 0) {
        qCWarning(lcDeviceActions).noquote()
            << LogTag() << "Marked sectors that do not read as the erase method leaves them:" << m_markedNotDefined;
        UpdateDetails([&](ActionDetails& details) {
            details.DirtySectors = m_markedNotDefined;
            details.Error = ErrorCode::VerificationError;
        });
        return Finish(ActionState::Failure, Translated(ActionTexts::DataNotCorrect));
    }
    if (readErrors == 0 && sampled != 0 && changed >= sampled) {
        UpdateDetails([](ActionDetails& details) {
            details.DirtySectors = 0;
            details.Error = ErrorCode::Success;
        });
        return CompareUnmarked(cancel);
    }
    const std::uint64_t unerased = sampled - std::min(changed, sampled);
    UpdateDetails([&](ActionDetails& details) {
        details.DirtySectors = unerased;
        details.Error = ErrorCode::VerificationError;
    });
    return Finish(ActionState::Failure,
                  Translated(readErrors != 0 ? ActionTexts::DirtyOrErrors : ActionTexts::DataNotCorrect));
}

void PostFirmware::ChooseDefined(const AlignedBuffer& io, std::uint64_t start, std::uint64_t count)
{
    const std::uint64_t first = start == 0 ? 1 : 0;
    if (!m_content || m_content->GetDefined() || m_definedValues.empty() || first >= count) {
        return;
    }
    // The first marked sector read after the erase shows which value the drive chose; every
    // other sector, marked or drawn afresh, is then held to the same.
    const std::uint32_t sectorSize = m_device->GetLogicalSectorSize();
    const std::uint8_t* sector = io.Data() + first * sectorSize;
    const auto chosen = ErasedContent::OneByteValue(sector, sectorSize)
        ? std::find(m_definedValues.begin(), m_definedValues.end(), sector[0])
        : m_definedValues.end();
    m_content->Define(chosen != m_definedValues.end() ? *chosen : m_definedValues.front());
}

ErrorCode PostFirmware::ChunkDone(AlignedBuffer& io, std::uint64_t start, std::uint64_t count)
{
    ChooseDefined(io, start, count);
    const std::uint32_t sectorSize = m_device->GetLogicalSectorSize();
    // Sector 0 is left out: the system may have given it a fresh disk signature.
    for (std::uint64_t i = start == 0 ? 1 : 0; m_content && i < count; ++i) {
        const std::uint8_t* sector = io.Data() + i * sectorSize;
        if (m_content->GetDefined()) {
            m_markedNotDefined += m_content->IsErased(sector, nullptr) ? 0 : 1;
        } else {
            m_content->Learn(sector);
        }
    }
    return VerifyAction::ChunkDone(io, start, count);
}

void PostFirmware::DrawSamples()
{
    m_fresh.reset();
    m_freshHeld.clear();
    if (!m_sectorMap) {
        return;
    }
    // Whatever the host read or wrote since the drive was opened, and both samples of the
    // marking pass in case the device keeps no such record: a drive that erases only what
    // it was asked for keeps the rest, and a sample drawn now finds it.
    std::vector<SectorRange> seen = m_sectorMap->GetRanges();
    const SectorMap* beside = m_unmarked ? m_unmarked->GetSectorMap().get() : nullptr;
    if (beside) {
        seen.insert(seen.end(), beside->GetRanges().begin(), beside->GetRanges().end());
    }
    if (const AccessedSectors* accessed = m_device->GetAccessedSectors()) {
        const std::vector<SectorRange> runs = accessed->Runs();
        seen.insert(seen.end(), runs.begin(), runs.end());
    }
    std::sort(seen.begin(), seen.end(), [](const SectorRange& a, const SectorRange& b) {
        return a.start < b.start;
    });
    const SectorMap& like = beside ? *beside : *m_sectorMap;
    m_fresh = std::make_shared<SectorMap>(*m_sectorMap);
    m_fresh->Seed(std::random_device {}());
    // Never fewer than MinimumFreshRuns runs: two, as beside a check of the first and last
    // block alone, find a drive that kept most of a medium of mostly zeros only by chance.
    m_fresh->SelectAwayFrom(seen, std::max<std::uint64_t>(like.GetSelectedCount(), MinimumFreshRuns),
                            std::max<std::uint64_t>(like.GetRanges().size(), MinimumFreshRuns));
    for (const std::shared_ptr<SectorMap>& later : m_later) {
        if (later) {
            later->SelectAwayFrom(seen, later->GetSelectedCount(), later->GetRanges().size());
        }
    }
}

ActionState PostFirmware::FinishUnread(ErrorCode result)
{
    UpdateDetails([&](ActionDetails& details) {
        details.Error = result;
    });
    if (result == ErrorCode::Canceled) {
        return Finish(ActionState::Canceled, {});
    }
    return Finish(ActionState::Failure, Translated(ActionTexts::ReadFailure));
}

ActionState PostFirmware::CheckFresh(const std::atomic<bool>& cancel)
{
    if (!m_fresh || m_fresh->GetSelectedCount() == 0) {
        return Finish(ActionState::Success, {});
    }
    // Read whatever the marked sample showed: a drive must not choose whether it is checked.
    UnmarkedSample fresh(m_device, m_fresh);
    fresh.SetClock(m_clock);
    const ErrorCode result = fresh.Judge(cancel, *m_content);
    if (result != ErrorCode::Success) {
        return FinishUnread(result);
    }
    const std::uint64_t holding = fresh.GetHoldingSectors();
    const std::uint64_t unread = fresh.GetUnreadChunks();
    if (holding == 0 && unread == 0) {
        m_freshHeld = m_fresh->GetRanges();
        return Finish(ActionState::Success, {});
    }
    qCWarning(lcDeviceActions).noquote() << LogTag()
                                         << "Sectors the host had not seen that still hold data after the erase:"
                                         << holding << "ReadErrors" << unread;
    UpdateDetails([&](ActionDetails& details) {
        details.DirtySectors = holding;
        details.ReadErrors += unread;
        details.Error = ErrorCode::VerificationError;
    });
    return Finish(ActionState::Failure,
                  Translated(unread != 0 ? ActionTexts::DirtyOrErrors : ActionTexts::DataNotCorrect));
}

ActionState PostFirmware::CompareUnmarked(const std::atomic<bool>& cancel)
{
    if (!m_unmarked) {
        return CheckFresh(cancel);
    }
    m_unmarked->SetClock(m_clock);
    std::uint64_t unchanged = 0;
    std::uint64_t readErrors = 0;
    const ErrorCode result = m_unmarked->Compare(cancel, unchanged, readErrors);
    if (result != ErrorCode::Success) {
        return FinishUnread(result);
    }
    if (unchanged == 0 && readErrors == 0) {
        return CheckFresh(cancel);
    }
    qCWarning(lcDeviceActions).noquote() << LogTag() << "Sectors the firmware erase left as they were:" << unchanged
                                         << "ReadErrors" << readErrors;
    UpdateDetails([&](ActionDetails& details) {
        details.DirtySectors = unchanged;
        details.ReadErrors += readErrors;
        details.Error = ErrorCode::VerificationError;
    });
    return Finish(ActionState::Failure,
                  Translated(readErrors != 0 ? ActionTexts::DirtyOrErrors : ActionTexts::DataNotCorrect));
}
