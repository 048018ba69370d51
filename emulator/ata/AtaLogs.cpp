#include "emulator/ata/AtaLogs.h"

#include "emulator/ata/AtaBytes.h"

#include <algorithm>

namespace emu::AtaLogs {

using AtaBytes::Put;

namespace {

// Identify device data log pages (ACS-4 9.10) and device statistics pages (9.5).
constexpr uint8_t kIdPageList = 0x00;
constexpr uint8_t kIdPageCopy = 0x01;
constexpr uint8_t kIdPageCapacity = 0x02;
constexpr uint8_t kIdPageCapabilities = 0x03;
constexpr uint8_t kIdPageSettings = 0x04;
constexpr uint8_t kIdPageSata = 0x08;
constexpr uint8_t kIdPages[]
    = { kIdPageList, kIdPageCopy, kIdPageCapacity, kIdPageCapabilities, kIdPageSettings, kIdPageSata };

constexpr uint8_t kStatPageList = 0x00;
constexpr uint8_t kStatPageGeneral = 0x01;
constexpr uint8_t kStatPageTemperature = 0x05;
constexpr uint8_t kStatPageSolidState = 0x07;

constexpr uint64_t kValid = 1ull << 63;
// Device statistics flags byte: supported, valid (ACS-4 9.5.3).
constexpr uint64_t kStatistic = 0xC0ull << 56;

// Header qword of a log page: revision 0001h and the page number.
void PutHeader(Page& page, uint8_t number, const Context& context, uint32_t faultKey)
{
    Put(page, 0, 2, 0x0001);
    page[2] = number;
    if (context.wrongPageCodes && context.wrongPageCodes->count(faultKey) != 0)
        page[2] = static_cast<uint8_t>(number ^ 0x5A);
    page[7] = 0x80;
}

std::vector<uint8_t> StatisticPages(const DriveSpec& spec)
{
    std::vector<uint8_t> pages { kStatPageList, kStatPageGeneral, kStatPageTemperature };
    if (spec.rotationRate == 1)
        pages.push_back(kStatPageSolidState);
    return pages;
}

std::optional<Page> IdentifyDataPage(const Context& context, uint16_t number)
{
    const DriveSpec& spec = *context.spec;
    const uint32_t key = (kIdentifyDeviceData << 8) | number;
    Page page {};
    switch (number) {
    case kIdPageList:
        PutHeader(page, kIdPageList, context, key);
        page[8] = static_cast<uint8_t>(std::size(kIdPages));
        std::copy(std::begin(kIdPages), std::end(kIdPages), page.begin() + 9);
        return page;
    case kIdPageCopy:
        return *context.identify;
    case kIdPageCapacity:
        PutHeader(page, kIdPageCapacity, context, key);
        Put(page, 8, 8, kValid | context.accessibleSectors);
        Put(page, 16, 8,
            kValid | (spec.physicalSectorSize > spec.logicalSectorSize ? 1ull << 62 : 0)
                | (spec.logicalSectorSize > 512 ? 1ull << 61 : 0));
        Put(page, 24, 8, kValid | spec.logicalSectorSize);
        return page;
    case kIdPageCapabilities: {
        PutHeader(page, kIdPageCapabilities, context, key);
        uint64_t capabilities = kValid;
        if (spec.senseData)
            capabilities |= 1ull << 5;
        Put(page, 8, 8, capabilities);
        Put(page, 104, 8, kValid); // not a host aware or device managed zoned drive
        if (spec.depopulationElements > 0) {
            Put(page, 152, 8, kValid | 0x7); // remove, restore, get element status
            Put(page, 160, 8, kValid | static_cast<uint64_t>(context.depopulationSeconds));
        }
        return page;
    }
    case kIdPageSettings: {
        PutHeader(page, kIdPageSettings, context, key);
        uint64_t settings = kValid;
        if (context.senseDataEnabled)
            settings |= 1ull << 10;
        Put(page, 8, 8, settings);
        return page;
    }
    case kIdPageSata:
        PutHeader(page, kIdPageSata, context, key);
        Put(page, 8, 8, kValid | AtaBytes::GetWord(*context.identify, 76));
        return page;
    default:
        return std::nullopt;
    }
}

std::optional<Page> DeviceStatisticsPage(const Context& context, uint16_t number)
{
    const DriveSpec& spec = *context.spec;
    const auto pages = StatisticPages(spec);
    if (std::find(pages.begin(), pages.end(), number) == pages.end())
        return std::nullopt;
    const uint32_t key = (kDeviceStatistics << 8) | number;
    Page page {};
    PutHeader(page, static_cast<uint8_t>(number), context, key);
    switch (number) {
    case kStatPageList:
        page[8] = static_cast<uint8_t>(pages.size());
        std::copy(pages.begin(), pages.end(), page.begin() + 9);
        break;
    case kStatPageGeneral:
        Put(page, 8, 8, kStatistic | 42); // lifetime power-on resets
        Put(page, 16, 8, kStatistic | context.powerOnHours);
        break;
    case kStatPageTemperature:
        Put(page, 8, 8, kStatistic | static_cast<uint8_t>(static_cast<int8_t>(spec.smart.temperatureC)));
        break;
    case kStatPageSolidState:
        Put(page, 8, 8, kStatistic | spec.smart.percentUsed);
        break;
    default:
        break;
    }
    return page;
}

} // namespace

uint16_t PageCount(const DriveSpec& spec, uint8_t log)
{
    switch (log) {
    case kLogDirectory:
        return 1;
    case kDeviceStatistics: {
        const auto pages = StatisticPages(spec);
        return static_cast<uint16_t>(*std::max_element(pages.begin(), pages.end()) + 1);
    }
    case kIdentifyDeviceData:
        return kIdPageSata + 1;
    case kSctCommandStatus:
    case kSctDataTransfer:
        return 1;
    default:
        return 0;
    }
}

std::optional<Page> Read(const Context& context, uint8_t log, uint16_t page)
{
    const DriveSpec& spec = *context.spec;
    if (page >= PageCount(spec, log))
        return std::nullopt;
    switch (log) {
    case kLogDirectory: {
        Page directory {};
        Put(directory, 0, 2, 0x0001);
        for (const uint8_t address : { kDeviceStatistics, kIdentifyDeviceData, kSctCommandStatus, kSctDataTransfer })
            Put(directory, address * 2u, 2, PageCount(spec, address));
        return directory;
    }
    case kDeviceStatistics:
        return DeviceStatisticsPage(context, page);
    case kIdentifyDeviceData:
        return IdentifyDataPage(context, page);
    default:
        return std::nullopt;
    }
}

Page SmartData(const DriveSpec& spec, const SmartState& state)
{
    Page data {};
    Put(data, 0, 2, 0x0010);
    for (size_t i = 0; i < spec.smart.attributes.size() && i < 30; ++i) {
        const auto& attribute = spec.smart.attributes[i];
        const size_t at = 2 + i * 12;
        data[at] = attribute.id;
        Put(data, at + 1, 2, attribute.flags);
        data[at + 3] = attribute.value;
        data[at + 4] = attribute.worst;
        uint64_t raw = attribute.raw;
        if (attribute.id == 0x09)
            raw = state.powerOnHours;
        else if (attribute.id == 0xC2 || attribute.id == 0xBE)
            raw = static_cast<uint64_t>(std::max(state.temperatureC, 0));
        Put(data, at + 5, 6, raw);
    }
    data[362] = state.offlineStatus;
    data[363] = state.selfTestStatus;
    Put(data, 364, 2, 600);           // off-line data collection: 10 minutes
    uint8_t capability = 0x01 | 0x08; // EXECUTE OFF-LINE IMMEDIATE, off-line read scanning
    if (spec.selfTests.supported) {
        capability |= 0x10;
        if (spec.selfTests.conveyance)
            capability |= 0x20;
    }
    data[367] = capability;
    Put(data, 368, 2, 0x0003); // saves data before power saving, autosave
    data[370] = 0x01;          // error logging supported
    data[372] = static_cast<uint8_t>(std::min<uint16_t>(spec.selfTests.shortMinutes, 0xFF));
    if (spec.selfTests.extendedMinutes >= 0xFF) {
        data[373] = 0xFF;
        Put(data, 375, 2, spec.selfTests.extendedMinutes);
    } else {
        data[373] = static_cast<uint8_t>(spec.selfTests.extendedMinutes);
        Put(data, 375, 2, spec.selfTests.extendedMinutes);
    }
    data[374] = spec.selfTests.conveyance
        ? static_cast<uint8_t>(std::min<uint16_t>(spec.selfTests.conveyanceMinutes, 0xFF))
        : 0;
    AtaBytes::SealSum(data);
    return data;
}

Page SmartThresholds(const DriveSpec& spec)
{
    Page data {};
    Put(data, 0, 2, 0x0010);
    for (size_t i = 0; i < spec.smart.attributes.size() && i < 30; ++i) {
        data[2 + i * 12] = spec.smart.attributes[i].id;
        data[3 + i * 12] = spec.smart.attributes[i].threshold;
    }
    AtaBytes::SealSum(data);
    return data;
}

Page SmartErrorLog(uint16_t errorCount)
{
    Page log {};
    log[0] = 0x01;
    Put(log, 452, 2, errorCount);
    AtaBytes::SealSum(log);
    return log;
}

Page SmartSelfTestLog(const SelfTestEngine& engine)
{
    // Descriptors are written round-robin; byte 508 points at the newest (ACS-3 A.19).
    Page log {};
    Put(log, 0, 2, 0x0001);
    const auto& entries = engine.Log();
    const uint32_t writes = engine.LogWrites();
    for (size_t age = 0; age < entries.size(); ++age) {
        const uint32_t sequence = writes - 1 - static_cast<uint32_t>(age);
        const size_t at = 2 + (sequence % SelfTestEngine::kLogEntries) * 24;
        const auto& entry = entries[age];
        log[at] = entry.code;
        log[at + 1] = static_cast<uint8_t>(static_cast<uint8_t>(entry.result) << 4 | (entry.remainingPercent / 10));
        Put(log, at + 2, 2, std::min<uint32_t>(entry.powerOnHours, 0xFFFF));
        Put(log, at + 5, 4, entry.failingLba ? std::min<uint64_t>(*entry.failingLba, 0x0FFFFFFF) : 0xFFFFFFFF);
    }
    if (writes > 0)
        log[508] = static_cast<uint8_t>((writes - 1) % SelfTestEngine::kLogEntries + 1);
    AtaBytes::SealSum(log);
    return log;
}

Page SctStatusPage(const SctStatus& status)
{
    Page page {};
    Put(page, 0, 2, 0x0003); // format version
    Put(page, 2, 2, 0x0001); // SCT version
    Put(page, 4, 2, 0x0001); // SCT spec
    page[10] = 0x00;         // device state: active
    Put(page, 14, 2, status.rejected ? 0xFFFF : status.extendedStatus);
    Put(page, 16, 2, status.actionCode);
    Put(page, 18, 2, status.functionCode);
    if (status.rejected)
        Put(page, 40, 4, 0xFFFFFFFF);
    page[200] = static_cast<uint8_t>(static_cast<int8_t>(status.temperatureC));
    return page;
}

} // namespace emu::AtaLogs
