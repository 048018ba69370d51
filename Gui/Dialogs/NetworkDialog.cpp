#include "Gui/Dialogs/NetworkDialog.h"

#include "Gui/Dialogs/ListDialog.h"
#include "Gui/Dialogs/MessageDialog.h"
#include "Gui/Utils/Initialization.h"
#include "common/Utils/Network.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

NetworkDialog::NetworkDialog(QWidget* parent)
    : ModalDialog(parent)
{
    AddHeader(tr("Configure Network Interface"));
    auto row = [this](QLabel* caption, QWidget* field, QWidget* extra = nullptr) {
        QHBoxLayout* line = Gui::Utils::CreateHBoxLayout();
        line->addWidget(caption);
        line->addStretch();
        line->addWidget(field);
        if (extra) {
            line->addWidget(extra);
        }
        PanelLayout()->addLayout(line);
    };
    interface_ = new QLabel;
    row(new QLabel(tr("Interface:")), interface_);

    dhcp_ = Gui::Utils::CreateRadioButton(tr("&DHCP"));
    static_ = Gui::Utils::CreateRadioButton(tr("&Static"));
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(dhcp_, 0);
    group->addButton(static_, 1);
    QHBoxLayout* modes = Gui::Utils::CreateHBoxLayout();
    modes->addWidget(dhcp_);
    modes->addWidget(static_);
    modes->addStretch();
    PanelLayout()->addLayout(modes);

    auto* addressLabel = new QLabel(tr("IP Address:"));
    auto* maskLabel = new QLabel(tr("Net Mask:"));
    auto* gatewayLabel = new QLabel(tr("Gateway(s):"));
    auto* dnsLabel = new QLabel(tr("DNS Server(s):"));
    address_ = new QLineEdit;
    mask_ = new QLineEdit;
    gateway_ = new QLineEdit;
    dnsBox_ = Gui::Utils::CreateComboBox();
    dnsBox_->setMinimumWidth(100);
    edit_ = Gui::Utils::CreatePushButton(tr("&Edit"));
    row(addressLabel, address_);
    row(maskLabel, mask_);
    row(gatewayLabel, gateway_);
    row(dnsLabel, dnsBox_, edit_);

    QHBoxLayout* buttons = Gui::Utils::CreateHBoxLayout();
    buttons->addStretch();
    QPushButton* ok = Gui::Utils::CreatePushButton(tr("&OK"));
    QPushButton* cancel = Gui::Utils::CreateSecondaryButton(tr("&Cancel"));
    cancel->setObjectName("Secondary");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    PanelLayout()->addLayout(buttons);

    const QList<QWidget*> staticWidgets { addressLabel, address_, maskLabel, mask_,  gatewayLabel,
                                          gateway_,     edit_,    dnsLabel,  dnsBox_ };
    auto enable = [staticWidgets](bool on) {
        for (QWidget* widget : staticWidgets) {
            widget->setEnabled(on);
        }
    };
    connect(static_, &QRadioButton::toggled, this, enable);
    enable(false);
    connect(edit_, &QPushButton::clicked, this, &NetworkDialog::EditDnsServers);
    connect(ok, &QPushButton::clicked, this, &NetworkDialog::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void NetworkDialog::SetInterfaceName(const QString& name)
{
    interface_->setText(name);
}

void NetworkDialog::SetDhcp(bool dhcp)
{
    (dhcp ? dhcp_ : static_)->setChecked(true);
}

void NetworkDialog::SetIpAddress(const QString& address)
{
    address_->setText(address);
}

void NetworkDialog::SetNetMask(const QString& mask)
{
    mask_->setText(mask);
}

void NetworkDialog::SetGateways(const QString& gateways)
{
    gateway_->setText(gateways);
}

void NetworkDialog::SetDnsServers(const QStringList& servers)
{
    dns_ = servers;
    dnsBox_->clear();
    for (const QString& server : dns_) {
        dnsBox_->addItem(QIcon(), server);
    }
}

void NetworkDialog::SetDnsServers(const std::vector<std::string>& servers)
{
    QStringList list;
    for (const std::string& server : servers) {
        list << QString::fromStdString(server);
    }
    SetDnsServers(list);
}

bool NetworkDialog::IsDhcp() const
{
    return dhcp_->isChecked();
}

QString NetworkDialog::IpAddress() const
{
    return address_->text();
}

QString NetworkDialog::NetMask() const
{
    return mask_->text();
}

QString NetworkDialog::Gateways() const
{
    return gateway_->text();
}

void NetworkDialog::EditDnsServers()
{
    ListDialog list(this);
    list.SetItems(dns_);
    list.SetTitle(tr("DNS Server(s)"));
    if (list.exec() == QDialog::Accepted) {
        SetDnsServers(list.GetItems());
    }
}

QStringList NetworkDialog::ValidationErrors() const
{
    using namespace Common::Utils::Network;
    QStringList errors;
    if (!IsValidIpv4Address(address_->text())) {
        errors << tr("%1 is not a valid IPv4 address.").arg(address_->text());
    }
    if (!IsValidIpAddress(mask_->text())) {
        errors << tr("%1 is not a valid network mask.").arg(mask_->text());
    }
    if (!IsValidIpAddress(gateway_->text())) {
        errors << tr("%1 is not a valid gateway.").arg(gateway_->text());
    }
    for (const QString& server : dns_) {
        if (!IsValidIpAddress(server)) {
            errors << tr("%1 is not a valid DNS server.").arg(server);
        }
    }
    return errors;
}

void NetworkDialog::Confirm()
{
    if (IsDhcp()) {
        accept();
        return;
    }
    const QStringList errors = ValidationErrors();
    if (errors.isEmpty()) {
        accept();
        return;
    }
    MessageDialog message(tr("Invalid input: %1").arg(errors.join('\n')), QString(), MessageDialog::Failure,
                          MessageDialog::Ok, this);
    message.exec();
}
