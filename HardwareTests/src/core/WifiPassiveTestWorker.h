#pragma once

#include <QStringList>
#include <QThread>

namespace zkq::vormish {

// Scans for wireless networks every two seconds until one scan sees enough of them
// strong enough, or the time limit passes.
class WifiPassiveTestWorker : public QThread {
    Q_OBJECT

public:
    static constexpr int ScanPauseMs = 2000;

    // pauseMs is the wait between scans; only tests shorten it.
    WifiPassiveTestWorker(int timeLimitMs, int requiredRssi, int requiredCount, const QStringList& acceptedSsids,
                          int pauseMs = ScanPauseMs);

    int scans() const { return m_scans.loadRelaxed(); }

signals:
    void pass();
    void fail();

protected:
    void run() override;

private:
    const int m_timeLimitMs;
    const int m_requiredRssi;
    const int m_requiredCount;
    const QStringList m_acceptedSsids;
    const int m_pauseMs;
    QAtomicInt m_scans;
};

} // namespace zkq::vormish
