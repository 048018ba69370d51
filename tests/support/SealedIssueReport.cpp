/*
 * Unpacks a sealed issue report by writing the XML to a temporary folder and running a bash script
 * over it, which leaves the decrypted bundle at zipPath. The script works from the total length,
 * so the sizes of the two keys decide where the parts are cut. Paths reach it as environment
 * variables, and its verdict comes back as the exit code.
 */
#include "SealedIssueReport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace SealedIssueReport {

bool OpenBundle(const QByteArray& xml, const QString& secretsDir, const QString& zipPath, QString& why)
{
    QTemporaryDir dir;
    QFile document(dir.filePath(QStringLiteral("issue.xml")));
    if (!document.open(QIODevice::WriteOnly)) {
        return false;
    }
    document.write(xml);
    // Closed before bash starts, so that the buffered bytes are in the file when xmllint reads it.
    // An example of the cuts: with two 2048-bit keys, signature and wrapped key take 256 bytes
    // each, so a sealed length of 1528 leaves 1528 - 256 - 256 - 16 = 1000 bytes of cipher text.
    document.close();
    // Split from the end: signature (key-sized), wrapped key (key-sized), IV, cipher text.
    const QString script = QStringLiteral(R"sh(set -e
cd "$WORK"
xmllint --xpath "string(//entry[@name='binary-data'])" issue.xml | openssl base64 -d -A > sealed
bytes() { openssl pkey -in "$1" -noout -text | sed -n 's/.*(\([0-9]*\) bit.*/\1/p' | head -1; }
sig=$(( $(bytes "$SECRETS/IssueReportSigningKey.pem") / 8 ))
wrap=$(( $(bytes "$SECRETS/IssueReportEncryptionKey.pem") / 8 ))
total=$(stat -c %s sealed)
body=$(( total - sig - wrap - 16 ))
head -c "$body" sealed > cipher
tail -c +$(( body + 1 )) sealed | head -c 16 > iv
tail -c +$(( body + 17 )) sealed | head -c "$wrap" > wrapped
tail -c "$sig" sealed > signature
cat cipher iv wrapped > message
openssl pkey -in "$SECRETS/IssueReportSigningKey.pem" -pubout -out signing.pub
openssl dgst -sha512 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest -verify signing.pub -signature signature message
openssl pkeyutl -decrypt -inkey "$SECRETS/IssueReportEncryptionKey.pem" -pkeyopt rsa_padding_mode:oaep -in wrapped -out key
openssl enc -d -aes-256-cbc -K "$(od -An -tx1 key | tr -d ' \n')" -iv "$(od -An -tx1 iv | tr -d ' \n')" -in cipher -out "$ZIP"
)sh");
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    // The script expands these three inside quotes, so paths with spaces hold together.
    env.insert(QStringLiteral("WORK"), dir.path());
    env.insert(QStringLiteral("SECRETS"), secretsDir);
    env.insert(QStringLiteral("ZIP"), zipPath);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("bash"), { QStringLiteral("-c"), script });
    process.waitForFinished(60000);
    why = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace SealedIssueReport
