#pragma once

#include "Reporting/Generators/XmlElement.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace Reporting::Generators {

// Base64 RSA-PSS (SHA-256) signature under the embedded report-signing key; empty when
// the key does not load or signing fails.
QString SignText(const QByteArray& data);

// The text the signature covers: the report element without user_data, any
// corvane_issue_report and the log entries' integrity and key, from "<report>" on, with
// every whitespace byte removed.
QByteArray SignedText(const XmlElement& root);

// The document with integrity (the signature of its signed text) and key added to its
// first log entry, in the fixed written form.
QByteArray AddIntegrity(const QString& document);

// The issue bundle sealed for its receiver: cipher text, IV, wrapped session key and
// SHA-512 PSS signature, Base64 on one line; empty when any step fails.
std::string SealIssueBundle(const std::string& bundle);

} // namespace Reporting::Generators
