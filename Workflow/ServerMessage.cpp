#include "Workflow/ServerMessage.h"

#include "Workflow/MainWorkflow.h"
#include "common/Crypto/Crypto.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/Network.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cmath>
#include <memory>

Q_LOGGING_CATEGORY(lcServerMessage, "workflow.servermessage")

namespace Workflows {

namespace Json = Common::Utils::JsonReader;

namespace {

constexpr qsizetype MaxLoggedBody = 2048;

const QRegularExpression& KindAndName()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^<\s*\w+\s+.+?\s*>$)"));
    return pattern;
}

const QRegularExpression& Bare()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^<\s*\w+\s*>$)"));
    return pattern;
}

const QRegularExpression& Captured()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^<\s*(\w+)\s+(.+?)\s*>$)"));
    return pattern;
}

bool IsReference(const rapidjson::Value& value)
{
    return value.IsString() && KindAndName().match(QString::fromUtf8(value.GetString())).hasMatch();
}

std::string Compact(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return { buffer.GetString(), buffer.GetSize() };
}

std::string TextOf(const rapidjson::Value& value)
{
    if (value.IsString())
        return { value.GetString(), value.GetStringLength() };
    if (value.IsBool())
        return value.GetBool() ? "true" : "false";
    if (value.IsInt())
        return std::to_string(value.GetInt());
    if (value.IsNumber()) {
        const double number = value.GetDouble();
        if (value.IsInt64() || value.IsUint() || value.IsUint64())
            return std::to_string(std::int32_t(value.GetInt64()));
        return QString::number(number, 'f', 2).toStdString();
    }
    return {};
}

QString Logged(const QByteArray& body)
{
    return body.size() <= MaxLoggedBody ? QString::fromUtf8(body)
                                        : QString::fromUtf8(body.left(MaxLoggedBody)) + QStringLiteral("...");
}

} // namespace

ServerMessage::ServerMessage(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

ServerMessage::ServerMessage(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    returnStoreVariable = Json::GetString(item, "returnStoreVariable");
    requestTimeout = Json::GetInt(item, "requestTimeout");
    static const rapidjson::Value empty(rapidjson::kObjectType);
    const rapidjson::Value* body = Json::GetObject(item, "toServerPayload");
    const rapidjson::Value& server = body ? *body : empty;
    extraHeaders = Json::GetString(server, "extraheaders");
    const std::string method = Json::GetString(server, "requestMethod");
    requestMethod = ParseRequestMethod(QString::fromStdString(method));
    requestType = Json::GetString(server, "requestType");
    url = Json::GetString(server, "url");
    const rapidjson::Value* reply = Json::GetObject(server, "reply");
    replyTemplate = reply ? Compact(*reply) : "null";
    const rapidjson::Value* payloadObject = Json::GetObject(server, "payload");
    payload = payloadObject ? Compact(*payloadObject) : "null";
    const bool form = QString::fromStdString(requestType).endsWith(QLatin1String("urlencoded"));
    if (form) {
        const std::string raw = payloadObject ? Json::GetString(*payloadObject, "rawdata") : std::string();
        const Common::Crypto::Bytes decoded = Common::Crypto::Base64Decode(raw);
        payload.assign(decoded.begin(), decoded.end());
    }

    if (requestMethod == Unsupported)
        SetError(tr("'requestMethod' using an unsupported request method!"));
    const QString type = QString::fromStdString(requestType);
    if (type.compare(QLatin1String("application/json"), Qt::CaseInsensitive) != 0
        && type.compare(QLatin1String("application/x-www-form-urlencoded"), Qt::CaseInsensitive) != 0)
        SetError(tr("'requestType' contains an unsupported request type!"));
    if (url.empty())
        SetError(tr("'url' cannot be empty!"));
    else if (url.size() > 2048)
        SetError(tr("'url' is too long and exceeds the limit (2048 characters)!"));
    if (reply && !ValidateTemplate(*reply, true))
        SetError(tr("'reply' json template is invalid!"));
    if (payloadObject && !ValidateTemplate(*payloadObject, false))
        SetError(tr("'payload' json template is invalid!"));

    AddParameter("returnStoreVariable", returnStoreVariable);
    AddParameter("requestTimeout", std::to_string(requestTimeout));
    // Header values may be tokens: the report keeps the names only.
    QStringList recorded;
    for (const QString& line : QString::fromStdString(extraHeaders).split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        recorded << (colon < 0 ? line : line.left(colon + 1) + QStringLiteral(" <REDACTED>"));
    }
    AddParameter("toServerPayload.extraHeaders",
                 extraHeaders.empty() ? std::string() : recorded.join('\n').toStdString());
    AddParameter("toServerPayload.requestMethod", RequestMethodName(requestMethod).toStdString());
    AddParameter("toServerPayload.requestType", requestType);
    AddParameter("toServerPayload.url", url);
    AddParameter("toServerPayload.reply", replyTemplate);
    AddParameter("toServerPayload.payload", payload);
}

ServerMessage::RequestMethod ServerMessage::ParseRequestMethod(const QString& text)
{
    const QString upper = text.toUpper();
    if (upper == QLatin1String("GET"))
        return Get;
    if (upper == QLatin1String("POST"))
        return Post;
    if (upper == QLatin1String("PUT"))
        return Put;
    if (upper == QLatin1String("PATCH"))
        return Patch;
    if (upper == QLatin1String("DELETE"))
        return Delete;
    return Unsupported;
}

QByteArray ServerMessage::RequestMethodName(RequestMethod method)
{
    switch (method) {
    case Get:
        return "GET";
    case Post:
        return "POST";
    case Put:
        return "PUT";
    case Patch:
        return "PATCH";
    case Delete:
        return "DELETE";
    default:
        return {};
    }
}

bool ServerMessage::ValidateTemplate(const rapidjson::Value& object, bool isReply)
{
    if (!object.IsObject())
        return true;
    for (const auto& member : object.GetObject()) {
        const QString name = QString::fromUtf8(member.name.GetString());
        if (KindAndName().match(name).hasMatch() || Bare().match(name).hasMatch())
            return false;
        const rapidjson::Value& value = member.value;
        if (value.IsObject()) {
            if (!ValidateTemplate(value, isReply))
                return false;
        } else if (value.IsArray()) {
            for (const auto& element : value.GetArray()) {
                if (element.IsObject()) {
                    if (!ValidateTemplate(element, isReply))
                        return false;
                } else if (isReply
                           && !(element.IsString() && (element.GetStringLength() == 0 || IsReference(element)))) {
                    return false;
                }
            }
        } else if (isReply && !(value.IsString() && (value.GetStringLength() == 0 || IsReference(value)))) {
            return false;
        }
    }
    return true;
}

std::string ServerMessage::SubstituteJson(const std::string& text)
{
    rapidjson::Document document;
    if (!Json::Parse(text, document))
        return text;
    std::function<void(rapidjson::Value&)> walk = [&](rapidjson::Value& value) {
        if (value.IsString()) {
            const std::string replaced = m_owner->ReplaceVariables(value.GetString(), false);
            value.SetString(replaced.data(), rapidjson::SizeType(replaced.size()), document.GetAllocator());
        } else if (value.IsArray()) {
            for (auto& element : value.GetArray())
                walk(element);
        } else if (value.IsObject()) {
            for (auto& member : value.GetObject())
                walk(member.value);
        }
    };
    walk(document);
    return Compact(document);
}

bool ServerMessage::Run()
{
    SetErrorMessage({});
    const QString target = QString::fromStdString(m_owner->ReplaceVariables(url, false));
    if (!target.startsWith(QLatin1String("https://")) && !target.startsWith(QLatin1String("http://"))) {
        SetErrorMessage(tr("'URL' is using an unsupported protocol!"));
        SetStatus("fail");
        return false;
    }
    const bool form = QString::fromStdString(requestType).endsWith(QLatin1String("urlencoded"));
    // A JSON template is an object, so every reference sits in a string: replacing
    // inside the parsed strings and writing the document again escapes the values.
    const std::string body = form ? m_owner->ReplaceVariables(payload, true)
        : payload == "null"       ? payload
                                  : SubstituteJson(payload);

    QNetworkRequest request(QUrl(target, QUrl::TolerantMode));
    request.setTransferTimeout(requestTimeout > 0 ? requestTimeout * 1000 : 0);
    request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArray::fromStdString(requestType));
    // Lines first, then each line's references: a value can never start a header.
    for (const QString& line : QString::fromStdString(extraHeaders).split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        QString value = QString::fromStdString(m_owner->ReplaceVariables(line.mid(colon + 1).toStdString(), false));
        value.remove(QLatin1Char('\r'));
        value.remove(QLatin1Char('\n'));
        request.setRawHeader(line.left(colon).toUtf8(), value.trimmed().toUtf8());
    }
    namespace Network = Common::Utils::Network;
    Network::ReplyBounds bounds;
    bounds.maxBodyBytes = MaxReplyBytes;
    // The operator's time-out bounds the whole request too: a server that sends a byte
    // now and then never trips the transfer time-out.
    if (requestTimeout > 0)
        bounds.deadline = std::chrono::seconds(requestTimeout);
    // Redirects stay within the origin, so the extra headers never reach another host.
    const Network::BoundedReply reply = Network::SendBoundedRequest(request, RequestMethodName(requestMethod), true,
                                                                    QByteArray::fromStdString(body), bounds);
    const int status = reply.status;
    bool result = false;
    if (!reply.Complete() && !(reply.tooLarge && status == 200)) {
        qCWarning(lcServerMessage).noquote()
            << "Workflow item 'Server Message' request to" << request.url().toString(QUrl::RemoveUserInfo)
            << "failed:" << reply.Failure() << "status" << status;
    } else if (status != 200) {
        qCWarning(lcServerMessage).noquote()
            << "Workflow item 'Server Message' response from server" << status << "response" << Logged(reply.body);
    } else {
        result = true;
        if (reply.tooLarge || !reply.body.isEmpty()) {
            rapidjson::Document templateDocument;
            rapidjson::Document response;
            if (reply.tooLarge || !Json::Parse(replyTemplate, templateDocument)
                || !Json::Parse(reply.body.toStdString(), response)) {
                SetErrorMessage(tr("ServerMessage response from server couldn't be parsed!"));
                result = false;
            } else {
                ApplyReply(response, templateDocument);
            }
        }
    }
    if (!returnStoreVariable.empty() && status > 0) {
        const auto match = Captured().match(QString::fromStdString(returnStoreVariable));
        if (match.hasMatch())
            m_owner->SetVariable(match.captured(2), QString::number(status));
    }
    SetStatus(result ? "success" : "fail");
    return result;
}

void ServerMessage::ApplyReply(const rapidjson::Value& response, const rapidjson::Value& replyTemplate)
{
    if (!response.IsObject() || !replyTemplate.IsObject())
        return;
    for (const auto& member : replyTemplate.GetObject()) {
        const rapidjson::Value* value
            = Json::Find(response, { member.name.GetString(), member.name.GetStringLength() });
        if (!value || value->IsNull())
            continue;
        const rapidjson::Value& wanted = member.value;
        if (value->IsObject()) {
            ApplyReply(*value, wanted);
        } else if (value->IsArray()) {
            if (!wanted.IsArray())
                continue;
            const auto got = value->GetArray();
            const auto want = wanted.GetArray();
            for (rapidjson::SizeType i = 0; i < got.Size() && i < want.Size(); ++i) {
                const rapidjson::Value& element = got[i];
                if (element.IsObject())
                    ApplyReply(element, want[i]);
                else if (!element.IsNull() && !element.IsArray() && want[i].IsString())
                    StoreValue(want[i].GetString(), TextOf(element));
            }
        } else if (wanted.IsString()) {
            StoreValue(wanted.GetString(), TextOf(*value));
        }
    }
}

void ServerMessage::StoreValue(const std::string& reference, const std::string& value)
{
    const auto match = Captured().match(QString::fromStdString(reference));
    if (reference.empty() || !match.hasMatch())
        return;
    const QString kind = match.captured(1);
    const QString name = match.captured(2);
    if (kind == QLatin1String("ENTITYINFO"))
        m_owner->SetEntityInfo(name, QString::fromStdString(value));
    else if (kind == QLatin1String("DEVICECUSTOMFIELD"))
        m_owner->SetDeviceCustomField(name, value);
    else if (kind.contains(QLatin1String("VARIABLE"), Qt::CaseInsensitive))
        m_owner->SetVariable(name, QString::fromStdString(value));
}

} // namespace Workflows
