// SCSI LOG SENSE pages, their parameters and the names and texts read from them.
#include "Device/Scsi/LogPages.h"

// Decodes the input as one log page, then runs the page-wide readers over the parameters found and
// the value and text readers over each one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> page(data, size);
    (void)Scsi::Log::PageLength(page);
    const Scsi::Log::ParsedLogPage parsed = Scsi::Log::DecodeLogPage(page);
    (void)Scsi::Log::DecodeSelfTestResults(parsed.parameters);
    (void)Scsi::Log::PendingDefectCount(parsed.parameters);
    // Nothing filters by page or parameter code, so each reader also meets values whose length or
    // layout belongs to another kind of parameter.
    for (const Scsi::Log::LogParameter& parameter : parsed.parameters) {
        (void)Scsi::Log::ParameterValue(parameter);
        (void)Scsi::Log::CounterValue(parameter);
        (void)Scsi::Log::ValueBytes(parameter, 2, 8);
        (void)Scsi::Log::HealthText(parameter);
        (void)Scsi::Log::ExceptionTemperature(parameter);
        (void)Scsi::Log::ExceptionTripTemperature(parameter);
        (void)Scsi::Log::ManufactureDateText(parameter);
    }
    return 0;
}
