#include "common/Utils/Logging/LogAppender.h"

#include "common/Utils/Logging/Logging.h"

namespace Common::Utils {

LogAppender::~LogAppender()
{
    Logging::RemoveAppender(this);
}

} // namespace Common::Utils
