#include "Reporting/Generators/XmlSignature.h"

#include "Reporting/Generators/XmlEntries.h"
#include "common/Crypto/Crypto.h"

#include <BuildSecrets.h>

#include <openssl/rsa.h>

#include <exception>

namespace Reporting::Generators {

namespace {

constexpr int AesCbc = 0;
constexpr int Sha256Digest = 0;
constexpr int Sha512Digest = 1;
const QString SigningKeyIdentifier = QStringLiteral("1150");

template <class Key>
Common::Crypto::KeyPtr LoadKey(const Key& key, bool isPrivate)
{
    return Common::Crypto::KeyPtr(
        Common::Crypto::LoadEmbeddedKey(key.blob.data(), key.blob.size(), key.keyMask, key.ivMask, isPrivate));
}

Common::Crypto::Bytes ToBytes(const QByteArray& data)
{
    return Common::Crypto::Bytes(data.begin(), data.end());
}

} // namespace

QString SignText(const QByteArray& data)
{
    const auto key = LoadKey(BuildSecrets::ReportSigningKey, true);
    if (!key) {
        qCWarning(lcXmlReport) << "Report signing key could not be loaded";
        return {};
    }
    const std::string signature = Common::Crypto::Sign(Sha256Digest, key.get(), ToBytes(data), {}, {});
    if (signature.empty())
        return {};
    return QString::fromStdString(Common::Crypto::Base64Encode(signature));
}

QByteArray SignedText(const XmlElement& root)
{
    if (root.children.empty())
        return {};
    XmlElement report = root.children.front();
    report.RemoveChildren(QStringLiteral("user_data"));
    if (XmlElement* data = report.Child(QStringLiteral("corvane_data"))) {
        data->RemoveChildren(QStringLiteral("corvane_issue_report"));
        // A signed document gives the same text as before it was signed.
        XmlElement* description = data->Child(QStringLiteral("description"));
        XmlElement* log = description ? description->Child(QStringLiteral("document_log")) : nullptr;
        if (log) {
            for (XmlElement& entry : log->children) {
                entry.RemoveChildren(QStringLiteral("integrity"));
                entry.RemoveChildren(QStringLiteral("key"));
            }
        }
    }
    QByteArray text = report.ToDocument();
    const auto start = text.indexOf("<report>");
    text = start < 0 ? QByteArray() : text.mid(start);
    QByteArray compact;
    compact.reserve(text.size());
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            compact.append(c);
    }
    return compact;
}

QByteArray AddIntegrity(const QString& document)
{
    XmlElement root = XmlElement::Parse(document.toUtf8());
    const QString signature = SignText(SignedText(root));

    XmlElement* logEntry = nullptr;
    if (!root.children.empty()) {
        XmlElement* data = root.children.front().Child(QStringLiteral("corvane_data"));
        XmlElement* description = data ? data->Child(QStringLiteral("description")) : nullptr;
        XmlElement* log = description ? description->Child(QStringLiteral("document_log")) : nullptr;
        logEntry = log ? log->Child(QStringLiteral("log_entry")) : nullptr;
    }
    if (logEntry) {
        XmlElement integrity(QStringLiteral("integrity"));
        integrity.text = signature;
        logEntry->children.push_back(integrity);
        XmlElement key(QStringLiteral("key"));
        key.attributes.append({ QStringLiteral("identifier"), SigningKeyIdentifier });
        logEntry->children.push_back(key);
    }
    return root.ToDocument();
}

std::string SealIssueBundle(const std::string& bundle)
{
    try {
        const auto publicKey = LoadKey(BuildSecrets::IssueReportEncryptionKey, false);
        const auto signingKey = LoadKey(BuildSecrets::IssueReportSigningKey, true);
        if (!publicKey || !signingKey) {
            qCWarning(lcXmlReport) << "Issue report keys could not be loaded";
            return {};
        }
        // A 32-byte session key from two draws of the 16-byte generator.
        Common::Crypto::Bytes key = Common::Crypto::RandomBytes(AesCbc);
        const auto more = Common::Crypto::RandomBytes(AesCbc);
        key.insert(key.end(), more.begin(), more.end());
        const auto iv = Common::Crypto::RandomBytes(AesCbc);
        const auto wrapped = Common::Crypto::EncryptWithPublicKey(publicKey.get(), RSA_PKCS1_OAEP_PADDING, key);
        const auto cipher = Common::Crypto::EncryptWithKey(AesCbc, key, iv, bundle);
        const std::string signature = Common::Crypto::Sign(Sha512Digest, signingKey.get(), cipher, wrapped, iv);
        if (signature.empty())
            return {};
        std::string sealed(cipher.begin(), cipher.end());
        sealed.append(iv.begin(), iv.end());
        sealed.append(wrapped.begin(), wrapped.end());
        sealed += signature;
        return Common::Crypto::Base64Encode(sealed);
    } catch (const std::exception& error) {
        qCWarning(lcXmlReport) << "Issue report bundle not sealed:" << error.what();
        return {};
    }
}

} // namespace Reporting::Generators
