#pragma once

#include "Tui/Dialog.h"

#include <QTimer>

#include <memory>

namespace Tui {

class Label;
class VBoxLayout;

// The box every message, warning and question of the program is shown in.
class MessageBox : public Dialog {
    Q_OBJECT

public:
    enum Buttons : int { mfYesButton = 0x0100, mfNoButton = 0x0200, mfOKButton = 0x0400, mfCancelButton = 0x0800 };

    // buttons: the bits above; dismissSeconds above 0 ends the box by itself with cmOK.
    MessageBox(const QString& text, int buttons, int dismissSeconds = 0);
    ~MessageBox() override;

    void handleEvent(Tk::Event& event) override;
    std::uint16_t execute() override;

    struct Measure {
        int width = 0;
        int rows = 0;
    };
    // Width (50 to maxWidth) and rows a text takes; lines longer than the width wrap.
    static Measure MeasureText(const QString& text, int maxWidth = 80);
    Label* TextLabel() const { return label; }

private:
    Label* label = nullptr;
    std::unique_ptr<VBoxLayout> layout;
    QTimer* dismissTimer = nullptr;
};

} // namespace Tui
