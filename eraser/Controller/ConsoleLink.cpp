#include "eraser/Controller/ConsoleLink.h"

#include "Integrations/CorvaneManagementConsole.h"
#include "Integrations/SessionMessages.h"
#include "Workflow/MainWorkflow.h"
#include "common/Constants.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Networking/WebSocketClientManager.h"
#include "common/Options/OperatingMode.h"
#include "common/Options/OptionNames.h"
#include "common/Platform/Windows/System.h"
#include "common/Utils/BuildDate.h"
#include "common/Utils/Network.h"
#include "common/Utils/String.h"
#include "common/Utils/System.h"
#include "datastructs/ConnectionStartup.h"
#include "eraser/CommunicationSessionWorker.h"
#include "eraser/Controller.h"
#include "eraser/Controller/ControllerState.h"
#include "eraser/Controller/Q.h"
#include "eraser/ControllerServices.h"
#include "eraser/UsageStatistics.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace Name = Common::OptionNames;

namespace {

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

// The console settings the session worker is handed: address, account and certificate
// check from the options, everything else empty. The check stays on unless switched off.
Reporting::ReportingCredentials ConsoleSettingsFrom(const Options& options)
{
    Reporting::ReportingCredentials console;
    console.url = Q(options.GetString(Name::CorvaneUrl)).trimmed();
    console.user = Q(options.GetString(Name::CorvaneUsername));
    console.password = Q(options.GetString(Name::CorvanePassword));
    console.validateCertificate = CorvaneManagementConsole::ValidatesRemoteCertificate(options);
    return console;
}

} // namespace

ConsoleLink::ConsoleLink(const ControllerContext& given, QTimer& pollTimer, Links wanted)
    : context(given)
    , sessionPollTimer(pollTimer)
    , links(std::move(wanted))
{
}

void ConsoleLink::ApplySettings()
{
    context.sessionWorker.SetConsoleSettings(ConsoleSettingsFrom(context.options));
    if (context.options.IsSet(Name::CorvaneUsageStatisticsOverrideUrl)) {
        context.sessionWorker.SetUsageStatisticsUrl(
            Q(context.options.GetString(Name::CorvaneUsageStatisticsOverrideUrl)));
    }
}

void ConsoleLink::ConnectWebSockets()
{
    Common::DataStructs::ConnectionStartup hello;
    hello.Product = "Corvane Quillmere";
    hello.ProductVersion = QM_PRODUCT_VERSION;
    hello.ProductBuildDate = Common::Utils::System::BuildDate();
    hello.Hardware.Computer = context.inventory.GetComputer();
    QStringList urls;
    for (const auto& url : StringList(context.options, Name::WsProgress)) {
        urls.append(Q(url));
    }
    emit context.webSocketClientManager.ConnectClients(urls, hello);
}

void ConsoleLink::TryConsoleTime()
{
    CorvaneManagementConsole& console = *context.services.console;
    const bool validate = CorvaneManagementConsole::ValidatesRemoteCertificate(context.options);
    console.SetUrl(Q(context.options.GetString(Name::CorvaneUrl)));
    console.SetCredentials(Q(context.options.GetString(Name::CorvaneUsername)),
                           Q(context.options.GetString(Name::CorvanePassword)));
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
    context.state.clockVerified = true;
    if (!Common::Utils::System::IsWinPE()) {
        return;
    }
    const QDateTime local = context.services.localNow();
    if (consoleTime.toSecsSinceEpoch() == local.toSecsSinceEpoch()) {
        return;
    }
    const QString text = consoleTime.toTimeZone(local.timeZone()).toString(Common::DateTimeTextFormat);
    if (!Common::Platform::SetDateTime(text)) {
        emit context.owner.ChangeTimeError();
    }
}

void ConsoleLink::SendSystemDescription()
{
    context.sessionWorker.AddStatisticMessages(
        UsageStatistics::SystemDescription(context.options, UsageStatistics::CurrentSystemFacts()));
}

void ConsoleLink::TestCommunication(QString url, QString user, QString password, bool validate)
{
    // A client of its own: the settings under test are not the session's.
    context.startTask([this, url, user, password, validate] {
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
        emit context.owner.CmcCommunicationTestFinished(answer);
    });
}
void ConsoleLink::CustomFieldsConfigurationChanged()
{
    const std::int64_t computer = context.inventory.GetComputer().EntityId;
    std::vector<Common::DataStructs::UserField> global = context.options.GetGlobalUserFields();
    for (auto& field : global) {
        field.EntityId = static_cast<std::int32_t>(computer);
    }
    context.sessionWorker.SetCustomFields(computer, global);
    links.forEachDevice([this](const std::string&, const device_ptr_t& device) {
        const Common::DataStructs::StorageDevice record = device->GetStorageDevice();
        if (!record.AllowWiping) {
            return;
        }
        std::vector<Common::DataStructs::UserField> perDevice = context.options.GetPerDeviceUserFields();
        for (auto& field : perDevice) {
            field.EntityId = record.EntityId;
        }
        context.sessionWorker.SetCustomFields(record.EntityId, perDevice);
    });
    if (context.state.workflowReady) {
        context.mainWorkflow.UpdateCustomFields(context.options);
    }
    if (context.state.sessionEstablished) {
        context.sessionWorker.SendSessionMessage(SessionMessages::CreateCustomFieldsMessage(
            context.sessionWorker.GetConsoleUrl(), context.sessionWorker.GetCustomFields(), false));
    }
}
void ConsoleLink::ShutdownRequested(bool force, bool restart)
{
    context.startTask([this, force, restart] {
        int pendingReports = 0;
        int pendingOperations = 0;
        bool anyFailed = false;
        links.checkPending(pendingReports, pendingOperations, anyFailed);
        const bool accepted = force || (pendingReports == 0 && pendingOperations == 0);
        context.sessionWorker.SendSessionMessage(
            SessionMessages::CreateShutdownMessage(context.sessionWorker.GetConsoleUrl(), accepted));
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
void ConsoleLink::ErasureRequested(QMap<std::uint64_t, Options> entityIds)
{
    context.startTask([this, entityIds] {
        int status = 0;
        std::vector<device_key_t> uuids;
        std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> request;
        if (context.mainWorkflow.IsRunning()) {
            status = 3;
        } else {
            for (auto it = entityIds.constBegin(); it != entityIds.constEnd(); ++it) {
                std::string uuid;
                const device_ptr_t found = links.findByEntity(it.key(), &uuid);
                if (!found) {
                    status = 2;
                    continue;
                }
                uuids.push_back(uuid);
                request.emplace_back(found->GetStorageDevice(), it.value());
            }
        }
        if (status == 0) {
            emit context.owner.SelectDevicesForOperation(Common::DataStructs::OperationType::Wipe, uuids);
            const Reporting::ReportingOperation reporting = links.startErasure(request, true);
            if (reporting.uuid.empty() || reporting.state == Common::DataStructs::ErrorCode::Unknown) {
                status = 1;
            } else {
                links.storeStartedReport(reporting);
            }
        }
        const int count = status == 3 ? 0 : static_cast<int>(uuids.size());
        context.sessionWorker.SendSessionMessage(
            SessionMessages::CreateErasureStartMessage(context.sessionWorker.GetConsoleUrl(), status, count));
    });
}
void ConsoleLink::OperationActionRequested(QString action, QMap<std::uint64_t, bool> entityIds)
{
    context.startTask([this, action, entityIds]() mutable {
        std::vector<device_key_t> found;
        for (auto it = entityIds.begin(); it != entityIds.end(); ++it) {
            std::string uuid;
            if (links.findByEntity(it.key(), &uuid)) {
                found.push_back(uuid);
                it.value() = true;
            }
        }
        // Consoles write the action in any case; the answer repeats it as received.
        if (action.compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0) {
            // Everything only for an empty request: ids without a device cancel nothing.
            if (entityIds.isEmpty()) {
                links.cancel({});
            } else if (!found.empty()) {
                links.cancel(found);
            }
        } else if (action.compare(QLatin1String("pause"), Qt::CaseInsensitive) != 0
                   && action.compare(QLatin1String("resume"), Qt::CaseInsensitive) != 0) {
            qCInfo(lcController).noquote() << "Unsupported operation action requested:" << action;
            return;
        }
        context.sessionWorker.SendSessionMessage(
            SessionMessages::CreateActionsMessage(context.sessionWorker.GetConsoleUrl(), action, entityIds));
    });
}
void ConsoleLink::WorkflowRequested(std::uint32_t id)
{
    context.startTask([this, id] {
        std::lock_guard<std::mutex> serial(workflowRequestLock);
        bool run = false;
        // A run started, or about to start, is neither rebuilt nor started again.
        const std::int32_t state = context.mainWorkflow.GetState();
        if (state != Workflows::MainWorkflow::Running && state != Workflows::MainWorkflow::PendingStart) {
            // Built on the main thread while this task waits.
            emit context.mainWorkflow.BuildById(id);
            // A workflow that could not be fetched is not found; one that could not be parsed has an error.
            if (!context.mainWorkflow.HasError() && !context.mainWorkflow.IsNotFound()) {
                context.state.workflowReady = true;
                run = true;
            }
        }
        const QString answer = SessionMessages::CreateExecuteWorkflowMessage(context.sessionWorker.GetConsoleUrl(),
                                                                             context.mainWorkflow.GetSnapshot());
        if (run) {
            context.mainWorkflow.SetState(Workflows::MainWorkflow::PendingStart);
            links.runWorkflow();
        }
        context.sessionWorker.SendSessionMessage(answer);
    });
}
void ConsoleLink::CustomFieldsUpdateRequested(std::vector<Common::DataStructs::UserField> newFields)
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
        const std::string current = context.options.IsSet(name) ? context.options.GetString(name) : std::string();
        if (current != field.Value) {
            context.options.SetString(name, field.Value);
        }
        accepted.push_back(field);
    }
    context.options.LoadUserFields();
    if (context.state.workflowReady) {
        context.mainWorkflow.UpdateCustomFields(context.options);
    }
    // What was ignored or refused is not kept either, so the answer shows the values in force.
    context.sessionWorker.UpdateCustomFields(accepted);
    context.sessionWorker.SendSessionMessage(SessionMessages::CreateCustomFieldsMessage(
        context.sessionWorker.GetConsoleUrl(), context.sessionWorker.GetCustomFields(), true));
}
void ConsoleLink::CheckNetworkStatus()
{
    if (!context.state.initialized) {
        return;
    }
    namespace Str = Common::Utils::String;
    const bool inError
        = context.state.automaticMode && (context.mainWorkflow.HasError() || context.mainWorkflow.IsNotFound());
    const bool mayBuild = context.state.automaticMode && !context.state.workflowReady && !inError;
    const bool zkp = context.state.operatingMode == Common::OperatingMode::Zkp;
    const bool networkAvailable = !Common::Utils::Network::GetInterfaces(true, true).isEmpty();

    if (networkAvailable) {
        if (mayBuild && !context.mainWorkflow.IsBuilding()) {
            qCDebug(lcController) << "Attempting to build the provided workflow";
            StartWorkflowBuild();
        }
        if (context.state.sessionEstablished) {
            context.sessionWorker.resetUsageStatisticUploadRetries();
            if (context.sessionWorker.GetConnectionStatus() != SessionConnection::Connected
                && context.sessionWorker.GetSessionState() != 3
                && context.sessionWorker.ProbeConnection() == SessionConnection::Connected) {
                ReestablishConnection();
            }
        } else if (context.state.hardwareInfoGathered && context.state.initialScanFinished
                   && context.options.IsManagementConsoleConfigured() && context.options.IsSet(Name::CorvaneSessionType)
                   && !Str::EqualsIgnoreCase(context.options.GetString(Name::CorvaneSessionType), "local")) {
            qCDebug(lcController) << "Attempting to establish the session";
            context.sessionWorker.SetConsoleSettings(ConsoleSettingsFrom(context.options));
            emit context.owner.StartSession();
        }
    } else {
        if (mayBuild && zkp && context.options.IsSet(Name::ZkpWorkflowPath) && !context.mainWorkflow.IsBuilding()) {
            qCDebug(lcController) << "Attempting to build the locally provided workflow";
            StartWorkflowBuild();
        }
        if (context.state.sessionEstablished
            && context.sessionWorker.GetConnectionStatus() == SessionConnection::Connected
            && context.sessionWorker.GetSessionState() != 3) {
            context.sessionWorker.resetSession();
        }
    }

    if (!context.state.ready || !context.state.automaticMode) {
        return;
    }
    if (context.state.workflowReady && context.mainWorkflow.GetState() == Workflows::MainWorkflow::Idle) {
        context.mainWorkflow.SetState(Workflows::MainWorkflow::PendingStart);
        // A timer rather than a sleep: the front ends, the progress poll and the prompts
        // keep being served while the start waits.
        const int delay
            = context.options.IsSet(Name::AutoStartDelay) ? context.options.GetInt(Name::AutoStartDelay) : 0;
        auto* timer = new QTimer(&context.owner);
        timer->setObjectName(QStringLiteral("workflowStartTimer"));
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, &context.owner, [this, timer] {
            timer->deleteLater();
            if (!context.state.shuttingDown) {
                links.runWorkflow();
            }
        });
        timer->start(std::max(0, delay) * 1000);
    } else if (!context.state.workflowErrorShown && inError) {
        context.state.workflowErrorShown = true;
        const QString text = context.mainWorkflow.GetErrorMessage();
        context.startTask([this, text] {
            links.messageUser(QStringLiteral("error"), tr("Workflow Error Encountered"), text, 0);
        });
    }
}

void ConsoleLink::StartWorkflowBuild()
{
    context.startTask([this] {
        namespace Str = Common::Utils::String;
        const Common::OperatingMode mode = context.state.operatingMode;
        if (mode == Common::OperatingMode::Auto && context.options.IsSet(Name::Workflow)) {
            emit context.mainWorkflow.BuildStatic(Str::SplitOnChar(context.options.GetString(Name::Workflow), ','));
        } else if (mode == Common::OperatingMode::Zkp
                   && (context.options.IsSet(Name::ZkpWorkflow) || context.options.IsSet(Name::ZkpWorkflowPath)
                       || (context.options.IsSet(Name::ZkpWorkflowUseDefault)
                           && context.options.GetBool(Name::ZkpWorkflowUseDefault)))) {
            emit context.mainWorkflow.Build();
        }
        context.state.workflowReady = context.mainWorkflow.IsValid();
    });
}

void ConsoleLink::ReestablishConnection()
{
    namespace Str = Common::Utils::String;
    if (context.sessionWorker.GetConnectionStatus() == SessionConnection::Connected
        && context.sessionWorker.GetSessionState() == 1) {
        qCDebug(lcController) << "Ending the current session because credentials seemed to have changed";
        context.sessionWorker.EndSession();
    }
    context.sessionWorker.SetConsoleSettings(ConsoleSettingsFrom(context.options));
    const std::string type
        = context.options.IsSet(Name::CorvaneSessionType) ? context.options.GetString(Name::CorvaneSessionType) : "";
    if (!Str::EqualsIgnoreCase(type, "local")) {
        qCDebug(lcController) << "Attempting to reestablish the session";
        emit context.owner.StartSession();
    }
    if (context.state.operatingMode == Common::OperatingMode::Zkp
        && (context.options.IsSet(Name::ZkpWorkflow) || context.options.IsSet(Name::ZkpWorkflowUseDefault))
        && !context.state.workflowReady && (context.mainWorkflow.HasError() || context.mainWorkflow.IsNotFound())) {
        qCDebug(lcController) << "Resetting current workflow error state";
        context.mainWorkflow.ClearErrors();
        context.state.workflowErrorShown = false;
    }
}

void ConsoleLink::StartSession()
{
    if (context.sessionWorker.IsStartingSession()) {
        return;
    }
    context.sessionWorker.resetSession();
    if (!context.sessionWorker.StartSession(context.options)) {
        return;
    }
    // Started again, too: a session begun after the console ended the last one (which
    // stopped the timer) is polled as well.
    sessionPollTimer.start(context.sessionWorker.GetPollingFrequency() * 1000);
    if (context.options.HasUserFields() && !context.state.sessionEstablished) {
        const auto perDevice = context.options.GetPerDeviceUserFields();
        links.forEachDevice([this, &perDevice](const std::string&, const device_ptr_t& device) {
            const Common::DataStructs::StorageDevice record = device->GetStorageDevice();
            if (!record.AllowWiping || perDevice.empty()) {
                return;
            }
            auto fields = perDevice;
            for (auto& field : fields) {
                field.EntityId = record.EntityId;
            }
            context.sessionWorker.UpdateCustomFields(fields);
        });
    }
    context.state.sessionEstablished = true;
    qCDebug(lcController) << "Session has been established!";
    if (context.options.HasUserFields()) {
        context.sessionWorker.SendSessionMessage(SessionMessages::CreateCustomFieldsMessage(
            context.sessionWorker.GetConsoleUrl(), context.sessionWorker.GetCustomFields(), false));
    }
}

void ConsoleLink::EndSession()
{
    context.sessionWorker.EndSession();
    if (sessionPollTimer.isActive()) {
        sessionPollTimer.stop();
    }
}

void ConsoleLink::StatusUpdateRequest()
{
    const bool anyOperation = links.hasRunningOperations();
    if (!anyOperation && !context.mainWorkflow.IsRunning() && !context.state.statusChanged) {
        return;
    }
    context.state.statusChanged = false;
    context.sessionWorker.SendStatusUpdate(SessionMessages::DeviceRegistry { &links.devices, &links.devicesLock },
                                           &context.mainWorkflow, context.options);
}

QString ConsoleLink::ClockWarning() const
{
    const QString consoleUrl = QString::fromStdString(context.options.GetString(Name::CorvaneUrl)).trimmed();
    const bool validate = CorvaneManagementConsole::ValidatesRemoteCertificate(context.options);
    if (consoleUrl.isEmpty() || (!consoleUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) && validate)) {
        return {};
    }
    return tr("The management console is not reached over https with its certificate validated; "
              "its time will not be used to set the clock.");
}

void ConsoleLink::GatherHardware()
{
    context.startTask([this] {
        context.inventory.Refresh();
        emit context.owner.HardwareInfoAvailable();
        context.state.hardwareInfoGathered = true;
        if (context.options.HasUserFields()) {
            auto fields = context.options.GetGlobalUserFields();
            const auto entityId = context.inventory.GetComputer().EntityId;
            for (auto& field : fields) {
                field.EntityId = entityId;
            }
            if (!fields.empty()) {
                context.sessionWorker.UpdateCustomFields(fields);
            }
        }
        qCInfo(lcController).noquote() << "Hardware Details"
                                       << QString::fromStdString(context.inventory.GetHardware().ToJson());
        emit context.owner.IpAddressUpdated(Common::Utils::Network::GetLocalIpAddress());
    });
}
