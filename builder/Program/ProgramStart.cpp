#include "builder/Program/ProgramStart.h"

#include "builder/CommandLineParser.h"
#include "builder/Console.h"
#include "builder/ConsoleCommands.h"
#include "builder/DebugLog.h"
#include "builder/Interruption.h"
#include "builder/image/ImageBuilder.h"
#include "builder/image/Options.h"
#include "builder/services/FileUtilities.h"
#include "builder/services/ResourceEmbedding.h"
#include "builder/services/RunFolders.h"
#include "builder/ui/Main.h"
#include "common/Trust/PrivateFolder.h"

#include <QApplication>
#include <QCommonStyle>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QTextStream>

#include <csignal>
#include <cstdlib>

namespace {

constexpr const char* ApplicationName = "Corvane Stavenholt";
constexpr const char* ApplicationVersion = "1.2.8";
// As the eraser ends when its window has no display.
constexpr int NoDisplayExitCode = 4;

bool DisplayAvailable()
{
    // A platform the caller chose (offscreen, a test's) is a display of its own.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Qt's platform start looks for the session's runtime folder: without XDG_RUNTIME_DIR it
// warns on standard error and makes one of its own in the temporary folder, left there. A
// start outside a session gets a private one instead, removed when the program ends (an
// exit from inside the parser's help or version included).
void GiveRuntimeFolder()
{
#ifndef _WIN32
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    static const Common::Trust::PrivateFolder folder(QDir::tempPath(), QStringLiteral("stavenholt-runtime"));
    if (folder.IsValid()) {
        RunFolders::hold(folder.Path());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.Path()));
    }
#endif
}

int RunCommand(Options& options)
{
    if (options.Command == QLatin1String("list"))
        return runListCommand(options);
    if (options.Command == QLatin1String("embed") || options.Command == QLatin1String("extract")) {
        // A signal is taken between the command's steps, which then remove what they wrote.
        const Interruption interruption({});
        return options.Command == QLatin1String("embed") ? runEmbedCommand(options) : runExtractCommand(options);
    }
    if (options.Command == QLatin1String("create")) {
        ImageBuilder builder(options);
        const Interruption interruption([&builder] {
            builder.requestInterruption();
        });
        const int code = runCreateCommand(options, builder);
        if (Interruption::received() != 0)
            standardError() << QCoreApplication::translate(
                "QObject",
                "Interrupted: the build was stopped and its working folders removed; the destination "
                "holds its earlier medium, or the new one whole when its writing had begun")
                            << Qt::endl;
        return code;
    }
    if (options.Command == QLatin1String("restore"))
        return runRestoreCommand();
    return 3;
}

int RunWizard(Options& options)
{
    QFontDatabase::addApplicationFont(QStringLiteral(":/Fonts/Lato-Regular.ttf"));
    QApplication::setStyle(new QCommonStyle);
    qApp->setStyleSheet(readTextFile(QStringLiteral(":/style.qss")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/program.ico")));
    Main window(options);
    // Closed as its close box closes it: a build stops through its cancel path first.
    const Interruption interruption([] {
        QApplication::closeAllWindows();
    });
    window.show();
    return QApplication::exec();
}

} // namespace

int builderMain(int argc, char** argv)
{
    // Log lines reach no terminal: the wizard logs only while its log is switched on, a
    // command once its log is open (the package's loading comes before).
    qInstallMessageHandler(quietMessageHandler);
    // What a killed run of this user left in the temporary folder goes first.
    RunFolders::removeLeft(QDir::tempPath());
    GiveRuntimeFolder();
    // A command needs no display; the wizard takes the platform the desktop gives.
    if (argc > 1 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc <= 1 && !DisplayAvailable()) {
        // A window nobody can see would wait for ever; Qt itself would abort.
        QTextStream(stderr) << "No display was found (DISPLAY and WAYLAND_DISPLAY are not set), so the wizard "
                               "cannot start. Run one of its commands instead (stavenholt --help lists them).\n";
        return NoDisplayExitCode;
    }
#ifndef _WIN32
    // A file-size limit fails the write, as a full disk does on Windows, instead of
    // ending the process in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    Options options;
    options.ProductPackage = Package(int(ResourceId::ProductPackageResource));

    QApplication application(argc, argv);
    QApplication::setApplicationName(QLatin1String(ApplicationName));
    QApplication::setApplicationVersion(QLatin1String(ApplicationVersion));

    CommandLineParser parser;
    parser.setApplicationDescription(QLatin1String(ApplicationName));
    const ParseResult result = parser.parse(QApplication::arguments(), options);
    switch (result.status) {
    case ParseStatus::Error:
        attachConsole();
        // The message can quote the command line and the package's form.
        standardError() << consoleText(
            result.message.value_or(QStringLiteral("An unknown error occurred parsing command line parameters")))
                        << "\n\n"
                        << parser.helpText();
        standardError().flush();
        return 3;
    case ParseStatus::ShowVersion:
        attachConsole();
        parser.showVersion();
    case ParseStatus::ShowHelp:
        attachConsole();
        parser.showHelp();
    case ParseStatus::Continue:
        break;
    }
    if (options.ConsoleMode) {
        qInstallMessageHandler(debugMessageHandler);
        attachConsole();
        const int code = RunCommand(options);
        Interruption::endAsReceived();
        return code;
    }
    const int code = RunWizard(options);
    Interruption::endAsReceived();
    return code;
}
