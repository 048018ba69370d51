#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The names and identifiers under which SCSI log parameters appear as SMART attributes,
// so that a SAS drive shows the same kind of attribute list as an ATA drive.
namespace Scsi {

// Attribute names the SMART gathering refers to by itself.
namespace AttributeName {
inline constexpr const char* ReallocatedSectors = "Reallocated_Sector_Ct";
inline constexpr const char* ManufacturedDate = "Manufactured_Date";
inline constexpr const char* CurrentDriveTemperature = "Current_Drive_Temperature";
inline constexpr const char* DriveTripTemperature = "Drive_Trip_Temperature";
inline constexpr const char* TotalUncorrectedReadErrors = "Total_Uncorrected_Read_Errors";
inline constexpr const char* TotalUncorrectedWriteErrors = "Total_Uncorrected_Write_Errors";
inline constexpr const char* TotalUncorrectedVerifyErrors = "Total_Uncorrected_Verify_Errors";
inline constexpr const char* LastSpindownPowerCycleCount = "Last_Spindown_Power_Cycle_Count";
inline constexpr const char* PercentageUsed = "Percentage Used";
} // namespace AttributeName

struct LogParameterName {
    std::uint16_t parameterCode = 0;
    std::string name;
};

struct LogPageNames {
    std::uint8_t pageCode = 0;
    std::uint8_t subpageCode = 0;
    std::vector<LogParameterName> parameters;
};

// The page-to-name table, a fresh copy on every call.
std::vector<LogPageNames> GetLogPageAttributeNames();

// The name of that parameter in the first entry of that page code (the subpage is not
// compared); empty when the table has none.
std::string FindLogParameterName(const std::vector<LogPageNames>& table, std::uint8_t pageCode,
                                 std::uint16_t parameterCode);

// The identifier of the name, compared byte for byte; 0 for a name the table lacks.
std::uint32_t GetSmartAttributeId(const std::string& name);

} // namespace Scsi
