#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class QWebSocketServer;
class PortalServer;
class TestCertificates;

// A management portal for tests, on 127.0.0.1 (or another loopback address): plain HTTP and TLS on one port, told
// apart by the first byte a client sends (a TLS handshake starts with 16h), because the
// client's upgrade to https keeps host and port. It serves the portal's paths with Basic
// accounts, keeps what clients send, can script any path's answer, and echoes every other
// path. It runs on a thread of its own, so a client may block the test's thread.
class StandInPortal {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;            // before the answer is written
        bool drop = false;          // close the connection instead of answering
        QByteArray location;        // a Location header, for a redirect
        int dripMs = 0;             // the body one byte each dripMs, after the head
        qsizetype cutOffAfter = -1; // only this much of the body, then the connection closes
        // A body of this many bytes made as the client reads it, with no length
        // announced, instead of body.
        qint64 generatedBytes = 0;
        // The body in chunks of this many bytes (chunked transfer coding), no length sent.
        int chunkBytes = 0;
    };
    struct Request {
        QByteArray method;
        QString path;
        QString query;                        // as sent, percent-encoded
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        bool tls = false;
        QByteArray Header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };
    struct Part {
        QByteArray name;
        QByteArray fileName; // empty for a plain field
        bool hasFileName = false;
        QByteArray head; // the part's header lines as sent
        QByteArray body;
    };
    // The certificate the TLS side shows, or a handshake it breaks.
    enum class Tls { Good, OtherHost, Expired, SelfSigned, BrokenHandshake };

    // certificateFolder holds TestCertificates' files.
    explicit StandInPortal(const QString& certificateFolder);
    ~StandInPortal();

    StandInPortal(const StandInPortal&) = delete;
    StandInPortal& operator=(const StandInPortal&) = delete;

    // Listens on address (port 0: any free one). False when it cannot.
    bool Start(quint16 port = 0, const QString& address = QStringLiteral("127.0.0.1"));
    // A started portal whose authority is copied into trustFolder (a test machine's
    // "trust" folder), or null with the reason.
    static std::unique_ptr<StandInPortal> StartTrusted(const TestCertificates& certificates, const QString& trustFolder,
                                                       QString& error);
    quint16 Port() const { return m_port; }
    QString HttpUrl() const;  // "http://<address>:<port>"
    QString HttpsUrl() const; // "https://<address>:<port>"

    void SetTls(Tls tls);
    // With no account every portal path is open; with one, a path needs one of them.
    void AddAccount(const QString& user, const QString& password);
    // Answers for a path (no query), used before the portal's own: queued ones one
    // each, in order, then the fixed one when set.
    void Queue(const QString& path, const Reply& reply);
    void SetFixed(const QString& path, const Reply& reply);
    void ClearScripts();

    // Workflows: "/api/workflow/default" gives the default, "/api/workflow" every
    // entry, "/api/workflow/<id>" one.
    void AddWorkflow(int id, const QString& name, const QByteArray& workflowJson, const QString& owner = {},
                     bool shared = false);
    void SetDefaultWorkflow(int id)
    {
        Locked([&] {
            m_defaultWorkflow = id;
        });
    }
    // Answers of "/api/v1/autopilot/validations/<key>", one each; the last stays.
    void ScriptEnrollment(const QString& deviceKey, const QList<Reply>& replies);
    // Session: the answer to a start, and the requests a poll or a posted message gets.
    void SetSessionStartAnswer(const QByteArray& document);
    void QueueSessionRequest(const QByteArray& document);
    void SetTime(const QString& isoUtc);
    // Reports that "/rest-service/report/export/<uuid>" serves: each uploaded XML report under
    // its document_id (the last upload wins), and those set here. UUIDs are matched without
    // regard to case.
    void SetReport(const QString& uuid, const QByteArray& document);
    QByteArray StoredReport(const QString& uuid) const;
    // The document_id of a report's text; empty when it has none.
    static QString DocumentId(const QByteArray& document);

    QList<Request> Requests() const;
    QList<Request> RequestsTo(const QString& path) const;
    void ClearRequests();
    // The "input" fields of session starts and session messages, decoded.
    QStringList SessionMessages() const;
    QStringList EndedSessions() const;
    QList<QList<Part>> Uploads() const;
    QList<QByteArray> EnrollmentPosts() const;
    QList<QByteArray> Statistics() const;

    // A WebSocket listener over wss on a port of its own, showing the certificate of tls
    // (Good or OtherHost); it keeps every text frame it receives.
    bool StartWebSockets(Tls tls = Tls::Good);
    QString WssUrl() const; // "wss://127.0.0.1:<port>"
    QStringList WebSocketFrames() const;

    // The answer the portal gives a request; called on the portal's thread.
    Reply Answer(const Request& request);
    Tls CurrentTls() const;
    QString CertificateFolder() const { return m_certificateFolder; }

    static QList<Part> ParseMultipart(const QByteArray& contentType, const QByteArray& body);

private:
    template <typename F>
    void Locked(F f)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        f();
    }
    bool Authorised(const Request& request) const;
    Reply Portal(const Request& request);

    struct Workflow {
        int id = 0;
        QString name;
        QByteArray json;
        QString owner;
        bool shared = false;
    };

    QString m_certificateFolder;
    std::unique_ptr<QThread> m_thread;
    PortalServer* m_server = nullptr;
    quint16 m_port = 0;
    QString m_address = QStringLiteral("127.0.0.1");

    mutable std::mutex m_lock;
    Tls m_tls = Tls::Good;
    QMap<QString, QString> m_accounts;
    std::map<QString, std::deque<Reply>> m_queued;
    std::map<QString, Reply> m_fixed;
    std::vector<Workflow> m_workflows;
    int m_defaultWorkflow = -1;
    std::map<QString, std::deque<Reply>> m_enrollment;
    QByteArray m_sessionStart;
    std::deque<QByteArray> m_sessionRequests;
    QString m_time = QStringLiteral("2026-12-19T12:00:00Z");
    std::map<QString, QByteArray> m_reports; // by lower-case UUID
    QList<Request> m_requests;
    QStringList m_sessionMessages;
    QStringList m_endedSessions;
    QList<QList<Part>> m_uploads;
    QList<QByteArray> m_enrollmentPosts;
    QList<QByteArray> m_statistics;
    QWebSocketServer* m_webSockets = nullptr;
    quint16 m_webSocketPort = 0;
    QStringList m_webSocketFrames;
};
