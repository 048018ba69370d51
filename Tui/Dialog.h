#pragma once

#include "Tui/Toolkit/Dialog.h"

#include <QObject>
#include <QString>

#include <initializer_list>

namespace Tui {

// The base of the program's modal dialogs: centred on the desktop, run as a local
// object with the desktop's execView, ended only by the commands its class accepts.
// Tab and Shift-Tab move between the controls; Enter presses the focused button (the
// button's own rule), and Esc presses the dialog's Cancel or No button where it has one,
// so that Esc leaves as that button would. A control that takes Esc itself (an open list)
// keeps it.
class Dialog : public QObject, public Tk::Dialog {
    Q_OBJECT

public:
    Dialog(const Tk::Rect& bounds, const QString& title);

    void handleEvent(Tk::Event& event) override;

protected:
    // Presses the Cancel or No button; false when the dialog has none that shows.
    bool PressCancel();
    // Ends the run with a command event that is one of commands; true when it did.
    bool EndOn(Tk::Event& event, std::initializer_list<std::uint16_t> commands);
};

} // namespace Tui
