#pragma once

#include "Gui/Dialogs/ModalDialog.h"
#include "common/Platform/Windows/Network.h"
#include "common/Utils/Network.h"

#include <QFutureWatcher>
#include <QList>

#include <list>

class Credentials;
class IconButton;
class QLabel;
class QPushButton;
class TableWidget;

// Joins one wireless interface to a Wi-Fi network: scans in the background, lists the
// networks with security and signal pictures, takes the details in a credential form and
// connects in the background. Accepted once connected; a failure shows an error and
// rescans. A closed dialog gets no result: each task holds only copies, and its watcher
// goes with the dialog.
class WirelessConnectionDialog : public ModalDialog {
    Q_OBJECT

public:
    WirelessConnectionDialog(const Common::Utils::Network::InterfaceInfo& interface, QWidget* parent = nullptr);
    ~WirelessConnectionDialog() override;

    // The quality picture for a signal in dBm.
    static QString SignalPicture(int signal);

    TableWidget* Table() const { return table_; }
    Credentials* Form() const { return credentials_; }
    QLabel* CurrentNetwork() const { return current_; }
    QLabel* Error() const { return error_; }
    QPushButton* ConnectButton() const { return connect_; }
    QPushButton* CancelButton() const { return cancel_; }
    IconButton* RefreshButton() const { return refresh_; }
    bool IsBusy() const { return busy_; }

signals:
    void NetworkInfoAvailable(QList<Common::Platform::WirelessNetworkInfo> wirelessNetworks);
    void ConnectionAttemptFinished(bool result, QString network);

private slots:
    void OnTableSelectionChanged();
    void OnRefreshClicked();
    void OnNetworkInfoAvailable(QList<Common::Platform::WirelessNetworkInfo> wirelessNetworks);
    void OnCancelClicked();
    void OnConnectClicked();
    void OnConnectionAttemptFinished(bool success, QString network);

private:
    void SetBusy(bool busy);
    void FillForm(const Common::Platform::WirelessNetworkInfo& network);

    Common::Utils::Network::InterfaceInfo interface_;
    QList<Common::Platform::WirelessNetworkInfo> networks_;
    TableWidget* table_ = nullptr;
    Credentials* credentials_ = nullptr;
    QLabel* current_ = nullptr;
    QLabel* error_ = nullptr;
    IconButton* refresh_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QFutureWatcher<QList<Common::Platform::WirelessNetworkInfo>> scan_;
    QFutureWatcher<bool> attempt_;
    QString attemptedSsid_;
    // The wait cursor pushed for the running task, popped once when it ends.
    bool busy_ = false;
};
