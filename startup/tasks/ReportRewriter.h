#pragma once

#include "startup/core/ReimagingInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace CorvaneCrypto {
class AsymmetricKey;
}

// The start-up program's work on the eraser's report between download and upload: its own
// entry in the document log, the re-imaging facts only it knows, and its signature beside
// the eraser's. The signed text is the one the portal rebuilds from the uploaded bytes.
class ReportRewriter {
public:
    // Builds the key that signs; throws CorvaneCryptoException when it cannot.
    using SigningKey = std::function<std::shared_ptr<CorvaneCrypto::AsymmetricKey>()>;

    static constexpr const char* ProductId = "19";
    static constexpr const char* ProductName = "Corvane Tov Reimaging";
    static constexpr const char* ProductText = "Corvane Tov Reimaging Startup";
    static constexpr const char* ClockSource = "bios";
    static constexpr const char* KeyIdentifier = "1128";
    static constexpr const char* KeyLabel = "Corvane 2018 1128";
    // Deeper than any report the eraser writes; a deeper text is refused before the
    // recursive document code sees it.
    static constexpr int MaximumDepth = 256;

    // The build's report-signing key.
    static std::shared_ptr<CorvaneCrypto::AsymmetricKey> buildKey();

    explicit ReportRewriter(ReimagingInfo info, SigningKey key = buildKey);

    // Parses a downloaded report; false with the parser's message, line and column.
    static bool parse(const QString& text, QDomDocument& document, QString& message, int& line, int& column);

    // Adds the start-up program's log entry, or refreshes its version and date.
    static void addLogEntry(QDomDocument& document, const QString& date);
    // "yyyy-MM-ddTHH:mm:ss" and the offset from UTC without a colon ("+0100").
    static QString logDate(const QDateTime& time);

    // Writes the product-key and image facts into the report's first re-imaging operation.
    void addReimagingOperationElement(QDomDocument& document) const;
    void addReimageEntries(QDomElement operation) const;

    // The bytes the signature covers.
    static QByteArray canonicalForm(const QString& text);
    // Base64 signature of the text's UTF-8 bytes; empty when signing failed.
    QString signReport(const QByteArray& canonical) const;
    // The text with the signature in the start-up program's log entry, serialised; none
    // when signing failed, so nothing unsigned goes out.
    std::optional<QString> applyIntegrity(const QString& text) const;

private:
    ReimagingInfo m_info;
    SigningKey m_key;
};
