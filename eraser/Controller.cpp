#include "eraser/Controller.h"

#include "Workflow/MainWorkflow.h"
#include "common/Constants.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Networking/WebSocketClientManager.h"
#include "common/Options/OperatingMode.h"
#include "common/Options/OptionsLoader.h"
#include "common/Platform/Windows/System.h"
#include "eraser/CommunicationSessionWorker.h"
#include "eraser/Controller/DeviceRoster.h"
#include "eraser/Controller/ErasureDesk.h"
#include "eraser/Controller/FrontEndRules.h"
#include "eraser/Controller/Q.h"
#include "eraser/Controller/ReportDelivery.h"
#include "eraser/Controller/ReportDesk.h"
#include "eraser/ControllerWorkflowHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QMetaObject>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcController, "eraser.controller")

namespace {

// How long Shutdown waits for each worker thread.
constexpr unsigned long kThreadQuitWaitMs = 10000;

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
    roster->ApplyScanSettings();

    webSocketThread = new QThread;
    webSocketClientManager.moveToThread(webSocketThread);
    connect(&webSocketClientManager, &WebSocketClientManager::ConnectionStatus, this,
            &Controller::OnWebSocketConnectionStatus);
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
    prompts = std::make_unique<PromptBroker>(
        options, sessionWorker, state,
        PromptBroker::Links {
            [this] {
                return thread();
            },
            [this](std::shared_ptr<Common::DataStructs::CondensedInput> fields) {
                emit PromptForUserFields(std::move(fields));
            },
            [this](std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs, int columns, bool allowAdd) {
                emit PromptCustomFieldEditor(std::move(jobs), columns, allowAdd);
            },
            [this](std::string serial, std::string& response) {
                emit PromptForPSID(std::move(serial), response);
            },
            [this](QString type, QString header, QString message, int dismissSeconds) {
                emit MessageUser(type, header, message, dismissSeconds);
            },
            [this](QString header, QString prompt, bool& response) {
                emit QuestionUser(header, prompt, response);
            },
            [this](std::list<tov::imaging::ImageInfo> images, std::string& response) {
                emit PromptForImageName(std::move(images), response);
            },
            services.listImages });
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
    const QString clockWarning = console->ClockWarning();
    if (!clockWarning.isEmpty()) {
        misconfiguration += (misconfiguration.isEmpty() ? QString() : QStringLiteral("\n")) + clockWarning;
    }
    if (!misconfiguration.isEmpty()) {
        TellAfterStart(&Controller::MisconfigurationError, misconfiguration);
    }
    QStringList discarded;
    for (const auto& token : options.GetRejectedOptions()) {
        discarded.append(Q(token));
    }
    if (!discarded.isEmpty()) {
        TellAfterStart(&Controller::ConfigurationTokensDiscarded, discarded.join(QStringLiteral(", ")));
    }

    state.operatingMode = Common::OperatingModeOf(options);
    state.automaticMode = options.IsZkpRoutingConfigured() || state.operatingMode == Common::OperatingMode::Auto;

    console->ApplySettings();

    state.initialized = true;
    console->GatherHardware();
    roster->StartRaidDiscovery();
    deviceManager->StartActiveScanning(false);
    erasure->ApplyCustomErasureStandard();
}

void Controller::TellAfterStart(void (Controller::*signal)(QString), const QString& text)
{
    // A child timer, so that a shutdown before it fires stops it.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer, signal, text] {
        emit(this->*signal)(text);
        timer->deleteLater();
    });
    timer->start(1000);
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

int Controller::EndedExitCode(int cancelledByExit) const
{
    return ExitPlan::ForEndedExit(cancelledByExit, reports->AnyNotSucceeded());
}

void Controller::EndOnTermination(const QString& why)
{
    if (state.terminating)
        return;
    state.terminating = true;
    int pendingReports = 0;
    int pendingOperations = 0;
    bool anyFailed = false;
    OnCheckPendingReportsAndOperations(pendingReports, pendingOperations, anyFailed);
    qCWarning(lcController).noquote() << QStringLiteral(
                                             "%1: %2 running operations are cancelled, then the program ends")
                                             .arg(why)
                                             .arg(pendingOperations);
    OnCancelAllDeviceOperations({});
    // The wait runs on the loop, so the operations' ends and their reports go on meanwhile:
    // at most a minute for the operations, then a little for the reports they leave.
    constexpr int kPollMs = 100;
    constexpr qint64 kOperationsWaitMs = 60'000;
    constexpr qint64 kReportsWaitMs = 15'000;
    auto* poll = new QTimer(this);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    auto lastCancel = std::make_shared<qint64>(0);
    auto operationsEnded = std::make_shared<qint64>(-1);
    const int cancelled = pendingOperations;
    connect(poll, &QTimer::timeout, this, [this, poll, since, lastCancel, operationsEnded, cancelled] {
        int pendingReports = 0;
        int pendingOperations = 0;
        bool failed = false;
        OnCheckPendingReportsAndOperations(pendingReports, pendingOperations, failed);
        // A hardware test session takes no cancel and keeps no record to wait for: only the
        // device operations are waited for.
        pendingOperations = erasure->PendingOperations();
        const qint64 now = since->elapsed();
        if (pendingOperations > 0 && now < kOperationsWaitMs) {
            // An operation still starting may not take the first request: ask again.
            if (now - *lastCancel >= 1000) {
                *lastCancel = now;
                OnCancelAllDeviceOperations({});
            }
            return;
        }
        if (*operationsEnded < 0)
            *operationsEnded = now;
        if (pendingOperations == 0 && pendingReports > 0 && now - *operationsEnded < kReportsWaitMs)
            return;
        poll->stop();
        poll->deleteLater();
        if (pendingOperations > 0)
            qCWarning(lcController) << pendingOperations << "operations were still running after"
                                    << kOperationsWaitMs / 1000 << "s; the program ends without them";
        if (pendingReports > 0)
            qCWarning(lcController) << pendingReports << "reports were not saved; the program ends without them";
        const int code = EndedExitCode(cancelled);
        qCInfo(lcController) << "Ending after the termination signal with" << code;
        emit ExitRequested(code);
    });
    poll->start(kPollMs);
}

std::string Controller::GetOperatingMode() const
{
    return Common::OperatingModeText(state.operatingMode);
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
        // Deleted here, not later: no event loop may run again to do it. A thread still
        // running cannot be deleted, so that one is left to the exit.
        if (webSocketThread->wait(kThreadQuitWaitMs)) {
            delete webSocketThread;
        } else {
            qCWarning(lcController) << "The WebSocket thread did not end in time";
        }
        webSocketThread = nullptr;
    }
    sessionWorker.EndSession();
    if (sessionThread) {
        sessionThread->quit();
        if (sessionThread->wait(kThreadQuitWaitMs)) {
            delete sessionThread;
        } else {
            qCWarning(lcController) << "The session thread did not end in time";
        }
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
    roster->SaveOptionsToBootMedia();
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

void Controller::onReportsRequested()
{
    reports->SendReportsToConsole();
}

void Controller::onIssueReportRequested(QString comment)
{
    OnSendIssueReport(comment);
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

void Controller::OnWebSocketConnectionStatus(bool status)
{
    if (!status) {
        emit WebSocketConnectionError();
    }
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
