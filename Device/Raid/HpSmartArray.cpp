#include "Device/Raid/HpSmartArray.h"

#include "Device/Raid/RaidText.h"

#include "common/Utils/String.h"
#include "common/Utils/System.h"

#include <QRegularExpression>

namespace Raid {

namespace {

enum class Header { Searching, SkippingNotice, InsideController };
enum class Block {
    Idle,
    AfterHeader,
    ControllerAttributes,
    ProblemText,
    DriveAttributes,
    ArrayAttributes,
    LogicalAttributes
};
enum class DriveSection { None, InArray, Unassigned, Unsupported };

void SplitKeyValue(const std::string& line, std::string& key, std::string& value)
{
    if (!Common::Utils::String::SplitAtFirst(line, ':', key, value))
        return;
    Common::Utils::String::Strip(key, ": ");
    Common::Utils::String::Strip(value, ": ");
}

std::string RemoveAll(std::string text, const std::string& part)
{
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

bool IsPlainWord(const std::string& text)
{
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return word.match(QString::fromStdString(text)).hasMatch();
}

bool IsAlphanumeric(const std::string& text)
{
    if (text.empty())
        return false;
    for (const unsigned char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

bool HasMaskedUnassigned(const Controller& controller)
{
    for (const PhysicalDrive& drive : controller.UnassignedDrives)
        if (!drive.MaskedInfo.empty())
            return true;
    return false;
}

bool IsRaidOrUnknown(const Controller& controller)
{
    return controller.Mode == Controller::ModeUnknown || controller.Mode == Controller::ModeRaid;
}

} // namespace

std::string HpSmartArray::GetName()
{
    return "HP Smart Array";
}

bool HpSmartArray::IsPresent()
{
    if (!Common::Utils::System::IsScsiAdapterPresent("hpsamd"))
        return false;
    bool found = FindHelperTool("ssacli", 0);
    found = FindHelperTool("hpssacli", 1) || found;
    found = FindHelperTool("hpacucli", 2) || found;
    if (!found)
        return false;
    return Reload();
}

bool HpSmartArray::DetectControllers(std::uint64_t toolIndex)
{
    RunTool(toolIndex, { "rescan" });
    const std::string output = RunTool(toolIndex, { "ctrl", "all", "show", "config", "detail" });
    return !output.empty() && !ContainsText(output, "User specified controller is not present")
        && !ContainsText(output, "No controllers detected");
}

bool HpSmartArray::LoadConfiguration()
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    bool detected = false;
    for (std::uint64_t index = 0; index < 3 && !detected; ++index)
        if (DetectControllers(index)) {
            m_toolIndex = index;
            detected = true;
        }
    if (!detected) {
        Publish();
        return false;
    }
    RunTool(m_toolIndex, { "rescan" });
    std::string output = RunTool(m_toolIndex, { "ctrl", "all", "show", "config", "detail" });
    if (output.empty()) {
        Publish();
        return false;
    }
    const std::string warning = "overwritten and potentially lost.";
    const std::size_t cut = output.find(warning);
    if (cut != std::string::npos)
        output.erase(0, cut + warning.size());
    ParseConfiguration(OutputLines(output));
    Publish();
    if (m_controllers.empty())
        return false;
    DumpInfo();
    return true;
}

void HpSmartArray::SplitVendorModel(std::string& vendor, std::string& model)
{
    model = Common::Utils::String::Trim(model, TrimSet);
    std::size_t split = model.find("  ");
    if (split == std::string::npos)
        split = model.find(' ');
    if (split == std::string::npos)
        return;
    vendor = model.substr(0, split);
    model = model.substr(split);
    if (Common::Utils::String::StartsWith(vendor, "ATA"))
        vendor.erase(0, 3);
    vendor = Common::Utils::String::Trim(vendor, TrimSet);
    model = Common::Utils::String::Trim(model, TrimSet);
}

bool HpSmartArray::HasUnusedSpace(const std::string& text)
{
    if (text.empty() || text[0] == '0')
        return false;
    const std::size_t open = text.find('(');
    const std::size_t start = open == std::string::npos ? 0 : open + 1;
    const std::size_t close = text.find(')', start);
    const std::string share = text.substr(start, close == std::string::npos ? std::string::npos : close - start);
    if (share.empty())
        return true;
    return Common::Utils::String::ToDouble(share, 0) >= 0.25;
}

void HpSmartArray::ParseConfiguration(const std::vector<std::string>& lines)
{
    Controller controller;
    bool controllerRead = false;
    Array array;
    LogicalDrive logical;
    PhysicalDrive drive;
    Header header = Header::Searching;
    Block block = Block::Idle;
    DriveSection section = DriveSection::None;

    auto filePendingArray = [&] {
        if (!logical.Id.empty())
            array.LogicalDrives.push_back(logical);
        logical = LogicalDrive();
        if (!array.Id.empty())
            controller.Arrays.push_back(array);
        array = Array();
    };
    auto appendController = [&] {
        m_controllers.push_back(controller);
        controller = Controller();
        controllerRead = false;
    };

    for (const std::string& line : lines) {
        std::string key;
        std::string value;
        SplitKeyValue(line, key, value);

        if (block == Block::AfterHeader) {
            if (ContainsText(line, "Note:"))
                continue;
            if (ContainsText(line, "PROBLEM DETECTED:")) {
                block = Block::ProblemText;
                controller.ProblemText = value;
                continue;
            }
            if (line.empty())
                continue;
            block = Block::ControllerAttributes;
        } else if (block == Block::ProblemText) {
            if (!line.empty())
                controller.ProblemText.append(1, ' ').append(Common::Utils::String::Trim(line, TrimSet));
            else {
                block = Block::Idle;
                header = Header::Searching;
            }
            continue;
        }

        bool topLevel = false;
        if (header == Header::Searching)
            topLevel = true;
        else if (header == Header::SkippingNotice) {
            if (line.size() < 4)
                header = Header::Searching;
            continue;
        } else
            topLevel = !line.empty() && line[0] != ' ';

        if (topLevel) {
            if (ContainsText(line, "FIRMWARE UPGRADE REQUIRED")) {
                header = Header::SkippingNotice;
                continue;
            }
            header = Header::Searching;
            if (!line.empty() && line[0] == ' ')
                continue;
            const std::size_t in = line.find("in");
            if (!controller.Id.empty() && !controller.Status.empty()) {
                filePendingArray();
                appendController();
            } else if (controller.ProblemText.empty()) {
                controller = Controller();
                controllerRead = false;
            } else if (in != std::string::npos) {
                // A controller that reported only a problem is kept on its own rather than
                // taking the next controller's values.
                appendController();
            }
            if (in != std::string::npos) {
                block = Block::AfterHeader;
                header = Header::InsideController;
                controllerRead = true;
                std::string name = line.substr(0, in);
                std::string id = in + 3 <= line.size() ? line.substr(in + 3) : std::string();
                id = RemoveAll(id, "(Embedded)");
                if (ContainsText(id, "HBA Mode")) {
                    controller.Mode = Controller::ModeHba;
                    id = RemoveAll(id, "(HBA Mode)");
                }
                const bool slot = ContainsText(id, "Slot");
                id = RemoveAll(id, "Slot");
                controller.Name = Common::Utils::String::Trim(name, TrimSet);
                controller.Id = Common::Utils::String::Trim(id, TrimSet);
                if (slot)
                    controller.Slot = controller.Id;
                controller.Model = controller.Name;
            }
            continue;
        }

        if (ContainsText(line, "HBA Mode Enabled:")) {
            if (ContainsText(line, "True"))
                controller.Mode = Controller::ModeHba;
        } else if (ContainsText(line, "Controller Mode:")) {
            if (ContainsText(line, "Mixed"))
                controller.Mode = Controller::ModeMixed;
            else if (ContainsText(line, "HBA"))
                controller.Mode = Controller::ModeHba;
            else if (ContainsText(line, "RAID"))
                controller.Mode = Controller::ModeRaid;
        } else if (key == "Array") {
            if (section == DriveSection::InArray)
                filePendingArray();
            array.Id = value;
            block = Block::ArrayAttributes;
            section = DriveSection::InArray;
        } else if (Common::Utils::String::StartsWith(line, "   unassigned")) {
            if (section == DriveSection::InArray)
                filePendingArray();
            section = DriveSection::Unassigned;
        } else if (Common::Utils::String::StartsWith(line, "   Unsupported Drives")) {
            if (section == DriveSection::InArray)
                filePendingArray();
            section = DriveSection::Unsupported;
        }

        switch (block) {
        case Block::Idle:
            if (key == "Logical Drive") {
                if (!logical.Id.empty())
                    array.LogicalDrives.push_back(logical);
                logical = LogicalDrive();
                logical.Id = value;
                block = Block::LogicalAttributes;
            } else if (key.size() >= 13 && ContainsText(key, "physicaldrive"))
                block = Block::DriveAttributes;
            break;
        case Block::ControllerAttributes:
            if (key.empty()) {
                if (line.size() < 4)
                    block = Block::Idle;
            } else if (key == "Firmware Version")
                controller.Firmware = value;
            else if (key == "Serial Number")
                controller.Serial = value;
            else if (key == "Controller Status")
                controller.Status = value;
            else if (key == "Chassis Name")
                controller.ChassisName = value;
            else if (key == "Chassis Serial Number")
                controller.ChassisSerial = value;
            else if (key == "Host Bus Adapter Slot")
                controller.HbaSlot = value;
            else if (key == "Host Bus Adapter Port")
                controller.HbaPort = value;
            else if (key == "Bus Interface")
                controller.Bus = value;
            else if (key == "Slot")
                controller.Slot = value;
            break;
        case Block::DriveAttributes:
            if (key.empty()) {
                if (section == DriveSection::InArray)
                    logical.Drives.push_back(drive);
                else if (!drive.Enclosure.empty() || !drive.Slot.empty() || !drive.Port.empty()) {
                    if (ContainsText(drive.DriveType, "Unsupported") && controller.Mode != Controller::ModeHba) {
                        drive.Message = drive.DriveType;
                        controller.ProblemDrives.push_back(drive);
                    } else
                        controller.UnassignedDrives.push_back(drive);
                }
                drive = PhysicalDrive();
                block = Block::Idle;
            } else if (key == "Drive Type") {
                drive.DeviceType = value;
                drive.DriveType = value;
            } else if (key == "Port")
                drive.Port = value;
            else if (key == "SCSI Bus" || key == "Box")
                drive.Enclosure = value;
            else if (key == "SCSI ID" || key == "Bay")
                drive.Slot = value;
            else if (key == "Status")
                drive.State = value;
            else if (key == "Size")
                drive.Size = SizeToGigabytes(value);
            else if (key == "Firmware Revision")
                drive.Firmware = value;
            else if (key == "Serial Number")
                drive.Serial = value;
            else if (key == "Interface Type")
                drive.Interface = value;
            else if (key == "Disk Name")
                drive.DeviceName = value;
            else if (key == "Masked from HBA")
                drive.MaskedInfo = value;
            else if (key == "Model") {
                drive.Model = value;
                SplitVendorModel(drive.Vendor, drive.Model);
            }
            break;
        case Block::ArrayAttributes:
            if (key.empty())
                block = Block::Idle;
            else if (key == "Unused Space")
                array.UnusedSpace = value;
            else if (key == "Interface Type")
                array.Interface = value;
            else if (key == "Status")
                array.Status = value;
            break;
        case Block::LogicalAttributes:
            if (key.empty())
                block = Block::Idle;
            else if (key == "Status")
                logical.Status = value;
            else if (key == "Fault Tolerance")
                logical.Level = value;
            else if (key == "Size")
                logical.Size = SizeToGigabytes(value);
            else if (key == "Disk Name")
                logical.DeviceName = value;
            break;
        case Block::AfterHeader:
        case Block::ProblemText:
            break;
        }
    }
    filePendingArray();
    if (controllerRead)
        m_controllers.push_back(controller);
}

std::string HpSmartArray::GetControllerId(const Controller& controller)
{
    std::string word;
    if (!controller.ChassisSerial.empty())
        word = controller.ChassisSerial.empty() ? "" : "chassisserialnumber=" + controller.ChassisSerial;
    else if (!controller.Slot.empty())
        word = "slot=" + controller.Slot;
    else if (!controller.Serial.empty())
        word = "serialnumber=" + controller.Serial;
    if (word.empty()) {
        qCDebug(lcRaid).noquote() << "Couldn't determine the controller id for"
                                  << QString::fromStdString(controller.Name);
        return {};
    }
    const std::string value = word.substr(word.find('=') + 1);
    if (!IsPlainWord(value)) {
        qCWarning(lcRaid).noquote() << "Refused the controller id of" << QString::fromStdString(controller.Name)
                                    << ": not a plain word";
        return {};
    }
    return word;
}

std::string HpSmartArray::GetDriveWord(const PhysicalDrive& drive)
{
    if (!IsAlphanumeric(drive.Enclosure) || !IsAlphanumeric(drive.Slot)
        || (!drive.Port.empty() && !IsAlphanumeric(drive.Port)))
        return {};
    return (drive.Port.empty() ? std::string() : drive.Port + ":") + drive.Enclosure + ":" + drive.Slot;
}

bool HpSmartArray::RunChange(const std::vector<std::string>& arguments, std::string* output)
{
    bool completed = false;
    const std::string answer = RunTool(m_toolIndex, arguments, &completed);
    if (output)
        *output = answer;
    return completed && !ContainsText(answer, "Error") && !ContainsText(answer, "Syntax error")
        && !ContainsText(answer, "Reason: Not supported");
}

bool HpSmartArray::SupportsHbaMode(const Controller& controller)
{
    const std::string id = GetControllerId(controller);
    if (id.empty())
        return false;
    const std::string output = RunTool(m_toolIndex, { "ctrl", id, "modify", "hbamode=?", "forced" });
    return !output.empty() && !ContainsText(output, "Reason: Not supported") && !ContainsText(output, "Syntax error");
}

bool HpSmartArray::SetControllerHbaMode(const Controller& controller, bool on)
{
    const std::string id = GetControllerId(controller);
    if (id.empty())
        return false;
    return RunChange({ "ctrl", id, "modify", on ? "hbamode=on" : "hbamode=off", "forced" });
}

bool HpSmartArray::ClearConfigData(const Controller& controller)
{
    const std::string id = GetControllerId(controller);
    if (id.empty())
        return false;
    return RunChange({ "ctrl", id, "modify", "clearconfigdata" });
}

bool HpSmartArray::DeleteConfiguration(const Controller& controller)
{
    const std::string id = GetControllerId(controller);
    if (id.empty())
        return false;
    std::string output;
    if (RunChange({ "ctrl", id, "delete", "forced" }, &output))
        return true;
    if (!ContainsText(output, "Error: "))
        return false;
    return RunChange({ "ctrl", id, "delete", "forced", "override" });
}

bool HpSmartArray::CreateRaid0Volume(const Controller& controller, const PhysicalDrive& drive)
{
    const std::string id = GetControllerId(controller);
    const std::string word = GetDriveWord(drive);
    if (id.empty() || word.empty()) {
        qCWarning(lcRaid).noquote() << "Refused to create a RAID 0 volume: no plain controller or drive word";
        return false;
    }
    return RunChange({ "ctrl", id, "create", "type=ld", word, "raid=0", "forced" });
}

bool HpSmartArray::ControllerRequiresConfiguration(std::string& reason, const Controller& controller)
{
    if (controller.Status != "OK") {
        reason = controller.ProblemText.empty() ? Translate("RAID device reported that it is not ready.")
                                                : controller.ProblemText;
        return true;
    }
    if (controller.Mode == Controller::ModeHba) {
        if (!HasMaskedUnassigned(controller))
            return false;
        reason = Translate("HBA device needs to remove config info from drives.");
        return true;
    }
    if (controller.Mode == Controller::ModeMixed) {
        if (controller.Arrays.empty())
            return false;
        reason = Translate("RAID device is in Mixed Mode and has multiple physical drives in a virtual drive.");
        return true;
    }
    if (!controller.UnassignedDrives.empty()) {
        reason = Translate("RAID device reported that it contains unassigned drives.");
        return true;
    }
    for (const Array& array : controller.Arrays) {
        if (HasUnusedSpace(array.UnusedSpace)) {
            reason = Translate("RAID device reported that it contains unused space.");
            return true;
        }
        if (ContainsText(array.Status, "Failed Physical Drive")) {
            reason = Translate("RAID device reported that it contains failed drives.");
            return true;
        }
        for (const LogicalDrive& logical : array.LogicalDrives) {
            if (logical.Status != "OK") {
                reason = Translate("RAID device reported that it is not ready.");
                return true;
            }
            if (logical.Drives.size() >= 2) {
                reason = Translate("RAID device is not currently configured in the desired manner.");
                return true;
            }
            for (const PhysicalDrive& drive : logical.Drives) {
                if (drive.State != "OK" && drive.State != "Predictive Failure") {
                    reason = Translate("RAID device reported that it is not ready.");
                    return true;
                }
                if (drive.DriveType != "Data Drive") {
                    reason = Translate("RAID device reported that it contains spare drives.");
                    return true;
                }
            }
        }
    }
    return false;
}

bool HpSmartArray::ControllerRequiresHbaMode(std::string& prompt, const Controller& controller)
{
    if (controller.Status != "OK" || controller.Mode == Controller::ModeHba || controller.Mode == Controller::ModeMixed
        || !SupportsHbaMode(controller))
        return false;
    prompt = Translate(kHbaPrompt);
    return true;
}

bool HpSmartArray::Reconfigure(std::string& reason)
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    bool keptProtected = false;
    for (const Controller& controller : ControllerList(m_controllers)) {
        if (IsProtected(controller)) {
            qCWarning(lcRaid).noquote() << "Controller" << QString::fromStdString(controller.Name)
                                        << "holds a protected disk; it is not reconfigured";
            keptProtected = true;
            continue;
        }
        if (controller.Mode == Controller::ModeHba) {
            if (HasMaskedUnassigned(controller))
                ClearConfigData(controller);
        } else
            DeleteConfiguration(controller);
    }
    Reload();
    bool handled = false;
    for (const Controller& controller : ControllerList(m_controllers)) {
        if (!IsRaidOrUnknown(controller) || IsProtected(controller))
            continue;
        handled = true;
        for (const PhysicalDrive& drive : controller.UnassignedDrives)
            CreateRaid0Volume(controller, drive);
    }
    if (handled)
        Reload();
    if (keptProtected) {
        reason = ProtectedControllerReason();
        return false;
    }
    for (const Controller& controller : m_controllers)
        if (IsRaidOrUnknown(controller) && !controller.UnassignedDrives.empty())
            return false;
    return true;
}

bool HpSmartArray::SetHbaMode(bool& rebootRequired, bool& powerOffRequired)
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    rebootRequired = false;
    powerOffRequired = false;
    const ControllerList controllers = m_controllers;
    std::vector<bool> kept;
    for (const Controller& controller : controllers)
        kept.push_back(IsProtected(controller));
    for (std::size_t i = 0; i < controllers.size(); ++i)
        if (controllers[i].Mode != Controller::ModeHba && !kept[i])
            DeleteConfiguration(controllers[i]);
    bool switched = false;
    for (std::size_t i = 0; i < controllers.size(); ++i)
        if (controllers[i].Mode != Controller::ModeHba && controllers[i].Mode != Controller::ModeMixed && !kept[i]
            && SetControllerHbaMode(controllers[i], true))
            switched = true;
    rebootRequired = switched;
    return switched;
}

bool HpSmartArray::SetRaidMode(bool& rebootRequired, bool& powerOffRequired)
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    rebootRequired = false;
    powerOffRequired = false;
    bool switched = false;
    for (const Controller& controller : ControllerList(m_controllers))
        if (controller.Mode == Controller::ModeHba && !IsProtected(controller)
            && SetControllerHbaMode(controller, false))
            switched = true;
    rebootRequired = switched;
    return switched;
}

} // namespace Raid
