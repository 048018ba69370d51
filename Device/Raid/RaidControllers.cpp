#include "Device/Raid/RaidControllers.h"

#include "Device/Raid/AdaptecSasRaid.h"
#include "Device/Raid/HpSmartArray.h"
#include "Device/Raid/LsiSasRaid.h"
#include "Device/Raid/MarvellRaid.h"
#include "Device/Raid/MegaraidSas.h"
#include "Device/Raid/RaidText.h"

#include <utility>

bool RaidControllers::LoadRaidControllers()
{
    const std::vector<std::shared_ptr<Raid::IRaid>> candidates { std::make_shared<Raid::AdaptecSasRaid>(),
                                                                 std::make_shared<Raid::HpSmartArray>(),
                                                                 std::make_shared<Raid::LsiSasRaid>(),
                                                                 std::make_shared<Raid::MegaraidSas>(),
                                                                 std::make_shared<Raid::MarvellRaid>() };
    qCDebug(lcRaid) << candidates.size() << "RAID controller helpers loaded";
    std::vector<Raid::ProtectedDisk> disks;
    {
        std::lock_guard<std::mutex> guard(m_controllersLock);
        disks = m_protectedDisks;
    }
    std::size_t remaining = 0;
    for (const auto& candidate : candidates) {
        candidate->SetProtectedDisks(disks);
        if (!candidate->IsPresent())
            continue;
        AddLoadedController(candidate);
        ++remaining;
    }
    qCDebug(lcRaid) << remaining << "RAID controller helpers remaining after presence check";
    return remaining > 0;
}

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
    controller->SetProtectedDisks(m_protectedDisks);
    m_controllers.push_back(std::move(controller));
}

void RaidControllers::SetProtectedDisks(const std::vector<Raid::ProtectedDisk>& disks)
{
    std::lock_guard<std::mutex> guard(m_controllersLock);
    m_protectedDisks = disks;
    for (const auto& controller : m_controllers)
        controller->SetProtectedDisks(disks);
}
