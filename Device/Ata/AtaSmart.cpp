#include "Device/Ata/AtaSmart.h"

#include "Device/Bytes.h"
#include "Device/Utils/SmartAttributes.h"

#include "common/Utils/String.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

using Common::DataStructs::SmartAttribute;

namespace Ata::Smart {

namespace {

using F = SmartRawFormat;

constexpr std::size_t kEntryBytes = 12;
constexpr std::size_t kFirstEntry = 2;

const std::vector<SmartAttributeDefinition> kTable = {
    { 1, F::Raw48, "Raw_Read_Error_Rate" },
    { 2, F::Raw48, "Throughput_Performance" },
    { 3, F::Raw16Avg16, "Spin_Up_Time" },
    { 4, F::Raw48, "Start_Stop_Count" },
    { 5, F::Raw16Raw16, "Reallocated_Sector_Ct" },
    { 6, F::Raw48, "Read_Channel_Margin" },
    { 7, F::Raw48, "Seek_Error_Rate" },
    { 8, F::Raw48, "Seek_Time_Performance" },
    { 9, F::Raw24Raw8, "Power_On_Hours" },
    { 10, F::Raw48, "Spin_Retry_Count" },
    { 11, F::Raw48, "Calibration_Retry_Count" },
    { 12, F::Raw48, "Power_Cycle_Count" },
    { 13, F::Raw48, "Read_Soft_Error_Rate" },
    { 175, F::Raw48, "Program_Fail_Count_Chip" },
    { 176, F::Raw48, "Erase_Fail_Count_Chip" },
    { 177, F::Raw48, "Wear_Leveling_Count" },
    { 178, F::Raw48, "Used_Rsvd_Blk_Cnt_Chip" },
    { 179, F::Raw48, "Used_Rsvd_Blk_Cnt_Tot" },
    { 180, F::Raw48, "Unused_Rsvd_Blk_Cnt_Tot" },
    { 181, F::Raw48, "Program_Fail_Cnt_Total" },
    { 182, F::Raw48, "Erase_Fail_Count_Total" },
    { 183, F::Raw48, "Runtime_Bad_Block" },
    { 184, F::Raw48, "End-to-End_Error" },
    { 187, F::Raw48, "Reported_Uncorrect" },
    { 188, F::Raw48, "Command_Timeout" },
    { 189, F::Raw48, "High_Fly_Writes" },
    { 190, F::TempMinMax, "Airflow_Temperature_Cel" },
    { 191, F::Raw48, "G-Sense_Error_Rate" },
    { 192, F::Raw48, "Power-Off_Retract_Count" },
    { 193, F::Raw48, "Load_Cycle_Count" },
    { 194, F::TempMinMax, "Temperature_Celsius" },
    { 195, F::Raw48, "Hardware_ECC_Recovered" },
    { 196, F::Raw16Raw16, "Reallocated_Event_Count" },
    { 197, F::Raw48, "Current_Pending_Sector" },
    { 198, F::Raw48, "Offline_Uncorrectable" },
    { 199, F::Raw48, "UDMA_CRC_Error_Count" },
    { 200, F::Raw48, "Multi_Zone_Error_Rate" },
    { 201, F::Raw48, "Soft_Read_Error_Rate" },
    { 202, F::Raw48, "Data_Address_Mark_Errs" },
    { 203, F::Raw48, "Run_Out_Cancel" },
    { 204, F::Raw48, "Soft_ECC_Correction" },
    { 205, F::Raw48, "Thermal_Asperity_Rate" },
    { 206, F::Raw48, "Flying_Height" },
    { 207, F::Raw48, "Spin_High_Current" },
    { 208, F::Raw48, "Spin_Buzz" },
    { 209, F::Raw48, "Offline_Seek_Performnce" },
    { 220, F::Raw48, "Disk_Shift" },
    { 221, F::Raw48, "G-Sense_Error_Rate" },
    { 222, F::Raw48, "Loaded_Hours" },
    { 223, F::Raw48, "Load_Retry_Count" },
    { 224, F::Raw48, "Load_Friction" },
    { 225, F::Raw48, "Load_Cycle_Count" },
    { 226, F::Raw48, "Load-in_Time" },
    { 227, F::Raw48, "Torq-amp_Count" },
    { 228, F::Raw48, "Power-off_Retract_Count" },
    { 230, F::Raw48, "Head_Amplitude" },
    { 231, F::Raw48, "Temperature_Celsius" },
    { 232, F::Raw48, "Available_Reservd_Space" },
    { 233, F::Raw48, "Media_Wearout_Indicator" },
    { 240, F::Raw24Raw8, "Head_Flying_Hours" },
    { 241, F::Raw48, "Total_LBAs_Written" },
    { 242, F::Raw48, "Total_LBAs_Read" },
    { 250, F::Raw48, "Read_Error_Retry_Rate" },
    { 254, F::Raw48, "Free_Fall_Sensor" },
};

constexpr const char* kRemappedText = QT_TRANSLATE_NOOP("AtaDevice", "%1 remapped sectors have been detected");
constexpr const char* kUncorrectableErrorsText
    = QT_TRANSLATE_NOOP("AtaDevice", "%1 uncorrectable errors have been detected");
constexpr const char* kPendingText = QT_TRANSLATE_NOOP("AtaDevice", "%1 pending sectors have been detected.");
constexpr const char* kUncorrectableSectorsText
    = QT_TRANSLATE_NOOP("AtaDevice", "%1 uncorrectable sectors have been detected.");

// Warning limits: a count at or above these raises a line.
constexpr std::int32_t kRemappedLimit = 11;
constexpr std::uint64_t kUncorrectableErrorsLimit = 1;
constexpr std::uint64_t kPendingLimit = 41;
constexpr std::uint64_t kUncorrectableSectorsLimit = 4;

std::string Decimal(std::uint64_t value)
{
    return std::to_string(value);
}

bool InTemperatureRange(std::uint8_t value)
{
    return value >= 0x01 && value <= 0xFE;
}

bool ZeroOrOnes(std::uint8_t value)
{
    return value == 0x00 || value == 0xFF;
}

std::string TempMinMaxText(const std::array<std::uint8_t, 6>& r)
{
    std::uint32_t minimum = 0, maximum = 0, count = 0;
    bool found = true;
    if (InTemperatureRange(r[1])) {
        minimum = r[1];
        maximum = r[2];
    } else if (r[2] != 0 && InTemperatureRange(r[3])) {
        minimum = r[2];
        maximum = r[3];
        count = Bytes::Le16(r, 4);
    } else if (ZeroOrOnes(r[3]) && ZeroOrOnes(r[5]) && r[2] != r[4]) {
        minimum = std::min(r[2], r[4]);
        maximum = std::max(r[2], r[4]);
    } else {
        found = false;
    }
    std::string text = Decimal(r[0]);
    if (found && minimum != 0 && maximum != 0) {
        text += " (Min/Max " + Decimal(minimum) + "/" + Decimal(maximum);
        if (count != 0)
            text += " #" + Decimal(count);
        text += ")";
    } else {
        text += " (" + Decimal(r[5]) + " " + Decimal(r[4]) + " " + Decimal(r[3]) + " " + Decimal(r[2]) + " "
            + Decimal(r[1]) + ")";
    }
    return text;
}

std::uint64_t UnsignedAttribute(const Common::DataStructs::Smart& smart, const char* id)
{
    return Common::Utils::String::ToULongLong(FindSmartAttributeValue(smart.SmartAttributes, id), 0);
}

} // namespace

bool ThresholdExceeded(std::uint64_t returnedLba)
{
    return (returnedLba >> 16 & 0xFF) == 0x2C || (returnedLba >> 8 & 0xFF) == 0xF4;
}

bool ReportsFailing(std::uint64_t returnedLba)
{
    return (returnedLba >> 16 & 0xFF) == 0x2C && (returnedLba >> 8 & 0xFF) == 0xF4;
}

const std::vector<SmartAttributeDefinition>& AttributeTable()
{
    return kTable;
}

const SmartAttributeDefinition* FindAttribute(std::uint8_t id)
{
    const auto it = std::find_if(kTable.begin(), kTable.end(), [id](const SmartAttributeDefinition& d) {
        return d.id == id;
    });
    return it == kTable.end() ? nullptr : &*it;
}

std::string FlagText(std::uint16_t flags)
{
    static constexpr char kLetters[] = { 'P', 'O', 'S', 'R', 'C', 'K' };
    std::string text;
    for (int bit = 0; bit < 6; ++bit)
        text += (flags >> bit & 1) ? kLetters[bit] : '-';
    text += (flags & 0xFFC0) ? '+' : '-';
    return text;
}

std::string RawValueText(SmartRawFormat format, const std::array<std::uint8_t, 6>& r)
{
    switch (format) {
    case F::Raw16Raw16: {
        std::string text = Decimal(Bytes::Le16(r, 0));
        const std::uint32_t second = Bytes::Le16(r, 2), third = Bytes::Le16(r, 4);
        if (second != 0 || third != 0)
            text += " (" + Decimal(second) + " " + Decimal(third) + ")";
        return text;
    }
    case F::Raw24Raw8: {
        std::string text = Decimal(std::uint32_t(r[0]) | std::uint32_t(r[1]) << 8 | std::uint32_t(r[2]) << 16);
        if (r[3] != 0 || r[4] != 0 || r[5] != 0)
            text += " (" + Decimal(r[3]) + " " + Decimal(r[4]) + " " + Decimal(r[5]) + ")";
        return text;
    }
    case F::Raw16Avg16: {
        std::string text = Decimal(Bytes::Le16(r, 0));
        const std::uint32_t average = Bytes::Le16(r, 2);
        if (average != 0)
            text += " (Average " + Decimal(average) + ")";
        return text;
    }
    case F::TempMinMax:
        return TempMinMaxText(r);
    case F::Raw48:
        break;
    }
    return Decimal(Bytes::GetLe(r, 0, 6));
}

SmartAttribute Attribute(const SmartAttributeDefinition& definition, const SmartData& data, std::size_t index,
                         const SmartDataThresholds& thresholds)
{
    const std::size_t at = kFirstEntry + index * kEntryBytes;
    const std::uint16_t flags = Bytes::Le16(data, at + 1);
    const std::uint8_t value = data[at + 3];
    const std::uint8_t worst = data[at + 4];
    std::array<std::uint8_t, 6> raw {};
    std::copy_n(data.begin() + std::ptrdiff_t(at + 5), raw.size(), raw.begin());

    bool matched = false;
    std::uint8_t threshold = 0;
    for (std::size_t i = 0; i < Entries; ++i) {
        const std::size_t t = kFirstEntry + i * kEntryBytes;
        if (thresholds[t] == definition.id) {
            matched = true;
            threshold = thresholds[t + 1];
        }
    }

    SmartAttribute attribute;
    attribute.ID = Decimal(definition.id);
    attribute.Name = definition.name;
    attribute.Flag = FlagText(flags);
    attribute.Value = Decimal(value);
    attribute.Worst = Decimal(worst);
    attribute.Threshold = matched ? Decimal(threshold) : "-";
    attribute.Type = (flags & 0x0001) ? "Pre-fail" : "Old_age";
    attribute.Updated = (flags & 0x0002) ? "Always" : "Offline";
    const bool judged = matched && threshold != 0;
    attribute.WhenFailed = !judged ? "-"
        : value <= threshold       ? "FAILING_NOW"
        : worst <= threshold       ? "In_the_past"
                                   : "-";
    attribute.RawValue = RawValueText(definition.format, raw);
    return attribute;
}

std::vector<SmartAttribute> Attributes(const SmartData& data, const SmartDataThresholds& thresholds,
                                       std::vector<std::uint8_t>& unknownIds)
{
    std::vector<SmartAttribute> attributes;
    for (std::size_t i = 0; i < Entries; ++i) {
        const std::uint8_t id = data[kFirstEntry + i * kEntryBytes];
        if (id == 0)
            continue;
        const SmartAttributeDefinition* definition = FindAttribute(id);
        if (!definition) {
            unknownIds.push_back(id);
            continue;
        }
        attributes.push_back(Attribute(*definition, data, i, thresholds));
    }
    return attributes;
}

std::uint16_t ErrorLogCount(const Block& log)
{
    return Bytes::Le16(log, 452);
}

QString Warnings(const Common::DataStructs::Smart& pre, const Common::DataStructs::Smart& post)
{
    QStringList lines;
    const std::int32_t remapped = std::max(pre.GetReallocatedSectorCount(-1), post.GetReallocatedSectorCount(-1));
    if (remapped >= kRemappedLimit)
        lines << QCoreApplication::translate("AtaDevice", kRemappedText).arg(remapped);
    const auto larger = [&](const char* id) {
        return std::max(UnsignedAttribute(pre, id), UnsignedAttribute(post, id));
    };
    const struct {
        const char* id;
        std::uint64_t limit;
        const char* text;
    } counters[] = {
        { "187", kUncorrectableErrorsLimit, kUncorrectableErrorsText },
        { "197", kPendingLimit, kPendingText },
        { "198", kUncorrectableSectorsLimit, kUncorrectableSectorsText },
    };
    for (const auto& counter : counters) {
        const std::uint64_t count = larger(counter.id);
        if (count >= counter.limit)
            lines << QCoreApplication::translate("AtaDevice", counter.text).arg(count);
    }
    return lines.join('\n');
}

double LeadingNumber(const std::string& text)
{
    const std::string trimmed = Common::Utils::String::Trim(text, " ");
    return Common::Utils::String::ToDouble(trimmed.substr(0, trimmed.find(' ')), 0.0);
}

} // namespace Ata::Smart
