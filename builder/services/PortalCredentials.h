#pragma once

#include <QString>
#include <QUrl>

class QWidget;

// The configuration form's test of the management-portal account the eraser will use:
// one authenticated request, its outcome shown in a dialog. Nothing is stored.

// Starts the test and returns at once; the dialog follows on the caller's (the user
// interface's) thread when the reply arrives. button, when given, is disabled meanwhile.
void validateMcCredentials(QWidget* parent, const QString& address, const QString& user, const QString& password,
                           bool validateCertificate, QWidget* button);

// The address the test requests: the portal address with the fixed path appended as it
// stands, over https (an "http://" address on the same host and port, so the account
// never travels in clear; no scheme at all gets "https://" in front).
QUrl credentialTestUrl(const QString& address);
