#include "startup/tasks/ReportRewriter.h"

#include "reimaging/Crypto/lib/PrivateKey.h"

#include "support/LogCapture.h"

#include <BuildSecrets.h>

#include <QDomDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A report in the eraser's layout; %1 is the re-imaging operation's content, %2 what
// follows the eraser's log entry.
const QString Frame = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
 <report>
  <corvane_data>
   <description>
    <document_id>0f8fad5b-d9cb-469f-a165-70867728950e</document_id>
    <document_log>
     <log_entry>
      <author>
       <product_name id="3" name="Corvane Quillmere">Corvane Quillmere</product_name>
       <product_version>1.0</product_version>
       <product_revision/>
      </author>
      <date>2025-06-01T10:00:00+0000</date>
      <clock_source>mc</clock_source>
      <integrity>RXJhc2VyU2lnbmF0dXJl</integrity>
      <key identifier="1150"/>
     </log_entry>%2
    </document_log>
   </description>
   <corvane_erasure_report/>
   <corvane_reimage_report>
    <entries name="reimages">
     <entries name="reimage">%1</entries>
    </entries>
   </corvane_reimage_report>
  </corvane_data>
  <user_data><entry name="Technician" type="string">Ann</entry></user_data>
 </report>
</root>
)");

const QString EraserOperation = QStringLiteral(R"(
      <entries name="dpk">
       <entry name="coa_type" type="string"/>
       <entry name="product_key_id" type="uint"/>
       <entry name="product_key" type="string"/>
      </entries>
      <entries name="image">
       <entry name="image_name" type="string">Office image</entry>
       <entry name="windows_edition" type="string"/>
       <entry name="windows_version" type="string"/>
      </entries>
      <entry name="state" type="string">Successful</entry>
      <entry name="start_time" type="string">2025-06-01T10:00:00Z</entry>
      <entry name="end_time" type="string">2025-06-01T10:20:05Z</entry>
      <entry name="elapsed_time" type="string">00:20:05</entry>
      <entries name="reimage_details"/>)");

ReimagingInfo RewrittenFacts()
{
    ReimagingInfo info;
    info.digitalProductKey = QStringLiteral("ABCDE-FGHIJ-KLMNO-PQRST-UVWXY");
    info.productKeyId = QStringLiteral("3301234567890");
    info.windowsEditionCode = QStringLiteral("11P");
    info.imageName = QStringLiteral("Office image 2");
    info.windowsCaption = QStringLiteral("Microsoft Windows 11 Pro");
    info.windowsVersion = QStringLiteral("10.0.22631");
    return info;
}

QDomDocument Parse(const QString& text)
{
    QDomDocument document;
    EXPECT_TRUE(document.setContent(text)) << text.toStdString();
    return document;
}

// The children of an element as "tag@name{type}=text" items, groups in brackets.
QString Outline(const QDomElement& element)
{
    QStringList items;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("entries"))
            items << QStringLiteral("[%1: %2]").arg(child.attribute(QStringLiteral("name")), Outline(child));
        else
            items << QStringLiteral("%1{%2}=%3")
                         .arg(child.attribute(QStringLiteral("name")), child.attribute(QStringLiteral("type")),
                              child.text());
    }
    return items.join(QStringLiteral(", "));
}

QDomElement ReimageEntries(const QDomDocument& document)
{
    return document.documentElement()
        .firstChildElement(QStringLiteral("report"))
        .firstChildElement(QStringLiteral("corvane_data"))
        .firstChildElement(QStringLiteral("corvane_reimage_report"))
        .firstChildElement(QStringLiteral("entries"))
        .firstChildElement(QStringLiteral("entries"));
}

QDomElement Log(const QDomDocument& document)
{
    return document.documentElement()
        .firstChildElement(QStringLiteral("report"))
        .firstChildElement(QStringLiteral("corvane_data"))
        .firstChildElement(QStringLiteral("description"))
        .firstChildElement(QStringLiteral("document_log"));
}

// The log entries whose author is the start-up program.
std::vector<QDomElement> OwnEntries(const QDomDocument& document)
{
    std::vector<QDomElement> own;
    for (QDomElement entry = Log(document).firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        const QDomElement product = entry.firstChildElement(QStringLiteral("author")).firstChildElement();
        if (product.attribute(QStringLiteral("id")) == QLatin1String("19"))
            own.push_back(entry);
    }
    return own;
}

// A key record whose deciphering IV is wrong: the key cannot load.
std::shared_ptr<CorvaneCrypto::AsymmetricKey> BrokenKey()
{
    auto record = BuildSecrets::StartupReportSigningKey;
    record.ivMask[0] ^= 0x01;
    return std::make_shared<CorvaneCrypto::PrivateKey>(ReportRewriter::KeyLabel, record);
}

TEST(ReportRewriterTest, LogEntryIsAddedOnceThenRefreshedInPlace)
{
    QDomDocument document = Parse(Frame.arg(EraserOperation, QString()));
    ReportRewriter::addLogEntry(document, QStringLiteral("2026-01-02T03:04:05+0100"));
    std::vector<QDomElement> own = OwnEntries(document);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(Log(document)
                  .firstChildElement()
                  .firstChildElement(QStringLiteral("key"))
                  .attribute(QStringLiteral("identifier")),
              "1150");
    QStringList layout;
    for (QDomElement child = own[0].firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        layout << child.tagName() + QLatin1Char('=') + child.text();
    EXPECT_EQ(layout.join(QLatin1Char('|')),
              "author=Corvane Tov Reimaging Startup2.1.1|date=2026-01-02T03:04:05+0100|clock_source=bios");
    const QDomElement product = own[0].firstChildElement().firstChildElement();
    EXPECT_EQ(product.tagName(), "product_name");
    EXPECT_EQ(product.attribute(QStringLiteral("name")), "Corvane Tov Reimaging");
    EXPECT_EQ(product.nextSiblingElement().tagName(), "product_version");
    EXPECT_EQ(product.nextSiblingElement().nextSiblingElement().tagName(), "product_revision");

    // A second run: an older version of the program signed the entry before.
    const QString earlier = QStringLiteral(R"(
     <log_entry>
      <author>
       <product_name id="19" name="Corvane Tov Reimaging">Corvane Tov Reimaging Startup</product_name>
       <product_version>2.0.9</product_version>
       <product_revision/>
      </author>
      <date>2025-06-02T08:00:00+0000</date>
      <clock_source>bios</clock_source>
      <integrity>T2xkU2lnbmF0dXJl</integrity>
      <key identifier="1128" note="kept"/>
     </log_entry>)");
    document = Parse(Frame.arg(EraserOperation, earlier));
    ReportRewriter::addLogEntry(document, QStringLiteral("2026-01-02T03:04:05+0100"));
    own = OwnEntries(document);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].firstChildElement().firstChildElement(QStringLiteral("product_version")).text(), "2.1.1");
    EXPECT_EQ(own[0].firstChildElement(QStringLiteral("date")).text(), "2026-01-02T03:04:05+0100");
    EXPECT_EQ(own[0].firstChildElement(QStringLiteral("integrity")).text(), "T2xkU2lnbmF0dXJl");

    const ReportRewriter rewriter(RewrittenFacts());
    const std::optional<QString> signedText = rewriter.applyIntegrity(document.toString(1));
    ASSERT_TRUE(signedText);
    const QDomDocument resigned = Parse(*signedText);
    own = OwnEntries(resigned);
    ASSERT_EQ(own.size(), 1u);
    const QString signature = own[0].firstChildElement(QStringLiteral("integrity")).text();
    // A 2048-bit signature in Base64.
    EXPECT_EQ(signature.size(), 344);
    EXPECT_EQ(own[0].elementsByTagName(QStringLiteral("integrity")).size(), 1);
    ASSERT_EQ(own[0].elementsByTagName(QStringLiteral("key")).size(), 1);
    EXPECT_EQ(own[0].firstChildElement(QStringLiteral("key")).attribute(QStringLiteral("note")), "kept");
    // The eraser's signature is not the start-up program's to touch.
    EXPECT_EQ(Log(resigned).firstChildElement().firstChildElement(QStringLiteral("integrity")).text(),
              "RXJhc2VyU2lnbmF0dXJl");
}

TEST(ReportRewriterTest, ReimagingFactsGoIntoTheFirstOperation)
{
    const QString filled = QStringLiteral("[dpk: coa_type{string}=11P, product_key_id{uint}=3301234567890, "
                                          "product_key{string}=ABCDE-FGHIJ-KLMNO-PQRST-UVWXY]");
    const QString image = QStringLiteral("[image: image_name{string}=Office image 2, windows_edition{string}=Microsoft "
                                         "Windows 11 Pro, windows_version{string}=10.0.22631]");
    const QString newDpk = QString(filled).replace(QLatin1String("{uint}"), QLatin1String("{string}"));
    const struct {
        const char* what;
        QString operation;
        QString expected;
    } cases[] = {
        { "the eraser's groups are filled where they stand, types kept", EraserOperation,
          filled + ", " + image
              + ", state{string}=Successful, start_time{string}=2025-06-01T10:00:00Z, "
                "end_time{string}=2025-06-01T10:20:05Z, elapsed_time{string}=00:20:05, [reimage_details: ]" },
        { "new groups go between state and start_time",
          QStringLiteral(R"(<entry name="state" type="string">Failed</entry>
                            <entry name="start_time" type="string">t0</entry><entry name="result" type="string">r</entry>)"),
          "state{string}=Failed, " + newDpk + ", " + image + ", start_time{string}=t0, result{string}=r" },
        { "a result entry is an anchor too",
          QStringLiteral(R"(<entry name="result" type="string">r</entry><entry name="state" type="string">s</entry>)"),
          newDpk + ", " + image + ", result{string}=r, state{string}=s" },
        { "without an anchor the groups are appended", QStringLiteral(R"(<entry name="state" type="string">s</entry>)"),
          "state{string}=s, " + newDpk + ", " + image },
        { "an existing group stays, the missing one is inserted, missing entries appended",
          QStringLiteral(R"(<entry name="state" type="string">s</entry>
                            <entry name="end_time" type="string">e</entry>
                            <entries name="image"><entry name="windows_version" type="text">old</entry></entries>)"),
          "state{string}=s, " + newDpk
              + ", end_time{string}=e, [image: windows_version{text}=10.0.22631, image_name{string}=Office image 2, "
                "windows_edition{string}=Microsoft Windows 11 Pro]" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDomDocument document = Parse(Frame.arg(c.operation, QString()));
        ReportRewriter(RewrittenFacts()).addReimagingOperationElement(document);
        EXPECT_EQ(Outline(ReimageEntries(document)).toStdString(), c.expected.toStdString());
    }
}

TEST(ReportRewriterTest, ReportsWithoutAReimagingOperationAreLeftAlone)
{
    const struct {
        const char* what;
        QString text;
        bool logged;
    } cases[] = {
        { "no re-imaging section",
          QStringLiteral("<root><report><corvane_data><corvane_erasure_report/></corvane_data></report></root>"),
          true },
        { "no reimages group",
          QStringLiteral("<root><report><corvane_reimage_report><entries name=\"other\">"
                         "<entries name=\"reimage\"/></entries></corvane_reimage_report>"
                         "</report></root>"),
          false },
        { "a reimages group without an operation",
          QStringLiteral("<root><corvane_reimage_report><entries name=\"reimages\"><entry name=\"state\"/></entries>"
                         "</corvane_reimage_report></root>"),
          false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        QDomDocument document = Parse(c.text);
        const QString before = document.toString(1);
        ReportRewriter(RewrittenFacts()).addReimagingOperationElement(document);
        EXPECT_EQ(document.toString(1), before);
        EXPECT_EQ(log.Contains(QStringLiteral("corvane_reimage_report element NOT FOUND!")), c.logged);
    }
    // Found in document order, however deep it sits.
    QDomDocument deep = Parse(QStringLiteral(
        "<root><a><b><corvane_reimage_report><entries name=\"reimages\"><entries name=\"reimage\"/></entries>"
        "</corvane_reimage_report></b></a><corvane_reimage_report/></root>"));
    ReportRewriter(RewrittenFacts()).addReimagingOperationElement(deep);
    EXPECT_EQ(deep.elementsByTagName(QStringLiteral("entry")).size(), 6);
}

TEST(ReportRewriterTest, CanonicalFormIgnoresWhiteSpaceAndSignatures)
{
    const QString base = Frame.arg(EraserOperation, QString());
    const QByteArray canonical = ReportRewriter::canonicalForm(base);
    EXPECT_TRUE(canonical.startsWith("<report><corvane_data><description><document_id>")) << canonical.constData();
    EXPECT_TRUE(canonical.endsWith("</corvane_data></report>")) << canonical.constData();
    EXPECT_FALSE(canonical.contains("user_data"));
    EXPECT_FALSE(canonical.contains("integrity"));
    EXPECT_FALSE(canonical.contains("<key"));
    // None inside attribute lists either.
    EXPECT_TRUE(canonical.contains("<product_nameid=\"3\"") || canonical.contains("<product_namename=\"Corvane"))
        << canonical.constData();

    const struct {
        const char* what;
        QString text;
        bool same;
    } cases[] = {
        { "reindented on one line", QString(base).replace(QRegularExpression(QStringLiteral(">\\s+<")), "><"), true },
        { "blanks, a no-break space, a line separator and U+0085 in texts",
          QString(base)
              .replace(QLatin1String("Office image"), QString::fromUtf8("Office\u00a0 im\u2028age\u0085"))
              .replace(QLatin1String(">mc<"), QLatin1String(">\r\n\tmc  <")),
          true },
        { "another signature and key identifier",
          QString(base)
              .replace(QLatin1String("RXJhc2VyU2lnbmF0dXJl"), QLatin1String("QW5vdGhlcg=="))
              .replace(QLatin1String("1150"), QLatin1String("77")),
          true },
        { "other user data", QString(base).replace(QLatin1String(">Ann<"), QLatin1String(">Bob<")), true },
        { "an issue bundle in corvane_data",
          QString(base).replace(
              QLatin1String("<corvane_erasure_report/>"),
              QLatin1String("<corvane_erasure_report/><corvane_issue_report>x</corvane_issue_report>")),
          true },
        { "a changed value", QString(base).replace(QLatin1String(">Successful<"), QLatin1String(">Failed<")), false },
        { "a second issue bundle counts",
          QString(base).replace(
              QLatin1String("<corvane_erasure_report/>"),
              QLatin1String(
                  "<corvane_issue_report/><corvane_erasure_report/><corvane_issue_report>x</corvane_issue_report>")),
          false },
        { "an element after user_data counts",
          QString(base).replace(QLatin1String("</user_data>"), QLatin1String("</user_data><tail>t</tail>")), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReportRewriter::canonicalForm(c.text) == canonical, c.same)
            << ReportRewriter::canonicalForm(c.text).constData();
    }
    EXPECT_EQ(ReportRewriter::canonicalForm(
                  QStringLiteral("<root><report><a>t e</a><user_data/><user_data/><tail x=\"1\"/></report></root>")),
              "<report><a>te</a><user_data/><tailx=\"1\"/></report>");
}

TEST(ReportRewriterTest, WithoutTheLogInItsPlaceNothingIsSigned)
{
    // document_log is found by name for the entry, by position for the signature.
    QString text = Frame.arg(EraserOperation, QString());
    text.replace(QLatin1String("<description>"), QLatin1String("<description><note/>"));
    QDomDocument document = Parse(text);
    ReportRewriter::addLogEntry(document, QStringLiteral("d"));
    ASSERT_EQ(OwnEntries(document).size(), 1u);
    const std::optional<QString> result = ReportRewriter(RewrittenFacts()).applyIntegrity(document.toString(1));
    ASSERT_TRUE(result);
    EXPECT_TRUE(OwnEntries(Parse(*result))[0].firstChildElement(QStringLiteral("integrity")).isNull());
}

TEST(ReportRewriterTest, ASigningFailureGivesNoDocument)
{
    LogCapture log;
    QDomDocument document = Parse(Frame.arg(EraserOperation, QString()));
    ReportRewriter::addLogEntry(document, QStringLiteral("d"));
    const ReportRewriter rewriter(RewrittenFacts(), BrokenKey);
    EXPECT_FALSE(rewriter.applyIntegrity(document.toString(1)));
    EXPECT_TRUE(rewriter.signReport("text").isEmpty());
    EXPECT_TRUE(log.Contains(QStringLiteral("Error creating digital signature:")));
}

TEST(ReportRewriterTest, LogDateCarriesTheOffsetWithoutAColon)
{
    const QDate day(2026, 3, 4);
    const QTime time(5, 6, 7, 890);
    const struct {
        int offsetSeconds;
        const char* expected;
    } cases[] = {
        { 3600, "2026-03-04T05:06:07+0100" },
        { -(5 * 3600 + 30 * 60), "2026-03-04T05:06:07-0530" },
        { 0, "2026-03-04T05:06:07+0000" },
        { 13 * 3600 + 45 * 60, "2026-03-04T05:06:07+1345" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportRewriter::logDate(QDateTime(day, time, QTimeZone(c.offsetSeconds))), c.expected);
}

TEST(ReportRewriterTest, ParseRefusesDeepNestingAndReportsWhere)
{
    const auto nested = [](int depth) {
        return QString(QStringLiteral("<a>")).repeated(depth) + QString(QStringLiteral("</a>")).repeated(depth);
    };
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    EXPECT_TRUE(ReportRewriter::parse(nested(ReportRewriter::MaximumDepth), document, message, line, column));
    EXPECT_FALSE(ReportRewriter::parse(nested(ReportRewriter::MaximumDepth + 1), document, message, line, column));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(ReportRewriter::parse(QStringLiteral("<root>\n<open></root>"), document, message, line, column));
    EXPECT_EQ(line, 2);
    EXPECT_GT(column, 0);
}

// Entities a document type declares would be expanded without bound; none is read.
TEST(ReportRewriterTest, ParseRefusesADocumentTypeBeforeItsEntitiesGrow)
{
    QString laughs = QStringLiteral("<!DOCTYPE report [<!ENTITY a0 \"lol\">");
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY a%1 \"%2\">").arg(i).arg(QStringLiteral("&a%1;").arg(i - 1).repeated(10));
    laughs += QStringLiteral("]>\n<report>&a9;</report>");
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    EXPECT_FALSE(ReportRewriter::parse(laughs, document, message, line, column));
    EXPECT_EQ(message, QStringLiteral("a document type declaration"));
    EXPECT_TRUE(document.documentElement().isNull());
}

} // namespace
