// The cascade of the application style sheet, judged by the pixels the widgets paint.
#include "Gui/Utils/Initialization.h"
#include "Gui/Screens/GuiTestDecorator.h"
#include "Gui/Widgets/IconButton.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestScene.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Renders the widget through QWidget::grab, so the pixels don't depend on other windows covering
// it. Converting to RGB32 drops alpha, which lets Pixel's result compare equal to opaque colours
// such as QColor("#FFFFFF").
QImage Grab(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor Pixel(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

// The left-most column of pixels that differ from the field's white background.
int FirstInkColumn(const QImage& image)
{
    // Starting at column 4 and trimming three rows keeps the border out of the search, because a
    // border is dark enough to count as ink. The focus colour #0086F3 has a qGray of (0*11 +
    // 134*16 + 243*5) / 32 = 104, well under 160.
    for (int x = 4; x < image.width(); ++x) {
        for (int y = 3; y < image.height() - 3; ++y) {
            if (qGray(image.pixel(x, y)) < 160) {
                return x;
            }
        }
    }
    // No ink gives -1, so two blank fields would compare equal. Callers must also check that the
    // result is positive.
    return -1;
}

class StyleSheetTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body. The application style sheet must already be
    // installed, as the fixture does not load it.
    void SetUp() override { ASSERT_FALSE(qApp->styleSheet().isEmpty()); }
};

TEST_F(StyleSheetTest, LineEditErrorBorderAndTextStillUnderFocus)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit("Hello");
    auto* other = new QLineEdit;
    layout->addWidget(edit);
    layout->addWidget(other);
    window.resize(240, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // The second field takes the focus so that the first can be grabbed without it.
    other->setFocus();
    ASSERT_FALSE(edit->hasFocus());

    const QImage plain = Grab(edit);
    EXPECT_EQ(Pixel(plain, 0, plain.height() / 2), QColor("#D0CECE"));

    Gui::Utils::SetStyleProperty(edit, "error", true);
    const QImage error = Grab(edit);
    EXPECT_EQ(Pixel(error, 0, error.height() / 2), QColor("#E60006"));
    // White at column 1 shows that the error border is one pixel wide, while the focus border
    // below covers columns 0 and 1.
    EXPECT_EQ(Pixel(error, 1, error.height() / 2), QColor("#FFFFFF"));

    // The error property stays set, so the blue pixels below also prove that the focus rule wins
    // over the error rule.
    edit->setFocus(Qt::OtherFocusReason);
    // A selection would paint a highlight behind the text, which FirstInkColumn could take for
    // ink.
    edit->deselect();
    ASSERT_TRUE(edit->hasFocus());
    const QImage focused = Grab(edit);
    EXPECT_EQ(Pixel(focused, 0, focused.height() / 2), QColor("#0086F3"));
    EXPECT_EQ(Pixel(focused, 1, focused.height() / 2), QColor("#0086F3"));
    if (qEnvironmentVariableIsSet("QM_KEEP_GRABS")) {
        error.save(qEnvironmentVariable("QM_KEEP_GRABS") + "/error.png");
        focused.save(qEnvironmentVariable("QM_KEEP_GRABS") + "/focused.png");
    }
    // The focus border is a pixel wider, yet the text must start in the same column, or it would
    // jump whenever the field gains focus.
    EXPECT_EQ(FirstInkColumn(focused), FirstInkColumn(error));
    EXPECT_GT(FirstInkColumn(error), 0);
}

TEST_F(StyleSheetTest, ProgressChunkFollowsState)
{
    QProgressBar bar;
    bar.setRange(0, 100);
    // A full bar of 200 px puts the sampled x of 100 inside the chunk; a value of 40 would end it
    // near 80. The text is hidden because it could cover that central pixel.
    bar.setValue(100);
    bar.setTextVisible(false);
    bar.resize(200, 20);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_EQ(Pixel(Grab(&bar), 100, 10), QColor("#0D1BB5"));
    Gui::Utils::SetStyleProperty(&bar, "state", "success");
    EXPECT_EQ(Pixel(Grab(&bar), 100, 10), QColor("#00A525"));
    Gui::Utils::SetStyleProperty(&bar, "state", "error");
    EXPECT_EQ(Pixel(Grab(&bar), 100, 10), QColor("#E60006"));
}

TEST_F(StyleSheetTest, PlainButtonIsBlueIconButtonTransparent)
{
    QWidget window;
    // The id selector keeps this colour off the child buttons, so it appears at a button's
    // position only where the button paints nothing.
    window.setStyleSheet("QWidget#host { background-color: #123456; }");
    window.setObjectName("host");
    window.setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(&window);
    QPushButton* plain = Gui::Utils::CreatePushButton("Plain", "");
    auto* icon = new IconButton("no-such-picture.svg", false);
    icon->setFixedSize(40, 30);
    layout->addWidget(plain);
    layout->addWidget(icon);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QImage image = Grab(&window);
    // Eight pixels in from the left at mid-height lies past the border and clear of the centred
    // label. The geometry is relative to the window, as is the grabbed image.
    const QPoint plainInside = plain->geometry().topLeft() + QPoint(8, plain->height() / 2);
    EXPECT_EQ(Pixel(image, plainInside.x(), plainInside.y()), QColor("#0D1BB5"));
    const QPoint iconInside = icon->geometry().center();
    EXPECT_EQ(Pixel(image, iconInside.x(), iconInside.y()), QColor("#123456"));
}

TEST_F(StyleSheetTest, CheckBoxWithoutTextHoldsNoRoomForOne)
{
    QCheckBox* bare = Gui::Utils::CreateCheckBox("", "");
    QCheckBox* labelled = Gui::Utils::CreateCheckBox("", "");
    // Setting an invalid QVariant removes the dynamic property, leaving it as the only difference
    // between the two boxes. Repolish is needed because a property change alone does not
    // re-evaluate the style rules.
    labelled->setProperty("noText", QVariant());
    Gui::Utils::Repolish(labelled);
    EXPECT_LT(bare->sizeHint().width(), labelled->sizeHint().width());
    // Neither box has been given a parent here, so the test deletes them itself.
    delete bare;
    delete labelled;
}

// A host with the eraser's widgets and nothing else.
class SceneHost : public Gui::GuiTestDecorator {
public:
    void showScene(QWidget*) override {}
    void testNotesAdded(int, const QString&, const QString&) override {}
    void testDetailAdded(int, const QMap<QString, QString>&) override {}
    void showTestResult(int, zkq::vormish::ITest::TestResult) override {}
    void testStarted(int) override {}
    void testCreationFailed(int) override {}
    void onTestFinished(int) override {}
};

// The scene's buttons are widgets, not frames: their rules must select them by name
// alone, or Pass and Fail stay the plain blue buttons and Skip a filled one.
TEST_F(StyleSheetTest, TestSceneButtonsTakeTheirOwnLook)
{
    // Declared before the scene, the host is destroyed after it and outlives the pointer the scene
    // was given.
    SceneHost host;
    zkq::vormish::TestScene scene(&host);
    scene.setObjectName("host");
    scene.setStyleSheet("QWidget#host { background-color: #123456; }");
    scene.setAttribute(Qt::WA_StyledBackground);
    scene.setButtons(7);
    scene.resize(800, 400);
    scene.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene));

    const QImage image = Grab(&scene);
    for (zkq::vormish::TestActionButton* button : { scene.passButton(), scene.failButton() }) {
        // The push button is nested inside the action button, so its points are mapped to scene
        // coordinates before the image is read.
        QPushButton* push = button->button();
        // Inside the 10 px side margins; the border is blue, or violet on the button with focus.
        const QPoint inside = push->mapTo(&scene, QPoint(14, push->height() / 2));
        EXPECT_EQ(Pixel(image, inside.x(), inside.y()), QColor("#FFFFFF")) << push->text().toStdString();
        const QPoint border = push->mapTo(&scene, QPoint(push->width() / 2, 0));
        const QColor edge = Pixel(image, border.x(), border.y());
        EXPECT_TRUE(edge == QColor("#0D1BB5") || edge == QColor("#BB86FC"))
            << push->text().toStdString() << " " << edge.name().toStdString();
    }
    QPushButton* skip = scene.skipButton()->button();
    const QPoint inside = skip->mapTo(&scene, QPoint(2, skip->height() / 2));
    EXPECT_EQ(Pixel(image, inside.x(), inside.y()), QColor("#123456"));
}

} // namespace
