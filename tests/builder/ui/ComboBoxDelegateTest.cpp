#include "builder/ui/ComboBoxDelegate.h"

#include "WizardLook.h"

#include <QComboBox>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

TEST(ComboBoxDelegate, HighlightedRowsShowTheSelectedImage)
{
    QPixmap normal(16, 16);
    normal.fill(QColor("#0D1BB5"));
    QPixmap selected(16, 16);
    selected.fill(QColor("#FFFFFF"));
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
    icon.addPixmap(selected, QIcon::Selected, QIcon::Off);
    QComboBox box;
    box.addItem(icon, QStringLiteral("Secured network"));
    box.addItem(QIcon(), QStringLiteral("Open network"));
    ComboBoxDelegate delegate;
    box.view()->setItemDelegate(&delegate);

    struct Case {
        const char* name;
        int row;
        QStyle::State state;
        int selectedPixels;
    };
    const Case cases[] = {
        { "hovered", 0, QStyle::State_MouseOver, 16 * 16 },
        { "selected", 0, QStyle::State_Selected, 16 * 16 },
        { "resting", 0, QStyle::State_None, 0 },
        { "no icon", 1, QStyle::State_Selected, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage canvas(200, 30, QImage::Format_ARGB32);
        canvas.fill(QColor("#000000"));
        QStyleOptionViewItem option;
        option.initFrom(box.view());
        option.rect = canvas.rect();
        option.decorationSize = QSize(16, 16);
        option.state = QStyle::State_Enabled | c.state;
        // The highlight itself drawn black, so that white comes from the icon alone.
        option.palette.setColor(QPalette::Highlight, Qt::black);
        option.palette.setColor(QPalette::HighlightedText, Qt::black);
        option.palette.setColor(QPalette::Text, Qt::black);
        {
            QPainter painter(&canvas);
            delegate.paint(&painter, option, box.model()->index(c.row, 0));
        }
        EXPECT_EQ(CountColour(canvas, QColor("#FFFFFF")), c.selectedPixels);
    }
}

} // namespace
