#include "RecordingHost.h"

#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QRegularExpression>
#include <QSvgWidget>
#include <gtest/gtest.h>

using namespace zkq::vormish;

namespace {

TEST(TestActionButtonTest, ShortcutFromMnemonicOrGivenSequence)
{
    struct Case {
        const char* text;
        QKeySequence given;
        const char* shortcut; // also the label's text; empty: neither
    };
    const Case cases[] = {
        { "&Pass", {}, "Ctrl+Shift+P" },
        { "&retry", {}, "Ctrl+Shift+R" },
        { "Re&cord", {}, "Ctrl+Shift+C" },
        { "Plain", {}, "" },
        { "End&", {}, "" },
        { "Skip", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return), "Ctrl+Shift+Return" },
        { "&Start", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space), "Ctrl+Shift+Space" },
    };
    RecordingHost host;
    for (const Case& c : cases) {
        TestActionButton button(nullptr, c.text, &host, c.given);
        EXPECT_EQ(button.shortcut().toString(QKeySequence::PortableText), c.shortcut) << c.text;
        if (*c.shortcut) {
            ASSERT_NE(button.shortcutLabel(), nullptr) << c.text;
            EXPECT_EQ(button.shortcutLabel()->text(), c.shortcut) << c.text;
            EXPECT_EQ(button.shortcutLabel()->objectName(), "testShortcutLabel");
            // The label stands above the button.
            EXPECT_EQ(button.layout()->itemAt(0)->widget(), button.shortcutLabel()) << c.text;
            EXPECT_EQ(button.layout()->itemAt(1)->widget(), button.button()) << c.text;
        } else {
            EXPECT_EQ(button.shortcutLabel(), nullptr) << c.text;
            EXPECT_EQ(button.layout()->count(), 1) << c.text;
        }
        EXPECT_EQ(button.button()->text(), c.text);
        EXPECT_TRUE(button.button()->toolTip().isEmpty());
    }
}

TEST(TestActionButtonTest, NewTextKeepsTheShortcutAndClicksAreForwarded)
{
    RecordingHost host;
    TestActionButton button(nullptr, "&Pass", &host);
    QSignalSpy clicked(&button, &TestActionButton::clicked);
    button.setText("&Fail");
    EXPECT_EQ(button.button()->text(), "&Fail");
    EXPECT_EQ(button.shortcut().toString(QKeySequence::PortableText), "Ctrl+Shift+P");
    EXPECT_EQ(button.shortcutLabel()->text(), "Ctrl+Shift+P");
    button.button()->click();
    EXPECT_EQ(clicked.count(), 1);
}

TEST(TestSceneTest, TreeNamesAndButtons)
{
    RecordingHost host;
    TestScene scene(&host);
    EXPECT_EQ(scene.objectName(), "testScene");
    EXPECT_EQ(scene.parent(), nullptr);
    EXPECT_FALSE(scene.isVisible());
    for (const char* name : { "testInstructions", "sceneContainer", "actionButtonRow", "skipButtonRow" })
        EXPECT_NE(scene.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(scene.passButton()->objectName(), "passTest");
    EXPECT_EQ(scene.failButton()->objectName(), "failTest");
    EXPECT_EQ(scene.skipButton()->objectName(), "skipTest");
    EXPECT_EQ(scene.passButton()->shortcut().toString(), "Ctrl+Shift+P");
    EXPECT_EQ(scene.failButton()->shortcut().toString(), "Ctrl+Shift+F");
    EXPECT_EQ(scene.skipButton()->shortcut().toString(), "Ctrl+Shift+Return");

    QSignalSpy pass(&scene, &TestScene::passClicked);
    QSignalSpy fail(&scene, &TestScene::failClicked);
    QSignalSpy skip(&scene, &TestScene::skipClicked);
    scene.skipButton()->button()->click();
    scene.passButton()->button()->click();
    EXPECT_EQ(pass.count(), 1);
    EXPECT_EQ(fail.count(), 0);
    EXPECT_EQ(skip.count(), 1);
}

TEST(TestSceneTest, VisibleButtonsFollowTheBits)
{
    RecordingHost host;
    TestScene scene(&host);
    auto* own = new TestActionButton(nullptr, "&Retry", &host, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
    scene.addActionButton(own);
    struct Case {
        int bits;
        QList<TestActionButton*> visible;
    };
    const QList<Case> cases = {
        { 4, { scene.skipButton(), own } },
        { 6, { scene.skipButton(), scene.failButton(), own } },
        { 3, { scene.failButton(), scene.passButton(), own } },
        { 7, { scene.skipButton(), scene.failButton(), scene.passButton(), own } },
        { 0, { own } },
    };
    for (const Case& c : cases) {
        scene.setButtons(c.bits);
        EXPECT_EQ(scene.visibleActionButtons(), c.visible) << c.bits;
    }
    EXPECT_GE(scene.findChild<QWidget*>("actionButtonRow")->minimumHeight(), own->sizeHint().height());
}

TEST(TestSceneTest, InstructionsWidthFollowsTheScene)
{
    struct Case {
        int sceneWidth;
        int labelWidth;
    };
    const Case cases[] = { { 500, 400 }, { 666, 400 }, { 667, 400 }, { 668, 400 }, { 1000, 600 }, { 1501, 900 } };
    RecordingHost host;
    TestScene scene(&host);
    scene.setInstructions("Standby while the CPU is put under stress...");
    for (const Case& c : cases) {
        scene.resize(c.sceneWidth, 600);
        scene.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(scene.instructionsLabel()->width(), c.labelWidth) << c.sceneWidth;
        EXPECT_EQ(scene.instructionsLabel()->minimumWidth(), c.labelWidth) << c.sceneWidth;
    }
}

TEST(TestSceneTest, InstructionsHeightIsTwiceTheirLines)
{
    RecordingHost host;
    TestScene scene(&host);
    scene.resize(500, 600);
    scene.setInstructions(QString());
    EXPECT_EQ(scene.instructionsLabel()->minimumHeight(), TestScene::EmptyInstructionsHeight);
    const QString text = "One short line";
    scene.setInstructions(text);
    const int line = QFontMetrics(scene.instructionsLabel()->font()).boundingRect(text).height();
    EXPECT_EQ(scene.instructionsLabel()->minimumHeight(), 2 * line);
    scene.setInstructions(QString(60, 'w').replace(QRegularExpression("(w{5})"), "\\1 ").repeated(4));
    EXPECT_GT(scene.instructionsLabel()->minimumHeight(), 2 * line);
    EXPECT_EQ(scene.instructionsLabel()->minimumHeight() % (2 * line), 0);
}

TEST(TestSceneTest, SecondImageReusesThePicture)
{
    TestIcons::registerResources();
    RecordingHost host;
    TestScene scene(&host);
    scene.setImageVisible(false);
    EXPECT_EQ(scene.image(), nullptr);
    scene.setImage(TestIcons::Processor);
    QSvgWidget* picture = scene.image();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->renderer()->isValid());
    const QSize first = picture->renderer()->defaultSize();
    scene.setImage(TestIcons::Ethernet);
    EXPECT_EQ(scene.image(), picture);
    EXPECT_EQ(scene.findChildren<QSvgWidget*>().size(), 1);
    EXPECT_TRUE(picture->renderer()->isValid());
    EXPECT_EQ(picture->renderer()->aspectRatioMode(), Qt::KeepAspectRatio);
    EXPECT_EQ(first, picture->renderer()->defaultSize()); // both pictures are drawn on one grid
    scene.setImageVisible(false);
    EXPECT_TRUE(picture->isHidden());
}

} // namespace
