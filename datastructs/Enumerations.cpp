#include "datastructs/Enumerations.h"

#include <array>

namespace Common::DataStructs {

std::string SelfTestTypeToString(std::int32_t type)
{
    static constexpr std::array<const char*, 7> kNames = {
        "Undefined", "Offline", "Short", "Extended", "Conveyance", "Selective", "Abort",
    };
    if (type < 0 || type >= static_cast<std::int32_t>(kNames.size())) {
        return {};
    }
    return kNames[static_cast<std::size_t>(type)];
}

std::string CommandSetToString(std::int32_t commandSet)
{
    switch (static_cast<CommandSet>(commandSet)) {
    case CommandSet::Undetermined:
        return "Undetermined";
    case CommandSet::Ata:
        return "ATA";
    case CommandSet::Scsi:
        return "SCSI";
    case CommandSet::Nvme:
        return "NVMe";
    case CommandSet::Mmc:
        return "MMC";
    case CommandSet::FusionIo:
        return "FusionIo";
    case CommandSet::Other:
        return "Other";
    case CommandSet::All:
        return "All";
    }
    return {};
}

std::string MediaTypeToString(std::int32_t mediaType)
{
    switch (static_cast<MediaType>(mediaType)) {
    case MediaType::Unknown:
        return "Unknown";
    case MediaType::Platter:
        return "Platter";
    case MediaType::Ssd:
        return "SSD";
    case MediaType::Sshd:
        return "SSHD";
    case MediaType::Nvme:
        return "NVMe";
    }
    return {};
}

std::string TpmStatusToString(std::int32_t status)
{
    switch (status) {
    case 1:
        return "Not Found";
    case 2:
        return "Found Version 1.2";
    case 3:
        return "Found Version 2.0";
    default:
        return {};
    }
}

std::string ActionStateToString(std::int32_t result)
{
    switch (static_cast<OperationResult>(result)) {
    case OperationResult::Undefined:
        return "Undefined";
    case OperationResult::Success:
        return "Success";
    case OperationResult::Canceled:
        return "Canceled";
    case OperationResult::CanceledOnError:
        return "Canceled On Error";
    case OperationResult::Failed:
        return "Failed";
    case OperationResult::ProgramError:
        return "Program Error";
    case OperationResult::NotSupported:
        return "Not Supported";
    }
    return {};
}

std::string ClassificationLevelToString(std::int32_t level)
{
    switch (level) {
    case 1:
        return "Unknown";
    case 2:
        return "Clear";
    case 3:
        return "Purge";
    default:
        return {};
    }
}

std::string TcgVersionToString(std::int32_t version)
{
    static constexpr std::array<const char*, 9> kNames = {
        "Undetermined", "Opal V1.0",   "Opal V2.0",   "Opal V2.02", "Opalite",
        "Enterprise",   "Pyrite V1.0", "Pyrite V2.0", "Ruby",
    };
    if (version < 0 || version >= static_cast<std::int32_t>(kNames.size())) {
        return {};
    }
    return kNames[static_cast<std::size_t>(version)];
}

} // namespace Common::DataStructs
