/*
 * Talks to the management portal over HTTP: time, workflows, enrolment state, sessions, reports
 * and usage statistics. Operations build a path and body, hand them to Call() and read the answer;
 * Fail() logs a failed one and picks a ConsoleResult for it. Call() adds the credentials only over
 * https and repeats a refused request once after switching url_ to https, so one call can change
 * the address used by later ones. Address and credentials have to be set before the first
 * operation.
 */
#include "Integrations/CorvaneManagementConsole.h"

#include "Integrations/SessionMessages.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/Network.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QLoggingCategory>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>

Q_LOGGING_CATEGORY(lcConsole, "integrations.console")

using Common::DataStructs::ConsoleResult;
namespace JsonReader = Common::Utils::JsonReader;

namespace {

// The most a call keeps of its reply: JSON and session documents as their readers allow,
// anything else (upload and statistics answers) as the network layer does.
constexpr qint64 JsonReplyBytes = qint64(JsonReader::MaxDocumentBytes);
constexpr qint64 XmlReplyBytes = SessionMessages::kMaxDocumentBytes;
constexpr qint64 OtherReplyBytes = Common::Utils::Network::DefaultMaxReplyBytes;

// An error answer may be large or hostile; the log keeps its start only.
constexpr qsizetype MaxLoggedBody = 2048;

// A body of 5000 characters is logged as its first 2048 followed by "... (5000 characters)", so
// the log still tells how much there was; one of exactly 2048 is kept whole.
QString LoggedBody(const QString& body)
{
    if (body.size() <= MaxLoggedBody)
        return body;
    return body.left(MaxLoggedBody) + QStringLiteral("... (%1 characters)").arg(body.size());
}

QString LoggedUrl(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo);
}

std::string Compact(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return { buffer.GetString(), buffer.GetSize() };
}

// Header values of a workflow's server steps may hold tokens: the names stay, the
// values are cut.
void CutHeaderValues(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator)
{
    // Arrays and objects are walked to every depth, since a header list may sit in a nested step;
    // plain values end the recursion.
    if (value.IsArray()) {
        for (auto& element : value.GetArray())
            CutHeaderValues(element, allocator);
        return;
    }
    if (!value.IsObject())
        return;
    for (auto& member : value.GetObject()) {
        const std::string_view name(member.name.GetString(), member.name.GetStringLength());
        if (name == "extraheaders" && member.value.IsString()) {
            const QStringList lines = QString::fromUtf8(member.value.GetString()).split(QLatin1Char('\n'));
            QStringList cut;
            for (const QString& line : lines) {
                const qsizetype colon = line.indexOf(QLatin1Char(':'));
                // Everything after the first colon goes: "X-Key: abc:def" keeps only "X-Key:" in
                // front of the marker.
                cut << (colon < 0 ? line : line.left(colon + 1) + QStringLiteral(" <REDACTED>"));
            }
            const QByteArray text = cut.join(QLatin1Char('\n')).toUtf8();
            // The overload with an allocator copies the text, which is needed because the byte
            // array ends with this block.
            member.value.SetString(text.constData(), rapidjson::SizeType(text.size()), allocator);
        } else {
            CutHeaderValues(member.value, allocator);
        }
    }
}

void LogWorkflow(const char* what, const rapidjson::Value& workflow, int id)
{
    const std::string name = JsonReader::GetString(workflow, "name");
    const std::string text = Compact(workflow);
    qCWarning(lcConsole).noquote() << what << QString::fromStdString(name) << "id" << id << "size" << text.size();
    // The copy and the second serialization cost time on a large workflow, so they are made only
    // when debug output is on.
    if (lcConsole().isDebugEnabled()) {
        // A deep copy, because the cutting changes values in place and the caller's workflow has
        // to stay intact.
        rapidjson::Document copy;
        copy.CopyFrom(workflow, copy.GetAllocator());
        CutHeaderValues(copy, copy.GetAllocator());
        qCDebug(lcConsole).noquote() << what << QString::fromStdString(Compact(copy));
    }
}

// The message is one form field; encoding keeps its own & and = from being read as separators, so
// "a&b=c" is sent as "input=a%26b%3Dc".
QByteArray FormBody(const QString& message)
{
    return QByteArrayLiteral("input=") + message.toUtf8().toPercentEncoding();
}

// The byte text up to its first NUL, as the form's parts carry it.
QByteArray UpToNul(const std::string& text)
{
    return QByteArray(text.c_str());
}

} // namespace

// MdmValidating is not among the cases, so it gives an empty string like a number outside the
// enumeration.
QString MdmEnrollmentStatusName(int status)
{
    switch (status) {
    case MdmUnknown:
        return QStringLiteral("UNKNOWN");
    case MdmEnrolled:
        return QStringLiteral("ENROLLED");
    case MdmNotEnrolled:
        return QStringLiteral("NOT_ENROLLED");
    case MdmNotProcessed:
        return QStringLiteral("NOT_PROCESSED");
    case MdmNotAvailable:
        return QStringLiteral("NOT_AVAILABLE");
    default:
        return {};
    }
}

namespace {

// Empty for an address with user information, which would be sent (even over plain
// http after a challenge) and logged; the account comes from its own options.
QUrl WithScheme(const QString& text, const char* option)
{
    // Tested on the text because fromUserInput() supplies http for a bare host name, and
    // afterwards that could not be told from an http the user wrote.
    const bool explicitScheme = text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
    QUrl url = QUrl::fromUserInput(text);
    // Empty text is left alone: a scheme would make the URL non-empty and defeat the isEmpty()
    // checks that mean no portal is set.
    if (!explicitScheme && !text.isEmpty())
        url.setScheme(QStringLiteral("https"));
    if (!url.userInfo().isEmpty()) {
        qCWarning(lcConsole).noquote() << "The address" << LoggedUrl(url) << "of" << option
                                       << "holds a user name or password and is not used; give the account with"
                                       << Common::OptionNames::CorvaneUsername << "and"
                                       << Common::OptionNames::CorvanePassword;
        return {};
    }
    return url;
}

} // namespace

// A refused address is stored as an empty URL, so it also clears the one set before.
void CorvaneManagementConsole::SetUrl(const QString& url)
{
    url_ = WithScheme(url, Common::OptionNames::CorvaneUrl);
}

void CorvaneManagementConsole::SetUsageStatisticsUrl(const QString& url)
{
    usageStatisticsUrl_ = WithScheme(url, Common::OptionNames::CorvaneUsageStatisticsOverrideUrl);
}

void CorvaneManagementConsole::SetCredentials(const QString& user, const QString& password)
{
    user_ = user;
    password_ = password;
}

// A time of zero or less makes Call() use the network layer's default. The second value serves
// only the enrolment requests.
void CorvaneManagementConsole::SetTransferTimeouts(std::chrono::milliseconds call, std::chrono::milliseconds enrolment)
{
    callTimeout_ = call;
    enrolmentTimeout_ = enrolment;
}

QString CorvaneManagementConsole::GetUrl() const
{
    if (url_.isEmpty() || !url_.isValid())
        return {};
    return url_.toString();
}

QNetworkRequest CorvaneManagementConsole::CreateRequest(const QUrl& url, const QString& contentType,
                                                        const QString& user, const QString& password)
{
    QNetworkRequest request(url);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // Basic authentication joins name and password with a colon and encodes the pair in Base64:
    // "u" and "p" give "u:p" and then "dTpw". This is encoding, not encryption, which is why
    // Call() passes credentials only for https.
    if (!user.isEmpty() && !password.isEmpty()) {
        const QByteArray pair = (user + QLatin1Char(':') + password).toLocal8Bit();
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + pair.toBase64());
        // Keeps a reply cached earlier, perhaps for another account, from answering in place of
        // the server.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    }
    return request;
}

// Returns true only when the address actually changed. Call() relies on that: for an address
// already on https a repeat would send the same request again. The change stays for later calls.
bool CorvaneManagementConsole::UpgradeProtocol()
{
    if (url_.scheme() == QLatin1String("https"))
        return false;
    url_.setScheme(QStringLiteral("https"));
    qCDebug(lcConsole).noquote() << "Upgraded protocol to HTTPS" << LoggedUrl(url_);
    return true;
}

// Translates a failed call into one of the console's codes. An HTTP status, when there is one,
// says more than the network error and is looked at first; the network error decides when the
// status is missing or not listed.
ConsoleResult CorvaneManagementConsole::DetermineBestErrorCode(const QString& operation, int httpStatus,
                                                               const QString& body,
                                                               QNetworkReply::NetworkError error) const
{
    auto byNetworkError = [error] {
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        // A redirect that loops or is refused counts as a failed lookup, like an unreachable host:
        // none of them led to the portal.
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
        case QNetworkReply::ProtocolInvalidOperationError:
            return Common::DataStructs::ConsoleFailedLookup;
        case QNetworkReply::SslHandshakeFailedError:
            return Common::DataStructs::ConsoleSslError;
        default:
            return Common::DataStructs::ConsoleInternalApiError;
        }
    };
    ConsoleResult result;
    if (httpStatus <= 0) {
        result = byNetworkError();
    } else if (httpStatus == 400 || httpStatus == 405 || httpStatus == 406
               || (httpStatus >= 411 && httpStatus <= 416)) {
        result = Common::DataStructs::ConsoleInvalidParameter;
    } else if (httpStatus == 401) {
        result = Common::DataStructs::ConsoleUnauthorized;
    } else if (httpStatus == 403) {
        result = Common::DataStructs::ConsoleForbidden;
    } else if (httpStatus == 404 || httpStatus == 502) {
        result = Common::DataStructs::ConsoleFailedLookup;
    } else if (httpStatus == 408 || httpStatus == 504) {
        result = Common::DataStructs::ConsoleConnectionTimedOut;
    } else if (httpStatus == 500) {
        result = Common::DataStructs::ConsoleServerResponseError;
    } else if (httpStatus == 501) {
        result = Common::DataStructs::ConsoleInternalApiError;
    } else {
        // For example 503 comes here, and so does a 200 whose body could not be used: with NoError
        // as the network error it becomes ConsoleInternalApiError.
        qCWarning(lcConsole) << "Unhandled HTTP response code" << httpStatus;
        result = byNetworkError();
    }
    qCInfo(lcConsole).noquote() << "DetermineBestErrorCode for" << operation << "to be" << int(result)
                                << "\nHttp Code:" << httpStatus << "\nNetwork Code:" << int(error)
                                << "\nResponse:" << LoggedBody(body);
    return result;
}

// Text for messages to the user, such as that of UploadReport(). There is no default case; a value
// outside the list gives an empty string.
std::string CorvaneManagementConsole::ResultToString(ConsoleResult value)
{
    switch (value) {
    case Common::DataStructs::ConsoleSuccess:
        return "Success";
    case Common::DataStructs::ConsoleFailedLookup:
        return "Failed Lookup";
    case Common::DataStructs::ConsoleConnectionTimedOut:
        return "Connection Timed Out";
    case Common::DataStructs::ConsoleInvalidParameter:
        return "Invalid Parameter";
    case Common::DataStructs::ConsoleUnauthorized:
        return "Unauthorized";
    case Common::DataStructs::ConsoleForbidden:
        return "Forbidden";
    case Common::DataStructs::ConsoleInternalApiError:
        return "Internal API Error";
    case Common::DataStructs::ConsoleSslError:
        return "SSL Error";
    case Common::DataStructs::ConsoleServerResponseError:
        return "Server Response Error";
    }
    return {};
}

// Sends one request and returns its answer, with at most two rounds of the loop. files and fields
// are read only when multipart is set and must then both be given; body is ignored in that case.
// base replaces url_ as the address, and anonymous keeps the credentials back even over https.
CorvaneManagementConsole::Answer CorvaneManagementConsole::Call(const QString& path, const QString& query,
                                                                const QByteArray& verb, const QString& contentType,
                                                                const QByteArray& body,
                                                                std::chrono::milliseconds timeout, qint64 replyLimit,
                                                                bool multipart, const Files* files,
                                                                const Fields* fields, const QUrl* base, bool anonymous)
{
    for (int attempt = 0;; ++attempt) {
        // Built anew in each round, since the upgrade changes url_. The path of the configured
        // address is replaced, not extended.
        QUrl target = base ? *base : url_;
        target.setPath(path);
        target.setQuery(query);
        // Credentials travel only over TLS: a plain request goes without them, and the
        // portal's refusal leads to the repeat over https.
        const bool secure = target.scheme() == QLatin1String("https") && !anonymous;
        if (!anonymous && !secure && !user_.isEmpty() && !password_.isEmpty() && !warnedPlainCredentials_) {
            warnedPlainCredentials_ = true;
            qCWarning(lcConsole).noquote() << "The portal address" << LoggedUrl(target)
                                           << "is not https; the credentials are sent only over https";
        }
        QNetworkRequest request
            = CreateRequest(target, contentType, secure ? user_ : QString(), secure ? password_ : QString());
        const std::chrono::milliseconds limit = timeout.count() > 0
            ? timeout
            : std::chrono::milliseconds(Common::Utils::Network::DefaultTransferTimeoutMs);
        request.setTransferTimeout(int(limit.count()));
        // The transfer time-out starts again with the repeat, while deadline_ is the same for both
        // rounds.
        const Common::Utils::Network::ReplyBounds bounds { replyLimit, deadline_ };
        std::unique_ptr<QHttpMultiPart> form;
        Common::Utils::Network::BoundedReply reply;
        if (multipart) {
            form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
            for (const auto& [name, value] : *fields) {
                QHttpPart part;
                part.setRawHeader(QByteArrayLiteral("Content-Disposition"),
                                  QByteArrayLiteral("form-data; name=\"") + UpToNul(name) + '"');
                part.setBody(UpToNul(value));
                form->append(part);
            }
            for (const auto& [name, file] : *files) {
                QHttpPart part;
                part.setRawHeader(QByteArrayLiteral("Content-Disposition"),
                                  QByteArrayLiteral("form-data; name=\"") + UpToNul(name)
                                      + QByteArrayLiteral("\"; filename=\"") + UpToNul(file.first) + '"');
                part.setBody(UpToNul(file.second));
                form->append(part);
            }
            reply = Common::Utils::Network::SendBoundedMultipartRequest(request, verb, validateRemoteCertificate_,
                                                                        form.get(), bounds);
        } else {
            reply = Common::Utils::Network::SendBoundedRequest(request, verb, validateRemoteCertificate_, body, bounds);
        }
        Answer answer;
        answer.status = reply.status;
        answer.error = reply.error;
        answer.errorText = reply.errorText;
        answer.timedOut = reply.timedOut;
        if (reply.Complete()) {
            answer.body = std::move(reply.body);
        } else {
            // No status stands for a body that did not come whole, so no caller takes it.
            answer.status = 0;
            answer.failure = reply.Failure();
            // Lets DetermineBestErrorCode() report a refused redirect as a failed lookup; with
            // status 0 the network error is what it reads.
            if (!reply.refusedRedirect.isEmpty())
                answer.error = QNetworkReply::InsecureRedirectError;
            qCWarning(lcConsole).noquote() << verb << LoggedUrl(target) << "failed:" << answer.failure;
        }
        // A 401 over http switches to https and goes round again, now with credentials; a 401 over
        // https is returned. UpgradeProtocol() stands last because it changes url_ and must run
        // only for these answers in the first round.
        if (attempt == 0 && (answer.status == 400 || answer.status == 401 || answer.status == 403)
            && UpgradeProtocol()) {
            continue;
        }
        return answer;
    }
}

// The id becomes part of the request path, where a slash, for one, would change which resource is
// addressed. Callers therefore check it before building the path and send nothing when it is
// refused.
bool CorvaneManagementConsole::AcceptsSessionId(const QString& operation, const QString& sessionId)
{
    if (SessionMessages::IsSessionId(sessionId))
        return true;
    qCWarning(lcConsole).noquote() << operation << "refused: the session id is not of the portal's form";
    return false;
}

// Checking is on by default: it is off only when the option is set and holds false.
bool CorvaneManagementConsole::ValidatesRemoteCertificate(const Options& options)
{
    return !options.IsSet(Common::OptionNames::CorvaneValidateRemoteCertificate)
        || options.GetBool(Common::OptionNames::CorvaneValidateRemoteCertificate);
}

// Logs the failure and returns its code. The code is worked out before the time-out check so that
// the details reach the log in either case: a call aborted as canceled maps to
// ConsoleInternalApiError, and the timedOut flag then turns it into ConsoleConnectionTimedOut.
ConsoleResult CorvaneManagementConsole::Fail(const QString& operation, const Answer& answer) const
{
    if (!answer.errorText.isEmpty() && answer.error != QNetworkReply::NoError)
        qCInfo(lcConsole).noquote() << operation << "network error:" << answer.errorText;
    const ConsoleResult result
        = DetermineBestErrorCode(operation, answer.status, QString::fromUtf8(answer.body), answer.error);
    // The transfer time-out aborts a stalled call; that is a time-out, not a cancel.
    if (answer.timedOut && answer.status <= 0) {
        qCInfo(lcConsole).noquote() << operation << "timed out";
        return Common::DataStructs::ConsoleConnectionTimedOut;
    }
    return result;
}

// Returns the portal's clock in UTC, or an invalid QDateTime when the call fails or the text is
// unreadable. A time of 10:00 with offset +02:00 comes back as 08:00.
QDateTime CorvaneManagementConsole::GetTime()
{
    const Answer answer = Call(QStringLiteral("/api/time"), {}, "GET", QStringLiteral("application/json"), {},
                               callTimeout_, JsonReplyBytes);
    if (answer.status == 200) {
        rapidjson::Document document;
        if (JsonReader::Parse(answer.body.toStdString(), document) && document.IsObject()) {
            QDateTime time
                = QDateTime::fromString(QString::fromStdString(JsonReader::GetString(document, "time")), Qt::ISODate);
            if (time.isValid())
                return time.toUTC();
        }
    }
    // Reached with a 200 too, when the body held no usable time; the result of Fail() is not
    // needed, only its log entry.
    Fail(QStringLiteral("GetTime"), answer);
    return {};
}

// Asks for the named workflow, or for the default one when the name is empty. workflow and id are
// written only on success, so the caller's values survive a false.
bool CorvaneManagementConsole::FetchWorkflow(const QString& name, std::string& workflow, int& id)
{
    QString query = QStringLiteral("profile=VHQ");
    if (!name.isEmpty())
        query += QStringLiteral("&name=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    const QString path = name.isEmpty() ? QStringLiteral("/api/workflow/default") : QStringLiteral("/api/workflow");
    const Answer answer
        = Call(path, query, "GET", QStringLiteral("application/json"), {}, callTimeout_, JsonReplyBytes);
    if (answer.status == 200) {
        rapidjson::Document document;
        if (JsonReader::Parse(answer.body.toStdString(), document) && document.IsObject()) {
            // The answer has one of two shapes: a single workflow object, taken as it is, or a
            // list of entries to choose from below.
            if (const rapidjson::Value* given = JsonReader::GetObject(document, "workflow")) {
                workflow = Compact(*given);
                id = JsonReader::GetInt(document, "id");
                LogWorkflow("Given workflow", *given, id);
                return true;
            }
            if (const rapidjson::Value* list = JsonReader::GetArray(document, "workflows")) {
                const std::string wanted = name.toStdString();
                const std::string user = user_.toStdString();
                const rapidjson::Value* owned = nullptr;
                const rapidjson::Value* shared = nullptr;
                const rapidjson::Value* last = nullptr;
                for (const auto& entry : list->GetArray()) {
                    if (!entry.IsObject() || JsonReader::GetString(entry, "name") != wanted)
                        continue;
                    const rapidjson::Value* owner = JsonReader::GetObject(entry, "owner");
                    // Of several entries owned by the user the first is kept, while for shared
                    // ones and for the rest the last replaces the earlier.
                    if (!owned && owner && JsonReader::GetString(*owner, "username") == user)
                        owned = &entry;
                    if (JsonReader::GetBool(entry, "shared"))
                        shared = &entry;
                    last = &entry;
                }
                // The user's own entry wins, then a shared one, then whatever carried the name.
                // With ids 7 shared, 9 owned and 12 neither, 9 is chosen; without 9 it is 7, and
                // with 12 alone it is 12.
                const rapidjson::Value* chosen = owned ? owned : shared ? shared : last;
                if (!chosen) {
                    qCWarning(lcConsole).noquote() << "No workflows named" << name << "could be fetched";
                    return false;
                }
                if (const rapidjson::Value* body = JsonReader::GetObject(*chosen, "workflow")) {
                    workflow = Compact(*body);
                    id = JsonReader::GetInt(*chosen, "id");
                    LogWorkflow("Selected workflow", *body, id);
                    return true;
                }
            }
        }
    }
    Fail(QStringLiteral("FetchWorkflow"), answer);
    return false;
}

bool CorvaneManagementConsole::FetchWorkflowById(std::uint32_t id, std::string& workflow)
{
    const Answer answer = Call(QStringLiteral("/api/workflow/") + QString::number(id), {}, "GET",
                               QStringLiteral("application/json"), {}, callTimeout_, JsonReplyBytes);
    if (answer.status == 200) {
        rapidjson::Document document;
        if (JsonReader::Parse(answer.body.toStdString(), document) && document.IsObject()) {
            if (const rapidjson::Value* given = JsonReader::GetObject(document, "workflow")) {
                workflow = Compact(*given);
                LogWorkflow("Given workflow", *given, int(id));
                return true;
            }
        }
    }
    Fail(QStringLiteral("FetchWorkflowById"), answer);
    return false;
}

// Turns the portal's answer into a status. A failed call leaves the status that
// DeviceEnrollmentData starts with. rawAnswer is filled only for VALIDATING and NOT_AVAILABLE and
// otherwise left as it was.
DeviceEnrollmentData CorvaneManagementConsole::GetMdmEnrollmentStatus(const std::string& deviceKey,
                                                                      std::string& rawAnswer)
{
    const Answer answer = Call(QStringLiteral("/api/v1/autopilot/validations/") + QString::fromStdString(deviceKey), {},
                               "GET", QStringLiteral("application/json"), {}, enrolmentTimeout_, JsonReplyBytes);
    DeviceEnrollmentData data;
    // A 404 is an answer here and not a failure: its body is read like that of a 200, and
    // NOT_FOUND in it becomes MdmNotProcessed.
    if (answer.status == 200 || answer.status == 404) {
        rapidjson::Document document;
        if (!JsonReader::Parse(answer.body.toStdString(), document) || !document.IsObject())
            return data;
        std::string status = JsonReader::GetString(document, "status");
        // Error answers carry the word in error.code in place of status, so both places feed the
        // same comparison.
        if (status.empty()) {
            if (const rapidjson::Value* error = JsonReader::GetObject(document, "error"))
                status = JsonReader::GetString(*error, "code");
        }
        const QString text = QString::fromStdString(status);
        auto is = [&text](const char* word) {
            return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
        };
        if (is("VALIDATING")) {
            data.status = MdmValidating;
            rawAnswer = answer.body.toStdString();
        } else if (is("NOT_ENROLLED")) {
            data.status = MdmNotEnrolled;
        } else if (is("ENROLLED")) {
            data.status = MdmEnrolled;
        } else if (is("NOT_AVAILABLE")) {
            rawAnswer = answer.body.toStdString();
            // NOT_AVAILABLE counts only together with a message; without one it becomes
            // MdmUnknown.
            data.status = JsonReader::GetString(document, "message").empty() ? MdmUnknown : MdmNotAvailable;
        } else if (is("NOT_FOUND")) {
            data.status = MdmNotProcessed;
        }
        data.statusRequestTime = QString::fromStdString(JsonReader::GetString(document, "status_request_time"));
        data.autopilotHash = QString::fromStdString(JsonReader::GetString(document, "autopilot_hash"));
        data.serialNumber = QString::fromStdString(JsonReader::GetString(document, "serial_number"));
        return data;
    }
    if (answer.status == 500) {
        qCWarning(lcConsole).noquote() << "GetMdmEnrollmentStatus: HTTP 500, will retry. Response:"
                                       << LoggedBody(QString::fromUtf8(answer.body));
        // A 500 is reported as still validating, which reads as a reason to ask again, and so it
        // does not pass through Fail().
        data.status = MdmValidating;
        return data;
    }
    Fail(QStringLiteral("GetMdmEnrollmentStatus"), answer);
    return data;
}

bool CorvaneManagementConsole::PostMdmEnrollmentStatus(const std::string& deviceKey, const DeviceEnrollmentData& data)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    const QByteArray hash = data.autopilotHash.toUtf8();
    const QByteArray serial = data.serialNumber.toUtf8();
    writer.Key("autopilot_hash");
    writer.String(hash.constData(), rapidjson::SizeType(hash.size()));
    writer.Key("device_key");
    writer.String(deviceKey.data(), rapidjson::SizeType(deviceKey.size()));
    writer.Key("serial_number");
    writer.String(serial.constData(), rapidjson::SizeType(serial.size()));
    writer.EndObject();
    const Answer answer
        = Call(QStringLiteral("/api/v1/autopilot/validations"), {}, "POST", QStringLiteral("application/json"),
               QByteArray(buffer.GetString(), qsizetype(buffer.GetSize())), enrolmentTimeout_, JsonReplyBytes);
    if (answer.status == 200)
        return true;
    Fail(QStringLiteral("PostMdmEnrollmentStatus"), answer);
    return false;
}

// Opens a session, on the monitor path when monitor is set, and hands back the reply unparsed.
// answer is written only on success; otherwise the code says why.
ConsoleResult CorvaneManagementConsole::StartSession(const QString& message, QString& answer, bool monitor)
{
    const Answer reply
        = Call(monitor ? QStringLiteral("/communication/monitor/") : QStringLiteral("/communication/"), {}, "POST",
               QStringLiteral("application/x-www-form-urlencoded"), FormBody(message), callTimeout_, XmlReplyBytes);
    if (reply.status == 200) {
        answer = QString::fromUtf8(reply.body);
        return Common::DataStructs::ConsoleSuccess;
    }
    return Fail(QStringLiteral("StartSession"), reply);
}

// Sends a message within a running session. A false covers both a refused id, where nothing was
// sent, and a failed call.
bool CorvaneManagementConsole::SendSessionMessage(const QString& message, const QString& sessionId, QString& answer)
{
    if (!AcceptsSessionId(QStringLiteral("SendSessionMessage"), sessionId))
        return false;
    const Answer reply
        = Call(QStringLiteral("/communication/sessions/") + sessionId, {}, "POST",
               QStringLiteral("application/x-www-form-urlencoded"), FormBody(message), callTimeout_, XmlReplyBytes);
    if (reply.status == 200) {
        answer = QString::fromUtf8(reply.body);
        return true;
    }
    Fail(QStringLiteral("SendSessionMessage"), reply);
    return false;
}

bool CorvaneManagementConsole::GetSessionRequest(const QString& sessionId, QString& request)
{
    if (!AcceptsSessionId(QStringLiteral("GetSessionRequest"), sessionId))
        return false;
    const Answer reply = Call(QStringLiteral("/communication/sessions/") + sessionId, {}, "GET",
                              QStringLiteral("application/json"), {}, callTimeout_, XmlReplyBytes);
    if (reply.status == 200) {
        request = QString::fromUtf8(reply.body);
        return true;
    }
    Fail(QStringLiteral("GetSessionRequest"), reply);
    return false;
}

// Nothing is returned: a session that could not be closed leaves only a log entry.
void CorvaneManagementConsole::EndSession(const QString& sessionId)
{
    if (!AcceptsSessionId(QStringLiteral("EndSession"), sessionId))
        return;
    const Answer reply = Call(QStringLiteral("/communication/sessions/") + sessionId + QStringLiteral("/end"), {},
                              "GET", QStringLiteral("application/json"), {}, callTimeout_, OtherReplyBytes);
    if (reply.status != 200)
        Fail(QStringLiteral("EndSession"), reply);
}

// errorText is set only when the upload fails; a 403, for instance, ends in "returned with error
// Forbidden".
bool CorvaneManagementConsole::UploadReport(const Files& files, const Fields& fields, std::string& errorText)
{
    // The content type stays empty so that Qt writes the multipart header itself, with the
    // boundary it chose for the form.
    const Answer reply = Call(QStringLiteral("/rest-service/report/upload"), {}, "POST", {}, {}, callTimeout_,
                              OtherReplyBytes, true, &files, &fields);
    if (reply.status == 200)
        return true;
    const ConsoleResult result = Fail(QStringLiteral("UploadReport"), reply);
    errorText = QCoreApplication::translate("CorvaneManagementConsole", "Unable to save. CMC returned with error %1")
                    .arg(QString::fromStdString(ResultToString(result)))
                    .toStdString();
    return false;
}

QUrl CorvaneManagementConsole::DefaultStatisticsEndpoint()
{
    return QUrl(QStringLiteral(QM_USAGE_STATISTICS_ENDPOINT));
}

// Chooses where statistics go. Without address, name and password together it is
// statisticsEndpoint_, always anonymously. With them it is the override address if one is set,
// else the portal, and anonymousUsageStatistics_ then only decides whether the account is left
// out.
QUrl CorvaneManagementConsole::StatisticsTarget(bool& anonymous) const
{
    const bool portal = !url_.isEmpty() && !user_.isEmpty() && !password_.isEmpty();
    anonymous = anonymousUsageStatistics_ || !portal;
    if (!portal)
        return statisticsEndpoint_;
    return usageStatisticsUrl_.isEmpty() ? url_ : usageStatisticsUrl_;
}

// Uses the same choice as the upload, so a false here means UploadUsageStatistic() would return
// without sending.
bool CorvaneManagementConsole::HasUsageStatisticsTarget() const
{
    bool anonymous = false;
    const QUrl target = StatisticsTarget(anonymous);
    return !target.isEmpty() && target.isValid();
}

bool CorvaneManagementConsole::UploadUsageStatistic(const QString& json)
{
    bool anonymous = false;
    const QUrl target = StatisticsTarget(anonymous);
    if (target.isEmpty() || !target.isValid())
        return false;
    const QString path = anonymous ? QStringLiteral("/api/ust/una") : QStringLiteral("/api/ust");
    // The repeat after a refusal goes to the same target unless that is the portal's
    // own address, which the upgrade changes.
    const bool portalItself = target == url_;
    const Answer reply = Call(path, {}, "POST", QStringLiteral("application/json"), json.toUtf8(), callTimeout_,
                              OtherReplyBytes, false, nullptr, nullptr, portalItself ? nullptr : &target, anonymous);
    if (reply.status == 200)
        return true;
    Fail(QStringLiteral("UploadUsageStatistic"), reply);
    return false;
}

// Asks for the time like GetTime() but looks only at the status, so the body need not be readable.
// Being a real call, it may also switch url_ to https.
ConsoleResult CorvaneManagementConsole::TestConnection()
{
    const Answer reply = Call(QStringLiteral("/api/time"), {}, "GET", QStringLiteral("application/json"), {},
                              callTimeout_, JsonReplyBytes);
    if (reply.status == 200)
        return Common::DataStructs::ConsoleSuccess;
    return Fail(QStringLiteral("TestConnection"), reply);
}

// Types 1 and 2 share one product, as do 3 and 4. An unlisted type gives the largest 64-bit value,
// 18446744073709551615, so callers have to check for it before using the result as an id.
std::uint64_t CorvaneManagementConsole::ProductIdForOperationType(std::int32_t operationType)
{
    switch (operationType) {
    case 1:
    case 2:
        return 36;
    case 3:
    case 4:
        return 1;
    case 5:
        return 15;
    case 6:
        return 19;
    default:
        return ~std::uint64_t { 0 };
    }
}
