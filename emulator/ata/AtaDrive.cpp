#include "emulator/ata/AtaDrive.h"

#include "emulator/ata/AtaBytes.h"
#include "emulator/ata/AtaIdentify.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcEmuAta, "emu.ata")

namespace emu {

namespace {

// ACS-4 command codes.
namespace Op {
constexpr uint8_t DataSetManagement = 0x06;
constexpr uint8_t RequestSenseDataExt = 0x0B;
constexpr uint8_t GetPhysicalElementStatus = 0x12;
constexpr uint8_t ReadSectors = 0x20;
constexpr uint8_t ReadSectorsExt = 0x24;
constexpr uint8_t ReadDmaExt = 0x25;
constexpr uint8_t ReadNativeMaxExt = 0x27;
constexpr uint8_t ReadLogExt = 0x2F;
constexpr uint8_t WriteSectors = 0x30;
constexpr uint8_t WriteSectorsExt = 0x34;
constexpr uint8_t WriteDmaExt = 0x35;
constexpr uint8_t SetMaxExt = 0x37;
constexpr uint8_t WriteLogExt = 0x3F;
constexpr uint8_t ReadLogDmaExt = 0x47;
constexpr uint8_t WriteLogDmaExt = 0x57;
constexpr uint8_t TrustedNonData = 0x5B;
constexpr uint8_t TrustedReceive = 0x5C;
constexpr uint8_t TrustedReceiveDma = 0x5D;
constexpr uint8_t TrustedSend = 0x5E;
constexpr uint8_t TrustedSendDma = 0x5F;
constexpr uint8_t AccessibleMaxAddress = 0x78;
constexpr uint8_t RemoveElementAndTruncate = 0x7C;
constexpr uint8_t RestoreElementsAndRebuild = 0x7D;
constexpr uint8_t ExecuteDeviceDiagnostic = 0x90;
constexpr uint8_t Smart = 0xB0;
constexpr uint8_t DeviceConfiguration = 0xB1;
constexpr uint8_t Sanitize = 0xB4;
constexpr uint8_t ReadDma = 0xC8;
constexpr uint8_t WriteDma = 0xCA;
constexpr uint8_t StandbyImmediate = 0xE0;
constexpr uint8_t IdleImmediate = 0xE1;
constexpr uint8_t CheckPowerMode = 0xE5;
constexpr uint8_t FlushCache = 0xE7;
constexpr uint8_t IdentifyDevice = 0xEC;
constexpr uint8_t FlushCacheExt = 0xEA;
constexpr uint8_t SetFeatures = 0xEF;
constexpr uint8_t SecuritySetPassword = 0xF1;
constexpr uint8_t SecurityUnlock = 0xF2;
constexpr uint8_t SecurityErasePrepare = 0xF3;
constexpr uint8_t SecurityEraseUnit = 0xF4;
constexpr uint8_t SecurityFreezeLock = 0xF5;
constexpr uint8_t SecurityDisablePassword = 0xF6;
constexpr uint8_t ReadNativeMax = 0xF8;
constexpr uint8_t SetMax = 0xF9;
} // namespace Op

// Commands that carry 28-bit LBAs (ACS-4 command tables); the rest are 48-bit.
bool Is28Bit(uint8_t command)
{
    switch (command) {
    case Op::ReadSectors:
    case Op::WriteSectors:
    case Op::ReadDma:
    case Op::WriteDma:
    case Op::ReadNativeMax:
    case Op::SetMax:
    case Op::TrustedNonData:
    case Op::TrustedReceive:
    case Op::TrustedReceiveDma:
    case Op::TrustedSend:
    case Op::TrustedSendDma:
    case Op::Smart:
    case Op::DeviceConfiguration:
    case Op::SetFeatures:
    case Op::IdentifyDevice:
    case Op::ExecuteDeviceDiagnostic:
    case Op::SecuritySetPassword:
    case Op::SecurityUnlock:
    case Op::SecurityErasePrepare:
    case Op::SecurityEraseUnit:
    case Op::SecurityFreezeLock:
    case Op::SecurityDisablePassword:
    case Op::CheckPowerMode:
    case Op::FlushCache:
    case Op::StandbyImmediate:
    case Op::IdleImmediate:
        return true;
    default:
        return false;
    }
}

// Commands a drive still answers while sanitize runs (ACS-4 4.31.2).
bool AllowedDuringSanitize(uint8_t command, uint16_t feature)
{
    switch (command) {
    case Op::IdentifyDevice:
    case Op::ReadLogExt:
    case Op::ReadLogDmaExt:
    case Op::RequestSenseDataExt:
    case Op::ExecuteDeviceDiagnostic:
    case Op::CheckPowerMode:
        return true;
    case Op::Sanitize:
        return feature == 0x0000;
    case Op::Smart:
        return feature == 0xDA;
    default:
        return false;
    }
}

// Sense codes (SPC-4 annex D) the model reports.
constexpr AtaDrive::Sense kSenseInvalidCommand { 0x05, 0x20, 0x00 };
constexpr AtaDrive::Sense kSenseInvalidField { 0x05, 0x24, 0x00 };
constexpr AtaDrive::Sense kSenseLbaOutOfRange { 0x05, 0x21, 0x00 };
constexpr AtaDrive::Sense kSenseAborted { 0x0B, 0x00, 0x00 };
constexpr AtaDrive::Sense kSenseSanitizeInProgress { 0x02, 0x04, 0x1B };
constexpr AtaDrive::Sense kSenseDepopulationInProgress { 0x02, 0x04, 0x24 };
constexpr AtaDrive::Sense kSenseSanitizeFailed { 0x03, 0x31, 0x03 };
constexpr AtaDrive::Sense kSenseUnrecoveredRead { 0x03, 0x11, 0x00 };
constexpr AtaDrive::Sense kSenseWriteError { 0x03, 0x0C, 0x00 };
constexpr AtaDrive::Sense kSenseAccessDenied { 0x07, 0x20, 0x02 };
constexpr AtaDrive::Sense kSenseCrcError { 0x0B, 0x47, 0x03 };
constexpr AtaDrive::Sense kSenseCommandSequenceError { 0x05, 0x2C, 0x00 };

// Signatures of SANITIZE DEVICE subcommands (ACS-4 7.30).
constexpr uint32_t kCryptoScrambleKey = 0x43727970; // "Cryp"
constexpr uint32_t kBlockEraseKey = 0x426B4572;     // "BkEr"
constexpr uint16_t kOverwriteKey = 0x4F57;          // "OW"

// SMART command signature and the threshold-exceeded one (ACS-4 7.48).
constexpr uint8_t kSmartLbaMid = 0x4F;
constexpr uint8_t kSmartLbaHigh = 0xC2;
constexpr uint8_t kSmartExceededMid = 0xF4;
constexpr uint8_t kSmartExceededHigh = 0x2C;

constexpr uint8_t kStatusOk = AtaStatus::Drdy | 0x10; // DRDY and the obsolete seek-complete bit

} // namespace

AtaDrive::AtaDrive(DriveSpec spec, std::shared_ptr<Medium> medium, std::shared_ptr<SimClock> clock)
    : EmulatedDrive(std::move(spec), std::move(medium), std::move(clock))
{
    security_ = AtaSecurity(AtaSecurity::Config { spec_.security.supported, spec_.security.enhancedErase,
                                                  spec_.security.masterPasswordId });
    if (spec_.security.supported && !spec_.security.userPassword.isEmpty()) {
        AtaSecurity::Block block;
        const QByteArray password = spec_.security.userPassword.toLatin1().left(32);
        std::copy(password.begin(), password.end(), block.password.begin());
        security_.SetPassword(block);
        security_.OnPowerCycle(false); // the drive comes up locked
    }
    security_.SetFrozen(faults_.FrozenSecurity());
    elements_ = StorageElements(spec_.depopulationElements, medium_->LogicalSectors());
    capacity_
        = AtaCapacity(medium_->LogicalSectors(), spec_.dco ? spec_.dcoSectors : std::nullopt, spec_.accessibleSectors);
    LoadKeptCapacity();
    sspEnabled_ = spec_.ssp;
    senseEnabled_ = spec_.senseData;
    bornAt_ = Now();
}

namespace {

QString AtaCapacityPath(const Medium& medium)
{
    return medium.ImagePath() + QStringLiteral(".ata-capacity");
}

} // namespace

void AtaDrive::LoadKeptCapacity()
{
    keptCapacity_ = { capacity_.DcoMaximum(), capacity_.KeptAccessible() };
    QFile file(AtaCapacityPath(*medium_));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject kept = QJsonDocument::fromJson(file.read(4096)).object();
    bool dcoRead = false;
    bool accessibleRead = false;
    const uint64_t dco = kept.value(QStringLiteral("dcoSectors")).toString().toULongLong(&dcoRead);
    const uint64_t accessible = kept.value(QStringLiteral("accessibleSectors")).toString().toULongLong(&accessibleRead);
    if (!dcoRead || !accessibleRead || dco == 0 || accessible == 0) {
        qCWarning(lcEmuAta) << "drive" << spec_.number << "ignores its unreadable kept capacity" << file.fileName();
        return;
    }
    capacity_.Restore(dco, accessible);
    keptCapacity_ = { capacity_.DcoMaximum(), capacity_.KeptAccessible() };
}

void AtaDrive::KeepCapacity()
{
    const std::pair<uint64_t, uint64_t> now { capacity_.DcoMaximum(), capacity_.KeptAccessible() };
    if (now == keptCapacity_)
        return;
    QSaveFile file(AtaCapacityPath(*medium_));
    const QJsonObject kept { { "dcoSectors", QString::number(now.first) },
                             { "accessibleSectors", QString::number(now.second) } };
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(kept).toJson(QJsonDocument::Compact)) < 0
        || !file.commit()) {
        qCWarning(lcEmuAta) << "drive" << spec_.number << "could not keep its capacity in" << file.fileName();
        return;
    }
    keptCapacity_ = now;
}

std::array<uint8_t, 512> AtaDrive::IdentifyData()
{
    return BuildIdentify();
}

AtaLogs::Page AtaDrive::BuildIdentify() const
{
    AtaIdentify::State state;
    state.accessibleSectors = Reported(capacity_.Accessible());
    state.securityWord = security_.Word128();
    state.masterPasswordId = security_.MasterPasswordId();
    state.smartEnabled = smartEnabled_;
    state.sspEnabled = sspEnabled_;
    state.senseDataEnabled = senseEnabled_;
    state.writeCacheEnabled = writeCacheEnabled_;
    return AtaIdentify::Build(spec_, state);
}

uint64_t AtaDrive::Reported(uint64_t sectors) const
{
    if (!faults_.reportedSectors)
        return sectors;
    return std::clamp<uint64_t>(*faults_.reportedSectors, 1, sectors);
}

AtaLogs::Context AtaDrive::LogContext(const Page& identify) const
{
    AtaLogs::Context context;
    context.spec = &spec_;
    context.identify = &identify;
    context.accessibleSectors = capacity_.Accessible();
    context.senseDataEnabled = senseEnabled_;
    context.powerOnHours = PowerOnHours();
    context.depopulationSeconds = spec_.depopulationSeconds;
    context.wrongPageCodes = &faults_.wrongPageCodes;
    return context;
}

uint32_t AtaDrive::PowerOnHours() const
{
    return spec_.smart.powerOnHours + static_cast<uint32_t>(std::max(0.0, Now() - bornAt_) / 3600.0);
}

bool AtaDrive::SmartThresholdExceeded() const
{
    if (spec_.smart.failing)
        return true;
    return std::any_of(spec_.smart.attributes.begin(), spec_.smart.attributes.end(), [](const SmartAttributeSpec& a) {
        return a.threshold != 0 && a.value <= a.threshold;
    });
}

std::optional<uint64_t> AtaDrive::FirstReadFailure() const
{
    std::optional<uint64_t> first;
    for (const auto& range : faults_.readFailures)
        if (range.first < capacity_.Native() && (!first || range.first < *first))
            first = range.first;
    return first;
}

uint8_t AtaDrive::SelfTestStatusByte() const
{
    if (selfTest_.IsRunning())
        return static_cast<uint8_t>(0xF0 | (selfTest_.RemainingPercent(Now()) / 10));
    if (selfTest_.Log().empty())
        return 0x00;
    const auto& last = selfTest_.Log().front();
    return static_cast<uint8_t>(static_cast<uint8_t>(last.result) << 4 | (last.remainingPercent / 10));
}

// ---- state over time -------------------------------------------------------------

void AtaDrive::Tick(double now)
{
    if (sanitize_.IsRunning()) {
        if (CheckRemovalFault("sanitize", sanitize_.Progress(now)))
            return;
        if (sanitize_.Timer().IsDone(now) && faults_.OperationFails("sanitize"))
            sanitize_.Fail();
        else if (EraseByFirmware("sanitize", [&] {
                     return sanitize_.Update(now, *medium_);
                 }))
            qCInfo(lcEmuAta) << "drive" << spec_.number << "sanitize finished"
                             << (sanitize_.GetState() == SanitizeOperation::State::Completed ? "ok" : "failed");
    }
    if (selfTest_.IsRunning()) {
        if (CheckRemovalFault("self-test", selfTest_.Progress(now)))
            return;
        if (selfTest_.Progress(now) >= 1.0 && faults_.OperationFails("self-test"))
            selfTest_.Stop(SelfTestEngine::Result::UnknownFailure, now, PowerOnHours());
        else
            selfTest_.Update(now, PowerOnHours(), FirstReadFailure());
    }
    if (elements_.IsBusy()) {
        if (CheckRemovalFault("depopulation", elements_.Progress(now)))
            return;
        if (elements_.Update(now)) {
            capacity_.Rebase(elements_.RemainingSectors());
            KeepCapacity();
        }
    }
}

uint64_t AtaDrive::DoAccessibleSectors() const
{
    return capacity_.Accessible();
}

IoStatus AtaDrive::MediaAccess(bool) const
{
    if (security_.Locked())
        return IoStatus::AccessDenied;
    if (sanitize_.IsRunning() || sanitize_.GetState() == SanitizeOperation::State::Failed || elements_.IsBusy())
        return IoStatus::NotReady;
    return IoStatus::Ok;
}

bool AtaDrive::DoIsBusy() const
{
    return sanitize_.IsRunning() || elements_.IsBusy() || selfTest_.IsRunning();
}

void AtaDrive::OnPowerCycle()
{
    security_.OnPowerCycle(false);
    capacity_.OnReset(true);
    if (faults_.hiddenAreasReturn) {
        capacity_.ReturnTo(spec_.dco ? spec_.dcoSectors : std::nullopt, spec_.accessibleSectors);
        KeepCapacity();
    }
    sanitize_.OnPowerCycle();
    selfTest_.Stop(SelfTestEngine::Result::Interrupted, Now(), PowerOnHours());
    sspEnabled_ = spec_.ssp;
    writeCacheEnabled_ = true;
    pendingWriteSame_.reset();
    sense_ = {};
}

void AtaDrive::OnHardReset()
{
    security_.OnHardReset(sspEnabled_);
    capacity_.OnReset(false);
    if (faults_.hiddenAreasReturn) {
        capacity_.ReturnTo(spec_.dco ? spec_.dcoSectors : std::nullopt, spec_.accessibleSectors);
        KeepCapacity();
    }
    selfTest_.Stop(SelfTestEngine::Result::Interrupted, Now(), PowerOnHours());
    pendingWriteSame_.reset();
}

// ---- completion ---------------------------------------------------------------------

AtaReply AtaDrive::Complete(const Request& r, size_t transferred)
{
    return CompleteWith(r, r.count, r.narrow ? r.lba & 0xFFFFFF : r.lba, transferred);
}

AtaReply AtaDrive::CompleteWith(const Request& r, uint16_t count, uint64_t lba, size_t transferred)
{
    AtaReply reply;
    reply.registers.status = kStatusOk;
    reply.registers.count = count;
    reply.registers.lba = lba & 0xFFFFFFFFFFFFull;
    reply.registers.device = r.in.device;
    reply.transferred = transferred;
    return reply;
}

AtaReply AtaDrive::Fail(const Request& r, uint8_t error, Sense sense, std::optional<uint64_t> lba, uint8_t extraStatus)
{
    sense_ = sense;
    AtaReply reply;
    reply.registers.status = static_cast<uint8_t>(kStatusOk | AtaStatus::Err | extraStatus);
    if (senseEnabled_ && spec_.senseData)
        reply.registers.status |= AtaStatus::SenseDataAvailable;
    reply.registers.error = error;
    reply.registers.count = r.count;
    reply.registers.lba = lba.value_or(r.narrow ? r.lba & 0xFFFFFF : r.lba) & 0xFFFFFFFFFFFFull;
    reply.registers.device = r.in.device;
    if (error & (AtaError::Unc | AtaError::IdNotFound | AtaError::Interface))
        ++errorCount_;
    return reply;
}

AtaReply AtaDrive::Abort(const Request& r, Sense sense)
{
    return Fail(r, AtaError::Abrt, sense);
}

AtaReply AtaDrive::Unsupported(const Request& r)
{
    return Abort(r, kSenseInvalidCommand);
}

AtaReply AtaDrive::InvalidField(const Request& r)
{
    return Abort(r, kSenseInvalidField);
}

AtaReply AtaDrive::BadBuffer()
{
    return AtaReply { Transport::BadRequest, {}, 0 };
}

bool AtaDrive::Has(const Request& r, size_t bytes, DataDirection direction)
{
    return r.direction == direction && r.data.size() >= bytes;
}

AtaReply AtaDrive::FromIo(const Request& r, const IoResult& io, bool write)
{
    switch (io.status) {
    case IoStatus::Ok:
        return Complete(r, io.transferred);
    case IoStatus::OutOfRange:
        return Fail(r, AtaError::IdNotFound | AtaError::Abrt, kSenseLbaOutOfRange);
    case IoStatus::MediumError: {
        AtaReply reply = write ? Fail(r, AtaError::Abrt, kSenseWriteError, io.failingLba, AtaStatus::DeviceFault)
                               : Fail(r, AtaError::Unc, kSenseUnrecoveredRead, io.failingLba);
        reply.transferred = io.transferred;
        return reply;
    }
    case IoStatus::AccessDenied:
        return Abort(r, kSenseAccessDenied);
    case IoStatus::NotReady:
        return Abort(r, elements_.IsBusy() ? kSenseDepopulationInProgress : kSenseSanitizeInProgress);
    case IoStatus::NotPresent:
        return AtaReply { Transport::NotPresent, {}, 0 };
    case IoStatus::Misaligned:
        return BadBuffer();
    }
    return Abort(r, kSenseAborted);
}

// ---- dispatch -----------------------------------------------------------------------

AtaReply AtaDrive::DoExecuteAta(const AtaTaskFile& in, std::span<uint8_t> data, DataDirection direction)
{
    const bool narrow = Is28Bit(in.command);
    Request r { in,
                data,
                direction,
                narrow ? (in.lba & 0xFFFFFF) | (static_cast<uint64_t>(in.device & 0x0F) << 24)
                       : in.lba & 0xFFFFFFFFFFFFull,
                narrow ? static_cast<uint16_t>(in.count & 0xFF) : in.count,
                narrow ? static_cast<uint16_t>(in.feature & 0xFF) : in.feature,
                narrow };

    if (const auto failure = faults_.TakeCommandFailure(QStringLiteral("ata"), in.command, r.feature)) {
        switch (*failure) {
        case FaultPlan::CommandFailure::Timeout:
            return AtaReply { Transport::TimedOut, {}, 0 };
        case FaultPlan::CommandFailure::DeviceError:
            return Fail(r, 0x00, kSenseAborted, std::nullopt, AtaStatus::DeviceFault);
        case FaultPlan::CommandFailure::Abort:
            return Abort(r, kSenseAborted);
        }
    }
    if (in.command != Op::RequestSenseDataExt)
        sense_ = {};
    if (in.command != Op::SecurityEraseUnit)
        security_.OnOtherCommand();
    if (in.command != Op::SetMax && in.command != Op::SetMaxExt)
        capacity_.OnOtherCommand();
    if (sanitize_.IsRunning() && !AllowedDuringSanitize(in.command, r.feature))
        return Abort(r, kSenseSanitizeInProgress);
    const AtaReply reply = Dispatch(r);
    KeepCapacity();
    return reply;
}

AtaReply AtaDrive::Dispatch(const Request& r)
{
    switch (r.in.command) {
    case Op::IdentifyDevice:
        return Identify(r);
    case Op::ExecuteDeviceDiagnostic:
        return ExecuteDiagnostic(r);
    case Op::ReadLogExt:
        return ReadLog(r);
    case Op::ReadLogDmaExt:
        return spec_.logDma ? ReadLog(r) : Unsupported(r);
    case Op::WriteLogExt:
        return WriteLog(r);
    case Op::WriteLogDmaExt:
        return spec_.logDma ? WriteLog(r) : Unsupported(r);
    case Op::RequestSenseDataExt:
        return RequestSense(r);
    case Op::Smart:
        return Smart(r);
    case Op::ReadDma:
    case Op::ReadSectors:
        return TransferUserData(r, false, false);
    case Op::ReadDmaExt:
    case Op::ReadSectorsExt:
        return TransferUserData(r, false, true);
    case Op::WriteDma:
    case Op::WriteSectors:
        return TransferUserData(r, true, false);
    case Op::WriteDmaExt:
    case Op::WriteSectorsExt:
        return TransferUserData(r, true, true);
    case Op::DataSetManagement:
        return DataSetManagement(r);
    case Op::TrustedReceive:
    case Op::TrustedReceiveDma:
        return Trusted(r, false);
    case Op::TrustedSend:
    case Op::TrustedSendDma:
        return Trusted(r, true);
    case Op::SecuritySetPassword:
    case Op::SecurityUnlock:
    case Op::SecurityErasePrepare:
    case Op::SecurityEraseUnit:
    case Op::SecurityFreezeLock:
    case Op::SecurityDisablePassword:
        return SecurityCommand(r);
    case Op::Sanitize:
        return Sanitize(r);
    case Op::SetFeatures:
        return SetFeatures(r);
    case Op::ReadNativeMax:
        return NativeMax(r, false);
    case Op::ReadNativeMaxExt:
        return NativeMax(r, true);
    case Op::SetMax:
        return SetMax(r, false);
    case Op::SetMaxExt:
        return SetMax(r, true);
    case Op::DeviceConfiguration:
        return DeviceConfiguration(r);
    case Op::AccessibleMaxAddress:
        return AccessibleMax(r);
    case Op::GetPhysicalElementStatus:
        return PhysicalElementStatus(r);
    case Op::RemoveElementAndTruncate:
        return RemoveElement(r);
    case Op::RestoreElementsAndRebuild:
        return RestoreElements(r);
    case Op::CheckPowerMode:
        return CompleteWith(r, 0xFF, r.lba & 0xFFFFFF); // active or idle
    case Op::FlushCache:
    case Op::FlushCacheExt:
    case Op::StandbyImmediate:
    case Op::IdleImmediate:
        return Complete(r);
    default:
        return Unsupported(r);
    }
}

// ---- identification, diagnostics, logs, sense ----------------------------------------

AtaReply AtaDrive::Identify(const Request& r)
{
    if (!Has(r, 512, DataDirection::In))
        return BadBuffer();
    const Page identify = BuildIdentify();
    std::copy(identify.begin(), identify.end(), r.data.begin());
    return Complete(r, 512);
}

AtaReply AtaDrive::ExecuteDiagnostic(const Request& r)
{
    // ERROR 01h: device 0 passed. COUNT/LBA carry the signature (ACS-4 9.13).
    AtaReply reply = CompleteWith(r, 0x0001, spec_.hostManagedZoned ? 0xABCD01 : 0x000001);
    reply.registers.error = 0x01;
    reply.registers.device = 0x00;
    return reply;
}

AtaReply AtaDrive::ReadLog(const Request& r)
{
    const uint8_t log = static_cast<uint8_t>(r.lba);
    const uint16_t first = static_cast<uint16_t>(((r.lba >> 8) & 0xFF) | ((r.lba >> 24) & 0xFF00));
    const uint16_t pages = r.count;
    if (pages == 0)
        return InvalidField(r);
    if (!Has(r, pages * 512u, DataDirection::In))
        return BadBuffer();
    if (log == AtaLogs::kSctCommandStatus) {
        if (first != 0 || pages != 1)
            return InvalidField(r);
        sct_.temperatureC = spec_.smart.temperatureC;
        const Page status = AtaLogs::SctStatusPage(sct_);
        std::copy(status.begin(), status.end(), r.data.begin());
        return Complete(r, 512);
    }
    const Page identify = BuildIdentify();
    const AtaLogs::Context context = LogContext(identify);
    for (uint16_t i = 0; i < pages; ++i) {
        const auto page = AtaLogs::Read(context, log, static_cast<uint16_t>(first + i));
        if (!page)
            return InvalidField(r);
        std::copy(page->begin(), page->end(), r.data.begin() + i * 512);
    }
    return Complete(r, pages * 512u);
}

AtaReply AtaDrive::WriteLog(const Request& r)
{
    const uint8_t log = static_cast<uint8_t>(r.lba);
    if (r.count == 0)
        return InvalidField(r);
    if (!Has(r, r.count * 512u, DataDirection::Out))
        return BadBuffer();
    const uint32_t sector = LogicalSectorSize();
    if (log == AtaLogs::kSctCommandStatus) {
        const std::span<const uint8_t> block = r.data.first(512);
        sct_ = {};
        sct_.actionCode = static_cast<uint16_t>(AtaBytes::Get(block, 0, 2));
        sct_.functionCode = static_cast<uint16_t>(AtaBytes::Get(block, 2, 2));
        pendingWriteSame_.reset();
        // SCT Write Same (ACS-4 8.3.3): action 0002h.
        constexpr uint16_t kWriteSame = 0x0002;
        if (!spec_.sctWriteSame || sct_.actionCode != kWriteSame) {
            sct_.rejected = true;
            return InvalidField(r);
        }
        const uint64_t lba = AtaBytes::Get(block, 4, 8);
        uint64_t count = AtaBytes::Get(block, 12, 8);
        const uint64_t accessible = capacity_.Accessible();
        if (lba >= accessible || security_.Locked()) {
            sct_.rejected = true;
            return security_.Locked() ? Abort(r, kSenseAccessDenied) : Abort(r, kSenseLbaOutOfRange);
        }
        if (count == 0)
            count = accessible - lba; // zero means through the last accessible sector
        if (count > accessible - lba) {
            sct_.rejected = true;
            return Abort(r, kSenseLbaOutOfRange);
        }
        switch (sct_.functionCode) {
        case 0x0001:
        case 0x0101: { // a 32-bit pattern carried in the command itself
            const uint32_t pattern = static_cast<uint32_t>(AtaBytes::Get(block, 20, 4));
            const std::array<uint8_t, 4> bytes { static_cast<uint8_t>(pattern), static_cast<uint8_t>(pattern >> 8),
                                                 static_cast<uint8_t>(pattern >> 16),
                                                 static_cast<uint8_t>(pattern >> 24) };
            if (!ApplyWriteSame(lba, count, bytes)) {
                sct_.rejected = true;
                return Abort(r, kSenseWriteError);
            }
            return Complete(r, 512);
        }
        case 0x0002:
        case 0x0102: // the pattern follows through the SCT data transfer log
            pendingWriteSame_ = PendingWriteSame { lba, count };
            return Complete(r, 512);
        default:
            sct_.rejected = true;
            return InvalidField(r);
        }
    }
    if (log == AtaLogs::kSctDataTransfer) {
        if (!pendingWriteSame_)
            return Abort(r, kSenseCommandSequenceError);
        const auto pending = *pendingWriteSame_;
        pendingWriteSame_.reset();
        const size_t bytes = std::max<size_t>(sector, r.count * 512u / sector * sector);
        if (r.data.size() < bytes || !ApplyWriteSame(pending.lba, pending.count, r.data.first(bytes))) {
            sct_.rejected = true;
            return Abort(r, kSenseWriteError);
        }
        return Complete(r, r.count * 512u);
    }
    return InvalidField(r);
}

bool AtaDrive::ApplyWriteSame(uint64_t lba, uint64_t count, std::span<const uint8_t> pattern)
{
    const uint32_t sector = LogicalSectorSize();
    return medium_->FillPattern(lba * sector, count * sector, pattern);
}

AtaReply AtaDrive::RequestSense(const Request& r)
{
    if (!spec_.senseData)
        return Unsupported(r);
    const Sense sense = sense_;
    sense_ = {};
    return CompleteWith(
        r, 0, static_cast<uint64_t>(sense.key & 0x0F) << 16 | static_cast<uint64_t>(sense.asc) << 8 | sense.ascq);
}

// ---- SMART ------------------------------------------------------------------------

AtaReply AtaDrive::Smart(const Request& r)
{
    const uint8_t mid = static_cast<uint8_t>(r.lba >> 8);
    const uint8_t high = static_cast<uint8_t>(r.lba >> 16);
    if (!spec_.smart.supported || mid != kSmartLbaMid || high != kSmartLbaHigh)
        return Unsupported(r);
    const uint8_t feature = static_cast<uint8_t>(r.feature);
    constexpr uint8_t kEnable = 0xD8;
    if (!smartEnabled_ && feature != kEnable)
        return Abort(r, kSenseAborted);
    // A drive past a threshold says so in LBA 23:8 of every SMART completion.
    const bool exceeded = SmartThresholdExceeded();
    const uint64_t inLba = r.lba & 0xFFFFFF;
    const uint64_t outLba
        = exceeded ? (inLba & ~0xFFFF00ull) | (kSmartExceededHigh << 16) | (kSmartExceededMid << 8) : inLba;
    auto copyOut = [&](const Page& page) {
        if (!Has(r, 512, DataDirection::In))
            return BadBuffer();
        std::copy(page.begin(), page.end(), r.data.begin());
        return CompleteWith(r, r.count, outLba, 512);
    };
    switch (feature) {
    case 0xD0: { // READ DATA
        AtaLogs::SmartState state;
        state.offlineStatus = offlineStatus_;
        state.selfTestStatus = SelfTestStatusByte();
        state.powerOnHours = PowerOnHours();
        state.temperatureC = spec_.smart.temperatureC;
        return copyOut(AtaLogs::SmartData(spec_, state));
    }
    case 0xD1: // READ ATTRIBUTE THRESHOLDS
        return copyOut(AtaLogs::SmartThresholds(spec_));
    case 0xD2: // ENABLE/DISABLE ATTRIBUTE AUTOSAVE
        return CompleteWith(r, r.count, outLba);
    case 0xD4: {
        AtaReply reply = SmartOffline(r);
        if (reply.transport == Transport::Delivered && !(reply.registers.status & AtaStatus::Err))
            reply.registers.lba = outLba;
        return reply;
    }
    case 0xD5: { // READ LOG
        const uint8_t log = static_cast<uint8_t>(r.lba);
        if (r.count != 1)
            return InvalidField(r);
        if (log == AtaLogs::kSmartSummaryErrorLog)
            return copyOut(AtaLogs::SmartErrorLog(errorCount_));
        if (log == AtaLogs::kSmartSelfTestLog && spec_.selfTests.supported)
            return copyOut(AtaLogs::SmartSelfTestLog(selfTest_));
        return InvalidField(r);
    }
    case kEnable:
        smartEnabled_ = true;
        return Complete(r);
    case 0xD9: // DISABLE OPERATIONS
        smartEnabled_ = false;
        return Complete(r);
    case 0xDA: // RETURN STATUS
        return CompleteWith(r, r.count, outLba);
    default:
        return InvalidField(r);
    }
}

AtaReply AtaDrive::SmartOffline(const Request& r)
{
    const uint8_t subcommand = static_cast<uint8_t>(r.lba);
    const bool captive = (subcommand & 0x80) != 0;
    constexpr uint8_t kOffline = 0x00;
    constexpr uint8_t kAbort = 0x7F;
    if (subcommand == kOffline) {
        offlineStatus_ = 0x02; // off-line data collection completed without error
        return Complete(r);
    }
    if (subcommand == kAbort) {
        selfTest_.Stop(SelfTestEngine::Result::AbortedByHost, Now(), PowerOnHours());
        return Complete(r);
    }
    if (!spec_.selfTests.supported)
        return InvalidField(r);
    SelfTestEngine::Kind kind;
    double minutes = 0;
    switch (subcommand & 0x7F) {
    case 0x01:
        kind = SelfTestEngine::Kind::Short;
        minutes = spec_.selfTests.shortMinutes;
        break;
    case 0x02:
        kind = SelfTestEngine::Kind::Extended;
        minutes = spec_.selfTests.extendedMinutes;
        break;
    case 0x03:
        if (!spec_.selfTests.conveyance)
            return InvalidField(r);
        kind = SelfTestEngine::Kind::Conveyance;
        minutes = spec_.selfTests.conveyanceMinutes;
        break;
    default:
        return InvalidField(r); // selective self-test is not offered
    }
    if (!selfTest_.Start(kind, subcommand, Now(), minutes * 60.0))
        return Abort(r, kSenseAborted);
    if (!captive)
        return Complete(r);
    // Captive: the command ends with the test.
    clock_->Advance(minutes * 60.0);
    selfTest_.Update(Now(), PowerOnHours(), FirstReadFailure());
    if (selfTest_.LastResult() != SelfTestEngine::Result::CompletedOk) {
        AtaReply reply = Fail(r, AtaError::Abrt, kSenseAborted);
        reply.registers.lba = (r.lba & 0xFF) | (kSmartExceededHigh << 16) | (kSmartExceededMid << 8);
        return reply;
    }
    return Complete(r);
}

// ---- user data ----------------------------------------------------------------------

AtaReply AtaDrive::TransferUserData(const Request& r, bool write, bool extended)
{
    const uint64_t count = r.count != 0 ? r.count : (extended ? 65536 : 256);
    const uint32_t sector = LogicalSectorSize();
    if (!Has(r, count * sector, write ? DataDirection::Out : DataDirection::In))
        return BadBuffer();
    const IoResult io = TransferSectors(r.lba, r.data.first(count * sector), write);
    if (io.status == IoStatus::Ok && io.transferred < count * sector) {
        // The link dropped part of the transfer: an interface CRC error (ACS-4 6.3.5).
        AtaReply reply = Fail(r, AtaError::Interface | AtaError::Abrt, kSenseCrcError);
        reply.transferred = io.transferred;
        return reply;
    }
    return FromIo(r, io, write);
}

AtaReply AtaDrive::DataSetManagement(const Request& r)
{
    if (!spec_.trim || (r.feature & 0x0001) == 0)
        return InvalidField(r);
    const uint32_t blocks = r.count != 0 ? r.count : 65536;
    if (!Has(r, blocks * 512ull, DataDirection::Out))
        return BadBuffer();
    if (security_.Locked())
        return Abort(r, kSenseAccessDenied);
    const uint64_t accessible = capacity_.Accessible();
    struct Range {
        uint64_t lba, count;
    };
    std::vector<Range> ranges;
    for (size_t at = 0; at + 8 <= blocks * 512ull; at += 8) {
        const uint64_t entry = AtaBytes::Get(r.data, at, 8);
        const uint64_t lba = entry & 0xFFFFFFFFFFFFull;
        const uint64_t length = entry >> 48;
        if (length == 0)
            continue;
        if (lba >= accessible || length > accessible - lba)
            return Abort(r, kSenseLbaOutOfRange);
        ranges.push_back({ lba, length });
    }
    if (spec_.deterministicZeroAfterTrim) {
        const uint32_t sector = LogicalSectorSize();
        for (const auto& range : ranges)
            if (!medium_->FillZero(range.lba * sector, range.count * sector))
                return Abort(r, kSenseWriteError);
    }
    return Complete(r, blocks * 512ull);
}

// ---- trusted computing ----------------------------------------------------------------

AtaReply AtaDrive::Trusted(const Request& r, bool send)
{
    if (!spec_.tcg)
        return Unsupported(r);
    const uint8_t protocol = static_cast<uint8_t>(r.feature);
    const uint16_t specific = static_cast<uint16_t>(r.lba >> 8);
    // TRANSFER LENGTH in 512-byte units: COUNT 7:0 low, LBA 7:0 high (ACS-4 7.55).
    const size_t bytes = ((r.count & 0xFF) | (static_cast<size_t>(r.lba & 0xFF) << 8)) * 512u;
    if (!Has(r, bytes, send ? DataDirection::Out : DataDirection::In))
        return BadBuffer();
    const auto window = r.data.first(bytes);
    constexpr uint8_t kProtocolInformation = 0x00;
    if (protocol == kProtocolInformation) {
        if (send)
            return InvalidField(r);
        std::fill(window.begin(), window.end(), 0);
        if (specific == 0x0000) {
            // Supported security protocol list (SPC-4 7.7.1): length at 6-7, list from 8.
            std::vector<uint8_t> protocols { kProtocolInformation };
            if (protocolHandler_)
                for (uint8_t p : protocolHandler_->Protocols())
                    protocols.push_back(p);
            std::sort(protocols.begin(), protocols.end());
            protocols.erase(std::unique(protocols.begin(), protocols.end()), protocols.end());
            std::vector<uint8_t> list(8, 0);
            list[6] = static_cast<uint8_t>(protocols.size() >> 8);
            list[7] = static_cast<uint8_t>(protocols.size());
            list.insert(list.end(), protocols.begin(), protocols.end());
            std::copy_n(list.begin(), std::min(list.size(), window.size()), window.begin());
            return Complete(r, bytes);
        }
        if (specific == 0x0001) // certificate data: none
            return Complete(r, bytes);
        return InvalidField(r);
    }
    if (!protocolHandler_)
        return InvalidField(r);
    SecurityProtocolHandler::Result result;
    size_t transferred = bytes;
    if (send) {
        // A TCG revert or erase is a firmware erasure of its own.
        EraseByFirmware("tcg", [&] {
            result = protocolHandler_->Send(protocol, specific, window);
            return true;
        });
    } else {
        transferred = 0;
        result = protocolHandler_->Receive(protocol, specific, window, transferred);
    }
    switch (result) {
    case SecurityProtocolHandler::Result::Ok:
        return Complete(r, transferred);
    case SecurityProtocolHandler::Result::Aborted:
        return Abort(r, kSenseAborted);
    case SecurityProtocolHandler::Result::UnsupportedProtocol:
    case SecurityProtocolHandler::Result::InvalidField:
        break;
    }
    return InvalidField(r);
}

// ---- security -------------------------------------------------------------------------

AtaReply AtaDrive::SecurityCommand(const Request& r)
{
    if (!spec_.security.supported)
        return Unsupported(r);
    const uint8_t command = r.in.command;
    if (command == Op::SecurityErasePrepare)
        return security_.ErasePrepare() == AtaSecurity::Outcome::Ok ? Complete(r) : Abort(r, kSenseAborted);
    if (command == Op::SecurityFreezeLock)
        return security_.FreezeLock() == AtaSecurity::Outcome::Ok ? Complete(r) : Abort(r, kSenseAborted);
    if (!Has(r, 512, DataDirection::Out))
        return BadBuffer();
    const auto block = AtaSecurity::Block::Parse(r.data.first(512));
    AtaSecurity::Outcome outcome = AtaSecurity::Outcome::Abort;
    switch (command) {
    case Op::SecuritySetPassword:
        outcome = security_.SetPassword(block);
        break;
    case Op::SecurityUnlock:
        outcome = security_.Unlock(block);
        break;
    case Op::SecurityDisablePassword:
        outcome = security_.DisablePassword(block);
        break;
    case Op::SecurityEraseUnit:
        return SecurityEraseUnit(r, block);
    default:
        break;
    }
    if (outcome != AtaSecurity::Outcome::Ok)
        return Abort(r, kSenseAborted);
    return Complete(r, 512);
}

AtaReply AtaDrive::SecurityEraseUnit(const Request& r, const AtaSecurity::Block& block)
{
    if (security_.CheckEraseUnit(block) != AtaSecurity::Outcome::Ok)
        return Abort(r, kSenseAborted);
    const uint32_t sector = LogicalSectorSize();
    const double duration = 60.0 * (block.enhanced ? spec_.security.enhancedEraseMinutes : spec_.security.eraseMinutes);
    // Normal erase writes zeroes (or the drive's `normalPattern`) to the user data area;
    // enhanced erase covers every sector, by a new media key or by the drive's pattern.
    const uint64_t normalBytes = capacity_.Accessible() * sector;
    if (faults_.removalDuring) {
        const auto& removal = *faults_.removalDuring;
        if (removal.operation == QLatin1String("security-erase") || removal.operation == QLatin1String("any")) {
            const double fraction = std::clamp(removal.atProgress, 0.0, 1.0);
            const uint64_t doneBytes
                = static_cast<uint64_t>(static_cast<double>(normalBytes / sector) * fraction) * sector;
            if (doneBytes > 0)
                medium_->FillZero(0, doneBytes);
            clock_->Advance(duration * fraction);
            CheckRemovalFault("security-erase", fraction);
            return AtaReply { Transport::NotPresent, {}, 0 };
        }
    }
    const bool ok = EraseByFirmware("security-erase", [&] {
        if (!block.enhanced)
            return medium_->FillPattern(0, normalBytes, spec_.security.normalPattern);
        if (spec_.security.enhancedCrypto)
            return medium_->ChangeMediaKey();
        return medium_->FillPattern(0, medium_->SizeBytes(), spec_.security.enhancedPattern);
    });
    clock_->Advance(duration);
    if (!ok)
        return Abort(r, kSenseWriteError);
    security_.EraseDone();
    qCInfo(lcEmuAta) << "drive" << spec_.number << (block.enhanced ? "enhanced" : "normal") << "security erase done";
    return Complete(r, 512);
}

// ---- sanitize -------------------------------------------------------------------------

AtaReply AtaDrive::Sanitize(const Request& r)
{
    if (!spec_.sanitize.Any())
        return Unsupported(r);
    const bool failureMode = (r.count & 0x0010) != 0;
    const uint32_t key = static_cast<uint32_t>(r.lba);
    auto start = [&](SanitizeOperation::Method method, SanitizeOperation::Overwrite overwrite) {
        if (sanitize_.IsRunning())
            return Abort(r, kSenseSanitizeInProgress);
        sanitize_.Start(method, Now(), spec_.sanitize.seconds, failureMode, overwrite);
        pendingWriteSame_.reset();
        return Complete(r);
    };
    switch (r.feature) {
    case 0x0000: { // SANITIZE STATUS EXT
        if ((r.count & 0x0001) != 0)
            sanitize_.ClearFailure();
        if (sanitize_.GetState() == SanitizeOperation::State::Failed) {
            AtaReply reply = Fail(r, AtaError::Abrt, kSenseSanitizeFailed, 0x01); // reason: sanitize unsuccessful
            reply.registers.count = 0;
            return reply;
        }
        uint16_t count = 0;
        if (sanitize_.GetState() == SanitizeOperation::State::Completed)
            count |= 0x8000;
        if (sanitize_.IsRunning())
            count |= 0x4000;
        return CompleteWith(r, count, sanitize_.Progress16(Now()));
    }
    case 0x0011:
        if (!spec_.sanitize.crypto || key != kCryptoScrambleKey)
            return InvalidField(r);
        return start(SanitizeOperation::Method::CryptoScramble, {});
    case 0x0012:
        if (!spec_.sanitize.block || key != kBlockEraseKey)
            return InvalidField(r);
        return start(SanitizeOperation::Method::BlockErase, {});
    case 0x0014: {
        if (!spec_.sanitize.overwrite || static_cast<uint16_t>(r.lba >> 32) != kOverwriteKey)
            return InvalidField(r);
        SanitizeOperation::Overwrite overwrite;
        overwrite.pattern = key;
        overwrite.passes = static_cast<uint8_t>((r.count & 0x0F) == 0 ? 16 : (r.count & 0x0F));
        overwrite.invertBetweenPasses = (r.count & 0x0080) != 0;
        return start(SanitizeOperation::Method::Overwrite, overwrite);
    }
    default:
        return InvalidField(r);
    }
}

// ---- features -------------------------------------------------------------------------

AtaReply AtaDrive::SetFeatures(const Request& r)
{
    const uint8_t subcommand = static_cast<uint8_t>(r.feature);
    const uint8_t count = static_cast<uint8_t>(r.count);
    constexpr uint8_t kSoftwareSettingsPreservation = 0x06;
    switch (subcommand) {
    case 0x10: // enable a SATA feature
    case 0x90: // disable a SATA feature
        if (count == kSoftwareSettingsPreservation) {
            if (!spec_.ssp)
                return InvalidField(r);
            sspEnabled_ = subcommand == 0x10;
            return Complete(r);
        }
        return InvalidField(r);
    case 0x02:
        writeCacheEnabled_ = true;
        return Complete(r);
    case 0x82:
        writeCacheEnabled_ = false;
        return Complete(r);
    case 0x03: // set transfer mode
    case 0x55:
    case 0xAA: // read look-ahead
    case 0x66:
    case 0xCC: // revert to power-on defaults
        return Complete(r);
    case 0xC3: // sense data reporting
        if (!spec_.senseData)
            return InvalidField(r);
        senseEnabled_ = (count & 0x01) != 0;
        return Complete(r);
    default:
        return InvalidField(r);
    }
}

// ---- capacity chain -------------------------------------------------------------------

AtaReply AtaDrive::NativeMax(const Request& r, bool extended)
{
    if (!spec_.hpa)
        return Unsupported(r);
    uint64_t max = Reported(capacity_.ReadNativeMax() + 1) - 1;
    if (!extended) {
        max = std::min<uint64_t>(max, 0x0FFFFFFF);
        AtaReply reply = CompleteWith(r, r.count, max & 0xFFFFFF);
        reply.registers.device = static_cast<uint8_t>((r.in.device & 0xF0) | ((max >> 24) & 0x0F));
        return reply;
    }
    return CompleteWith(r, r.count, max);
}

AtaReply AtaDrive::SetMax(const Request& r, bool extended)
{
    if (!spec_.hpa)
        return Unsupported(r);
    if (!extended && r.feature != 0x00)
        return InvalidField(r); // the obsolete SET MAX password subcommands
    if (security_.Locked())
        return Abort(r, kSenseAccessDenied);
    // COUNT bit 0, VALUE VOLATILE: set keeps the value across resets (ACS-3 7.51).
    const bool keep = (r.count & 0x0001) != 0;
    switch (capacity_.SetMax(r.lba, keep)) {
    case AtaCapacity::Outcome::Ok:
        return Complete(r);
    case AtaCapacity::Outcome::IdNotFound:
        return Fail(r, AtaError::IdNotFound, kSenseLbaOutOfRange);
    case AtaCapacity::Outcome::Abort:
        break;
    }
    return Abort(r, kSenseCommandSequenceError);
}

AtaReply AtaDrive::DeviceConfiguration(const Request& r)
{
    if (!spec_.dco || spec_.dcoLocked)
        return Unsupported(r);
    const uint8_t subcommand = static_cast<uint8_t>(r.feature);
    auto outcome = [&](AtaCapacity::Outcome result, size_t transferred) {
        return result == AtaCapacity::Outcome::Ok ? Complete(r, transferred) : Abort(r, kSenseAborted);
    };
    switch (subcommand) {
    case 0xC0: // RESTORE
        return outcome(capacity_.DcoRestore(), 0);
    case 0xC1: // FREEZE LOCK
        return outcome(capacity_.DcoFreeze(), 0);
    case 0xC2: { // IDENTIFY (ACS-3 7.9.4)
        if (!Has(r, 512, DataDirection::In))
            return BadBuffer();
        Page block {};
        AtaBytes::PutWord(block, 0, 0x0002); // revision
        AtaBytes::PutWord(block, 1, 0x0007); // multiword DMA modes
        AtaBytes::PutWord(block, 2, 0x007F); // Ultra DMA modes
        // The largest maximum a DEVICE CONFIGURATION SET may give, that is the factory
        // capacity, not the overlay now in force: hosts find an overlay by comparing it
        // with READ NATIVE MAX ADDRESS.
        AtaBytes::Put(block, 6, 6, Reported(capacity_.Native()) - 1);
        uint16_t features = 0x0107; // SMART, self-test, error log, 48-bit
        if (spec_.security.supported)
            features |= 0x0008;
        if (spec_.hpa)
            features |= 0x0080;
        AtaBytes::PutWord(block, 7, features);
        AtaBytes::SealChecksum(block);
        std::copy(block.begin(), block.end(), r.data.begin());
        return Complete(r, 512);
    }
    case 0xC3: { // SET
        if (!Has(r, 512, DataDirection::Out))
            return BadBuffer();
        const auto block = r.data.first(512);
        if (block[510] != 0xA5 || !AtaBytes::ChecksumValid(block))
            return InvalidField(r);
        if (security_.Locked())
            return Abort(r, kSenseAccessDenied);
        return outcome(capacity_.DcoSet(AtaBytes::Get(block, 6, 6)), 512);
    }
    default:
        return InvalidField(r);
    }
}

AtaReply AtaDrive::AccessibleMax(const Request& r)
{
    if (!spec_.amax)
        return Unsupported(r);
    switch (r.feature) {
    case 0x0000: // GET NATIVE MAX ADDRESS EXT
        return CompleteWith(r, r.count, Reported(capacity_.GetNativeMaxAddress() + 1) - 1);
    case 0x0001: // SET ACCESSIBLE MAX ADDRESS EXT
        if (security_.Locked())
            return Abort(r, kSenseAccessDenied);
        switch (capacity_.SetAccessibleMax(r.lba)) {
        case AtaCapacity::Outcome::Ok:
            return Complete(r);
        case AtaCapacity::Outcome::IdNotFound:
            return Fail(r, AtaError::IdNotFound, kSenseLbaOutOfRange);
        case AtaCapacity::Outcome::Abort:
            break;
        }
        return Abort(r, kSenseAborted);
    case 0x0002: // FREEZE ACCESSIBLE MAX ADDRESS EXT
        capacity_.FreezeAccessibleMax();
        return Complete(r);
    default:
        return InvalidField(r);
    }
}

// ---- storage element depopulation ----------------------------------------------------

AtaReply AtaDrive::PhysicalElementStatus(const Request& r)
{
    if (!elements_.Supported())
        return Unsupported(r);
    const size_t pages = r.count;
    if (pages == 0)
        return InvalidField(r);
    if (!Has(r, pages * 512, DataDirection::In))
        return BadBuffer();
    const auto window = r.data.first(pages * 512);
    std::fill(window.begin(), window.end(), 0);
    // Header and 32-byte descriptors (ACS-5 7.15), little-endian as ATA data is.
    const uint32_t startElement = static_cast<uint32_t>(r.lba);
    std::vector<StorageElements::Element> listed;
    for (const auto& element : elements_.Elements())
        if (element.id >= startElement)
            listed.push_back(element);
    const size_t room = window.size() / 32 - 1;
    const size_t returned = std::min(room, listed.size());
    AtaBytes::Put(window, 0, 4, listed.size());
    AtaBytes::Put(window, 4, 4, returned);
    for (const auto& element : elements_.Elements())
        if (element.health == StorageElements::kHealthDepopulating)
            AtaBytes::Put(window, 8, 4, element.id);
    for (size_t i = 0; i < returned; ++i) {
        const size_t at = 32 * (i + 1);
        AtaBytes::Put(window, at + 4, 4, listed[i].id);
        window[at + 14] = 0x01; // storage element
        window[at + 15] = listed[i].health;
        AtaBytes::Put(window, at + 16, 8, elements_.SectorsPerElement());
    }
    return Complete(r, window.size());
}

AtaReply AtaDrive::RemoveElement(const Request& r)
{
    if (!elements_.Supported())
        return Unsupported(r);
    const uint32_t id = static_cast<uint32_t>(r.feature) << 16 | r.count;
    switch (elements_.StartRemove(id, Now(), spec_.depopulationSeconds)) {
    case StorageElements::Refusal::None:
        return Complete(r);
    case StorageElements::Refusal::Busy:
        return Abort(r, kSenseDepopulationInProgress);
    default:
        return InvalidField(r);
    }
}

AtaReply AtaDrive::RestoreElements(const Request& r)
{
    if (!elements_.Supported())
        return Unsupported(r);
    switch (elements_.StartRestore(Now(), spec_.depopulationSeconds)) {
    case StorageElements::Refusal::None:
        return Complete(r);
    case StorageElements::Refusal::Busy:
        return Abort(r, kSenseDepopulationInProgress);
    default:
        return Abort(r, kSenseCommandSequenceError);
    }
}

} // namespace emu
