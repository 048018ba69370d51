#pragma once

#include "common/Utils/Network.h"
#include "datastructs/ConsoleResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

class Options;

// The portal's answer about this computer's device enrolment.
struct DeviceEnrollmentData {
    int status = 0; // an MdmEnrollmentStatus
    QString autopilotHash;
    QString serialNumber;
    QString statusRequestTime;
};

enum MdmEnrollmentStatus : int {
    MdmUnknown = 0,
    MdmEnrolled = 1,
    MdmNotEnrolled = 2,
    MdmNotProcessed = 3,
    MdmNotAvailable = 4,
    MdmValidating = 5, // the caller asks again
};

// The name kept for an enrolment status; empty for one without a name (validating).
QString MdmEnrollmentStatusName(int status);

// The management portal's client: a copyable value holding the base address, the
// credentials and the certificate check. Every call is synchronous, never throws, and
// logs one line classifying a failure. The password, the Authorization header and any
// user information of an address never reach a log, and a request over plain http
// never carries the credentials: only the repeat over https after the portal refused
// the plain request does.
class CorvaneManagementConsole {
public:
    using Files = std::map<std::string, std::pair<std::string, std::string>>; // part -> (file name, content)
    using Fields = std::map<std::string, std::string>;

    virtual ~CorvaneManagementConsole() = default;

    // https unless the text starts with "http://" or "https://" (case-sensitive). An
    // address with a user name or password is refused (no address, one warning).
    virtual void SetUrl(const QString& url);
    virtual void SetCredentials(const QString& user, const QString& password);
    virtual void SetValidateRemoteCertificate(bool validate) { validateRemoteCertificate_ = validate; }
    void SetUsageStatisticsUrl(const QString& url);
    void SetAnonymousUsageStatistics(bool anonymous) { anonymousUsageStatistics_ = anonymous; }
    // The transfer time-outs: of every call that has none of its own, and of the
    // enrolment calls. A transfer that stalls this long is aborted and classified 21.
    void SetTransferTimeouts(std::chrono::milliseconds call, std::chrono::milliseconds enrolment);
    // The longest any call may take as a whole, however steadily the portal sends.
    void SetCallDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }
    // Whether the options ask for the portal's certificate to be checked: yes unless
    // the option is given as false.
    static bool ValidatesRemoteCertificate(const Options& options);

    // Empty when no valid address is set.
    QString GetUrl() const;
    QString GetUser() const { return user_; }
    bool GetValidateRemoteCertificate() const { return validateRemoteCertificate_; }
    QUrl GetUsageStatisticsUrl() const { return usageStatisticsUrl_; }
    bool GetAnonymousUsageStatistics() const { return anonymousUsageStatistics_; }

    // The portal's current date and time (UTC); invalid on any failure.
    virtual QDateTime GetTime();

    bool FetchWorkflow(const QString& name, std::string& workflow, int& id);
    bool FetchWorkflowById(std::uint32_t id, std::string& workflow);
    DeviceEnrollmentData GetMdmEnrollmentStatus(const std::string& deviceKey, std::string& rawAnswer);
    bool PostMdmEnrollmentStatus(const std::string& deviceKey, const DeviceEnrollmentData& data);
    Common::DataStructs::ConsoleResult StartSession(const QString& message, QString& answer, bool monitor);
    bool SendSessionMessage(const QString& message, const QString& sessionId, QString& answer);
    bool GetSessionRequest(const QString& sessionId, QString& request);
    void EndSession(const QString& sessionId);
    bool UploadReport(const Files& files, const Fields& fields, std::string& errorText);
    // One usage-statistics event (JSON text) to the portal, the override address or,
    // with no portal, the service's own endpoint; without any of them nothing is sent.
    bool UploadUsageStatistic(const QString& json);
    // Whether UploadUsageStatistic has an address to send to.
    bool HasUsageStatisticsTarget() const;
    // The statistics service's own endpoint, used when no portal is configured; a build
    // setting, empty by default.
    void SetStatisticsEndpoint(const QUrl& endpoint) { statisticsEndpoint_ = endpoint; }
    static QUrl DefaultStatisticsEndpoint();
    // An authenticated request that tells whether the portal is reachable and accepts
    // the credentials.
    Common::DataStructs::ConsoleResult TestConnection();

    // Content-Type and, when both are given, Basic authorisation with no cached answer.
    static QNetworkRequest CreateRequest(const QUrl& url, const QString& contentType, const QString& user,
                                         const QString& password);
    // Switches the base address to https; false when it already was.
    bool UpgradeProtocol();
    Common::DataStructs::ConsoleResult DetermineBestErrorCode(const QString& operation, int httpStatus,
                                                              const QString& body,
                                                              QNetworkReply::NetworkError error) const;
    static std::string ResultToString(Common::DataStructs::ConsoleResult value);

    // The console's product number for an operation type; all bits set for a type it
    // has none for.
    static std::uint64_t ProductIdForOperationType(std::int32_t operationType);

private:
    struct Answer {
        int status = 0;
        QByteArray body;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorText;
        QString failure; // why a reply's body did not come whole
        bool timedOut = false;
    };
    // One request to path (with query) on a copy of the base address, repeated once
    // over https when the portal refuses it over http.
    Answer Call(const QString& path, const QString& query, const QByteArray& verb, const QString& contentType,
                const QByteArray& body, std::chrono::milliseconds timeout, qint64 replyLimit, bool multipart = false,
                const Files* files = nullptr, const Fields* fields = nullptr, const QUrl* base = nullptr,
                bool anonymous = false);
    // The statistics target for the current settings; anonymous when it goes without
    // credentials.
    QUrl StatisticsTarget(bool& anonymous) const;
    Common::DataStructs::ConsoleResult Fail(const QString& operation, const Answer& answer) const;
    // A session id goes into request paths, so only the portal's form of it is used.
    static bool AcceptsSessionId(const QString& operation, const QString& sessionId);

    QUrl url_;
    QString user_;
    QString password_;
    QUrl usageStatisticsUrl_;
    QUrl statisticsEndpoint_ = DefaultStatisticsEndpoint();
    bool validateRemoteCertificate_ = true;
    bool anonymousUsageStatistics_ = false;
    std::chrono::milliseconds callTimeout_ { 0 }; // 0: the network layer's default
    std::chrono::milliseconds enrolmentTimeout_ { 30000 };
    std::chrono::milliseconds deadline_ { Common::Utils::Network::DefaultDeadlineMs };
    mutable bool warnedPlainCredentials_ = false;
};
