#pragma once

#include <QSemaphore>
#include <QString>
#include <QThread>

namespace zkq::vormish {

// Finds or makes the connection to the target network, pings the target through its
// interface up to ten times and disconnects what it connected once a ping is answered.
class WifiTestWorker : public QThread {
    Q_OBJECT

public:
    static constexpr int MaxAttempts = 10;
    static constexpr int AttemptPauseMs = 2000;

    // pauseMs is the wait between attempts; only tests shorten it.
    WifiTestWorker(const QString& targetSsid, const QString& password, const QString& targetIp,
                   int pauseMs = AttemptPauseMs);

    // The engine's answer to ping(): the worker goes on to the echoes.
    void acknowledgePing();

signals:
    void fail();
    void pass();
    void ping();
    void disconnect();

protected:
    void run() override;

private:
    // Waits for acknowledgePing; false when interrupted first.
    bool waitForPingAcknowledged();
    // Sleeps, waking early on interruption; false when interrupted.
    bool pause();

    QString m_targetSsid;
    const QString m_password;
    const QString m_targetIp;
    const int m_pauseMs;
    QSemaphore m_pingAcknowledged;
};

} // namespace zkq::vormish
