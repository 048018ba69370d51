#pragma once

#include "Tui/Toolkit/Dialog.h"

#include <QObject>
#include <QString>

#include <initializer_list>

namespace Tui {

// The base of the program's modal dialogs: centred on the desktop, run as a local
// object with the desktop's execView, ended only by the commands its class accepts.
// Esc and Enter do nothing here; Tab and Shift-Tab move between the controls.
class Dialog : public QObject, public Tk::Dialog {
    Q_OBJECT

public:
    Dialog(const Tk::Rect& bounds, const QString& title);

    void handleEvent(Tk::Event& event) override;

protected:
    // Ends the run with a command event that is one of commands; true when it did.
    bool EndOn(Tk::Event& event, std::initializer_list<std::uint16_t> commands);
};

} // namespace Tui
