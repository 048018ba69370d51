#include "common/Utils/ZipArchive.h"

#include "winapi/machine/PathMap.h"

#include <QString>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

Q_LOGGING_CATEGORY(lcUtilsZip, "utils.zip")

namespace Common::Utils {

namespace {

std::string HostPath(const std::string& path)
{
    return winapi::PathMap::NativePath(QString::fromUtf8(path.data(), qsizetype(path.size()))).toStdString();
}

} // namespace

ZipArchive::ZipArchive(std::string path)
    : m_path(std::move(path))
{
}

ZipArchive::~ZipArchive()
{
    if (m_archive)
        zip_discard(m_archive);
}

bool ZipArchive::OpenNew()
{
    if (m_archive) {
        zip_discard(m_archive);
        m_archive = nullptr;
    }
    m_errorCode = 0;
    m_systemError = 0;
    const std::string host = HostPath(m_path);
    if (host.empty()) {
        m_errorCode = ZIP_ER_NOENT;
        return false;
    }
    int error = 0;
    m_entries = 0;
    m_archive = zip_open(host.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!m_archive) {
        m_errorCode = error;
        return false;
    }
    return true;
}

bool ZipArchive::AddFile(const std::string& entryName, const std::string& sourcePath)
{
    if (!m_archive) {
        m_errorCode = ZIP_ER_INVAL;
        return false;
    }
    const std::string host = HostPath(sourcePath);
    // libzip opens the file only when the archive is written; a missing one is refused now.
    std::error_code error;
    if (host.empty() || !std::filesystem::is_regular_file(host, error)) {
        m_errorCode = ZIP_ER_NOENT;
        m_systemError = 0;
        return false;
    }
    zip_source_t* source = zip_source_file(m_archive, host.c_str(), 0, -1);
    if (!source) {
        TakeArchiveError();
        return false;
    }
    return Add(entryName, source);
}

bool ZipArchive::AddData(const std::string& entryName, const std::string& data)
{
    if (!m_archive) {
        m_errorCode = ZIP_ER_INVAL;
        return false;
    }
    // libzip reads the bytes only when the archive is written, so it gets its own copy.
    void* copy = data.empty() ? nullptr : std::malloc(data.size());
    if (!data.empty() && !copy) {
        m_errorCode = ZIP_ER_MEMORY;
        return false;
    }
    if (copy)
        std::memcpy(copy, data.data(), data.size());
    zip_source_t* source = zip_source_buffer(m_archive, copy, data.size(), 1);
    if (!source) {
        std::free(copy);
        TakeArchiveError();
        return false;
    }
    return Add(entryName, source);
}

bool ZipArchive::Add(const std::string& entryName, zip_source_t* source)
{
    if (entryName.empty() || entryName.find('\0') != std::string::npos) {
        zip_source_free(source);
        m_errorCode = ZIP_ER_INVAL;
        return false;
    }
    // Entry names separate their folders with '/' alone, as every unzip reads them; a
    // Windows path's backslash would become a part of a flat file's name.
    std::string name = entryName;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (zip_file_add(m_archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        TakeArchiveError();
        return false;
    }
    ++m_entries;
    return true;
}

int ZipArchive::Close()
{
    if (!m_archive) {
        m_errorCode = ZIP_ER_INVAL;
        return m_errorCode;
    }
    if (m_entries == 0) {
        // libzip writes no file for an archive without entries (and deletes the old one),
        // which would leave the caller with a success and nothing on disk.
        zip_discard(m_archive);
        m_archive = nullptr;
        return WriteEmptyArchive();
    }
    if (zip_close(m_archive) == 0) {
        m_archive = nullptr;
        m_errorCode = 0;
        m_systemError = 0;
        return 0;
    }
    TakeArchiveError();
    // A failed close leaves the archive open; nothing of it is kept.
    zip_discard(m_archive);
    m_archive = nullptr;
    return m_errorCode;
}

int ZipArchive::WriteEmptyArchive()
{
    // Only the end-of-central-directory record: signature, then 18 zero bytes.
    static constexpr char record[22] = { 'P', 'K', 5, 6 };
    std::ofstream file(HostPath(m_path), std::ios::binary | std::ios::trunc);
    file.write(record, sizeof record);
    file.close();
    m_systemError = 0;
    m_errorCode = file ? 0 : ZIP_ER_WRITE;
    return m_errorCode;
}

std::string ZipArchive::ErrorText() const
{
    zip_error_t error;
    zip_error_init(&error);
    zip_error_set(&error, m_errorCode, m_systemError);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

void ZipArchive::TakeArchiveError()
{
    zip_error_t* error = zip_get_error(m_archive);
    m_errorCode = zip_error_code_zip(error);
    m_systemError = zip_error_code_system(error);
    if (m_errorCode == 0)
        m_errorCode = ZIP_ER_INTERNAL;
}

} // namespace Common::Utils
