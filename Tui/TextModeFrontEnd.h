#pragma once

#include <QString>

#include <functional>

class Controller;

namespace Tui {

// The text mode as one of the program's front ends: opens the terminal, runs the
// application on the Controller and gives back the code that ended it.
class TextModeFrontEnd {
public:
    // Once the application object exists: the resources the text mode shows.
    static void PrepareApplication();
    // The exit code; ExitPlan::kMissingFrontEnd without a terminal, the reason told to
    // tellCaller (the caller's standard error and the log), else logged.
    static int Run(Controller& controller, const std::function<void(const QString&)>& tellCaller);
};

} // namespace Tui
