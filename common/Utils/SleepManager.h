#pragma once

#include <QObject>
#include <QTimer>

class QProcess;

namespace Common::Utils {

// Keeps the computer and its display awake for a requested number of minutes; an
// overlapping request extends the period to the longest one. Lives on the thread that
// first asks for it, and works through that thread's event loop.
class SleepManager : public QObject {
    Q_OBJECT

public:
    static constexpr int MinuteMs = 60000;

    static SleepManager& Instance();

    // tickMs is the length of one counted minute; tests shorten it.
    explicit SleepManager(int tickMs = MinuteMs, QObject* parent = nullptr);
    ~SleepManager() override;

    // Awake for minutes + 1 ticks from now, unless a longer period is already running.
    void Start(int minutes);
    int MinutesLeft() const { return minutesLeft; }
    bool IsKeepingAwake() const { return token != nullptr; }

public slots:
    void OnTimeout();

private:
    int minutesLeft = 0;
    QTimer timer;
    QProcess* token = nullptr;
};

} // namespace Common::Utils
