#include "Device/Raid/IRaid.h"

#include "Device/Platform/Windows.h"
#include "Device/Raid/RaidText.h"

#include "common/Platform/Windows/System.h"
#include "common/Utils/FileSystem.h"
#include "common/Utils/String.h"
#include "common/Utils/System.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <sstream>

namespace Raid {

namespace {

std::string ReplaceAll(std::string text, char from, const char* to)
{
    std::string result;
    for (const char c : text) {
        if (c == from)
            result += to;
        else
            result += c;
    }
    return result;
}

std::string Fixed(double value)
{
    return std::to_string(value);
}

void CleanText(std::string& text)
{
    if (text.find('\0') != std::string::npos)
        Common::Utils::String::RemoveNonPrintable(text);
}

void CleanDrive(PhysicalDrive& drive)
{
    for (std::string* text :
         { &drive.DeviceType, &drive.Channel,    &drive.Device,  &drive.Port,       &drive.Enclosure,
           &drive.Slot,       &drive.State,      &drive.Sectors, &drive.SectorSize, &drive.Size,
           &drive.Vendor,     &drive.Firmware,   &drive.Model,   &drive.Serial,     &drive.Interface,
           &drive.DriveType,  &drive.DeviceName, &drive.Message, &drive.MediaType,  &drive.MaskedInfo })
        CleanText(*text);
}

void DumpDrive(std::ostringstream& out, const PhysicalDrive& drive, const std::string& indent, bool sizeInGigabytes)
{
    out << indent << "Vendor: " << drive.Vendor << "\n";
    out << indent << "Model: " << drive.Model << "\n";
    out << indent << "Interface: " << drive.Interface << "\n";
    out << indent << "Size: " << drive.Size << (sizeInGigabytes ? " GB" : "") << "\n";
    out << indent << "State: " << drive.State << "\n";
    out << indent << "Drive Type: " << drive.DriveType << "\n";
    out << indent << "Location: " << FormatDriveLocation(drive) << "\n";
    out << indent << "Device Name: " << drive.DeviceName << "\n";
    out << indent << "Masked Info: " << drive.MaskedInfo << "\n";
    out << indent << "Firmware: " << drive.Firmware << "\n";
    out << indent << "Channel: " << drive.Channel << "\n";
    out << indent << "Device: " << drive.Device << "\n";
    out << indent << "Device Type: " << drive.DeviceType << "\n";
    out << indent << "Media Type: " << drive.MediaType << "\n";
    out << indent << "Port: " << drive.Port << "\n";
    out << indent << "Sector Size: " << drive.SectorSize << "\n";
    out << indent << "Sectors: " << drive.Sectors << "\n";
    out << indent << "Message: " << drive.Message << "\n";
}

} // namespace

IRaid::IRaid()
    : m_snapshot(std::make_shared<const ControllerList>())
{
}

IRaid::~IRaid() = default;

bool IRaid::DetectControllers(std::uint64_t)
{
    return false;
}
bool IRaid::SupportsHbaMode(const Controller&)
{
    return false;
}
bool IRaid::RequiresConfiguration(std::string& reason)
{
    const ControllerSnapshot controllers = GetControllers();
    for (const Controller& controller : *controllers)
        if (ControllerRequiresConfiguration(reason, controller))
            return true;
    return false;
}
bool IRaid::ControllerRequiresConfiguration(std::string&, const Controller&)
{
    return false;
}
bool IRaid::RequiresHbaMode(std::string& prompt)
{
    const ControllerSnapshot controllers = GetControllers();
    for (const Controller& controller : *controllers)
        if (ControllerRequiresHbaMode(prompt, controller))
            return true;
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
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    if (toolIndex >= m_helperToolPaths.size())
        m_helperToolPaths.resize(toolIndex + 1);
    const QString tool = QString::fromStdString(name);
    const QString helperFolder = QDir::toNativeSeparators(
        QString::fromStdString(Common::Utils::FileSystem::GetApplicationDirectory()) + QStringLiteral("/RaidHelpers/"));
    QString path = QStandardPaths::findExecutable(tool, { helperFolder });
    if (path.isEmpty())
        path = Common::Platform::FindOnSystemSearchPath(tool);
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
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    return toolIndex < m_helperToolPaths.size() ? m_helperToolPaths[toolIndex] : std::string();
}

std::string IRaid::SizeToGigabytes(const std::string& size)
{
    using Common::Utils::String::ToDouble;
    std::string result;
    if (ContainsText(size, "T"))
        result = Fixed(ToDouble(ReplaceAll(size, 'T', " "), 0) * 1000);
    else if (ContainsText(size, "G"))
        result = Common::Utils::String::RemoveCharacters(size, "GB");
    else if (ContainsText(size, "M"))
        result = Fixed(ToDouble(ReplaceAll(size, 'M', " "), 0) / 1000);
    else if (ContainsText(size, "K"))
        result = Fixed(ToDouble(ReplaceAll(size, 'K', " "), 0) / 1000000);
    else
        result = size;
    return Common::Utils::String::Trim(result, TrimSet);
}

bool IRaid::GetDrivesForDevice(const std::string& devicePath, std::vector<PhysicalDrive>& drives)
{
    drives.clear();
    const ControllerSnapshot controllers = GetControllers();
    for (const Controller& controller : *controllers)
        for (const Array& array : controller.Arrays)
            for (const LogicalDrive& logical : array.LogicalDrives)
                if (!logical.DeviceName.empty() && logical.DeviceName == devicePath) {
                    drives = logical.Drives;
                    return true;
                }
    return false;
}

std::string IRaid::DumpText() const
{
    const ControllerSnapshot controllers = GetControllers();
    std::ostringstream out;
    for (const Controller& c : *controllers) {
        out << "Controller: " << c.Id << "\n";
        out << "  Model: " << c.Model << "\n";
        out << "  Serial: " << c.Serial << "\n";
        out << "  Slot: " << c.Slot << "\n";
        out << "  HBA Slot: " << c.HbaSlot << "\n";
        out << "  HBA Port: " << c.HbaPort << "\n";
        out << "  Firmware: " << c.Firmware << "\n";
        out << "  BIOS: " << c.Bios << "\n";
        out << "  Status: " << c.Status << "\n";
        out << "  Mode: " << c.Mode << "\n";
        out << "  Bus: " << c.Bus << "\n";
        out << "  PCI Address: " << c.PciAddress << "\n";
        out << "  SCSI Host: " << c.ScsiHost << "\n";
        out << "  Chassis Name: " << c.ChassisName << "\n";
        out << "  Chassis Serial: " << c.ChassisSerial << "\n";
        for (const Array& array : c.Arrays) {
            out << "    Array: " << array.Id << "\n";
            out << "      Unused Space: " << array.UnusedSpace << "\n";
            out << "      Status: " << array.Status << "\n";
            out << "      Interface: " << array.Interface << "\n";
            for (const LogicalDrive& logical : array.LogicalDrives) {
                out << "      Logical Drive: " << logical.Id << "\n";
                out << "        Device Name: " << logical.DeviceName << "\n";
                out << "        Size: " << logical.Size << " GB\n";
                out << "        Status: " << logical.Status << "\n";
                out << "        Level: " << logical.Level << "\n";
                out << "        Volume: " << logical.Volume << "\n";
                out << "        Volume Id: " << logical.VolumeId << "\n";
                out << "        Volume Name: " << logical.VolumeName << "\n";
                for (const PhysicalDrive& drive : logical.Drives) {
                    out << "          Drive Serial: " << drive.Serial << "\n";
                    DumpDrive(out, drive, std::string(12, ' '), true);
                }
            }
            out << "\n";
        }
        for (const PhysicalDrive& drive : c.JbodDrives) {
            out << "  JBOD Drive Serial: " << drive.Serial << "\n";
            DumpDrive(out, drive, std::string(4, ' '), false);
        }
        for (const PhysicalDrive& drive : c.UnassignedDrives) {
            out << "  !!Unassigned Drive Serial: " << drive.Serial << "\n";
            DumpDrive(out, drive, std::string(4, ' '), true);
        }
        for (const PhysicalDrive& drive : c.ProblemDrives) {
            out << "  !!Problem Drive Serial: " << drive.Serial << "\n";
            DumpDrive(out, drive, std::string(4, ' '), true);
        }
        out << "\n\n";
    }
    return out.str();
}

void IRaid::DumpInfo() const
{
    qCDebug(lcRaid).noquote() << QString::fromStdString(DumpText());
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
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    m_controllers.clear();
    const bool loaded = LoadConfiguration();
    Publish();
    return loaded;
}

bool IRaid::HasProblemDrives() const
{
    const ControllerSnapshot controllers = GetControllers();
    return std::any_of(controllers->begin(), controllers->end(), [](const Controller& controller) {
        return !controller.ProblemDrives.empty();
    });
}

std::vector<PhysicalDrive> IRaid::GetProblemDrives() const
{
    const ControllerSnapshot controllers = GetControllers();
    std::vector<PhysicalDrive> drives;
    for (const Controller& controller : *controllers)
        drives.insert(drives.end(), controller.ProblemDrives.begin(), controller.ProblemDrives.end());
    return drives;
}

void IRaid::CleanRecordTexts()
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    for (Controller& c : m_controllers) {
        for (std::string* text : { &c.Model, &c.Firmware, &c.Bios, &c.Serial, &c.Id, &c.Name, &c.Status, &c.ChassisName,
                                   &c.ChassisSerial, &c.HbaSlot, &c.HbaPort, &c.Slot, &c.Bus, &c.PciAddress })
            CleanText(*text);
        for (Array& array : c.Arrays) {
            for (std::string* text : { &array.Id, &array.Status, &array.UnusedSpace, &array.Interface })
                CleanText(*text);
            for (LogicalDrive& logical : array.LogicalDrives) {
                for (std::string* text :
                     { &logical.Id, &logical.ControllerId, &logical.Volume, &logical.VolumeId, &logical.VolumeName,
                       &logical.Status, &logical.Level, &logical.Size, &logical.DeviceName })
                    CleanText(*text);
                for (PhysicalDrive& drive : logical.Drives)
                    CleanDrive(drive);
            }
        }
        for (auto* list : { &c.UnassignedDrives, &c.ProblemDrives, &c.JbodDrives })
            for (PhysicalDrive& drive : *list)
                CleanDrive(drive);
    }
    Publish();
}

ControllerSnapshot IRaid::GetControllers() const
{
    std::lock_guard<std::mutex> guard(m_snapshotLock);
    return m_snapshot;
}

void IRaid::SetProtectedDisks(std::vector<ProtectedDisk> disks)
{
    std::lock_guard<std::mutex> guard(m_snapshotLock);
    m_protectedDisks = std::move(disks);
}

std::vector<ProtectedDisk> IRaid::GetProtectedDisks() const
{
    std::lock_guard<std::mutex> guard(m_snapshotLock);
    return m_protectedDisks;
}

bool IRaid::IsProtected(const Controller& controller) const
{
    for (const ProtectedDisk& disk : GetProtectedDisks()) {
        if (!RecordsCarryDeviceNames() && disk.IsRaidVolume)
            return true;
        if (disk.DevicePath.empty())
            continue;
        for (const Array& array : controller.Arrays)
            for (const LogicalDrive& logical : array.LogicalDrives)
                if (logical.DeviceName == disk.DevicePath)
                    return true;
    }
    return false;
}

std::string IRaid::ProtectedControllerReason()
{
    return Translate("The controller holds a disk that the system needs; it was not reconfigured.");
}

std::string IRaid::RunTool(std::uint64_t toolIndex, const std::vector<std::string>& arguments, bool* completed) const
{
    if (completed)
        *completed = false;
    std::string program;
    {
        std::lock_guard<std::recursive_mutex> operation(m_operationLock);
        if (toolIndex < m_helperToolPaths.size())
            program = m_helperToolPaths[toolIndex];
    }
    if (program.empty()) {
        qCDebug(lcRaid).noquote() << "No tool at index" << toolIndex << "; the command is not run";
        return {};
    }
    int exitCode = 0;
    std::string output = Common::Utils::System::ExecuteCommand(program, arguments, false, &exitCode, m_toolTimeoutMs);
    if (completed)
        *completed = exitCode != Common::Utils::System::RunProcessTimedOut
            && exitCode != Common::Utils::System::RunProcessFailedToStart;
    return output;
}

void IRaid::Publish()
{
    auto snapshot = std::make_shared<const ControllerList>(m_controllers);
    std::lock_guard<std::mutex> guard(m_snapshotLock);
    m_snapshot = std::move(snapshot);
}

} // namespace Raid
