#pragma once

#include "Device/Ata/AtaIdentify.h"

#include "datastructs/Smart.h"
#include "datastructs/SmartAttribute.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The SMART feature set (ACS-3 7.44, SMART data structure of ACS-3 table 131 and the
// attribute layout of the SFF-8035i convention). Pure functions over 512-byte blocks.
namespace Ata {

// SMART READ DATA and SMART READ ATTRIBUTE THRESHOLDS, 512 bytes each.
using SmartData = Block;
using SmartDataThresholds = Block;

// How an attribute's six raw bytes r0..r5 read as text.
enum class SmartRawFormat { Raw48, Raw16Raw16, Raw24Raw8, Raw16Avg16, TempMinMax };

struct SmartAttributeDefinition {
    std::uint8_t id;
    SmartRawFormat format;
    const char* name;
};

namespace Smart {

inline constexpr std::uint8_t Command = 0xB0;
inline constexpr std::uint16_t FeatureReadData = 0xD0;
inline constexpr std::uint16_t FeatureReadThresholds = 0xD1;
inline constexpr std::uint16_t FeatureExecuteOffline = 0xD4;
inline constexpr std::uint16_t FeatureReadLog = 0xD5;
inline constexpr std::uint16_t FeatureReturnStatus = 0xDA;
// LBA 15:8 = 4Fh and 23:16 = C2h on every SMART command.
inline constexpr std::uint64_t LbaKey = 0xC24F00;
inline constexpr std::uint8_t SummaryErrorLog = 0x01;
inline constexpr std::uint8_t SelfTestLog = 0x06;
inline constexpr std::size_t Entries = 30;

// The returned LBA of a SMART read or off-line command carries the threshold-exceeded
// signature: bits 23:16 = 2Ch or bits 15:8 = F4h.
bool ThresholdExceeded(std::uint64_t returnedLba);
// SMART RETURN STATUS: both signature bytes, 2Ch and F4h, mean a failing drive.
bool ReportsFailing(std::uint64_t returnedLba);

// The built-in table: 64 entries, one per id; null for an id it does not hold.
const SmartAttributeDefinition* FindAttribute(std::uint8_t id);
const std::vector<SmartAttributeDefinition>& AttributeTable();

// Seven characters: P O S R C K for flag bits 0..5 ("-" when clear), then "+" when any of
// bits 6..15 is set.
std::string FlagText(std::uint16_t flags);
std::string RawValueText(SmartRawFormat format, const std::array<std::uint8_t, 6>& raw);

// One row from a data entry (12 bytes at offset 2 + 12 x index) and the thresholds block.
Common::DataStructs::SmartAttribute Attribute(const SmartAttributeDefinition& definition, const SmartData& data,
                                              std::size_t index, const SmartDataThresholds& thresholds);

// Rows for the 30 data entries in order, skipping empty slots; the ids the table lacks
// are collected into unknownIds and left out.
std::vector<Common::DataStructs::SmartAttribute>
Attributes(const SmartData& data, const SmartDataThresholds& thresholds, std::vector<std::uint8_t>& unknownIds);

// The device error count of the summary SMART error log (bytes 452-453).
std::uint16_t ErrorLogCount(const Block& log);

// The warning lines on remapped, uncorrectable, pending and offline-uncorrectable sectors,
// each count the larger of the two records, joined with "\n"; empty when none applies.
QString Warnings(const Common::DataStructs::Smart& pre, const Common::DataStructs::Smart& post);

// The leading number of a raw value text ("35 (Min/Max 20/45)" gives 35), 0 when none.
double LeadingNumber(const std::string& text);

} // namespace Smart
} // namespace Ata
