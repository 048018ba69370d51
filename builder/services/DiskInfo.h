#pragma once

#include "builder/services/PartitionInfo.h"

#include <QDebug>
#include <QList>
#include <QString>

// The builder's own partition-table kinds, not the platform's partition-style numbers.
enum class PartitionStyle : int {
    Unknown = 0,
    Gpt = 1,
    Mbr = 2,
};

// One disk of this computer with its partitions, as the USB destination and the
// recovery-image source see it.
class DiskInfo {
public:
    QString path; // \\.\PhysicalDriveN
    QString vendor;
    QString model;
    QString serial;
    QString identifier; // MBR signature in decimal, or braced lower-case GPT disk GUID
    qint64 size = 0;
    int index = 0;
    bool removable = false; // a removable medium, or any disk on USB
    PartitionStyle partitionType = PartitionStyle::Unknown;
    QList<PartitionInfo> partitions; // in the order of the drive layout
};

QDebug operator<<(QDebug debug, const DiskInfo& disk);
