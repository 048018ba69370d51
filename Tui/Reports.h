#pragma once

#include "Tui/Toolkit/Window.h"

#include <QObject>

namespace Tui {

// One of the four windows of the text mode, the reports window: one entry per report, saved to its destinations and previewed.
// Its contents arrive with its own work; until then it shows its frame and title.
class Reports : public QObject, public Tk::Window {
    Q_OBJECT

public:
    explicit Reports(const Tk::Rect& bounds);

    void handleEvent(Tk::Event& event) override;
};

} // namespace Tui
