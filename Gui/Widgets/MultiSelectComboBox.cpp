#include "Gui/Widgets/MultiSelectComboBox.h"

#include "Gui/Utils/Initialization.h"

#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

namespace {

QString ItemStyleSheet(const char* textColour, const char* checkMark)
{
    return QString("QCheckBox { color: %1; }"
                   "QCheckBox:focus { border: none; }"
                   "QCheckBox::indicator { width: 8px; height: 6px; border: none; background: transparent; }"
                   "QCheckBox::indicator:unchecked { image: none; }"
                   "QCheckBox::indicator:checked { image: url(:/Images/checkmark-%2.svg); }")
        .arg(textColour, checkMark);
}

const QString& PlainItemSheet()
{
    static const QString sheet = ItemStyleSheet("#4C4C4C", "blue");
    return sheet;
}

const QString& HighlightedItemSheet()
{
    static const QString sheet = ItemStyleSheet("#FFFFFF", "white");
    return sheet;
}

} // namespace

MultiSelectComboBox::MultiSelectComboBox(QWidget* parent)
    : QComboBox(parent)
{
    list_ = new QListWidget(this);
    list_->viewport()->installEventFilter(this);
    lineEdit_ = new QLineEdit(this);
    lineEdit_->setReadOnly(true);
    lineEdit_->installEventFilter(this);
    setModel(list_->model());
    setView(list_);
    setLineEdit(lineEdit_);
    connect(this, &QComboBox::activated, this, &MultiSelectComboBox::OnItemClicked);
}

void MultiSelectComboBox::AddItems(const QStringList& texts)
{
    for (const QString& text : texts) {
        auto* item = new QListWidgetItem(list_);
        QCheckBox* box = Gui::Utils::CreateCheckBox(text, {}, this);
        box->setStyleSheet(PlainItemSheet());
        list_->addItem(item);
        list_->setItemWidget(item, box);
        connect(box, &QCheckBox::stateChanged, this, &MultiSelectComboBox::OnStateChanged);
    }
}

void MultiSelectComboBox::SetEmptyText(const QString& text)
{
    emptyText_ = text;
}

QString MultiSelectComboBox::GetText() const
{
    const QString text = lineEdit_->text();
    return text == emptyText_ ? QString() : text;
}

void MultiSelectComboBox::clear()
{
    highlighted_ = nullptr;
    list_->clear();
    lineEdit_->clear();
}

void MultiSelectComboBox::setCurrentText(const QString& text)
{
    const QStringList parts = text.split(',', Qt::SkipEmptyParts);
    for (int row = 0; row < list_->count(); ++row) {
        QCheckBox* box = CheckBoxAt(row);
        if (box && parts.contains(box->text(), Qt::CaseSensitive)) {
            box->setChecked(true);
        }
    }
}

void MultiSelectComboBox::OnItemClicked(int index)
{
    if (QCheckBox* box = CheckBoxAt(index)) {
        box->toggle();
    }
}

void MultiSelectComboBox::OnStateChanged(int)
{
    QStringList checked;
    for (int row = 0; row < list_->count(); ++row) {
        QCheckBox* box = CheckBoxAt(row);
        if (box && box->isChecked()) {
            checked << box->text();
        }
    }
    const QString joined = checked.join(',');
    lineEdit_->setText(joined.isEmpty() ? emptyText_ : joined);
    lineEdit_->setToolTip(joined);
}

void MultiSelectComboBox::hidePopup()
{
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    const bool overList = pointer.x() >= 0 && pointer.x() <= width() && pointer.y() >= height()
        && pointer.y() <= height() + list_->height();
    if (overList) {
        return;
    }
    QComboBox::hidePopup();
    highlighted_ = nullptr;
}

bool MultiSelectComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit_ && event->type() == QEvent::MouseButtonRelease) {
        showPopup();
    } else if (watched == list_->viewport() && list_->currentItem() != highlighted_) {
        if (highlighted_) {
            if (QWidget* old = list_->itemWidget(highlighted_)) {
                old->setStyleSheet(PlainItemSheet());
            }
        }
        QListWidgetItem* current = list_->currentItem();
        QWidget* widget = current ? list_->itemWidget(current) : nullptr;
        if (widget) {
            widget->setStyleSheet(HighlightedItemSheet());
        }
        highlighted_ = widget ? current : nullptr;
    }
    return QComboBox::eventFilter(watched, event);
}

void MultiSelectComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        showPopup();
        return;
    }
    event->ignore();
}

void MultiSelectComboBox::showEvent(QShowEvent* event)
{
    OnStateChanged(0);
    QComboBox::showEvent(event);
}

QCheckBox* MultiSelectComboBox::CheckBoxAt(int row) const
{
    QListWidgetItem* item = list_->item(row);
    return item ? qobject_cast<QCheckBox*>(list_->itemWidget(item)) : nullptr;
}
