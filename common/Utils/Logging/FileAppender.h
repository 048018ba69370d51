#pragma once

#include "common/Utils/Logging/LogAppender.h"

#include <QFile>
#include <QString>

namespace Common::Utils {

// Writes each record as one line to a file, through the file's own write buffer.
class FileAppender : public LogAppender {
public:
    FileAppender() = default;
    // Leaves the appender list, then closes the file, writing what is still buffered.
    ~FileAppender() override;

    // Closes the current file, then opens path write-only and truncated. False when it
    // cannot be opened; lines are then dropped until an Open succeeds.
    bool Open(const QString& path);
    // False when no file is open; write errors are not reported.
    bool Append(const LogMessage& record) override;
    bool Flush() override;

private:
    QFile file;
};

} // namespace Common::Utils
