#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>

#ifdef _WIN32
#include <Wbemidl.h>
#include <windows.h>
#else
#include "winapi/com/OleAuto.h"
#include "winapi/wmi/WbemCli.h"
#endif

class QHttpMultiPart;
class QNetworkReply;
class QProcess;

// The operating-system work several start-up tasks share. No function keeps state
// between calls; each reports failure through its result.
namespace Utils::System {

// How long a request may take before it is aborted.
inline constexpr int RequestTimeoutMs = 30000;

// Started (or failed to start, as its error() says) and owned by the caller.
QProcess* execProcess(const QString& program, const QStringList& arguments, bool captureOutput);
// True when the process ended while waited for; false after a cancel, a crash found
// between waits, or when it never started.
bool waitForProcess(QProcess* process, const std::atomic<bool>& cancelled);

QNetworkRequest createRequest(const QUrl& url, const QString& contentType, const QString& user,
                              const QString& password);
// Finished, or aborted after timeoutMs; owned by the caller. Only tests shorten the wait.
QNetworkReply* sendRequest(QNetworkRequest request, const QByteArray& verb, bool validateCertificate,
                           const QByteArray& body = {}, int timeoutMs = RequestTimeoutMs);
QNetworkReply* sendMultipartRequest(QNetworkRequest request, const QByteArray& verb, bool validateCertificate,
                                    QHttpMultiPart* body);

bool mountNetworkDrive(const QString& localName, const QString& remotePath, const QString& user,
                       const QString& password);
bool unmountNetworkDrive(const QString& localName);

QString sanitizeFileName(const QString& text);

HRESULT connectWmi(IWbemLocator** locator, IWbemServices** services);
HRESULT wmiQuery(IWbemServices* services, IEnumWbemClassObject** enumerator, const QString& properties,
                 const QString& className);
QString wmiValue(IWbemServices* services, const QString& property, const QString& className);
QString variantToString(const VARIANT& value);

bool isAuditMode();
bool scheduleSelfDestruct(const QString& filePath, const QString& valueName);

} // namespace Utils::System
