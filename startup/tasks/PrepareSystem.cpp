/*
 * Runs the preparation steps one after another in the calling thread, each logging its own failure
 * and letting the next go on, so start() ends in finished unless it was cancelled. Most of the
 * code serves the recovery check: it reads ReAgent.xml, looks for the image on C:, and if need be
 * has a generated PowerShell script give the recovery partition the letter R:. When the file shows
 * no enabled environment, reagentc is run and the file is read again to confirm. Paths are kept in
 * Windows form and pass through WindowsPath::native() before Qt opens them.
 */
#include "startup/tasks/PrepareSystem.h"

#include "startup/core/WindowsPath.h"
#include "startup/tasks/StartDetached.h"
#include "startup/utils/System.h"
#include "startup/utils/Xml.h"

#include "common/Trust/PrivateFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#else
#include "winapi/com/ShlObj.h"
#endif

#include <memory>

namespace {

// The pause after each of the two taskkill steps, before the work that follows them.
constexpr int SettleMs = 300;
constexpr qsizetype ShortcutHeaderSize = 76;
constexpr char ShortcutHeaderStart[]
    = "\x4C\x00\x00\x00\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46";
constexpr char TaskkillProgram[] = "taskkill.exe";
constexpr char ExplorerProgram[] = "explorer.exe";
constexpr char PowerShellProgram[] = "powershell.exe";
constexpr char ReagentcProgram[] = "C:\\Windows\\System32\\reagentc.exe";
const QString shortcutFailure = QStringLiteral("Desktop shortcut couldn't be created due to the following error:");
const QString notMounted
    = QStringLiteral("Recovery partition could not be mounted at R: - skipping recovery environment setup");

bool exists(const QString& windowsPath)
{
    return QFile::exists(WindowsPath::native(windowsPath));
}

bool recoveryDriveExists()
{
    const QString native = WindowsPath::native(QLatin1String(PrepareSystem::RecoveryDrive));
    // The empty path has to be ruled out first: QDir takes it as the current directory, which
    // exists, and R: would then seem to be mounted.
    return !native.isEmpty() && QDir(native).exists();
}

// The desktop of the account the restored system runs in audit mode.
QString desktopFolder()
{
#ifdef _WIN32
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
#else
    // The stand-in's Windows is the machine's C:, never this computer's own desktop; its
    // audit account, the built-in administrator, has a desktop as every profile does.
    const QString desktop = QStringLiteral("C:\\Users\\Administrator\\Desktop");
    // Creates the folder when it is missing, so that the shortcut has a place to be saved in.
    QDir().mkpath(WindowsPath::native(desktop));
    return desktop;
#endif
}

QString applicationFolder()
{
    // applicationDirPath() needs a living application object, so an existing one is used and a
    // second is never made beside it.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Only to ask for the folder: the task may run before the program has its own.
    static char name[] = "TovStartup";
    // QCoreApplication keeps references to argc and argv, so both must outlive it. They are
    // declared before it and therefore destroyed after it; the name is an array because argv needs
    // writable characters.
    char* argv[] = { name, nullptr };
    int argc = 1;
    const QCoreApplication application(argc, argv);
    return QCoreApplication::applicationDirPath();
}

} // namespace

PrepareSystem::PrepareSystem()
{
    m_skippable = true;
    m_retriable = true;
}

void PrepareSystem::start()
{
    m_clock.restart();
    emit started(tr("Preparing system..."));
    emit update(
        QString(),
        tr("Tasks will begin automatically. The entire process usually takes between 2-5 minutes to complete."));
    if (m_live) {
        closeSysprep();
        ensureExplorerRunning();
        // ShortcutName starts with a slash, so it joins the folder without another separator.
        const QString shortcut = QDir::toNativeSeparators(desktopFolder() + QLatin1String(ShortcutName));
        // A valid link is left as it stands. It is written anew when it is missing or when the
        // file under that name does not begin as a shell link does, such as an empty or cut-off
        // one.
        if (!exists(shortcut) || !isShortcut(WindowsPath::native(shortcut)))
            createDesktopShortcut(shortcut);
        checkRecoveryEnvironment();
    }
    waitMinimumDuration();
    if (!m_cancelled.load())
        emit finished();
}

// Builds the script line by line. With a GUID it searches by that first and falls back to the
// partition type when nothing matches; without one it searches by type straight away. The GUID
// goes between single quotes unescaped, so callers pass either an empty text or one that
// isPartitionGuid() accepted.
QString PrepareSystem::mountScript(const QString& partitionGuid)
{
    const QString byType = QStringLiteral("{ $_.GptType -eq '%1' -or $_.MbrType -eq 27 } | Select-Object -First 1")
                               .arg(QLatin1String(RecoveryPartitionType));
    QString script = QStringLiteral("$p = Get-Partition | Where-Object ");
    if (!partitionGuid.isEmpty()) {
        script += QStringLiteral("{ $_.Guid -eq '%1' } | Select-Object -First 1\n").arg(partitionGuid);
        script += QStringLiteral("if (-not $p) { $p = Get-Partition | Where-Object %1 }\n").arg(byType);
    } else {
        script += byType + QLatin1Char('\n');
    }
    // Finding no partition becomes exit code 1, which mountRecoveryPartition() reports as a
    // failure.
    script += QStringLiteral("if (-not $p) { exit 1 }\n");
    script += QStringLiteral(
        "Add-PartitionAccessPath -DiskNumber $p.DiskNumber -PartitionNumber $p.PartitionNumber -AccessPath 'R:\\'\n");
    return script;
}

bool PrepareSystem::isShortcut(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(ShortcutHeaderSize);
    // A file shorter than the header fails on the size. The start holds zero bytes, so its length
    // comes from sizeof, less the closing null, and not from a search for the end of the string.
    return header.size() == ShortcutHeaderSize
        && header.startsWith(QByteArray(ShortcutHeaderStart, sizeof(ShortcutHeaderStart) - 1));
}

bool PrepareSystem::isPartitionGuid(const QString& text)
{
    // Anchored at both ends, so a GUID with anything before or after it does not match. The braces
    // are part of the form: the same digits without them are refused.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}")));
    return form.match(text).hasMatch();
}

void PrepareSystem::closeSysprep()
{
    qDebug() << "Attempting to close sysprep";
    // Asked to close, not forced: it may be writing its state.
    startDetached(QLatin1String(TaskkillProgram), { QStringLiteral("/IM"), QStringLiteral("sysprep.exe") });
    QThread::msleep(SettleMs);
}

void PrepareSystem::ensureExplorerRunning()
{
    qDebug() << "Making sure that Explorer is running";
    std::unique_ptr<QProcess> process(Utils::System::execProcess(
        QLatin1String(TaskkillProgram), { QStringLiteral("/F"), QStringLiteral("/IM"), QStringLiteral("explorer.exe") },
        false));
    // Explorer is started again only after taskkill has ended, or the new one could be ended along
    // with the old.
    if (!Utils::System::waitForProcess(process.get(), m_cancelled))
        return;
    // Only logged: taskkill also fails when no Explorer was running, and then one has to be
    // started all the same.
    if (process->exitCode() > 0)
        qDebug() << "Taskkill failed to stop existing Explorer process";
    process.reset();
    QThread::msleep(SettleMs);
    startDetached(QLatin1String(ExplorerProgram), {});
}

// Keeps the COM order: initialize, create the link, fill it, ask it for its file interface, save.
// Each way out releases what was obtained up to that point, and CoUninitialize() comes last.
void PrepareSystem::createDesktopShortcut(const QString& shortcutPath)
{
    qDebug() << "Attempting to create a Desktop shortcut";
    // A thread on which COM is already initialized answers S_FALSE, which is no failure; that call
    // needs its matching CoUninitialize() just the same.
    if (FAILED(CoInitialize(nullptr))) {
        qDebug() << shortcutFailure << "Failed to initialize COM.";
        return;
    }
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<LPVOID*>(&link)))) {
        qDebug() << shortcutFailure << "Failed to create ShellLink instance.";
        CoUninitialize();
        return;
    }
    const QString folder = applicationFolder();
    // The link points to the program in this application's own folder, which is also set as the
    // working directory below.
    link->SetPath(QDir::toNativeSeparators(folder + QLatin1String(ProgramName)).toStdWString().c_str());
    link->SetWorkingDirectory(QDir::toNativeSeparators(folder).toStdWString().c_str());
    IPersistFile* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        qDebug() << shortcutFailure << "Failed to get IPersistFile interface.";
    } else {
        const HRESULT saved = file->Save(shortcutPath.toStdWString().c_str(), TRUE);
        // The cast to unsigned keeps a failure code, which is negative, from printing with a minus
        // sign: access denied reads 0x80070005, always padded to eight digits.
        if (FAILED(saved))
            qDebug() << "Failed to save shortcut... HRESULT:"
                     << QStringLiteral("0x%1").arg(static_cast<quint32>(saved), 8, 16, QLatin1Char('0'));
        else
            qDebug() << "Desktop shortcut created";
        file->Release();
    }
    // Both interfaces are released before CoUninitialize(), as a COM object must not be used after
    // it.
    link->Release();
    CoUninitialize();
}

// Gives true only when the file names both a path and a real partition, which the caller takes as
// "enabled". The two outputs are written just before that and stay untouched on each failure.
bool PrepareSystem::readReAgentConfig(const QString& filePath, QString& locationPath, QString& partitionGuid) const
{
    QFile file(WindowsPath::native(filePath));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray text = file.readAll();
    QXmlStreamReader reader(text);
    int line = 0;
    int column = 0;
    // Runs on the same bytes before QDomDocument builds a tree from them, so a text that is
    // refused, for instance for its nesting depth, never gets that far.
    if (const QString refused = Utils::Xml::refusal(reader, Utils::Xml::MaxDepth, line, column); !refused.isEmpty()) {
        qWarning().noquote() << "ReAgent.xml refused:" << refused
                             << QStringLiteral("(Line: %1, Column: %2)").arg(line).arg(column);
        return false;
    }
    QDomDocument document;
    if (!document.setContent(text))
        return false;
    // A missing element needs no check of its own: the null element gives empty attributes, which
    // the test below refuses.
    const QDomElement location = document.documentElement().firstChildElement(QStringLiteral("WinreLocation"));
    const QString path = location.attribute(QStringLiteral("path"));
    const QString guid = location.attribute(QStringLiteral("guid"));
    // A GUID that is empty, "{}" or all zeros names no partition, so the environment counts as not
    // enabled.
    if (path.isEmpty() || guid.isEmpty() || guid == QLatin1String("{}") || guid == QLatin1String(ZeroGuid))
        return false;
    locationPath = path;
    partitionGuid = guid;
    return true;
}

bool PrepareSystem::mountRecoveryPartition(const QString& partitionGuid)
{
    // A later call finds the letter in place and needs no script.
    if (recoveryDriveExists()) {
        qDebug() << "Recovery partition already mounted at R:";
        return true;
    }
    qDebug() << "Attempting to mount recovery partition at R:";
    QString guid = partitionGuid;
    // The text is quoted into a script: anything but a plain GUID could end the quote.
    if (!guid.isEmpty() && !isPartitionGuid(guid)) {
        qWarning() << "ReAgent.xml names no valid partition GUID:" << guid << "- searching by recovery type only";
        // An unusable GUID does not end the attempt; with the text cleared, mountScript() searches
        // by partition type.
        guid.clear();
    }
    const Common::Trust::PrivateFolder folder(QDir::tempPath(), QLatin1String(Utils::System::RunFolderPrefix));
    const QString scriptPath = folder.FilePath(QLatin1String(MountScriptName));
    if (!folder.WriteFile(QLatin1String(MountScriptName), mountScript(guid).toUtf8())) {
        qWarning() << "Failed to create recovery mount script:" << scriptPath;
        return false;
    }

    std::unique_ptr<QProcess> process(Utils::System::execProcess(
        QLatin1String(PowerShellProgram),
        { QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-File"), scriptPath }, true));
    if (!process->waitForStarted(ProcessStartMs)) {
        qWarning() << "PowerShell failed to start for recovery mount:" << process->errorString();
        process.reset();
        return false;
    }
    // Stays 0 when the script is stopped for taking too long, so that case is not reported as an
    // exit code; whether R: exists then decides the result.
    int exitCode = 0;
    if (process->waitForFinished(MountScriptMs)) {
        exitCode = process->exitCode();
    } else {
        // Given up: it is stopped rather than left to add the path later.
        process->kill();
        process->waitForFinished(2000);
    }
    const QString output = QString::fromLocal8Bit(process->readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(process->readAllStandardError());
    process.reset();
    if (exitCode != 0) {
        qWarning() << "Recovery partition mount script exited with code" << exitCode;
        if (!output.isEmpty())
            qWarning() << "Output:" << output;
        if (!errors.isEmpty())
            qWarning() << "Error output:" << errors;
        return false;
    }
    // An exit code of 0 is not enough: the drive itself must be there.
    return recoveryDriveExists();
}

void PrepareSystem::checkRecoveryEnvironment()
{
    emit update(QString(), tr("Checking recovery environment..."));
    qDebug() << "Checking recovery environment state";
    QString location;
    QString guid;
    if (readReAgentConfig(QLatin1String(ReAgentConfig), location, guid)) {
        emit update(QString(), tr("Verifying enabled recovery environment..."));
        // C: is looked at first, as an image found there makes mounting the partition unnecessary.
        if (exists(QDir::toNativeSeparators(QStringLiteral("C:/") + location + QStringLiteral("/winre.wim")))) {
            qDebug() << "Recovery environment successfully verified";
            return;
        }
        if (!mountRecoveryPartition(guid)) {
            qWarning() << notMounted;
            return;
        }
        // The same relative location is now tried on the mounted partition. An image missing here
        // is only logged; reagentc is not run when the file already shows the environment as
        // enabled.
        if (exists(QDir::toNativeSeparators(QLatin1String(RecoveryDrive) + location + QStringLiteral("/winre.wim"))))
            qDebug() << "Recovery environment successfully verified";
        else
            qWarning() << "Recovery image not found at" << location << "- unable to verify recovery environment";
        return;
    }

    // Without a usable configuration there is no GUID to go by, so the partition is found by its
    // type.
    if (!mountRecoveryPartition(QString())) {
        qWarning() << notMounted;
        return;
    }
    // The image must be in place before reagentc is asked to enable it, so the method ends here
    // when it is not.
    if (!exists(QLatin1String(RecoveryImage))) {
        qWarning() << "Recovery image not found at" << RecoveryImage << "- unable to setup recovery environment";
        return;
    }
    emit update(QString(), tr("Enabling recovery environment..."));
    qDebug() << "Enabling recovery environment via reagentc";
    std::unique_ptr<QProcess> process(Utils::System::execProcess(
        QLatin1String(ReagentcProgram), { QStringLiteral("/enable"), QStringLiteral("/auditmode") }, false));
    if (!process->waitForStarted(ProcessStartMs)) {
        qWarning() << "reagentc.exe failed to start:" << process->errorString();
        return;
    }
    if (!Utils::System::waitForProcess(process.get(), m_cancelled))
        return;
    const int exitCode = process->exitCode();
    process.reset();
    if (exitCode != 0) {
        qWarning() << "'reagentc /enable /auditmode' exited with code" << exitCode;
        return;
    }
    // The exit code alone is not taken as proof: the file is read again and must now name a path
    // and a partition. The two values are not used further.
    if (readReAgentConfig(QLatin1String(ReAgentConfig), location, guid))
        qDebug() << "Recovery environment successfully enabled";
    else
        qWarning() << "'reagentc /enable /auditmode' succeeded but ReAgent.xml does not show WinRE as enabled";
}
