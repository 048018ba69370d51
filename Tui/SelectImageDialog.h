#pragma once

#include "Tui/ChoiceDialog.h"

#include <string>
#include <vector>

namespace Tui {

class ComboBox;

// Picks the image a re-imaging restores. "Select" with an image chosen writes its name to
// the answer and ends with cmOK; "Cancel" ends with cmCancel and leaves the answer as it was.
class SelectImageDialog : public ChoiceDialog {
    Q_OBJECT

public:
    SelectImageDialog(std::vector<std::string> names, std::string* answer);
    ComboBox* ImageBox() const { return box; }

private:
    bool Accept() override;

    std::vector<std::string> names;
    std::string* answer;
    ComboBox* box = nullptr;
};

} // namespace Tui
