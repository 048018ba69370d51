#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace emu {

// Faults injected into one drive, as the machine description lists them under "faults".
class FaultPlan {
public:
    struct LbaRange {
        uint64_t first = 0;
        uint64_t count = 1;
        bool Contains(uint64_t lba) const { return lba >= first && lba - first < count; }
    };

    enum class CommandFailure { Abort, DeviceError, Timeout };

    // A command that fails. `code` is the ATA command, SCSI operation or NVMe opcode;
    // `feature` narrows it (ATA FEATURE, SCSI service action, NVMe CDW10 low byte) when set.
    struct FailingCommand {
        QString bus; // "ata", "scsi" or "nvme"
        uint8_t code = 0;
        std::optional<uint16_t> feature;
        CommandFailure failure = CommandFailure::Abort;
        int remaining = -1; // times it still fails; -1 = always
    };

    // The drive drops out while a long operation runs ("sanitize", "security-erase",
    // "format", "self-test", "depopulation" or "any") once it is `atProgress` done.
    struct RemovalDuring {
        QString operation;
        double atProgress = 0.5;
    };

    // Sectors picked by {"all": true} or by {"ranges": [LBA list]}.
    struct Sectors {
        bool all = false;
        std::vector<LbaRange> ranges;
        bool Contains(uint64_t lba) const;
    };

    // "droppedWrites": writes the drive acknowledges as done and never stores.
    //   {"all": true} every write, {"ranges": [...]} the sectors in those ranges, {"everyNth": n}
    //   every nth write command since the drive was loaded; any of them together.
    //   "cached": true keeps the dropped data in a volatile cache that answers later reads of
    //   those sectors until the next power cycle (a reset keeps it). Such a drive is
    //   undetectable by any host read before that power cycle: a verification reads back what
    //   was written while the medium keeps its old data. Only the medium itself shows it.
    struct DroppedWrites {
        Sectors sectors;
        uint64_t everyNth = 0;
        bool cached = false;
    };

    // "undeliveredReads": {"all": true}, {"ranges": [...]} or {"share": f}: reads of those
    //   sectors (every one, those in the ranges, or about the share f of all, 0 to 1, the same
    //   sectors at every read) report success and deliver nothing: the host's buffer keeps
    //   there what it held before. "afterErasure": true, only from the drive's first firmware
    //   erasure on, until the next power cycle. Writes are stored as ever. A check that judges
    //   whatever its buffer holds after a read cannot tell such a drive from its medium.
    struct UndeliveredReads {
        Sectors sectors;
        double share = 0.0;
        bool afterErasure = false;
        bool Contains(uint64_t lba) const;
    };

    // "keptByErasure": {"operations": [...], "all": true} or {"operations": [...], "ranges": [...]}:
    // a firmware erasure of a listed kind ("security-erase", "sanitize", "format", "tcg"; no
    // list: every kind) reports success while the medium keeps what it held, everywhere or
    // in the ranges.
    struct KeptByErasure {
        QStringList operations;
        Sectors sectors;
        bool Applies(const char* operation) const;
    };

    // "erasesOnlyWritten": {"operations": [...]}: a firmware erasure of a listed kind (no list:
    // every kind) reports success and clears (to zeros, as a trim would) only the sectors the
    // host wrote since the drive was loaded or since its last such erasure; every other
    // sector keeps what it held. Such a drive passes a check of the sectors written just
    // before the erasure, and only those.
    struct ErasesOnlyWritten {
        QStringList operations;
        // "erasesOnlyAccessed" alone: "noise": true answers a fill (an overwrite, a block
        // erase) with noise instead of its pattern on the sectors it reaches.
        bool noise = false;
        // "erasesOnlyAccessed" alone: "reach": f, the erasure also reaches the first f of the
        // medium (0 to 1), as one that stops part way.
        double reach = 0.0;
        bool Applies(const char* operation) const;
    };
    // "erasesOnlyAccessed": {"operations": [...]}, the same shape: a firmware erasure of a
    // listed kind reports success and does what it does (a fill, its pattern, a new key) only
    // to the sectors the host read or wrote since power-on; every other sector keeps what it
    // held. No check of sectors the host had seen before the erasure can tell it from an
    // honest drive; a sample drawn afterwards elsewhere can, where what it kept is not noise.

    // "copiesIntoWritten": {"operations": [...], "record": n}: a firmware erasure of a listed
    // kind (no list: every kind) reports success, erases nothing, and writes into each sector
    // the host wrote since the drive was loaded a copy of a sector the host has not read or
    // written since power-on (the next one at the same place in a record of n sectors, 64 by
    // default, wrapping at the medium's end), and a new key's noise into each sector the host
    // only read; every other sector keeps what it held. What the host wrote then reads as the
    // medium's own data, and on a medium of repeated records as what the sector held before.
    struct CopiesIntoWritten {
        QStringList operations;
        uint64_t record = 64;
        bool Applies(const char* operation) const;
    };

    static FaultPlan FromJson(const QJsonObject& faults);
    QJsonObject ToJson() const;

    // First failing LBA in [lba, lba+count), if any.
    std::optional<uint64_t> FailingRead(uint64_t lba, uint64_t count) const;
    std::optional<uint64_t> FailingWrite(uint64_t lba, uint64_t count) const;

    // Consumes one failure of a matching command, if any.
    std::optional<CommandFailure> TakeCommandFailure(const QString& bus, uint8_t code, uint16_t feature);

    bool FrozenSecurity() const { return frozenSecurity; }
    // A long operation ("sanitize", "self-test", "depopulation") that ends in failure.
    bool OperationFails(const char* operation) const
    {
        return failingOperations.contains(QString::fromLatin1(operation));
    }
    // Largest transfer the drive completes; 0 = no limit.
    uint64_t ShortTransferLimit() const { return shortTransferBytes; }
    // Sectors at the end of every read and write that the drive neither delivers nor
    // stores while it reports the whole transfer done; 0 = none.
    uint64_t LostTailSectors() const { return lostTailSectors; }
    // Simulated seconds each MiB of user data costs (slow media).
    double SecondsPerMiB() const { return slowSecondsPerMiB; }
    // A log or VPD page answered with a wrong page code in its header.
    bool WrongPageCode(uint32_t page) const { return wrongPageCodes.count(page) != 0; }

    std::vector<LbaRange> readFailures;
    std::vector<LbaRange> writeFailures;
    std::vector<FailingCommand> failingCommands;
    std::optional<RemovalDuring> removalDuring;
    bool frozenSecurity = false;
    uint64_t shortTransferBytes = 0;
    // "lostTailSectors": n, the last n sectors of each transfer (all of a shorter one) are
    // lost: a read leaves them in the host's buffer as they were, a write keeps the medium
    // there as it was, and the command succeeds.
    uint64_t lostTailSectors = 0;
    double slowSecondsPerMiB = 0.0;
    std::set<uint32_t> wrongPageCodes;
    QStringList failingOperations;
    // "reportedSectors": a drive that lies about its size. An ATA drive reports at most this
    // many sectors in IDENTIFY DEVICE, READ NATIVE MAX ADDRESS and DEVICE CONFIGURATION
    // IDENTIFY, while host reads and writes still reach the whole accessible medium. A test
    // changes it while the drive runs with SetFaults.
    std::optional<uint64_t> reportedSectors;
    // "hiddenAreasReturn": the host protected area and the overlay the drive was made with
    // come back at every reset (hard reset or power-on), whatever the host removed.
    bool hiddenAreasReturn = false;
    std::optional<DroppedWrites> droppedWrites;
    // "stuckReads": {"all": true} or {"ranges": [...]}: each sector in them answers every read
    // with the data its first read returned, until the next power cycle.
    std::optional<Sectors> stuckReads;
    std::optional<UndeliveredReads> undeliveredReads;
    std::optional<KeptByErasure> keptByErasure;
    std::optional<ErasesOnlyWritten> erasesOnlyWritten;
    std::optional<ErasesOnlyWritten> erasesOnlyAccessed;
    std::optional<CopiesIntoWritten> copiesIntoWritten;

private:
    static std::optional<uint64_t> FirstHit(const std::vector<LbaRange>& ranges, uint64_t lba, uint64_t count);
};

} // namespace emu
