#include "common/Utils/Logging/FileAppender.h"

#include "common/Utils/Logging/LogMessage.h"
#include "common/Utils/Logging/Logging.h"

namespace Common::Utils {

FileAppender::~FileAppender()
{
    // Before the file goes: another thread may be appending right now.
    Logging::RemoveAppender(this);
}

bool FileAppender::Open(const QString& path)
{
    if (file.isOpen())
        file.close();
    file.setFileName(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool FileAppender::Append(const LogMessage& record)
{
    // Checked first: writing to a closed QFile makes Qt log, which would re-enter the
    // logging lock held by our caller.
    if (!file.isOpen())
        return false;
    file.write(record.Format());
    file.write("\n", 1);
    return true;
}

bool FileAppender::Flush()
{
    return file.flush();
}

} // namespace Common::Utils
