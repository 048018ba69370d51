#pragma once

#include "Device/IDevice.h"
#include "Reporting/ReportingOperation.h"
#include "common/Options.h"
#include "datastructs/Enumerations.h"
#include "datastructs/StorageDevice.h"
#include "datastructs/UserField.h"
#include "datastructs/WipeProgress.h"
#include "eraser/Controller/ControllerContext.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class DeviceManager;
class DeviceOperationManager;
class QTimer;
namespace Common::DataStructs {
class Operation;
}

// The device operations: erasure, self-test and re-imaging starts, the volume mode's
// delayed starts, the progress poll and each operation's end, cancellation, and the
// automatic exit once nothing is left to do.
class ErasureDesk {
    Q_DECLARE_TR_FUNCTIONS(Controller)

public:
    using Request = std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>>;

    // What the desk asks of the drives, the prompts and the reports.
    struct Links {
        // The known drive with this uuid, or null.
        std::function<device_ptr_t(const std::string& uuid)> findDevice;
        std::function<int()> countErasable;
        std::function<void(std::vector<Common::DataStructs::UserField>& fields, const std::string& name, int number)>
            promptJobUserFields;
        // Keeps a started report and queues it for completion.
        std::function<void(const Reporting::ReportingOperation& reporting)> storeStartedReport;
        // Reports not yet saved, operations not yet ended, and whether any operation failed.
        std::function<void(int& pendingReports, int& pendingOperations, bool& anyFailed)> checkPending;
    };

    ErasureDesk(const ControllerContext& context, DeviceManager& deviceManager,
                DeviceOperationManager& deviceOperationManager, Links links);

    Reporting::ReportingOperation StartErasure(Request request, bool prompt);
    Reporting::ReportingOperation StartSelfTest(Request request, Common::DataStructs::SelfTestType type);
    Reporting::ReportingOperation StartReimaging(Options given, bool prompt);
    bool IsComputerBusy() const;

    void Cancel(const device_key_t& uuid);
    // Every operation for an empty list.
    void CancelAll(const std::vector<device_key_t>& uuids);
    void CancelRemoved(const device_key_t& uuid);
    bool HasOperation(const std::string& uuid) const;
    bool HasRunningOperations() const;
    // Operations running, and ended ones not yet published.
    int PendingOperations() const;

    // The progress of every operation to the front ends, session and WebSocket link;
    // finished operations end.
    void PollProgress();
    // A volume-mode start of the drive once the auto-start delay has passed (main thread).
    void StartOperation(const std::string& uuid);
    void StartAutoExitTimer();
    void CheckForAutoExit();
    std::uint32_t GetWebSocketUpdateSeconds() const { return webSocketUpdateSeconds; }
    // Registers the custom standard of `custom-path`; when it is missing or not valid, every
    // reference to a custom standard leaves the options.
    void ApplyCustomErasureStandard();

private:
    // The erasure start's once-per-run TPM clear and sleep cycle. false while a restart
    // for the clear is pending: nothing may be erased then.
    bool ApplyTpmAction();
    void ApplyDeviceSleepMode();
    // The finished snapshot's operation leaves the Controller.
    void FinishOperation(const Common::DataStructs::WipeProgress& snapshot);
    void QueueOperationEnd(std::int32_t type, const std::shared_ptr<Common::DataStructs::Operation>& operation);
    std::string ComputerUuid() const;
    // true, with the warning and the front ends told why, while the computer itself is busy
    // (a re-imaging): start names the refused call.
    bool RefusedAsBusy(const char* start, const QString& message);
    // The requested drives that are known and may be wiped. One that another program of the
    // suite holds is left out, and the user told so; `held` then is true.
    std::map<device_key_t, device_ptr_t> Wipeable(const Request& request, bool* held = nullptr) const;
    // What a run starts from: the first drive's own options where it is alone or the mode is zkp,
    // and it has any; else the global ones.
    Options BaseOptions(const Request& request, bool zkp) const;
    // The options' job-wide user fields, each about the computer.
    std::vector<Common::DataStructs::UserField> ComputerUserFields(const Options& given) const;

    ControllerContext context;
    DeviceManager& deviceManager;
    DeviceOperationManager& deviceOperationManager;
    Links links;
    QTimer* autoExitTimer = nullptr;
    std::uint64_t pollCount = 0;
    std::uint32_t webSocketUpdateSeconds = 10;
    std::atomic<std::uint32_t> tpmActionState { 2 };
    std::atomic<bool> tpmActionDone { false };
    // A restart for the TPM clear was asked for: no erasure starts any more.
    std::atomic<bool> tpmRestartPending { false };
    std::atomic<bool> deviceSleepModeApplied { false };
    // Devices whose delayed volume-mode start waits; main thread only.
    std::set<std::string> waitingStarts;
    // Serialises operations with every start and removal on the device operation manager.
    mutable std::mutex operationsLock;
    std::map<std::string, std::shared_ptr<Common::DataStructs::Operation>> operations;
    // Ended operations whose end is not yet published; still pending, so whoever waits for
    // none (exit, restart) sees every result first. Guarded by operationsLock.
    int unpublishedEnds = 0;
};
