#pragma once

#include "common/Trust/BoundedRequest.h"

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
class QProcess;

// The operating-system work several start-up tasks share. No function keeps state
// between calls; each reports failure through its result.
namespace Utils::System {

// How long a request may take before it is aborted, however steadily its peer sends.
inline constexpr int RequestTimeoutMs = 30000;
// The most of a reply body a request keeps: the eraser's limit.
inline constexpr qint64 MaxReplyBytes = Common::Trust::DefaultMaxReplyBytes;

// Started (or failed to start, as its error() says) and owned by the caller.
QProcess* execProcess(const QString& program, const QStringList& arguments, bool captureOutput);
// True when the process ended while waited for; false after a cancel, a crash found
// between waits, or when it never started.
bool waitForProcess(QProcess* process, const std::atomic<bool>& cancelled);

QNetworkRequest createRequest(const QUrl& url, const QString& contentType, const QString& user,
                              const QString& password);
// The reply read to its end, or aborted after timeoutMs or past maxReplyBytes. Redirects
// are followed only to the request's own scheme, host and port, so its credentials reach
// no other peer. Only tests shorten the wait or the limit.
Common::Trust::BoundedReply sendRequest(QNetworkRequest request, const QByteArray& verb, bool validateCertificate,
                                        const QByteArray& body = {}, int timeoutMs = RequestTimeoutMs,
                                        qint64 maxReplyBytes = MaxReplyBytes);
Common::Trust::BoundedReply sendMultipartRequest(QNetworkRequest request, const QByteArray& verb,
                                                 bool validateCertificate, QHttpMultiPart* body);

bool mountNetworkDrive(const QString& localName, const QString& remotePath, const QString& user,
                       const QString& password);
bool unmountNetworkDrive(const QString& localName);

QString sanitizeFileName(const QString& text);

// The name a task's private folder in the temporary folder starts with
// (Common::Trust::PrivateFolder): the scripts and texts a task writes for its tools live
// there under their fixed names, never in the shared folder itself.
inline constexpr char RunFolderPrefix[] = "TovStartup";

// comInitialised, when given, says whether COM stays initialised for this thread (success,
// or a failure after the COM set-up): then, and only then, the caller uninitialises it once.
HRESULT connectWmi(IWbemLocator** locator, IWbemServices** services, bool* comInitialised = nullptr);
HRESULT wmiQuery(IWbemServices* services, IEnumWbemClassObject** enumerator, const QString& properties,
                 const QString& className);
QString wmiValue(IWbemServices* services, const QString& property, const QString& className);
QString variantToString(const VARIANT& value);

bool isAuditMode();
bool scheduleSelfDestruct(const QString& filePath, const QString& valueName);

} // namespace Utils::System
