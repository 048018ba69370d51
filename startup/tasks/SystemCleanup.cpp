#include "startup/tasks/SystemCleanup.h"

#include "startup/core/WindowsPath.h"
#include "startup/utils/System.h"

#include <QDebug>
#include <QFile>
#include <QProcess>

#include <exception>
#include <memory>

namespace {

constexpr char NetshProgram[] = "netsh.exe";
const QStringList deleteAllProfiles { QStringLiteral("wlan"), QStringLiteral("delete"), QStringLiteral("profile"),
                                      QStringLiteral("name=*"), QStringLiteral("i=*") };

} // namespace

SystemCleanup::SystemCleanup()
{
    m_skippable = true;
    m_retriable = true;
}

void SystemCleanup::start()
{
    emit started(tr("Performing system cleanup..."));
    emit update(QString(), tr("Cleaning up any temporary Corvane files..."));
    removeSetupFiles();
    emit update(QString(), tr("Cleaning up WiFi profiles..."));
    deleteWifiProfiles();
    emit update(QString(), tr("System cleanup completed"));
    if (!m_cancelled.load())
        emit finished();
}

void SystemCleanup::removeSetupFiles()
{
    if (!QFile::remove(WindowsPath::native(QLatin1String(UnattendFile))))
        qDebug() << "Failed to remove the unattend.xml file";
    if (!QFile::remove(WindowsPath::native(QLatin1String(FirstBootScript))))
        qDebug() << "Failed to remove the TOV_script.cmd file";
}

void SystemCleanup::deleteWifiProfiles()
{
    qDebug() << "Starting WiFi profile cleanup";
    if (!m_live) {
        qDebug() << "DRY RUN: Would execute WiFi profile cleanup (netsh wlan delete profile name=* i=*)";
        return;
    }
    qDebug() << "Executing WiFi profile cleanup";
    try {
        const std::unique_ptr<QProcess> process(
            Utils::System::execProcess(QLatin1String(NetshProgram), deleteAllProfiles, true));
        if (!Utils::System::waitForProcess(process.get(), m_cancelled))
            return;
        const int code = process->exitCode();
        const QString output = QString::fromLocal8Bit(process->readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(process->readAllStandardError());
        qDebug() << "WiFi profile cleanup completed with exit code:" << code;
        if (!output.isEmpty())
            qDebug() << "Output:" << output;
        if (!errors.isEmpty())
            qDebug() << "Error output:" << errors;
    } catch (const std::exception& exception) {
        qDebug() << "Exception during WiFi profile cleanup:" << exception.what();
    }
}
