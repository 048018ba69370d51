/*
 * Uploads reports through ManagementConsoleDestination to a portal run by the fixture and checks
 * the form that arrived there. A destination is made from the portal's address, so the portal has
 * to be started first. If the file list holds an XML file, its bytes must arrive unchanged; if
 * not, a signed XML is built from the report and sent instead. Failures must come back as one
 * entry with the client's own text.
 */
#include "Reporting/Destinations/ManagementConsoleDestination.h"

#include "support/SignedXmlCheck.h"
#include "support/StandInPortal.h"
#include "support/TestMachine.h"
#include "support/TrustedPortalTest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using Reporting::FileInfo;
using Reporting::Destinations::ManagementConsoleDestination;

namespace {

// The portal is started with this pair and the destination logs in with it, so the two sides
// agree.
constexpr const char* User = "uploader";
constexpr const char* Password = "up-Secret-9";
const QString PublicKey = QStringLiteral(QM_BINARY_DIR "/secrets/public/ReportSigningKey.pem");

class ManagementConsoleDestinationTest : public TrustedPortalTest<> {
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper leaves only that helper. This wrapper ends SetUp as
        // well, and the test body is then not run without a portal.
        ASSERT_NO_FATAL_FAILURE(StartPortal(QString::fromLatin1(User), QString::fromLatin1(Password)));
        // The signed XML is later searched for this value, which shows that it was built from this
        // report.
        report.Uuid = "6f1c2b9e-report";
        report.ProductName = "Quillmere";
        report.ProductVersion = "1.0";
    }

    // An empty session leaves the session part out of the form. Without validation, a certificate
    // that doesn't match the host is accepted, which the last test relies on.
    ManagementConsoleDestination Destination(const QString& session = {}, bool validate = true) const
    {
        Reporting::ReportingCredentials credentials;
        credentials.url = portal->HttpsUrl();
        credentials.user = QString::fromLatin1(User);
        credentials.password = QString::fromLatin1(Password);
        credentials.validateCertificate = validate;
        return ManagementConsoleDestination(credentials, session, QTimeZone::utc(), false);
    }

    Common::DataStructs::Report report;
};

// Matches a name such as temp_report_2026-12-19-10:00:00:7.xml. The last number has one to three
// digits, so it may come without leading zeros.
const QRegularExpression UploadName(QStringLiteral(R"(^temp_report_\d{4}-\d\d-\d\d-\d\d:\d\d:\d\d:\d{1,3}\.xml$)"));

TEST_F(ManagementConsoleDestinationTest, TheXmlFileGoesAsOneFormWithTheSessionFirst)
{
    const std::string xml = "<?xml version=\"1.0\"?><root><report>given</report></root>";
    // The JSON file stands first, so taking simply the first file of the list would fail the
    // comparison of the body.
    const QList<FileInfo> files { FileInfo({}, "{}", QStringLiteral("r"), QStringLiteral("json"), {}),
                                  FileInfo({}, xml, QStringLiteral("r"), QStringLiteral("xml"), {}) };
    for (const QString& session : { QStringLiteral("session-4"), QString() }) {
        ManagementConsoleDestination destination = Destination(session);
        const auto result = destination.Save(report, files);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_TRUE(result[0].Success);
        EXPECT_EQ(result[0].Message, "Report was uploaded to the CMC successfully");
        // The portal keeps the uploads of earlier rounds, so the newest one is the last.
        const QList<StandInPortal::Part> parts = portal->Uploads().back();
        // The session adds a part of its own: two parts with it, one without. The report is the
        // last part either way, which is why it is read with back().
        ASSERT_EQ(parts.size(), session.isEmpty() ? 1 : 2);
        if (!session.isEmpty()) {
            EXPECT_EQ(parts[0].name, "sessionId");
            EXPECT_FALSE(parts[0].hasFileName);
            EXPECT_EQ(parts[0].body, session.toUtf8());
        }
        EXPECT_EQ(parts.back().name, "xmlReport");
        EXPECT_TRUE(UploadName.match(QString::fromLatin1(parts.back().fileName)).hasMatch())
            << parts.back().fileName.constData();
        EXPECT_EQ(parts.back().body.toStdString(), xml);
    }
    EXPECT_TRUE(portal->Requests().back().tls);
}

TEST_F(ManagementConsoleDestinationTest, WithoutAReadableXmlFileTheSignedXmlIsBuilt)
{
    // No row has a file with the plain extension xml. The encrypted one ends in xml.enc and must
    // not be sent as if it were the report.
    const struct {
        const char* name;
        QList<FileInfo> files;
    } rows[] = {
        { "json and pdf",
          { FileInfo({}, "{}", QStringLiteral("r"), QStringLiteral("json"), {}),
            FileInfo({}, "%PDF-1.4", QStringLiteral("r"), QStringLiteral("pdf"), {}) } },
        { "encrypted xml", { FileInfo({}, "cipher bytes", QStringLiteral("r"), QStringLiteral("xml.enc"), {}) } },
        { "nothing", {} },
    };
    for (const auto& row : rows) {
        ManagementConsoleDestination destination = Destination();
        const auto result = destination.Save(report, row.files);
        ASSERT_EQ(result.size(), 1u) << row.name;
        EXPECT_TRUE(result[0].Success) << row.name << " " << result[0].Message;
        const QByteArray sent = portal->Uploads().back().back().body;
        EXPECT_TRUE(sent.contains("6f1c2b9e-report")) << row.name;
        // The signature is checked over the bytes as they arrived, so a change on the way would
        // fail here as well.
        EXPECT_TRUE(SignedXmlCheck::Verifies(sent, PublicKey)) << row.name;
    }
    // An extension in capitals is still the XML file.
    ManagementConsoleDestination destination = Destination();
    EXPECT_TRUE(
        destination
            .Save(report, { FileInfo({}, "<report>caps</report>", QStringLiteral("r"), QStringLiteral("XML"), {}) })
            .at(0)
            .Success);
    // The body is the given text and not a signed document, so the file itself was taken.
    EXPECT_EQ(portal->Uploads().back().back().body, "<report>caps</report>");
}

TEST_F(ManagementConsoleDestinationTest, FailuresGiveTheClientsText)
{
    const QList<FileInfo> files { FileInfo({}, "<report/>", QStringLiteral("r"), QStringLiteral("xml"), {}) };
    StandInPortal::Reply failure;
    failure.status = 500;
    // The queued reply answers one request; the last save of this test gets through to the same
    // address without it.
    portal->Queue(QStringLiteral("/rest-service/report/upload"), failure);
    auto result = Destination().Save(report, files);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_FALSE(result[0].Success);
    EXPECT_EQ(result[0].Message, "Unable to save. CMC returned with error Server Response Error");
    // The XML was there and failed: nothing is built in its place.
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/rest-service/report/upload")).size(), 1);

    // The certificate now names another host. The connection fails before the portal can answer,
    // so the text speaks of SSL instead of a server response.
    portal->SetTls(StandInPortal::Tls::OtherHost);
    result = Destination().Save(report, files);
    EXPECT_FALSE(result.at(0).Success);
    EXPECT_EQ(result.at(0).Message, "Unable to save. CMC returned with error SSL Error");
    // Same portal and same certificate, with the check switched off: the upload goes through.
    result = Destination({}, false).Save(report, files);
    EXPECT_TRUE(result.at(0).Success) << result.at(0).Message;
}

} // namespace
