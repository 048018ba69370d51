// SMART READ DATA and READ ATTRIBUTE THRESHOLDS (the first and second 512 bytes) and the
// summary error log, as a drive returns them.
#include "Device/Ata/AtaSmart.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Ata::SmartData values {};
    Ata::SmartDataThresholds thresholds {};
    std::memcpy(values.data(), data, std::min(size, values.size()));
    if (size > values.size())
        std::memcpy(thresholds.data(), data + values.size(), std::min(size - values.size(), thresholds.size()));
    std::vector<std::uint8_t> unknown;
    (void)Ata::Smart::Attributes(values, thresholds, unknown);
    (void)Ata::Smart::ErrorLogCount(values);
    return 0;
}
