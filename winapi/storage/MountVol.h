#pragma once

#include <QString>
#include <QStringList>

namespace winapi::storage {

// The mountvol tool, for "mountvol <mount point> /d": the mount point ("X:", "X:\" or a
// folder) is removed as DeleteVolumeMountPointA removes it, so a letter a diskpart script
// assigned writes its files into the file system first and a volume in use refuses. Each
// run is logged in events.log.
class MountVol {
public:
    // 0, or 1 with the system's text for the failure in output.
    static int Run(const QStringList& arguments, QString& output);
};

} // namespace winapi::storage
