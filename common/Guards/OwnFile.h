#pragma once

#include <QByteArray>
#include <QString>

// Files a program writes or reads for itself where other users may create names (the
// temporary folder, a program's folder open to all): never reached through a link, no
// FIFO or device waited on, only a regular file of this user with no second name, and
// readable by that user alone.
namespace Common::Utils::OwnFile {

enum class Result { Opened, Held, Refused };

enum class Mode {
    Empty,  // one writer at a time (an exclusive lock), emptied once the lock is held
    Append, // written at its end, what is there kept
};

// Opens path for writing (created 0600 when missing, a wider mode narrowed); fd is -1
// unless the result is Opened.
Result Open(const QString& path, Mode mode, int& fd);

// Where this process writes when path is not its own: <name>-<pid>.<suffix> beside it.
QString PathBeside(const QString& path);

struct Opened {
    int fd = -1;
    QString path; // path itself or the file beside it; empty when neither opened
};
// Opens path or, when it is held or refused, the file beside it, whose first line then
// says why.
Opened OpenOrBeside(const QString& path, Mode mode);

// Opens path for reading under the same rules; -1, with why set when given, otherwise.
int OpenForReading(const QString& path, QString* why = nullptr);

// Writes all of bytes, again after an interruption; false when a write fails.
bool WriteAll(int fd, const QByteArray& bytes);

} // namespace Common::Utils::OwnFile
