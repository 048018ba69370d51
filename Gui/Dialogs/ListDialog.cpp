#include "Gui/Dialogs/ListDialog.h"

#include "Gui/Dialogs/UserFieldDialog.h"
#include "Gui/Utils/Initialization.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

ListDialog::ListDialog(QWidget* parent)
    : ModalDialog(parent)
{
    AddHeader(QString());
    QHBoxLayout* top = Gui::Utils::CreateHBoxLayout();
    list_ = new QListWidget;
    top->addWidget(list_);
    QVBoxLayout* moves = Gui::Utils::CreateVBoxLayout();
    up_ = Gui::Utils::CreatePushButton(tr("&Up"));
    down_ = Gui::Utils::CreatePushButton(tr("&Down"));
    moves->addWidget(up_);
    moves->addWidget(down_);
    moves->addStretch();
    top->addLayout(moves);
    PanelLayout()->addLayout(top);

    QHBoxLayout* edits = Gui::Utils::CreateHBoxLayout();
    QPushButton* add = Gui::Utils::CreatePushButton(tr("&Add"));
    delete_ = Gui::Utils::CreatePushButton(tr("D&elete"));
    edits->addWidget(add);
    edits->addWidget(delete_);
    edits->addStretch();
    PanelLayout()->addLayout(edits);

    QHBoxLayout* buttons = Gui::Utils::CreateHBoxLayout();
    buttons->addStretch();
    QPushButton* ok = Gui::Utils::CreatePushButton(tr("&OK"));
    QPushButton* cancel = Gui::Utils::CreateSecondaryButton(tr("&Cancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    PanelLayout()->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &ListDialog::AddItem);
    connect(delete_, &QPushButton::clicked, this, &ListDialog::DeleteItem);
    connect(up_, &QPushButton::clicked, this, &ListDialog::MoveUp);
    connect(down_, &QPushButton::clicked, this, &ListDialog::MoveDown);
    connect(list_, &QListWidget::itemSelectionChanged, this, &ListDialog::UpdateButtons);
    UpdateButtons();
    QMetaObject::invokeMethod(add, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

void ListDialog::SetItems(const QStringList& items)
{
    list_->addItems(items);
    list_->setCurrentRow(0);
    UpdateButtons();
}

QStringList ListDialog::GetItems() const
{
    QStringList items;
    for (int row = 0; row < list_->count(); ++row) {
        items << list_->item(row)->text();
    }
    return items;
}

void ListDialog::AddItem()
{
    UserFieldDialog entry(this);
    entry.SetFieldName(tr("Choice"));
    if (entry.exec() == QDialog::Accepted && !entry.GetValue().isEmpty()) {
        list_->addItem(entry.GetValue());
        UpdateButtons();
    }
}

void ListDialog::DeleteItem()
{
    if (QListWidgetItem* item = list_->takeItem(list_->currentRow())) {
        list_->setCurrentRow(0);
        delete item;
    }
    UpdateButtons();
}

void ListDialog::MoveDown()
{
    const int row = list_->currentRow();
    if (row >= 0 && row < list_->count() - 1) {
        QListWidgetItem* item = list_->takeItem(row);
        list_->insertItem(row + 1, item);
        list_->setCurrentRow(row + 1);
    }
}

void ListDialog::MoveUp()
{
    const int row = list_->currentRow();
    if (row > 0) {
        QListWidgetItem* item = list_->takeItem(row);
        list_->insertItem(row - 1, item);
        list_->setCurrentRow(row - 1);
    }
}

void ListDialog::UpdateButtons()
{
    const bool current = list_->currentIndex().isValid();
    delete_->setEnabled(current);
    up_->setEnabled(current && list_->count() > 1);
    down_->setEnabled(current && list_->count() > 1);
}

void ListDialog::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    if (text == "+" || event->key() == Qt::Key_Insert) {
        AddItem();
        return;
    }
    if (text == "-" || event->key() == Qt::Key_Delete) {
        DeleteItem();
        return;
    }
    ModalDialog::keyPressEvent(event);
}
