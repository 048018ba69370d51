// A drive's partition table as the layout query reads it: the first and last sectors, and
// the chain of extended boot records an MBR's extended partition starts.
#include "winapi/storage/DriveLayout.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input is the start of the drive; the rest of a 1 MiB drive reads as zeros, so a
    // backup header lies beyond the input only when the input is the whole drive.
    constexpr std::uint64_t driveBytes = 1u << 20;
    const auto read = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
        std::fill(out.begin(), out.end(), 0);
        if (offset < size)
            std::memcpy(out.data(), data + offset, std::min<std::size_t>(out.size(), size - offset));
        return offset + out.size() <= driveBytes;
    };
    using winapi::storage::DriveLayout;
    DriveLayout layout;
    if (DriveLayout::Decode(read, 512, driveBytes, layout)) {
        // However the records link, the chain stays within its bound.
        if (layout.style == DriveLayout::Style::Mbr
            && layout.entries.size() > 4 * (1 + DriveLayout::kMaxExtendedRecords))
            __builtin_trap();
        std::vector<std::uint8_t> out(4096);
        std::size_t written = 0;
        (void)layout.Encode(out, written);
    }
    return 0;
}
