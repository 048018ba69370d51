#include "Device/Raid/IRaid.h"

#include "Device/Platform/Windows.h"

#include "common/Utils/FileSystem.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcRaid, "device.raid")

namespace Raid {

IRaid::~IRaid() = default;

bool IRaid::DetectControllers(std::uint64_t)
{
    return false;
}
bool IRaid::SupportsHbaMode(const Controller&)
{
    return false;
}
bool IRaid::RequiresConfiguration(std::string&)
{
    return false;
}
bool IRaid::ControllerRequiresConfiguration(std::string&, const Controller&)
{
    return false;
}
bool IRaid::RequiresHbaMode(std::string&)
{
    return false;
}
bool IRaid::ControllerRequiresHbaMode(std::string&, const Controller&)
{
    return false;
}
bool IRaid::SupportsDriveLookup()
{
    return true;
}
bool IRaid::Reconfigure(std::string&)
{
    return false;
}
bool IRaid::SetHbaMode(bool&, bool&)
{
    return false;
}
bool IRaid::SetRaidMode(bool&, bool&)
{
    return false;
}

bool IRaid::FindHelperTool(const std::string& name, std::uint64_t toolIndex)
{
    if (toolIndex >= m_helperToolPaths.size())
        m_helperToolPaths.resize(toolIndex + 1);
    const QString tool = QString::fromStdString(name);
    const QString helperFolder = QDir::toNativeSeparators(
        QString::fromStdString(Common::Utils::FileSystem::GetApplicationDirectory()) + QStringLiteral("/RaidHelpers/"));
    QString path = QStandardPaths::findExecutable(tool, { helperFolder });
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty()) {
        qCDebug(lcRaid).noquote() << "Tool not found" << tool << toolIndex;
        return false;
    }
    qCDebug(lcRaid).noquote() << tool << toolIndex << "exists at" << path;
    m_helperToolPaths[toolIndex] = path.toStdString();
    return true;
}

std::string IRaid::GetHelperToolPath(std::uint64_t toolIndex)
{
    return toolIndex < m_helperToolPaths.size() ? m_helperToolPaths[toolIndex] : std::string();
}

bool IRaid::GetDrivesForDevice(const std::string& devicePath, std::vector<PhysicalDrive>& drives)
{
    drives.clear();
    for (const Controller& controller : m_controllers)
        for (const Array& array : controller.Arrays)
            for (const LogicalDrive& logical : array.LogicalDrives)
                if (!logical.DeviceName.empty() && logical.DeviceName == devicePath) {
                    drives = logical.Drives;
                    return true;
                }
    return false;
}

bool IRaid::GetScsiDeviceInfo(const std::string& devicePath, ScsiDeviceInfo& info) const
{
    Common::DataStructs::StorageDevice device;
    device.DevicePath = devicePath;
    if (Platform::GetDeviceDetails(device) != Common::DataStructs::ErrorCode::Success) {
        qCDebug(lcRaid).noquote() << "Failed to GatherStorageDeviceInfo for" << QString::fromStdString(devicePath);
        return false;
    }
    info.Host = device.ScsiHost;
    info.Channel = device.ScsiChannel;
    info.Lun = device.ScsiLun;
    info.Id = device.ScsiId;
    return true;
}

bool IRaid::Reload()
{
    m_controllers.clear();
    return LoadConfiguration();
}

bool IRaid::HasProblemDrives() const
{
    for (const Controller& controller : m_controllers)
        if (!controller.ProblemDrives.empty())
            return true;
    return false;
}

std::vector<PhysicalDrive> IRaid::GetProblemDrives() const
{
    std::vector<PhysicalDrive> drives;
    for (const Controller& controller : m_controllers)
        drives.insert(drives.end(), controller.ProblemDrives.begin(), controller.ProblemDrives.end());
    return drives;
}

} // namespace Raid
