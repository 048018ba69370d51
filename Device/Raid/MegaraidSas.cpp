#include "Device/Raid/MegaraidSas.h"

#include "Device/Raid/RaidText.h"

#include "common/Utils/String.h"
#include "common/Utils/System.h"

#include <rapidjson/error/en.h>

#include <limits>

namespace Raid {

const std::vector<std::string> MegaraidToolNames { "storcli64", "perccli64", "storcli", "perccli" };

namespace {

// Every member is type-checked before it is read; a member of the wrong type counts as missing.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

const rapidjson::Value* Member(const rapidjson::Value& object, const std::string& name)
{
    return Member(object, name.c_str());
}

std::string Text(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value* value = Member(object, name);
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : std::string();
}

bool Integer(const rapidjson::Value& object, const char* name, long long& result)
{
    const rapidjson::Value* value = Member(object, name);
    if (!value || !value->IsInt64())
        return false;
    result = value->GetInt64();
    return true;
}

const rapidjson::Value* ArrayMember(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value* value = Member(object, name);
    return value && value->IsArray() ? value : nullptr;
}

// "Response Data" of the answer's first controller; null when it is not an object.
const rapidjson::Value* ResponseData(const rapidjson::Document& document)
{
    const rapidjson::Value* controllers = ArrayMember(document, "Controllers");
    if (!controllers || controllers->Empty())
        return nullptr;
    const rapidjson::Value* data = Member((*controllers)[0], "Response Data");
    return data && data->IsObject() ? data : nullptr;
}

bool IsDigits(const std::string& text)
{
    return IsCommandNumber(text);
}

// "a/b" or "a:b" with exactly one separator.
bool SplitOnce(const std::string& text, char separator, std::string& first, std::string& second)
{
    const std::size_t at = text.find(separator);
    if (at == std::string::npos || text.find(separator, at + 1) != std::string::npos)
        return false;
    first = Common::Utils::String::Trim(text.substr(0, at), TrimSet);
    second = Common::Utils::String::Trim(text.substr(at + 1), TrimSet);
    return true;
}

} // namespace

std::string MegaraidSas::GetName()
{
    return "MegaRAID SAS";
}

bool MegaraidSas::IsPresent()
{
    using Common::Utils::System::IsScsiAdapterPresent;
    if (!IsScsiAdapterPresent("lsi_sas2i") && !IsScsiAdapterPresent("percsas3i") && !IsScsiAdapterPresent("ItSas35i"))
        return false;
    bool found = false;
    for (std::size_t index = 0; index < MegaraidToolNames.size(); ++index)
        found = FindHelperTool(MegaraidToolNames[index], index) || found;
    if (!found)
        return false;
    return Reload();
}

bool MegaraidSas::RunCommand(std::vector<std::string> arguments, rapidjson::Document& document, std::uint64_t toolIndex)
{
    if (arguments.empty())
        return false;
    if (arguments.back() != "j")
        arguments.push_back("j");
    const std::string program = GetHelperToolPath(toolIndex);
    if (program.empty())
        return false;
    const std::string output = RunTool(toolIndex, arguments);
    qCDebug(lcRaid).noquote() << "Command" << QString::fromStdString(program)
                              << QString::fromStdString(Common::Utils::String::Join(arguments, " ")) << "\n"
                              << QString::fromStdString(output).left(65536);
    // Iterative parsing: a deeply nested answer must not exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(output.data(), output.size());
    if (document.HasParseError()) {
        qCDebug(lcRaid).noquote() << "Unreadable answer:" << rapidjson::GetParseError_En(document.GetParseError());
        return false;
    }
    return true;
}

bool MegaraidSas::CommandSucceeded(const rapidjson::Document& document)
{
    const rapidjson::Value* controllers = ArrayMember(document, "Controllers");
    if (!controllers || controllers->Empty() || !(*controllers)[0].IsObject())
        return false;
    const rapidjson::Value* status = Member((*controllers)[0], "Command Status");
    if (!status || !status->IsObject())
        return false;
    return Text(*status, "Status") == "Success";
}

bool MegaraidSas::DetectControllers(std::uint64_t toolIndex)
{
    rapidjson::Document document;
    if (!RunCommand({ "show" }, document, toolIndex) || !CommandSucceeded(document))
        return false;
    const rapidjson::Value* data = ResponseData(document);
    long long count = 0;
    return data && Integer(*data, "Number of Controllers", count) && count > 0;
}

bool MegaraidSas::LoadConfiguration()
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    bool detected = false;
    for (std::uint64_t index = 0; index < MegaraidToolNames.size() && !detected; ++index)
        if (DetectControllers(index)) {
            m_toolIndex = index;
            detected = true;
        }
    rapidjson::Document document;
    if (detected && RunCommand({ "show" }, document, m_toolIndex) && CommandSucceeded(document)) {
        if (const rapidjson::Value* data = ResponseData(document)) {
            const char* key = Member(*data, "IT System Overview") ? "IT System Overview" : "System Overview";
            if (const rapidjson::Value* overview = ArrayMember(*data, key))
                for (const rapidjson::Value& entry : overview->GetArray()) {
                    long long number = -1;
                    if (!Integer(entry, "Ctl", number))
                        continue;
                    if (number < 0 || number > std::numeric_limits<std::int32_t>::max()) {
                        qCWarning(lcRaid) << "Controller number out of range:" << number;
                        continue;
                    }
                    ReadController(std::int32_t(number));
                }
        }
    }
    Publish();
    if (m_controllers.empty())
        return false;
    DumpInfo();
    return true;
}

bool MegaraidSas::ReadController(std::int32_t number)
{
    const std::string path = "/c" + std::to_string(number);
    rapidjson::Document document;
    const rapidjson::Value* data = nullptr;
    for (int attempt = 0; attempt < 2 && !data; ++attempt) {
        RunTool(m_toolIndex, { path, "show" });
        if (RunCommand({ path, "show" }, document, m_toolIndex) && CommandSucceeded(document))
            data = ResponseData(document);
    }
    if (!data)
        return false;

    Controller controller;
    controller.Id = std::to_string(number);
    controller.Model = Text(*data, "Product Name");
    controller.Name = controller.Model;
    controller.Firmware = Text(*data, "FW Version");
    controller.Bios = Text(*data, "BIOS Version");
    controller.Serial = Text(*data, "Serial Number");
    controller.PciAddress = Text(*data, "PCI Address");
    long long bus = 0;
    Integer(*data, "Bus Number", bus);
    controller.Bus = std::to_string(bus);
    controller.Mode
        = ContainsText(Text(*data, "Current Personality"), "HBA") ? Controller::ModeHba : Controller::ModeRaid;

    if (const rapidjson::Value* list = ArrayMember(*data, "VD LIST"))
        for (const rapidjson::Value& entry : list->GetArray()) {
            std::string group;
            std::string volume;
            if (!SplitOnce(Text(entry, "DG/VD"), '/', group, volume)) {
                qCWarning(lcRaid).noquote() << "Virtual drive entry without one DG/VD pair skipped";
                continue;
            }
            LogicalDrive logical;
            logical.Id = group;
            logical.ControllerId = controller.Id;
            logical.VolumeId = volume;
            logical.VolumeName = Text(entry, "Name");
            logical.Status = Text(entry, "State");
            logical.Level = Text(entry, "TYPE");
            logical.Size = SizeToGigabytes(Text(entry, "Size"));
            Array array;
            array.Id = group;
            array.LogicalDrives.push_back(logical);
            controller.Arrays.push_back(array);
        }

    if (const rapidjson::Value* list = ArrayMember(*data, "PD LIST"))
        for (const rapidjson::Value& entry : list->GetArray()) {
            if (!Member(entry, "EID:Slt"))
                continue;
            PhysicalDrive drive;
            if (!SplitOnce(Text(entry, "EID:Slt"), ':', drive.Enclosure, drive.Slot)) {
                qCWarning(lcRaid).noquote() << "Drive entry without one EID:Slt pair skipped";
                continue;
            }
            if (!ReadDrive(controller, drive)) {
                qCWarning(lcRaid).noquote() << "Drive" << QString::fromStdString(drive.Enclosure + ":" + drive.Slot)
                                            << "dropped: its details could not be read";
                continue;
            }
            Classify(controller, drive);
        }
    m_controllers.push_back(controller);
    return true;
}

bool MegaraidSas::ReadDrive(const Controller& controller, PhysicalDrive& drive)
{
    if (!IsDigits(controller.Id) || !IsDigits(drive.Slot) || (!drive.Enclosure.empty() && !IsDigits(drive.Enclosure)))
        return false;
    const std::string path
        = "/c" + controller.Id + (drive.Enclosure.empty() ? std::string() : "/e" + drive.Enclosure) + "/s" + drive.Slot;
    rapidjson::Document document;
    if (!RunCommand({ path, "show", "all" }, document, m_toolIndex) || !CommandSucceeded(document))
        return false;
    const rapidjson::Value* data = ResponseData(document);
    if (!data)
        return false;
    if (const rapidjson::Value* list = ArrayMember(*data, ("Drive " + path).c_str())) {
        if (!list->Empty()) {
            const rapidjson::Value& first = (*list)[0];
            drive.State = Text(first, "State");
            drive.MediaType = Text(first, "Med");
            drive.Size = SizeToGigabytes(Text(first, "Size"));
            long long group = 0;
            if (Integer(first, "DG", group))
                drive.Port = std::to_string(group);
            drive.DriveType = Text(first, "Intf");
            drive.DeviceType = drive.DriveType;
            drive.Interface = drive.DriveType;
        }
    }
    const rapidjson::Value* detail = Member(*data, "Drive " + path + " - Detailed Information");
    if (detail && detail->IsObject())
        for (const auto& member : detail->GetObject()) {
            if (!member.value.IsObject())
                continue;
            if (Member(member.value, "Model Number") && Member(member.value, "Model Number")->IsString())
                drive.Model = Text(member.value, "Model Number");
            if (Member(member.value, "Firmware Revision") && Member(member.value, "Firmware Revision")->IsString())
                drive.Firmware = Common::Utils::String::Trim(Text(member.value, "Firmware Revision"), TrimSet);
            if (Member(member.value, "Manufacturer Id") && Member(member.value, "Manufacturer Id")->IsString())
                drive.Vendor = Common::Utils::String::Trim(Text(member.value, "Manufacturer Id"), TrimSet);
            if (Member(member.value, "SN") && Member(member.value, "SN")->IsString())
                drive.Serial = Common::Utils::String::Trim(Text(member.value, "SN"), TrimSet);
        }
    return true;
}

void MegaraidSas::Classify(Controller& controller, PhysicalDrive drive)
{
    if (drive.State == "JBOD") {
        controller.JbodDrives.push_back(drive);
        return;
    }
    const char* message = drive.State == "UBad" ? "Controller reports drive is bad."
        : drive.State == "UGUnsp"               ? "Controller reports drive is unsupported."
        : drive.State == "UBUnsp"               ? "Controller reports drive is bad and unsupported."
                                                : nullptr;
    if (message) {
        drive.Message = message;
        controller.ProblemDrives.push_back(drive);
        return;
    }
    if (!drive.Port.empty())
        for (Array& array : controller.Arrays)
            for (LogicalDrive& logical : array.LogicalDrives)
                if (logical.Id == drive.Port) {
                    logical.Drives.push_back(drive);
                    return;
                }
    controller.UnassignedDrives.push_back(drive);
}

bool MegaraidSas::SupportsHbaMode(const Controller& controller)
{
    if (!IsDigits(controller.Id))
        return false;
    rapidjson::Document document;
    if (!RunCommand({ "/c" + controller.Id, "show", "personality" }, document, m_toolIndex)
        || !CommandSucceeded(document))
        return false;
    const rapidjson::Value* data = ResponseData(document);
    const rapidjson::Value* properties = data ? ArrayMember(*data, "Controller Properties") : nullptr;
    if (!properties)
        return false;
    for (const rapidjson::Value& entry : properties->GetArray())
        if (ContainsText(Text(entry, "Value"), "HBA"))
            return true;
    return false;
}

bool MegaraidSas::RequiresConfiguration(std::string& reason)
{
    const ControllerSnapshot controllers = GetControllers();
    for (const Controller& controller : *controllers) {
        if (controller.Mode == Controller::ModeHba)
            continue;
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
    }
    return false;
}

bool MegaraidSas::RequiresHbaMode(std::string& prompt)
{
    const ControllerSnapshot controllers = GetControllers();
    for (const Controller& controller : *controllers)
        if (controller.Mode != Controller::ModeHba && SupportsHbaMode(controller)) {
            prompt = Translate(kHbaPrompt);
            return true;
        }
    return false;
}

bool MegaraidSas::RunChange(const std::vector<std::string>& arguments)
{
    rapidjson::Document document;
    return RunCommand(arguments, document, m_toolIndex) && CommandSucceeded(document);
}

bool MegaraidSas::DeleteForeignConfiguration(const Controller& controller)
{
    return IsDigits(controller.Id) && RunChange({ "/c" + controller.Id + "/fall", "delete" });
}

bool MegaraidSas::DeleteAllVirtualDrives(const Controller& controller)
{
    return IsDigits(controller.Id) && RunChange({ "/c" + controller.Id + "/vall", "delete", "force" });
}

bool MegaraidSas::AddSingleDriveRaid0(const Controller& controller, const PhysicalDrive& drive)
{
    if (!IsDigits(controller.Id) || !IsDigits(drive.Slot) || (!drive.Enclosure.empty() && !IsDigits(drive.Enclosure))) {
        qCWarning(lcRaid) << "Refused to create a RAID 0: the drive address is not plain numbers";
        return false;
    }
    const std::string drives = drive.Enclosure.empty() ? drive.Slot : drive.Enclosure + ":" + drive.Slot;
    return RunChange({ "/c" + controller.Id, "add", "vd", "type=raid0", "drives=" + drives });
}

bool MegaraidSas::SetPersonality(const Controller& controller, bool hba)
{
    return IsDigits(controller.Id)
        && RunChange({ "/c" + controller.Id, "set", hba ? "personality=hba" : "personality=raid" });
}

bool MegaraidSas::Reconfigure(std::string& reason)
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    bool keptProtected = false;
    for (const Controller& controller : ControllerList(m_controllers)) {
        if (IsProtected(controller)) {
            qCWarning(lcRaid).noquote() << "Controller" << QString::fromStdString(controller.Id)
                                        << "may hold a protected disk; it is not reconfigured";
            keptProtected = true;
            continue;
        }
        DeleteForeignConfiguration(controller);
        DeleteAllVirtualDrives(controller);
    }
    Reload();
    bool raidMode = false;
    for (const Controller& controller : ControllerList(m_controllers)) {
        if (controller.Mode != Controller::ModeRaid || IsProtected(controller))
            continue;
        raidMode = true;
        for (const PhysicalDrive& drive : controller.UnassignedDrives)
            AddSingleDriveRaid0(controller, drive);
    }
    if (raidMode)
        Reload();
    if (keptProtected) {
        reason = ProtectedControllerReason();
        return false;
    }
    for (const Controller& controller : m_controllers)
        if (controller.Mode == Controller::ModeRaid && !controller.UnassignedDrives.empty())
            return false;
    return true;
}

bool MegaraidSas::SetHbaMode(bool& rebootRequired, bool& powerOffRequired)
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    rebootRequired = false;
    powerOffRequired = false;
    bool switched = false;
    for (const Controller& controller : ControllerList(m_controllers)) {
        if (controller.Mode == Controller::ModeHba || IsProtected(controller))
            continue;
        DeleteForeignConfiguration(controller);
        DeleteAllVirtualDrives(controller);
        if (SetPersonality(controller, true))
            switched = true;
    }
    rebootRequired = switched;
    return switched;
}

bool MegaraidSas::SetRaidMode(bool& rebootRequired, bool& powerOffRequired)
{
    std::lock_guard<std::recursive_mutex> operation(m_operationLock);
    rebootRequired = false;
    powerOffRequired = false;
    bool switched = false;
    for (const Controller& controller : ControllerList(m_controllers))
        if (controller.Mode == Controller::ModeHba && !IsProtected(controller) && SetPersonality(controller, false))
            switched = true;
    rebootRequired = switched;
    return switched;
}

} // namespace Raid
