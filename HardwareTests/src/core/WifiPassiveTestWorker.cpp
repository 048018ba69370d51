#include "HardwareTests/src/core/WifiPassiveTestWorker.h"

#include "HardwareTests/src/core/TestLogging.h"
#include "common/Platform/Windows/Network.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

namespace zkq::vormish {

WifiPassiveTestWorker::WifiPassiveTestWorker(int timeLimitMs, int requiredRssi, int requiredCount,
                                             const QStringList& acceptedSsids, int pauseMs)
    : m_timeLimitMs(timeLimitMs)
    , m_requiredRssi(requiredRssi)
    , m_requiredCount(requiredCount)
    , m_acceptedSsids(acceptedSsids)
    , m_pauseMs(pauseMs)
{
}

void WifiPassiveTestWorker::run()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < m_timeLimitMs) {
        if (isInterruptionRequested())
            return;
        qCDebug(lcWifiPassive) << "time elapsed:" << clock.elapsed();
        const auto networks = Common::Platform::GetWirelessNetworkList();
        m_scans.fetchAndAddRelaxed(1);
        int count = 0;
        for (const auto& network : networks) {
            qCDebug(lcWifiPassive) << "SSID: " << network.Ssid << " RRSI: " << network.Signal;
            if (network.Signal > m_requiredRssi
                && (m_acceptedSsids.isEmpty() || m_acceptedSsids.contains(network.Ssid, Qt::CaseSensitive))) {
                qCDebug(lcWifiPassive) << "\tPASSED";
                ++count;
            }
        }
        qCDebug(lcWifiPassive) << count << "/" << m_requiredCount << " networks have met test parameters";
        if (count >= m_requiredCount) {
            qCDebug(lcWifiPassive) << "test passed!";
            emit pass();
            return;
        }
        // The pause ends early on a stop: a skip need not wait out the two seconds.
        QDeadlineTimer pause(m_pauseMs);
        while (!pause.hasExpired() && !isInterruptionRequested())
            msleep(std::min<qint64>(50, pause.remainingTime()));
        if (isInterruptionRequested())
            return;
    }
    qCDebug(lcWifiPassive) << "Worker timed out after" << m_timeLimitMs << "milliseconds";
    emit fail();
}

} // namespace zkq::vormish
