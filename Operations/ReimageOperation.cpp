/*
 * Runs one restore through the imaging library and keeps a progress snapshot and an operation
 * record up to date with it. Run translates the options, then blocks in the restore call, which
 * reports back through OnTovProgress on the way. Cancel only sets atomics; the next report sees
 * them, writes the cancel into the record and asks the library to stop. The snapshot is shared
 * under a mutex, whereas the record is written without it, so Run has to complete the record
 * before it publishes the Done state.
 */
#include "Operations/ReimageOperation.h"

#include "Operations/ImagingTexts.h"
#include "Operations/OperationCommon.h"

#include "common/Options/OptionNames.h"
#include "common/Utils/String.h"
#include "common/Utils/Time.h"
#include "datastructs/Enumerations.h"
#include "datastructs/ProgressStates.h"
#include "reimaging/Result.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

namespace Name = Common::OptionNames;
using Common::DataStructs::OperationResult;
using Common::DataStructs::ToInt;
using tov::imaging::RestoreStage;

// Equals the highest step ImagingStageToStep returns, the one for Done.
constexpr std::int32_t kTotalSteps = 9;

struct StageWeight {
    RestoreStage stage;
    double weight;
};

// The share of 200 points each stage covers on the way to 100 %; the image itself is 40
// of the 100. Done has none.
constexpr std::array<StageWeight, 8> kStageWeights { {
    { RestoreStage::Initializing, 10 },
    { RestoreStage::Partitioning, 20 },
    { RestoreStage::Analyzing, 10 },
    { RestoreStage::Applying, 80 },
    { RestoreStage::InstallingBootloader, 20 },
    { RestoreStage::InstallingRecovery, 20 },
    { RestoreStage::InstallingDrivers, 20 },
    { RestoreStage::Finalizing, 20 },
} };

// Works on its own copy: "//server/share" becomes "\\server\share", and backslashes already there
// stay.
std::string NativeSeparators(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string Now()
{
    return Common::Utils::Time::ToIsoDateTime(0);
}

} // namespace

ReimageOperation::ReimageOperation(device_ptr_t device, std::shared_ptr<Common::DataStructs::Operation> record,
                                   const Options& options, Restore restore)
    : m_device(std::move(device))
    , m_record(std::move(record))
    , m_options(options)
    , m_restore(std::move(restore))
{
}

// Works from the operation's copy of the options and the record, and changes neither.
tov::imaging::RestoreOptions ReimageOperation::BuildRestoreOptions() const
{
    tov::imaging::RestoreOptions restore;
    restore.targetDisk.clear();
    restore.imageName = m_options.GetString(Name::TovImageName);
    // "Win11.WIM" names the file as it is; a second extension would name none.
    if (!Common::Utils::String::EndsWithIgnoreCase(restore.imageName, ".wim")) {
        // "Win11" becomes "Win11.wim".
        restore.imageName += ".wim";
    }
    restore.imagesPath = NativeSeparators(m_options.GetString(Name::TovImagesPath));
    // A password without its user is ignored.
    if (m_options.IsSet(Name::TovImagesShareUser)) {
        restore.imagesShareUser = m_options.GetString(Name::TovImagesShareUser);
        restore.imagesSharePassword = m_options.GetString(Name::TovImagesSharePassword);
    }
    restore.driversPath = NativeSeparators(m_options.GetString(Name::TovDriversPath));
    if (m_options.IsSet(Name::TovDriversShareUser)) {
        restore.driversShareUser = m_options.GetString(Name::TovDriversShareUser);
        restore.driversSharePassword = m_options.GetString(Name::TovDriversSharePassword);
    }
    restore.portalUrl = m_options.GetString(Name::CorvaneUrl);
    restore.portalUsername = m_options.GetString(Name::CorvaneUsername);
    restore.portalPassword = m_options.GetString(Name::CorvanePassword);
    // As the eraser's own portal client reads it: certificates are checked unless the
    // option turns that off.
    restore.validatePortalCertificate = !m_options.IsSet(Name::CorvaneValidateRemoteCertificate)
        || m_options.GetBool(Name::CorvaneValidateRemoteCertificate);
    restore.mscServerIp = m_options.GetString(Name::TovMscServerIp);
    restore.mscBusinessId = m_options.GetString(Name::TovMscBusinessId);
    // Captured drivers use the same place and login as the drivers to install. These copies have
    // to follow the assignments above, so that they take the converted path and a login only if a
    // user was set.
    restore.driverCapturePath = restore.driversPath;
    restore.driverCaptureShareUser = restore.driversShareUser;
    restore.driverCaptureSharePassword = restore.driversSharePassword;
    // The record may be null, and so may its re-imaging part; the report fields then keep their
    // defaults.
    if (m_record && m_record->ReimagingOperation) {
        restore.reportImageName = m_record->ReimagingOperation->ImageName;
        restore.reportUuid = m_record->ReimagingOperation->ReportUUID;
    }
    restore.installDigitalProductKey = m_options.GetBool(Name::TovInstallDpk);
    restore.useCitizenshipLicense = m_options.GetBool(Name::TovUseCitizenshipLicense);
    return restore;
}

// Blocks until the restore ends. The object has to outlive this call, since the callback holds a
// plain this pointer.
void ReimageOperation::Run()
{
    qCInfo(lcOperations) << "Starting reimage operation";
    {
        // Filled in under one lock, so the poll never copies a half-set start. The step has to be
        // 1 before the first report, because OnTovProgress only moves to a higher one.
        std::lock_guard<std::mutex> guard(m_progressLock);
        m_progress.Type = ToInt(Common::DataStructs::OperationType::Reimage);
        m_progress.TotalSteps = kTotalSteps;
        m_progress.CurrentStep = 1;
        m_progress.State = static_cast<std::int32_t>(ProgressStates::Initializing);
        m_progress.IndeterminateStep = true;
    }
    const tov::imaging::RestoreOptions restore = BuildRestoreOptions();
    if (m_record) {
        m_record->StartTime = Now();
    }
    // An empty function yields the NullPointer code and so an ordinary failed record; calling it
    // would throw std::bad_function_call.
    const std::int32_t code = m_restore ? m_restore(restore,
                                                    [this](const tov::imaging::ProgressInfo& info) {
                                                        return OnTovProgress(info);
                                                    })
                                        : tov::imaging::ResultCode::NullPointer;
    if (m_record) {
        m_record->EndTime = Now();
        if (code == tov::imaging::ResultCode::Success) {
            // The library does not act on the answer to its last report: a cancel seen
            // only there came too late to stop anything.
            m_record->Result = ToInt(OperationResult::Success);
            // Removes the cancel text a late report may have left.
            m_record->FailureReason.clear();
        } else if (!m_cancelRecorded) {
            // Reached only when no cancel was recorded, so the code the library returns after
            // being told to stop does not replace the cancel result and its reason.
            m_record->Result = ToInt(OperationResult::Failed);
            m_record->FailureReason = ImagingErrorToString(code);
        }
    }
    {
        // Only now may the poll see an end: it publishes the record as it finds it.
        std::lock_guard<std::mutex> guard(m_progressLock);
        // A run that failed or was cancelled keeps the step it had reached.
        if (code == tov::imaging::ResultCode::Success) {
            m_progress.CurrentStep = kTotalSteps;
        }
        // Done marks every kind of ending; whether it was a success, a failure or a cancel is in
        // the record's Result.
        m_progress.State = static_cast<std::int32_t>(ProgressStates::Done);
        m_progress.OverallPercent = 100.0;
    }
    if (m_record) {
        qCDebug(lcOperations).noquote() << "Reimage operation is complete:\n"
                                        << QString::fromStdString(m_record->ToJsonString());
    }
}

// Called by the library during the restore, inside Run. A cancel is tested first, so the snapshot
// stays at the last report before it.
bool ReimageOperation::OnTovProgress(const tov::imaging::ProgressInfo& info)
{
    if (m_cancel) {
        qCDebug(lcOperations) << "Cancellation requested; Stopping the reimage operation...";
        if (m_record) {
            m_record->Result = ToInt(OperationResult::Canceled);
            m_record->FailureReason = OperationCommon::CancelText(static_cast<CancelSource>(m_cancelSource.load()));
        }
        // Tells Run that the record already has its result.
        m_cancelRecorded = true;
        return false;
    }
    std::lock_guard<std::mutex> guard(m_progressLock);
    m_progress.IndeterminateStep = info.busy;
    // Whole seconds, rounded down: 1999 ms shows as 1.
    m_progress.SecondsRemaining = static_cast<std::int32_t>(info.msRemaining / 1000);
    m_progress.StepPercent = info.percent;
    const std::int32_t step = ImagingStageToStep(info.stage);
    // The last step waits for Run: the poll publishes the record once it reads an end.
    if (step > m_progress.CurrentStep && step < kTotalSteps) {
        // Step and state move together and only forward, so a report from an earlier stage does
        // not take the display back.
        m_progress.CurrentStep = step;
        m_progress.State = ImagingStageToProgressState(info.stage);
    }
    UpdateOverallPercent();
    return true;
}

// Steps already passed count in full, the current one by its percentage. Half way through step 4,
// the image, that is 10 + 20 + 10 + 40 = 80 points, shown as 40 %.
void ReimageOperation::UpdateOverallPercent()
{
    double points = 0;
    for (const StageWeight& row : kStageWeights) {
        // Goes by step number and not by row order, so the order of the weight table does not
        // matter.
        const std::int32_t step = ImagingStageToStep(static_cast<std::int32_t>(row.stage));
        if (step < m_progress.CurrentStep) {
            points += row.weight;
        } else if (step == m_progress.CurrentStep && !m_progress.IndeterminateStep) {
            // A busy stage has no usable percentage and adds nothing until it is passed or starts
            // to report one.
            points += m_progress.StepPercent * row.weight / 100.0;
        }
    }
    // The weights add up to 200, so half the points is the percentage.
    m_progress.OverallPercent = 0.5 * points;
}

bool ReimageOperation::Cancel(CancelSource source)
{
    // The source goes first: the callback reads the flag and then the source, and the
    // first caller's reason is the one recorded.
    std::int32_t none = 0;
    // Stores the source only while the value is still 0; a later caller leaves it as it is.
    m_cancelSource.compare_exchange_strong(none, static_cast<std::int32_t>(source));
    // Returns the earlier value of the flag: false for the first request, true for a repeated one.
    return m_cancel.exchange(true);
}

// True from the moment of the request, even while the restore still runs or if it ends in success.
bool ReimageOperation::IsCancelled() const
{
    return m_cancel;
}

// Returns a copy made under the lock, so the caller can read it while the worker goes on writing.
Common::DataStructs::WipeProgress ReimageOperation::GetProgress()
{
    std::lock_guard<std::mutex> guard(m_progressLock);
    return m_progress;
}
