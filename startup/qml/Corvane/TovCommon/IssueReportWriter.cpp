/*
 * Builds an issue report as XML text and fills in two values afterwards. The setters and addEntry
 * only collect state, in any order; toXml then renders the document, signs its canonical text, and
 * inserts first that integrity value and then the archive of the entries, encrypted, signed and in
 * Base64. The canonical text leaves out the key, integrity and corvane_issue_report elements, so
 * filling those elements later does not change what was signed.
 */
#include "startup/qml/Corvane/TovCommon/IssueReportWriter.h"

#include "startup/qml/Corvane/TovCommon/ArchiveWriter.h"
#include "startup/qml/Corvane/TovCommon/IssueReportArchiveError.h"

#include "reimaging/Crypto/lib/AsymmetricEncryption.h"
#include "reimaging/Crypto/lib/Base64.h"
#include "reimaging/Crypto/lib/HybridEncryption.h"
#include "reimaging/Crypto/lib/PrivateKey.h"
#include "reimaging/Crypto/lib/PublicKey.h"
#include "reimaging/Crypto/lib/Sign.h"
#include "reimaging/Crypto/lib/SymmetricEncryption.h"

#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <ctime>
#include <exception>
#include <iostream>
#include <utility>

namespace TovCommon {

namespace {

// The elements the integrity value leaves out, each from its opening to the last closing
// of its name, as the greedy pattern "(<key.*key>)|(<integrity.*integrity>)|
// (<corvane_issue_report.*corvane_issue_report>)" takes them. A scan, not a regular
// expression: the comment is the user's text, and a backtracking matcher recurses per
// character.
constexpr std::array<std::pair<const char*, const char*>, 3> LeftOut { {
    { "<key", "key>" },
    { "<integrity", "integrity>" },
    { "<corvane_issue_report", "corvane_issue_report>" },
} };

// Escapes character by character, so the ampersands it adds are not escaped again. Single quotes
// stay as they are, which suits render because it puts attributes in double quotes. canonicalText
// relies on this too: without a raw angle bracket, a value such as the comment cannot form one of
// the left-out openings.
std::string escaped(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Now in UTC as "%FT%T" with the zero offset the reports carry.
std::string utcDate()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc {};
    // gmtime_r fills the caller's own structure, while gmtime shares one between threads; reports
    // may be built on a pool thread.
    gmtime_r(&now, &utc);
    // The text takes 24 characters (10 for the date, 1 for the T, 8 for the time, 5 for the
    // offset) and a terminating null, which fit in 32.
    char text[32] = {};
    std::strftime(text, sizeof text, "%FT%T+0000", &utc);
    return text;
}

// Tests the six ASCII space characters without the locale, so the signed text cannot vary with it
// and the bytes of multi-byte UTF-8 characters are kept.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Writes the lowest byte first whatever the machine's byte order: the 16-bit value 0x0102 becomes
// 02 01. The argument's type decides how many bytes are written, so changing the type of a header
// field changes the block's layout.
template <class Integer>
void appendLittleEndian(std::string& out, Integer value)
{
    for (std::size_t i = 0; i < sizeof(Integer); ++i)
        out += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
}

void appendData(std::string& out, const CorvaneCrypto::Data& data)
{
    out.append(reinterpret_cast<const char*>(data.bytes), data.size);
}

// Fills the first occurrence only; a text without the marker stays unchanged.
void insertAfter(std::string& text, const std::string& marker, const std::string& value)
{
    const std::size_t at = text.find(marker);
    if (at != std::string::npos)
        text.insert(at + marker.size(), value);
}

} // namespace

IssueReportWriter::IssueReportWriter() = default;
IssueReportWriter::~IssueReportWriter() = default;

void IssueReportWriter::setComment(const std::string& comment)
{
    comment_ = comment;
}
void IssueReportWriter::setDocumentId(const std::string& documentId)
{
    documentId_ = documentId;
}
void IssueReportWriter::setProductName(const std::string& productName)
{
    productName_ = productName;
}
void IssueReportWriter::setProductId(const std::string& productId)
{
    productId_ = productId;
}
void IssueReportWriter::setProductVersion(const std::string& productVersion)
{
    productVersion_ = productVersion;
}
void IssueReportWriter::setKeyIdentifier(const std::string& keyIdentifier)
{
    keyIdentifier_ = keyIdentifier;
}
// The writer shares ownership of the key, so the caller may drop its own pointer before toXml
// runs.
void IssueReportWriter::setIntegrityKey(std::shared_ptr<CorvaneCrypto::PrivateKey> key)
{
    integrityKey_ = std::move(key);
}
void IssueReportWriter::setSigningKey(std::shared_ptr<CorvaneCrypto::PrivateKey> key)
{
    signingKey_ = std::move(key);
}
void IssueReportWriter::setEncryptionKey(std::shared_ptr<CorvaneCrypto::PublicKey> key)
{
    encryptionKey_ = std::move(key);
}
void IssueReportWriter::setSigningKeyId(std::uint16_t id)
{
    signingKeyId_ = id;
}
void IssueReportWriter::setEncryptionKeyId(std::uint16_t id)
{
    encryptionKeyId_ = id;
}

// The first entry for a path stays. A later one with the same path is dropped, and the result is
// true in both cases.
bool IssueReportWriter::addEntry(const std::string& path, std::vector<std::uint8_t> data)
{
    ArchiveEntry entry;
    entry.path = path;
    entry.permissions = EntryPermissions;
    entry.fileType = RegularFile;
    // The time of this call in whole seconds, not the time of a source file.
    entry.modificationTime
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    entry.data = std::move(data);
    entries_.try_emplace(path, std::move(entry));
    return true;
}

// Values from the setters pass through escaped before they enter the text. Apart from white space
// and the left-out elements, the text inside the report element is signed, so a change of wording
// or element order here changes what a verifier has to reproduce.
std::string IssueReportWriter::render() const
{
    const std::string name = escaped(productName_);
    std::string text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    text += "<root>\n";
    text += "<report>\n";
    text += "<corvane_data>\n";
    text += "<description>\n";
    text += "    <document_id>" + escaped(documentId_) + "</document_id>\n";
    text += "    <document_log>\n";
    text += "    <log_entry>\n";
    text += "        <author>\n";
    text += "            <product_name id=\"" + escaped(productId_) + "\" name=\"" + name + "\">" + name
        + "</product_name>\n";
    text += "            <product_version>" + escaped(productVersion_) + "</product_version>\n";
    text += "            <product_revision>" + escaped(productRevision_) + "</product_revision>\n";
    text += "        </author>\n";
    text += "        <date>" + utcDate() + "</date>\n";
    // Stays empty until toXml has signed the text around it.
    text += "        <integrity></integrity>\n";
    text += "        <key identifier=\"" + escaped(keyIdentifier_) + "\"></key>\n";
    text += "    </log_entry>\n";
    text += "    </document_log>\n";
    text += "</description>\n";
    text += "<corvane_issue_report>\n";
    text += "    <entries name=\"issues\">\n";
    text += "    <entry name=\"comment\" type=\"string\">" + escaped(comment_) + "</entry>\n";
    // Written from the same constant that toXml searches for, so the place to fill is found even
    // if the constant changes.
    text += std::string("    ") + BinaryDataOpening + "</entry>\n";
    text += "    </entries>\n";
    text += "</corvane_issue_report>\n";
    text += "</corvane_data>\n";
    text += "</report>\n";
    text += "</root>\n";
    return text;
}

// Reduces a document to the text the integrity value covers: the report element alone, without
// white space and without the elements in LeftOut. Content reading "x y", then a key element, then
// "z" comes out as "xyz" between the report tags. A document without a report opening gives an
// empty text.
std::string IssueReportWriter::canonicalText(const std::string& document)
{
    static constexpr const char* ReportOpening = "<report>";
    static constexpr const char* ReportClosing = "</report>";
    const std::size_t begin = document.find(ReportOpening);
    if (begin == std::string::npos)
        return {};
    std::string report = document.substr(begin);
    if (const std::size_t end = report.find(ReportClosing); end != std::string::npos)
        report.resize(end + std::char_traits<char>::length(ReportClosing));

    // White space goes before the scan, so indentation and line breaks do not count. The openings
    // are therefore matched in compact text, where the key element begins with keyidentifier=;
    // they are prefixes without a closing bracket and still match.
    std::string compact;
    compact.reserve(report.size());
    for (const char c : report) {
        if (!isSpace(c))
            compact += c;
    }

    std::string canonical;
    canonical.reserve(compact.size());
    std::size_t at = 0;
    while (at < compact.size()) {
        std::size_t matchEnd = std::string::npos;
        for (const auto& [opening, closing] : LeftOut) {
            const std::string_view open(opening);
            const std::string_view close(closing);
            // Near the end fewer characters than the opening may remain; compare then takes what
            // is left and finds it unequal.
            if (compact.compare(at, open.size(), open) != 0)
                continue;
            // The search runs from the back, so with two key elements everything from the first
            // opening to the last closing goes, including what lies between. The closing must
            // start behind the opening: a 4-character opening at 10 needs a closing at 14 or
            // later, otherwise the character is copied as ordinary text.
            const std::size_t last = compact.rfind(close);
            if (last != std::string::npos && last >= at + open.size()) {
                matchEnd = last + close.size();
                break;
            }
        }
        if (matchEnd == std::string::npos) {
            canonical += compact[at];
            ++at;
        } else {
            at = matchEnd;
        }
    }
    return canonical;
}

std::string IssueReportWriter::computeIntegrity(const std::string& text) const
{
    std::cerr << (integrityKey_ ? integrityKey_->toString() : std::string(CorvaneCrypto::AsymmetricKey::NotLoaded))
              << std::endl;
    const std::string canonical = canonicalText(text);
    // The integrity value uses SHA-256 and the digest-length salt, the binary block SHA-512 and
    // the maximum salt, so a verifier needs separate settings for each. PSS salts are random:
    // signing the same text twice gives different values.
    CorvaneCrypto::Sign signer(integrityKey_, EVP_sha256(), CorvaneCrypto::Sign::PssPadding,
                               CorvaneCrypto::Sign::SaltLengthDigest);
    return CorvaneCrypto::base64Encode(signer.signData(CorvaneCrypto::Data(canonical.data(), canonical.size())));
}

// Any standard exception from the packing becomes an IssueReportArchiveError, which
// IssueReportModel::save reports as ArchiveFailed instead of BuildFailed.
CorvaneCrypto::Data IssueReportWriter::archivePayload() const
{
    std::vector<std::uint8_t> archive;
    try {
        archive = ArchiveWriter::writeArchive(entries_, archiveFormat_);
    } catch (const std::exception& error) {
        // A report without its archive would say "saved" and carry nothing.
        std::cerr << error.what() << std::endl;
        throw IssueReportArchiveError(error.what());
    }
    return CorvaneCrypto::Data(archive.data(), archive.size());
}

// Encrypts the payload, signs the result and lays it out as one Base64 text: the magic bytes, the
// format, the length and the two key ids, then the four data parts. The numbers are little-endian.
std::string IssueReportWriter::encryptedBlock(const CorvaneCrypto::Data& payload) const
{
    CorvaneCrypto::HybridEncryption encryption(encryptionKey_, CorvaneCrypto::SymmetricEncryption::aes256Cbc(),
                                               CorvaneCrypto::AsymmetricEncryption::OaepPadding);
    CorvaneCrypto::IssueReportBinaryBlock block = encryption.encrypt(payload);
    CorvaneCrypto::Sign signer(signingKey_, EVP_sha512(), CorvaneCrypto::Sign::PssPadding,
                               CorvaneCrypto::Sign::SaltLengthMax);
    // Signing follows the encryption because it works on the encrypted block, and it precedes the
    // length because the signature's size is part of that sum.
    signer.sign(block);

    // Covers the four data parts and not the header: a payload of 1000 bytes, an IV of 16, a key
    // of 256 and a signature of 256 give 1528.
    const std::uint64_t length = block.payload.size + block.iv.size + block.encryptedKey.size + block.signature.size;
    std::string bytes;
    bytes.reserve(HeaderSize + length);
    bytes.append(Magic, sizeof Magic);
    appendLittleEndian(bytes, BlockFormat);
    appendLittleEndian(bytes, length);
    appendLittleEndian(bytes, encryptionKeyId_);
    appendLittleEndian(bytes, signingKeyId_);
    // The length field holds only the sum of these parts, so a reader depends on their order and
    // has to know the sizes of the last three to split them.
    appendData(bytes, block.payload);
    appendData(bytes, block.iv);
    appendData(bytes, block.encryptedKey);
    appendData(bytes, block.signature);
    return CorvaneCrypto::base64Encode(CorvaneCrypto::Data(bytes.data(), bytes.size()));
}

std::string IssueReportWriter::toXml()
{
    std::string text = render();
    const std::string integrity = computeIntegrity(text);
    insertAfter(text, IntegrityOpening, integrity);
    // A packing failure leaves here as an exception, before any text is returned.
    const std::string block = encryptedBlock(archivePayload());
    insertAfter(text, BinaryDataOpening, block);
    return text;
}

} // namespace TovCommon
