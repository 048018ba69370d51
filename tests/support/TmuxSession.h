#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <optional>

// A program run in a private tmux server, driven and read as a user at a terminal would:
// keys in, the pane's text (and colours) out, its exit code once it ended.
class TmuxSession {
public:
    // Starts command (with its arguments) in a width x height pane; env entries are NAME=value.
    TmuxSession(const QStringList& command, int width = 80, int height = 25, const QStringList& env = {});
    ~TmuxSession();

    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // tmux key names ("M-f", "Down", "Enter", "Tab", "Space") or literal text with -l.
    void SendKeys(const QStringList& keys);
    void SendText(const QString& text);
    // Raw bytes as hexadecimal pairs, e.g. an X10 mouse report.
    void SendHex(const QStringList& bytes);
    // A left click at the cell (0-based) as X10 press and release reports.
    void Click(int x, int y);
    // The visible pane, one line per row; with escapes the colours as SGR sequences.
    QString Capture(bool escapes = false) const;
    QStringList Lines() const { return Capture().split('\n'); }
    // The pane with its scrolled-off history.
    QString CaptureAll() const;
    void Resize(int width, int height);
    // Polls the pane until the predicate holds; false when the deadline passes first. The
    // deadlines are generous: a sanitized program on a loaded machine starts and ends slowly.
    bool WaitFor(const std::function<bool(const QString&)>& predicate,
                 std::chrono::milliseconds deadline = std::chrono::seconds(30)) const;
    bool WaitForText(const QString& text, std::chrono::milliseconds deadline = std::chrono::seconds(30)) const;
    // Waits until the pane differs from before (a capture with escapes when the change may
    // be in colours only); false when the deadline passes first.
    bool WaitForChange(const QString& before, bool escapes = false,
                       std::chrono::milliseconds deadline = std::chrono::seconds(30)) const;
    // The pane once two captures in a row agree: the program's last drawing reached it.
    QString Settled(std::chrono::milliseconds deadline = std::chrono::seconds(30)) const;
    // The pane's cursor (column, row), where the program puts it on the focused field.
    QPoint Cursor() const;
    // Waits until the cursor stands elsewhere than at before.
    bool WaitForCursorMove(const QPoint& before, std::chrono::milliseconds deadline = std::chrono::seconds(30)) const;
    // Waits until the program has read every key sent so far (its terminal holds no unread
    // input): a key that should change nothing has then been taken, and whatever a later
    // step brings about comes after it.
    bool WaitForKeysTaken(std::chrono::milliseconds deadline = std::chrono::seconds(30)) const;
    // True once the program ended (its exit code was recorded).
    bool IsDead() const;
    // The program's exit code once it ended, waited for to the deadline.
    std::optional<int> WaitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(30)) const;
    bool Started() const { return started; }
    // The program's process (the pane's shell's child); -1 while there is none.
    qint64 ProgramPid() const;
    // Closes the pane as closing a terminal window does: its processes get SIGHUP and their
    // terminal is gone. The shell goes too, so no exit code is recorded.
    void CloseTerminal();

private:
    QString Tmux(const QStringList& args, int* exitCode = nullptr) const;
    std::optional<int> ExitCode() const;
    QString socket;
    // Where the pane's shell writes the program's exit code (see the constructor).
    QTemporaryDir statusDir;
    bool started = false;
};
