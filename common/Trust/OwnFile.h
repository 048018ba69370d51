#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

// Files a program writes or reads for itself in folders other users may write (the
// temporary folder, a program's folder open to all): nothing is reached through a link, a
// FIFO or a device is never waited on, and only a regular file of this user with one link
// is used: one written is made readable by that user alone, one read must be writable by
// that user alone. Every function answers -1 (or false) when that does not hold; nothing
// here logs.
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
// For reading a file that decides what the program does (an options file looked for in
// several folders): only in a folder of this user's own that no one else may write, then
// as OpenForRead. why, when given, says why not, naming the folder or the file ("its
// folder may be written by other users", "the file is a link").
int OpenForReadInOwnFolder(const QString& path, QString* why = nullptr);
// For reading a file the operator named (on the command line or in an option), its path
// taken as written and links followed: only a regular file, so a FIFO is never waited on,
// of this user's own that no one else may write, since a file others may write can change
// between the naming and the read. why, when given, says why not ("the file belongs to
// another user").
int OpenNamedForRead(const QString& path, QString* why = nullptr);
// A file that steers the program, opened by one of the functions above, read whole: false,
// with why, when a read fails or it is larger than maxBytes.
bool ReadSteeringFile(int fd, qint64 maxBytes, QByteArray& content, QString* why = nullptr);
// A named file (OpenNamedForRead) read whole as ReadSteeringFile reads it, for callers that
// keep to standard types: false, with why, when it is refused or cannot be read.
bool ReadNamedFile(const std::string& path, std::int64_t maxBytes, std::string& content, std::string& why);
// Reads fd to its end or one byte past maxBytes, whichever comes first, and closes it;
// false when a read fails. A content longer than maxBytes tells the file is too large.
bool ReadBounded(int fd, qint64 maxBytes, QByteArray& content);
// A new file, 0600; fails when anything of that name is there already.
int CreateExclusive(const QString& path);
// The whole file, read through OpenForRead; false when it is not this user's own.
bool ReadAll(const QString& path, QByteArray& content);
// Writes all of bytes, again after an interruption; false when a write fails.
bool WriteAll(int fd, const QByteArray& bytes);

// The first line of a side file, naming the refused file and the one used instead.
QString RefusalLine(const QString& refused, const QString& used);

struct Opened {
    int fd = -1;
    QString path; // path itself or the file beside it; empty when neither opened
    // Empty when path itself opened; else the side file's first line, or why no file
    // could be opened at all.
    QString note;
};
// A new file beside path, <name>-<six random characters>.<suffix>, 0600: made where no
// name was, so no one can have planted it ahead. note holds why, when none could be made.
Opened CreateBeside(const QString& path);
// Opens path for writing in mode or, when another writer holds it or it is refused, a new
// file beside it (CreateBeside), whose first line then says why.
Opened OpenOrBeside(const QString& path, Mode mode);

// The folder (links followed) is owned by this user and no one else may write it; why,
// when given, says why not.
bool IsTrustedFolder(const QString& path, QString* why = nullptr);

} // namespace Common::Trust::OwnFile
