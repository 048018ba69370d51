/*
 * Runs the eraser's session with a management console: it opens the session, polls for requests,
 * turns their XML into signals, and reports status and progress. It also uploads usage statistics
 * from a queue, one message at a time with limited retries. Session, progress, custom fields and
 * statistics each have their own mutex. Network calls work on a copy of the console client with no
 * lock held, and signals are emitted after the lock is released, so a directly connected slot may
 * call back into the worker. Most operations do nothing until StartSession has succeeded.
 */
#include "eraser/CommunicationSessionWorker.h"

#include "Device/Standards/ErasureStandard.h"
#include "Workflow/MainWorkflow.h"
#include "common/Options/OptionKinds.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/String.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <QTimer>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSession, "eraser.session")

namespace Name = Common::OptionNames;
using Common::DataStructs::UserField;

namespace {

// Compares the whole text without regard to case. Request values and option texts go through here,
// while XML tag names are matched exactly.
bool Same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The first element of that name anywhere below parent, in document order.
QDomElement FirstBelow(const QDomElement& parent, const QString& name)
{
    // A null parent gives a null element, which AllBelow in turn answers with an empty list. The
    // decoders can therefore chain the two without checking whether an element exists.
    if (parent.isNull())
        return {};
    const QDomNodeList found = parent.elementsByTagName(name);
    return found.isEmpty() ? QDomElement() : found.at(0).toElement();
}

// Collects matches at any depth, not just direct children, and returns them in document order.
std::vector<QDomElement> AllBelow(const QDomElement& parent, const QString& name)
{
    std::vector<QDomElement> all;
    if (parent.isNull())
        return all;
    const QDomNodeList found = parent.elementsByTagName(name);
    for (int i = 0; i < found.size(); ++i)
        all.push_back(found.at(i).toElement());
    return all;
}

std::uint64_t UnsignedOrZero(const QString& text)
{
    bool ok = false;
    const std::uint64_t value = text.trimmed().toULongLong(&ok, 10);
    return ok ? value : 0;
}

// Whether the session-start document offers the console this option.
bool Offers(const QString& startMessage, const char* option)
{
    // A document that cannot be parsed offers nothing, so the option counts as refused. One
    // element with the text "true" is enough, whatever other elements of that name say.
    QDomDocument document;
    if (!document.setContent(startMessage, true))
        return false;
    const QDomNodeList found = document.elementsByTagName(QString::fromLatin1(option));
    for (int i = 0; i < found.size(); ++i)
        if (Same(found.at(i).toElement().text().trimmed(), "true"))
            return true;
    return false;
}

// An unknown category gives an empty text; CreateStatisticsPayload still writes the key, with an
// empty string as its value.
QString CategoryText(int category)
{
    switch (category) {
    case 0:
        return QStringLiteral("configuration");
    case 1:
        return QStringLiteral("diagnostic");
    case 2:
        return QStringLiteral("feature_usage");
    case 3:
        return QStringLiteral("os");
    case 4:
        return QStringLiteral("operation");
    case 5:
        return QStringLiteral("product");
    default:
        return {};
    }
}

// Several result codes share one status, for example 25, 30 and 33 all give ServerError. A code
// that is not listed counts as Disconnected, so a new one must be added here to be told apart.
ConnectionStatus FromResult(Common::DataStructs::ConsoleResult result)
{
    switch (int(result)) {
    case 0:
        return SessionConnection::Connected;
    case 28:
    case 29:
        return SessionConnection::CredentialsRejected;
    case 20:
        return SessionConnection::HostNotFound;
    case 21:
        return SessionConnection::TimedOut;
    case 25:
    case 30:
    case 33:
        return SessionConnection::ServerError;
    case 32:
        return SessionConnection::TlsError;
    default:
        return SessionConnection::Disconnected;
    }
}

} // namespace

CommunicationSessionWorker::CommunicationSessionWorker(QObject* parent)
    : QObject(parent)
    , retryTimer_(new QTimer(this))
{
    // The worker is connected to its own signals. With Qt's default connection type, an emit from
    // another thread is queued to the worker's thread, while an emit from that same thread runs
    // the slot at once, inside the emitting call.
    connect(this, &CommunicationSessionWorker::sendStatisticMessage, this,
            &CommunicationSessionWorker::onSendStatisticMessage);
    connect(this, &CommunicationSessionWorker::sessionRequestReceived, this,
            &CommunicationSessionWorker::onSessionRequestReceived);
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, [this] {
        {
            QMutexLocker guard(&statisticsLock_);
            // Must be cleared before the slot is called, since onSendStatisticMessage returns at
            // once while a retry is pending.
            retryPending_ = false;
        }
        onSendStatisticMessage();
    });
}

CommunicationSessionWorker& CommunicationSessionWorker::Global()
{
    // Created on the first call, and exactly once even if several threads call together. Like any
    // QObject it belongs to the thread that creates it, so the first caller decides where queued
    // slots and the retry timer run unless the worker is moved.
    static CommunicationSessionWorker worker;
    return worker;
}

// Returns a copy, so that a slow network call does not hold sessionLock_. Settings changed during
// the call apply from the next copy on, and a protocol upgrade made on the copy is lost unless
// KeepUpgrade brings it back.
CorvaneManagementConsole CommunicationSessionWorker::Client() const
{
    QMutexLocker guard(&sessionLock_);
    return console_;
}

void CommunicationSessionWorker::KeepUpgrade(const CorvaneManagementConsole& used)
{
    QMutexLocker guard(&sessionLock_);
    const QUrl now(console_.GetUrl());
    const QUrl after(used.GetUrl());
    // The stored address is upgraded only if it still equals the used one in everything but the
    // scheme, port and path included. If SetConsoleSettings has put in another address during the
    // call, the upgrade does not concern it and is dropped.
    if (now.scheme() == QLatin1String("http") && after.scheme() == QLatin1String("https")
        && now.adjusted(QUrl::RemoveScheme) == after.adjusted(QUrl::RemoveScheme))
        console_.UpgradeProtocol();
}

void CommunicationSessionWorker::SetConsoleSettings(const Reporting::ReportingCredentials& settings)
{
    // All settings change under one lock, so a copy taken by Client never pairs a new address with
    // old credentials.
    QMutexLocker guard(&sessionLock_);
    console_.SetUrl(settings.url);
    console_.SetCredentials(settings.user, settings.password);
    console_.SetValidateRemoteCertificate(settings.validateCertificate);
}

void CommunicationSessionWorker::SetUsageStatisticsUrl(const QString& url)
{
    QMutexLocker guard(&sessionLock_);
    console_.SetUsageStatisticsUrl(url);
    // An empty address switches anonymous statistics off, and any other text switches them on.
    console_.SetAnonymousUsageStatistics(!url.isEmpty());
}

void CommunicationSessionWorker::SetStatisticsEndpoint(const QUrl& endpoint)
{
    QMutexLocker guard(&sessionLock_);
    console_.SetStatisticsEndpoint(endpoint);
}

QString CommunicationSessionWorker::GetConsoleUrl() const
{
    QMutexLocker guard(&sessionLock_);
    return console_.GetUrl();
}

// Each getter locks for itself, so the answers of two successive calls may come from before and
// after a change. Code that needs values which belong together has to read them under one lock, as
// onSessionRequestReceived does.
ConnectionStatus CommunicationSessionWorker::GetConnectionStatus() const
{
    QMutexLocker guard(&sessionLock_);
    return connectionStatus_;
}

int CommunicationSessionWorker::GetPollingFrequency() const
{
    QMutexLocker guard(&sessionLock_);
    return pollingFrequency_;
}

QString CommunicationSessionWorker::GetSessionId() const
{
    QMutexLocker guard(&sessionLock_);
    return sessionId_;
}

int CommunicationSessionWorker::GetSessionState() const
{
    QMutexLocker guard(&sessionLock_);
    return sessionState_;
}

bool CommunicationSessionWorker::IsStartingSession() const
{
    QMutexLocker guard(&sessionLock_);
    return startingSession_;
}

QString CommunicationSessionWorker::GetHostAddress() const
{
    QMutexLocker guard(&sessionLock_);
    return hostAddress_;
}

int CommunicationSessionWorker::GetIdentifier() const
{
    QMutexLocker guard(&sessionLock_);
    return identifier_;
}

bool CommunicationSessionWorker::StartSession(const Options& options)
{
    {
        QMutexLocker guard(&sessionLock_);
        // A running session is kept and the new options are ignored. Both conditions are needed:
        // after a failed poll the state is still 1 but the status is Disconnected, and then a new
        // session is started.
        if (sessionState_ == 1 && connectionStatus_ == SessionConnection::Connected)
            return true;
        startingSession_ = true;
    }
    const QString message = SessionMessages::CreateSessionStartMessage(GetConsoleUrl(), options);
    const QString type = QString::fromStdString(options.GetString(Name::CorvaneSessionType));
    {
        QMutexLocker guard(&sessionLock_);
        // Stored before the console is contacted, because the type decides in
        // onSessionRequestReceived which requests are refused.
        sessionType_ = type;
    }
    const bool monitor = Same(type, "monitor");

    CorvaneManagementConsole client = Client();
    QString answer;
    const auto result = client.StartSession(message, answer, monitor);
    KeepUpgrade(client);

    if (result == Common::DataStructs::ConsoleSuccess && !answer.isEmpty()) {
        const SessionMessages::SessionStartAnswer started = SessionMessages::ReadSessionStartAnswer(answer);
        // The host address is taken from any readable answer that carries one, even if the answer
        // does not establish a session.
        if (!started.hostAddress.isEmpty()) {
            {
                QMutexLocker guard(&sessionLock_);
                hostAddress_ = started.hostAddress;
            }
            emit sessionHostAddressChanged(started.hostAddress);
        }
        if (started.Established()) {
            {
                QMutexLocker guard(&sessionLock_);
                sessionId_ = started.sessionId;
                identifier_ = started.identifier;
                pollingFrequency_ = started.pollingFrequency;
                sessionState_ = 1;
                connectionStatus_ = SessionConnection::Connected;
                // Both permissions come from the message this side sent, not from the console's
                // answer. The console therefore cannot gain a right that the start message did not
                // offer.
                remoteWorkflow_ = Offers(message, "remote_workflow");
                customFieldRemoteUpdate_ = Offers(message, "custom_field_remote_update");
            }
            emit sessionIdentifierChanged(started.identifier);
            emit sessionConnectionStatusChanged(SessionConnection::Connected);
            // The flag falls only after the signals, so a directly connected slot still sees
            // IsStartingSession() as true. The lock is taken again here because it had to be free
            // while those slots ran.
            QMutexLocker guard(&sessionLock_);
            startingSession_ = false;
            return true;
        }
    }
    // Reached on a failed call, an empty answer or one that does not establish a session. Session
    // state and connection status stay as they were and no status signal is emitted; the return
    // value is what tells the caller.
    QMutexLocker guard(&sessionLock_);
    startingSession_ = false;
    return false;
}

void CommunicationSessionWorker::onGetSessionRequest()
{
    QString sessionId;
    {
        QMutexLocker guard(&sessionLock_);
        // Polling needs a session that is both open and connected; otherwise the call ends without
        // a signal.
        if (sessionState_ != 1 || connectionStatus_ != SessionConnection::Connected)
            return;
        sessionId = sessionId_;
    }
    CorvaneManagementConsole client = Client();
    QString request;
    const bool ok = client.GetSessionRequest(sessionId, request);
    KeepUpgrade(client);
    if (!ok) {
        {
            QMutexLocker guard(&sessionLock_);
            // Only the connection status drops. The state stays 1 and the ID is kept, so messages
            // and EndSession still go out, but polling stops at the check above until StartSession
            // sets Connected again.
            connectionStatus_ = SessionConnection::Disconnected;
        }
        emit sessionConnectionStatusChanged(SessionConnection::Disconnected);
        return;
    }
    // An empty answer means that the console wants nothing at the moment, and the poll is used to
    // ask for a status update instead.
    if (request.isEmpty())
        emit statusUpdateRequest();
    else
        emit sessionRequestReceived(request);
}

void CommunicationSessionWorker::Post(const QString& message, const QString& sessionId)
{
    CorvaneManagementConsole client = Client();
    QString answer;
    const bool ok = client.SendSessionMessage(message, sessionId, answer);
    KeepUpgrade(client);
    // The answer to a message can itself carry a request, which takes the same route as a polled
    // one. A failed call is not signalled here and leaves the connection status alone.
    if (ok && !answer.isEmpty())
        emit sessionRequestReceived(answer);
}

void CommunicationSessionWorker::SendSessionMessage(const QString& message)
{
    QString sessionId;
    {
        QMutexLocker guard(&sessionLock_);
        // Without an open session the message is dropped, and the caller is not told.
        if (sessionState_ != 1)
            return;
        sessionId = sessionId_;
    }
    Post(message, sessionId);
}

void CommunicationSessionWorker::SendStatusUpdate(const SessionMessages::DeviceRegistry& devices,
                                                  const WorkflowSnapshot& workflow, const Options&)
{
    QString sessionId;
    {
        QMutexLocker guard(&sessionLock_);
        if (sessionState_ != 1)
            return;
        sessionId = sessionId_;
    }
    const QString address = GetConsoleUrl();
    QString message;
    {
        // Building the message and forgetting the finished devices happen under one lock, so
        // UpdateProgress cannot slip a packet in between and have it erased unreported.
        QMutexLocker guard(&progressLock_);
        message = SessionMessages::CreateStatusMessage(address, devices, progressByDevice_, workflow);
        // A finished device has to be in the message just built before its entry goes; erasing
        // first would lose its final state.
        for (const std::string& uuid : finishedDevices_)
            progressByDevice_.erase(uuid);
        finishedDevices_.clear();
    }
    Post(message, sessionId);
}

void CommunicationSessionWorker::SendStatusUpdate(const SessionMessages::DeviceRegistry& devices,
                                                  const Workflows::MainWorkflow* workflow, const Options& options)
{
    // Without a workflow a default-constructed snapshot is sent.
    SendStatusUpdate(devices, workflow ? workflow->GetSnapshot() : WorkflowSnapshot {}, options);
}

void CommunicationSessionWorker::UpdateProgress(const std::vector<Common::DataStructs::WipeProgress>& packets)
{
    QMutexLocker guard(&progressLock_);
    for (const auto& packet : packets) {
        const std::string& uuid = packet.StorageDeviceUUID;
        auto found = progressByDevice_.find(uuid);
        if (found == progressByDevice_.end()) {
            // The first packet of a device counts as news, so its details are wanted in any case.
            progressByDevice_[uuid] = SessionProgressEntry { packet, true };
        } else {
            const auto& stored = found->second.Progress;
            // Has to be computed before the next line, because stored is a reference to the very
            // progress that is overwritten there. Going from step 2 to step 3 sets Details, as
            // does a change of state; another packet for step 3 in the same state clears it.
            found->second.Details = packet.CurrentStep > stored.CurrentStep || packet.State != stored.State;
            found->second.Progress = packet;
        }
        // State 13 marks the device for removal after the next status message. Several such
        // packets may list it more than once, which does no harm because erasing a missing key
        // does nothing.
        if (packet.State == 13)
            finishedDevices_.push_back(uuid);
    }
}

void CommunicationSessionWorker::EndSession()
{
    QString sessionId;
    {
        QMutexLocker guard(&sessionLock_);
        if (sessionState_ != 1)
            return;
        sessionId = sessionId_;
    }
    CorvaneManagementConsole client = Client();
    // The outcome is not looked at: the local session ends even if the console cannot be reached.
    client.EndSession(sessionId);
    KeepUpgrade(client);
    resetSession();
    QMutexLocker guard(&sessionLock_);
    // Must follow resetSession, which sets the state to -1. The lock is taken only now because
    // resetSession locks for itself and emits signals, whose direct slots still see -1.
    sessionState_ = 3;
}

// Puts the session fields back to their idle values. Console settings, progress, custom fields and
// queued statistics are left alone.
void CommunicationSessionWorker::resetSession()
{
    {
        QMutexLocker guard(&sessionLock_);
        if (sessionState_ == 1)
            qCDebug(lcSession).noquote() << "Resetting current session:" << identifier_ << "ID:" << sessionId_;
        connectionStatus_ = SessionConnection::Disconnected;
        sessionState_ = -1;
        pollingFrequency_ = 5;
        identifier_ = -1;
        sessionId_.clear();
        sessionType_.clear();
        hostAddress_.clear();
        remoteWorkflow_ = false;
        customFieldRemoteUpdate_ = false;
    }
    // Emitted even if no session was open, so receivers must cope with a repeated Disconnected.
    emit sessionConnectionStatusChanged(SessionConnection::Disconnected);
    emit sessionIdentifierChanged(-1);
    emit sessionHostAddressChanged(QString());
}

// A pure query: the status is returned but neither stored nor signalled, so a running session is
// not affected.
ConnectionStatus CommunicationSessionWorker::ProbeConnection()
{
    CorvaneManagementConsole client = Client();
    const auto result = client.TestConnection();
    return FromResult(result);
}

void CommunicationSessionWorker::SetCustomFields(std::int64_t entityId, const std::vector<UserField>& fields)
{
    if (entityId <= 0)
        return;
    QMutexLocker guard(&customFieldsLock_);
    // Replaces everything held for the entity, so an empty list clears it. UpdateCustomFields
    // merges instead.
    customFields_[entityId] = fields;
}

void CommunicationSessionWorker::UpdateCustomFields(const std::vector<UserField>& fields)
{
    QMutexLocker guard(&customFieldsLock_);
    for (const auto& field : fields) {
        if (field.EntityId <= 0)
            continue;
        auto& stored = customFields_[field.EntityId];
        // A field is identified by its entity and index together. If entity 7 holds indexes 1 and
        // 2, an update for index 2 overwrites that field and one for index 3 is appended.
        const auto same = std::find_if(stored.begin(), stored.end(), [&](const UserField& f) {
            return f.Index == field.Index;
        });
        if (same != stored.end())
            *same = field;
        else
            stored.push_back(field);
    }
}

std::vector<UserField> CommunicationSessionWorker::GetCustomFields() const
{
    QMutexLocker guard(&customFieldsLock_);
    std::vector<UserField> all;
    for (const auto& [entity, fields] : customFields_)
        all.insert(all.end(), fields.begin(), fields.end());
    // The stable sort keeps fields with the same index, which can come from different entities, in
    // the order in which they were gathered.
    std::stable_sort(all.begin(), all.end(), [](const UserField& a, const UserField& b) {
        return a.Index < b.Index;
    });
    return all;
}

// --- Requests ---------------------------------------------------------------------

void CommunicationSessionWorker::onSessionRequestReceived(QString request)
{
    // A request passes four stages: read its address, map that to a kind, check the kind against
    // what the session permits, and decode. Each stage before the last can drop the request.
    QString domain;
    QString method;
    QString action;
    const QDomElement service = SessionMessages::ReadRecipientElement(request);
    for (QDomElement child = service.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("domain"))
            domain = child.text();
        else if (child.tagName() == QLatin1String("method"))
            method = child.text();
        else if (child.tagName() == QLatin1String("action"))
            action = child.text();
    }
    // All three parts are needed to choose a handler. An address element that is null has no
    // children and so ends up here too.
    if (domain.isEmpty() || method.isEmpty() || action.isEmpty()) {
        qCDebug(lcSession).noquote() << "Received session request has incomplete service information:" << domain
                                     << method << action;
        return;
    }
    const QDomElement message = SessionMessages::ReadMessageElement(request);

    // The permission check and the final switch both work on this kind. A new request therefore
    // needs an entry here, a branch in the mapping and a case in the switch, and if it is optional
    // also a term in the refusal test.
    enum class Kind { None, Actions, Start, Shutdown, Workflow, Reports, IssueReport, CustomFields, EndSession };
    Kind kind = Kind::None;
    if (Same(method, "CONTROL")) {
        if (Same(domain, "ERASURE")) {
            if (Same(action, "cancel") || Same(action, "pause") || Same(action, "resume"))
                kind = Kind::Actions;
            else if (Same(action, "start"))
                kind = Kind::Start;
            else if (Same(action, "shutdown"))
                kind = Kind::Shutdown;
            else if (Same(action, "execute_workflow"))
                kind = Kind::Workflow;
        } else if (Same(domain, "REPORT")) {
            if (Same(action, "send"))
                kind = Kind::Reports;
            else if (Same(action, "send_report"))
                kind = Kind::IssueReport;
        } else if (Same(domain, "SYSTEM")) {
            if (Same(action, "custom_fields"))
                kind = Kind::CustomFields;
        } else if (Same(domain, "IDENTITY")) {
            if (Same(action, "session-end"))
                kind = Kind::EndSession;
        }
    }
    // A combination that matches no branch is ignored without a log entry, for example
    // CONTROL/REPORT/start.
    if (kind == Kind::None)
        return;

    bool monitor = false;
    bool remoteWorkflow = false;
    bool customFieldUpdates = false;
    {
        // Read together under one lock, so that type and permissions belong to the same session.
        // The signals below are emitted after it is released.
        QMutexLocker guard(&sessionLock_);
        monitor = Same(sessionType_, "monitor");
        remoteWorkflow = remoteWorkflow_;
        customFieldUpdates = customFieldRemoteUpdate_;
    }
    // A monitor session only watches; what a session did not offer it cannot ask for.
    const bool refused = (monitor && kind != Kind::EndSession) || (kind == Kind::Workflow && !remoteWorkflow)
        || (kind == Kind::CustomFields && !customFieldUpdates);
    if (refused) {
        qCWarning(lcSession).noquote() << (monitor
                                               ? QStringLiteral("Console request %1/%2/%3 refused in a monitor session")
                                               : QStringLiteral(
                                                   "Console request %1/%2/%3 refused: the session did not offer it"))
                                              .arg(domain, method, action);
        return;
    }

    switch (kind) {
    case Kind::Actions:
        // Cancel, pause and resume share one decoder, so the action text goes along to tell them
        // apart. It is passed as received, and its letter case may vary.
        DecodeActions(action, message);
        break;
    case Kind::Start:
        DecodeStart(message);
        break;
    case Kind::Shutdown:
        DecodeShutdown(message);
        break;
    case Kind::Workflow:
        DecodeWorkflow(message);
        break;
    case Kind::Reports:
        emit reportsRequested();
        break;
    case Kind::IssueReport:
        DecodeIssueReport(message);
        break;
    case Kind::CustomFields:
        DecodeCustomFields(message);
        break;
    case Kind::EndSession:
        emit endSessionRequested();
        break;
    // Already turned away above; the case keeps the switch covering the whole enum.
    case Kind::None:
        break;
    }
}

void CommunicationSessionWorker::DecodeActions(const QString& action, const QDomElement& message)
{
    // As map keys, entity IDs that occur twice are merged. An ID that cannot be read becomes key
    // 0, and the signal is emitted even if the map stays empty.
    QMap<std::uint64_t, bool> entityIds;
    const QDomElement actions = FirstBelow(message, QStringLiteral("actions"));
    for (const QDomElement& one : AllBelow(actions, QStringLiteral("action")))
        for (QDomElement child = one.firstChildElement(QStringLiteral("entity_id")); !child.isNull();
             child = child.nextSiblingElement(QStringLiteral("entity_id")))
            entityIds.insert(UnsignedOrZero(child.text()), false);
    emit operationActionRequested(action, entityIds);
}

// Builds a separate set of options for each entity to be erased. If an entity occurs in several
// actions, the last usable one wins, because insert replaces the earlier entry.
void CommunicationSessionWorker::DecodeStart(const QDomElement& message)
{
    QMap<std::uint64_t, Options> entities;
    const QDomElement actions = FirstBelow(message, QStringLiteral("actions"));
    for (const QDomElement& one : AllBelow(actions, QStringLiteral("action"))) {
        bool hasEntity = false;
        std::uint64_t entity = 0;
        QString standardId;
        QString standardName;
        bool hasVerification = false;
        int verification = 1;
        bool selfTests = false;
        QString selfTestType;
        bool failOnRemapped = false;
        bool eraseRemapped = false;
        bool eraseRemappedMandatory = false;
        for (QDomElement child = one.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            const QString name = child.tagName();
            const QString text = child.text();
            if (name == QLatin1String("entity_id")) {
                hasEntity = true;
                entity = UnsignedOrZero(text);
            } else if (name == QLatin1String("standard_id")) {
                standardId = text;
            } else if (name == QLatin1String("standard_name")) {
                standardName = text;
            } else if (name == QLatin1String("verification")) {
                hasVerification = true;
                // Limits the percentage to 1 to 100: "0" becomes 1 and "250" becomes 100. The
                // value is used only if the element was present; otherwise the global setting
                // stays.
                verification = std::clamp(Common::Utils::String::ToInt(text.trimmed().toStdString(), 1), 1, 100);
            } else if (name == QLatin1String("execute_self_tests")) {
                // Only the exact text "1" switches this and the flags below on; "true" leaves them
                // off.
                selfTests = text == QLatin1String("1");
            } else if (name == QLatin1String("type_of_self_test")) {
                selfTestType = text;
            } else if (name == QLatin1String("fail_on_remapped_sectors")) {
                failOnRemapped = text == QLatin1String("1");
            } else if (name == QLatin1String("erase_remapped")) {
                eraseRemapped = text == QLatin1String("1");
            } else if (name == QLatin1String("erase_remapped_mandatory")) {
                eraseRemappedMandatory = text == QLatin1String("1");
            }
        }
        // An action without an entity ID has no target. Going on would file its options under
        // entity 0.
        if (!hasEntity)
            continue;
        // The key is tried first, and the display name only if the key gives no valid standard.
        Common::ErasureStandard standard(Common::ErasureStandard::IdFromKey(standardId.toStdString()));
        if (!standard.IsValid())
            standard = Common::ErasureStandard(Common::ErasureStandard::IdFromDisplayName(standardName));
        // An erasure without a standard would run with whatever the drive kind's default
        // is not: this entity is left out, the others go ahead.
        if (!standard.IsValid()) {
            qCWarning(lcSession).noquote() << "Console erasure request for entity" << entity
                                           << "names no known erasure standard; the entity is skipped";
            continue;
        }
        // Starts from the global options, so whatever the request does not mention keeps its local
        // setting.
        Options copy(Options::Global());
        // The standards set per drive kind are taken out, so that none of them stands beside the
        // one standard the console asked for.
        copy.Remove(Name::ErasureStandardNvme);
        copy.Remove(Name::ErasureStandardSsd);
        copy.Remove(Name::ErasureStandardSshd);
        copy.SetErasureStandard(Name::ErasureStandard, standard);
        if (hasVerification)
            copy.SetInt(Name::ErasureVerificationPercent, verification);
        if (selfTests) {
            // A request for self-tests that gives no type gets the short one.
            const std::string type = selfTestType.isEmpty() ? std::string("short") : selfTestType.toStdString();
            copy.StoreValue(Name::PerformSmartTest, Options::Value(boost::any(SelfTestTypeFromString(type)), false));
        }
        // This flag and the two below can only switch a behaviour on. With "0" or no element, the
        // value copied from the global options remains, so a request cannot relax it.
        if (failOnRemapped) {
            copy.SetInt(Name::SmartMaxRemap, 1);
            copy.SetInt(Name::PostSmartMaxRemap, 1);
        }
        if (eraseRemapped)
            copy.SetBool(Name::EnsureRemappedErasure, true);
        if (eraseRemappedMandatory)
            copy.SetBool(Name::RemappedErasureMandatory, true);
        entities.insert(entity, copy);
    }
    emit erasureRequested(entities);
}

void CommunicationSessionWorker::DecodeShutdown(const QDomElement& message)
{
    bool force = false;
    QString command;
    for (QDomElement child = message.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("forced"))
            force = Same(child.text(), "true");
        else if (child.tagName() == QLatin1String("command"))
            command = child.text();
    }
    // Without the elements the request is neither forced nor a restart. A command other than
    // "restart" also gives false for the second argument.
    emit shutdownRequested(force, Same(command, "restart"));
}

void CommunicationSessionWorker::DecodeWorkflow(const QDomElement& message)
{
    std::vector<std::uint32_t> ids;
    const QDomElement actions = FirstBelow(message, QStringLiteral("actions"));
    for (const QDomElement& one : AllBelow(actions, QStringLiteral("action")))
        for (QDomElement child = one.firstChildElement(QStringLiteral("id")); !child.isNull();
             child = child.nextSiblingElement(QStringLiteral("id"))) {
            bool ok = false;
            const std::uint32_t id = child.text().trimmed().toUInt(&ok, 10);
            ids.push_back(ok ? id : 0);
        }
    // One workflow is requested at a time: the first ID in document order. Without an ID no signal
    // is emitted, but a first ID that cannot be read is passed on as 0.
    if (!ids.empty())
        emit workflowRequested(ids.front());
}

void CommunicationSessionWorker::DecodeIssueReport(const QDomElement& message)
{
    // Stands in when the request has no comment element. If there are several, the last one
    // counts, and an empty element replaces this text with an empty one.
    QString comment = QCoreApplication::translate("CommunicationSessionWorker", "Issue Report (auto-generated)");
    const QDomElement report = FirstBelow(message, QStringLiteral("issue_report"));
    for (QDomElement child = report.firstChildElement(QStringLiteral("comment")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("comment")))
        comment = child.text();
    emit issueReportRequested(comment);
}

void CommunicationSessionWorker::DecodeCustomFields(const QDomElement& message)
{
    std::vector<UserField> kept;
    // The first child element of the message is taken as the list, whatever its name, and its
    // children as the fields.
    const QDomElement list = message.firstChildElement();
    for (QDomElement child = list.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const UserField field = SessionMessages::ReadCustomFields(child);
        // Fields without a positive index are dropped, and if none is left no signal is emitted.
        // The stored fields are not changed here; that takes a call to SetCustomFields or
        // UpdateCustomFields.
        if (field.Index > 0)
            kept.push_back(field);
    }
    if (!kept.empty())
        emit customFieldsUpdateRequested(kept);
}

// --- Usage statistics --------------------------------------------------------------

bool CommunicationSessionWorker::QueueLocked(const StatisticMessage& message)
{
    // The caller must hold statisticsLock_. A once-only message is known by category and action
    // alone, so a second one with another label is dropped too. The key is recorded on queueing,
    // so it also blocks repeats while the first message still waits for its upload.
    if (message.onceOnly) {
        const QPair<int, QString> key(message.category, message.action);
        if (sentOnceOnlyKeys_.contains(key))
            return false;
        sentOnceOnlyKeys_.append(key);
    }
    statisticsQueue_.append(message);
    return true;
}

void CommunicationSessionWorker::AddStatisticMessage(const StatisticMessage& message)
{
    bool queued = false;
    {
        QMutexLocker guard(&statisticsLock_);
        queued = QueueLocked(message);
    }
    if (queued)
        emit sendStatisticMessage();
}

void CommunicationSessionWorker::AddStatisticMessages(const QList<StatisticMessage>& messages)
{
    {
        QMutexLocker guard(&statisticsLock_);
        // The batch goes in under one lock and needs a single signal, since each successful upload
        // triggers the next. If nothing was queued, the slot finds an empty queue and returns.
        for (const auto& message : messages)
            QueueLocked(message);
    }
    emit sendStatisticMessage();
}

QList<StatisticMessage> CommunicationSessionWorker::GetQueuedStatistics() const
{
    QMutexLocker guard(&statisticsLock_);
    return statisticsQueue_;
}

void CommunicationSessionWorker::resetUsageStatisticUploadRetries()
{
    bool send = false;
    {
        QMutexLocker guard(&statisticsLock_);
        // The allowance is refilled only once it is used up. At that point new messages no longer
        // start an upload, so the signal below is what sets a waiting queue going again.
        if (uploadRetriesLeft_ > 0)
            return;
        qCDebug(lcSession) << "Resetting the usage statistics allowed upload retries";
        uploadRetriesLeft_ = 3;
        send = !statisticsQueue_.isEmpty();
    }
    if (send)
        emit sendStatisticMessage();
}

QString CommunicationSessionWorker::CreateStatisticsPayload(const StatisticMessage& message)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // The length is passed in UTF-8 bytes, not characters: "ü" counts as 2. The byte array is a
    // named local so that its data stays valid during the call.
    auto text = [&writer](const char* key, const QString& value) {
        writer.Key(key);
        const QByteArray utf8 = value.toUtf8();
        writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    };
    writer.StartObject();
    writer.Key("hit");
    writer.StartObject();
    text("action", message.action);
    text("category", CategoryText(message.category));
    text("kind", QStringLiteral("event"));
    text("label", message.label);
    text("locale", QLocale::system().name());
    writer.EndObject();
    writer.Key("source");
    writer.StartObject();
    text("clientId", message.clientId);
    writer.Key("id");
    writer.Int(1600);
    text("name", QStringLiteral("Corvane Quillmere"));
    text("version", QStringLiteral("1.0.0.0"));
    writer.EndObject();
    writer.EndObject();
    return QString::fromUtf8(buffer.GetString(), qsizetype(buffer.GetSize()));
}

void CommunicationSessionWorker::onSendStatisticMessage()
{
    StatisticMessage head(0, {}, {}, false);
    {
        QMutexLocker guard(&statisticsLock_);
        // A wait for a retry is running: that retry sends the queue.
        if (retryPending_ || statisticsQueue_.isEmpty() || uploadRetriesLeft_ <= 0)
            return;
        // The message is copied, not removed. It stays at the head of the queue until its upload
        // has succeeded, so a failure neither loses it nor changes the order.
        head = statisticsQueue_.first();
    }
    CorvaneManagementConsole client = Client();
    // Without a portal and without the service's own endpoint nothing is uploaded, and
    // no retry is spent on it.
    if (!client.HasUsageStatisticsTarget())
        return;
    const bool ok = client.UploadUsageStatistic(CreateStatisticsPayload(head));
    KeepUpgrade(client);
    bool more = false;
    bool retry = false;
    {
        QMutexLocker guard(&statisticsLock_);
        if (ok) {
            // The lock was free during the upload, so the queue may have changed. The head is
            // removed only if it is still the message that was sent.
            if (!statisticsQueue_.isEmpty() && statisticsQueue_.first() == head)
                statisticsQueue_.removeFirst();
            more = !statisticsQueue_.isEmpty();
        } else {
            // With 3 attempts, the first two failures leave 2 and 1 and schedule a retry, and the
            // third leaves 0 and stops. The messages remain queued until
            // resetUsageStatisticUploadRetries allows more attempts; a success does not refill the
            // count.
            --uploadRetriesLeft_;
            if (uploadRetriesLeft_ <= 0) {
                qCDebug(lcSession) << "Aborting the upload of the usage statistics due to too many failed attempts";
            } else {
                retry = true;
                // Set under the same lock as the count, so a message added during the wait cannot
                // start an upload ahead of the timer.
                retryPending_ = true;
            }
        }
    }
    if (more) {
        // Each pass sends one message and then signals for the next, until the queue is empty or
        // an upload fails.
        emit sendStatisticMessage();
    } else if (retry) {
        // A single-shot timer, not a sleep, so that polls go on during the wait.
        retryTimer_->start(retryWait_);
    }
}
