/*
 * Models a SCSI disk whose long operations run on simulated time. DoExecuteScsi delivers a pending
 * unit attention, then Dispatch checks the CDB length and routes to a handler, which decodes
 * fields, tests the drive's state and answers with data or sense. Format, sanitize, background
 * self-tests and depopulation are started by handlers and finished by Tick, which also changes the
 * medium. NotReadySense ranks these states for the other methods, and DoAccessibleSectors gives
 * the capacity that is reported and enforced.
 */
#include "emulator/scsi/ScsiDrive.h"

#include "emulator/scsi/PutPadded.h"
#include "emulator/scsi/ScsiBytes.h"
#include "emulator/scsi/ScsiLogPages.h"
#include "emulator/scsi/ScsiOp.h"
#include "emulator/scsi/ScsiSecurityProtocol.h"
#include "emulator/scsi/ScsiSense.h"
#include "emulator/scsi/ScsiServiceAction.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>

Q_LOGGING_CATEGORY(lcEmuScsi, "emu.scsi")

namespace emu {

namespace {

// SANITIZE service actions (SBC-4 5.30).
namespace SanitizeSa {
// Matched against the low five bits of CDB byte 1, and also used as the service actions in the
// opcode table.
constexpr uint8_t Overwrite = 0x01;
constexpr uint8_t BlockErase = 0x02;
constexpr uint8_t CryptoErase = 0x03;
constexpr uint8_t ExitFailureMode = 0x1F;
} // namespace SanitizeSa

// One command as REPORT SUPPORTED OPERATION CODES describes it. An opcode with several service
// actions has one entry for each of them.
struct OpcodeEntry {
    uint8_t op;
    // Meaningful only when hasSa is set; otherwise 0.
    uint16_t sa;
    bool hasSa;
    // Also sizes the usage map that ReportOpcodes builds for a single command.
    uint8_t cdbLength;
};

// What REPORT SUPPORTED OPERATION CODES lists: every command this model answers.
constexpr OpcodeEntry kOpcodes[] = {
    { ScsiOp::TestUnitReady, 0, false, 6 },
    { ScsiOp::RequestSense, 0, false, 6 },
    { ScsiOp::FormatUnit, 0, false, 6 },
    { ScsiOp::Read6, 0, false, 6 },
    { ScsiOp::Write6, 0, false, 6 },
    { ScsiOp::Inquiry, 0, false, 6 },
    { ScsiOp::ModeSelect6, 0, false, 6 },
    { ScsiOp::ModeSense6, 0, false, 6 },
    { ScsiOp::SendDiagnostic, 0, false, 6 },
    { ScsiOp::ReadCapacity10, 0, false, 10 },
    { ScsiOp::Read10, 0, false, 10 },
    { ScsiOp::Write10, 0, false, 10 },
    { ScsiOp::SynchronizeCache10, 0, false, 10 },
    { ScsiOp::WriteSame10, 0, false, 10 },
    { ScsiOp::Unmap, 0, false, 10 },
    { ScsiOp::Sanitize, SanitizeSa::Overwrite, true, 10 },
    { ScsiOp::Sanitize, SanitizeSa::BlockErase, true, 10 },
    { ScsiOp::Sanitize, SanitizeSa::CryptoErase, true, 10 },
    { ScsiOp::Sanitize, SanitizeSa::ExitFailureMode, true, 10 },
    { ScsiOp::LogSense, 0, false, 10 },
    { ScsiOp::ModeSelect10, 0, false, 10 },
    { ScsiOp::ModeSense10, 0, false, 10 },
    { ScsiOp::Read16, 0, false, 16 },
    { ScsiOp::Write16, 0, false, 16 },
    { ScsiOp::SynchronizeCache16, 0, false, 16 },
    { ScsiOp::WriteSame16, 0, false, 16 },
    { ScsiOp::ServiceActionIn16, ScsiServiceAction::ReadCapacity16, true, 16 },
    { ScsiOp::ServiceActionIn16, ScsiServiceAction::GetPhysicalElementStatus, true, 16 },
    { ScsiOp::ServiceActionIn16, ScsiServiceAction::RemoveElementAndTruncate, true, 16 },
    { ScsiOp::ServiceActionIn16, ScsiServiceAction::RestoreElementsAndRebuild, true, 16 },
    { ScsiOp::ReportLuns, 0, false, 12 },
    { ScsiOp::SecurityProtocolIn, 0, false, 12 },
    { ScsiOp::MaintenanceIn, ScsiServiceAction::ReportSupportedOpcodes, true, 12 },
    { ScsiOp::Read12, 0, false, 12 },
    { ScsiOp::Write12, 0, false, 12 },
    { ScsiOp::SecurityProtocolOut, 0, false, 12 },
};

// Whether REPORT SUPPORTED OPERATION CODES names the entry on this drive: SANITIZE only with
// the service actions the drive accepts, the security protocols only on a TCG drive.
bool Listed(const OpcodeEntry& entry, const DriveSpec& spec)
{
    if (entry.op == ScsiOp::SecurityProtocolIn || entry.op == ScsiOp::SecurityProtocolOut)
        return spec.tcg;
    // READ CAPACITY(16) shares its opcode with the depopulation actions but is listed on each
    // drive; the others need storage elements.
    if (entry.op == ScsiOp::ServiceActionIn16 && entry.sa != ScsiServiceAction::ReadCapacity16)
        return spec.depopulationElements != 0;
    if (entry.op != ScsiOp::Sanitize)
        return true;
    switch (entry.sa) {
    case SanitizeSa::Overwrite:
        return spec.sanitize.overwrite;
    case SanitizeSa::BlockErase:
        return spec.sanitize.block;
    case SanitizeSa::CryptoErase:
        return spec.sanitize.crypto;
    default:
        // Left for the exit from failure mode, which makes sense as soon as one erase method
        // exists.
        return spec.sanitize.Any();
    }
}

// Key, ASC and ASCQ all zero: what REQUEST SENSE returns when there is nothing to report.
constexpr ScsiDrive::Sense kNoSense {};
// The three in-progress senses share ASC 04h, not ready; the ASCQ tells the host which operation
// it is waiting for.
constexpr ScsiDrive::Sense kFormatInProgress { ScsiSense::Key::NotReady, 0x04, 0x04 };
constexpr ScsiDrive::Sense kSanitizeInProgress { ScsiSense::Key::NotReady, 0x04, 0x1B };
constexpr ScsiDrive::Sense kDepopulationInProgress { ScsiSense::Key::NotReady, 0x04, 0x24 };
// The keys of the two failures differ, and ReadCapacity depends on it: it refuses on NOT READY, so
// a failed format hides the capacity while a failed sanitize does not.
constexpr ScsiDrive::Sense kFormatFailed { ScsiSense::Key::NotReady, 0x31, 0x01 };
constexpr ScsiDrive::Sense kSanitizeFailed { ScsiSense::Key::MediumError, 0x31, 0x03 };
// Queued by both a power cycle and a hard reset, and cleared once it has been reported.
constexpr ScsiDrive::Sense kPowerOnReset { ScsiSense::Key::UnitAttention, 0x29, 0x00 };
// Write protection covers the whole drive and writes only; kAccessDenied is for ranges that the
// security protocol handler blocks.
constexpr ScsiDrive::Sense kWriteProtected { ScsiSense::Key::DataProtect, 0x27, 0x00 };
constexpr ScsiDrive::Sense kAccessDenied { ScsiSense::Key::DataProtect, 0x20, 0x02 };
constexpr ScsiDrive::Sense kLbaOutOfRange { ScsiSense::Key::IllegalRequest, 0x21, 0x00 };
constexpr ScsiDrive::Sense kParameterListLength { ScsiSense::Key::IllegalRequest, 0x1A, 0x00 };

// One log parameter (SPC-4 7.3.2.2): code, control byte (binary, list), value big-endian.
void PutParameter(std::vector<uint8_t>& page, uint16_t code, std::span<const uint8_t> value, uint8_t control = 0x03)
{
    page.push_back(static_cast<uint8_t>(code >> 8));
    page.push_back(static_cast<uint8_t>(code));
    page.push_back(control);
    // One byte, so a value can have at most 255 bytes. An 8-byte value makes a 12-byte parameter.
    page.push_back(static_cast<uint8_t>(value.size()));
    page.insert(page.end(), value.begin(), value.end());
}

// Stores a number big-endian in a fixed width, with a control byte that differs from
// PutParameter's default: 300 in width 4 becomes 00 00 01 2C.
void PutNumber(std::vector<uint8_t>& page, uint16_t code, uint64_t value, size_t width)
{
    std::vector<uint8_t> bytes(width, 0);
    ScsiBytes::Put(bytes, 0, width, value);
    PutParameter(page, code, bytes, 0x02);
}

// The saved capacity sits beside the medium's image, so it stays with that image across runs.
QString CapacityPath(const Medium& medium)
{
    return medium.ImagePath() + QStringLiteral(".scsi-capacity");
}

} // namespace

// The order of the capacity steps matters: the spec or the full medium gives the default, a saved
// file may replace it, and only then does the current count copy the result. Copying earlier would
// start the drive with a stale capacity.
ScsiDrive::ScsiDrive(DriveSpec spec, std::shared_ptr<Medium> medium, std::shared_ptr<SimClock> clock)
    : EmulatedDrive(std::move(spec), std::move(medium), std::move(clock))
    , options_(ScsiOptions::FromSpec(spec_))
{
    elements_ = StorageElements(spec_.depopulationElements, medium_->LogicalSectors());
    // Zero point for the hours that PowerOnHours adds to the spec's figure.
    bornAt_ = Now();
    savedBlocks_ = spec_.accessibleSectors.value_or(medium_->LogicalSectors());
    LoadSavedCapacity();
    currentBlocks_ = savedBlocks_;
}

// Reads a decimal block count. A missing file, text that is not a number, zero, or more blocks
// than the medium holds leaves the default standing: "2000" on a 1000-sector medium is ignored.
void ScsiDrive::LoadSavedCapacity()
{
    QFile file(CapacityPath(*medium_));
    if (!file.open(QIODevice::ReadOnly))
        return;
    bool ok = false;
    const uint64_t blocks = file.readAll().trimmed().toULongLong(&ok);
    if (ok && blocks > 0 && blocks <= medium_->LogicalSectors())
        savedBlocks_ = blocks;
}

void ScsiDrive::SaveCapacity() const
{
    // QSaveFile replaces the old file only on commit, so an interrupted write does not leave half
    // a number behind.
    QSaveFile file(CapacityPath(*medium_));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QByteArray::number(static_cast<qulonglong>(savedBlocks_)));
    if (!file.commit())
        qCWarning(lcEmuScsi) << "drive" << spec_.number << "could not save its capacity";
}

// Uses the format of the drive's D_SENSE setting, so handlers need not choose between fixed and
// descriptor sense.
ScsiReply ScsiDrive::Check(uint8_t key, uint8_t asc, uint8_t ascq) const
{
    return ScsiSense::CheckCondition(key, asc, ascq, options_.descriptorSense);
}

// ASC 24h blames the CDB; InvalidParameter's 26h blames the parameter list sent with it. Hosts
// tell the two apart, so pick by where the bad field was.
ScsiReply ScsiDrive::InvalidField() const
{
    return Check(ScsiSense::Key::IllegalRequest, 0x24, 0x00);
}

ScsiReply ScsiDrive::InvalidParameter() const
{
    return Check(ScsiSense::Key::IllegalRequest, 0x26, 0x00);
}

// Cuts the reply to the smallest of buffer, reply and allocation length: a 96-byte reply with
// allocation 36 and a 64-byte buffer moves 36. Truncation is not an error in SCSI, so the status
// stays GOOD.
ScsiReply ScsiDrive::Data(std::span<uint8_t> data, std::span<const uint8_t> reply, size_t allocation) const
{
    const size_t n = std::min({ data.size(), reply.size(), allocation });
    std::copy_n(reply.begin(), n, data.begin());
    ScsiReply out;
    out.transferred = n;
    return out;
}

uint32_t ScsiDrive::PowerOnHours() const
{
    // Whole simulated hours only: 5400 seconds add 1.
    return spec_.smart.powerOnHours + static_cast<uint32_t>((Now() - bornAt_) / 3600.0);
}

// Advances the running operations to the given time and applies their effects. Each block first
// asks for an injected removal, and if that strikes, the tick ends there and the later blocks are
// not reached.
void ScsiDrive::Tick(double now)
{
    if (sanitize_.IsRunning()) {
        if (CheckRemovalFault("sanitize", sanitize_.Progress(now)))
            return;
        // An injected failure waits until the timer has run out, so the host sees normal progress
        // up to the end. The erase step is then skipped.
        if (sanitize_.Timer().IsDone(now) && faults_.OperationFails("sanitize")) {
            sanitize_.Fail();
        } else {
            // EraseByFirmware encloses the change to the medium, as it does for format and the TCG
            // commands.
            EraseByFirmware("sanitize", [&] {
                // True only on the tick that completes an overwrite; the other methods need no
                // second fill.
                if (sanitize_.Update(now, *medium_) && sanitize_.GetState() == SanitizeOperation::State::Completed
                    && sanitize_.GetMethod() == SanitizeOperation::Method::Overwrite) {
                    // The core wrote a four-byte pattern; lay down the host's own pattern of any length.
                    std::vector<uint8_t> last = sanitizePattern_;
                    // With inversion, every second pass is complemented, so an even pass count
                    // ends inverted: 0x55 over 2 passes leaves 0xAA, over 3 passes 0x55.
                    if (sanitizeInvert_ && sanitizePasses_ % 2 == 0)
                        for (auto& b : last)
                            b = static_cast<uint8_t>(~b);
                    // A fill that fails here turns the completed sanitize into a failed one.
                    if (!medium_->FillPattern(0, medium_->SizeBytes(), last))
                        sanitize_.Fail();
                }
                return true;
            });
        }
    }
    if (format_.IsActive()) {
        if (CheckRemovalFault("format", format_.Progress(now)))
            return;
        if (format_.IsDone(now)) {
            // Stopped before the outcome is set, so the drive no longer reports a format in
            // progress, whichever way it ended.
            format_.Stop();
            // The injected failure is tested first and short-circuits the erase, leaving the data
            // as it was. Otherwise the result of the zero fill decides.
            formatFailed_ = faults_.OperationFails("format") || !EraseByFirmware("format", [&] {
                                return medium_->FillZero(0, medium_->SizeBytes());
                            });
            qCInfo(lcEmuScsi) << "drive" << spec_.number << "format" << (formatFailed_ ? "failed" : "done");
        }
    }
    if (selfTest_.IsRunning()) {
        if (CheckRemovalFault("self-test", selfTest_.Progress(now)))
            return;
        // An injected failure is logged when the test would have ended. In the other case Update
        // gets the failing read, if there is one anywhere on the medium, and settles the result
        // itself.
        if (selfTest_.Progress(now) >= 1.0 && faults_.OperationFails("self-test"))
            selfTest_.Stop(SelfTestEngine::Result::UnknownFailure, now, PowerOnHours());
        else
            selfTest_.Update(now, PowerOnHours(), faults_.FailingRead(0, medium_->LogicalSectors()));
    }
    if (elements_.IsBusy()) {
        if (CheckRemovalFault("depopulation", elements_.Progress(now)))
            return;
        // When the element work finishes, the capacity may only shrink here; RestoreElements is
        // what raises it again.
        if (elements_.Update(now))
            currentBlocks_ = std::min(currentBlocks_, elements_.RemainingSectors());
    }
}

// The smaller of the count set by MODE SELECT and what the remaining elements can hold: a current
// count of 900 with 750 sectors left gives 750. Range checks and capacity replies both use it.
uint64_t ScsiDrive::DoAccessibleSectors() const
{
    const uint64_t limit = elements_.Supported() ? elements_.RemainingSectors() : medium_->LogicalSectors();
    return std::min(currentBlocks_, limit);
}

// The order is a priority: the first matching state is the one reported. A running self-test is
// absent, because the drive still serves commands meanwhile. An empty result means ready.
std::optional<ScsiDrive::Sense> ScsiDrive::NotReadySense() const
{
    if (sanitize_.IsRunning())
        return kSanitizeInProgress;
    if (sanitize_.GetState() == SanitizeOperation::State::Failed)
        return kSanitizeFailed;
    if (format_.IsActive())
        return kFormatInProgress;
    if (formatFailed_)
        return kFormatFailed;
    if (elements_.IsBusy())
        return kDepopulationInProgress;
    return std::nullopt;
}

// Readiness is tested before write protection, so a write during a sanitize answers not ready
// rather than protected.
IoStatus ScsiDrive::MediaAccess(bool write) const
{
    if (NotReadySense())
        return IoStatus::NotReady;
    if (write && options_.writeProtected)
        return IoStatus::AccessDenied;
    return IoStatus::Ok;
}

// Wider than NotReadySense: a self-test counts as busy although media access goes on, while failed
// states do not count as nothing is running.
bool ScsiDrive::DoIsBusy() const
{
    return sanitize_.IsRunning() || format_.IsActive() || selfTest_.IsRunning() || elements_.IsBusy();
}

// A running self-test is logged as interrupted, and a capacity set without saving falls back to
// the saved one. The sanitize object decides for itself what survives.
void ScsiDrive::OnPowerCycle()
{
    sanitize_.OnPowerCycle();
    if (selfTest_.IsRunning())
        selfTest_.Stop(SelfTestEngine::Result::Interrupted, Now(), PowerOnHours());
    currentBlocks_ = savedBlocks_;
    unitAttention_ = kPowerOnReset;
}

// Weaker than a power cycle: running operations and the current capacity are kept, and the host
// only gets the attention.
void ScsiDrive::OnHardReset()
{
    unitAttention_ = kPowerOnReset;
}

bool ScsiDrive::BlocksRange(uint64_t lba, uint64_t count, bool write) const
{
    // Without a protocol handler nothing is locked.
    return protocolHandler_ && protocolHandler_->BlocksAccess(lba, count, write);
}

ScsiReply ScsiDrive::DoExecuteScsi(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection direction)
{
    // A pending unit attention answers the first command that is neither INQUIRY,
    // REPORT LUNS nor REQUEST SENSE (SAM-5 5.14), then clears.
    if (unitAttention_ && cdb[0] != ScsiOp::Inquiry && cdb[0] != ScsiOp::ReportLuns && cdb[0] != ScsiOp::RequestSense) {
        // Copied first, since reset destroys the stored value. The command that receives the
        // attention is not carried out; the host has to send it again.
        const Sense attention = *unitAttention_;
        unitAttention_.reset();
        return Check(attention);
    }
    return Dispatch(cdb, data, direction);
}

// The length checks here are what lets the handlers index the CDB without checking again. A CDB
// too short for its opcode gets invalid field, an opcode the drive does not offer gets 20h/00h.
ScsiReply ScsiDrive::Dispatch(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection)
{
    const size_t length = cdb.size();
    auto needs = [length](size_t n) {
        return length >= n;
    };
    switch (cdb[0]) {
    case ScsiOp::TestUnitReady:
        return TestUnitReady();
    case ScsiOp::RequestSense:
        return needs(6) ? RequestSense(cdb, data) : InvalidField();
    case ScsiOp::Inquiry:
        return needs(6) ? Inquiry(cdb, data) : InvalidField();
    case ScsiOp::ReportLuns:
        return needs(12) ? ReportLuns(cdb, data) : InvalidField();
    case ScsiOp::ReadCapacity10:
        return needs(10) ? ReadCapacity(cdb, data, false) : InvalidField();
    case ScsiOp::Read6:
    case ScsiOp::Read10:
    case ScsiOp::Read12:
    case ScsiOp::Read16:
        // No length check here, because four CDB sizes meet in one handler; ReadWrite checks for
        // each form itself.
        return ReadWrite(cdb, data, false);
    case ScsiOp::Write6:
    case ScsiOp::Write10:
    case ScsiOp::Write12:
    case ScsiOp::Write16:
        return ReadWrite(cdb, data, true);
    case ScsiOp::WriteSame10:
        return needs(10) ? WriteSame(cdb, data) : InvalidField();
    case ScsiOp::WriteSame16:
        return needs(16) ? WriteSame(cdb, data) : InvalidField();
    case ScsiOp::Unmap:
        return needs(10) ? Unmap(cdb, data) : InvalidField();
    case ScsiOp::SynchronizeCache10:
    case ScsiOp::SynchronizeCache16:
        // Succeeds at once and does so even while the drive is not ready.
        return ScsiReply {};
    case ScsiOp::ModeSense6:
        return needs(6) ? ModeSense(cdb, data) : InvalidField();
    case ScsiOp::ModeSense10:
        return needs(10) ? ModeSense(cdb, data) : InvalidField();
    case ScsiOp::ModeSelect6:
        return needs(6) ? ModeSelect(cdb, data) : InvalidField();
    case ScsiOp::ModeSelect10:
        return needs(10) ? ModeSelect(cdb, data) : InvalidField();
    case ScsiOp::LogSense:
        return needs(10) ? LogSense(cdb, data) : InvalidField();
    case ScsiOp::FormatUnit:
        return needs(6) ? FormatUnit(cdb, data) : InvalidField();
    case ScsiOp::Sanitize:
        if (!spec_.sanitize.Any())
            break; // a drive without sanitize does not know the command
        return needs(10) ? Sanitize(cdb, data) : InvalidField();
    case ScsiOp::SendDiagnostic:
        return needs(6) ? SendDiagnostic(cdb) : InvalidField();
    case ScsiOp::SecurityProtocolIn:
        // Without TCG both security opcodes leave the switch as unknown commands, which agrees
        // with Listed hiding them.
        if (!spec_.tcg)
            break;
        return ScsiSecurityProtocol::In(cdb, data, protocolHandler_.get(), options_.descriptorSense);
    case ScsiOp::SecurityProtocolOut: {
        if (!spec_.tcg)
            break;
        // A TCG revert or erase is a firmware erasure of its own.
        ScsiReply reply;
        // The reply is captured by reference, because the callback's return value is a bool; it is
        // true even when the command itself was refused.
        EraseByFirmware("tcg", [&] {
            reply = ScsiSecurityProtocol::Out(cdb, data, protocolHandler_.get(), options_.descriptorSense);
            return true;
        });
        return reply;
    }
    case ScsiOp::MaintenanceIn:
        // With the option off, the drive behaves as if it did not know the command.
        if (needs(12) && (cdb[1] & 0x1F) == ScsiServiceAction::ReportSupportedOpcodes && options_.reportOpcodes)
            return ReportOpcodes(cdb, data);
        break;
    case ScsiOp::ServiceActionIn16:
        if (!needs(16))
            return InvalidField();
        // The opcode itself is known, so an action that is unknown or needs missing storage
        // elements ends in invalid field, not in invalid opcode.
        switch (cdb[1] & 0x1F) {
        case ScsiServiceAction::ReadCapacity16:
            return ReadCapacity(cdb, data, true);
        case ScsiServiceAction::GetPhysicalElementStatus:
            if (elements_.Supported())
                return ElementStatus(cdb, data);
            break;
        case ScsiServiceAction::RemoveElementAndTruncate:
            if (elements_.Supported())
                return RemoveElement(cdb);
            break;
        case ScsiServiceAction::RestoreElementsAndRebuild:
            if (elements_.Supported())
                return RestoreElements();
            break;
        default:
            break;
        }
        return InvalidField();
    default:
        break;
    }
    return Check(ScsiSense::Key::IllegalRequest, 0x20, 0x00);
}

ScsiReply ScsiDrive::TestUnitReady()
{
    if (const auto sense = NotReadySense())
        return Check(*sense);
    return ScsiReply {};
}

// Reports the most urgent state as data with GOOD status: unit attention first, then progress of
// whatever runs, then a lasting failure, else no sense.
ScsiReply ScsiDrive::RequestSense(std::span<const uint8_t> cdb, std::span<uint8_t> data)
{
    // The host can ask for descriptor format for this one reply; without the bit the drive's
    // setting applies.
    const bool descriptor = options_.descriptorSense || (cdb[1] & 0x01) != 0; // DESC bit
    std::vector<uint8_t> sense;
    const double now = Now();
    if (unitAttention_) {
        const Sense s = *unitAttention_;
        // Reading the attention consumes it, just as a CHECK CONDITION would, so it is reported
        // once.
        unitAttention_.reset();
        sense = descriptor ? ScsiSense::Descriptor(s.key, s.asc, s.ascq) : ScsiSense::Fixed(s.key, s.asc, s.ascq);
    } else if (sanitize_.IsRunning()) {
        sense = ScsiSense::WithProgress(ScsiSense::Key::NotReady, 0x04, 0x1B, sanitize_.Progress16(now), descriptor);
    } else if (format_.IsActive()) {
        sense = ScsiSense::WithProgress(ScsiSense::Key::NotReady, 0x04, 0x04, format_.Progress16(now), descriptor);
    } else if (elements_.IsBusy()) {
        // Progress is a fraction of 65536 in SCSI: 0.5 becomes 32767 here, and a finished
        // operation 65535.
        sense = ScsiSense::WithProgress(ScsiSense::Key::NotReady, 0x04, 0x24,
                                        static_cast<uint16_t>(elements_.Progress(now) * 65535.0), descriptor);
    } else if (selfTest_.IsRunning()) {
        // Key NO SENSE with a progress value: the drive is usable, and the host can still follow
        // the test.
        sense = ScsiSense::WithProgress(ScsiSense::Key::NoSense, 0x00, 0x00,
                                        static_cast<uint16_t>(selfTest_.Progress(now) * 65535.0), descriptor);
    } else {
        // Nothing is running at this point, so what is left is a failed sanitize, a failed format,
        // or no sense at all.
        const Sense s = NotReadySense().value_or(kNoSense);
        sense = descriptor ? ScsiSense::Descriptor(s.key, s.asc, s.ascq) : ScsiSense::Fixed(s.key, s.asc, s.ascq);
    }
    return Data(data, sense, cdb[4]);
}

ScsiReply ScsiDrive::Inquiry(std::span<const uint8_t> cdb, std::span<uint8_t> data)
{
    const size_t allocation = ScsiBytes::Get(cdb, 3, 2);
    const bool evpd = (cdb[1] & 0x01) != 0;
    if (!evpd) {
        // Without EVPD a page code is not allowed.
        if (cdb[2] != 0)
            return InvalidField();
        std::vector<uint8_t> inquiry(96, 0);
        inquiry[0] = options_.peripheralType;
        inquiry[1] = spec_.removable ? 0x80 : 0x00;
        inquiry[2] = options_.version;
        inquiry[3] = 0x12; // HISUP, response data format 2
        // Counts the bytes after this field: 96 - 5 = 91.
        inquiry[4] = static_cast<uint8_t>(inquiry.size() - 5);
        inquiry[7] = 0x02; // CMDQUE
        PutPadded(std::span(inquiry).subspan(8, 8), spec_.vendor.isEmpty() ? QStringLiteral("EMULATED") : spec_.vendor);
        PutPadded(std::span(inquiry).subspan(16, 16), spec_.model);
        // The field holds four characters, so a longer firmware string shows its first four; VPD
        // page C0h has room for eight.
        PutPadded(std::span(inquiry).subspan(32, 4), spec_.firmware.left(4));
        // Version descriptors (SPC-4 table 49): SAM-5, SPC-4, SBC-3, SAS-3.
        const uint16_t versions[] = { 0x00A0, 0x0460, 0x04C0, 0x0C60 };
        // Two bytes each, at offsets 58, 60, 62 and 64.
        for (size_t i = 0; i < std::size(versions); ++i)
            ScsiBytes::Put(inquiry, 58 + 2 * i, 2, versions[i]);
        return Data(data, inquiry, allocation);
    }
    auto page = VpdPage(cdb[2]);
    // VpdPage returns nothing for a page the drive does not have.
    if (!page)
        return InvalidField();
    // Injected fault: the header names a neighbouring page, 81h for 80h, while length and contents
    // stay those of the requested page.
    if (faults_.WrongPageCode(cdb[2]))
        (*page)[1] = static_cast<uint8_t>(cdb[2] ^ 0x01);
    return Data(data, *page, allocation);
}

// Builds a page in full, header included, and leaves truncation to the caller. An empty result
// stands for an unsupported code. Each case only sizes and fills the body, as the length field is
// set once at the end.
std::optional<std::vector<uint8_t>> ScsiDrive::VpdPage(uint8_t code) const
{
    // Shared by the page list and the B6h case, so the drive does not advertise a page it then
    // refuses. Type 14h is a host-managed zoned device.
    const bool zonedPage = options_.zoned != 0 || options_.peripheralType == 0x14;
    std::vector<uint8_t> page(4, 0);
    page[0] = options_.peripheralType;
    page[1] = code;
    switch (code) {
    case 0x00:
        page.insert(page.end(), { 0x00, 0x80, 0x83, 0x86, 0xB0, 0xB1 });
        // Inserted between B1h and C0h to keep the list in ascending order.
        if (zonedPage)
            page.push_back(0xB6);
        page.insert(page.end(), { 0xC0, 0xC1 });
        break;
    case 0x80: {
        const QByteArray serial = spec_.serial.toLatin1();
        page.insert(page.end(), serial.begin(), serial.end());
        break;
    }
    case 0x83: {
        // Logical unit designators, binary code set (SPC-4 7.8.6): NAA from the WWN, EUI-64.
        uint64_t naa = spec_.wwn;
        if (naa == 0)
            naa = 0x5000000000000000ull | (qHash(spec_.serial) & 0x0FFFFFFFFFFFFFFFull);
        // Binary code set, NAA type, eight bytes; the second designator below differs by type 2,
        // EUI-64.
        page.insert(page.end(), { 0x01, 0x03, 0x00, 0x08 });
        for (int shift = 56; shift >= 0; shift -= 8)
            page.push_back(static_cast<uint8_t>(naa >> shift));
        if (options_.eui64 != 0) {
            page.insert(page.end(), { 0x01, 0x02, 0x00, 0x08 });
            for (int shift = 56; shift >= 0; shift -= 8)
                page.push_back(static_cast<uint8_t>(options_.eui64 >> shift));
        }
        break;
    }
    case 0x86: { // extended INQUIRY data (SPC-4 7.8.7)
        // Growing to 64 bytes keeps the header and zeroes the rest, so fields that are not set
        // read as not reported.
        page.resize(64, 0);
        page[5] = 0x07; // HEADSUP, ORDSUP, SIMPSUP
        ScsiBytes::Put(page, 10, 2, options_.extendedSelfTestMinutes);
        break;
    }
    case 0xB0: { // block limits (SBC-4 6.6.4)
        page.resize(64, 0);
        // Transfer granularity in logical blocks: 4096 / 512 = 8. The lower bound of 1 covers
        // equal sizes and odd ratios below one.
        ScsiBytes::Put(page, 6, 2, std::max<uint32_t>(1, PhysicalSectorSize() / LogicalSectorSize()));
        ScsiBytes::Put(page, 8, 4, options_.maxTransferBlocks);
        ScsiBytes::Put(page, 12, 4, options_.optimalTransferBlocks);
        // With UNMAP off these fields stay 0, which tells the host that there is no such support.
        // Unmap enforces the same two limits.
        if (options_.unmap) {
            ScsiBytes::Put(page, 20, 4, options_.maxUnmapLba);
            ScsiBytes::Put(page, 24, 4, options_.maxUnmapDescriptors);
            ScsiBytes::Put(page, 28, 4, 1);
        }
        // The same value WriteSame enforces; 0 stands for no stated limit in both places.
        ScsiBytes::Put(page, 36, 8, options_.maxWriteSameBlocks);
        break;
    }
    case 0xB1: { // block device characteristics (SBC-4 6.6.2)
        page.resize(64, 0);
        ScsiBytes::Put(page, 4, 2, spec_.rotationRate);
        // A rotation rate of 1 means non-rotating, and this model reports such drives in the
        // smaller form factor.
        page[7] = spec_.rotationRate == 1 ? 0x03 : 0x02; // 2.5" / 3.5"
        // The two-bit zoned field occupies bits 5 and 4.
        page[8] = static_cast<uint8_t>((options_.zoned & 0x03) << 4);
        break;
    }
    case 0xB6: { // zoned block device characteristics (ZBC-2)
        if (!zonedPage)
            return std::nullopt;
        page.resize(64, 0);
        page[4] = static_cast<uint8_t>(options_.zonedExtension << 4);
        ScsiBytes::Put(page, 8, 4, 0xFFFFFFFF); // optimal open sequential write preferred zones: not reported
        ScsiBytes::Put(page, 12, 4, 0xFFFFFFFF);
        ScsiBytes::Put(page, 16, 4, 0xFFFFFFFF); // max open sequential write required zones: no limit
        break;
    }
    case 0xC0: { // firmware numbers
        page.resize(4 + 8, ' ');
        PutPadded(std::span(page).subspan(4, 8), spec_.firmware);
        break;
    }
    case 0xC1: { // date and power-cycle counters
        page.resize(4 + 0x1C, 0);
        PutPadded(std::span(page).subspan(4, 6), options_.manufactureWeek);
        ScsiBytes::Put(page, 20, 2, options_.spindownCycles);
        break;
    }
    default:
        return std::nullopt;
    }
    // The page length leaves out the four header bytes: a 64-byte page stores 60.
    ScsiBytes::Put(page, 2, 2, page.size() - 4);
    return page;
}

ScsiReply ScsiDrive::ReportLuns(std::span<const uint8_t> cdb, std::span<uint8_t> data)
{
    // Eight header bytes and one eight-byte entry; LUN 0 is all zeros, so just the list length
    // needs writing.
    std::vector<uint8_t> list(16, 0);
    ScsiBytes::Put(list, 0, 4, 8); // one LUN, number 0
    return Data(data, list, ScsiBytes::Get(cdb, 6, 4));
}

ScsiReply ScsiDrive::ReadCapacity(std::span<const uint8_t> cdb, std::span<uint8_t> data, bool sixteen)
{
    // Only sense with key NOT READY blocks the command. A failed sanitize has key MEDIUM ERROR and
    // still lets the host read the capacity.
    if (const auto sense = NotReadySense(); sense && sense->key == ScsiSense::Key::NotReady)
        return Check(*sense);
    const uint64_t last = DoAccessibleSectors() - 1;
    if (!sixteen) {
        std::vector<uint8_t> capacity(8, 0);
        // A last address beyond 32 bits is clipped to all ones, the signal to use the 16-byte
        // form.
        ScsiBytes::Put(capacity, 0, 4, std::min<uint64_t>(last, 0xFFFFFFFF));
        ScsiBytes::Put(capacity, 4, 4, LogicalSectorSize());
        return Data(data, capacity, capacity.size());
    }
    std::vector<uint8_t> capacity(32, 0);
    ScsiBytes::Put(capacity, 0, 8, last);
    ScsiBytes::Put(capacity, 8, 4, LogicalSectorSize());
    uint8_t exponent = 0;
    // Counts how often the logical size can be doubled without passing the physical one: 512
    // against 4096 gives 3.
    while ((LogicalSectorSize() << (exponent + 1)) <= PhysicalSectorSize())
        ++exponent;
    capacity[13] = exponent;
    // LBPME says that unmapping is supported; LBPRZ is added when unmapped blocks read back as
    // zeros.
    if (options_.unmap)
        capacity[14] = spec_.deterministicZeroAfterTrim ? 0xC0 : 0x80; // LBPME, LBPRZ
    // Only the 16-byte form has an allocation length; the short form above always offers its eight
    // bytes.
    return Data(data, capacity, ScsiBytes::Get(cdb, 10, 4));
}

// Turns the outcome of a sector transfer into a SCSI reply. WriteSame and Unmap also use it with a
// status they set themselves, so the same condition gives the same sense for each command.
ScsiReply ScsiDrive::FromIo(const IoResult& io, bool write)
{
    ScsiReply reply;
    switch (io.status) {
    case IoStatus::Ok:
        reply.transferred = io.transferred;
        return reply;
    case IoStatus::OutOfRange:
        return Check(kLbaOutOfRange);
    case IoStatus::MediumError:
        // The failing block goes into the sense information, so the host can find it, and the
        // transferred count from the I/O result is kept.
        reply = ScsiSense::CheckCondition(ScsiSense::WithInformation(ScsiSense::Key::MediumError, write ? 0x0C : 0x11,
                                                                     0x00, io.failingLba, options_.descriptorSense));
        reply.transferred = io.transferred;
        return reply;
    case IoStatus::AccessDenied:
        // One status has two causes. A write on a protected drive gets 27h/00h; a read, or a write
        // refused by a range lock, gets 20h/02h.
        return Check(write && options_.writeProtected ? kWriteProtected : kAccessDenied);
    case IoStatus::NotReady:
        // The fallback covers a not-ready status for which no state is recorded any more;
        // dereferencing an empty optional would be undefined.
        return Check(NotReadySense().value_or(kSanitizeInProgress));
    case IoStatus::NotPresent:
        return ScsiReply { Transport::NotPresent, ScsiStatus::Good, {}, 0 };
    case IoStatus::Misaligned:
        break;
    }
    return InvalidField();
}

// Reduces the four CDB sizes to an LBA and a block count, then checks range, readiness and buffer
// before the common transfer.
ScsiReply ScsiDrive::ReadWrite(std::span<const uint8_t> cdb, std::span<uint8_t> data, bool write)
{
    uint64_t lba = 0;
    uint64_t blocks = 0;
    switch (cdb[0]) {
    case ScsiOp::Read6:
    case ScsiOp::Write6:
        if (cdb.size() < 6)
            return InvalidField();
        // The 6-byte form has a 21-bit LBA, and the top three bits of byte 1 do not belong to it:
        // FF 12 34 gives 0x1F1234.
        lba = ScsiBytes::Get(cdb, 1, 3) & 0x1FFFFF;
        blocks = cdb[4] == 0 ? 256 : cdb[4]; // SBC-4: 0 means 256 blocks in the 6-byte forms
        break;
    case ScsiOp::Read10:
    case ScsiOp::Write10:
        if (cdb.size() < 10)
            return InvalidField();
        lba = ScsiBytes::Get(cdb, 2, 4);
        // Unlike in the 6-byte form, 0 means no blocks at all here.
        blocks = ScsiBytes::Get(cdb, 7, 2);
        break;
    case ScsiOp::Read12:
    case ScsiOp::Write12:
        if (cdb.size() < 12)
            return InvalidField();
        lba = ScsiBytes::Get(cdb, 2, 4);
        blocks = ScsiBytes::Get(cdb, 6, 4);
        break;
    // Dispatch sends only read and write opcodes, so what remains is the 16-byte form.
    default:
        if (cdb.size() < 16)
            return InvalidField();
        lba = ScsiBytes::Get(cdb, 2, 8);
        blocks = ScsiBytes::Get(cdb, 10, 4);
        break;
    }
    const uint64_t accessible = DoAccessibleSectors();
    // Compares by subtraction, as lba + blocks could overflow with a 64-bit LBA. With 1000
    // sectors, LBA 990 and 11 blocks fail because 11 > 10; LBA 1000 passes only with 0 blocks.
    if (lba > accessible || blocks > accessible - lba)
        return Check(kLbaOutOfRange);
    if (blocks == 0) {
        // A zero-length transfer still checks readiness and the range, then succeeds.
        if (const auto sense = NotReadySense())
            return Check(*sense);
        return ScsiReply {};
    }
    const uint64_t bytes = blocks * LogicalSectorSize();
    // Must come before data.first, which requires the buffer to be large enough.
    if (data.size() < bytes)
        return ScsiReply { Transport::BadRequest, ScsiStatus::Good, {}, 0 };
    return FromIo(TransferSectors(lba, data.first(bytes), write), write);
}

// Repeats one block over a range. It writes to the medium directly rather than through
// TransferSectors, so readiness, write protection, range locks and injected write failures are
// each checked here.
ScsiReply ScsiDrive::WriteSame(std::span<const uint8_t> cdb, std::span<uint8_t> data)
{
    const bool sixteen = cdb[0] == ScsiOp::WriteSame16;
    const bool unmap = (cdb[1] & 0x08) != 0;
    const bool noDataOut = sixteen && (cdb[1] & 0x01) != 0; // NDOB
    const uint64_t lba = sixteen ? ScsiBytes::Get(cdb, 2, 8) : ScsiBytes::Get(cdb, 2, 4);
    uint64_t blocks = sixteen ? ScsiBytes::Get(cdb, 10, 4) : ScsiBytes::Get(cdb, 7, 2);
    const uint64_t accessible = DoAccessibleSectors();
    if (lba > accessible)
        return Check(kLbaOutOfRange);
    // Expanded before the limit is tested, so on a 5000-block drive with a limit of 1000, a count
    // of 0 from LBA 0 is refused.
    if (blocks == 0)
        blocks = accessible - lba; // WSNZ 0: to the end of the medium
    if (blocks > accessible - lba)
        return Check(kLbaOutOfRange);
    if (blocks > options_.maxWriteSameBlocks && options_.maxWriteSameBlocks != 0)
        return InvalidField();
    if (unmap && !options_.unmap)
        return InvalidField();
    const uint32_t sector = LogicalSectorSize();
    // Just one block is expected from the host, however long the range is; with NDOB there is
    // none.
    if (!noDataOut && data.size() < sector)
        return ScsiReply { Transport::BadRequest, ScsiStatus::Good, {}, 0 };
    if (const IoStatus access = MediaAccess(true); access != IoStatus::Ok)
        return FromIo(IoResult { access, 0, 0 }, true);
    if (BlocksRange(lba, blocks, true))
        return Check(kAccessDenied);
    // An injected failure is reported with its block before anything is written.
    if (const auto failing = faults_.FailingWrite(lba, blocks))
        return FromIo(IoResult { IoStatus::MediumError, 0, *failing }, true);
    std::vector<uint8_t> block(sector, 0);
    if (!noDataOut)
        std::copy_n(data.begin(), sector, block.begin());
    // Unmapping, a missing data block and a block of zeros all end in the same zero fill.
    const bool zero = unmap || noDataOut || std::all_of(block.begin(), block.end(), [](uint8_t b) {
                          return b == 0;
                      });
    const bool ok = zero ? medium_->FillZero(lba * sector, blocks * sector)
                         : medium_->FillPattern(lba * sector, blocks * sector, block);
    if (!ok)
        return Check(ScsiSense::Key::MediumError, 0x0C, 0x00);
    ScsiReply reply;
    // Counts what came from the host, not what was written: one block, or nothing with NDOB.
    reply.transferred = noDataOut ? 0 : sector;
    return reply;
}

// Frees the ranges in the parameter list by zero filling them. Descriptors are handled in order,
// each being checked just before it is applied, so an error in a later one leaves the earlier ones
// done.
ScsiReply ScsiDrive::Unmap(std::span<const uint8_t> cdb, std::span<uint8_t> data)
{
    if (!options_.unmap)
        return Check(ScsiSense::Key::IllegalRequest, 0x20, 0x00);
    const size_t length = ScsiBytes::Get(cdb, 7, 2);
    // An empty parameter list is valid and does nothing.
    if (length == 0)
        return ScsiReply {};
    // The eight-byte list header must be there before its length field can be read.
    if (length < 8 || data.size() < length)
        return Check(kParameterListLength);
    // The list's own length field is limited to what was really sent: with 40 bytes and a field of
    // 48 the result is 32, or 2 descriptors. The division drops an incomplete last one.
    const size_t descriptorBytes = std::min<size_t>(ScsiBytes::Get(data, 2, 2), length - 8);
    const size_t count = descriptorBytes / 16;
    if (count > options_.maxUnmapDescriptors)
        return InvalidParameter();
    const uint64_t accessible = DoAccessibleSectors();
    const uint32_t sector = LogicalSectorSize();
    if (const IoStatus access = MediaAccess(true); access != IoStatus::Ok)
        return FromIo(IoResult { access, 0, 0 }, true);
    for (size_t i = 0; i < count; ++i) {
        const auto d = data.subspan(8 + 16 * i, 16);
        const uint64_t lba = ScsiBytes::Get(d, 0, 8);
        const uint64_t blocks = ScsiBytes::Get(d, 8, 4);
        // Same subtraction as in ReadWrite, so a large LBA cannot wrap around.
        if (lba > accessible || blocks > accessible - lba)
            return Check(kLbaOutOfRange);
        if (blocks > options_.maxUnmapLba)
            return InvalidParameter();
        if (BlocksRange(lba, blocks, true))
            return Check(kAccessDenied);
        if (!medium_->FillZero(lba * sector, blocks * sector))
            return Check(ScsiSense::Key::MediumError, 0x0C, 0x00);
    }
    return ScsiReply {};
}

// Assembles header, optional block descriptor and pages in separate vectors, because the header
// needs the finished sizes. The page control field selects current, changeable, default or saved
// values.
ScsiReply ScsiDrive::ModeSense(std::span<const uint8_t> cdb, std::span<uint8_t> data)
{
    const bool ten = cdb[0] == ScsiOp::ModeSense10;
    const bool dbd = (cdb[1] & 0x08) != 0;
    const bool llbaa = ten && (cdb[1] & 0x10) != 0;
    // 0 current, 1 changeable, 2 default, 3 saved. For changeable values the reply is a mask,
    // where a zero bit means that the host cannot change it.
    const uint8_t control = cdb[2] >> 6;
    const uint8_t pageCode = cdb[2] & 0x3F;
    const uint8_t subpage = cdb[3];
    // Byte 7 and 8 in the 10-byte form, a single byte 4 in the 6-byte form.
    const size_t allocation = ten ? ScsiBytes::Get(cdb, 7, 2) : cdb[4];

    std::vector<uint8_t> pages;
    auto addErrorRecovery = [&]() {
        std::vector<uint8_t> p(12, 0);
        p[0] = 0x81; // PS: savable
        p[1] = 0x0A;
        // The changeable mask leaves these at zero, so neither bit can be set by the host.
        if (control != 1)
            p[2] = 0xC0; // AWRE, ARRE
        pages.insert(pages.end(), p.begin(), p.end());
    };
    auto addControl = [&]() {
        std::vector<uint8_t> p(12, 0);
        p[0] = 0x8A;
        p[1] = 0x0A;
        if (control != 1) {
            p[2] = options_.descriptorSense ? 0x04 : 0x00; // D_SENSE
            // The field is in seconds, the option in minutes: 2 minutes are stored as 120. VPD
            // page 86h reports the same time in minutes.
            ScsiBytes::Put(p, 10, 2, options_.extendedSelfTestMinutes * 60u);
        }
        pages.insert(pages.end(), p.begin(), p.end());
    };
    auto addControlExtension = [&]() {
        std::vector<uint8_t> p(32, 0);
        // 0x80 savable, 0x40 subpage format and page 0Ah together. A subpage has a four-byte
        // header with a two-byte length, hence 32 - 4 = 28.
        p[0] = 0xCA; // SPF
        p[1] = 0x01;
        ScsiBytes::Put(p, 2, 2, 28);
        pages.insert(pages.end(), p.begin(), p.end());
    };
    if (pageCode == 0x01 && subpage == 0x00)
        addErrorRecovery();
    else if (pageCode == 0x0A && subpage == 0x00)
        addControl();
    else if (pageCode == 0x0A && subpage == 0x01)
        addControlExtension();
    else if (pageCode == 0x3F && (subpage == 0x00 || subpage == 0xFF)) {
        // Page 3Fh asks for all pages; subpages are added only when the subpage code is FFh.
        addErrorRecovery();
        addControl();
        if (subpage == 0xFF)
            addControlExtension();
    } else
        return InvalidField();

    // The block count follows the page control too. A host can compare current with default to see
    // whether the capacity was reduced.
    uint64_t blocks = currentBlocks_;
    if (control == 1)
        blocks = ~0ull; // changeable: the whole count
    else if (control == 2)
        blocks = medium_->LogicalSectors();
    else if (control == 3)
        blocks = savedBlocks_;
    std::vector<uint8_t> descriptor;
    // DBD leaves the descriptor out, and the length in the header is then 0.
    if (!dbd) {
        if (llbaa) {
            descriptor.assign(16, 0);
            ScsiBytes::Put(descriptor, 0, 8, blocks);
            ScsiBytes::Put(descriptor, 12, 4, control == 1 ? 0 : LogicalSectorSize());
        } else {
            descriptor.assign(8, 0);
            // The short descriptor has 32 bits for the count, so a larger one is clipped to all
            // ones; LLBAA lets the host ask for the 16-byte descriptor with the full 64 bits.
            ScsiBytes::Put(descriptor, 0, 4, std::min<uint64_t>(blocks, 0xFFFFFFFF));
            ScsiBytes::Put(descriptor, 5, 3, control == 1 ? 0 : LogicalSectorSize());
        }
    }
    // Write-protect bit, placed at byte 3 of the long header or byte 2 of the short one.
    const uint8_t deviceSpecific = options_.writeProtected ? 0x80 : 0x00;
    std::vector<uint8_t> reply;
    if (ten) {
        reply.assign(8, 0);
        reply[3] = deviceSpecific;
        reply[4] = descriptor.size() == 16 ? 0x01 : 0x00; // LONGLBA
        ScsiBytes::Put(reply, 6, 2, descriptor.size());
    } else {
        reply.assign(4, 0);
        reply[2] = deviceSpecific;
        reply[3] = static_cast<uint8_t>(descriptor.size());
    }
    reply.insert(reply.end(), descriptor.begin(), descriptor.end());
    reply.insert(reply.end(), pages.begin(), pages.end());
    // The length does not count its own field, two bytes or one. A 6-byte request for page 3Fh
    // with its descriptor gives 4 + 8 + 12 + 12 = 36 bytes, stored as 35.
    if (ten)
        ScsiBytes::Put(reply, 0, 2, reply.size() - 2);
    else
        reply[0] = static_cast<uint8_t>(reply.size() - 1);
    return Data(data, reply, allocation);
}

// Checks the whole parameter list before it changes anything; only the block descriptor has an
// effect, by setting the capacity. The pages are checked for code and length.
ScsiReply ScsiDrive::ModeSelect(std::span<const uint8_t> cdb, std::span<uint8_t> data)
{
    const bool ten = cdb[0] == ScsiOp::ModeSelect10;
    // SP: the new capacity is also to survive a power cycle.
    const bool save = (cdb[1] & 0x01) != 0;
    const size_t length = ten ? ScsiBytes::Get(cdb, 7, 2) : cdb[4];
    if (length == 0)
        return ScsiReply {};
    if (data.size() < length)
        return ScsiReply { Transport::BadRequest, ScsiStatus::Good, {}, 0 };
    const auto list = data.first(length);
    const size_t header = ten ? 8 : 4;
    if (length < header)
        return Check(kParameterListLength);
    const size_t descriptorLength = ten ? ScsiBytes::Get(list, 6, 2) : list[3];
    const bool longLba = ten && (list[4] & 0x01) != 0;
    // Either no descriptor or exactly one of the announced kind, and it must fit in the list.
    if ((descriptorLength != 0 && descriptorLength != (longLba ? 16u : 8u)) || header + descriptorLength > length)
        return InvalidParameter();
    // Stays empty when the capacity is to be left alone, which differs from a request for any
    // particular count.
    std::optional<uint64_t> requested;
    if (descriptorLength != 0) {
        const auto d = list.subspan(header, descriptorLength);
        const uint64_t blocks = longLba ? ScsiBytes::Get(d, 0, 8) : ScsiBytes::Get(d, 0, 4);
        const uint64_t blockLength = longLba ? ScsiBytes::Get(d, 12, 4) : ScsiBytes::Get(d, 5, 3);
        // The sector size is fixed: zero means unchanged, and any other value must equal the
        // present one.
        if (blockLength != 0 && blockLength != LogicalSectorSize())
            return InvalidParameter();
        const uint64_t allOnes = longLba ? ~0ull : 0xFFFFFFFFull;
        if (blocks == allOnes)
            requested = medium_->LogicalSectors(); // all ones: the most the medium holds
        else if (blocks != 0)
            requested = blocks; // zero: keep the present count
        if (requested && *requested > medium_->LogicalSectors())
            return InvalidParameter();
    }
    // Pages: only the two this drive reports; anything else is a parameter error.
    size_t offset = header + descriptorLength;
    // Two bytes are needed to read a page's code and length; the loop steps from page to page by
    // their stated sizes.
    while (offset + 2 <= length) {
        const uint8_t code = list[offset] & 0x3F;
        const bool subpageFormat = (list[offset] & 0x40) != 0;
        // A plain page has a two-byte header and a one-byte length, so length 0Ah makes 12 bytes;
        // a subpage has four header bytes and a two-byte length.
        const size_t pageLength = subpageFormat ? 4 + ScsiBytes::Get(list, offset + 2, 2) : 2 + list[offset + 1];
        if (code != 0x01 && code != 0x0A)
            return InvalidParameter();
        offset += pageLength;
    }
    // The last page claimed more bytes than the list holds.
    if (offset > length)
        return Check(kParameterListLength);
    // Reached only after descriptor and pages have passed, so a rejected list leaves the capacity
    // untouched.
    if (requested) {
        currentBlocks_ = *requested;
        if (save) {
            // OnPowerCycle reloads the current count from this one; without SP the change lasts
            // until then.
            savedBlocks_ = *requested;
            SaveCapacity();
        }
        qCInfo(lcEmuScsi) << "drive" << spec_.number << "capacity set to" << *requested << "blocks"
                          << (save ? "(saved)" : "");
    }
    ScsiReply reply;
    reply.transferred = length;
    return reply;
}

// Builds a log page with its header, or returns nothing for an unsupported code and subpage. Pages
// built by ScsiLogPages are returned directly, while the others get their length field at the end.
std::optional<std::vector<uint8_t>> ScsiDrive::LogPage(uint8_t code, uint8_t subpage) const
{
    std::vector<uint8_t> page(4, 0);
    // Bit 0x40, SPF, marks a header whose second byte is a subpage code.
    page[0] = static_cast<uint8_t>(code | (subpage ? 0x40 : 0x00));
    page[1] = subpage;
    const auto& log = selfTest_.Log();
    if (subpage == 0x00) {
        switch (code) {
        case 0x00:
            return ScsiLogPages::SupportedPages(ScsiLogPages::kSupportedPages);
        case 0x06:
            return ScsiLogPages::NonMediumErrors(0);
        case 0x02:
        case 0x03:
        case 0x05: {
            // One layout serves the write, read and verify counters. The number of injected
            // failure ranges appears as parameter 6, the uncorrected errors; verify has none.
            const bool reads = code == 0x03;
            const uint64_t failing = reads ? faults_.readFailures.size()
                : code == 0x02             ? faults_.writeFailures.size()
                                           : 0;
            for (uint16_t p = 0; p <= 6; ++p)
                PutNumber(page, p, p == 6 ? failing : 0, 8);
            break;
        }
        case 0x08:
            PutNumber(page, 0x0003, ScsiLogPages::ReassignedBlocks(spec_.smart), 8); // new blocks reassigned
            break;
        case 0x0D: {
            // Clamped to one byte, so a temperature below zero is reported as 0.
            const std::array<uint8_t, 2> now { 0, static_cast<uint8_t>(std::clamp(spec_.smart.temperatureC, 0, 255)) };
            const std::array<uint8_t, 2> reference { 0, 70 };
            PutParameter(page, 0x0000, now);
            PutParameter(page, 0x0001, reference);
            break;
        }
        case 0x0E: {
            // Padded or cut to exactly six bytes, which is what the span on the next line relies
            // on.
            QByteArray week = options_.manufactureWeek.toLatin1().leftJustified(6, '0', true);
            PutParameter(page, 0x0001, std::span(reinterpret_cast<const uint8_t*>(week.constData()), 6), 0x01);
            PutNumber(page, 0x0003, 50000, 4);
            PutNumber(page, 0x0004, 42, 4);
            PutNumber(page, 0x0005, 600000, 4);
            PutNumber(page, 0x0006, 84, 4);
            break;
        }
        case 0x10: { // self-test results (SPC-4 7.3.21): 20 parameters, newest first
            // All 20 parameters are present even with an empty log; an unused one has 16 zero
            // bytes. Parameter p shows log[p - 1], so the order is that of the log.
            for (uint16_t p = 1; p <= 20; ++p) {
                std::vector<uint8_t> value(16, 0);
                if (p <= log.size()) {
                    const auto& entry = log[p - 1];
                    // Self-test code in the upper three bits, result in the lower four: code 2
                    // with result 7 gives 0x47.
                    value[0]
                        = static_cast<uint8_t>((entry.code & 0x07) << 5 | (static_cast<uint8_t>(entry.result) & 0x0F));
                    ScsiBytes::Put(value, 2, 2, entry.powerOnHours);
                    // All ones means that no failing block is known; sense key and ASC are filled
                    // in only when there is one.
                    ScsiBytes::Put(value, 4, 8, entry.failingLba.value_or(~0ull));
                    if (entry.failingLba) {
                        value[12] = ScsiSense::Key::MediumError;
                        value[13] = 0x11;
                    }
                }
                PutParameter(page, p, value);
            }
            break;
        }
        case 0x11: {
            const std::array<uint8_t, 4> used { 0, 0, 0, spec_.smart.percentUsed };
            PutParameter(page, 0x0001, used);
            break;
        }
        case 0x15: {
            std::vector<uint8_t> status(12, 0);
            // The page counts minutes: 100 hours become 6000.
            ScsiBytes::Put(status, 0, 4, PowerOnHours() * 60ull);
            PutParameter(page, 0x0000, status);
            break;
        }
        case 0x2F: {
            const uint8_t temperature = static_cast<uint8_t>(std::clamp(spec_.smart.temperatureC, 0, 255));
            // 5Dh is the ASC for a predicted failure; 0 means that none is expected. The
            // temperature and its reference of 70 follow.
            const std::array<uint8_t, 4> ie { static_cast<uint8_t>(spec_.smart.failing ? 0x5D : 0x00), 0x00,
                                              temperature, 70 };
            PutParameter(page, 0x0000, ie);
            break;
        }
        default:
            return std::nullopt;
        }
    } else if (code == 0x15 && subpage == 0x01) { // pending defects: each failing range by its first block
        std::vector<ScsiLogPages::PendingDefect> defects;
        // All entries carry the present power-on hours, as the injected ranges have no time of
        // their own.
        for (const auto& range : faults_.readFailures)
            defects.push_back({ PowerOnHours(), range.first });
        return ScsiLogPages::PendingDefects(static_cast<uint32_t>(defects.size()), defects);
    } else if (code == 0x00 && subpage == 0xFF) {
        return ScsiLogPages::SupportedSubpages(ScsiLogPages::kSupportedPages);
    } else {
        return std::nullopt;
    }
    ScsiBytes::Put(page, 2, 2, page.size() - 4);
    return page;
}

// Fetches a whole page, drops what precedes the requested parameter, and applies the injected
// page-code fault last, so that the fault does not affect the selection.
ScsiReply ScsiDrive::LogSense(std::span<const uint8_t> cdb, std::span<uint8_t> data)
{
    const uint8_t code = cdb[2] & 0x3F;
    const uint8_t subpage = cdb[3];
    auto page = LogPage(code, subpage);
    if (!page || ScsiLogPages::RefusesLogSense(cdb))
        return InvalidField();
    // Page 00h lists page codes, not parameters, so there is nothing to start from.
    if (code != 0x00)
        page = ScsiLogPages::FromParameter(*page, static_cast<uint16_t>(ScsiBytes::Get(cdb, 5, 2)));
    // The selection can come back empty as well, so the test is made a second time.
    if (!page)
        return InvalidField();
    // The fault moves the page code on by one and keeps the two top bits: 0Dh reads as 0Eh, and
    // the mask wraps 3Fh to 0.
    if (faults_.WrongPageCode(code))
        (*page)[0] = static_cast<uint8_t>(((*page)[0] & 0xC0) | ((code + 1) & 0x3F));
    return Data(data, *page, ScsiBytes::Get(cdb, 7, 2));
}

// Checks state and parameter list, then starts a timed format that Tick completes by zeroing the
// medium. An earlier failed format is no obstacle; running another one is the way to clear it.
ScsiReply ScsiDrive::FormatUnit(std::span<const uint8_t> cdb, std::span<uint8_t> data)
{
    // Each of these three states makes NotReadySense return a value, so the dereference is valid.
    if (sanitize_.IsRunning() || format_.IsActive() || elements_.IsBusy())
        return Check(*NotReadySense());
    if (sanitize_.GetState() == SanitizeOperation::State::Failed)
        return Check(kSanitizeFailed);
    if (options_.writeProtected)
        return Check(kWriteProtected);
    const bool fmtData = (cdb[1] & 0x10) != 0;
    bool immediate = false;
    if (fmtData) {
        // LONGLIST selects an eight-byte header with a four-byte defect list length, instead of
        // four bytes with a two-byte length.
        const bool longList = (cdb[1] & 0x20) != 0;
        const size_t header = longList ? 8 : 4;
        if (data.size() < header)
            return ScsiReply { Transport::BadRequest, ScsiStatus::Good, {}, 0 };
        // IMMED is in the parameter list, so without FMTDATA the command waits for completion.
        immediate = (data[1] & 0x02) != 0;
        const uint64_t defects = longList ? ScsiBytes::Get(data, 4, 4) : ScsiBytes::Get(data, 2, 2);
        if (defects != 0)
            return InvalidParameter(); // no defect lists on this drive
    }
    // A lock on any part of the accessible range stops the whole format.
    if (BlocksRange(0, DoAccessibleSectors(), true))
        return Check(kAccessDenied);
    // Cleared before the start, so that a failure seen after Tick belongs to this format.
    formatFailed_ = false;
    // Duration zero without IMMED lets the Tick below finish the format in the same call.
    format_ = TimedOperation(Now(), immediate ? options_.formatSeconds : 0.0);
    if (!immediate)
        Tick(Now()); // without IMMED the command returns when the format is done
    if (!immediate && formatFailed_)
        return Check(kFormatFailed);
    ScsiReply reply;
    // Only the header is consumed, because a nonempty defect list was refused.
    reply.transferred = fmtData ? (cdb[1] & 0x20 ? 8 : 4) : 0;
    return reply;
}

// Validates the action against the methods in the spec, starts the operation and leaves the
// erasing to Tick. It may start from a failed sanitize, but not while a sanitize or format is
// running.
ScsiReply ScsiDrive::Sanitize(std::span<const uint8_t> cdb, std::span<uint8_t> data)
{
    const uint8_t action = cdb[1] & 0x1F;
    const bool immediate = (cdb[1] & 0x80) != 0;
    const bool allowUnrestrictedExit = (cdb[1] & 0x20) != 0;
    const size_t length = ScsiBytes::Get(cdb, 7, 2);
    if (sanitize_.IsRunning() || format_.IsActive())
        return Check(*NotReadySense());
    // Handled before the method selection, as it erases nothing; it is valid only after a failure.
    if (action == SanitizeSa::ExitFailureMode) {
        if (sanitize_.GetState() != SanitizeOperation::State::Failed)
            return InvalidField();
        // The operation object may refuse the exit, and the failure then stays in force.
        if (!sanitize_.ClearFailure())
            return Check(kSanitizeFailed);
        return ScsiReply {};
    }
    // Assigned in each case that does not return, so it has a value after the switch.
    SanitizeOperation::Method method;
    switch (action) {
    case SanitizeSa::Overwrite:
        if (!spec_.sanitize.overwrite)
            return InvalidField();
        method = SanitizeOperation::Method::Overwrite;
        break;
    case SanitizeSa::BlockErase:
        if (!spec_.sanitize.block)
            return InvalidField();
        method = SanitizeOperation::Method::BlockErase;
        break;
    case SanitizeSa::CryptoErase:
        if (!spec_.sanitize.crypto)
            return InvalidField();
        method = SanitizeOperation::Method::CryptoScramble;
        break;
    default:
        return InvalidField();
    }
    // A failed sanitize lets only another sanitize (or the exit, when allowed) run.
    if (method != SanitizeOperation::Method::Overwrite && length != 0)
        return InvalidField();
    if (options_.writeProtected)
        return Check(kWriteProtected);
    // The whole accessible range must be free of locks, since a sanitize does not spare parts of
    // it.
    if (BlocksRange(0, DoAccessibleSectors(), true))
        return Check(kAccessDenied);
    SanitizeOperation::Overwrite overwrite;
    if (method == SanitizeOperation::Method::Overwrite) {
        // Parameter list (SBC-4 5.30.3): INVERT and OVERWRITE COUNT, pattern length, pattern.
        if (length < 5 || data.size() < length)
            return Check(kParameterListLength);
        // The low five bits are the pass count; the inversion flag is bit 7 of the same byte.
        const uint8_t passes = data[0] & 0x1F;
        const size_t patternLength = ScsiBytes::Get(data, 2, 2);
        // The pattern must fill the list exactly: 4 header bytes and a 1-byte pattern need length
        // 5. The upper limit is one logical block.
        if (passes == 0 || patternLength == 0 || patternLength > LogicalSectorSize() || 4 + patternLength != length)
            return InvalidParameter();
        // Kept in members because Tick needs the full pattern after the command has returned.
        sanitizePattern_.assign(data.begin() + 4, data.begin() + 4 + static_cast<std::ptrdiff_t>(patternLength));
        sanitizeInvert_ = (data[0] & 0x80) != 0;
        sanitizePasses_ = passes;
        // The operation takes just four bytes, so a shorter pattern is repeated and a longer one
        // cut: AB CD EF becomes AB CD EF AB, packed low byte first as 0xABEFCDAB. Tick lays the
        // full pattern at the end.
        std::array<uint8_t, 4> four {};
        for (size_t i = 0; i < four.size(); ++i)
            four[i] = sanitizePattern_[i % patternLength];
        overwrite.pattern = static_cast<uint32_t>(four[0] | four[1] << 8 | four[2] << 16 | four[3] << 24);
        // Limited to 16 for the operation, while sanitizePasses_ keeps the host's number, whose
        // parity decides the final inversion in Tick.
        overwrite.passes = static_cast<uint8_t>(std::min<uint8_t>(passes, 16));
        overwrite.invertBetweenPasses = sanitizeInvert_;
    }
    // A duration of zero without IMMED makes the operation due at once, for the Tick below.
    sanitize_.Start(method, Now(), immediate ? spec_.sanitize.seconds : 0.0, allowUnrestrictedExit, overwrite);
    qCInfo(lcEmuScsi) << "drive" << spec_.number << "sanitize started, action" << action;
    if (!immediate) {
        Tick(Now());
        // Without IMMED the host learns of a failure from this command; with it, from the next
        // TEST UNIT READY or other refused command.
        if (sanitize_.GetState() == SanitizeOperation::State::Failed)
            return Check(kSanitizeFailed);
    }
    ScsiReply reply;
    reply.transferred = length;
    return reply;
}

// Code 0 runs the default self-test inside the command. Codes 1 and 2 start a background test that
// Tick completes, 4 aborts it, and 5 and 6 run a test to its end before returning.
ScsiReply ScsiDrive::SendDiagnostic(std::span<const uint8_t> cdb)
{
    const uint8_t code = cdb[1] >> 5;
    const bool selfTestBit = (cdb[1] & 0x04) != 0;
    const double now = Now();
    if (code == 0) {
        if (!selfTestBit)
            return ScsiReply {}; // no diagnostic page sent: nothing to do
        // The default test looks for a failing read on the medium and answers directly; it does
        // not go through selfTest_, so no entry is added to the log here.
        const auto failing = faults_.FailingRead(0, medium_->LogicalSectors());
        return failing ? Check(ScsiSense::Key::HardwareError, 0x3E, 0x03) : ScsiReply {};
    }
    if (!spec_.selfTests.supported)
        return InvalidField();
    const double minute = 60.0;
    switch (code) {
    case 1: // background short
    case 2: // background extended
        // Tested before readiness, since a running test does not make the drive not ready but must
        // not be replaced by a new one.
        if (selfTest_.IsRunning())
            return Check(ScsiSense::Key::NotReady, 0x04, 0x09);
        if (NotReadySense())
            return Check(*NotReadySense());
        // The code is handed on so that the results page can later show which kind of test was
        // asked for.
        selfTest_.Start(code == 1 ? SelfTestEngine::Kind::Short : SelfTestEngine::Kind::Extended, code, now,
                        (code == 1 ? spec_.selfTests.shortMinutes : options_.extendedSelfTestMinutes) * minute);
        return ScsiReply {};
    case 4: // abort the background test
        // With nothing to abort, the request itself is wrong.
        if (!selfTest_.IsRunning())
            return InvalidField();
        selfTest_.Stop(SelfTestEngine::Result::AbortedByHost, now, PowerOnHours());
        return ScsiReply {};
    case 5: // foreground short: completes with the command
    case 6: {
        if (selfTest_.IsRunning())
            return Check(ScsiSense::Key::NotReady, 0x04, 0x09);
        if (NotReadySense())
            return Check(*NotReadySense());
        // Zero duration, so the Update that follows can complete the test at the same moment; the
        // outcome is then read back from the log's last result.
        selfTest_.Start(code == 5 ? SelfTestEngine::Kind::Short : SelfTestEngine::Kind::Extended, code, now, 0.0);
        selfTest_.Update(now, PowerOnHours(), faults_.FailingRead(0, medium_->LogicalSectors()));
        if (selfTest_.LastResult() != SelfTestEngine::Result::CompletedOk)
            return Check(ScsiSense::Key::HardwareError, 0x3E, 0x03); // logical unit failed self-test
        return ScsiReply {};
    }
    default:
        return InvalidField();
    }
}

// Option 0 lists the commands in kOpcodes that this drive has; options 1 and 2 describe a single
// one. Listed filters both, so a command the drive lacks is reported as unsupported.
ScsiReply ScsiDrive::ReportOpcodes(std::span<const uint8_t> cdb, std::span<uint8_t> data)
{
    const uint8_t options = cdb[2] & 0x07;
    const bool timeouts = (cdb[2] & 0x80) != 0; // RCTD
    const uint8_t requestedOp = cdb[3];
    const uint16_t requestedSa = static_cast<uint16_t>(ScsiBytes::Get(cdb, 4, 2));
    const size_t allocation = ScsiBytes::Get(cdb, 6, 4);
    std::vector<uint8_t> reply;
    if (options == 0) {
        reply.assign(4, 0);
        for (const auto& entry : kOpcodes) {
            if (!Listed(entry, spec_))
                continue;
            std::vector<uint8_t> d(8, 0);
            d[0] = entry.op;
            ScsiBytes::Put(d, 2, 2, entry.sa);
            // Bit 0 says that the service action is valid, bit 1 that a timeouts descriptor
            // follows.
            d[5] = static_cast<uint8_t>((entry.hasSa ? 0x01 : 0x00) | (timeouts ? 0x02 : 0x00));
            ScsiBytes::Put(d, 6, 2, entry.cdbLength);
            if (timeouts) {
                std::vector<uint8_t> t(12, 0);
                // Its length leaves out the two length bytes: 12 - 2 = 0Ah. The times are zero,
                // meaning not specified.
                ScsiBytes::Put(t, 0, 2, 0x0A);
                d.insert(d.end(), t.begin(), t.end());
            }
            reply.insert(reply.end(), d.begin(), d.end());
        }
        // Length of the descriptors without the four bytes of this field: 8 each, or 20 with
        // timeouts.
        ScsiBytes::Put(reply, 0, 4, reply.size() - 4);
        return Data(data, reply, allocation);
    }
    if (options != 1 && options != 2)
        return InvalidField();
    const OpcodeEntry* found = nullptr;
    bool opHasServiceActions = false;
    for (const auto& entry : kOpcodes) {
        if (entry.op != requestedOp)
            continue;
        // Recorded before the Listed test, so an opcode whose actions are all hidden on this drive
        // still counts as one with service actions.
        opHasServiceActions = entry.hasSa;
        if (!Listed(entry, spec_))
            continue;
        // Option 1 ignores the service action field; with option 2 both opcode and action must
        // match.
        if (options == 1 || (entry.hasSa && entry.sa == requestedSa))
            found = &entry;
    }
    // REPORTING OPTIONS 1 names a command without service actions, 2 one with them.
    if ((options == 1 && opHasServiceActions)
        || (options == 2 && found == nullptr && !opHasServiceActions && requestedOp != 0
            && std::any_of(std::begin(kOpcodes), std::end(kOpcodes), [&](const OpcodeEntry& e) {
                   return e.op == requestedOp;
               })))
        return InvalidField();
    reply.assign(4, 0);
    if (found) {
        reply[1] = 0x03; // supported as the standard says
        ScsiBytes::Put(reply, 2, 2, found->cdbLength);
        // In the usage map a set bit is one the drive evaluates. All bytes start as FFh, and only
        // the opcode, the service action and the control byte are exact.
        std::vector<uint8_t> usage(found->cdbLength, 0xFF);
        usage[0] = found->op;
        // The action replaces the low five bits of byte 1 and the three bits above stay set: READ
        // CAPACITY(16), action 10h, gives F0h.
        if (found->hasSa)
            usage[1] = static_cast<uint8_t>(0xE0 | found->sa);
        usage.back() = 0x00; // CONTROL
        reply.insert(reply.end(), usage.begin(), usage.end());
    } else {
        // Not an error: the host gets GOOD status and a four-byte answer that says no.
        reply[1] = 0x01; // not supported
    }
    return Data(data, reply, allocation);
}

// Lists the storage elements from a starting identifier on, each as a 32-byte descriptor after a
// 32-byte header.
ScsiReply ScsiDrive::ElementStatus(std::span<const uint8_t> cdb, std::span<uint8_t> data)
{
    const uint32_t start = static_cast<uint32_t>(ScsiBytes::Get(cdb, 6, 4));
    const size_t allocation = ScsiBytes::Get(cdb, 10, 4);
    std::vector<uint8_t> reply(32, 0);
    uint32_t returned = 0;
    for (const auto& element : elements_.Elements()) {
        if (element.id < start)
            continue;
        std::vector<uint8_t> d(32, 0);
        ScsiBytes::Put(d, 4, 4, element.id);
        d[14] = 0x01; // storage element
        d[15] = element.health;
        ScsiBytes::Put(d, 16, 8, elements_.SectorsPerElement());
        reply.insert(reply.end(), d.begin(), d.end());
        ++returned;
    }
    // The first count is of all elements, the second of those from the start on: with ids 1 to 4
    // and start 3 they are 4 and 2. Both are independent of the allocation length.
    ScsiBytes::Put(reply, 0, 4, elements_.Elements().size());
    ScsiBytes::Put(reply, 4, 4, returned);
    return Data(data, reply, allocation);
}

// Starts taking an element out of use. The capacity does not change here; Tick lowers it when the
// work is complete.
ScsiReply ScsiDrive::RemoveElement(std::span<const uint8_t> cdb)
{
    const uint32_t id = static_cast<uint32_t>(ScsiBytes::Get(cdb, 10, 4));
    if (NotReadySense())
        return Check(*NotReadySense());
    switch (elements_.StartRemove(id, Now(), spec_.depopulationSeconds)) {
    case StorageElements::Refusal::None:
        return ScsiReply {};
    case StorageElements::Refusal::Busy:
        return Check(kDepopulationInProgress);
    // Any refusal other than busy is put down to the CDB, whose only variable field is the element
    // identifier.
    default:
        return InvalidField();
    }
}

ScsiReply ScsiDrive::RestoreElements()
{
    if (NotReadySense())
        return Check(*NotReadySense());
    switch (elements_.StartRestore(Now(), spec_.depopulationSeconds)) {
    case StorageElements::Refusal::None:
        // The count returns to the saved one at the start, but DoAccessibleSectors goes on
        // limiting it to what the elements hold.
        currentBlocks_ = savedBlocks_;
        return ScsiReply {};
    case StorageElements::Refusal::Busy:
        return Check(kDepopulationInProgress);
    default:
        // Refused although the CDB is well formed, so the sense blames the order of commands, not
        // a field.
        return Check(ScsiSense::Key::IllegalRequest, 0x2C, 0x00); // command sequence error
    }
}

} // namespace emu
