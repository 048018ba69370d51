#pragma once

#include "Tui/Dialog.h"

#include <memory>
#include <string>

namespace Tui {

class LineEdit;
class VBoxLayout;

// Asks for one line of text under a prompt; ends with cmOK only.
class UserInputDialog : public Dialog {
    Q_OBJECT

public:
    UserInputDialog(const QString& prompt, int maxLength);
    ~UserInputDialog() override;

    void handleEvent(Tk::Event& event) override;
    // Only ASCII letters and digits can be typed from then on (a PSID).
    void SetLettersAndDigitsOnly() { lettersAndDigitsOnly = true; }
    // The entered text (UTF-8), empty when nothing was typed.
    std::string Text() const;
    LineEdit* Entry() const { return entry; }

private:
    LineEdit* entry = nullptr;
    bool lettersAndDigitsOnly = false;
    std::unique_ptr<VBoxLayout> layout;
};

} // namespace Tui
