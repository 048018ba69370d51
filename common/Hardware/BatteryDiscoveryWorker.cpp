#include "common/Hardware/BatteryDiscoveryWorker.h"

#include "common/Hardware/HardwareInfo.h"

namespace Common::Hardware {

BatteryDiscoveryWorker::BatteryDiscoveryWorker(QObject* parent)
    : QThread(parent)
{
    qRegisterMetaType<std::vector<std::string>>("std::vector<std::string>");
}

void BatteryDiscoveryWorker::run()
{
    HardwareInfo& cache = HardwareInfo::Instance();
    cache.Refresh();
    std::vector<std::string> serials;
    for (const auto& battery : cache.GetHardware().Batteries)
        serials.push_back(battery.Serial);
    emit discoveryFinished(serials);
}

} // namespace Common::Hardware
