#include "winapi/storage/MountVol.h"

#include "winapi/base/Errors.h"
#include "winapi/base/FormatMessage.h"
#include "winapi/base/LastError.h"
#include "winapi/machine/Machine.h"
#include "winapi/storage/VolumeApi.h"

namespace winapi::storage {

namespace {

QString SystemText(DWORD error)
{
    char text[512] = {};
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                       nullptr)
        == 0)
        return QStringLiteral("Error %1\r\n").arg(error);
    return QString::fromLocal8Bit(text);
}

} // namespace

int MountVol::Run(const QStringList& arguments, QString& output)
{
    Machine::Current()->AppendEvent(QStringLiteral("mountvol"), arguments.join(QLatin1Char(' ')));
    if (arguments.size() != 2 || arguments.at(1).compare(QLatin1String("/d"), Qt::CaseInsensitive) != 0
        || arguments.at(0).isEmpty()) {
        output = SystemText(ERROR_INVALID_PARAMETER);
        return 1;
    }
    QString mountPoint = arguments.at(0);
    if (!mountPoint.endsWith(QLatin1Char('\\')))
        mountPoint += QLatin1Char('\\');
    if (!DeleteVolumeMountPointW(mountPoint.toStdWString().c_str())) {
        output = SystemText(GetLastError());
        Machine::Current()->AppendEvent(QStringLiteral("mountvol"), QStringLiteral("failed: ") + output.simplified());
        return 1;
    }
    return 0;
}

} // namespace winapi::storage
