#pragma once

#ifndef _WIN32

#include "winapi/base/Types.h"
#include "winapi/storage/DriveBackend.h"

#include "emulator/core/DriveSpec.h"
#include "emulator/core/EmulatedDrive.h"
#include "emulator/core/SimClock.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcWinapiStorage)

namespace winapi::storage {

constexpr int kMaxPhysicalDrives = 128;

// One \\.\PhysicalDriveN as the machine's drives.json describes it, with what Windows
// tells of it (bus type, descriptor texts, adapter, place in the device tree).
struct Drive {
    emu::DriveSpec spec;
    std::shared_ptr<DriveBackend> backend;
    std::shared_ptr<emu::EmulatedDrive> emulated; // null for a real drive
    bool real = false;
    bool nvme = false;

    DWORD busType = 0;
    std::optional<std::string> vendorId;
    std::optional<std::string> productId;
    std::optional<std::string> productRevision;
    std::optional<std::string> serialNumber;
    bool removable = false;
    bool extendedSrb = true;
    DWORD maxTransferBytes = 0;
    std::uint8_t scsiPort = 0;
    std::uint8_t scsiPath = 0;
    std::uint8_t scsiTarget = 0;
    std::uint8_t scsiLun = 0;
    std::string instanceId; // the disk's device instance identifier
    std::string parentId;   // its parent's (controller, bridge or hub port)

    int Number() const { return spec.number; }
    bool Present() const { return !pulled && backend && backend->Present(); }
    // Set when a real drive is pulled out of the simulation; emulated drives track it themselves.
    std::atomic<bool> pulled { false };
    // Whether the drive held a partition table when last looked at (emulated drives with
    // volumes only): a table that goes takes the drive's volumes with it.
    std::atomic<bool> tableSeen { false };
    // Serialises host commands to the backend, one at a time as a drive's queue of one.
    std::mutex commandLock;
};

struct VolumeExtent {
    int diskNumber = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    int partitionNumber = 0;
};

// A volume: one or more partitions (extents) that carry the same volume GUID.
struct Volume {
    std::string guid; // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower case
    std::vector<VolumeExtent> extents;
    QString folder; // the machine folder with the volume's files
    QString fileSystem;
    QString label;
    bool inUse = false;     // files held open: the volume cannot be locked
    bool described = false; // listed in drives.json, not made at run time

    // Guarded by StorageMachine::StateLock().
    QStringList mountPoints; // "C:\", "C:\mnt\data\"
    const void* lockOwner = nullptr;
    const void* dismountOwner = nullptr;

    std::string Name() const { return "\\\\?\\Volume" + guid + "\\"; }
};

// The storage state of the current machine: its drives, their volumes and what has been
// done to them (mount points, locks, dismounts, removals). Built from drives.json on first
// use and dropped when the machine reloads; open handles keep the state they were opened on.
//
// Besides what the drive models read (emu::DriveSpec), drives.json gives the storage side:
//   top level  "speedFactor": simulated seconds per real second (1 when absent)
//              "paceWaits": the program's waits for a drive run at the drives' speed too
//              (false when absent; never with a real drive)
//   per drive  "kind": "real" with "path" (block device or image file; opt-in only),
//              "srbType": "storage" | "scsi" (default: scsi for USB, storage otherwise),
//              "maxTransferBytes" (128 KiB), "scsiAddress": {port, path, target, lun},
//              "instanceId" and "parentId" (device tree; made up when absent)
//   partition  "volumeGuid" (shared by the extents of a spanned volume), "letters",
//              "mountFolders", "folder" (the volume's files), "fileSystem" ("RAW" or ""
//              for none, NTFS when absent), "inUse" (open files: locking fails and its
//              mount points cannot be deleted)
// Mount point changes are kept in state/volumes.json. Volumes that a partitioning tool
// makes at run time join the list (AddVolume) and leave it with their partition
// (RemoveVolume); both are kept there too, so the next process on the machine finds the
// disk as the last one left it, not as drives.json first described it.
class StorageMachine {
public:
    static std::shared_ptr<StorageMachine> Current();

    QString Root() const { return m_root; }
    std::shared_ptr<emu::SimClock> Clock() const { return m_clock; }
    bool PacesWaits() const { return m_pacesWaits; }

    std::shared_ptr<Drive> FindDrive(int number) const;
    std::vector<std::shared_ptr<Drive>> Drives() const;
    // A drive by its disk device-interface path (\\?\...#{53f56307-...}).
    std::shared_ptr<Drive> FindDriveByInterfacePath(const std::string& path) const;
    static std::string InterfacePath(const Drive& drive);

    std::vector<std::shared_ptr<Volume>> Volumes() const;
    std::shared_ptr<Volume> FindVolumeByGuid(const std::string& guid) const;
    // The volume mounted at a drive letter or folder ("E:\", "C:\mnt\x\"), compared without case.
    std::shared_ptr<Volume> FindVolumeByMountPoint(const QString& mountPoint) const;
    // Volumes with a file system that have an extent on the drive in [offset, offset+length).
    std::vector<std::shared_ptr<Volume>> VolumesOverlapping(int diskNumber, std::uint64_t offset,
                                                            std::uint64_t length) const;

    // Guards the runtime fields of every Volume.
    std::mutex& StateLock() const { return m_stateLock; }

    // A volume made at run time; it replaces the one of the same GUID, whose mount points
    // it takes over. Remembered for the machine's later processes.
    void AddVolume(const std::shared_ptr<Volume>& volume);
    // Takes a volume out of the list, for the machine's later processes too; its mount
    // points must be gone already.
    void RemoveVolume(const std::string& guid);

    // Whether a write through the physical drive into the volume is refused: it is
    // mounted with a file system and neither locked nor dismounted. Takes StateLock().
    bool IsWriteProtected(const Volume& volume) const;

    // Windows reads the drive's partition table again (IOCTL_DISK_UPDATE_PROPERTIES, sent
    // when a writer closes it): a drive whose table went (an erasure) has no volume, and
    // their drive letters name nothing, in this process and the machine's later ones.
    void RereadPartitionTable(Drive& drive);

    // Mount point changes, remembered in state/volumes.json and logged in events.log.
    DWORD AddMountPoint(const std::shared_ptr<Volume>& volume, const QString& mountPoint);
    DWORD RemoveMountPoint(const QString& mountPoint);
    void AppendEvent(const QString& text) const;

    // Pulls a drive out (or puts it back): it leaves the enumeration and its open handles
    // fail with ERROR_DEVICE_NOT_CONNECTED. The machine keeps the pulled drives in
    // state/pulled.json, so every process on the machine sees the change.
    bool SetDrivePresent(int number, bool present);
    // Takes on the drives pulled or put back by another process since the last look;
    // Current() does this on every call.
    void SyncPresence();
    // Plugs a drive in at run time, as a hot-plugged disk appears; false when its number
    // is out of range or taken. The drive's identity fields are used as given.
    bool AttachDrive(std::shared_ptr<Drive> drive);

private:
    explicit StorageMachine(QString root);
    void Load();
    void LoadVolumes();
    // A disk laid anew (the demo stick) has only the volumes drives.json describes: what
    // state/volumes.json kept of its volumes goes.
    void ForgetDiskState(int diskNumber);
    // Takes on the volumes an earlier process made or took away (state/volumes.json).
    void RestoreRunTimeVolumes(const QJsonObject& saved);
    void SaveMountState() const;
    QString PresencePath() const;
    // Pulls or puts back the drive in this process only.
    void ApplyPresence(Drive& drive, bool present);
    // Takes on the file's pulled drives; m_presenceLock held.
    void SyncPresenceLocked();

    QString m_root;
    std::shared_ptr<emu::SimClock> m_clock;
    bool m_pacesWaits = false;
    // Guards the list of drives, which grows when a drive is attached at run time.
    mutable std::mutex m_drivesLock;
    std::vector<std::shared_ptr<Drive>> m_drives;
    // Guards the list of volumes, which changes when a volume is made at run time.
    mutable std::mutex m_volumesLock;
    std::vector<std::shared_ptr<Volume>> m_volumes;
    // The extents of the drives.json volumes taken away, by GUID; guarded by m_volumesLock.
    std::map<std::string, std::vector<VolumeExtent>> m_removed;
    QStringList m_attachedLetters;
    // The letters of volumes that went with their disk's partition table.
    QStringList m_hiddenLetters;
    mutable std::mutex m_stateLock;

    // What this process last read from, or wrote to, state/pulled.json.
    struct FileStamp {
        std::uint64_t inode = 0;
        std::int64_t size = -1;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        bool operator==(const FileStamp&) const = default;
    };
    std::mutex m_presenceLock;
    FileStamp m_presenceStamp;
    std::set<int> m_pulled;
};

} // namespace winapi::storage

#endif
