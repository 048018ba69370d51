#include "SambaServer.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto StartDeadline = std::chrono::seconds(30);
constexpr auto StopDeadline = std::chrono::seconds(10);
constexpr auto PollInterval = std::chrono::milliseconds(20);
constexpr int SmbPort = 445;

bool privateNetwork = false;

struct Arguments {
    explicit Arguments(std::vector<std::string> list)
        : strings(std::move(list))
    {
        for (std::string& s : strings)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

// fork and exec without a shell; the child gets input on its standard input, its output
// goes to logPath, and it dies with the test process.
pid_t Launch(const Arguments& arguments, const std::string& logPath, int inputFd)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // smbd ends its whole process group when it stops; that must not be the test.
    ::setpgid(0, 0);
    const int in = inputFd >= 0 ? inputFd : ::open("/dev/null", O_RDONLY);
    const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execvp(arguments.pointers[0], arguments.pointers.data());
    ::_exit(127);
}

int Wait(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunWithInput(const Arguments& arguments, const std::string& logPath, const std::string& input)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    // The child's end must survive exec; dup2 in the child clears CLOEXEC on fd 0.
    const pid_t pid = Launch(arguments, logPath, pipeFds[0]);
    ::close(pipeFds[0]);
    if (pid < 0) {
        ::close(pipeFds[1]);
        return -1;
    }
    const ssize_t written = ::write(pipeFds[1], input.data(), input.size());
    ::close(pipeFds[1]);
    const int code = Wait(pid);
    return written == static_cast<ssize_t>(input.size()) ? code : -1;
}

bool Accepts(const char* address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(SmbPort);
    ::inet_pton(AF_INET, address, &target.sin_addr);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
    ::close(fd);
    return connected;
}

// 0 when 127.0.0.1:445 can be bound here, else the errno (EADDRINUSE, EACCES, ...).
int BindError()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(SmbPort);
    ::inet_pton(AF_INET, SambaServer::Address, &local.sin_addr);
    const int error = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

std::string UnixUser()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "root";
}

// The processes started with this configuration that smbd does not own: smbd starts its
// RPC helper (samba-dcerpcd) on demand as a daemon of its own session, whose workers
// (rpcd_*) share that session, and none of them ends with smbd.
std::vector<pid_t> HelpersOf(const std::string& config)
{
    std::vector<pid_t> found;
    const std::string option = "--configfile=" + config;
    QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || pid == ::getpid())
            continue;
        QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& argument : cmdline.readAll().split('\0')) {
            if (argument.toStdString() == option) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

// Signals the helper's whole process group when it leads one of its own (so that no
// worker is started again by a helper still alive), else the process alone.
void Signal(pid_t pid, int signal)
{
    const pid_t group = ::getpgid(pid);
    if (group > 0 && group == pid && group != ::getpgrp())
        ::kill(-group, signal);
    else
        ::kill(pid, signal);
}

void StopHelpers(const std::string& config)
{
    std::vector<pid_t> helpers = HelpersOf(config);
    for (const pid_t pid : helpers)
        Signal(pid, SIGTERM);
    const auto deadline = Clock::now() + StopDeadline;
    while (!(helpers = HelpersOf(config)).empty()) {
        if (Clock::now() >= deadline) {
            for (const pid_t pid : helpers)
                Signal(pid, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(PollInterval);
    }
}

} // namespace

SambaServer::SambaServer() = default;

SambaServer::~SambaServer()
{
    Stop();
}

QString SambaServer::SharePath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("share"));
}

QString SambaServer::ImagesPath() const
{
    return QDir(m_dir.path()).filePath(QLatin1String(ImagesShare));
}

QString SambaServer::GuestPath() const
{
    return QDir(m_dir.path()).filePath(QLatin1String(GuestShare));
}

QString SambaServer::FuseUnavailableReason()
{
    static const QString reason = [] {
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            return QStringLiteral("/dev/fuse is not usable here (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        for (const char* program : { "/usr/bin/smbnetfs", "/usr/bin/fusermount3" })
            if (::access(program, X_OK) != 0)
                return QStringLiteral("%1 is not installed").arg(QLatin1String(program));

        // Only a real mount tells (a container may lack the privilege to mount): smbnetfs
        // on an empty folder, with no share behind it, unmounted again at once.
        QTemporaryDir scratch;
        const QDir root(scratch.path());
        if (!root.mkpath(QStringLiteral("mnt")) || !root.mkpath(QStringLiteral("home/.smb")))
            return QStringLiteral("no temporary folder for a trial mount");
        QFile settings(root.filePath(QStringLiteral("home/.smb/smbnetfs.conf")));
        if (settings.open(QIODevice::WriteOnly))
            settings.write("smb_query_browsers \"false\"\nuse_libsecret \"false\"\n");
        settings.close();
        const std::string mount = QFile::encodeName(root.filePath(QStringLiteral("mnt"))).toStdString();
        const std::string log = QFile::encodeName(root.filePath(QStringLiteral("smbnetfs.log"))).toStdString();
        const std::string home = QFile::encodeName(root.filePath(QStringLiteral("home"))).toStdString();
        const Arguments arguments({ "env", "HOME=" + home, "smbnetfs", mount, "-f" });
        const pid_t pid = Launch(arguments, log, -1);
        if (pid < 0)
            return QStringLiteral("cannot start smbnetfs");
        struct stat parent {};
        ::stat(QFile::encodeName(scratch.path()).constData(), &parent);
        bool mounted = false;
        bool ended = false;
        const auto deadline = Clock::now() + StartDeadline;
        while (!mounted && !ended && Clock::now() < deadline) {
            struct stat folder {};
            int status = 0;
            mounted = ::stat(mount.c_str(), &folder) == 0 && folder.st_dev != parent.st_dev;
            ended = !mounted && ::waitpid(pid, &status, WNOHANG) == pid;
            if (!mounted && !ended)
                std::this_thread::sleep_for(PollInterval);
        }
        if (mounted)
            Wait(Launch(Arguments({ "fusermount3", "-u", mount }), log, -1));
        if (!ended) {
            ::kill(pid, SIGTERM);
            Wait(pid);
        }
        if (mounted)
            return QString();
        QFile output(QString::fromStdString(log));
        output.open(QIODevice::ReadOnly);
        return QStringLiteral("a FUSE mount cannot be made here: %1")
            .arg(QString::fromLocal8Bit(output.readAll()).trimmed());
    }();
    return reason;
}

bool SambaServer::InPrivateNetwork()
{
    return privateNetwork;
}

bool SambaServer::EnterPrivateNetwork(QString& error)
{
    // Once per process: every later server of this process shares the namespace.
    static int entered = -1;
    static QString reason;
    if (entered < 0) {
        entered = 0;
        const int unshareError = ::unshare(CLONE_NEWNET) == 0 ? 0 : errno;
        privateNetwork = unshareError == 0;
        if (unshareError == 0) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ifreq request {};
            std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
            if (fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
                request.ifr_flags |= IFF_UP | IFF_RUNNING;
                entered = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0 ? 1 : 0;
            }
            if (fd >= 0)
                ::close(fd);
            if (!entered)
                reason = QStringLiteral("loopback of the private network namespace did not come up: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)));
        } else if (const int bindError = BindError(); bindError == 0) {
            // No namespace allowed; the host's own loopback will do while 445 is free.
            entered = 1;
        } else {
            reason = QStringLiteral("no private network namespace (%1) and port 445 on 127.0.0.1 cannot be bound (%2)")
                         .arg(QString::fromLocal8Bit(std::strerror(unshareError)),
                              QString::fromLocal8Bit(std::strerror(bindError)));
        }
    }
    error = reason;
    return entered == 1;
}

bool SambaServer::WriteConfiguration()
{
    const QDir root(m_dir.path());
    for (const char* sub : { "private", "lock", "state", "cache", "pid", "ncalrpc", "log", "share", "restricted",
                             "readonly", ImagesShare, GuestShare })
        if (!root.mkpath(QString::fromLatin1(sub)))
            return false;
    QFile::setPermissions(SharePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString unixUser = QString::fromStdString(UnixUser());
    QFile map(root.filePath(QStringLiteral("usermap")));
    if (!map.open(QIODevice::WriteOnly))
        return false;
    map.write(QStringLiteral("%1 = %2\n").arg(unixUser, QLatin1String(User)).toUtf8());
    map.close();

    auto folder = [&](const char* name) {
        return root.filePath(QString::fromLatin1(name));
    };
    const QString config
        = QStringLiteral("[global]\n"
                         "  netbios name = %1\n"
                         "  workgroup = %1\n"
                         "  server role = standalone server\n"
                         "  interfaces = %2\n"
                         "  bind interfaces only = yes\n"
                         "  smb ports = 445\n"
                         "  disable netbios = yes\n"
                         "  private dir = %3\n"
                         "  lock directory = %4\n"
                         "  state directory = %5\n"
                         "  cache directory = %6\n"
                         "  pid directory = %7\n"
                         "  ncalrpc dir = %8\n"
                         "  log file = %9/log.%m\n"
                         "  passdb backend = tdbsam:%3/passdb.tdb\n"
                         "  username map = %10\n"
                         "  map to guest = never\n"
                         "  guest account = %22\n"
                         "  load printers = no\n"
                         "  printing = bsd\n"
                         "  printcap name = /dev/null\n"
                         "  disable spoolss = yes\n"
                         "[%11]\n"
                         "  path = %12\n"
                         "  read only = no\n"
                         "  valid users = %13\n"
                         "[%14]\n"
                         "  path = %15\n"
                         "  valid users = nobody-at-all\n"
                         "[%16]\n"
                         "  path = %17\n"
                         "  read only = yes\n"
                         "  valid users = %13\n"
                         "[%18]\n"
                         "  path = %19\n"
                         "  read only = no\n"
                         "  valid users = %13\n"
                         "[%20]\n"
                         "  path = %21\n"
                         "  read only = yes\n"
                         "  guest ok = yes\n")
              .arg(QLatin1String(Workgroup), QLatin1String(Address), folder("private"), folder("lock"), folder("state"),
                   folder("cache"), folder("pid"), folder("ncalrpc"), folder("log"))
              .arg(root.filePath(QStringLiteral("usermap")), QLatin1String(Share), SharePath(), unixUser,
                   QLatin1String(RestrictedShare), folder("restricted"), QLatin1String(ReadOnlyShare),
                   folder("readonly"))
              .arg(QLatin1String(ImagesShare), ImagesPath(), QLatin1String(GuestShare), GuestPath(), unixUser);
    QFile file(root.filePath(QStringLiteral("smb.conf")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(config.toUtf8()) > 0;
}

bool SambaServer::AddUser()
{
    // The password travels on standard input, never on the command line.
    const std::string config = QFile::encodeName(QDir(m_dir.path()).filePath(QStringLiteral("smb.conf"))).toStdString();
    const std::string log
        = QFile::encodeName(QDir(m_dir.path()).filePath(QStringLiteral("log/pdbedit.log"))).toStdString();
    const std::string password = Password;
    return RunWithInput(Arguments({ "pdbedit", "-s", config, "-a", "-t", "-u", UnixUser() }), log,
                        password + "\n" + password + "\n")
        == 0;
}

bool SambaServer::Start()
{
    if (m_pid > 0)
        return true;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!EnterPrivateNetwork(m_error))
        return false;
    if (Accepts(Address)) {
        m_error = QStringLiteral("something already serves SMB on 127.0.0.1:445");
        return false;
    }
    if (!WriteConfiguration() || !AddUser()) {
        m_error = QStringLiteral("cannot write the Samba configuration or add its user (see %1/log)").arg(m_dir.path());
        return false;
    }
    const std::string config = QFile::encodeName(QDir(m_dir.path()).filePath(QStringLiteral("smb.conf"))).toStdString();
    const std::string log
        = QFile::encodeName(QDir(m_dir.path()).filePath(QStringLiteral("log/smbd.out"))).toStdString();
    m_pid
        = Launch(Arguments({ "smbd", "--foreground", "--no-process-group", "--debuglevel=1", "-s", config }), log, -1);
    if (m_pid < 0) {
        m_error = QStringLiteral("cannot start smbd");
        return false;
    }
    const auto deadline = Clock::now() + StartDeadline;
    while (Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = QStringLiteral("smbd ended at start (see %1)").arg(QString::fromStdString(log));
            return false;
        }
        if (Accepts(Address))
            return true;
        std::this_thread::sleep_for(PollInterval);
    }
    Stop();
    m_error = QStringLiteral("smbd did not accept connections in time");
    return false;
}

void SambaServer::Stop()
{
    if (m_pid > 0) {
        ::kill(-m_pid, SIGTERM);
        const auto deadline = Clock::now() + StopDeadline;
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline) {
                ::kill(-m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(PollInterval);
        }
        m_pid = -1;
        // Its children (one per client) notice the parent is gone; wait until the port is free.
        const auto freed = Clock::now() + StopDeadline;
        while (Accepts(Address) && Clock::now() < freed)
            std::this_thread::sleep_for(PollInterval);
    }
    // Also after a start that failed once smbd had begun its helpers.
    if (m_dir.isValid())
        StopHelpers(QFile::encodeName(QDir(m_dir.path()).filePath(QStringLiteral("smb.conf"))).toStdString());
}

// libsmbclient keeps a talloc allocation for the life of the process (its stack-frame
// pool); it is not a leak of the code under test.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libtalloc.so\n";
}
