#pragma once

#include "Tui/Toolkit/Window.h"

#include <QObject>

namespace Tui {

// One of the four windows of the text mode, the hardware inventory window: the computer's hardware as text and the inventory report.
// Its contents arrive with its own work; until then it shows its frame and title.
class Inventory : public QObject, public Tk::Window {
    Q_OBJECT

public:
    explicit Inventory(const Tk::Rect& bounds);

    void handleEvent(Tk::Event& event) override;
};

} // namespace Tui
