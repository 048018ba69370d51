/*
 * Checks a report's signature by running python3 and openssl on the document's bytes. Verifies
 * lets the script reduce the document to the signed text, writes that and the signature to
 * temporary files, and takes openssl's printed verdict as the answer. Run feeds a program through
 * standard input and can collect its output.
 */
#include "SignedXmlCheck.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace SignedXmlCheck {

namespace {

// The signed text is the report element without the signature, the key, the user data
// and the issue bundle, and without white space.
const char* CanonicalScript = R"(import re,sys
t=sys.stdin.buffer.read()
t=t[t.index(b'<report>'):t.rindex(b'</report>')+len(b'</report>')]
for name in (b'user_data', b'integrity', b'corvane_issue_report'):
    t=re.sub(rb'<'+name+rb'(\s[^>]*)?/>', b'', t)
    t=re.sub(rb'<'+name+rb'(\s[^>]*)?>.*?</'+name+rb'>', b'', t, flags=re.S)
t=re.sub(rb'<key(\s[^>]*)?/>', b'', t)
t=re.sub(rb'[ \t\n\v\f\r]', b'', t)
sys.stdout.buffer.write(t)
)";

// Closes the write channel after the input, since the script reads up to the end of input and
// would otherwise go on waiting. out, when given, gets standard output alone.
bool Run(const QString& program, const QStringList& arguments, const QByteArray& input, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForStarted();
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

bool Verifies(const QByteArray& document, const QString& publicKey)
{
    const qsizetype start = document.indexOf("<integrity>");
    const qsizetype end = document.indexOf("</integrity>");
    QByteArray canonical;
    QTemporaryDir dir;
    // The tags are checked first, so a document without them starts no process. One without a
    // report element fails as well: the script's index call raises an error and python3 exits with
    // a non-zero code.
    if (start < 0 || end < 0 || !dir.isValid()
        || !Run(QStringLiteral("python3"), { QStringLiteral("-c"), QString::fromLatin1(CanonicalScript) }, document,
                &canonical))
        return false;
    const QString data = dir.filePath(QStringLiteral("signed.txt"));
    const QString b64 = dir.filePath(QStringLiteral("sig.b64"));
    const QString sig = dir.filePath(QStringLiteral("sig.bin"));
    // "<integrity>" is 11 characters long: with start at 100 and end at 500, the signature text is
    // the 389 bytes from 111 to 499.
    if (!Write(data, canonical) || !Write(b64, document.mid(start + 11, end - start - 11)))
        return false;
    if (!Run(QStringLiteral("openssl"),
             { QStringLiteral("base64"), QStringLiteral("-d"), QStringLiteral("-A"), QStringLiteral("-in"), b64,
               QStringLiteral("-out"), sig },
             {}))
        return false;
    QByteArray verdict;
    // The result of Run is not used here; the text that openssl prints decides.
    Run(QStringLiteral("openssl"),
        { QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sigopt"),
          QStringLiteral("rsa_padding_mode:pss"), QStringLiteral("-sigopt"), QStringLiteral("rsa_pss_saltlen:digest"),
          QStringLiteral("-verify"), publicKey, QStringLiteral("-signature"), sig, data },
        {}, &verdict);
    return verdict.contains("Verified OK");
}

} // namespace SignedXmlCheck
