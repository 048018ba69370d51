/*
 * Checks the dialog that lists build exceptions, from its title count down to its rows and scroll
 * bars. Each ErrorStatus becomes one label inside a scroll area, found by the object name
 * "Bordered", and the label text is compared with the status's own message. A main window is shown
 * first as the parent, since the visibility and size checks need a real layout.
 */
#include "builder/ui/ExceptionsDialog.h"

#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

QList<QLabel*> RowLabels(const QScrollArea& area)
{
    // Searches only inside the scrolled widget, at any depth, so the header and message labels of
    // the dialog are not counted as rows.
    return area.widget()->findChildren<QLabel*>();
}

TEST(ExceptionsDialog, OneRowPerExceptionWithSeparatorsBetween)
{
    QMainWindow window;
    window.resize(960, 760);
    window.show();
    const QList<ErrorStatus> exceptions
        = { ErrorStatus(43, "C:\\mount\\a.dll"), ErrorStatus(11, "D:\\b.inf"), ErrorStatus(16, "E:\\c.sys") };
    ExceptionsDialog dialog(exceptions, &window);
    dialog.show();
    EXPECT_EQ(dialog.title(), "Build Exceptions (3)");
    auto* area = dialog.findChild<QScrollArea*>("Bordered");
    ASSERT_TRUE(area);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QList<QLabel*> labels = RowLabels(*area);
    ASSERT_EQ(labels.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(labels[i]->text(), exceptions[i].message(true));
    EXPECT_TRUE(labels[0]->text().endsWith(": C:\\mount\\a.dll"));
    // QLabel derives from QFrame, so this list holds the three row labels too. Counting only the
    // HLine shape leaves the separators: three rows have two gaps.
    const QList<QFrame*> lines = area->widget()->findChildren<QFrame*>();
    int separators = 0;
    for (QFrame* frame : lines)
        separators += frame->frameShape() == QFrame::HLine;
    EXPECT_EQ(separators, 2);
    // The message label gives way to the list.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!labels.contains(label) && label->objectName() != "ModalHeader") {
            EXPECT_FALSE(label->isVisible()) << label->text().toStdString();
        }
    }
}

TEST(ExceptionsDialog, ManyRowsScrollDownOnlyAndNoneGivesZero)
{
    QMainWindow window;
    window.resize(960, 760);
    window.show();
    QList<ErrorStatus> many;
    // Thirty rows are too many for a card of at most 500 pixels, and the 80 extra letters make
    // each line long. Together they show that the overflow goes to the vertical bar alone.
    for (int i = 0; i < 30; ++i)
        many.append(ErrorStatus(43, QString("C:\\mount\\Windows\\System32\\library-%1.dll").arg(i) + QString(80, 'x')));
    ExceptionsDialog dialog(many, &window);
    dialog.show();
    auto* area = dialog.findChild<QScrollArea*>("Bordered");
    ASSERT_TRUE(area);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(dialog.card()->height(), 500);

    // This dialog is never shown, so its title and empty list must be ready once the constructor
    // returns.
    ExceptionsDialog none({}, &window);
    EXPECT_EQ(none.title(), "Build Exceptions (0)");
    EXPECT_TRUE(RowLabels(*none.findChild<QScrollArea*>("Bordered")).isEmpty());
}

} // namespace
