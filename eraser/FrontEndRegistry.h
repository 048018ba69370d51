#pragma once

#include <QString>

#include <functional>
#include <map>

class Controller;

// The front ends built into the program. The text-mode and graphical front ends add
// themselves; the program runs the one the options choose.
class FrontEndRegistry {
public:
    enum class Kind { TextMode, Graphical };

    struct FrontEnd {
        // Before the application object exists (environment for the platform plugin).
        std::function<void()> beforeApplication;
        // Once the application object exists (icon, fonts, style).
        std::function<void()> afterApplication;
        // Connects to the Controller, calls Initialize, runs its event loop; the exit code.
        std::function<int(Controller&)> run;
    };

    void Add(Kind kind, FrontEnd frontEnd) { frontEnds_[kind] = std::move(frontEnd); }
    // Null when the kind is not built in.
    const FrontEnd* Find(Kind kind) const;

    // "text-mode" or "graphical".
    static QString NameOf(Kind kind);

private:
    std::map<Kind, FrontEnd> frontEnds_;
};
