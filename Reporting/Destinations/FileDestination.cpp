#include "Reporting/Destinations/FileDestination.h"

#include "common/Utils/File.h"
#include "common/Utils/FileSystem.h"
#include "winapi/machine/PathMap.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFileDestination, "reporting.destination.file")

namespace fs = std::filesystem;
namespace FileSystem = Common::Utils::FileSystem;

namespace Reporting::Destinations {

namespace {

// A failure of one file, with the description its entry ends with.
struct FileFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Backslashed(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\')).toStdString();
}

fs::path Native(const std::string& path)
{
    return fs::path(winapi::PathMap::NativePath(QString::fromStdString(path)).toStdString());
}

// A new file beside the target under a name nothing held, created here with the mode given
// (less the umask). The name is not foretold: in a folder others share, a name planted
// before the save only makes the next one be tried.
int CreateTemporaryBeside(const fs::path& target, mode_t mode, fs::path& temporary)
{
    static std::atomic<unsigned> counter { 0 };
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name(".");
        name.append(target.filename().string()).append(1, '.').append(std::to_string(::getpid()));
        name.append(1, '-').append(std::to_string(++counter)).append(1, '-');
        name.append(QByteArray::number(QRandomGenerator::system()->generate(), 16).toStdString()).append(".part");
        temporary = target.parent_path() / name;
        int fd = -1;
        do
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes the bytes unbuffered to a temporary name beside the target, so a full or
// read-only file system answers on the spot with its own error text, then renames it
// onto the target: the target's name holds either a whole file or what it held before.
// A partial temporary file is removed.
void WriteWhole(const fs::path& path, const std::string& content, mode_t mode)
{
    fs::path temporary;
    const int fd = CreateTemporaryBeside(path, mode, temporary);
    if (fd < 0)
        throw FileFailure(std::strerror(errno));
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw FileFailure(file.errorString().toStdString());
    }
    const auto fail = [&temporary](const std::string& error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw FileFailure(error);
    };
    // A nearly full target takes part of a write and refuses the rest with its error.
    qint64 written = 0;
    while (written < qint64(content.size())) {
        const qint64 step = file.write(content.data() + written, qint64(content.size()) - written);
        if (step <= 0)
            break;
        written += step;
    }
    bool complete = written == qint64(content.size()) && file.flush();
    QString error = file.errorString();
    // On a share or a stick the bytes may still be on their way; a target that goes away
    // now must not leave a short file under the final name.
    if (complete && ::fsync(file.handle()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        complete = false;
        error = QString::fromLocal8Bit(std::strerror(errno));
    }
    file.close();
    if (!complete || file.error() != QFileDevice::NoError)
        fail(error.toStdString());
    std::error_code renamed;
    fs::rename(temporary, path, renamed);
    if (renamed)
        fail(renamed.message());
}

} // namespace

FileDestination::FileDestination(const QString& directory)
    : directory(directory)
{
}

bool FileDestination::ValidateSavedFile(const std::string& path, std::uint64_t expectedSize) const
{
    const fs::path native = Native(path);
    const QString shown = QString::fromStdString(path);
    if (!fs::exists(native)) {
        qCWarning(lcFileDestination).noquote() << "File" << shown << "wasn't written to its destination!";
        return false;
    }
    if (fs::is_empty(native)) {
        qCWarning(lcFileDestination).noquote()
            << "File" << shown << "was created at its destination but was removed because it was found to be empty.";
        fs::remove(native);
        return false;
    }
    if (fs::file_size(native) < expectedSize) {
        qCWarning(lcFileDestination).noquote()
            << "File" << shown
            << "was written to its destination but was removed because its contents were incomplete.";
        fs::remove(native);
        return false;
    }
    return true;
}

Common::DataStructs::StatusMessageList FileDestination::Save(const Common::DataStructs::Report& report,
                                                             const QList<FileInfo>& files)
{
    const QString uuid = QString::fromStdString(report.Uuid);
    Common::DataStructs::StatusMessageList result;
    const std::string folder = directory.isEmpty() ? FileSystem::GetTempDirectory() : directory.toStdString();
    // The temporary folder is every local user's: a report there (serials, inventory,
    // custom fields) is for this user alone. A folder the operator named keeps its umask.
    const mode_t mode = directory.isEmpty() ? 0600 : 0666;
    // The folder's own failure is each file's: on a read-only stick "Read-only file
    // system", not the missing folder that the write would find afterwards.
    std::error_code folderError;
    if (Native(folder).empty()) {
        // A drive letter that names nothing (a stick without a volume): no file may be
        // written anywhere in its stead.
        folderError = std::make_error_code(std::errc::no_such_device);
    } else if (!fs::is_directory(Native(folder), folderError)) {
        folderError.clear();
        fs::create_directories(Native(folder), folderError);
    }
    if (files.isEmpty()) {
        const std::string text = tr("No file formats have been selected to be saved!").toStdString();
        qCInfo(lcFileDestination).noquote() << "Report:" << uuid << "failed to save." << QString::fromStdString(text);
        return { { false, text } };
    }
    // Normalised without a trailing separator, as a file's parent folder is.
    const fs::path nativeFolder = (Native(folder) / "name").lexically_normal().parent_path();
    bool all = true;
    for (const FileInfo& file : files) {
        const QString ownName = file.fileName + QLatin1Char('.') + file.extension;
        Common::DataStructs::StatusMessage entry;
        try {
            if (!file.filePath.isEmpty() && fs::is_empty(Native(file.filePath.toStdString())))
                throw FileFailure(tr("File has no contents!").toStdString());
            if (folderError)
                throw FileFailure(folderError.message());
            std::string destination = Backslashed(QString::fromStdString(folder) + QLatin1Char('\\') + ownName);
            // Whatever the name holds, the file lies directly in the folder.
            if (Native(destination).lexically_normal().parent_path() != nativeFolder)
                throw FileFailure(tr("the file name leaves the destination folder").toStdString());
            if (FileSystem::Exists(destination) && !file.overwrite) {
                const std::string base = destination.substr(0, destination.rfind('.'));
                destination = FileSystem::GetUniqueFilePath(base, file.extension.toStdString());
            }
            const fs::path target = Native(destination);
            std::uint64_t expected = 0;
            if (!file.content.empty()) {
                expected = file.content.size();
                WriteWhole(target, file.content, mode);
            } else {
                // Copied through our own write, so a full target answers with its own error
                // text (the library's copy reports a short copy as an I/O error).
                const fs::path prepared = Native(file.filePath.toStdString());
                expected = fs::file_size(prepared);
                QFile source(QString::fromStdString(prepared.string()));
                if (!source.open(QIODevice::ReadOnly))
                    throw FileFailure(source.errorString().toStdString());
                const QByteArray bytes = source.readAll();
                if (source.error() != QFileDevice::NoError)
                    throw FileFailure(source.errorString().toStdString());
                WriteWhole(target, bytes.toStdString(), mode);
            }
            if (!ValidateSavedFile(destination, expected))
                throw FileFailure(tr("File wasn't properly saved to its destination").toStdString());
            entry = { true, target.filename().string() };
        } catch (const fs::filesystem_error& error) {
            entry = { false,
                      tr("Error saving report to file: %1 : ").arg(ownName).toStdString() + error.code().message() };
        } catch (const FileFailure& error) {
            entry = { false, tr("Error saving report to file: %1 : ").arg(ownName).toStdString() + error.what() };
        } catch (const std::system_error& error) {
            entry = { false,
                      tr("Error saving report to file: %1 : ").arg(ownName).toStdString() + error.code().message() };
        }
        if (!entry.Success) {
            all = false;
            qCInfo(lcFileDestination).noquote() << "Report:" << uuid << QString::fromStdString(entry.Message);
        }
        result.push_back(entry);
    }
    qCInfo(lcFileDestination).noquote() << "Report:" << uuid
                                        << (all ? "successfully saved all files" : "failed to save all files");
    return result;
}

Common::DataStructs::StatusMessage FileDestination::Test()
{
    const std::string path = Backslashed(directory + QStringLiteral("\\qjv_test_file.tmp"));
    Common::DataStructs::StatusMessage answer {
        false, tr("Testing destination: %1").arg(QString::fromStdString(path)).toStdString()
    };
    if (FileSystem::Exists(path) && !FileSystem::Remove(path))
        return answer;
    if (Common::Utils::File::TryWriteFile(path, "quillmere-test-write")) {
        FileSystem::Remove(path);
        answer.Success = true;
    }
    return answer;
}

} // namespace Reporting::Destinations
