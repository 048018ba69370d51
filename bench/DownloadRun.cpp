// The two sides of bench/download.sh.
//   bench_DownloadRun serve <bytes>       the stand-in portal over TLS on 127.0.0.1, serving
//                                         <bytes> at /image.wim; prints "url ..." and "ca ...",
//                                         then serves until its standard input closes
//   bench_DownloadRun fetch <url> <file>  one FileDownload, trusting the machine's trust/
//                                         folder (WINAPI_MACHINE); prints "peak <KiB>" (the
//                                         resident high-water mark); exit 0 on success
#include "builder/services/FileDownload.h"

#include "support/StandInPortal.h"
#include "support/TestCertificates.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

namespace {

int Serve(qint64 bytes)
{
    TestCertificates certificates;
    if (!certificates.Ok()) {
        QTextStream(stderr) << certificates.Error() << Qt::endl;
        return 1;
    }
    StandInPortal portal(certificates.Path({}));
    StandInPortal::Reply image;
    image.generatedBytes = bytes;
    image.contentType = "application/octet-stream";
    portal.SetFixed(QStringLiteral("/image.wim"), image);
    if (!portal.Start()) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1" << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    out << "url " << portal.HttpsUrl() << "/image.wim" << Qt::endl;
    out << "ca " << certificates.Authority() << Qt::endl;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

// The process's resident high-water mark in KiB, from the kernel's own count.
QByteArray PeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "?";
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0);
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("serve"))
        return Serve(arguments[2].toLongLong());
    if (arguments.size() == 4 && arguments[1] == QLatin1String("fetch")) {
        FileDownload download(QUrl(arguments[2]), arguments[3]);
        const bool done = download.wait();
        QTextStream(stdout) << "peak " << PeakKiB() << Qt::endl;
        return done ? 0 : 1;
    }
    QTextStream(stderr) << "usage: bench_DownloadRun serve <bytes> | fetch <url> <file>" << Qt::endl;
    return 2;
}
