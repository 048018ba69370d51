#pragma once

#include "datastructs/Operation.h"
#include "datastructs/Enumerations.h"
#include "datastructs/StorageDevice.h"
#include "datastructs/WipeProgress.h"
#include "Device/IDevice.h"
#include "common/Options.h"
#include "Tui/ScrollingWindow.h"

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Tui {

class CheckBox;
class DeviceWidget;
class Label;
class SlimButton;
class VBoxLayout;

// The erasure window: one row per drive the Controller reports, "Select All Devices",
// "Erase" (requests the erasure of the checked idle drives at once) and "Cancel All".
class Devices : public QObject, public ScrollingWindow {
    Q_OBJECT

public:
    using Selection = std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>>;

    // The options are the running program's.
    Devices(const Tk::Rect& bounds, const Options& options);
    ~Devices() override;

    void handleEvent(Tk::Event& event) override;

    // Rows by device key, for tests and the reports of the window's state.
    const std::map<device_key_t, DeviceWidget*>& Rows() const { return rows; }
    CheckBox* SelectAllBox() const { return selectAll; }
    SlimButton* EraseButton() const { return eraseButton; }
    SlimButton* CancelAllButton() const { return cancelAllButton; }

signals:
    void StartErasure(Selection selected_devices);
    void CancelAllDeviceOperations(std::vector<device_key_t> uuids);
    void CancelDeviceOperation(device_key_t uuid);

public slots:
    void OnDeviceAdded(device_ptr_t device);
    void OnDeviceUpdated(device_ptr_t device);
    void OnDeviceRemoved(device_key_t device);
    void OnUpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets);
    void OnDeviceOperationFinished(Common::DataStructs::Operation packet);
    void OnEnableDevices(bool enabled, std::vector<device_key_t> uuids);
    void UpdateButtons();
    void OnSelectDevicesForOperation(Common::DataStructs::OperationType type, std::vector<device_key_t> uuids);
    void OnWorkflowStarted();
    void OnWorkflowFinished();

    // The same for a bare record, as the slots above take it from the device.
    void AddDevice(const Common::DataStructs::StorageDevice& device);
    // The rows in the layout in the order drives are listed (FrontEndRules::ListsBefore).
    void LayRows();
    void UpdateDevice(const Common::DataStructs::StorageDevice& device);

private:
    void PlaceFooter();
    // The row holding the view, or nullptr.
    DeviceWidget* RowOf(const void* source) const;
    Selection SelectedDevices() const;
    std::vector<device_key_t> CancellableDevices() const;
    void UpdateCancelAllButton(bool anyBusy);
    void ScreenResized();
    void PostResize();

    const Options& options;
    std::map<device_key_t, DeviceWidget*> rows;
    std::unique_ptr<VBoxLayout> outer;
    VBoxLayout* rowsLayout = nullptr;
    CheckBox* selectAll = nullptr;
    SlimButton* eraseButton = nullptr;
    SlimButton* cancelAllButton = nullptr;
    int footerHeight = 0;
    bool requestPending = false;
    bool workflowRunning = false;
};

} // namespace Tui
