#pragma once

#include "Tui/Toolkit/Window.h"

#include <QObject>

namespace Tui {

// One of the four windows of the text mode, the re-imaging window: image choice, start and progress of a re-imaging.
// Its contents arrive with its own work; until then it shows its frame and title.
class Reimaging : public QObject, public Tk::Window {
    Q_OBJECT

public:
    explicit Reimaging(const Tk::Rect& bounds);

    void handleEvent(Tk::Event& event) override;
};

} // namespace Tui
