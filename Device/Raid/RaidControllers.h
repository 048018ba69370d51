#pragma once

#include "Device/Raid/IRaid.h"

#include <memory>
#include <mutex>
#include <vector>

// The RAID back ends that apply to this machine, in load order. Device probes read the
// list while the discovery task fills it, so every access is guarded.
class RaidControllers {
public:
    // Creates every back end and keeps those whose tool finds a controller. No back end
    // is part of this build yet, so nothing is kept.
    void LoadRaidControllers();
    // A copy of the list; empty until back ends are loaded.
    std::vector<std::shared_ptr<Raid::IRaid>> GetLoadedControllers() const;
    // Keeps a back end that passed its presence check.
    void AddLoadedController(std::shared_ptr<Raid::IRaid> controller);

private:
    mutable std::mutex m_controllersLock;
    std::vector<std::shared_ptr<Raid::IRaid>> m_controllers;
};
