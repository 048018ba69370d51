#include "PartitionTables.h"

#include "winapi/base/HandleApi.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/WinIoCtl.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include <unistd.h>

namespace PartitionTables {

namespace {

constexpr qint64 kHeadSectors = 34; // MBR, GPT header and a 128-entry array
constexpr qint64 kTailSectors = 33; // backup array and header

struct Geometry {
    qint64 size = 0;
    qint64 sector = 0;
};

HANDLE OpenDrive(int number, DWORD access)
{
    const QByteArray path = QByteArray("\\\\.\\PhysicalDrive") + QByteArray::number(number);
    return CreateFileA(path.constData(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

bool ReadGeometry(HANDLE drive, Geometry& geometry)
{
    DISK_GEOMETRY_EX answer {};
    DWORD returned = 0;
    if (!DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &answer, sizeof answer, &returned,
                         nullptr))
        return false;
    geometry.size = answer.DiskSize.QuadPart;
    geometry.sector = answer.Geometry.BytesPerSector;
    return true;
}

bool Transfer(HANDLE drive, qint64 offset, QByteArray& bytes, bool write)
{
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    const DWORD length = static_cast<DWORD>(bytes.size());
    return write ? WriteFile(drive, bytes.constData(), length, &done, &at) && done == length
                 : ReadFile(drive, bytes.data(), length, &done, &at) && done == length;
}

QString RunSfdisk(const QStringList& arguments, const QByteArray& input, QByteArray* output)
{
    QProcess sfdisk;
    sfdisk.start(QStringLiteral("sfdisk"), arguments);
    if (!sfdisk.waitForStarted())
        return QStringLiteral("sfdisk did not start");
    sfdisk.write(input);
    sfdisk.closeWriteChannel();
    sfdisk.waitForFinished(-1);
    if (output)
        *output = sfdisk.readAllStandardOutput();
    if (sfdisk.exitStatus() != QProcess::NormalExit || sfdisk.exitCode() != 0)
        return QStringLiteral("sfdisk: ") + QString::fromLocal8Bit(sfdisk.readAllStandardError());
    return {};
}

} // namespace

QString Write(int driveNumber, const QByteArray& script)
{
    const HANDLE drive = OpenDrive(driveNumber, GENERIC_READ | GENERIC_WRITE);
    if (drive == INVALID_HANDLE_VALUE)
        return QStringLiteral("drive does not open");
    Geometry geometry;
    QString error;
    QTemporaryDir scratch;
    const QString image = scratch.filePath(QStringLiteral("table.img"));
    QFile file(image);
    if (!ReadGeometry(drive, geometry))
        error = QStringLiteral("no geometry");
    else if (!file.open(QIODevice::ReadWrite) || !file.resize(geometry.size))
        error = QStringLiteral("no scratch image");
    else {
        file.close();
        error = RunSfdisk(
            { QStringLiteral("--quiet"), QStringLiteral("--no-reread"), QStringLiteral("--no-tell-kernel"), image },
            script, nullptr);
    }
    if (error.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const qint64 tailOffset = geometry.size - kTailSectors * geometry.sector;
        QByteArray head = file.read(kHeadSectors * geometry.sector);
        file.seek(tailOffset);
        QByteArray tail = file.read(kTailSectors * geometry.sector);
        if (!Transfer(drive, 0, head, true) || !Transfer(drive, tailOffset, tail, true))
            error = QStringLiteral("table not written");
        // Extended boot records sit inside the disk: every block sfdisk wrote goes too.
        for (off_t at = 0; error.isEmpty();) {
            const off_t data = lseek(file.handle(), at, SEEK_DATA);
            if (data < 0)
                break;
            const off_t hole = lseek(file.handle(), data, SEEK_HOLE);
            if (hole <= data)
                break;
            file.seek(data);
            QByteArray bytes = file.read(hole - data);
            if (!Transfer(drive, data, bytes, true))
                error = QStringLiteral("table not written");
            at = hole;
        }
    }
    CloseHandle(drive);
    return error;
}

QString Extract(int driveNumber, qint64 offset, qint64 length, const QString& path)
{
    const HANDLE drive = OpenDrive(driveNumber, GENERIC_READ);
    if (drive == INVALID_HANDLE_VALUE)
        return QStringLiteral("drive does not open");
    QFile file(path);
    QString error;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(length))
        error = QStringLiteral("no file");
    constexpr qint64 chunk = 1024 * 1024;
    for (qint64 at = 0; error.isEmpty() && at < length; at += chunk) {
        QByteArray bytes(std::min(chunk, length - at), '\0');
        if (!Transfer(drive, offset + at, bytes, false))
            error = QStringLiteral("read failed at %1").arg(offset + at);
        else if (bytes.count('\0') != bytes.size() && (!file.seek(at) || file.write(bytes) != bytes.size()))
            error = QStringLiteral("write failed");
    }
    CloseHandle(drive);
    return error;
}

QString Dump(int driveNumber)
{
    const HANDLE drive = OpenDrive(driveNumber, GENERIC_READ);
    if (drive == INVALID_HANDLE_VALUE)
        return {};
    Geometry geometry;
    QTemporaryDir scratch;
    const QString image = scratch.filePath(QStringLiteral("table.img"));
    QFile file(image);
    QByteArray dump;
    if (ReadGeometry(drive, geometry) && file.open(QIODevice::ReadWrite) && file.resize(geometry.size)) {
        const qint64 tailOffset = geometry.size - kTailSectors * geometry.sector;
        QByteArray head(kHeadSectors * geometry.sector, '\0');
        QByteArray tail(kTailSectors * geometry.sector, '\0');
        if (Transfer(drive, 0, head, false) && Transfer(drive, tailOffset, tail, false)) {
            file.write(head);
            file.seek(tailOffset);
            file.write(tail);
            file.close();
            RunSfdisk({ QStringLiteral("-d"), image }, {}, &dump);
        }
    }
    CloseHandle(drive);
    return QString::fromUtf8(dump).replace(image, QStringLiteral("disk"));
}

} // namespace PartitionTables
