#include "common/Networking/WebSocketClientManager.h"

WebSocketClientManager::WebSocketClientManager(QObject* parent)
    : QObject(parent)
{
}

void WebSocketClientManager::SendJobsStarting(const Common::DataStructs::Report&) {}

void WebSocketClientManager::SendJobsComplete(const Common::DataStructs::Report&) {}

void WebSocketClientManager::SendOperationResults(std::shared_ptr<Common::DataStructs::Operation>) {}

void WebSocketClientManager::SendWipeProgress(const std::vector<Common::DataStructs::WipeProgress>&) {}
