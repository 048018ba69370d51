#pragma once

#include "Device/Standards/ErasureStandard.h"
#include "Tui/ChoiceDialog.h"

#include <vector>

namespace Tui {

class ComboBox;

// The erasure standard, among those erasure-standard-choices allows. "Apply" stores the
// choice as erasure-standard and ends with cmOK; "Cancel" ends with cmCancel, storing nothing.
class SettingsDialog : public ChoiceDialog {
    Q_OBJECT

public:
    SettingsDialog();

    ComboBox* StandardBox() const { return box; }
    const std::vector<Common::ErasureStandard>& Choices() const { return choices; }

private:
    bool Accept() override;

    ComboBox* box = nullptr;
    std::vector<Common::ErasureStandard> choices;
};

} // namespace Tui
