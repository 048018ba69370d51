#include "Gui/Widgets/NetworkSettings.h"

#include "Gui/Dialogs/MessageDialog.h"
#include "Gui/Dialogs/NetworkDialog.h"
#include "Gui/Dialogs/NetworkTestDialog.h"
#include "Gui/Dialogs/WirelessConnectionDialog.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/Credentials.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/TableWidget.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Platform/Windows/Network.h"
#include "eraser/CommunicationSessionWorker.h"

#include <QApplication>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <vector>

namespace Name = Common::OptionNames;

namespace Net = Common::Utils::Network;

namespace {

enum InterfaceTableColumn { InterfaceColumn, LinkStateColumn, AddressColumn, MaskColumn, GatewaysColumn, DhcpColumn };

constexpr const char* GatewayPlaceholder = "0.0.0.0";
constexpr int SettleMilliseconds = 700;

// The credential rows of a proxy: host, user, password and port.
constexpr int ProxyFields = Credentials::Host | Credentials::Username | Credentials::Password | Credentials::Port;

QTableWidgetItem* ReadOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

NetworkSettings::NetworkSettings(Options& options, CommunicationSessionWorker& sessionWorker, QWidget* parent)
    : SettingsWidget(parent)
    , options_(options)
    , sessionWorker_(sessionWorker)
{
    auto* page = Gui::Utils::CreateVBoxLayout(this);
    page->setContentsMargins(0, 0, 5, 0);

    auto* refresh = new IconButton(QStringLiteral("icon-refresh.svg"), false);
    refresh->setToolTip(tr("Refresh interface list"));
    refresh->setIconSize(QSize(30, 30));
    connect(refresh, &QPushButton::clicked, this, &NetworkSettings::OnRefreshClicked);
    page->addWidget(refresh, 0, Qt::AlignLeft);

    table_ = new TableWidget;
    table_->setMinimumSize(700, 300);
    table_->SetColumnHeaders(
        { tr("Interface"), tr("Link State"), tr("IP Address"), tr("Net Mask"), tr("Gateways"), tr("DHCP") });
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &NetworkSettings::OnInterfaceListItemSelectionChanged);
    connect(table_, &QTableWidget::itemDoubleClicked, this, &NetworkSettings::OnInterfaceListItemDoubleClicked);
    page->addWidget(table_);

    auto* buttons = Gui::Utils::CreateHBoxLayout();
    buttons->addStretch();
    wireless_ = Gui::Utils::CreatePushButton(tr("C&onnect"));
    wireless_->hide();
    restart_ = Gui::Utils::CreatePushButton(tr("Re&start"));
    edit_ = Gui::Utils::CreatePushButton(tr("Ed&it"));
    for (QPushButton* button : { wireless_, restart_, edit_ }) {
        button->setMaximumWidth(120);
        buttons->addWidget(button);
    }
    connect(wireless_, &QPushButton::clicked, this, &NetworkSettings::OnConnectClicked);
    connect(restart_, &QPushButton::clicked, this, &NetworkSettings::OnRestartClicked);
    connect(edit_, &QPushButton::clicked, this, &NetworkSettings::OnEditClicked);
    page->addLayout(buttons);

    page->addSpacing(10);
    test_ = Gui::Utils::CreatePushButton(tr("Test Net&work Settings"));
    test_->setMaximumWidth(200);
    connect(test_, &QPushButton::clicked, this, &NetworkSettings::OnTestConnectionsClicked);
    page->addWidget(test_, 0, Qt::AlignHCenter);
    page->addSpacing(20);

    auto* proxyColumn = Gui::Utils::CreateVBoxLayout();
    proxyStatus_ = new QLabel;
    proxyColumn->addWidget(proxyStatus_);
    proxy_ = new Credentials(ProxyFields);
    connect(proxy_, &Credentials::SettingsModified, this, &SettingsWidget::SettingsModified);
    proxyColumn->addWidget(proxy_);
    proxyError_ = new QLabel(tr("Proxy host cannot be blank"));
    Gui::Utils::SetStyleProperty(proxyError_, "error", true);
    proxyError_->hide();
    proxyColumn->addWidget(proxyError_);
    auto* proxyButtons = Gui::Utils::CreateHBoxLayout();
    proxyConnect_ = new QPushButton(tr("Connect"));
    proxyDisconnect_ = new QPushButton(tr("Disconnect"));
    for (QPushButton* button : { proxyConnect_, proxyDisconnect_ }) {
        button->setMaximumWidth(120);
        proxyButtons->addWidget(button);
    }
    proxyButtons->addStretch();
    connect(proxyConnect_, &QPushButton::clicked, this, &NetworkSettings::OnProxyConnect);
    connect(proxyDisconnect_, &QPushButton::clicked, this, &NetworkSettings::OnProxyDisconnect);
    proxyColumn->addLayout(proxyButtons);
    proxyColumn->addStretch();
    page->addLayout(proxyColumn);
    page->addSpacing(20);
    page->addStretch();

    const bool established = Net::IsHttpProxyEstablished();
    ShowProxyStatus(established ? QT_TR_NOOP("Connected") : QT_TR_NOOP("Disconnected"));
    proxyConnect_->setEnabled(!established);
    proxyDisconnect_->setEnabled(established);
}

void NetworkSettings::ShowProxyStatus(const char* state)
{
    proxyStatus_->setText(QObject::tr("Proxy Server Status: %1").arg(tr(state)));
}

void NetworkSettings::showEvent(QShowEvent* event)
{
    if (!shownOnce_) {
        RefreshInterfaceList();
        shownOnce_ = true;
        sessionWorker_.AddStatisticMessage(
            StatisticMessage(2, QStringLiteral("network_configuration"), QStringLiteral("true"), true));
    }
    SettingsWidget::showEvent(event);
}

void NetworkSettings::RefreshInterfaceList()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    interfaces_ = Net::GetInterfaces(true, false);
    table_->setRowCount(static_cast<int>(interfaces_.size()));
    dnsServers_.clear();
    for (const std::string& server : Common::Platform::GetDnsServers({})) {
        dnsServers_ << Q(server);
    }
    for (int row = 0; row < interfaces_.size(); ++row) {
        const Net::InterfaceInfo& info = interfaces_.at(row);
        table_->setItem(row, InterfaceColumn, ReadOnlyItem(Q(info.Name)));
        table_->setItem(row, LinkStateColumn, ReadOnlyItem(info.IsUp ? tr("Connected") : tr("Disconnected")));
        table_->setItem(row, AddressColumn, ReadOnlyItem(Q(info.IpAddress)));
        table_->setItem(row, MaskColumn, ReadOnlyItem(Q(info.SubnetMask)));
        table_->setItem(row, GatewaysColumn, ReadOnlyItem(Q(info.Gateway)));
        table_->setItem(row, DhcpColumn, ReadOnlyItem(info.DhcpEnabled ? tr("Yes") : tr("No")));
    }
    table_->resizeRowsToContents();
    edit_->setEnabled(false);
    restart_->setEnabled(false);
    QApplication::restoreOverrideCursor();
}

void NetworkSettings::ClearAndRefresh()
{
    table_->clearContents();
    wireless_->hide();
    RefreshInterfaceList();
}

void NetworkSettings::OnRefreshClicked()
{
    ClearAndRefresh();
}

QString NetworkSettings::SelectedName() const
{
    const QTableWidgetItem* item = table_->item(table_->currentRow(), InterfaceColumn);
    return item ? item->text() : QString();
}

const Net::InterfaceInfo* NetworkSettings::FindInterface(const QString& name) const
{
    for (const Net::InterfaceInfo& info : interfaces_) {
        if (Q(info.Name) == name) {
            return &info;
        }
    }
    return nullptr;
}

void NetworkSettings::OnInterfaceListItemSelectionChanged()
{
    const int row = table_->currentRow();
    const QTableWidgetItem* name = table_->item(row, InterfaceColumn);
    if (!name) {
        edit_->setEnabled(false);
        restart_->setEnabled(false);
        return;
    }
    const bool wifi = Net::IsWirelessInterface(name->text());
    if (const QTableWidgetItem* link = table_->item(row, LinkStateColumn); wifi && link) {
        if (link->text() == tr("Connected")) {
            wireless_->setText(tr("Disconnect"));
            if (const Net::InterfaceInfo* info = FindInterface(name->text())) {
                wireless_->setToolTip(tr("SSID: %1").arg(Common::Platform::GetConnectedWirelessNetwork(*info)));
            }
        } else {
            wireless_->setText(tr("Connect"));
            wireless_->setToolTip(QString());
        }
    }
    wireless_->setVisible(wifi);
    edit_->setEnabled(true);
    restart_->setEnabled(true);
}

void NetworkSettings::OnInterfaceListItemDoubleClicked(QTableWidgetItem*)
{
    OnEditClicked();
}

void NetworkSettings::OnEditClicked()
{
    EditInterface();
}

void NetworkSettings::OnConnectClicked()
{
    const QString name = SelectedName();
    const QTableWidgetItem* link = table_->item(table_->currentRow(), LinkStateColumn);
    const bool connected = link && link->text() == tr("Connected");
    if (const Net::InterfaceInfo* info = FindInterface(name)) {
        bool success = false;
        if (connected) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            Common::Platform::WirelessNetworkInfo network;
            network.Ssid = Common::Platform::GetConnectedWirelessNetwork(*info);
            success = Common::Platform::DisconnectWirelessNetwork(*info, network);
            QApplication::restoreOverrideCursor();
        } else {
            WirelessConnectionDialog dialog(*info, this);
            success = dialog.exec() == QDialog::Accepted;
        }
        if (!success) {
            return;
        }
    } else {
        qCWarning(lcGui) << "Interface selected for wireless connection was not found in Interface list";
    }
    ClearAndRefresh();
}

void NetworkSettings::OnLocationServicesDenied()
{
    wireless_->setEnabled(false);
    wireless_->setToolTip(tr("Location Service access has been denied. Cannot manage Wi-Fi network info."));
}

void NetworkSettings::OnRestartClicked()
{
    const std::string name = SelectedName().toStdString();
    Common::Platform::StopInterface(name);
    Common::Platform::StartInterface(name);
}

void NetworkSettings::EditInterface()
{
    const QString name = SelectedName();
    const Net::InterfaceInfo* found = FindInterface(name);
    if (!found) {
        qCWarning(lcGui) << "Interface selected for edit was not found in Interface list";
        ClearAndRefresh();
        return;
    }
    const Net::InterfaceInfo info = *found;
    NetworkDialog dialog(this);
    dialog.SetDhcp(info.DhcpEnabled);
    dialog.SetIpAddress(Q(info.IpAddress));
    dialog.SetGateways(Q(info.Gateway));
    dialog.SetNetMask(Q(info.SubnetMask));
    QStringList servers;
    for (const std::string& server : Common::Platform::GetDnsServers(info.Name)) {
        servers << Q(server);
    }
    dialog.SetDnsServers(servers);
    dialog.SetInterfaceName(name);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (dialog.IsDhcp() && info.DhcpEnabled) {
        QApplication::restoreOverrideCursor();
        return;
    }
    Common::Platform::InterfaceDetails details;
    details.Name = Q(info.Name);
    details.Address = dialog.IpAddress();
    details.Mask = dialog.NetMask();
    details.Gateway = dialog.Gateways();
    details.DnsServers = dialog.DnsServers();
    details.Dhcp = dialog.IsDhcp();
    std::string error;
    if (Common::Platform::ConfigureInterface(details, error)) {
        // The new configuration settles before the list is read again.
        QThread::msleep(SettleMilliseconds);
    } else {
        MessageDialog message(tr("Unable To Set Interface"), Q(error), MessageDialog::Failure, MessageDialog::Ok, this);
        message.exec();
    }
    QApplication::restoreOverrideCursor();
    ClearAndRefresh();
}

void NetworkSettings::OnProxyConnect()
{
    const QString host = proxy_->GetHost();
    if (host.isEmpty()) {
        proxyError_->show();
        return;
    }
    proxyError_->hide();
    Net::EstablishHttpProxy(host, proxy_->GetPort(), proxy_->GetUsername(), proxy_->GetPassword());
    proxyConnect_->setEnabled(false);
    proxyDisconnect_->setEnabled(true);
    ShowProxyStatus(QT_TR_NOOP("Established"));
    Save(options_);
}

void NetworkSettings::OnProxyDisconnect()
{
    Net::RelinquishHttpProxy();
    proxyConnect_->setEnabled(true);
    proxyDisconnect_->setEnabled(false);
    ShowProxyStatus(QT_TR_NOOP("Disconnected"));
}

void NetworkSettings::Load(Options& options)
{
    proxy_->SetHost(Q(options.GetString(Name::NetworkProxyAddress)));
    proxy_->SetPort(options.GetInt(Name::NetworkProxyPort));
    proxy_->SetUsername(Q(options.GetString(Name::NetworkProxyUsername)));
    proxy_->SetPassword(Q(options.GetString(Name::NetworkProxyPassword)));
}

void NetworkSettings::Save(Options& options)
{
    if (!Net::IsHttpProxyEstablished()) {
        return;
    }
    options.SetString(Name::NetworkProxyAddress, proxy_->GetHost().toStdString());
    options.SetInt(Name::NetworkProxyPort, proxy_->GetPort());
    options.SetString(Name::NetworkProxyUsername, proxy_->GetUsername().toStdString());
    options.SetString(Name::NetworkProxyPassword, proxy_->GetPassword().toStdString());
}

QMap<QString, std::shared_ptr<PingJob>> NetworkSettings::CollectPingTargets(const QStringList& dnsServers,
                                                                            const QStringList& gatewayCells,
                                                                            const Options& options)
{
    QMap<QString, std::shared_ptr<PingJob>> jobs;
    QSet<QString> added;
    const auto add = [&](const QString& key, const QString& address) {
        if (added.contains(address) || !Net::IsValidIpv4Address(address)) {
            return;
        }
        auto job = std::make_shared<PingJob>();
        job->name = key;
        job->address = address;
        jobs.insert(key, job);
        added.insert(address);
    };
    int n = 1;
    for (const QString& server : dnsServers) {
        add(QStringLiteral("dns(%1)").arg(n++), server);
    }
    add(QStringLiteral("dns(%1)").arg(n), QString::fromLatin1(PublicDnsAddress));
    if (options.IsNetworkShareConfigured()) {
        add(QStringLiteral("destination(samba)"), Q(options.GetString(Name::SambaServer)));
    }
    if (options.IsSet(Name::CorvaneUrl)) {
        add(QStringLiteral("activation(mc)"), Q(options.GetString(Name::CorvaneUrl)));
    }
    if (options.IsNetworkProxyConfigured()) {
        add(QStringLiteral("proxy"), Q(options.GetString(Name::NetworkProxyAddress)));
    }
    // A gateway is tested even when it is also a DNS server: the route and the resolver
    // are different questions.
    added.clear();
    int m = 1;
    for (const QString& cell : gatewayCells) {
        if (cell.isEmpty() || cell == QLatin1String(GatewayPlaceholder)) {
            continue;
        }
        if (cell.contains(QLatin1Char(';'))) {
            for (const QString& part : cell.split(QLatin1Char(';'))) {
                add(QStringLiteral("gateway(%1)").arg(m++), part);
            }
        } else {
            add(QStringLiteral("gateway(%1)").arg(m++), cell);
        }
    }
    return jobs;
}

void NetworkSettings::OnTestConnectionsClicked()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* wait
        = new MessageDialog(tr("Please wait while we test the network..."), QString(), MessageDialog::Info, 0, this);
    wait->setAttribute(Qt::WA_DeleteOnClose);
    wait->show();
    wait->raise();

    QStringList gateways;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QTableWidgetItem* item = table_->item(row, GatewaysColumn);
        gateways << (item ? item->text() : QString());
    }
    const QMap<QString, std::shared_ptr<PingJob>> jobs = CollectPingTargets(dnsServers_, gateways, options_);
    std::vector<QFuture<bool>> tasks;
    for (const std::shared_ptr<PingJob>& job : jobs) {
        tasks.push_back(QtConcurrent::run([job] {
            return Net::PingAddress(job->address.toStdString(), job->message);
        }));
    }
    // The wait dialog stays painted while the pings run.
    const auto running = [&tasks] {
        for (const QFuture<bool>& task : tasks) {
            if (!task.isFinished()) {
                return true;
            }
        }
        return false;
    };
    while (running()) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    int index = 0;
    for (const std::shared_ptr<PingJob>& job : jobs) {
        job->success = tasks[index++].result();
    }
    wait->close();
    QApplication::restoreOverrideCursor();
    NetworkTestDialog dialog(jobs, this);
    dialog.exec();
}
