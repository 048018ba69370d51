/*
 * Checks the helpers that build widgets and layouts, clear layouts, set style properties, measure
 * the screen, choose the UI scaling and load built-in resources. Most tests are small tables or
 * direct calls, with unique_ptr owning what a factory returns without a parent. The scaling tests
 * first try the pure choice and then its effect on environment variables, which a fixture clears
 * because they belong to the whole process. The last test gathers picture names from the style
 * sheet and the sources and decodes each one.
 */
#include "Gui/Utils/Initialization.h"

#include "Gui/Widgets/ScrollArea.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Gui::Utils;

namespace {

// One row of the factory table. The widget is made by a function so that it comes into being
// inside the loop, under an owner, and not while the table is built.
struct FactoryCase {
    const char* name;
    std::function<QWidget*()> make;
    Qt::FocusPolicy focus;
    const char* objectName;
};

TEST(InitializationTest, FactoriesGiveFocusAndObjectNames)
{
    // Each lambda returns its own widget type, which std::function converts to QWidget*. The
    // paragraph header is compared with a bare QLabel, meaning that its factory leaves the default
    // focus policy alone, whereas the other rows state a fixed policy.
    const std::vector<FactoryCase> cases {
        { "check box",
          [] {
              return CreateCheckBox("Text", "Tip");
          },
          Qt::TabFocus, "" },
        { "combo box",
          [] {
              return CreateComboBox("Choose");
          },
          Qt::TabFocus, "" },
        { "header",
          [] {
              return CreateHeader("Title");
          },
          Qt::NoFocus, "Header" },
        { "sub-header",
          [] {
              return CreateSubHeader("Title", true);
          },
          Qt::NoFocus, "SubHeader" },
        { "paragraph header",
          [] {
              return CreateParagraphHeader("Title");
          },
          QLabel().focusPolicy(), "ParagraphHeader" },
        { "horizontal line",
          [] {
              return CreateHorizontalLine();
          },
          Qt::NoFocus, "" },
        { "vertical line",
          [] {
              return CreateVerticalLine();
          },
          Qt::NoFocus, "" },
        { "push button",
          [] {
              return CreatePushButton("Go", "Tip");
          },
          Qt::TabFocus, "" },
        { "secondary button",
          [] {
              return CreateSecondaryButton("Go", "");
          },
          Qt::TabFocus, "Secondary" },
        { "radio button",
          [] {
              return CreateRadioButton("One", "");
          },
          Qt::TabFocus, "" },
        { "tool button",
          [] {
              return CreateToolButton("Link", "");
          },
          Qt::TabFocus, "" },
        { "slider",
          [] {
              return CreateSlider();
          },
          Qt::TabFocus, "" },
    };
    for (const FactoryCase& c : cases) {
        // The factories are called without a parent, so the test has to delete the widget.
        std::unique_ptr<QWidget> widget(c.make());
        EXPECT_EQ(widget->focusPolicy(), c.focus) << c.name;
        EXPECT_EQ(widget->objectName(), QString(c.objectName)) << c.name;
    }
}

TEST(InitializationTest, ToolTipsOnlyWhenGiven)
{
    std::unique_ptr<QPushButton> with(CreatePushButton("Go", "Starts it"));
    std::unique_ptr<QPushButton> without(CreatePushButton("Go", ""));
    std::unique_ptr<QToolButton> tool(CreateToolButton("Link", "Opens it"));
    EXPECT_EQ(with->toolTip(), "Starts it");
    EXPECT_TRUE(without->toolTip().isEmpty());
    EXPECT_EQ(tool->text(), "Link");
    EXPECT_EQ(tool->toolTip(), "Opens it");
    std::unique_ptr<QComboBox> combo(CreateComboBox("Choose"));
    EXPECT_EQ(combo->placeholderText(), "Choose");
}

TEST(InitializationTest, CheckBoxWithoutTextAloneCarriesNoText)
{
    std::unique_ptr<QCheckBox> bare(CreateCheckBox("", ""));
    std::unique_ptr<QCheckBox> labelled(CreateCheckBox("Verify", ""));
    EXPECT_EQ(bare->property("noText"), QVariant(true));
    // Reading a dynamic property that was not set gives an invalid QVariant. The check therefore
    // demands that the property is absent, not merely false.
    EXPECT_FALSE(labelled->property("noText").isValid());
}

TEST(InitializationTest, SubHeaderSeparatorOnlyWhenAsked)
{
    std::unique_ptr<QLabel> with(CreateSubHeader("A", true));
    std::unique_ptr<QLabel> without(CreateSubHeader("A", false));
    EXPECT_EQ(with->property("separator"), QVariant(true));
    EXPECT_FALSE(without->property("separator").isValid());
}

TEST(InitializationTest, LineLimits)
{
    struct Case {
        int minimum, maximum;
        int expectMin, expectMax;
    };
    // A maximum below the minimum is ignored: 100 and 50 give a minimum of 100 and Qt's unlimited
    // maximum. Zero as maximum also means no limit, and a minimum of -1 becomes 0. The pair 20 and
    // 80 is in order and is applied as given.
    const Case cases[] = {
        { 100, 50, 100, QWIDGETSIZE_MAX },
        { 0, 0, 0, QWIDGETSIZE_MAX },
        { -1, -1, 0, QWIDGETSIZE_MAX },
        { 20, 80, 20, 80 },
    };
    for (const Case& c : cases) {
        // The same limits act on the width of a horizontal line and on the height of a vertical
        // one.
        std::unique_ptr<QFrame> horizontal(CreateHorizontalLine(c.minimum, c.maximum));
        std::unique_ptr<QFrame> vertical(CreateVerticalLine(c.minimum, c.maximum));
        EXPECT_EQ(horizontal->frameShape(), QFrame::HLine);
        EXPECT_EQ(vertical->frameShape(), QFrame::VLine);
        EXPECT_EQ(horizontal->minimumWidth(), c.expectMin) << c.minimum << "," << c.maximum;
        EXPECT_EQ(horizontal->maximumWidth(), c.expectMax) << c.minimum << "," << c.maximum;
        EXPECT_EQ(vertical->minimumHeight(), c.expectMin) << c.minimum << "," << c.maximum;
        EXPECT_EQ(vertical->maximumHeight(), c.expectMax) << c.minimum << "," << c.maximum;
    }
}

TEST(InitializationTest, LayoutMarginsAndSpacing)
{
    QWidget parent;
    // Given a parent, the layout is installed on it and owned by it, so it is held as a plain
    // pointer. The two layouts below have no parent and need an owner here.
    QHBoxLayout* plain = CreateHBoxLayout(&parent);
    EXPECT_EQ(parent.layout(), plain);
    EXPECT_EQ(plain->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(plain->spacing(), 10);

    std::unique_ptr<QHBoxLayout> indented(CreateIndentedHBoxLayout());
    EXPECT_EQ(indented->contentsMargins(), QMargins(26, 0, 0, 0));
    EXPECT_EQ(indented->spacing(), 10);

    std::unique_ptr<QVBoxLayout> vertical(CreateVBoxLayout());
    EXPECT_EQ(vertical->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(vertical->spacing(), 10);
}

TEST(InitializationTest, ScrollAreaHoldsItsWidget)
{
    // The scroll area takes ownership of its widget, so content is deleted along with the area.
    auto* content = new QWidget;
    std::unique_ptr<ScrollArea> area(CreateScrollArea(content, true));
    EXPECT_EQ(area->widget(), content);
    EXPECT_TRUE(area->widgetResizable());
    EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(area->contentsMargins(), QMargins(0, 0, 0, 0));
}

TEST(InitializationTest, ClearLayoutDeletesNestedLayoutAtOnceAndWidgetsLater)
{
    QWidget parent;
    auto* outer = new QVBoxLayout(&parent);
    auto* inner = new QHBoxLayout;
    // The outer layout is already installed on parent, so the labels added to the inner one become
    // children of parent. Clearing the layout has to delete them itself, since removing an item
    // from a layout leaves its widget alive.
    outer->addLayout(inner);
    // A stretch is neither a widget nor a layout; the count of zero below covers its removal as
    // well.
    outer->addStretch();
    QPointer<QLabel> first = new QLabel("one");
    QPointer<QLabel> second = new QLabel("two");
    inner->addWidget(first);
    inner->addWidget(second);
    // A QPointer turns null when its object is destroyed, which lets the test tell immediate
    // deletion from deferred deletion.
    QPointer<QLayout> innerGuard = inner;

    ClearLayout(outer);
    EXPECT_EQ(outer->count(), 0);
    EXPECT_TRUE(innerGuard.isNull());
    EXPECT_FALSE(first.isNull());
    EXPECT_FALSE(second.isNull());

    // Deferred deletions wait for an event loop, and none runs here, so they are delivered by
    // hand. The labels must still exist before this line and be gone after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());

    // A null layout is accepted, and the test passes if the call simply returns.
    ClearLayout(nullptr);
}

TEST(InitializationTest, NullWidgetsAreIgnored)
{
    // Both calls must return without touching the null pointer; reading from null gives an invalid
    // QVariant.
    SetStyleProperty(nullptr, "error", true);
    Repolish(nullptr);
    EXPECT_FALSE(GetStyleProperty(nullptr, "error").isValid());

    QLabel label;
    SetStyleProperty(&label, "error", true);
    EXPECT_EQ(GetStyleProperty(&label, "error"), QVariant(true));
}

TEST(InitializationTest, ScreenSizeTakesAWindowOnlyWhenLargerBothWays)
{
    struct Case {
        QSize first, second, expected;
    };
    // In the first two rows each window is larger in one direction: 1024 exceeds 800, but 500 is
    // less than 600. The size of the first window then stands. In the third row 1024x768 exceeds
    // 800x600 both ways and replaces it.
    const Case cases[] = {
        { { 800, 600 }, { 1024, 500 }, { 800, 600 } },
        { { 1024, 500 }, { 800, 600 }, { 1024, 500 } },
        { { 800, 600 }, { 1024, 768 }, { 1024, 768 } },
    };
    for (const Case& c : cases) {
        // Both windows live for one pass of the loop, so the next case does not measure those of
        // the last.
        QWidget a;
        a.resize(c.first);
        a.show();
        QWidget b;
        b.resize(c.second);
        b.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
        EXPECT_EQ(GetScreenSize(), c.expected) << c.first.width() << "x" << c.first.height();
    }
}

TEST(InitializationTest, ScreenSizeWithoutWindowsIsInvalid)
{
    // This holds while no window is left over from another test. A width and height of -1 is also
    // what a default QSize has.
    EXPECT_EQ(GetScreenSize(), QSize(-1, -1));
}

TEST(InitializationTest, ScalingTable)
{
    struct Case {
        const char* name;
        std::optional<double> option;
        std::optional<ScreenMetrics> screen;
        ScalingEnvironment expected;
    };
    // Without an option, a factor of 2.00 needs more than 96 dpi and a screen larger than
    // 1920x1080 both ways: 2560x1440 at 120 dpi passes, exactly 96 dpi does not, and 1920x1200
    // fails on its width. An option above zero is used as it is, with two decimals. Zero or a
    // negative option selects Qt's automatic scaling even on the dense large screen that would
    // otherwise get 2.00.
    const Case cases[] = {
        { "dense large screen", std::nullopt, ScreenMetrics { 120, 2560, 1440 }, { "QT_SCALE_FACTOR", "2.00" } },
        { "full HD", std::nullopt, ScreenMetrics { 120, 1920, 1080 }, { "QT_AUTO_SCREEN_SCALE_FACTOR", "1" } },
        { "exactly 96 dpi", std::nullopt, ScreenMetrics { 96, 2560, 1440 }, { "QT_AUTO_SCREEN_SCALE_FACTOR", "1" } },
        { "taller only", std::nullopt, ScreenMetrics { 120, 1920, 1200 }, { "QT_AUTO_SCREEN_SCALE_FACTOR", "1" } },
        { "no screen", std::nullopt, std::nullopt, { "QT_AUTO_SCREEN_SCALE_FACTOR", "1" } },
        { "option 1.25", 1.25, ScreenMetrics { 96, 800, 600 }, { "QT_SCALE_FACTOR", "1.25" } },
        { "option 0", 0.0, ScreenMetrics { 120, 2560, 1440 }, { "QT_AUTO_SCREEN_SCALE_FACTOR", "1" } },
        { "negative option", -1.0, ScreenMetrics { 120, 2560, 1440 }, { "QT_AUTO_SCREEN_SCALE_FACTOR", "1" } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseScaling(c.option, c.screen), c.expected) << c.name;
    }
}

// Clears both variables before a test, so that none inherits a scaling, and again afterwards, so
// that none is passed on.
class ScalingEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("QT_SCALE_FACTOR");
        qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    }
    void TearDown() override { SetUp(); }
};

TEST_F(ScalingEnvironmentTest, OptionSkipsDetection)
{
    Options options;
    // boost::any keeps the exact type put into it, so 0.0 stores a double where 0 would store an
    // int.
    options.StoreValue(Common::OptionNames::UiScalingFactor, Options::Value(boost::any(0.0), false));
    int reads = 0;
    ConfigureUiScaling(options, [&] {
        ++reads;
        return std::optional<ScreenMetrics>(ScreenMetrics { 120, 2560, 1440 });
    });
    // An option that is present counts even when it is zero: the screen is not read, although the
    // metrics offered here would lead to 2.00.
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(qgetenv("QT_AUTO_SCREEN_SCALE_FACTOR"), "1");
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_SCALE_FACTOR"));

    // Nothing is cleared between the two calls, so the automatic variable may still be set from
    // the first one, and just the explicit factor is checked below.
    options.StoreValue(Common::OptionNames::UiScalingFactor, Options::Value(boost::any(1.25), false));
    ConfigureUiScaling(options, [&] {
        ++reads;
        return std::optional<ScreenMetrics>();
    });
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "1.25");
}

TEST_F(ScalingEnvironmentTest, NoOptionDetects)
{
    Options options;
    int reads = 0;
    ConfigureUiScaling(options, [&] {
        ++reads;
        return std::optional<ScreenMetrics>(ScreenMetrics { 120, 2560, 1440 });
    });
    // With no option stored the screen is read, and exactly once.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "2.00");
}

TEST(InitializationTest, ResourcesLoad)
{
    EXPECT_FALSE(LoadStyleSheet("style").isEmpty());
    EXPECT_TRUE(LoadStyleSheet("no-such-sheet").isEmpty());
    // No font file is built in; a name outside the resources is refused silently.
    EXPECT_FALSE(LoadFont("Lato-Regular.ttf"));
    EXPECT_FALSE(LoadFont("missing.ttf"));
    EXPECT_FALSE(GetSquarePixmap("icon-quillmere.png", 64).isNull());
    // The exact size is asked for, so the icon must fill the requested 46x46.
    EXPECT_EQ(GetPixmap("icon-info.svg", QSize(46, 46)).size(), QSize(46, 46));
    EXPECT_TRUE(GetSquarePixmap("no-such-picture.svg", 20).isNull());
}

// Every picture that the sheet or the code names is in the resources, under both forms
// of the path that the code uses.
TEST(InitializationTest, EveryNamedPictureLoads)
{
    QStringList names;
    // The lookbehind keeps pieces of composed names out. In "%1-blue.svg" the b follows a hyphen
    // and the later letters follow a word character, so nothing matches, while "icon-info.svg" is
    // captured whole.
    const QRegularExpression named(R"((?<![%\w-])([A-Za-z][A-Za-z0-9_-]*\.(?:svg|png)))");
    auto collect = [&](const QString& text) {
        for (const QRegularExpressionMatch& m : named.globalMatch(text)) {
            names << m.captured(1);
        }
    };
    collect(LoadStyleSheet("style"));
    // The sources are read while the test runs, so the source tree must still be at the path
    // compiled in.
    QDirIterator sources(QM_SOURCE_DIR "/Gui", { "*.cpp", "*.h" }, QDir::Files, QDirIterator::Subdirectories);
    while (sources.hasNext()) {
        QFile file(sources.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        collect(QString::fromUtf8(file.readAll()));
    }
    // Added by hand, so these two are checked whether or not the scan meets their full names.
    names << "checkmark-blue.svg"
          << "checkmark-white.svg";
    names.removeDuplicates();
    // ResourcesLoad expects this name to be absent, so it is taken out in case the scan found it.
    names.removeAll("no-such-picture.svg");
    // Guards against an empty success: if the scan found next to nothing, the loop below would
    // pass without checking much. At least 16 names are required.
    ASSERT_GT(names.size(), 15);
    for (const QString& name : names) {
        for (const QString& prefix : { QString(":Images/"), QString(":/Images/") }) {
            // The picture is decoded and not just looked up, so a file that is present but
            // unreadable fails too.
            QImageReader reader(prefix + name);
            EXPECT_FALSE(reader.read().isNull()) << (prefix + name).toStdString();
        }
    }
}

} // namespace
