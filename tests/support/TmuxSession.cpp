#include "TmuxSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <atomic>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
std::atomic<int> sessionCounter { 0 };

QString ShellQuote(const QString& s)
{
    QString q = s;
    q.replace('\'', "'\\''");
    return "'" + q + "'";
}
} // namespace

TmuxSession::TmuxSession(const QStringList& command, int width, int height, const QStringList& env)
    : socket(QString("qm-%1-%2").arg(QCoreApplication::applicationPid()).arg(sessionCounter++))
{
    // The pane starts on an idle shell command; the program replaces it once the pane is
    // kept after exit, so even an instant exit leaves its status readable.
    int rc = 0;
    Tmux(
        { "new-session", "-d", "-s", "main", "-x", QString::number(width), "-y", QString::number(height), "sleep 600" },
        &rc);
    if (rc != 0)
        return;
    Tmux({ "set-option", "-g", "remain-on-exit", "on" });
    Tmux({ "set-option", "-g", "status", "off" });
    Tmux({ "set-option", "-g", "window-size", "manual" });
    // The shell waits for the program and writes its exit code to a file, renamed into place
    // once complete: tmux 3.3 misses the end of a pane's process now and then under load (the
    // process stays a zombie, #{pane_dead_status} stays empty), even for a bare shell.
    const QString statusFile = statusDir.filePath("status");
    QString shell = "env TERM=tmux-256color";
    for (const QString& e : env)
        shell += " " + ShellQuote(e);
    for (const QString& c : command)
        shell += " " + ShellQuote(c);
    shell += "; code=$?; echo $code > " + ShellQuote(statusFile + ".new") + " && mv " + ShellQuote(statusFile + ".new")
        + " " + ShellQuote(statusFile) + "; exit $code";
    Tmux({ "respawn-pane", "-k", "-t", "main", shell }, &rc);
    started = rc == 0;
}

TmuxSession::~TmuxSession()
{
    Tmux({ "kill-server" });
}

QString TmuxSession::Tmux(const QStringList& args, int* exitCode) const
{
    QProcess p;
    p.start("tmux", QStringList { "-f", "/dev/null", "-L", socket } + args);
    p.waitForFinished(10000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TmuxSession::SendKeys(const QStringList& keys)
{
    Tmux(QStringList { "send-keys", "-t", "main" } + keys);
}

void TmuxSession::SendText(const QString& text)
{
    Tmux({ "send-keys", "-t", "main", "-l", text });
}

void TmuxSession::SendHex(const QStringList& bytes)
{
    Tmux(QStringList { "send-keys", "-t", "main", "-H" } + bytes);
}

void TmuxSession::Click(int x, int y)
{
    const QString cx = QString::number(33 + x, 16);
    const QString cy = QString::number(33 + y, 16);
    SendHex({ "1b", "5b", "4d", "20", cx, cy });
    SendHex({ "1b", "5b", "4d", "23", cx, cy });
}

QString TmuxSession::Capture(bool escapes) const
{
    QStringList args { "capture-pane", "-p", "-t", "main" };
    if (escapes)
        args << "-e";
    QString out = Tmux(args);
    if (out.endsWith('\n'))
        out.chop(1);
    return out;
}

QString TmuxSession::CaptureAll() const
{
    return Tmux({ "capture-pane", "-p", "-S", "-", "-t", "main" });
}

void TmuxSession::Resize(int width, int height)
{
    Tmux({ "resize-window", "-t", "main", "-x", QString::number(width), "-y", QString::number(height) });
}

bool TmuxSession::WaitFor(const std::function<bool(const QString&)>& predicate,
                          std::chrono::milliseconds deadline) const
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (predicate(Capture()))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QThread::msleep(50);
    }
}

bool TmuxSession::WaitForText(const QString& text, std::chrono::milliseconds deadline) const
{
    return WaitFor(
        [&](const QString& pane) {
            return pane.contains(text);
        },
        deadline);
}

bool TmuxSession::WaitForChange(const QString& before, bool escapes, std::chrono::milliseconds deadline) const
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (Capture(escapes) != before)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QThread::msleep(20);
    }
}

QString TmuxSession::Settled(std::chrono::milliseconds deadline) const
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    QString last = Capture();
    for (;;) {
        QThread::msleep(20);
        const QString now = Capture();
        if (now == last || std::chrono::steady_clock::now() >= end)
            return now;
        last = now;
    }
}

QPoint TmuxSession::Cursor() const
{
    const QStringList at = Tmux({ "display-message", "-p", "-t", "main", "#{cursor_x} #{cursor_y}" }).split(' ');
    return at.size() == 2 ? QPoint(at[0].toInt(), at[1].trimmed().toInt()) : QPoint(-1, -1);
}

bool TmuxSession::WaitForCursorMove(const QPoint& before, std::chrono::milliseconds deadline) const
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (Cursor() != before)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QThread::msleep(20);
    }
}

bool TmuxSession::WaitForKeysTaken(std::chrono::milliseconds deadline) const
{
    // tmux writes keys to the pane from its event loop: one more command's round trip, and
    // they are in the terminal's input queue, where FIONREAD on its other end counts them.
    const QString tty = Tmux({ "display-message", "-p", "-t", "main", "#{pane_tty}" }).trimmed();
    const int fd = ::open(tty.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool taken = false;
    for (;;) {
        int unread = 0;
        if (::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0) {
            taken = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= end)
            break;
        QThread::msleep(20);
    }
    ::close(fd);
    return taken;
}

std::optional<int> TmuxSession::ExitCode() const
{
    // tmux's own record when it has one, else the shell's.
    bool ok = false;
    const QString pane = Tmux({ "display-message", "-p", "-t", "main", "#{pane_dead}:#{pane_dead_status}" }).trimmed();
    if (pane.startsWith("1:")) {
        const int code = pane.mid(2).toInt(&ok);
        if (ok)
            return code;
    }
    QFile file(statusDir.filePath("status"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const int code = QString::fromLatin1(file.readAll()).trimmed().toInt(&ok);
    return ok ? std::optional<int>(code) : std::nullopt;
}

qint64 TmuxSession::ProgramPid() const
{
    const QString shell = Tmux({ "display-message", "-p", "-t", "main", "#{pane_pid}" }).trimmed();
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(shell));
    if (shell.isEmpty() || !children.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 pid
        = QString::fromLatin1(children.readAll()).section(' ', 0, 0, QString::SectionSkipEmpty).toLongLong(&ok);
    return ok ? pid : -1;
}

void TmuxSession::CloseTerminal()
{
    Tmux({ "kill-pane", "-t", "main" });
}

bool TmuxSession::IsDead() const
{
    return ExitCode().has_value();
}

std::optional<int> TmuxSession::WaitForExit(std::chrono::milliseconds deadline) const
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (const auto code = ExitCode())
            return code;
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        QThread::msleep(50);
    }
}
