#pragma once

#include "startup/tasks/IAction.h"

#include <QString>
#include <QStringList>

#include <functional>

// "Formatting": gives every additional disk that has partitions but no volume with a file
// system one primary NTFS partition with a drive letter, through a diskpart script per
// disk. A disk holding any file system, with a letter or without, is never touched.
class FormatDrives : public IAction {
    Q_OBJECT

public:
    static constexpr const char* ScriptName = "formatScript.ps1";
    static constexpr const char* DiskPartProgram = "C:\\Windows\\System32\\diskpart.exe";
    static constexpr const char* DevicePrefix = "\\\\.\\PhysicalDrive";
    static constexpr int PollMs = 500;
    static constexpr int KillWaitMs = 2000;

    FormatDrives();

    // The WMI device ids of the disks to format, in the order WMI lists the drives.
    QStringList listDisks() const;
    // Formats each disk in turn; true when every one was (and for none). cancelled, when
    // given, is asked between waits: true kills diskpart and ends the run at once.
    bool formatDisk(const QStringList& disks, const std::function<bool()>& cancelled = {}) const;
    // The diskpart script for disk number, labelled "Drive <number + 1>".
    static QString diskPartScript(int number);

public slots:
    void start() override;
};
