#pragma once

#include "datastructs/StorageDevice.h"

#include <QListView>
#include <QString>

#include <string>
#include <vector>

class QStandardItemModel;

// The compact drive chooser: one row per drive; a click or Space on an enabled row
// chooses its drive.
class DeviceListView : public QListView {
    Q_OBJECT

public:
    explicit DeviceListView(QWidget* parent = nullptr);

    void AddOrUpdateDevice(const Common::DataStructs::StorageDevice& device);
    void RemoveDevice(const std::string& uuid);
    // The computer's own key alone stands for every row.
    void EnableDevices(bool enabled, std::vector<std::string> uuids);

    QStandardItemModel* Model() const { return model_; }
    int RowOf(const std::string& uuid) const;
    QString SelectedDeviceKey() const { return selectedKey_; }

signals:
    void DeviceSelected(Common::DataStructs::StorageDevice uuid);
    void ClearSelection();

public slots:
    void ActivateIndex(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QStandardItemModel* model_ = nullptr;
    QString selectedKey_;
};
