#include "eraser/Controller/DeviceRoster.h"

#include "Device/Buffers/AlignedBuffer.h"
#include "Device/DeviceManager.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Options/OperatingMode.h"
#include "common/Options/OptionNames.h"
#include "common/Options/OptionsLoader.h"
#include "common/Platform/Windows/System.h"
#include "common/Utils/String.h"
#include "common/Utils/System.h"
#include "eraser/Controller.h"
#include "eraser/Controller/ControllerState.h"
#include "eraser/Controller/ExitPlan.h"
#include "eraser/Controller/FrontEndRules.h"
#include "eraser/Controller/Q.h"
#include "eraser/ControllerServices.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace Name = Common::OptionNames;

DeviceRoster::DeviceRoster(const ControllerContext& given, DeviceManager& manager, Links wanted)
    : context(given)
    , deviceManager(manager)
    , links(std::move(wanted))
{
    deviceManager.SetRaidControllers(&raidControllers);
}

void DeviceRoster::RegisterDeviceCallbacks()
{
    deviceManager.ScanActivityCallbacks.Connect([this](std::uint64_t running) {
        OnScanState(running);
    });
    deviceManager.DeviceCreatedCallbacks.Connect([this](device_ptr_t device) {
        OnDeviceCreated(device);
    });
    deviceManager.RegisterDeviceAddedCallback([this](device_ptr_t device) {
        OnDeviceAdded(device);
    });
    deviceManager.RegisterDeviceUpdatedCallback([this](device_ptr_t device) {
        OnDeviceUpdated(device);
    });
    deviceManager.RegisterDeviceRemovedCallback([this](device_key_t uuid) {
        OnDeviceRemoved(uuid);
    });
    // The inventory's disk list follows the device registry.
    deviceManager.RegisterDeviceAddedCallback([this](device_ptr_t device) {
        if (device)
            context.inventory.AddDisk(device->GetStorageDevice());
    });
    deviceManager.RegisterDeviceUpdatedCallback([this](device_ptr_t device) {
        if (device)
            context.inventory.UpdateDisk(device->GetStorageDevice());
    });
    deviceManager.RegisterDeviceRemovedCallback([this](device_key_t uuid) {
        context.inventory.RemoveDisk(uuid);
    });
}

void DeviceRoster::OnScanState(std::uint64_t runningScans)
{
    if (runningScans > 0) {
        emit context.owner.DeviceScanningStarted();
        return;
    }
    emit context.owner.DeviceScanningFinished();
    context.state.initialScanFinished = true;
    if (CountErasable() == 0) {
        emit context.owner.NoDevicesFound();
        links.nothingToErase();
    }
}

void DeviceRoster::OnDeviceCreated(const device_ptr_t& device)
{
    if (!device) {
        return;
    }
    {
        QWriteLocker guard(&devicesLock);
        devices.emplace(device->GetUuid(), device);
    }
    if (device->GetStorageDevice().Removable) {
        emit context.owner.RemovablesUpdated();
    }
}

void DeviceRoster::OnDeviceAdded(const device_ptr_t& device)
{
    if (device && device->GetStorageDevice().AllowWiping) {
        emit context.owner.DeviceAdded(device);
    }
}

void DeviceRoster::OnDeviceUpdated(const device_ptr_t& device)
{
    if (!device || !device->GetStorageDevice().AllowWiping) {
        return;
    }
    emit context.owner.DeviceUpdated(device);
    if (context.state.operatingMode == Common::OperatingMode::Volume && !links.hasOperation(device->GetUuid())
        && IsDiskSelected(device->GetPath())) {
        emit context.owner.StartOperation(device->GetUuid());
    }
}

void DeviceRoster::OnDeviceRemoved(const device_key_t& uuid)
{
    bool found = false;
    bool removable = false;
    bool allowWiping = false;
    {
        QWriteLocker guard(&devicesLock);
        const auto it = devices.find(uuid);
        if (it != devices.end()) {
            found = true;
            removable = it->second->GetStorageDevice().Removable;
            allowWiping = it->second->GetStorageDevice().AllowWiping;
            devices.erase(it);
        }
    }
    if (!found) {
        return;
    }
    links.cancelRemoved(uuid);
    if (allowWiping) {
        emit context.owner.DeviceRemoved(uuid);
    }
    if (removable) {
        emit context.owner.RemovablesUpdated();
    }
}

std::map<std::string, device_ptr_t> DeviceRoster::GetDevices() const
{
    QReadLocker guard(&devicesLock);
    return devices;
}

device_ptr_t DeviceRoster::Find(const std::string& uuid) const
{
    QReadLocker guard(&devicesLock);
    const auto found = devices.find(uuid);
    return found == devices.end() ? nullptr : found->second;
}

device_ptr_t DeviceRoster::FindByEntity(std::uint64_t entityId, std::string* uuid) const
{
    QReadLocker guard(&devicesLock);
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const auto& entry) {
        // Entity ids count from 1: the worker's 0 for an unreadable id names no drive.
        const auto entity = static_cast<std::int64_t>(entry.second->GetStorageDevice().EntityId);
        return entity > 0 && static_cast<std::uint64_t>(entity) == entityId;
    });
    if (found == devices.end()) {
        return nullptr;
    }
    if (uuid) {
        *uuid = found->first;
    }
    return found->second;
}

int DeviceRoster::CountErasable() const
{
    int erasable = 0;
    QReadLocker guard(&devicesLock);
    for (const auto& [uuid, device] : devices) {
        erasable += device->GetStorageDevice().AllowWiping ? 1 : 0;
    }
    return erasable;
}

void DeviceRoster::ForEach(const std::function<void(const std::string& uuid, const device_ptr_t& device)>& visit) const
{
    QReadLocker guard(&devicesLock);
    for (const auto& [uuid, device] : devices) {
        visit(uuid, device);
    }
}

std::vector<device_ptr_t> DeviceRoster::GetRemovableDevices()
{
    return deviceManager.GetRemovableDevices(links.activeDeviceIds());
}

void DeviceRoster::StartRaidDiscovery()
{
    if (context.options.IsSet(Name::RaidSkip) && context.options.GetBool(Name::RaidSkip)) {
        context.state.raidDiscoveryFinished = true;
        return;
    }
    qCInfo(lcController) << "StartRaidDiscovery()";
    context.startTask([this] {
        context.services.loadRaidControllers(raidControllers);
        WalkRaidControllers();
        context.state.raidDiscoveryFinished = true;
    });
}

void DeviceRoster::WalkRaidControllers()
{
    const auto flag = [this](const char* name) {
        return context.options.IsSet(name) && context.options.GetBool(name);
    };
    const bool toRaidMode = flag(Name::RaidSetToRaidMode);
    const bool automatic = flag(Name::RaidAuto);
    const auto powerAsAsked = [](bool reboot, bool shutdown) {
        if (shutdown) {
            Common::Platform::Shutdown();
        }
        if (reboot) {
            Common::Platform::Reboot();
        }
    };
    std::vector<Raid::PhysicalDrive> problems;
    for (const auto& backEnd : raidControllers.GetLoadedControllers()) {
        const QString name = Q(backEnd->GetName());
        qCDebug(lcController).noquote() << "Checking controller for current configuration..." << name;
        if (toRaidMode) {
            bool reboot = false;
            bool shutdown = false;
            if (!backEnd->SetRaidMode(reboot, shutdown)) {
                continue;
            }
            powerAsAsked(reboot, shutdown);
            break;
        }
        std::string message;
        if (backEnd->RequiresHbaMode(message)) {
            qCDebug(lcController).noquote() << "Controller card needs configuration" << name << Q(message);
            bool yes = true;
            if (!automatic) {
                yes = false;
                emit context.owner.PromptForRaidControllerConfiguration(Q(message), yes);
            }
            bool reboot = false;
            bool shutdown = false;
            if (yes && backEnd->SetHbaMode(reboot, shutdown)) {
                qCDebug(lcController).noquote() << "Controller card reconfigured as HBA" << name;
                powerAsAsked(reboot, shutdown);
                break;
            }
        }
        std::string reason;
        if (backEnd->RequiresConfiguration(reason)) {
            qCDebug(lcController).noquote() << "Controller needs configuration" << name << "reason" << Q(reason);
            bool yes = true;
            if (!automatic) {
                yes = false;
                emit context.owner.PromptForRaidConfiguration(Q(reason), yes);
            }
            if (yes) {
                if (!backEnd->Reconfigure(reason)) {
                    qCDebug(lcController).noquote() << "Controller reconfiguration failed" << name << Q(reason);
                    emit context.owner.ReportRaidConfigurationError(Q(reason));
                } else if (backEnd->RequiresConfiguration(reason)) {
                    qCDebug(lcController).noquote()
                        << "After successful reconfiguration, device still appears to require configuration." << name
                        << Q(reason);
                    emit context.owner.ReportRaidConfigurationError(Q(reason));
                } else {
                    qCDebug(lcController).noquote() << "Reconfiguration appears to be successful" << name;
                }
            }
        }
        if (backEnd->HasProblemDrives()) {
            const auto drives = backEnd->GetProblemDrives();
            problems.insert(problems.end(), drives.begin(), drives.end());
        }
        backEnd->CleanRecordTexts();
    }
    for (const auto& drive : problems) {
        QString text;
        const auto piece = [&text](const QString& pattern, const std::string& value) {
            if (!value.empty()) {
                text += pattern.arg(text.isEmpty() ? QString() : QStringLiteral(", "), Q(value));
            }
        };
        if (!drive.Port.empty()) {
            text = tr("Port: %1").arg(Q(drive.Port));
        }
        piece(tr("%1Channel: %2"), drive.Channel);
        piece(tr("%1Enclosure: %2"), drive.Enclosure);
        piece(tr("%1Slot: %2"), drive.Slot);
        piece(tr("%1Serial: %2"), drive.Serial);
        text += tr("\nReason: %1").arg(Q(drive.Message));
        emit context.owner.ReportProblematicRaidDevice(text);
    }
    if (toRaidMode) {
        // The program ends on its main thread, after Shutdown, not from this task.
        qCInfo(lcController) << "Controllers were set back to RAID mode; the program ends with code 3";
        Controller* owner = &context.owner;
        QMetaObject::invokeMethod(
            owner,
            [owner] {
                emit owner->ExitRequested(ExitPlan::kRaidModeRestored);
            },
            Qt::QueuedConnection);
    }
}

bool DeviceRoster::IsDiskSelected(const std::string& devicePath) const
{
    return FrontEndRules::IsPreselected(context.options, devicePath);
}

void DeviceRoster::ReadDataRequest(QString uuid, std::uint64_t sector)
{
    const device_ptr_t device = Find(uuid.toStdString());
    if (!device) {
        emit context.owner.ReadDataRequestFinshed({});
        return;
    }
    // The task holds its own reference: a drive removed meanwhile lives until the read ends.
    context.startTask([this, device, sector] {
        const std::uint32_t size = device->GetLogicalSectorSize();
        AlignedBuffer buffer;
        if (size == 0 || sector >= device->GetSectorCount() || !buffer.Resize(size)) {
            emit context.owner.ReadDataRequestFinshed({});
            return;
        }
        buffer.SetFirstSector(sector);
        buffer.SetSectorCount(1);
        if (device->Read(buffer) != Common::DataStructs::ErrorCode::Success) {
            emit context.owner.ReadDataRequestFinshed({});
            return;
        }
        QByteArray data(static_cast<qsizetype>(size), '\0');
        std::memcpy(data.data(), buffer.Data(), std::min<std::uint32_t>(size, buffer.Size()));
        emit context.owner.ReadDataRequestFinshed(data);
    });
}

void DeviceRoster::ApplyScanSettings()
{
    const Options& options = context.options;
    DeviceManager::Settings filters;
    filters.IgnoreUsbBootDrives = options.GetBool(Name::IgnoreUsbBootDrives);
    filters.IgnoreUsbDrives = options.GetBool(Name::IgnoreUsbDrives);
    filters.IgnoreWindowsDrives = options.GetBool(Name::IgnoreWindowsDrives);
    filters.OnlyUsbDrives = options.GetBool(Name::OnlyUsbDrives);
    filters.AllowNonTaggedRemovables = options.GetBool(Name::AllowNonTaggedRemovablesToBeErased);
    filters.IgnoreDcoSize = options.GetBool(Name::IgnoreDcoSize);
    filters.IgnoreAmaxSize = options.GetBool(Name::IgnoreAmaxSize);
    filters.RemovableDeviceTagName = options.GetString(Name::RemovableDeviceTagName);
    filters.IgnoreDevices = options.GetString(Name::IgnoreDevices);
    filters.LimitScan = options.GetString(Name::LimitScan);
    deviceManager.SetSettings(filters);
}

void DeviceRoster::SaveOptionsToBootMedia()
{
    if (!Common::Utils::System::IsWinPE()) {
        return;
    }
    for (const auto& device : deviceManager.GetRemovableBootDevices(links.activeDeviceIds())) {
        const auto& partitions = device->GetStorageDevice().Partitions;
        if (!partitions.empty() && !partitions.front().MountPoints.empty()) {
            OptionsLoader::SaveToDirectory(context.options, partitions.front().MountPoints.front());
        }
    }
}
