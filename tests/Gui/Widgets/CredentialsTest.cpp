#include "Gui/Widgets/Credentials.h"
#include "Gui/Widgets/DialogAnswers.h"

#include "Gui/Dialogs/MessageDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using DialogAnswers::AnswerNextDialog;
using DialogAnswers::CursorDepth;
using DialogAnswers::Shown;

namespace {

// Each row as the user reads it: the label, or the text of a row without one.
QStringList Rows(const Credentials& form)
{
    QStringList rows;
    auto* layout = static_cast<QFormLayout*>(form.layout());
    for (int row = 0; row < layout->rowCount(); ++row) {
        QLayoutItem* label = layout->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* field = layout->itemAt(row, QFormLayout::FieldRole);
        QLayoutItem* span = layout->itemAt(row, QFormLayout::SpanningRole);
        if (span) {
            rows << static_cast<QCheckBox*>(span->widget())->text();
        } else if (label && !static_cast<QLabel*>(label->widget())->text().isEmpty()) {
            rows << static_cast<QLabel*>(label->widget())->text();
        } else {
            rows << static_cast<QPushButton*>(field->widget())->text();
        }
    }
    return rows;
}

} // namespace

TEST(CredentialsTest, MasksGiveTheirRowsInTheFixedOrder)
{
    struct Case {
        int mask;
        QStringList rows;
    };
    const Case cases[] = {
        { 0x4606, { "Url:", "Username:", "Password:", "Validate:", "Test &CMC Settings" } },
        { 0xDF,
          { "Host:", "Username:", "Password:", "Domain:", "Path:", "Security:", "&Test Network Share Settings" } },
        { 0x3804, { "SSID:", "Password:", "Authentication:", "Encryption:" } },
        { 0x27, { "Host:", "Port:", "Username:", "Password:" } },
        { 0x100, {} },
        { Credentials::Port | Credentials::Host, { "Host:", "Port:" } },
    };
    for (const Case& c : cases) {
        Credentials form(c.mask);
        EXPECT_EQ(Rows(form), c.rows) << std::hex << c.mask;
    }
    Credentials defaults;
    EXPECT_EQ(Rows(defaults), QStringList({ "Host:", "Username:", "Password:" }));
    EXPECT_EQ(defaults.width(), 300);
    EXPECT_EQ(Credentials::ManagementPortalCredentialFields, 0x4606);
    EXPECT_EQ(Credentials::NetworkShareCredentialFields, 0x5F);
    EXPECT_EQ(Credentials::ReportingShareCredentialFields, 0xDF);
}

TEST(CredentialsTest, CodesRoundTripThroughTheBoxes)
{
    using Common::DataStructs::SambaSecurity;
    Credentials form(0x3804 | Credentials::Security);
    struct Pair {
        int given;
        int read;
        QString shown;
    };
    const Pair security[]
        = { { 0, 0, "None" }, { 1, 1, "NTLMv2" }, { 2, 2, "NTLMv2i" }, { 3, 3, "Try All" }, { 7, 0, "None" } };
    for (const Pair& p : security) {
        form.SetSecurity(static_cast<SambaSecurity>(p.given));
        EXPECT_EQ(static_cast<int>(form.GetSecurity()), p.read) << p.given;
        EXPECT_EQ(form.findChildren<QComboBox*>()[0]->currentText(), p.shown) << p.given;
    }
    const Pair authentication[] = { { 0, 1, "Open" },     { 1, 1, "Open" },       { 2, 2, "OWE" },  { 6, 6, "WPA2" },
                                    { 9, 9, "WPA3-ENT" }, { 10, 10, "WPA3-SAE" }, { 11, 1, "Open" } };
    auto* auth = qobject_cast<QComboBox*>(
        static_cast<QFormLayout*>(form.layout())->itemAt(3, QFormLayout::FieldRole)->widget());
    for (const Pair& p : authentication) {
        form.SetAuthentication(p.given);
        EXPECT_EQ(form.GetAuthentication(), p.read) << p.given;
        EXPECT_EQ(auth->currentText(), p.shown) << p.given;
    }
    const Pair encryption[]
        = { { 0, 9, "None" },  { 1, 9, "None" },   { 2, 2, "BIP CMAC-256" }, { 8, 8, "GCMP-256" }, { 9, 9, "None" },
            { 10, 10, "RSN" }, { 11, 11, "TKIP" }, { 12, 12, "WEP" },        { 13, 13, "WEP-40" }, { 14, 9, "None" } };
    auto* enc = qobject_cast<QComboBox*>(
        static_cast<QFormLayout*>(form.layout())->itemAt(4, QFormLayout::FieldRole)->widget());
    for (const Pair& p : encryption) {
        form.SetEncryption(p.given);
        EXPECT_EQ(form.GetEncryption(), p.read) << p.given;
        EXPECT_EQ(enc->currentText(), p.shown) << p.given;
    }
}

TEST(CredentialsTest, AbsentRowsAreNeutral)
{
    Credentials form(0x100);
    form.SetHost("h");
    form.SetPort(443);
    form.SetValidate(true);
    form.SetSecurity(Common::DataStructs::SambaSecurity::All);
    EXPECT_EQ(form.GetHost(), QString());
    EXPECT_EQ(form.GetPort(), 0);
    EXPECT_FALSE(form.GetValidate());
    EXPECT_EQ(static_cast<int>(form.GetSecurity()), 0);
    EXPECT_EQ(form.GetAuthentication(), 1);
    EXPECT_EQ(form.GetEncryption(), 9);
}

TEST(CredentialsTest, PortTakesNumbersItsValidatorAllows)
{
    Credentials form(Credentials::Port);
    auto* edit = form.findChild<QLineEdit*>();
    EXPECT_EQ(form.GetPort(), 0);
    form.SetPort(443);
    EXPECT_EQ(edit->text(), "443");
    form.SetPort(65535);
    EXPECT_EQ(form.GetPort(), 65535);
    edit->clear();
    QTest::keyClicks(edit, "65536");
    EXPECT_EQ(edit->text(), "6553");
    edit->clear();
    QTest::keyClicks(edit, "ab");
    EXPECT_EQ(form.GetPort(), 0);
}

TEST(CredentialsTest, SettersSignalChangesAndClearOfEmptyFieldsDoesNot)
{
    Credentials form(0x4606 | Credentials::Security);
    QSignalSpy modified(&form, &Credentials::SettingsModified);
    form.Clear();
    EXPECT_EQ(modified.count(), 0);
    form.SetUrl("https://portal");
    form.SetValidate(true);
    form.SetSecurity(Common::DataStructs::SambaSecurity::NtlmV2);
    EXPECT_EQ(modified.count(), 3);
    form.SetUrl("https://portal");
    EXPECT_EQ(modified.count(), 3);
    form.Clear();
    EXPECT_EQ(modified.count(), 6);
    EXPECT_EQ(form.GetUrl(), QString());
    EXPECT_FALSE(form.GetValidate());
}

TEST(CredentialsTest, ReturnInPasswordRunsTheShareTestAndItsAnswerEndsIt)
{
    QWidget window;
    window.resize(800, 600);
    auto* form = new Credentials(Credentials::ReportingShareCredentialFields, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    form->SetHost("127.0.0.1");
    form->SetUsername("reporter");
    form->SetPassword("s3cret");
    form->SetDomain("WORK");
    form->SetPath("reports");
    form->SetSecurity(Common::DataStructs::SambaSecurity::NtlmV2i);
    QSignalSpy requested(form, &Credentials::TestReportingDestination);

    auto* password = form->findChildren<QLineEdit*>()[2];
    ASSERT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_EQ(requested.count(), 1);
    const auto sent = requested[0][0].value<Reporting::ReportingCredentials>();
    EXPECT_EQ(sent.type, 1);
    EXPECT_EQ(sent.server, "127.0.0.1");
    EXPECT_EQ(sent.user, "reporter");
    EXPECT_EQ(sent.password, "s3cret");
    EXPECT_EQ(sent.domain, "WORK");
    EXPECT_EQ(sent.directory, "reports");
    EXPECT_EQ(sent.security, 2);
    EXPECT_TRUE(sent.options.isEmpty());
    EXPECT_FALSE(form->ShareTestButton()->isEnabled());
    EXPECT_EQ(CursorDepth(), 1);
    // The disabled button cannot start a second test.
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(requested.count(), 1);
    EXPECT_EQ(CursorDepth(), 1);

    Shown shown;
    AnswerNextDialog(shown);
    form->OnReportingDestinationTestFinished({ { true, "Samba share: 127.0.0.1/reports" } });
    EXPECT_EQ(shown.header, "Test Successful");
    EXPECT_EQ(shown.text, "Connection to Samba share: 127.0.0.1/reports succeeded");
    EXPECT_TRUE(form->ShareTestButton()->isEnabled());
    EXPECT_EQ(CursorDepth(), 0);

    // An answer without a pending test is not shown and pops nothing.
    form->OnReportingDestinationTestFinished({ { false, "late" } });
    EXPECT_EQ(CursorDepth(), 0);
}

TEST(CredentialsTest, FailedAndEmptyAnswersAreShownAsFailures)
{
    QWidget window;
    window.resize(800, 600);
    auto* share = new Credentials(Credentials::ReportingShareCredentialFields, &window);
    auto* portal = new Credentials(Credentials::ManagementPortalCredentialFields, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        Common::DataStructs::StatusMessageList results;
        QString text;
    };
    const Case cases[] = {
        { {}, "Error: The destination test returned no result." },
        { { { false, "Unable to access network share: <b>denied</b>" }, { true, "ignored" } },
          "Error: Unable to access network share: <b>denied</b>" },
    };
    for (const Case& c : cases) {
        share->ShareTestButton()->click();
        Shown shown;
        AnswerNextDialog(shown);
        share->OnReportingDestinationTestFinished(c.results);
        EXPECT_EQ(shown.header, "Test Failed");
        EXPECT_EQ(shown.text, c.text);
        EXPECT_TRUE(share->ShareTestButton()->isEnabled());
        EXPECT_EQ(CursorDepth(), 0);
    }

    portal->SetUrl("https://portal.example");
    portal->SetUsername("op");
    portal->SetPassword("pw");
    portal->SetValidate(true);
    QSignalSpy cmc(portal, &Credentials::TestCmcCommunication);
    portal->PortalTestButton()->click();
    ASSERT_EQ(cmc.count(), 1);
    EXPECT_EQ(cmc[0], QVariantList({ "https://portal.example", "op", "pw", true }));
    EXPECT_FALSE(portal->PortalTestButton()->isEnabled());
    Shown shown;
    AnswerNextDialog(shown);
    portal->OnCmcCommunicationTestFinished({ true, "Connected to the portal" });
    EXPECT_EQ(shown.header, "Test Successful");
    EXPECT_EQ(shown.text, "Connected to the portal");
    EXPECT_EQ(CursorDepth(), 0);
}
