/*
 * Emulates the command side of an NVMe SSD: admin commands, two I/O commands and the few SCSI
 * commands that reach its disk handle. Sanitize, format and self-test commands are checked and
 * started at once, then carried forward by Tick on simulated time, which applies their effect when
 * they end. Their state in sanitize_, format_ and selfTest_ is shared, and the handlers consult it
 * to decide what to refuse. Commands change the medium through namespace 1; other namespaces exist
 * as descriptions in options_.
 */
#include "emulator/nvme/NvmeDrive.h"

#include "emulator/scsi/ScsiBytes.h"
#include "emulator/scsi/ScsiSecurityProtocol.h"
#include "emulator/scsi/ScsiSense.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcEmuNvme, "emu.nvme")

namespace emu {

namespace {

namespace Admin {
constexpr uint8_t GetLogPage = 0x02;
constexpr uint8_t Identify = 0x06;
constexpr uint8_t GetFeatures = 0x0A;
constexpr uint8_t DeviceSelfTest = 0x14;
constexpr uint8_t FormatNvm = 0x80;
constexpr uint8_t SecuritySend = 0x81;
constexpr uint8_t SecurityReceive = 0x82;
constexpr uint8_t Sanitize = 0x84;
} // namespace Admin
namespace Io {
constexpr uint8_t WriteZeroes = 0x08;
constexpr uint8_t DatasetManagement = 0x09;
} // namespace Io
namespace Log {
constexpr uint8_t ErrorInformation = 0x01;
constexpr uint8_t SmartHealth = 0x02;
constexpr uint8_t CommandEffects = 0x05;
constexpr uint8_t SelfTest = 0x06;
constexpr uint8_t BootPartition = 0x15;
constexpr uint8_t SanitizeStatus = 0x81;
} // namespace Log
// Sanitize actions (SANACT, CDW10 bits 2:0).
namespace Sanact {
constexpr uint8_t ExitFailureMode = 1;
constexpr uint8_t BlockErase = 2;
constexpr uint8_t Overwrite = 3;
constexpr uint8_t CryptoErase = 4;
} // namespace Sanact

constexpr uint32_t kAllNamespaces = 0xFFFFFFFF;
constexpr size_t kIdentifySize = 4096;

// Stores the low bytes of the value first and clips at the end of the span, so a field that does
// not fit is cut short instead of written past the buffer. For example, 0x1234 at width 2 becomes
// 34 12.
void PutLe(std::span<uint8_t> bytes, size_t offset, size_t width, uint64_t value)
{
    for (size_t i = 0; i < width && offset + i < bytes.size(); ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Counterpart of PutLe. Bytes beyond the end of the span count as zero.
uint64_t GetLe(std::span<const uint8_t> bytes, size_t offset, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width && offset + i < bytes.size(); ++i)
        value |= static_cast<uint64_t>(bytes[offset + i]) << (8 * i);
    return value;
}

// Fills the whole field: longer text is cut, shorter text is padded with spaces, as NVMe identify
// strings require.
void PutText(std::span<uint8_t> out, const QString& text)
{
    const QByteArray latin = text.toLatin1();
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = i < static_cast<size_t>(latin.size()) ? static_cast<uint8_t>(latin[static_cast<qsizetype>(i)]) : ' ';
}

// Marks the command as delivered, so even an error status here means the drive answered. Transport
// failures build their NvmeReply directly.
NvmeReply Done(uint16_t status, uint32_t dw0 = 0, size_t transferred = 0)
{
    return NvmeReply { Transport::Delivered, dw0, status, transferred };
}

// Copies what fits and clears the rest of the host buffer, so no stale bytes remain behind a short
// page. The full buffer size is reported as transferred.
NvmeReply ReplyWithData(std::span<uint8_t> data, std::span<const uint8_t> bytes, uint32_t dw0 = 0)
{
    const size_t n = std::min(data.size(), bytes.size());
    std::copy_n(bytes.begin(), n, data.begin());
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(n), data.end(), 0);
    return Done(NvmeStatus::Success, dw0, data.size());
}

// Self-test result codes of the NVMe self-test log from the engine's results.
uint8_t SelfTestResultCode(SelfTestEngine::Result result)
{
    switch (result) {
    case SelfTestEngine::Result::CompletedOk:
        return 0x0;
    case SelfTestEngine::Result::AbortedByHost:
        return 0x1;
    case SelfTestEngine::Result::Interrupted:
        return 0x2;
    case SelfTestEngine::Result::FatalError:
        return 0x5;
    case SelfTestEngine::Result::UnknownFailure:
        return 0x6;
    case SelfTestEngine::Result::ReadFailure:
        return 0x7;
    // Electrical, servo and handling damage failures have no case of their own and share this
    // code.
    default:
        return 0x8;
    }
}

} // namespace

NvmeDrive::NvmeDrive(DriveSpec spec, std::shared_ptr<Medium> medium, std::shared_ptr<SimClock> clock)
    : EmulatedDrive(std::move(spec), std::move(medium), std::move(clock))
    , options_(NvmeOptions::FromSpec(spec_))
{
    // Reference point for PowerOnHours, which adds the simulated time since construction to the
    // specified hours.
    bornAt_ = Now();
}

// The pointer refers into options_.namespaces, so it holds only as long as that vector is not
// resized. Null means the id is unknown.
NvmeNamespaceSpec* NvmeDrive::FindNamespace(uint32_t id)
{
    for (auto& ns : options_.namespaces)
        if (ns.id == id)
            return &ns;
    return nullptr;
}

const NvmeNamespaceSpec* NvmeDrive::FindNamespace(uint32_t id) const
{
    // Shares the search with the non-const overload; nothing is modified, and the result is const
    // again on the way out.
    return const_cast<NvmeDrive*>(this)->FindNamespace(id);
}

uint64_t NvmeDrive::NamespaceBlocks(const NvmeNamespaceSpec& ns) const
{
    // The shift is the block size as a power of two: 1 GiB gives 2097152 blocks at shift 9 and
    // 262144 at shift 12. A partial block at the end is dropped.
    return ns.sizeBytes >> ns.lbaFormats[ns.formatIndex].dataSizeShift;
}

bool NvmeDrive::Formatting(uint32_t nsid) const
{
    return format_
        && std::find(format_->namespaces.begin(), format_->namespaces.end(), nsid) != format_->namespaces.end();
}

uint32_t NvmeDrive::PowerOnHours() const
{
    // The cast drops the fraction, so 5400 simulated seconds add 1 hour.
    return spec_.smart.powerOnHours + static_cast<uint32_t>((Now() - bornAt_) / 3600.0);
}

// Moves the three background operations forward. Nothing here runs on a timer of its own, so an
// operation whose time is up stays running until the next call.
void NvmeDrive::Tick(double now)
{
    if (sanitize_.IsRunning()) {
        // A removal fault ends the tick at once, before the operation can complete and change the
        // medium.
        if (CheckRemovalFault("sanitize", sanitize_.Progress(now)))
            return;
        // The injected failure is looked up only after the timer has expired, so a sanitize due to
        // fail still runs for its full duration. Fail then ends it without touching the medium.
        if (sanitize_.Timer().IsDone(now) && faults_.OperationFails("sanitize"))
            sanitize_.Fail();
        else if (EraseByFirmware("sanitize", [&] {
                     // Update returns true for an unsuccessful erase too, which is why the log
                     // line reads the state to tell the two outcomes apart.
                     return sanitize_.Update(now, *medium_);
                 }))
            qCInfo(lcEmuNvme) << "drive" << spec_.number << "sanitize"
                              << (sanitize_.GetState() == SanitizeOperation::State::Completed ? "done" : "failed");
    }
    if (format_) {
        if (CheckRemovalFault("format", format_->timer.Progress(now)))
            return;
        if (format_->timer.IsDone(now)) {
            // An injected failure skips the erase below, but the format still ends and is counted
            // as an error.
            bool ok = !faults_.OperationFails("format");
            for (uint32_t id : format_->namespaces) {
                NvmeNamespaceSpec* ns = FindNamespace(id);
                // An id with no matching namespace is passed over, and the remaining targets are
                // still processed.
                if (!ns)
                    continue;
                ns->formatIndex = format_->formatIndex;
                // The medium backs namespace 1, so for the others a format changes no more than
                // the format index.
                if (id != 1 || !ok)
                    continue;
                // A cryptographic erase replaces the key; otherwise the user data is zeroed.
                ok = EraseByFirmware("format", [&] {
                    return format_->ses == 2 ? medium_->ChangeMediaKey() : medium_->FillZero(0, medium_->SizeBytes());
                });
            }
            qCInfo(lcEmuNvme) << "drive" << spec_.number << "format" << (ok ? "done" : "failed");
            if (!ok)
                ++errorCount_;
            // Cleared last, because the loop above still reads the target list, format index and
            // erase setting from it.
            format_.reset();
        }
    }
    if (selfTest_.IsRunning()) {
        if (CheckRemovalFault("self-test", selfTest_.Progress(now)))
            return;
        // Progress reaches 1.0 when the time is up, so the fault applies at the end of the test,
        // and Stop then logs 0 percent remaining.
        if (selfTest_.Progress(now) >= 1.0 && faults_.OperationFails("self-test"))
            selfTest_.Stop(SelfTestEngine::Result::UnknownFailure, now, PowerOnHours());
        else
            selfTest_.Update(now, PowerOnHours(), faults_.FailingRead(0, medium_->LogicalSectors()));
    }
}

IoStatus NvmeDrive::MediaAccess(bool write) const
{
    // Reads and writes are both refused here. A failed sanitize counts like a running one, because
    // the content of the medium is undefined until the failure is cleared or a new sanitize
    // succeeds.
    if (sanitize_.IsRunning() || sanitize_.GetState() == SanitizeOperation::State::Failed || Formatting(1))
        return IoStatus::NotReady;
    // Any nonzero protection state stops writes; reads carry on.
    if (write && FindNamespace(1)->writeProtect != 0)
        return IoStatus::AccessDenied;
    return IoStatus::Ok;
}

bool NvmeDrive::DoIsBusy() const
{
    // A failed sanitize is not busy, although MediaAccess still refuses host access in that state.
    return sanitize_.IsRunning() || format_.has_value() || selfTest_.IsRunning();
}

void NvmeDrive::OnPowerCycle()
{
    ++powerCycles_;
    // Resets a completed sanitize only. A running one keeps its timer and resumes, as does a
    // pending format, which this method leaves alone.
    sanitize_.OnPowerCycle();
    if (selfTest_.IsRunning())
        selfTest_.Stop(SelfTestEngine::Result::Interrupted, Now(), PowerOnHours());
    // State 2 is write protection until the next power cycle; other protection states survive.
    for (auto& ns : options_.namespaces)
        if (ns.writeProtect == 2)
            ns.writeProtect = 0;
}

// A command passes three gates in order: an injected failure, the restrictions of a running or
// failed sanitize, and finally the opcode dispatch.
NvmeReply NvmeDrive::DoExecuteNvmeAdmin(const NvmeCommand& c, std::span<uint8_t> data, DataDirection)
{
    // The low byte of CDW10 lets a fault aim at one variant of a command, since it carries the CNS
    // value, log page or feature identifier.
    if (const auto failure = faults_.TakeCommandFailure(QStringLiteral("nvme"), c.Opcode(), c.Cdw(10) & 0xFF)) {
        ++errorCount_;
        switch (*failure) {
        case FaultPlan::CommandFailure::Timeout:
            // A timeout is a transport result with no NVMe status, whereas the other two injected
            // failures are delivered as completions.
            return NvmeReply { Transport::TimedOut, 0, 0, 0 };
        case FaultPlan::CommandFailure::DeviceError:
            return Done(NvmeStatus::InternalError);
        case FaultPlan::CommandFailure::Abort:
            return Done(NvmeStatus::AbortRequested);
        }
    }
    // While a sanitize runs or has failed, only status and sanitize itself are admitted.
    const bool sanitizeBlocks = sanitize_.IsRunning() || sanitize_.GetState() == SanitizeOperation::State::Failed;
    const uint8_t op = c.Opcode();
    // Format, self-test and the security commands are turned away here, so their handlers need no
    // check for a failed sanitize of their own.
    if (sanitizeBlocks && op != Admin::Identify && op != Admin::GetLogPage && op != Admin::GetFeatures
        && op != Admin::Sanitize)
        return Done(sanitize_.IsRunning() ? NvmeStatus::SanitizeInProgress : NvmeStatus::SanitizeFailed);
    switch (op) {
    case Admin::Identify:
        return Identify(c, data);
    case Admin::GetLogPage:
        return GetLogPage(c, data);
    case Admin::GetFeatures:
        return GetFeatures(c, data);
    case Admin::DeviceSelfTest:
        return SelfTest(c);
    case Admin::FormatNvm:
        return FormatNvm(c);
    case Admin::Sanitize:
        return Sanitize(c);
    case Admin::SecuritySend:
        return Security(c, data, true);
    case Admin::SecurityReceive:
        return Security(c, data, false);
    default:
        break;
    }
    return Done(NvmeStatus::InvalidOpcode);
}

NvmeReply NvmeDrive::DoExecuteNvmeIo(const NvmeCommand& c, std::span<uint8_t> data, DataDirection)
{
    if (const auto failure = faults_.TakeCommandFailure(QStringLiteral("nvme"), c.Opcode(), c.Cdw(10) & 0xFF)) {
        switch (*failure) {
        case FaultPlan::CommandFailure::Timeout:
            return NvmeReply { Transport::TimedOut, 0, 0, 0 };
        case FaultPlan::CommandFailure::DeviceError:
            return Done(NvmeStatus::InternalError);
        case FaultPlan::CommandFailure::Abort:
            return Done(NvmeStatus::AbortRequested);
        }
    }
    switch (c.Opcode()) {
    case Io::DatasetManagement:
        // A command switched off in the options breaks out of the switch and gets the same
        // InvalidOpcode as an unknown one.
        if (options_.datasetManagement)
            return DatasetManagement(c, data);
        break;
    case Io::WriteZeroes:
        if (options_.writeZeroes)
            return WriteZeroes(c);
        break;
    default:
        break;
    }
    return Done(NvmeStatus::InvalidOpcode);
}

// Starts from a zeroed 4096-byte structure, so a field not set below reads as zero. Numbers are
// byte offsets in the NVMe Identify Controller layout, and the capability bits should agree with
// what the command handlers accept.
std::vector<uint8_t> NvmeDrive::IdentifyController() const
{
    std::vector<uint8_t> d(kIdentifySize, 0);
    PutLe(d, 0, 2, options_.vendorId);
    PutLe(d, 2, 2, options_.subsystemVendorId);
    PutText(std::span(d).subspan(4, 20), spec_.serial);
    PutText(std::span(d).subspan(24, 40), spec_.model);
    PutText(std::span(d).subspan(64, 8), spec_.firmware);
    d[72] = 0; // RAB
    PutLe(d, 73, 3, options_.ieeeOui);
    d[77] = options_.mdts;
    PutLe(d, 78, 2, options_.controllerId);
    PutLe(d, 80, 4, options_.version);
    uint16_t oacs = 0x0002; // Format NVM
    if (spec_.tcg)
        oacs |= 0x0001; // Security Send/Receive
    if (options_.namespaceManagement)
        oacs |= 0x0008;
    if (spec_.selfTests.supported)
        oacs |= 0x0010;
    PutLe(d, 256, 2, oacs);
    // ACL, AERL and ELPE are zero-based, so 3 stands for four and 63 for sixty-four.
    d[258] = 3;           // ACL
    d[259] = 3;           // AERL
    d[260] = 0x03;        // FRMW: slot 1 read-only, one slot
    d[261] = 0x02 | 0x04; // LPA: command effects log, extended data
    d[262] = 63;          // ELPE
    PutLe(d, 266, 2, options_.warningTempK);
    PutLe(d, 268, 2, options_.criticalTempK);
    PutLe(d, 272, 4, options_.hostMemoryPreferredPages);
    PutLe(d, 276, 4, options_.hostMemoryPreferredPages);
    uint64_t total = 0;
    for (const auto& ns : options_.namespaces)
        total += ns.sizeBytes;
    // Total capacity is never reported below what the namespaces add up to: with 1000 specified,
    // namespaces of 600 give 1000, and namespaces of 1200 give 1200.
    PutLe(d, 280, 8, std::max<uint64_t>(total, spec_.sizeBytes));
    // Unallocated capacity, held at 0 so the unsigned subtraction cannot wrap: 1000 specified and
    // 600 in use leave 400, 1200 in use leaves 0.
    PutLe(d, 296, 8, total > spec_.sizeBytes ? 0 : spec_.sizeBytes - std::min(total, spec_.sizeBytes));
    d[312] = options_.rpmbUnits;
    PutLe(d, 316, 2, spec_.selfTests.supported ? spec_.selfTests.extendedMinutes : 0);
    d[318] = 0x01; // DSTO: one self-test at a time
    // The same three flags decide in Sanitize whether an action is accepted, so the advertised
    // methods match the ones that run.
    uint32_t sanicap = 0;
    if (spec_.sanitize.crypto)
        sanicap |= 0x1;
    if (spec_.sanitize.block)
        sanicap |= 0x2;
    if (spec_.sanitize.overwrite)
        sanicap |= 0x4;
    PutLe(d, 328, 4, sanicap);
    PutLe(d, 338, 2, options_.nvmSetIdMax);
    // Each nibble is a power of two, for the required and maximum entry size: 6 means 64-byte
    // submission entries, and 4 below means 16-byte completion entries.
    d[512] = 0x66; // SQES
    d[513] = 0x44; // CQES
    uint32_t maxId = 0;
    for (const auto& ns : options_.namespaces)
        maxId = std::max(maxId, ns.id);
    // The field takes the highest namespace id, not the number of namespaces: ids 1 and 5 give 5.
    PutLe(d, 516, 4, maxId);
    uint16_t oncs = 0;
    if (options_.datasetManagement)
        oncs |= 0x0004;
    if (options_.writeZeroes)
        oncs |= 0x0008;
    PutLe(d, 520, 2, oncs);
    d[524] = options_.fna;
    d[525] = options_.volatileWriteCache ? 0x01 : 0x00;
    d[531] = options_.writeProtectCapabilities;
    PutText(std::span(d).subspan(768, 256), options_.subnqn);
    // The qualified name is terminated by zero bytes, unlike the other text fields, so the spaces
    // added by PutText are overwritten.
    std::fill(d.begin() + 768 + options_.subnqn.size(), d.begin() + 1024, 0);
    return d;
}

std::vector<uint8_t> NvmeDrive::IdentifyNamespace(const NvmeNamespaceSpec& ns) const
{
    std::vector<uint8_t> d(kIdentifySize, 0);
    const uint64_t blocks = NamespaceBlocks(ns);
    // Size, capacity and use are reported as the same number, so the namespace appears fully
    // allocated.
    PutLe(d, 0, 8, blocks);
    PutLe(d, 8, 8, blocks);
    PutLe(d, 16, 8, blocks);
    d[24] = options_.datasetManagement ? 0x04 : 0x00; // NSFEAT: deallocated blocks error reporting
    // The number of formats is zero-based: two formats are stored as 1.
    d[25] = static_cast<uint8_t>(ns.lbaFormats.size() - 1);
    // The format index is split, with its low 4 bits in bits 3:0 and the next 2 in bits 6:5. Index
    // 18 (0x12) becomes 0x22.
    d[26] = static_cast<uint8_t>((ns.formatIndex & 0x0F) | ((ns.formatIndex >> 4) & 0x03) << 5);
    d[27] = 0x00; // MC
    // FPI: supported, and the percentage of the namespace still to be formatted.
    uint8_t fpi = 0x80;
    if (Formatting(ns.id)) {
        const double remaining = (1.0 - format_->timer.Progress(Now())) * 100.0;
        // Rounded up and kept at 1 or more, so a format that has not been finished by Tick never
        // shows 0 percent left. At a quarter done, 75 remains and the byte is 0xCB.
        fpi |= static_cast<uint8_t>(std::clamp(std::ceil(remaining), 1.0, 100.0));
    }
    d[32] = fpi;
    d[33] = 0x01; // DLFEAT: deallocated blocks read as zeroes
    d[99] = ns.writeProtect != 0 ? 0x01 : 0x00;
    PutLe(d, 104, 8, ns.eui64);
    PutLe(d, 112, 8, ns.id);
    for (int i = 0; i < 8; ++i)
        d[120 + i] = static_cast<uint8_t>(ns.eui64 >> (56 - 8 * i)); // EUI64 is big-endian
    // The table has room for 64 descriptors of 4 bytes, from offset 128 up to 384.
    for (size_t i = 0; i < ns.lbaFormats.size() && i < 64; ++i) {
        const auto& f = ns.lbaFormats[i];
        // Metadata size sits in bits 15:0, the data size shift from bit 16 and relative
        // performance from bit 24. No metadata, shift 9 and performance 2 give 0x02090000.
        PutLe(d, 128 + 4 * i, 4,
              uint32_t { f.metadataSize } | uint32_t { f.dataSizeShift } << 16
                  | uint32_t { f.relativePerformance } << 24);
    }
    return d;
}

NvmeReply NvmeDrive::Identify(const NvmeCommand& c, std::span<uint8_t> data)
{
    // A buffer too small for the fixed 4096-byte structure is rejected as a bad request, before
    // any NVMe status is produced.
    if (data.size() < kIdentifySize)
        return NvmeReply { Transport::BadRequest, 0, 0, 0 };
    const uint8_t cns = c.Cdw(10) & 0xFF;
    const uint32_t nsid = c.Nsid();
    switch (cns) {
    // 0x00 asks about active namespaces and 0x11 about allocated ones, so an unattached namespace
    // is described in full only by 0x11.
    case 0x00:
    case 0x11: {
        const NvmeNamespaceSpec* ns = FindNamespace(nsid);
        if (!ns)
            return Done(NvmeStatus::InvalidNamespace);
        if (!ns->attached && cns == 0x00)
            return ReplyWithData(data, std::vector<uint8_t>(kIdentifySize, 0)); // inactive: all zeroes
        return ReplyWithData(data, IdentifyNamespace(*ns));
    }
    case 0x01:
        return ReplyWithData(data, IdentifyController());
    case 0x02:
    case 0x10: {
        std::vector<uint32_t> ids;
        // Ids strictly above the given NSID are listed, so a host can continue by passing the last
        // id it received. 0x02 keeps to attached namespaces, while 0x10 lists unattached ones too.
        for (const auto& ns : options_.namespaces)
            if (ns.id > nsid && (cns == 0x10 || ns.attached))
                ids.push_back(ns.id);
        std::sort(ids.begin(), ids.end());
        std::vector<uint8_t> list(kIdentifySize, 0);
        // 1024 ids of 4 bytes fill the page exactly; with fewer, the zero after the last id ends
        // the list.
        for (size_t i = 0; i < ids.size() && i < 1024; ++i)
            PutLe(list, 4 * i, 4, ids[i]);
        return ReplyWithData(data, list);
    }
    case 0x03: {
        const NvmeNamespaceSpec* ns = FindNamespace(nsid);
        if (!ns || !ns->attached)
            return Done(NvmeStatus::InvalidNamespace);
        std::vector<uint8_t> list(kIdentifySize, 0);
        size_t at = 0;
        // Appends one descriptor: type, length, two reserved bytes and the id itself. The three
        // added below take 12, 20 and 5 bytes, and the zeroes after them end the list.
        auto add = [&](uint8_t type, std::span<const uint8_t> id) {
            list[at] = type;
            list[at + 1] = static_cast<uint8_t>(id.size());
            std::copy(id.begin(), id.end(), list.begin() + static_cast<std::ptrdiff_t>(at + 4));
            at += 4 + id.size();
        };
        // The identifiers are cut from the identify structure, so both answers name the namespace
        // identically.
        const auto identify = IdentifyNamespace(*ns);
        add(0x01, std::span(identify).subspan(120, 8));
        add(0x02, std::span(identify).subspan(104, 16));
        const std::array<uint8_t, 1> csi { ns->csi };
        add(0x04, csi);
        return ReplyWithData(data, list);
    }
    default:
        break;
    }
    return Done(NvmeStatus::InvalidField);
}

// Builds a page in full from the current state on every call and leaves offset and length to
// GetLogPage. An empty result stands for an unknown page.
std::optional<std::vector<uint8_t>> NvmeDrive::LogPage(uint8_t id) const
{
    const double now = Now();
    switch (id) {
    case Log::ErrorInformation: {
        // Holds a single 64-byte entry, with the error count as its leading field and the rest
        // zero.
        std::vector<uint8_t> log(64, 0);
        PutLe(log, 0, 8, errorCount_);
        return log;
    }
    case Log::SmartHealth: {
        std::vector<uint8_t> log(512, 0);
        // Whole degrees are converted to kelvin: 40 becomes 313.
        const uint16_t kelvin = static_cast<uint16_t>(spec_.smart.temperatureC + 273);
        uint8_t warning = 0;
        // Spare capacity equal to its threshold raises no warning, while a temperature equal to
        // its limit does.
        if (options_.availableSpare < options_.spareThreshold)
            warning |= 0x01;
        if (kelvin >= options_.warningTempK)
            warning |= 0x02;
        if (spec_.smart.failing)
            warning |= 0x04;
        log[0] = warning;
        PutLe(log, 1, 2, kelvin);
        log[3] = options_.availableSpare;
        log[4] = options_.spareThreshold;
        log[5] = spec_.smart.percentUsed;
        // This counter and the others of its kind are 16 bytes wide; the low 8 are written and the
        // upper 8 keep their initial zeroes.
        PutLe(log, 112, 8, 42 + powerCycles_); // power cycles
        PutLe(log, 128, 8, PowerOnHours());
        PutLe(log, 160, 8, faults_.readFailures.size());
        PutLe(log, 176, 8, errorCount_);
        PutLe(log, 200, 2, kelvin);
        return log;
    }
    case Log::CommandEffects: {
        // One 4-byte entry per opcode, with admin commands from offset 0 and I/O commands from
        // 1024. Dataset Management (0x09) therefore lies at 1024 + 36 = 1060.
        std::vector<uint8_t> log(4096, 0);
        const uint8_t admin[] = { Admin::GetLogPage, Admin::Identify,     Admin::GetFeatures,     Admin::DeviceSelfTest,
                                  Admin::FormatNvm,  Admin::SecuritySend, Admin::SecurityReceive, Admin::Sanitize };
        for (uint8_t op : admin) {
            uint32_t effects = 0x1; // CSUPP
            // These commands can change data, namespace capabilities or the namespace inventory,
            // so their entry becomes 0xF.
            if (op == Admin::FormatNvm || op == Admin::Sanitize || op == Admin::SecuritySend)
                effects |= 0x2 | 0x4 | 0x8; // LBCC, NCC, NIC
            PutLe(log, 4u * op, 4, effects);
        }
        if (options_.datasetManagement)
            PutLe(log, 1024 + 4u * Io::DatasetManagement, 4, 0x3);
        if (options_.writeZeroes)
            PutLe(log, 1024 + 4u * Io::WriteZeroes, 4, 0x3);
        return log;
    }
    case Log::SelfTest: {
        // A 4-byte header and 20 results of 28 bytes make 564.
        std::vector<uint8_t> log(564, 0);
        if (selfTest_.IsRunning()) {
            log[0] = selfTest_.RunningKind() == SelfTestEngine::Kind::Extended ? 0x2 : 0x1;
            // The fraction is dropped, so 100 appears only when the full time has passed and Tick
            // has yet to close the test.
            log[1] = static_cast<uint8_t>(selfTest_.Progress(now) * 100.0);
        }
        // The engine keeps 21 results, newest first, and this log has room for 20, so the oldest
        // may be left out.
        for (size_t i = 0; i < 20; ++i) {
            const auto entry = std::span(log).subspan(4 + 28 * i, 28);
            if (i >= selfTest_.Log().size()) {
                entry[0] = 0x0F; // unused entry
                continue;
            }
            const auto& e = selfTest_.Log()[i];
            // The upper nibble is the code the test was started with and the lower one its result:
            // a short test with a read failure gives 0x17.
            entry[0] = static_cast<uint8_t>((e.code & 0x0F) << 4 | SelfTestResultCode(e.result));
            PutLe(entry, 4, 8, e.powerOnHours);
            // Without a failing address the valid flags stay 0, which tells the host to ignore the
            // namespace, address and status fields.
            if (e.failingLba) {
                entry[2] = 0x01 | 0x02 | 0x04 | 0x08; // NSID, FLBA, SCT and SC valid
                entry[1] = 1;
                PutLe(entry, 12, 4, 1);
                PutLe(entry, 16, 8, *e.failingLba);
                entry[24] = 0x02; // media and data integrity errors
                entry[25] = 0x81; // unrecovered read error
            }
        }
        return log;
    }
    case Log::BootPartition: {
        std::vector<uint8_t> log(16, 0);
        log[0] = Log::BootPartition;
        PutLe(log, 4, 4, options_.bootPartitionUnits);
        return log;
    }
    case Log::SanitizeStatus: {
        std::vector<uint8_t> log(512, 0);
        // Reads 0xFFFF unless a sanitize is running, as the NVMe log defines for no operation in
        // progress.
        PutLe(log, 0, 2, sanitize_.Progress16(now));
        uint16_t status = 0;
        switch (sanitize_.GetState()) {
        case SanitizeOperation::State::Idle:
            // A power cycle turns Completed into Idle, so the flag lets this log go on reporting
            // the earlier sanitize.
            status = sanitizeEverRan_ ? 1 : 0;
            break;
        case SanitizeOperation::State::Running:
            status = 2;
            break;
        case SanitizeOperation::State::Completed:
            status = 1;
            break;
        case SanitizeOperation::State::Failed:
            status = 3;
            break;
        }
        if (status == 1)
            status |= 0x0100; // global data erased
        PutLe(log, 2, 2, status);
        PutLe(log, 4, 4, sanitizeCdw10_);
        const uint32_t estimate = static_cast<uint32_t>(spec_.sanitize.seconds);
        // 0xFFFFFFFF means that no time estimate is given, used here for methods the drive does
        // not support.
        PutLe(log, 8, 4, spec_.sanitize.overwrite ? estimate : 0xFFFFFFFF);
        PutLe(log, 12, 4, spec_.sanitize.block ? estimate : 0xFFFFFFFF);
        PutLe(log, 16, 4, spec_.sanitize.crypto ? estimate : 0xFFFFFFFF);
        return log;
    }
    default:
        break;
    }
    return std::nullopt;
}

NvmeReply NvmeDrive::GetLogPage(const NvmeCommand& c, std::span<uint8_t> data)
{
    const uint8_t id = c.Cdw(10) & 0xFF;
    // The length is a zero-based dword count split over two registers. CDW10 0x007F0002 asks for
    // 0x7F + 1 = 128 dwords, or 512 bytes, of page 0x02. Widening to 64 bits keeps the + 1 from
    // wrapping at the largest count.
    const uint64_t dwords = ((c.Cdw(10) >> 16) | (uint64_t { c.Cdw(11) & 0xFFFF } << 16)) + 1;
    const uint64_t offset = c.Cdw(12) | uint64_t { c.Cdw(13) } << 32;
    if (data.size() < dwords * 4)
        return NvmeReply { Transport::BadRequest, 0, 0, 0 };
    auto log = LogPage(id);
    if (!log)
        return Done(NvmeStatus::InvalidLogPage);
    // Has to come before subspan below, which requires an offset within the page. An offset equal
    // to the page size is accepted and yields zeroes.
    if (offset > log->size() || offset % 4 != 0)
        return Done(NvmeStatus::InvalidField);
    // The page was built for this command alone, so the flipped byte does not carry over to later
    // reads.
    if (faults_.WrongPageCode(id) && !log->empty())
        (*log)[0] ^= 0xFF;
    // The host buffer is cut to the requested length, and whatever lies beyond the end of the page
    // is zero-filled.
    return ReplyWithData(data.first(dwords * 4), std::span(*log).subspan(offset));
}

// Values that fit in 32 bits come back in completion dword 0 with no data transfer; the host
// memory buffer attributes are the one case that fills the data buffer.
NvmeReply NvmeDrive::GetFeatures(const NvmeCommand& c, std::span<uint8_t> data)
{
    const uint8_t fid = c.Cdw(10) & 0xFF;
    switch (fid) {
    case 0x04: { // temperature threshold
        return Done(NvmeStatus::Success, options_.warningTempK);
    }
    case 0x06:
        return Done(NvmeStatus::Success, options_.volatileWriteCache ? 1 : 0);
    case 0x07:
        return Done(NvmeStatus::Success, 0x003F003F); // 64 queues each way
    case 0x0D: {                                      // host memory buffer: disabled, nothing allocated
        // No preferred size means the drive does not offer a host memory buffer, so the feature
        // itself is refused.
        if (options_.hostMemoryPreferredPages == 0)
            return Done(NvmeStatus::InvalidField);
        std::vector<uint8_t> attributes(4096, 0);
        return ReplyWithData(data, attributes, 0);
    }
    case 0x84: { // namespace write protection config
        const NvmeNamespaceSpec* ns = FindNamespace(c.Nsid());
        if (!ns || !ns->attached)
            return Done(NvmeStatus::InvalidNamespace);
        // Checked after the namespace, so a bad id is reported as such even on a drive without
        // write protection.
        if (options_.writeProtectCapabilities == 0)
            return Done(NvmeStatus::InvalidField);
        return Done(NvmeStatus::Success, ns->writeProtect);
    }
    default:
        break;
    }
    return Done(NvmeStatus::InvalidField);
}

NvmeReply NvmeDrive::SelfTest(const NvmeCommand& c)
{
    if (!spec_.selfTests.supported)
        return Done(NvmeStatus::InvalidOpcode);
    const uint8_t code = c.Cdw(10) & 0x0F;
    const double now = Now();
    switch (code) {
    case 0x1:
    case 0x2:
        if (selfTest_.IsRunning())
            return Done(NvmeStatus::SelfTestInProgress);
        // The code is kept with the result and reappears in the upper nibble of the log entry.
        // Durations are specified in minutes and the timer counts seconds.
        selfTest_.Start(code == 1 ? SelfTestEngine::Kind::Short : SelfTestEngine::Kind::Extended, code, now,
                        (code == 1 ? spec_.selfTests.shortMinutes : spec_.selfTests.extendedMinutes) * 60.0);
        return Done(NvmeStatus::Success);
    case 0xF:
        // Stop does nothing when no test is running, so an abort succeeds either way and adds a
        // log entry only for a real test.
        selfTest_.Stop(SelfTestEngine::Result::AbortedByHost, now, PowerOnHours());
        return Done(NvmeStatus::Success);
    default:
        break;
    }
    return Done(NvmeStatus::InvalidField);
}

// Checks the whole request before format_ is set, so a refused command leaves nothing changed.
// From then on Formatting blocks access to the targets, and Tick performs the erase when the time
// is up.
NvmeReply NvmeDrive::FormatNvm(const NvmeCommand& c)
{
    const uint32_t cdw10 = c.Cdw(10);
    // Collects the format index from bits 3:0 and 13:12: CDW10 0x1002 gives 2 + 16 = 18, the same
    // split IdentifyNamespace reports.
    const uint8_t index = static_cast<uint8_t>((cdw10 & 0x0F) | ((cdw10 >> 12) & 0x03) << 4);
    const uint8_t ses = (cdw10 >> 9) & 0x07;
    const uint8_t pi = (cdw10 >> 5) & 0x07;
    if (format_ || sanitize_.IsRunning())
        return Done(format_ ? NvmeStatus::FormatInProgress : NvmeStatus::SanitizeInProgress);
    // 0 requests no secure erase, 1 a user data erase and 2 a cryptographic erase; higher values
    // are reserved.
    if (ses > 2)
        return Done(NvmeStatus::InvalidField);
    // Bit 2 of FNA advertises cryptographic erase, so a drive without it refuses the request.
    if (ses == 2 && (options_.fna & 0x04) == 0)
        return Done(NvmeStatus::InvalidFormat);
    std::vector<uint32_t> targets;
    // FNA bit 0 widens each format to all namespaces, and bit 1 does so for secure erases. With
    // FNA 0x02, a command for namespace 1 stays there at SES 0 but reaches all attached namespaces
    // at SES 1.
    const bool all
        = c.Nsid() == kAllNamespaces || (options_.fna & 0x01) != 0 || (ses != 0 && (options_.fna & 0x02) != 0);
    if (all) {
        for (const auto& ns : options_.namespaces)
            if (ns.attached)
                targets.push_back(ns.id);
    } else {
        const NvmeNamespaceSpec* ns = FindNamespace(c.Nsid());
        if (!ns || !ns->attached)
            return Done(NvmeStatus::InvalidNamespace);
        targets.push_back(ns->id);
    }
    // One unsuitable target refuses the whole command, before any namespace is affected.
    for (uint32_t id : targets) {
        const NvmeNamespaceSpec* ns = FindNamespace(id);
        // Protection information is not offered, so a nonzero setting is refused like an index
        // outside the format table.
        if (index >= ns->lbaFormats.size() || pi != 0)
            return Done(NvmeStatus::InvalidFormat);
        // The medium's sector size is fixed; a format to another data size is not offered.
        if (id == 1 && (uint32_t { 1 } << ns->lbaFormats[index].dataSizeShift) != LogicalSectorSize())
            return Done(NvmeStatus::InvalidFormat);
        if (ns->writeProtect != 0)
            return Done(NvmeStatus::NamespaceWriteProtected);
        if (id == 1 && protocolHandler_ && protocolHandler_->BlocksAccess(0, medium_->LogicalSectors(), true))
            return Done(NvmeStatus::AccessDenied);
    }
    format_ = Format { TimedOperation(Now(), options_.formatSeconds), targets, ses, index };
    qCInfo(lcEmuNvme) << "drive" << spec_.number << "format started, SES" << ses << "namespaces" << targets.size();
    return Done(NvmeStatus::Success);
}

// Validates the action and hands it to sanitize_; the medium changes later, in Tick. After a
// failed sanitize a new one may be started, which replaces the failed state.
NvmeReply NvmeDrive::Sanitize(const NvmeCommand& c)
{
    const uint32_t cdw10 = c.Cdw(10);
    const uint8_t action = cdw10 & 0x07;
    const bool allowUnrestrictedExit = (cdw10 & 0x08) != 0;
    if (sanitize_.IsRunning())
        return Done(NvmeStatus::SanitizeInProgress);
    if (format_ || selfTest_.IsRunning())
        return Done(NvmeStatus::CommandSequenceError);
    // Leaving the failed state works only if the failed command had set the unrestricted exit bit;
    // otherwise the host has to run another sanitize.
    if (action == Sanact::ExitFailureMode) {
        if (sanitize_.GetState() != SanitizeOperation::State::Failed)
            return Done(NvmeStatus::Success); // nothing to leave
        return Done(sanitize_.ClearFailure() ? NvmeStatus::Success : NvmeStatus::SanitizeFailed);
    }
    // Left unset on purpose until the switch: each action that reaches Start assigns it, and the
    // others return.
    SanitizeOperation::Method method;
    SanitizeOperation::Overwrite overwrite;
    switch (action) {
    case Sanact::BlockErase:
        if (!spec_.sanitize.block)
            return Done(NvmeStatus::InvalidField);
        method = SanitizeOperation::Method::BlockErase;
        break;
    case Sanact::CryptoErase:
        if (!spec_.sanitize.crypto)
            return Done(NvmeStatus::InvalidField);
        method = SanitizeOperation::Method::CryptoScramble;
        break;
    case Sanact::Overwrite: {
        if (!spec_.sanitize.overwrite)
            return Done(NvmeStatus::InvalidField);
        method = SanitizeOperation::Method::Overwrite;
        const uint8_t passes = (cdw10 >> 4) & 0x0F;
        overwrite.passes = passes == 0 ? 16 : passes; // OWPASS 0 means sixteen
        overwrite.invertBetweenPasses = (cdw10 & 0x100) != 0;
        overwrite.pattern = c.Cdw(11);
        break;
    }
    default:
        return Done(NvmeStatus::InvalidField);
    }
    // Sanitize covers the entire medium, so the handler is asked about its full range as a write.
    if (protocolHandler_ && protocolHandler_->BlocksAccess(0, medium_->LogicalSectors(), true))
        return Done(NvmeStatus::AccessDenied);
    // Stored after the last check, so the sanitize log keeps describing the previous command when
    // this one is refused.
    sanitizeCdw10_ = cdw10;
    sanitizeEverRan_ = true;
    sanitize_.Start(method, Now(), spec_.sanitize.seconds, allowUnrestrictedExit, overwrite);
    qCInfo(lcEmuNvme) << "drive" << spec_.number << "sanitize started, action" << action;
    return Done(NvmeStatus::Success);
}

NvmeReply NvmeDrive::Security(const NvmeCommand& c, std::span<uint8_t> data, bool send)
{
    if (!spec_.tcg)
        return Done(NvmeStatus::InvalidOpcode);
    // The protocol is in bits 31:24 and its specific field in bits 23:8: CDW10 0x01000100 means
    // protocol 0x01 with specific value 0x0001.
    const uint8_t protocol = static_cast<uint8_t>(c.Cdw(10) >> 24);
    const uint16_t specific = static_cast<uint16_t>(c.Cdw(10) >> 8);
    // Limited to the buffer actually supplied, which the calls to data.first below depend on.
    const size_t length = std::min<size_t>(c.Cdw(11), data.size());
    // Reuse the SCSI path so both reach the same handler the same way.
    std::vector<uint8_t> cdb(12, 0);
    cdb[0] = send ? 0xB5 : 0xA2;
    cdb[1] = protocol;
    ScsiBytes::Put(cdb, 2, 2, specific);
    ScsiBytes::Put(cdb, 6, 4, length);
    ScsiReply reply;
    if (send) {
        // A TCG revert or erase is a firmware erasure of its own.
        EraseByFirmware("tcg", [&] {
            // The outcome travels through the captured reply, and the checks after the branch read
            // it from there.
            reply = ScsiSecurityProtocol::Out(cdb, data.first(length), protocolHandler_.get(), false);
            return true;
        });
    } else {
        reply = ScsiSecurityProtocol::In(cdb, data.first(length), protocolHandler_.get(), false);
    }
    if (reply.transport != Transport::Delivered)
        return NvmeReply { reply.transport, 0, 0, 0 };
    // Sense details have no counterpart in this path, so any SCSI status other than Good becomes
    // InvalidField.
    if (reply.status != ScsiStatus::Good)
        return Done(NvmeStatus::InvalidField);
    return Done(NvmeStatus::Success, 0, reply.transferred);
}

// Gate shared by the two I/O commands, both treated as writes. An empty result admits the access;
// otherwise the first matching reason is the status returned.
std::optional<uint16_t> NvmeDrive::IoBlocked(uint32_t nsid, uint64_t lba, uint64_t count)
{
    const NvmeNamespaceSpec* ns = FindNamespace(nsid);
    if (!ns || !ns->attached)
        return NvmeStatus::InvalidNamespace;
    if (sanitize_.IsRunning())
        return NvmeStatus::SanitizeInProgress;
    if (sanitize_.GetState() == SanitizeOperation::State::Failed)
        return NvmeStatus::SanitizeFailed;
    if (Formatting(nsid))
        return NvmeStatus::FormatInProgress;
    const uint64_t blocks = NamespaceBlocks(*ns);
    // Written as a subtraction because lba + count could wrap around. With 1000 blocks, 10 blocks
    // at 990 pass and 11 do not.
    if (lba > blocks || count > blocks - lba)
        return NvmeStatus::LbaOutOfRange;
    if (ns->writeProtect != 0)
        return NvmeStatus::NamespaceWriteProtected;
    if (nsid == 1 && protocolHandler_ && protocolHandler_->BlocksAccess(lba, count, true))
        return NvmeStatus::AccessDenied;
    return std::nullopt;
}

NvmeReply NvmeDrive::DatasetManagement(const NvmeCommand& c, std::span<uint8_t> data)
{
    // The range count is zero-based, so a value of 0 means one range of 16 bytes.
    const size_t ranges = (c.Cdw(10) & 0xFF) + 1;
    const bool deallocate = (c.Cdw(11) & 0x04) != 0;
    if (data.size() < ranges * 16)
        return NvmeReply { Transport::BadRequest, 0, 0, 0 };
    // Ranges are checked and applied one after another, so a refusal at a later range leaves the
    // earlier ones already zeroed.
    for (size_t i = 0; i < ranges; ++i) {
        const auto r = std::span<const uint8_t>(data).subspan(16 * i, 16);
        // A range starts with 4 bytes of context attributes, which are not used, followed by the
        // length and the starting block.
        const uint64_t length = GetLe(r, 4, 4);
        const uint64_t slba = GetLe(r, 8, 8);
        if (const auto blocked = IoBlocked(c.Nsid(), slba, length))
            return Done(*blocked);
        // Without the deallocate bit a range is still checked but nothing is written. The same
        // holds for an empty range and for other namespaces, which have no data here.
        if (deallocate && c.Nsid() == 1 && length > 0
            && !medium_->FillZero(slba * LogicalSectorSize(), length * LogicalSectorSize()))
            return Done(NvmeStatus::InternalError);
    }
    return Done(NvmeStatus::Success, 0, ranges * 16);
}

NvmeReply NvmeDrive::WriteZeroes(const NvmeCommand& c)
{
    const uint64_t slba = c.Cdw(10) | uint64_t { c.Cdw(11) } << 32;
    // The zero-based 16-bit count covers 1 to 65536 blocks: 0 means one and 0xFFFF means 65536.
    const uint64_t count = (c.Cdw(12) & 0xFFFF) + 1;
    if (const auto blocked = IoBlocked(c.Nsid(), slba, count))
        return Done(*blocked);
    // For other namespaces the command succeeds once the checks pass, with no data to clear.
    if (c.Nsid() == 1 && !medium_->FillZero(slba * LogicalSectorSize(), count * LogicalSectorSize()))
        return Done(NvmeStatus::InternalError);
    return Done(NvmeStatus::Success);
}

ScsiReply NvmeDrive::DoExecuteScsi(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection)
{
    using namespace ScsiSense;
    // What the NVMe driver's SCSI translation passes on for the disk handle.
    switch (cdb[0]) {
    case 0xA2:
        // Without TCG support the command falls through to the invalid opcode answer, matching the
        // refusal in Security.
        if (spec_.tcg)
            return ScsiSecurityProtocol::In(cdb, data, protocolHandler_.get(), false);
        break;
    case 0xB5:
        if (spec_.tcg)
            return ScsiSecurityProtocol::Out(cdb, data, protocolHandler_.get(), false);
        break;
    case 0x00:
        // TEST UNIT READY follows MediaAccess, so the SCSI view agrees with block access.
        // Additional sense 04h/1Bh reports a sanitize in progress and 04h/04h a format in
        // progress.
        if (MediaAccess(false) == IoStatus::NotReady)
            return CheckCondition(Key::NotReady, 0x04, sanitize_.IsRunning() ? 0x1B : 0x04, false);
        return ScsiReply {};
    default:
        break;
    }
    return CheckCondition(Key::IllegalRequest, 0x20, 0x00, false);
}

} // namespace emu
