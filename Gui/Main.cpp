#include "Gui/Main.h"

#include "Gui/CentralWidget.h"
#include "Gui/Dialogs/MessageDialog.h"
#include "common/Constants.h"
#include "common/Utils/System.h"
#include "eraser/Controller.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

namespace Gui {

Main::Main(Controller& controller, QWidget* parent)
    : QMainWindow(parent, Qt::FramelessWindowHint)
    , controller_(controller)
{
    move(0, 0);
    setWindowTitle(QString::fromStdString(Common::ProductFullName()));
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
    // Closing through the frame must not drop running erasures or waiting reports unasked.
    int reports = 0;
    int operations = 0;
    bool failed = false;
    controller_.OnCheckPendingReportsAndOperations(reports, operations, failed);
    if (operations > 0 || reports > 0) {
        MessageDialog dialog(
            tr("Are you sure?"),
            tr("You're about to exit %1.").arg(QString::fromStdString(std::string(Common::ProductName))),
            MessageDialog::Warning, MessageDialog::Yes | MessageDialog::No, this);
        if (dialog.exec() != MessageDialog::Yes) {
            event->ignore();
            return;
        }
    }
    event->ignore();
    if (operations == 0) {
        QCoreApplication::exit(failed ? 1 : 0);
        return;
    }
    controller_.OnCancelAllDeviceOperations({});
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        controller_.OnCheckPendingReportsAndOperations(reports, operations, failed);
        if (operations == 0) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    QCoreApplication::exit(3);
}

} // namespace Gui
