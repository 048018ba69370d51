#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP while a build may run (a command's or the wizard's): the
// first is handed to the event loop, whose onSignal stops the build through its cancel
// path (image discarded, working folder removed); a second ends the run at once, its
// folders removed. Either way the program then ends as that signal ends it by default
// (endAsReceived), so that a shell sees the interruption. One watch at a time.
class Interruption : public QObject {
    Q_OBJECT

public:
    explicit Interruption(std::function<void()> onSignal, QObject* parent = nullptr);
    ~Interruption() override;
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // The first signal received, 0 for none.
    static int received();
    // Removes the folders the run still holds and ends the process by the received signal;
    // returns only when none was received.
    static void endAsReceived();

private:
    void onReadable();

    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};
