/*
 * Drives the settings screen through its own widgets and checks which signals an apply sends, in
 * which order, and what reaches the global options. Each test builds a Screen, which ties a
 * session worker, the shown screen and a recorder of its signals together. An edit made on a page
 * enables Apply, the click saves, and the recorder's list then shows what was announced. The
 * options are global state shared by the tests, so the fixture replaces them with fresh ones
 * before and after each test.
 */
#include "Gui/Screens/Settings.h"

#include "Gui/Widgets/CommunicationSettings.h"
#include "Gui/Widgets/Credentials.h"
#include "Gui/Widgets/PageWidgets.h"
#include "Gui/Widgets/SettingsWidget.h"
#include "common/Options.h"
#include "eraser/CommunicationSessionWorker.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using PageWidgets::Button;

namespace {

// Every signal of the screen, counted, with the order of the follow-ups.
struct Announcements {
    explicit Announcements(Settings& screen)
    {
        // The order of this table has no effect on the recorded order, which is the order in which
        // the screen emits.
        const std::pair<const char*, void (Settings::*)()> announcements[] = {
            { "reconnect", &Settings::ReestablishCmcConnection },
            { "erasure", &Settings::ErasureStandardChanged },
            { "fields", &Settings::CustomFieldsChanged },
            { "reimaging", &Settings::ReimagingSettingsChanged },
            { "updated", &Settings::SettingsUpdated },
        };
        for (const auto& [name, signal] : announcements) {
            // The lambda keeps its own QString copy of the name and the address of this object, so
            // an Announcements must stay where it was built. With the screen as context object,
            // the connection ends when the screen is destroyed.
            QObject::connect(&screen, signal, &screen, [this, name = QString(name)] {
                order << name;
            });
        }
    }
    QStringList order;
};

// The order of the members matters: the screen takes a reference to the worker, and the recorder
// connects to the screen, so each must be built after the one it uses. Destruction runs the other
// way round.
struct Screen {
    CommunicationSessionWorker worker;
    Settings screen { Options::Global(), worker };
    Announcements said { screen };

    Screen()
    {
        screen.resize(1100, 800);
        screen.show();
    }
    template <class T>
    T* PageOf(int tab) const
    {
        return qobject_cast<T*>(screen.Page(tab));
    }
    // Finds a page by its exact title, ampersand included, and also makes that tab the current
    // one. An unknown title records a failure and returns null, which callers don't check.
    QWidget* Tab(const QString& title) const
    {
        for (int i = 0; i < screen.Tabs()->count(); ++i) {
            if (screen.Tabs()->tabText(i) == title) {
                screen.Tabs()->setCurrentIndex(i);
                return screen.Page(i);
            }
        }
        ADD_FAILURE() << "no tab " << title.toStdString();
        return nullptr;
    }
    CommunicationSettings* Communication() const
    {
        return qobject_cast<CommunicationSettings*>(const_cast<Screen*>(this)->Tab("&Communication"));
    }
    void Apply() { screen.ApplyButton()->click(); }
};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Options::Global() = Options(); }
    void TearDown() override { Options::Global() = Options(); }
};

} // namespace

TEST_F(SettingsTest, TabsInOrderAndApplyStartsDisabled)
{
    Screen s;
    QStringList titles;
    for (int i = 0; i < s.screen.Tabs()->count(); ++i) {
        titles << s.screen.Tabs()->tabText(i);
    }
    EXPECT_EQ(titles,
              QStringList({ "&General", "&Erasure", "&Diagnostics", "&Reimaging", "&Report", "Custom &fields",
                            "&Communication", "&Networking" }));
    EXPECT_FALSE(s.screen.ApplyButton()->isEnabled());
    // Revert writes values into the widgets again, and those changes must not count as edits by
    // the user.
    s.screen.RevertButton()->click();
    EXPECT_FALSE(s.screen.ApplyButton()->isEnabled()) << "loading is no edit";
}

TEST_F(SettingsTest, AGeneralEditSavesGeneralAndAnnouncesOnlyTheUpdate)
{
    Screen s;
    QWidget* general = s.Tab("&General");
    Button(general, "Disable Cancel")->click();
    EXPECT_TRUE(s.screen.ApplyButton()->isEnabled());
    s.Apply();
    EXPECT_EQ(s.said.order, QStringList({ "updated" }));
    EXPECT_TRUE(Options::Global().GetBool("disable-cancel"));
    EXPECT_FALSE(Options::Global().IsSet("report-file-types")) << "the report page was not saved";
    EXPECT_FALSE(Options::Global().IsSet("corvane-url"));
    EXPECT_FALSE(s.screen.ApplyButton()->isEnabled());
    ASSERT_EQ(s.worker.GetQueuedStatistics().size(), 1);
    EXPECT_EQ(s.worker.GetQueuedStatistics().front(), StatisticMessage(2, "settings_screen", "true", true));

    // The button is off without changes; the slot itself still announces.
    s.Apply();
    EXPECT_EQ(s.said.order, QStringList({ "updated" }));
    // Calling the slot by name gets past the disabled button, whose click does nothing.
    QMetaObject::invokeMethod(&s.screen, "OnApplySettingsClicked");
    EXPECT_EQ(s.said.order, QStringList({ "updated", "updated" })) << "an apply without changes still announces";
    EXPECT_EQ(s.worker.GetQueuedStatistics().size(), 1) << "once only";
}

TEST_F(SettingsTest, PortalEditsAskForANewConnectionOnce)
{
    Screen s;
    CommunicationSettings* page = s.Communication();
    // Two portal fields change before one apply, and a single "reconnect" is expected, ahead of
    // "updated".
    page->PortalForm()->SetUrl("https://portal.example");
    page->PortalForm()->SetUsername("op");
    s.Apply();
    EXPECT_EQ(s.said.order, QStringList({ "reconnect", "updated" }));
    EXPECT_EQ(Options::Global().GetString("corvane-url"), "https://portal.example");

    // Emptied so that the next comparison sees the second apply alone: a share edit saves without
    // asking for a reconnection.
    s.said.order.clear();
    page->ShareForm()->SetHost("127.0.0.1");
    s.Apply();
    EXPECT_EQ(s.said.order, QStringList({ "updated" }));
    EXPECT_EQ(Options::Global().GetString("samba-server"), "127.0.0.1");
}

TEST_F(SettingsTest, AMarkSurvivesRevertAndShowingReloads)
{
    Screen s;
    // Set behind the screen's back after it was shown, so the slider moves to 9 only when the page
    // reloads.
    Options::Global().SetInt("sleep-seconds", 9);
    QWidget* general = s.Tab("&General");
    QSlider* slider = general->findChild<QSlider*>();
    QTest::keyClick(slider, Qt::Key_Right);
    s.screen.RevertButton()->click();
    EXPECT_EQ(slider->value(), 9) << "revert reloads";
    EXPECT_FALSE(s.screen.ApplyButton()->isEnabled());

    // The slider still shows 9 while the store now says 11. The apply below is triggered by an
    // edit on the report page, yet the store goes back to 9, which shows that the general page was
    // written as well: the key press marked it, and the revert did not clear that mark.
    Options::Global().SetInt("sleep-seconds", 11);
    QWidget* report = s.Tab("&Report");
    Button(report, "XML File")->click();
    s.Apply();
    EXPECT_EQ(Options::Global().GetString("report-file-types"), "x");
    EXPECT_EQ(Options::Global().GetString("operating-mode"), "manual")
        << "the general page saved too, from what it had reloaded";
    EXPECT_EQ(Options::Global().GetInt("sleep-seconds"), 9);

    // Left with an edit and shown again: the edit is gone and Apply is off.
    Button(report, "JSON File")->click();
    EXPECT_TRUE(s.screen.ApplyButton()->isEnabled());
    s.screen.hide();
    s.screen.show();
    EXPECT_FALSE(Button<QCheckBox>(report, "JSON File")->isChecked());
    EXPECT_FALSE(s.screen.ApplyButton()->isEnabled());
}

TEST_F(SettingsTest, TestsTravelOnlyWhileShownAndLeavingReleasesThem)
{
    Screen s;
    QSignalSpy requests(&s.screen, &Settings::TestReportingDestination);
    CommunicationSettings* page = s.Communication();
    page->ShareForm()->SetHost("127.0.0.1");
    page->ShareForm()->SetPassword("hunter2");
    page->ShareForm()->ShareTestButton()->click();
    ASSERT_EQ(requests.count(), 1);
    EXPECT_FALSE(page->ShareForm()->ShareTestButton()->isEnabled());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);

    s.screen.hide();
    EXPECT_TRUE(page->ShareForm()->ShareTestButton()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    bool dialogShown = false;
    // Queued before the signal is emitted: if a modal box did open, its nested event loop would
    // run this timer and close the box, so the test fails instead of hanging. Without a box,
    // processEvents below runs it while dialogShown still exists.
    QTimer::singleShot(0, [&dialogShown] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            dialogShown = true;
            box->close();
        }
    });
    emit s.screen.ReportingDestinationTestFinished({ { false, "late" } });
    QApplication::processEvents();
    EXPECT_FALSE(dialogShown) << "the late answer does not reach the page";

    // While hidden the page's requests go nowhere.
    page->ShareForm()->ShareTestButton()->click();
    // The count is still the one from the click made while the screen was shown.
    EXPECT_EQ(requests.count(), 1);
    page->ShareForm()->AbandonPendingTests();
}
