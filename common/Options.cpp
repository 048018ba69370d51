#include "common/Options.h"

#include "common/Crypto/Crypto.h"
#include "common/Options/FirmwareMethodOptions.h"
#include "common/Options/OperatingMode.h"
#include "common/Options/OptionVocabulary.h"
#include "common/Utils/String.h"
#include "datastructs/Json.h"

#include <BuildSecrets.h>

#include <QString>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <typeinfo>

Q_LOGGING_CATEGORY(lcOptions, "options")

namespace {

namespace Str = Common::Utils::String;
using Common::ErasureStandard;
using Common::DataStructs::ExitOption;
using Common::DataStructs::SambaSecurity;
using Common::DataStructs::SelfTestType;
using Common::DataStructs::UserField;

// The passphrase of "<enc>" values: a build setting shared by all programs of a build.
const std::string& SecretValueKey()
{
    static const std::string key(BuildSecrets::SecretValuePassphrase);
    return key;
}

constexpr int SecretCipher = Common::Crypto::CipherAes256Cbc;

const char* TypeName(const std::type_info& type)
{
    if (type == typeid(int))
        return "integer";
    if (type == typeid(std::string))
        return "text";
    if (type == typeid(bool))
        return "flag";
    if (type == typeid(char))
        return "letter";
    if (type == typeid(std::uint64_t))
        return "count";
    if (type == typeid(ErasureStandard))
        return "erasure standard";
    if (type == typeid(double))
        return "decimal";
    if (type == typeid(std::vector<std::string>))
        return "list of texts";
    return type.name();
}

// The options of each operation type that its record keeps, by OperationType code.
const std::vector<std::string>* OperationOptionList(unsigned type)
{
    static const std::vector<std::string> wipe = { "bsi-use-sha",
                                                   "use-secure-erase",
                                                   "use-enhanced-secure-erase",
                                                   "use-sanitize-device-block-erase",
                                                   "use-sanitize-device-crypto-scramble",
                                                   "use-sanitize-device-overwrite",
                                                   "use-tcg-block-erase",
                                                   "use-tcg-crypto-erase",
                                                   "use-tcg-overwrite",
                                                   "use-tcg-reset-write-pointers",
                                                   "use-tcg-unmap",
                                                   "use-nvme-format-crypto-erase",
                                                   "use-nvme-format-user-data-erase",
                                                   "use-trim",
                                                   "use-scsi-format-unit",
                                                   "ignore-amax-size",
                                                   "ignore-dco-size",
                                                   "post-erasure-encryption-key-reset",
                                                   "pre-erasure-encryption-key-reset",
                                                   "solid-random",
                                                   "use-write-same",
                                                   "erasure-verification-percent",
                                                   "post-overwrite-pass",
                                                   "fail-on-post-smart-fail",
                                                   "fail-on-smart-fail",
                                                   "post-smart-error-log-max",
                                                   "post-smart-id-max-value",
                                                   "post-smart-max-remap",
                                                   "post-perform-smart-test",
                                                   "smart-error-log-max",
                                                   "smart-id-max-value",
                                                   "smart-max-remap",
                                                   "perform-smart-test",
                                                   "max-device-errors",
                                                   "device-sleep-mode",
                                                   "stop-on-dirty",
                                                   "nist-required-nist-method",
                                                   "ieee-required-ieee-method",
                                                   "ensure-remapped-erasure",
                                                   "remapped-erasure-mandatory" };
    static const std::vector<std::string> verify = { "verify-beginning-sectors-to-skip",
                                                     "verify-end-sectors-to-skip",
                                                     "verify-track-byte-distribution",
                                                     "verify-type",
                                                     "verification-percent",
                                                     "verify-repeating-byte-pattern",
                                                     "fail-on-post-smart-fail",
                                                     "fail-on-smart-fail",
                                                     "post-smart-error-log-max",
                                                     "post-smart-id-max-value",
                                                     "post-smart-max-remap",
                                                     "post-perform-smart-test",
                                                     "smart-error-log-max",
                                                     "smart-id-max-value",
                                                     "smart-max-remap",
                                                     "perform-smart-test",
                                                     "max-device-errors",
                                                     "stop-on-dirty" };
    static const std::vector<std::string> hardwareTest
        = { "test-battery",       "test-display",        "test-display-external",
            "test-keyboard",      "test-mouse",          "test-ethernet",
            "test-wireless",      "test-usb-ports",      "test-bluetooth",
            "test-processor",     "test-memory",         "test-speakers",
            "test-microphone",    "test-webcam",         "test-touchbar",
            "test-trackpad",      "test-headphone-jack", "test-wireless-passive-scan",
            "test-battery-health" };
    static const std::vector<std::string> selfTest = { "enable-smart-test-captive-mode" };
    static const std::vector<std::string> reimage = {
        "tov-image-name",      "tov-images-path",  "tov-drivers-path", "tov-install-dpk", "tov-use-citizenship-license",
        "tov-msc-business-id", "tov-msc-server-ip"
    };
    static const std::vector<std::string> capture = { "tov-image-name", "tov-images-path" };
    switch (type) {
    case 1:
        return &wipe;
    case 2:
        return &verify;
    case 4:
        return &hardwareTest;
    case 5:
        return &selfTest;
    case 6:
        return &reimage;
    case 7:
        return &capture;
    default:
        return nullptr;
    }
}

template <class T>
const T* As(const Options::Value& value)
{
    return boost::any_cast<T>(&value.value());
}

std::string NameValue(const std::string& name, const std::string& value, bool withDashes)
{
    return (withDashes ? "--" : "") + name + "=" + value;
}

// An address's user name and password are cut, so that a portal or share address
// written with its account does not carry it into the log.
std::string WithoutUserInfo(const std::string& text)
{
    std::string result;
    std::size_t from = 0;
    for (std::size_t scheme = text.find("://"); scheme != std::string::npos; scheme = text.find("://", from)) {
        const std::size_t authority = scheme + 3;
        const std::size_t end = std::min(text.find_first_of("/?#", authority), text.size());
        const std::size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
        result.append(text, from, authority - from);
        from = authority;
        if (at != std::string::npos && at >= authority && at < end) {
            result += "<REDACTED>";
            from = at;
        }
    }
    result.append(text, from, std::string::npos);
    return result;
}

std::size_t EditDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({ previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1]) });
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// A name this near to a secret's, or holding one of these words, is taken for a
// misspelt secret.
constexpr std::size_t SecretNameDistance = 3;
constexpr const char* SecretNameWords[] = { "pass", "pwd", "secret", "token", "credential", "encrypt", "key" };

template <class W>
void WriteDumpValue(W& writer, const Options::Value& entry)
{
    namespace Json = Common::DataStructs::Json;
    if (const auto* text = As<std::string>(entry)) {
        Json::Value(writer, WithoutUserInfo(*text));
    } else if (const auto* list = As<std::vector<std::string>>(entry)) {
        std::vector<std::string> cut;
        for (const std::string& item : *list)
            cut.push_back(WithoutUserInfo(item));
        Json::Value(writer, cut);
    } else if (const auto* number = As<int>(entry))
        Json::Value(writer, *number);
    else if (const auto* count = As<std::uint64_t>(entry))
        Json::Value(writer, *count);
    else if (const auto* letter = As<char>(entry))
        Json::Value(writer, std::string(1, *letter));
    else if (const auto* flag = As<bool>(entry))
        Json::Value(writer, *flag);
    else if (const auto* decimal = As<double>(entry))
        Json::Value(writer, *decimal);
    else if (const auto* security = As<SambaSecurity>(entry))
        Json::Value(writer, *security);
    else if (const auto* exit = As<ExitOption>(entry))
        Json::Value(writer, *exit);
    else if (const auto* selfTest = As<SelfTestType>(entry))
        Json::Value(writer, *selfTest);
    else if (const auto* standard = As<ErasureStandard>(entry); standard && standard->IsValid())
        Json::Value(writer, standard->GetKey().toStdString());
    else
        // The object stays well formed for values without a text.
        writer.Null();
}

} // namespace

// --- Construction ---------------------------------------------------------------------------

Options::Options()
    : vocabulary_(SharedOptionVocabulary())
{
}

Options::Options(const Options& other)
{
    std::shared_lock lock(other.valuesMutex_);
    configFilePath_ = other.configFilePath_;
    lastError_ = other.lastError_;
    rejectedOptions_ = other.rejectedOptions_;
    vocabulary_ = other.vocabulary_;
    values_ = other.values_;
    undecryptableSecrets_ = other.undecryptableSecrets_;
    userFields_ = other.userFields_;
}

Options& Options::operator=(const Options& other)
{
    if (this == &other)
        return *this;
    Options copy(other);
    std::unique_lock lock(valuesMutex_);
    configFilePath_ = std::move(copy.configFilePath_);
    lastError_ = std::move(copy.lastError_);
    rejectedOptions_ = std::move(copy.rejectedOptions_);
    vocabulary_ = std::move(copy.vocabulary_);
    values_ = std::move(copy.values_);
    undecryptableSecrets_ = std::move(copy.undecryptableSecrets_);
    userFields_ = std::move(copy.userFields_);
    return *this;
}

Options& Options::Global()
{
    static Options global;
    return global;
}

// --- Store and typed access ---------------------------------------------------------------

bool Options::IsSet(const std::string& name) const
{
    std::shared_lock lock(valuesMutex_);
    return IsSetLocked(name);
}

bool Options::IsSetLocked(const std::string& name) const
{
    return values_.count(name) != 0;
}

template <class T>
T Options::Get(const std::string& name, T absent) const
{
    std::shared_lock lock(valuesMutex_);
    const auto it = values_.find(name);
    if (it == values_.end())
        return absent;
    return boost::any_cast<T>(it->second.value());
}

int Options::GetInt(const std::string& name) const
{
    return Get<int>(name, 0);
}

std::string Options::GetString(const std::string& name) const
{
    return Get<std::string>(name, {});
}

std::string Options::GetStringLocked(const std::string& name) const
{
    const auto it = values_.find(name);
    return it == values_.end() ? std::string() : boost::any_cast<std::string>(it->second.value());
}

char Options::GetChar(const std::string& name) const
{
    return Get<char>(name, '\0');
}

bool Options::GetBool(const std::string& name) const
{
    return Get<bool>(name, false);
}

bool Options::GetBoolLocked(const std::string& name) const
{
    const auto it = values_.find(name);
    return it != values_.end() && boost::any_cast<bool>(it->second.value());
}

ErasureStandard Options::GetErasureStandard(const std::string& name) const
{
    const ErasureStandard stored = Get<ErasureStandard>(name, {});
    ErasureStandard resolved = stored.ResolveCustom();
    if (stored.IsValid() && !resolved.IsValid())
        qCWarning(lcOptions).noquote() << "No custom erasure standard is loaded for" << stored.GetKey() << "in"
                                       << QString::fromStdString(name);
    return resolved;
}

bool Options::StoreLocked(const std::string& name, const Value& value, bool onlyIfAbsent)
{
    const auto it = values_.find(name);
    if (onlyIfAbsent && it != values_.end())
        return false;
    const std::type_info& given = value.value().type();
    const std::type_info* declared = vocabulary_ ? vocabulary_->KindOf(name) : nullptr;
    if (!declared && it != values_.end() && !it->second.empty())
        declared = &it->second.value().type();
    if (declared && *declared != given) {
        qCWarning(lcOptions).noquote() << "Refused a" << TypeName(given) << "value for the" << TypeName(*declared)
                                       << "option" << QString::fromStdString(name);
        return false;
    }
    values_[name] = value;
    undecryptableSecrets_.erase(name);
    return true;
}

template <class T>
bool Options::Set(const std::string& name, const T& value, bool onlyIfAbsent)
{
    std::unique_lock lock(valuesMutex_);
    return StoreLocked(name, Value(boost::any(value), false), onlyIfAbsent);
}

bool Options::SetInt(const std::string& name, int value)
{
    return Set(name, value, false);
}

bool Options::SetString(const std::string& name, const std::string& value)
{
    return Set(name, value, false);
}

bool Options::SetUInt64(const std::string& name, std::uint64_t value)
{
    return Set(name, value, false);
}

bool Options::SetBool(const std::string& name, bool value)
{
    return Set(name, value, false);
}

bool Options::SetErasureStandard(const std::string& name, const ErasureStandard& value)
{
    return Set(name, value, false);
}

bool Options::SetCharIfAbsent(const std::string& name, char value)
{
    return Set(name, value, true);
}

bool Options::SetIntIfAbsent(const std::string& name, int value)
{
    return Set(name, value, true);
}

bool Options::SetStringIfAbsent(const std::string& name, const std::string& value)
{
    return Set(name, value, true);
}

bool Options::SetErasureStandardIfAbsent(const std::string& name, const ErasureStandard& value)
{
    return Set(name, value, true);
}

bool Options::SetBoolIfAbsent(const std::string& name, bool value)
{
    return Set(name, value, true);
}

bool Options::StoreValue(const std::string& name, const Value& value)
{
    std::unique_lock lock(valuesMutex_);
    return StoreLocked(name, value, false);
}

void Options::Remove(const std::string& name)
{
    std::unique_lock lock(valuesMutex_);
    RemoveLocked(name);
}

void Options::RemoveLocked(const std::string& name)
{
    values_.erase(name);
    undecryptableSecrets_.erase(name);
}

Options::Store Options::GetStore() const
{
    std::shared_lock lock(valuesMutex_);
    return values_;
}

// --- Legacy erasure-level letters ---------------------------------------------------------------

ErasureStandard Options::ErasureStandardFromLegacyCode(char letter)
{
    static const std::map<char, std::int32_t> standardIds = {
        { '2', 4 },  { '3', 5 },  { '4', 6 },  { '5', 7 },  { '6', 9 },  { '7', 10 }, { '8', 11 },
        { 'A', 12 }, { 'B', 13 }, { 'H', 14 }, { 'I', 18 }, { 'J', 19 }, { 'N', 20 },
    };
    if (letter == 'Z')
        return ErasureStandard::MakePlainCustom();
    const auto it = standardIds.find(letter);
    return it == standardIds.end() ? ErasureStandard() : ErasureStandard(it->second);
}

void Options::MigrateLegacyErasureLevel(const std::string& deprecatedName, const std::string& legacyName,
                                        const std::string& standardName)
{
    if (!IsSet(deprecatedName) && !IsSet(legacyName))
        return;
    if (IsSet(deprecatedName)) {
        SetCharIfAbsent(legacyName, GetChar(deprecatedName));
        Remove(deprecatedName);
    }
    const ErasureStandard standard = ErasureStandardFromLegacyCode(GetChar(legacyName));
    if (standard.IsValid())
        SetErasureStandardIfAbsent(standardName, standard);
    Remove(legacyName);
}

// --- Secret values --------------------------------------------------------------------------------

const std::vector<std::string> Options::SecretOptionNames = { "samba-password",
                                                              "corvane-password",
                                                              "encrypt-reports",
                                                              "test-wireless-target-ssid-password",
                                                              "network-proxy-password",
                                                              "tov-images-share-password",
                                                              "tov-drivers-share-password",
                                                              "tpm-owner-passphrase" };

bool Options::IsSecretOption(const std::string& name)
{
    return std::find(SecretOptionNames.begin(), SecretOptionNames.end(), name) != SecretOptionNames.end();
}

bool Options::ResemblesSecretOption(const std::string& name)
{
    if (IsSecretOption(name))
        return true;
    if (SharedOptionVocabulary()->KindOf(name))
        return false;
    const std::string lower = QString::fromStdString(name).toLower().toStdString();
    for (const char* word : SecretNameWords)
        if (lower.find(word) != std::string::npos)
            return true;
    for (const std::string& secret : SecretOptionNames) {
        const std::size_t longer = std::max(lower.size(), secret.size());
        const std::size_t shorter = std::min(lower.size(), secret.size());
        if (longer - shorter <= SecretNameDistance && EditDistance(lower, secret) <= SecretNameDistance)
            return true;
    }
    return false;
}

bool Options::CarriesEncryptionTag(const std::string& text)
{
    if (text.empty() || text.front() != '<')
        return false;
    const auto close = text.find('>');
    return close != std::string::npos && text.compare(1, close - 1, "enc") == 0;
}

bool Options::DecryptSecretValues()
{
    std::unique_lock lock(valuesMutex_);
    bool allDecrypted = true;
    for (const std::string& name : SecretOptionNames) {
        const auto it = values_.find(name);
        if (it == values_.end())
            continue;
        const std::string text = boost::any_cast<std::string>(it->second.value());
        if (!CarriesEncryptionTag(text))
            continue;
        try {
            const std::string plain
                = Common::Crypto::DecryptText(SecretCipher, SecretValueKey(), text.substr(text.find('>') + 1));
            it->second = Value(boost::any(plain), false);
        } catch (const std::exception& error) {
            // Never left in place as text: it would be sent as the password itself.
            values_.erase(it);
            undecryptableSecrets_[name] = text;
            const std::string message = name + ": " + error.what();
            lastError_ = lastError_.empty() ? message : lastError_ + "\n" + message;
            qCWarning(lcOptions).noquote()
                << "The value of" << QString::fromStdString(name) << "cannot be decrypted:" << error.what();
            allDecrypted = false;
        }
    }
    return allDecrypted;
}

void Options::EncryptSecretValues()
{
    std::unique_lock lock(valuesMutex_);
    EncryptSecretValuesLocked();
}

void Options::EncryptSecretValuesLocked()
{
    for (const std::string& name : SecretOptionNames) {
        const auto it = values_.find(name);
        if (it == values_.end())
            continue;
        const std::string text = boost::any_cast<std::string>(it->second.value());
        if (CarriesEncryptionTag(text))
            continue;
        try {
            const std::string body = Common::Crypto::EncryptText(SecretCipher, SecretValueKey(), text);
            it->second = Value(boost::any(std::string(Common::Crypto::EncryptedValuePrefix) + body), false);
        } catch (const std::exception& error) {
            values_.erase(it);
            qCWarning(lcOptions).noquote() << "The value of" << QString::fromStdString(name)
                                           << "cannot be encrypted and is left out:" << error.what();
        }
    }
}

Options Options::EncryptedCopy() const
{
    Options copy(*this);
    std::unique_lock lock(copy.valuesMutex_);
    copy.EncryptSecretValuesLocked();
    for (const auto& [name, text] : copy.undecryptableSecrets_)
        copy.values_.try_emplace(name, Value(boost::any(text), false));
    copy.undecryptableSecrets_.clear();
    return copy;
}

std::vector<std::string> Options::EncryptedLines() const
{
    return ToStrings(EncryptedCopy().GetStore(), false);
}

// --- User fields ------------------------------------------------------------------------------------

void Options::GetUserFieldOptionNames(unsigned n, std::string* nameOption, std::string* typeOption,
                                      std::string* valueOption, std::string* valuesOption, std::string* requiredOption,
                                      std::string* perDeviceOption, std::string* lockedOption,
                                      std::string* showInEditorOption, std::string* patternOption,
                                      std::string* patternHintOption)
{
    const std::string base = "user" + std::to_string(n);
    const std::pair<std::string*, const char*> names[] = {
        { nameOption, "-name" },
        { typeOption, "-type" },
        { valueOption, "" },
        { valuesOption, "-values" },
        { requiredOption, "-required" },
        { perDeviceOption, "-per-device" },
        { lockedOption, "-locked" },
        { showInEditorOption, "-show-in-editor" },
        { patternOption, "-pattern" },
        { patternHintOption, "-pattern-hint" },
    };
    for (const auto& [out, suffix] : names) {
        if (out)
            *out = base + suffix;
    }
}

bool Options::ReadUserField(unsigned n, UserField& field) const
{
    std::shared_lock lock(valuesMutex_);
    return ReadUserFieldLocked(n, field);
}

bool Options::ReadUserFieldLocked(unsigned n, UserField& field) const
{
    std::string name, type, value, values, required, perDevice, locked, showInEditor, pattern, patternHint;
    GetUserFieldOptionNames(n, &name, &type, &value, &values, &required, &perDevice, &locked, &showInEditor, &pattern,
                            &patternHint);
    if (!IsSetLocked(value) && !IsSetLocked(values))
        return false;

    field.Index = static_cast<std::int32_t>(n);
    if (IsSetLocked(type)) {
        const std::string kind = GetStringLocked(type);
        if (Str::EqualsIgnoreCase(kind, "input"))
            field.IsTextField = true;
        else if (Str::EqualsIgnoreCase(kind, "multidropdown"))
            field.IsMultiSelect = true;
    }
    field.Value = GetStringLocked(value);
    if (field.Value == "unset")
        field.Value.clear();
    if (!field.IsMultiSelect && field.Value.find(',') != std::string::npos)
        field.IsMultiSelect = true;

    if (IsSetLocked(values)) {
        std::string choices = GetStringLocked(values);
        if (choices == "unset")
            choices.clear();
        field.IsTextField = false;
        field.PromptOptions = Str::SplitOnChar(choices, ',');
        const bool multi = field.IsMultiSelect;
        bool marked = false;
        for (std::string& choice : field.PromptOptions) {
            choice = Str::Trim(choice, Str::WhiteSpace);
            if (choice.find('~') == std::string::npos)
                continue;
            choice = Str::Trim(Str::ReplacePlaceholders(choice, "~", ""), Str::WhiteSpace);
            // A single choice field keeps its default mark on the first marked choice only.
            if (!marked || multi)
                choice += '~';
            marked = true;
        }
    }
    if (IsSetLocked(name))
        field.Name = GetStringLocked(name);
    const std::pair<const std::string*, bool*> flags[] = {
        { &required, &field.Required },
        { &perDevice, &field.PerDevice },
        { &locked, &field.Locked },
        { &showInEditor, &field.ShowInEditor },
    };
    for (const auto& [option, member] : flags) {
        if (IsSetLocked(*option))
            *member = GetBoolLocked(*option);
    }
    if (IsSetLocked(pattern))
        field.ValidationPattern = GetStringLocked(pattern);
    if (IsSetLocked(patternHint))
        field.PatternHint = GetStringLocked(patternHint);
    return true;
}

void Options::LoadUserFields()
{
    std::unique_lock lock(valuesMutex_);
    userFields_.clear();
    for (unsigned n = 1; n <= UserFieldCount; ++n) {
        UserField field;
        if (ReadUserFieldLocked(n, field))
            userFields_.push_back(std::move(field));
    }
}

void Options::ClearUserFieldOptions(unsigned n)
{
    std::string names[10];
    GetUserFieldOptionNames(n, &names[0], &names[1], &names[2], &names[3], &names[4], &names[5], &names[6], &names[7],
                            &names[8], &names[9]);
    std::unique_lock lock(valuesMutex_);
    for (const std::string& name : names)
        RemoveLocked(name);
}

std::vector<UserField> Options::GetUserFields() const
{
    std::shared_lock lock(valuesMutex_);
    return userFields_;
}

void Options::SetUserFields(std::vector<UserField> fields)
{
    std::unique_lock lock(valuesMutex_);
    userFields_ = std::move(fields);
}

std::vector<UserField> Options::GetPerDeviceUserFields() const
{
    std::vector<UserField> fields = GetUserFields();
    std::erase_if(fields, [](const UserField& field) {
        return !field.PerDevice;
    });
    return fields;
}

std::vector<UserField> Options::GetGlobalUserFields() const
{
    std::vector<UserField> fields = GetUserFields();
    std::erase_if(fields, [](const UserField& field) {
        return field.PerDevice;
    });
    return fields;
}

bool Options::HasUserFields() const
{
    std::shared_lock lock(valuesMutex_);
    return !userFields_.empty();
}

// --- Queries ------------------------------------------------------------------------------------------

bool Options::IsManagementConsoleConfigured() const
{
    return IsSet("corvane-url") && IsSet("corvane-username") && IsSet("corvane-password");
}

bool Options::IsZkpRoutingConfigured() const
{
    return Common::IsOperatingModeExactly(*this, Common::OperatingMode::Zkp)
        && (IsSet("zkp-workflow") || IsSet("zkp-workflow-path") || IsSet("zkp-workflow-use-default"));
}

bool Options::IsNetworkProxyConfigured() const
{
    return IsSet("network-proxy-address") && IsSet("network-proxy-port");
}

bool Options::HasMediaSpecificErasureStandards() const
{
    return IsSet("erasure-standard-nvme") || IsSet("erasure-standard-ssd") || IsSet("erasure-standard-sshd");
}

bool Options::IsAnyFirmwareEraseAllowed() const
{
    const auto& flags = Common::OptionNames::FirmwareMethods;
    return std::any_of(flags.begin(), flags.end(), [this](const char* flag) {
        return GetBool(flag);
    });
}

bool Options::IsBootableReportEnabled() const
{
    return GetBool("bootable-report") || IsSet("bootable-report-qrcode");
}

bool Options::WantsReportLetter(char letter) const
{
    return GetString("report-file-types").find(letter) != std::string::npos;
}

bool Options::WantsJsonReport() const
{
    return WantsReportLetter('j');
}

bool Options::WantsXmlReport() const
{
    return WantsReportLetter('x');
}

bool Options::WantsVisualReport() const
{
    return WantsReportLetter('p') || WantsReportLetter('o');
}

bool Options::WantsReportTypeO() const
{
    return WantsReportLetter('o');
}

bool Options::ReportToRemovable() const
{
    return GetBool("report-to-removable");
}

bool Options::IsFingerprintDeviceEnabled() const
{
    return GetBool("fingerprint-device");
}

bool Options::IsNetworkShareConfigured() const
{
    for (const char* name : { "samba-server", "samba-user", "samba-password", "samba-directory" }) {
        if (!GetString(name).empty())
            return true;
    }
    return false;
}

bool Options::IsAnyReportOutputConfigured() const
{
    return ReportToRemovable() || IsSet("report-directory") || IsNetworkShareConfigured() || IsBootableReportEnabled()
        || IsFingerprintDeviceEnabled() || IsManagementConsoleConfigured() || WantsJsonReport() || WantsXmlReport()
        || WantsVisualReport();
}

bool Options::GatherSmartBeforeErasure() const
{
    if (!IsSet("smart-gather"))
        return true;
    const std::string when = Str::ToLower(GetString("smart-gather"));
    return when != "post" && when != "none";
}

bool Options::GatherSmartAfterErasure() const
{
    if (!IsSet("smart-gather"))
        return true;
    const std::string when = Str::ToLower(GetString("smart-gather"));
    return when != "pre" && when != "none";
}

// --- Texts ----------------------------------------------------------------------------------------------

std::string Options::FormatOptionText(const std::string& name, const std::string& value, bool withDashes)
{
    std::string text = value.empty() ? std::string("\"\"") : value;
    if (withDashes) {
        std::string escaped;
        for (const char c : text) {
            if (c == '"')
                escaped += '\\';
            escaped += c;
        }
        text = std::move(escaped);
    }
    return NameValue(name, text, withDashes);
}

std::vector<std::string> Options::ToStrings(const Store& store, bool withDashes)
{
    std::vector<std::string> lines;
    for (const auto& [name, entry] : store) {
        if (entry.empty() || entry.defaulted())
            continue;
        if (const auto* text = As<std::string>(entry)) {
            if (!text->empty())
                lines.push_back(FormatOptionText(name, *text, withDashes));
        } else if (const auto* list = As<std::vector<std::string>>(entry)) {
            for (const std::string& element : *list)
                lines.push_back(FormatOptionText(name, element, withDashes));
        } else if (const auto* number = As<int>(entry)) {
            lines.push_back(NameValue(name, std::to_string(*number), withDashes));
        } else if (const auto* count = As<std::uint64_t>(entry)) {
            lines.push_back(NameValue(name, std::to_string(*count), withDashes));
        } else if (const auto* letter = As<char>(entry)) {
            lines.push_back(NameValue(name, std::string(1, *letter), withDashes));
        } else if (const auto* flag = As<bool>(entry)) {
            lines.push_back(NameValue(name, *flag ? "1" : "0", withDashes));
        } else if (const auto* decimal = As<double>(entry)) {
            lines.push_back(NameValue(name, QStringLiteral("%1").arg(*decimal).toStdString(), withDashes));
        } else if (const auto* security = As<SambaSecurity>(entry)) {
            lines.push_back(NameValue(name, std::to_string(static_cast<int>(*security)), withDashes));
        } else if (const auto* exit = As<ExitOption>(entry)) {
            lines.push_back(NameValue(name, std::to_string(static_cast<int>(*exit)), withDashes));
        } else if (const auto* selfTest = As<SelfTestType>(entry)) {
            lines.push_back(NameValue(name, std::to_string(static_cast<int>(*selfTest)), withDashes));
        } else if (const auto* standard = As<ErasureStandard>(entry)) {
            if (standard->IsValid())
                lines.push_back(FormatOptionText(name, standard->GetKey().toStdString(), withDashes));
        }
    }
    return lines;
}

std::string Options::OperationOptionsText(unsigned operationType) const
{
    const std::vector<std::string>* list = OperationOptionList(operationType);
    if (!list)
        return "N/A";
    Store selected;
    {
        std::shared_lock lock(valuesMutex_);
        for (const auto& [name, entry] : values_) {
            if (std::find(list->begin(), list->end(), name) != list->end())
                selected.emplace(name, entry);
        }
    }
    return Str::Join(ToStrings(selected, true), ";");
}

std::string Options::Dump() const
{
    const Store store = GetStore();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [name, entry] : store) {
        Common::DataStructs::Json::Key(writer, name);
        if (ResemblesSecretOption(name))
            Common::DataStructs::Json::String(writer, "<REDACTED>");
        else
            WriteDumpValue(writer, entry);
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// --- Load state ------------------------------------------------------------------------------------------

std::string Options::GetConfigFilePath() const
{
    std::shared_lock lock(valuesMutex_);
    return configFilePath_;
}

void Options::SetConfigFilePath(const std::string& path)
{
    std::unique_lock lock(valuesMutex_);
    configFilePath_ = path;
}

std::string Options::GetLastError() const
{
    std::shared_lock lock(valuesMutex_);
    return lastError_;
}

void Options::SetLastError(const std::string& text)
{
    std::unique_lock lock(valuesMutex_);
    lastError_ = text;
}

void Options::AppendLastError(const std::string& text)
{
    std::unique_lock lock(valuesMutex_);
    lastError_ = lastError_.empty() ? text : lastError_ + "\n" + text;
}

std::vector<std::string> Options::GetRejectedOptions() const
{
    std::shared_lock lock(valuesMutex_);
    return rejectedOptions_;
}

void Options::AddRejectedOption(const std::string& text)
{
    std::unique_lock lock(valuesMutex_);
    rejectedOptions_.push_back(text);
}

void Options::ClearRejectedOptions()
{
    std::unique_lock lock(valuesMutex_);
    rejectedOptions_.clear();
}
