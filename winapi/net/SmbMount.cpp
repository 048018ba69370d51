#include "winapi/net/SmbMount.h"

#include "winapi/net/NetLogging.h"
#include "winapi/net/WinNetWk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace winapi::net {

namespace {

constexpr int PollIntervalMs = 20;
constexpr int StopTimeoutMs = 10000;

using Clock = std::chrono::steady_clock;

// A value in smbnetfs's configuration syntax: double quotes, with backslash escapes.
QByteArray Quoted(const std::string& value)
{
    QByteArray quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

bool WritePrivate(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Before the content, so the password is never readable by others.
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return false;
    return file.write(content) == content.size();
}

// Runs a program with the given arguments (no shell) and returns its exit code, or -1.
int RunQuietly(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

SmbMount::SmbMount(QString folder)
    : m_folder(std::move(folder))
{
}

SmbMount::~SmbMount()
{
    if (m_pid > 0 || IsMounted())
        Stop(true);
}

QString SmbMount::MountFolder() const
{
    return QDir(m_folder).filePath(QStringLiteral("mnt"));
}

QString SmbMount::ShareRoot() const
{
    return m_shareRoot;
}

bool SmbMount::IsMounted() const
{
    struct stat mount {};
    struct stat parent {};
    const QByteArray path = QFile::encodeName(MountFolder());
    const QByteArray parentPath = QFile::encodeName(m_folder);
    if (::stat(path.constData(), &mount) != 0) {
        // A mount whose process died answers "transport endpoint is not connected".
        return errno == ENOTCONN;
    }
    return ::stat(parentPath.constData(), &parent) == 0 && mount.st_dev != parent.st_dev;
}

bool SmbMount::WritePrivateFiles(const RemoteName& remote, const SmbCredentials& credentials) const
{
    const QString home = QDir(m_folder).filePath(QStringLiteral("home"));
    const QString config = QDir(home).filePath(QStringLiteral(".smb"));
    if (!QDir().mkpath(config))
        return false;
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString& folder : { m_folder, home, config })
        if (!QFile::setPermissions(folder, ownerOnly))
            return false;

    // libsmbclient inside smbnetfs reads this instead of the host's client settings.
    if (!WritePrivate(QDir(config).filePath(QStringLiteral("smb.conf")), "[global]\n"))
        return false;
    QByteArray settings = "smb_query_browsers \"false\"\nuse_libsecret \"false\"\n";
    if (!credentials.user.empty()) {
        std::string user = credentials.user;
        if (!credentials.domain.empty())
            user = credentials.domain + '/' + user;
        const std::string resource = (remote.server + QLatin1Char('/') + remote.share).toStdString();
        settings += "auth " + Quoted(resource) + ' ' + Quoted(user) + ' ' + Quoted(credentials.password) + '\n';
    }
    return WritePrivate(QDir(config).filePath(QStringLiteral("smbnetfs.conf")), settings);
}

void SmbMount::RemovePrivateFiles() const
{
    // The mount folder is a sibling of home/, so removing home/ (settings, password and
    // whatever caches smbnetfs left) never reaches into the share.
    QDir(QDir(m_folder).filePath(QStringLiteral("home"))).removeRecursively();
    QFile::remove(QDir(m_folder).filePath(QStringLiteral("smbnetfs.log")));
    if (!IsMounted())
        QDir().rmdir(MountFolder());
    QDir().rmdir(m_folder);
}

DWORD SmbMount::Start(const RemoteName& remote, const SmbCredentials& credentials, int timeoutMs)
{
    if (m_pid > 0)
        return ERROR_ALREADY_ASSIGNED;
    if (!QDir().mkpath(MountFolder()) || !WritePrivateFiles(remote, credentials)) {
        qCWarning(lcWinapiNet) << "Cannot prepare the mount folder" << m_folder;
        RemovePrivateFiles();
        return ERROR_NO_NET_OR_BAD_PATH;
    }
    m_shareRoot = QDir(MountFolder()).filePath(remote.server + QLatin1Char('/') + remote.share);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "HOME=", 5) != 0)
            environment.emplace_back(*entry);
    environment.push_back("HOME=" + QFile::encodeName(QDir(m_folder).filePath(QStringLiteral("home"))).toStdString());
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string mountFolder = QFile::encodeName(MountFolder()).toStdString();
    const std::string log = QFile::encodeName(QDir(m_folder).filePath(QStringLiteral("smbnetfs.log"))).toStdString();
    std::vector<std::string> arguments { "smbnetfs", mountFolder, "-f" };
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        qCWarning(lcWinapiNet) << "Cannot start smbnetfs:" << std::strerror(spawned);
        RemovePrivateFiles();
        return ERROR_NO_NET_OR_BAD_PATH;
    }

    QString target = m_shareRoot;
    for (const QString& folder : remote.folders)
        target += QLatin1Char('/') + folder;
    const QByteArray targetPath = QFile::encodeName(target);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        struct stat entry {};
        if (IsMounted() && ::stat(targetPath.constData(), &entry) == 0 && S_ISDIR(entry.st_mode))
            return ERROR_SUCCESS;
        std::this_thread::sleep_for(std::chrono::milliseconds(PollIntervalMs));
    }
    qCWarning(lcWinapiNet) << "The share" << remote.ToString() << "did not come up on" << MountFolder();
    Stop(true);
    return ERROR_NO_NET_OR_BAD_PATH;
}

bool SmbMount::WaitForExit(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_pid > 0) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid || (done < 0 && errno == ECHILD)) {
            m_pid = -1;
            return true;
        }
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(PollIntervalMs));
    }
    return true;
}

DWORD SmbMount::Stop(bool force)
{
    const std::string mountFolder = QFile::encodeName(MountFolder()).toStdString();
    if (IsMounted()) {
        if (RunQuietly({ "fusermount3", "-u", "-q", mountFolder }) != 0) {
            if (!force)
                return ERROR_OPEN_FILES;
            // Forced: the mount is detached at once and open files lose their share.
            RunQuietly({ "fusermount3", "-u", "-z", "-q", mountFolder });
            if (m_pid > 0)
                ::kill(m_pid, SIGTERM);
        }
    }
    if (m_pid > 0 && !WaitForExit(StopTimeoutMs)) {
        ::kill(m_pid, SIGKILL);
        WaitForExit(StopTimeoutMs);
    }
    RemovePrivateFiles();
    return ERROR_SUCCESS;
}

} // namespace winapi::net
