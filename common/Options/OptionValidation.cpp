#include "common/Options/OptionValidation.h"

#include "common/Options.h"
#include "common/Options/OperatingMode.h"
#include "common/Options/OptionNames.h"
#include "common/Options/OptionsTr.h"
#include "common/Utils/String.h"

#include <QCoreApplication>

#include <cctype>
#include <stdexcept>

namespace {

namespace Name = Common::OptionNames;

namespace Str = Common::Utils::String;

std::string Lower(const std::string& text)
{
    return Str::ToLower(text);
}

bool OneOf(const std::string& text, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (text == word)
            return true;
    }
    return false;
}

void MigrateErasureStandardChoices(Options& options)
{
    if (options.IsSet(Name::ErasureStandardChoices)) {
        std::vector<std::string> pieces = Str::SplitOnChar(options.GetString(Name::ErasureStandardChoices), ',');
        for (std::string& piece : pieces) {
            if (piece.size() == 1) {
                const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
                const std::string key = Options::ErasureStandardFromLegacyCode(letter).GetKey().toStdString();
                if (!key.empty())
                    piece = key;
            }
            piece = Lower(piece);
        }
        options.SetString(Name::ErasureStandardChoices, Str::Join(pieces, ","));
        return;
    }
    if (!options.IsSet("wipe-choices") && !options.IsSet("erasure-choices"))
        return;
    if (options.IsSet("wipe-choices")) {
        options.SetStringIfAbsent("erasure-choices", options.GetString("wipe-choices"));
        options.Remove("wipe-choices");
    }
    std::vector<std::string> keys;
    for (const char letter : options.GetString("erasure-choices")) {
        const std::string key = Options::ErasureStandardFromLegacyCode(letter).GetKey().toStdString();
        if (!key.empty())
            keys.push_back(key);
    }
    if (!keys.empty())
        options.SetStringIfAbsent(Name::ErasureStandardChoices, Str::Join(keys, ","));
    options.Remove("erasure-choices");
}

void MigrateRenamedFlags(Options& options)
{
    static const std::pair<const char*, const char*> renamed[] = {
        { "pre-wipe-encryption-key-reset", Name::PreErasureEncryptionKeyReset },
        { "post-wipe-encryption-key-reset", Name::PostErasureEncryptionKeyReset },
        { "allow-non-tagged-removables-to-be-wiped", Name::AllowNonTaggedRemovablesToBeErased },
    };
    for (const auto& [oldName, newName] : renamed) {
        if (!options.IsSet(oldName))
            continue;
        options.SetBoolIfAbsent(newName, options.GetBool(oldName));
        options.Remove(oldName);
    }
}

void MigrateSplitFlags(Options& options)
{
    static const std::pair<const char*, std::vector<const char*>> split[] = {
        { "use-tcg-firmware-commands",
          { Name::UseTcgBlockErase, Name::UseTcgCryptoErase, Name::UseTcgOverwrite, Name::UseTcgResetWritePointers,
            Name::UseTcgUnmap } },
        { "use-format-unit",
          { Name::UseNvmeFormatUserDataErase, Name::UseNvmeFormatCryptoErase, Name::UseScsiFormatUnit } },
    };
    for (const auto& [oldName, newNames] : split) {
        if (!options.IsSet(oldName))
            continue;
        const bool allowed = options.GetBool(oldName);
        for (const char* newName : newNames)
            options.SetBoolIfAbsent(newName, allowed);
        options.Remove(oldName);
    }
}

void MigratePatternValues(Options& options)
{
    if (options.IsSet("verify-repeated-byte")) {
        const auto byte = static_cast<std::uint32_t>(options.GetInt("verify-repeated-byte"));
        options.SetStringIfAbsent(Name::VerifyRepeatingBytePattern, Str::NumberToHex(byte).toStdString());
        options.Remove("verify-repeated-byte");
    }
    if (options.IsSet(Name::PostOverwritePass)) {
        const std::string pass = Lower(options.GetString(Name::PostOverwritePass));
        if (pass == "user" || pass.empty()) {
            const std::string value = options.IsSet("user-erasure-value")
                ? Str::NumberToHex(static_cast<std::uint32_t>(options.GetInt("user-erasure-value"))).toStdString()
                : std::string("0xC7");
            options.SetString(Name::PostOverwritePass, value);
        }
    }
    if (options.IsSet("user-erasure-value"))
        options.Remove("user-erasure-value");
}

void MigrateTagDevice(Options& options)
{
    if (!options.IsSet("tag-device"))
        return;
    options.SetBool(Name::FingerprintDevice, true);
    options.SetUInt64(Name::FingerprintSector, 67000);
    qCWarning(lcOptions) << "Deprecated option: '--tag-device' found and converted to '--fingerprint-device=true' "
                            "(default sector targeted)";
    options.Remove("tag-device");
}

void CheckUserFields(Options& options, std::vector<std::string>& messages)
{
    for (unsigned n = 1; n <= Options::UserFieldCount; ++n) {
        Common::DataStructs::UserField field;
        if (!options.ReadUserField(n, field))
            continue;
        std::vector<Common::DataStructs::UserField> fields = options.GetUserFields();
        const bool taken = std::any_of(fields.begin(), fields.end(), [n](const auto& known) {
            return known.Index == static_cast<std::int32_t>(n);
        });
        if (taken)
            continue;

        const std::size_t before = messages.size();
        const QString number = QString::number(n);
        if (IsEmptyOrUnset(field.Name))
            messages.push_back(
                OptionsTr("user%1-name is empty or unset. User fields must be named.").arg(number).toStdString());
        if (!field.IsTextField && field.PromptOptions.empty())
            messages.push_back(OptionsTr("user%1-values is empty. Either remove the option or specify values.")
                                   .arg(number)
                                   .toStdString());
        if (field.Locked) {
            const QString prefix = OptionsTr("user%1-locked is set incorrectly. ").arg(number);
            if (IsEmptyOrUnset(field.Value))
                messages.push_back(
                    (prefix + OptionsTr("A default value is required in order for a field to be locked."))
                        .toStdString());
            if (field.PerDevice)
                messages.push_back((prefix + OptionsTr("A per-device field cannot be locked.")).toStdString());
            if (field.Required)
                messages.push_back((prefix + OptionsTr("A mandatory field cannot be locked.")).toStdString());
        }
        if (messages.size() != before) {
            options.ClearUserFieldOptions(n);
            continue;
        }
        fields.push_back(std::move(field));
        options.SetUserFields(std::move(fields));
    }
}

void CheckWorkflow(Options& options, std::vector<std::string>& messages)
{
    if (!options.IsSet(Name::Workflow))
        return;
    std::string workflow = Lower(options.GetString(Name::Workflow));
    if (!options.IsSet(Name::OperatingMode))
        options.SetString(Name::OperatingMode, Common::OperatingModeText(Common::OperatingMode::Auto));
    if (Common::OperatingModeOf(options) != Common::OperatingMode::Auto)
        return;
    workflow = Str::ReplacePlaceholders(workflow, "palvemore", "verification");
    workflow = Str::ReplacePlaceholders(workflow, "tessamont", "erasure");
    workflow = Str::ReplacePlaceholders(workflow, "vormish", "diagnostics");
    options.SetString(Name::Workflow, workflow);
    for (const std::string& item : Str::SplitOnChar(workflow, ',')) {
        if (!OneOf(item, { "verification", "erasure", "inventory", "diagnostics", "reimage", "capture" }))
            messages.push_back(OptionsTr("%1 is invalid. Can only contain one or more of erasure, verification, "
                                         "diagnostics, reimage or inventory.")
                                   .arg(QString::fromLatin1(Name::Workflow))
                                   .toStdString());
    }
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsValidUtcOffset(const std::string& text)
{
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':')
        return false;
    if (!IsAsciiDigit(text[1]) || !IsAsciiDigit(text[2]) || !IsAsciiDigit(text[4]) || !IsAsciiDigit(text[5]))
        return false;
    int minutes = Str::ToInt(text.substr(1, 2), 0) * 60 + Str::ToInt(text.substr(4, 2), 0);
    if (text[0] == '-')
        minutes = -minutes;
    return minutes >= -720 && minutes <= 840;
}

} // namespace

void OptionValidation::ValidateOptions(Options& options)
{
    std::vector<std::string> messages;

    options.MigrateLegacyErasureLevel("wipe-level", "erasure-level", Name::ErasureStandard);
    options.MigrateLegacyErasureLevel("wipe-level-ssd", "erasure-level-ssd", Name::ErasureStandardSsd);
    options.MigrateLegacyErasureLevel("wipe-level-nvme", "erasure-level-nvme", Name::ErasureStandardNvme);
    options.MigrateLegacyErasureLevel("wipe-level-sshd", "erasure-level-sshd", Name::ErasureStandardSshd);
    MigrateErasureStandardChoices(options);
    MigrateRenamedFlags(options);
    if (options.IsSet(Name::DeviceCooling) && Str::EqualsIgnoreCase(options.GetString(Name::DeviceCooling), "wipe"))
        options.SetString(Name::DeviceCooling, "erase");
    MigrateSplitFlags(options);
    MigratePatternValues(options);
    MigrateTagDevice(options);
    CheckUserFields(options, messages);

    if (options.IsSet(Name::OperatingMode) && !Common::ParseOperatingMode(options.GetString(Name::OperatingMode)))
        messages.push_back(OptionsTr("%1 is invalid. Must be one of manual, auto, zkp or volume.")
                               .arg(QString::fromLatin1(Name::OperatingMode))
                               .toStdString());
    CheckWorkflow(options, messages);
    if (options.IsSet(Name::ZkpWorkflow) && options.IsSet(Name::ZkpWorkflowPath))
        messages.push_back(OptionsTr("Cannot have %1 and %2 options set at the same time.")
                               .arg(QString::fromLatin1(Name::ZkpWorkflow), QString::fromLatin1(Name::ZkpWorkflowPath))
                               .toStdString());
    if (options.IsSet(Name::CorvaneSessionType)
        && !OneOf(Lower(options.GetString(Name::CorvaneSessionType)), { "local", "monitor", "remote", "combined" }))
        messages.push_back(OptionsTr("%1 is invalid. Must be one of local, monitor, remote, or combined.")
                               .arg(QString::fromLatin1(Name::CorvaneSessionType))
                               .toStdString());
    if (options.IsSet(Name::ReportUtcOffset) && !IsValidUtcOffset(options.GetString(Name::ReportUtcOffset)))
        messages.push_back(OptionsTr("%1 is invalid. Must be in the form +HH:MM or -HH:MM, between -12:00 and +14:00.")
                               .arg(QString::fromLatin1(Name::ReportUtcOffset))
                               .toStdString());

    if (!messages.empty())
        throw std::runtime_error(Str::Join(messages, "\n"));
}

QString OptionValidation::MisconfigurationTitle()
{
    return OptionsTr("Misconfiguration Error");
}

QString OptionValidation::TextModeMisconfigurationMessage(const QString& messages)
{
    return OptionsTr("Misconfiguration Error\n\n%1").arg(messages);
}

QString OptionValidation::DiscardedOptionsCaption()
{
    return OptionsTr("Invalid or unrecognized options discarded");
}

QString OptionValidation::TextModeDiscardedOptionsMessage(const QString& joinedList)
{
    return OptionsTr("Invalid/Unrecognized Options Discarded") + QStringLiteral("\n\n") + joinedList;
}

std::string OptionValidation::JoinRejectedOptions(const std::vector<std::string>& rejected)
{
    return Str::Join(rejected, ", ");
}
