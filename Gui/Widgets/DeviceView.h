#pragma once

#include "Device/IDevice.h"
#include "Gui/Widgets/LayoutStyle.h"
#include "common/Options.h"
#include "datastructs/Enumerations.h"
#include "datastructs/Operation.h"
#include "datastructs/StorageDevice.h"
#include "datastructs/WipeProgress.h"

#include <QFrame>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DeviceWidget;
class QGridLayout;
class QLabel;
class QTableWidget;

// The body of the Devices screen: one card per drive, laid out as a bay table, a grid
// or a list. It routes the Controller's per-device signals to the cards and reports
// after every change whether anything can be started or cancelled.
class DeviceView : public QFrame {
    Q_OBJECT

public:
    DeviceView(std::int32_t operationType, LayoutStyle style, const Options& options, QWidget* parent = nullptr);

    void SetLayoutStyle(LayoutStyle style);
    LayoutStyle GetLayoutStyle() const { return layoutStyle_; }
    std::vector<DeviceWidget*> GetChosenCards() const;
    std::vector<Common::DataStructs::StorageDevice> GetChosenStorageDevices() const;
    std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> TakeChosenDevicesForOperation();
    std::vector<std::string> GetCancelableDeviceKeys() const;
    void SetIndividualConfigDisabled(bool disabled);
    bool HasUnmappedDevices() const;

    // A drive's bay, 0 or below when it has none.
    static int BayNumber(const Common::DataStructs::StorageDevice& device);
    // Cards per grid row for a view of this width.
    static int ColumnCount(int width);

    const std::vector<DeviceWidget*>& Cards() const { return cards_; }
    int Columns() const { return columnCount_; }
    QGridLayout* Grid() const { return grid_; }
    QTableWidget* BayTable() const { return bayTable_; }
    QLabel* UnmappedLabel() const { return unmappedLabel_; }

public slots:
    void DeviceAdded(device_ptr_t device);
    void DeviceUpdated(device_ptr_t device);
    void DeviceRemoved(device_key_t device);
    void UpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets);
    void DeviceOperationFinished(Common::DataStructs::Operation packet);
    void ToggleDeviceSelection(bool selected);
    void OnEnableDevices(bool enabled, std::vector<device_key_t> uuids);
    void OnSelectDevicesForOperation(Common::DataStructs::OperationType type, std::vector<device_key_t> uuids);

signals:
    void DeviceOperationCancelled(device_key_t uuid);
    void SetCancelable(bool cancelable);
    void SetReadyForOperation(bool ready);
    void AllDevicesSelected(bool selected);
    void UpdateEntityInfoForDevice(device_key_t uuid, QString name, QString value);
    void UpdateWorkflowInfoForDevice(device_key_t uuid, QString workflowName, QString status, QString errorItem,
                                     QString errorMessage);
    void ErasureStandardChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct CardLinks {
        std::vector<QMetaObject::Connection> links;
    };

    void BuildLayout();
    void UpdateOperationState();
    bool Counts(std::int32_t type) const;
    void Connect(DeviceWidget* card);
    void Disconnect(DeviceWidget* card);
    // Puts a card into its bay, taking out the card that held it.
    void PlaceInBay(DeviceWidget* card, int bay);
    void PlaceUnmapped(DeviceWidget* card);
    DeviceWidget* FirstCard(const std::string& uuid) const;

    const Options& options_;
    std::int32_t operationType_;
    std::map<device_key_t, device_ptr_t> devices_;
    int columnCount_ = 0;
    int nextColumn_ = 0;
    int nextRow_ = 0;
    LayoutStyle layoutStyle_ = static_cast<LayoutStyle>(-1);
    QGridLayout* grid_ = nullptr;
    QLabel* unmappedLabel_ = nullptr;
    QTableWidget* bayTable_ = nullptr;
    QMutex mutex_;
    std::vector<DeviceWidget*> cards_;
    std::map<DeviceWidget*, CardLinks> links_;
    // Cards of the bay layout shown below the table: no bay, a bay above the table's, or a
    // bay another drive holds.
    std::vector<DeviceWidget*> belowTable_;
};
