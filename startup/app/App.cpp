#include "startup/app/App.h"

#include "startup/app/StartupIssueReportModel.h"
#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"
#include "startup/core/WindowsPath.h"
#include "startup/qml/QmlModules.h"
#include "startup/tasks/DigitalProductKey.h"
#include "startup/tasks/DriverCapture.h"
#include "startup/tasks/FormatDrives.h"
#include "startup/tasks/PrepareNetwork.h"
#include "startup/tasks/PrepareSystem.h"
#include "startup/tasks/Reporter.h"
#include "startup/tasks/Shutdown.h"
#include "startup/tasks/SystemCleanup.h"
#include "startup/tasks/SystemRequirementsCheck.h"
#include "startup/utils/System.h"

#include "winapi/machine/SystemInfo.h"
#include "winapi/process/ToolRunner.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QQmlContext>
#include <QRegularExpression>
#include <QTimer>

#include <map>

namespace {

constexpr int SysprepCloseWaitMs = 50;

// The credentials dialog's keys and the options they stand for.
const std::map<QString, QString>& credentialOptions()
{
    static const std::map<QString, QString> options {
        { QStringLiteral("cmcUrl"), QLatin1String(StartupOptionNames::CorvaneUrl) },
        { QStringLiteral("cmcUsername"), QLatin1String(StartupOptionNames::CorvaneUsername) },
        { QStringLiteral("cmcPassword"), QLatin1String(StartupOptionNames::CorvanePassword) },
        { QStringLiteral("cmcValidateCert"), QLatin1String(StartupOptionNames::CorvaneValidateRemoteCertificate) },
        { QStringLiteral("driversPath"), QLatin1String(StartupOptionNames::DriverCapturePath) },
        { QStringLiteral("driversShareUser"), QLatin1String(StartupOptionNames::DriverCaptureShareUser) },
        { QStringLiteral("driversSharePassword"), QLatin1String(StartupOptionNames::DriverCaptureSharePassword) },
        { QStringLiteral("mscServerIp"), QLatin1String(StartupOptionNames::MscServerIpAddress) },
        { QStringLiteral("mscBusinessId"), QLatin1String(StartupOptionNames::MscBusinessId) },
    };
    return options;
}
const QString BoolCredential = QStringLiteral("cmcValidateCert");

QString architectureName(WORD architecture)
{
    switch (architecture) {
    case PROCESSOR_ARCHITECTURE_INTEL:
        return QStringLiteral("x86");
    case PROCESSOR_ARCHITECTURE_ARM:
        return QStringLiteral("ARM");
    case PROCESSOR_ARCHITECTURE_IA64:
        return QStringLiteral("IA64");
    case PROCESSOR_ARCHITECTURE_AMD64:
        return QStringLiteral("x64");
    case PROCESSOR_ARCHITECTURE_ARM64:
        return QStringLiteral("ARM64");
    default:
        return QStringLiteral("Unknown");
    }
}

// COM is undone only when connectWmi left it initialised: a failure in its own COM set-up
// was undone there.
void releaseWmi(IEnumWbemClassObject* enumerator, IWbemServices* services, IWbemLocator* locator, bool comInitialised)
{
    if (enumerator)
        enumerator->Release();
    if (services)
        services->Release();
    if (locator)
        locator->Release();
    if (comInitialised)
        CoUninitialize();
}

// Calls read for each object the query returns.
template <typename Read>
void forEachObject(IWbemServices* services, const QString& properties, const QString& className, Read read)
{
    IEnumWbemClassObject* enumerator = nullptr;
    if (FAILED(Utils::System::wmiQuery(services, &enumerator, properties, className)) || !enumerator)
        return;
    for (;;) {
        IWbemClassObject* object = nullptr;
        ULONG returned = 0;
        enumerator->Next(WBEM_INFINITE, 1, &object, &returned);
        if (returned != 1 || !object)
            break;
        read(object);
        object->Release();
    }
    enumerator->Release();
}

// The property as text, or false when it cannot be read.
bool readProperty(IWbemClassObject* object, const wchar_t* name, QString& text)
{
    VARIANT value {};
    if (FAILED(object->Get(name, 0, &value, nullptr, nullptr)))
        return false;
    text = Utils::System::variantToString(value);
    VariantClear(&value);
    return true;
}

} // namespace

App::App(QObject* parent)
    : QObject(parent)
    , m_issueReportModel(new StartupIssueReportModel(this))
{
    connect(this, &App::requestActionStart, this, &App::onStartAction, Qt::QueuedConnection);
    connect(this, &App::requestExit, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

App::~App()
{
    for (IAction* task : std::as_const(m_tasks))
        task->cancel();
    // Each run's thread is waited for, not only one still running: a thread that is ending
    // no longer counts as running, yet still moves its task back to this thread.
    for (const QPointer<QThread>& worker : std::as_const(m_workers)) {
        if (!worker)
            continue;
        worker->quit();
        if (!worker->wait(ThreadStopWaitMs)) {
            qWarning() << "Worker thread did not stop gracefully, terminating";
            worker->terminate();
            worker->wait();
        }
    }
    qDeleteAll(m_tasks);
    m_tasks.clear();
    for (QObject* root : m_engine.rootObjects())
        root->deleteLater();
    m_engine.clearComponentCache();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

void App::loadUi()
{
    connect(
        &m_engine, &QQmlApplicationEngine::objectCreated, this,
        [](QObject* object, const QUrl&) {
            if (!object)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    m_engine.rootContext()->setContextProperty(QStringLiteral("app"), this);
    m_engine.rootContext()->setContextProperty(QStringLiteral("APP_VERSION"), QCoreApplication::applicationVersion());
    QmlModules::prepare(m_engine);
    m_engine.load(QUrl(QString::fromLatin1(QmlModules::MainUrl)));
}

QVariantMap App::configuredCredentials() const
{
    const StartupOptions& options = StartupOptions::instance();
    QVariantMap credentials;
    for (const auto& [key, option] : credentialOptions()) {
        if (key == BoolCredential)
            credentials.insert(key, options.flag(option));
        else
            credentials.insert(key, options.value(option));
    }
    return credentials;
}

void App::setConfiguredCredentials(const QVariantMap& credentials)
{
    StartupOptions& options = StartupOptions::instance();
    for (auto it = credentials.cbegin(); it != credentials.cend(); ++it) {
        const auto option = credentialOptions().find(it.key());
        if (option == credentialOptions().end()) {
            qDebug() << "Unknown option key encountered" << it.key();
            continue;
        }
        if (it.key() == BoolCredential)
            options.setFlag(option->second, it.value().toBool());
        else
            options.setValue(option->second, it.value().toString());
    }
}

bool App::allowedToExit() const
{
    return m_exitRequested || (m_currentIndex >= m_tasks.size() - 1 && m_shutdownUnderway);
}

TovCommon::IssueReportModel* App::issueReportModel() const
{
    return m_issueReportModel;
}

void App::addAction(IAction* action, const QString& title)
{
    m_actions.append(title);
    m_tasks.append(action);
    connect(action, &IAction::started, this, &App::actionStarted, Qt::QueuedConnection);
    connect(action, &IAction::error, this, &App::actionError, Qt::QueuedConnection);
    connect(action, &IAction::update, this, &App::actionUpdate, Qt::QueuedConnection);
    connect(action, &IAction::finished, this, &App::onActionFinished, Qt::QueuedConnection);
    connect(this, &App::requestActionCancel, action, &IAction::cancel, Qt::QueuedConnection);
}

void App::qmlReady()
{
    StartupOptions& options = StartupOptions::instance();
    m_live = !options.flag(QLatin1String(StartupOptionNames::DryRun));
    if (m_live && !Utils::System::isAuditMode()) {
        qDebug() << "Non-dry runs aren't allowed when the machine isn't in Audit mode!";
        m_exitRequested = true;
        QTimer::singleShot(RefusedExitDelayMs, qApp, &QCoreApplication::quit);
        return;
    }
    readSystemInfo();
    readWindowsVersion();
    SYSTEM_INFO native {};
    GetNativeSystemInfo(&native);
    m_windowsInfo.architecture = architectureName(native.wProcessorArchitecture);
    m_systemInfo.architecture = m_windowsInfo.architecture;
    m_reimagingInfo.imageName = options.value(QLatin1String(StartupOptionNames::ImageName));

    buildActions();
    emit actionsChanged();
    advanceToNextAction();

    if (!options.lastError().isEmpty()) {
        qDebug() << "Option parse error was encountered";
        emit generalError(options.lastError());
    }
    if (!options.discardedTokens().isEmpty()) {
        qDebug() << "Options had some discarded tokens";
        emit generalError(options.discardedTokens().join(QStringLiteral(", ")));
    }
    if (options.flag(QLatin1String(StartupOptionNames::DryRun)) && Utils::System::isAuditMode()) {
        qDebug() << "Currently performing a dry-run";
        emit generalError(
            tr("This application is currently configured for a DRY RUN, no changes to the system will be made."));
    }
    m_startPending = true;
    emit requestActionStart();
}

void App::buildActions()
{
    const bool installDpk = StartupOptions::instance().flag(QLatin1String(StartupOptionNames::InstallDpk));
    addAction(new PrepareSystem, tr("Preparing"));
    addAction(new FormatDrives, tr("Formatting"));
    addAction(new PrepareNetwork, tr("Networking"));
    addAction(new DriverCapture(m_systemInfo), tr("Capturing"));
    if (installDpk) {
        auto* check = new SystemRequirementsCheck(&m_windowsInfo);
        connect(check, &SystemRequirementsCheck::systemRequirementsDialog, this, &App::systemRequirementsDialog);
        addAction(check, tr("Validating"));
        auto* key = new DigitalProductKey(m_systemInfo, m_windowsInfo);
        m_issueReportModel->setDpkDirectory(key->workingDirectory());
        connect(key, &DigitalProductKey::keyInformationCreated, this, &App::onKeyInformationCreated);
        addAction(key, tr("Installing"));
    }
    addAction(new Reporter(&m_reimagingInfo), tr("Reporting"));
    addAction(new SystemCleanup, tr("Cleaning"));
    addAction(new Shutdown, tr("Shutdown"));
}

void App::readSystemInfo()
{
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    bool comInitialised = false;
    if (SUCCEEDED(Utils::System::connectWmi(&locator, &services, &comInitialised))) {
        forEachObject(services, QStringLiteral("Manufacturer, Model"), QStringLiteral("Win32_ComputerSystem"),
                      [this](IWbemClassObject* object) {
                          QString text;
                          if (readProperty(object, L"Manufacturer", text))
                              m_systemInfo.manufacturer = text;
                          if (readProperty(object, L"Model", text))
                              m_systemInfo.model = text;
                      });
        QString serial = Utils::System::wmiValue(services, QStringLiteral("SerialNumber"),
                                                 QStringLiteral("Win32_SystemEnclosure"));
        // Builders leave the enclosure's serial unset; the board's is then the machine's.
        if (serial.isEmpty() || serial == QLatin1String("Not Specified") || serial == QLatin1String("None"))
            serial = Utils::System::wmiValue(services, QStringLiteral("SerialNumber"), QStringLiteral("Win32_Bios"));
        m_systemInfo.serialNumber = serial;
    }
    releaseWmi(nullptr, services, locator, comInitialised);
}

void App::readWindowsVersion()
{
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    bool comInitialised = false;
    if (SUCCEEDED(Utils::System::connectWmi(&locator, &services, &comInitialised))) {
        const bool citizenship
            = StartupOptions::instance().flag(QLatin1String(StartupOptionNames::UseCitizenshipLicense));
        forEachObject(services, QStringLiteral("Caption, Version"), QStringLiteral("Win32_OperatingSystem"),
                      [this, citizenship](IWbemClassObject* object) {
                          QString caption;
                          if (readProperty(object, L"Caption", caption)) {
                              m_windowsInfo.caption = caption;
                              m_windowsInfo.isPro = caption.contains(QLatin1String("Pro"));
                              m_windowsInfo.useCitizenshipLicense = m_windowsInfo.isPro && citizenship;
                              static const QRegularExpression major(QStringLiteral("^.*Windows (1[0-1]).*$"));
                              const QRegularExpressionMatch match = major.match(caption);
                              if (match.hasMatch())
                                  m_windowsInfo.majorVersion = match.captured(1);
                              m_reimagingInfo.windowsCaption = caption;
                              m_reimagingInfo.windowsEditionCode = m_windowsInfo.getCoaType();
                          }
                          QString version;
                          if (readProperty(object, L"Version", version)) {
                              m_windowsInfo.version = version;
                              m_reimagingInfo.windowsVersion = version;
                          }
                      });
    }
    releaseWmi(nullptr, services, locator, comInitialised);
}

void App::advanceToNextAction()
{
    ++m_currentIndex;
    if (m_currentIndex >= 0 && m_currentIndex < m_tasks.size())
        qDebug() << "Moving to action:" << m_actions.at(m_currentIndex);
    emit currentActionChanged();
}

QString App::currentTitle() const
{
    return m_currentIndex >= 0 && m_currentIndex < m_actions.size() ? m_actions.at(m_currentIndex) : QString();
}

bool App::isRunning() const
{
    return m_runningThread && m_runningThread->isRunning();
}

IAction* App::getCurrentAction()
{
    return m_currentIndex >= 0 && m_currentIndex < m_tasks.size() ? m_tasks.at(m_currentIndex) : nullptr;
}

void App::onStartAction()
{
    m_startPending = false;
    IAction* task = getCurrentAction();
    if (!task)
        return;
    // The task's last run may still be winding its thread down after its error.
    if (isRunning() && task->thread() == m_runningThread && !m_runningThread->wait(ThreadStopWaitMs))
        return;
    if (isRunning() && task->thread() == m_runningThread)
        return;
    task->loadOptions(StartupOptions::instance());
    auto* worker = new QThread;
    connect(worker, &QThread::started, task, &IAction::start);
    connect(task, &IAction::error, worker, &QThread::quit);
    connect(task, &IAction::finished, worker, &QThread::quit);
    // The run's thread hands the task back as it ends: only the thread an object lives in can
    // move it, and a retry starts it from here again.
    connect(
        worker, &QThread::finished, task,
        [task, home = thread()] {
            task->moveToThread(home);
        },
        Qt::DirectConnection);
    connect(worker, &QThread::finished, worker, &QThread::deleteLater);
    task->moveToThread(worker);
    m_runningThread = worker;
    m_workers.removeAll(QPointer<QThread>());
    m_workers.append(worker);
    worker->start();
}

void App::onActionFinished()
{
    advanceToNextAction();
    if (m_currentIndex == m_tasks.size())
        shutdown();
    else {
        m_startPending = true;
        emit requestActionStart();
    }
}

void App::retryAction()
{
    if (m_startPending)
        return;
    qDebug() << "Retrying action:" << currentTitle();
    emit actionUpdate(tr("Retrying task, please wait..."), QString());
    m_startPending = true;
    // A coarse timer may fire 5 % early; the retry waits its whole delay.
    QTimer::singleShot(RetryDelayMs, Qt::PreciseTimer, this, &App::requestActionStart);
}

void App::skipAction()
{
    qDebug() << "Skipping action:" << currentTitle();
    advanceToNextAction();
    m_startPending = true;
    emit requestActionStart();
}

void App::cancelAction()
{
    emit actionUpdate(tr("Task cancelled. Please proceed manually when you're ready."), QString());
    emit requestActionCancel();
}

void App::submitCredentials(const QVariant& data)
{
    setConfiguredCredentials(data.toMap());
    StartupOptions::instance().save();
}

void App::onKeyInformationCreated(const QString& dpk, const QString& pkid)
{
    m_reimagingInfo.digitalProductKey = dpk;
    m_reimagingInfo.productKeyId = pkid;
}

void App::shutdown()
{
    if (m_live) {
        emit actionUpdate(tr("Shutting down to Out of Box Experience (OOBE)..."), QString());
        qDebug() << "Attempting shutdown, beginning clean-up...";
        if (!Utils::System::scheduleSelfDestruct(QCoreApplication::applicationFilePath(),
                                                 QLatin1String(SelfDestructValueName)))
            qDebug() << "Failed to schedule TOV Startup application for self-destruction";
        if (!QFile::remove(WindowsPath::native(StartupOptions::instance().configPath())))
            qDebug() << "Failed to remove the tov-startup-options.cfg file";
#ifdef _WIN32
        QProcess::startDetached(QStringLiteral("taskkill.exe"),
                                { QStringLiteral("/IM"), QStringLiteral("sysprep.exe") });
#else
        winapi::ToolRunner::StartDetached(QStringLiteral("taskkill.exe"),
                                          { QStringLiteral("/IM"), QStringLiteral("sysprep.exe") });
#endif
        QThread::msleep(SysprepCloseWaitMs);
        QProcess* powershell = Utils::System::execProcess(
            QStringLiteral("powershell.exe"),
            { QStringLiteral("-Command"), QStringLiteral("Start-Process"), QStringLiteral("-FilePath"),
              QLatin1String(SysprepPath), QStringLiteral("-ArgumentList"), QStringLiteral("\"/shutdown /oobe\""),
              QStringLiteral("-Verb"), QStringLiteral("RunAs") },
            true);
        m_shutdownUnderway = true;
        powershell->waitForFinished(-1);
        // A program that never started has no exit code of its own.
        const int exitCode
            = powershell->exitStatus() == QProcess::NormalExit && powershell->error() != QProcess::FailedToStart
            ? powershell->exitCode()
            : -1;
        powershell->deleteLater();
        if (exitCode != 0) {
            qDebug() << "Failed to shutdown, when attempting to shutdown to OOBE, powershell exited with code:"
                     << exitCode;
            emit actionError(tr("Failed shutting down to Out Of Box Experience (OOBE)!"), QString(), true, false,
                             false);
            m_shutdownUnderway = false;
            return;
        }
    }
    m_exitRequested = true;
    emit requestExit();
}
