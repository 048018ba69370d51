// IDENTIFY DEVICE data and the IDENTIFY DEVICE data log pages, as a drive returns them.
#include "Device/Ata/AtaIdentify.h"

#include <algorithm>
#include <cstring>

// Feeds one fuzzer input, as a single block, to each parser in turn and drops the results, so only
// a crash or sanitizer report counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Ata::Block block {};
    // Shorter input keeps the zeros set above as its tail; bytes past the block's size are
    // ignored.
    std::memcpy(block.data(), data, std::min(size, block.size()));
    using namespace Ata::Identify;
    const int major = MajorVersion(block);
    (void)ChecksumValid(block);
    (void)String(block, 20, 20);
    (void)String(block, 54, 40);
    (void)String(block, 500, 40);
    (void)Wwid(block);
    (void)ReadSectorSizes(block);
    (void)Sectors(block);
    (void)MediaType(block, major);
    (void)SupportsSanitize(block);
    (void)SelfEncrypting(block);
    // The same bytes are tried under each page number from 0 to 9, whatever page they claim to be.
    for (std::uint8_t page = 0; page < 10; ++page)
        (void)PageValid(block, page), (void)ListsPage(block, page);
    (void)SenseDataReporting(block, block);
    (void)ZoneTypeFromZonedPage(block);
    (void)ZoneTypeFromCapabilities(block);
    (void)SupportsDepopulation(block);
    (void)SsdPercentageUsed(block);
    return 0;
}
