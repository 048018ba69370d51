#include "common/Utils/System.h"

#include "common/Platform/Windows/System.h"
#include "common/Utils/String.h"
#include "winapi/registry/Registry.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSysInfo>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>

Q_LOGGING_CATEGORY(lcUtilsSystem, "utils.system")

namespace Common::Utils::System {

namespace {

constexpr int toolTimeoutMs = 120000;
constexpr REGSAM readWriteAccess = 0x2001F;

// With its output redirected to a file the process has nothing to read.
QString ReadOutput(QProcess& process)
{
    return process.isReadable() ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

} // namespace

QString RunProcess(const QString& program, const QList<QString>& arguments, bool mergeErrorOutput, int* exitCode,
                   int timeoutMs)
{
    std::unique_ptr<QProcess> process(Common::Platform::StartProcess(program, arguments, mergeErrorOutput));
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    auto remaining = [&deadline] {
        return deadline.isForever() ? -1 : int(std::max<qint64>(0, deadline.remainingTime()));
    };

    if (!process->waitForStarted(remaining())) {
        if (process->state() == QProcess::NotRunning) {
            qCWarning(lcUtilsSystem) << "Failed to start" << program << process->errorString();
            if (exitCode)
                *exitCode = RunProcessFailedToStart;
            return {};
        }
    }
    if (!process->waitForFinished(remaining()) && process->state() != QProcess::NotRunning) {
        qCWarning(lcUtilsSystem) << "Timed out after" << timeoutMs << "ms, stopping" << program;
        process->kill();
        process->waitForFinished(-1);
        if (exitCode)
            *exitCode = RunProcessTimedOut;
        return ReadOutput(*process);
    }
    if (process->exitStatus() == QProcess::NormalExit && exitCode)
        *exitCode = process->exitCode();
    // The process has ended, so it can go now rather than at the next event loop turn,
    // which a pool thread may never have.
    return ReadOutput(*process);
}

std::string ExecuteCommand(const std::string& program, const std::vector<std::string>& arguments, bool mergeErrorOutput,
                           int* exitCode, int timeoutMs)
{
    QList<QString> qtArguments;
    qtArguments.reserve(qsizetype(arguments.size()));
    for (const std::string& argument : arguments)
        qtArguments << QString::fromStdString(argument);
    return RunProcess(QString::fromStdString(program), qtArguments, mergeErrorOutput, exitCode, timeoutMs)
        .toUtf8()
        .toStdString();
}

bool IsWinPE()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WinPE", 0,
                        readWriteAccess, &key)
        != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

std::string GetOperatingSystemName()
{
    return QSysInfo::prettyProductName().toStdString();
}

bool IsScsiAdapterPresent(const std::string& text)
{
    int exitCode = 0;
    const std::string output = ExecuteCommand("pnputil", { "/enum-devices", "/connected", "/class", "SCSIAdapter" },
                                              false, &exitCode, toolTimeoutMs);
    if (exitCode != 0)
        return true;
    return Common::Utils::String::ContainsIgnoreCase(output, text);
}

void InstallCrashHandlers()
{
    Common::Platform::InstallSignalHandler();
    std::set_terminate(TerminateHandler);
}

void TerminateHandler()
{
    if (std::exception_ptr inFlight = std::current_exception()) {
        try {
            std::rethrow_exception(inFlight);
        } catch (const std::exception& error) {
            qCCritical(lcUtilsSystem) << "C++ exception caught terminating application:" << error.what();
        } catch (...) {
        }
    }
    std::abort();
}

} // namespace Common::Utils::System
