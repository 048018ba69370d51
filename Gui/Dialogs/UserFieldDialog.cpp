/*
 * Builds a small form of one line edit and an OK button that accepts the dialog. The caller adapts
 * it through the setters and reads the text with GetValue. The description and limit labels start
 * hidden, and the setters show them once they have something to say.
 */
#include "Gui/Dialogs/UserFieldDialog.h"

#include "Gui/Utils/Initialization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRegularExpressionValidator>

UserFieldDialog::UserFieldDialog(QWidget* parent)
    : ModalDialog(parent)
{
    AddHeader(QString());
    description_ = new QLabel;
    description_->hide();
    PanelLayout()->addWidget(description_);

    QHBoxLayout* row = Gui::Utils::CreateHBoxLayout();
    row->setSpacing(5);
    row->addWidget(new QLabel(tr("Value:")));
    edit_ = new QLineEdit;
    edit_->setMinimumWidth(200);
    row->addWidget(edit_);
    maxLength_ = new QLabel;
    maxLength_->hide();
    row->addWidget(maxLength_);
    PanelLayout()->addLayout(row);

    QPushButton* ok = Gui::Utils::CreatePushButton(tr("&OK"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    PanelLayout()->addWidget(ok, 0, Qt::AlignRight);
    // Queued, so the edit takes the focus when the event loop next runs, after construction has
    // finished.
    QMetaObject::invokeMethod(edit_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

void UserFieldDialog::SetFieldName(const QString& name)
{
    SetTitle(tr("Enter %1").arg(name));
}

void UserFieldDialog::SetDescription(const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    description_->setText(text);
    description_->show();
}

void UserFieldDialog::SetMaxLength(int count)
{
    if (count < 1) {
        // 32767 is QLineEdit's own default, so this also undoes a limit set earlier.
        edit_->setMaxLength(32767);
        maxLength_->hide();
        return;
    }
    maxLength_->setText(tr("(%1 characters maximum)").arg(count));
    maxLength_->show();
    edit_->setMaxLength(count);
}

void UserFieldDialog::SetValidationPattern(const QString& pattern)
{
    if (pattern.isEmpty()) {
        return;
    }
    // The edit owns the validator. With the pattern "[0-9]{4}", "12" can be typed as a possible
    // start, while "1x" is refused.
    edit_->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit_));
}

QString UserFieldDialog::GetValue() const
{
    return edit_->text();
}
