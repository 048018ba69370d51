#pragma once

#include "Device/Standards/ErasureStandard.h"
#include "common/Options/OptionKinds.h"
#include "datastructs/UserField.h"

#include <boost/program_options/variables_map.hpp>

#include <QLoggingCategory>

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcOptions)

class OptionVocabulary;

// The eraser's settings: one typed value per option name. The global set is shared by
// the settings pages and the workers, so every member locks; copies carry per-device
// settings and share the vocabulary of their source.
class Options {
public:
    using Value = boost::program_options::variable_value;
    // Ordered by name, byte-wise ascending: the order of the options file.
    using Store = std::map<std::string, Value>;

    static constexpr unsigned UserFieldCount = 10;

    Options();
    Options(const Options& other);
    Options& operator=(const Options& other);

    // The process-wide option set.
    static Options& Global();

    // --- Store and typed access ----------------------------------------------------------

    bool IsSet(const std::string& name) const;
    // Absent names read as 0, "", '\0', false and the empty standard. A stored value of
    // another type throws boost::bad_any_cast: the reader named the wrong kind.
    int GetInt(const std::string& name) const;
    std::string GetString(const std::string& name) const;
    char GetChar(const std::string& name) const;
    bool GetBool(const std::string& name) const;
    // A custom standard named by key comes back with its registered passes, or as the
    // empty standard when none is registered under that key.
    Common::ErasureStandard GetErasureStandard(const std::string& name) const;

    // Setters refuse (false, with a warning) a value whose type is not the option's
    // declared kind, or for an undeclared name the type already stored.
    bool SetInt(const std::string& name, int value);
    bool SetString(const std::string& name, const std::string& value);
    bool SetUInt64(const std::string& name, std::uint64_t value);
    bool SetBool(const std::string& name, bool value);
    bool SetErasureStandard(const std::string& name, const Common::ErasureStandard& value);
    // Store only when the name has no entry; true when the value was stored.
    bool SetCharIfAbsent(const std::string& name, char value);
    bool SetIntIfAbsent(const std::string& name, int value);
    bool SetStringIfAbsent(const std::string& name, const std::string& value);
    bool SetErasureStandardIfAbsent(const std::string& name, const Common::ErasureStandard& value);
    bool SetBoolIfAbsent(const std::string& name, bool value);
    // Stores a parsed value with its defaulted flag and value description, under the same
    // kind check as the setters.
    bool StoreValue(const std::string& name, const Value& value);
    void Remove(const std::string& name);

    // A snapshot of the value store.
    Store GetStore() const;

    // --- Legacy erasure-level letters -----------------------------------------------------

    static Common::ErasureStandard ErasureStandardFromLegacyCode(char letter);
    void MigrateLegacyErasureLevel(const std::string& deprecatedName, const std::string& legacyName,
                                   const std::string& standardName);

    // --- Secret values -----------------------------------------------------------------------

    static const std::vector<std::string> SecretOptionNames;
    static bool IsSecretOption(const std::string& name);
    // A secret option, or a name outside the vocabulary that looks like one (a
    // misspelt secret): its value is never shown.
    static bool ResemblesSecretOption(const std::string& name);
    // "<enc>" exactly (case counts) as the first bracketed word.
    static bool CarriesEncryptionTag(const std::string& text);

    // Decrypts every tagged secret on its own. A secret that does not decrypt is taken
    // out of use (not readable, not set) and its failure appended to the last error
    // text; it is written back unchanged when the set is saved. False when any failed.
    bool DecryptSecretValues();
    // Encrypts every untagged secret of this object's store in place. For a copy: the
    // live set is never encrypted while others may read it.
    void EncryptSecretValues();
    // A copy whose secrets are all in encrypted form, ready to be written out. A secret
    // that cannot be encrypted is left out, never written in clear.
    Options EncryptedCopy() const;
    // The options-file lines of EncryptedCopy.
    std::vector<std::string> EncryptedLines() const;

    // --- User fields -------------------------------------------------------------------------

    static void GetUserFieldOptionNames(unsigned n, std::string* nameOption, std::string* typeOption,
                                        std::string* valueOption, std::string* valuesOption,
                                        std::string* requiredOption, std::string* perDeviceOption,
                                        std::string* lockedOption, std::string* showInEditorOption,
                                        std::string* patternOption, std::string* patternHintOption);
    // False, with field untouched, when neither the value nor the values option is set.
    bool ReadUserField(unsigned n, Common::DataStructs::UserField& field) const;
    void LoadUserFields();
    void ClearUserFieldOptions(unsigned n);
    std::vector<Common::DataStructs::UserField> GetUserFields() const;
    void SetUserFields(std::vector<Common::DataStructs::UserField> fields);
    std::vector<Common::DataStructs::UserField> GetPerDeviceUserFields() const;
    std::vector<Common::DataStructs::UserField> GetGlobalUserFields() const;
    bool HasUserFields() const;

    // --- Queries -------------------------------------------------------------------------------

    bool IsManagementConsoleConfigured() const;
    bool IsZkpRoutingConfigured() const;
    bool IsNetworkProxyConfigured() const;
    bool HasMediaSpecificErasureStandards() const;
    bool IsAnyFirmwareEraseAllowed() const;
    bool IsBootableReportEnabled() const;
    bool WantsJsonReport() const;
    bool WantsXmlReport() const;
    bool WantsVisualReport() const;
    bool WantsReportTypeO() const;
    bool ReportToRemovable() const;
    bool IsFingerprintDeviceEnabled() const;
    bool IsNetworkShareConfigured() const;
    bool IsAnyReportOutputConfigured() const;
    bool GatherSmartBeforeErasure() const;
    bool GatherSmartAfterErasure() const;

    // --- Texts ---------------------------------------------------------------------------------

    // "name=value" or "--name=value"; an empty value is written as two double quotes, and
    // the dashed form puts a backslash before each double quote of the value.
    static std::string FormatOptionText(const std::string& name, const std::string& value, bool withDashes);
    // Every given (not defaulted) value of a store as such texts; empty texts, invalid
    // standards and unknown types give nothing.
    static std::vector<std::string> ToStrings(const Store& store, bool withDashes);
    // The set options of one operation type joined by ";", or "N/A" for a type without a
    // list.
    std::string OperationOptionsText(unsigned operationType) const;
    // All options as one compact JSON object, secrets and names resembling them
    // "<REDACTED>", the user information of addresses cut.
    std::string Dump() const;

    // --- Load state ----------------------------------------------------------------------------

    std::string GetConfigFilePath() const;
    void SetConfigFilePath(const std::string& path);
    std::string GetLastError() const;
    void SetLastError(const std::string& text);
    // Adds a line to the last error text.
    void AppendLastError(const std::string& text);
    std::vector<std::string> GetRejectedOptions() const;
    void AddRejectedOption(const std::string& text);
    void ClearRejectedOptions();

    std::shared_ptr<const OptionVocabulary> GetVocabulary() const { return vocabulary_; }

private:
    template <class T>
    T Get(const std::string& name, T absent) const;
    template <class T>
    bool Set(const std::string& name, const T& value, bool onlyIfAbsent);
    bool StoreLocked(const std::string& name, const Value& value, bool onlyIfAbsent);
    bool IsSetLocked(const std::string& name) const;
    std::string GetStringLocked(const std::string& name) const;
    bool GetBoolLocked(const std::string& name) const;
    void RemoveLocked(const std::string& name);
    bool ReadUserFieldLocked(unsigned n, Common::DataStructs::UserField& field) const;
    void EncryptSecretValuesLocked();
    bool WantsReportLetter(char letter) const;

    // Guards every member below; never held across a call out of this class.
    mutable std::shared_mutex valuesMutex_;
    std::string configFilePath_;
    std::string lastError_;
    std::vector<std::string> rejectedOptions_;
    std::shared_ptr<const OptionVocabulary> vocabulary_;
    Store values_;
    // Secrets whose stored text did not decrypt, kept only to be saved back unchanged.
    std::map<std::string, std::string> undecryptableSecrets_;
    std::vector<Common::DataStructs::UserField> userFields_;
};
