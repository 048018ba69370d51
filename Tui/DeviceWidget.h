#pragma once

#include "datastructs/Operation.h"
#include "datastructs/StorageDevice.h"
#include "datastructs/WipeProgress.h"
#include "Tui/Toolkit/Group.h"

#include <QObject>

#include <string>

class Options;

namespace Tui {

class CheckBox;
class Label;
class ProgressBar;
class SlimButton;

// One drive in the erasure window: two lines, 115 columns. Idle it shows a check box with
// the drive's identity; busy the progress of its operation and a Cancel button; finished
// the result, the elapsed time and the final counts.
class DeviceWidget : public QObject, public Tk::Group {
    Q_OBJECT

public:
    static constexpr int kWidth = 115;
    static constexpr int kHeight = 2;

    DeviceWidget(const Common::DataStructs::StorageDevice& device, const Options& options);

    void draw(Tk::Canvas& canvas) override;
    void handleEvent(Tk::Event& event) override;

    void ShowDevice(const Common::DataStructs::StorageDevice& device);
    void ShowProgress(const Common::DataStructs::WipeProgress& progress);
    void ShowResult(const Common::DataStructs::Operation& operation);
    void SetEnabled(bool value);
    void SetSelected(bool value);
    void ResetRow();

    std::string DeviceUuid() const { return device.UUID; }
    Common::DataStructs::StorageDevice DeviceRecord() const { return device; }
    const Common::DataStructs::StorageDevice& Device() const { return device; }
    bool IsBusy() const { return busy; }
    bool IsFinished() const { return finished; }
    bool IsEnabled() const { return enabled; }
    bool IsSelected() const;
    bool IsCancellable() const;
    // Checked at the start unless the disk option names other drives.
    bool InitiallySelected() const;
    // The running operation may be cancelled now (the rule is the Controller's).
    bool MayCancel() const;

    // The fixed texts of a media type and of a result code; empty for other values.
    static QString MediaTypeText(int mediaType);
    static QString ResultText(int result);

signals:
    void CancelDeviceOperation(std::string uuid);
    void SelectionChanged();

private:
    void ShowChildren();

    bool enabled = true;
    bool busy = false;
    bool finished = false;
    const Options& options;
    Common::DataStructs::StorageDevice device;
    Common::DataStructs::WipeProgress progress;
    Common::DataStructs::Operation operation;

    CheckBox* checkBox;
    Label* deviceLine;
    Label* sizeLabel;
    Label* mediaLabel;
    SlimButton* cancelButton;
    ProgressBar* progressBar;
    Label* timeLeft;
    Label* stateLabel;
    Label* stepsLabel;
    Label* speedLabel;
    Label* errorsLabel;
    Label* dirtyLabel;
    Label* resultLabel;
    Label* elapsedLabel;
    bool cancelShown = false;
};

} // namespace Tui
