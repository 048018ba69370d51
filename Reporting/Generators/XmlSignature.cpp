#include "Reporting/Generators/XmlSignature.h"

#include "Reporting/Generators/XmlEntries.h"
#include "reimaging/Crypto/lib/AsymmetricEncryption.h"
#include "reimaging/Crypto/lib/Base64.h"
#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/Digest.h"
#include "reimaging/Crypto/lib/HybridEncryption.h"
#include "reimaging/Crypto/lib/PrivateKey.h"
#include "reimaging/Crypto/lib/PublicKey.h"
#include "reimaging/Crypto/lib/Sign.h"
#include "reimaging/Crypto/lib/SymmetricEncryption.h"

#include <BuildSecrets.h>

#include <exception>
#include <memory>

namespace Reporting::Generators {

namespace {

using CorvaneCrypto::Data;

const QString SigningKeyIdentifier = QStringLiteral("1150");

Data ToData(const QByteArray& bytes)
{
    return Data(bytes.constData(), static_cast<std::uint64_t>(bytes.size()));
}

} // namespace

QString SignText(const QByteArray& data)
{
    try {
        const auto key
            = std::make_shared<CorvaneCrypto::PrivateKey>("report signing key", BuildSecrets::ReportSigningKey);
        CorvaneCrypto::Sign signer(key, CorvaneCrypto::Digest::sha256(), CorvaneCrypto::Sign::PssPadding,
                                   CorvaneCrypto::Sign::SaltLengthDigest);
        return QString::fromStdString(CorvaneCrypto::base64Encode(signer.signData(ToData(data))));
    } catch (const std::exception& error) {
        qCWarning(lcXmlReport) << "Report not signed:" << error.what();
        return {};
    }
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
        const auto publicKey = std::make_shared<CorvaneCrypto::PublicKey>("issue report encryption key",
                                                                          BuildSecrets::IssueReportEncryptionKey);
        const auto signingKey = std::make_shared<CorvaneCrypto::PrivateKey>("issue report signing key",
                                                                            BuildSecrets::IssueReportSigningKey);
        CorvaneCrypto::HybridEncryption sealer(publicKey, CorvaneCrypto::SymmetricEncryption::aes256Cbc(),
                                               CorvaneCrypto::AsymmetricEncryption::OaepPadding);
        CorvaneCrypto::IssueReportBinaryBlock block = sealer.encrypt(Data(bundle.data(), bundle.size()));
        // The bundle's readers check a salt as long as the digest.
        CorvaneCrypto::Sign signer(signingKey, CorvaneCrypto::Digest::sha512(), CorvaneCrypto::Sign::PssPadding,
                                   CorvaneCrypto::Sign::SaltLengthDigest);
        signer.sign(block);
        Data sealed = block.payload;
        if (!sealed.append(block.iv) || !sealed.append(block.encryptedKey) || !sealed.append(block.signature))
            throw CorvaneCrypto::CorvaneCryptoException(Data::AllocateError);
        return CorvaneCrypto::base64Encode(sealed);
    } catch (const std::exception& error) {
        qCWarning(lcXmlReport) << "Issue report bundle not sealed:" << error.what();
        return {};
    }
}

} // namespace Reporting::Generators
