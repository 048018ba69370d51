#pragma once

#include "Device/IDevice.h"
#include "Gui/Dialogs/ModalDialog.h"

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTextEdit;

// Collects an issue description, a removable target, a report name and the overwrite
// switch; exec() answers 0 cancelled, 1 save to the removable device, 2 send.
class ConfigureIssueReportDialog : public ModalDialog {
public:
    // The removable devices offered as targets, in the order to list them.
    using RemovableSource = std::function<std::vector<device_ptr_t>()>;

    explicit ConfigureIssueReportDialog(QWidget* parent = nullptr, RemovableSource source = {});

    // The Controller's removable devices: those of the device manager that no device
    // operation holds.
    static std::vector<device_ptr_t> ControllerRemovables();
    // Clears the box to its placeholder and lists the devices, numbered from 1, each
    // carrying its uuid; nothing is selected afterwards.
    static void FillRemovables(QComboBox* box, const std::vector<device_ptr_t>& devices);
    // A name that stays one file in the drive's root.
    static bool IsSafeReportName(const QString& name);

    void UpdateRemovables();
    QString GetDescription() const;
    QString GetTargetUuid() const;
    QString GetReportName() const;
    bool GetOverwrite() const;
    void OnDescriptionChanged();

    QTextEdit* DescriptionBox() const { return description_; }
    QLabel* Counter() const { return counter_; }
    QComboBox* Media() const { return media_; }
    QLineEdit* NameEdit() const { return name_; }

private:
    RemovableSource source_;
    QTextEdit* description_ = nullptr;
    QLabel* counter_ = nullptr;
    QComboBox* media_ = nullptr;
    QLineEdit* name_ = nullptr;
    QCheckBox* overwrite_ = nullptr;
};
