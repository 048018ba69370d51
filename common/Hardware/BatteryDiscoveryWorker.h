#pragma once

#include <QThread>

#include <string>
#include <vector>

namespace Common::Hardware {

// Refreshes the whole hardware cache once on its own thread and announces the serials
// of the batteries found, in list order (empty serials included).
class BatteryDiscoveryWorker : public QThread {
    Q_OBJECT
public:
    explicit BatteryDiscoveryWorker(QObject* parent = nullptr);

signals:
    void discoveryFinished(std::vector<std::string> batterySerials);

protected:
    void run() override;
};

} // namespace Common::Hardware
