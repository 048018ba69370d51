#include "Device/Scsi/LogAttributeNames.h"

#include <utility>

namespace Scsi {

namespace {

struct AttributeId {
    std::uint32_t id;
    const char* name;
};

// Reallocated sectors keep the number of the ATA attribute of the same meaning; the
// SCSI-only counters have a block of their own, and wear shares its NVMe number.
const std::vector<AttributeId>& AttributeIds()
{
    static const std::vector<AttributeId> ids = {
        { 5, AttributeName::ReallocatedSectors },
        { 6500, AttributeName::ManufacturedDate },
        { 6501, "Read_Errors_Corrected_Without_Substantial_Delay" },
        { 6502, "Write_Errors_Corrected_Without_Substantial_Delay" },
        { 6503, "Verify_Errors_Corrected_Without_Substantial_Delay" },
        { 6504, "Read_Errors_Corrected_With_Possible_Delays" },
        { 6505, "Write_Errors_Corrected_With_Possible_Delays" },
        { 6506, "Verify_Errors_Corrected_With_Possible_Delays" },
        { 6507, "Total_Read_Errors_Corrected_With_Rewrites_or_Rereads" },
        { 6508, "Total_Write_Errors_Corrected_With_Rewrites_or_Rereads" },
        { 6509, "Total_Verify_Errors_Corrected_With_Rewrites_or_Rereads" },
        { 6510, "Total_Read_Errors_Corrected" },
        { 6511, "Total_Write_Errors_Corrected" },
        { 6512, "Total_Verify_Errors_Corrected" },
        { 6513, "Total_Times_Correction_Algorithm_Processed_During_Read" },
        { 6514, "Total_Times_Correction_Algorithm_Processed_During_Write" },
        { 6515, "Total_Times_Correction_Algorithm_Processed_During_Verify" },
        { 6516, "Total_Bytes_Processed_During_Read" },
        { 6517, "Total_Bytes_Processed_During_Write" },
        { 6518, "Total_Bytes_Processed_During_Verify" },
        { 6519, AttributeName::TotalUncorrectedReadErrors },
        { 6520, AttributeName::TotalUncorrectedWriteErrors },
        { 6521, AttributeName::TotalUncorrectedVerifyErrors },
        { 6522, AttributeName::CurrentDriveTemperature },
        { 6523, AttributeName::DriveTripTemperature },
        { 6543, "Accumulated_Power_On_Minutes" },
        { 6544, "Specified_Cycle_Count_Over_Device_Lifetime" },
        { 6545, "Accumulated_Start_Stop_Cycles" },
        { 6546, "Specified_Load_Unload_Count_Over_Device_Lifetime" },
        { 6547, "Accumulated_Load_Unload_Cycles" },
        { 6548, AttributeName::LastSpindownPowerCycleCount },
        { 7004, AttributeName::PercentageUsed },
    };
    return ids;
}

// The page table names each parameter by the identifier table's text, so both tables
// carry one spelling.
std::string NameOf(std::uint32_t id)
{
    for (const AttributeId& entry : AttributeIds()) {
        if (entry.id == id)
            return entry.name;
    }
    return {};
}

} // namespace

std::vector<LogPageNames> GetLogPageAttributeNames()
{
    auto page = [](std::uint8_t code, std::vector<std::pair<std::uint16_t, std::uint32_t>> parameters) {
        LogPageNames names;
        names.pageCode = code;
        for (const auto& [parameter, id] : parameters)
            names.parameters.push_back({ parameter, NameOf(id) });
        return names;
    };
    return {
        page(0x02,
             { { 0x0000, 6502 },
               { 0x0001, 6505 },
               { 0x0002, 6508 },
               { 0x0003, 6511 },
               { 0x0004, 6514 },
               { 0x0005, 6517 },
               { 0x0006, 6520 } }),
        page(0x03,
             { { 0x0000, 6501 },
               { 0x0001, 6504 },
               { 0x0002, 6507 },
               { 0x0003, 6510 },
               { 0x0004, 6513 },
               { 0x0005, 6516 },
               { 0x0006, 6519 } }),
        page(0x05,
             { { 0x0000, 6503 },
               { 0x0001, 6506 },
               { 0x0002, 6509 },
               { 0x0003, 6512 },
               { 0x0004, 6515 },
               { 0x0005, 6518 },
               { 0x0006, 6521 } }),
        page(0x08, { { 0x0003, 5 } }),
        page(0x0D, { { 0x0000, 6522 }, { 0x0001, 6523 } }),
        page(0x0E, { { 0x0001, 6500 }, { 0x0003, 6544 }, { 0x0004, 6545 }, { 0x0005, 6546 }, { 0x0006, 6547 } }),
        page(0x11, { { 0x0001, 7004 } }),
        page(0x15, { { 0x0000, 6543 } }),
    };
}

std::string FindLogParameterName(const std::vector<LogPageNames>& table, std::uint8_t pageCode,
                                 std::uint16_t parameterCode)
{
    for (const LogPageNames& page : table) {
        if (page.pageCode != pageCode)
            continue;
        for (const LogParameterName& parameter : page.parameters) {
            if (parameter.parameterCode == parameterCode)
                return parameter.name;
        }
        return {};
    }
    return {};
}

std::uint32_t GetSmartAttributeId(const std::string& name)
{
    for (const AttributeId& entry : AttributeIds()) {
        if (name == entry.name)
            return entry.id;
    }
    return 0;
}

} // namespace Scsi
