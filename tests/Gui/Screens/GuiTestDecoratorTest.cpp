#include "Gui/Screens/GuiTestDecorator.h"
#include "Gui/Widgets/ScrollArea.h"
#include "HardwareTests/src/gui/TestActionButton.h"

#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>

#include <memory>

#include <gtest/gtest.h>

namespace {

// A host with the eraser's widgets and nothing else.
class WidgetsOnlyHost : public Gui::GuiTestDecorator {
public:
    void showScene(QWidget*) override {}
    void testNotesAdded(int, const QString&, const QString&) override {}
    void testDetailAdded(int, const QMap<QString, QString>&) override {}
    void showTestResult(int, zkq::vormish::ITest::TestResult) override {}
    void testStarted(int) override {}
    void testCreationFailed(int) override {}
    void onTestFinished(int) override {}
};

// The tests' widgets are the eraser's own: reached by tab only, a tooltip or placeholder
// only when one is given, the eraser's scroll area.
TEST(GuiTestDecoratorTest, TestWidgetsAreTheErasersOwn)
{
    WidgetsOnlyHost host;
    QWidget parent;
    QPushButton* button = host.createPushButton("&Pass", "", &parent);
    EXPECT_EQ(button->parent(), &parent);
    EXPECT_EQ(button->text(), "&Pass");
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(button->toolTip().isEmpty());
    std::unique_ptr<QPushButton> tipped(host.createPushButton("Go", "Starts", nullptr));
    EXPECT_EQ(tipped->toolTip(), "Starts");

    QComboBox* combo = host.createComboBox("Choose", &parent);
    EXPECT_EQ(combo->parent(), &parent);
    EXPECT_EQ(combo->placeholderText(), "Choose");
    EXPECT_EQ(combo->focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(host.createComboBox("", &parent)->placeholderText().isEmpty());

    QScrollArea* area = host.createScrollArea(&parent);
    EXPECT_NE(dynamic_cast<ScrollArea*>(area), nullptr);
    EXPECT_EQ(area->parent(), &parent);
    EXPECT_EQ(area->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(area->contentsMargins(), QMargins());

    // The scene's buttons come through the same host.
    zkq::vormish::TestActionButton skip(nullptr, "Skip", &host, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    EXPECT_EQ(skip.button()->focusPolicy(), Qt::TabFocus);
}

} // namespace
