#include "reimaging/DiskText.h"

#include <cstdio>

namespace tov::imaging {

std::string format_guid(const std::array<std::uint8_t, 16>& g)
{
    const std::uint32_t data1
        = std::uint32_t(g[0]) | std::uint32_t(g[1]) << 8 | std::uint32_t(g[2]) << 16 | std::uint32_t(g[3]) << 24;
    const unsigned data2 = unsigned(g[4]) | unsigned(g[5]) << 8;
    const unsigned data3 = unsigned(g[6]) | unsigned(g[7]) << 8;
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", data1, data2, data3, g[8],
                  g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return text;
}

std::string format_disk(const DiskInfo& disk)
{
    const char* style = "Invalid";
    switch (disk.partitionStyle) {
    case PartitionStyle::Raw:
        style = "Raw";
        break;
    case PartitionStyle::GPT:
        style = "GPT";
        break;
    case PartitionStyle::MBR:
        style = "MBR";
        break;
    }
    return "[Disk: Number=" + std::to_string(disk.number) + ", Path=" + disk.path + ", Vendor=" + disk.vendor
        + ", Model=" + disk.model + ", Serial=" + disk.serial + ", Identifier=" + disk.identifier
        + ", Size=" + std::to_string(disk.size) + ", Removable=" + (disk.removable ? "true" : "false")
        + ", PartitionType=" + style + ", Partitions=" + std::to_string(disk.partitions.size()) + "]";
}

} // namespace tov::imaging
