#include "common/Utils/Units.h"

namespace Common::Utils {

double BytesToGigabytes(std::uint64_t bytes)
{
    return static_cast<double>(bytes) / 1000.0 / 1000.0 / 1000.0;
}

double BytesToTerabytes(std::uint64_t bytes)
{
    return static_cast<double>(bytes) / 1000.0 / 1000.0 / 1000.0 / 1000.0;
}

} // namespace Common::Utils
