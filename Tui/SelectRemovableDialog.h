#pragma once

#include "Device/IDevice.h"
#include "Tui/ChoiceDialog.h"

#include <QString>

#include <vector>

namespace Tui {

class CheckBox;
class ComboBox;

// Picks the removable drive that receives the reports, and whether to remember it. "Select"
// with a drive chosen writes both answers and ends with cmOK; "Cancel" ends with cmCancel
// and leaves both untouched.
class SelectRemovableDialog : public ChoiceDialog {
    Q_OBJECT

public:
    SelectRemovableDialog(std::vector<device_ptr_t> devices, QString* targetUuid, bool* remember);

    // "1: (E:\) Maker Model (16.00 GB)": the mount point only when the first volume has one.
    static QString DeviceLabel(const IDevice& device, int number);
    ComboBox* DeviceBox() const { return box; }
    CheckBox* RememberBox() const { return rememberBox; }

private:
    bool Accept() override;

    std::vector<device_ptr_t> devices;
    QString* targetUuid;
    bool* remember;
    ComboBox* box = nullptr;
    CheckBox* rememberBox = nullptr;
};

} // namespace Tui
