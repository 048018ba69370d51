#include "eraser/Controller.h"

#include "Workflow/MainWorkflow.h"
#include "common/Constants.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Networking/WebSocketClientManager.h"
#include "common/Options/OptionKinds.h"
#include "common/Options/OptionNames.h"
#include "common/Options/OptionsLoader.h"
#include "common/Platform/Windows/System.h"
#include "common/Utils/Network.h"
#include "common/Utils/String.h"
#include "common/Utils/System.h"
#include "eraser/CommunicationSessionWorker.h"
#include "eraser/Controller/ConsoleLink.h"
#include "eraser/Controller/DeviceRoster.h"
#include "eraser/Controller/ErasureDesk.h"
#include "eraser/Controller/FrontEndRules.h"
#include "eraser/Controller/MaintenanceCommands.h"
#include "eraser/Controller/PromptBroker.h"
#include "eraser/Controller/ReportDelivery.h"
#include "eraser/Controller/ReportDesk.h"
#include "eraser/ControllerWorkflowHost.h"
#include "Integrations/CorvaneManagementConsole.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaObject>
#include <QStringList>
#include <QThread>

#include <utility>

Q_LOGGING_CATEGORY(lcController, "eraser.controller")

namespace Name = Common::OptionNames;

namespace {

// How long Shutdown waits for each worker thread.
constexpr unsigned long kThreadQuitWaitMs = 10000;

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The identifier of the standard as stored: a custom reference reads as the empty
// standard through GetErasureStandard while no custom standard is registered.
std::int32_t StoredStandardId(const Options& options, const char* name)
{
    const auto store = options.GetStore();
    const auto found = store.find(name);
    if (found == store.end() || found->second.empty()) {
        return Common::ErasureStandard::NoStandardId;
    }
    const auto* standard = boost::any_cast<Common::ErasureStandard>(&found->second.value());
    return standard ? standard->GetId() : Common::ErasureStandard::NoStandardId;
}

} // namespace

Controller* Controller::Instance()
{
    static Controller controller(ControllerServices::Global());
    return &controller;
}

Controller::Controller(const ControllerServices& given, QObject* parent)
    : QObject(parent)
    , services(given.WithDefaults())
    , options(*services.options)
    , sessionWorker(*services.sessionWorker)
    , webSocketClientManager(*services.webSocketClientManager)
    , workflowHost(std::make_unique<ControllerWorkflowHost>(*this))
    , inventory(*services.inventory)
    , deviceManager(services.makeDeviceManager())
{
    if (services.mainWorkflow) {
        mainWorkflow = services.mainWorkflow;
    } else {
        ownedWorkflow = std::make_unique<Workflows::MainWorkflow>(workflowHost.get());
        mainWorkflow = ownedWorkflow.get();
    }
    qRegisterMetaType<device_ptr_t>("device_ptr_t");
    qRegisterMetaType<device_key_t>("device_key_t");
    qRegisterMetaType<std::string>("std::string");

    sessionPollTimer = new QTimer(this);
    sessionPollTimer->setObjectName(QStringLiteral("sessionPollTimer"));
    MakeCollaborators();

    roster->RegisterDeviceCallbacks();

    DeviceManager::Settings filters;
    filters.IgnoreUsbBootDrives = options.GetBool(Name::IgnoreUsbBootDrives);
    filters.IgnoreUsbDrives = options.GetBool(Name::IgnoreUsbDrives);
    filters.IgnoreWindowsDrives = options.GetBool(Name::IgnoreWindowsDrives);
    filters.OnlyUsbDrives = options.GetBool(Name::OnlyUsbDrives);
    filters.AllowNonTaggedRemovables = options.GetBool(Name::AllowNonTaggedRemovablesToBeErased);
    filters.IgnoreDcoSize = options.GetBool(Name::IgnoreDcoSize);
    filters.IgnoreAmaxSize = options.GetBool(Name::IgnoreAmaxSize);
    filters.RemovableDeviceTagName = options.GetString(Name::RemovableDeviceTagName);
    filters.IgnoreDevices = options.GetString(Name::IgnoreDevices);
    filters.LimitScan = options.GetString(Name::LimitScan);
    deviceManager->SetSettings(filters);

    webSocketThread = new QThread;
    webSocketClientManager.moveToThread(webSocketThread);
    connect(&webSocketClientManager, &WebSocketClientManager::ConnectionStatus, this,
            &Controller::OnWebSocketConnectionStatus);
    connect(webSocketThread, &QThread::finished, webSocketThread, &QObject::deleteLater);
    webSocketThread->start(QThread::InheritPriority);

    sessionThread = new QThread;
    connect(&sessionWorker, &CommunicationSessionWorker::statusUpdateRequest, this, &Controller::onStatusUpdateRequest);
    connect(&sessionWorker, &CommunicationSessionWorker::shutdownRequested, this, &Controller::onShutdownRequested);
    connect(&sessionWorker, &CommunicationSessionWorker::erasureRequested, this, &Controller::onErasureRequested);
    connect(&sessionWorker, &CommunicationSessionWorker::operationActionRequested, this,
            &Controller::onOperationActionRequested);
    connect(&sessionWorker, &CommunicationSessionWorker::workflowRequested, this, &Controller::onWorkflowRequested);
    connect(&sessionWorker, &CommunicationSessionWorker::reportsRequested, this, &Controller::onReportsRequested);
    connect(&sessionWorker, &CommunicationSessionWorker::issueReportRequested, this,
            &Controller::onIssueReportRequested);
    connect(&sessionWorker, &CommunicationSessionWorker::customFieldsUpdateRequested, this,
            &Controller::onCustomFieldsUpdateRequested);
    connect(&sessionWorker, &CommunicationSessionWorker::endSessionRequested, this, &Controller::onEndSession);
    sessionWorker.moveToThread(sessionThread);
    sessionThread->start(QThread::InheritPriority);

    connect(sessionPollTimer, &QTimer::timeout, &sessionWorker, &CommunicationSessionWorker::onGetSessionRequest);
    sessionPollTimer->setInterval(sessionWorker.GetPollingFrequency() * 1000);
    sessionPollTimer->start();

    progressPollTimer = new QTimer(this);
    progressPollTimer->setInterval(1000);
    connect(progressPollTimer, &QTimer::timeout, this, &Controller::OnPollForDeviceOperationProgress);
    progressPollTimer->start();

    readyCheckTimer = new QTimer(this);
    readyCheckTimer->setInterval(1000);
    connect(readyCheckTimer, &QTimer::timeout, this, &Controller::OnCheckForReady);
    readyCheckTimer->start();

    networkCheckTimer = new QTimer(this);
    networkCheckTimer->setInterval(5000);
    connect(networkCheckTimer, &QTimer::timeout, this, &Controller::OnCheckNetworkStatus);
    networkCheckTimer->start();

    // The workflows hear of devices and operations through their host.
    connect(this, &Controller::DeviceUpdated, workflowHost.get(), &Workflows::WorkflowHost::DeviceUpdated);
    connect(this, &Controller::DeviceRemoved, workflowHost.get(), &Workflows::WorkflowHost::DeviceRemoved,
            Qt::QueuedConnection);
    connect(this, &Controller::DeviceOperationFinished, workflowHost.get(),
            &Workflows::WorkflowHost::DeviceOperationFinished);
    connect(this, &Controller::UpdateProgress, workflowHost.get(), &Workflows::WorkflowHost::UpdateProgress);
    // The root workflow keeps the map of the drives its steps work on.
    connect(workflowHost.get(), &Workflows::WorkflowHost::DeviceUpdated, mainWorkflow,
            &Workflows::MainWorkflow::OnDeviceUpdated);
    connect(workflowHost.get(), &Workflows::WorkflowHost::DeviceRemoved, mainWorkflow,
            &Workflows::MainWorkflow::OnDeviceRemoved);
    connect(this, &Controller::StartReportingOperation, this, &Controller::OnStartReportingOperation);
    connect(this, &Controller::StartOperation, this, &Controller::OnStartOperation);
    connect(this, &Controller::StartSession, this, &Controller::OnStartSession);
}

// Each collaborator hears of the others only through the few calls it is handed here.
void Controller::MakeCollaborators()
{
    const ControllerContext context { *this,
                                      services,
                                      options,
                                      sessionWorker,
                                      webSocketClientManager,
                                      inventory,
                                      *mainWorkflow,
                                      state,
                                      [this](std::function<void()> task) {
                                          StartTask(std::move(task));
                                      } };
    prompts = std::make_unique<PromptBroker>(context);
    maintenance = std::make_unique<MaintenanceCommands>(*deviceManager, services, options);
    roster
        = std::make_unique<DeviceRoster>(context, *deviceManager,
                                         DeviceRoster::Links { [this](const std::string& uuid) {
                                                                  return erasure->HasOperation(uuid);
                                                              },
                                                               [this] {
                                                                   return deviceOperationManager.GetActiveDeviceIds();
                                                               },
                                                               [this](const device_key_t& uuid) {
                                                                   erasure->CancelRemoved(uuid);
                                                               },
                                                               [this] {
                                                                   // The timer belongs to the main thread.
                                                                   QMetaObject::invokeMethod(
                                                                       this,
                                                                       [this] {
                                                                           StartAutoExitTimer();
                                                                       },
                                                                       Qt::QueuedConnection);
                                                               } });
    delivery
        = std::make_unique<ReportDelivery>(context,
                                           ReportDelivery::Links { [this] {
                                                                      return roster->GetRemovableDevices();
                                                                  },
                                                                   roster->Devices(), roster->DevicesLock(),
                                                                   [this] {
                                                                       return isSignalConnected(QMetaMethod::fromSignal(
                                                                           &Controller::PromptSelectRemovable));
                                                                   } });
    reports = std::make_unique<ReportDesk>(
        context,
        ReportDesk::Links {
            [this](Reporting::DestinationInfo& destination, const Common::DataStructs::Report& report,
                   const QList<Reporting::FileInfo>& files, const Options& given) {
                delivery->SaveReportToDestination(destination, report, files, given);
            },
            [this] {
                return delivery->RememberedRemovableTarget();
            },
            [this] {
                return delivery->GetReportTimeZone();
            },
            [this](std::vector<Common::DataStructs::UserField>& fields, const std::string& name, int number) {
                prompts->PromptJobUserFields(fields, name, number);
            },
            [this] {
                StartAutoExitTimer();
            } });
    erasure = std::make_unique<ErasureDesk>(
        context, *deviceManager, deviceOperationManager,
        ErasureDesk::Links {
            [this](const std::string& uuid) {
                return roster->Find(uuid);
            },
            [this] {
                return roster->CountErasable();
            },
            [this](std::vector<Common::DataStructs::UserField>& fields, const std::string& name, int number) {
                prompts->PromptJobUserFields(fields, name, number);
            },
            [this](const Reporting::ReportingOperation& reporting) {
                reports->StoreStartedReport(reporting);
            },
            [this](int& pendingReports, int& pendingOperations, bool& anyFailed) {
                OnCheckPendingReportsAndOperations(pendingReports, pendingOperations, anyFailed);
            } });
    console = std::make_unique<ConsoleLink>(
        context, *sessionPollTimer,
        ConsoleLink::Links { [this] {
                                RunWorkflow();
                            },
                             [this](ConsoleLink::Request request, bool prompt) {
                                 return erasure->StartErasure(std::move(request), prompt);
                             },
                             [this](const Reporting::ReportingOperation& reporting) {
                                 reports->StoreStartedReport(reporting);
                             },
                             [this](const std::vector<device_key_t>& uuids) {
                                 erasure->CancelAll(uuids);
                             },
                             [this] {
                                 return erasure->HasRunningOperations();
                             },
                             [this](int& pendingReports, int& pendingOperations, bool& anyFailed) {
                                 OnCheckPendingReportsAndOperations(pendingReports, pendingOperations, anyFailed);
                             },
                             [this](std::uint64_t entityId, std::string* uuid) {
                                 return roster->FindByEntity(entityId, uuid);
                             },
                             [this](const std::function<void(const std::string&, const device_ptr_t&)>& visit) {
                                 roster->ForEach(visit);
                             },
                             roster->Devices(), roster->DevicesLock(),
                             [this](QString type, QString header, QString message, int dismissSeconds) {
                                 prompts->LockedMessageUser(type, header, message, dismissSeconds);
                             } });
}

Controller::~Controller()
{
    if (services.unmountImagingShares) {
        services.unmountImagingShares();
    }
    Shutdown();
    // The probes call back into the maps and the operation manager: they end first.
    deviceManager.reset();
}

std::map<std::string, device_ptr_t> Controller::GetDevices() const
{
    return roster->GetDevices();
}

std::vector<device_ptr_t> Controller::GetRemovableDevices()
{
    return roster->GetRemovableDevices();
}

// --- Initialize ----------------------------------------------------------------------------

void Controller::Initialize()
{
    clockTimer = new QTimer(this);
    clockTimer->setInterval(1000);
    connect(
        clockTimer, &QTimer::timeout, clockTimer,
        [this] {
            UpdateClockText();
        },
        Qt::DirectConnection);
    clockTimer->start();

    QString misconfiguration = Q(options.GetLastError());
    // The console's time may set the clock only when it comes over a verified secure
    // connection; say so at once when the settings rule that out.
    const QString consoleUrl = Q(options.GetString(Name::CorvaneUrl)).trimmed();
    const bool validate = CorvaneManagementConsole::ValidatesRemoteCertificate(options);
    if (!consoleUrl.isEmpty() && (consoleUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) || !validate)) {
        if (!misconfiguration.isEmpty())
            misconfiguration += QLatin1Char('\n');
        misconfiguration += tr("The management console is not reached over https with its certificate validated; "
                               "its time will not be used to set the clock.");
    }
    if (!misconfiguration.isEmpty()) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, timer, misconfiguration] {
            emit MisconfigurationError(misconfiguration);
            timer->deleteLater();
        });
        timer->start(1000);
    }
    QStringList discarded;
    for (const auto& token : options.GetRejectedOptions()) {
        discarded.append(Q(token));
    }
    if (!discarded.isEmpty()) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        const QString tokens = discarded.join(QStringLiteral(", "));
        connect(timer, &QTimer::timeout, this, [this, timer, tokens] {
            emit ConfigurationTokensDiscarded(tokens);
            timer->deleteLater();
        });
        timer->start(1000);
    }

    {
        const std::string mode = options.GetString(Name::OperatingMode);
        state.SetOperatingMode(mode);
        state.automaticMode = options.IsZkpRoutingConfigured() || Common::Utils::String::EqualsIgnoreCase(mode, "auto");
    }

    console->ApplySettings();

    state.initialized = true;
    StartHardwareGather();
    roster->StartRaidDiscovery();
    deviceManager->StartActiveScanning(false);
    ApplyCustomErasureStandard();
}

void Controller::ApplyCustomErasureStandard()
{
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
                << "The custom erasure standard" << Q(options.GetString(Name::CustomPath)) << "is not valid";
            emit BadCustomOverwritePattern();
        }
    }
    if (customValid) {
        return;
    }
    options.Remove(Name::CustomPath);
    if (options.IsSet(Name::ErasureStandardChoices)) {
        QStringList kept;
        for (const QString& entry : Q(options.GetString(Name::ErasureStandardChoices)).split(QLatin1Char(','))) {
            if (!entry.startsWith(QLatin1String("custom"))) {
                kept.append(entry);
            }
        }
        options.SetString(Name::ErasureStandardChoices, kept.join(QLatin1Char(',')).toStdString());
    }
    for (const char* name :
         { Name::ErasureStandard, Name::ErasureStandardNvme, Name::ErasureStandardSsd, Name::ErasureStandardSshd }) {
        if (StoredStandardId(options, name) == Common::ErasureStandard::CustomId) {
            options.Remove(name);
        }
    }
}

void Controller::StartHardwareGather()
{
    StartTask([this] {
        inventory.Refresh();
        emit HardwareInfoAvailable();
        state.hardwareInfoGathered = true;
        if (options.HasUserFields()) {
            auto fields = options.GetGlobalUserFields();
            const auto entityId = inventory.GetComputer().EntityId;
            for (auto& field : fields) {
                field.EntityId = entityId;
            }
            if (!fields.empty()) {
                sessionWorker.UpdateCustomFields(fields);
            }
        }
        qCInfo(lcController).noquote() << "Hardware Details" << Q(inventory.GetHardware().ToJson());
        emit IpAddressUpdated(Common::Utils::Network::GetLocalIpAddress());
    });
}

bool Controller::IsDiskSelected(const std::string& devicePath) const
{
    return FrontEndRules::IsPreselected(options, devicePath);
}

bool Controller::MayCancelOperation(Common::DataStructs::CommandSet commandSet, std::int32_t progressState) const
{
    return FrontEndRules::MayCancel(options, commandSet, progressState);
}

ExitPlan Controller::PlanUserExit(ExitPlan::FrontEnd frontEnd)
{
    int pendingReports = 0;
    int pendingOperations = 0;
    bool anyFailed = false;
    OnCheckPendingReportsAndOperations(pendingReports, pendingOperations, anyFailed);
    return ExitPlan::ForUserExit(frontEnd, pendingReports, pendingOperations, anyFailed);
}

std::string Controller::GetOperatingMode() const
{
    return state.OperatingMode();
}

void Controller::SetActiveWorkflow(std::string kind)
{
    state.SetActiveWorkflow(kind);
    emit UpdateWorkflow(kind);
}

// --- Readiness -----------------------------------------------------------------------------

void Controller::OnCheckForReady()
{
    StartTask([this] {
        RunReadyCheck();
    });
}

void Controller::RunReadyCheck()
{
    if (!state.hardwareInfoGathered || !state.initialScanFinished || !state.raidDiscoveryFinished) {
        return;
    }
    if (!state.webSocketsConnected.exchange(true)) {
        console->ConnectWebSockets();
    }
    if (state.ready.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(readyCheckTimer, "stop", Qt::BlockingQueuedConnection);
    console->TryConsoleTime();
    console->SendSystemDescription();
}

// --- Clock ---------------------------------------------------------------------------------

QDateTime Controller::LocalNow() const
{
    return services.localNow();
}

void Controller::UpdateClockText()
{
    const std::string text = LocalNow().toString(Common::DateTimeTextFormat).toStdString();
    if (text == lastClockText) {
        return;
    }
    lastClockText = text;
    emit TimeUpdated(text);
}

// --- Shutdown ------------------------------------------------------------------------------

void Controller::Shutdown()
{
    state.shuttingDown = true;
    for (QTimer* timer : findChildren<QTimer*>()) {
        timer->stop();
    }
    // The scanner thread must not outlive the program's statics.
    deviceManager->StopActiveScanning();
    if (webSocketThread) {
        webSocketThread->quit();
        webSocketThread->wait(kThreadQuitWaitMs);
        // Its finished signal already asked for its deletion; a thread that never ran
        // is deleted here.
        if (!webSocketThread->isFinished()) {
            qCWarning(lcController) << "The WebSocket thread did not end in time";
        }
        webSocketThread = nullptr;
    }
    sessionWorker.EndSession();
    if (sessionThread) {
        sessionThread->quit();
        if (!sessionThread->wait(kThreadQuitWaitMs)) {
            qCWarning(lcController) << "The session thread did not end in time";
        }
        sessionThread->deleteLater();
        sessionThread = nullptr;
    }
    // Pool tasks may wait on a blocking call into this thread; keep serving them.
    while (!threadPool.waitForDone(20)) {
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            QCoreApplication::processEvents();
        }
    }
    // No save or retry can come any more.
    reports->RemoveTemporaryFiles();
}

void Controller::StartTask(std::function<void()> task)
{
    if (state.shuttingDown) {
        return;
    }
    threadPool.start(std::move(task));
}

void Controller::NotInThisBuild(const char* slot)
{
    {
        std::lock_guard<std::mutex> guard(notInThisBuildLock);
        if (!notInThisBuildLogged.insert(slot).second) {
            return;
        }
    }
    qCInfo(lcController) << slot << "is not part of this build";
}

Workflows::WorkflowHost* Controller::GetWorkflowHost() const
{
    return workflowHost.get();
}

// --- Plain notifications ---------------------------------------------------------------------

void Controller::NotifyReimagingStarted(QString imageName, bool installDpk, bool useCitLicense)
{
    emit ReimagingStarted(imageName, installDpk, useCitLicense);
}

void Controller::NotifySelectDevicesForOperation(Common::DataStructs::OperationType type,
                                                 std::vector<device_key_t> uuids)
{
    emit SelectDevicesForOperation(type, uuids);
}

void Controller::NotifyTestingSessionStarted(std::string sessionUuid, Options sessionOptions)
{
    state.testingSessionRunning = true;
    emit TestingSessionStarted(sessionUuid, sessionOptions);
}

// --- The front ends' and the console's requests, each handed to its collaborator --------------

void Controller::OnChangeTimeRequest(QString time)
{
    // The clock picks a change up at its next tick; only a failure is told.
    if (!Common::Platform::SetDateTime(time)) {
        emit ChangeTimeError();
    }
}

void Controller::OnChangeTimeZoneRequest(QString zone)
{
    if (!Common::Platform::SetTimeZone(zone)) {
        emit ChangeTimeZoneError();
    }
}

void Controller::OnSettingsUpdated()
{
    // Reports not saved yet take the changed settings; saved ones keep what they were saved under.
    reports->RegeneratePendingReports();
    if (mainWorkflow->IsRunning()) {
        emit UpdateCustomFields(options);
    }
    OptionsLoader::SaveNextToConfigFile(options);
    if (!Common::Utils::System::IsWinPE()) {
        return;
    }
    // The options follow the boot medium to the next start; a stick being erased gets none.
    for (const auto& device : deviceManager->GetRemovableBootDevices(deviceOperationManager.GetActiveDeviceIds())) {
        const auto& partitions = device->GetStorageDevice().Partitions;
        if (!partitions.empty() && !partitions.front().MountPoints.empty()) {
            OptionsLoader::SaveToDirectory(options, partitions.front().MountPoints.front());
        }
    }
}

void Controller::OnStartErasure(
    std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> uuids)
{
    StartTask([this, uuids] {
        reports->StoreStartedReport(StartErasure(uuids, true));
    });
}

void Controller::OnStartReimaging(Options given)
{
    StartTask([this, given] {
        reports->StoreStartedReport(StartReimaging(given, true));
    });
}

void Controller::OnStartHardwareTestingSession(std::optional<Options> given)
{
    reports->StartHardwareTestingSession(given);
}

void Controller::OnTestingSessionFinished(std::string sessionUuid,
                                          std::vector<Common::DataStructs::TestResultInfo> results)
{
    reports->FinishTestingSession(sessionUuid, results);
}

void Controller::OnCancelDeviceOperation(device_key_t uuid)
{
    erasure->Cancel(uuid);
}

void Controller::OnCancelAllDeviceOperations(std::vector<device_key_t> uuids)
{
    erasure->CancelAll(uuids);
}

void Controller::OnPollForDeviceOperationProgress()
{
    erasure->PollProgress();
    reports->CompleteFinishedReports();
}

void Controller::NotifyJobsComplete(const Common::DataStructs::Report& report)
{
    webSocketClientManager.SendJobsComplete(report);
}

void Controller::RunWorkflow()
{
    if (!mainWorkflow->IsValid()) {
        return;
    }
    // The workflow emits both from its run task: they arrive queued on this thread.
    disconnect(workflowStartedConnection);
    disconnect(workflowFinishedConnection);
    workflowStartedConnection
        = connect(mainWorkflow, &Workflows::MainWorkflow::WorkflowStarted, this, &Controller::WorkflowStarted);
    workflowFinishedConnection
        = connect(mainWorkflow, &Workflows::MainWorkflow::WorkflowFinished, this, &Controller::OnWorkflowFinished);
    mainWorkflow->UpdateCustomFields(options);
    StartTask([this] {
        emit UpdateWorkflowInfo(mainWorkflow->GetName(), tr("Running"), QString(), QString());
        emit mainWorkflow->RunWorkflow();
    });
}

void Controller::OnWorkflowFinished(QString result)
{
    StartAutoExitTimer();
    emit WorkflowFinished();
    const QString errorItem = mainWorkflow->GetErrorItem();
    const QString errorMessage = mainWorkflow->GetErrorMessage();
    emit UpdateWorkflowInfo(mainWorkflow->GetName(), result, errorItem, errorMessage);
    emit WorkflowResult(result, errorItem.isEmpty() ? errorMessage : errorItem + QStringLiteral(": ") + errorMessage);
    disconnect(workflowStartedConnection);
    disconnect(workflowFinishedConnection);
    state.statusChanged = true;
}

void Controller::OnTestCmcCommunication(QString url, QString user, QString password, bool validate)
{
    console->TestCommunication(url, user, password, validate);
}

void Controller::ReadDataRequest(QString uuid, std::uint64_t sector)
{
    roster->ReadDataRequest(uuid, sector);
}

void Controller::OnCreateInventory()
{
    reports->CreateInventory();
}

void Controller::OnSendIssueReport(QString description)
{
    delivery->SendIssueReport(description);
}

void Controller::OnSaveIssueReport(QString targetUuid, QString filename, QString description, bool overwrite)
{
    delivery->SaveIssueReport(targetUuid, filename, description, overwrite);
}

void Controller::OnSaveReport(std::string reportUuid)
{
    reports->SaveReport(reportUuid);
}

void Controller::OnRetrySaveReport(std::string reportUuid, QString destinationUuid)
{
    reports->RetrySaveReport(reportUuid, destinationUuid);
}

void Controller::OnTestReportingDestination(Reporting::ReportingCredentials credentials)
{
    delivery->TestReportingDestination(credentials);
}

void Controller::OnUpdateReportingOptions(std::string uuid, Options replaced)
{
    reports->RegenerateStoredReport(uuid, replaced);
}

void Controller::OnUpdateReport(std::string uuid)
{
    reports->RegenerateStoredReport(uuid, std::nullopt);
}

void Controller::OnCheckPendingReportsAndOperations(int& pendingReports, int& pendingOperations, bool& anyFailed)
{
    reports->CountPending(pendingReports, anyFailed);
    pendingOperations = erasure->PendingOperations() + (state.testingSessionRunning ? 1 : 0);
}

void Controller::OnUnsupportedErasuresSelected()
{
    StartTask([this] {
        LockedMessageUser(QStringLiteral("error"), tr("Erasure Start Error"),
                          tr("Cannot erase the selected device(s) with the chosen erasure options because one or "
                             "more of the devices are not compatible with the selected erasure standard."),
                          0);
    });
}

void Controller::OnCustomFieldsConfigurationChanged()
{
    console->CustomFieldsConfigurationChanged();
}

void Controller::onShutdownRequested(bool force, bool restart)
{
    console->ShutdownRequested(force, restart);
}

void Controller::onErasureRequested(QMap<std::uint64_t, Options> entityIds)
{
    console->ErasureRequested(entityIds);
}

void Controller::onOperationActionRequested(QString action, QMap<std::uint64_t, bool> entityIds)
{
    console->OperationActionRequested(action, entityIds);
}

void Controller::onWorkflowRequested(std::uint32_t id)
{
    console->WorkflowRequested(id);
}

void Controller::onReportsRequested()
{
    reports->SendReportsToConsole();
}

void Controller::onIssueReportRequested(QString comment)
{
    OnSendIssueReport(comment);
}

void Controller::onCustomFieldsUpdateRequested(std::vector<Common::DataStructs::UserField> newFields)
{
    console->CustomFieldsUpdateRequested(newFields);
}

void Controller::OnStartReportingOperation(std::string reportUuid)
{
    reports->OnStartReportingOperation(reportUuid);
}

void Controller::StartAutoExitTimer()
{
    erasure->StartAutoExitTimer();
}

void Controller::OnCheckForAutoExit()
{
    erasure->CheckForAutoExit();
}

void Controller::OnStartOperation(std::string uuid)
{
    erasure->StartOperation(uuid);
}

void Controller::OnCheckNetworkStatus()
{
    console->CheckNetworkStatus();
}

void Controller::OnReestablishCmcConnection()
{
    console->ReestablishConnection();
}

void Controller::OnStartSession()
{
    console->StartSession();
}

void Controller::onEndSession()
{
    console->EndSession();
}

void Controller::onStatusUpdateRequest()
{
    console->StatusUpdateRequest();
}

void Controller::OnWebSocketConnectionStatus(bool status)
{
    if (!status) {
        emit WebSocketConnectionError();
    }
}

// --- Prompts ---------------------------------------------------------------------------------

void Controller::LockedPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> fields)
{
    prompts->LockedPromptForUserFields(std::move(fields));
}

void Controller::LockedPromptCustomFieldEditor(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs, int columns,
                                               bool allowAdd)
{
    prompts->LockedPromptCustomFieldEditor(std::move(jobs), columns, allowAdd);
}

void Controller::LockedPromptForPSID(std::string serial, std::string& response)
{
    prompts->LockedPromptForPSID(std::move(serial), response);
}

void Controller::LockedMessageUser(QString type, QString header, QString message, int dismissSeconds)
{
    prompts->LockedMessageUser(type, header, message, dismissSeconds);
}

void Controller::LockedQuestionUser(QString header, QString prompt, bool& response)
{
    prompts->LockedQuestionUser(header, prompt, response);
}

void Controller::LockedPromptForImageName(std::string& response)
{
    prompts->LockedPromptForImageName(response);
}

void Controller::PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields)
{
    prompts->PublishCustomFields(fields);
}

void Controller::PromptJobUserFields(std::vector<Common::DataStructs::UserField>& fields, const std::string& name,
                                     int number)
{
    prompts->PromptJobUserFields(fields, name, number);
}

std::list<tov::imaging::ImageInfo> Controller::GetListOfAvailableImages(const std::string& path,
                                                                        const std::string& user,
                                                                        const std::string& password) const
{
    return prompts->GetListOfAvailableImages(path, user, password);
}

// --- Device operations -----------------------------------------------------------------------

Reporting::ReportingOperation
Controller::StartErasure(std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> request,
                         bool prompt)
{
    return erasure->StartErasure(std::move(request), prompt);
}

Reporting::ReportingOperation
Controller::StartSelfTest(std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> request,
                          Common::DataStructs::SelfTestType type)
{
    return erasure->StartSelfTest(std::move(request), type);
}

Reporting::ReportingOperation Controller::StartReimaging(Options given, bool prompt)
{
    return erasure->StartReimaging(std::move(given), prompt);
}

bool Controller::IsComputerBusy() const
{
    return erasure->IsComputerBusy();
}

std::uint32_t Controller::GetWebSocketUpdateSeconds() const
{
    return erasure->GetWebSocketUpdateSeconds();
}

// --- Reports ---------------------------------------------------------------------------------

Reporting::ReportingOperation Controller::CreateInventoryOperation(const Options& given, bool withUserFields,
                                                                   bool prompt)
{
    return reports->CreateInventoryOperation(given, withUserFields, prompt);
}

Reporting::ReportingOperation Controller::CreateTestingSessionOperation(const Options& given, bool withUserFields)
{
    return reports->CreateTestingSessionOperation(given, withUserFields);
}

void Controller::GenerateReportFiles(Reporting::ReportingOperation& reporting, bool resetDestinations)
{
    reports->GenerateReportFiles(reporting, resetDestinations);
}

void Controller::AddReportingOperation(const Reporting::ReportingOperation& reporting)
{
    reports->AddReportingOperation(reporting);
}

void Controller::SaveReportingOperation(const Reporting::ReportingOperation& reporting)
{
    reports->SaveReportingOperation(reporting);
}

void Controller::UpdateZkpReportingOperation(const Reporting::ReportingOperation& reporting)
{
    reports->UpdateZkpReportingOperation(reporting);
}

void Controller::SaveReportToDestination(Reporting::DestinationInfo& destination,
                                         const Common::DataStructs::Report& report,
                                         const QList<Reporting::FileInfo>& files, const Options& given)
{
    delivery->SaveReportToDestination(destination, report, files, given);
}

Common::DataStructs::StatusMessage Controller::CreateIssueReport(Reporting::ReportingOperation& reporting,
                                                                 QString description, QString fileName, bool overwrite)
{
    return delivery->CreateIssueReport(reporting, description, fileName, overwrite);
}

std::map<std::string, Reporting::ReportingOperation> Controller::GetReportingOperations() const
{
    return reports->GetReportingOperations();
}

int Controller::PendingReportCount() const
{
    return reports->PendingReportCount();
}

QTimeZone Controller::GetReportTimeZone() const
{
    return delivery->GetReportTimeZone();
}

// --- One-shot maintenance commands -----------------------------------------------------------

int Controller::ProbeDriveInfo(const std::string& path)
{
    return maintenance->ProbeDriveInfo(path);
}

int Controller::ShrinkDco(const std::string& path, std::uint64_t sectors)
{
    return maintenance->ShrinkDco(path, sectors);
}

int Controller::ShrinkHpa(const std::string& path, std::uint64_t sectors)
{
    return maintenance->ShrinkHpa(path, sectors);
}

int Controller::ShrinkAmax(const std::string& path, std::uint64_t sectors)
{
    return maintenance->ShrinkAmax(path, sectors);
}

int Controller::ClaimTpm()
{
    return maintenance->ClaimTpm();
}

int Controller::DepopulateElement(const std::string& path)
{
    return maintenance->DepopulateElement(path);
}
