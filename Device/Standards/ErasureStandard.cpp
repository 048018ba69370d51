#include "Device/Standards/ErasureStandard.h"

#include "common/Utils/String.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <string_view>

namespace Common {

namespace {

namespace Str = Utils::String;

// Keys offered when a choice list names nothing usable; the last one stands for every
// registered custom standard.
constexpr std::array<std::string_view, 28> ReferenceKeys = { "aperiodic_random",
                                                             "random_byte_3x",
                                                             "dod",
                                                             "dod_ece",
                                                             "hmg_lower",
                                                             "hmg_higher",
                                                             "cesg_higher",
                                                             "rcmp_tssit",
                                                             "us_army",
                                                             "afssi_5020",
                                                             "navso",
                                                             "ncsc",
                                                             "bsi_vs",
                                                             "bsi_gs",
                                                             "bsi_gsk",
                                                             "bsi_gse",
                                                             "crv_ssd",
                                                             "ieee_purge",
                                                             "nist_purge",
                                                             "bruce_schneier",
                                                             "peter_gutmann",
                                                             "firmware",
                                                             "extended_firmware",
                                                             "opnavinst",
                                                             "crypto_erase",
                                                             "tcg_crypto_erase",
                                                             "nsa",
                                                             "custom" };

constexpr std::string_view CustomKeyPrefix = "custom";
constexpr std::int32_t SsdId = 18;

bool IsCustomKey(const std::string& key)
{
    return Str::StartsWith(key, CustomKeyPrefix);
}

} // namespace

ErasureStandard::ErasureStandard(std::int32_t id)
    : id_(id)
{
    const auto& catalogue = ErasureStandards();
    const auto it = catalogue.find(id);
    if (it == catalogue.end())
        return;
    name_ = it->second.name_;
    key_ = it->second.key_.toLower();
    steps_ = it->second.steps_;
}

ErasureStandard::ErasureStandard(std::int32_t id, QString name, QString key, std::vector<ErasureStepPtr> steps)
    : id_(id)
    , name_(std::move(name))
    , key_(std::move(key))
    , steps_(std::move(steps))
{
}

ErasureStandard ErasureStandard::MakePlainCustom()
{
    return ErasureStandard(IdFromKey(std::string(CustomKeyPrefix)), QStringLiteral("Custom overwrite"),
                           QString::fromLatin1(CustomKeyPrefix), {});
}

ErasureStandard ErasureStandard::FromString(const std::string& text)
{
    const std::string key = Str::ToLower(text);
    const std::int32_t id = IdFromKey(key);
    if (id == CustomId) {
        ErasureStandard registered = FindCustomByKey(key);
        if (registered.IsValid())
            return registered;
        // Custom standards are loaded after the options, so keep the name to resolve later.
        return ErasureStandard(CustomId, QStringLiteral("Custom overwrite"), QString::fromStdString(key), {});
    }
    if (id == NoStandardId)
        return ErasureStandard(IdFromDisplayName(QString::fromStdString(text)));
    return ErasureStandard(id);
}

std::int32_t ErasureStandard::IdFromKey(const std::string& key)
{
    if (Str::ContainsIgnoreCase(key, "nist"))
        return ErasureStandard::NistPurgeId;
    if (Str::ContainsIgnoreCase(key, "ieee"))
        return ErasureStandard::IeeePurgeId;
    for (const auto& [id, standard] : ErasureStandards()) {
        if (Str::EqualsIgnoreCase(key, standard.key_.toStdString()))
            return id;
    }
    if (IsCustomKey(key))
        return CustomId;
    return NoStandardId;
}

std::int32_t ErasureStandard::IdFromDisplayName(const QString& name)
{
    struct Match {
        const char* text;
        bool contains;
        std::int32_t id;
    };
    static constexpr Match matches[] = {
        { "NIST 800-88", true, 20 },
        { "IEEE 2883-2022", true, 19 },
        { "Air Force System Security Instruction 5020", false, 11 },
        { "BSI-VS-2011", false, 14 },
        { "BSI-GS", false, 15 },
        { "BSI-GSK", false, 16 },
        { "BSI-GSE", false, 17 },
        { "Corvane SSD Erasure", false, 18 },
        { "DoD 5022.22-M", false, 4 },
        { "DoD 5022.22-M ECE", false, 5 },
        { "HMG Infosec Standard 5, Higher Standard", false, 7 },
        { "HMG Infosec Standard 5, Lower Standard", false, 6 },
        { "CESG CPA - Higher Level", false, 8 },
        { "National Computer Security Center", true, 13 },
        { "Navy Staff Office Publication", true, 12 },
        { "RCMP TSSIT OPS-II", false, 9 },
        { "U.S. Army AR380-19", false, 10 },
        { "Aperiodic random overwrite", false, 2 },
        { "Random Byte Overwrite", true, 3 },
        { "NSA 130-1", false, 28 },
        { "Firmware Based Erasure", false, 23 },
        { "Extended Firmware Based Erasure", false, 24 },
        { "OPNAVINST 5239.1A", false, 25 },
        { "Sanitize Cryptographic Erasure", false, 26 },
        { "TCG Cryptographic Erasure", false, 27 },
        { "Bruce Schneier's Algorithm", false, 21 },
        { "Peter Gutmann's Algorithm", false, 22 },
    };
    for (const Match& match : matches) {
        const QString text = QString::fromLatin1(match.text);
        if (match.contains ? Str::QContainsIgnoreCase(name, text) : Str::QEqualsIgnoreCase(name, text))
            return match.id;
    }
    return NoStandardId;
}

std::vector<ErasureStandard> ErasureStandard::FromKeys(const std::vector<std::string>& keys)
{
    std::vector<std::string> working;
    bool rejected = false;
    for (const std::string& given : keys) {
        std::string key = Str::ToLower(given);
        const bool known = std::find(ReferenceKeys.begin(), ReferenceKeys.end(), key) != ReferenceKeys.end();
        if (!known && !IsCustomKey(key))
            rejected = true;
        working.push_back(std::move(key));
    }
    if (working.empty() || rejected)
        working.assign(ReferenceKeys.begin(), ReferenceKeys.end());

    std::vector<ErasureStandard> result;
    for (const std::string& key : working) {
        if (IsCustomKey(key)) {
            for (const auto& [customKey, standard] : CustomErasureStandards())
                result.push_back(standard);
        } else {
            result.emplace_back(IdFromKey(key));
        }
    }
    return result;
}

ErasureStandard ErasureStandard::ResolveCustom() const
{
    if (id_ != CustomId || !steps_.empty())
        return *this;
    return FindCustomByKey(GetKey().toStdString());
}

bool ErasureStandard::IsValid() const
{
    if (id_ == CustomId)
        return true;
    return id_ != NoStandardId && !key_.isEmpty() && !steps_.empty();
}

bool ErasureStandard::IsSupportedBy(const DataStructs::StorageDevice& device, const Options& options) const
{
    return std::all_of(steps_.begin(), steps_.end(), [&](const ErasureStepPtr& step) {
        return step->IsSupportedBy(device, options);
    });
}

bool ErasureStandard::UsesFirmwareCommand(const DataStructs::StorageDevice& device) const
{
    return std::any_of(steps_.begin(), steps_.end(), [&](const ErasureStepPtr& step) {
        return step->UsesFirmwareCommand(device);
    });
}

QString ErasureStandard::Describe() const
{
    if (id_ == SsdId)
        return QCoreApplication::translate("ErasureStandard",
                                           "Proprietary process, contact Corvane support for more information");
    QString text;
    int pass = 1;
    for (const ErasureStepPtr& step : steps_) {
        for (const QString& line : step->GetDescription())
            text += QCoreApplication::translate("ErasureStandard", "Pass %1: %2\n").arg(QString::number(pass++), line);
    }
    if (!text.isEmpty())
        text.chop(1);
    return text;
}

std::int32_t ErasureStandard::GetMinimumVerifyPercent() const
{
    switch (id_) {
    case 14:
        return 5;
    case SsdId:
    case ErasureStandard::IeeePurgeId:
        return 100;
    case ErasureStandard::NistPurgeId:
        return 10;
    default:
        return 1;
    }
}

std::int32_t ErasureStandard::GetConsoleId() const
{
    // Indexed by id - 2, for ids 2 to 28.
    static constexpr std::int32_t consoleIds[]
        = { 1, 24, 9, 10, 14, 13, 8, 25, 28, 0, 18, 17, 4, 5, 7, 6, 2, 16, 20, 3, 23, 12, 11, 22, 26, 27, 21 };
    if (id_ < 2 || id_ > 28)
        return -1;
    return consoleIds[id_ - 2];
}

} // namespace Common
