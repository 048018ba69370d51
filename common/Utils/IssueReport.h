#pragma once

#include <string>

// The issue report: a ZIP bundle of logs and system information for support.
namespace Common::Utils::System {

// Packs every regular file under the folder (except ".DS_Store") into a new archive
// at archivePath, replacing any file there; entry names are relative to the folder,
// with "/" between folder names. False when the archive cannot be opened or written.
// Errors of the folder walk leave as std::filesystem::filesystem_error.
bool ZipDirectory(const std::string& directoryPath, const std::string& archivePath);

// Builds "<uuid>_ir.zip" in the temporary folder from the hardware inventory, the
// options file this run read (secret values and the accounts of addresses redacted; none
// when it read none), this process's log (debug.txt, or the file beside it
// that its appender opened instead) and the system report. Its path,
// or empty when it could not be made. The bundle is put together in a folder of this
// user's alone, removed in every case, and the archive is readable by this user alone.
// The options file and the log are taken only when each is this user's own regular file,
// not reached through a link; one that is not is left out and named, with why, in
// left_out.txt.
std::string CreateIssueReport();

// Options-file text with the value of every secret option line, and the account part of
// every address, replaced by "<REDACTED>"; all else, comments and line ends, stays as it was.
std::string RedactSecretOptions(const std::string& optionsText);

} // namespace Common::Utils::System
