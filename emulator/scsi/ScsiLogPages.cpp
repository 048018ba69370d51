/*
 * Builds log pages as byte vectors: Header lays down four bytes with a zero PAGE LENGTH,
 * parameters or page codes are appended, and Finish fills in the length, so it has to run last.
 * FromParameter reads a finished page back by that length and cuts it down to the parameters asked
 * for. The functions share no state.
 */
#include "emulator/scsi/ScsiLogPages.h"

#include "emulator/scsi/ScsiBytes.h"

#include <algorithm>

namespace emu::ScsiLogPages {

namespace {

constexpr size_t kHeader = 4;
constexpr size_t kParameterHeader = 4;
constexpr uint8_t kSaveParameters = 0x01;
constexpr uint8_t kPendingDefectLength = 0x10;

} // namespace

std::vector<uint8_t> Header(uint8_t page, uint8_t subpage)
{
    std::vector<uint8_t> header(kHeader, 0);
    // For example, page 15h subpage 01h gives 55h here: 15h with bit 6 set.
    header[0] = static_cast<uint8_t>((page & 0x3F) | (subpage ? 0x40 : 0x00));
    header[1] = subpage;
    return header;
}

// The value may be at most 255 bytes: its length goes into a single byte, and FromParameter steps
// from one parameter to the next by that byte.
void AppendParameter(std::vector<uint8_t>& page, uint16_t code, std::span<const uint8_t> value, uint8_t control)
{
    page.push_back(static_cast<uint8_t>(code >> 8));
    page.push_back(static_cast<uint8_t>(code));
    page.push_back(control);
    page.push_back(static_cast<uint8_t>(value.size()));
    page.insert(page.end(), value.begin(), value.end());
}

void AppendCounter(std::vector<uint8_t>& page, uint16_t code, uint64_t value, size_t width)
{
    std::vector<uint8_t> bytes(width, 0);
    ScsiBytes::Put(bytes, 0, width, value);
    AppendParameter(page, code, bytes, kCounter);
}

void Finish(std::vector<uint8_t>& page)
{
    // PAGE LENGTH leaves out the header itself, so a page with one four-byte counter (4 + 4 + 4 =
    // 12 bytes) reports 8.
    ScsiBytes::Put(page, 2, 2, page.size() - kHeader);
}

std::vector<uint8_t> NonMediumErrors(uint64_t count)
{
    std::vector<uint8_t> page = Header(0x06, 0x00);
    AppendCounter(page, 0x0000, count, 4);
    Finish(page);
    return page;
}

std::vector<uint8_t> SupportedPages(std::span<const std::pair<uint8_t, uint8_t>> pages)
{
    std::vector<uint8_t> page = Header(0x00, 0x00);
    for (const auto& [code, subpage] : pages) {
        // The search starts after the header, whose zero bytes would otherwise match page code 00h
        // and drop it from the list. The 14 entries of kSupportedPages shrink to 12 codes, as 00h
        // and 15h occur twice.
        if (std::find(page.begin() + kHeader, page.end(), code) == page.end())
            page.push_back(code);
    }
    Finish(page);
    return page;
}

std::vector<uint8_t> SupportedSubpages(std::span<const std::pair<uint8_t, uint8_t>> pages)
{
    std::vector<uint8_t> page = Header(0x00, 0xFF);
    for (const auto& [code, subpage] : pages) {
        page.push_back(code);
        page.push_back(subpage);
    }
    Finish(page);
    return page;
}

std::vector<uint8_t> PendingDefects(uint32_t count, std::span<const PendingDefect> defects)
{
    std::vector<uint8_t> page = Header(0x15, 0x01);
    // The count is written as given, so it can exceed the number of defects listed below.
    AppendCounter(page, 0x0000, count, 4);
    uint16_t code = 0x0001;
    for (const PendingDefect& defect : defects) {
        // F000h is the last code a pending defect may have, and PAGE LENGTH has 16 bits.
        if (code > 0xF000 || page.size() + kParameterHeader + kPendingDefectLength - kHeader > 0xFFFF)
            break;
        std::vector<uint8_t> value(kPendingDefectLength, 0);
        ScsiBytes::Put(value, 0, 4, defect.powerOnHours);
        ScsiBytes::Put(value, 4, 8, defect.lba);
        AppendParameter(page, code++, value, kBinaryList);
    }
    Finish(page);
    return page;
}

uint64_t ReassignedBlocks(const DriveSpec::Smart& smart)
{
    constexpr uint8_t kReallocatedSectors = 0x05;
    for (const SmartAttributeSpec& attribute : smart.attributes) {
        if (attribute.id == kReallocatedSectors)
            return attribute.raw;
    }
    return 0;
}

bool RefusesLogSense(std::span<const uint8_t> cdb)
{
    return cdb.size() < 10 || (cdb[1] & kSaveParameters) != 0;
}

std::optional<std::vector<uint8_t>> FromParameter(std::span<const uint8_t> page, uint16_t pointer)
{
    if (page.size() < kHeader)
        return std::nullopt;
    if (pointer == 0)
        return std::vector<uint8_t>(page.begin(), page.end());
    std::vector<uint8_t> out(page.begin(), page.begin() + kHeader);
    // The end is the smaller of the real size and the stated length, so a wrong PAGE LENGTH can't
    // lead the loop past the buffer.
    const size_t end = std::min(page.size(), kHeader + static_cast<size_t>(ScsiBytes::Get(page, 2, 2)));
    bool reachable = false;
    for (size_t offset = kHeader; offset + kParameterHeader <= end;) {
        const size_t length = kParameterHeader + page[offset + 3];
        const auto code = static_cast<uint16_t>(ScsiBytes::Get(page, offset, 2));
        // With codes 0, 1 and 5, pointer 2 returns just parameter 5, and pointer 6 reaches
        // nothing.
        if (code >= pointer) {
            reachable = true;
            out.insert(out.end(), page.begin() + offset, page.begin() + std::min(end, offset + length));
        }
        offset += length;
    }
    if (!reachable)
        return std::nullopt;
    // The copied header still holds the full page's length, so it is set again for the shorter
    // one.
    Finish(out);
    return out;
}

} // namespace emu::ScsiLogPages
