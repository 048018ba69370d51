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
    explicit Group(const char* caption) : description_(Describe(caption).toStdString()) {}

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

private:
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
    general.Flags({"zkp-workflow-use-default"})
        .Add<std::string>({"custom-path", "zkp-workflow", "zkp-workflow-path", "operating-mode", "corvane-url",
                           "corvane-username", "corvane-password"});

    Group erasure("Erasure and Verification Options");
    erasure
        .Flags({"fingerprint-device", "fail-on-smart-fail", "fail-on-post-smart-fail", "solid-random", "bsi-use-sha",
                "pre-erasure-encryption-key-reset", "post-erasure-encryption-key-reset",
                "verify-track-byte-distribution", "enable-smart-test-captive-mode"})
        .Add<int>({"verification-percent", "erasure-verification-percent", "smart-error-log-max",
                   "post-smart-error-log-max", "smart-max-remap", "post-smart-max-remap", "max-device-errors",
                   "verify-beginning-sectors-to-skip", "verify-end-sectors-to-skip"})
        .Add<std::uint64_t>({"fingerprint-sector"})
        .Add<char>({"verify-type"})
        .Add<std::string>({"erasure-standard-choices", "smart-id-max-value", "post-smart-id-max-value", "smart-gather",
                           "nist-required-nist-method", "ieee-required-ieee-method", "device-sleep-mode",
                           "post-overwrite-pass", "verify-repeating-byte-pattern"})
        .Add<ErasureStandard>({"erasure-standard", "erasure-standard-ssd", "erasure-standard-nvme",
                               "erasure-standard-sshd"})
        .Add<SelfTestType>({"perform-smart-test", "post-perform-smart-test"});

    Group reimaging("Reimaging Options");
    reimaging.Flags({"tov-install-dpk", "tov-use-citizenship-license"})
        .Add<std::string>({"tov-image-name", "tov-images-path", "tov-images-share-password", "tov-drivers-path",
                           "tov-drivers-share-password", "tov-msc-business-id", "tov-msc-server-ip"});

    Group reporting("General Reporting Options");
    reporting.Flags({"report-to-removable", "enable-job-per-drive", "bootable-report"})
        .Add<std::string>({"report-file-types", "report-directory", "encrypt-reports", "bootable-report-qrcode"});

    Group share("Network Share Destination Options");
    share.Add<std::string>({"samba-server", "samba-user", "samba-password", "samba-directory"})
        .Add<SambaSecurity>({"samba-security"});

    Group misc("Miscellaneous Options");
    misc.Flags({"stop-on-dirty", "use-secure-erase", "use-enhanced-secure-erase", "use-sanitize-device-overwrite",
                "use-sanitize-device-block-erase", "use-sanitize-device-crypto-scramble", "use-tcg-block-erase",
                "use-tcg-crypto-erase", "use-tcg-overwrite", "use-tcg-reset-write-pointers", "use-tcg-unmap",
                "use-nvme-format-user-data-erase", "use-nvme-format-crypto-erase", "use-scsi-format-unit",
                "use-write-same", "ignore-amax-size", "ignore-dco-size", "use-trim"})
        .Flags({"ensure-remapped-erasure", "remapped-erasure-mandatory"}, false)
        .Add<int>({"language-id"})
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

    Group hardwareTests("Hardware Testing Options");
    hardwareTests
        .Flags({"test-battery", "test-battery-health", "test-display", "test-display-external", "test-ethernet",
                "test-headphone-jack", "test-keyboard", "test-memory", "test-microphone", "test-mouse",
                "test-processor", "test-speakers", "test-touchbar", "test-trackpad", "test-usb-ports", "test-webcam",
                "test-wireless", "test-wireless-passive-scan", "test-bluetooth"})
        .Add<std::string>({"test-wireless-target-ssid-password"});

    Group network("Network Options");
    network.Add<int>({"network-proxy-port"})
        .Add<std::string>({"network-proxy-address", "network-proxy-username", "network-proxy-password"});

    Group deprecated("Deprecated Options");
    deprecated.Add<char>({"wipe-level", "wipe-level-ssd", "wipe-level-nvme", "wipe-level-sshd", "erasure-level",
                          "erasure-level-ssd", "erasure-level-nvme", "erasure-level-sshd"});

    for (Group* group : {&general, &erasure, &reimaging, &reporting, &share, &misc, &userFields, &network,
                         &hardwareTests, &deprecated})
        complete_.add(group->Get());
    for (Group* group : {&general, &erasure, &reimaging, &hardwareTests, &misc, &reporting, &share, &userFields,
                         &network, &deprecated})
        reduced_.add(group->Get());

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
