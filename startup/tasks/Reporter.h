#pragma once

#include "startup/tasks/IAction.h"
#include "startup/tasks/ReportRewriter.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

struct ReimagingInfo;

// The "Reporting" task: fetches the eraser's report of this machine from the management
// portal by its UUID, has the re-imaging facts and the start-up program's signed log
// entry written in, and uploads the result. It works in a dry run too.
class Reporter : public IAction {
    Q_OBJECT

public:
    static constexpr const char* ExportPath = "/rest-service/report/export/";
    static constexpr const char* UploadPath = "/rest-service/report/upload";
    static constexpr const char* UploadField = "xmlReport";
    // Between the two download attempts of a start.
    static constexpr int RetryWaitMs = 3000;

    // info: the application's record, read when the report is rewritten; not owned.
    explicit Reporter(const ReimagingInfo* info);

    void loadOptions(const StartupOptions& options) override;

    // The portal address as the options give it: a text without a lower-case "http://" or
    // "https://" prefix is reached over https.
    static QUrl portalUrl(const QString& text);
    // Eight, four, four, four and twelve hexadecimal digits, joined by hyphens.
    static bool isUuid(const QString& text);
    // The form's file name of an upload at that local time.
    static QString uploadFileName(const QDateTime& time);

    // Tests sign with a key that cannot load.
    void setSigningKey(ReportRewriter::SigningKey key) { m_signingKey = std::move(key); }

public slots:
    void start() override;

private:
    bool fetchReport(const QString& uuid, QString& text);
    bool uploadReport(const QString& text);
    // False when cancelled during the wait.
    bool waitBeforeRetry();
    void fail(const QString& secondaryText, bool retriable, bool configurable);

    const ReimagingInfo* m_reimagingInfo;
    ReportRewriter::SigningKey m_signingKey = ReportRewriter::buildKey;
    QString m_reportUuid;
    QUrl m_portalUrl;
    QString m_user;
    QString m_password;
    bool m_validateCertificate = true;
};
