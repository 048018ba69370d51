#include "Device/Commands/Opal/DeviceTcg.h"

#include "Device/Commands/Opal/OpalLogging.h"
#include "Device/Commands/OpalExt.h"

#include "datastructs/DeviceNotificationCodes.h"

#include <algorithm>

namespace Opal {

namespace {

using Common::DataStructs::DeviceNotification;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;

namespace Note = Common::DataStructs::DeviceNotificationCode;
namespace Severity = Common::DataStructs::DeviceNotificationType;

constexpr std::uint64_t MinimumEraseSeconds = 30;

QString Tag(const std::shared_ptr<ISecurityCarrier>& device)
{
    return DeviceTag(device ? device->GetName() : std::string());
}

void AddWarning(StorageDevice& record, std::int32_t code)
{
    if (!record.HasNotification(code)) {
        record.Notifications.push_back(DeviceNotification::MakeWarning(code, QString()));
    }
}

} // namespace

void DetermineTcgSupport(const std::shared_ptr<ISecurityCarrier>& device, StorageDevice& record)
{
    const OpalExt opal(device);
    if (!opal.TcgSupported) {
        return;
    }
    record.SupportsTcgFeatures = true;
    record.TcgVersion = static_cast<std::int32_t>(opal.SscType);
    if (!record.HasNotification(Note::TcgFeatureSet)) {
        const QString ssc = TcgSscTypeToString(opal.SscType);
        DeviceNotification note(Note::TcgFeatureSet);
        note.Type = Severity::Information;
        note.PrimaryText = QString::fromStdString(note.PrimaryText).arg(ssc).toStdString();
        note.SecondaryText = QString::fromStdString(note.SecondaryText).arg(ssc).toStdString();
        record.Notifications.push_back(note);
    }
    if (opal.LockingSupported) {
        record.TcgLockingEnabled = opal.LockingEnabled;
        record.TcgShadowMbrSupported = opal.ShadowMbrSupported;
        record.TcgShadowMbrEnabled = opal.MbrEnabled;
        record.TcgMbrShadowingActive = opal.MbrDone;
        if (opal.MbrDone && !record.HasNotification(Note::ShadowMbr)) {
            DeviceNotification note(Note::ShadowMbr);
            note.Type = Severity::Error;
            record.Notifications.push_back(note);
        }
        record.SelfEncryptingDrive = opal.MediaEncryption;
        for (const FirmwareEraseType type : opal.GetSupportedEraseTypes()) {
            switch (type) {
            case FirmwareEraseType::TcgCrypto:
                record.SupportsTcgCryptoErase = true;
                break;
            case FirmwareEraseType::TcgBlock:
                record.SupportsTcgBlockErase = true;
                break;
            case FirmwareEraseType::TcgOverwrite:
                record.SupportsTcgOverwrite = true;
                break;
            case FirmwareEraseType::TcgUnmap:
                record.SupportsTcgUnmap = true;
                break;
            case FirmwareEraseType::TcgResetWritePointers:
                record.SupportsTcgResetWritePointers = true;
                break;
            default:
                break;
            }
        }
    }
    if (opal.BlockSidSupported) {
        record.TcgSidAuthenticationBlockSupported = true;
        record.TcgSidAuthenticationBlockActive = opal.SidBlockedState;
        if (opal.SidBlockedState) {
            AddWarning(record, Note::SidBlocked);
        }
        record.TcgHasUserPassword = opal.SidValueState;
        if (opal.SidValueState) {
            AddWarning(record, Note::TcgPassword);
        }
    }
    // An Enterprise drive reports locking as enabled from the factory on (its bands
    // always exist), so only a locked band counts there; on the other SSCs enabled
    // locking means an owner has taken the drive.
    const bool ownedLocking = opal.LockingEnabled && opal.SscType != TcgSscType::Enterprise;
    if (opal.Locked || ownedLocking || opal.SidValueState || opal.SidBlockedState) {
        record.TcgLocked = true;
        AddWarning(record, Note::TcgLocked);
    }
}

ErrorCode SetPsid(const std::shared_ptr<ISecurityCarrier>& device, StorageDevice& record, const std::string& psid)
{
    OpalExt opal(device);
    if (!opal.TcgSupported) {
        return ErrorCode::NotSupported;
    }
    const bool present = record.HasNotification(Note::Psid);
    const ErrorCode result = opal.ValidatePsid(psid);
    if (result == ErrorCode::Success) {
        record.PSID = psid;
        if (present) {
            record.SetNotificationType(Note::Psid, Severity::Success);
        } else {
            record.Notifications.push_back(DeviceNotification::MakeSuccess(Note::Psid));
        }
        record.SetNotificationText(Note::Psid, QString::fromStdString(psid));
    } else if (!present) {
        DeviceNotification note(Note::Psid);
        note.Type = Severity::Error;
        record.Notifications.push_back(note);
    }
    return result;
}

ErrorCode TcgRevertTper(const std::shared_ptr<ISecurityCarrier>& device, const StorageDevice& record,
                        FirmwareEraseType type)
{
    OpalExt opal(device);
    if (!opal.TcgSupported) {
        return ErrorCode::NotSupported;
    }
    if (record.TcgLocked) {
        return ErrorCode::AccessDenied;
    }
    std::string msid;
    ErrorCode result = opal.InitialSetup(msid, OpalExt::ToDataRemovalMechanism(type));
    if (result != ErrorCode::Success) {
        qCWarning(lcOpal).noquote() << Tag(device) << "TCG Initial Setup failed." << Common::DataStructs::ToInt(result);
        return result;
    }
    result = opal.SscType == TcgSscType::Enterprise ? opal.EnterpriseEraseAllLockingRanges(msid)
                                                    : opal.RevertTPer(msid, false);
    if (result != ErrorCode::Success) {
        qCWarning(lcOpal).noquote() << Tag(device) << "TCG Revert TPer failed." << Common::DataStructs::ToInt(result);
        return result;
    }
    return ErrorCode::Success;
}

ErrorCode TcgRevertTperWithPsid(const std::shared_ptr<ISecurityCarrier>& device, StorageDevice& record)
{
    OpalExt opal(device);
    if (!opal.TcgSupported) {
        return ErrorCode::NotSupported;
    }
    const ErrorCode result = opal.RevertTPer(record.PSID, true);
    if (result != ErrorCode::Success) {
        return result;
    }
    record.TcgLocked = false;
    record.TcgHasUserPassword = false;
    record.TcgMbrShadowingActive = false;
    record.TcgSidAuthenticationBlockActive = false;
    for (const std::int32_t code : { Note::TcgLocked, Note::TcgPassword, Note::ShadowMbr, Note::SidBlocked }) {
        record.RemoveNotification(code);
    }
    return ErrorCode::Success;
}

bool EstimateTcgEraseTime(const std::shared_ptr<ISecurityCarrier>& device, FirmwareEraseType type,
                          std::uint64_t& seconds)
{
    const OpalExt opal(device);
    if (opal.GetSupportedEraseTypes().count(type) == 0) {
        return false;
    }
    std::uint64_t estimate = 0;
    if (opal.GetEraseTimeEstimate(type, estimate) != ErrorCode::Success) {
        return false;
    }
    seconds = std::max(estimate, MinimumEraseSeconds);
    return true;
}

} // namespace Opal
