#pragma once

#include "Gui/Dialogs/ModalDialog.h"

#include <QStringList>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Edits one interface's IPv4 configuration: DHCP, or a static address, mask, gateway and
// DNS servers, which must be valid before "&OK" closes it. It applies nothing itself.
class NetworkDialog : public ModalDialog {
public:
    explicit NetworkDialog(QWidget* parent = nullptr);

    void SetInterfaceName(const QString& name);
    void SetDhcp(bool dhcp);
    void SetIpAddress(const QString& address);
    void SetNetMask(const QString& mask);
    void SetGateways(const QString& gateways);
    void SetDnsServers(const QStringList& servers);
    void SetDnsServers(const std::vector<std::string>& servers);

    bool IsDhcp() const;
    QString IpAddress() const;
    QString NetMask() const;
    QString Gateways() const;
    QStringList DnsServers() const { return dns_; }

    // The lines of the invalid-input message; empty when the static values are valid.
    QStringList ValidationErrors() const;

    QRadioButton* DhcpButton() const { return dhcp_; }
    QRadioButton* StaticButton() const { return static_; }
    QComboBox* DnsBox() const { return dnsBox_; }
    QPushButton* EditButton() const { return edit_; }
    QLineEdit* AddressField() const { return address_; }

private:
    void EditDnsServers();
    void Confirm();

    QRadioButton* dhcp_ = nullptr;
    QRadioButton* static_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* mask_ = nullptr;
    QLineEdit* gateway_ = nullptr;
    QComboBox* dnsBox_ = nullptr;
    QPushButton* edit_ = nullptr;
    QLabel* interface_ = nullptr;
    QStringList dns_;
};
