#pragma once

#include "Device/Standards/ErasureStep.h"

#include <rapidjson/document.h>

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Options;

namespace Common {

// A complete erasure procedure: its passes, verifications and firmware steps. Id 0 is
// no standard, 1 a custom one, 2 to 28 the catalogue's. Copies share the steps.
class ErasureStandard {
public:
    static constexpr std::int32_t NoStandardId = 0;
    static constexpr std::int32_t CustomId = 1;
    // The two purge standards, which the classification measures against their own level.
    static constexpr std::int32_t IeeePurgeId = 19;
    static constexpr std::int32_t NistPurgeId = 20;
    static constexpr std::int32_t DefaultId = NistPurgeId;

    // The empty standard: id 0, empty texts, no steps.
    ErasureStandard() = default;
    // A copy of the catalogue entry; an id without one keeps the id and nothing else.
    explicit ErasureStandard(std::int32_t id);
    ErasureStandard(std::int32_t id, QString name, QString key, std::vector<ErasureStepPtr> steps);

    // Key "custom", name "Custom overwrite", no steps: a reference that
    // ResolveCustom turns into a registered custom standard.
    static ErasureStandard MakePlainCustom();

    // An option value: a key in any letter case, else a catalogue display name. A custom
    // key gives the registered custom standard of that key, or a reference to it when it
    // is not registered yet. Never fails; unknown text gives id 0.
    static ErasureStandard FromString(const std::string& text);
    static ErasureStandard FromText(const std::string& text) { return FromString(text); }

    // "nist"/"ieee" anywhere give 20/19, then the catalogue keys ignoring case, then a
    // case-sensitive "custom" prefix gives 1; otherwise 0.
    static std::int32_t IdFromKey(const std::string& key);
    static std::int32_t IdFromDisplayName(const QString& name);
    // The first registered custom standard with exactly this display name; else empty.
    static ErasureStandard FindCustomByName(const QString& name);
    // The registered custom standard of a key; "custom" alone names the first one made.
    // The empty standard when there is none.
    static ErasureStandard FindCustomByKey(const std::string& key);
    // The standards offered for a list of keys (all of them when the list is empty or
    // names an unknown key); a custom key adds every registered custom standard.
    static std::vector<ErasureStandard> FromKeys(const std::vector<std::string>& keys);

    // A custom standard read from a text file and registered; empty when it has no pass.
    static ErasureStandard LoadCustomFromFile(const std::string& path);
    // A custom standard from a JSON array of passes, registered; empty on failure, with
    // error set for an invalid pass (not for a missing or empty array).
    static ErasureStandard ParseCustomPasses(const QString& name, const rapidjson::Value& passes, QString& error);

    // A custom reference (id 1 without steps) replaced by the registered standard it
    // names, or by the empty standard when none is registered, so that a custom name
    // never reaches an erasure without its passes. Other standards are returned as is.
    ErasureStandard ResolveCustom() const;

    std::int32_t GetId() const { return id_; }
    const QString& GetName() const { return name_; }
    QString GetKey() const { return key_.toLower(); }
    std::vector<ErasureStepPtr> GetSteps() const { return steps_; }

    // Id 1, or a non-zero id with a key and at least one step.
    bool IsValid() const;
    // Every step accepts the device; a standard without steps is supported.
    bool IsSupportedBy(const DataStructs::StorageDevice& device, const Options& options) const;
    bool UsesFirmwareCommand(const DataStructs::StorageDevice& device) const;

    // Pass-by-pass text shown before an erasure.
    QString Describe() const;
    std::int32_t GetMinimumVerifyPercent() const;
    // The management console's number for the standard, or -1.
    std::int32_t GetConsoleId() const;

    // Standards are equal when their ids are.
    bool operator==(const ErasureStandard& other) const { return id_ == other.id_; }
    bool operator!=(const ErasureStandard& other) const { return id_ != other.id_; }

private:
    std::int32_t id_ = NoStandardId;
    QString name_;
    QString key_;
    std::vector<ErasureStepPtr> steps_;
};

// The 27 predefined standards by id (2 to 28), built once on first use, read-only after.
const std::map<std::int32_t, ErasureStandard>& ErasureStandards();

// A snapshot of the registered custom standards, ordered by key text.
std::map<QString, ErasureStandard> CustomErasureStandards();

// Standard 3's steps: three distinct random bytes (never 00h), then a verification.
std::vector<ErasureStepPtr> MakeRandomByteSteps();

} // namespace Common
