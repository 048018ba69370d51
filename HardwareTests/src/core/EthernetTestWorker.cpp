#include "HardwareTests/src/core/EthernetTestWorker.h"

#include "HardwareTests/src/core/TestLogging.h"
#include "common/Utils/Network.h"
#include "common/Utils/String.h"

namespace zkq::vormish {

namespace Network = Common::Utils::Network;

EthernetTestWorker::EthernetTestWorker(const QString& target, QObject* parent)
    : QThread(parent)
    , m_target(target)
{
}

void EthernetTestWorker::run()
{
    const QList<Network::InterfaceInfo> interfaces = Network::GetInterfaces(true, false);
    if (isInterruptionRequested())
        return;
    if (interfaces.isEmpty()) {
        emit interfacesUnavailable();
        return;
    }
    const std::string target = m_target.toStdString();
    int tried = 0;
    for (const Network::InterfaceInfo& info : interfaces) {
        if (isInterruptionRequested())
            return;
        if (info.Kind != Network::KindEthernet || !info.IsUp)
            continue;
        const QString name = QString::fromStdString(info.Name);
        qCDebug(lcEthernet) << "Pinging" << m_target << "with interface" << name;
        std::string error;
        if (Network::PingFromInterface(info.Name, target, error)) {
            qCDebug(lcEthernet) << "Ethernet ping test was successful on interface:" << name
                                << "with IP Address:" << QString::fromStdString(info.IpAddress);
            emit testFinished(true);
            return;
        }
        qCWarning(lcEthernet) << "Ethernet ping test error encountered:"
                              << QString::fromStdString(Common::Utils::String::RemoveCharacters(error, "\r\n"));
        ++tried;
    }
    if (tried == 0)
        emit interfacesUnavailable();
    else
        emit testFinished(false);
}

} // namespace zkq::vormish
