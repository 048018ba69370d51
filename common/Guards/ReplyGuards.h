#pragma once

#include <QUrl>
#include <QtGlobal>

// What every HTTP client of ours allows a peer: redirects within the request's origin
// alone (credentials and extra headers go to that origin only), and bounded replies.
namespace Common::Utils::Network {

// The transfer time-out a request gets when the caller set none, so that a silent server
// cannot hold a caller for ever.
constexpr int DefaultTransferTimeoutMs = 120000;
// The whole of a bounded request, however steadily its peer sends: a peer dripping a byte
// now and then never trips the transfer time-out.
constexpr int DefaultDeadlineMs = 300000;
// The body a bounded request keeps when its caller names no limit of its own.
constexpr qint64 DefaultMaxReplyBytes = 4 * 1024 * 1024;
// Qt keeps no more than this of a bounded reply unread; the rest waits in the socket.
constexpr qint64 ReadChunkBytes = 64 * 1024;

// Whether two addresses share scheme, host and port (a missing port counts as the
// scheme's own). A redirect is followed only when it keeps the request's origin.
bool IsSameOrigin(const QUrl& a, const QUrl& b);

} // namespace Common::Utils::Network
