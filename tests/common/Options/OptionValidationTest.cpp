#include "common/Options/OptionValidation.h"

#include "common/Options.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// The messages ValidateOptions throws, split at line feeds; empty when it passed.
std::vector<std::string> Messages(Options& options)
{
    try {
        OptionValidation::ValidateOptions(options);
    } catch (const std::runtime_error& error) {
        std::vector<std::string> lines;
        std::string text = error.what();
        std::size_t start = 0;
        for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
            lines.push_back(text.substr(start, at - start));
        lines.push_back(text.substr(start));
        return lines;
    }
    return {};
}

struct MigrationCase {
    const char* label;
    std::function<void(Options&)> given;
    std::function<void(const Options&)> check;
};

} // namespace

TEST(OptionValidationTest, Migrations)
{
    const MigrationCase cases[] = {
        { "legacy level letter",
          [](Options& o) {
              o.SetCharIfAbsent("wipe-level-ssd", 'N');
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetErasureStandard("erasure-standard-ssd").GetId(), 20);
              EXPECT_FALSE(o.IsSet("wipe-level-ssd"));
              EXPECT_FALSE(o.IsSet("erasure-level-ssd"));
          } },
        { "choices: letters become keys, empties go, all lower case",
          [](Options& o) {
              o.SetString("erasure-standard-choices", "n,dod,,X");
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("erasure-standard-choices"), "nist_purge,dod,x");
          } },
        { "erasure-choices letters",
          [](Options& o) {
              o.SetString("erasure-choices", "2N");
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("erasure-standard-choices"), "dod,nist_purge");
              EXPECT_FALSE(o.IsSet("erasure-choices"));
          } },
        { "erasure-choices lower-case letter matches nothing",
          [](Options& o) {
              o.SetString("erasure-choices", "2n");
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("erasure-standard-choices"), "dod");
          } },
        { "wipe-choices yields to erasure-choices",
          [](Options& o) {
              o.SetString("wipe-choices", "2");
              o.SetString("erasure-choices", "N");
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("erasure-standard-choices"), "nist_purge");
              EXPECT_FALSE(o.IsSet("wipe-choices"));
              EXPECT_FALSE(o.IsSet("erasure-choices"));
          } },
        { "renamed flags keep a given new name",
          [](Options& o) {
              o.SetBool("pre-wipe-encryption-key-reset", true);
              o.SetBool("post-wipe-encryption-key-reset", true);
              o.SetBool("post-erasure-encryption-key-reset", false);
              o.SetBool("allow-non-tagged-removables-to-be-wiped", false);
          },
          [](const Options& o) {
              EXPECT_TRUE(o.GetBool("pre-erasure-encryption-key-reset"));
              EXPECT_FALSE(o.GetBool("post-erasure-encryption-key-reset"));
              EXPECT_TRUE(o.IsSet("allow-non-tagged-removables-to-be-erased"));
              EXPECT_FALSE(o.GetBool("allow-non-tagged-removables-to-be-erased"));
              for (const char* old : { "pre-wipe-encryption-key-reset", "post-wipe-encryption-key-reset",
                                       "allow-non-tagged-removables-to-be-wiped" })
                  EXPECT_FALSE(o.IsSet(old)) << old;
          } },
        { "device-cooling wipe",
          [](Options& o) {
              o.SetString("device-cooling", "WIPE");
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("device-cooling"), "erase");
          } },
        { "tcg firmware commands split",
          [](Options& o) {
              o.SetBool("use-tcg-firmware-commands", false);
              o.SetBool("use-tcg-unmap", true);
          },
          [](const Options& o) {
              for (const char* name : { "use-tcg-block-erase", "use-tcg-crypto-erase", "use-tcg-overwrite",
                                        "use-tcg-reset-write-pointers" }) {
                  EXPECT_TRUE(o.IsSet(name)) << name;
                  EXPECT_FALSE(o.GetBool(name)) << name;
              }
              EXPECT_TRUE(o.GetBool("use-tcg-unmap"));
              EXPECT_FALSE(o.IsSet("use-tcg-firmware-commands"));
          } },
        { "format unit split",
          [](Options& o) {
              o.SetBool("use-format-unit", true);
          },
          [](const Options& o) {
              for (const char* name :
                   { "use-nvme-format-user-data-erase", "use-nvme-format-crypto-erase", "use-scsi-format-unit" })
                  EXPECT_TRUE(o.GetBool(name)) << name;
              EXPECT_FALSE(o.IsSet("use-format-unit"));
          } },
        { "verify-repeated-byte",
          [](Options& o) {
              o.SetInt("verify-repeated-byte", 171);
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("verify-repeating-byte-pattern"), "0xAB");
              EXPECT_FALSE(o.IsSet("verify-repeated-byte"));
          } },
        { "post-overwrite-pass user without a value",
          [](Options& o) {
              o.SetString("post-overwrite-pass", "USER");
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("post-overwrite-pass"), "0xC7");
          } },
        { "post-overwrite-pass user with a value",
          [](Options& o) {
              o.SetString("post-overwrite-pass", "user");
              o.SetInt("user-erasure-value", 5);
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("post-overwrite-pass"), "0x05");
              EXPECT_FALSE(o.IsSet("user-erasure-value"));
          } },
        { "user-erasure-value alone is dropped",
          [](Options& o) {
              o.SetString("post-overwrite-pass", "zeros");
              o.SetInt("user-erasure-value", 5);
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("post-overwrite-pass"), "zeros");
              EXPECT_FALSE(o.IsSet("user-erasure-value"));
          } },
        { "tag-device",
          [](Options& o) {
              o.SetString("tag-device", "anything");
              o.SetUInt64("fingerprint-sector", 100);
          },
          [](const Options& o) {
              EXPECT_TRUE(o.GetBool("fingerprint-device"));
              EXPECT_EQ(boost::any_cast<std::uint64_t>(o.GetStore().at("fingerprint-sector").value()), 67000u);
              EXPECT_FALSE(o.IsSet("tag-device"));
          } },
        { "workflow without a mode becomes automatic",
          [](Options& o) {
              o.SetString("workflow", "Erasure,Inventory");
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("operating-mode"), "auto");
              EXPECT_EQ(o.GetString("workflow"), "erasure,inventory");
          } },
        { "legacy workflow words",
          [](Options& o) {
              o.SetString("workflow", "tessamont,palvemore,vormish");
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("workflow"), "erasure,verification,diagnostics");
          } },
        { "automatic mode in capitals is the automatic mode",
          [](Options& o) {
              o.SetString("operating-mode", "AUTO");
              o.SetString("workflow", "Capture,Reimage");
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("workflow"), "capture,reimage");
          } },
        { "another mode leaves the workflow as given",
          [](Options& o) {
              o.SetString("operating-mode", "manual");
              o.SetString("workflow", "Tessamont");
          },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("workflow"), "Tessamont");
          } },
    };
    for (const MigrationCase& c : cases) {
        SCOPED_TRACE(c.label);
        Options options;
        c.given(options);
        EXPECT_EQ(Messages(options), std::vector<std::string>());
        c.check(options);
    }
}

TEST(OptionValidationTest, CheckMessages)
{
    struct Case {
        const char* label;
        std::function<void(Options&)> given;
        std::vector<std::string> messages;
    };
    const std::string mode = "operating-mode is invalid. Must be one of manual, auto, zkp or volume.";
    const std::string workflow = "workflow is invalid. Can only contain one or more of erasure, verification, "
                                 "diagnostics, reimage or inventory.";
    const std::string offset
        = "report-utc-offset is invalid. Must be in the form +HH:MM or -HH:MM, between -12:00 and +14:00.";
    const Case cases[] = {
        { "modes in any letter case",
          [](Options& o) {
              o.SetString("operating-mode", "Auto");
          },
          {} },
        { "unknown mode",
          [](Options& o) {
              o.SetString("operating-mode", "batch");
          },
          { mode } },
        { "blank after a workflow comma",
          [](Options& o) {
              o.SetString("workflow", "erasure, inventory");
          },
          { workflow } },
        { "two bad workflow items",
          [](Options& o) {
              o.SetString("workflow", "erase,inventory,wipe");
          },
          { workflow, workflow } },
        { "both routing options",
          [](Options& o) {
              o.SetString("zkp-workflow", "a");
              o.SetString("zkp-workflow-path", "b");
          },
          { "Cannot have zkp-workflow and zkp-workflow-path options set at the same time." } },
        { "session types",
          [](Options& o) {
              o.SetString("corvane-session-type", "Combined");
          },
          {} },
        { "bad session type",
          [](Options& o) {
              o.SetString("corvane-session-type", "watch");
          },
          { "corvane-session-type is invalid. Must be one of local, monitor, remote, or combined." } },
        { "+05:30",
          [](Options& o) {
              o.SetString("report-utc-offset", "+05:30");
          },
          {} },
        { "-12:00",
          [](Options& o) {
              o.SetString("report-utc-offset", "-12:00");
          },
          {} },
        { "+13:60 counts by its total",
          [](Options& o) {
              o.SetString("report-utc-offset", "+13:60");
          },
          {} },
        { "+14:01",
          [](Options& o) {
              o.SetString("report-utc-offset", "+14:01");
          },
          { offset } },
        { "+5:30",
          [](Options& o) {
              o.SetString("report-utc-offset", "+5:30");
          },
          { offset } },
        { "05:30",
          [](Options& o) {
              o.SetString("report-utc-offset", "05:30");
          },
          { offset } },
        { "-12:01",
          [](Options& o) {
              o.SetString("report-utc-offset", "-12:01");
          },
          { offset } },
        { "messages in step order",
          [](Options& o) {
              o.SetString("report-utc-offset", "x");
              o.SetString("operating-mode", "batch");
              o.SetString("corvane-session-type", "watch");
          },
          { mode, "corvane-session-type is invalid. Must be one of local, monitor, remote, or combined.", offset } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Options options;
        c.given(options);
        EXPECT_EQ(Messages(options), c.messages);
    }
}

TEST(OptionValidationTest, UserFields)
{
    Options options;
    // Field 1 is well formed; field 2 fails all three locked checks; field 3 has no name
    // and an empty choice list.
    options.SetString("user1", "Alice");
    options.SetString("user1-name", "Technician");
    options.SetString("user2", "unset");
    options.SetString("user2-name", "Asset");
    options.SetBool("user2-locked", true);
    options.SetBool("user2-per-device", true);
    options.SetBool("user2-required", true);
    options.SetString("user3-values", "unset");
    options.SetString("user3-pattern", ".*");

    const std::string locked = "user2-locked is set incorrectly. ";
    EXPECT_EQ(Messages(options),
              (std::vector<std::string> {
                  locked + "A default value is required in order for a field to be locked.",
                  locked + "A per-device field cannot be locked.",
                  locked + "A mandatory field cannot be locked.",
                  "user3-name is empty or unset. User fields must be named.",
                  "user3-values is empty. Either remove the option or specify values.",
              }));
    ASSERT_EQ(options.GetUserFields().size(), 1u);
    EXPECT_EQ(options.GetUserFields()[0].Index, 1);
    EXPECT_EQ(options.GetUserFields()[0].Value, "Alice");
    for (const char* gone : { "user2", "user2-name", "user2-locked", "user2-per-device", "user2-required",
                              "user3-values", "user3-pattern" })
        EXPECT_FALSE(options.IsSet(gone)) << gone;

    // A second run skips the field already taken and sees a field that came back.
    options.SetString("user2", "Box 7");
    options.SetString("user2-name", "Asset");
    options.SetBool("user2-locked", true);
    options.SetString("user1-name", "");
    EXPECT_EQ(Messages(options), std::vector<std::string>());
    ASSERT_EQ(options.GetUserFields().size(), 2u);
    EXPECT_EQ(options.GetUserFields()[1].Index, 2);
    EXPECT_TRUE(options.GetUserFields()[1].Locked);
}

TEST(OptionValidationTest, MigrationsStayWhenACheckFails)
{
    Options options;
    options.SetString("device-cooling", "wipe");
    options.SetString("operating-mode", "batch");
    EXPECT_EQ(Messages(options).size(), 1u);
    EXPECT_EQ(options.GetString("device-cooling"), "erase");
    EXPECT_EQ(options.GetString("operating-mode"), "batch");
}

TEST(OptionValidationTest, FrontEndTexts)
{
    EXPECT_EQ(OptionValidation::MisconfigurationTitle(), QStringLiteral("Misconfiguration Error"));
    EXPECT_EQ(OptionValidation::TextModeMisconfigurationMessage(QStringLiteral("a\nb")),
              QStringLiteral("Misconfiguration Error\n\na\nb"));
    EXPECT_EQ(OptionValidation::DiscardedOptionsCaption(), QStringLiteral("Invalid or unrecognized options discarded"));
    EXPECT_EQ(OptionValidation::TextModeDiscardedOptionsMessage(QStringLiteral("x, y=1")),
              QStringLiteral("Invalid/Unrecognized Options Discarded\n\nx, y=1"));
    EXPECT_EQ(OptionValidation::JoinRejectedOptions({ "word", "console=maybe" }), "word, console=maybe");
}
