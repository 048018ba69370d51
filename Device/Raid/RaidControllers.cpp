#include "Device/Raid/RaidControllers.h"

#include <utility>

void RaidControllers::LoadRaidControllers() {}

std::vector<std::shared_ptr<Raid::IRaid>> RaidControllers::GetLoadedControllers() const
{
    std::lock_guard<std::mutex> guard(m_controllersLock);
    return m_controllers;
}

void RaidControllers::AddLoadedController(std::shared_ptr<Raid::IRaid> controller)
{
    if (!controller)
        return;
    std::lock_guard<std::mutex> guard(m_controllersLock);
    m_controllers.push_back(std::move(controller));
}
