/*
 * Keeps a list of drives in a QStandardItemModel, one DeviceItem per uuid, and turns a click or
 * the Space key into a choice. Both inputs meet in ActivateIndex(), which announces the drive and
 * remembers its key. That key also steers the focus handling: while it is empty, leaving the list
 * wipes the highlight, and coming back starts at the first row.
 */
#include "Gui/Widgets/DeviceListView.h"

#include "Gui/Widgets/DeviceItem.h"
#include "common/Hardware/HardwareInfo.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QStandardItemModel>

DeviceListView::DeviceListView(QWidget* parent)
    : QListView(parent)
    , model_(new QStandardItemModel(this))
{
    setModel(model_);
    setUniformItemSizes(true);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QListView::clicked, this, &DeviceListView::ActivateIndex);
}

// Linear search over the uuid role; -1 tells the callers to append, skip or return.
int DeviceListView::RowOf(const std::string& uuid) const
{
    const QString key = QString::fromStdString(uuid);
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->item(row)->data(DeviceItem::UuidRole).toString() == key) {
            return row;
        }
    }
    return -1;
}

void DeviceListView::AddOrUpdateDevice(const Common::DataStructs::StorageDevice& device)
{
    const int row = RowOf(device.UUID);
    if (row >= 0) {
        if (auto* item = dynamic_cast<DeviceItem*>(model_->item(row))) {
            item->SetStorageDevice(device);
        }
        return;
    }
    model_->appendRow(new DeviceItem(device));
}

void DeviceListView::RemoveDevice(const std::string& uuid)
{
    const int row = RowOf(uuid);
    if (row < 0) {
        return;
    }
    // removeRow() deletes the item, so nothing may hold on to it after this point.
    model_->removeRow(row);
    clearSelection();
    clearFocus();
    if (selectedKey_ == QString::fromStdString(uuid)) {
        selectedKey_.clear();
    }
}

void DeviceListView::EnableDevices(bool enabled, std::vector<std::string> uuids)
{
    if (uuids.size() == 1 && uuids.front() == Common::Hardware::HardwareInfo::Instance().GetComputer().UUID) {
        for (int row = 0; row < model_->rowCount(); ++row) {
            model_->item(row)->setEnabled(enabled);
        }
        return;
    }
    for (const std::string& uuid : uuids) {
        const int row = RowOf(uuid);
        if (row < 0) {
            continue;
        }
        // The highlight goes before the row changes state, and ClearSelection tells the listeners;
        // selectedKey_ stays as it was.
        if (selectionModel()->currentIndex() == model_->index(row, 0)) {
            clearSelection();
            emit ClearSelection();
        }
        model_->item(row)->setEnabled(enabled);
    }
}

void DeviceListView::ActivateIndex(const QModelIndex& index)
{
    if (!index.isValid()) {
        return;
    }
    auto* item = dynamic_cast<DeviceItem*>(model_->itemFromIndex(index));
    if (!item || !item->isEnabled()) {
        return;
    }
    // A copy: the receiver may change the list, and the item with it.
    const Common::DataStructs::StorageDevice device = item->GetStorageDevice();
    // While this signal runs, SelectedDeviceKey() still returns the previous choice.
    emit DeviceSelected(device);
    selectedKey_ = QString::fromStdString(device.UUID);
}

void DeviceListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        ActivateIndex(currentIndex());
    }
    QListView::keyPressEvent(event);
}

void DeviceListView::focusInEvent(QFocusEvent* event)
{
    // With no current row yet, the first one becomes current, so Space has a row to act on.
    if (model_->rowCount() > 0 && !currentIndex().isValid()) {
        setCurrentIndex(model_->index(0, 0));
        return;
    }
    QListView::focusInEvent(event);
}

void DeviceListView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    // A chosen drive keeps its highlight when the focus moves on.
    if (selectedKey_.isEmpty()) {
        clearSelection();
        setCurrentIndex(QModelIndex());
    }
}
