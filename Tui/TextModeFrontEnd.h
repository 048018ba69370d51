#pragma once

class Controller;
class FrontEndRegistry;

namespace Tui {

// The text mode as one of the program's front ends: opens the terminal, runs the
// application on the Controller and gives back the code that ended it.
class TextModeFrontEnd {
public:
    static void Register(FrontEndRegistry& registry);
    // The exit code; 4 (and the reason on standard output and in the log) without a terminal.
    static int Run(Controller& controller);
};

} // namespace Tui
