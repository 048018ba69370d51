#pragma once

#include <QObject>

class QTimer;

namespace zkq::vormish {

// The timed run of a stress test: the seconds left, counted down once a tick, with the
// machine kept awake for them. Past the end it signals each tick until stopped, so the
// engine can repeat its request until its workers answer.
class StressCountdown : public QObject {
    Q_OBJECT

public:
    StressCountdown(int durationSeconds, int tickMs, QObject* parent = nullptr);

    int durationSeconds() const { return m_duration; }
    int remaining() const { return m_remaining; }

    // From the full duration again.
    void start();
    void stop();

signals:
    void ticked(int remaining);
    void expired();

private:
    void onTimeout();

    QTimer* m_timer;
    int m_duration;
    int m_remaining = 0;
};

} // namespace zkq::vormish
