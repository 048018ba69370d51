/*
 * Runs the shared front of the emulated drives. Commands and transfers take driveLock_, tick the
 * model, check that the drive is present, and then go to a virtual Do method or to
 * TransferSectors. That method applies range checks, access rules and injected transfer faults
 * before StoreWrite or DeliverRead touches the medium. It also records the sector runs the host
 * touched, which EraseByFirmware uses, along with the medium's mode of ignoring erasures, to make
 * an erasure complete, partial or without effect. State that a power loss wipes is cleared
 * together in ForgetVolatileState.
 */
#include "emulator/core/EmulatedDrive.h"

#include "emulator/scsi/ScsiSense.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcEmuDrive, "emu.drive")

namespace emu {

namespace {
constexpr double kMiB = 1024.0 * 1024.0;
// Slow media really delays the caller a little, so throughput seen from above drops;
// capped so a misconfigured fault cannot hang a test.
constexpr double kMaxRealDelaySeconds = 0.5;
} // namespace

// The faults are copied from spec_ because the parameter has already been moved from. This relies
// on spec_ being declared before faults_, as members are initialized in declaration order.
EmulatedDrive::EmulatedDrive(DriveSpec spec, std::shared_ptr<Medium> medium, std::shared_ptr<SimClock> clock)
    : spec_(std::move(spec))
    , medium_(std::move(medium))
    , clock_(std::move(clock))
    , faults_(spec_.faults)
{
}

EmulatedDrive::~EmulatedDrive() = default;

// Ticks first so the model answers from its state at the current simulated time. Presence is
// tested twice: an absent drive must not tick, and a tick can itself make the drive drop out
// through CheckRemovalFault. The other entry points follow the same order.
AtaReply EmulatedDrive::ExecuteAta(const AtaTaskFile& in, std::span<uint8_t> data, DataDirection direction)
{
    std::lock_guard lock(driveLock_);
    if (present_)
        Tick(Now());
    if (!present_)
        return AtaReply { Transport::NotPresent, {}, 0 };
    return DoExecuteAta(in, data, direction);
}

ScsiReply EmulatedDrive::ExecuteScsi(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection direction)
{
    std::lock_guard lock(driveLock_);
    if (present_)
        Tick(Now());
    if (!present_)
        return ScsiReply { Transport::NotPresent, ScsiStatus::Good, {}, 0 };
    // An empty CDB has no opcode, so it is refused before cdb[0] is read below.
    if (cdb.empty())
        return ScsiReply { Transport::BadRequest, ScsiStatus::Good, {}, 0 };
    // Drives with a SCSI front take injected SCSI command failures here, before the model.
    if (spec_.personality != Personality::Ata) {
        // SCSI commands that share an opcode are told apart by the low five bits of byte 1. The
        // size test covers a CDB of a single byte.
        const uint16_t serviceAction = cdb.size() > 1 ? cdb[1] & 0x1F : 0;
        if (const auto failure = faults_.TakeCommandFailure(QStringLiteral("scsi"), cdb[0], serviceAction)) {
            switch (*failure) {
            case FaultPlan::CommandFailure::Timeout:
                return ScsiReply { Transport::TimedOut, ScsiStatus::Good, {}, 0 };
            case FaultPlan::CommandFailure::DeviceError: // INTERNAL TARGET FAILURE
                return ScsiSense::CheckCondition(ScsiSense::Key::HardwareError, 0x44, 0x00, DescriptorSense());
            case FaultPlan::CommandFailure::Abort:
                return ScsiSense::CheckCondition(ScsiSense::Key::AbortedCommand, 0x00, 0x00, DescriptorSense());
            }
        }
    }
    return DoExecuteScsi(cdb, data, direction);
}

// NVMe commands go straight to the model after the presence check; no injected command failure is
// taken at this level, unlike for SCSI.
NvmeReply EmulatedDrive::ExecuteNvmeAdmin(const NvmeCommand& command, std::span<uint8_t> data, DataDirection direction)
{
    std::lock_guard lock(driveLock_);
    if (present_)
        Tick(Now());
    if (!present_)
        return NvmeReply { Transport::NotPresent, 0, 0, 0 };
    return DoExecuteNvmeAdmin(command, data, direction);
}

NvmeReply EmulatedDrive::ExecuteNvmeIo(const NvmeCommand& command, std::span<uint8_t> data, DataDirection direction)
{
    std::lock_guard lock(driveLock_);
    if (present_)
        Tick(Now());
    if (!present_)
        return NvmeReply { Transport::NotPresent, 0, 0, 0 };
    return DoExecuteNvmeIo(command, data, direction);
}

// Offset and length must be whole logical sectors. With 512-byte sectors an offset of 1024 becomes
// LBA 2, and an offset of 1000 is answered as Misaligned.
IoResult EmulatedDrive::Read(uint64_t offset, std::span<uint8_t> out)
{
    std::lock_guard lock(driveLock_);
    if (present_)
        Tick(Now());
    if (!present_)
        return IoResult { IoStatus::NotPresent, 0, 0 };
    const uint32_t sector = LogicalSectorSize();
    if (offset % sector != 0 || out.size() % sector != 0)
        return IoResult { IoStatus::Misaligned, 0, 0 };
    return TransferSectors(offset / sector, out, false);
}

IoResult EmulatedDrive::Write(uint64_t offset, std::span<const uint8_t> data)
{
    std::lock_guard lock(driveLock_);
    if (present_)
        Tick(Now());
    if (!present_)
        return IoResult { IoStatus::NotPresent, 0, 0 };
    const uint32_t sector = LogicalSectorSize();
    if (offset % sector != 0 || data.size() % sector != 0)
        return IoResult { IoStatus::Misaligned, 0, 0 };
    // The transfer path is shared with reads and takes a mutable span; writing never
    // modifies the caller's bytes.
    std::span<uint8_t> bytes(const_cast<uint8_t*>(data.data()), data.size());
    return TransferSectors(offset / sector, bytes, true);
}

// Just the flag changes, without a tick first. Cached sectors, first reads and runs stay in memory
// until Reinsert clears the volatile ones.
void EmulatedDrive::Remove()
{
    std::lock_guard lock(driveLock_);
    present_ = false;
    qCInfo(lcEmuDrive) << "drive" << spec_.number << "removed";
}

// Coming back counts as a power-on: the shared volatile state goes first, then the model's own,
// then the protocol handler's.
void EmulatedDrive::Reinsert()
{
    std::lock_guard lock(driveLock_);
    present_ = true;
    ForgetVolatileState();
    OnPowerCycle();
    if (protocolHandler_)
        protocolHandler_->OnPowerCycle();
}

// Does not tick, so a removal that has become due shows only once another call has advanced the
// model.
bool EmulatedDrive::IsPresent() const
{
    return present_;
}

// The tick comes first, so progress made up to the moment of power loss still counts before the
// volatile state is dropped.
void EmulatedDrive::PowerCycle()
{
    std::lock_guard lock(driveLock_);
    if (present_)
        Tick(Now());
    ForgetVolatileState();
    OnPowerCycle();
    if (protocolHandler_)
        protocolHandler_->OnPowerCycle();
}

// Power stays on, so the cached writes and first reads are kept and the protocol handler is not
// told.
void EmulatedDrive::HardReset()
{
    std::lock_guard lock(driveLock_);
    if (present_)
        Tick(Now());
    OnHardReset();
}

uint64_t EmulatedDrive::AccessibleSectors()
{
    std::lock_guard lock(driveLock_);
    if (present_)
        Tick(Now());
    return DoAccessibleSectors();
}

// Takes no lock itself because AccessibleSectors already does.
uint64_t EmulatedDrive::CapacityBytes()
{
    return AccessibleSectors() * LogicalSectorSize();
}

bool EmulatedDrive::IsBusy()
{
    std::lock_guard lock(driveLock_);
    if (present_)
        Tick(Now());
    return DoIsBusy();
}

// Returns a copy made under the lock, so later changes to the drive's plan do not show in it.
FaultPlan EmulatedDrive::Faults() const
{
    std::lock_guard lock(driveLock_);
    return faults_;
}

// Replaces the whole plan but leaves recorded runs, cached sectors and the write counter as they
// are. A run map is filled only while a fault that needs it is set, so accesses made before that
// are not known to it.
void EmulatedDrive::SetFaults(const FaultPlan& faults)
{
    std::lock_guard lock(driveLock_);
    faults_ = faults;
}

// A null handler detaches the current one; the users of protocolHandler_ in this class test it
// first.
void EmulatedDrive::SetSecurityProtocolHandler(std::shared_ptr<SecurityProtocolHandler> handler)
{
    std::lock_guard lock(driveLock_);
    protocolHandler_ = std::move(handler);
}

// The base refuses each of the four command kinds, so a model overrides just the ones it speaks.
AtaReply EmulatedDrive::DoExecuteAta(const AtaTaskFile&, std::span<uint8_t>, DataDirection)
{
    return AtaReply { Transport::Refused, {}, 0 };
}

ScsiReply EmulatedDrive::DoExecuteScsi(std::span<const uint8_t>, std::span<uint8_t>, DataDirection)
{
    return ScsiReply { Transport::Refused, ScsiStatus::Good, {}, 0 };
}

NvmeReply EmulatedDrive::DoExecuteNvmeAdmin(const NvmeCommand&, std::span<uint8_t>, DataDirection)
{
    return NvmeReply { Transport::Refused, 0, 0, 0 };
}

NvmeReply EmulatedDrive::DoExecuteNvmeIo(const NvmeCommand&, std::span<uint8_t>, DataDirection)
{
    return NvmeReply { Transport::Refused, 0, 0, 0 };
}

void EmulatedDrive::Tick(double) {}

// Called with driveLock_ held. TransferSectors uses this rather than AccessibleSectors, which
// would take the lock again.
uint64_t EmulatedDrive::DoAccessibleSectors() const
{
    return medium_->LogicalSectors();
}

IoStatus EmulatedDrive::MediaAccess(bool) const
{
    return IoStatus::Ok;
}

// Moves whole sectors for Read and Write, which hold driveLock_ and have checked the alignment.
// `bytes` is the source of a write and the destination of a read. Refusals come first; after them
// the faults shrink the transfer in a fixed order: short transfer, failing sector, lost tail.
IoResult EmulatedDrive::TransferSectors(uint64_t lba, std::span<uint8_t> bytes, bool write)
{
    const uint32_t sector = LogicalSectorSize();
    uint64_t count = bytes.size() / sector;
    const uint64_t accessible = DoAccessibleSectors();
    // Comparing with accessible - lba avoids an overflow in lba + count, and the first test keeps
    // that subtraction from wrapping. With 1000 accessible sectors, 2 sectors at LBA 998 pass and
    // 3 do not.
    if (lba > accessible || count > accessible - lba)
        return IoResult { IoStatus::OutOfRange, 0, 0 };
    if (const IoStatus access = MediaAccess(write); access != IoStatus::Ok)
        return IoResult { access, 0, 0 };
    if (protocolHandler_ && protocolHandler_->BlocksAccess(lba, count, write))
        return IoResult { IoStatus::AccessDenied, 0, 0 };
    // The limit is in bytes, and 0 means none. It is rounded down to sectors but not below one:
    // with 512-byte sectors, 4096 allows 8 and 300 still allows 1.
    if (const uint64_t limit = faults_.ShortTransferLimit(); limit > 0)
        count = std::min<uint64_t>(count, std::max<uint64_t>(1, limit / sector));
    IoResult result;
    // Looked up after the shortening, so a failing sector beyond the short transfer is not hit.
    const auto failing = write ? faults_.FailingWrite(lba, count) : faults_.FailingRead(lba, count);
    if (failing) {
        // The sectors before the failing one are still moved. Ten sectors at LBA 100 with a
        // failure at 104 transfer 4 and report MediumError along with those bytes.
        count = *failing - lba;
        result.status = IoStatus::MediumError;
        result.failingLba = *failing;
    }
    // A lost tail is neither stored nor delivered, and still reported as transferred.
    const uint64_t lost = failing ? 0 : std::min(count, faults_.LostTailSectors());
    const auto span = bytes.first((count - lost) * sector);
    // The runs use the reported count, so a lost tail is recorded as touched as well. Reads and
    // writes both enter accessedRuns_, while the other two maps take writes alone.
    if (write && faults_.erasesOnlyWritten)
        NoteRun(writtenRuns_, lba, count);
    if (faults_.erasesOnlyAccessed || faults_.copiesIntoWritten)
        NoteRun(accessedRuns_, lba, count);
    if (write && faults_.copiesIntoWritten)
        NoteRun(everWrittenRuns_, lba, count);
    bool ok = true;
    if (write && faults_.droppedWrites) {
        StoreWrite(lba, span);
    } else {
        ok = write ? medium_->Write(lba * sector, span) : DeliverRead(lba, span);
    }
    if (!ok) {
        qCWarning(lcEmuDrive) << "drive" << spec_.number << "image I/O failed at LBA" << lba;
        return IoResult { IoStatus::MediumError, 0, lba };
    }
    result.transferred = count * sector;
    // At 2 seconds per MiB, a transfer of 1 MiB advances the simulated clock by 2 seconds. With a
    // speed factor of 10 the caller really sleeps 0.2 seconds; with a factor of 1 the cap holds it
    // to 0.5. driveLock_ stays held meanwhile, so other calls on this drive wait too.
    if (const double perMiB = faults_.SecondsPerMiB(); perMiB > 0 && !span.empty()) {
        const double seconds = perMiB * static_cast<double>(span.size()) / kMiB;
        clock_->Advance(seconds);
        const double speed = clock_->SpeedFactor();
        if (speed > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(kMaxRealDelaySeconds, seconds / speed)));
    }
    return result;
}

// Stores a write while leaving out the sectors the fault drops. It dereferences droppedWrites, so
// that fault must be set, as TransferSectors checks.
void EmulatedDrive::StoreWrite(uint64_t lba, std::span<const uint8_t> sectors)
{
    const FaultPlan::DroppedWrites& dropped = *faults_.droppedWrites;
    const uint32_t sector = LogicalSectorSize();
    ++writeCommands_;
    // With everyNth 3, commands 3, 6 and 9 are dropped whole; 0 turns this off and is kept away
    // from the modulo. The counter moves only in this method, and a power cycle does not reset it.
    const bool wholeCommand = dropped.everyNth > 0 && writeCommands_ % dropped.everyNth == 0;
    const uint64_t count = sectors.size() / sector;
    // Runs of sectors that are stored go to the medium in one write each.
    uint64_t runStart = 0;
    // Does nothing for an empty run, which occurs when dropped sectors are adjacent or the command
    // begins with one.
    const auto flush = [&](uint64_t end) {
        if (end > runStart
            && !medium_->Write((lba + runStart) * sector,
                               sectors.subspan(runStart * sector, (end - runStart) * sector)))
            qCWarning(lcEmuDrive) << "drive" << spec_.number << "image I/O failed at LBA" << lba + runStart;
    };
    for (uint64_t i = 0; i < count; ++i) {
        const auto data = sectors.subspan(i * sector, sector);
        if (!wholeCommand && !dropped.sectors.Contains(lba + i)) {
            // This sector reaches the medium, so an older cached copy must go; ServeRead would
            // otherwise keep returning the stale bytes.
            volatileCache_.erase(lba + i);
            continue;
        }
        // Closes the run before the dropped sector and starts the next one behind it. Of 5 sectors
        // with sector 2 dropped, 0 to 1 and 3 to 4 are written.
        flush(i);
        runStart = i + 1;
        // A cached sector still reads back as written until ForgetVolatileState empties the cache;
        // then the medium's older data shows again.
        if (dropped.cached)
            volatileCache_[lba + i].assign(data.begin(), data.end());
    }
    flush(count);
}

// Adjusts sectors already read from the medium. The cache is applied before the stuck reads, so
// the copy remembered for a stuck sector is what the host really saw the first time.
void EmulatedDrive::ServeRead(uint64_t lba, std::span<uint8_t> sectors)
{
    if (volatileCache_.empty() && !faults_.stuckReads)
        return;
    const uint32_t sector = LogicalSectorSize();
    for (uint64_t i = 0; i < sectors.size() / sector; ++i) {
        const auto data = sectors.subspan(i * sector, sector);
        if (const auto cached = volatileCache_.find(lba + i); cached != volatileCache_.end())
            std::copy(cached->second.begin(), cached->second.end(), data.begin());
        if (!faults_.stuckReads || !faults_.stuckReads->Contains(lba + i))
            continue;
        // try_emplace stores the delivered bytes only if the sector has no entry yet. Later reads
        // get that first copy even after a write, until the volatile state is cleared.
        const auto [first, inserted] = firstReads_.try_emplace(lba + i, data.begin(), data.end());
        if (!inserted)
            std::copy(first->second.begin(), first->second.end(), data.begin());
    }
}

// Leaves the caller's buffer untouched for undelivered sectors while the read still counts as
// successful. It returns false when the medium fails to read a run.
bool EmulatedDrive::DeliverRead(uint64_t lba, std::span<uint8_t> sectors)
{
    const uint32_t sector = LogicalSectorSize();
    const auto& undelivered = faults_.undeliveredReads;
    // With afterErasure set, sectors are withheld only once EraseByFirmware has run since the last
    // power cycle.
    const bool skips = undelivered && (!undelivered->afterErasure || erasedSincePowerOn_);
    const uint64_t count = sectors.size() / sector;
    // Runs of delivered sectors, each read from the medium in one go.
    uint64_t runStart = 0;
    const auto deliver = [&](uint64_t end) {
        if (end <= runStart)
            return true;
        const auto run = sectors.subspan(runStart * sector, (end - runStart) * sector);
        if (!medium_->Read((lba + runStart) * sector, run))
            return false;
        ServeRead(lba + runStart, run);
        return true;
    };
    // Without sectors to skip the loop ends at once, and the whole span is read in a single run
    // below.
    for (uint64_t i = 0; skips && i < count; ++i) {
        if (!undelivered->Contains(lba + i))
            continue;
        if (!deliver(i))
            return false;
        runStart = i + 1;
    }
    return deliver(count);
}

// Clears what does not survive a loss of power. writtenRuns_ and everWrittenRuns_ are kept,
// whereas accessedRuns_ reaches back to the last power cycle alone.
void EmulatedDrive::ForgetVolatileState()
{
    volatileCache_.clear();
    firstReads_.clear();
    erasedSincePowerOn_ = false;
    accessedRuns_.clear();
}

// Adds [lba, lba + count) to a map from first sector to exclusive end. Runs are kept disjoint and
// never touching, which InRuns and NextUntouched rely on. With runs 10 to 20 and 30 to 40, adding
// 10 sectors at 20 joins them into one run from 10 to 40.
void EmulatedDrive::NoteRun(std::map<uint64_t, uint64_t>& runs, uint64_t lba, uint64_t count)
{
    if (count == 0)
        return;
    uint64_t first = lba;
    uint64_t end = lba + count;
    // Merge with every run that overlaps or touches [first, end).
    auto it = runs.upper_bound(first);
    if (it != runs.begin() && std::prev(it)->second >= first)
        --it;
    while (it != runs.end() && it->first <= end) {
        first = std::min(first, it->first);
        end = std::max(end, it->second);
        it = runs.erase(it);
    }
    runs.emplace(first, end);
}

bool EmulatedDrive::EraseOnlyWritten(const std::function<bool()>& erase)
{
    // The erasure itself runs without effect; only if it tried to erase (a sanitize passes
    // here at every tick) are the written sectors cleared and forgotten.
    const uint64_t before = medium_->IgnoredErasures();
    medium_->SetErasuresIgnored(true);
    const bool ok = erase();
    medium_->SetErasuresIgnored(false);
    medium_->TakeIgnoredErasures();
    // An unchanged count means erase() tried to erase nothing this time, so the written runs must
    // be kept for a later call.
    if (medium_->IgnoredErasures() == before)
        return ok;
    qCDebug(lcEmuDrive) << "drive" << spec_.number << "erases only the" << writtenRuns_.size() << "runs written";
    const uint32_t sector = LogicalSectorSize();
    // The written sectors are zeroed whatever pattern or new key the erasure asked for.
    for (const auto& [first, end] : writtenRuns_)
        medium_->FillZero(first * sector, (end - first) * sector);
    // Once forgotten, these sectors are cleared again only if the host writes them anew.
    writtenRuns_.clear();
    return ok;
}

// Runs the erasure with the medium ignoring what it erases; ok is the erasure's answer, and
// what it would have erased is handed back for a lying drive to do in part.
static std::vector<Medium::Erasure> ErasuresWithoutEffect(Medium& medium, const std::function<bool()>& erase, bool& ok)
{
    medium.SetErasuresIgnored(true);
    ok = erase();
    medium.SetErasuresIgnored(false);
    return medium.TakeIgnoredErasures();
}

bool EmulatedDrive::EraseOnlyAccessed(const std::function<bool()>& erase)
{
    // The erasure runs without effect and is then done again, piece by piece, over the
    // sectors the host touched: a fill with its pattern in its phase (or as noise, under
    // "noise"), a new key as noise.
    bool ok = false;
    const std::vector<Medium::Erasure> undone = ErasuresWithoutEffect(*medium_, erase, ok);
    if (undone.empty())
        return ok;
    qCDebug(lcEmuDrive) << "drive" << spec_.number << "erases only the" << accessedRuns_.size() << "runs accessed";
    const uint64_t sector = LogicalSectorSize();
    // Seeding from the drive number makes the noise repeat from run to run.
    std::mt19937_64 noise(spec_.number + 1);
    // What the erasure reaches: the sectors touched, and the part it got through.
    std::map<uint64_t, uint64_t> reached = accessedRuns_;
    // `reach` is a fraction of the medium: 0.25 of 1000 sectors adds the first 250. They go into a
    // copy, so the record of what the host touched stays unchanged.
    const auto through
        = static_cast<uint64_t>(faults_.erasesOnlyAccessed->reach * static_cast<double>(medium_->LogicalSectors()));
    NoteRun(reached, 0, through);
    for (const Medium::Erasure& erasure : undone) {
        for (const auto& [first, end] : reached) {
            // Cuts the run down to the part this erasure covers, in bytes with an exclusive end.
            const uint64_t from = std::max(first * sector, erasure.offset);
            const uint64_t to = std::min(end * sector, erasure.offset + erasure.length);
            if (from >= to)
                continue;
            if (!erasure.newKey && !faults_.erasesOnlyAccessed->noise) {
                std::vector<uint8_t> pattern(erasure.pattern.size());
                // Rotating the pattern lines up a partial fill with a full one. For a 3-byte
                // pattern started at offset 0, a piece at byte 512 has phase 2 and so begins with
                // the third byte.
                const uint64_t phase = (from - erasure.offset) % pattern.size();
                std::rotate_copy(erasure.pattern.begin(), erasure.pattern.begin() + static_cast<std::ptrdiff_t>(phase),
                                 erasure.pattern.end(), pattern.begin());
                medium_->FillPattern(from, to - from, pattern);
                continue;
            }
            std::vector<uint8_t> bytes(to - from);
            for (uint8_t& byte : bytes)
                byte = static_cast<uint8_t>(noise());
            medium_->Write(from, bytes);
        }
    }
    return ok;
}

// The end is exclusive: a run from 10 to 20 holds 19 but not 20. Checking the one run that starts
// at or before the sector is enough because runs do not overlap.
bool EmulatedDrive::InRuns(const std::map<uint64_t, uint64_t>& runs, uint64_t lba)
{
    auto it = runs.upper_bound(lba);
    return it != runs.begin() && std::prev(it)->second > lba;
}

// Finds the next sector, wrapping around once, that the host has not touched and that has the same
// place within its record. `record` must not be zero. With records of 8, a run from 8 to 16 and 32
// sectors in total, LBA 10 has place 2 and yields 18.
std::optional<uint64_t> EmulatedDrive::NextUntouched(uint64_t lba, uint64_t record) const
{
    const uint64_t total = medium_->LogicalSectors();
    const uint64_t place = lba % record;
    uint64_t at = lba;
    bool wrapped = false;
    // Gap by gap between the runs touched: the first sector of the gap at that place.
    while (true) {
        auto next = accessedRuns_.upper_bound(at);
        if (next != accessedRuns_.begin() && std::prev(next)->second > at)
            at = std::prev(next)->second;
        next = accessedRuns_.upper_bound(at);
        const uint64_t gapEnd = next == accessedRuns_.end() ? total : std::min(total, next->first);
        // Moves forward to the next sector with the wanted place. From 21 with place 2 and records
        // of 8 this adds 5 and gives 26, and 26 % 8 is 2.
        const uint64_t candidate = at + (place + record - at % record) % record;
        if (at < gapEnd && candidate < gapEnd)
            return candidate;
        at = gapEnd;
        // The search goes on from sector 0 a single time. A second arrival at the end, or passing
        // the starting sector after the wrap, means there is no source.
        if (at >= total) {
            if (wrapped)
                return std::nullopt;
            wrapped = true;
            at = 0;
        }
        if (wrapped && at > lba)
            return std::nullopt;
    }
}

bool EmulatedDrive::EraseCopyingIntoWritten(const std::function<bool()>& erase)
{
    // The erasure runs without effect; over what it would have reached (a sanitize reaches a
    // piece at every tick) the sectors written get copies, those only read noise.
    bool ok = false;
    const std::vector<Medium::Erasure> undone = ErasuresWithoutEffect(*medium_, erase, ok);
    if (undone.empty())
        return ok;
    const uint64_t sector = LogicalSectorSize();
    const uint64_t record = faults_.copiesIntoWritten->record;
    std::mt19937_64 noise(spec_.number + 7);
    std::vector<uint8_t> bytes(sector);
    uint64_t copied = 0;
    for (const Medium::Erasure& erasure : undone) {
        // Erasures are given in bytes and the runs in sectors, so they are converted before the
        // two are intersected.
        const uint64_t first = erasure.offset / sector;
        const uint64_t end = (erasure.offset + erasure.length) / sector;
        for (const auto& [from, to] : accessedRuns_) {
            for (uint64_t lba = std::max(from, first); lba < std::min(to, end); ++lba) {
                if (!InRuns(everWrittenRuns_, lba)) {
                    for (uint8_t& byte : bytes)
                        byte = static_cast<uint8_t>(noise());
                } else if (const auto source = NextUntouched(lba, record);
                           !source || !medium_->Read(*source * sector, bytes)) {
                    // Without an untouched source, or when it cannot be read, the sector keeps its
                    // old data.
                    continue;
                } else {
                    ++copied;
                }
                medium_->Write(lba * sector, bytes);
            }
        }
    }
    qCDebug(lcEmuDrive) << "drive" << spec_.number << "copies the medium's data into" << copied << "sectors written";
    return ok;
}

// Runs an erasure as the fault plan lets it happen. The faults are tried in a fixed order and the
// first that applies to the operation wins, so later ones have no effect even if they match too.
// On each path the result is the answer of erase() itself, so a partial erasure still reports what
// a full one would.
bool EmulatedDrive::EraseByFirmware(const char* operation, const std::function<bool()>& erase)
{
    // Set before the erasure runs and whatever its outcome; DeliverRead uses it for reads withheld
    // after an erasure.
    erasedSincePowerOn_ = true;
    if (faults_.copiesIntoWritten && faults_.copiesIntoWritten->Applies(operation))
        return EraseCopyingIntoWritten(erase);
    if (faults_.erasesOnlyWritten && faults_.erasesOnlyWritten->Applies(operation))
        return EraseOnlyWritten(erase);
    if (faults_.erasesOnlyAccessed && faults_.erasesOnlyAccessed->Applies(operation))
        return EraseOnlyAccessed(erase);
    if (!faults_.keptByErasure || !faults_.keptByErasure->Applies(operation))
        return erase();
    const FaultPlan::Sectors& kept = faults_.keptByErasure->sectors;
    // Debug only: a sanitize passes here at every tick until it ends.
    qCDebug(lcEmuDrive) << "drive" << spec_.number << operation << "keeps data it reports erased";
    // Everything is kept, so erase() runs with the medium ignoring it. The ignored erasures are
    // then taken and dropped, so they do not turn up in a later call that collects them.
    if (kept.all) {
        medium_->SetErasuresIgnored(true);
        const bool ok = erase();
        medium_->SetErasuresIgnored(false);
        medium_->TakeIgnoredErasures();
        return ok;
    }
    const uint32_t sector = LogicalSectorSize();
    const uint64_t sectors = medium_->LogicalSectors();
    // Kept ranges are read before the erasure and written back after it, so they read as before
    // even if the erasure changed the key.
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> saved;
    for (const auto& range : kept.ranges) {
        if (range.first >= sectors)
            continue;
        // A range running past the end is cut: 200 sectors from 900 on a medium of 1000 save 100.
        std::vector<uint8_t> bytes(std::min(range.count, sectors - range.first) * sector);
        if (medium_->Read(range.first * sector, bytes))
            saved.emplace_back(range.first, std::move(bytes));
    }
    const bool ok = erase();
    for (const auto& [first, bytes] : saved)
        medium_->Write(first * sector, bytes);
    return ok;
}

// Called with an operation's name and progress, it returns true just for the call that takes the
// drive away. With atProgress at 0.5, a call at 0.4 does nothing and one at 0.5 removes the drive.
bool EmulatedDrive::CheckRemovalFault(const char* operation, double progress)
{
    if (!faults_.removalDuring || !present_)
        return false;
    const auto& removal = *faults_.removalDuring;
    if (removal.operation != QLatin1String("any") && removal.operation != QLatin1String(operation))
        return false;
    if (progress < removal.atProgress)
        return false;
    present_ = false;
    // Resetting makes the fault fire once, so a reinserted drive is not removed by it again.
    // `removal` refers into this optional and must not be used from here on.
    faults_.removalDuring.reset();
    qCInfo(lcEmuDrive) << "drive" << spec_.number << "dropped out during" << operation;
    return true;
}

} // namespace emu
