#include "Device/Raid/LsiSasRaid.h"

#include "Device/Raid/RaidText.h"

#include "common/Utils/String.h"
#include "common/Utils/System.h"

namespace Raid {

namespace {

const std::string kSeparator(72, '-');

} // namespace

std::string LsiSasRaid::GetName()
{
    return "LSI SAS";
}

bool LsiSasRaid::IsPresent()
{
    if (!Common::Utils::System::IsScsiAdapterPresent("lsisas"))
        return false;
    const bool second = FindHelperTool("sas2ircu", 0);
    const bool third = FindHelperTool("sas3ircu", 1);
    if (!second && !third)
        return false;
    return Reload();
}

bool LsiSasRaid::DetectControllers(std::uint64_t toolIndex)
{
    const std::string output = RunTool(toolIndex, { "list" });
    return output.size() >= 5 && !ContainsText(output, "MPTLib2 Error") && !ContainsText(output, "No Controller Found");
}

bool LsiSasRaid::LoadConfiguration()
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    bool loaded = false;
    if (DetectControllers(0))
        m_toolIndex = 0;
    else if (DetectControllers(1))
        m_toolIndex = 1;
    else {
        Publish();
        return false;
    }
    for (int index = 0; index < MaxControllers && ReadController(index); ++index) {}
    loaded = !m_controllers.empty();
    Publish();
    if (loaded)
        DumpInfo();
    return loaded;
}

bool LsiSasRaid::ReadController(int index)
{
    const std::string output = RunTool(m_toolIndex, { std::to_string(index), "display" });
    // An empty answer (a tool that failed or was stopped) ends the enumeration too.
    if (output.empty() || ContainsText(output, "No Controller Found"))
        return false;

    Controller controller;
    controller.Id = std::to_string(index);
    const std::vector<std::string> lines = OutputLines(output);
    std::string key;
    std::string value;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == "Controller information") {
            for (i += 2; i < lines.size() && lines[i] != kSeparator; ++i) {
                if (!KeyValue(lines[i], key, value))
                    continue;
                if (key == "Controller type")
                    controller.Model = value;
                else if (key == "Slot")
                    controller.Slot = value;
                else if (key == "Firmware version")
                    controller.Firmware = value;
                else if (key == "BIOS version")
                    controller.Bios = value;
                else if (key == "Bus")
                    controller.Bus = value;
            }
        } else if (line == "IR Volume information") {
            Array array;
            LogicalDrive logical;
            for (i += 2; i < lines.size() && lines[i] != kSeparator; ++i) {
                const std::string& entry = lines[i];
                if (ContainsText(entry, "IR volume")) {
                    if (!logical.VolumeId.empty())
                        array.LogicalDrives.push_back(logical);
                    logical = LogicalDrive();
                    logical.Id = entry.size() > 10 ? entry.substr(10) : std::string();
                    logical.Volume = logical.Id;
                }
                if (!KeyValue(entry, key, value))
                    continue;
                if (key == "Volume ID")
                    logical.VolumeId = value;
                else if (key == "Volume Name")
                    logical.VolumeName = value;
                else if (key == "Status of volume")
                    logical.Status = value;
                else if (key == "RAID level")
                    logical.Level = value;
                else if (key == "Size (in MB)")
                    logical.Size = std::to_string(Common::Utils::String::ToDouble(value, 0) / 1000);
                else if (ContainsText(key, "PHY[") && ContainsText(key, "Enclosure#/Slot#")) {
                    PhysicalDrive member;
                    member.Model = "Unknown";
                    std::string enclosure;
                    std::string slot;
                    if (Common::Utils::String::SplitAtFirst(value, ':', enclosure, slot)) {
                        Common::Utils::String::Strip(enclosure, " :");
                        Common::Utils::String::Strip(slot, " :");
                        member.Enclosure = enclosure;
                        member.Slot = slot;
                    }
                    logical.Drives.push_back(member);
                }
            }
            if (!logical.VolumeId.empty())
                array.LogicalDrives.push_back(logical);
            if (!array.LogicalDrives.empty())
                controller.Arrays.push_back(array);
        } else if (line == "Physical device information") {
            PhysicalDrive drive;
            auto file = [&controller](const PhysicalDrive& done) {
                if (!done.DeviceType.empty())
                    controller.UnassignedDrives.push_back(done);
            };
            for (i += 2; i < lines.size() && lines[i] != kSeparator; ++i) {
                const std::string& entry = lines[i];
                if (ContainsText(entry, "Device is ")) {
                    file(drive);
                    drive = PhysicalDrive();
                    if (ContainsText(entry, "Device is a Hard disk"))
                        drive.DeviceType = "Hard disk";
                }
                if (!KeyValue(entry, key, value))
                    continue;
                if (key == "Enclosure #")
                    drive.Enclosure = value;
                else if (key == "Slot #")
                    drive.Slot = value;
                else if (key == "State")
                    drive.State = value;
                else if (key == "Size (in MB)/(in sectors)") {
                    const std::size_t slash = value.find('/');
                    drive.Sectors = slash == std::string::npos ? std::string() : value.substr(slash + 1);
                } else if (key == "Manufacturer")
                    drive.Vendor = value;
                else if (key == "Model Number")
                    drive.Model = value;
                else if (key == "Firmware Revision")
                    drive.Firmware = value;
                else if (key == "Serial No")
                    drive.Serial = value;
                else if (key == "Protocol")
                    drive.Interface = value;
                else if (key == "Drive Type")
                    drive.DriveType = value;
            }
            file(drive);
        }
        if (i >= lines.size())
            break;
    }
    m_controllers.push_back(controller);
    return true;
}

bool LsiSasRaid::RequiresConfiguration(std::string& reason)
{
    const ControllerSnapshot controllers = GetControllers();
    for (const Controller& controller : *controllers)
        if (!controller.Arrays.empty()) {
            reason = Translate("RAID device reported that it has configured virtual drives that can be removed.");
            return true;
        }
    return false;
}

bool LsiSasRaid::DeleteVolumes(const Controller& controller)
{
    if (!IsCommandNumber(controller.Id))
        return false;
    return ContainsText(RunTool(m_toolIndex, { controller.Id, "delete", "noprompt" }),
                        "Command DELETE Completed Successfully");
}

bool LsiSasRaid::Reconfigure(std::string& reason)
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    bool keptProtected = false;
    for (const Controller& controller : ControllerList(m_controllers)) {
        if (controller.Arrays.empty())
            continue;
        if (IsProtected(controller)) {
            qCWarning(lcRaid).noquote() << "Controller" << QString::fromStdString(controller.Id)
                                        << "may hold a protected disk; its volumes are kept";
            keptProtected = true;
            continue;
        }
        DeleteVolumes(controller);
    }
    Reload();
    if (keptProtected) {
        reason = ProtectedControllerReason();
        return false;
    }
    for (const Controller& controller : m_controllers)
        if (!controller.Arrays.empty())
            return false;
    return true;
}

} // namespace Raid
