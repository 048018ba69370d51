#include "startup/tasks/Reporter.h"

#include "startup/core/ReimagingInfo.h"
#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"
#include "startup/utils/System.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThread>

#include <memory>

namespace {

constexpr int RetryStepMs = 100;

// The status (0 without an answer or a whole body), the error's name and the body of a
// finished request.
struct Answer {
    int status = 0;
    QByteArray error;
    QString body;
};

Answer readAnswer(const Common::Trust::BoundedReply& reply)
{
    Answer answer;
    answer.error = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply.error);
    // A refused redirect, a body past the limit or the deadline is no answer at all.
    if (!reply.Complete()) {
        qDebug() << "Portal request failed:" << qPrintable(reply.Failure());
        return answer;
    }
    answer.status = reply.status;
    answer.body = QString::fromUtf8(reply.body);
    return answer;
}

void logFailure(const Answer& answer)
{
    qDebug() << "HTTP Code:" << answer.status << "QNetworkReply Error:" << answer.error.constData();
    if (!answer.body.isEmpty())
        qDebug() << "Portal response:" << answer.body;
}

} // namespace

Reporter::Reporter(const ReimagingInfo* info)
    : m_reimagingInfo(info)
{
    m_skippable = true;
    m_retriable = true;
}

void Reporter::loadOptions(const StartupOptions& options)
{
    IAction::loadOptions(options);
    m_reportUuid = options.value(QLatin1String(StartupOptionNames::ReportUuid));
    m_portalUrl = portalUrl(options.value(QLatin1String(StartupOptionNames::CorvaneUrl)));
    m_user = options.value(QLatin1String(StartupOptionNames::CorvaneUsername));
    m_password = options.value(QLatin1String(StartupOptionNames::CorvanePassword));
    m_validateCertificate = options.flag(QLatin1String(StartupOptionNames::CorvaneValidateRemoteCertificate));
}

QUrl Reporter::portalUrl(const QString& text)
{
    const bool schemeGiven = text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
    QUrl url = QUrl::fromUserInput(text);
    if (!schemeGiven)
        url.setScheme(QStringLiteral("https"));
    return url;
}

bool Reporter::isUuid(const QString& text)
{
    // Anchored to the very end: "$" would let a final line break through.
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return uuid.match(text).hasMatch();
}

QString Reporter::uploadFileName(const QDateTime& time)
{
    return QStringLiteral("temp_report_") + time.toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss:z"))
        + QStringLiteral(".xml");
}

void Reporter::start()
{
    m_clock.start();
    emit started(tr("Saving Corvane Tov Reimaging report..."));

    if (!isUuid(m_reportUuid)) {
        // The UUID becomes part of the request's path: nothing else may get there.
        if (!m_reportUuid.isEmpty())
            qDebug() << "Report UUID is not a UUID";
        waitMinimumDuration();
        fail(tr("A UUID for an existing Corvane report wasn't provided!"), false, false);
        return;
    }

    QString text;
    if (!fetchReport(m_reportUuid, text)) {
        if (m_cancelled.load() || !waitBeforeRetry())
            return;
        qDebug() << "Initial report fetch failed, retrying...";
        if (!fetchReport(m_reportUuid, text)) {
            if (m_cancelled.load())
                return;
            waitMinimumDuration();
            fail(tr("An existing Corvane report with UUID '%1' couldn't be found!").arg(m_reportUuid), isRetriable(),
                 true);
            return;
        }
    }

    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!ReportRewriter::parse(text, document, message, line, column)) {
        qDebug() << "Couldn't parse corvane XML report" << message
                 << qPrintable(QStringLiteral("(Line: %1, Column: %2)").arg(line).arg(column));
        waitMinimumDuration();
        fail(tr("A valid Corvane report couldn't be found!"), isRetriable(), true);
        return;
    }

    const ReportRewriter rewriter(m_reimagingInfo ? *m_reimagingInfo : ReimagingInfo(), m_signingKey);
    ReportRewriter::addLogEntry(document, ReportRewriter::logDate(QDateTime::currentDateTime()));
    rewriter.addReimagingOperationElement(document);
    const std::optional<QString> signedReport = rewriter.applyIntegrity(document.toString(1));
    if (!signedReport || !uploadReport(*signedReport)) {
        if (m_cancelled.load())
            return;
        waitMinimumDuration();
        fail(tr("Unable to save the updated Corvane report!"), isRetriable(), true);
        return;
    }
    waitMinimumDuration();
    if (!m_cancelled.load())
        emit finished();
}

bool Reporter::fetchReport(const QString& uuid, QString& text)
{
    QUrl url = m_portalUrl;
    url.setPath(QLatin1String(ExportPath) + uuid, QUrl::DecodedMode);
    const QNetworkRequest request
        = Utils::System::createRequest(url, QStringLiteral("application/json"), m_user, m_password);
    const Answer answer = readAnswer(Utils::System::sendRequest(request, "GET", m_validateCertificate));
    if (answer.status == 200 && !answer.body.isEmpty()) {
        text = answer.body;
        return true;
    }
    if (answer.status == 200) {
        qDebug() << "Fetched report is empty!";
        return false;
    }
    qDebug() << qPrintable(QStringLiteral("Fetch report failed for UUID:") + uuid);
    logFailure(answer);
    return false;
}

bool Reporter::uploadReport(const QString& text)
{
    auto body = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                       .arg(QLatin1String(UploadField), uploadFileName(QDateTime::currentDateTime())));
    part.setBody(text.toUtf8());
    body->append(part);

    QUrl url = m_portalUrl;
    url.setPath(QLatin1String(UploadPath));
    const QNetworkRequest request = Utils::System::createRequest(url, {}, m_user, m_password);
    const Answer answer
        = readAnswer(Utils::System::sendMultipartRequest(request, "POST", m_validateCertificate, body.get()));
    if (answer.status == 200) {
        qDebug() << "Corvane report uploaded";
        return true;
    }
    qDebug() << "Report upload failed";
    logFailure(answer);
    return false;
}

bool Reporter::waitBeforeRetry()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < RetryWaitMs) {
        // A cancel from the window arrives queued into this thread.
        QCoreApplication::processEvents();
        if (m_cancelled.load())
            return false;
        QThread::msleep(RetryStepMs);
    }
    QCoreApplication::processEvents();
    return !m_cancelled.load();
}

void Reporter::fail(const QString& secondaryText, bool retriable, bool configurable)
{
    emit error(tr("An error occurred while saving the report."), secondaryText, retriable, isSkippable(), configurable);
}
