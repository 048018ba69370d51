#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

// A synchronous HTTP request whose peer may be hostile: redirects followed only to the
// request's own scheme, host and port, the reply read in chunks against a limit that its
// status line and headers count against too, and an overall deadline beside the transfer
// time-out.
namespace Common::Trust {

// The transfer time-out a synchronous request gets when the caller set none, so that
// a silent server cannot hold the calling thread for ever.
constexpr int DefaultTransferTimeoutMs = 120000;
// The whole of a bounded request, however steadily its peer sends: a peer dripping a
// byte now and then never trips the transfer time-out.
constexpr int DefaultDeadlineMs = 300000;
// The body a bounded request keeps when its caller names no limit of its own.
constexpr qint64 DefaultMaxReplyBytes = 4 * 1024 * 1024;

// What a bounded request may take from its peer. The body is held to maxBodyBytes; all the
// peer sends, status line and headers with the body as they come (over TLS, its records),
// to that and a share more for what comes with a body.
struct ReplyBounds {
    qint64 maxBodyBytes = DefaultMaxReplyBytes;
    std::chrono::milliseconds deadline { DefaultDeadlineMs };
};

// A reply read to its end by a bounded request. The body is read in chunks as it
// arrives; past the limit the transfer is aborted and the body is not kept.
struct BoundedReply {
    int status = 0; // 0 when no HTTP status came
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;     // Qt's text of error
    bool timedOut = false; // the transfer stalled or the deadline passed
    bool tooLarge = false; // the reply would have passed the limit
    bool cutOff = false;   // the body ended before its Content-Length
    QUrl refusedRedirect;  // a redirect to another scheme, host or port, not followed
    // Why the loopback relay the request went through failed it; empty when it did not.
    QString relayFailure;
    // Whether the body came whole (any HTTP status).
    bool Complete() const;
    // Why the body is not usable, for a log line; empty when it is complete.
    QString Failure() const;
};

// Starts the prepared request on the manager.
using IssueRequest = std::function<QNetworkReply*(QNetworkAccessManager&, const QNetworkRequest&)>;
// Connects the caller's certificate handling to a reply before it runs.
using WatchReply = std::function<void(QNetworkReply*)>;

// Runs the request on the calling thread, processing its events meanwhile. The request
// comes with its TLS set-up and transfer time-out; its redirect policy is set here.
BoundedReply SendBounded(QNetworkRequest request, const ReplyBounds& bounds, const IssueRequest& issue,
                         const WatchReply& watch);
// Whether two addresses share scheme, host and port (a missing port counts as the
// scheme's own).
bool IsSameOrigin(const QUrl& a, const QUrl& b);

} // namespace Common::Trust
