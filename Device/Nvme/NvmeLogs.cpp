/*
 * Turns raw log page bytes into attribute lists, self-test entries, sanitize status and report
 * text. The decoders hold no state and send no commands: the caller fetches a page and passes its
 * bytes in. Each page decoder checks the length once at its start and then reads at fixed offsets,
 * so a page shorter than expected gives an empty result or nullopt, not partly decoded data. The
 * constant tables tie attribute numbers and names to byte offsets.
 */
#include "Device/Nvme/NvmeLogs.h"

#include "Device/Bytes.h"
#include "Device/Nvme/NvmeIdentify.h"
#include "common/Utils/String.h"
#include "datastructs/Enumerations.h"

#include <QString>

#include <array>

namespace Nvme {

namespace {

using Common::DataStructs::SelfTestLogEntry;
using Common::DataStructs::SmartAttribute;

// Whole degrees are enough because the log holds whole kelvins: 310 K is shown as 37 Celsius.
constexpr int kKelvinOffset = 273;

// A 16-byte little-endian counter of the SMART page and the attribute it becomes. Id is part of
// the output, so renumbering a row changes what readers of the attributes see.
struct Counter128 {
    int Id;
    const char* Name;
    std::size_t Offset;
};
constexpr std::array<Counter128, 10> kCounters { {
    { 7005, "Data Units Read", 32 },
    { 7006, "Data Units Written", 48 },
    { 7007, "Host Read Commands", 64 },
    { 7008, "Host Write Commands", 80 },
    { 7009, "Controller Busy Time", 96 },
    { 7010, "Power Cycles", 112 },
    { 7011, "Power On Hours", 128 },
    { 7012, "Unsafe Shutdowns", 144 },
    { 7013, "Media and Data Integrity Errors", 160 },
    { 7014, "Error Information Log Entries", 176 },
} };

// Eight 16-bit sensor readings in bytes 200 to 215. Their attributes take 7017 to 7024, right
// before the thermal rows that start at 7025.
constexpr std::size_t kSensors = 200, kSensorCount = 8;
constexpr int kFirstSensorId = 7017;

// A 32-bit field that is listed only when it is not 0, unlike the 128-bit counters, which are
// listed even at 0.
struct Optional32 {
    int Id;
    const char* Name;
    std::size_t Offset;
};
constexpr std::array<Optional32, 4> kThermal { {
    { 7025, "Thermal Temp. 1 Transition Count", 216 },
    { 7026, "Thermal Temp. 2 Transition Count", 220 },
    { 7027, "Thermal Temp. 1 Total Time", 224 },
    { 7028, "Thermal Temp. 2 Total Time", 228 },
} };

// Twenty 28-byte entries after a 4-byte header: 4 + 20 * 28 = 564, which is kSelfTestLogBytes.
// These numbers have to change together.
constexpr std::size_t kSelfTestEntries = 4, kSelfTestEntryBytes = 28, kSelfTestEntryCount = 20;
constexpr std::uint8_t kShortTest = 1, kExtendedTest = 2;
// Bits of an entry's byte 2; each one says whether the matching diagnostic field holds a
// meaningful value.
constexpr std::uint8_t kValidNsid = 0x01, kValidFlba = 0x02, kValidSct = 0x04, kValidSc = 0x08;

// Indexed by the low four bits of the status byte, so all 16 slots must hold a string. Adjacent
// literals without a comma form one element: a lost comma would merge two texts, shift the later
// ones and leave a null pointer in the last slot. Codes 10 to 14 have no text.
constexpr std::array<const char*, 16> kSelfTestResults { {
    "Operation completed without error",
    "Operation was aborted by a Device Self-test command",
    "Operation was aborted by a Controller Level Reset",
    "Operation was aborted due to a removal of a namespace from the namespace inventory",
    "Operation was aborted due to the processing of a Format NVM command",
    "A fatal error or unknown test error occurred while the controller was executing the device self-test operation "
    "and "
    "the operation did not complete",
    "Operation completed with a segment that failed and the segment that failed is not known",
    "Operation completed with one or more failed segments and the first segment that failed is indicated in the "
    "Segment "
    "Number field",
    "Operation was aborted for an unknown reason",
    "Operation was aborted due to a sanitize operation",
    "",
    "",
    "",
    "",
    "",
    "Entry not used (does not contain a test result)",
} };

// Each command set has 256 entries of 4 bytes, so the I/O entries start at 256 * 4 = 1024.
constexpr std::size_t kAdminEffects = 0, kIoEffects = 1024, kOpcodes = 256;
constexpr std::uint32_t kCommandSupported = 0x01;

SmartAttribute Attribute(int id, const std::string& name, const std::string& value)
{
    return SmartAttribute(std::to_string(id), name, value);
}

const char* Validity(std::uint8_t flags, std::uint8_t bit)
{
    return (flags & bit) ? "Valid" : "Invalid";
}

// The opcode is the position in the table: the 4 bytes at start + 8 describe opcode 2. The opcode
// is printed in hexadecimal and the entry in decimal. Entries without the supported bit are left
// out.
void AppendEffects(std::string& text, std::span<const std::uint8_t> log, std::size_t start)
{
    for (std::size_t opcode = 0; opcode < kOpcodes; ++opcode) {
        const std::uint32_t entry = Bytes::Le32(log, start + 4 * opcode);
        if (entry & kCommandSupported)
            text += QStringLiteral("OpCode: %1 Value: %2\n").arg(opcode, 0, 16).arg(entry).toStdString();
    }
}

} // namespace

std::vector<SmartAttribute> DecodeSmartAttributes(std::span<const std::uint8_t> log)
{
    using Common::Utils::String::UInt128ToString;
    std::vector<SmartAttribute> attributes;
    // One length check covers the fixed offsets read below, the last of which ends at byte 232.
    if (log.size() < kSmartLogBytes)
        return attributes;
    attributes.push_back(
        Attribute(7000, "Critical Warning", QStringLiteral("0x%1").arg(log[0], 2, 16, QChar('0')).toStdString()));
    // The reading is a 16-bit value at the odd offset 1. A reading of 0 is not filtered and would
    // show as -273 Celsius.
    attributes.push_back(
        Attribute(7001, "Temperature", std::to_string(int(Bytes::Le16(log, 1)) - kKelvinOffset) + " Celsius"));
    attributes.push_back(Attribute(7002, "Available Spare", std::to_string(log[3]) + "%"));
    attributes.push_back(Attribute(7003, "Available Spare Threshold", std::to_string(log[4]) + "%"));
    attributes.push_back(Attribute(7004, "Percentage Used", std::to_string(log[5]) + "%"));
    // The low eight bytes of each counter come first and the high eight follow at offset + 8.
    for (const Counter128& counter : kCounters)
        attributes.push_back(
            Attribute(counter.Id, counter.Name,
                      UInt128ToString(Bytes::Le64(log, counter.Offset), Bytes::Le64(log, counter.Offset + 8))));
    attributes.push_back(Attribute(7015, "Warning Comp. Temperature Time", std::to_string(Bytes::Le32(log, 192))));
    attributes.push_back(Attribute(7016, "Critical Comp. Temperature Time", std::to_string(Bytes::Le32(log, 196))));
    // A reading of 0 means the sensor is not implemented, so it gets no attribute. The numbers
    // still follow the sensor position: if sensor 2 is missing, sensor 3 remains 7019. The value
    // is listed as stored, in kelvins.
    for (std::size_t sensor = 0; sensor < kSensorCount; ++sensor) {
        const std::uint16_t value = Bytes::Le16(log, kSensors + 2 * sensor);
        if (value != 0)
            attributes.push_back(Attribute(kFirstSensorId + int(sensor),
                                           "Temperature Sensor " + std::to_string(sensor + 1), std::to_string(value)));
    }
    for (const Optional32& field : kThermal) {
        const std::uint32_t value = Bytes::Le32(log, field.Offset);
        if (value != 0)
            attributes.push_back(Attribute(field.Id, field.Name, std::to_string(value)));
    }
    return attributes;
}

std::string HealthText(std::uint8_t criticalWarning)
{
    return criticalWarning == 0 ? "PASSED" : "FAILED!";
}

std::string SelfTestResultText(std::uint8_t code)
{
    return kSelfTestResults[code & 0x0F];
}

std::vector<SelfTestLogEntry> DecodeSelfTestLog(std::span<const std::uint8_t> log)
{
    std::vector<SelfTestLogEntry> entries;
    if (log.size() < kSelfTestLogBytes)
        return entries;
    for (std::size_t i = 0; i < kSelfTestEntryCount; ++i) {
        const auto entry = log.subspan(kSelfTestEntries + i * kSelfTestEntryBytes, kSelfTestEntryBytes);
        const std::uint8_t kind = entry[0] >> 4;
        // The high four bits say which test ran. Unused entries and other kinds are skipped, so
        // the result can hold fewer than 20 entries.
        if (kind != kShortTest && kind != kExtendedTest)
            continue;
        SelfTestLogEntry e;
        if (kind == kShortTest) {
            e.Type = static_cast<std::int32_t>(Common::DataStructs::SelfTestType::Short);
            e.Name = "Short device self-test operation";
        } else {
            e.Type = static_cast<std::int32_t>(Common::DataStructs::SelfTestType::Extended);
            e.Name = "Extended device self-test operation";
        }
        // The whole byte may be passed because SelfTestResultText masks it. 0x17 is a short test
        // with result 7, a failed segment whose number is in entry[1].
        e.Result = SelfTestResultText(entry[0]);
        e.RemainingPercent = 0;
        e.LifeTimeHours = Bytes::Le64(entry, 4);
        e.NvmeSegmentNumber = entry[1];
        const std::uint8_t valid = entry[2];
        e.NvmeValidDiagnosticInfo = QStringLiteral("SC %1, SCT %2, FLBA %3, NSID %4")
                                        .arg(Validity(valid, kValidSc), Validity(valid, kValidSct),
                                             Validity(valid, kValidFlba), Validity(valid, kValidNsid))
                                        .toStdString();
        // Each diagnostic field is copied only when its valid bit is set; otherwise the entry
        // keeps the default value for it.
        if (valid & kValidFlba)
            e.AddressOfFirstFailure = Bytes::Le64(entry, 16);
        if (valid & kValidNsid)
            e.NvmeNamespaceId = Bytes::Le32(entry, 12);
        if (valid & kValidSct)
            e.NvmeStatusCodeType = entry[24];
        if (valid & kValidSc)
            e.NvmeStatusCode = entry[25];
        entries.push_back(e);
    }
    return entries;
}

std::optional<std::uint64_t> ErrorCount(std::span<const std::uint8_t> log)
{
    if (log.size() < 8)
        return std::nullopt;
    // The log lists the newest error first, so its first eight bytes carry the highest count and
    // one entry is enough.
    return Bytes::Le64(log, 0);
}

std::optional<SanitizeStatus> DecodeSanitizeStatus(std::span<const std::uint8_t> log)
{
    // The last field read starts at byte 16 and takes 4 bytes, hence the minimum of 20.
    if (log.size() < 20)
        return std::nullopt;
    SanitizeStatus status;
    status.Progress = Bytes::Le16(log, 0);
    status.Status = Bytes::Le16(log, 2) & 0x07;
    status.OverwriteSeconds = Bytes::Le32(log, 8);
    status.BlockEraseSeconds = Bytes::Le32(log, 12);
    status.CryptoEraseSeconds = Bytes::Le32(log, 16);
    return status;
}

std::string CommandEffectsText(std::span<const std::uint8_t> log)
{
    if (log.size() < kEffectsLogBytes)
        return {};
    std::string text = "Admin Command Set\n";
    AppendEffects(text, log, kAdminEffects);
    text += "I/O Command Set\n";
    AppendEffects(text, log, kIoEffects);
    return text;
}

} // namespace Nvme
