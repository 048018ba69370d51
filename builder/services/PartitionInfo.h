#pragma once

#include <QDebug>
#include <QString>
#include <QStringList>

// The builder's own partition kinds, from the GPT type GUID or the MBR type byte.
enum class PartitionType : int {
    Other = 0,
    Recovery = 1,
    EfiSystem = 2,
    MicrosoftReserved = 3,
};

// One partition of a disk and the volume on it, as enumerateDisks finds them.
class PartitionInfo {
public:
    // Mounts the partition's volume at the folder (created when missing); the mount path
    // in its backslash form with one trailing backslash joins mountPoints.
    bool setMountPoint(const QString& folder);
    // Removes the mount point at the folder and from mountPoints; the folder stays.
    bool removeMountPoint(const QString& folder);

    QString path; // the volume GUID path with its trailing backslash; empty without a volume
    QString label;
    QString fileSystem;
    QString id; // braced lower-case partition GUID
    qint64 size = 0;
    qint64 offset = 0;
    PartitionType type = PartitionType::Other;
    QStringList mountPoints; // each ending in a backslash
};

QDebug operator<<(QDebug debug, const PartitionInfo& partition);
