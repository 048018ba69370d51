#include "HardwareTests/src/core/UsbStandard.h"

#include <QObject>

#include <array>

namespace zkq::vormish {

namespace {

// By standard number: 1.1 full speed, 2.0 high speed, 3.x SuperSpeed, USB4 Gen 3.
constexpr std::array<std::uint32_t, 5> Speeds { 1, 12, 480, 5000, 40000 };

} // namespace

QString usbStandardName(int standard)
{
    if (standard >= 1 && standard <= 4)
        return QStringLiteral("USB %1").arg(standard);
    return QObject::tr("Unknown");
}

std::uint32_t usbStandardSpeed(int standard)
{
    return standard >= 0 && standard < int(Speeds.size()) ? Speeds[std::size_t(standard)] : 0;
}

} // namespace zkq::vormish
