// READ CAPACITY (10) and (16) data, the MODE SENSE (10) block descriptor of the capacity
// probe, and REPORT SUPPORTED OPERATION CODES data.
#include "Device/Scsi/Capacity.h"
#include "Device/Scsi/ModeCapacity.h"
#include "Device/Scsi/OperationCodes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    (void)Scsi::DecodeReadCapacity10(bytes);
    (void)Scsi::DecodeReadCapacity16(bytes);
    (void)Scsi::DecodeModeSense10Descriptor(bytes);
    (void)Scsi::DecodeAllOperationCodes(bytes);
    (void)Scsi::DecodeOneOperationCode(bytes);
    return 0;
}
