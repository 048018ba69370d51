#pragma once

#include <QByteArray>
#include <QString>

// Files a program writes or reads for itself in folders other users may write (the
// temporary folder, a program's folder open to all): nothing is reached through a link, a
// FIFO or a device is never waited on, and only a regular file of this user with one link
// is used, readable by that user alone. Every function answers -1 (or false) when that
// does not hold; nothing here logs.
namespace Common::Trust::OwnFile {

enum class Mode {
    Empty,  // one writer at a time (an exclusive lock), emptied once the lock is held
    Append, // written at its end, what is there kept
};

// For appending, created 0600 when missing; an existing one readable by others is made
// 0600 first. The descriptor is blocking again once checked.
int OpenForAppend(const QString& path);
// For reading; why, when given, says why not.
int OpenForRead(const QString& path, QString* why = nullptr);
// A new file, 0600; fails when anything of that name is there already.
int CreateExclusive(const QString& path);
// The whole file, read through OpenForRead; false when it is not this user's own.
bool ReadAll(const QString& path, QByteArray& content);
// Writes all of bytes, again after an interruption; false when a write fails.
bool WriteAll(int fd, const QByteArray& bytes);

// Where a process logs when path is not its own: <name>-<pid>.<suffix> beside it.
QString PathBeside(const QString& path);
// The first line of that side file, naming the refused file and the one used instead.
QString RefusalLine(const QString& refused, const QString& used);

struct Opened {
    int fd = -1;
    QString path; // path itself or the file beside it; empty when neither opened
};
// Opens path for writing in mode or, when another writer holds it or it is refused, the
// file beside it, whose first line then says why.
Opened OpenOrBeside(const QString& path, Mode mode);

// The folder (links followed) is owned by this user and no one else may write it.
bool IsTrustedFolder(const QString& path);

} // namespace Common::Trust::OwnFile
