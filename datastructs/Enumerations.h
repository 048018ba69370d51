#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

// Numeric kinds shared by the records. Records keep these values as plain numbers where
// the device layer or the Controller owns the value set; JSON always writes the number.
namespace Common::DataStructs {

template <class E>
requires std::is_enum_v<E>
constexpr std::underlying_type_t<E> ToInt(E value)
{
    return static_cast<std::underlying_type_t<E>>(value);
}

enum class Transport : std::int32_t {
    Undetermined = 0,
    Scsi = 1,
    Ata = 2,
    FibreChannel = 3,
    Nvme = 4,
    Mmc = 5,
    Usb = 6,
    Iscsi = 7,
    FusionIo = 8,
    Raid = 9,
    Ufs = 10,
};

enum class CommandSet : std::int32_t {
    Undetermined = 0,
    Ata = 1,
    Scsi = 2,
    Nvme = 3,
    Mmc = 4,
    FusionIo = 5,
    Other = 99,
    All = 100,
};

// What a read of a trimmed sector gives.
enum class TrimType : std::int32_t {
    Determinate = 0,
    Indeterminate = 1,
    None = 2,
};

enum class MediaType : std::int32_t {
    Unknown = -1,
    Platter = 0,
    Ssd = 1,
    Sshd = 2,
    Nvme = 3,
};

// NIST 800-88 and IEEE 2883-2022 levels share one scale.
enum class ClassificationLevel : std::int32_t {
    Unknown = 1,
    Clear = 2,
    Purge = 3,
};

enum class SelfTestType : std::int32_t {
    Undefined = 0,
    Offline = 1,
    Short = 2,
    Extended = 3,
    Conveyance = 4,
    Selective = 5,
    Abort = 6,
};

enum class ActionState : std::int32_t {
    Unknown = 0,
    Pending = 1,
    InProgress = 2,
    Skipped = 3,
    Canceled = 4,
    Success = 5,
    Failure = 6,
};

enum class OperationType : std::int32_t {
    Undefined = 0,
    Wipe = 1,
    Verify = 2,
    HardwareInventory = 3,
    HardwareTest = 4,
    SelfTest = 5,
    Reimage = 6,
    Capture = 7,
};

enum class OperationResult : std::int32_t {
    Undefined = 1,
    Success = 2,
    Canceled = 3,
    CanceledOnError = 4,
    Failed = 5,
    ProgramError = 6,
    NotSupported = 7,
};

// Code 7 is not used.
enum class ActionType : std::uint32_t {
    Unknown = 0,
    Overwrite = 1,
    OverwriteSmartSsd = 2,
    FullVerify = 3,
    PartialVerify = 4,
    FirmwareErase = 5,
    Trim = 6,
    SmartGather = 8,
    SelfTest = 9,
    EncryptionKeyReset = 10,
    PostOverwritePass = 11,
    ZeroFirstSector = 12,
    TagDrive = 13,
    OverwritePreFirmware = 14,
    VerifyPostFirmware = 15,
    PreflightCheck = 16,
    PsidRevert = 17,
    DepopulationRemove = 18,
    DepopulationRestore = 19,
};

// "Undefined" .. "Abort" for 0 to 6, empty otherwise.
std::string SelfTestTypeToString(std::int32_t type);
// 1 "Unknown", 2 "Clear", 3 "Purge"; empty otherwise.
std::string ClassificationLevelToString(std::int32_t level);
// The TCG security subsystem class of a drive: 0 "Undetermined", 1-3 Opal versions,
// 4 "Opalite", 5 "Enterprise", 6-7 Pyrite versions, 8 "Ruby"; empty otherwise.
std::string TcgVersionToString(std::int32_t version);

// Fixed, untranslated display texts of a CommandSet value and of an operation Result
// value; empty for a value outside the set (Result 0 included).
std::string CommandSetToString(std::int32_t commandSet);
// -1 "Unknown", 0 "Platter", 1 "SSD", 2 "SSHD", 3 "NVMe"; empty otherwise.
std::string MediaTypeToString(std::int32_t mediaType);
// A computer's TPM state: 1 "Not Found", 2 "Found Version 1.2", 3 "Found Version 2.0";
// empty otherwise (0 is "not checked").
std::string TpmStatusToString(std::int32_t status);
std::string ActionStateToString(std::int32_t result);

} // namespace Common::DataStructs
