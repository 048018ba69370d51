#include "common/Options/OptionVocabulary.h"

#include "common/Options.h"

#include <QCoreApplication>

#include <charconv>
#include <cstdint>
#include <initializer_list>

namespace po = boost::program_options;

namespace {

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
    explicit Group(const char* caption) : caption_(Describe(caption).toStdString()), description_(caption_) {}

    template <class T>
    Group& Add(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            description_.add_options()(name, po::value<T>());
        return *this;
    }

    Group& Flags(std::initializer_list<const char*> names, bool implied = true)
    {
        for (const char* name : names)
            description_.add_options()(name, po::value<bool>()->implicit_value(implied));
        return *this;
    }

    Group& Add(const std::string& name, po::value_semantic* semantic)
    {
        description_.add_options()(name.c_str(), semantic);
        return *this;
    }

    po::options_description& Get() { return description_; }

    OptionVocabulary::GroupNames Names() const
    {
        OptionVocabulary::GroupNames names{caption_, {}};
        for (const auto& option : description_.options())
            names.names.push_back(option->long_name());
        return names;
    }

private:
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
    general.Add("help", new po::untyped_value(true))
        .Flags({"display-screensaver", "console", "zkp-workflow-use-default", "auto-exit", "auto-save-reports",
                "disable-individual-config", "disable-user-field-prompting", "corvane-validate-remote-certificate"})
        .Add<int>({"display-screensaver-seconds", "ws-update-seconds", "auto-start-delay"})
        .Add<double>({"ui-scaling-factor"})
        .Add<std::string>({"config-path", "custom-path", "drive-info", "workflow", "zkp-workflow", "zkp-workflow-path",
                           "operating-mode", "device-layout", "corvane-url", "corvane-username", "corvane-password",
                           "corvane-session-type"})
        .Add("ws-progress", po::value<std::vector<std::string>>()->composing());

    Group erasure("Erasure and Verification Options");
    erasure
        .Flags({"fingerprint-device", "fail-on-smart-fail", "fail-on-post-smart-fail", "solid-random", "bsi-use-sha",
                "pre-erasure-encryption-key-reset", "post-erasure-encryption-key-reset",
                "nist-allow-dco-lock-with-fwerase", "verify-track-byte-distribution",
                "enable-smart-test-captive-mode"})
        .Flags({"fail-on-protection-removal-fail"}, false)
        .Add<int>({"verification-percent", "erasure-verification-percent", "smart-error-log-max",
                   "post-smart-error-log-max", "smart-max-remap", "post-smart-max-remap", "max-device-errors",
                   "sleep-seconds", "verify-beginning-sectors-to-skip", "verify-end-sectors-to-skip"})
        .Add<std::uint64_t>({"fingerprint-sector"})
        .Add<char>({"verify-type"})
        .Add<std::string>({"erasure-standard-choices", "disk", "smart-id-max-value", "post-smart-id-max-value",
                           "smart-gather", "nist-required-nist-method", "ieee-required-ieee-method",
                           "device-sleep-mode", "device-cooling", "tpm-action", "post-overwrite-pass",
                           "verify-repeating-byte-pattern"})
        .Add<ErasureStandard>({"erasure-standard", "erasure-standard-ssd", "erasure-standard-nvme",
                               "erasure-standard-sshd"})
        .Add<SelfTestType>({"perform-smart-test", "post-perform-smart-test"});

    Group reimaging("Reimaging Options");
    reimaging.Flags({"tov-install-dpk", "tov-use-citizenship-license"})
        .Add<std::string>({"tov-image-name", "tov-images-path", "tov-images-share-user", "tov-images-share-password",
                           "tov-drivers-path", "tov-drivers-share-user", "tov-drivers-share-password",
                           "tov-msc-business-id", "tov-msc-server-ip"});

    Group reporting("General Reporting Options");
    reporting
        .Flags({"report-to-removable", "enable-job-per-drive", "consolidated-reporting",
                "allow-non-tagged-removables-to-be-erased", "bootable-report", "report-signature-line",
                "save-reports-to-partition"})
        .Add("report-reallocated-sectors", po::value<int>()->implicit_value(0))
        .Add<std::string>({"report-file-types", "report-directory", "report-filename-pattern",
                           "removable-device-tag-name", "encrypt-reports", "bootable-report-qrcode",
                           "report-utc-offset"});

    Group share("Network Share Destination Options");
    share
        .Add<std::string>({"samba-server", "samba-user", "samba-password", "samba-domain", "samba-directory",
                           "samba-options"})
        .Add<SambaSecurity>({"samba-security"});

    Group misc("Miscellaneous Options");
    misc.Flags({"stop-on-dirty", "disable-cancel", "only-usb-drives", "ignore-usb-drives", "ignore-usb-boot-drives",
                "ignore-windows-drives", "use-secure-erase", "use-enhanced-secure-erase",
                "use-sanitize-device-overwrite", "use-sanitize-device-block-erase",
                "use-sanitize-device-crypto-scramble", "use-tcg-block-erase", "use-tcg-crypto-erase",
                "use-tcg-overwrite", "use-tcg-reset-write-pointers", "use-tcg-unmap",
                "use-nvme-format-user-data-erase", "use-nvme-format-crypto-erase", "use-scsi-format-unit",
                "attempt-crypto-first", "use-write-same", "ignore-amax-size", "ignore-dco-size", "use-trim"})
        .Flags({"ensure-remapped-erasure", "remapped-erasure-mandatory"}, false)
        .Add<int>({"language-id"})
        .Add<std::string>({"erasure-confirmation", "ignore-devices", "dco-lock-warning-level"})
        .Add<ExitOption>({"exit-options"});

    Group userFields("Custom User Field Options");
    for (unsigned n = 1; n <= Options::UserFieldCount; ++n) {
        std::string name, type, value, values, required, perDevice, locked, showInEditor, pattern, patternHint;
        Options::GetUserFieldOptionNames(n, &name, &type, &value, &values, &required, &perDevice, &locked,
                                         &showInEditor, &pattern, &patternHint);
        userFields.Add(value, po::value<std::string>()->implicit_value("unset"));
        for (const std::string* text : {&name, &type, &values})
            userFields.Add(*text, po::value<std::string>());
        for (const std::string* flag : {&required, &perDevice, &locked, &showInEditor})
            userFields.Add(*flag, po::value<bool>()->implicit_value(true));
        for (const std::string* text : {&pattern, &patternHint})
            userFields.Add(*text, po::value<std::string>());
    }

    Group internalTesting("Internal Testing Options");
    internalTesting.Flags({"unlock-drives", "tpm-claim"})
        .Add<int>({"hpa-adjust"})
        .Add<std::string>({"unlock-drive", "limit-scan", "dco-shrink", "dco-shrink2", "hpa-shrink", "amax-shrink",
                           "opal-initialize", "reset-size", "enclosure-test", "depopulate-element"});

    Group raid("Raid Options");
    raid.Flags({"raid-skip", "raid-auto", "raid-set-to-raid-mode"});

    Group hidden("Hidden options");
    hidden.Add<std::string>({"corvane-usage-statistics-override-url"});

    Group hardwareTests("Hardware Testing Options");
    hardwareTests
        .Flags({"test-battery", "test-battery-health", "test-bluetooth", "test-bluetooth-allow-rescan",
                "test-display", "test-display-external", "test-ethernet", "test-headphone-jack", "test-keyboard",
                "test-memory", "test-microphone", "test-mouse", "test-processor", "test-speakers", "test-touchbar",
                "test-trackpad", "test-usb-ports", "test-webcam", "test-wireless", "test-wireless-passive-scan"})
        .Add<int>({"test-battery-charge-duration", "test-battery-discharge-duration",
                   "test-battery-allowable-percent-discharged", "test-battery-health-minimum",
                   "test-bluetooth-required-devices", "test-bluetooth-required-rssi", "test-bluetooth-scan-timeout",
                   "test-memory-duration", "test-processor-duration", "test-wireless-required-ssids",
                   "test-wireless-required-rssi", "test-wireless-scan-timeout"})
        .Add<std::string>({"test-bluetooth-accepted-devices", "test-default-action", "test-ethernet-target",
                           "test-keyboard-form-factor", "test-keyboard-language", "test-wireless-target-ssid",
                           "test-wireless-target-ssid-password", "test-wireless-target",
                           "test-wireless-accepted-ssids"});

    Group network("Network Options");
    network.Add<int>({"network-proxy-port"})
        .Add<std::string>({"network-proxy-address", "network-proxy-username", "network-proxy-password"});

    Group deprecated("Deprecated Options");
    deprecated
        .Flags({"pre-wipe-encryption-key-reset", "post-wipe-encryption-key-reset",
                "allow-non-tagged-removables-to-be-wiped", "use-tcg-firmware-commands", "use-format-unit"})
        .Add<int>({"verify-repeated-byte", "user-erasure-value"})
        .Add<char>({"wipe-level", "wipe-level-ssd", "wipe-level-nvme", "wipe-level-sshd", "erasure-level",
                    "erasure-level-ssd", "erasure-level-nvme", "erasure-level-sshd"})
        .Add<std::string>({"wipe-choices", "erasure-choices", "tag-device"});

    for (Group* group : {&general, &erasure, &reimaging, &reporting, &share, &misc, &userFields, &internalTesting,
                         &hidden, &raid, &hardwareTests, &network, &deprecated}) {
        complete_.add(group->Get());
        completeGroups_.push_back(group->Names());
    }
    for (Group* group : {&general, &erasure, &reimaging, &hardwareTests, &misc, &reporting, &share, &userFields,
                         &network, &deprecated}) {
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
