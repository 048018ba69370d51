#include "eraser/Controller.h"

#include "Integrations/CorvaneManagementConsole.h"
#include "Integrations/SessionMessages.h"
#include "Operations/EraseOperation.h"
#include "Operations/SelfTestOperation.h"
#include "Device/Buffers/AlignedBuffer.h"
#include "Reporting/Destinations/BootableImageDestination.h"
#include "Reporting/Destinations/FileDestination.h"
#include "Reporting/Destinations/FingerprintDestination.h"
#include "Reporting/Destinations/ManagementConsoleDestination.h"
#include "Reporting/Destinations/SambaDestination.h"
#include "Reporting/Destinations/UsbDestination.h"
#include "Reporting/Generators/JsonGenerator.h"
#include "Reporting/Generators/Visual/VisualGenerator.h"
#include "Reporting/Generators/XmlGenerator.h"
#include "Reporting/ReportingHelper.h"
#include "Workflow/MainWorkflow.h"
#include "common/Constants.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Hardware/Tpm.h"
#include "common/Networking/WebSocketClientManager.h"
#include "common/Options/OptionKinds.h"
#include "common/Options/OptionNames.h"
#include "common/Options/OptionsLoader.h"
#include "common/Platform/Windows/System.h"
#include "common/Utils/BuildDate.h"
#include "common/Utils/IssueReport.h"
#include "common/Utils/Network.h"
#include "common/Utils/String.h"
#include "common/Utils/System.h"
#include "common/Utils/Time.h"
#include "common/Utils/Uuid.h"
#include "datastructs/ConnectionStartup.h"
#include "eraser/CommunicationSessionWorker.h"
#include "eraser/ControllerWorkflowHost.h"
#include "eraser/UsageStatistics.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaMethod>
#include <QMetaObject>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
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

// A new report whose hardware section is the inventory the Controller keeps its drives in
// (the process-wide one in the program), so that it lists the drives it reports on.
Reporting::ReportingOperation NewReport(const Common::Hardware::HardwareInfo& inventory, const Options& given,
                                        bool withJob, std::int32_t jobAction, bool withOperation)
{
    Reporting::ReportingOperation reporting(given, withJob, jobAction, withOperation);
    reporting.report.Hardware = inventory.GetHardware();
    return reporting;
}

// Generators and destinations may throw (device, crypto and file errors): on a pool task
// that would end the program, so a throw becomes the step's failure text.
template <class F>
bool Guarded(const char* what, F&& work, std::string& failure)
{
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    qCWarning(lcController).noquote() << what << "failed:" << QString::fromStdString(failure);
    return false;
}

std::vector<std::string> StringList(const Options& options, const char* name)
{
    const auto store = options.GetStore();
    const auto found = store.find(name);
    if (found == store.end() || found->second.empty()) {
        return {};
    }
    if (const auto* list = boost::any_cast<std::vector<std::string>>(&found->second.value())) {
        return *list;
    }
    if (const auto* text = boost::any_cast<std::string>(&found->second.value())) {
        return { *text };
    }
    return {};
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

// The console settings the session worker is handed: address, account and certificate
// check from the options, everything else empty. The check stays on unless switched off.
Reporting::ReportingCredentials ConsoleSettingsFrom(const Options& options)
{
    Reporting::ReportingCredentials console;
    console.url = Q(options.GetString(Name::CorvaneUrl)).trimmed();
    console.user = Q(options.GetString(Name::CorvaneUsername));
    console.password = Q(options.GetString(Name::CorvanePassword));
    console.validateCertificate = !options.IsSet(Name::CorvaneValidateRemoteCertificate)
        || options.GetBool(Name::CorvaneValidateRemoteCertificate);
    return console;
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

    deviceManager->SetRaidControllers(&raidControllers);
    RegisterDeviceCallbacks();

    DeviceManager::Settings filters;
    filters.IgnoreUsbBootDrives = options.GetBool("ignore-usb-boot-drives");
    filters.IgnoreUsbDrives = options.GetBool("ignore-usb-drives");
    filters.IgnoreWindowsDrives = options.GetBool("ignore-windows-drives");
    filters.OnlyUsbDrives = options.GetBool("only-usb-drives");
    filters.AllowNonTaggedRemovables = options.GetBool("allow-non-tagged-removables-to-be-erased");
    filters.IgnoreDcoSize = options.GetBool("ignore-dco-size");
    filters.IgnoreAmaxSize = options.GetBool("ignore-amax-size");
    filters.RemovableDeviceTagName = options.GetString("removable-device-tag-name");
    filters.IgnoreDevices = options.GetString("ignore-devices");
    filters.LimitScan = options.GetString("limit-scan");
    deviceManager->SetSettings(filters);

    rememberedRemovableTarget.clear();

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

    sessionPollTimer = new QTimer(this);
    sessionPollTimer->setObjectName(QStringLiteral("sessionPollTimer"));
    connect(sessionPollTimer, &QTimer::timeout, &sessionWorker, &CommunicationSessionWorker::onGetSessionRequest);
    sessionPollTimer->setInterval(sessionWorker.GetPollingFrequency() * 1000);
    sessionPollTimer->start();

    progressPollTimer = new QTimer(this);
    progressPollTimer->setInterval(1000);
    connect(progressPollTimer, &QTimer::timeout, this, &Controller::OnPollForDeviceOperationProgress);
    progressPollTimer->start();

    if (options.IsSet(Name::WsUpdateSeconds) && options.GetInt(Name::WsUpdateSeconds) > 0) {
        webSocketUpdateSeconds = static_cast<std::uint32_t>(options.GetInt(Name::WsUpdateSeconds));
    }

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

Controller::~Controller()
{
    if (services.unmountImagingShares) {
        services.unmountImagingShares();
    }
    Shutdown();
    // The probes call back into the maps and the operation manager: they end first.
    deviceManager.reset();
}

// --- Device-manager callbacks ------------------------------------------------------------

void Controller::RegisterDeviceCallbacks()
{
    deviceManager->ScanActivityCallbacks.Connect([this](std::uint64_t running) {
        OnScanState(running);
    });
    deviceManager->DeviceCreatedCallbacks.Connect([this](device_ptr_t device) {
        OnDeviceCreated(device);
    });
    deviceManager->RegisterDeviceAddedCallback([this](device_ptr_t device) {
        OnDeviceAdded(device);
    });
    deviceManager->RegisterDeviceUpdatedCallback([this](device_ptr_t device) {
        OnDeviceUpdated(device);
    });
    deviceManager->RegisterDeviceRemovedCallback([this](device_key_t uuid) {
        OnDeviceRemoved(uuid);
    });
    // The inventory's disk list follows the device registry.
    deviceManager->RegisterDeviceAddedCallback([this](device_ptr_t device) {
        if (device)
            inventory.AddDisk(device->GetStorageDevice());
    });
    deviceManager->RegisterDeviceUpdatedCallback([this](device_ptr_t device) {
        if (device)
            inventory.UpdateDisk(device->GetStorageDevice());
    });
    deviceManager->RegisterDeviceRemovedCallback([this](device_key_t uuid) {
        inventory.RemoveDisk(uuid);
    });
}

void Controller::OnScanState(std::uint64_t runningScans)
{
    if (runningScans > 0) {
        emit DeviceScanningStarted();
        return;
    }
    emit DeviceScanningFinished();
    initialScanFinished = true;
    int erasable = 0;
    {
        QReadLocker guard(&devicesLock);
        for (const auto& [uuid, device] : devices) {
            erasable += device->GetStorageDevice().AllowWiping ? 1 : 0;
        }
    }
    if (erasable == 0) {
        emit NoDevicesFound();
        // The timer belongs to the main thread.
        QMetaObject::invokeMethod(
            this,
            [this] {
                StartAutoExitTimer();
            },
            Qt::QueuedConnection);
    }
}

void Controller::OnDeviceCreated(const device_ptr_t& device)
{
    if (!device) {
        return;
    }
    {
        QWriteLocker guard(&devicesLock);
        devices.emplace(device->GetUuid(), device);
    }
    if (device->GetStorageDevice().Removable) {
        emit RemovablesUpdated();
    }
}

void Controller::OnDeviceAdded(const device_ptr_t& device)
{
    if (device && device->GetStorageDevice().AllowWiping) {
        emit DeviceAdded(device);
    }
}

void Controller::OnDeviceUpdated(const device_ptr_t& device)
{
    if (!device || !device->GetStorageDevice().AllowWiping) {
        return;
    }
    emit DeviceUpdated(device);
    if (GetOperatingMode() == "volume" && !deviceOperationManager.HasOperation(device->GetUuid())
        && IsDiskSelected(device->GetPath())) {
        emit StartOperation(device->GetUuid());
    }
}

void Controller::OnDeviceRemoved(const device_key_t& uuid)
{
    bool found = false;
    bool removable = false;
    bool allowWiping = false;
    {
        QWriteLocker guard(&devicesLock);
        const auto it = devices.find(uuid);
        if (it != devices.end()) {
            found = true;
            removable = it->second->GetStorageDevice().Removable;
            allowWiping = it->second->GetStorageDevice().AllowWiping;
            devices.erase(it);
        }
    }
    if (!found) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(operationsLock);
        deviceOperationManager.Cancel(uuid, CancelSource::DeviceRemoved);
    }
    if (allowWiping) {
        emit DeviceRemoved(uuid);
    }
    if (removable) {
        emit RemovablesUpdated();
    }
}

std::map<std::string, device_ptr_t> Controller::GetDevices() const
{
    QReadLocker guard(&devicesLock);
    return devices;
}

std::vector<device_ptr_t> Controller::GetRemovableDevices()
{
    return deviceManager->GetRemovableDevices(deviceOperationManager.GetActiveDeviceIds());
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
    const bool validate = !options.IsSet(Name::CorvaneValidateRemoteCertificate)
        || options.GetBool(Name::CorvaneValidateRemoteCertificate);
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
        std::lock_guard<std::mutex> guard(modeLock);
        operatingMode = options.GetString(Name::OperatingMode);
        automaticMode
            = options.IsZkpRoutingConfigured() || Common::Utils::String::EqualsIgnoreCase(operatingMode, "auto");
    }

    sessionWorker.SetConsoleSettings(ConsoleSettingsFrom(options));
    if (options.IsSet("corvane-usage-statistics-override-url")) {
        sessionWorker.SetUsageStatisticsUrl(Q(options.GetString("corvane-usage-statistics-override-url")));
    }

    initialized = true;
    StartHardwareGather();
    StartRaidDiscovery();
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
        hardwareInfoGathered = true;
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

void Controller::StartRaidDiscovery()
{
    if (options.IsSet("raid-skip") && options.GetBool("raid-skip")) {
        raidDiscoveryFinished = true;
        return;
    }
    qCInfo(lcController) << "StartRaidDiscovery()";
    StartTask([this] {
        services.loadRaidControllers(raidControllers);
        WalkRaidControllers();
        raidDiscoveryFinished = true;
    });
}

void Controller::WalkRaidControllers()
{
    const auto flag = [this](const char* name) {
        return options.IsSet(name) && options.GetBool(name);
    };
    const bool toRaidMode = flag("raid-set-to-raid-mode");
    const bool automatic = flag("raid-auto");
    const auto powerAsAsked = [](bool reboot, bool shutdown) {
        if (shutdown) {
            Common::Platform::Shutdown();
        }
        if (reboot) {
            Common::Platform::Reboot();
        }
    };
    std::vector<Raid::PhysicalDrive> problems;
    for (const auto& backEnd : raidControllers.GetLoadedControllers()) {
        const QString name = Q(backEnd->GetName());
        qCDebug(lcController).noquote() << "Checking controller for current configuration..." << name;
        if (toRaidMode) {
            bool reboot = false;
            bool shutdown = false;
            if (!backEnd->SetRaidMode(reboot, shutdown)) {
                continue;
            }
            powerAsAsked(reboot, shutdown);
            break;
        }
        std::string message;
        if (backEnd->RequiresHbaMode(message)) {
            qCDebug(lcController).noquote() << "Controller card needs configuration" << name << Q(message);
            bool yes = true;
            if (!automatic) {
                yes = false;
                emit PromptForRaidControllerConfiguration(Q(message), yes);
            }
            bool reboot = false;
            bool shutdown = false;
            if (yes && backEnd->SetHbaMode(reboot, shutdown)) {
                qCDebug(lcController).noquote() << "Controller card reconfigured as HBA" << name;
                powerAsAsked(reboot, shutdown);
                break;
            }
        }
        std::string reason;
        if (backEnd->RequiresConfiguration(reason)) {
            qCDebug(lcController).noquote() << "Controller needs configuration" << name << "reason" << Q(reason);
            bool yes = true;
            if (!automatic) {
                yes = false;
                emit PromptForRaidConfiguration(Q(reason), yes);
            }
            if (yes) {
                if (!backEnd->Reconfigure(reason)) {
                    qCDebug(lcController).noquote() << "Controller reconfiguration failed" << name << Q(reason);
                    emit ReportRaidConfigurationError(Q(reason));
                } else if (backEnd->RequiresConfiguration(reason)) {
                    qCDebug(lcController).noquote()
                        << "After successful reconfiguration, device still appears to require configuration." << name
                        << Q(reason);
                    emit ReportRaidConfigurationError(Q(reason));
                } else {
                    qCDebug(lcController).noquote() << "Reconfiguration appears to be successful" << name;
                }
            }
        }
        if (backEnd->HasProblemDrives()) {
            const auto drives = backEnd->GetProblemDrives();
            problems.insert(problems.end(), drives.begin(), drives.end());
        }
        backEnd->CleanRecordTexts();
    }
    for (const auto& drive : problems) {
        QString text;
        const auto piece = [&text](const QString& pattern, const std::string& value) {
            if (!value.empty()) {
                text += pattern.arg(text.isEmpty() ? QString() : QStringLiteral(", "), Q(value));
            }
        };
        if (!drive.Port.empty()) {
            text = tr("Port: %1").arg(Q(drive.Port));
        }
        piece(tr("%1Channel: %2"), drive.Channel);
        piece(tr("%1Enclosure: %2"), drive.Enclosure);
        piece(tr("%1Slot: %2"), drive.Slot);
        piece(tr("%1Serial: %2"), drive.Serial);
        text += tr("\nReason: %1").arg(Q(drive.Message));
        emit ReportProblematicRaidDevice(text);
    }
    if (toRaidMode) {
        // The program ends on its main thread, after Shutdown, not from this task.
        qCInfo(lcController) << "Controllers were set back to RAID mode; the program ends with code 3";
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit ExitRequested(3);
            },
            Qt::QueuedConnection);
    }
}

bool Controller::IsDiskSelected(const std::string& devicePath) const
{
    const std::string disk = options.GetString(Name::Disk);
    if (disk.empty() || disk == "all" || disk == "-1") {
        return true;
    }
    for (const auto& part : Common::Utils::String::Split(disk, ',')) {
        if (part == devicePath) {
            return true;
        }
    }
    return false;
}

std::string Controller::GetOperatingMode() const
{
    std::lock_guard<std::mutex> guard(modeLock);
    return operatingMode;
}

void Controller::SetActiveWorkflow(std::string kind)
{
    {
        std::lock_guard<std::mutex> guard(modeLock);
        activeWorkflow = kind;
    }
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
    if (!hardwareInfoGathered || !initialScanFinished || !raidDiscoveryFinished) {
        return;
    }
    if (!webSocketsConnected.exchange(true)) {
        ConnectWebSockets();
    }
    if (ready.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(readyCheckTimer, "stop", Qt::BlockingQueuedConnection);
    TryConsoleTime();
    SendSystemDescription();
}

void Controller::ConnectWebSockets()
{
    Common::DataStructs::ConnectionStartup hello;
    hello.Product = "Corvane Quillmere";
    hello.ProductVersion = QM_PRODUCT_VERSION;
    hello.ProductBuildDate = Common::Utils::System::BuildDate();
    hello.Hardware.Computer = inventory.GetComputer();
    QStringList urls;
    for (const auto& url : StringList(options, Name::WsProgress)) {
        urls.append(Q(url));
    }
    emit webSocketClientManager.ConnectClients(urls, hello);
}

void Controller::TryConsoleTime()
{
    CorvaneManagementConsole& console = *services.console;
    const bool validate = !options.IsSet(Name::CorvaneValidateRemoteCertificate)
        || options.GetBool(Name::CorvaneValidateRemoteCertificate);
    console.SetUrl(Q(options.GetString(Name::CorvaneUrl)));
    console.SetCredentials(Q(options.GetString(Name::CorvaneUsername)), Q(options.GetString(Name::CorvanePassword)));
    console.SetValidateRemoteCertificate(validate);
    const QDateTime consoleTime = console.GetTime();
    if (!consoleTime.isValid()) {
        return;
    }
    // A time that an unverified peer could have made up never sets the clock.
    if (!console.GetUrl().startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || !validate) {
        qCWarning(lcController) << "The management console's time was not obtained over a verified secure connection;"
                                   " the clock is left alone";
        return;
    }
    clockVerified = true;
    if (!Common::Utils::System::IsWinPE()) {
        return;
    }
    const QDateTime local = LocalNow();
    if (consoleTime.toSecsSinceEpoch() == local.toSecsSinceEpoch()) {
        return;
    }
    const QString text = consoleTime.toTimeZone(local.timeZone()).toString(Common::DateTimeTextFormat);
    if (!Common::Platform::SetDateTime(text)) {
        emit ChangeTimeError();
    }
}

void Controller::SendSystemDescription()
{
    sessionWorker.AddStatisticMessages(
        UsageStatistics::SystemDescription(options, UsageStatistics::CurrentSystemFacts()));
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
    shuttingDown = true;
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
    RemoveTemporaryFiles();
}

void Controller::StartTask(std::function<void()> task)
{
    if (shuttingDown) {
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

// --- Prompts and workflow services ----------------------------------------------------------

bool Controller::PromptOnMainThread(const char* prompt) const
{
    if (QThread::currentThread() != thread()) {
        return false;
    }
    qCWarning(lcController) << prompt << "was asked on the Controller's thread; its answer could never arrive";
    return true;
}

void Controller::LockedPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> fields)
{
    if (PromptOnMainThread("LockedPromptForUserFields")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    emit PromptForUserFields(fields);
}

void Controller::LockedPromptCustomFieldEditor(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs, int columns,
                                               bool allowAdd)
{
    if (PromptOnMainThread("LockedPromptCustomFieldEditor")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    emit PromptCustomFieldEditor(jobs, columns, allowAdd);
}

void Controller::LockedPromptForPSID(std::string serial, std::string& response)
{
    if (PromptOnMainThread("LockedPromptForPSID")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    emit PromptForPSID(serial, response);
}

void Controller::LockedMessageUser(QString type, QString header, QString message, int dismissSeconds)
{
    if (PromptOnMainThread("LockedMessageUser")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    emit MessageUser(type, header, message, dismissSeconds);
}

void Controller::LockedQuestionUser(QString header, QString prompt, bool& response)
{
    if (PromptOnMainThread("LockedQuestionUser")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    emit QuestionUser(header, prompt, response);
}

void Controller::LockedPromptForImageName(std::string& response)
{
    if (PromptOnMainThread("LockedPromptForImageName")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    // Listing may mount a share; other prompts wait meanwhile.
    const auto text = [this](const char* name) {
        return options.IsSet(name) ? options.GetString(name) : std::string();
    };
    const auto images = GetListOfAvailableImages(text(Name::TovImagesPath), text(Name::TovImagesShareUser),
                                                 text(Name::TovImagesSharePassword));
    emit PromptForImageName(images, response);
}

void Controller::PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields)
{
    if (!fields.empty()) {
        sessionWorker.UpdateCustomFields(fields);
    }
    // Also for an empty list: the console hears the stored fields again.
    if (sessionEstablished) {
        sessionWorker.SendSessionMessage(SessionMessages::CreateCustomFieldsMessage(
            sessionWorker.GetConsoleUrl(), sessionWorker.GetCustomFields(), false));
    }
}

QTimeZone Controller::GetReportTimeZone() const
{
    const QString offset = Q(options.IsSet("report-utc-offset") ? options.GetString("report-utc-offset") : "-08:00");
    const int sign = offset.startsWith(QLatin1Char('-')) ? -1 : 1;
    const int hours = offset.mid(1, 2).toInt();
    const int minutes = offset.mid(4, 2).toInt();
    return QTimeZone(sign * (hours * 3600 + minutes * 60));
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
    testingSessionRunning = true;
    emit TestingSessionStarted(sessionUuid, sessionOptions);
}

// --- Slots of later work ---------------------------------------------------------------------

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
    std::vector<std::string> pending;
    {
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        for (const auto& [uuid, reporting] : reportingOperations) {
            if (reporting.state == Common::DataStructs::ErrorCode::Pending) {
                pending.push_back(uuid);
            }
        }
    }
    // Reports not saved yet take the changed settings; saved ones keep what they were saved under.
    for (const auto& uuid : pending) {
        RegenerateStoredReport(uuid, Options(options));
    }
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
        StoreStartedReport(StartErasure(uuids, true));
    });
}
void Controller::StoreStartedReport(const Reporting::ReportingOperation& reporting)
{
    if (reporting.uuid.empty() || reporting.state == Common::DataStructs::ErrorCode::Unknown) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        reportingOperations[reporting.uuid] = reporting;
    }
    QMutexLocker guard(&pendingReportsMutex);
    pendingReportingOperations.append(reporting);
}
void Controller::OnStartReimaging(Options given)
{
    StartTask([this, given] {
        StoreStartedReport(StartReimaging(given, true));
    });
}
void Controller::OnStartHardwareTestingSession(std::optional<Options> given)
{
    StartTask([this, given] {
        const Options used = given ? *given : options;
        const Reporting::ReportingOperation reporting = CreateTestingSessionOperation(used, true);
        if (reporting.uuid.empty() || reporting.state == Common::DataStructs::ErrorCode::Unknown) {
            return;
        }
        {
            QMutexLocker guard(&pendingReportsMutex);
            pendingReportingOperations.append(reporting);
        }
        testingSessionRunning = true;
        emit TestingSessionStarted(reporting.uuid, used);
    });
}
void Controller::OnTestingSessionFinished(std::string sessionUuid,
                                          std::vector<Common::DataStructs::TestResultInfo> results)
{
    testingSessionRunning = false;
    StartTask([this, sessionUuid, results] {
        const bool allSkipped = std::all_of(results.begin(), results.end(), [](const auto& result) {
            return result.Result == 2;
        });
        const bool failures = std::any_of(results.begin(), results.end(), [](const auto& result) {
            return result.Result == 1;
        });
        const auto statistics = UsageStatistics::Diagnostics(results);
        if (!statistics.isEmpty()) {
            sessionWorker.AddStatisticMessages(statistics);
        }
        const std::string now = Common::Utils::Time::ToIsoDateTime(QDateTime::currentSecsSinceEpoch());
        Reporting::ReportingOperation reporting;
        {
            std::lock_guard<std::mutex> guard(reportingOperationsLock);
            Reporting::ReportingOperation& stored = reportingOperations[sessionUuid];
            for (const auto& job : stored.report.Jobs) {
                for (const auto& operation : job ? job->Operations : decltype(job->Operations) {}) {
                    if (!operation) {
                        continue;
                    }
                    operation->Result = allSkipped ? 3 : failures ? 5 : 2;
                    if (failures) {
                        operation->FailureReason
                            = tr("Hardware Diagnostics have failed due to one or more failed tests").toStdString();
                    }
                    operation->EndTime = now;
                    if (!operation->HardwareTestOperation) {
                        operation->HardwareTestOperation
                            = std::make_shared<Common::DataStructs::HardwareTestOperation>();
                    }
                    auto& kept = operation->HardwareTestOperation->Results;
                    kept.insert(kept.end(), results.begin(), results.end());
                }
            }
            reporting = stored;
        }
        emit TestingSessionFinished(reporting);
    });
}
void Controller::OnCancelDeviceOperation(device_key_t uuid)
{
    std::lock_guard<std::mutex> guard(operationsLock);
    deviceOperationManager.Cancel(uuid, CancelSource::User);
}
void Controller::OnCancelAllDeviceOperations(std::vector<device_key_t> uuids)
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
void Controller::OnPollForDeviceOperationProgress()
{
    bool anyOperation = false;
    {
        std::lock_guard<std::mutex> guard(operationsLock);
        anyOperation = !operations.empty();
    }
    if (anyOperation) {
        const auto snapshots = deviceOperationManager.GetAllProgress();
        sessionWorker.UpdateProgress(snapshots);
        emit UpdateProgress(snapshots);
        if (pollCount % webSocketUpdateSeconds == 0) {
            webSocketClientManager.SendWipeProgress(snapshots);
        }
        for (const auto& snapshot : snapshots) {
            if (snapshot.IsFinished()) {
                FinishOperation(snapshot);
            }
        }
        std::lock_guard<std::mutex> guard(operationsLock);
        if (operations.empty()) {
            statusChanged = true;
        }
    }
    // Reports whose operations all have results go on to report generation.
    QList<Reporting::ReportingOperation> completed;
    {
        QMutexLocker guard(&pendingReportsMutex);
        for (int i = pendingReportingOperations.size() - 1; i >= 0; --i) {
            if (pendingReportingOperations[i].IsComplete()) {
                completed.prepend(pendingReportingOperations[i]);
                pendingReportingOperations.removeAt(i);
            }
        }
    }
    for (auto& reporting : completed) {
        for (auto& disk : reporting.report.Hardware.StorageDevices) {
            inventory.FindStorageDevice(disk.UUID, disk);
        }
        {
            std::lock_guard<std::mutex> rewrite(reportRewriteLock);
            std::lock_guard<std::mutex> guard(reportingOperationsLock);
            auto& stored = reportingOperations[reporting.uuid].report.Hardware.StorageDevices;
            // The inventory's fresh entries lack what a workflow added to its drives
            // meanwhile; the report keeps it.
            for (auto& disk : reporting.report.Hardware.StorageDevices) {
                const auto kept = std::find_if(stored.begin(), stored.end(), [&disk](const auto& entry) {
                    return entry.UUID == disk.UUID;
                });
                if (kept == stored.end()) {
                    continue;
                }
                if (!disk.Workflow) {
                    disk.Workflow = kept->Workflow;
                }
                if (disk.EntityInformation.empty()) {
                    disk.EntityInformation = kept->EntityInformation;
                }
            }
            stored = reporting.report.Hardware.StorageDevices;
        }
        webSocketClientManager.SendJobsComplete(reporting.report);
        emit StartReportingOperation(reporting.uuid);
    }
    ++pollCount;
}

std::string Controller::ComputerUuid() const
{
    return inventory.GetComputer().UUID;
}

void Controller::QueueOperationEnd(std::int32_t type, const std::shared_ptr<Common::DataStructs::Operation>& operation)
{
    if (!operation) {
        return;
    }
    if (const auto message = UsageStatistics::OperationEnd(type, operation->Result)) {
        sessionWorker.AddStatisticMessage(*message);
    }
}

void Controller::FinishOperation(const Common::DataStructs::WipeProgress& snapshot)
{
    using Common::DataStructs::OperationType;
    const auto type = static_cast<OperationType>(snapshot.Type);
    const bool wholeComputer = type == OperationType::Reimage || type == OperationType::Capture;
    const bool device = type == OperationType::Wipe || type == OperationType::Verify || type == OperationType::SelfTest;
    if (!wholeComputer && !device) {
        return;
    }
    const std::string key = wholeComputer ? ComputerUuid() : snapshot.StorageDeviceUUID;
    std::shared_ptr<Common::DataStructs::Operation> operation;
    {
        std::lock_guard<std::mutex> guard(operationsLock);
        const auto found = operations.find(key);
        if (found != operations.end()) {
            operation = found->second;
            operations.erase(found);
            ++unpublishedEnds;
        }
    }
    if (operation) {
        emit DeviceOperationFinished(*operation);
        webSocketClientManager.SendOperationResults(operation);
        std::lock_guard<std::mutex> guard(operationsLock);
        --unpublishedEnds;
    }
    const std::vector<device_key_t> keys { key };
    if (wholeComputer) {
        QueueOperationEnd(snapshot.Type, operation);
        emit EnableWipeableDevices(true, keys);
        emit EnableVerifiableDevices(true, keys);
    } else if (type == OperationType::Verify) {
        emit EnableWipeableDevices(true, keys);
        IDeviceOperation::ByteDistribution counters {};
        deviceOperationManager.GetByteDistributionStats(key, counters);
        if (std::any_of(counters.begin(), counters.end(), [](std::uint64_t count) {
                return count != 0;
            })) {
            std::array<std::uint64_t, 256> stats {};
            std::copy(counters.begin(), counters.end(), stats.begin());
            emit ByteDistributionStats(key, stats);
        }
        QueueOperationEnd(snapshot.Type, operation);
    } else {
        QueueOperationEnd(snapshot.Type, operation);
        emit EnableVerifiableDevices(true, keys);
    }
    if (device) {
        deviceManager->NotifyDeviceUpdatedByUuid(key);
    }
    std::lock_guard<std::mutex> guard(operationsLock);
    deviceOperationManager.RemoveOperation(key);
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
    statusChanged = true;
}
void Controller::OnTestCmcCommunication(QString url, QString user, QString password, bool validate)
{
    // A client of its own: the settings under test are not the session's.
    StartTask([this, url, user, password, validate] {
        CorvaneManagementConsole console;
        console.SetUrl(url);
        console.SetCredentials(user, password);
        console.SetValidateRemoteCertificate(validate);
        const Common::DataStructs::ConsoleResult result = console.TestConnection();
        Common::DataStructs::StatusMessage answer;
        answer.Success = result == Common::DataStructs::ConsoleSuccess;
        answer.Message = answer.Success
            ? tr("A test connection to '%1' was established successfully.").arg(url).toStdString()
            : CorvaneManagementConsole::ResultToString(result);
        emit CmcCommunicationTestFinished(answer);
    });
}
void Controller::ReadDataRequest(QString uuid, std::uint64_t sector)
{
    device_ptr_t device;
    {
        QReadLocker guard(&devicesLock);
        const auto found = devices.find(uuid.toStdString());
        if (found != devices.end()) {
            device = found->second;
        }
    }
    if (!device) {
        emit ReadDataRequestFinshed({});
        return;
    }
    // The task holds its own reference: a drive removed meanwhile lives until the read ends.
    StartTask([this, device, sector] {
        const std::uint32_t size = device->GetLogicalSectorSize();
        AlignedBuffer buffer;
        if (size == 0 || sector >= device->GetSectorCount() || !buffer.Resize(size)) {
            emit ReadDataRequestFinshed({});
            return;
        }
        buffer.SetFirstSector(sector);
        buffer.SetSectorCount(1);
        if (device->Read(buffer) != Common::DataStructs::ErrorCode::Success) {
            emit ReadDataRequestFinshed({});
            return;
        }
        QByteArray data(static_cast<qsizetype>(size), '\0');
        std::memcpy(data.data(), buffer.Data(), std::min<std::uint32_t>(size, buffer.Size()));
        emit ReadDataRequestFinshed(data);
    });
}
void Controller::OnCreateInventory()
{
    StartTask([this] {
        const Reporting::ReportingOperation reporting = CreateInventoryOperation(options, true, true);
        if (!reporting.uuid.empty() && reporting.state != Common::DataStructs::ErrorCode::Unknown) {
            emit StartReportingOperation(reporting.uuid);
        }
    });
}
void Controller::OnSendIssueReport(QString description)
{
    StartTask([this, description] {
        if (!options.IsManagementConsoleConfigured()) {
            emit IssueReportSaved(false,
                                  tr("A connection to the Corvane Management Portal hasn't been configured, "
                                     "therefore an issue report cannot be sent!"));
            return;
        }
        Reporting::ReportingOperation reporting = NewReport(inventory, options, false, 0, false);
        Reporting::DestinationInfo portal;
        portal.uuid = Common::Utils::Uuid::CreateUpper();
        portal.type = Reporting::DestinationType::ManagementConsole;
        portal.target = Q(options.GetString(Name::CorvaneUrl));
        reporting.destinations.append(portal);
        const auto result = CreateIssueReport(reporting, description, {}, false);
        emit IssueReportSaved(result.Success, Q(result.Message));
    });
}
void Controller::OnSaveIssueReport(QString targetUuid, QString filename, QString description, bool overwrite)
{
    StartTask([this, targetUuid, filename, description, overwrite] {
        const auto candidates = GetRemovableDevices();
        const bool known = std::any_of(candidates.begin(), candidates.end(), [&](const device_ptr_t& device) {
            return device && Q(device->GetUuid()) == targetUuid;
        });
        if (!known) {
            emit IssueReportSaved(false, tr("Unable to find the target removable device."));
            return;
        }
        Reporting::ReportingOperation reporting = NewReport(inventory, options, false, 0, false);
        Reporting::DestinationInfo removable;
        removable.uuid = Common::Utils::Uuid::CreateUpper();
        removable.type = Reporting::DestinationType::RemovableDevice;
        removable.removableTarget = targetUuid;
        reporting.destinations.append(removable);
        const auto result = CreateIssueReport(reporting, description, filename, overwrite);
        emit IssueReportSaved(result.Success, Q(result.Message));
    });
}
void Controller::OnSaveReport(std::string reportUuid)
{
    StartTask([this, reportUuid] {
        SaveStoredReport(reportUuid);
    });
}
void Controller::OnRetrySaveReport(std::string reportUuid, QString destinationUuid)
{
    StartTask([this, reportUuid, destinationUuid] {
        RetryStoredReport(reportUuid, destinationUuid);
    });
}
void Controller::OnTestReportingDestination(Reporting::ReportingCredentials credentials)
{
    StartTask([this, credentials] {
        Common::DataStructs::StatusMessageList results;
        // Only a network share has a test; every other kind answers an empty list.
        if (credentials.type == static_cast<int>(Reporting::DestinationType::NetworkShare)) {
            std::string failure;
            Common::DataStructs::StatusMessage result;
            if (!Guarded(
                    "Testing the network share",
                    [&] {
                        Reporting::Destinations::SambaDestination share(credentials);
                        result = share.Test();
                    },
                    failure)) {
                result = { false, failure };
            }
            results.push_back(result);
        }
        emit ReportingDestinationTestFinished(results);
    });
}
void Controller::OnUpdateReportingOptions(std::string uuid, Options replaced)
{
    RegenerateStoredReport(uuid, replaced);
}
void Controller::OnUpdateReport(std::string uuid)
{
    RegenerateStoredReport(uuid, std::nullopt);
}
void Controller::OnCheckPendingReportsAndOperations(int& pendingReports, int& pendingOperations, bool& anyFailed)
{
    {
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        for (const auto& [uuid, reporting] : reportingOperations) {
            if (reporting.state != Common::DataStructs::ErrorCode::Success
                && reporting.options.IsAnyReportOutputConfigured()) {
                ++pendingReports;
            }
            for (const auto& job : reporting.report.Jobs) {
                for (const auto& operation : job ? job->Operations : decltype(job->Operations) {}) {
                    if (!anyFailed && operation && operation->Result != 2) {
                        anyFailed = true;
                    }
                }
            }
        }
    }
    std::lock_guard<std::mutex> guard(operationsLock);
    pendingOperations = static_cast<int>(operations.size()) + unpublishedEnds + (testingSessionRunning ? 1 : 0);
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
    const std::int64_t computer = inventory.GetComputer().EntityId;
    std::vector<Common::DataStructs::UserField> global = options.GetGlobalUserFields();
    for (auto& field : global) {
        field.EntityId = static_cast<std::int32_t>(computer);
    }
    sessionWorker.SetCustomFields(computer, global);
    {
        QReadLocker guard(&devicesLock);
        for (const auto& [uuid, device] : devices) {
            const Common::DataStructs::StorageDevice record = device->GetStorageDevice();
            if (!record.AllowWiping) {
                continue;
            }
            std::vector<Common::DataStructs::UserField> perDevice = options.GetPerDeviceUserFields();
            for (auto& field : perDevice) {
                field.EntityId = record.EntityId;
            }
            sessionWorker.SetCustomFields(record.EntityId, perDevice);
        }
    }
    if (workflowReady) {
        mainWorkflow->UpdateCustomFields(options);
    }
    if (sessionEstablished) {
        sessionWorker.SendSessionMessage(SessionMessages::CreateCustomFieldsMessage(
            sessionWorker.GetConsoleUrl(), sessionWorker.GetCustomFields(), false));
    }
}
void Controller::onShutdownRequested(bool force, bool restart)
{
    StartTask([this, force, restart] {
        int pendingReports = 0;
        int pendingOperations = 0;
        bool anyFailed = false;
        OnCheckPendingReportsAndOperations(pendingReports, pendingOperations, anyFailed);
        const bool accepted = force || (pendingReports == 0 && pendingOperations == 0);
        sessionWorker.SendSessionMessage(
            SessionMessages::CreateShutdownMessage(sessionWorker.GetConsoleUrl(), accepted));
        if (!accepted) {
            return;
        }
        if (restart) {
            Common::Platform::Reboot();
        } else {
            Common::Platform::Shutdown();
        }
    });
}
void Controller::onErasureRequested(QMap<std::uint64_t, Options> entityIds)
{
    StartTask([this, entityIds] {
        int status = 0;
        std::vector<device_key_t> uuids;
        std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> request;
        if (mainWorkflow->IsRunning()) {
            status = 3;
        } else {
            for (auto it = entityIds.constBegin(); it != entityIds.constEnd(); ++it) {
                QReadLocker guard(&devicesLock);
                const auto found = std::find_if(devices.begin(), devices.end(), [&](const auto& entry) {
                    // Entity ids count from 1: the worker's 0 for an unreadable id names no drive.
                    const auto entity = static_cast<std::int64_t>(entry.second->GetStorageDevice().EntityId);
                    return entity > 0 && static_cast<std::uint64_t>(entity) == it.key();
                });
                if (found == devices.end()) {
                    status = 2;
                    continue;
                }
                uuids.push_back(found->first);
                request.emplace_back(found->second->GetStorageDevice(), it.value());
            }
        }
        if (status == 0) {
            emit SelectDevicesForOperation(Common::DataStructs::OperationType::Wipe, uuids);
            const Reporting::ReportingOperation reporting = StartErasure(request, true);
            if (reporting.uuid.empty() || reporting.state == Common::DataStructs::ErrorCode::Unknown) {
                status = 1;
            } else {
                StoreStartedReport(reporting);
            }
        }
        const int count = status == 3 ? 0 : static_cast<int>(uuids.size());
        sessionWorker.SendSessionMessage(
            SessionMessages::CreateErasureStartMessage(sessionWorker.GetConsoleUrl(), status, count));
    });
}
void Controller::onOperationActionRequested(QString action, QMap<std::uint64_t, bool> entityIds)
{
    StartTask([this, action, entityIds]() mutable {
        std::vector<device_key_t> found;
        for (auto it = entityIds.begin(); it != entityIds.end(); ++it) {
            QReadLocker guard(&devicesLock);
            const auto device = std::find_if(devices.begin(), devices.end(), [&](const auto& entry) {
                const auto entity = static_cast<std::int64_t>(entry.second->GetStorageDevice().EntityId);
                return entity > 0 && static_cast<std::uint64_t>(entity) == it.key();
            });
            if (device != devices.end()) {
                found.push_back(device->first);
                it.value() = true;
            }
        }
        // Consoles write the action in any case; the answer repeats it as received.
        if (action.compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0) {
            std::lock_guard<std::mutex> guard(operationsLock);
            // Everything only for an empty request: ids without a device cancel nothing.
            if (entityIds.isEmpty()) {
                deviceOperationManager.CancelAll(CancelSource::User);
            } else {
                for (const auto& uuid : found) {
                    deviceOperationManager.Cancel(uuid, CancelSource::User);
                }
            }
        } else if (action.compare(QLatin1String("pause"), Qt::CaseInsensitive) != 0
                   && action.compare(QLatin1String("resume"), Qt::CaseInsensitive) != 0) {
            qCInfo(lcController).noquote() << "Unsupported operation action requested:" << action;
            return;
        }
        sessionWorker.SendSessionMessage(
            SessionMessages::CreateActionsMessage(sessionWorker.GetConsoleUrl(), action, entityIds));
    });
}
void Controller::onWorkflowRequested(std::uint32_t id)
{
    StartTask([this, id] {
        bool run = false;
        if (!mainWorkflow->IsRunning()) {
            // Built on the main thread while this task waits.
            emit mainWorkflow->BuildById(id);
            // A workflow that could not be fetched is not found; one that could not be parsed has an error.
            if (!mainWorkflow->HasError() && !mainWorkflow->IsNotFound()) {
                workflowReady = true;
                run = true;
            }
        }
        const QString answer
            = SessionMessages::CreateExecuteWorkflowMessage(sessionWorker.GetConsoleUrl(), mainWorkflow->GetSnapshot());
        if (run) {
            mainWorkflow->SetState(Workflows::MainWorkflow::PendingStart);
            RunWorkflow();
        }
        sessionWorker.SendSessionMessage(answer);
    });
}
void Controller::onReportsRequested()
{
    StartTask([this] {
        const auto stored = GetReportingOperations();
        if (stored.empty()) {
            SendInventoryReport();
            return;
        }
        for (const auto& [uuid, entry] : stored) {
            // The console gets each report once more; the stored entries stay as they are.
            Reporting::DestinationInfo portal;
            portal.uuid = Common::Utils::Uuid::CreateUpper();
            portal.type = Reporting::DestinationType::ManagementConsole;
            portal.target = Q(entry.options.GetString(Name::CorvaneUrl));
            sessionWorker.AddStatisticMessages({
                StatisticMessage(StatisticMessage::Configuration, QStringLiteral("report_to_cmc"),
                                 QStringLiteral("true"), false),
                StatisticMessage(StatisticMessage::Configuration, QString::fromLatin1(Name::ReportFileTypes),
                                 QStringLiteral("x"), false),
            });
            SaveReportToDestination(portal, entry.report, {}, entry.options);
            const bool failed = std::any_of(portal.results.begin(), portal.results.end(), [](const auto& result) {
                return !result.Success;
            });
            sessionWorker.AddStatisticMessage(
                StatisticMessage(StatisticMessage::Operation, QStringLiteral("reporting_success"),
                                 failed ? QStringLiteral("false") : QStringLiteral("true"), false));
        }
    });
}
void Controller::onIssueReportRequested(QString comment)
{
    OnSendIssueReport(comment);
}
void Controller::onCustomFieldsUpdateRequested(std::vector<Common::DataStructs::UserField> newFields)
{
    std::vector<Common::DataStructs::UserField> accepted;
    for (const auto& field : newFields) {
        // Only the ten user-field options exist; any other index would make an option nobody reads.
        if (field.Index < 1 || field.Index > 10) {
            qCWarning(lcController) << "Ignoring a console custom field with index" << field.Index;
            continue;
        }
        // A line break or other control character would split the option's line in a saved options file.
        const bool control = std::any_of(field.Value.begin(), field.Value.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
        if (control) {
            qCWarning(lcController) << "Refusing a console value with a control character for custom field"
                                    << field.Index;
            continue;
        }
        const std::string name = "user" + std::to_string(field.Index);
        const std::string current = options.IsSet(name) ? options.GetString(name) : std::string();
        if (current != field.Value) {
            options.SetString(name, field.Value);
        }
        accepted.push_back(field);
    }
    options.LoadUserFields();
    if (workflowReady) {
        mainWorkflow->UpdateCustomFields(options);
    }
    // What was ignored or refused is not kept either, so the answer shows the values in force.
    sessionWorker.UpdateCustomFields(accepted);
    sessionWorker.SendSessionMessage(SessionMessages::CreateCustomFieldsMessage(sessionWorker.GetConsoleUrl(),
                                                                                sessionWorker.GetCustomFields(), true));
}
void Controller::OnStartReportingOperation(std::string reportUuid)
{
    StartAutoExitTimer();
    if (!RegenerateStoredReport(reportUuid, std::nullopt)) {
        return;
    }
    if (GetOperatingMode() != "zkp" && options.GetBool(Name::AutoSaveReports)) {
        OnSaveReport(reportUuid);
    }
}
void Controller::StartAutoExitTimer()
{
    if (!options.GetBool(Name::AutoExit) || autoExitTimer) {
        return;
    }
    autoExitTimer = new QTimer(this);
    autoExitTimer->setInterval(5000);
    connect(autoExitTimer, &QTimer::timeout, this, &Controller::OnCheckForAutoExit);
    autoExitTimer->start();
}

void Controller::OnCheckForAutoExit()
{
    if (!ready || mainWorkflow->IsRunning()) {
        return;
    }
    int pendingReports = 0;
    int pendingOperations = 0;
    bool anyFailed = false;
    OnCheckPendingReportsAndOperations(pendingReports, pendingOperations, anyFailed);
    if (pendingReports != 0 || pendingOperations != 0) {
        return;
    }
    int erasable = 0;
    {
        QReadLocker guard(&devicesLock);
        for (const auto& [uuid, device] : devices) {
            erasable += device->GetStorageDevice().AllowWiping ? 1 : 0;
        }
    }
    const int code = anyFailed ? 1 : erasable == 0 ? 2 : 0;
    qCInfo(lcController) << "Automatic exit with code" << code;
    // No process exit from here: the program's loop ends and Shutdown runs.
    autoExitTimer->stop();
    emit ExitRequested(code);
}
void Controller::OnStartOperation(std::string uuid)
{
    // One waiting check per device: every update before readiness would add another, and
    // each extra one would later start one more empty report.
    if (!waitingStarts.insert(uuid).second) {
        return;
    }
    const int delay = options.IsSet(Name::AutoStartDelay) ? options.GetInt(Name::AutoStartDelay) : 0;
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("autoStartTimer"));
    timer->setInterval(std::max(0, delay) * 1000);
    connect(timer, &QTimer::timeout, this, [this, uuid, timer] {
        if (!ready) {
            return;
        }
        Common::DataStructs::StorageDevice record;
        {
            QReadLocker guard(&devicesLock);
            const auto found = devices.find(uuid);
            if (found != devices.end() && found->second->GetStorageDevice().AllowWiping) {
                record = found->second->GetStorageDevice();
            }
        }
        bool erasure = false;
        {
            std::lock_guard<std::mutex> guard(modeLock);
            erasure = activeWorkflow == "erasure";
        }
        timer->stop();
        timer->deleteLater();
        // The drive stays marked until its start is registered: the preparation's own
        // device updates would otherwise queue a second start, an empty report.
        if (!erasure || shuttingDown) {
            waitingStarts.erase(uuid);
            return;
        }
        const std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> request {
            { record, std::nullopt }
        };
        threadPool.start([this, uuid, request] {
            StoreStartedReport(StartErasure(request, true));
            QMetaObject::invokeMethod(
                this,
                [this, uuid] {
                    waitingStarts.erase(uuid);
                },
                Qt::QueuedConnection);
        });
    });
    timer->start();
}
// --- Network and console session -------------------------------------------------------------

void Controller::OnCheckNetworkStatus()
{
    if (!initialized) {
        return;
    }
    namespace Str = Common::Utils::String;
    const bool inError = automaticMode && (mainWorkflow->HasError() || mainWorkflow->IsNotFound());
    const bool mayBuild = automaticMode && !workflowReady && !inError;
    const bool zkp = Str::EqualsIgnoreCase(GetOperatingMode(), "zkp");
    const bool networkAvailable = !Common::Utils::Network::GetInterfaces(true, true).isEmpty();

    if (networkAvailable) {
        if (mayBuild && !mainWorkflow->IsBuilding()) {
            qCDebug(lcController) << "Attempting to build the provided workflow";
            StartWorkflowBuild();
        }
        if (sessionEstablished) {
            sessionWorker.resetUsageStatisticUploadRetries();
            if (sessionWorker.GetConnectionStatus() != SessionConnection::Connected
                && sessionWorker.GetSessionState() != 3
                && sessionWorker.ProbeConnection() == SessionConnection::Connected) {
                OnReestablishCmcConnection();
            }
        } else if (hardwareInfoGathered && initialScanFinished && options.IsManagementConsoleConfigured()
                   && options.IsSet(Name::CorvaneSessionType)
                   && !Str::EqualsIgnoreCase(options.GetString(Name::CorvaneSessionType), "local")) {
            qCDebug(lcController) << "Attempting to establish the session";
            sessionWorker.SetConsoleSettings(ConsoleSettingsFrom(options));
            emit StartSession();
        }
    } else {
        if (mayBuild && zkp && options.IsSet(Name::ZkpWorkflowPath) && !mainWorkflow->IsBuilding()) {
            qCDebug(lcController) << "Attempting to build the locally provided workflow";
            StartWorkflowBuild();
        }
        if (sessionEstablished && sessionWorker.GetConnectionStatus() == SessionConnection::Connected
            && sessionWorker.GetSessionState() != 3) {
            sessionWorker.resetSession();
        }
    }

    if (!ready || !automaticMode) {
        return;
    }
    if (workflowReady && mainWorkflow->GetState() == Workflows::MainWorkflow::Idle) {
        mainWorkflow->SetState(Workflows::MainWorkflow::PendingStart);
        // A timer rather than a sleep: the front ends, the progress poll and the prompts
        // keep being served while the start waits.
        const int delay = options.IsSet(Name::AutoStartDelay) ? options.GetInt(Name::AutoStartDelay) : 0;
        auto* timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("workflowStartTimer"));
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            timer->deleteLater();
            if (!shuttingDown) {
                RunWorkflow();
            }
        });
        timer->start(std::max(0, delay) * 1000);
    } else if (!workflowErrorShown && inError) {
        workflowErrorShown = true;
        const QString text = mainWorkflow->GetErrorMessage();
        StartTask([this, text] {
            QMutexLocker guard(&promptMutex);
            emit MessageUser(QStringLiteral("error"), tr("Workflow Error Encountered"), text, 0);
        });
    }
}

void Controller::StartWorkflowBuild()
{
    StartTask([this] {
        namespace Str = Common::Utils::String;
        // Compared ignoring case, as the automatic mode itself is: "Auto" runs like "auto".
        const std::string mode = GetOperatingMode();
        if (Str::EqualsIgnoreCase(mode, "auto") && options.IsSet(Name::Workflow)) {
            emit mainWorkflow->BuildStatic(Str::SplitOnChar(options.GetString(Name::Workflow), ','));
        } else if (Str::EqualsIgnoreCase(mode, "zkp")
                   && (options.IsSet(Name::ZkpWorkflow) || options.IsSet(Name::ZkpWorkflowPath)
                       || (options.IsSet(Name::ZkpWorkflowUseDefault)
                           && options.GetBool(Name::ZkpWorkflowUseDefault)))) {
            emit mainWorkflow->Build();
        }
        workflowReady = mainWorkflow->IsValid();
    });
}

void Controller::OnReestablishCmcConnection()
{
    namespace Str = Common::Utils::String;
    if (sessionWorker.GetConnectionStatus() == SessionConnection::Connected && sessionWorker.GetSessionState() == 1) {
        qCDebug(lcController) << "Ending the current session because credentials seemed to have changed";
        sessionWorker.EndSession();
    }
    sessionWorker.SetConsoleSettings(ConsoleSettingsFrom(options));
    const std::string type = options.IsSet(Name::CorvaneSessionType) ? options.GetString(Name::CorvaneSessionType) : "";
    if (!Str::EqualsIgnoreCase(type, "local")) {
        qCDebug(lcController) << "Attempting to reestablish the session";
        emit StartSession();
    }
    if (Str::EqualsIgnoreCase(GetOperatingMode(), "zkp")
        && (options.IsSet(Name::ZkpWorkflow) || options.IsSet(Name::ZkpWorkflowUseDefault)) && !workflowReady
        && (mainWorkflow->HasError() || mainWorkflow->IsNotFound())) {
        qCDebug(lcController) << "Resetting current workflow error state";
        mainWorkflow->ClearErrors();
        workflowErrorShown = false;
    }
}

void Controller::OnStartSession()
{
    if (sessionWorker.IsStartingSession()) {
        return;
    }
    sessionWorker.resetSession();
    if (!sessionWorker.StartSession(options)) {
        return;
    }
    // Started again, too: a session begun after the console ended the last one (which
    // stopped the timer) is polled as well.
    sessionPollTimer->start(sessionWorker.GetPollingFrequency() * 1000);
    if (options.HasUserFields() && !sessionEstablished) {
        const auto perDevice = options.GetPerDeviceUserFields();
        QReadLocker guard(&devicesLock);
        for (const auto& [uuid, device] : devices) {
            const Common::DataStructs::StorageDevice record = device->GetStorageDevice();
            if (!record.AllowWiping || perDevice.empty()) {
                continue;
            }
            auto fields = perDevice;
            for (auto& field : fields) {
                field.EntityId = record.EntityId;
            }
            sessionWorker.UpdateCustomFields(fields);
        }
    }
    sessionEstablished = true;
    qCDebug(lcController) << "Session has been established!";
    if (options.HasUserFields()) {
        sessionWorker.SendSessionMessage(SessionMessages::CreateCustomFieldsMessage(
            sessionWorker.GetConsoleUrl(), sessionWorker.GetCustomFields(), false));
    }
}

void Controller::onEndSession()
{
    sessionWorker.EndSession();
    if (sessionPollTimer->isActive()) {
        sessionPollTimer->stop();
    }
}

void Controller::onStatusUpdateRequest()
{
    bool anyOperation = false;
    {
        std::lock_guard<std::mutex> guard(operationsLock);
        anyOperation = !operations.empty();
    }
    if (!anyOperation && !mainWorkflow->IsRunning() && !statusChanged) {
        return;
    }
    statusChanged = false;
    sessionWorker.SendStatusUpdate(SessionMessages::DeviceRegistry { &devices, &devicesLock }, mainWorkflow, options);
}

void Controller::OnWebSocketConnectionStatus(bool status)
{
    if (!status) {
        emit WebSocketConnectionError();
    }
}
// --- Erasure start -------------------------------------------------------------------------

bool Controller::ApplyTpmAction()
{
    tpmActionDone = true;
    const std::string action = Common::Utils::String::ToLower(options.GetString(Name::TpmAction));
    const bool clear = action == "verified-clear" || action == "unverified-clear";
    const bool restart = action == "verified-clear";
    const auto tpm = services.makeTpm(options.GetString(Name::TpmOwnerPassphrase));
    if (!tpm || !tpm->IsPresent()) {
        tpmActionState = 1;
    } else if (!clear) {
        tpmActionState = 2;
    } else if (tpm->Clear()) {
        tpmActionState = 5;
    } else if (tpm->RequestClear()) {
        tpmActionState = 4;
        if (restart) {
            qCInfo(lcController) << "The TPM is cleared at the next start; restarting the computer";
            tpmRestartPending = true;
            Common::Platform::Reboot();
            // No erasure may start before the restart; the wait ends with the program.
            while (!shuttingDown) {
                QThread::sleep(1);
            }
            return false;
        }
    } else {
        tpmActionState = 3;
    }
    return true;
}

void Controller::ApplyDeviceSleepMode()
{
    deviceSleepModeApplied = true;
    const std::string mode = Common::Utils::String::ToLower(options.GetString(Name::DeviceSleepMode));
    if (mode == "prompt") {
        bool accepted = false;
        emit PromptSleep(accepted);
        if (!accepted) {
            return;
        }
    } else if (mode != "auto") {
        return;
    }
    const int seconds = options.IsSet(Name::SleepSeconds) ? options.GetInt(Name::SleepSeconds) : 0;
    if (seconds > 0) {
        Common::Platform::Suspend(seconds);
    }
}

Reporting::ReportingOperation
Controller::StartSelfTest(std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> request,
                          Common::DataStructs::SelfTestType type)
{
    using Common::DataStructs::Operation;
    // A self-test may neither run during a re-imaging nor disturb a drive's erasure.
    if (IsComputerBusy()) {
        qCWarning(lcController) << "StartSelfTest rejected: computer is busy with an active device operation.";
        emit PendingDeviceOperations(tr("Cannot start a self-test while the computer is busy."));
        return {};
    }
    std::map<device_key_t, device_ptr_t> selected;
    {
        QReadLocker guard(&devicesLock);
        for (const auto& entry : request) {
            const auto found = devices.find(entry.first.UUID);
            if (found != devices.end() && found->second->GetStorageDevice().AllowWiping) {
                selected.emplace(found->first, found->second);
            }
        }
    }
    const bool zkp = Common::Utils::String::EqualsIgnoreCase(options.GetString(Name::OperatingMode), "zkp");
    Options base = options;
    if ((zkp || request.size() == 1) && !request.empty() && request.front().second) {
        base = *request.front().second;
    }
    Reporting::ReportingOperation reporting = NewReport(inventory, base, true, 0, false);
    auto& job = reporting.report.Jobs.front();
    job->TpmAction = 1;
    job->Number = nextJobNumber;
    for (const auto& [uuid, device] : selected) {
        const auto pair = std::find_if(request.begin(), request.end(), [&](const auto& entry) {
            return entry.first.UUID == uuid;
        });
        if (pair == request.end()) {
            continue;
        }
        const Options deviceOptions = pair->second ? *pair->second : options;
        std::lock_guard<std::mutex> guard(operationsLock);
        if (deviceOperationManager.HasOperation(uuid)) {
            qCWarning(lcController).noquote()
                << Q(device->GetPath()) << "already has an operation; no self-test is started on it";
            continue;
        }
        auto operation = std::make_shared<Operation>();
        operation->Type = static_cast<std::int32_t>(Common::DataStructs::OperationType::SelfTest);
        operation->UUID = Common::Utils::Uuid::Create();
        operation->Options = deviceOptions.OperationOptionsText(5);
        operation->SelfTest = std::make_shared<Common::DataStructs::SelfTest>();
        operation->SelfTest->StorageDeviceUUID = uuid;
        operations[uuid] = operation;
        job->Operations.push_back(operation);
        deviceOperationManager.AddOperation(
            uuid, std::make_unique<SelfTestOperation>(device, operation, deviceOptions, type), true);
    }
    ++nextJobNumber;
    sessionWorker.AddStatisticMessages(
        UsageStatistics::SelfTestStart(static_cast<std::int32_t>(type), reporting.options));
    webSocketClientManager.SendJobsStarting(reporting.report);
    std::vector<device_key_t> requested;
    for (const auto& entry : request) {
        requested.push_back(entry.first.UUID);
    }
    emit EnableVerifiableDevices(false, requested);
    return reporting;
}

Reporting::ReportingOperation Controller::StartReimaging(Options given, bool prompt)
{
    using Common::DataStructs::Operation;
    if (!deviceOperationManager.GetActiveDeviceIds().empty()) {
        emit PendingDeviceOperations(tr("All devices must be available to start a reimaging operation"));
        return {};
    }
    auto job = std::make_shared<Common::DataStructs::Job>();
    job->Action = 7;
    job->UUID = Common::Utils::Uuid::Create();
    std::string name = given.GetString(Name::TovImageName);
    if (Common::Utils::String::EndsWith(name, ".wim")) {
        name.resize(name.size() - 4);
    }
    job->Name = name;
    job->Number = nextJobNumber;
    if (prompt) {
        job->UserFields = given.GetGlobalUserFields();
        const auto computerEntity = inventory.GetComputer().EntityId;
        for (auto& field : job->UserFields) {
            field.EntityId = computerEntity;
        }
        PromptJobUserFields(job->UserFields, job->Name, job->Number);
    }
    Reporting::ReportingOperation reporting = NewReport(inventory, given, false, 0, false);
    reporting.report.Jobs.push_back(job);
    ++nextJobNumber;

    const std::string computer = ComputerUuid();
    {
        std::lock_guard<std::mutex> guard(operationsLock);
        auto operation = std::make_shared<Operation>();
        operation->Type = static_cast<std::int32_t>(Common::DataStructs::OperationType::Reimage);
        operation->UUID = Common::Utils::Uuid::Create();
        operation->Options = given.OperationOptionsText(6);
        operation->ReimagingOperation = std::make_shared<Common::DataStructs::ReimagingOperation>();
        operation->ReimagingOperation->ReportUUID = reporting.uuid;
        operation->ReimagingOperation->ImageName = job->Name;
        operations[computer] = operation;
        job->Operations.push_back(operation);
        deviceOperationManager.AddOperation(computer, services.makeReimageOperation(nullptr, operation, given), true);
    }
    sessionWorker.AddStatisticMessages(UsageStatistics::ReimagingStart(given));
    webSocketClientManager.SendJobsStarting(reporting.report);
    const std::vector<device_key_t> keys { computer };
    emit EnableWipeableDevices(false, keys);
    emit EnableVerifiableDevices(false, keys);
    return reporting;
}

std::list<tov::imaging::ImageInfo> Controller::GetListOfAvailableImages(const std::string& path,
                                                                        const std::string& user,
                                                                        const std::string& password) const
{
    std::list<tov::imaging::ImageInfo> images;
    if (path.empty()) {
        return images;
    }
    if (services.listImages(path, user, password, images) != 0) {
        qCDebug(lcController) << "Unable to get images from configured source";
        return {};
    }
    if (images.empty()) {
        qCDebug(lcController) << "No images found at the configured source";
    }
    return images;
}

bool Controller::IsComputerBusy() const
{
    return deviceOperationManager.HasOperation(ComputerUuid());
}

void Controller::PromptJobUserFields(std::vector<Common::DataStructs::UserField>& fields, const std::string& name,
                                     int number)
{
    if (!fields.empty()) {
        sessionWorker.AddStatisticMessage(UsageStatistics::UserFields());
    }
    if (!options.GetBool(Name::DisableUserFieldPrompting)) {
        auto input = std::make_shared<Common::DataStructs::CondensedInput>();
        // The shared prompt record has no job number: the name goes in its title, and
        // the number only where there is no name.
        input->Title = !name.empty() || number < 0 ? name : std::to_string(number);
        for (const auto& field : fields) {
            if (!field.Locked && !field.UseDefaultValue) {
                input->UserFields.push_back(field);
            }
        }
        if (!input->UserFields.empty()) {
            emit PromptForUserFields(input);
            for (const auto& answered : input->UserFields) {
                for (auto& field : fields) {
                    if (field == answered) {
                        field.Value = answered.Value;
                    }
                }
            }
        }
    }
    PublishCustomFields(fields);
}

Reporting::ReportingOperation
Controller::StartErasure(std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> request,
                         bool prompt)
{
    using Common::DataStructs::Job;
    using Common::DataStructs::Operation;
    if (IsComputerBusy()) {
        qCWarning(lcController) << "StartErasure rejected: computer is busy with an active device operation.";
        emit PendingDeviceOperations(tr("Cannot start an erasure while the computer is busy."));
        return {};
    }

    std::map<device_key_t, device_ptr_t> selected;
    bool anyDeviceOptions = false;
    {
        QReadLocker guard(&devicesLock);
        for (const auto& [record, deviceOptions] : request) {
            const auto found = devices.find(record.UUID);
            if (found != devices.end() && found->second->GetStorageDevice().AllowWiping) {
                selected.emplace(found->first, found->second);
                anyDeviceOptions = anyDeviceOptions || deviceOptions.has_value();
            }
        }
    }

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
    deviceManager->UnlockDrives(prepared);
    // A freeze lock drops only over a sleep cycle; once per run, and only when a drive needs it.
    if (!deviceSleepModeApplied) {
        const bool needed = std::any_of(prepared.begin(), prepared.end(), [](const auto& entry) {
            const auto& record = entry.second->GetStorageDevice();
            return record.DcoLockOnCreate || record.SecurityFrozenOnCreate;
        });
        if (needed && !deviceSleepModeApplied.exchange(true)) {
            ApplyDeviceSleepMode();
            for (const auto& [uuid, device] : prepared) {
                device->UpdateProtectionInfo();
                auto& record = device->GetStorageDevice();
                // A DCO the freeze lock hid at discovery counts as present from the start.
                if (record.DcoLockOnCreate && !record.DcoLockCurrently && record.DcoCurrently) {
                    record.DcoOnCreate = true;
                }
            }
        }
    }
    deviceManager->ThawDrives(prepared);
    deviceManager->UnlockDrives(prepared);
    deviceManager->RemoveProtectedAreaFromDrives(prepared);

    const bool zkp = Common::Utils::String::EqualsIgnoreCase(options.GetString(Name::OperatingMode), "zkp");
    Options base = options;
    if ((zkp || request.size() == 1) && !request.empty() && request.front().second) {
        base = *request.front().second;
    }
    if (!zkp && anyDeviceOptions) {
        sessionWorker.AddStatisticMessage(UsageStatistics::DeviceSpecificConfiguration());
    }
    bool perDrive = false;
    if (!zkp) {
        perDrive = base.GetBool("enable-job-per-drive");
        if (!perDrive && anyDeviceOptions) {
            perDrive = true;
            base.SetBool("enable-job-per-drive", true);
        }
    }

    std::vector<Common::DataStructs::UserField> globalFields;
    if (prompt) {
        globalFields = base.GetGlobalUserFields();
        const auto computerEntity = inventory.GetComputer().EntityId;
        for (auto& field : globalFields) {
            field.EntityId = computerEntity;
        }
        PromptJobUserFields(globalFields, {}, perDrive && request.size() > 1 ? -1 : nextJobNumber.load());
    }

    auto newJob = [&] {
        auto job = std::make_shared<Job>();
        job->Action = 1;
        job->UUID = Common::Utils::Uuid::Create();
        job->Number = nextJobNumber;
        job->TpmAction = static_cast<std::int32_t>(tpmActionState);
        job->UserFields = globalFields;
        return job;
    };
    std::shared_ptr<Job> assetJob;
    if (!perDrive) {
        assetJob = newJob();
    }

    Reporting::ReportingOperation reporting = NewReport(inventory, base, false, 0, false);
    for (const auto& [uuid, device] : selected) {
        const auto pair = std::find_if(request.begin(), request.end(), [&](const auto& entry) {
            return entry.first.UUID == uuid;
        });
        if (pair == request.end()) {
            continue;
        }
        const Common::DataStructs::StorageDevice record = device->GetStorageDevice();
        std::shared_ptr<Job> job = assetJob;
        Options deviceOptions = base;
        if (perDrive) {
            job = newJob();
            job->Name = Q("%1 %2, %3 (%4)")
                            .arg(Q(record.Manufacturer), Q(record.Model), Q(record.Serial),
                                 Q(Common::Utils::String::FormatByteSize(record.Size)))
                            .toStdString();
            if (pair->second) {
                deviceOptions = *pair->second;
            }
            deviceOptions.SetBool("enable-job-per-drive", true);
            if (prompt) {
                auto deviceFields = deviceOptions.GetPerDeviceUserFields();
                for (auto& field : deviceFields) {
                    field.EntityId = record.EntityId;
                }
                PromptJobUserFields(deviceFields, job->Name, job->Number);
                job->UserFields.insert(job->UserFields.end(), deviceFields.begin(), deviceFields.end());
            }
        }

        if (record.PSID.empty() && (record.TcgLocked || record.TcgHasUserPassword)) {
            if (mainWorkflow->IsRunning()) {
                qCDebug(lcController)
                    << "PSID Unlock prompt has been skipped to maintain a fully automatic workflow process";
            } else {
                const std::string serial = device->GetSerial();
                while (true) {
                    std::string response;
                    emit PromptForPSID(serial, response);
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

        if (!pair->second && deviceOptions.HasMediaSpecificErasureStandards()) {
            const char* media = nullptr;
            switch (record.MediaType) {
            case 1:
                media = Name::ErasureStandardSsd;
                break;
            case 2:
                media = Name::ErasureStandardSshd;
                break;
            case 3:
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
            continue;
        }

        {
            // The start is checked and registered under the lock that the poll takes, so a
            // running operation is never replaced in the map nor in the report.
            std::lock_guard<std::mutex> guard(operationsLock);
            if (deviceOperationManager.HasOperation(uuid)) {
                qCWarning(lcController).noquote()
                    << Q(record.DevicePath) << "already has an operation; it is not started again";
                continue;
            }
            auto operation = std::make_shared<Operation>();
            operation->Type = static_cast<std::int32_t>(Common::DataStructs::OperationType::Wipe);
            operation->UUID = Common::Utils::Uuid::Create();
            operation->Options = deviceOptions.OperationOptionsText(1);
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
            ++nextJobNumber;
        }
    }
    if (!perDrive) {
        reporting.report.Jobs.push_back(assetJob);
        ++nextJobNumber;
    }

    sessionWorker.AddStatisticMessages(UsageStatistics::ErasureStart(reporting.options));
    webSocketClientManager.SendJobsStarting(reporting.report);
    std::vector<device_key_t> requested;
    for (const auto& entry : request) {
        requested.push_back(entry.first.UUID);
    }
    emit EnableVerifiableDevices(false, requested);
    return reporting;
}

Reporting::ReportingOperation Controller::CreateInventoryOperation(const Options& given, bool withUserFields,
                                                                   bool prompt)
{
    Reporting::ReportingOperation reporting = NewReport(inventory, given, true, 4, true);
    auto& job = reporting.report.Jobs.front();
    job->TpmAction = 1;
    job->Number = nextJobNumber++;
    if (withUserFields) {
        job->UserFields = given.GetGlobalUserFields();
        if (prompt) {
            for (auto& field : job->UserFields) {
                field.EntityId = reporting.report.Hardware.Computer.EntityId;
            }
            PromptJobUserFields(job->UserFields, job->Name, job->Number);
        }
    }
    {
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        reportingOperations[reporting.uuid] = reporting;
    }
    emit InventoryCompleted();
    return reporting;
}

Reporting::ReportingOperation Controller::CreateTestingSessionOperation(const Options& given, bool withUserFields)
{
    sessionWorker.AddStatisticMessage(StatisticMessage(
        StatisticMessage::FeatureUsage, QStringLiteral("hardware_diagnostics"), QStringLiteral("true"), true));
    Reporting::ReportingOperation reporting = NewReport(inventory, given, true, 6, true);
    auto& job = reporting.report.Jobs.front();
    job->TpmAction = 1;
    job->Number = nextJobNumber++;
    if (withUserFields) {
        job->UserFields = given.GetGlobalUserFields();
        const auto computerEntity = inventory.GetComputer().EntityId;
        for (auto& field : job->UserFields) {
            field.EntityId = computerEntity;
        }
        PromptJobUserFields(job->UserFields, job->UUID, job->Number);
    }
    {
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        reportingOperations[reporting.uuid] = reporting;
    }
    return reporting;
}

std::map<std::string, Reporting::ReportingOperation> Controller::GetReportingOperations() const
{
    std::lock_guard<std::mutex> guard(reportingOperationsLock);
    return reportingOperations;
}

int Controller::PendingReportCount() const
{
    QMutexLocker guard(&pendingReportsMutex);
    return static_cast<int>(pendingReportingOperations.size());
}

// --- Reports: generation, storing, saving ----------------------------------------------------

namespace {

using Common::DataStructs::ErrorCode;
using Common::DataStructs::StatusMessage;
using Common::DataStructs::StatusMessageList;
using Reporting::DestinationType;

// The bootable report's partition and the gap before it: the first 501 MiB, counted in
// the smallest sectors so that no drive's partition can be reached.
constexpr std::uint64_t kBootableReportSectors = 501ULL * 1024 * 1024 / 512;

// A typed value of the store, or absent when unset or of another type.
template <class T>
T StoredValue(const Options& given, const char* name, T absent)
{
    const auto store = given.GetStore();
    const auto found = store.find(name);
    if (found == store.end() || found->second.empty()) {
        return absent;
    }
    if (const auto* value = boost::any_cast<T>(&found->second.value())) {
        return *value;
    }
    return absent;
}

bool HasFailure(const StatusMessageList& results)
{
    return std::any_of(results.begin(), results.end(), [](const StatusMessage& entry) {
        return !entry.Success;
    });
}

bool HasWipe(const Common::DataStructs::Report& report)
{
    for (const auto& job : report.Jobs) {
        for (const auto& operation : job ? job->Operations : decltype(job->Operations) {}) {
            if (operation && operation->WipeOperation) {
                return true;
            }
        }
    }
    return false;
}

Reporting::DestinationInfo NewDestination(DestinationType type, const QString& target = {},
                                          const QString& removableTarget = {})
{
    Reporting::DestinationInfo destination;
    destination.uuid = Common::Utils::Uuid::CreateUpper();
    destination.type = type;
    destination.target = target;
    destination.removableTarget = removableTarget;
    return destination;
}

Reporting::ReportingCredentials ShareCredentials(const Options& given)
{
    Reporting::ReportingCredentials credentials;
    credentials.type = static_cast<int>(DestinationType::NetworkShare);
    credentials.server = Q(given.GetString(Name::SambaServer));
    credentials.user = Q(given.GetString(Name::SambaUser));
    credentials.password = Q(given.GetString(Name::SambaPassword));
    credentials.directory = Q(given.GetString(Name::SambaDirectory));
    credentials.domain = Q(given.GetString(Name::SambaDomain));
    credentials.options = Q(given.GetString(Name::SambaOptions));
    credentials.security = static_cast<int>(StoredValue<Common::DataStructs::SambaSecurity>(
        given, Name::SambaSecurity, Common::DataStructs::SambaSecurity::None));
    return credentials;
}

QList<StatisticMessage> ConfigurationStatistics(const Options& given)
{
    const auto flag = [](bool on) {
        return on ? QStringLiteral("true") : QStringLiteral("false");
    };
    return {
        StatisticMessage(StatisticMessage::Configuration, QStringLiteral("report_to_cmc"),
                         flag(given.IsManagementConsoleConfigured()), false),
        StatisticMessage(StatisticMessage::Configuration, QStringLiteral("report_to_network_share"),
                         flag(given.IsNetworkShareConfigured()), false),
        StatisticMessage(StatisticMessage::Configuration, QStringLiteral("report_to_removable"),
                         flag(given.ReportToRemovable()), false),
        StatisticMessage(StatisticMessage::Configuration, QString::fromLatin1(Name::ReportFileTypes),
                         Q(given.GetString(Name::ReportFileTypes)), false),
    };
}

} // namespace

void Controller::GenerateReportFiles(Reporting::ReportingOperation& reporting, bool resetDestinations)
{
    const Options& given = reporting.options;
    reporting.files.clear();
    if (resetDestinations) {
        reporting.destinations.clear();
    }
    reporting.state = ErrorCode::Pending;
    const QString pattern = Q(given.GetString(Name::ReportFilenamePattern));
    const auto append = [&](const char* what, Reporting::IGenerator& generator) {
        std::string failure;
        Reporting::FileInfo file;
        if (Guarded(
                what,
                [&] {
                    file = generator.Create(reporting.report);
                },
                failure)) {
            reporting.files.append(file);
        }
    };
    const auto appendXml = [&] {
        Reporting::Generators::XmlGenerator xml(clockVerified, GetReportTimeZone());
        xml.pattern = pattern;
        append("The XML report", xml);
    };

    if (given.WantsVisualReport()) {
        Reporting::Generators::Visual::VisualReportOptions visual;
        visual.language = given.GetInt(Name::LanguageId);
        visual.format = Reporting::Generators::Visual::Pdf;
        visual.includeHardware = visual.includeExtendedHardware = !given.WantsReportTypeO();
        visual.signatureLine = given.IsSet(Name::ReportSignatureLine);
        visual.remappedSectorThreshold
            = given.IsSet(Name::ReportReallocatedSectors) ? given.GetInt(Name::ReportReallocatedSectors) : -1;
        visual.dcoLockWarningLevel = given.GetString(Name::DcoLockWarningLevel);
        Reporting::Generators::VisualGenerator generator(visual);
        generator.pattern = pattern;
        append("The printable report", generator);
    }
    if (given.WantsJsonReport()) {
        Reporting::Generators::JsonGenerator generator;
        generator.pattern = pattern;
        append("The JSON report", generator);
    }
    if (given.WantsXmlReport()) {
        appendXml();
    }

    if (resetDestinations || reporting.destinations.isEmpty()) {
        auto& list = reporting.destinations;
        if (given.IsNetworkShareConfigured()) {
            list.append(NewDestination(DestinationType::NetworkShare, Q(given.GetString(Name::SambaServer))));
        }
        if (given.IsSet(Name::ReportDirectory)) {
            list.append(NewDestination(DestinationType::Directory, Q(given.GetString(Name::ReportDirectory))));
        }
        if (given.IsBootableReportEnabled()) {
            list.append(NewDestination(DestinationType::BootablePartition));
        }
        if (given.IsFingerprintDeviceEnabled() && HasWipe(reporting.report)) {
            list.append(NewDestination(DestinationType::FingerprintSector));
        }
        QString remembered;
        {
            std::lock_guard<std::mutex> guard(rememberedLock);
            remembered = rememberedRemovableTarget;
        }
        if (!remembered.isEmpty() || given.ReportToRemovable() || (list.isEmpty() && !reporting.files.isEmpty())) {
            list.append(NewDestination(DestinationType::RemovableDevice, {}, remembered));
        }
        if (given.IsManagementConsoleConfigured()) {
            list.append(NewDestination(DestinationType::ManagementConsole, Q(given.GetString(Name::CorvaneUrl))));
        }
    }

    // The portal builds its own XML; every other destination needs a file.
    const bool needsFile = std::any_of(reporting.destinations.begin(), reporting.destinations.end(),
                                       [](const Reporting::DestinationInfo& destination) {
                                           return destination.type != DestinationType::ManagementConsole;
                                       });
    if (reporting.files.isEmpty() && needsFile) {
        appendXml();
    }

    if (given.IsSet(Name::EncryptReports)) {
        const std::string password = given.GetString(Name::EncryptReports);
        for (auto& file : reporting.files) {
            // A failed encryption empties the record, so no destination sends it in clear.
            if (!Reporting::ReportingHelper::EncryptFileInfo(password, file)) {
                qCWarning(lcController).noquote() << "Report file" << file.fileName << "could not be encrypted";
            }
        }
    }
    KeepTemporaryFiles(reporting.files);
}

void Controller::KeepTemporaryFiles(const QList<Reporting::FileInfo>& files)
{
    std::lock_guard<std::mutex> guard(temporaryFilesLock);
    for (const auto& file : files) {
        if (!file.filePath.isEmpty()) {
            temporaryFiles.insert(file.filePath);
        }
    }
}

void Controller::RemoveTemporaryFiles()
{
    std::set<QString> files;
    {
        std::lock_guard<std::mutex> guard(temporaryFilesLock);
        files.swap(temporaryFiles);
    }
    for (const auto& path : files) {
        QFile::remove(path);
    }
}

bool Controller::CopyStoredReport(const std::string& uuid, Reporting::ReportingOperation& copy) const
{
    std::lock_guard<std::mutex> guard(reportingOperationsLock);
    const auto found = reportingOperations.find(uuid);
    if (found == reportingOperations.end()) {
        qCWarning(lcController).noquote() << "No stored report" << Q(uuid);
        return false;
    }
    copy = found->second;
    return true;
}

void Controller::WriteBackSavedReport(const Reporting::ReportingOperation& saved)
{
    std::lock_guard<std::mutex> guard(reportingOperationsLock);
    const auto found = reportingOperations.find(saved.uuid);
    if (found == reportingOperations.end()) {
        return;
    }
    found->second.state = saved.state;
    found->second.files = saved.files;
    found->second.destinations = saved.destinations;
}

void Controller::Announce(const Reporting::ReportingOperation& reporting)
{
    emit ReportingOperationGenerated(reporting);
}

bool Controller::RegenerateStoredReport(const std::string& uuid, const std::optional<Options>& replacedOptions)
{
    Reporting::ReportingOperation entry;
    {
        std::lock_guard<std::mutex> rewrite(reportRewriteLock);
        if (!CopyStoredReport(uuid, entry)) {
            return false;
        }
        if (replacedOptions) {
            entry.options = *replacedOptions;
        }
        GenerateReportFiles(entry, true);
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        reportingOperations[uuid] = entry;
    }
    Announce(entry);
    return true;
}

void Controller::AddReportingOperation(const Reporting::ReportingOperation& reporting)
{
    if (reporting.uuid.empty()) {
        qCWarning(lcController) << "A report without uuid was not stored";
        return;
    }
    Reporting::ReportingOperation entry = reporting;
    GenerateReportFiles(entry, true);
    const std::string mode = GetOperatingMode();
    if (mode == "zkp") {
        entry.destinations.clear();
        for (const auto& job : entry.report.Jobs) {
            if (job && job->Number <= 0) {
                job->Number = nextJobNumber++;
            }
        }
    }
    {
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        reportingOperations[entry.uuid] = entry;
    }
    Announce(entry);
    if (mode == "auto" && options.GetBool(Name::AutoSaveReports)) {
        OnSaveReport(entry.uuid);
    }
}

void Controller::SaveReportingOperation(const Reporting::ReportingOperation& reporting)
{
    if (reporting.uuid.empty()) {
        // A report step waits for the answer: it is a failed save.
        qCWarning(lcController) << "A report without uuid was not saved";
        Reporting::ReportingOperation answer = reporting;
        answer.state = ErrorCode::ReportingError;
        emit ReportingOperationFinished(answer);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        reportingOperations[reporting.uuid] = reporting;
    }
    OnSaveReport(reporting.uuid);
}

void Controller::UpdateZkpReportingOperation(const Reporting::ReportingOperation& reporting)
{
    if (GetOperatingMode() != "zkp" || reporting.uuid.empty()) {
        return;
    }
    ErrorCode before = ErrorCode::Pending;
    Reporting::ReportingOperation entry = reporting;
    {
        std::lock_guard<std::mutex> rewrite(reportRewriteLock);
        {
            std::lock_guard<std::mutex> guard(reportingOperationsLock);
            const auto found = reportingOperations.find(reporting.uuid);
            if (found != reportingOperations.end()) {
                before = found->second.state;
            }
        }
        const bool needsFiles = std::any_of(entry.destinations.begin(), entry.destinations.end(),
                                            [](const Reporting::DestinationInfo& destination) {
                                                return destination.type != DestinationType::ManagementConsole;
                                            });
        if (needsFiles) {
            GenerateReportFiles(entry, false);
        }
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        reportingOperations[entry.uuid] = entry;
    }
    Announce(entry);
    if (options.GetBool(Name::AutoSaveReports) || before != ErrorCode::Pending) {
        OnSaveReport(entry.uuid);
    }
}

void Controller::SaveStoredReport(const std::string& uuid)
{
    Reporting::ReportingOperation entry;
    if (!CopyStoredReport(uuid, entry)) {
        return;
    }
    // The start and end of each save: two saves of one report must never interleave.
    qCDebug(lcController).noquote() << "Saving report" << Q(uuid);
    entry.state = ErrorCode::Pending;
    const bool needsFiles = std::any_of(entry.destinations.begin(), entry.destinations.end(),
                                        [](const Reporting::DestinationInfo& destination) {
                                            return destination.type != DestinationType::ManagementConsole;
                                        });
    if (GetOperatingMode() == "zkp" && entry.files.isEmpty() && needsFiles) {
        GenerateReportFiles(entry, false);
    }
    if (entry.destinations.isEmpty()) {
        if (entry.options.IsManagementConsoleConfigured()) {
            entry.destinations.append(
                NewDestination(DestinationType::ManagementConsole, Q(entry.options.GetString(Name::CorvaneUrl))));
        } else {
            QString remembered;
            {
                std::lock_guard<std::mutex> guard(rememberedLock);
                remembered = rememberedRemovableTarget;
            }
            entry.destinations.append(NewDestination(DestinationType::RemovableDevice, {}, remembered));
        }
    }
    sessionWorker.AddStatisticMessages(ConfigurationStatistics(entry.options));
    for (auto& destination : entry.destinations) {
        SaveReportToDestination(destination, entry.report, entry.files, entry.options);
        if (HasFailure(destination.results)) {
            entry.state = ErrorCode::ReportingError;
        }
    }
    if (entry.state != ErrorCode::ReportingError) {
        entry.state = ErrorCode::Success;
    }
    sessionWorker.AddStatisticMessage(
        StatisticMessage(StatisticMessage::Operation, QStringLiteral("reporting_success"),
                         entry.state == ErrorCode::Success ? QStringLiteral("true") : QStringLiteral("false"), false));
    WriteBackSavedReport(entry);
    qCDebug(lcController).noquote() << "Saved report" << Q(uuid) << "with state" << Q(ErrorCodeToString(entry.state));
    emit ReportingOperationFinished(entry);
}

void Controller::RetryStoredReport(const std::string& uuid, const QString& destinationUuid)
{
    Reporting::ReportingOperation entry;
    if (!CopyStoredReport(uuid, entry)) {
        return;
    }
    qCDebug(lcController).noquote() << "Saving report" << Q(uuid) << "to destination" << destinationUuid;
    const ErrorCode before = entry.state;
    bool named = false;
    bool failed = false;
    for (auto& destination : entry.destinations) {
        if (destination.uuid == destinationUuid) {
            named = true;
            SaveReportToDestination(destination, entry.report, entry.files, entry.options);
        }
        failed = failed || HasFailure(destination.results);
    }
    // A retry that names no destination saved nothing: the report keeps its state.
    if (named) {
        entry.state = failed ? ErrorCode::ReportingError : ErrorCode::Success;
    } else {
        qCWarning(lcController).noquote() << "Report" << Q(uuid) << "has no destination" << destinationUuid;
        entry.state = before;
    }
    WriteBackSavedReport(entry);
    qCDebug(lcController).noquote() << "Saved report" << Q(uuid) << "with state" << Q(ErrorCodeToString(entry.state));
    emit ReportingOperationFinished(entry);
}

void Controller::SendInventoryReport()
{
    const Reporting::ReportingOperation reporting = CreateInventoryOperation(options, true, false);
    if (reporting.uuid.empty() || reporting.state == ErrorCode::Unknown) {
        return;
    }
    // When auto-save will save the generated report, a second save here would race it.
    const bool autoSaves = GetOperatingMode() != "zkp" && options.GetBool(Name::AutoSaveReports);
    if (autoSaves) {
        emit StartReportingOperation(reporting.uuid);
        return;
    }
    auto generated = std::make_shared<std::atomic<bool>>(false);
    const auto connection = connect(
        this, &Controller::ReportingOperationGenerated, this,
        [generated, uuid = reporting.uuid](Reporting::ReportingOperation reportInfo) {
            if (reportInfo.uuid == uuid) {
                *generated = true;
            }
        },
        Qt::DirectConnection);
    emit StartReportingOperation(reporting.uuid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!*generated && !shuttingDown && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(20);
    }
    disconnect(connection);
    if (!*generated) {
        qCWarning(lcController).noquote() << "The inventory report" << Q(reporting.uuid) << "was not generated in time";
        return;
    }
    SaveStoredReport(reporting.uuid);
}

Common::DataStructs::StatusMessage Controller::CreateIssueReport(Reporting::ReportingOperation& reporting,
                                                                 QString description, QString fileName, bool overwrite)
{
    const StatusMessage failure {
        false, tr("An error has been encountered while attempting to create an issue report!").toStdString()
    };
    std::string archive;
    std::string error;
    if (!Guarded(
            "Building the issue report",
            [&] {
                archive = services.createIssueArchive();
            },
            error)) {
        return failure;
    }
    const std::filesystem::path archivePath(archive);
    const auto removeArchive = [&] {
        std::error_code ignored;
        if (!archive.empty()) {
            std::filesystem::remove(archivePath, ignored);
        }
    };
    {
        // Any file-system error while checking it is this step's failure too.
        std::error_code code;
        const bool exists = !archive.empty() && std::filesystem::is_regular_file(archivePath, code) && !code;
        const auto size = exists ? std::filesystem::file_size(archivePath, code) : 0;
        if (!exists || code || size == 0) {
            removeArchive();
            return failure;
        }
    }
    Reporting::FileInfo file;
    const bool built = Guarded(
        "Sealing the issue report",
        [&] {
            Reporting::Generators::XmlGenerator xml(clockVerified, GetReportTimeZone());
            file = xml.ToIssueReportXml(reporting.report, archive, description);
        },
        error);
    // The bundle now lives sealed inside the document.
    removeArchive();
    if (!built) {
        return failure;
    }
    if (!fileName.isEmpty()) {
        file.fileName = Reporting::ReportingHelper::SanitizeFileName(fileName);
    }
    file.overwrite = overwrite;
    reporting.files.append(file);

    for (auto& destination : reporting.destinations) {
        if (destination.type == DestinationType::RemovableDevice
            && destination.removableTarget == QLatin1String("all")) {
            destination.results.clear();
            for (const auto& device : GetRemovableDevices()) {
                if (!device) {
                    continue;
                }
                Reporting::DestinationInfo one
                    = NewDestination(DestinationType::RemovableDevice, {}, Q(device->GetUuid()));
                SaveReportToDestination(one, reporting.report, reporting.files, reporting.options);
                destination.results.insert(destination.results.end(), one.results.begin(), one.results.end());
            }
        } else {
            SaveReportToDestination(destination, reporting.report, reporting.files, reporting.options);
        }
        for (const auto& result : destination.results) {
            if (!result.Success) {
                return result;
            }
        }
    }
    return { true, {} };
}

void Controller::SaveReportToDestination(Reporting::DestinationInfo& destination,
                                         const Common::DataStructs::Report& report,
                                         const QList<Reporting::FileInfo>& files, const Options& given)
{
    const auto save = [&](const char* what, Reporting::IDestination& target) {
        std::string failure;
        StatusMessageList results;
        if (!Guarded(
                what,
                [&] {
                    results = target.Save(report, files);
                },
                failure)) {
            results.push_back({ false, failure });
        }
        destination.results = results;
    };
    switch (destination.type) {
    case DestinationType::Directory: {
        QMutexLocker guard(&directoryReportMutex);
        Reporting::Destinations::FileDestination folder(Q(given.GetString(Name::ReportDirectory)));
        save("Saving to the report folder", folder);
        break;
    }
    case DestinationType::NetworkShare: {
        QMutexLocker guard(&shareReportMutex);
        Reporting::Destinations::SambaDestination share(ShareCredentials(given));
        save("Saving to the network share", share);
        break;
    }
    case DestinationType::BootablePartition: {
        // Every bootable save works through the drive letter B:, so two must not overlap.
        QMutexLocker guard(&bootableReportMutex);
        Reporting::Destinations::BootableImageDestination bootable(given.GetBool(Name::SaveReportsToPartition));
        if (given.IsSet(Name::BootableReportQrcode)) {
            bootable.SetQrCodeTemplate(Q(given.GetString(Name::BootableReportQrcode)));
        }
        save("Saving the bootable report", bootable);
        break;
    }
    case DestinationType::RemovableDevice:
        SaveToRemovable(destination, report, files, given);
        break;
    case DestinationType::ManagementConsole: {
        Reporting::ReportingCredentials credentials;
        credentials.type = static_cast<int>(DestinationType::ManagementConsole);
        credentials.url = Q(given.GetString(Name::CorvaneUrl));
        credentials.user = Q(given.GetString(Name::CorvaneUsername));
        credentials.password = Q(given.GetString(Name::CorvanePassword));
        credentials.validateCertificate = CorvaneManagementConsole::ValidatesRemoteCertificate(given);
        Reporting::Destinations::ManagementConsoleDestination portal(credentials, sessionWorker.GetSessionId(),
                                                                     GetReportTimeZone(), clockVerified);
        save("Saving to the management portal", portal);
        break;
    }
    case DestinationType::FingerprintSector: {
        QMutexLocker guard(&fingerprintReportMutex);
        // A bootable report written by the same save owns the drive's first sectors.
        const bool bootable = given.IsBootableReportEnabled();
        Reporting::Destinations::FingerprintDestination fingerprint(
            devices, devicesLock, StoredValue<std::uint64_t>(given, Name::FingerprintSector, 0), GetReportTimeZone(),
            bootable ? kBootableReportSectors : 0);
        save("Saving the fingerprint", fingerprint);
        break;
    }
    default:
        // Kinds that are never created; a stored list may still hold them.
        break;
    }
}

void Controller::SaveToRemovable(Reporting::DestinationInfo& destination, const Common::DataStructs::Report& report,
                                 const QList<Reporting::FileInfo>& files, const Options& given)
{
    // One removable choice, and one removable save, at a time.
    QMutexLocker guard(&usbReportMutex);
    const auto candidates = GetRemovableDevices();
    const auto candidate = [&](const QString& uuid) -> device_ptr_t {
        const auto found = std::find_if(candidates.begin(), candidates.end(), [&](const device_ptr_t& device) {
            return device && Q(device->GetUuid()) == uuid;
        });
        return found == candidates.end() ? nullptr : *found;
    };
    const auto fail = [&](const QString& text) {
        destination.results.push_back({ false, text.toStdString() });
    };
    const auto logFailure = [&] {
        qCInfo(lcController).noquote() << "Report:" << Q(report.Uuid) << "failed to save to USB Destination."
                                       << Q(destination.results.empty() ? std::string()
                                                                        : destination.results.back().Message);
    };
    device_ptr_t device;
    if (!destination.removableTarget.isEmpty()) {
        device = candidate(destination.removableTarget);
    }
    destination.results.clear();
    if (!device && destination.removableTarget != QLatin1String("all")) {
        {
            std::lock_guard<std::mutex> remembered(rememberedLock);
            rememberedRemovableTarget.clear();
        }
        const bool tagged = !options.GetString(Name::RemovableDeviceTagName).empty();
        if (candidates.empty()) {
            fail(tagged ? tr("No removable found with tag file") : tr("No removable destination detected"));
            return;
        }
        if (candidates.size() == 1) {
            device = candidates.front();
        } else if (tagged) {
            fail(tr("Multiple tagged removable devices found"));
            return;
        } else {
            QString answer;
            bool remember = false;
            // Without a front end to answer, nothing is chosen (never a wait that cannot end).
            if (isSignalConnected(QMetaMethod::fromSignal(&Controller::PromptSelectRemovable))) {
                emit PromptSelectRemovable(answer, remember);
            }
            if (answer.isEmpty()) {
                fail(tr("No removable destination selected"));
                return;
            }
            device = candidate(answer);
            if (remember) {
                std::lock_guard<std::mutex> remembered(rememberedLock);
                rememberedRemovableTarget = answer;
            }
        }
    }
    if (!device) {
        fail(tr("No removable destination is available for use"));
        logFailure();
        return;
    }
    SaveToRemovableDrive(destination, device, report, files, given);
    if (HasFailure(destination.results)) {
        std::lock_guard<std::mutex> remembered(rememberedLock);
        if (rememberedRemovableTarget == Q(device->GetUuid())) {
            rememberedRemovableTarget.clear();
        }
    }
}

void Controller::SaveToRemovableDrive(Reporting::DestinationInfo& destination, const device_ptr_t& device,
                                      const Common::DataStructs::Report& report,
                                      const QList<Reporting::FileInfo>& files, const Options&)
{
    std::string failure;
    bool usable = false;
    StatusMessageList results;
    const bool ran = Guarded(
        "Saving to a removable drive",
        [&] {
            Reporting::Destinations::UsbDestination usb(device, {});
            usable = usb.IsUsable();
            if (usable) {
                results = usb.Save(report, files);
            }
        },
        failure);
    if (!ran) {
        destination.results = { { false, failure } };
        return;
    }
    if (usable) {
        destination.results = results;
        destination.target = Q(device->GetManufacturer() + " " + device->GetModel());
        return;
    }
    const auto& partitions = device->GetStorageDevice().Partitions;
    const bool mounted = !partitions.empty() && !partitions.front().MountPoints.empty();
    destination.results.push_back(
        { false,
          (mounted ? tr("Unable to mount target removable")
                   : tr("No Partition on the target removable. Cannot mount or save reports to this device."))
              .toStdString() });
    qCInfo(lcController).noquote() << "Report:" << Q(report.Uuid) << "failed to save to USB Destination."
                                   << Q(destination.results.back().Message);
}

// --- One-shot maintenance commands -----------------------------------------------------------

namespace {

// One line of a maintenance command on standard output, flushed at once.
void Say(const QString& text = {})
{
    std::cout << text.toLocal8Bit().constData() << '\n' << std::flush;
}

} // namespace

int Controller::ProbeDriveInfo(const std::string& path)
{
    std::cout << std::boolalpha;
    Say();
    Say(tr("Getting information for storage device: %1").arg(Q(path)));
    const device_ptr_t device = deviceManager->CreateDriveForPath(path);
    if (!device) {
        Say();
        Say(tr("Unable to probe device for information"));
        Say();
        return 1;
    }
    if (!device->PredictErasureLevels()) {
        Say();
        Say(tr("Invalid device information"));
        Say();
        return 1;
    }
    device->GatherSmartData(device->GetStorageDevice().PreWipeSmartData);
    std::cout << device->GetInfoText() << '\n' << std::flush;
    return 0;
}

int Controller::ReportShrink(bool done, const QString& success, const QString& failure, const std::string& path,
                             std::uint64_t sectors)
{
    if (done) {
        Say(success.arg(Q(path)));
        Say(tr("\tNew Size: %1 Sectors").arg(sectors));
        return 0;
    }
    Say(failure.arg(Q(path)));
    return 1;
}

int Controller::ShrinkDco(const std::string& path, std::uint64_t sectors)
{
    return ReportShrink(deviceManager->SetDcoSectors(path, sectors), tr("DCO Successfully Set For Device: %1"),
                        tr("DCO Unsuccessfully Set For Device: %1"), path, sectors);
}

int Controller::ShrinkHpa(const std::string& path, std::uint64_t sectors)
{
    return ReportShrink(deviceManager->SetHpaSectors(path, sectors), tr("HPA Successfully Set For Device: %1"),
                        tr("HPA Unsuccessfully Set For Device: %1"), path, sectors);
}

int Controller::ShrinkAmax(const std::string& path, std::uint64_t sectors)
{
    return ReportShrink(deviceManager->SetAmaxSectors(path, sectors), tr("AMAX Successfully Set For Device: %1"),
                        tr("AMAX Unsuccessfully Set For Device: %1"), path, sectors);
}

int Controller::ClaimTpm()
{
    const auto tpm = services.makeTpm(options.GetString(Name::TpmOwnerPassphrase));
    if (!tpm || !tpm->IsPresent()) {
        Say(tr("No TPM Device present to claim"));
        return 1;
    }
    if (tpm->Claim()) {
        Say(tr("TPM Device successfully claimed"));
        return 0;
    }
    Say(tr("Unable to claim TPM Device"));
    return 1;
}

int Controller::DepopulateElement(const std::string& path)
{
    constexpr std::chrono::seconds kStep(45);
    constexpr std::int64_t kGraceSeconds = 36000;
    auto line = [](const QString& text) {
        Say();
        Say(text);
    };
    auto closing = [&](const QString& text, int code) {
        line(text);
        Say();
        return code;
    };

    line(tr("Attempting to depopulate the last available storage element for device: %1").arg(Q(path)));
    const device_ptr_t device = deviceManager->CreateDriveForPath(path);
    if (!device || !device->PredictErasureLevels()) {
        return closing(tr("Unable to probe device for information"), 1);
    }
    if (!device->SupportsDepopulation()) {
        return closing(tr("Device doesn't support storage element depopulation"), 1);
    }
    const std::int64_t estimate = device->GetDepopulationTimeout();
    const QString estimateText = Q(Common::Utils::Time::SecondsToHms(static_cast<int>(estimate)));
    line(tr("Starting storage element depopulation. Estimated Duration: %1").arg(estimateText));
    if (device->RemoveElementAndTruncate(0) != Common::DataStructs::ErrorCode::Success) {
        return closing(tr("Error encountered while attempting to initiate the depopulate remove and truncate command"),
                       1);
    }

    // Time passes only in the waits, so the waited total is the elapsed time.
    std::int64_t waited = 0;
    auto wait = [&] {
        services.wait(kStep);
        waited += kStep.count();
    };
    auto read = [&] {
        const auto state = device->GetElementDepopulationState(0);
        line(tr("Time waited: %1 of an estimated %2")
                 .arg(Q(Common::Utils::Time::SecondsToHms(static_cast<int>(waited))), estimateText));
        return state;
    };
    wait();
    auto state = read();
    while (state == Common::DataStructs::ErrorCode::Pending) {
        wait();
        if (waited > estimate + kGraceSeconds) {
            return closing(tr("Depopulation remove and truncate operation timed out"), 1);
        }
        wait();
        state = read();
    }
    if (state == Common::DataStructs::ErrorCode::Success) {
        return closing(tr("Storage element has been successfully depopulated!"), 0);
    }
    return closing(tr("Error encountered while performing the depopulate remove and truncate command"), 1);
}
