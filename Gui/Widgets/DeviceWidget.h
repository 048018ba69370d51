#pragma once

#include "Device/IDevice.h"
#include "Gui/Widgets/LayoutStyle.h"
#include "common/Options.h"
#include "datastructs/Operation.h"
#include "datastructs/StorageDevice.h"
#include "datastructs/WipeProgress.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class IconButton;
class QCheckBox;
class QLabel;
class QProgressBar;
class StatusContainer;

// One drive on the Devices screen: its identity, a selection box, its notifications and,
// while an operation runs, the progress; when done, the result in green or red. The card
// decides nothing: cancel requests leave as a signal, and the view reads the selection
// and the per-device options when it starts an operation.
class DeviceWidget : public QWidget {
    Q_OBJECT

public:
    enum CardState { Idle = 0, Queued = 1, Running = 2, Finished = 3 };

    // The operation kinds of the screen: erasure, or verification.
    static constexpr std::int32_t ErasureOperation = 1;
    static constexpr std::int32_t VerificationOperation = 2;

    // The options are the running program's: a drive's own options start as a copy.
    DeviceWidget(device_ptr_t device, LayoutStyle style, std::int32_t operationType, const Options& options,
                 QWidget* parent = nullptr);

    // The fixed width of a card in the appliance and card styles.
    static int CardWidth() { return 360; }

    void SetLayoutStyle(LayoutStyle style);
    void DeviceUpdated();
    void UpdateProgress(const Common::DataStructs::WipeProgress& progress);
    void OperationFinished(const Common::DataStructs::Operation& operation);
    void Reset();
    void MarkQueued();
    void SetSelected(bool selected);
    void EnableForOperation(bool enable);
    void SetIndividualConfigDisabled(bool disabled);
    void MarkDeviceRemoved();
    void SetByteDistributionStats(const std::array<std::uint64_t, 256>& stats);

    device_key_t GetUuid() const;
    Common::DataStructs::StorageDevice GetStorageDevice() const;
    std::optional<Options> GetDeviceOptions() const;
    bool IsSelected() const { return selected_; }
    bool IsQueued() const { return cardState_ == Queued; }
    bool IsRunning() const { return cardState_ == Running; }
    bool CanCancel() const;
    bool IsErasureSupported() const;

    // For the screen's tests and demos.
    int GetCardState() const { return cardState_; }
    LayoutStyle GetLayoutStyle() const { return layoutStyle_; }
    QCheckBox* SelectionBox() const { return selectionBox_; }
    QLabel* NameLabel() const { return nameLabel_; }
    QLabel* StatusText() const { return statusLabel_; }
    QLabel* ProgressText() const { return progressLabel_; }
    QProgressBar* ProgressIndicator() const { return progressBar_; }
    StatusContainer* Notifications() const { return notifications_; }
    IconButton* CancelButton() const { return cancelButton_; }
    IconButton* InfoButton() const { return infoButton_; }
    IconButton* CustomFieldsButton() const { return customFieldsButton_; }
    IconButton* OptionsButton() const { return optionsButton_; }
    const std::array<std::uint64_t, 256>& ByteDistributionStats() const { return byteStats_; }

signals:
    void DeviceOperationCancelled(device_key_t uuid);
    void SelectionChanged();

public slots:
    void OnUpdateEntityInfoForDevice(device_key_t uuid, QString name, QString value);
    void OnUpdateWorkflowInfoForDevice(device_key_t uuid, QString workflowName, QString status, QString errorItem,
                                       QString errorMessage);
    void OnErasureStandardChanged();

private slots:
    void OnCancelClicked();
    void OnInfoClicked();
    void OnOptionsClicked();
    void OnCustomFieldsClicked();

private:
    bool IsCardStyle() const;
    void ShowRunning();
    void ResetProgress();
    void ShowIdleTexts();
    void UpdateNameLabel(const Common::DataStructs::StorageDevice& record);
    void UpdateToolTip();
    void UpdateNotifications();
    // Runs the dialog a factory makes over the per-device options, creating them for
    // this run when there are none yet; true when the dialog was accepted.
    template <class Factory>
    bool RunSpecificOptions(Factory factory);

    const Options& options_;
    int cardState_ = Idle;
    bool errorShown_ = false;
    std::optional<Options> deviceOptions_;
    bool layoutRefresh_ = false;
    bool selected_ = false;
    device_ptr_t device_;
    Common::DataStructs::Operation operation_;
    std::int32_t operationType_ = ErasureOperation;
    Common::DataStructs::WipeProgress progress_;
    IconButton* cancelButton_ = nullptr;
    IconButton* customFieldsButton_ = nullptr;
    IconButton* infoButton_ = nullptr;
    IconButton* optionsButton_ = nullptr;
    LayoutStyle layoutStyle_ = static_cast<LayoutStyle>(-1);
    QCheckBox* selectionBox_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    StatusContainer* notifications_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    std::array<std::uint64_t, 256> byteStats_ {};
    std::vector<std::pair<QString, QString>> entityInfo_;
    QString workflowName_;
    QString workflowStatus_;
    QString workflowError_;
};
