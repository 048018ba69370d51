/*
 * Lays out label and value pairs in a form layout that the constructor installs and AddRow later
 * looks up again through layout().
 */
#include "Gui/Widgets/StatCardWidget.h"

#include <QFormLayout>
#include <QLabel>

StatCardWidget::StatCardWidget(QWidget* parent)
    : QWidget(parent)
{
    // A plain QWidget paints no style-sheet border without this.
    setAttribute(Qt::WA_StyledBackground);
    auto* form = new QFormLayout(this);
    form->setContentsMargins(10, 10, 10, 10);
    form->setVerticalSpacing(10);
    form->setHorizontalSpacing(20);
}

void StatCardWidget::AddRow(const QString& label, const QString& value)
{
    auto* form = qobject_cast<QFormLayout*>(layout());
    if (!form) {
        return;
    }
    auto* name = new QLabel(label);
    // Set before the label is first polished, so a style sheet rule on the property applies
    // without a repolish.
    name->setProperty("bold", true);
    form->addRow(name, new QLabel(value));
}
