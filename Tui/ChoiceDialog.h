#pragma once

#include "Tui/Dialog.h"

#include <memory>

namespace Tui {

class VBoxLayout;

// A dialog that asks for one choice: its rows in a column with margins 2, then "Cancel" and
// an accepting button side by side. Cancel ends with cmCancel and leaves every answer as it
// was; the accepting button ends with cmOK only when Accept takes the choice.
class ChoiceDialog : public Dialog {
    Q_OBJECT

public:
    ~ChoiceDialog() override;

    void handleEvent(Tk::Event& event) override;

protected:
    ChoiceDialog(const Tk::Rect& bounds, const QString& title);

    // Where the subclass adds its rows, before Finish.
    VBoxLayout& Rows() { return *layout; }
    // Adds the two buttons under the rows and lays the dialog out.
    void Finish(const QString& cancelText, const QString& acceptText);
    // On the accepting button: writes the answers and returns true, or keeps the dialog open.
    virtual bool Accept() = 0;

private:
    std::unique_ptr<VBoxLayout> layout;
};

} // namespace Tui
