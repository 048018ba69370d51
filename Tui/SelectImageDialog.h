#pragma once

#include "Tui/Dialog.h"

#include <memory>
#include <string>
#include <vector>

namespace Tui {

class ComboBox;
class VBoxLayout;

// Picks the image a re-imaging restores. "Select" with an image chosen writes its name to
// the answer and ends with cmOK; "Cancel" ends with cmCancel and leaves the answer as it was.
class SelectImageDialog : public Dialog {
    Q_OBJECT

public:
    SelectImageDialog(std::vector<std::string> names, std::string* answer);
    ~SelectImageDialog() override;

    void handleEvent(Tk::Event& event) override;
    ComboBox* ImageBox() const { return box; }

private:
    std::vector<std::string> names;
    std::string* answer;
    ComboBox* box = nullptr;
    std::unique_ptr<VBoxLayout> layout;
};

} // namespace Tui
