#pragma once

#include <QThread>

#include <cstdint>

namespace Common::Hardware {

// Refreshes the cached battery list on its own thread, once or every interval, and
// announces each refresh. Periodically it sleeps in slices of at most 1000 ms, so an
// interruption ends it within one slice; the first refresh comes one interval after the
// start, and an interval above a second grows to the next whole second.
class BatteryUpdateWorker : public QThread {
    Q_OBJECT
public:
    explicit BatteryUpdateWorker(std::int32_t intervalMs, QObject* parent = nullptr);

    // Before start: one refresh, then the thread ends.
    void SetOneShot(bool oneShot) { m_oneShot = oneShot; }

signals:
    void batteryInfoUpdated();

protected:
    void run() override;

private:
    std::int32_t m_interval;
    bool m_oneShot = false;
};

} // namespace Common::Hardware
