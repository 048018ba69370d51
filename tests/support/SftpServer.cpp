/*
 * Runs sshd as a child process, so that tests can upload over SFTP into a folder they can inspect.
 * Start checks the host, makes the chroot folder and the server's files, forks, and then polls the
 * port until a connection succeeds or the deadline passes. m_pid ties Start, Stop and the
 * destructor together; it is -1 while there is no child to signal. Configuration, keys and log lie
 * in m_config, which lives as long as the object, so Log still works after the server has stopped.
 */
#include "SftpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpSocket>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto StartDeadline = std::chrono::seconds(30);
constexpr auto PollInterval = std::chrono::milliseconds(20);
// sshd's privilege-separation folder, which it insists on.
constexpr char PrivilegeSeparationFolder[] = "/run/sshd";

// Searches these folders instead of PATH, since sbin is often missing from an ordinary PATH. The
// result is an absolute path, which sshd insists on because it executes itself again for
// connections.
QString SshdPath()
{
    return QStandardPaths::findExecutable(
        QStringLiteral("sshd"),
        { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin") });
}

// Folders that are root's alone on a usual system, where the server's chroot folder goes in a
// private folder of its own: sshd refuses a chroot below a folder anyone else may write to,
// as the temporary folder and a checkout there are.
const char* const ChrootBases[] = { "/run", "/var/lib", "/root" };

// The first folder from path up to "/" that sshd would refuse as part of a chroot.
QString UnsafeChrootComponent(const QString& path)
{
    // Walks upwards: /var/lib is followed by /var and then by /. A folder passes when it is root's
    // and neither group nor others may write to it, so mode 0755 passes while 0775 and 1777 do
    // not. A failing stat counts as a refusal too.
    QString current = QDir(path).absolutePath();
    for (;;) {
        struct stat status {};
        if (::stat(QFile::encodeName(current).constData(), &status) != 0 || status.st_uid != 0
            || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return current;
        // The root has no parent to go on to, so the walk must end here; the empty result means
        // that nothing was refused.
        if (current == QLatin1String("/"))
            return {};
        current = QFileInfo(current).absolutePath();
    }
}

// The first of the bases sshd would accept a chroot below, or empty.
QString ChrootBase()
{
    for (const char* base : ChrootBases) {
        if (UnsafeChrootComponent(QLatin1String(base)).isEmpty())
            return QLatin1String(base);
    }
    return {};
}

bool WriteFile(const QString& path, const QByteArray& content, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

// Gives empty bytes for a file that cannot be opened just as for an empty one; Start takes both as
// unreadable.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One attempt of up to a second, dropped at once. It shows that something listens on the port, not
// that a login works.
bool Accepts(const QString& address)
{
    QTcpSocket socket;
    socket.connectToHost(address, SftpServer::Port);
    const bool connected = socket.waitForConnected(1000);
    socket.abort();
    return connected;
}

} // namespace

SftpServer::SftpServer() = default;

SftpServer::~SftpServer()
{
    // This body runs before the members are destroyed, so sshd has ended by the time its folders
    // are removed.
    Stop();
}

QString SftpServer::UnavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("sshd chroots the SFTP account only when it runs as root; these tests run as uid %1")
            .arg(::geteuid());
    if (SshdPath().isEmpty())
        return QStringLiteral("sshd is not installed (openssh-server, scripts/setup.sh)");
    if (ChrootBase().isEmpty())
        return QStringLiteral("none of /run, /var/lib, /root is root's alone, and sshd refuses a chroot below "
                              "any other folder");
    return {};
}

QString SftpServer::Root() const
{
    return m_root ? m_root->path() : QString();
}

QString SftpServer::Log() const
{
    return QString::fromLocal8Bit(ReadFile(QDir(m_config.path()).filePath(QStringLiteral("sshd.log"))));
}

bool SftpServer::Start(const QString& address, const QString& hostKeyPath, const QString& authorizedKeyPath,
                       const QString& deniedRequests)
{
    // The assignment also drops the error of an earlier attempt.
    m_error = UnavailableReason();
    if (!m_error.isEmpty())
        return false;
    // A folder of the test's own (0700, root's) and in it the account's "/", which the
    // account may write to; every parent up to "/" is root's alone.
    m_private = std::make_unique<QTemporaryDir>(ChrootBase() + QStringLiteral("/quillmere-sftp-XXXXXX"));
    if (!m_private->isValid()) {
        m_error = QStringLiteral("no private folder for the server below %1: %2")
                      .arg(ChrootBase(), m_private->errorString());
        return false;
    }
    m_root = std::make_unique<QTemporaryDir>(m_private->filePath(QStringLiteral("root-XXXXXX")));
    if (!m_config.isValid() || !m_root->isValid()) {
        m_error = QStringLiteral("no folder for the server");
        return false;
    }
    // A folder that is already there will do, so EEXIST passes. Stop leaves the folder in place.
    if (::mkdir(PrivilegeSeparationFolder, 0755) != 0 && errno != EEXIST) {
        m_error = QStringLiteral("%1 cannot be made").arg(QLatin1String(PrivilegeSeparationFolder));
        return false;
    }
    const QDir config(m_config.path());
    const QString hostKey = config.filePath(QStringLiteral("host_key"));
    const QString authorized = config.filePath(QStringLiteral("authorized_keys"));
    const QString settings = config.filePath(QStringLiteral("sshd_config"));
    const QByteArray hostKeyText = ReadFile(hostKeyPath);
    const QByteArray publicKeyText = ReadFile(authorizedKeyPath);
    if (hostKeyText.isEmpty() || publicKeyText.isEmpty()) {
        m_error
            = QStringLiteral("the host key %1 or the public key %2 cannot be read").arg(hostKeyPath, authorizedKeyPath);
        return false;
    }
    // The single arg calls fill %1 and %2; the last one fills %3 to %6 in one go, so a percent
    // sign in a path is not taken for a placeholder. With deniedRequests "write" the forced
    // command reads "internal-sftp -P write". internal-sftp runs inside sshd, so the chroot folder
    // needs no programs or libraries in it.
    const QByteArray text = QStringLiteral("ListenAddress %1:%2\n"
                                           "HostKey %3\n"
                                           "AuthorizedKeysFile %4\n"
                                           "PidFile none\n"
                                           "StrictModes no\n"
                                           "UsePAM no\n"
                                           "UseDNS no\n"
                                           "PubkeyAuthentication yes\n"
                                           "PasswordAuthentication no\n"
                                           "KbdInteractiveAuthentication no\n"
                                           "PermitRootLogin prohibit-password\n"
                                           "AllowTcpForwarding no\n"
                                           "X11Forwarding no\n"
                                           "Subsystem sftp internal-sftp\n"
                                           "ForceCommand internal-sftp%6\n"
                                           "ChrootDirectory %5\n"
                                           "LogLevel VERBOSE\n")
                                .arg(address)
                                .arg(Port)
                                .arg(hostKey, authorized, m_root->path(),
                                     deniedRequests.isEmpty() ? QString() : QStringLiteral(" -P ") + deniedRequests)
                                .toUtf8();
    // sshd refuses a private host key that others can read, so it gets copies with owner-only
    // permissions, whatever mode the given files have.
    if (!WriteFile(hostKey, hostKeyText, QFile::ReadOwner | QFile::WriteOwner)
        || !WriteFile(authorized, publicKeyText, QFile::ReadOwner | QFile::WriteOwner)
        || !WriteFile(settings, text, QFile::ReadOwner | QFile::WriteOwner)) {
        m_error = QStringLiteral("the server's files cannot be written");
        return false;
    }

    // -D keeps sshd in the foreground, so m_pid is the server itself and not a parent that exits
    // at once. -e sends its log to standard error, which the child points at the log file.
    const std::vector<std::string> strings
        = { SshdPath().toStdString(), "-D", "-e", "-f", QFile::encodeName(settings).toStdString() };
    // These pointers lead into strings, which must stay unchanged until execv has run. execv finds
    // the end of the list by the null pointer.
    std::vector<char*> arguments;
    for (const std::string& s : strings)
        arguments.push_back(const_cast<char*>(s.c_str()));
    arguments.push_back(nullptr);
    const std::string log = QFile::encodeName(config.filePath(QStringLiteral("sshd.log"))).toStdString();
    m_pid = ::fork();
    // The child asks for SIGTERM at its parent's end before it becomes sshd, so that a crashed
    // test takes its server along. Exit code 127 marks a failed execv, which the polling loop then
    // finds as an ended child.
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int in = ::open("/dev/null", O_RDONLY);
        // Append mode keeps what an earlier Start on the same object has logged.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    if (m_pid < 0) {
        m_error = QStringLiteral("sshd cannot be started");
        return false;
    }
    const auto deadline = Clock::now() + StartDeadline;
    while (Clock::now() < deadline) {
        int status = 0;
        // WNOHANG gives 0 while sshd runs. Once it has ended, this call has reaped it and its
        // number may go to another process, so m_pid is reset to keep Stop from signalling a
        // stranger.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = QStringLiteral("sshd ended at once: %1").arg(Log());
            return false;
        }
        if (Accepts(address))
            return true;
        std::this_thread::sleep_for(PollInterval);
    }
    m_error = QStringLiteral("sshd did not accept connections in time: %1").arg(Log());
    Stop();
    return false;
}

void SftpServer::Stop()
{
    // kill with 0 or -1 would reach a whole set of processes, so this guard must come first. It
    // also makes a second Stop do nothing.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // Reaps sshd so that no zombie is left; a signal that interrupts the wait just starts it
    // again.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {}
    m_pid = -1;
}
