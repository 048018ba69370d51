#include "builder/ui/CentralWidget.h"
#include "builder/ui/Header.h"
#include "builder/ui/IScreen.h"
#include "builder/ui/Main.h"
#include "builder/ui/ProgressWidget.h"

#include "WizardLook.h"
#include "WizardTestSupport.h"
#include "support/ProductPackages.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A page that writes each call into the wizard's shared log and answers as told.
class RecordingPage : public IScreen {
public:
    RecordingPage(int position, QStringList* log)
        : m_position(position)
        , m_log(log)
    {
        setTitle(QStringLiteral("Page %1").arg(position));
    }
    bool enter(Options&) override
    {
        m_log->append(QStringLiteral("enter %1").arg(m_position));
        return shown;
    }
    void leave(Options&) override { m_log->append(QStringLiteral("leave %1").arg(m_position)); }
    bool isRevisitable(const Options&) const override { return revisitable; }
    bool isIncomplete(const Options&) const override { return incomplete; }

    bool shown = true;
    bool revisitable = true;
    bool incomplete = false;

private:
    int m_position;
    QStringList* m_log;
};

class Wizard {
public:
    // Pages at the given positions answer false to enter (skipped) or to isRevisitable.
    explicit Wizard(const QList<int>& skipped = {}, const QList<int>& notRevisitable = {})
    {
        QList<IScreen*> list;
        for (int position = 0; position < CentralWidget::PageCount; ++position) {
            auto* page = new RecordingPage(position, &log);
            page->shown = !skipped.contains(position);
            page->revisitable = !notRevisitable.contains(position);
            pages.append(page);
            list.append(page);
        }
        wizard = std::make_unique<CentralWidget>(Options(), list);
    }
    RecordingPage* page(int position) const { return pages[position]; }
    // Next from the current page until the given page is current.
    void NextTo(int position)
    {
        while (wizard->currentPosition() != position && wizard->currentPosition() < CentralWidget::SummaryPage)
            emit page(wizard->currentPosition())->next();
    }
    QString Title() const { return wizard->header()->titleLabel()->text(); }
    QList<int> States() const
    {
        QList<int> states;
        for (const ProgressWidget::Step& step : wizard->header()->progress()->steps())
            if (!step.title.isEmpty())
                states.append(step.state);
        return states;
    }

    QStringList log;
    QList<RecordingPage*> pages;
    std::unique_ptr<CentralWidget> wizard;
};

} // namespace

TEST(WizardNavigation, NextSkipsPagesThatDeclineWithEnterThenLeave)
{
    Wizard w({ 1, 2, 3 });
    emit w.page(0)->next();
    EXPECT_EQ(w.log,
              (QStringList { "leave 0", "enter 1", "leave 1", "enter 2", "leave 2", "enter 3", "leave 3", "enter 4" }));
    EXPECT_EQ(w.wizard->currentPosition(), 4);
    EXPECT_EQ(w.Title(), "Page 4");
    // Method and Toolkit complete, Product active, the rest to come.
    EXPECT_EQ(w.States(), (QList<int> { 2, 2, 1, 0, 0, 0 }));
}

TEST(WizardNavigation, NextOnTheSummaryLeavesItAndStays)
{
    Wizard w;
    w.NextTo(CentralWidget::SummaryPage);
    w.log.clear();
    emit w.page(CentralWidget::SummaryPage)->next();
    EXPECT_EQ(w.log, QStringList { "leave 11" });
    EXPECT_EQ(w.wizard->currentPosition(), int(CentralWidget::SummaryPage));
}

TEST(WizardNavigation, BackPassesPagesNotRevisitableCallsNoLeaveAndReachesWelcome)
{
    Wizard w({}, { 0, 1, 2, 3 });
    w.NextTo(4);
    w.log.clear();
    emit w.page(4)->previous();
    // The first page is reached even though it declines.
    EXPECT_EQ(w.log, QStringList { "enter 0" });
    EXPECT_EQ(w.wizard->currentPosition(), 0);
    EXPECT_EQ(w.States(), (QList<int> { 1, 0, 0, 0, 0, 0 }));

    Wizard back;
    back.NextTo(6);
    back.log.clear();
    emit back.page(6)->previous();
    EXPECT_EQ(back.log, QStringList { "enter 5" });
}

struct JumpCase {
    const char* name;
    int target;
    QList<int> skipped;
    bool next; // Next on the page reached, else Back
    QStringList expected;
    int endsOn;
};

TEST(WizardNavigation, EditJumpsTable)
{
    const JumpCase cases[] = {
        { "drivers then next", CentralWidget::DriversPage, {}, true, { "enter 7", "leave 7", "enter 11" }, 11 },
        { "drivers then back", CentralWidget::DriversPage, {}, false, { "enter 7", "enter 11" }, 11 },
        // The download page wants to be shown: the walk goes on page by page from the source.
        { "source with download",
          CentralWidget::SourceSelectPage,
          { 2 },
          true,
          { "enter 1", "leave 1", "enter 3", "enter 2", "leave 2", "enter 3" },
          3 },
        { "source without download",
          CentralWidget::SourceSelectPage,
          { 3 },
          true,
          { "enter 1", "leave 1", "enter 3", "enter 11" },
          11 },
        // Not a return to the summary: Next walks on to the USB page.
        { "output", CentralWidget::OutputSelectPage, {}, true, { "enter 9", "leave 9", "enter 10" }, 10 },
    };
    for (const JumpCase& row : cases) {
        SCOPED_TRACE(row.name);
        Wizard w;
        w.NextTo(CentralWidget::SummaryPage);
        for (int position : row.skipped)
            w.page(position)->shown = false;
        w.log.clear();
        w.wizard->jumpToScreen(w.page(row.target));
        if (row.target == CentralWidget::DriversPage) {
            // The Summary mark is no longer active; Custom is.
            EXPECT_EQ(w.States(), (QList<int> { 2, 2, 2, 1, 2, 0 }));
        }
        if (row.next)
            emit w.page(row.target)->next();
        else
            emit w.page(row.target)->previous();
        EXPECT_EQ(w.log, row.expected);
        EXPECT_EQ(w.wizard->currentPosition(), row.endsOn);
    }
}

TEST(WizardNavigation, JumpsFromAnotherPageOrToWelcomeDoNothing)
{
    Wizard w;
    w.NextTo(5);
    w.log.clear();
    w.wizard->jumpToScreen(w.page(2));
    EXPECT_TRUE(w.log.isEmpty());
    EXPECT_EQ(w.wizard->currentPosition(), 5);

    w.NextTo(CentralWidget::SummaryPage);
    w.log.clear();
    w.wizard->jumpToScreen(w.page(0));
    EXPECT_TRUE(w.log.isEmpty());
    EXPECT_EQ(w.wizard->currentPosition(), int(CentralWidget::SummaryPage));
}

TEST(WizardNavigation, WindowTitleNamesTheProducts)
{
    QCoreApplication::setApplicationName("Corvane Stavenholt");
    QCoreApplication::setApplicationVersion("1.2.8");
    struct Row {
        QByteArray package;
        const char* title;
    };
    const Row rows[] = {
        { ZipOf({ { "a/manifest.json", ManifestJson("Alpha", "amd64") } }), "Corvane Stavenholt 1.2.8 (Alpha)" },
        { ZipOf({ { "a/manifest.json", ManifestJson("Alpha", "amd64") },
                  { "b/manifest.json", ManifestJson("Beta", "arm64") } }),
          "Corvane Stavenholt 1.2.8 (Multiple Products)" },
        { ZipOf({ { "readme.txt", "no product" } }), "Corvane Stavenholt 1.2.8" },
    };
    for (const Row& row : rows) {
        Options options;
        options.ProductPackage = Package::fromBytes(row.package);
        EXPECT_EQ(Main::windowTitleFor(options), row.title);
    }
}

TEST(WizardNavigation, LongTitleIsElidedAt480Pixels)
{
    ApplyWizardLook();
    Header header;
    const QString title = QString("A very long page title ").repeated(8);
    header.setCurrent(title, 0, false);
    const QString shown = header.titleLabel()->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(header.titleLabel()->fontMetrics().horizontalAdvance(shown), 480);
    header.setCurrent("Short", 0, false);
    EXPECT_EQ(header.titleLabel()->text(), "Short");
}

TEST(WizardNavigation, CtrlDTogglesTheDebugLogWithAMessage)
{
    ApplyWizardLook();
    Wizard w;
    w.wizard->show();
    w.wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.wizard.get()));
    DialogAnswers answers(DialogAnswers::Accept);
    QTest::keyClick(w.wizard.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(w.wizard->debugLogging());
    w.wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.wizard.get()));
    QTest::keyClick(w.wizard.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(w.wizard->debugLogging());
    EXPECT_EQ(answers.seen,
              (QStringList { "Debug Messaging | Has been toggled ON", "Debug Messaging | Has been toggled OFF" }));
    qInstallMessageHandler(nullptr);
}
