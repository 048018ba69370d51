#pragma once

class Controller;

namespace Tui {

// The text mode as one of the program's front ends: opens the terminal, runs the
// application on the Controller and gives back the code that ended it.
class TextModeFrontEnd {
public:
    // Once the application object exists: the resources the text mode shows.
    static void PrepareApplication();
    // The exit code; ExitPlan::kMissingFrontEnd (and the reason on standard output and in
    // the log) without a terminal.
    static int Run(Controller& controller);
};

} // namespace Tui
