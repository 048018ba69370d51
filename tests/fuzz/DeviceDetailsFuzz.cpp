// device-details.json, the per-drive override records a user or portal hands the eraser.
#include "Device/Utils/DeviceDetails.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DeviceDetails details;
    details.ParseJson(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
