#include "startup/tasks/DigitalProductKey.h"

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"
#include "startup/tasks/KeyReportUploader.h"
#include "startup/utils/System.h"
#include "startup/utils/Xml.h"

#include <BuildSecrets.h>

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTextStream>
#include <QUuid>

#include <memory>

namespace {

constexpr int ReachabilityTimeoutMs = 5000;
// The tool's report is a few kilobytes; anything far larger is not its output.
constexpr qint64 MaxToolOutputBytes = 4 * 1024 * 1024;
constexpr char Oa3ToolResource[] = ":/oa3tool.exe";
constexpr char PrivateKeyResource[] = ":/Private.key";
constexpr char LicensingScript[] = "C:\\Windows\\System32\\SLMGR.vbs";

QString native(const QString& pattern, const QString& first, const QString& second = QString())
{
    return QDir::toNativeSeparators(second.isNull() ? pattern.arg(first) : pattern.arg(first, second));
}

} // namespace

DigitalProductKey::DigitalProductKey(const SystemInfo& system, const WindowsInfo& windows, QObject* parent)
{
    setParent(parent);
    m_skippable = true;
    m_retriable = true;

    if (libssh2_init(0) != 0) {
        qWarning() << "libssh2 initialization failed";
        return;
    }
    m_sshInitialized = true;
    if (!m_workDir.isValid()) {
        qWarning() << "A temporary working directory couldn't be created";
        return;
    }
    // The tool, its key and the report of this computer are nobody else's to read.
    QFile::setPermissions(m_workDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_oa3ToolPath = native(QStringLiteral("%1/oa3tool.exe"), m_workDir.path());
    if (!QFile::copy(QLatin1String(Oa3ToolResource), m_oa3ToolPath)) {
        qDebug() << "OA3Tool failed to be extracted from resources";
        return;
    }
    // Without the execute bit a copy that cannot run here leaves the run to the
    // machine's own tool of that name.
    QFile::setPermissions(m_oa3ToolPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile key { QString::fromLatin1(PrivateKeyResource) };
    if (!key.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Private key failed to be extracted from resources";
        return;
    }
    m_privateKey = key.readAll();
    if (!QDir(m_workDir.path()).mkdir(QStringLiteral("Output")))
        return;
    m_outputDirectory = native(QStringLiteral("%1/Output"), m_workDir.path());
    m_serverConfigPath = native(QStringLiteral("%1/OA3Tool-ServerBased.cfg"), m_workDir.path());
    m_oa3Config.inputKeyXmlFile = m_outputDirectory;
    m_oa3Config.coaType = windows.getCoaType();
    m_serialNumber = system.serialNumber;
    m_ready = true;
}

DigitalProductKey::~DigitalProductKey()
{
    m_privateKey.fill('\0');
    if (m_sshInitialized)
        libssh2_exit();
}

void DigitalProductKey::loadOptions(const StartupOptions& options)
{
    IAction::loadOptions(options);
    m_oa3Config.serverIpAddress = options.value(QLatin1String(StartupOptionNames::MscServerIpAddress));
    m_oa3Config.businessId = options.value(QLatin1String(StartupOptionNames::MscBusinessId));
}

QString DigitalProductKey::workingDirectory() const
{
    return m_workDir.isValid() ? m_workDir.path() : QString();
}

bool DigitalProductKey::isValidProductKey(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9]{5}(-[A-Za-z0-9]{5}){4}$"));
    return form.match(text).hasMatch();
}

bool DigitalProductKey::isValidProductKeyId(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,64}$"));
    return form.match(text).hasMatch();
}

void DigitalProductKey::start()
{
    m_clock.start();
    emit started(tr("Generating a digital product key..."));
    if (!m_live) {
        emit error(tr("A digital product key can't be generated/installed during a dry run!"), QString(), true, true,
                   true);
        return;
    }

    QString primary = tr("An error occurred while generating the digital product key.");
    const auto fail = [&](const QString& secondary, bool retriable, bool configurable) {
        waitMinimumDuration();
        emit error(primary, secondary, retriable, isSkippable(), configurable);
    };
    if (!m_ready)
        return fail(tr("Required resources for key generation couldn't be initialized!"), false, false);
    if (m_oa3Config.serverIpAddress.isEmpty() || m_oa3Config.businessId.isEmpty())
        return fail(tr("The MDOS Smart Client details appear to be incomplete, please check details before retrying."),
                    isRetriable(), true);
    if (m_oa3Config.coaType.isEmpty())
        return fail(tr("The provided COA type appears to be missing."), false, false);
    if (!prepareSessionFiles())
        return fail(tr("Unable to prepare necessary files needed for key generation!"), isRetriable(), false);
    if (!serverReachable())
        return fail(tr("Unable to reach Microsoft key server... please check the MDOS Smart Client details."),
                    isRetriable(), true);
    if (!assembleKey())
        return fail(tr("Unable to generate a digital product key!"), isRetriable(), true);

    emit keyInformationCreated(m_productKey, m_productKeyId);
    emit update(tr("Installing the digital product key..."), tr("DPK: %1\nPKID: %2").arg(m_productKey, m_productKeyId));

    primary = tr("An error occurred while installing the digital product key.");
    if (!injectKey())
        return fail(tr("An error occurred during the key injection process."), isRetriable(), false);
    if (!reportKey())
        return fail(tr("Unable to create key generation report"), isRetriable(), false);
    if (!uploadReports())
        return fail(tr("The SFTP upload of the DPK report to the Microsoft servers has failed!"), isRetriable(), false);

    waitMinimumDuration();
    if (!m_cancelled.load())
        emit finished();
}

bool DigitalProductKey::prepareSessionFiles()
{
    if (!m_attemptId.isEmpty()) {
        for (const QString& path :
             { m_serverConfigPath, m_reportConfigPath, m_oa3Config.assembledBinaryFile, m_oa3Config.reportedXmlFile })
            removeTemporaryFile(path);
        const QDir output(m_outputDirectory);
        for (const QString& name : output.entryList(QDir::Files | QDir::Hidden)) {
            if (!QFile::remove(output.filePath(name)))
                qDebug() << "Failed removing temporary file" << name;
        }
    }
    m_attemptId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_oa3Config.assembledBinaryFile = native(QStringLiteral("%1/%2.bin"), m_workDir.path(), m_attemptId);
    m_oa3Config.reportedXmlFile = native(QStringLiteral("%1/%2.xml"), m_workDir.path(), m_attemptId);
    m_reportConfigPath = native(QStringLiteral("%1/%2.cfg"), m_workDir.path(), m_attemptId);
    return m_oa3Config.writeFile(m_serverConfigPath, true);
}

bool DigitalProductKey::serverReachable() const
{
    QTcpSocket socket;
    socket.connectToHost(m_oa3Config.serverIpAddress, m_oa3Config.endPoint, QIODevice::ReadWrite,
                         QAbstractSocket::AnyIPProtocol);
    const bool connected = socket.waitForConnected(ReachabilityTimeoutMs);
    socket.abort();
    return connected;
}

bool DigitalProductKey::runTool(const QStringList& arguments)
{
    const std::unique_ptr<QProcess> process(Utils::System::execProcess(m_oa3ToolPath, arguments, true));
    if (!Utils::System::waitForProcess(process.get(), m_cancelled))
        return false;
    if (process->exitCode() == 0)
        return true;
    const QString output = QString::fromLocal8Bit(process->readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(process->readAllStandardError());
    if (!output.isEmpty())
        qDebug() << "oa3tool.exe failed with error:" << output;
    else if (!errors.isEmpty())
        qDebug() << "oa3tool.exe failed with error:" << errors;
    return false;
}

bool DigitalProductKey::readReportedXml(QDomDocument& document, bool detailed) const
{
    const QString& path = m_oa3Config.reportedXmlFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (detailed)
            qDebug() << "Couldn't find/open OA3 output file:" << path << "-" << file.errorString();
        else
            qDebug() << "Couldn't find/open OA3 output file:" << path;
        return false;
    }
    if (file.size() > MaxToolOutputBytes) {
        qDebug() << "Couldn't parse OA3 output file:" << path << "-"
                 << "larger than" << MaxToolOutputBytes << "bytes";
        return false;
    }
    const QByteArray text = file.readAll();
    QString message;
    int line = 0;
    int column = 0;
    QXmlStreamReader reader(text);
    message = Utils::Xml::refusal(reader, Utils::Xml::MaxDepth, line, column);
    if (!message.isEmpty() || !document.setContent(text, &message, &line, &column)) {
        if (detailed)
            qDebug() << "Couldn't parse OA3 output file:" << path << "-" << message
                     << QStringLiteral("(Line: %1, Column: %2)").arg(line).arg(column);
        else
            qDebug() << "Couldn't parse OA3 output file:" << path;
        return false;
    }
    return true;
}

bool DigitalProductKey::assembleKey()
{
    if (!runTool({ QStringLiteral("/Assemble"), QStringLiteral("/ConfigFile=") + m_serverConfigPath }))
        return false;
    QDomDocument document;
    if (!readReportedXml(document, false))
        return false;
    const QDomElement root = document.documentElement();
    const auto read = [&root](const QString& name, QString& value) {
        const QDomElement element = root.firstChildElement(name);
        if (element.isNull()) {
            qDebug().noquote() << QStringLiteral("OA3 output file is missing the element '%1'").arg(name);
            return false;
        }
        value = element.text().trimmed();
        if (value.isEmpty()) {
            qDebug().noquote() << QStringLiteral("'%1' is missing from the OA3 output file").arg(name);
            return false;
        }
        return true;
    };
    QString key;
    QString keyId;
    if (!read(QStringLiteral("ProductKey"), key) || !read(QStringLiteral("ProductKeyID"), keyId))
        return false;
    // The key becomes an argument of the licensing script and the identifier a file name.
    if (!isValidProductKey(key) || !isValidProductKeyId(keyId)) {
        qDebug() << "OA3 output file holds no valid product key";
        return false;
    }
    m_productKey = key;
    m_productKeyId = keyId;
    copyToOutput(m_oa3Config.reportedXmlFile,
                 native(QStringLiteral("%1/%2.assemble.xml"), m_outputDirectory, m_productKeyId));
    return true;
}

bool DigitalProductKey::injectKey()
{
    const std::unique_ptr<QProcess> process(
        Utils::System::execProcess(QStringLiteral("cscript.exe"),
                                   { QLatin1String(LicensingScript), QStringLiteral("/ipk"), m_productKey }, false));
    if (!Utils::System::waitForProcess(process.get(), m_cancelled) || process->exitCode() != 0)
        return false;
    qDebug() << "Digital Product Key was successfully injected into Windows";
    return true;
}

bool DigitalProductKey::reportKey()
{
    if (!m_oa3Config.writeFile(m_reportConfigPath, false)) {
        qDebug() << "Couldn't create OA3 report config file";
        return false;
    }
    const QString tracePath = native(QStringLiteral("%1/%2.log.xml"), m_outputDirectory, m_attemptId);
    if (!runTool({ QStringLiteral("/Report"), QStringLiteral("/NoKeyCheck"),
                   QStringLiteral("/ConfigFile=") + m_reportConfigPath, QStringLiteral("/LogTrace=") + tracePath }))
        return false;

    QDomDocument document;
    if (!readReportedXml(document, true))
        return false;
    QDomElement root = document.documentElement();
    setReportElement(document, root, QStringLiteral("ProductKeyID"), m_productKeyId, QStringLiteral("ProductKeyState"),
                     false);
    setReportElement(document, root, QStringLiteral("ProductKeyState"), QStringLiteral("3"),
                     QStringLiteral("ProductKeyID"), true);
    setReportElement(document, root, QStringLiteral("OEMOptionalInfo"), QString(), QStringLiteral("HardwareHash"),
                     true);
    setReportElement(document, root, QStringLiteral("SerialNumber"), m_serialNumber, QStringLiteral("OEMOptionalInfo"),
                     true);

    QFile file(m_oa3Config.reportedXmlFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "Couldn't rewrite OA3 output file:" << m_oa3Config.reportedXmlFile;
        return false;
    }
    QTextStream out(&file);
    document.save(out, 4, QDomNode::EncodingFromDocument);
    out.flush();
    if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError) {
        qDebug() << "Couldn't rewrite OA3 output file:" << m_oa3Config.reportedXmlFile << "-" << file.errorString();
        return false;
    }
    file.close();

    const QString base = native(QStringLiteral("%1/%2"), m_outputDirectory, m_productKeyId);
    copyToOutput(m_oa3Config.assembledBinaryFile, base + QStringLiteral(".bin"));
    copyToOutput(m_oa3Config.reportedXmlFile, base + QStringLiteral(".report.xml"));
    return true;
}

bool DigitalProductKey::uploadReports()
{
    const QDir output(m_outputDirectory);
    QStringList reports;
    for (const QString& name : output.entryList({ QStringLiteral("*.report.xml") }, QDir::Files, QDir::Unsorted))
        reports << output.filePath(name);
    const KeyReportUploader uploader(
        m_oa3Config.serverIpAddress,
        QByteArray(BuildSecrets::KeyReportSshAccount.data(),
                   static_cast<qsizetype>(BuildSecrets::KeyReportSshAccount.size())),
        m_privateKey,
        QByteArray(reinterpret_cast<const char*>(BuildSecrets::KeyReportHostKeySha256.data()),
                   static_cast<qsizetype>(BuildSecrets::KeyReportHostKeySha256.size())));
    return uploader.upload(reports);
}

void DigitalProductKey::removeTemporaryFile(const QString& path)
{
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        qDebug() << "Failed removing temporary file" << path;
}

void DigitalProductKey::setReportElement(QDomDocument& document, QDomElement& root, const QString& name,
                                         const QString& text, const QString& anchor, bool after)
{
    QDomElement element = root.firstChildElement(name);
    if (element.isNull()) {
        element = document.createElement(name);
        const QDomElement reference = root.firstChildElement(anchor);
        if (after) {
            if (reference.isNull())
                root.appendChild(element);
            else
                root.insertAfter(element, reference);
        } else {
            if (reference.isNull())
                root.insertBefore(element, QDomNode());
            else
                root.insertBefore(element, reference);
        }
    }
    if (text.isEmpty())
        return;
    const QDomText value = document.createTextNode(text);
    if (element.hasChildNodes())
        element.replaceChild(value, element.firstChild());
    else
        element.appendChild(value);
}

void DigitalProductKey::copyToOutput(const QString& source, const QString& target) const
{
    if (!QFile::copy(source, target))
        qDebug() << "OA3 output file failed to be copied to output directory";
}
