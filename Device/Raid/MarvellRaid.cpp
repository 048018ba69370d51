#include "Device/Raid/MarvellRaid.h"

#include "Device/Raid/RaidText.h"

#include "common/Utils/String.h"
#include "common/Utils/System.h"

#include <chrono>
#include <map>
#include <thread>

namespace Raid {

namespace {

constexpr std::uint64_t kMarvellTool = 0;
constexpr int kMagicNumberRuns = 4;

// The tool may end its lines with CR LF; the values go back into commands and are
// compared with each other, so the CR goes before the split.
std::vector<std::string> Lines(const std::string& output)
{
    return OutputLines(output);
}

} // namespace

std::string MarvellRaid::GetName()
{
    return "Marvell Raid";
}

bool MarvellRaid::IsPresent()
{
    if (!Common::Utils::System::IsScsiAdapterPresent("oem0"))
        return false;
    if (!FindHelperTool("mvsetup", kMarvellTool))
        return false;
    return Reload();
}

bool MarvellRaid::DetectControllers(std::uint64_t toolIndex)
{
    const std::string output = RunTool(toolIndex, { "adapter" });
    return !output.empty() && !ContainsText(output, "No adapter is found")
        && !ContainsText(output, "Total number of adapters: 0");
}

bool MarvellRaid::LoadConfiguration()
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    const bool loaded = DetectControllers(kMarvellTool) && ReadAdapters() && ReadDisks();
    Publish();
    if (loaded)
        DumpInfo();
    return loaded;
}

bool MarvellRaid::ReadAdapters()
{
    Controller controller;
    std::string key;
    std::string value;
    for (const std::string& line : Lines(RunTool(kMarvellTool, { "info", "-o", "hba" }))) {
        if (!KeyValue(line, key, value))
            continue;
        if (key == "Adapter ID") {
            if (!controller.Id.empty())
                m_controllers.push_back(controller);
            controller = Controller();
            controller.Id = value;
            controller.Mode = Controller::ModeMixed;
        } else if (key == "Product")
            controller.Model = value;
        else if (key == "slot number")
            controller.Slot = value;
        else if (key == "BIOS version")
            controller.Bios = value;
        else if (key == "Firmware version")
            controller.Firmware = value;
    }
    if (!controller.Id.empty())
        m_controllers.push_back(controller);
    return !m_controllers.empty();
}

void MarvellRaid::SplitVendorModel(std::string& vendor, std::string& model)
{
    Common::Utils::String::Strip(model, " ");
    const std::size_t space = model.find(' ');
    if (space == std::string::npos)
        return;
    vendor = Common::Utils::String::Trim(model.substr(0, space), " ");
    model = Common::Utils::String::Trim(model.substr(space), " ");
}

std::string MarvellRaid::GetMagicNumber(const std::string& number, bool virtualDisk)
{
    if (!IsCommandNumber(number)) {
        qCWarning(lcRaid).noquote() << "Refused to map" << (virtualDisk ? "virtual disk" : "disk")
                                    << QString::fromStdString(number).left(40) << ": not a plain number";
        return {};
    }
    for (int run = 1; run <= kMagicNumberRuns; ++run) {
        bool emptyValue = false;
        std::string key;
        std::string value;
        for (const std::string& line :
             Lines(RunTool(kMarvellTool, { "devmap", "-o", virtualDisk ? "vd" : "pd", "-i", number }))) {
            if (!KeyValue(line, key, value) || key != "Magic Number")
                continue;
            if (!value.empty())
                return value;
            emptyValue = true;
            break;
        }
        if (!emptyValue || run == kMagicNumberRuns)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(m_retryWaitMs));
    }
    return {};
}

bool MarvellRaid::ReadDisks()
{
    std::map<std::string, std::vector<PhysicalDrive>> adapters;
    std::string adapter;
    PhysicalDrive drive;
    std::string key;
    std::string value;
    auto fileDrive = [&] {
        if (!drive.Slot.empty())
            adapters[adapter].push_back(drive);
        drive = PhysicalDrive();
    };
    for (const std::string& line : Lines(RunTool(kMarvellTool, { "info", "-o", "pd" }))) {
        if (!KeyValue(line, key, value))
            continue;
        if (key == "Adapter")
            adapter = value;
        else if (key == "PD ID") {
            fileDrive();
            drive.Slot = value;
        } else if (key == "Type")
            drive.Interface = value;
        else if (key == "Linked at")
            drive.Port = value;
        else if (key == "Size")
            drive.Size = SizeToGigabytes(value);
        else if (key == "model") {
            drive.Model = value;
            SplitVendorModel(drive.Vendor, drive.Model);
        } else if (key == "Serial")
            drive.Serial = value;
        else if (key == "Firmware version")
            drive.Firmware = value;
        else if (key == "SSD Type")
            drive.MediaType = value;
    }
    fileDrive();

    auto controllerOf = [this](const std::string& id) -> Controller* {
        for (Controller& controller : m_controllers)
            if (controller.Id == id)
                return &controller;
        return nullptr;
    };

    const std::string report = RunTool(kMarvellTool, { "info", "-o", "vd" });
    if (ContainsText(report, "No virtual disk is found")) {
        for (auto& [id, drives] : adapters) {
            for (PhysicalDrive& disk : drives)
                disk.DeviceName = GetMagicNumber(disk.Slot, false);
            if (Controller* controller = controllerOf(id))
                controller->UnassignedDrives.insert(controller->UnassignedDrives.end(), drives.begin(), drives.end());
        }
        return true;
    }

    Array array;
    LogicalDrive logical;
    auto finish = [&] {
        if (logical.Id.empty())
            return;
        logical.DeviceName = GetMagicNumber(logical.Id, true);
        array.Id = logical.Id;
        array.Status = logical.Status;
        array.LogicalDrives.push_back(logical);
        if (Controller* controller = controllerOf(adapter))
            controller->Arrays.push_back(array);
        array = Array();
        logical = LogicalDrive();
    };
    for (const std::string& line : Lines(report)) {
        if (!KeyValue(line, key, value))
            continue;
        if (key == "id") {
            finish();
            logical.Id = value;
        } else if (key == "status")
            logical.Status = value;
        else if (key == "RAID mode")
            logical.Level = value;
        else if (key == "size")
            logical.Size = SizeToGigabytes(value);
        else if (key == "PD RAID setup") {
            for (const std::string& part : Common::Utils::String::Split(value, ' ')) {
                bool found = false;
                for (const auto& [id, drives] : adapters) {
                    for (const PhysicalDrive& disk : drives)
                        if (disk.Slot == part) {
                            adapter = id;
                            logical.Drives.push_back(disk);
                            found = true;
                            break;
                        }
                    if (found)
                        break;
                }
            }
        }
    }
    finish();
    return true;
}

bool MarvellRaid::ControllerRequiresConfiguration(std::string& reason, const Controller& controller)
{
    if (controller.Arrays.empty())
        return false;
    reason = Translate("Raid device is in Mixed Mode and has multiple physical drives in a virtual drive.");
    return true;
}

bool MarvellRaid::DeleteVirtualDisks(const Controller& controller)
{
    for (const Array& array : controller.Arrays)
        for (const LogicalDrive& logical : array.LogicalDrives) {
            if (!IsCommandNumber(logical.Id)) {
                qCWarning(lcRaid).noquote() << "Refused to delete virtual disk"
                                            << QString::fromStdString(logical.Id).left(40) << ": not a plain number";
                continue;
            }
            RunTool(kMarvellTool, { "delete", "-o", "vd", "-i", logical.Id, "-f", "--waiveconfirmation" });
        }
    return true;
}

bool MarvellRaid::Reconfigure(std::string& reason)
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    bool handled = false;
    bool keptProtected = false;
    for (const Controller& controller : ControllerList(m_controllers)) {
        if (IsProtected(controller)) {
            qCWarning(lcRaid).noquote() << "Adapter" << QString::fromStdString(controller.Id)
                                        << "holds a protected disk; its virtual disks are kept";
            keptProtected = true;
            continue;
        }
        DeleteVirtualDisks(controller);
        handled = true;
    }
    if (handled)
        Reload();
    if (keptProtected) {
        reason = ProtectedControllerReason();
        return false;
    }
    return handled;
}

} // namespace Raid
