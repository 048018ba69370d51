// A monitor's EDID as the display stand-in reads it from sysfs or displays.json.
#include "winapi/user/EdidBlock.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const winapi::user::EdidBlock edid(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    (void)edid.PnpId();
    (void)edid.ProductName();
    (void)(edid.TotalWidth() + edid.TotalHeight() + edid.PixelClockHz());
    return 0;
}
