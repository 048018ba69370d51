#include "builder/ConsoleCommands.h"

#include "builder/BuildDisplay.h"
#include "builder/Console.h"
#include "builder/Interruption.h"
#include "builder/image/ImageBuilder.h"
#include "builder/image/Options.h"
#include "builder/image/SystemDestination.h"
#include "builder/image/SystemReboot.h"
#include "builder/services/FileUtilities.h"
#include "builder/services/ProductPackageCheck.h"
#include "builder/services/ResourceEmbedding.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>

namespace {

// The copying commands run without an event loop: a signal only marks the run, and they
// look at the mark between their steps.
bool Interrupted()
{
    return Interruption::received() != 0;
}

} // namespace

int runListCommand(const Options& options)
{
    QTextStream& out = standardOutput();
    if (!options.ProductPackage.hasProducts()) {
        standardError() << "Product resource package doesn't exist or could not be found" << Qt::endl;
        return 1;
    }
    const QList<ToolInfo> products = options.ProductPackage.products(options.Architecture);
    if (products.isEmpty()) {
        standardError() << "No products of the specified architecture have been embedded for use" << Qt::endl;
        return 2;
    }
    for (qsizetype i = 0; i < products.size(); ++i) {
        out << QStringLiteral("%1) %2 - %3")
                   .arg(QString::number(i), consoleText(products[i].Name), consoleText(products[i].Description))
            << "\n\n";
    }
    out.flush();
    return 0;
}

int runEmbedCommand(const Options& options)
{
    // Failures go to standard error, the outcome to standard output.
    QTextStream& out = standardError();
    const QFileInfo file(nativeFilePath(options.PackageFilePath));
    if (!file.exists()) {
        out << "File doesn't exist, unable to embed package" << Qt::endl;
        return ErrorStatus::FileMissing;
    }
    if (file.suffix() != QLatin1String("zip")) {
        out << "File must be a compressed archive, unable to embed package" << Qt::endl;
        return ErrorStatus::UnsupportedFileType;
    }
    // A package the copy could not list or build from is refused before anything is written.
    // What is embedded is the bytes that passed, read once.
    QByteArray package;
    const ErrorStatus checked = checkProductPackageFile(file.absoluteFilePath(), &package);
    if (checked.code != ErrorStatus::Success) {
        out << consoleText(checked.message(true)) << ", unable to embed package" << Qt::endl;
        return checked.code;
    }
    const ErrorStatus status
        = embedResource(package, options.DestinationLocation, ResourceId::ProductPackageResource, Interrupted);
    if (status.code != ErrorStatus::Success && Interruption::received() != 0) {
        out << QCoreApplication::translate("QObject", "Interrupted: nothing was embedded; the destination is as it was")
            << Qt::endl;
        return status.code;
    }
    if (status.code != ErrorStatus::Success) {
        out << consoleText(status.message(true)) << Qt::endl;
        return status.code;
    }
    standardOutput() << "Package successfully embedded" << Qt::endl;
    return 0;
}

int runExtractCommand(const Options& options)
{
    const ErrorStatus status
        = extractResource(options.DestinationLocation, ResourceId::ProductPackageResource, Interrupted);
    if (status.code != ErrorStatus::Success && Interruption::received() != 0) {
        standardError() << QCoreApplication::translate(
            "QObject", "Interrupted: the package was not extracted; the destination is as it was")
                        << Qt::endl;
        return status.code;
    }
    if (status.code != ErrorStatus::Success) {
        standardError() << consoleText(status.message(true)) << Qt::endl;
        return status.code;
    }
    standardOutput() << "Package successfully extracted" << Qt::endl;
    return 0;
}

int runCreateCommand(const Options& options, ImageBuilder& builder)
{
    // Colour, screen clears and redraws only on a console; a file or a pipe gets lines.
    return runCreateCommand(options, builder, standardOutputIsConsole());
}

int runCreateCommand(const Options& options, ImageBuilder& builder, bool console)
{
    BuildDisplayState display;
    display.console = console;
    // The console display leaves its cursor at the end of its last line, which ends with
    // the run.
    bool lineOpen = false;
    const auto redraw = [&display, &lineOpen] {
        showBuildState(display);
        lineOpen = display.console;
    };
    QEventLoop loop;
    // A medium built with exceptions is not wholly the one asked for: the first one's code
    // says so to a script, while the medium itself is still made (and restarted into).
    int exceptionCode = ErrorStatus::Success;
    QObject::connect(&builder, &QThread::finished, &loop, [&] {
        if (options.Reboot && display.fatal.code == ErrorStatus::Success)
            rebootSystem();
        loop.exit(display.fatal.code != ErrorStatus::Success ? display.fatal.code : exceptionCode);
    });
    QObject::connect(&builder, &ImageBuilder::fatalErrorOccurred, &loop, [&](const ErrorStatus& status) {
        display.fatal = status;
        display.stageLine.clear();
        redraw();
    });
    QObject::connect(&builder, &ImageBuilder::buildExceptionsOccurred, &loop,
                     [&](const QList<ErrorStatus>& exceptions) {
                         printBuildExceptions(exceptions);
                         // Their lines end the display's on the console; elsewhere they leave it open.
                         lineOpen = lineOpen && (exceptions.isEmpty() || !standardErrorIsConsole());
                         for (const ErrorStatus& exception : exceptions) {
                             if (exceptionCode == ErrorStatus::Success && exception.code != ErrorStatus::Success)
                                 exceptionCode = exception.code;
                         }
                     });
    QObject::connect(&builder, &ImageBuilder::progressChanged, &loop, [&](int current, int maximum) {
        // A build that knows no total yet shows none done.
        display.progress = maximum == 0 ? 0.0f : float(current) / float(maximum);
        redraw();
    });
    QObject::connect(&builder, &ImageBuilder::stageChanged, &loop, [&](BuildStage stage, const QString& description) {
        showBuildStage(display, stage, description);
        lineOpen = display.console;
    });
    builder.start(QThread::InheritPriority);
    const int code = loop.exec();
    builder.wait();
    if (lineOpen)
        standardOutput() << Qt::endl;
    // Drawn on the console, the failure is in the display; standard error led elsewhere
    // gets it too, as a script reads it there.
    if (display.console && display.fatal.code != ErrorStatus::Success && !standardErrorIsConsole())
        standardError() << consoleText(display.fatal.message(true)) << Qt::endl;
    return code;
}

int runRestoreCommand()
{
    ErrorStatus status = SystemDestination::hasBackup();
    if (status.code == ErrorStatus::Success)
        status = SystemDestination::restoreBackup();
    if (status.code == ErrorStatus::Success) {
        standardOutput() << QCoreApplication::translate("QObject", "BCD successfully restored") << Qt::endl;
        return 0;
    }
    standardError() << QCoreApplication::translate("QObject", "EXCEPTION: %1").arg(consoleText(status.message(true)))
                    << Qt::endl;
    // What restore is for, and so what it missed.
    if (status.code == ErrorStatus::FileMissing)
        standardError() << QCoreApplication::translate(
            "QObject",
            "restore puts back the boot configuration that a build with --destination system saved "
            "before it made its own boot entry the default; no such backup is on this computer, so "
            "nothing was changed")
                        << Qt::endl;
    return status.code;
}
