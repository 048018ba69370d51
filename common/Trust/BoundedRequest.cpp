#include "common/Trust/BoundedRequest.h"

#include "common/Trust/BoundedRequestRelay.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>
#include <memory>

// The eraser's network category: its lines read as they did before the start-up program
// and the builder shared this code.
Q_LOGGING_CATEGORY(lcBoundedRequest, "utils.network")

namespace Common::Trust {

namespace {

// Without the relay, Qt keeps no more than this of a bounded reply unread; the rest waits
// in the socket.
constexpr qint64 ReadChunkBytes = 64 * 1024;

// All a peer may send for a reply whose body is bounded: the body, and what comes with it on
// the wire, a TLS handshake and headers of tens of kilobytes, records and chunks of a few
// bytes each. A body at its bound never trips it.
qint64 WireBound(qint64 maxBodyBytes)
{
    return maxBodyBytes + maxBodyBytes / 16 + 64 * 1024;
}

int DefaultPort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
}

// Qt's errors for a connection to a proxy; through the relay the request's manager knows no
// other proxy than the relay.
bool IsProxyError(QNetworkReply::NetworkError error)
{
    return error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError;
}

// What the request's manager reports of the relay: a failure of the proxy the relay leads
// through, as the relay tells of it, as the request's own connection's; one of the relay's
// own, which the manager sees as its proxy's (the operator set none, or the relay stands in
// for it), as the relay's.
void ReadRelayFailure(BoundedReply& result, const BoundedRequestRelay& relay, const QUrl& origin)
{
    // A status is the destination's own answer, a 407 of its own too: only the relay and
    // the proxy behind it answer without one.
    if (result.status > 0)
        return;
    const QString peer = origin.host() + u':' + QString::number(origin.port(DefaultPort(origin)));
    if (result.timedOut) {
        // The request never asked the relay for its peer: its connection to the relay is what stalled.
        if (!relay.LedOn())
            result.relayFailure
                = QStringLiteral("the request's connection to its loopback relay for %1 was not made in time")
                      .arg(peer);
        return;
    }
    const bool transport = result.error > QNetworkReply::NoError && result.error <= QNetworkReply::UnknownNetworkError
        && result.error != QNetworkReply::OperationCanceledError;
    if (!transport && !IsProxyError(result.error))
        return;
    if (!relay.Failure().isEmpty()) {
        result.error = relay.FailureError();
        result.errorText = relay.Failure();
        return;
    }
    if (!IsProxyError(result.error))
        return;
    switch (result.error) {
    case QNetworkReply::ProxyConnectionRefusedError:
        result.error = QNetworkReply::ConnectionRefusedError;
        result.relayFailure = QStringLiteral("the loopback relay for %1 refused the request's connection").arg(peer);
        break;
    case QNetworkReply::ProxyTimeoutError:
        result.error = QNetworkReply::TimeoutError;
        result.relayFailure
            = QStringLiteral("the request's connection to its loopback relay for %1 timed out").arg(peer);
        break;
    default:
        result.error = QNetworkReply::RemoteHostClosedError;
        result.relayFailure = QStringLiteral("the loopback relay for %1 closed the request's connection before it "
                                             "was led on (%2)")
                                  .arg(peer, result.errorText);
        break;
    }
    result.errorText = result.relayFailure;
}

} // namespace

BoundedReply SendBounded(QNetworkRequest request, const ReplyBounds& bounds, const IssueRequest& issue,
                         const WatchReply& watch)
{
    BoundedReply result;
    // Qt's own policy keeps the Authorization header on a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    const QUrl origin = request.url();
    // Outlives the manager and the reply, whose connections lead through it.
    std::unique_ptr<BoundedRequestRelay> relay;
    auto manager = std::make_unique<QNetworkAccessManager>();
    const QString scheme = origin.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        relay = std::make_unique<BoundedRequestRelay>(origin, WireBound(bounds.maxBodyBytes));
        if (relay->Start()) {
            manager->setProxy(relay->Proxy());
        } else {
            qCWarning(lcBoundedRequest).noquote()
                << "Request to" << origin.toString(QUrl::RemoveUserInfo)
                << "goes without its reply's header bound: no loopback relay," << relay->StartFailure();
            relay.reset();
        }
    }
    std::unique_ptr<QNetworkReply> reply(issue(*manager, request));
    // Through the relay all the peer sends is bounded already; a reply buffer limit there
    // would only stall: Qt's SOCKS engine misses data that came while the reply was full.
    if (!relay)
        reply->setReadBufferSize(ReadChunkBytes);
    bool deadlinePassed = false;
    QEventLoop loop;
    auto abort = [&reply] {
        // Aborting from inside one of the reply's own signals is safe; the finished
        // signal it raises ends the loop.
        reply->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (watch)
        watch(reply.get());
    QObject::connect(reply.get(), &QNetworkReply::redirected, reply.get(), [&](const QUrl& target) {
        const QUrl resolved = origin.resolved(target);
        if (IsSameOrigin(origin, resolved)) {
            emit reply->redirectAllowed();
            return;
        }
        result.refusedRedirect = resolved;
        qCWarning(lcBoundedRequest).noquote()
            << "Redirect from" << origin.toString(QUrl::RemoveUserInfo) << "to"
            << resolved.toString(QUrl::RemoveUserInfo) << "refused: it leaves the requested scheme, host and port";
        abort();
    });
    auto refuseLarge = [&] {
        result.tooLarge = true;
        result.body.clear();
        qCWarning(lcBoundedRequest).noquote() << "Reply from" << origin.toString(QUrl::RemoveUserInfo)
                                              << "refused: larger than" << bounds.maxBodyBytes << "bytes";
        abort();
    };
    if (relay)
        QObject::connect(relay.get(), &BoundedRequestRelay::BoundExceeded, reply.get(), [&] {
            if (result.tooLarge)
                return;
            result.tooLarge = true;
            result.body.clear();
            qCWarning(lcBoundedRequest).noquote()
                << "Reply from" << origin.toString(QUrl::RemoveUserInfo) << "refused: larger than"
                << WireBound(bounds.maxBodyBytes) << "bytes with its status line and headers";
            abort();
        });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > bounds.maxBodyBytes && !result.tooLarge)
            refuseLarge();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        while (!result.tooLarge && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(std::min<qint64>(reply->bytesAvailable(), ReadChunkBytes));
            if (chunk.isEmpty())
                break;
            if (result.body.size() + chunk.size() > bounds.maxBodyBytes) {
                refuseLarge();
                return;
            }
            result.body += chunk;
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&] {
        deadlinePassed = true;
        qCWarning(lcBoundedRequest).noquote() << "Request to" << origin.toString(QUrl::RemoveUserInfo)
                                              << "aborted: not complete after" << bounds.deadline.count() << "ms";
        abort();
    });
    if (!reply->isFinished()) {
        deadline.start(bounds.deadline);
        loop.exec();
    }
    deadline.stop();
    if (!result.tooLarge && reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        if (result.body.size() + rest.size() > bounds.maxBodyBytes) {
            result.tooLarge = true;
            result.body.clear();
        } else {
            result.body += rest;
        }
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    result.error = reply->error();
    result.errorText = reply->errorString();
    // Only the deadline, a refusal here or the transfer time-out cancel a request.
    result.timedOut = deadlinePassed
        || (result.error == QNetworkReply::OperationCanceledError && !result.tooLarge
            && result.refusedRedirect.isEmpty());
    if (relay && !result.tooLarge)
        ReadRelayFailure(result, *relay, origin);
    if (relay && relay->RefusedOthers() > 0)
        qCInfo(lcBoundedRequest).noquote()
            << QStringLiteral("Request to %1: %2 connections of other programs to its loopback relay were refused")
                   .arg(origin.toString(QUrl::RemoveUserInfo))
                   .arg(relay->RefusedOthers());
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply->rawHeader(QByteArrayLiteral("Content-Encoding")).trimmed().toLower();
    // A decoded body has no length to compare with the header's.
    if (result.error == QNetworkReply::NoError && length.isValid() && (encoding.isEmpty() || encoding == "identity")
        && result.body.size() < length.toLongLong()) {
        result.cutOff = true;
        qCWarning(lcBoundedRequest).noquote()
            << "Reply from" << origin.toString(QUrl::RemoveUserInfo) << "cut off after" << result.body.size() << "of"
            << length.toLongLong() << "bytes";
    }
    return result;
}

bool IsSameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(DefaultPort(a)) == b.port(DefaultPort(b));
}

bool BoundedReply::Complete() const
{
    if (tooLarge || cutOff || timedOut || !refusedRedirect.isEmpty())
        return false;
    // The errors Qt derives from an HTTP status leave the body whole; the transport's
    // and a broken protocol do not.
    const bool transport = error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError;
    return error == QNetworkReply::NoError || (status > 0 && !transport && error != QNetworkReply::ProtocolFailure);
}

QString BoundedReply::Failure() const
{
    if (!refusedRedirect.isEmpty())
        return QStringLiteral("redirected to %1, which is not the requested scheme, host and port")
            .arg(refusedRedirect.toString(QUrl::RemoveUserInfo));
    if (tooLarge)
        return QStringLiteral("the reply is larger than the call allows");
    if (!relayFailure.isEmpty())
        return timedOut ? QStringLiteral("timed out: %1").arg(relayFailure) : relayFailure;
    if (timedOut)
        return QStringLiteral("timed out");
    if (cutOff)
        return QStringLiteral("the reply ended before its announced length");
    if (!Complete())
        return errorText;
    return {};
}

} // namespace Common::Trust
