#include "builder/services/PortalCredentials.h"

#include "builder/ui/ModalDialog.h"

#include "common/Trust/BoundedRequest.h"

#ifndef _WIN32
#include "winapi/trust/RootStore.h"
#endif

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcBuilderCredentials, "builder.credentials")

constexpr char TranslationContext[] = "Configuration";
const QString LicensePath = QStringLiteral("/rest-service/license/expirationdate/0");
const QString PlainScheme = QStringLiteral("http://");
const QString SecureScheme = QStringLiteral("https://");
// The portal's answer for an account it knows that may not use this product.
const QString NoAccessForProduct = QStringLiteral("MC_NO_ACCESS_FOR_THIS_PRODUCT");

// Set on a reply that a limit of the test ended.
constexpr char RefusedProperty[] = "credentialTestRefused";

QString TranslatedText(const char* source)
{
    return QCoreApplication::translate(TranslationContext, source);
}

// Holds the reply to the limits: redirects within the origin only, a body kept by Qt up
// to the limit and no further, and the deadline.
void Bound(QNetworkReply* reply, const QUrl& origin, const CredentialTestLimits& limits)
{
    auto refuse = [reply](const QString& why) {
        if (reply->property(RefusedProperty).toBool())
            return;
        reply->setProperty(RefusedProperty, true);
        qCWarning(lcBuilderCredentials).noquote()
            << "Credential test of" << reply->url().toString(QUrl::RemoveUserInfo) << "ended:" << why;
        reply->abort();
    };
    // Qt reads no more than this ahead of the test, so a larger body shows as too much.
    reply->setReadBufferSize(limits.maxBodyBytes + 1);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin, refuse](const QUrl& target) {
        const QUrl resolved = origin.resolved(target);
        if (Common::Trust::IsSameOrigin(origin, resolved)) {
            emit reply->redirectAllowed();
            return;
        }
        refuse(QStringLiteral("redirected to %1, which is not the portal's scheme, host and port")
                   .arg(resolved.toString(QUrl::RemoveUserInfo)));
    });
    const qint64 maxBody = limits.maxBodyBytes;
    auto checkSize = [reply, maxBody, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if ((length.isValid() && length.toLongLong() > maxBody) || reply->bytesAvailable() > maxBody)
            refuse(QStringLiteral("the reply is larger than %1 bytes").arg(maxBody));
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, checkSize);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, checkSize);
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    const qint64 deadlineMs = limits.deadline.count();
    QObject::connect(deadline, &QTimer::timeout, reply, [refuse, deadlineMs] {
        refuse(QStringLiteral("not complete after %1 ms").arg(deadlineMs));
    });
    deadline->start(limits.deadline);
}

} // namespace

CredentialTestLimits::CredentialTestLimits()
    : transferTimeout(Common::Trust::DefaultTransferTimeoutMs)
    , deadline(Common::Trust::DefaultDeadlineMs)
    , maxBodyBytes(Common::Trust::DefaultMaxReplyBytes)
{
}

void showCredentialTestOutcome(QWidget* parent, QNetworkReply* reply)
{
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply a limit ended is no answer, whatever its status said.
    const bool hasStatus = statusAttribute.isValid() && !reply->property(RefusedProperty).toBool();
    const int status = statusAttribute.toInt();
    const QString body = QString::fromUtf8(reply->readAll()).trimmed();
    if (hasStatus && (status == 200 || (status == 400 && body == NoAccessForProduct))) {
        ModalDialog::showMessage(parent, ModalDialog::Success, TranslatedText("Validation Result"),
                                 TranslatedText("Success!"));
        return;
    }
    QString text = TranslatedText("Failure!");
    if (hasStatus) {
        text += TranslatedText(" Response code %1").arg(status);
        if (!body.isEmpty())
            qCDebug(lcBuilderCredentials).noquote()
                << QStringLiteral("Validate MC Credentials failure: (%1) - %2").arg(status).arg(body);
    }
    text += QLatin1Char('\n') + TranslatedText("Re-enter credentials and try again.");
    ModalDialog::showMessage(parent, ModalDialog::Failure, TranslatedText("Validation Result"), text);
}

QUrl credentialTestUrl(const QString& address)
{
    QString text = address + LicensePath;
    if (text.startsWith(PlainScheme))
        text = SecureScheme + text.mid(PlainScheme.size());
    else if (!text.startsWith(SecureScheme))
        text = SecureScheme + text;
    return QUrl(text, QUrl::TolerantMode);
}

void validateMcCredentials(QWidget* parent, const QString& address, const QString& user, const QString& password,
                           bool validateCertificate, QWidget* button, CredentialReplyHandler onReply,
                           const CredentialTestLimits& limits)
{
    if (address.isEmpty() || user.isEmpty() || password.isEmpty()) {
        ModalDialog::showMessage(parent, ModalDialog::Failure, TranslatedText("Failure!"),
                                 TranslatedText("Missing one or more required field."));
        return;
    }
    auto* manager = new QNetworkAccessManager(parent);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!validateCertificate) {
        QObject::connect(manager, &QNetworkAccessManager::sslErrors, manager,
                         [](QNetworkReply* reply, const QList<QSslError>& errors) {
                             reply->ignoreSslErrors(errors);
                         });
    }
    const QByteArray authorization = "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
    QNetworkRequest request(credentialTestUrl(address));
    request.setRawHeader("User-agent", "Stavenholt");
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Authorization", authorization);
    // Qt's own policy keeps the Authorization header on a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(int(limits.transferTimeout.count()));
#ifndef _WIN32
    QSslConfiguration tls = request.sslConfiguration();
    tls.setCaCertificates(winapi::RootStore::Certificates());
    request.setSslConfiguration(tls);
#endif
    QPointer<QWidget> guardedButton(button);
    if (button)
        button->setEnabled(false);
    QPointer<QWidget> guardedParent(parent);
    // A page closed before the reply takes the manager with it: the cursor still comes back.
    auto ended = std::make_shared<bool>(false);
    QObject::connect(manager, &QObject::destroyed, [ended] {
        if (!*ended)
            QApplication::restoreOverrideCursor();
    });
    QObject::connect(manager, &QNetworkAccessManager::finished, manager,
                     [manager, guardedButton, guardedParent, ended, onReply](QNetworkReply* reply) {
                         *ended = true;
                         if (guardedButton)
                             guardedButton->setEnabled(true);
                         QApplication::restoreOverrideCursor();
                         if (onReply)
                             onReply(reply);
                         else
                             showCredentialTestOutcome(guardedParent, reply);
                         reply->deleteLater();
                         manager->deleteLater();
                     });
    Bound(manager->get(request), request.url(), limits);
}
