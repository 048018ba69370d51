#include "Gui/Widgets/NetworkStatus.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace {

using Common::Utils::Network::InterfaceInfo;

// The index and the gateway do not count as a change.
bool SameInterface(const InterfaceInfo& a, const InterfaceInfo& b)
{
    return a.Name == b.Name && a.Description == b.Description && a.AdapterName == b.AdapterName
        && a.IpAddress == b.IpAddress && a.SubnetMask == b.SubnetMask && a.DhcpEnabled == b.DhcpEnabled
        && a.MacAddress == b.MacAddress && a.Kind == b.Kind && a.IsUp == b.IsUp;
}

} // namespace

NetworkStatus::NetworkStatus(QWidget* parent)
    : FooterIconWidget(QStringLiteral(":/Images/icon-network.svg"), true, parent)
    , timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, &NetworkStatus::UpdateStatus);
    timer_->start(1000);
}

void NetworkStatus::UpdateStatus()
{
    QList<InterfaceInfo> list = Common::Utils::Network::GetInterfaces(false, false);
    std::stable_sort(list.begin(), list.end(), [](const InterfaceInfo& a, const InterfaceInfo& b) {
        return a.Name < b.Name;
    });
    if (list.size() == interfaces_.size() && std::equal(list.begin(), list.end(), interfaces_.begin(), SameInterface)) {
        return;
    }
    interfaces_ = list;
    const QString localAddress = Common::Utils::Network::GetLocalIpAddress();

    QStringList wired;
    QStringList wireless;
    bool connected = false;
    for (const InterfaceInfo& info : interfaces_) {
        const QString line = tr("%1:  %2,  Address: %3")
                                 .arg(QString::fromStdString(info.Name).toHtmlEscaped(),
                                      info.IsUp ? tr("Connected") : tr("Disconnected"),
                                      QString::fromStdString(info.IpAddress).toHtmlEscaped());
        if (info.Kind == Common::Utils::Network::KindEthernet) {
            wired << line;
        } else if (info.Kind == Common::Utils::Network::KindWifi) {
            wireless << line;
        }
        if (info.IsUp && !info.IpAddress.empty()) {
            connected = true;
        }
    }
    SetState(connected ? Green : Red);

    QString text = QStringLiteral("<div style='white-space:pre;'>")
        + tr("<h3 style='margin-bottom:0px;'>Network</h3><br>") + tr("<b>IP Address:</b> %1<br><br>").arg(localAddress)
        + tr("<b>Ethernet</b><br>") + (wired.isEmpty() ? tr("&nbsp;&nbsp;None") : wired.join(QStringLiteral("<br>")));
    if (!wireless.isEmpty()) {
        text += tr("<br><br><b>Wireless</b><br>") + wireless.join(QStringLiteral("<br>"));
    }
    text += QStringLiteral("</div>");
    popupText_ = text;
    SetText(text);
    if (!Popup()) {
        update();
    }
}
