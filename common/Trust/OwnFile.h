#pragma once

#include <QString>

// Files in folders other users may write: nothing is reached through a link, a FIFO or a
// device is never waited on, and only a regular file of this user with one link is used.
// Every function answers -1 (or false) when that does not hold; nothing here logs.
namespace Common::Trust::OwnFile {

// For appending, created 0600 when missing; an existing one readable by others is made
// 0600 first. The descriptor is blocking again once checked.
int OpenForAppend(const QString& path);
// For reading.
int OpenForRead(const QString& path);
// A new file, 0600; fails when anything of that name is there already.
int CreateExclusive(const QString& path);
// The whole file, read through OpenForRead; false when it is not this user's own.
bool ReadAll(const QString& path, QByteArray& content);
// Where a process logs when path is not its own: <name>-<pid>.<suffix> beside it.
QString PathBeside(const QString& path);
// The first line of that side file, naming the refused file and the one used instead.
QString RefusalLine(const QString& refused, const QString& used);
// The folder (links followed) is owned by this user and no one else may write it.
bool IsTrustedFolder(const QString& path);

} // namespace Common::Trust::OwnFile
