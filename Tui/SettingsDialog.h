#pragma once

#include "Device/Standards/ErasureStandard.h"
#include "Tui/Dialog.h"

#include <memory>
#include <vector>

namespace Tui {

class ComboBox;
class VBoxLayout;

// The erasure standard, among those erasure-standard-choices allows. "Apply" stores the
// choice as erasure-standard and ends with cmOK; "Cancel" ends with cmCancel, storing nothing.
class SettingsDialog : public Dialog {
    Q_OBJECT

public:
    SettingsDialog();
    ~SettingsDialog() override;

    void handleEvent(Tk::Event& event) override;
    ComboBox* StandardBox() const { return box; }
    const std::vector<Common::ErasureStandard>& Choices() const { return choices; }

private:
    ComboBox* box = nullptr;
    std::vector<Common::ErasureStandard> choices;
    std::unique_ptr<VBoxLayout> layout;
};

} // namespace Tui
