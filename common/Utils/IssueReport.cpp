#include "common/Utils/IssueReport.h"

#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Options/OptionVocabulary.h"
#include "common/Platform/Windows/SystemReport.h"
#include "common/Trust/OptionsRedaction.h"
#include "common/Trust/OwnFile.h"
#include "common/Utils/File.h"
#include "common/Utils/FileSystem.h"
#include "common/Utils/Logging/FileAppender.h"
#include "common/Utils/Logging/Logging.h"
#include "common/Utils/String.h"
#include "common/Utils/System.h"
#include "common/Utils/Uuid.h"
#include "common/Utils/ZipArchive.h"

#include "winapi/machine/PathMap.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace Common::Utils::System {

namespace {

namespace fs = std::filesystem;

constexpr const char* optionsFileName = "qjv-options.cfg";
constexpr const char* legacyOptionsFileName = "qx-options.cfg";
constexpr const char* logFileName = "debug.txt";
constexpr const char* hardwareFileName = "hardware_info.txt";
constexpr const char* archiveSuffix = "_ir.zip";
// Names the members that were left out, and why.
constexpr const char* leftOutFileName = "left_out.txt";
constexpr const char* membersFolderName = "members";

QByteArray Text(const std::string& value)
{
    return QByteArray::fromStdString(value);
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

// The reader takes a unique beginning of a name for the whole name, so a line that
// begins a secret's name may carry that secret.
bool NamesSecret(const std::string& name)
{
    if (name.empty())
        return false;
    if (Options::IsSecretOption(name))
        return true;
    if (SharedOptionVocabulary()->KindOf(name))
        return false;
    return std::any_of(Options::SecretOptionNames.begin(), Options::SecretOptionNames.end(),
                       [&name](const std::string& secret) {
                           return String::StartsWith(secret, name);
                       });
}

// A member's bytes, read only when path is this program's own file: no link followed, a
// regular file of this user. Otherwise false, the member named in leftOut with why.
bool ReadOwnFile(const std::string& path, const QString& member, QByteArray& content, QStringList& leftOut)
{
    const QString native = winapi::PathMap::NativePath(QString::fromStdString(path));
    QString why;
    const int fd = Trust::OwnFile::OpenForRead(native, &why);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        leftOut << QStringLiteral("%1: %2 %3, so it is left out")
                       .arg(member, native, why.isEmpty() ? QStringLiteral("cannot be read") : why);
        qCWarning(lcUtilsSystem).noquote() << "Issue report:" << leftOut.last();
        return false;
    }
    content = file.readAll();
    return true;
}

// The options file this run read, wherever it lies and whatever its name: none when it read
// none. A file named otherwise than the options file is copied under the options file's name,
// never under another member's.
void CopyRedactedOptions(const std::string& folder, QStringList& leftOut)
{
    const std::string path = Options::Global().GetConfigFilePath();
    if (path.empty() || !FileSystem::Exists(path))
        return;
    const std::string fileName
        = fs::path(winapi::PathMap::NativePath(QString::fromStdString(path)).toStdString()).filename().string();
    const std::string name = fileName == legacyOptionsFileName ? legacyOptionsFileName : optionsFileName;
    QByteArray content;
    if (ReadOwnFile(path, QString::fromStdString(name), content, leftOut))
        File::TryWriteFile(Join(folder, name), RedactSecretOptions(content.toStdString()));
}

} // namespace

std::string RedactSecretOptions(const std::string& optionsText)
{
    return Trust::RedactOptionsText(optionsText, NamesSecret);
}

bool ZipDirectory(const std::string& directoryPath, const std::string& archivePath)
{
    ZipArchive archive(archivePath);
    if (!archive.OpenNew())
        return false;
    const fs::path root(winapi::PathMap::NativePath(QString::fromStdString(directoryPath)).toStdString());
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().filename() == ".DS_Store")
            continue;
        const std::string name = entry.path().lexically_relative(root).generic_string();
        if (!archive.AddFile(name, entry.path().string()))
            qCWarning(lcUtilsSystem).noquote() << "Cannot add" << Text(entry.path().string()) << "to"
                                               << Text(archivePath) << Text(archive.ErrorText());
    }
    const int error = archive.Close();
    if (error != 0) {
        qCWarning(lcUtilsSystem).noquote()
            << "Failed to create zip archive" << Text(archivePath) << "with error" << error;
        return false;
    }
    return true;
}

std::string CreateIssueReport()
{
    Logging::FlushAppenders();
    const std::string id = Uuid::Create();
    const std::string temp = FileSystem::GetTempDirectory();
    // The copies of logs and options, and the archive until it is whole, lie in a folder
    // of this user's alone, made here: the temporary folder is open to others.
    const std::string base = Join(temp, id);
    const QString nativeBase = winapi::PathMap::NativePath(QString::fromStdString(base));
    if (nativeBase.isEmpty() || !QDir().mkdir(nativeBase, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    const std::string folder = Join(base, membersFolderName);
    if (!FileSystem::CreateDirectories(folder)) {
        FileSystem::RemoveAll(base);
        return {};
    }

    File::TryWriteFile(Join(folder, hardwareFileName),
                       Common::Hardware::HardwareInfo::Instance().GetHardware().ToJson());
    QStringList leftOut;
    CopyRedactedOptions(folder, leftOut);
    // This process's own log, which lies beside the shared name when another instance held
    // that name at its start or it was refused.
    std::string log = FileAppender::ProcessLog().toStdString();
    if (log.empty())
        log = Join(temp, logFileName);
    QByteArray logBytes;
    if (FileSystem::Exists(log) && ReadOwnFile(log, QString::fromLatin1(logFileName), logBytes, leftOut))
        File::TryWriteFile(Join(folder, logFileName), logBytes.toStdString());
    logBytes.clear();
    if (!leftOut.isEmpty())
        File::TryWriteFile(Join(folder, leftOutFileName), leftOut.join(QLatin1Char('\n')).toStdString() + "\n");
    try {
        Common::Platform::CollectSystemReport(folder);
    } catch (const fs::filesystem_error& error) {
        // The RAID dumps are missing then; the rest of the bundle is still worth sending.
        qCWarning(lcUtilsSystem).noquote() << "System report incomplete:" << error.what();
    }

    const std::string archivePath = Join(temp, id + archiveSuffix);
    const std::string sealing = Join(base, id + archiveSuffix);
    bool packed = false;
    try {
        packed = ZipDirectory(folder, sealing);
    } catch (const fs::filesystem_error& error) {
        qCWarning(lcUtilsSystem).noquote() << "Failed to create zip archive" << Text(archivePath) << error.what();
    }
    // Only this user reads the archive, from the moment it carries its name.
    if (packed) {
        const QByteArray from = QFile::encodeName(winapi::PathMap::NativePath(QString::fromStdString(sealing)));
        const QByteArray to = QFile::encodeName(winapi::PathMap::NativePath(QString::fromStdString(archivePath)));
        packed = ::chmod(from.constData(), 0600) == 0 && std::rename(from.constData(), to.constData()) == 0;
        if (!packed)
            qCWarning(lcUtilsSystem).noquote() << "Failed to create zip archive" << Text(archivePath);
    }
    // The folder holds copies of the logs and the options: it never stays behind.
    FileSystem::RemoveAll(base);
    return packed ? archivePath : std::string();
}

} // namespace Common::Utils::System
