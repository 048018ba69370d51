#include "Device/Raid/AdaptecSasRaid.h"

#include "Device/Raid/RaidText.h"

#include "common/Utils/String.h"
#include "common/Utils/System.h"

#include <map>

namespace Raid {

namespace {

constexpr std::uint64_t kAdaptecTool = 0;

enum class ConfigSection { None, Controller, LogicalDrive, PhysicalDrive };

int ModeFromText(const std::string& value)
{
    if (ContainsText(value, "HBA"))
        return Controller::ModeHba;
    if (ContainsText(value, "Expose RAW"))
        return Controller::ModeMixed;
    if (ContainsText(value, "Auto"))
        return Controller::ModeAutoVolume;
    if (ContainsText(value, "Simple"))
        return Controller::ModeSimpleVolume;
    return Controller::ModeRaid;
}

// The numbers the tool's setcontrollermode takes for modes 1 to 5.
const std::map<int, std::string> kModeNumbers { { Controller::ModeRaid, "3" },
                                                { Controller::ModeHba, "2" },
                                                { Controller::ModeMixed, "0" },
                                                { Controller::ModeAutoVolume, "1" },
                                                { Controller::ModeSimpleVolume, "4" } };

void ParseSegment(const std::string& value, LogicalDrive& logical)
{
    using namespace Common::Utils::String;
    std::string cleaned = RemoveCharacters(value, ",)");
    const std::vector<std::string> words = SplitAny(cleaned, " ", " ");
    PhysicalDrive drive;
    for (const std::string& word : words) {
        if (word.find(':') == std::string::npos)
            continue;
        std::string key;
        std::string part;
        SplitAtFirst(word, ':', key, part);
        if (key == "Channel")
            drive.Channel = part;
        else if (key == "Device")
            drive.Device = part;
    }
    if (!words.empty())
        drive.Serial = words.back();
    logical.Drives.push_back(drive);
}

void ParseChannelDevice(const std::string& value, PhysicalDrive& drive)
{
    using Common::Utils::String::SplitAny;
    const std::vector<std::string> pieces = SplitAny(value, "(", " ");
    if (pieces.empty())
        return;
    const std::vector<std::string> address = SplitAny(pieces.front(), ",", " ");
    if (address.size() < 2)
        return;
    drive.Channel = address[0];
    drive.Device = address[1];
}

bool IsOutsideHbaAndMixed(const Controller& controller)
{
    return controller.Mode != Controller::ModeHba && controller.Mode != Controller::ModeMixed;
}

} // namespace

std::string AdaptecSasRaid::GetName()
{
    return "Adaptec SAS Raid";
}

bool AdaptecSasRaid::IsPresent()
{
    using Common::Utils::System::IsScsiAdapterPresent;
    if (!IsScsiAdapterPresent("arcsas") && !IsScsiAdapterPresent("Adaptec RAID"))
        return false;
    if (!FindHelperTool("arcconf", kAdaptecTool))
        return false;
    return Reload();
}

bool AdaptecSasRaid::LoadConfiguration()
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    const bool loaded = DetectControllers(kAdaptecTool) && GetAllConfig();
    Publish();
    if (loaded)
        DumpInfo();
    return loaded;
}

bool AdaptecSasRaid::DetectControllers(std::uint64_t toolIndex)
{
    const std::string output = RunTool(toolIndex, { "rescan", "all" });
    return !output.empty() && !ContainsText(output, "Controllers found: 0");
}

bool AdaptecSasRaid::GetAllConfig()
{
    for (int number = 1; number <= MaxControllers; ++number) {
        const std::string output = RunTool(kAdaptecTool, { "getconfig", std::to_string(number) });
        if (output.empty() || ContainsText(output, "Invalid controller number"))
            break;
        qCDebug(lcRaid).noquote() << "GetConfig()" << number << ":\n" << QString::fromStdString(output);
        ParseConfig(number, OutputLines(output));
    }
    return !m_controllers.empty();
}

bool AdaptecSasRaid::SplitKeyValue(const std::string& line, std::string& key, std::string& value)
{
    const std::size_t at = line.find(" : ");
    if (at == std::string::npos) {
        key.clear();
        value.clear();
        return false;
    }
    key = Common::Utils::String::Trim(line.substr(0, at), TrimSet);
    value = Common::Utils::String::Trim(line.substr(at + 3), TrimSet);
    return true;
}

bool AdaptecSasRaid::ParseConfig(int controllerNumber, const std::vector<std::string>& lines)
{
    Controller controller;
    controller.Id = std::to_string(controllerNumber);
    LogicalDrive logical;
    PhysicalDrive drive;
    bool hardDrive = false;
    ConfigSection section = ConfigSection::None;

    for (const std::string& line : lines) {
        if (line == "Controller information") {
            section = ConfigSection::Controller;
            continue;
        }
        if (line == "Logical device information") {
            section = ConfigSection::LogicalDrive;
            continue;
        }
        if (line == "Physical Device information") {
            AddLogicalDrive(logical, controller);
            logical = LogicalDrive();
            section = ConfigSection::PhysicalDrive;
            continue;
        }
        std::string key;
        std::string value;
        switch (section) {
        case ConfigSection::None:
            break;
        case ConfigSection::Controller:
            if (!SplitKeyValue(line, key, value) || key.empty())
                break;
            if (key == "Controller Status")
                controller.Status = value;
            else if (key == "Controller Model")
                controller.Model = value;
            else if (key == "Controller World Wide Name")
                controller.Name = value;
            else if (key == "Controller Serial Number")
                controller.Serial = value;
            else if (key == "Physical Slot")
                controller.Slot = value;
            else if (key == "BIOS")
                controller.Bios = value;
            else if (key == "Firmware")
                controller.Firmware = value;
            else if (key == "Controller Mode")
                controller.Mode = ModeFromText(value);
            else if (key == "PCI Device ID")
                controller.PciAddress = value;
            else if (key == "Host bus type")
                controller.Bus = value;
            break;
        case ConfigSection::LogicalDrive:
            if (ContainsText(line, "Logical Device number")) {
                AddLogicalDrive(logical, controller);
                logical = LogicalDrive();
                logical.ControllerId = controller.Id;
                const std::vector<std::string> words = Common::Utils::String::SplitAny(line, " ", "");
                if (!words.empty())
                    logical.Id = words.back();
            }
            SplitKeyValue(line, key, value);
            if (key.empty())
                break;
            if (key == "RAID level")
                logical.Level = value;
            else if (key == "Status of Logical Device")
                logical.Status = value;
            else if (key == "Size")
                logical.Size = SizeToGigabytes(value);
            else if (key == "Logical Device name")
                logical.VolumeName = value;
            else if (key == "Unique Identifier")
                logical.VolumeId = value;
            else if (ContainsText(key, "Segment"))
                ParseSegment(value, logical);
            break;
        case ConfigSection::PhysicalDrive:
            if (ContainsText(line, "Device #")) {
                if (hardDrive)
                    AddPhysicalDrive(drive, controller);
                drive = PhysicalDrive();
                hardDrive = false;
            }
            if (ContainsText(line, "Device is a Hard drive"))
                hardDrive = true;
            SplitKeyValue(line, key, value);
            if (key.empty())
                break;
            if (key == "State")
                drive.State = value;
            else if (key == "Vendor")
                drive.Vendor = value;
            else if (key == "Model")
                drive.Model = value;
            else if (key == "Firmware")
                drive.Firmware = value;
            else if (key == "Serial number")
                drive.Serial = value;
            else if (key == "Total Size")
                drive.Size = SizeToGigabytes(value);
            else if (ContainsText(key, "Reported Channel,Device"))
                ParseChannelDevice(value, drive);
            break;
        }
    }
    if (section == ConfigSection::LogicalDrive)
        AddLogicalDrive(logical, controller);
    if (hardDrive)
        AddPhysicalDrive(drive, controller);

    if (controller.Status.empty()) {
        qCWarning(lcRaid).noquote() << "Controller" << controllerNumber << "report is unreadable: no controller status";
        return false;
    }
    m_controllers.push_back(controller);
    return true;
}

bool AdaptecSasRaid::AddLogicalDrive(const LogicalDrive& logical, Controller& controller)
{
    if (logical.Id.empty())
        return false;
    Array array;
    array.Id = logical.Id;
    array.Status = logical.Status;
    array.LogicalDrives.push_back(logical);
    controller.Arrays.push_back(array);
    return true;
}

bool AdaptecSasRaid::AddPhysicalDrive(const PhysicalDrive& drive, Controller& controller)
{
    if (drive.Device.empty())
        return false;
    for (Array& array : controller.Arrays)
        for (LogicalDrive& logical : array.LogicalDrives)
            for (PhysicalDrive& member : logical.Drives)
                if (member.Device == drive.Device && member.Channel == drive.Channel) {
                    member = drive;
                    return true;
                }
    if (ContainsText(drive.State, "JBOD"))
        controller.JbodDrives.push_back(drive);
    else
        controller.UnassignedDrives.push_back(drive);
    return true;
}

bool AdaptecSasRaid::SupportsHbaMode(const Controller& controller)
{
    return controller.Mode != Controller::ModeUnknown;
}

bool AdaptecSasRaid::ControllerRequiresConfiguration(std::string& reason, const Controller& controller)
{
    if (controller.Mode == Controller::ModeHba)
        return false;
    if (controller.Mode == Controller::ModeMixed) {
        if (controller.Arrays.empty())
            return false;
        reason = Translate("RAID Device is in Mixed Mode and has multiple physical drives within a virtual drive.");
        return true;
    }
    if (!controller.UnassignedDrives.empty()) {
        reason = Translate("RAID device reported that it contains unassigned drives.");
        return true;
    }
    for (const Array& array : controller.Arrays)
        for (const LogicalDrive& logical : array.LogicalDrives)
            if (logical.Drives.size() > 1) {
                reason = Translate("RAID device is not currently configured in the desired manner.");
                return true;
            }
    return false;
}

bool AdaptecSasRaid::ControllerRequiresHbaMode(std::string& prompt, const Controller& controller)
{
    if (controller.Mode == Controller::ModeHba || controller.Mode == Controller::ModeMixed
        || !SupportsHbaMode(controller))
        return false;
    prompt = Translate("A controller is in RAID mode that can be reconfigured to HBA mode which will give Quillmere "
                       "more control over attached storage devices resulting in more complete and sometimes faster "
                       "wiping. The reconfiguration process will require a reboot.\n\nProceed with reconfiguration?");
    return true;
}

bool AdaptecSasRaid::FindJbodDrive(const ScsiDeviceInfo& address, PhysicalDrive& found) const
{
    const ControllerSnapshot controllers = GetControllers();
    int matches = 0;
    for (const Controller& controller : *controllers)
        for (const PhysicalDrive& drive : controller.JbodDrives) {
            const long long device = CommandNumberValue(drive.Device);
            const long long channel = CommandNumberValue(drive.Channel);
            if (device < 0 || channel < 0 || device != address.Id || channel != address.Lun)
                continue;
            if (matches++ == 0)
                found = drive;
            break;
        }
    if (matches > 1) {
        qCWarning(lcRaid).noquote() << "JBOD drives of" << matches
                                    << "controllers match the same SCSI address; none is taken";
        return false;
    }
    return matches == 1;
}

bool AdaptecSasRaid::GetDrivesForDevice(const std::string& devicePath, std::vector<PhysicalDrive>& drives)
{
    if (IRaid::GetDrivesForDevice(devicePath, drives))
        return true;
    ScsiDeviceInfo address;
    if (!GetScsiDeviceInfo(devicePath, address))
        return false;
    PhysicalDrive drive;
    if (!FindJbodDrive(address, drive))
        return false;
    drives.push_back(drive);
    return true;
}

bool AdaptecSasRaid::IsProtected(const Controller& controller) const
{
    if (IRaid::IsProtected(controller))
        return true;
    for (const ProtectedDisk& disk : GetProtectedDisks()) {
        ScsiDeviceInfo address;
        if (disk.DevicePath.empty() || !GetScsiDeviceInfo(disk.DevicePath, address))
            continue;
        for (const PhysicalDrive& drive : controller.JbodDrives) {
            const long long device = CommandNumberValue(drive.Device);
            const long long channel = CommandNumberValue(drive.Channel);
            if (device >= 0 && channel >= 0 && device == address.Id && channel == address.Lun)
                return true;
        }
    }
    return false;
}

bool AdaptecSasRaid::RunCommand(const std::vector<std::string>& arguments, const char* success, const char* alsoSuccess)
{
    const std::string output = RunTool(kAdaptecTool, arguments);
    return ContainsText(output, success) || (alsoSuccess && ContainsText(output, alsoSuccess));
}

bool AdaptecSasRaid::CreateJbods(const Controller& controller)
{
    if (controller.UnassignedDrives.empty() || !IsCommandNumber(controller.Id))
        return false;
    std::vector<std::string> arguments { "create", controller.Id, "jbod" };
    for (const PhysicalDrive& drive : controller.UnassignedDrives) {
        if (!IsCommandNumber(drive.Channel) || !IsCommandNumber(drive.Device)) {
            qCWarning(lcRaid).noquote() << "Refused to create JBOD drives on controller"
                                        << QString::fromStdString(controller.Id)
                                        << ": a drive address is not a plain number";
            return false;
        }
        arguments.push_back(drive.Channel);
        arguments.push_back(drive.Device);
    }
    arguments.push_back("noprompt");
    return RunCommand(arguments, "completed successfully");
}

bool AdaptecSasRaid::CreateVolume(const Controller& controller, const PhysicalDrive& drive)
{
    if (!IsCommandNumber(controller.Id) || !IsCommandNumber(drive.Channel) || !IsCommandNumber(drive.Device)) {
        qCWarning(lcRaid).noquote() << "Refused to create a volume on controller"
                                    << QString::fromStdString(controller.Id) << ": an address is not a plain number";
        return false;
    }
    return RunCommand(
        { "create", controller.Id, "logicaldrive", "max", "volume", drive.Channel, drive.Device, "noprompt" },
        "completed successfully");
}

bool AdaptecSasRaid::DeleteJbods(const Controller& controller)
{
    if (!IsCommandNumber(controller.Id))
        return false;
    return RunCommand({ "delete", controller.Id, "jbod", "all", "noprompt" }, "completed successfully",
                      "No JBODs scheduled for deletion");
}

bool AdaptecSasRaid::DeleteLogicalDrives(const Controller& controller)
{
    if (!IsCommandNumber(controller.Id))
        return false;
    return RunCommand({ "delete", controller.Id, "logicaldrive", "all", "noprompt" }, "completed successfully",
                      "No logical devices scheduled for deletion");
}

bool AdaptecSasRaid::SetControllerMode(const Controller& controller, int mode)
{
    const auto number = kModeNumbers.find(mode);
    if (number == kModeNumbers.end() || !IsCommandNumber(controller.Id))
        return false;
    return RunCommand({ "setcontrollermode", controller.Id, number->second }, "completed successfully");
}

bool AdaptecSasRaid::UninitializeDevices(const Controller& controller)
{
    if (!IsCommandNumber(controller.Id))
        return false;
    return RunCommand({ "task", "start", controller.Id, "device", "all", "uninitialize", "noprompt" },
                      "completed successfully");
}

bool AdaptecSasRaid::Reconfigure(std::string& reason)
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    bool keptProtected = false;
    auto protectedController = [&](const Controller& controller) {
        if (!IsProtected(controller))
            return false;
        qCWarning(lcRaid).noquote() << "Controller" << QString::fromStdString(controller.Id)
                                    << "holds a protected disk; it is not reconfigured";
        keptProtected = true;
        return true;
    };

    for (const Controller& controller : ControllerList(m_controllers)) {
        if (controller.Mode == Controller::ModeHba || protectedController(controller))
            continue;
        DeleteLogicalDrives(controller);
        DeleteJbods(controller);
        if (controller.Mode == Controller::ModeMixed)
            UninitializeDevices(controller);
    }
    Reload();

    bool handled = false;
    for (const Controller& controller : ControllerList(m_controllers)) {
        if (!IsOutsideHbaAndMixed(controller) || IsProtected(controller))
            continue;
        handled = true;
        if (!CreateJbods(controller))
            for (const PhysicalDrive& drive : controller.UnassignedDrives)
                CreateVolume(controller, drive);
    }
    if (handled)
        Reload();

    if (keptProtected) {
        reason = ProtectedControllerReason();
        return false;
    }
    for (const Controller& controller : m_controllers)
        if (IsOutsideHbaAndMixed(controller) && !controller.UnassignedDrives.empty()) {
            qCWarning(lcRaid) << "There still remains unassigned drives after reconfiguration.";
            return false;
        }
    return true;
}

bool AdaptecSasRaid::SetHbaMode(bool& rebootRequired, bool& powerOffRequired)
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    rebootRequired = false;
    powerOffRequired = false;
    const ControllerList controllers = m_controllers;
    std::vector<bool> kept;
    for (const Controller& controller : controllers)
        kept.push_back(IsProtected(controller));
    for (std::size_t i = 0; i < controllers.size(); ++i) {
        const Controller& controller = controllers[i];
        if (controller.Mode == Controller::ModeHba || kept[i])
            continue;
        if (controller.Mode == Controller::ModeAutoVolume)
            SetControllerMode(controller, Controller::ModeRaid);
        DeleteLogicalDrives(controller);
        DeleteJbods(controller);
        UninitializeDevices(controller);
    }
    bool switched = false;
    for (std::size_t i = 0; i < controllers.size(); ++i)
        if (IsOutsideHbaAndMixed(controllers[i]) && !kept[i] && SetControllerMode(controllers[i], Controller::ModeHba))
            switched = true;
    return switched;
}

bool AdaptecSasRaid::SetRaidMode(bool& rebootRequired, bool& powerOffRequired)
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    rebootRequired = false;
    powerOffRequired = false;
    bool switched = false;
    for (const Controller& controller : ControllerList(m_controllers))
        if (controller.Mode == Controller::ModeHba && !IsProtected(controller)
            && SetControllerMode(controller, Controller::ModeRaid))
            switched = true;
    return switched;
}

} // namespace Raid
