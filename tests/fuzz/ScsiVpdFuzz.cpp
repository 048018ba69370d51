// SCSI VPD pages as a drive or bridge returns them.
#include "Device/Scsi/Vpd.h"

// Hands the same bytes to each page decoder in turn, whatever page they claim to be, and drops the
// results, so only a crash or sanitizer report shows a fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> page(data, size);
    Scsi::Vpd::SupportedPages supported;
    (void)Scsi::Vpd::DecodeSupportedPages(page, supported);
    // Shared by the serial number and firmware decoders, so the second starts with whatever the
    // first left.
    std::string text;
    (void)Scsi::Vpd::DecodeUnitSerialNumber(page, text);
    (void)Scsi::Vpd::DecodeFirmware(page, text);
    std::uint32_t minutes = 0;
    (void)Scsi::Vpd::DecodeExtendedInquiry(page, minutes);
    Scsi::Vpd::BlockLimits limits;
    (void)Scsi::Vpd::DecodeBlockLimits(page, limits);
    std::optional<std::int32_t> mediaType;
    (void)Scsi::Vpd::DecodeBlockCharacteristics(page, mediaType);
    Scsi::Vpd::ZonedCharacteristics zoned;
    (void)Scsi::Vpd::DecodeZonedBlockCharacteristics(page, zoned);
    return 0;
}
