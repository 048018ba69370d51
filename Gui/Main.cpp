#include "Gui/Main.h"

#include "Gui/CentralWidget.h"
#include "Gui/Screens/Exit.h"
#include "common/Constants.h"
#include "common/Utils/System.h"
#include "eraser/Controller.h"

#include <BuildSettings.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace Gui {

Main::Main(Controller& controller, QWidget* parent)
    : QMainWindow(parent, Qt::FramelessWindowHint)
    , controller_(controller)
{
    move(0, 0);
    setWindowTitle(QStringLiteral("%1 - %2").arg(
        QString::fromUtf8(Common::ProductName.data(), static_cast<qsizetype>(Common::ProductName.size())),
        QString::fromUtf8(BuildSettings::Edition)));
    if (Common::Utils::System::IsWinPE()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            setFixedSize(screen->size());
        }
    } else {
        setWindowFlag(Qt::FramelessWindowHint, false);
        setMinimumSize(1024, 768);
    }
    central_ = new CentralWidget(controller, this);
    setCentralWidget(central_);
    controller.Initialize();
}

void Main::closeEvent(QCloseEvent* event)
{
    // Closing through the frame asks as the exit screen does: running erasures and waiting
    // reports are never dropped unasked, and the loop ends with the same 3, 1 or 0.
    event->ignore();
    central_->ExitScreen()->ConfirmAndQuit();
}

} // namespace Gui
