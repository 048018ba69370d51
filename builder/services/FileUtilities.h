#pragma once

#include "builder/ErrorStatus.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The file operations every build step shares. Paths may be Windows paths (X:\..., UNC,
// their \\?\ long forms), reached through the stand-in's path map, or native paths. Each
// failure is logged before its status is returned; nothing is thrown.

// The \\?\ form of a path for the Windows file calls: a Windows path made absolute with
// backslashes and "\\?\" or "\\?\UNC\" in front; empty and \\?\ paths unchanged. A
// native absolute path comes back unchanged (this computer has no path-length limit),
// and a relative one is made absolute against the current folder first.
QString toLongPath(const QString& path);

// Copies one file. An existing destination is left alone without overwrite and removed
// first with it; the same file as destination is refused (15) rather than lost.
ErrorStatus fileCopy(const QString& source, const QString& destination, bool overwrite, bool createFolder);
// Copies the files matching the filters (every file when empty) of a tree, overwriting;
// hidden entries are skipped and folders are made only for files that need them.
ErrorStatus directoryCopy(const QString& source, const QString& destination, const QStringList& nameFilters);
// Copies one file's data with backup semantics, the backup and restore privileges enabled
// for the rest of the process, in 256 KiB blocks.
ErrorStatus fileCopyPrivileged(const QString& source, const QString& destination, bool overwrite);
// A file the operator named that steers what a build makes, read whole as every such file
// is: the user's own that no one else may write, never a FIFO, at most maxBytes. 11 when it
// does not exist, 14 with the path and the reason when it is refused or cannot be read.
ErrorStatus readNamedFile(const QString& path, qint64 maxBytes, QByteArray& content);
// Writes the bytes as the whole file, replacing one that is there only once all are written.
// 9 when a missing folder cannot be made, 15 when the file cannot be written.
ErrorStatus fileWrite(const QByteArray& bytes, const QString& destination, bool createFolder);
// Removes a file, clearing its read-only attribute first; a missing path is success.
ErrorStatus fileRemove(const QString& path);
// Makes the folder (relative to base, or absolute) with its missing ancestors.
ErrorStatus createDirectory(const QString& base, const QString& folder);
// Clears the mask's attribute bits, keeping the others; a system error (45) on failure.
ErrorStatus clearFileAttributes(const QString& path, quint32 mask);
// A new folder named by a braced random UUID in the temporary folder, made by this call and
// open to this user alone; its absolute path.
QString makeWorkingFolder();
// Whether a file in the folder (and its subfolders when recursive) is larger than limit
// bytes; hidden entries are not looked at.
bool containsLargeFile(const QString& folder, quint64 limit, bool recursive);
// The whole file as UTF-8; empty when it cannot be opened.
QString readTextFile(const QString& path);

// The native path of a Windows or native path, as every function above opens it.
QString nativeFilePath(const QString& path);
