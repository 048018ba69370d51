#pragma once

#include "startup/qml/Corvane/TovCommon/ArchiveEntry.h"
#include "startup/qml/Corvane/TovCommon/ArchiveFormat.h"

#include "reimaging/Crypto/lib/Data.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CorvaneCrypto {
class PrivateKey;
class PublicKey;
} // namespace CorvaneCrypto

namespace TovCommon {

// Renders one issue report: a signed XML document in the layout of the eraser's reports,
// with the user's comment and an archive of collected files, encrypted for the maker and
// signed, in a "CVIR" block. Fill it, call toXml once, discard it.
class IssueReportWriter {
public:
    static constexpr const char Magic[4] = { 'C', 'V', 'I', 'R' };
    static constexpr std::uint32_t BlockFormat = 0x20001;
    static constexpr std::size_t HeaderSize = 20;
    static constexpr std::uint16_t EntryPermissions = 0664;
    static constexpr std::uint16_t RegularFile = 0x8000;
    static constexpr const char* IntegrityOpening = "<integrity>";
    static constexpr const char* BinaryDataOpening = "<entry name=\"binary-data\" type=\"binary\">";

    IssueReportWriter();
    ~IssueReportWriter();
    IssueReportWriter(const IssueReportWriter&) = delete;
    IssueReportWriter& operator=(const IssueReportWriter&) = delete;

    void setComment(const std::string& comment);
    void setDocumentId(const std::string& documentId);
    void setProductName(const std::string& productName);
    void setProductId(const std::string& productId);
    void setProductVersion(const std::string& productVersion);
    void setKeyIdentifier(const std::string& keyIdentifier);
    void setIntegrityKey(std::shared_ptr<CorvaneCrypto::PrivateKey> key);
    void setSigningKey(std::shared_ptr<CorvaneCrypto::PrivateKey> key);
    void setEncryptionKey(std::shared_ptr<CorvaneCrypto::PublicKey> key);
    void setSigningKeyId(std::uint16_t id);
    void setEncryptionKeyId(std::uint16_t id);

    // A member 0664, regular, stamped now. A path already present keeps its first data;
    // true either way.
    bool addEntry(const std::string& path, std::vector<std::uint8_t> data);

    // The whole document. Throws CorvaneCrypto::CorvaneCryptoException when a signature or
    // the encryption fails, IssueReportArchiveError when the archive cannot be written.
    std::string toXml();

private:
    // The text the integrity value signs: from <report> to </report> without whitespace and
    // without the key, integrity and corvane_issue_report elements.
    static std::string canonicalText(const std::string& document);
    std::string render() const;
    std::string computeIntegrity(const std::string& text) const;
    CorvaneCrypto::Data archivePayload() const;
    std::string encryptedBlock(const CorvaneCrypto::Data& payload) const;

    std::string comment_;
    std::string documentId_;
    std::string productName_;
    std::string productId_;
    std::string productVersion_;
    // Set by nothing: the element is always written empty.
    std::string productRevision_;
    std::string keyIdentifier_;
    std::shared_ptr<CorvaneCrypto::PrivateKey> integrityKey_;
    std::uint16_t signingKeyId_ = 0;
    std::shared_ptr<CorvaneCrypto::PrivateKey> signingKey_;
    std::uint16_t encryptionKeyId_ = 0;
    std::shared_ptr<CorvaneCrypto::PublicKey> encryptionKey_;
    std::map<std::string, ArchiveEntry> entries_;
    ArchiveFormat archiveFormat_ = ArchiveFormat::TarXz;
};

} // namespace TovCommon
