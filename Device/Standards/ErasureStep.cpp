#include "Device/Standards/ErasureStep.h"

#include "common/Options.h"
#include "common/Utils/String.h"
#include "datastructs/Enumerations.h"
#include "datastructs/StorageDevice.h"

#include <QCoreApplication>
#include <QRandomGenerator64>

#include <algorithm>

namespace Common {

namespace {

using DataStructs::ClassificationLevel;
using DataStructs::ToInt;

QString DynamicStepLine(const char* specification)
{
    return QCoreApplication::translate("ErasureStep",
                                       "Purges or clears the device in accordance with the %1 specification")
        .arg(QString::fromLatin1(specification));
}

} // namespace

ErasureStep::ErasureStep(ErasureStepToken token)
    : token(token)
{
}

QStringList ErasureStep::GetDescription() const
{
    switch (token) {
    case ErasureStepToken::Random:
        return { QCoreApplication::translate("ErasureStep", "Overwrite with random data") };
    case ErasureStepToken::Verify:
        return { QCoreApplication::translate("ErasureStep", "Data verification") };
    case ErasureStepToken::Nist:
        return { DynamicStepLine("NIST 800-88r1") };
    case ErasureStepToken::Ieee:
        return { DynamicStepLine("IEEE 2883-2022") };
    case ErasureStepToken::BsiRandom:
        return { QCoreApplication::translate("ErasureStep",
                                             "Overwrite with random data generated using the BSI algorithm") };
    case ErasureStepToken::ResetMbr:
        return { QCoreApplication::translate("ErasureStep", "Reset Master Boot Record") };
    default:
        return {};
    }
}

bool ErasureStep::IsSupportedBy(const DataStructs::StorageDevice&, const Options&) const
{
    switch (token) {
    case ErasureStepToken::Value:
    case ErasureStepToken::Random:
    case ErasureStepToken::Verify:
    case ErasureStepToken::BsiRandom:
    case ErasureStepToken::ResetMbr:
        return true;
    default:
        return false;
    }
}

bool ErasureStep::UsesFirmwareCommand(const DataStructs::StorageDevice&) const
{
    return false;
}

ErasureValueStep::ErasureValueStep(std::vector<std::uint8_t> pattern, bool allowFirmware, bool isRandomByte)
    : ErasureStep(ErasureStepToken::Value)
    , allowFirmware(allowFirmware)
    , pattern(std::move(pattern))
    , isRandomByte(isRandomByte)
{
}

QStringList ErasureValueStep::GetDescription() const
{
    if (isRandomByte)
        return { QCoreApplication::translate("ErasureValueStep", "Overwrite with a random byte") };
    return { QCoreApplication::translate("ErasureValueStep", "Overwrite with value '%1'")
                 .arg(Utils::String::BytesToHex(pattern)) };
}

VerifyStep::VerifyStep(bool boundaryOnly, std::int32_t percent)
    : ErasureStep(ErasureStepToken::Verify)
    , boundaryOnly(boundaryOnly)
    , percent(percent)
{
}

DynamicErasureStep::DynamicErasureStep(ErasureStepToken token, std::int32_t percent)
    : ErasureStep(token)
    , percent(percent)
{
}

bool DynamicErasureStep::IsSupportedBy(const DataStructs::StorageDevice& device, const Options& options) const
{
    const bool nist = token == ErasureStepToken::Nist;
    const std::int32_t required
        = ErasureLevelFromString(options.GetString(nist ? "nist-required-nist-method" : "ieee-required-ieee-method"));
    if (required == ToInt(ClassificationLevel::Unknown))
        return true;
    const std::int32_t predicted = nist ? device.PredictedNistLevel : device.PredictedIeeeLevel;
    if (predicted == required)
        return true;
    if (predicted == ToInt(ClassificationLevel::Unknown))
        return false;
    if (predicted == ToInt(ClassificationLevel::Clear) && required == ToInt(ClassificationLevel::Purge))
        return false;
    return true;
}

bool DynamicErasureStep::UsesFirmwareCommand(const DataStructs::StorageDevice&) const
{
    return true;
}

FirmwareStep::FirmwareStep(FirmwareStepMethods methods, std::int32_t postPercent, std::int32_t prePercent, bool verify)
    : ErasureStep(ErasureStepToken::Firmware)
    , verify(verify)
    , prePercent(prePercent)
    , postPercent(postPercent)
    , methods(std::move(methods))
{
}

QStringList FirmwareStep::GetDescription() const
{
    QStringList lines { QCoreApplication::translate("FirmwareStep", "Firmware-based overwrite") };
    if (verify)
        lines << QCoreApplication::translate("FirmwareStep", "Data verification");
    return lines;
}

const FirmwareStepEntry* FirmwareStep::FindEntry(std::int32_t commandSet) const
{
    for (const std::int32_t key : { commandSet, FirmwareStepKeyAll, FirmwareStepKeyOther }) {
        const auto it = methods.find(key);
        if (it != methods.end())
            return &it->second;
    }
    return nullptr;
}

bool FirmwareStep::IsSupportedBy(const DataStructs::StorageDevice& device, const Options&) const
{
    const FirmwareStepEntry* entry = FindEntry(device.CommandSet);
    if (!entry)
        return false;
    if (entry->fallback)
        return true;
    return std::any_of(entry->methods.begin(), entry->methods.end(), [&](FirmwareEraseType method) {
        return DeviceSupportsFirmwareMethod(device, method);
    });
}

bool FirmwareStep::UsesFirmwareCommand(const DataStructs::StorageDevice& device) const
{
    const FirmwareStepEntry* entry = FindEntry(device.CommandSet);
    return !entry || !entry->methods.empty();
}

bool DeviceSupportsFirmwareMethod(const DataStructs::StorageDevice& device, FirmwareEraseType method)
{
    switch (method) {
    case FirmwareEraseType::SecureErase:
        return device.SupportsSecureErase;
    case FirmwareEraseType::Enhanced:
        return device.SupportsEnhancedSecureErase;
    case FirmwareEraseType::SanitizeOverwrite:
        return device.SupportsSanitizeDeviceOverwrite;
    case FirmwareEraseType::SanitizeBlock:
        return device.SupportsSanitizeDeviceBlockErase;
    case FirmwareEraseType::SanitizeCrypto:
        return device.SupportsSanitizeDeviceCryptoScramble;
    case FirmwareEraseType::TcgCrypto:
        return device.SupportsTcgCryptoErase;
    case FirmwareEraseType::TcgOverwrite:
        return device.SupportsTcgOverwrite;
    case FirmwareEraseType::TcgBlock:
        return device.SupportsTcgBlockErase;
    case FirmwareEraseType::TcgUnmap:
        return device.SupportsTcgUnmap;
    case FirmwareEraseType::TcgResetWritePointers:
        return device.SupportsTcgResetWritePointers;
    case FirmwareEraseType::ScsiFormatUnit:
        return device.SupportsScsiFormatUnit;
    case FirmwareEraseType::NvmeFormatUserData:
        return device.SupportsNvmeFormatUserDataErase;
    case FirmwareEraseType::NvmeFormatCrypto:
        return device.SupportsNvmeFormatCryptoErase;
    }
    return false;
}

std::int32_t ErasureLevelFromString(const std::string& text)
{
    if (Utils::String::EqualsIgnoreCase(text, "Clear"))
        return ToInt(ClassificationLevel::Clear);
    if (Utils::String::EqualsIgnoreCase(text, "Purge"))
        return ToInt(ClassificationLevel::Purge);
    return ToInt(ClassificationLevel::Unknown);
}

std::shared_ptr<ErasureStep> MakeValueStep(std::uint32_t value, int width, bool allowFirmware)
{
    width = std::clamp(width, 1, 4);
    std::vector<std::uint8_t> pattern;
    for (int i = width - 1; i >= 0; --i)
        pattern.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return std::make_shared<ErasureValueStep>(std::move(pattern), allowFirmware, false);
}

std::shared_ptr<ErasureStep> MakeValueStepFromBytes(const std::vector<std::uint8_t>& bytes, bool allowFirmware)
{
    return std::make_shared<ErasureValueStep>(bytes, allowFirmware, false);
}

std::shared_ptr<ErasureStep> MakeRandomByteStep(const std::vector<std::uint8_t>& exclusions)
{
    std::uint8_t byte = 0;
    do {
        byte = static_cast<std::uint8_t>(QRandomGenerator64::global()->generate() % 255 + 1);
    } while (std::find(exclusions.begin(), exclusions.end(), byte) != exclusions.end());
    return std::make_shared<ErasureValueStep>(std::vector<std::uint8_t> { byte }, false, true);
}

std::shared_ptr<ErasureStep> MakeRandomStep()
{
    return std::make_shared<ErasureStep>(ErasureStepToken::Random);
}

std::shared_ptr<ErasureStep> MakeBsiRandomStep()
{
    return std::make_shared<ErasureStep>(ErasureStepToken::BsiRandom);
}

std::shared_ptr<ErasureStep> MakeResetMbrStep()
{
    return std::make_shared<ErasureStep>(ErasureStepToken::ResetMbr);
}

std::shared_ptr<ErasureStep> MakeVerifyStep(std::int32_t percent)
{
    return std::make_shared<VerifyStep>(percent == 0, percent);
}

std::shared_ptr<ErasureStep> MakeBoundaryVerifyStep()
{
    return MakeVerifyStep(0);
}

std::shared_ptr<ErasureStep> MakeFullVerifyStep()
{
    return MakeBoundaryVerifyStep();
}

std::shared_ptr<ErasureStep> MakeNistStep(std::int32_t percent)
{
    return std::make_shared<DynamicErasureStep>(ErasureStepToken::Nist, percent);
}

std::shared_ptr<ErasureStep> MakeIeeeStep(std::int32_t percent)
{
    return std::make_shared<DynamicErasureStep>(ErasureStepToken::Ieee, percent);
}

std::shared_ptr<ErasureStep> MakeFirmwareStep(const FirmwareStepMethods& methods, std::int32_t postPercent,
                                              std::int32_t prePercent, bool verify)
{
    return std::make_shared<FirmwareStep>(methods, postPercent, prePercent, verify);
}

} // namespace Common
