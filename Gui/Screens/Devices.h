/*
 * Declares the drive page as a hub between the program and its drive view. Many of its signals are
 * inputs: outside code emits them on the page, and the constructor has connected them to the view.
 * Others are outputs that ask for an erasure or a cancellation. The public slots take the view's
 * reports and the workflow's start and end, which together decide whether the buttons are enabled.
 */
#pragma once

#include "Device/IDevice.h"
#include "Gui/Screens/AbstractScreen.h"
#include "Gui/Widgets/LayoutStyle.h"
#include "common/Options.h"
#include "datastructs/Enumerations.h"
#include "datastructs/Operation.h"
#include "datastructs/StorageDevice.h"
#include "datastructs/WipeProgress.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class CommunicationSessionWorker;
class DeviceView;
class IconButton;
class QCheckBox;
class QPushButton;

// The page drives are erased from: the drives as cards, select all or some, switch the
// layout, "&Erase" after an optional confirmation, and cancel one or all.
class Devices : public AbstractScreen {
    Q_OBJECT

public:
    // The options and the session are the running program's.
    Devices(Common::DataStructs::OperationType operationType, const Options& options,
            CommunicationSessionWorker& sessionWorker, QWidget* parent = nullptr);

    DeviceView* View() const { return view_; }
    QCheckBox* SelectAllBox() const { return selectAll_; }
    IconButton* ListToggle() const { return listToggle_; }
    IconButton* CardToggle() const { return cardToggle_; }
    QPushButton* EraseButton() const { return erase_; }
    QPushButton* CancelAllButton() const { return cancelAll_; }
    LayoutStyle GetLayoutStyle() const { return layoutStyle_; }

    // The chosen drives that the erasure-confirmation value asks to confirm, and whether
    // the dialog is the flagged form; nothing when no dialog is due.
    struct Confirmation {
        // False means the erasure starts without a dialog, whatever the other fields hold.
        bool ask = false;
        // Independent of ask: set for every value but "none", even if no chosen drive matches.
        bool sendUsage = false;
        bool mediaTypeWarning = false;
        // The drives the dialog lists, which can be fewer than those about to be erased.
        std::vector<Common::DataStructs::StorageDevice> devices;
    };
    // Static and free of widgets, so the rules can be exercised without a page.
    static Confirmation PlanConfirmation(const QString& value,
                                         const std::vector<Common::DataStructs::StorageDevice>& chosen);

signals:
    // Emitted once the checks and any confirmation have passed; each drive comes with its own
    // options where it has them.
    void
    StartErasure(std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> selected_devices);
    // Carries the keys the view reports as cancelable at the moment of the click.
    void CancelAllDeviceOperations(std::vector<device_key_t> uuids);
    void CancelDeviceOperation(device_key_t uuid);
    // Besides reaching the view, this raises the count in the "Select All" label by one;
    // DeviceRemoved lowers it.
    void DeviceAdded(device_ptr_t device);
    void DeviceUpdated(device_ptr_t device);
    void DeviceRemoved(device_key_t device);
    void UpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets);
    void DeviceOperationFinished(Common::DataStructs::Operation packet);
    void EnableDevices(bool enabled, std::vector<device_key_t> uuids);
    void UpdateEntityInfoForDevice(device_key_t uuid, QString name, QString value);
    void UpdateWorkflowInfoForDevice(device_key_t uuid, QString workflowName, QString status, QString errorItem,
                                     QString errorMessage);
    void SelectDevicesForOperation(Common::DataStructs::OperationType type, std::vector<device_key_t> uuids);
    void ErasureStandardChanged();
    // Sent instead of StartErasure when at least one chosen drive cannot be erased.
    void UnsupportedErasuresSelected();

public slots:
    void OnSetCancelable(bool cancelable);
    void OnSetReadyForOperation(bool ready);
    // Updates the box without sending the change back to the view.
    void OnAllDevicesSelected(bool selected);
    // Must be paired with OnWorkflowFinished, or the Erase button stays disabled.
    void OnWorkflowStarted();
    void OnWorkflowFinished();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void ToggleDeviceViewLayoutStyle(LayoutStyle style);
    void OnEraseClicked();
    void OnCancelAllClicked();

private:
    void SelectLayout(LayoutStyle style);
    void UpdateCount(int change);
    bool ConfirmErasure();

    // Held by reference, like the session worker, so both must outlive the page. The options are
    // read again at each use.
    const Options& options_;
    CommunicationSessionWorker& sessionWorker_;
    Common::DataStructs::OperationType operationType_;
    // Translated once, with its %1 left in place for the count.
    QString selectAllPattern_;
    int deviceCount_ = 0;
    // A start value only: the constructor sets one of the three styles before it builds the view.
    LayoutStyle layoutStyle_ = static_cast<LayoutStyle>(-1);
    // While true, ready reports from the view cannot enable the Erase button.
    bool workflowRunning_ = false;
    QCheckBox* selectAll_ = nullptr;
    IconButton* listToggle_ = nullptr;
    IconButton* cardToggle_ = nullptr;
    DeviceView* view_ = nullptr;
    QPushButton* cancelAll_ = nullptr;
    QPushButton* erase_ = nullptr;
};
