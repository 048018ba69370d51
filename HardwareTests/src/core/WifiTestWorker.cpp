#include "HardwareTests/src/core/WifiTestWorker.h"

#include "common/Platform/Windows/Network.h"
#include "common/Utils/Network.h"

#include <QDeadlineTimer>
#include <QDebug>

namespace zkq::vormish {

namespace Network = Common::Utils::Network;
using Common::Platform::WirelessNetworkInfo;

namespace {

// How often a waiting worker looks for a stop.
constexpr int PollMs = 50;

} // namespace

WifiTestWorker::WifiTestWorker(const QString& targetSsid, const QString& password, const QString& targetIp, int pauseMs)
    : m_targetSsid(targetSsid)
    , m_password(password)
    , m_targetIp(targetIp)
    , m_pauseMs(pauseMs)
{
}

void WifiTestWorker::acknowledgePing()
{
    m_pingAcknowledged.release();
}

bool WifiTestWorker::waitForPingAcknowledged()
{
    // Never a blocking queued call: a stop that waits for this thread must find it
    // looking for interruption, not parked in the engine's event queue.
    while (!m_pingAcknowledged.tryAcquire(1, PollMs))
        if (isInterruptionRequested())
            return false;
    return true;
}

bool WifiTestWorker::pause()
{
    QDeadlineTimer deadline(m_pauseMs);
    while (!deadline.hasExpired()) {
        if (isInterruptionRequested())
            return false;
        msleep(static_cast<unsigned long>(std::min<qint64>(PollMs, deadline.remainingTime())));
    }
    return !isInterruptionRequested();
}

void WifiTestWorker::run()
{
    const QList<Network::InterfaceInfo> interfaces = Network::GetWirelessInterfaces(false, false);
    if (interfaces.isEmpty()) {
        qDebug() << "No wireless interfaces detected";
        emit fail();
        return;
    }
    const Network::InterfaceInfo* testInterface = nullptr;
    for (const Network::InterfaceInfo& info : interfaces) {
        const QString connected = Common::Platform::GetConnectedWirelessNetwork(info);
        if (connected.isEmpty())
            continue;
        if (m_targetSsid.isEmpty()) {
            qDebug() << "Using existing wireless connection to SSID" << connected << "as target SSID";
            m_targetSsid = connected;
            testInterface = &info;
            break;
        }
        if (m_targetSsid == connected) {
            qDebug() << "Already connected to target SSID on interface" << QString::fromStdString(info.Name);
            testInterface = &info;
            break;
        }
    }
    if (isInterruptionRequested())
        return;
    if (m_targetSsid.isEmpty()) {
        qDebug() << "No existing wireless connection detected and no target SSID provided";
        emit fail();
        return;
    }
    bool connectedByTest = false;
    if (!testInterface) {
        qDebug() << "Attempting to connect to target SSID" << m_targetSsid;
        for (const Network::InterfaceInfo& info : interfaces) {
            if (isInterruptionRequested())
                return;
            WirelessNetworkInfo network;
            network.Ssid = m_targetSsid;
            network.Key = m_password;
            const QString name = QString::fromStdString(info.Name);
            qDebug() << "Trying on interface" << name;
            if (Common::Platform::ConnectWirelessNetwork(info, network)) {
                qDebug() << "Connected on interface" << name;
                testInterface = &info;
                connectedByTest = true;
                break;
            }
        }
        if (isInterruptionRequested())
            return;
        if (!testInterface) {
            qDebug() << "Failed to connect to target SSID";
            emit fail();
            return;
        }
    }
    emit ping();
    if (!waitForPingAcknowledged())
        return;
    const QString interfaceName = QString::fromStdString(testInterface->Name);
    qDebug() << "Pinging" << m_targetIp << "with interface" << interfaceName;
    const std::string target = m_targetIp.toStdString();
    for (int attempt = 1; !isInterruptionRequested(); ++attempt) {
        std::string reply;
        if (Network::PingFromInterface(testInterface->Name, target, reply)) {
            qDebug() << "Ping successful";
            if (connectedByTest) {
                emit disconnect();
                WirelessNetworkInfo network;
                network.Ssid = m_targetSsid;
                if (!Common::Platform::DisconnectWirelessNetwork(*testInterface, network))
                    qDebug() << "Failed to disconnect from target SSID";
            }
            emit pass();
            return;
        }
        qDebug() << "Ping attempt" << attempt << "unanswered:" << QString::fromStdString(reply);
        if (attempt == MaxAttempts) {
            qDebug() << "Failed to ping target" << QString::fromStdString(reply);
            emit fail();
            return;
        }
        if (!pause())
            return;
    }
}

} // namespace zkq::vormish
