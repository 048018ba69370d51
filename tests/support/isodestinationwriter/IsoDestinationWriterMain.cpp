// Saves one ISO image with the builder's ISO destination, carrying the boot images as
// the builder program does, so a test can run it under resource limits or as a copy
// with other resources.
//   iso_destination_writer <working folder> <amd64|arm64> <label> <destination> [<boot wim>]
// Prints the status's code, then its detail, one line each; the log goes to stderr.
#include "builder/image/DismInitializer.h"
#include "builder/image/IsoDestination.h"
#include "builder/services/ComScope.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

int main(int argc, char** argv)
{
    // A file-size limit fails the write instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 4 && arguments.size() != 5) {
        QTextStream(stderr)
            << "usage: iso_destination_writer <working folder> <architecture> <label> <destination> [<boot wim>]\n";
        return 2;
    }
    WorkingImage image;
    image.workingDirectory = arguments.at(0);
    image.architecture = parseArchitecture(arguments.at(1));
    image.volumeLabel = arguments.at(2);
    image.wimPath = arguments.value(4);
    const ComScope com = initializeCom();
    // As during a build, DISM answers what the WIM holds.
    const DismInitializer dism { QString() };
    const ErrorStatus status = IsoDestination().save(image, arguments.at(3));
    QTextStream(stdout) << status.code << '\n' << status.detail << '\n';
    return 0;
}
