#include "common/Options/OptionVocabulary.h"

#include "common/Options.h"
#include "common/Options/FirmwareMethodOptions.h"
#include "common/Options/OptionNames.h"

#include <QCoreApplication>

#include <array>
#include <charconv>
#include <cstdint>
#include <initializer_list>

namespace po = boost::program_options;

namespace {

namespace Name = Common::OptionNames;

// One blank-free word that makes up the whole value.
const std::string& SingleWord(const std::vector<std::string>& tokens, boost::any& value)
{
    po::validators::check_first_occurrence(value);
    const std::string& word = po::validators::get_single_string(tokens);
    if (word.find_first_of(" \t") != std::string::npos)
        throw po::invalid_option_value(word);
    return word;
}

// A leading number is the code itself (so "2x" reads as 2); otherwise the name decides.
template <class E, class FromName>
void ValidateEnumeration(boost::any& value, const std::vector<std::string>& tokens, FromName fromName)
{
    const std::string& word = SingleWord(tokens, value);
    std::int32_t code = 0;
    const char* begin = word.data();
    const char* end = word.data() + word.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, code);
    if (ec == std::errc::result_out_of_range)
        throw po::invalid_option_value(word);
    if (ec == std::errc() && ptr != begin)
        value = static_cast<E>(code);
    else
        value = fromName(word);
}

QString Describe(const char* text)
{
    return QCoreApplication::translate("Options", text);
}

class Group {
public:
    explicit Group(const char* caption)
        : caption_(Describe(caption).toStdString())
        , description_(caption_)
    {
    }

    template <class T>
    Group& Add(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            description_.add_options()(name, po::value<T>());
        return *this;
    }

    Group& Flags(std::initializer_list<const char*> names, bool implied = true) { return AddFlags(names, implied); }

    template <std::size_t N>
    Group& Flags(const std::array<const char*, N>& names, bool implied = true)
    {
        return AddFlags(names, implied);
    }

    Group& Add(const std::string& name, po::value_semantic* semantic)
    {
        description_.add_options()(name.c_str(), semantic);
        return *this;
    }

    po::options_description& Get() { return description_; }

    OptionVocabulary::GroupNames Names() const
    {
        OptionVocabulary::GroupNames names { caption_, {} };
        for (const auto& option : description_.options())
            names.names.push_back(option->long_name());
        return names;
    }

private:
    template <class Names>
    Group& AddFlags(const Names& names, bool implied)
    {
        for (const char* name : names)
            description_.add_options()(name, po::value<bool>()->implicit_value(implied));
        return *this;
    }

    std::string caption_;
    po::options_description description_;
};

using Common::ErasureStandard;
using Common::DataStructs::ExitOption;
using Common::DataStructs::SambaSecurity;
using Common::DataStructs::SelfTestType;

} // namespace

OptionVocabulary::OptionVocabulary()
{
    Group general("General Options");
    general.Add(Name::Help, new po::untyped_value(true))
        .Flags({ Name::DisplayScreensaver, Name::Console, Name::ZkpWorkflowUseDefault, Name::AutoExit,
                 Name::AutoSaveReports, Name::DisableIndividualConfig, Name::DisableUserFieldPrompting,
                 Name::CorvaneValidateRemoteCertificate })
        .Add<int>({ Name::DisplayScreensaverSeconds, Name::WsUpdateSeconds, Name::AutoStartDelay })
        .Add<double>({ Name::UiScalingFactor })
        .Add<std::string>({ Name::ConfigPath, Name::CustomPath, Name::DriveInfo, Name::Workflow, Name::ZkpWorkflow,
                            Name::ZkpWorkflowPath, Name::OperatingMode, Name::DeviceLayout, Name::CorvaneUrl,
                            Name::CorvaneUsername, Name::CorvanePassword, Name::CorvaneSessionType })
        .Add(Name::WsProgress, po::value<std::vector<std::string>>()->composing());

    Group erasure("Erasure and Verification Options");
    erasure
        .Flags({ Name::FingerprintDevice, Name::FailOnSmartFail, Name::FailOnPostSmartFail, Name::SolidRandom,
                 Name::BsiUseSha, Name::PreErasureEncryptionKeyReset, Name::PostErasureEncryptionKeyReset,
                 Name::NistAllowDcoLockWithFwerase, Name::VerifyTrackByteDistribution,
                 Name::EnableSmartTestCaptiveMode })
        .Flags({ Name::FailOnProtectionRemovalFail }, false)
        .Add<int>({ Name::VerificationPercent, Name::ErasureVerificationPercent, Name::SmartErrorLogMax,
                    Name::PostSmartErrorLogMax, Name::SmartMaxRemap, Name::PostSmartMaxRemap, Name::MaxDeviceErrors,
                    Name::SleepSeconds, Name::VerifyBeginningSectorsToSkip, Name::VerifyEndSectorsToSkip })
        .Add<std::uint64_t>({ Name::FingerprintSector })
        .Add<char>({ Name::VerifyType })
        .Add<std::string>({ Name::ErasureStandardChoices, Name::Disk, Name::SmartIdMaxValue, Name::PostSmartIdMaxValue,
                            Name::SmartGather, Name::NistRequiredNistMethod, Name::IeeeRequiredIeeeMethod,
                            Name::DeviceSleepMode, Name::DeviceCooling, Name::TpmAction, Name::TpmOwnerPassphrase,
                            Name::PostOverwritePass, Name::VerifyRepeatingBytePattern })
        .Add<ErasureStandard>(
            { Name::ErasureStandard, Name::ErasureStandardSsd, Name::ErasureStandardNvme, Name::ErasureStandardSshd })
        .Add<SelfTestType>({ Name::PerformSmartTest, Name::PostPerformSmartTest });

    Group reimaging("Reimaging Options");
    reimaging.Flags({ Name::TovInstallDpk, Name::TovUseCitizenshipLicense })
        .Add<std::string>({ Name::TovImageName, Name::TovImagesPath, Name::TovImagesShareUser,
                            Name::TovImagesSharePassword, Name::TovDriversPath, Name::TovDriversShareUser,
                            Name::TovDriversSharePassword, Name::TovMscBusinessId, Name::TovMscServerIp });

    Group reporting("General Reporting Options");
    reporting
        .Flags({ Name::ReportToRemovable, Name::EnableJobPerDrive, Name::ConsolidatedReporting,
                 Name::AllowNonTaggedRemovablesToBeErased, Name::BootableReport, Name::ReportSignatureLine,
                 Name::SaveReportsToPartition })
        .Add(Name::ReportReallocatedSectors, po::value<int>()->implicit_value(0))
        .Add<std::string>({ Name::ReportFileTypes, Name::ReportDirectory, Name::ReportFilenamePattern,
                            Name::RemovableDeviceTagName, Name::EncryptReports, Name::BootableReportQrcode,
                            Name::ReportUtcOffset });

    Group share("Network Share Destination Options");
    share
        .Add<std::string>({ Name::SambaServer, Name::SambaUser, Name::SambaPassword, Name::SambaDomain,
                            Name::SambaDirectory, Name::SambaOptions })
        .Add<SambaSecurity>({ Name::SambaSecurity });

    Group misc("Miscellaneous Options");
    misc.Flags({ Name::StopOnDirty, Name::DisableCancel, Name::OnlyUsbDrives, Name::IgnoreUsbDrives,
                 Name::IgnoreUsbBootDrives, Name::IgnoreWindowsDrives })
        .Flags(Name::FirmwareMethods)
        .Flags(
            { Name::AttemptCryptoFirst, Name::UseWriteSame, Name::IgnoreAmaxSize, Name::IgnoreDcoSize, Name::UseTrim })
        .Flags({ Name::EnsureRemappedErasure, Name::RemappedErasureMandatory }, false)
        .Add<int>({ Name::LanguageId })
        .Add<std::string>({ Name::ErasureConfirmation, Name::IgnoreDevices, Name::DcoLockWarningLevel })
        .Add<ExitOption>({ Name::ExitOptions });

    Group userFields("Custom User Field Options");
    for (unsigned n = 1; n <= Options::UserFieldCount; ++n) {
        std::string name, type, value, values, required, perDevice, locked, showInEditor, pattern, patternHint;
        Options::GetUserFieldOptionNames(n, &name, &type, &value, &values, &required, &perDevice, &locked,
                                         &showInEditor, &pattern, &patternHint);
        userFields.Add(value, po::value<std::string>()->implicit_value("unset"));
        for (const std::string* text : { &name, &type, &values })
            userFields.Add(*text, po::value<std::string>());
        for (const std::string* flag : { &required, &perDevice, &locked, &showInEditor })
            userFields.Add(*flag, po::value<bool>()->implicit_value(true));
        for (const std::string* text : { &pattern, &patternHint })
            userFields.Add(*text, po::value<std::string>());
    }

    Group internalTesting("Internal Testing Options");
    internalTesting.Flags({ Name::UnlockDrives, Name::TpmClaim })
        .Add<int>({ Name::HpaAdjust })
        .Add<std::string>({ Name::UnlockDrive, Name::LimitScan, Name::DcoShrink, Name::DcoShrink2, Name::HpaShrink,
                            Name::AmaxShrink, Name::OpalInitialize, Name::ResetSize, Name::EnclosureTest,
                            Name::DepopulateElement });

    Group raid("Raid Options");
    raid.Flags({ Name::RaidSkip, Name::RaidAuto, Name::RaidSetToRaidMode });

    Group hidden("Hidden options");
    hidden.Add<std::string>({ Name::CorvaneUsageStatisticsOverrideUrl });

    Group hardwareTests("Hardware Testing Options");
    hardwareTests
        .Flags({ Name::TestBattery,   Name::TestBatteryHealth,   Name::TestBluetooth,  Name::TestBluetoothAllowRescan,
                 Name::TestDisplay,   Name::TestDisplayExternal, Name::TestEthernet,   Name::TestHeadphoneJack,
                 Name::TestKeyboard,  Name::TestMemory,          Name::TestMicrophone, Name::TestMouse,
                 Name::TestProcessor, Name::TestSpeakers,        Name::TestTouchbar,   Name::TestTrackpad,
                 Name::TestUsbPorts,  Name::TestWebcam,          Name::TestWireless,   Name::TestWirelessPassiveScan })
        .Add<int>({ Name::TestBatteryChargeDuration, Name::TestBatteryDischargeDuration,
                    Name::TestBatteryAllowablePercentDischarged, Name::TestBatteryHealthMinimum,
                    Name::TestBluetoothRequiredDevices, Name::TestBluetoothRequiredRssi, Name::TestBluetoothScanTimeout,
                    Name::TestMemoryDuration, Name::TestProcessorDuration, Name::TestWirelessRequiredSsids,
                    Name::TestWirelessRequiredRssi, Name::TestWirelessScanTimeout })
        .Add<std::string>({ Name::TestBluetoothAcceptedDevices, Name::TestDefaultAction, Name::TestEthernetTarget,
                            Name::TestKeyboardFormFactor, Name::TestKeyboardLanguage, Name::TestWirelessTargetSsid,
                            Name::TestWirelessTargetSsidPassword, Name::TestWirelessTarget,
                            Name::TestWirelessAcceptedSsids });

    Group network("Network Options");
    network.Add<int>({ Name::NetworkProxyPort })
        .Add<std::string>({ Name::NetworkProxyAddress, Name::NetworkProxyUsername, Name::NetworkProxyPassword });

    Group deprecated("Deprecated Options");
    deprecated
        .Flags({ "pre-wipe-encryption-key-reset", "post-wipe-encryption-key-reset",
                 "allow-non-tagged-removables-to-be-wiped", "use-tcg-firmware-commands", "use-format-unit" })
        .Add<int>({ "verify-repeated-byte", "user-erasure-value" })
        .Add<char>({ "wipe-level", "wipe-level-ssd", "wipe-level-nvme", "wipe-level-sshd", "erasure-level",
                     "erasure-level-ssd", "erasure-level-nvme", "erasure-level-sshd" })
        .Add<std::string>({ "wipe-choices", "erasure-choices", "tag-device" });

    for (Group* group : { &general, &erasure, &reimaging, &reporting, &share, &misc, &userFields, &internalTesting,
                          &hidden, &raid, &hardwareTests, &network, &deprecated }) {
        complete_.add(group->Get());
        completeGroups_.push_back(group->Names());
    }
    for (Group* group : { &general, &erasure, &reimaging, &hardwareTests, &misc, &reporting, &share, &userFields,
                          &network, &deprecated }) {
        reduced_.add(group->Get());
        reducedGroups_.push_back(group->Names());
    }

    for (const auto& option : complete_.options()) {
        if (const auto* typed = dynamic_cast<const po::typed_value_base*>(option->semantic().get()))
            kinds_[option->long_name()] = &typed->value_type();
    }
}

const std::type_info* OptionVocabulary::KindOf(const std::string& name) const
{
    const auto it = kinds_.find(name);
    return it == kinds_.end() ? nullptr : it->second;
}

std::shared_ptr<const OptionVocabulary> SharedOptionVocabulary()
{
    static const auto vocabulary = std::make_shared<const OptionVocabulary>();
    return vocabulary;
}

namespace Common {

void validate(boost::any& value, const std::vector<std::string>& tokens, ErasureStandard*, int)
{
    const std::string& word = SingleWord(tokens, value);
    ErasureStandard standard = ErasureStandard::FromText(word);
    if (!standard.IsValid())
        throw po::invalid_option_value(word);
    value = standard;
}

} // namespace Common

namespace Common::DataStructs {

void validate(boost::any& value, const std::vector<std::string>& tokens, ExitOption*, int)
{
    ValidateEnumeration<ExitOption>(value, tokens, ExitOptionFromString);
}

void validate(boost::any& value, const std::vector<std::string>& tokens, SambaSecurity*, int)
{
    ValidateEnumeration<SambaSecurity>(value, tokens, SambaSecurityFromString);
}

void validate(boost::any& value, const std::vector<std::string>& tokens, SelfTestType*, int)
{
    ValidateEnumeration<SelfTestType>(value, tokens, SelfTestTypeFromString);
}

} // namespace Common::DataStructs
