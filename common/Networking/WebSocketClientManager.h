#pragma once

#include "datastructs/ConnectionStartup.h"
#include "datastructs/Operation.h"
#include "datastructs/Report.h"
#include "datastructs/WipeProgress.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

// The WebSocket progress link: one socket per listener address, each greeted with the
// hello record. Opening sockets is not part of this build: ConnectClients is taken in
// and nothing is sent.
class WebSocketClientManager : public QObject {
    Q_OBJECT

public:
    explicit WebSocketClientManager(QObject* parent = nullptr);

    virtual void SendJobsStarting(const Common::DataStructs::Report& report);
    virtual void SendJobsComplete(const Common::DataStructs::Report& report);
    virtual void SendOperationResults(std::shared_ptr<Common::DataStructs::Operation> operation);
    virtual void SendWipeProgress(const std::vector<Common::DataStructs::WipeProgress>& packets);

signals:
    void ConnectionStatus(bool connected);
    void ConnectClients(QStringList urls, Common::DataStructs::ConnectionStartup hello);
};
