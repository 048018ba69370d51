// The builder's boot-media steps, one per run, for bench/boot_media.sh:
//   bench_BootMedia iso <working folder> <destination>  the ISO destination's save of
//                                                       <working folder>/media (amd64)
//   bench_BootMedia dism <wim> <mount folder>           DISM mount of image 1, one file
//                                                       changed, commit
// The machine WINAPI_MACHINE names is the host. Prints the seconds the step took.
#include "builder/image/DismImage.h"
#include "builder/image/DismInitializer.h"
#include "builder/image/IsoDestination.h"
#include "builder/services/ComScope.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTextStream>

namespace {

int Fail(const QString& step, const ErrorStatus& status)
{
    QTextStream(stderr) << step << " failed: " << status.code << ' ' << status.message(true) << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 3 || (arguments.at(0) != "iso" && arguments.at(0) != "dism")) {
        QTextStream(stderr)
            << "usage: bench_BootMedia iso <working folder> <destination> | dism <wim> <mount folder>\n";
        return 2;
    }
    // The steps' own debug lines are not part of what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const ComScope com = initializeCom();
    QElapsedTimer timer;
    timer.start();
    WorkingImage image;
    image.architecture = ::Architecture::Amd64;
    if (arguments.at(0) == "iso") {
        image.workingDirectory = arguments.at(1);
        const ErrorStatus status = IsoDestination().save(image, arguments.at(2));
        if (status.code != ErrorStatus::Success)
            return Fail("ISO save", status);
    } else {
        image.wimPath = arguments.at(1);
        image.mountDirectory = arguments.at(2);
        const DismInitializer dism(QString {});
        if (!dism.initialized())
            return Fail("DISM start", ErrorStatus(ErrorStatus::SessionStartFailed, QString()));
        DismImage mounted(image);
        ErrorStatus status = mounted.mountImage(true);
        if (status.code != ErrorStatus::Success)
            return Fail("mount", status);
        QFile changed(image.mountDirectory + "/Windows/System32/startnet.cmd");
        if (!changed.open(QIODevice::WriteOnly) || changed.write("wpeinit\nX:\\Corvane\\run.exe\n") <= 0)
            return Fail("change", ErrorStatus(ErrorStatus::FileOpenFailed, changed.fileName()));
        changed.close();
        status = mounted.unmountImage(true);
        if (status.code != ErrorStatus::Success)
            return Fail("commit", status);
    }
    QTextStream(stdout) << QString::number(timer.nsecsElapsed() / 1e9, 'f', 3) << '\n';
    return 0;
}
