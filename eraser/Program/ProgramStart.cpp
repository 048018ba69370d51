#include "eraser/Program/ProgramStart.h"

#include "Device/Actions/DrivesPaceClock.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Options/OptionValidation.h"
#include "common/Options/OptionVocabulary.h"
#include "common/Options/OptionsLoader.h"
#include "common/Trust/OwnFile.h"
#include "common/Utils/FileSystem.h"
#include "common/Utils/Logging/FileAppender.h"
#include "common/Utils/Logging/Logging.h"
#include "common/Utils/Network.h"
#include "common/Utils/System.h"
#include "datastructs/ConnectionStartup.h"
#include "datastructs/Job.h"
#include "datastructs/Operation.h"
#include "datastructs/StorageDevice.h"
#include "datastructs/TestResultInfo.h"
#include "datastructs/WipeProgress.h"
#include "eraser/Controller.h"
#include "eraser/Program/FrontEndRegistry.h"
#include "eraser/Program/TerminationSignals.h"
#include "reimaging/Imaging.h"
#include "winapi/machine/Machine.h"
#include "winapi/storage/StorageMachine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>
#include <QVariant>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string_view>
#include <typeinfo>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcProgram, "eraser.main")

namespace ProgramStart {

namespace Name = Common::OptionNames;

namespace {

// A machine whose emulated drives run faster than real ones may ask that the actions' waits
// for a drive run as fast, so a reopen after a locked write does not sit out a real drive's
// half minute. A real drive among them keeps every wait real.
void PaceActionsToTheDrives()
{
    const auto machine = winapi::storage::StorageMachine::Current();
    if (!machine || !machine->PacesWaits() || !machine->Clock() || machine->Clock()->SpeedFactor() <= 1.0) {
        return;
    }
    for (const auto& drive : machine->Drives()) {
        if (drive->real) {
            return;
        }
    }
    ActionClock::SetSystem(std::make_shared<DrivesPaceClock>(machine->Clock()->SpeedFactor()));
}

const char* const kProductTitle = "Corvane Quillmere - " QM_PRODUCT_VERSION;

struct Language {
    int id;
    const char* programFile;
    const char* qtFile;
};

constexpr Language kLanguages[] = {
    { 1, "qxgui_fr", "qt_fr" },  { 2, "qxgui_cfr", "qt_fr" }, { 3, "qxgui_es", "qt_es" },
    { 4, "qxgui_jpn", "qt_ja" }, { 5, "qxgui_de", "qt_de" },
};

// The maintenance commands, in the order the first one set is chosen.
constexpr const char* kMaintenanceCommands[]
    = { Name::DriveInfo,  Name::DcoShrink, Name::DcoShrink2,       Name::HpaShrink,
        Name::AmaxShrink, Name::TpmClaim,  Name::DepopulateElement };

// Standard error as the caller gave it: the program's own goes to /dev/null, but why a
// start was refused must reach whoever started it.
int callerError = -1;

// The line on the caller's standard error only.
void WriteToCaller(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    if (callerError < 0) {
        return;
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step
            = ::write(callerError, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (step <= 0) {
            return;
        }
        written += step;
    }
}

void TellCaller(const QString& text)
{
    qCWarning(lcProgram).noquote() << text;
    WriteToCaller(text);
}

bool HasMaintenanceCommand(const Options& options)
{
    for (const char* name : kMaintenanceCommands) {
        // A flag: only a given true asks for it.
        if (options.IsSet(name) && (std::string_view(name) != Name::TpmClaim || options.GetBool(name))) {
            return true;
        }
    }
    return false;
}

// What loading the options did not take, in the texts the text mode shows for it.
QStringList LoadingProblems(const Options& options)
{
    QStringList problems;
    const std::string error = options.GetLastError();
    if (!error.empty()) {
        problems << OptionValidation::TextModeMisconfigurationMessage(QString::fromStdString(error));
    }
    // Only each option's name: a mistyped secret never shows its value.
    QStringList names;
    for (const std::string& rejected : options.GetRejectedOptions()) {
        names << QString::fromStdString(rejected.substr(0, rejected.find('=')));
    }
    if (!names.isEmpty()) {
        problems << OptionValidation::TextModeDiscardedOptionsMessage(names.join(QStringLiteral(", ")));
    }
    return problems;
}

// --help, -h and --version answer at once, whatever else is given; nullopt otherwise.
std::optional<int> AnswerInformationRequest(int argc, char** argv)
{
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        help = help || argument == "--help" || argument == "-h";
        version = version || argument == "--version";
    }
    if (help) {
        const std::string program = argc > 0 && argv[0]
            ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString()
            : std::string("quillmere");
        std::cout << HelpText(program) << std::flush;
        return 0;
    }
    if (version) {
        std::cout << kProductTitle << '\n' << std::flush;
        return 0;
    }
    return std::nullopt;
}

// The value a --help line shows after the option's name.
std::string ValueHint(const std::type_info* kind)
{
    if (!kind) {
        return {};
    }
    if (*kind == typeid(bool)) {
        return "[=true|false]";
    }
    if (*kind == typeid(int) || *kind == typeid(double) || *kind == typeid(std::uint64_t)) {
        return "=<number>";
    }
    if (*kind == typeid(char)) {
        return "=<letter>";
    }
    return "=<text>";
}

bool DisplayAvailable()
{
    // A platform the caller chose (offscreen, a test's) is a display of its own.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void RegisterQueuedTypes()
{
    qRegisterMetaType<Common::DataStructs::Operation>("Common::DataStructs::Operation");
    qRegisterMetaType<Common::DataStructs::StorageDevice>("Common::DataStructs::StorageDevice");
    qRegisterMetaType<Common::DataStructs::ConnectionStartup>("Common::DataStructs::ConnectionStartup");
    qRegisterMetaType<std::vector<Common::DataStructs::TestResultInfo>>(
        "std::vector<Common::DataStructs::TestResultInfo>");
    qRegisterMetaType<std::vector<Common::DataStructs::WipeProgress>>("std::vector<Common::DataStructs::WipeProgress>");
    qRegisterMetaType<std::vector<std::shared_ptr<Common::DataStructs::Job>>>(
        "std::vector<std::shared_ptr<Common::DataStructs::Job>>");
    qRegisterMetaType<std::vector<std::string>>("std::vector<std::string>");
    qRegisterMetaType<Options>("Options");
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>>>(
        "std::vector<std::pair<Common::DataStructs::StorageDevice,std::optional<Options>>>");
    qRegisterMetaType<device_ptr_t>("device_ptr_t");
    qRegisterMetaType<std::array<std::uint64_t, 256>>("std::array<uint64_t,256>");
}

// The folder of the program's translations: the first of the program's folder and the
// home folder's install place whose language 2 file may be taken (Common::Trust::OwnFile:
// this user's own, in a folder no one else may write), else the current folder. A folder
// whose file is passed over is logged with why.
QString ProgramTranslationFolder()
{
    const QString probe = QStringLiteral("qxgui_cfr.qm");
    for (const QString& folder :
         { QCoreApplication::applicationDirPath(), QDir::homePath() + QStringLiteral("/source/Quillmere") }) {
        const QString path = QDir(folder).filePath(probe);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            continue;
        }
        QString why;
        const int fd = Common::Trust::OwnFile::OpenForReadInOwnFolder(path, &why);
        if (fd >= 0) {
            ::close(fd);
            return folder;
        }
        qCWarning(lcProgram).noquote() << "Translation passed over:" << path << "-" << why;
    }
    return QDir::currentPath();
}

// A translation relabels every button: its file is read only as this user's own, from a
// folder no one else may write, under the names Qt's own lookup tries ("a_b.qm", "a_b",
// "a.qm", "a"). The bytes stay with the translator, which reads them in place.
void LoadOwnTranslator(QCoreApplication& application, QTranslator& translator, const QString& fileName,
                       const QString& folder)
{
    constexpr qint64 maxTranslationBytes = 64 * 1024 * 1024;
    QStringList names;
    for (QString name = fileName; !name.isEmpty();) {
        names << name + QStringLiteral(".qm") << name;
        const qsizetype cut = name.lastIndexOf(QLatin1Char('_'));
        name = cut > 0 ? name.left(cut) : QString();
    }
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        const QFileInfo info(path);
        if (!info.isSymLink() && (!info.exists() || info.isDir())) {
            continue;
        }
        QString why;
        const int fd = Common::Trust::OwnFile::OpenForReadInOwnFolder(path, &why);
        QByteArray bytes;
        if (fd < 0) {
            qCWarning(lcProgram).noquote() << "Translation passed over:" << path << "-" << why;
            continue;
        }
        if (!Common::Trust::OwnFile::ReadBounded(fd, maxTranslationBytes, bytes)
            || bytes.size() > maxTranslationBytes) {
            qCWarning(lcProgram).noquote() << "Translation passed over:" << path << "- it cannot be read whole";
            continue;
        }
        translator.setProperty("ownTranslationBytes", bytes);
        if (translator.load(reinterpret_cast<const uchar*>(bytes.constData()), static_cast<int>(bytes.size()),
                            folder)) {
            application.installTranslator(&translator);
            return;
        }
        translator.setProperty("ownTranslationBytes", QVariant());
    }
    qCWarning(lcProgram) << "Failed to load" << QString(folder + QLatin1Char('/') + fileName);
}

void InstallTranslators(QApplication& application, QTranslator& program, QTranslator& qt, const Options& options)
{
    if (!options.IsSet(Name::LanguageId)) {
        return;
    }
    const int id = options.GetInt(Name::LanguageId);
    const Language* language = nullptr;
    for (const auto& row : kLanguages) {
        if (row.id == id) {
            language = &row;
        }
    }
    if (!language) {
        return;
    }
    const QString folder = ProgramTranslationFolder();
    LoadOwnTranslator(application, program, QString::fromLatin1(language->programFile), folder);
    LoadTranslator(application, qt, QString::fromLatin1(language->qtFile),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

// The first maintenance command that is set, run; nullopt when none is.
std::optional<int> RunMaintenanceCommand(Controller& controller, const Options& options)
{
    if (options.IsSet(Name::DriveInfo)) {
        return controller.ProbeDriveInfo(options.GetString(Name::DriveInfo));
    }
    if (options.IsSet(Name::DcoShrink) || options.IsSet(Name::DcoShrink2)) {
        std::string path = options.GetString(Name::DcoShrink);
        if (path.empty()) {
            path = options.GetString(Name::DcoShrink2);
        }
        return controller.ShrinkDco(path, options.IsSet(Name::DcoShrink2) ? 50000 : 30000);
    }
    if (options.IsSet(Name::HpaShrink)) {
        return controller.ShrinkHpa(options.GetString(Name::HpaShrink), 10000);
    }
    if (options.IsSet(Name::AmaxShrink)) {
        return controller.ShrinkAmax(options.GetString(Name::AmaxShrink), 15000);
    }
    // A flag: only a given true asks for the claim.
    if (options.IsSet(Name::TpmClaim) && options.GetBool(Name::TpmClaim)) {
        return controller.ClaimTpm();
    }
    if (options.IsSet(Name::DepopulateElement)) {
        return controller.DepopulateElement(options.GetString(Name::DepopulateElement));
    }
    return std::nullopt;
}

} // namespace

std::string HelpText(const std::string& programName)
{
    const auto vocabulary = SharedOptionVocabulary();
    std::string text = std::string(kProductTitle) + "\n";
    text += "Usage: " + programName + " [--option[=value] ...]\n";
    text += "Without --console the graphical front end starts; a maintenance option (drive-info, hpa-shrink, ...) "
            "runs that command alone. Options not given come from the file named by --config-path, or else from "
        + std::string(OptionsLoader::ConfigFileName)
        + " in the home folder, the program's folder or the current "
          "folder.\n";
    for (const auto& group : vocabulary->ReducedGroups()) {
        text += "\n" + group.caption + ":\n";
        for (const auto& name : group.names) {
            text += "  --" + name + ValueHint(vocabulary->KindOf(name)) + "\n";
        }
    }
    return text;
}

void LoadTranslator(QCoreApplication& application, QTranslator& translator, const QString& fileName,
                    const QString& folder)
{
    if (translator.load(fileName, folder)) {
        application.installTranslator(&translator);
        return;
    }
    qCWarning(lcProgram) << "Failed to load" << QString(folder + QLatin1Char('/') + fileName);
}

void ReimagingLoggingCallback(tov::imaging::LogLevel level, const std::string& message)
{
    const QString text = QString::fromStdString(message);
    switch (level) {
    case tov::imaging::LogLevel::Debug:
        qCDebug(lcProgram) << text;
        break;
    case tov::imaging::LogLevel::Warning:
        qCWarning(lcProgram) << text;
        break;
    case tov::imaging::LogLevel::Error:
        qCCritical(lcProgram) << text;
        break;
    default:
        qCInfo(lcProgram) << text;
        break;
    }
}

int Run(int argc, char** argv, const FrontEndRegistry& frontEnds)
{
    callerError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // A machine file passed over (a drive list or a certificate others may write) is said
    // where the run was started; the stand-in logs it itself.
    winapi::Machine::SetPassedOverSink(WriteToCaller);
    // Nothing the program or its libraries write to standard error reaches a console.
    if (!std::freopen("/dev/null", "w", stderr)) {
        std::fclose(stderr);
    }
    Common::Utils::System::InstallCrashHandlers();

    if (const auto code = AnswerInformationRequest(argc, argv)) {
        return *code;
    }
    // A mistyped option must not start a run with settings the operator never chose.
    if (const auto faults = OptionsLoader::CommandLineFaults(argc, argv); !faults.empty()) {
        for (const std::string& fault : faults) {
            TellCaller(QString::fromStdString(fault));
        }
        TellCaller(QStringLiteral("Run with --help for the options."));
        return kBadInvocationExitCode;
    }

    // The stand-in platform refuses a machine folder that is missing or that others could
    // have planted; nothing would run on the empty machine it falls back to.
    if (const QString problem = winapi::Machine::Current()->Problem(); !problem.isEmpty()) {
        TellCaller(problem);
        return kBadInvocationExitCode;
    }
    PaceActionsToTheDrives();

    Options& options = Options::Global();
    OptionsLoader::LoadAll(options, argc, argv);

    const auto kind = options.IsSet(Name::Console) && options.GetBool(Name::Console)
        ? FrontEndRegistry::Kind::TextMode
        : FrontEndRegistry::Kind::Graphical;
    const FrontEndRegistry::FrontEnd* frontEnd = frontEnds.Find(kind);
    const bool display = DisplayAvailable();
    // Without a display the platform is the offscreen one, already for the scaling probe.
    if (!display) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const FrontEndRegistry::StartUp& startUp = frontEnds.GetStartUp();
    if (startUp.beforeApplication) {
        startUp.beforeApplication();
    }
    if (frontEnd && frontEnd->beforeApplication) {
        frontEnd->beforeApplication();
    }

    QApplication application(argc, argv);
    QApplication::setAttribute(Qt::AA_DontShowIconsInMenus);
    QApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus);
    if (startUp.afterApplication) {
        startUp.afterApplication();
    }
    if (frontEnd && frontEnd->afterApplication) {
        frontEnd->afterApplication();
    }

    Common::Utils::FileAppender appender;
    appender.Open(QString::fromStdString(Common::Utils::FileSystem::GetTempDirectory()) + QStringLiteral("/debug.txt"));
    // A log elsewhere than its usual name, or none, is said where the run was started:
    // an erasure without its log has no audit trail.
    if (!appender.Note().isEmpty()) {
        TellCaller(appender.Note());
    }
    Common::Utils::Logging::InstallMessageHandler();
    Common::Utils::Logging::SetMessagePattern(
        QStringLiteral("[%{time}] [%{type}] [%{category}] [%{filename}:%{line}] %{message}"));
    Common::Utils::Logging::AddAppender(&appender);

    tov::imaging::set_log_callback(ReimagingLoggingCallback);
    qCDebug(lcProgram) << "Product:" << kProductTitle;
    qCDebug(lcProgram).noquote() << "Options:" << QString::fromStdString(options.Dump());
    // Read before the log was open, so said here.
    for (const std::string& skipped : OptionsLoader::SkippedConfigFiles()) {
        qCWarning(lcProgram).noquote() << "Options: Skipped" << QString::fromStdString(skipped);
    }
    for (const QString& line : winapi::Machine::PassedOver()) {
        qCWarning(lcProgram).noquote() << line;
    }

    QTranslator programTranslator;
    QTranslator qtTranslator;
    InstallTranslators(application, programTranslator, qtTranslator, options);

    if (HasMaintenanceCommand(options)) {
        // A command on a drive runs with every setting it was given, or not at all.
        if (const QStringList problems = LoadingProblems(options); !problems.isEmpty()) {
            for (const QString& problem : problems) {
                TellCaller(problem);
            }
            return kBadInvocationExitCode;
        }
    } else if (kind == FrontEndRegistry::Kind::TextMode) {
        // Nor does the text mode start without the options file it was told to read; what a
        // file it read did not take, its dialog shows.
        if (const std::string fault = OptionsLoader::NamedConfigFileFault(); !fault.empty()) {
            TellCaller(OptionValidation::TextModeMisconfigurationMessage(QString::fromStdString(fault)));
            return kBadInvocationExitCode;
        }
    }

    RegisterQueuedTypes();
    Controller* controller = Controller::Instance();

    controller->SetMaintenanceTeller(TellCaller);
    if (const auto code = RunMaintenanceCommand(*controller, options)) {
        return *code;
    }

    if (!frontEnd) {
        QStringList commands;
        for (const char* name : kMaintenanceCommands) {
            commands << QString::fromLatin1(name);
        }
        const QString message = QStringLiteral("The %1 front end is not part of this build; without a front end only "
                                               "the maintenance commands (%2) run.")
                                    .arg(FrontEndRegistry::NameOf(kind), commands.join(QStringLiteral(", ")));
        TellCaller(message);
        controller->Shutdown();
        return kMissingFrontEndExitCode;
    }

    if (kind == FrontEndRegistry::Kind::Graphical && !display) {
        // An invisible window would wait for a user who can never see it.
        TellCaller(QStringLiteral("No display was found (DISPLAY and WAYLAND_DISPLAY are not set), so the graphical "
                                  "front end cannot start. Start the text mode with --console."));
        controller->Shutdown();
        return kMissingFrontEndExitCode;
    }

    if (options.IsNetworkProxyConfigured()) {
        Common::Utils::Network::EstablishHttpProxy(
            QString::fromStdString(options.GetString(Name::NetworkProxyAddress)),
            options.GetInt(Name::NetworkProxyPort),
            QString::fromStdString(options.GetString(Name::NetworkProxyUsername)),
            QString::fromStdString(options.GetString(Name::NetworkProxyPassword)));
    }

    // The automatic exit ends the front end's loop with its code; Shutdown follows.
    QObject::connect(controller, &Controller::ExitRequested, &application, [](int exitCode) {
        QCoreApplication::exit(exitCode);
    });
    // Closing the terminal or a kill ends as an exit does: what runs is cancelled first.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::Received, controller,
                     [controller](int, const QString& description) {
                         controller->EndOnTermination(description);
                     });
    const int code = frontEnd->run(*controller, TellCaller);
    controller->Shutdown();
    return code;
}

} // namespace ProgramStart
