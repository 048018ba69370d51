/*
 * Shows a combo box whose rows are check boxes laid over list items, and reports the checked rows
 * as a list of indices. The list widget is both the combo's model and its view, so a row number
 * means the same in all the index methods. A box that changes state ends in onStateChanged(),
 * which recounts the rows, rewrites the read-only field and emits the checked indices.
 */
#include "builder/ui/MultiSelectComboBox.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

namespace {

// Keeps the highlighted entry readable on the style sheet's blue highlight.
const QString HighlightedStyle = QStringLiteral(
    "QCheckBox { color: #FFFFFF; }QCheckBox::indicator:checked { image: url(:/Images/checkmark-white.svg); }");

} // namespace

MultiSelectComboBox::MultiSelectComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_list(new QListWidget(this))
    , m_field(new QLineEdit(this))
{
    m_field->setReadOnly(true);
    // The line edit covers the combo's face and takes its clicks, so eventFilter() has to open the
    // popup.
    m_field->installEventFilter(this);
    setModel(m_list->model());
    setView(m_list);
    setLineEdit(m_field);
    connect(m_list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem* previous) {
                // By now previous is no longer the current item, so it loses the highlight style.
                updateItemStyle(previous);
                updateItemStyle(current);
            });
    connect(this, &QComboBox::activated, this, &MultiSelectComboBox::onItemClicked);
}

void MultiSelectComboBox::addItem(const QString& text, const QVariant& data)
{
    auto* item = new QListWidgetItem(m_list);
    if (data.isValid())
        item->setData(Qt::UserRole, data);
    auto* box = new QCheckBox(text, this);
    m_list->setItemWidget(item, box);
    connect(box, &QCheckBox::stateChanged, this, &MultiSelectComboBox::onStateChanged);
}

void MultiSelectComboBox::setEmptyText(const QString& text)
{
    m_emptyText = text;
}

QList<int> MultiSelectComboBox::checkedIndices() const
{
    QList<int> indices;
    for (int i = 0; i < m_list->count(); ++i) {
        auto* box = qobject_cast<QCheckBox*>(m_list->itemWidget(m_list->item(i)));
        if (box && box->isChecked())
            indices.append(i);
    }
    return indices;
}

QStringList MultiSelectComboBox::values(const QList<int>& indices, int role) const
{
    QStringList found;
    for (int index : indices) {
        const QListWidgetItem* item = m_list->item(index);
        const QVariant data = item ? item->data(role) : QVariant();
        // An index out of range or an item without data is skipped, so the result can be shorter
        // than the list passed in.
        if (data.isValid())
            found.append(data.toString());
    }
    return found;
}

QList<int> MultiSelectComboBox::indicesOf(const QStringList& texts, int role) const
{
    QList<int> found;
    for (const QString& text : texts) {
        for (int i = 0; i < m_list->count(); ++i) {
            if (m_list->item(i)->data(role).toString() == text) {
                found.append(i);
                // The first match wins, and a text without a match adds nothing.
                break;
            }
        }
    }
    return found;
}

void MultiSelectComboBox::setCheckedIndices(const QList<int>& indices)
{
    // Each box that changes emits at once: going from row 0 to row 2 sends an empty list, then one
    // holding 2.
    for (int i = 0; i < m_list->count(); ++i)
        if (auto* box = qobject_cast<QCheckBox*>(m_list->itemWidget(m_list->item(i))))
            box->setChecked(false);
    for (int index : indices)
        if (auto* box = qobject_cast<QCheckBox*>(m_list->itemWidget(m_list->item(index))))
            box->setChecked(true);
}

void MultiSelectComboBox::clear()
{
    m_list->clear();
    m_field->clear();
}

void MultiSelectComboBox::onItemClicked(int index)
{
    if (auto* box = qobject_cast<QCheckBox*>(m_list->itemWidget(m_list->item(index))))
        box->setChecked(!box->isChecked());
}

void MultiSelectComboBox::onStateChanged(int)
{
    const QList<int> checked = checkedIndices();
    m_field->setText(checked.isEmpty() ? m_emptyText : tr("%1 item(s) selected").arg(checked.size()));
    emit currentIndexChanged(checked);
}

void MultiSelectComboBox::showEvent(QShowEvent* event)
{
    // Puts the empty text in place even if no box has changed yet; it also emits
    // currentIndexChanged on each show.
    onStateChanged(0);
    QComboBox::showEvent(event);
}

void MultiSelectComboBox::showPopup()
{
    QComboBox::showPopup();
    updateItemStyle(m_list->currentItem());
}

void MultiSelectComboBox::hidePopup()
{
    // Choosing a row would close the popup, so the request is ignored while the pointer is in the
    // area directly below the field. With a field 30 high and a list 120 high, y from 30 to 150
    // keeps it open.
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    const bool overList = pointer.x() >= 0 && pointer.x() <= width() && pointer.y() >= height()
        && pointer.y() <= height() + m_list->height();
    if (overList)
        return;
    QComboBox::hidePopup();
}

void MultiSelectComboBox::keyPressEvent(QKeyEvent* event)
{
    // The base class is not called, so other keys, such as the arrows, do not change the current
    // row here.
    if (event->key() == Qt::Key_Space)
        showPopup();
}

bool MultiSelectComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::MouseButtonRelease)
        showPopup();
    return false;
}

void MultiSelectComboBox::updateItemStyle(QListWidgetItem* item)
{
    if (!item)
        return;
    auto* box = qobject_cast<QCheckBox*>(m_list->itemWidget(item));
    if (!box)
        return;
    box->setStyleSheet(item == m_list->currentItem() ? HighlightedStyle : QString());
}
