#include "common/Hardware/BatteryUpdateWorker.h"

#include "common/Hardware/HardwareInfo.h"

#include <algorithm>

namespace Common::Hardware {

BatteryUpdateWorker::BatteryUpdateWorker(std::int32_t intervalMs, QObject* parent)
    : QThread(parent)
    , m_interval(intervalMs)
{
}

void BatteryUpdateWorker::run()
{
    if (m_oneShot) {
        HardwareInfo::Instance().RefreshBatteries();
        emit batteryInfoUpdated();
        return;
    }
    // A non-positive interval would never sleep; it refreshes at every slice of 1 ms.
    const std::int32_t slice = std::clamp<std::int32_t>(m_interval, 1, 1000);
    std::int32_t slept = 0;
    while (!isInterruptionRequested()) {
        msleep(static_cast<unsigned long>(slice));
        slept += slice;
        if (slept >= m_interval) {
            HardwareInfo::Instance().RefreshBatteries();
            emit batteryInfoUpdated();
            slept = 0;
        }
    }
}

} // namespace Common::Hardware
