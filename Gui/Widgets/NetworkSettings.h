#pragma once

#include "Gui/Widgets/PingJob.h"
#include "Gui/Widgets/SettingsWidget.h"
#include "common/Utils/Network.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <memory>

class CommunicationSessionWorker;
class Credentials;
class QLabel;
class QPushButton;
class QTableWidgetItem;
class TableWidget;

// The computer's wired and Wi-Fi interfaces, acted on at once (refresh, IPv4 set-up,
// restart, Wi-Fi connection), the program's HTTP proxy and a connectivity test. Only the
// four proxy options are loaded and saved, and saved only while the proxy is up.
class NetworkSettings : public SettingsWidget {
    Q_OBJECT

public:
    // A well-known public resolver, pinged to tell a local fault from a missing route.
    static constexpr const char* PublicDnsAddress = "1.1.1.1";

    NetworkSettings(Options& options, CommunicationSessionWorker& sessionWorker, QWidget* parent = nullptr);

    void Load(Options& options) override;
    void Save(Options& options) override;

    void RefreshInterfaceList();
    void EditInterface();

    // The connectivity test's targets by key: the DNS servers, the public resolver, the
    // report share, the portal and the proxy (IPv4 addresses only, each address once),
    // then every gateway of the table's cells.
    static QMap<QString, std::shared_ptr<PingJob>>
    CollectPingTargets(const QStringList& dnsServers, const QStringList& gatewayCells, const Options& options);

    TableWidget* Table() const { return table_; }
    Credentials* ProxyForm() const { return proxy_; }
    QLabel* ProxyStatus() const { return proxyStatus_; }
    QLabel* ProxyError() const { return proxyError_; }
    QPushButton* WirelessButton() const { return wireless_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* RestartButton() const { return restart_; }
    QPushButton* ProxyConnectButton() const { return proxyConnect_; }
    QPushButton* ProxyDisconnectButton() const { return proxyDisconnect_; }

private slots:
    void OnRefreshClicked();
    void OnInterfaceListItemSelectionChanged();
    void OnInterfaceListItemDoubleClicked(QTableWidgetItem* item);
    void OnEditClicked();
    void OnConnectClicked();
    void OnLocationServicesDenied();
    void OnRestartClicked();
    void OnTestConnectionsClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnProxyConnect();
    void OnProxyDisconnect();
    void ShowProxyStatus(const char* state);
    QString SelectedName() const;
    const Common::Utils::Network::InterfaceInfo* FindInterface(const QString& name) const;
    void ClearAndRefresh();

    Options& options_;
    CommunicationSessionWorker& sessionWorker_;
    bool shownOnce_ = false;
    Credentials* proxy_ = nullptr;
    QLabel* proxyStatus_ = nullptr;
    QLabel* proxyError_ = nullptr;
    QList<Common::Utils::Network::InterfaceInfo> interfaces_;
    QStringList dnsServers_;
    QPushButton* wireless_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* restart_ = nullptr;
    QPushButton* test_ = nullptr;
    QPushButton* proxyConnect_ = nullptr;
    QPushButton* proxyDisconnect_ = nullptr;
    TableWidget* table_ = nullptr;
};
