#include "Gui/Dialogs/ModalDialog.h"

#include "Gui/Widgets/IconButton.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class Probe : public ModalDialog {
public:
    using ModalDialog::ModalDialog;
    QWidget* PanelWidget() const { return Panel(); }
    IconButton* Close() const { return closeButton_; }
};

TEST(ModalDialogTest, CoversTheFirstWindowUnlessALaterOneIsLargerBothWays)
{
    struct Case {
        QSize first, second;
        bool coversSecond;
    };
    const Case cases[] = {
        { { 800, 600 }, { 1000, 500 }, false },
        { { 800, 600 }, { 900, 700 }, true },
    };
    for (const Case& c : cases) {
        QWidget a;
        a.setGeometry(QRect(QPoint(10, 20), c.first));
        a.show();
        QWidget b;
        b.setGeometry(QRect(QPoint(30, 40), c.second));
        b.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
        Probe dialog(&a);
        const QWidget& covered = c.coversSecond ? b : a;
        EXPECT_EQ(dialog.size(), covered.size());
        EXPECT_EQ(dialog.pos(), covered.geometry().topLeft());
        EXPECT_EQ(dialog.PanelWidget()->maximumSize(), covered.size() - QSize(200, 100));
        EXPECT_EQ(dialog.PanelWidget()->objectName(), "ModalWidget");
        EXPECT_EQ(dialog.PanelWidget()->focusPolicy(), Qt::NoFocus);
    }
}

TEST(ModalDialogTest, HeaderCloseButtonRejects)
{
    QWidget window;
    window.resize(1024, 768);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Probe dialog(&window);
    dialog.AddHeader("Settings");
    ASSERT_NE(dialog.Close(), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>("DialogHeader")->text(), "Settings");
    dialog.SetTitle("Other");
    EXPECT_EQ(dialog.findChild<QLabel*>("DialogHeader")->text(), "Other");
    QTimer::singleShot(0, &dialog, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.Close(), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST(ModalDialogTest, SetTitleWithoutHeaderDoesNothing)
{
    Probe dialog;
    dialog.SetTitle("Nothing");
    EXPECT_EQ(dialog.findChild<QLabel*>("DialogHeader"), nullptr);
}

} // namespace
