#include "builder/ui/Main.h"

#include "builder/ui/CentralWidget.h"
#include "builder/ui/Summary.h"
#include "winapi/user/Dwm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

Main::Main(const Options& options, QWidget* parent)
    : QMainWindow(parent)
{
    setFixedSize(960, 760);
    QTimer::singleShot(0, this, [this] {
        // A light caption whatever the system's theme.
        const BOOL dark = FALSE;
        DwmSetWindowAttribute(reinterpret_cast<HWND>(winId()), DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof(dark));
    });
    setWindowTitle(windowTitleFor(options));
    m_wizard = new CentralWidget(options, this);
    setCentralWidget(m_wizard);
}

QString Main::windowTitleFor(const Options& options)
{
    QString title = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
    const qsizetype count = options.ProductPackage.products(Architecture::None).size();
    if (count == 1) {
        const QList<ToolInfo> ofArchitecture = options.ProductPackage.products(options.Architecture);
        if (!ofArchitecture.isEmpty())
            title += QStringLiteral(" (") + ofArchitecture.first().Name + QLatin1Char(')');
    } else if (count > 1) {
        title += QLatin1Char(' ') + tr("(Multiple Products)");
    }
    return title;
}

void Main::closeEvent(QCloseEvent* event)
{
    // The build thread must end through its cancel path (image discarded, working
    // folder removed) before the page that owns it goes.
    auto* summary = qobject_cast<Summary*>(m_wizard->screen(CentralWidget::SummaryPage));
    if (summary && summary->isBuilding()) {
        qDebug() << "Close requested during the build, stopping it first";
        event->ignore();
        summary->stopForClose([this] {
            close();
        });
        return;
    }
    qDebug() << "Closing the window";
    QMainWindow::closeEvent(event);
}
