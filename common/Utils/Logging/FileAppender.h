#pragma once

#include "common/Utils/Logging/LogAppender.h"

#include <QString>

namespace Common::Utils {

// Writes each record as one line to a file, passed to the system line by line, so a
// crash loses nothing written before it. The log usually sits in a shared temporary
// folder: it is never reached through a link, only a regular file of this user is
// used, with no second name, readable by that user alone, and one process writes it
// at a time.
class FileAppender : public LogAppender {
public:
    FileAppender() = default;
    // Leaves the appender list, then closes the file.
    ~FileAppender() override;

    // Closes the current file, then opens path for writing and empties it. While another
    // process (or appender) writes path, or when path is a link, another user's file, a
    // file with a second link or not a regular file, the log goes to a new file beside it,
    // <name>-<six random characters>.<suffix>, whose first line says why. False when no
    // file can be opened; lines are then dropped until an Open succeeds.
    bool Open(const QString& path);
    // The file lines go to; empty when none is open.
    QString Path() const { return m_path; }
    // Why the lines do not go to the path last opened: the side file's first line, or why
    // no file could be opened. Empty when they go there.
    QString Note() const { return m_note; }
    // The file of the appender of this process opened last and still open; empty when none is.
    static QString ProcessLog();
    // False when no file is open; write errors are not reported.
    bool Append(const LogMessage& record) override;
    bool Flush() override;

private:
    void Close();

    int m_fd = -1;
    QString m_path;
    QString m_note;
};

} // namespace Common::Utils
