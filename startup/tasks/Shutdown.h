#pragma once

#include "startup/tasks/IAction.h"

// "Shutdown", always the last task: a countdown after which the application object seals
// Windows and shuts down to the out-of-box experience. A cancel stops the countdown
// without finished, so nothing shuts down on its own.
class Shutdown : public IAction {
    Q_OBJECT

public:
    static constexpr int CountdownSeconds = 10;
    static constexpr int StepMs = 100;

    Shutdown();

public slots:
    void start() override;

private:
    // One second, in steps that let a queued cancel in; false when cancelled.
    bool waitOneSecond();
};
