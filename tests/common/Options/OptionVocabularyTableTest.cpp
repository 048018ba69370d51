#include "common/Options/OptionVocabulary.h"

#include <gtest/gtest.h>

#include <set>

namespace po = boost::program_options;

namespace {

struct GroupTable {
    const char* caption;
    std::vector<std::string> names;
};

std::vector<std::string> UserFieldNames()
{
    std::vector<std::string> names;
    for (int n = 1; n <= 10; ++n) {
        const std::string base = "user" + std::to_string(n);
        for (const char* suffix : { "", "-name", "-type", "-values", "-required", "-per-device", "-locked",
                                    "-show-in-editor", "-pattern", "-pattern-hint" })
            names.push_back(base + suffix);
    }
    return names;
}

// The vocabulary in the order the complete description holds its groups.
const std::vector<GroupTable>& Vocabulary()
{
    static const std::vector<GroupTable> groups = {
        { "General Options",
          { "help",
            "display-screensaver",
            "console",
            "zkp-workflow-use-default",
            "auto-exit",
            "auto-save-reports",
            "disable-individual-config",
            "disable-user-field-prompting",
            "corvane-validate-remote-certificate",
            "display-screensaver-seconds",
            "ws-update-seconds",
            "auto-start-delay",
            "ui-scaling-factor",
            "config-path",
            "custom-path",
            "drive-info",
            "workflow",
            "zkp-workflow",
            "zkp-workflow-path",
            "operating-mode",
            "device-layout",
            "corvane-url",
            "corvane-username",
            "corvane-password",
            "corvane-session-type",
            "ws-progress" } },
        { "Erasure and Verification Options",
          { "fingerprint-device",
            "fail-on-smart-fail",
            "fail-on-post-smart-fail",
            "solid-random",
            "bsi-use-sha",
            "pre-erasure-encryption-key-reset",
            "post-erasure-encryption-key-reset",
            "nist-allow-dco-lock-with-fwerase",
            "verify-track-byte-distribution",
            "enable-smart-test-captive-mode",
            "fail-on-protection-removal-fail",
            "verification-percent",
            "erasure-verification-percent",
            "smart-error-log-max",
            "post-smart-error-log-max",
            "smart-max-remap",
            "post-smart-max-remap",
            "max-device-errors",
            "sleep-seconds",
            "verify-beginning-sectors-to-skip",
            "verify-end-sectors-to-skip",
            "fingerprint-sector",
            "verify-type",
            "erasure-standard-choices",
            "disk",
            "smart-id-max-value",
            "post-smart-id-max-value",
            "smart-gather",
            "nist-required-nist-method",
            "ieee-required-ieee-method",
            "device-sleep-mode",
            "device-cooling",
            "tpm-action",
            "tpm-owner-passphrase",
            "post-overwrite-pass",
            "verify-repeating-byte-pattern",
            "erasure-standard",
            "erasure-standard-ssd",
            "erasure-standard-nvme",
            "erasure-standard-sshd",
            "perform-smart-test",
            "post-perform-smart-test" } },
        { "Reimaging Options",
          { "tov-install-dpk", "tov-use-citizenship-license", "tov-image-name", "tov-images-path",
            "tov-images-share-user", "tov-images-share-password", "tov-drivers-path", "tov-drivers-share-user",
            "tov-drivers-share-password", "tov-msc-business-id", "tov-msc-server-ip" } },
        { "General Reporting Options",
          { "report-to-removable", "enable-job-per-drive", "consolidated-reporting",
            "allow-non-tagged-removables-to-be-erased", "bootable-report", "report-signature-line",
            "save-reports-to-partition", "report-reallocated-sectors", "report-file-types", "report-directory",
            "report-filename-pattern", "removable-device-tag-name", "encrypt-reports", "bootable-report-qrcode",
            "report-utc-offset" } },
        { "Network Share Destination Options",
          { "samba-server", "samba-user", "samba-password", "samba-domain", "samba-directory", "samba-options",
            "samba-security" } },
        { "Miscellaneous Options",
          { "stop-on-dirty",
            "disable-cancel",
            "only-usb-drives",
            "ignore-usb-drives",
            "ignore-usb-boot-drives",
            "ignore-windows-drives",
            "use-secure-erase",
            "use-enhanced-secure-erase",
            "use-sanitize-device-overwrite",
            "use-sanitize-device-block-erase",
            "use-sanitize-device-crypto-scramble",
            "use-tcg-block-erase",
            "use-tcg-crypto-erase",
            "use-tcg-overwrite",
            "use-tcg-reset-write-pointers",
            "use-tcg-unmap",
            "use-nvme-format-user-data-erase",
            "use-nvme-format-crypto-erase",
            "use-scsi-format-unit",
            "attempt-crypto-first",
            "use-write-same",
            "ignore-amax-size",
            "ignore-dco-size",
            "use-trim",
            "ensure-remapped-erasure",
            "remapped-erasure-mandatory",
            "language-id",
            "erasure-confirmation",
            "ignore-devices",
            "dco-lock-warning-level",
            "exit-options" } },
        { "Custom User Field Options", UserFieldNames() },
        { "Internal Testing Options",
          { "unlock-drives", "tpm-claim", "hpa-adjust", "unlock-drive", "limit-scan", "dco-shrink", "dco-shrink2",
            "hpa-shrink", "amax-shrink", "opal-initialize", "reset-size", "enclosure-test", "depopulate-element" } },
        { "Hidden options", { "corvane-usage-statistics-override-url" } },
        { "Raid Options", { "raid-skip", "raid-auto", "raid-set-to-raid-mode" } },
        { "Hardware Testing Options",
          { "test-battery",
            "test-battery-health",
            "test-bluetooth",
            "test-bluetooth-allow-rescan",
            "test-display",
            "test-display-external",
            "test-ethernet",
            "test-headphone-jack",
            "test-keyboard",
            "test-memory",
            "test-microphone",
            "test-mouse",
            "test-processor",
            "test-speakers",
            "test-touchbar",
            "test-trackpad",
            "test-usb-ports",
            "test-webcam",
            "test-wireless",
            "test-wireless-passive-scan",
            "test-battery-charge-duration",
            "test-battery-discharge-duration",
            "test-battery-allowable-percent-discharged",
            "test-battery-health-minimum",
            "test-bluetooth-required-devices",
            "test-bluetooth-required-rssi",
            "test-bluetooth-scan-timeout",
            "test-memory-duration",
            "test-processor-duration",
            "test-wireless-required-ssids",
            "test-wireless-required-rssi",
            "test-wireless-scan-timeout",
            "test-bluetooth-accepted-devices",
            "test-default-action",
            "test-ethernet-target",
            "test-keyboard-form-factor",
            "test-keyboard-language",
            "test-wireless-target-ssid",
            "test-wireless-target-ssid-password",
            "test-wireless-target",
            "test-wireless-accepted-ssids" } },
        { "Network Options",
          { "network-proxy-port", "network-proxy-address", "network-proxy-username", "network-proxy-password" } },
        { "Deprecated Options",
          { "pre-wipe-encryption-key-reset", "post-wipe-encryption-key-reset",
            "allow-non-tagged-removables-to-be-wiped", "use-tcg-firmware-commands", "use-format-unit",
            "verify-repeated-byte", "user-erasure-value", "wipe-level", "wipe-level-ssd", "wipe-level-nvme",
            "wipe-level-sshd", "erasure-level", "erasure-level-ssd", "erasure-level-nvme", "erasure-level-sshd",
            "wipe-choices", "erasure-choices", "tag-device" } },
    };
    return groups;
}

std::vector<std::string> NamesOf(const po::options_description& description)
{
    std::vector<std::string> names;
    for (const auto& option : description.options())
        names.push_back(option->long_name());
    return names;
}

} // namespace

TEST(OptionVocabularyTableTest, EveryOptionInItsGroupAndOrder)
{
    const auto& groups = SharedOptionVocabulary()->CompleteGroups();
    ASSERT_EQ(groups.size(), Vocabulary().size());
    std::vector<std::string> all;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(Vocabulary()[i].caption);
        EXPECT_EQ(groups[i].caption, Vocabulary()[i].caption);
        EXPECT_EQ(groups[i].names, Vocabulary()[i].names);
        all.insert(all.end(), Vocabulary()[i].names.begin(), Vocabulary()[i].names.end());
    }
    EXPECT_EQ(all.size(), 312u);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 312u);
    EXPECT_EQ(NamesOf(SharedOptionVocabulary()->Complete()), all);
}

TEST(OptionVocabularyTableTest, ReducedDescriptionHoldsTenGroups)
{
    const char* const captions[] = { "General Options",
                                     "Erasure and Verification Options",
                                     "Reimaging Options",
                                     "Hardware Testing Options",
                                     "Miscellaneous Options",
                                     "General Reporting Options",
                                     "Network Share Destination Options",
                                     "Custom User Field Options",
                                     "Network Options",
                                     "Deprecated Options" };
    const auto& groups = SharedOptionVocabulary()->ReducedGroups();
    ASSERT_EQ(groups.size(), std::size(captions));
    for (std::size_t i = 0; i < groups.size(); ++i)
        EXPECT_EQ(groups[i].caption, captions[i]);
    EXPECT_EQ(SharedOptionVocabulary()->Reduced().options().size(), 312u - 13u - 1u - 3u);
}

TEST(OptionVocabularyTableTest, ValueTypes)
{
    const auto vocabulary = SharedOptionVocabulary();
    const std::pair<const char*, const std::type_info*> kinds[] = {
        { "ui-scaling-factor", &typeid(double) },
        { "ws-progress", &typeid(std::vector<std::string>) },
        { "report-reallocated-sectors", &typeid(int) },
        { "samba-security", &typeid(Common::DataStructs::SambaSecurity) },
        { "exit-options", &typeid(Common::DataStructs::ExitOption) },
        { "post-perform-smart-test", &typeid(Common::DataStructs::SelfTestType) },
        { "erasure-standard-sshd", &typeid(Common::ErasureStandard) },
        { "test-memory-duration", &typeid(int) },
        { "raid-auto", &typeid(bool) },
        { "hpa-adjust", &typeid(int) },
        { "verify-repeated-byte", &typeid(int) },
        { "wipe-level-sshd", &typeid(char) },
        { "tag-device", &typeid(std::string) },
        { "use-format-unit", &typeid(bool) },
    };
    for (const auto& [name, kind] : kinds) {
        ASSERT_NE(vocabulary->KindOf(name), nullptr) << name;
        EXPECT_EQ(*vocabulary->KindOf(name), *kind) << name;
    }
    // help takes no value and so has no stored kind.
    EXPECT_EQ(vocabulary->KindOf("help"), nullptr);
}
