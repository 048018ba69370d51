// One product package's extraction as a build does it: the archive mapped, not copied, and
// the product folder written out with Package::extractDirectory (bench/package.sh).
//   bench_PackageExtract <package.zip> <package path> <empty destination folder>
#include "builder/package/Package.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <package.zip> <package path> <destination>\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const uchar* mapped = file.map(0, file.size());
    if (!mapped) {
        std::fprintf(stderr, "cannot map %s\n", argv[1]);
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const Package package
        = Package::fromBytes(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(file.size())));
    QStringList written;
    const ErrorStatus status
        = package.extractDirectory(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), &written);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (status.code != ErrorStatus::Success) {
        std::fprintf(stderr, "%s\n", qPrintable(status.message(true)));
        return 1;
    }
    std::printf("%.3f s, %lld files\n", seconds, static_cast<long long>(written.size()));
    return 0;
}
