#include "Gui/Widgets/CommunicationSettings.h"
#include "Gui/Widgets/PageWidgets.h"

#include "Gui/Widgets/Credentials.h"
#include "common/Options.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using Common::DataStructs::SambaSecurity;
using PageWidgets::LoadBlocked;
using PageWidgets::Text;

namespace {

std::optional<SambaSecurity> Security(const Options& o)
{
    const Options::Store store = o.GetStore();
    const auto it = store.find("samba-security");
    return it == store.end() ? std::nullopt : std::optional(it->second.as<SambaSecurity>());
}

void TypeIntoRow(Credentials* form, int row, const QString& text)
{
    // The form's line edits in their order from the top.
    QList<QLineEdit*> edits = form->findChildren<QLineEdit*>();
    std::sort(edits.begin(), edits.end(), [](QLineEdit* a, QLineEdit* b) {
        return a->y() < b->y();
    });
    edits.at(row)->clear();
    QTest::keyClicks(edits.at(row), text);
}

} // namespace

TEST(CommunicationSettingsTest, SaveAndLoadTable)
{
    struct Case {
        const char* name;
        std::function<void(Options&)> stored;
        std::function<void(CommunicationSettings&)> edit;
        std::function<void(const Options&)> check;
        std::function<void(CommunicationSettings&)> reloaded;
    };
    const Case cases[] = {
        { "empty URL removes the portal",
          [](Options& o) {
              o.SetString("corvane-url", "https://portal.example");
              o.SetString("corvane-username", "op");
              o.SetString("corvane-password", "pw");
              o.SetBool("corvane-validate-remote-certificate", false);
          },
          [](CommunicationSettings& p) {
              p.PortalForm()->SetUrl("");
          },
          [](const Options& o) {
              for (const char* name :
                   { "corvane-url", "corvane-username", "corvane-password", "corvane-validate-remote-certificate" }) {
                  EXPECT_FALSE(o.IsSet(name)) << name;
              }
          },
          [](CommunicationSettings& p) {
              EXPECT_TRUE(p.PortalForm()->GetUsername().isEmpty());
              EXPECT_TRUE(p.PortalForm()->GetPassword().isEmpty());
          } },
        { "empty password is stored and reloads", [](Options&) {},
          [](CommunicationSettings& p) {
              p.PortalForm()->SetUrl("https://portal.example");
              p.PortalForm()->SetUsername("op");
          },
          [](const Options& o) {
              EXPECT_EQ(Text(o, "corvane-password"), "");
              EXPECT_TRUE(o.IsSet("corvane-validate-remote-certificate"));
          },
          [](CommunicationSettings& p) {
              EXPECT_EQ(p.PortalForm()->GetUrl(), "https://portal.example");
              EXPECT_EQ(p.PortalForm()->GetUsername(), "op");
              EXPECT_TRUE(p.PortalForm()->GetPassword().isEmpty());
          } },
        { "a URL alone still shows the stored portal",
          [](Options& o) {
              o.SetString("corvane-url", "https://portal.example");
          },
          [](CommunicationSettings& p) {
              EXPECT_EQ(p.PortalForm()->GetUrl(), "https://portal.example");
          },
          [](const Options& o) {
              EXPECT_EQ(Text(o, "corvane-url"), "https://portal.example") << "not lost by the next apply";
              EXPECT_EQ(Text(o, "corvane-username"), "");
          },
          [](CommunicationSettings&) {} },
        { "host with an empty path", [](Options&) {},
          [](CommunicationSettings& p) {
              p.ShareForm()->SetHost("127.0.0.1");
              p.ShareForm()->SetUsername("u");
          },
          [](const Options& o) {
              EXPECT_EQ(Text(o, "samba-server"), "127.0.0.1");
              EXPECT_EQ(Text(o, "samba-directory"), "");
              EXPECT_EQ(Text(o, "samba-domain"), "");
              EXPECT_EQ(Security(o), SambaSecurity::None);
          },
          [](CommunicationSettings& p) {
              EXPECT_EQ(p.ShareForm()->GetHost(), "127.0.0.1");
          } },
        { "no security stored selects None",
          [](Options& o) {
              o.SetString("samba-server", "files");
              o.SetString("samba-directory", "reports");
          },
          [](CommunicationSettings& p) {
              EXPECT_EQ(p.ShareForm()->GetSecurity(), SambaSecurity::None);
              p.ShareForm()->SetSecurity(SambaSecurity::NtlmV2i);
          },
          [](const Options& o) {
              EXPECT_EQ(Security(o), SambaSecurity::NtlmV2i);
          },
          [](CommunicationSettings& p) {
              EXPECT_EQ(p.ShareForm()->GetSecurity(), SambaSecurity::NtlmV2i);
          } },
        { "empty host removes the share",
          [](Options& o) {
              o.SetString("samba-server", "files");
              o.SetString("samba-password", "pw");
          },
          [](CommunicationSettings& p) {
              p.ShareForm()->SetHost("");
          },
          [](const Options& o) {
              for (const char* name : { "samba-server", "samba-user", "samba-password", "samba-domain",
                                        "samba-directory", "samba-security" }) {
                  EXPECT_FALSE(o.IsSet(name)) << name;
              }
          },
          [](CommunicationSettings& p) {
              EXPECT_TRUE(p.ShareForm()->GetPassword().isEmpty());
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommunicationSettings page;
        Options options;
        c.stored(options);
        LoadBlocked(page, options);
        c.edit(page);
        page.Save(options);
        c.check(options);
        CommunicationSettings fresh;
        LoadBlocked(fresh, options);
        c.reloaded(fresh);
    }
}

TEST(CommunicationSettingsTest, PortalMarkFollowsThePortalFormOnly)
{
    CommunicationSettings page;
    page.show();
    QSignalSpy modified(&page, &SettingsWidget::SettingsModified);
    Options options;
    options.SetString("corvane-url", "https://portal.example");
    options.SetString("corvane-username", "op");
    options.SetString("corvane-password", "pw");
    LoadBlocked(page, options);
    EXPECT_TRUE(page.IsManagementPortalModified()) << "the load changed what the form showed";
    EXPECT_EQ(modified.count(), 0);
    page.ClearManagementPortalModified();

    TypeIntoRow(page.ShareForm(), 0, "files");
    EXPECT_GE(modified.count(), 1);
    EXPECT_FALSE(page.IsManagementPortalModified());
    TypeIntoRow(page.PortalForm(), 1, "other");
    EXPECT_TRUE(page.IsManagementPortalModified());
    LoadBlocked(page, options);
    // The same values again: the form reports no change, and the load cleared the mark.
    EXPECT_TRUE(page.IsManagementPortalModified()) << "the user name differed from the stored one";
    LoadBlocked(page, options);
    EXPECT_FALSE(page.IsManagementPortalModified());
}

TEST(CommunicationSettingsTest, KeysStopAtThePageAndReturnRunsTheShareTest)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* page = new CommunicationSettings;
    layout->addWidget(page);
    auto* ok = new QPushButton("OK");
    ok->setDefault(true);
    layout->addWidget(ok);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QSignalSpy tests(page, &CommunicationSettings::TestReportingDestination);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    page->ShareForm()->SetHost("127.0.0.1");
    page->ShareForm()->SetPath("reports");

    QList<QLineEdit*> edits = page->ShareForm()->findChildren<QLineEdit*>();
    QLineEdit* path = nullptr;
    for (QLineEdit* edit : edits) {
        if (edit->text() == "reports") {
            path = edit;
        }
    }
    ASSERT_NE(path, nullptr);
    path->setFocus();
    QTest::keyClick(path, Qt::Key_Escape);
    QTest::keyClick(path, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(rejected.count(), 0);
    ASSERT_EQ(tests.count(), 1);
    EXPECT_EQ(tests.at(0).at(0).value<Reporting::ReportingCredentials>().directory, "reports");
    EXPECT_EQ(QApplication::overrideCursor() != nullptr, true);

    // The answer comes back through the page's own signal and releases the form.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
        }
    });
    emit page->ReportingDestinationTestFinished({ Common::DataStructs::StatusMessage { true, "done" } });
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(page->ShareForm()->ShareTestButton()->isEnabled());
}
