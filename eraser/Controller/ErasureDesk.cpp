/*
 * Starts, tracks and ends the operations on drives and on the whole computer. A start checks that
 * nothing conflicts, prepares the drives or the computer, builds the report with its jobs, and
 * registers the operation both in the operations map and with the device operation manager under
 * operationsLock. PollProgress then passes the progress snapshots on and hands finished ones to
 * FinishOperation, which takes the entry out of the map, publishes the result and at last frees
 * the key in the manager. Drives are keyed by their uuid, whole-computer operations by the
 * computer's uuid. Timers on the owner drive the automatic start and the automatic exit.
 */
#include "eraser/Controller/ErasureDesk.h"

#include "Device/DeviceManager.h"
#include "Device/DeviceOperationManager.h"
#include "Operations/EraseOperation.h"
#include "Operations/SelfTestOperation.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Hardware/Tpm.h"
#include "common/Networking/WebSocketClientManager.h"
#include "common/Options/OperatingMode.h"
#include "common/Options/OptionNames.h"
#include "common/Platform/Windows/System.h"
#include "common/Trust/DriveClaims.h"
#include "common/Utils/String.h"
#include "common/Utils/Uuid.h"
#include "datastructs/Job.h"
#include "datastructs/Operation.h"
#include "Workflow/MainWorkflow.h"
#include "Workflow/WorkflowHost.h"
#include "eraser/CommunicationSessionWorker.h"
#include "eraser/Controller.h"
#include "eraser/Controller/ControllerState.h"
#include "eraser/Controller/ExitPlan.h"
#include "eraser/Controller/Q.h"
#include "eraser/Controller/ReportSteps.h"
#include "eraser/ControllerServices.h"
#include "eraser/UsageStatistics.h"

#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace Name = Common::OptionNames;
using Common::DataStructs::JobAction;
using Common::DataStructs::OperationType;
using Common::DataStructs::ToInt;
using ReportSteps::NewReport;

namespace {

// The identifier of the standard as stored: a custom reference reads as the empty
// standard through GetErasureStandard while no custom standard is registered.
std::int32_t StoredStandardId(const Options& options, const char* name)
{
    const auto store = options.GetStore();
    const auto found = store.find(name);
    if (found == store.end() || found->second.empty()) {
        return Common::ErasureStandard::NoStandardId;
    }
    // The pointer form of any_cast gives null when the value holds another type, where the
    // reference form would throw; such a value then counts as no standard.
    const auto* standard = boost::any_cast<Common::ErasureStandard>(&found->second.value());
    return standard ? standard->GetId() : Common::ErasureStandard::NoStandardId;
}

} // namespace

ErasureDesk::ErasureDesk(const ControllerContext& given, DeviceManager& devices,
                         DeviceOperationManager& operationManager, Links wanted)
    : context(given)
    , deviceManager(devices)
    , deviceOperationManager(operationManager)
    , links(std::move(wanted))
{
    // The value is the divisor of the modulus in PollProgress, so zero must not get through; zero,
    // a negative or an unset option leaves the member's default.
    if (context.options.IsSet(Name::WsUpdateSeconds) && context.options.GetInt(Name::WsUpdateSeconds) > 0) {
        webSocketUpdateSeconds = static_cast<std::uint32_t>(context.options.GetInt(Name::WsUpdateSeconds));
    }
}

// The entry in the operations map stays: it goes when a poll sees the finished snapshot and
// FinishOperation publishes the result.
void ErasureDesk::Cancel(const device_key_t& uuid)
{
    std::lock_guard<std::mutex> guard(operationsLock);
    deviceOperationManager.Cancel(uuid, CancelSource::User);
}
// An empty list means every operation, not none, so a caller that filters its list must not pass
// on an empty result.
void ErasureDesk::CancelAll(const std::vector<device_key_t>& uuids)
{
    std::lock_guard<std::mutex> guard(operationsLock);
    if (uuids.empty()) {
        deviceOperationManager.CancelAll(CancelSource::User);
        return;
    }
    for (const auto& uuid : uuids) {
        deviceOperationManager.Cancel(uuid, CancelSource::User);
    }
}
// Differs from Cancel in the source alone, which tells the manager that the drive went away and no
// user asked for the end.
void ErasureDesk::CancelRemoved(const device_key_t& uuid)
{
    std::lock_guard<std::mutex> guard(operationsLock);
    deviceOperationManager.Cancel(uuid, CancelSource::DeviceRemoved);
}

// Asks the manager without operationsLock, so the answer can be out of date when the caller acts
// on it. The starts therefore check again under the lock before they register.
bool ErasureDesk::HasOperation(const std::string& uuid) const
{
    return deviceOperationManager.HasOperation(uuid);
}

// Looks at the desk's own map, not at the manager. It turns false as soon as the last end is taken
// out, even while that end's result is still being sent; PendingOperations covers that gap.
bool ErasureDesk::HasRunningOperations() const
{
    std::lock_guard<std::mutex> guard(operationsLock);
    return !operations.empty();
}

// Counts the registered operations plus the ends already taken from the map whose results are not
// yet sent. With one drive running and another's result on its way, this gives 1 + 1 = 2.
int ErasureDesk::PendingOperations() const
{
    std::lock_guard<std::mutex> guard(operationsLock);
    return static_cast<int>(operations.size()) + unpublishedEnds;
}

void ErasureDesk::PollProgress()
{
    // The lock is held just for the look at the map and let go before the signals and
    // FinishOperation, which locks the same non-recursive mutex itself and would otherwise
    // deadlock.
    bool anyOperation = false;
    {
        std::lock_guard<std::mutex> guard(operationsLock);
        anyOperation = !operations.empty();
    }
    if (anyOperation) {
        const auto snapshots = deviceOperationManager.GetAllProgress();
        context.sessionWorker.UpdateProgress(snapshots);
        emit context.owner.UpdateProgress(snapshots);
        // With a value of 5 the polls 0, 5 and 10 send over the web socket, while the session
        // worker and the owner get the snapshots at each poll that finds an operation. The counter
        // also runs on while idle, so the first message after a start can come a few polls late.
        if (pollCount % webSocketUpdateSeconds == 0) {
            context.webSocketClientManager.SendWipeProgress(snapshots);
        }
        for (const auto& snapshot : snapshots) {
            if (snapshot.IsFinished()) {
                FinishOperation(snapshot);
            }
        }
        // Reached only when the poll began with an operation in the map, so an empty map here
        // means that the last one ended during this poll, and the status is marked once and not at
        // each idle poll.
        std::lock_guard<std::mutex> guard(operationsLock);
        if (operations.empty()) {
            context.state.statusChanged = true;
        }
    }
    ++pollCount;
}

std::string ErasureDesk::ComputerUuid() const
{
    return context.inventory.GetComputer().UUID;
}

void ErasureDesk::QueueOperationEnd(std::int32_t type, const std::shared_ptr<Common::DataStructs::Operation>& operation)
{
    // The pointer is null when FinishOperation found no entry under the key; no end is then
    // counted in the statistics.
    if (!operation) {
        return;
    }
    if (const auto message = UsageStatistics::OperationEnd(type, operation->Result)) {
        context.sessionWorker.AddStatisticMessage(*message);
    }
}

// Takes one finished snapshot through its end: out of the map, result published, buttons enabled
// again, drive refreshed, key freed in the manager. Types other than the five tested here are left
// untouched.
void ErasureDesk::FinishOperation(const Common::DataStructs::WipeProgress& snapshot)
{
    using Common::DataStructs::OperationType;
    const auto type = static_cast<OperationType>(snapshot.Type);
    const bool wholeComputer = type == OperationType::Reimage || type == OperationType::Capture;
    const bool device = type == OperationType::Wipe || type == OperationType::Verify || type == OperationType::SelfTest;
    if (!wholeComputer && !device) {
        return;
    }
    // The key must match the one used at the start: StartReimaging registers under the computer's
    // uuid, StartErasure and StartSelfTest under the drive's.
    const std::string key = wholeComputer ? ComputerUuid() : snapshot.StorageDeviceUUID;
    std::shared_ptr<Common::DataStructs::Operation> operation;
    {
        std::lock_guard<std::mutex> guard(operationsLock);
        const auto found = operations.find(key);
        if (found != operations.end()) {
            operation = found->second;
            operations.erase(found);
            // Raised under the same lock that covers the erase, so the sum in PendingOperations
            // does not drop between taking the entry out and sending its result. Otherwise a
            // reader could see nothing pending while a result is still unsent.
            ++unpublishedEnds;
        }
    }
    // Signals and sending run without the lock, so a slot may call back into the methods that take
    // it. When the map had no entry for the key, no result goes out, but the steps below still
    // run.
    if (operation) {
        emit context.owner.DeviceOperationFinished(*operation);
        context.webSocketClientManager.SendOperationResults(operation);
        std::lock_guard<std::mutex> guard(operationsLock);
        --unpublishedEnds;
    }
    const std::vector<device_key_t> keys { key };
    if (wholeComputer) {
        QueueOperationEnd(snapshot.Type, operation);
        emit context.owner.EnableWipeableDevices(true, keys);
        emit context.owner.EnableVerifiableDevices(true, keys);
    } else if (type == OperationType::Verify) {
        emit context.owner.EnableWipeableDevices(true, keys);
        // The counters are fetched while the manager still has the operation; RemoveOperation at
        // the end must stay behind this read.
        IDeviceOperation::ByteDistribution counters {};
        deviceOperationManager.GetByteDistributionStats(key, counters);
        // A distribution of zeros alone carries no data and is not sent on.
        if (std::any_of(counters.begin(), counters.end(), [](std::uint64_t count) {
                return count != 0;
            })) {
            std::array<std::uint64_t, 256> stats {};
            std::copy(counters.begin(), counters.end(), stats.begin());
            emit context.owner.ByteDistributionStats(key, stats);
        }
        QueueOperationEnd(snapshot.Type, operation);
    } else {
        QueueOperationEnd(snapshot.Type, operation);
        emit context.owner.EnableVerifiableDevices(true, keys);
    }
    if (device) {
        deviceManager.NotifyDeviceUpdatedByUuid(key);
    }
    // The removal comes last on purpose: until then HasOperation is true for the key, so a new
    // start on the same drive is turned away while its old end is still being handled.
    std::lock_guard<std::mutex> guard(operationsLock);
    deviceOperationManager.RemoveOperation(key);
}
void ErasureDesk::StartAutoExitTimer()
{
    // Does nothing when the option is off or the timer exists, so repeated calls are harmless. The
    // timer belongs to the owner as its Qt parent.
    if (!context.options.GetBool(Name::AutoExit) || autoExitTimer) {
        return;
    }
    autoExitTimer = new QTimer(&context.owner);
    // Named so that a test can see it stop once the exit is asked for.
    autoExitTimer->setObjectName(QStringLiteral("autoExitTimer"));
    autoExitTimer->setInterval(5000);
    QObject::connect(autoExitTimer, &QTimer::timeout, &context.owner, [this] {
        CheckForAutoExit();
    });
    autoExitTimer->start();
}

// Runs at each tick, every 5 seconds. It waits until the program is ready, no workflow runs, and
// neither reports nor operations are pending, and then asks for the exit with a code made from the
// failures and the number of erasable drives.
void ErasureDesk::CheckForAutoExit()
{
    if (!context.state.ready || context.mainWorkflow.IsRunning()) {
        return;
    }
    int pendingReports = 0;
    int pendingOperations = 0;
    bool anyFailed = false;
    links.checkPending(pendingReports, pendingOperations, anyFailed);
    if (pendingReports != 0 || pendingOperations != 0) {
        return;
    }
    const int code = ExitPlan::ForAutomaticExit(anyFailed, links.countErasable());
    qCInfo(lcController) << "Automatic exit with code" << code;
    // No process exit from here: the program's loop ends and Shutdown runs.
    autoExitTimer->stop();
    emit context.owner.ExitRequested(code);
}
// Queues an automatic erasure of one drive. The timer repeats until the program is ready, so
// readiness is noticed at the next tick: with a delay of 3 seconds and readiness after 7, the
// ticks at 3 and 6 pass and the one at 9 starts.
void ErasureDesk::StartOperation(const std::string& uuid)
{
    // One waiting check per device: every update before readiness would add another, and
    // each extra one would later start one more empty report.
    if (!waitingStarts.insert(uuid).second) {
        return;
    }
    const int delay = context.options.IsSet(Name::AutoStartDelay) ? context.options.GetInt(Name::AutoStartDelay) : 0;
    auto* timer = new QTimer(&context.owner);
    timer->setObjectName(QStringLiteral("autoStartTimer"));
    // A negative delay becomes 0, and Qt then fires the timer as soon as the event loop has
    // handled its pending events. The option counts seconds, the timer milliseconds, so 3 gives
    // 3000.
    timer->setInterval(std::max(0, delay) * 1000);
    QObject::connect(timer, &QTimer::timeout, &context.owner, [this, uuid, timer] {
        if (!context.state.ready) {
            return;
        }
        // The drive is looked up again now, because it may have been removed or barred from wiping
        // during the wait. The record then stays default-constructed.
        Common::DataStructs::StorageDevice record;
        if (const device_ptr_t found = links.findDevice(uuid); found && found->GetStorageDevice().AllowWiping) {
            record = found->GetStorageDevice();
        }
        const bool erasure = context.state.ActiveWorkflow() == "erasure";
        timer->stop();
        // The timer is still emitting the signal that runs this lambda, so it may not be deleted
        // directly; deleteLater waits for the event loop.
        timer->deleteLater();
        // The drive stays marked until its start is registered: the preparation's own
        // device updates would otherwise queue a second start, an empty report.
        if (!erasure || context.state.shuttingDown) {
            // Nothing was started, so the mark goes at once and a later call for the drive can
            // queue a new check.
            waitingStarts.erase(uuid);
            return;
        }
        const std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> request {
            { record, std::nullopt }
        };
        // The preparation can take long and can wait for prompts, so it runs as a task and not in
        // the timer's slot.
        context.startTask([this, uuid, request] {
            links.storeStartedReport(StartErasure(request, true));
            // The mark is taken off by a queued call in the owner's thread, where the timer's
            // lambda also runs, and not on the task's own thread.
            QMetaObject::invokeMethod(
                &context.owner,
                [this, uuid] {
                    waitingStarts.erase(uuid);
                },
                Qt::QueuedConnection);
        });
    });
    timer->start();
}
// Leaves its outcome in tpmActionState, which StartErasure copies into the jobs: 1 no TPM present,
// 2 no clear wanted, 3 both ways to clear failed, 4 clear requested for the next start, 5 cleared
// at once. It returns false only when the program shuts down during the wait for the restart.
bool ErasureDesk::ApplyTpmAction()
{
    tpmActionDone = true;
    const std::string action = Common::Utils::String::ToLower(context.options.GetString(Name::TpmAction));
    const bool clear = action == "verified-clear" || action == "unverified-clear";
    const bool restart = action == "verified-clear";
    const auto tpm = context.services.makeTpm(context.options.GetString(Name::TpmOwnerPassphrase));
    if (!tpm || !tpm->IsPresent()) {
        tpmActionState = 1;
    } else if (!clear) {
        tpmActionState = 2;
    } else if (tpm->Clear()) {
        // An immediate clear is tried first; the request for the next start is made only when that
        // fails. With "unverified-clear" a successful request does not restart the computer, and
        // the erasure goes on with state 4.
        tpmActionState = 5;
    } else if (tpm->RequestClear()) {
        tpmActionState = 4;
        if (restart) {
            qCInfo(lcController) << "The TPM is cleared at the next start; restarting the computer";
            // Set before the restart is called. Another start skips this method, as tpmActionDone
            // is already set, and is refused on this flag instead.
            tpmRestartPending = true;
            Common::Platform::Reboot();
            // No erasure may start before the restart; the wait ends with the program.
            while (!context.state.shuttingDown) {
                QThread::sleep(1);
            }
            return false;
        }
    } else {
        tpmActionState = 3;
    }
    return true;
}

void ErasureDesk::ApplyDeviceSleepMode()
{
    deviceSleepModeApplied = true;
    const std::string mode = Common::Utils::String::ToLower(context.options.GetString(Name::DeviceSleepMode));
    if (mode == "prompt") {
        bool accepted = false;
        // The answer comes back through the reference, so the slot has to run before emit returns;
        // a queued connection would leave accepted at false.
        emit context.owner.PromptSleep(accepted);
        if (!accepted) {
            return;
        }
    } else if (mode != "auto") {
        return;
    }
    const int seconds = context.options.IsSet(Name::SleepSeconds) ? context.options.GetInt(Name::SleepSeconds) : 0;
    // Without a positive number of seconds the computer is not suspended, even if the user agreed.
    if (seconds > 0) {
        Common::Platform::Suspend(seconds);
    }
}

Reporting::ReportingOperation ErasureDesk::StartSelfTest(Request request, Common::DataStructs::SelfTestType type)
{
    using Common::DataStructs::Operation;
    // A self-test may neither run during a re-imaging nor disturb a drive's erasure.
    if (RefusedAsBusy("StartSelfTest", tr("Cannot start a self-test while the computer is busy."))) {
        return {};
    }
    bool held = false;
    const std::map<device_key_t, device_ptr_t> selected = Wipeable(request, &held);
    // Stops only when nothing is left and another program holds at least one of the drives. If
    // some are left, the self-test goes on with those.
    if (held && selected.empty()) {
        return {};
    }
    const bool zkp = Common::OperatingModeOf(context.options) == Common::OperatingMode::Zkp;
    const Options base = BaseOptions(request, zkp);
    Reporting::ReportingOperation reporting = NewReport(context.inventory, base, true, JobAction::None, false);
    // NewReport gets true as its third argument here, and front() relies on a job being in the
    // report. The erasure and the re-imaging pass false and add their own jobs.
    auto& job = reporting.report.Jobs.front();
    job->TpmAction = 1;
    job->Number = context.state.nextJobNumber;
    for (const auto& [uuid, device] : selected) {
        // Clang 14 captures no structured binding; the fuzz preset builds with it.
        const auto pair = std::find_if(request.begin(), request.end(), [&wanted = uuid](const auto& entry) {
            return entry.first.UUID == wanted;
        });
        if (pair == request.end()) {
            continue;
        }
        const Options deviceOptions = pair->second ? *pair->second : context.options;
        std::lock_guard<std::mutex> guard(operationsLock);
        if (deviceOperationManager.HasOperation(uuid)) {
            qCWarning(lcController).noquote()
                << Q(device->GetPath()) << "already has an operation; no self-test is started on it";
            continue;
        }
        auto operation = std::make_shared<Operation>();
        operation->Type = ToInt(OperationType::SelfTest);
        operation->UUID = Common::Utils::Uuid::Create();
        operation->Options = deviceOptions.OperationOptionsText(ToInt(OperationType::SelfTest));
        operation->SelfTest = std::make_shared<Common::DataStructs::SelfTest>();
        operation->SelfTest->StorageDeviceUUID = uuid;
        // The map, the report's job and the running operation share this one object, so what
        // FinishOperation publishes is the same object that the report holds.
        operations[uuid] = operation;
        job->Operations.push_back(operation);
        deviceOperationManager.AddOperation(
            uuid, std::make_unique<SelfTestOperation>(device, operation, deviceOptions, type), true);
    }
    ++context.state.nextJobNumber;
    context.sessionWorker.AddStatisticMessages(
        UsageStatistics::SelfTestStart(static_cast<std::int32_t>(type), reporting.options));
    context.webSocketClientManager.SendJobsStarting(reporting.report);
    std::vector<device_key_t> requested;
    for (const auto& entry : request) {
        requested.push_back(entry.first.UUID);
    }
    emit context.owner.EnableVerifiableDevices(false, requested);
    return reporting;
}

// Registers a re-imaging of the whole computer and returns its report, or an empty one when it is
// refused. Drives with active operations refuse it, since they must be idle first.
Reporting::ReportingOperation ErasureDesk::StartReimaging(Options given, bool prompt)
{
    using Common::DataStructs::Operation;
    if (!deviceOperationManager.GetActiveDeviceIds().empty()) {
        emit context.owner.PendingDeviceOperations(Workflows::WorkflowHost::ReimagingNeedsIdleDevicesText());
        return {};
    }
    auto job = std::make_shared<Common::DataStructs::Job>();
    job->Action = ToInt(JobAction::Reimaging);
    job->UUID = Common::Utils::Uuid::Create();
    std::string name = given.GetString(Name::TovImageName);
    // The suffix has four characters, so "office.wim" becomes the job name "office".
    if (Common::Utils::String::EndsWith(name, ".wim")) {
        name.resize(name.size() - 4);
    }
    job->Name = name;
    job->Number = context.state.nextJobNumber;
    if (prompt) {
        job->UserFields = ComputerUserFields(given);
        links.promptJobUserFields(job->UserFields, job->Name, job->Number);
    }
    Reporting::ReportingOperation reporting = NewReport(context.inventory, given, false, JobAction::None, false);
    reporting.report.Jobs.push_back(job);
    ++context.state.nextJobNumber;

    // The computer's key comes from the inventory, gathered on a pool task after the start:
    // a re-imaging registered before that would sit under an empty key that neither its end
    // nor a cancel finds.
    if (ComputerUuid().empty()) {
        context.inventory.Refresh();
    }
    const std::string computer = ComputerUuid();
    {
        // The map entry and the manager's operation are made under one lock. FinishOperation needs
        // that lock for its lookup, so even an operation that ends at once finds its entry.
        std::lock_guard<std::mutex> guard(operationsLock);
        auto operation = std::make_shared<Operation>();
        operation->Type = ToInt(OperationType::Reimage);
        operation->UUID = Common::Utils::Uuid::Create();
        operation->Options = given.OperationOptionsText(ToInt(OperationType::Reimage));
        operation->ReimagingOperation = std::make_shared<Common::DataStructs::ReimagingOperation>();
        operation->ReimagingOperation->ReportUUID = reporting.uuid;
        operation->ReimagingOperation->ImageName = job->Name;
        operations[computer] = operation;
        job->Operations.push_back(operation);
        deviceOperationManager.AddOperation(computer, context.services.makeReimageOperation(nullptr, operation, given),
                                            true);
    }
    context.sessionWorker.AddStatisticMessages(UsageStatistics::ReimagingStart(given));
    context.webSocketClientManager.SendJobsStarting(reporting.report);
    // The computer's uuid stands in the list where other starts put drive uuids; FinishOperation
    // enables the same key again in both signals.
    const std::vector<device_key_t> keys { computer };
    emit context.owner.EnableWipeableDevices(false, keys);
    emit context.owner.EnableVerifiableDevices(false, keys);
    return reporting;
}

// True only for an operation registered under the computer's uuid, such as a re-imaging.
// Operations on single drives do not make the computer busy.
bool ErasureDesk::IsComputerBusy() const
{
    return deviceOperationManager.HasOperation(ComputerUuid());
}

// A true result means that the start must give up: the log entry and the message to the owner are
// already out, so the caller just returns an empty report.
bool ErasureDesk::RefusedAsBusy(const char* start, const QString& message)
{
    if (!IsComputerBusy()) {
        return false;
    }
    qCWarning(lcController) << start << "rejected: computer is busy with an active device operation.";
    emit context.owner.PendingDeviceOperations(message);
    return true;
}

// Picks the drives of a request that may be worked on. Unknown drives and those barred from wiping
// drop out silently, while drives held by another program are named to the user. For a request of
// A and B with B held, the result is A alone and held is true. A null held is allowed.
std::map<device_key_t, device_ptr_t> ErasureDesk::Wipeable(const Request& request, bool* held) const
{
    std::map<device_key_t, device_ptr_t> selected;
    QStringList refused;
    for (const auto& entry : request) {
        const device_ptr_t found = links.findDevice(entry.first.UUID);
        if (!found || !found->GetStorageDevice().AllowWiping) {
            continue;
        }
        // Another program of the suite holds the drive (it listed it first, or works on it).
        std::string holder;
        const std::string& path = found->GetStorageDevice().DevicePath;
        // Asked for only after the check of AllowWiping, so no claim is made on a drive that would
        // be dropped anyway.
        if (!Common::Trust::DriveClaims::Claim(path, &holder)) {
            refused << Q(Common::Trust::DriveClaims::InUseText(path, holder));
            continue;
        }
        selected.emplace(entry.first.UUID, found);
    }
    if (held) {
        *held = !refused.isEmpty();
    }
    if (!refused.isEmpty()) {
        qCWarning(lcController).noquote() << "Not started on:" << refused.join(QStringLiteral("; "));
        context.owner.LockedMessageUser(
            QStringLiteral("error"), tr("Erasure Start Error"),
            tr("Not started on these drives:") + QLatin1Char('\n') + refused.join(QLatin1Char('\n')), 0);
    }
    return selected;
}

std::vector<Common::DataStructs::UserField> ErasureDesk::ComputerUserFields(const Options& given) const
{
    std::vector<Common::DataStructs::UserField> fields = given.GetGlobalUserFields();
    const auto computerEntity = context.inventory.GetComputer().EntityId;
    for (auto& field : fields) {
        // Ties the global fields to the computer; StartErasure ties the per-device fields to the
        // drive's entity id instead.
        field.EntityId = computerEntity;
    }
    return fields;
}

// Chooses the options for the report and as the start for the drives. A single entry with its own
// options supplies them. With three entries, Zkp mode takes those of the first, if it has them,
// and other modes take the program's options. An empty request also gets the program's options.
Options ErasureDesk::BaseOptions(const Request& request, bool zkp) const
{
    if ((zkp || request.size() == 1) && !request.empty() && request.front().second) {
        return *request.front().second;
    }
    return context.options;
}

// Runs the checks, the TPM action and the preparation of the drives, asks for user fields and
// PSIDs, and then registers one erasure per drive. The order matters: the preparation must be over
// before an operation is registered. An empty report means that the start was refused.
Reporting::ReportingOperation ErasureDesk::StartErasure(Request request, bool prompt)
{
    using Common::DataStructs::Job;
    using Common::DataStructs::Operation;
    if (RefusedAsBusy("StartErasure", tr("Cannot start an erasure while the computer is busy."))) {
        return {};
    }

    bool held = false;
    const std::map<device_key_t, device_ptr_t> selected = Wipeable(request, &held);
    if (held && selected.empty()) {
        return {};
    }
    // Options count only for drives that passed Wipeable; those of a dropped drive must not switch
    // the whole start to one job per drive.
    const bool anyDeviceOptions = std::any_of(request.begin(), request.end(), [&selected](const auto& entry) {
        return entry.second.has_value() && selected.count(entry.first.UUID) > 0;
    });

    // The exchange lets just the first start of the run through to the TPM action, even when two
    // starts come at the same time; later ones see true and go on.
    if (!tpmActionDone.exchange(true) && !ApplyTpmAction()) {
        return {};
    }
    if (tpmRestartPending) {
        qCWarning(lcController) << "StartErasure rejected: the computer restarts to clear its TPM.";
        return {};
    }
    // A drive that is already being erased gets no preparation: its commands, resets and
    // re-identification would reach the drive, and rewrite its record, mid-erasure. The
    // start below skips it.
    std::map<device_key_t, device_ptr_t> prepared;
    for (const auto& [uuid, device] : selected) {
        if (!deviceOperationManager.HasOperation(uuid)) {
            prepared.emplace(uuid, device);
        }
    }
    // ATA drives refuse security commands while frozen, and a sleep cycle can lock a drive with a
    // password again. The unlock is therefore repeated after the thaw, before the protected areas
    // are removed.
    deviceManager.UnlockDrives(prepared);
    // A freeze lock drops only over a sleep cycle; once per run, and only when a drive needs it.
    if (!deviceSleepModeApplied) {
        const bool needed = std::any_of(prepared.begin(), prepared.end(), [](const auto& entry) {
            const auto& record = entry.second->GetStorageDevice();
            return record.DcoLockOnCreate || record.SecurityFrozenOnCreate;
        });
        // The flag is set only when a drive needs the cycle, so a later start with a frozen drive
        // can still use it. The exchange lets one of two simultaneous starts suspend the computer.
        if (needed && !deviceSleepModeApplied.exchange(true)) {
            ApplyDeviceSleepMode();
            for (const auto& [uuid, device] : prepared) {
                // The state read before the sleep is out of date, and the DCO check below needs
                // the new values.
                device->UpdateProtectionInfo();
                auto& record = device->GetStorageDevice();
                // A DCO the freeze lock hid at discovery counts as present from the start.
                if (record.DcoLockOnCreate && !record.DcoLockCurrently && record.DcoCurrently) {
                    record.DcoOnCreate = true;
                }
            }
        }
    }
    deviceManager.ThawDrives(prepared);
    deviceManager.UnlockDrives(prepared);
    deviceManager.RemoveProtectedAreaFromDrives(prepared);

    const bool zkp = Common::OperatingModeOf(context.options) == Common::OperatingMode::Zkp;
    Options base = BaseOptions(request, zkp);
    if (!zkp && anyDeviceOptions) {
        context.sessionWorker.AddStatisticMessage(UsageStatistics::DeviceSpecificConfiguration());
    }
    bool perDrive = false;
    if (!zkp) {
        perDrive = base.GetBool(Name::EnableJobPerDrive);
        // Options of a single drive do not fit a shared job, so they force one job per drive. With
        // three drives of which one has its own options, each started drive gets its own job. In
        // Zkp mode perDrive stays false.
        if (!perDrive && anyDeviceOptions) {
            perDrive = true;
            base.SetBool(Name::EnableJobPerDrive, true);
        }
    }

    std::vector<Common::DataStructs::UserField> globalFields;
    if (prompt) {
        globalFields = ComputerUserFields(base);
        // With several jobs to come, no single number fits the prompt, so -1 is passed instead of
        // the next job number.
        links.promptJobUserFields(globalFields, {},
                                  perDrive && request.size() > 1 ? -1 : context.state.nextJobNumber.load());
    }

    // Reads the next number at the time of the call. In per-drive mode the number rises only after
    // a drive was started, so with 7 as the next number and the second of three drives skipped,
    // the jobs are 7 and 8.
    auto newJob = [&] {
        auto job = std::make_shared<Job>();
        job->Action = ToInt(JobAction::Erasure);
        job->UUID = Common::Utils::Uuid::Create();
        job->Number = context.state.nextJobNumber;
        job->TpmAction = static_cast<std::int32_t>(tpmActionState);
        job->UserFields = globalFields;
        return job;
    };
    std::shared_ptr<Job> assetJob;
    if (!perDrive) {
        assetJob = newJob();
    }

    Reporting::ReportingOperation reporting = NewReport(context.inventory, base, false, JobAction::None, false);
    for (const auto& [uuid, device] : selected) {
        const auto pair = std::find_if(request.begin(), request.end(), [&wanted = uuid](const auto& entry) {
            return entry.first.UUID == wanted;
        });
        if (pair == request.end()) {
            continue;
        }
        // A copy, so later changes to the drive's record, for instance through SetPsid, do not
        // show in it.
        const Common::DataStructs::StorageDevice record = device->GetStorageDevice();
        std::shared_ptr<Job> job = assetJob;
        // Also a copy for each drive: a standard chosen for one drive's media below must not carry
        // over to the next.
        Options deviceOptions = base;
        if (perDrive) {
            job = newJob();
            // The arg overload with several strings fills the places in one pass, so a percent
            // sign with a digit in a model name is not taken for a place.
            job->Name = Q("%1 %2, %3 (%4)")
                            .arg(Q(record.Manufacturer), Q(record.Model), Q(record.Serial),
                                 Q(Common::Utils::String::FormatByteSize(record.Size)))
                            .toStdString();
            if (pair->second) {
                deviceOptions = *pair->second;
            }
            deviceOptions.SetBool(Name::EnableJobPerDrive, true);
            if (prompt) {
                auto deviceFields = deviceOptions.GetPerDeviceUserFields();
                for (auto& field : deviceFields) {
                    field.EntityId = record.EntityId;
                }
                links.promptJobUserFields(deviceFields, job->Name, job->Number);
                job->UserFields.insert(job->UserFields.end(), deviceFields.begin(), deviceFields.end());
            }
        }

        // Asked only when no PSID is known and the drive is locked or has a user password. A
        // running workflow skips the question, as nobody may be there to answer it.
        if (record.PSID.empty() && (record.TcgLocked || record.TcgHasUserPassword)) {
            if (context.mainWorkflow.IsRunning()) {
                qCDebug(lcController)
                    << "PSID Unlock prompt has been skipped to maintain a fully automatic workflow process";
            } else {
                const std::string serial = device->GetSerial();
                // Repeats until the drive accepts the PSID or the answer is empty. An empty answer
                // leaves only this loop: the erasure of the drive still goes ahead without a PSID.
                while (true) {
                    std::string response;
                    emit context.owner.PromptForPSID(serial, response);
                    if (response.empty()) {
                        qCDebug(lcController).noquote() << "The PSID entered for device" << Q(record.Manufacturer)
                                                        << Q(record.Model) << Q(record.Serial) << "is empty.";
                        break;
                    }
                    if (device->SetPsid(response) == Common::DataStructs::ErrorCode::Success) {
                        break;
                    }
                }
            }
        }

        // A drive's own options win over the standards per media type. Otherwise an NVMe drive
        // takes the NVMe standard if one is set, and a media type not listed in the switch keeps
        // the general standard.
        if (!pair->second && deviceOptions.HasMediaSpecificErasureStandards()) {
            const char* media = nullptr;
            switch (static_cast<Common::DataStructs::MediaType>(record.MediaType)) {
            case Common::DataStructs::MediaType::Ssd:
                media = Name::ErasureStandardSsd;
                break;
            case Common::DataStructs::MediaType::Sshd:
                media = Name::ErasureStandardSshd;
                break;
            case Common::DataStructs::MediaType::Nvme:
                media = Name::ErasureStandardNvme;
                break;
            default:
                break;
            }
            if (media && deviceOptions.IsSet(media)) {
                deviceOptions.SetErasureStandard(Name::ErasureStandard, deviceOptions.GetErasureStandard(media));
            }
        }

        const Common::ErasureStandard standard = deviceOptions.GetErasureStandard(Name::ErasureStandard);
        if (!standard.IsValid()) {
            qCDebug(lcController) << "Invalid erasure standard found, therefore aborting erasure for this device";
            // In per-drive mode the job made for this drive is dropped and its number stays free
            // for the next one; a shared job merely lacks this drive's operation.
            continue;
        }

        {
            // The start is checked and registered under the lock that the poll takes, so a
            // running operation is never replaced in the map nor in the report.
            std::lock_guard<std::mutex> guard(operationsLock);
            // The earlier check, before the preparation, may be out of date by now: unlocking,
            // sleeping and prompting take time, and another start may have registered the drive
            // meanwhile.
            if (deviceOperationManager.HasOperation(uuid)) {
                qCWarning(lcController).noquote()
                    << Q(record.DevicePath) << "already has an operation; it is not started again";
                continue;
            }
            auto operation = std::make_shared<Operation>();
            operation->Type = ToInt(OperationType::Wipe);
            operation->UUID = Common::Utils::Uuid::Create();
            operation->Options = deviceOptions.OperationOptionsText(ToInt(OperationType::Wipe));
            operation->WipeOperation = std::make_shared<Common::DataStructs::WipeOperation>();
            operation->WipeOperation->StorageDeviceUUID = uuid;
            operation->WipeOperation->PatternId = standard.GetKey().toStdString();
            operation->WipeOperation->PatternName = standard.GetName().toStdString();
            operations[uuid] = operation;
            job->Operations.push_back(operation);
            deviceOperationManager.AddOperation(
                uuid, std::make_unique<EraseOperation>(device, operation, deviceOptions), true);
        }
        if (perDrive) {
            reporting.report.Jobs.push_back(job);
            ++context.state.nextJobNumber;
        }
    }
    // The shared job is added even when no drive was started, so the report can hold a job without
    // operations.
    if (!perDrive) {
        reporting.report.Jobs.push_back(assetJob);
        ++context.state.nextJobNumber;
    }

    context.sessionWorker.AddStatisticMessages(UsageStatistics::ErasureStart(reporting.options));
    context.webSocketClientManager.SendJobsStarting(reporting.report);
    std::vector<device_key_t> requested;
    for (const auto& entry : request) {
        requested.push_back(entry.first.UUID);
    }
    emit context.owner.EnableVerifiableDevices(false, requested);
    return reporting;
}

// Replaces a stored reference to the custom standard with the one loaded from the file. If no path
// is set or the file is not valid, it removes the path and the references, so no option points to
// a standard that was not loaded.
void ErasureDesk::ApplyCustomErasureStandard()
{
    Options& options = context.options;
    bool customValid = false;
    if (options.IsSet(Name::CustomPath)) {
        const Common::ErasureStandard custom
            = Common::ErasureStandard::LoadCustomFromFile(options.GetString(Name::CustomPath));
        if (custom.IsValid()) {
            customValid = true;
            if (StoredStandardId(options, Name::ErasureStandard) == Common::ErasureStandard::CustomId) {
                options.SetErasureStandard(Name::ErasureStandard, custom);
            }
        } else {
            qCWarning(lcController).noquote()
                << "The custom erasure standard" << QString::fromStdString(options.GetString(Name::CustomPath))
                << "is not valid";
            emit context.owner.BadCustomOverwritePattern();
        }
    }
    if (customValid) {
        return;
    }
    // From here on no custom standard is available. The choices lose their entries that start with
    // "custom": "a,custom,b" becomes "a,b".
    options.Remove(Name::CustomPath);
    if (options.IsSet(Name::ErasureStandardChoices)) {
        QStringList kept;
        for (const QString& entry :
             QString::fromStdString(options.GetString(Name::ErasureStandardChoices)).split(QLatin1Char(','))) {
            if (!entry.startsWith(QLatin1String("custom"))) {
                kept.append(entry);
            }
        }
        options.SetString(Name::ErasureStandardChoices, kept.join(QLatin1Char(',')).toStdString());
    }
    for (const char* name :
         { Name::ErasureStandard, Name::ErasureStandardNvme, Name::ErasureStandardSsd, Name::ErasureStandardSshd }) {
        if (StoredStandardId(options, name) == Common::ErasureStandard::CustomId) {
            // With a media type's key gone, StartErasure finds it unset and leaves the general
            // standard in place for those drives.
            options.Remove(name);
        }
    }
}
