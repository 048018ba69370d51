#include "Tui/TextModeFrontEnd.h"

#include "Tui/Main.h"
#include "Tui/Toolkit/CursesScreen.h"
#include "eraser/Controller/ExitPlan.h"

#include <QLoggingCategory>
#include <QString>

Q_LOGGING_CATEGORY(lcTuiFrontEnd, "tui.frontend")

// The licence text lives in the eraser library's resources; a static library's resources
// are only linked in when named.
static void InitEulaResource()
{
    Q_INIT_RESOURCE(eula);
}

namespace Tui {

void TextModeFrontEnd::PrepareApplication()
{
    InitEulaResource();
}

int TextModeFrontEnd::Run(Controller& controller, const std::function<void(const QString&)>& tellCaller)
{
    std::string error;
    std::unique_ptr<Tk::CursesScreen> screen = Tk::CursesScreen::Open(error);
    if (!screen) {
        const QString message
            = QStringLiteral("The text-mode front end cannot start: %1").arg(QString::fromStdString(error));
        // The caller's teller logs it as well.
        if (tellCaller)
            tellCaller(message);
        else
            qCWarning(lcTuiFrontEnd).noquote() << message;
        return ExitPlan::kMissingFrontEnd;
    }
    int code = 0;
    {
        Main main(&controller, *screen);
        code = main.Run();
    }
    screen->Close();
    qCInfo(lcTuiFrontEnd) << "The text mode ended with" << code;
    return code;
}

} // namespace Tui
