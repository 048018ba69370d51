#pragma once

#include "common/Trust/BoundedRequest.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <chrono>
#include <functional>

class QWidget;

// Receives the test's reply, read to its end or to the limit that ended it, after the
// button and the cursor are back.
using CredentialReplyHandler = std::function<void(const Common::Trust::BoundedReply&)>;

// The configuration form's test of the management-portal account the eraser will use:
// one authenticated request, its outcome shown in a dialog. Nothing is stored.

// What the test allows the portal: the eraser's bounds unless a caller names its own.
struct CredentialTestLimits {
    std::chrono::milliseconds transferTimeout;
    std::chrono::milliseconds deadline; // the whole test, however steadily the portal sends
    qint64 maxBodyBytes;
    CredentialTestLimits();
};

// Starts the test and returns at once; the request is the bounded one of the other
// programs' web clients (common/Trust), run on a thread of its own. The dialog follows on
// the caller's (the user interface's) thread when the reply arrives, or when the portal
// fails a limit: a redirect away from the portal's scheme, host and port (never followed,
// so the account reaches no other host), a reply past the limit (its headers counted), a
// stalled transfer or the deadline.
// button, when given, is disabled meanwhile. onReply, when given, takes the reply in
// place of showCredentialTestOutcome.
void validateMcCredentials(QWidget* parent, const QString& address, const QString& user, const QString& password,
                           bool validateCertificate, QWidget* button, CredentialReplyHandler onReply = {},
                           const CredentialTestLimits& limits = {});

// The outcome of a finished test in the "Validation Result" dialog over parent: success for
// 200, and for 400 with the portal's no-access-for-this-product answer; anything else,
// no answer and one cut short by a limit included, a failure.
void showCredentialTestOutcome(QWidget* parent, const Common::Trust::BoundedReply& reply);

// The address the test requests: the portal address with the fixed path appended as it
// stands, over https (an "http://" address on the same host and port, so the account
// never travels in clear; no scheme at all gets "https://" in front).
QUrl credentialTestUrl(const QString& address);
