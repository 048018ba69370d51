#include "startup/utils/System.h"

#include "startup/core/WindowsPath.h"

#include <QDebug>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslError>
#include <QTextStream>

#ifdef _WIN32
#include <winnetwk.h>
#else
#include "winapi/com/Com.h"
#include "winapi/net/WinNetWk.h"
#include "winapi/process/ToolRunner.h"
#include "winapi/registry/Registry.h"
#include "winapi/trust/RootStore.h"
#endif

#include <new>
#include <string>

namespace Utils::System {

namespace {

constexpr int ProcessPollMs = 500;
constexpr int KillWaitMs = 2000;
constexpr char RunOnceKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr char AuthorizationHeader[] = "Authorization";

// A COM string that is freed with its owner.
class ComString {
public:
    explicit ComString(const QString& text)
        : m_text(SysAllocString(reinterpret_cast<const OLECHAR*>(text.toStdWString().c_str())))
    {
        if (!m_text)
            throw std::bad_alloc();
    }
    ~ComString() { SysFreeString(m_text); }
    ComString(const ComString&) = delete;
    ComString& operator=(const ComString&) = delete;
    BSTR get() const { return m_text; }

private:
    BSTR m_text;
};

Common::Trust::BoundedReply send(QNetworkRequest request, bool validateCertificate,
                                 const Common::Trust::IssueRequest& start, int timeoutMs = RequestTimeoutMs,
                                 qint64 maxReplyBytes = MaxReplyBytes)
{
    const QUrl url = request.url();
    // Credentials never travel in clear text, whoever built the request.
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        && request.hasRawHeader(AuthorizationHeader)) {
        qDebug() << "Credentials are not sent over plain http to" << url.host();
        request.setRawHeader(AuthorizationHeader, QByteArray());
    }
#ifndef _WIN32
    QSslConfiguration tls = request.sslConfiguration();
    tls.setCaCertificates(winapi::RootStore::Certificates());
    request.setSslConfiguration(tls);
#endif
    request.setTransferTimeout(timeoutMs);
    if (!validateCertificate)
        qDebug() << "Certificate validation is off for" << url.host();
    Common::Trust::ReplyBounds bounds;
    bounds.maxBodyBytes = maxReplyBytes;
    bounds.deadline = std::chrono::milliseconds(timeoutMs);
    return Common::Trust::SendBounded(request, bounds, start, [validateCertificate](QNetworkReply* reply) {
        if (validateCertificate)
            return;
        QObject::connect(
            reply, &QNetworkReply::sslErrors, reply,
            [reply](const QList<QSslError>& errors) {
                reply->ignoreSslErrors(errors);
            },
            Qt::DirectConnection);
    });
}

DWORD addConnection(NETRESOURCEA& resource, const QByteArray* user, const QByteArray* password)
{
    return WNetAddConnection2A(&resource, password ? password->constData() : nullptr,
                               user ? user->constData() : nullptr, CONNECT_TEMPORARY);
}

} // namespace

QProcess* execProcess(const QString& program, const QStringList& arguments, bool captureOutput)
{
    auto* process = new QProcess;
    if (!captureOutput)
        process->setStandardOutputFile(QProcess::nullDevice(), QIODevice::Truncate);
#ifdef _WIN32
    // Console programs open no window of their own.
    process->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags = CREATE_NO_WINDOW;
    });
    process->start(program, arguments, QIODevice::ReadWrite);
#else
    winapi::ToolRunner::Start(*process, program, arguments);
#endif
    return process;
}

bool waitForProcess(QProcess* process, const std::atomic<bool>& cancelled)
{
    if (process->waitForFinished(ProcessPollMs))
        return true;
    for (;;) {
        if (process->state() == QProcess::NotRunning) {
            // A tool that never ran has done nothing a task could report as done.
            if (process->error() == QProcess::FailedToStart)
                return false;
            return process->exitStatus() == QProcess::NormalExit;
        }
        if (cancelled.load()) {
            process->kill();
            process->waitForFinished(KillWaitMs);
            return false;
        }
        if (process->waitForFinished(ProcessPollMs))
            return true;
    }
}

QNetworkRequest createRequest(const QUrl& url, const QString& contentType, const QString& user, const QString& password)
{
    QNetworkRequest request(url);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!user.isEmpty() && !password.isEmpty()) {
        request.setRawHeader(AuthorizationHeader, "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64());
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    }
    return request;
}

Common::Trust::BoundedReply sendRequest(QNetworkRequest request, const QByteArray& verb, bool validateCertificate,
                                        const QByteArray& body, int timeoutMs, qint64 maxReplyBytes)
{
    return send(
        std::move(request), validateCertificate,
        [&](QNetworkAccessManager& manager, const QNetworkRequest& prepared) {
            return manager.sendCustomRequest(prepared, verb, body);
        },
        timeoutMs, maxReplyBytes);
}

Common::Trust::BoundedReply sendMultipartRequest(QNetworkRequest request, const QByteArray& verb,
                                                 bool validateCertificate, QHttpMultiPart* body)
{
    return send(std::move(request), validateCertificate,
                [&](QNetworkAccessManager& manager, const QNetworkRequest& prepared) {
                    return manager.sendCustomRequest(prepared, verb, body);
                });
}

bool mountNetworkDrive(const QString& localName, const QString& remotePath, const QString& user,
                       const QString& password)
{
    QByteArray local = localName.toUtf8();
    QByteArray remote = remotePath.toUtf8();
    NETRESOURCEA resource {};
    resource.dwType = RESOURCETYPE_DISK;
    resource.lpLocalName = local.data();
    resource.lpRemoteName = remote.data();

    const QByteArray userBytes = user.toUtf8();
    const QByteArray passwordBytes = password.toUtf8();
    const bool withUser = !user.isEmpty();
    DWORD error = addConnection(resource, withUser ? &userBytes : nullptr, withUser ? &passwordBytes : nullptr);
    if (error != ERROR_SUCCESS && withUser
        && (error == ERROR_LOGON_FAILURE || error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_PASSWORD)) {
        qDebug() << "Retrying network drive" << localName << "mounting with Windows style username";
        const QString rest = remotePath.mid(2);
        const QString host = rest.left(rest.indexOf(QLatin1Char('\\')));
        const QByteArray windowsUser = (host + QLatin1Char('\\') + user).toUtf8();
        error = addConnection(resource, &windowsUser, &passwordBytes);
    }
    if (error != ERROR_SUCCESS) {
        qDebug() << "Failed to mount network drive" << localName << "- Error code:" << error;
        return false;
    }
    qDebug() << "Network drive" << localName << "mounted successfully.";
    return true;
}

bool unmountNetworkDrive(const QString& localName)
{
    const DWORD error = WNetCancelConnection2A(localName.toUtf8().constData(), 0, TRUE);
    if (error != ERROR_SUCCESS) {
        qDebug() << "Failed to unmount network drive" << localName << "- Error code:" << error;
        return false;
    }
    qDebug() << "Network drive" << localName << "unmounted successfully.";
    return true;
}

QString sanitizeFileName(const QString& text)
{
    static const QString excluded = QStringLiteral("<>:\"/\\|?*., ");
    QString kept;
    for (const QChar c : text) {
        if (c.unicode() >= 32 && c.unicode() <= 126 && !excluded.contains(c))
            kept.append(c);
    }
    return kept.isEmpty() ? QStringLiteral("unnamed") : kept;
}

HRESULT connectWmi(IWbemLocator** locator, IWbemServices** services, bool* comInitialised)
{
    if (comInitialised)
        *comInitialised = false;
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result))
        return result;
    result = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                  RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr);
    if (FAILED(result) && result != RPC_E_TOO_LATE) {
        CoUninitialize();
        return result;
    }
    if (comInitialised)
        *comInitialised = true;
    result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              reinterpret_cast<LPVOID*>(locator));
    if (FAILED(result))
        return result;
    const ComString space(QStringLiteral("ROOT\\CIMV2"));
    result = (*locator)->ConnectServer(space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services);
    if (FAILED(result))
        return result;
    return CoSetProxyBlanket(*services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

HRESULT wmiQuery(IWbemServices* services, IEnumWbemClassObject** enumerator, const QString& properties,
                 const QString& className)
{
    const ComString language(QStringLiteral("WQL"));
    const ComString query(QStringLiteral("SELECT ") + properties + QStringLiteral(" FROM ") + className);
    return services->ExecQuery(language.get(), query.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                               nullptr, enumerator);
}

QString wmiValue(IWbemServices* services, const QString& property, const QString& className)
{
    IEnumWbemClassObject* enumerator = nullptr;
    if (FAILED(wmiQuery(services, &enumerator, property, className)) || !enumerator)
        return {};
    QString text;
    IWbemClassObject* object = nullptr;
    ULONG returned = 0;
    enumerator->Next(WBEM_INFINITE, 1, &object, &returned);
    if (returned == 1 && object) {
        VARIANT value {};
        if (SUCCEEDED(object->Get(property.toStdWString().c_str(), 0, &value, nullptr, nullptr)))
            text = variantToString(value);
        VariantClear(&value);
        object->Release();
    }
    enumerator->Release();
    return text;
}

QString variantToString(const VARIANT& value)
{
    switch (value.vt) {
    case VT_I1:
        return QString::number(value.cVal);
    case VT_I2:
        return QString::number(value.iVal);
    case VT_I4:
        return QString::number(value.lVal);
    case VT_I8:
        return QString::number(value.llVal);
    case VT_INT:
        return QString::number(value.intVal);
    case VT_UI1:
        return QString::number(value.bVal);
    case VT_UI2:
        return QString::number(value.uiVal);
    case VT_UI4:
        return QString::number(value.ulVal);
    case VT_UI8:
        return QString::number(value.ullVal);
    case VT_UINT:
        return QString::number(value.uintVal);
    case VT_BSTR:
        return value.bstrVal
            ? QString::fromWCharArray(value.bstrVal, static_cast<qsizetype>(SysStringLen(value.bstrVal)))
            : QString();
    default:
        return {};
    }
}

bool isAuditMode()
{
    QFile file(
        WindowsPath::native(WindowsPath::systemDriveRoot() + QStringLiteral("Windows\\Setup\\State\\State.ini")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Unable to determine if device is in audit mode. Unable to open State.ini file:"
                 << file.errorString();
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    const QString text = in.readAll();
    static const QRegularExpression generalized(
        QStringLiteral("\\s*ImageState\\s*=\\s*IMAGE_STATE_GENERALIZE_RESEAL_TO_(OOBE|AUDIT)\\s*"));
    static const QRegularExpression specialized(
        QStringLiteral("\\s*ImageState\\s*=\\s*IMAGE_STATE_SPECIALIZE_(TO_OOBE|RESEAL_TO_AUDIT)\\s*"));
    return generalized.match(text).hasMatch() || specialized.match(text).hasMatch();
}

bool scheduleSelfDestruct(const QString& filePath, const QString& valueName)
{
    const std::wstring keyName = QString::fromLatin1(RunOnceKey).toStdWString();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return false;
    const std::wstring name = valueName.toStdWString();
    if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        RegCloseKey(key);
        qDebug() << "Self-destruct is already scheduled for" << filePath;
        return true;
    }
    QString windowsPath = filePath;
    windowsPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const std::wstring command = QStringLiteral("cmd.exe /C del /F /Q \"%1\"").arg(windowsPath).toStdWString();
    const LSTATUS written = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return written == ERROR_SUCCESS;
}

} // namespace Utils::System
