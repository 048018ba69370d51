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
    using TellCaller = std::function<void(const QString&)>;

    struct FrontEnd {
        // Before the application object exists (environment for the platform plugin).
        std::function<void()> beforeApplication;
        // Once the application object exists (icon, fonts, style).
        std::function<void()> afterApplication;
        // Connects to the Controller, calls Initialize, runs its event loop; the exit code.
        // Why it cannot start goes to tellCaller: standard error as the caller gave it.
        std::function<int(Controller&, const TellCaller& tellCaller)> run;
    };

    // What every start runs, whichever front end or maintenance command follows.
    struct StartUp {
        // After the options are loaded, before the application object exists (scaling).
        std::function<void()> beforeApplication;
        // Once the application object exists (icon, fonts, style, style sheet).
        std::function<void()> afterApplication;
    };

    void Add(Kind kind, FrontEnd frontEnd) { frontEnds_[kind] = std::move(frontEnd); }
    void SetStartUp(StartUp startUp) { startUp_ = std::move(startUp); }
    const StartUp& GetStartUp() const { return startUp_; }
    // Null when the kind is not built in.
    const FrontEnd* Find(Kind kind) const;

    // "text-mode" or "graphical".
    static QString NameOf(Kind kind);

private:
    std::map<Kind, FrontEnd> frontEnds_;
    StartUp startUp_;
};
