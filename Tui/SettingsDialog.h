#pragma once

#include "Device/Standards/ErasureStandard.h"
#include "Tui/ChoiceDialog.h"

#include <vector>

class Options;

namespace Tui {

class ComboBox;

// The erasure standard, among those erasure-standard-choices allows. "Apply" stores the
// choice as erasure-standard and ends with cmOK; "Cancel" ends with cmCancel, storing nothing.
class SettingsDialog : public ChoiceDialog {
    Q_OBJECT

public:
    // Reads and stores the choice in the running program's options.
    explicit SettingsDialog(Options& options);

    ComboBox* StandardBox() const { return box; }
    const std::vector<Common::ErasureStandard>& Choices() const { return choices; }

private:
    bool Accept() override;

    Options& options;
    ComboBox* box = nullptr;
    std::vector<Common::ErasureStandard> choices;
};

} // namespace Tui
