/*
 * Runs a scan and a connection attempt on worker threads and feeds their results back into the
 * form. Each task ends in a watcher, which emits one of the dialog's own signals, and the slot
 * behind that signal updates the widgets on the GUI thread. SetBusy brackets both tasks: it holds
 * the wait cursor and keeps Refresh and Connect disabled, so the user cannot start a second task
 * meanwhile. The sorted network list is kept, because choosing a table row looks up its details
 * there. A failed attempt leads straight into a new scan.
 */
#include "Gui/Dialogs/WirelessConnectionDialog.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/Credentials.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/ScrollArea.h"
#include "Gui/Widgets/TableWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using Common::Platform::WirelessNetworkInfo;

namespace {

// Makes a centred 24x24 picture for a table cell. The object name repeats the picture's name, so
// the picture a cell shows can be told from its widget.
QLabel* PictureLabel(const QString& name)
{
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(Gui::Utils::GetPixmap(name, QSize(24, 24)));
    label->setObjectName(name);
    return label;
}

} // namespace

WirelessConnectionDialog::WirelessConnectionDialog(const Common::Utils::Network::InterfaceInfo& interface,
                                                   QWidget* parent)
    : ModalDialog(parent)
    , interface_(interface)
{
    QLabel* header = Gui::Utils::CreateHeader(tr("Configure Wireless Network Connection"));
    header->setObjectName("Header");
    PanelLayout()->addWidget(header);

    auto* content = new QWidget;
    QVBoxLayout* column = Gui::Utils::CreateVBoxLayout(content);
    column->addWidget(new QLabel(tr("Select a network from the list or enter network details below to connect.")));
    QHBoxLayout* scanRow = Gui::Utils::CreateHBoxLayout();
    refresh_ = new IconButton("icon-refresh.svg", false);
    refresh_->setIconSize(QSize(32, 32));
    refresh_->setToolTip(tr("Refresh available networks"));
    current_ = new QLabel;
    scanRow->addWidget(refresh_);
    scanRow->addWidget(current_);
    scanRow->addStretch();
    column->addLayout(scanRow);

    table_ = new TableWidget;
    table_->SetColumnHeaders({ tr("Security"), tr("Quality"), tr("SSID") });
    table_->setMinimumSize(550, 200);
    table_->setMaximumHeight(240);
    // The two picture columns keep a fixed width of 104 and cannot be dragged.
    for (int c : { 0, 1 }) {
        table_->setColumnWidth(c, 104);
        table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
    }
    column->addWidget(table_);
    credentials_ = new Credentials(Credentials::Ssid | Credentials::Password | Credentials::Authentication
                                   | Credentials::Encryption);
    column->addWidget(credentials_);
    error_ = new QLabel;
    Gui::Utils::SetStyleProperty(error_, "error", true);
    error_->setMaximumHeight(40);
    error_->hide();
    column->addWidget(error_);

    ScrollArea* area = Gui::Utils::CreateScrollArea(content, true);
    area->setMinimumSize(560, 360);
    area->setMaximumHeight(450);
    PanelLayout()->addWidget(area);
    PanelLayout()->addSpacing(10);

    QHBoxLayout* buttons = Gui::Utils::CreateHBoxLayout();
    cancel_ = Gui::Utils::CreatePushButton(tr("&Cancel"));
    connect_ = Gui::Utils::CreatePushButton(tr("C&onnect"));
    for (QPushButton* button : { cancel_, connect_ }) {
        Gui::Utils::SetStyleProperty(button, "short", true);
        button->setMaximumWidth(105);
    }
    // Enter in the dialog presses Connect.
    connect_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(connect_);
    PanelLayout()->addLayout(buttons);

    connect(table_, &QTableWidget::itemSelectionChanged, this, &WirelessConnectionDialog::OnTableSelectionChanged);
    connect(refresh_, &QPushButton::clicked, this, &WirelessConnectionDialog::OnRefreshClicked);
    connect(connect_, &QPushButton::clicked, this, &WirelessConnectionDialog::OnConnectClicked);
    connect(cancel_, &QPushButton::clicked, this, &WirelessConnectionDialog::OnCancelClicked);
    connect(this, &WirelessConnectionDialog::NetworkInfoAvailable, this,
            &WirelessConnectionDialog::OnNetworkInfoAvailable);
    connect(this, &WirelessConnectionDialog::ConnectionAttemptFinished, this,
            &WirelessConnectionDialog::OnConnectionAttemptFinished);
    // The watchers belong to the dialog, so a result reaches only a dialog that is still there.
    connect(&scan_, &QFutureWatcherBase::finished, this, [this] {
        emit NetworkInfoAvailable(scan_.result());
    });
    connect(&attempt_, &QFutureWatcherBase::finished, this, [this] {
        emit ConnectionAttemptFinished(attempt_.result(), attemptedSsid_);
    });
    // The first scan starts only after the connections above exist, so its result finds its slot.
    // The dialog therefore opens in the busy state.
    OnRefreshClicked();
}

WirelessConnectionDialog::~WirelessConnectionDialog()
{
    // Cuts the watchers off first, so that no result reaches a dialog being torn down. A task
    // already running is not stopped; its result is simply dropped.
    scan_.disconnect(this);
    attempt_.disconnect(this);
    // The override cursor belongs to the application and would outlast the dialog if a task were
    // still running. The buttons SetBusy touches still exist here, since child widgets are deleted
    // later, by the base destructor.
    SetBusy(false);
}

// Takes the first threshold the signal reaches, from strongest to weakest. For example, -60 misses
// -50 but reaches -67 and gives "icon-wifi-signal3.svg"; -81 reaches none and gives 0 bars.
QString WirelessConnectionDialog::SignalPicture(int signal)
{
    int bars = 0;
    if (signal >= -50) {
        bars = 4;
    } else if (signal >= -67) {
        bars = 3;
    } else if (signal >= -70) {
        bars = 2;
    } else if (signal >= -80) {
        bars = 1;
    }
    return QStringLiteral("icon-wifi-signal%1.svg").arg(bars);
}

void WirelessConnectionDialog::SetBusy(bool busy)
{
    // Override cursors form a stack, so one is pushed or popped only when the state really
    // changes. Repeated calls with the same value leave the stack balanced.
    if (busy && !busy_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (!busy && busy_) {
        QApplication::restoreOverrideCursor();
    }
    busy_ = busy;
    refresh_->setEnabled(!busy);
    connect_->setEnabled(!busy);
}

// Overwrites all four fields, including anything the user has typed.
void WirelessConnectionDialog::FillForm(const WirelessNetworkInfo& network)
{
    credentials_->SetSsid(network.Ssid);
    credentials_->SetPassword(network.Key);
    credentials_->SetAuthentication(network.Authentication);
    credentials_->SetEncryption(network.Encryption);
}

void WirelessConnectionDialog::OnRefreshClicked()
{
    SetBusy(true);
    current_->setText(tr("Scanning for available networks..."));
    // The task captures nothing of the dialog. It copies the platform's std::list into the QList
    // that the watcher and the signal carry.
    scan_.setFuture(QtConcurrent::run([] {
        const std::list<WirelessNetworkInfo> found = Common::Platform::GetWirelessNetworkList();
        return QList<WirelessNetworkInfo>(found.begin(), found.end());
    }));
}

void WirelessConnectionDialog::OnNetworkInfoAvailable(QList<WirelessNetworkInfo> wirelessNetworks)
{
    SetBusy(false);
    // Stands unless a row below turns out to be the connected network.
    current_->setText(tr("Current Wireless Network: None"));
    table_->clearContents();
    networks_ = std::move(wirelessNetworks);
    // Strongest first: signals are negative, so -45 comes before -70, and equal ones keep the
    // scan's order. Sorting before the rows are filled makes row n show networks_[n].
    std::stable_sort(networks_.begin(), networks_.end(),
                     [](const WirelessNetworkInfo& a, const WirelessNetworkInfo& b) {
                         return a.Signal > b.Signal;
                     });
    table_->setRowCount(static_cast<int>(networks_.size()));
    const QString connected = Common::Platform::GetConnectedWirelessNetwork(interface_);
    for (int row = 0; row < networks_.size(); ++row) {
        const WirelessNetworkInfo& network = networks_[row];
        // Authentication 1 gets the open padlock, every other value the closed one.
        table_->setCellWidget(row, 0, PictureLabel(network.Authentication == 1 ? "icon-unlock.svg" : "icon-lock.svg"));
        table_->setCellWidget(row, 1, PictureLabel(SignalPicture(network.Signal)));
        table_->setItem(row, 2, new QTableWidgetItem(network.Ssid));
        // Without the test for an empty name, a listed network with an empty SSID would count as
        // the current one when nothing is connected.
        if (!connected.isEmpty() && connected == network.Ssid) {
            current_->setText(tr("Current Wireless Network: ") + network.Ssid);
            FillForm(network);
        }
    }
}

void WirelessConnectionDialog::OnTableSelectionChanged()
{
    const int row = table_->currentRow();
    const QTableWidgetItem* item = row >= 0 ? table_->item(row, 2) : nullptr;
    const QString ssid = item ? item->text() : QString();
    // Looks the network up by the SSID in the row. The list is sorted, so among entries sharing a
    // name the strongest is used.
    for (const WirelessNetworkInfo& network : networks_) {
        if (network.Ssid == ssid) {
            FillForm(network);
            return;
        }
    }
    // Nothing matched, for example because no row is current, so the form is reset to a default
    // network's values.
    WirelessNetworkInfo none;
    FillForm(none);
}

void WirelessConnectionDialog::OnCancelClicked()
{
    // Drops the wait cursor at once instead of waiting for a running task, which goes on in the
    // background.
    SetBusy(false);
    reject();
}

void WirelessConnectionDialog::OnConnectClicked()
{
    WirelessNetworkInfo network;
    network.Ssid = credentials_->GetSsid();
    network.Key = credentials_->GetPassword();
    // The form has no signal field; -100 lies below every threshold of SignalPicture.
    network.Signal = -100;
    network.Authentication = credentials_->GetAuthentication();
    network.Encryption = credentials_->GetEncryption();
    // Clears the message of the previous try before the checks. A check that fails returns before
    // SetBusy, so the user can correct the form and press Connect again.
    error_->hide();
    if (network.Ssid.isEmpty()) {
        error_->setText(tr("SSID cannot be blank"));
        error_->show();
        return;
    }
    // Only authentication values 1 and 2 may go without a password.
    if (network.Authentication != 1 && network.Authentication != 2 && network.Key.isEmpty()) {
        error_->setText(tr("Password is required to join the selected network"));
        error_->show();
        return;
    }
    SetBusy(true);
    // The form stays editable during the attempt, so the name is kept here for the error message.
    attemptedSsid_ = network.Ssid;
    // A local copy lets the task capture the interface by value; using interface_ in the lambda
    // would capture the dialog itself.
    const Common::Utils::Network::InterfaceInfo interface = interface_;
    attempt_.setFuture(QtConcurrent::run([interface, network] {
        return Common::Platform::ConnectWirelessNetwork(interface, network);
    }));
}

void WirelessConnectionDialog::OnConnectionAttemptFinished(bool success, QString network)
{
    SetBusy(false);
    if (success) {
        accept();
        return;
    }
    // Rescanning leaves the error label alone, so the message set next stays visible until Connect
    // is pressed again.
    OnRefreshClicked();
    error_->setText(tr("Unable to connect to %1. Please confirm network info and try again.").arg(network));
    error_->show();
}
