/*
 * Runs a PowerShell script that adjusts the network settings, then tries a TCP connection again
 * and again until it succeeds or time runs out. start() drives both steps in the calling thread,
 * and a failed script is only logged: the connection check alone decides between finished and
 * error. Both waits work in short slices and look at m_cancelled between them, so a cancelled task
 * ends early and emits neither signal. m_fixupsApplied carries over from one start() to the next,
 * so a script that succeeded is not run again.
 */
#include "startup/tasks/PrepareNetwork.h"

#include "startup/tasks/PowerShell.h"
#include "startup/utils/System.h"

#include "common/Trust/PrivateFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#ifndef _WIN32
#include "winapi/machine/Machine.h"

#include <QJsonObject>
#endif

#include <memory>

#ifndef TOV_NETWORK_CHECK_ADDRESS
#error "TOV_NETWORK_CHECK_ADDRESS is the build setting of the connection check (address:port)"
#endif

namespace {

constexpr char FixupScriptName[] = "networkingFixups.ps1";
constexpr int StartWaitMs = 5000;
constexpr int PollMs = 1000;
constexpr int KillWaitMs = 2000;
constexpr int TerminateWaitMs = 5000;
// One millisecond under 15 seconds, compared with "greater than": with polls of about a second, a
// progress line comes roughly every fifteenth poll.
constexpr qint64 ProgressLineMs = 14999;
constexpr int RetryIntervalMs = 1000;
constexpr int ConnectTimeoutMs = 5000;
#ifndef _WIN32
constexpr char MachineCheckAddress[] = "networkCheckAddress";
#endif

// "address:port", an IPv6 literal in brackets; false for anything else.
bool splitAddress(const QString& text, QHostAddress& address, quint16& port)
{
    // The last colon divides the text, as an IPv6 literal has colons of its own: "[::1]:80" gives
    // the host "::1" and port 80. "[::1]" without a port is refused, because what follows its last
    // colon is "1]", which is no number.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // Refuses both a text without a colon (-1) and one with nothing before it (0).
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool numeric = false;
    const uint value = text.mid(colon + 1).toUInt(&numeric);
    // Port 0 is refused as no peer can be reached on it, and the upper bound keeps the cast below
    // from cutting the number. A host name fails in setAddress(), which takes literals only and
    // does no lookup.
    if (!numeric || value == 0 || value > 65535 || !address.setAddress(host))
        return false;
    port = static_cast<quint16>(value);
    return true;
}

} // namespace

// Each registry key is created when missing before its value is set, because Set-ItemProperty
// needs a key that exists. The last part goes through the connection profiles one by one, so a
// machine with several networks gets them all set to Private.
const char PrepareNetwork::FixupScript[]
    = "# Running with -Force to avoid user input\n"
      "Set-SmbClientConfiguration -RequireSecuritySignature $false -Force\n"
      "\n"
      "# Disable SMB client guest fallback protection in Group Policy\n"
      "$policyPath = \"HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows\\LanmanWorkstation\"\n"
      "if (-not (Test-Path $policyPath)) {\n"
      "    New-Item -Path $policyPath -Force\n"
      "}\n"
      "Set-ItemProperty -Path $policyPath -Name \"AllowInsecureGuestAuth\" -Value 1\n"
      "\n"
      "# Enable insecure guest logons in the LanmanWorkstation registry\n"
      "$lanmanPath = \"HKLM:\\SYSTEM\\CurrentControlSet\\Services\\LanmanWorkstation\\Parameters\"\n"
      "if (-not (Test-Path $lanmanPath)) {\n"
      "    New-Item -Path $lanmanPath -Force\n"
      "}\n"
      "Set-ItemProperty -Path $lanmanPath -Name \"AllowInsecureGuestAuth\" -Value 1\n"
      "\n"
      "# Enable network discovery and file and printer sharing\n"
      "$networkProfiles = Get-NetConnectionProfile\n"
      "foreach ($profile in $networkProfiles) {\n"
      "    # Enable network discovery\n"
      "    Set-NetFirewallRule -DisplayGroup \"Network Discovery\" -Enabled True\n"
      "    # Enable file and printer sharing\n"
      "    Set-NetFirewallRule -DisplayGroup \"File and Printer Sharing\" -Enabled True\n"
      "    # Set the network category to Private\n"
      "    $profile.NetworkCategory = \"Private\"\n"
      "    Set-NetConnectionProfile -InterfaceAlias $profile.InterfaceAlias -NetworkCategory $profile.NetworkCategory\n"
      "}\n"
      "\n"
      "Write-Host \"Configuration completed.\"\n";

PrepareNetwork::PrepareNetwork(QObject* parent)
{
    // These two flags are handed on with the error signal at the end of start(): a failed
    // connection check can be neither skipped nor retried.
    setParent(parent);
    m_skippable = false;
    m_retriable = false;
}

QString PrepareNetwork::checkAddress()
{
#ifndef _WIN32
    const QString named
        = winapi::Machine::Current()->Description().value(QLatin1String(MachineCheckAddress)).toString();
    if (!named.isEmpty())
        return named;
#endif
    return QStringLiteral(TOV_NETWORK_CHECK_ADDRESS);
}

void PrepareNetwork::start()
{
    m_clock.start();
    // Decided once, before the first signal, so the text shown and the step taken agree. Without
    // m_live the system's settings are left alone and only the connection is checked.
    const bool fixups = m_live && !m_fixupsApplied;
    emit started(fixups ? tr("Adjusting network permissions...") : tr("Checking network connection..."));
    if (fixups) {
        applyNetworkFixups();
        emit update(tr("Checking network connection..."), QString());
    }
    if (checkConnection()) {
        waitMinimumDuration();
        // Read again after the wait, as the cancel may have come in during it.
        if (!m_cancelled.load())
            emit finished();
        return;
    }
    if (!m_cancelled.load())
        emit error(tr("A network connection couldn't be established!"), QString(), isRetriable(), isSkippable(), false);
}

void PrepareNetwork::applyNetworkFixups()
{
    // Declared before the process and so destroyed after it: the folder object outlives the
    // PowerShell that reads the script from it.
    const Common::Trust::PrivateFolder folder(QDir::tempPath(), QLatin1String(Utils::System::RunFolderPrefix));
    const QString scriptPath = folder.FilePath(QLatin1String(FixupScriptName));
    if (!folder.WriteFile(QLatin1String(FixupScriptName), FixupScript)) {
        qDebug() << "Failed to create temporary network setup script file:" << scriptPath;
        return;
    }
    qDebug() << "Attempting to fixup network";

    const std::unique_ptr<QProcess> process(Utils::System::execProcess(
        QLatin1String(PowerShell),
        { QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-File"), scriptPath }, true));
    if (!process->waitForStarted(StartWaitMs)) {
        qWarning() << "Powershell failed to start, network fixups weren't applied.";
        return;
    }

    QElapsedTimer running;
    running.start();
    qint64 lastProgress = 0;
    bool ended = false;
    while (running.elapsed() < m_fixupLimitMs) {
        // waitForFinished() also returns false for a process that is already over, so the state is
        // asked as well; otherwise such a process would be polled until the limit.
        if (process->waitForFinished(PollMs) || process->state() == QProcess::NotRunning) {
            qDebug() << "Network fixups completed after" << running.elapsed() / 1000 << "seconds";
            ended = true;
            break;
        }
        if (m_cancelled.load()) {
            // A cancel is noticed within about one poll. The process is killed at once here,
            // without the polite request used after a timeout, and m_fixupsApplied stays false.
            process->kill();
            process->waitForFinished(KillWaitMs);
            return;
        }
        if (running.elapsed() - lastProgress > ProgressLineMs) {
            lastProgress = running.elapsed();
            qDebug() << "Network fixups still in progress after" << lastProgress / 1000 << "seconds";
        }
    }

    if (ended) {
        // exitCode() has a meaning only after a normal exit; a crash is mapped to -1 so that it
        // takes the failure branch.
        const int exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        const QString output = QString::fromLocal8Bit(process->readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(process->readAllStandardError());
        if (exitCode != 0) {
            qDebug().noquote() << QStringLiteral("Networking fixups script failed with exit code: %1").arg(exitCode);
            if (!output.isEmpty())
                qDebug() << "Output:" << output;
            if (!errors.isEmpty())
                qDebug() << "Error:" << errors;
        } else {
            qDebug() << "Network fixups have been applied.";
            // Set for exit code 0 alone, so after a failure, a timeout or a cancel the next
            // start() tries the script again.
            m_fixupsApplied = true;
        }
    } else {
        qWarning() << "Network fixups are taking longer than usual, terminating process...";
        // On Windows terminate() only posts a close message, which a console program may not act
        // on, so kill() follows when the process is still there after five seconds.
        process->terminate();
        if (!process->waitForFinished(TerminateWaitMs)) {
            process->kill();
            process->waitForFinished(KillWaitMs);
        }
        qWarning() << "Network fixups weren't applied.";
    }
}

bool PrepareNetwork::checkConnection()
{
    qDebug() << "Starting network connection check";
    QElapsedTimer timer;
    timer.start();

    const QString target = checkAddress();
    QHostAddress address;
    quint16 port = 0;
    const bool usable = splitAddress(target, address, port);
    if (!usable)
        qWarning() << "The network check address is not an address and port:" << target;

    bool connected = false;
    // An unusable address skips the loop and gives false at once, since no retry could mend it.
    while (usable) {
        if (m_cancelled.load())
            break;
        // A connection needs a route and a peer; a lookup of an address literal
        // succeeds on a machine without any network.
        QTcpSocket socket;
        // Each round uses a new socket, so nothing of a failed attempt is carried into the next.
        socket.connectToHost(address, port);
        if (socket.waitForConnected(ConnectTimeoutMs)) {
            // The connection itself was the answer; no data is exchanged, so it is dropped without
            // an orderly close.
            socket.abort();
            qDebug() << "An established network connection was successfully verified";
            connected = true;
            break;
        }
        qDebug() << "Network connection check failed:" << socket.errorString();
        socket.abort();
        // The loop blocks this thread, so waiting events are handled here and again after the
        // sleep; a cancel that arrives as an event is then seen without sleeping first.
        QCoreApplication::processEvents();
        if (m_cancelled.load())
            break;
        QThread::msleep(RetryIntervalMs);
        QCoreApplication::processEvents();
        // Tested after an attempt, so there is at least one however short the limit. When each
        // attempt uses its full 5 seconds plus the 1 second pause, the 300 second limit allows
        // about 50, and the last may end some seconds past it.
        if (timer.elapsed() >= m_connectionLimitMs)
            break;
    }

    qDebug() << "Network connection check duration:" << timer.elapsed() << "milliseconds";
    if (!connected)
        qDebug() << "An established network connection couldn't be verified before it timed out";
    return connected;
}
