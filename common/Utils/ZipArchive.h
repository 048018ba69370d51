#pragma once

#include <QLoggingCategory>

#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcUtilsZip)

struct zip;
struct zip_source;

namespace Common::Utils {

// A ZIP archive being written, over libzip. Entries are collected and the archive is
// written only by Close; an archive that is never closed leaves nothing behind. Paths
// are UTF-8, in Windows or native form.
class ZipArchive {
public:
    explicit ZipArchive(std::string path);
    // Discards an archive that is still open.
    ~ZipArchive();

    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Starts a new archive, replacing any file of that name once it is written. False
    // with ErrorCode() set when libzip refuses the path.
    bool OpenNew();
    bool IsOpen() const { return m_archive != nullptr; }

    // The file is read when the archive is written; false when it cannot be queued
    // (archive not open, bad entry name, unreadable file).
    bool AddFile(const std::string& entryName, const std::string& sourcePath);
    bool AddData(const std::string& entryName, const std::string& data);

    // Writes the archive and closes it, written or not. 0 when written, else the libzip
    // error code (ZIP_ER_*); ZIP_ER_INVAL when the archive was not open. An archive
    // without entries is written as an empty ZIP file.
    int Close();

    // The last failure's libzip code (0 for none) and its text.
    int ErrorCode() const { return m_errorCode; }
    std::string ErrorText() const;
    const std::string& Path() const { return m_path; }

private:
    bool Add(const std::string& entryName, struct zip_source* source);
    void TakeArchiveError();
    int WriteEmptyArchive();

    std::string m_path;
    struct zip* m_archive = nullptr;
    int m_errorCode = 0;
    int m_systemError = 0;
    int m_entries = 0;
};

} // namespace Common::Utils
