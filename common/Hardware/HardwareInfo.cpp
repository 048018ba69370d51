#include "common/Hardware/HardwareInfo.h"

namespace Common::Hardware {

HardwareInfo& HardwareInfo::Instance()
{
    static HardwareInfo instance;
    return instance;
}

} // namespace Common::Hardware
