#include "HardwareTests/src/gui/FullScreen.h"

#include <QScreen>
#include <QWidget>

namespace zkq::vormish {

void showFullScreenOn(QWidget* widget, QScreen* screen, const QList<QScreen*>& screens)
{
    if (!screen && !screens.isEmpty())
        screen = screens.first();
    if (!screen) {
        widget->showFullScreen();
        return;
    }
    const QRect geometry = screen->geometry();
    // A top-level window goes to the screen it is placed on; set first, so that the
    // window manager is asked for that screen and not the one the widget was made on.
    if (widget->isWindow())
        widget->setScreen(screen);
    widget->resize(geometry.size());
    widget->move(geometry.topLeft());
    widget->showFullScreen();
}

} // namespace zkq::vormish
