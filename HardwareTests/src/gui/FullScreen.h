#pragma once

#include <QGuiApplication>
#include <QList>

class QScreen;
class QWidget;

namespace zkq::vormish {

// Shows the widget full screen on the screen, or on the first of the screens when none
// is given; with no screen at all, full screen wherever it is.
void showFullScreenOn(QWidget* widget, QScreen* screen, const QList<QScreen*>& screens = QGuiApplication::screens());

} // namespace zkq::vormish
