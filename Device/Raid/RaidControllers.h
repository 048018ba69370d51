#pragma once

#include "Device/Raid/IRaid.h"
#include "Device/Raid/ProtectedDisk.h"

#include <memory>
#include <mutex>
#include <vector>

// The RAID back ends that apply to this machine, in load order. Device probes read the
// list while the discovery task fills it, so every access is guarded.
class RaidControllers {
public:
    // Creates one back end of every family and keeps, in creation order, those whose
    // presence check passed; true when at least one did. A back end joins the list only
    // once its check is done, so a probe never sees one half loaded.
    bool LoadRaidControllers();
    // A copy of the list; empty until back ends are loaded.
    std::vector<std::shared_ptr<Raid::IRaid>> GetLoadedControllers() const;
    // Keeps a back end that passed its presence check.
    void AddLoadedController(std::shared_ptr<Raid::IRaid> controller);
    // Disks no back end may destroy; handed to every back end, loaded or still to load.
    void SetProtectedDisks(const std::vector<Raid::ProtectedDisk>& disks);

private:
    mutable std::mutex m_controllersLock;
    std::vector<std::shared_ptr<Raid::IRaid>> m_controllers;
    std::vector<Raid::ProtectedDisk> m_protectedDisks;
};
