#pragma once

#include "emulator/core/DriveSpec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// Log pages of SPC-4 7.3 and SBC-3 6.4 that the SCSI drive model builds beside its own,
// and the LOG SENSE fields (SPC-4 6.6) that shape what the drive returns.
namespace emu::ScsiLogPages {

// Parameter control bytes (SPC-4 7.3.2.2.2): bounded counters, and lists in ASCII or binary.
constexpr uint8_t kCounter = 0x02;
constexpr uint8_t kBinaryList = 0x03;

// Every (page, subpage) the drive answers, in the order the supported-page lists give.
inline constexpr std::pair<uint8_t, uint8_t> kSupportedPages[] = {
    { 0x00, 0x00 }, { 0x00, 0xFF }, { 0x02, 0x00 }, { 0x03, 0x00 }, { 0x05, 0x00 }, { 0x06, 0x00 }, { 0x08, 0x00 },
    { 0x0D, 0x00 }, { 0x0E, 0x00 }, { 0x10, 0x00 }, { 0x11, 0x00 }, { 0x15, 0x00 }, { 0x15, 0x01 }, { 0x2F, 0x00 },
};

struct PendingDefect {
    uint32_t powerOnHours = 0;
    uint64_t lba = 0;
};

// A page header with no parameters yet; the SPF bit is set for a non-zero subpage.
std::vector<uint8_t> Header(uint8_t page, uint8_t subpage);
void AppendParameter(std::vector<uint8_t>& page, uint16_t code, std::span<const uint8_t> value, uint8_t control);
void AppendCounter(std::vector<uint8_t>& page, uint16_t code, uint64_t value, size_t width);
// Sets PAGE LENGTH from the parameters appended.
void Finish(std::vector<uint8_t>& page);

// Non-medium error page 06h: the one error count.
std::vector<uint8_t> NonMediumErrors(uint64_t count);
// Supported log pages, page 00h: each page code once.
std::vector<uint8_t> SupportedPages(std::span<const std::pair<uint8_t, uint8_t>> pages);
// Supported log pages and subpages, page 00h subpage FFh: a (page, subpage) pair per entry.
std::vector<uint8_t> SupportedSubpages(std::span<const std::pair<uint8_t, uint8_t>> pages);
// Pending defects, page 15h subpage 01h (SBC-4 6.5.9): the count, then one parameter per
// defect with the power-on hour it was found and its LBA, as many as the page can hold.
std::vector<uint8_t> PendingDefects(uint32_t count, std::span<const PendingDefect> defects);

// Blocks reassigned since the last format: the raw count of the description's reallocated
// sectors attribute (05h), which the ATA personality reports too; 0 without one.
uint64_t ReassignedBlocks(const DriveSpec::Smart& smart);

// Whether a LOG SENSE CDB asks for something the drive does not do: saving parameters (SP).
bool RefusesLogSense(std::span<const uint8_t> cdb);
// The page from its first parameter whose code is at least `pointer` (the whole page for
// 0); nothing when the pointer lies beyond the page's largest code (an invalid field in
// the CDB).
std::optional<std::vector<uint8_t>> FromParameter(std::span<const uint8_t> page, uint16_t pointer);

} // namespace emu::ScsiLogPages
