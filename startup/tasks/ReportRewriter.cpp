/*
 * Edits the XML reports and signs them. parse() guards the way into a QDomDocument, addLogEntry()
 * and addReimagingOperationElement() change that document in place, and applyIntegrity() works on
 * the finished text: it signs the canonicalForm() of it and puts the signature into the program's
 * own log entry. That entry must therefore exist before signing, and a later change to the signed
 * content makes the signature stale. The edits can be repeated, as existing entries are found and
 * updated instead of being added twice.
 */
#include "startup/tasks/ReportRewriter.h"

#include "startup/core/StartupVersion.h"
#include "startup/utils/Xml.h"

#include "reimaging/Crypto/lib/Base64.h"
#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/Data.h"
#include "reimaging/Crypto/lib/Digest.h"
#include "reimaging/Crypto/lib/PrivateKey.h"
#include "reimaging/Crypto/lib/Sign.h"

#include <BuildSecrets.h>

#include <QDebug>
#include <QDomNode>
#include <QDomText>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

const QString Report = QStringLiteral("report");
const QString Entries = QStringLiteral("entries");
const QString Entry = QStringLiteral("entry");
const QString Name = QStringLiteral("name");

// The element is passed by value, but a QDomElement is a handle to a shared node, so the change
// reaches the document. Only the first child is replaced; an element without children gets a new
// text node.
void setText(QDomElement element, const QString& value)
{
    QDomText text = element.ownerDocument().createTextNode(value);
    if (element.hasChildNodes())
        element.replaceChild(text, element.firstChild());
    else
        element.appendChild(text);
}

QDomElement textElement(QDomDocument& document, const QString& tag, const QString& value)
{
    QDomElement element = document.createElement(tag);
    element.appendChild(document.createTextNode(value));
    return element;
}

// Whether a log entry is the start-up program's: the first child of its author names it.
bool isOwnLogEntry(const QDomNode& entry)
{
    // Missing parts need no checks, as each call on a null node gives a null node again. When the
    // author's first child is not an element, the entry counts as foreign.
    const QDomElement product = entry.firstChildElement(QStringLiteral("author")).firstChild().toElement();
    return !product.isNull() && product.attribute(Name) == QLatin1String(ReportRewriter::ProductName)
        && product.attribute(QStringLiteral("id")) == QLatin1String(ReportRewriter::ProductId);
}

QDomElement childGroup(const QDomElement& parent, const QString& name)
{
    // Looks at direct children only, so a group of the same name deeper down is not mistaken for
    // this one. The first match wins, and a null element means there is none.
    for (QDomElement group = parent.firstChildElement(Entries); !group.isNull();
         group = group.nextSiblingElement(Entries)) {
        if (group.attribute(Name) == name)
            return group;
    }
    return {};
}

void setEntry(QDomElement group, const QString& key, const QString& value)
{
    for (QDomElement entry = group.firstChildElement(Entry); !entry.isNull(); entry = entry.nextSiblingElement(Entry)) {
        if (entry.attribute(Name) == key) {
            // An existing entry keeps its position and its other attributes; only its text
            // changes. With duplicates of a name, the first alone is updated.
            setText(entry, value);
            return;
        }
    }
    QDomDocument document = group.ownerDocument();
    QDomElement entry = textElement(document, Entry, value);
    entry.setAttribute(Name, key);
    entry.setAttribute(QStringLiteral("type"), QStringLiteral("string"));
    group.appendChild(entry);
}

// The first element of that tag, in document order from the document element on.
// Iterative: the text came from outside.
QDomElement findFirst(const QDomDocument& document, const QString& tag)
{
    QDomNode node = document.documentElement();
    const QDomNode top = node;
    while (!node.isNull()) {
        if (node.isElement() && node.toElement().tagName() == tag)
            return node.toElement();
        if (node.hasChildNodes()) {
            node = node.firstChild();
            continue;
        }
        // At a leaf the walk climbs until a node has a next sibling. For a(b(c), d) it visits a, b
        // and c, climbs to b and moves on to d, then climbs to a, which is the top, and ends.
        while (!node.isNull() && node != top && node.nextSibling().isNull())
            node = node.parentNode();
        if (node.isNull() || node == top)
            break;
        node = node.nextSibling();
    }
    return {};
}

// Removes the first child element of that tag; the walk stops there, as a removed node
// has no next sibling.
void removeFirstChild(QDomNode parent, const QString& tag)
{
    for (QDomNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isElement() && node.toElement().tagName() == tag)
            parent.removeChild(node);
    }
}

CorvaneCrypto::Data toData(const QByteArray& bytes)
{
    return CorvaneCrypto::Data(bytes.constData(), static_cast<std::uint64_t>(bytes.size()));
}

} // namespace

std::shared_ptr<CorvaneCrypto::AsymmetricKey> ReportRewriter::buildKey()
{
    // Makes a new key object on each call.
    return std::make_shared<CorvaneCrypto::PrivateKey>(KeyLabel, BuildSecrets::StartupReportSigningKey);
}

ReportRewriter::ReportRewriter(ReimagingInfo info, SigningKey key)
    : m_info(std::move(info))
    , m_key(std::move(key))
{
}

bool ReportRewriter::parse(const QString& text, QDomDocument& document, QString& message, int& line, int& column)
{
    QXmlStreamReader reader(text);
    // Runs before the document is built, so a text nested deeper than MaximumDepth never becomes a
    // tree. The message, line and column come from whichever of the two steps failed.
    message = Utils::Xml::refusal(reader, MaximumDepth, line, column);
    if (!message.isEmpty())
        return false;
    return document.setContent(text, &message, &line, &column);
}

QString ReportRewriter::logDate(const QDateTime& time)
{
    const int offset = time.offsetFromUtc() / 60;
    // The sign is written on its own, so hours and minutes are taken from the absolute value. An
    // offset of -12600 seconds is -210 minutes and gives "-0330"; UTC gives "+0000".
    const int minutes = std::abs(offset);
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QStringLiteral("%1%2%3")
              .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

void ReportRewriter::addLogEntry(QDomDocument& document, const QString& date)
{
    QDomElement log = document.documentElement()
                          .firstChildElement(Report)
                          .firstChildElement(QStringLiteral("corvane_data"))
                          .firstChildElement(QStringLiteral("description"))
                          .firstChildElement(QStringLiteral("document_log"));
    // A report without this exact chain of elements is left unchanged; the missing levels are not
    // created.
    if (log.isNull())
        return;
    const QString version = StartupVersion::text();
    for (QDomNode entry = log.firstChild(); !entry.isNull(); entry = entry.nextSibling()) {
        if (!isOwnLogEntry(entry))
            continue;
        const QDomElement versionElement
            = entry.firstChildElement(QStringLiteral("author")).firstChildElement(QStringLiteral("product_version"));
        // Only an element that is present is updated. The rest of the entry stays as it was,
        // including a signature from an earlier run, which applyIntegrity() replaces.
        if (!versionElement.isNull())
            setText(versionElement, version);
        const QDomElement dateElement = entry.firstChildElement(QStringLiteral("date"));
        if (!dateElement.isNull())
            setText(dateElement, date);
        return;
    }
    QDomElement entry = document.createElement(QStringLiteral("log_entry"));
    QDomElement author = document.createElement(QStringLiteral("author"));
    QDomElement product = textElement(document, QStringLiteral("product_name"), QLatin1String(ProductText));
    product.setAttribute(QStringLiteral("id"), QLatin1String(ProductId));
    product.setAttribute(Name, QLatin1String(ProductName));
    // The product has to be the author's first child, since isOwnLogEntry() looks there; put after
    // the version, the entry would not be recognized and the next run would add another.
    author.appendChild(product);
    author.appendChild(textElement(document, QStringLiteral("product_version"), version));
    author.appendChild(document.createElement(QStringLiteral("product_revision")));
    entry.appendChild(author);
    entry.appendChild(textElement(document, QStringLiteral("date"), date));
    entry.appendChild(textElement(document, QStringLiteral("clock_source"), QLatin1String(ClockSource)));
    log.appendChild(entry);
}

void ReportRewriter::addReimagingOperationElement(QDomDocument& document) const
{
    const QDomElement section = findFirst(document, QStringLiteral("corvane_reimage_report"));
    if (section.isNull()) {
        qDebug() << "DEBUG: corvane_reimage_report element NOT FOUND!";
        return;
    }
    // The first group inside "reimages" is the operation that gets the entries. When either level
    // is missing the element is null and nothing is added.
    const QDomElement operation = childGroup(section, QStringLiteral("reimages")).firstChildElement(Entries);
    if (!operation.isNull())
        addReimageEntries(operation);
}

void ReportRewriter::addReimageEntries(QDomElement operation) const
{
    QDomDocument document = operation.ownerDocument();
    // Finds the named group or makes a new one that is not yet part of the tree; the flag tells
    // the code below which groups still have to be put in place.
    const auto group = [&](const QString& name, bool& created) {
        QDomElement found = childGroup(operation, name);
        created = found.isNull();
        if (created) {
            found = document.createElement(Entries);
            found.setAttribute(Name, name);
        }
        return found;
    };
    bool dpkCreated = false;
    bool imageCreated = false;
    const QDomElement dpk = group(QStringLiteral("dpk"), dpkCreated);
    setEntry(dpk, QStringLiteral("coa_type"), m_info.windowsEditionCode);
    setEntry(dpk, QStringLiteral("product_key_id"), m_info.productKeyId);
    setEntry(dpk, QStringLiteral("product_key"), m_info.digitalProductKey);
    const QDomElement image = group(QStringLiteral("image"), imageCreated);
    setEntry(image, QStringLiteral("image_name"), m_info.imageName);
    setEntry(image, QStringLiteral("windows_edition"), m_info.windowsCaption);
    setEntry(image, QStringLiteral("windows_version"), m_info.windowsVersion);
    // Groups that were already there have been updated where they stand, so there is nothing to
    // insert.
    if (!dpkCreated && !imageCreated)
        return;

    // The eraser's "state" entry is no anchor: new groups go after it.
    static const QStringList anchors { QStringLiteral("result"), QStringLiteral("start_time"),
                                       QStringLiteral("end_time"), QStringLiteral("elapsed_time") };
    QDomElement anchor;
    // Takes the first entry in document order that has one of the names, whatever the order of the
    // list.
    for (QDomElement entry = operation.firstChildElement(Entry); !entry.isNull();
         entry = entry.nextSiblingElement(Entry)) {
        if (anchors.contains(entry.attribute(Name))) {
            anchor = entry;
            break;
        }
    }
    // Both groups go before the same anchor, so dpk ends up ahead of image: "state, result"
    // becomes "state, dpk, image, result". Without an anchor they are appended in the same order.
    for (const auto& [created, groupElement] : { std::pair { dpkCreated, dpk }, std::pair { imageCreated, image } }) {
        if (!created)
            continue;
        if (anchor.isNull())
            operation.appendChild(groupElement);
        else
            operation.insertBefore(groupElement, anchor);
    }
}

// Gives the bytes that are signed: the report element alone, without user data, issue report,
// signatures, their keys or white space. It parses a tree of its own from the text, so removing
// nodes here does not touch the document that applyIntegrity() returns.
QByteArray ReportRewriter::canonicalForm(const QString& text)
{
    QDomDocument document;
    document.setContent(text);
    // The report element is edited where it stands and not copied: a copy enters its
    // attributes anew and may write them in another order than the uploaded text has.
    QDomNode report = document.documentElement().firstChild();
    for (QDomNode node = report.firstChild(); !node.isNull();) {
        const QString tag = node.isElement() ? node.toElement().tagName() : QString();
        if (tag == QLatin1String("user_data")) {
            // The walk ends here: a removed node has no next sibling.
            report.removeChild(node);
        } else if (tag == QLatin1String("corvane_data")) {
            removeFirstChild(node, QStringLiteral("corvane_issue_report"));
        }
        node = node.nextSibling();
    }
    // The report takes the place of the root element, so the output has no wrapper around it.
    // Anything still written ahead of it is cut off below.
    if (!report.isNull())
        document.replaceChild(report, document.documentElement());

    QString canonical = document.toString(1);
    const qsizetype start = canonical.indexOf(QLatin1String("<report>"));
    if (start > 0)
        canonical.remove(0, start);
    // The eraser's signature and any of an earlier run, with their keys, do not count.
    static const QRegularExpression key(QStringLiteral("<key identifier=\"[0-9]+\"/>"));
    // The dot does not match a line end. Written with indentation, each integrity element stands
    // on a line of its own, so the greedy match takes one element and not everything between the
    // first and the last.
    static const QRegularExpression integrity(QStringLiteral("<integrity>.*</integrity>"));
    // Signatures are removed so that signing does not change what is signed: a report that already
    // carries one gives the same bytes as before it was added.
    canonical.remove(key);
    canonical.remove(integrity);
    QString compact;
    compact.reserve(canonical.size());
    for (const QChar c : std::as_const(canonical)) {
        // Every Unicode space, line and paragraph separator, the C0 blanks and U+0085.
        if (!c.isSpace())
            compact.append(c);
    }
    return compact.toUtf8();
}

QString ReportRewriter::signReport(const QByteArray& canonical) const
{
    try {
        // The key is fetched inside the try block, so a CorvaneCryptoException thrown while it is
        // made also ends in an empty result. PSS mixes in a random salt, so signing the same bytes
        // twice gives two different texts; they cannot be compared to see whether a report
        // changed.
        CorvaneCrypto::Sign signer(m_key(), CorvaneCrypto::Digest::sha256(), CorvaneCrypto::Sign::PssPadding,
                                   CorvaneCrypto::Sign::SaltLengthDigest);
        return QString::fromStdString(CorvaneCrypto::base64Encode(signer.signData(toData(canonical))));
    } catch (const CorvaneCrypto::CorvaneCryptoException& error) {
        qDebug() << "Error creating digital signature:" << error.what();
        return {};
    }
}

std::optional<QString> ReportRewriter::applyIntegrity(const QString& text) const
{
    QDomDocument document;
    document.setContent(text);
    const QString signature = signReport(canonicalForm(text));
    // An empty signature means signing failed; the caller then gets no text at all instead of an
    // unsigned report.
    if (signature.isEmpty())
        return std::nullopt;

    // Reaches the log by position and not by name: from the root down through first children to
    // the description, then to the second child there. A node inserted ahead of one of these would
    // lead the walk elsewhere.
    const QDomNode log = document.documentElement().firstChild().firstChild().firstChild().firstChild().nextSibling();
    for (QDomNode entry = log.firstChild(); !entry.isNull(); entry = entry.nextSibling()) {
        if (!isOwnLogEntry(entry))
            continue;
        QDomElement integrity = entry.firstChildElement(QStringLiteral("integrity"));
        if (integrity.isNull()) {
            // The key element is added only together with a new integrity element. An entry signed
            // before keeps its key and has just the signature text replaced.
            entry.appendChild(textElement(document, QStringLiteral("integrity"), signature));
            QDomElement key = document.createElement(QStringLiteral("key"));
            key.setAttribute(QStringLiteral("identifier"), QLatin1String(KeyIdentifier));
            entry.appendChild(key);
        } else {
            setText(integrity, signature);
        }
        // Only the first entry of this program is signed.
        break;
    }
    // Written with new indentation, which does not disturb the signature, as canonicalForm() drops
    // white space.
    return document.toString(1);
}
