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
#include <QThread>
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

QString TranslatedText(const char* source)
{
    return QCoreApplication::translate(TranslationContext, source);
}

} // namespace

CredentialTestLimits::CredentialTestLimits()
    : transferTimeout(Common::Trust::DefaultTransferTimeoutMs)
    , deadline(Common::Trust::DefaultDeadlineMs)
    , maxBodyBytes(Common::Trust::DefaultMaxReplyBytes)
{
}

void showCredentialTestOutcome(QWidget* parent, const Common::Trust::BoundedReply& reply)
{
    // A reply a limit ended is no answer, whatever its status said.
    const bool hasStatus = reply.status > 0 && reply.Complete();
    const int status = reply.status;
    const QString body = QString::fromUtf8(reply.body).trimmed();
    if (hasStatus && (status == 200 || (status == 400 && body == NoAccessForProduct))) {
        ModalDialog::showMessage(parent, ModalDialog::Success, TranslatedText("Validation Result"),
                                 TranslatedText("Success!"));
        return;
    }
    if (!hasStatus && !reply.Failure().isEmpty())
        qCWarning(lcBuilderCredentials).noquote() << "Credential test ended:" << reply.Failure();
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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray authorization = "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
    QNetworkRequest request(credentialTestUrl(address));
    request.setRawHeader("User-agent", "Stavenholt");
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Authorization", authorization);
    request.setTransferTimeout(int(limits.transferTimeout.count()));
#ifndef _WIN32
    QSslConfiguration tls = request.sslConfiguration();
    tls.setCaCertificates(winapi::RootStore::Certificates());
    request.setSslConfiguration(tls);
#endif
    Common::Trust::ReplyBounds bounds;
    bounds.maxBodyBytes = limits.maxBodyBytes;
    bounds.deadline = limits.deadline;
    QPointer<QWidget> guardedButton(button);
    if (button)
        button->setEnabled(false);
    QPointer<QWidget> guardedParent(parent);
    // The request runs as the other programs' do, bounded (redirects within the portal's
    // origin, the whole reply held to its limit, the deadline), on a thread of its own so
    // that the page stays live. Its outcome comes back to the page through this object; a
    // page closed before it takes the object along, and the cursor still comes back.
    auto* outcome = new QObject(parent);
    auto ended = std::make_shared<bool>(false);
    QObject::connect(outcome, &QObject::destroyed, [ended] {
        if (!*ended)
            QApplication::restoreOverrideCursor();
    });
    auto reply = std::make_shared<Common::Trust::BoundedReply>();
    QThread* worker = QThread::create([request, bounds, validateCertificate, reply] {
        *reply = Common::Trust::SendBounded(
            request, bounds,
            [](QNetworkAccessManager& manager, const QNetworkRequest& prepared) {
                return manager.get(prepared);
            },
            [validateCertificate](QNetworkReply* pending) {
                if (validateCertificate)
                    return;
                QObject::connect(pending, &QNetworkReply::sslErrors, pending,
                                 [pending](const QList<QSslError>& errors) {
                                     pending->ignoreSslErrors(errors);
                                 });
            });
    });
    QObject::connect(worker, &QThread::finished, outcome,
                     [outcome, guardedButton, guardedParent, ended, onReply, reply] {
                         *ended = true;
                         if (guardedButton)
                             guardedButton->setEnabled(true);
                         QApplication::restoreOverrideCursor();
                         if (onReply)
                             onReply(*reply);
                         else
                             showCredentialTestOutcome(guardedParent, *reply);
                         outcome->deleteLater();
                     });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // A program that ends meanwhile ends the request first (its loop is the thread's).
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, worker, [worker] {
        worker->quit();
        worker->wait();
    });
    worker->start();
}
