#include "Device/DeviceOperationManager.h"

#include <utility>

Q_LOGGING_CATEGORY(lcDeviceOperations, "device.operations")

namespace {

int SourceNumber(CancelSource source)
{
    return static_cast<int>(source);
}

} // namespace

DeviceOperationManager::~DeviceOperationManager()
{
    std::map<std::string, std::unique_ptr<Thread>> operations;
    {
        std::lock_guard lock(m_operationsMutex);
        operations.swap(m_operations);
    }
    for (auto& entry : operations) {
        entry.second->Join();
    }
}

bool DeviceOperationManager::AddOperation(const std::string& key, std::unique_ptr<IDeviceOperation> operation,
                                          bool start)
{
    qCInfo(lcDeviceOperations).noquote() << "AddOperation()" << QString::fromStdString(key) << start;
    std::unique_ptr<IDeviceOperation> refused;
    {
        std::lock_guard lock(m_operationsMutex);
        if (operation && m_operations.count(key) == 0) {
            auto& slot = m_operations[key];
            slot = std::make_unique<Thread>(std::move(operation));
            if (start) {
                try {
                    slot->Start();
                } catch (...) {
                    m_operations.erase(key);
                    throw;
                }
            }
            return true;
        }
        refused = std::move(operation);
    }
    qCWarning(lcDeviceOperations).noquote()
        << "DeviceOperationManager - Failure adding operation for device" << QString::fromStdString(key);
    // Dropped outside the lock: its destructor is the caller's, not the map's, business.
    refused.reset();
    return false;
}

bool DeviceOperationManager::Cancel(const std::string& key, CancelSource source)
{
    qCInfo(lcDeviceOperations).noquote() << "Cancel()" << QString::fromStdString(key) << SourceNumber(source);
    std::lock_guard lock(m_operationsMutex);
    const auto found = m_operations.find(key);
    if (found == m_operations.end() || found->second->IsFinished()) {
        return false;
    }
    found->second->Cancel(source);
    return true;
}

void DeviceOperationManager::CancelAll(CancelSource source)
{
    qCInfo(lcDeviceOperations).noquote() << "CancelAll()" << SourceNumber(source);
    std::lock_guard lock(m_operationsMutex);
    for (auto& entry : m_operations) {
        if (!entry.second->IsFinished()) {
            entry.second->Cancel(source);
        }
    }
}

void DeviceOperationManager::RemoveOperation(const std::string& key)
{
    qCInfo(lcDeviceOperations).noquote() << "RemoveOperation()" << QString::fromStdString(key);
    std::unique_ptr<Thread> removed;
    {
        std::lock_guard lock(m_operationsMutex);
        const auto found = m_operations.find(key);
        if (found == m_operations.end()) {
            return;
        }
        removed = std::move(found->second);
        m_operations.erase(found);
        if (!removed->IsFinished()) {
            removed->Cancel(CancelSource::DeviceRemoved);
        }
    }
    removed->Join();
}

bool DeviceOperationManager::HasOperation(const std::string& key) const
{
    std::lock_guard lock(m_operationsMutex);
    return m_operations.count(key) != 0;
}

std::vector<std::string> DeviceOperationManager::GetActiveDeviceIds() const
{
    std::lock_guard lock(m_operationsMutex);
    std::vector<std::string> keys;
    keys.reserve(m_operations.size());
    for (const auto& entry : m_operations) {
        keys.push_back(entry.first);
    }
    return keys;
}

std::vector<Common::DataStructs::WipeProgress> DeviceOperationManager::GetAllProgress() const
{
    std::lock_guard lock(m_operationsMutex);
    std::vector<Common::DataStructs::WipeProgress> snapshots;
    snapshots.reserve(m_operations.size());
    for (const auto& entry : m_operations) {
        snapshots.push_back(entry.second->GetProgress());
    }
    return snapshots;
}

void DeviceOperationManager::GetByteDistributionStats(const std::string& key,
                                                      IDeviceOperation::ByteDistribution& counters) const
{
    std::lock_guard lock(m_operationsMutex);
    const auto found = m_operations.find(key);
    if (found != m_operations.end()) {
        found->second->GetByteDistributionStats(counters);
    }
}
