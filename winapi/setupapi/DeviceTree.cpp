#include "winapi/setupapi/DeviceTree.h"

#ifndef _WIN32

#include "winapi/storage/StorageMachine.h"

#include <QString>

#include <map>
#include <mutex>

namespace winapi::setupapi {

namespace {

struct Handles {
    std::mutex handlesLock;
    std::map<std::string, DWORD> byInstance;
    DWORD next = 1;
};

Handles& TheHandles()
{
    static Handles handles;
    return handles;
}

} // namespace

DWORD DeviceTree::DevInstFor(const std::string& instanceId)
{
    // Instance identifiers compare without regard to case.
    const std::string key = QString::fromStdString(instanceId).toUpper().toStdString();
    Handles& handles = TheHandles();
    std::lock_guard<std::mutex> guard(handles.handlesLock);
    auto [it, added] = handles.byInstance.emplace(key, handles.next);
    if (added)
        ++handles.next;
    return it->second;
}

std::vector<DeviceTree::Node> DeviceTree::Nodes()
{
    std::vector<Node> nodes;
    const DWORD root = DevInstFor(RootInstanceId);
    std::vector<Node> parents;
    for (const auto& drive : storage::StorageMachine::Current()->Drives()) {
        if (!drive->Present())
            continue;
        const DWORD parent = DevInstFor(drive->parentId);
        nodes.push_back({ DevInstFor(drive->instanceId), drive->instanceId, parent });
        bool known = false;
        for (const Node& p : parents)
            known = known || p.devInst == parent;
        if (!known)
            parents.push_back({ parent, drive->parentId, root });
    }
    nodes.insert(nodes.end(), parents.begin(), parents.end());
    nodes.push_back({ root, RootInstanceId, std::nullopt });
    return nodes;
}

std::optional<DeviceTree::Node> DeviceTree::Find(DWORD devInst)
{
    for (const Node& node : Nodes())
        if (node.devInst == devInst)
            return node;
    return std::nullopt;
}

} // namespace winapi::setupapi

#endif
