#pragma once

#include <QByteArray>
#include <QString>

// Opens a sealed issue report as its reader would, with the openssl tool: the signature
// over the rest, the session key unwrapped with the encryption key, the bundle decrypted.
namespace SealedIssueReport {

// True when the signature holds and the bundle decrypts; the bundle is written to zipPath.
// secretsDir holds IssueReportSigningKey.pem and IssueReportEncryptionKey.pem; why gets
// the tools' output.
bool OpenBundle(const QByteArray& xml, const QString& secretsDir, const QString& zipPath, QString& why);

} // namespace SealedIssueReport
