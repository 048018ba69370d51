#pragma once

#include "startup/tasks/IAction.h"

#include <QString>

// "Networking": loosens the restored Windows's SMB client, guest-logon and firewall
// settings once per program run, then waits until a TCP connection to the check
// address succeeds. The tasks after it need the network.
class PrepareNetwork : public IAction {
    Q_OBJECT

public:
    // The script's text as PowerShell reads it.
    static const char FixupScript[];

    explicit PrepareNetwork(QObject* parent = nullptr);

    // The address the check connects to: the machine's "networkCheckAddress" where the
    // stand-in runs, else the build's TOV_NETWORK_CHECK_ADDRESS ("address:port").
    static QString checkAddress();

public slots:
    void start() override;

protected:
    void applyNetworkFixups();
    bool checkConnection();

    // Limits of the two waits; only tests shorten them.
    qint64 m_connectionLimitMs = 300000;
    qint64 m_fixupLimitMs = 180000;

private:
    bool m_fixupsApplied = false;
};
