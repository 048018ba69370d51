#include "builder/ui/Button.h"

#include "WizardLook.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QColor FocusFrame("#BB86FC");

TEST(Button, FocusFrameOnlyForTheKeyboard)
{
    ApplyWizardLook();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new Button(QStringLiteral("First"));
    auto* second = new Button(QStringLiteral("Second"));
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(first->focusPolicy(), Qt::TabFocus);

    struct Case {
        const char* name;
        Qt::FocusReason reason;
        bool frame;
    };
    const Case cases[] = {
        { "tab", Qt::TabFocusReason, true },
        { "backtab", Qt::BacktabFocusReason, true },
        { "click", Qt::MouseFocusReason, false },
        { "other", Qt::OtherFocusReason, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        first->setFocus(Qt::TabFocusReason);
        second->setFocus(c.reason);
        ASSERT_TRUE(second->hasFocus());
        const int framed = CountColour(second->grab().toImage(), FocusFrame);
        if (c.frame) {
            EXPECT_GT(framed, 2 * second->width());
        } else {
            EXPECT_EQ(framed, 0);
        }
        // The first button lost the focus and with it any frame.
        EXPECT_EQ(CountColour(first->grab().toImage(), FocusFrame), 0);
    }
}

} // namespace
