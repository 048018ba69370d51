/*
 * Gathers the start-up program's issue report and returns it as the writer's XML text. One build
 * pass empties the list of refused files, sets up a private folder for intermediate files, gives
 * the writer its identity and keys, then feeds it files, command output and text held in memory.
 * Files and folders go through one reader that notes what it refuses, while command output is
 * added directly as text. The list of refusals is the last entry, so any new file must be added
 * before it. A missing file, an empty text or a failed command costs its own entry at most, and
 * the build goes on.
 */
#include "startup/app/StartupIssueReportModel.h"

#include "startup/app/Logger.h"
#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"
#include "startup/core/StartupVersion.h"
#include "startup/core/WindowsPath.h"
#include "startup/qml/Corvane/TovCommon/IssueReportWriter.h"
#include "startup/utils/System.h"

#include "common/Trust/OptionsRedaction.h"
#include "common/Trust/OwnFile.h"
#include "common/Trust/PrivateFolder.h"
#include "reimaging/Crypto/lib/PrivateKey.h"
#include "reimaging/Crypto/lib/PublicKey.h"

#include <BuildSecrets.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <atomic>
#include <memory>

#include <sys/stat.h>

namespace {

// A path under the system drive's root, as the restored system names it.
QString systemPath(const QString& relative)
{
    // The variable is expected without a trailing slash, since one is added below. If it is unset
    // or empty, "TOV_script.cmd" is joined as "c:/TOV_script.cmd".
    QString root = qEnvironmentVariable("SystemDrive");
    if (root.isEmpty())
        root = QStringLiteral("c:");
    return WindowsPath::native(QDir::toNativeSeparators(root + QLatin1Char('/') + relative));
}

QString temporaryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

// Waits, then gives back the process's output and stops it.
struct Finished {
    bool finished = false;
    // Stays -1 unless the process has finished, so a timeout cannot be taken for exit code 0.
    int exitCode = -1;
    QString output;
    QString errorOutput;
};

Finished finish(QProcess* process, int timeoutMs)
{
    Finished result;
    // Blocks the calling thread for up to timeoutMs. The result is false on a timeout and also
    // when the program could not be started.
    result.finished = process->waitForFinished(timeoutMs);
    if (result.finished)
        result.exitCode = process->exitCode();
    // Read after a timeout too, so what the process had printed by then is kept. The process is
    // borrowed here: its owner destroys it later, and QProcess's destructor kills one that still
    // runs.
    result.output = QString::fromUtf8(process->readAllStandardOutput());
    result.errorOutput = QString::fromUtf8(process->readAllStandardError());
    return result;
}

} // namespace

StartupIssueReportModel::StartupIssueReportModel(QObject* parent)
    : IssueReportModel(parent)
{
}

void StartupIssueReportModel::setDpkDirectory(const QString& path)
{
    // Read when a report is built, so it has to be set before that. While it is empty, the report
    // has no DPK folder.
    m_dpkDirectory = path;
}

QString StartupIssueReportModel::buildReportData(const QString& descriptionText)
{
    // Without this, a second report from the same object would also list the refusals of the
    // first.
    m_leftOut.clear();
    // Holds msinfo32's report and diskpart's script, so it must live until the two steps that take
    // it have returned.
    const Common::Trust::PrivateFolder folder(temporaryFolder(), QLatin1String(Utils::System::RunFolderPrefix));
    TovCommon::IssueReportWriter writer;
    writer.setProductName(ProductName);
    writer.setProductId(ProductId);
    writer.setProductVersion(StartupVersion::text().toStdString());
    writer.setComment(descriptionText.toStdString());
    writer.setDocumentId(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
    // The writer gets three keys, each followed by its own identifier: one for integrity, one for
    // encryption, one for signing. Change a key and its identifier together, or the report would
    // name a different key from the one used.
    writer.setIntegrityKey(
        std::make_shared<CorvaneCrypto::PrivateKey>("1128 private key", BuildSecrets::StartupReportSigningKey));
    writer.setKeyIdentifier(IntegrityKeyId);
    writer.setEncryptionKey(std::make_shared<CorvaneCrypto::PublicKey>("issue report public key",
                                                                       BuildSecrets::StartupIssueReportEncryptionKey));
    writer.setEncryptionKeyId(EncryptionKeyId);
    writer.setSigningKey(std::make_shared<CorvaneCrypto::PrivateKey>("TOV Startup private key",
                                                                     BuildSecrets::StartupIssueReportSigningKey));
    writer.setSigningKeyId(SigningKeyId);

    const StartupOptions& options = StartupOptions::instance();
    addOptions(writer, QStringLiteral("tov-start-options.cfg"), options);
    addFile(writer, QStringLiteral("unattend.xml"), systemPath(QStringLiteral("Windows/Panther/unattend.xml")));
    addFile(writer, QStringLiteral("TOV_script.cmd"), systemPath(QStringLiteral("TOV_script.cmd")));
    // StartupOptions::parse turns this flag on when neither the command line nor the file sets it,
    // so the folder is skipped after a parse only if the flag was set to false.
    if (options.flag(QLatin1String(StartupOptionNames::InstallDpk))) {
        if (m_dpkDirectory.isEmpty())
            qWarning() << "DPK action failed to initialize and therefore cannot be included in the issue report!";
        else
            addDirectory(writer, QStringLiteral("DPK"), m_dpkDirectory);
    }
    // cscript.exe runs the script in the console, so its text reaches standard output instead of
    // message boxes. This entry does not depend on the install flag.
    addCommandOutput(writer, QStringLiteral("DPK/license.log"), QStringLiteral("cscript.exe"),
                     { QStringLiteral("//NoLogo"), systemPath(QStringLiteral("Windows/System32/slmgr.vbs")),
                       QStringLiteral("/dlv") },
                     CommandTimeoutMs);
    addFile(writer, QStringLiteral("Drivers/relax_driver.log"), systemPath(QStringLiteral("Relax/driver.log")));
    // The commands run one after another. If all of them time out, the waits add up: nine commands
    // of 30 s, counting diskpart, plus 600 s for msinfo32 make 870 s.
    addCommandOutput(writer, QStringLiteral("Drivers/installed.txt"), QStringLiteral("pnputil.exe"),
                     { QStringLiteral("/enum-drivers") }, CommandTimeoutMs);
    addCommandOutput(writer, QStringLiteral("Drivers/loaded.txt"), QStringLiteral("driverquery.exe"),
                     { QStringLiteral("/v"), QStringLiteral("/fo"), QStringLiteral("list") }, CommandTimeoutMs);
    addCommandOutput(writer, QStringLiteral("System/ipconfig.txt"), QStringLiteral("ipconfig.exe"),
                     { QStringLiteral("/all") }, CommandTimeoutMs);
    addCommandOutput(writer, QStringLiteral("System/netstat.txt"), QStringLiteral("netstat.exe"),
                     { QStringLiteral("-ano") }, CommandTimeoutMs);
    addCommandOutput(writer, QStringLiteral("System/net_use.txt"), QStringLiteral("net.exe"), { QStringLiteral("use") },
                     CommandTimeoutMs);
    addCommandOutput(writer, QStringLiteral("System/services.txt"), QStringLiteral("sc.exe"),
                     { QStringLiteral("query") }, CommandTimeoutMs);
    addCommandOutput(writer, QStringLiteral("System/pnp_devices.txt"), QStringLiteral("pnputil.exe"),
                     { QStringLiteral("/enum-devices") }, CommandTimeoutMs);
    addSystemReport(writer, folder);
    addDiskList(writer, folder);
    addFile(writer, QStringLiteral("Setup/setuperr.log"), systemPath(QStringLiteral("Windows/Panther/setuperr.log")));
    addFile(writer, QStringLiteral("Setup/setupact.log"), systemPath(QStringLiteral("Windows/Panther/setupact.log")));
    addFile(writer, QStringLiteral("Setup/dism.log"), systemPath(QStringLiteral("Windows/Logs/DISM/dism.log")));
    addFile(writer, QStringLiteral("Setup/CBS.log"), systemPath(QStringLiteral("Windows/Logs/CBS/CBS.log")));
    addFile(writer, QStringLiteral("debug.txt"), Logger::instance().fileName());
    // Adding this entry cannot lengthen the list, because addData does not go through readFile.
    // With no refusals the entry is absent.
    if (!m_leftOut.isEmpty())
        addData(writer, QLatin1String(LeftOutEntry), m_leftOut.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return QString::fromStdString(writer.toXml());
}

void StartupIssueReportModel::addData(TovCommon::IssueReportWriter& writer, const QString& path, const QString& text)
{
    // A command that printed nothing leaves no entry instead of an empty one.
    if (text.isEmpty()) {
        qDebug() << "no data to add:" << path;
        return;
    }
    const QByteArray bytes = text.toUtf8();
    writer.addEntry(path.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

bool StartupIssueReportModel::readFile(const QString& path, const QString& filePath, QByteArray& bytes)
{
    struct stat info {};
    // lstat looks at a link itself, so a dangling link counts as present and goes on to the
    // stricter read below. A path that cannot be examined is treated as missing: it is logged but
    // not listed as left out.
    if (filePath.isEmpty() || ::lstat(QFile::encodeName(filePath).constData(), &info) != 0) {
        qDebug() << "file doesn't exist:" << filePath;
        return false;
    }
    // Whatever the reason ReadAll fails, the file is recorded with the same wording, under its
    // name in the report and its path on disk.
    if (!Common::Trust::OwnFile::ReadAll(filePath, bytes)) {
        qWarning() << "Left out of the issue report, not a regular file of this user:" << path << filePath;
        m_leftOut.append(QStringLiteral("%1: %2 is not a regular file of this user").arg(path, filePath));
        return false;
    }
    return true;
}

void StartupIssueReportModel::addFile(TovCommon::IssueReportWriter& writer, const QString& path,
                                      const QString& filePath)
{
    QByteArray bytes;
    // Unlike addData, this keeps a file that was read but is empty.
    if (readFile(path, filePath, bytes))
        writer.addEntry(path.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void StartupIssueReportModel::addOptions(TovCommon::IssueReportWriter& writer, const QString& path,
                                         const StartupOptions& options)
{
    QByteArray bytes;
    // No path means that parse found no file. The text then comes from the options in memory, with
    // secrets already encrypted by toString, and still passes through the redaction below.
    if (options.configPath().isEmpty())
        bytes = options.toString().toUtf8();
    else if (!readFile(path, WindowsPath::native(options.configPath()), bytes))
        return;
    // The file the run read, with its secrets and the accounts of its addresses taken out, as
    // the eraser's copy of its own options file has them.
    const std::string redacted = Common::Trust::RedactOptionsText(bytes.toStdString(), [](const std::string& name) {
        // Shortened names count as well: "corvane-pass" is treated as a secret because it begins
        // "corvane-password".
        return StartupOptions::namesSecret(QString::fromStdString(name));
    });
    if (redacted.empty())
        return;
    writer.addEntry(path.toStdString(), std::vector<std::uint8_t>(redacted.begin(), redacted.end()));
}

void StartupIssueReportModel::addDirectory(TovCommon::IssueReportWriter& writer, const QString& path,
                                           const QString& folderPath)
{
    const QDir folder(folderPath);
    if (!folder.exists()) {
        qDebug() << "directory doesn't exist:" << folderPath;
        return;
    }
    // Links are left out of the listing, so the descent does not follow them, and they do not show
    // up among the refusals either. Hidden files are included.
    const QFileInfoList entries
        = folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                               QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        // The name in the report mirrors the folder tree: "a.log" in subfolder "x" of the DPK
        // folder becomes "DPK/x/a.log". A folder without files leaves no trace.
        const QString child = path + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
            addDirectory(writer, child, entry.absoluteFilePath());
        else
            addFile(writer, child, entry.absoluteFilePath());
    }
}

void StartupIssueReportModel::addCommandOutput(TovCommon::IssueReportWriter& writer, const QString& path,
                                               const QString& program, const QStringList& arguments, int timeoutMs)
{
    std::unique_ptr<QProcess> process(Utils::System::execProcess(program, arguments, true));
    const Finished result = finish(process.get(), timeoutMs);
    // A timeout is only logged, and the partial output is still added. The exit code is not looked
    // at, as a failing command's messages are useful too. The error text must be read before the
    // process is destroyed.
    if (!result.finished)
        qWarning() << "Process did not finish successfully:" << program << process->errorString();
    process.reset();
    QString content = result.output;
    // Error output follows under its own heading, so a command that wrote nothing but errors still
    // gives an entry.
    if (!result.errorOutput.isEmpty())
        content += QStringLiteral("\n[stderr]\n") + result.errorOutput;
    addData(writer, path, content);
}

void StartupIssueReportModel::addSystemReport(TovCommon::IssueReportWriter& writer,
                                              const Common::Trust::PrivateFolder& folder)
{
    // msinfo32 writes its report to a file instead of standard output, hence the path in the
    // private folder.
    const QString reportPath = QDir::toNativeSeparators(folder.FilePath(QStringLiteral("msinfo32.txt")));
    std::unique_ptr<QProcess> process(
        Utils::System::execProcess(QStringLiteral("msinfo32.exe"), { QStringLiteral("/report"), reportPath }, true));
    const Finished result = finish(process.get(), SystemReportTimeoutMs);
    // Destroyed before the file is touched, so a process that timed out is no longer writing to
    // it.
    process.reset();
    // Stricter than addCommandOutput: a report cut short by a timeout or ended with another exit
    // code is not added.
    if (result.finished && result.exitCode == 0)
        addFile(writer, QStringLiteral("System/system.txt"), reportPath);
    else
        qWarning().nospace() << "msinfo32 did not complete successfully (finished: " << result.finished
                             << ", exitCode: " << result.exitCode << ")";
    // Runs on success and failure alike, after addFile has copied the content into the writer.
    QFile::remove(reportPath);
}

void StartupIssueReportModel::addDiskList(TovCommon::IssueReportWriter& writer,
                                          const Common::Trust::PrivateFolder& folder)
{
    const QString scriptPath = QDir::toNativeSeparators(folder.FilePath(QStringLiteral("dpscript.txt")));
    // diskpart takes its commands from a script file. If that cannot be written, the disk list is
    // dropped without an entry.
    if (!folder.WriteFile(QStringLiteral("dpscript.txt"), "list disk\nlist volume\n"))
        return;
    addCommandOutput(writer, QStringLiteral("System/disks.txt"), QStringLiteral("diskpart.exe"),
                     { QStringLiteral("/s"), scriptPath }, CommandTimeoutMs);
    // diskpart reads the script while it runs, so the file may go only after addCommandOutput has
    // returned.
    QFile::remove(scriptPath);
}
