#include "Device/Utils/DeviceLifeEstimator.h"

#include "Device/Utils/SmartAttributes.h"

#include "common/Utils/String.h"
#include "datastructs/Enumerations.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <cmath>

using Common::DataStructs::CommandSet;
using Common::DataStructs::Smart;
using Common::DataStructs::StorageDevice;
using Common::DataStructs::ToInt;
namespace String = Common::Utils::String;

namespace {

constexpr const char* kContext = "DeviceLifeEstimator";

constexpr const char* kNoProcedureText
    = QT_TRANSLATE_NOOP("DeviceLifeEstimator", "Drive life remaining estimate could not be calculated.");
constexpr const char* kNoDataText = QT_TRANSLATE_NOOP(
    "DeviceLifeEstimator",
    "Drive life remaining estimate could not be calculated due to SMART info not available for the drive.");
constexpr const char* kWarningText = QT_TRANSLATE_NOOP(
    "DeviceLifeEstimator", "WARNING! The drive has been determined to be nearing imminent failure. ");
constexpr const char* kFailedHealthText
    = QT_TRANSLATE_NOOP("DeviceLifeEstimator",
                        "The overall health status of this drive derived by the SMART data has the status of FAILED!");
constexpr const char* kHealthyText
    = QT_TRANSLATE_NOOP("DeviceLifeEstimator", "All data found indicated that this device is functioning properly.");
constexpr const char* kContributionsText = QT_TRANSLATE_NOOP(
    "DeviceLifeEstimator",
    "Life estimation reflects influence from SMART values being over threshold. The following SMART attributes "
    "contributed to the estimated life remaining: ");

constexpr const char* kPowerOnHours = QT_TRANSLATE_NOOP("DeviceLifeEstimator", "Power On Hours");
constexpr const char* kPercentOfLifeUsed = QT_TRANSLATE_NOOP("DeviceLifeEstimator", "Percent of Life Used");
constexpr const char* kPowerCycleCount = QT_TRANSLATE_NOOP("DeviceLifeEstimator", "Power Cycle Count");
constexpr const char* kReallocatedSectorCount = QT_TRANSLATE_NOOP("DeviceLifeEstimator", "Reallocated Sector Count");
constexpr const char* kPendingReallocatedSectorCount
    = QT_TRANSLATE_NOOP("DeviceLifeEstimator", "Pending Reallocated Sector Count");
constexpr const char* kStartStopCycles = QT_TRANSLATE_NOOP("DeviceLifeEstimator", "Start/Stop Cycles");
constexpr const char* kTemperature = QT_TRANSLATE_NOOP("DeviceLifeEstimator", "Temperature");

// The health verdict that ends the estimate at once; other spellings are not a verdict.
constexpr const char* kFailedHealth = "FAILED!";

// Attribute keys the device classes give their SMART attributes.
namespace AtaKey {
constexpr const char* PowerOnHours = "9";
constexpr const char* PowerCycles = "12";
constexpr const char* Reallocated = "5";
constexpr const char* ReallocationEvents = "196";
constexpr const char* Pending = "197";
constexpr const char* Temperature = "194";
} // namespace AtaKey
namespace ScsiKey {
constexpr const char* PowerOnMinutes = "6543";
constexpr const char* PowerCycles = "6548";
constexpr const char* Reallocated = "5";
constexpr const char* StartStopCycles = "6545";
constexpr const char* Temperature = "6522";
} // namespace ScsiKey
namespace NvmeKey {
constexpr const char* PowerOnHours = "7011";
constexpr const char* PercentageUsed = "7004";
constexpr const char* PowerCycles = "7010";
constexpr const char* Temperature = "7001";
} // namespace NvmeKey

// Growth during the erasure beyond which the drive is judged to wear faster.
constexpr double kReallocatedGrowthLimit = 5;
constexpr int kPercentageGrowthLimit = 9;
constexpr double kGrowthPenalty = 0.75;

constexpr double kHoursPerDay = 24.0;
constexpr double kHealthyDays = 1000.0;
constexpr double kWarningDays = 90.0;
constexpr double kHighestTemperature = 55;
constexpr int kFailedHealthDays = 1;
// Products of decimal fractions land a hair above whole numbers ("15.000000000000002 %");
// they must not be rounded up to the next one.
constexpr double kRoundingSlack = 1e-9;

QString TrLife(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

double CeilWhole(double value)
{
    return std::ceil(value - kRoundingSlack);
}

double Number(const Smart& smart, const std::string& key)
{
    return String::ToDouble(FindSmartAttributeValue(smart.SmartAttributes, key), 0.0);
}

// Of either reallocation count, as the ATA rule reads it.
double ReallocatedNumber(const Smart& smart, const std::string& key, const std::string& secondKey)
{
    std::string value = FindSmartAttributeValue(smart.SmartAttributes, key);
    if (value.empty() && !secondKey.empty())
        value = FindSmartAttributeValue(smart.SmartAttributes, secondKey);
    return String::ToDouble(value, 0.0);
}

int NvmePercentageUsed(const Smart& smart)
{
    std::string value = FindSmartAttributeValue(smart.SmartAttributes, NvmeKey::PercentageUsed);
    String::Strip(value, "% \t");
    return String::ToInt(value, 0);
}

// Empty data or a failed verdict ends the estimate before any rule; true when it ended.
bool Settled(StorageDevice& device, const Smart& smart)
{
    if (smart.SmartAttributes.empty()) {
        DeviceLifeEstimator::ComposeResult(device, {}, 0.0, true);
        return true;
    }
    if (smart.OverallHealth == kFailedHealth) {
        device.EstimatedLifeRemaining = kFailedHealthDays;
        device.EstimatedLifeRemainingReason = (TrLife(kWarningText) + TrLife(kFailedHealthText)).toStdString();
        return true;
    }
    return false;
}

const Smart& DataSet(const StorageDevice& device, bool preWipe)
{
    return preWipe ? device.PreWipeSmartData : device.PostWipeSmartData;
}

bool IsSsd(const StorageDevice& device)
{
    return device.MediaType == ToInt(Common::DataStructs::MediaType::Ssd);
}

// A positive count takes cost hours off the life; a count of none costs nothing.
double Deduct(DeviceLifeEstimator::Contributions& contributions, double count, double cost, const char* name,
              double threshold, double life)
{
    if (count <= 0)
        return life;
    const double after = life - cost;
    DeviceLifeEstimator::AddReduction(contributions, after, life, name, threshold);
    return after;
}

} // namespace

void DeviceLifeEstimator::Estimate(StorageDevice& device, bool preWipe)
{
    switch (static_cast<CommandSet>(device.CommandSet)) {
    case CommandSet::Ata:
        EstimateAta(device, preWipe);
        return;
    case CommandSet::Scsi:
        EstimateScsi(device, preWipe);
        return;
    case CommandSet::Nvme:
        EstimateNvme(device, preWipe);
        return;
    default:
        device.EstimatedLifeRemaining = -1;
        device.EstimatedLifeRemainingReason = TrLife(kNoProcedureText).toStdString();
        return;
    }
}

void DeviceLifeEstimator::EstimateAta(StorageDevice& device, bool preWipe)
{
    const Smart& smart = DataSet(device, preWipe);
    if (Settled(device, smart))
        return;
    const bool ssd = IsSsd(device);
    Contributions contributions;
    double life = StartingLifeHours;
    life = ApplyPowerOnHours(smart, contributions, AtaKey::PowerOnHours, ssd, device.SSDPercentageLifeUsed, life);
    life = ApplyPowerCycles(smart, contributions, AtaKey::PowerCycles, ssd, life);
    life = ApplyReallocated(smart, contributions, AtaKey::Reallocated, AtaKey::ReallocationEvents, life);
    life = ApplyPendingReallocated(smart, contributions, AtaKey::Pending, life);
    life = ApplyTemperature(smart, contributions, AtaKey::Temperature, life);
    if (!preWipe) {
        const Smart& before = device.PreWipeSmartData;
        const Smart& after = device.PostWipeSmartData;
        if (ReallocatedNumber(after, AtaKey::Reallocated, AtaKey::ReallocationEvents)
                - ReallocatedNumber(before, AtaKey::Reallocated, AtaKey::ReallocationEvents)
            > kReallocatedGrowthLimit)
            life *= kGrowthPenalty;
        if (Number(after, AtaKey::Pending) - Number(before, AtaKey::Pending) > kReallocatedGrowthLimit)
            life *= kGrowthPenalty;
    }
    ComposeResult(device, contributions, life, false);
}

void DeviceLifeEstimator::EstimateScsi(StorageDevice& device, bool preWipe)
{
    const Smart& smart = DataSet(device, preWipe);
    if (Settled(device, smart))
        return;
    const bool ssd = IsSsd(device);
    Contributions contributions;
    double life = StartingLifeHours;
    life = ApplyPowerOnHours(smart, contributions, ScsiKey::PowerOnMinutes, ssd, device.SSDPercentageLifeUsed, life);
    life = ApplyPowerCycles(smart, contributions, ScsiKey::PowerCycles, ssd, life);
    life = ApplyReallocated(smart, contributions, ScsiKey::Reallocated, {}, life);
    life = ApplyStartStopCycles(smart, contributions, ScsiKey::StartStopCycles, life);
    life = ApplyTemperature(smart, contributions, ScsiKey::Temperature, life);
    if (!preWipe
        && Number(device.PostWipeSmartData, ScsiKey::Reallocated)
                - Number(device.PreWipeSmartData, ScsiKey::Reallocated)
            > kReallocatedGrowthLimit)
        life *= kGrowthPenalty;
    ComposeResult(device, contributions, life, false);
}

void DeviceLifeEstimator::EstimateNvme(StorageDevice& device, bool preWipe)
{
    const Smart& smart = DataSet(device, preWipe);
    if (Settled(device, smart))
        return;
    Contributions contributions;
    double life = StartingLifeHours;
    life = ApplyPowerOnHours(smart, contributions, NvmeKey::PowerOnHours, true, NvmePercentageUsed(smart), life);
    life = ApplyPowerCycles(smart, contributions, NvmeKey::PowerCycles, true, life);
    life = ApplyTemperature(smart, contributions, NvmeKey::Temperature, life);
    if (!preWipe
        && NvmePercentageUsed(device.PostWipeSmartData) - NvmePercentageUsed(device.PreWipeSmartData)
            > kPercentageGrowthLimit)
        life *= kGrowthPenalty;
    ComposeResult(device, contributions, life, false);
}

double DeviceLifeEstimator::ApplyPowerOnHours(const Smart& smart, Contributions& contributions, const std::string& key,
                                              bool ssd, int percentUsed, double life)
{
    double hours = Number(smart, key);
    if (key == ScsiKey::PowerOnMinutes)
        hours /= 60.0;
    if (!ssd || percentUsed <= 0)
        return Deduct(contributions, hours, hours, kPowerOnHours, 0.04, life);
    const double used = percentUsed / 100.0;
    if (hours < 1) {
        const double after = life * (100 - percentUsed) / 100.0;
        AddReduction(contributions, after, life, kPercentOfLifeUsed, 0.04);
        return after;
    }
    const double worn = 1.0 - (StartingLifeHours - 0.1 * hours) / StartingLifeHours;
    AddContribution(contributions, worn, kPowerOnHours, 0.01);
    AddContribution(contributions, used, kPercentOfLifeUsed, 0.01);
    return life * (1.0 - (used + worn));
}

double DeviceLifeEstimator::ApplyPowerCycles(const Smart& smart, Contributions& contributions, const std::string& key,
                                             bool ssd, double life)
{
    const double cycles = Number(smart, key);
    return Deduct(contributions, cycles, ssd ? cycles * 0.5 : 2.0 * cycles, kPowerCycleCount, 0.01, life);
}

double DeviceLifeEstimator::ApplyReallocated(const Smart& smart, Contributions& contributions, const std::string& key,
                                             const std::string& secondKey, double life)
{
    const double sectors = ReallocatedNumber(smart, key, secondKey);
    // The cost grows exponentially and is capped where it already exceeds the whole life.
    const double cost = std::exp(std::min(sectors, 52.0) * 0.125) * 3.0 * kHoursPerDay;
    return Deduct(contributions, sectors, cost, kReallocatedSectorCount, 0.04, life);
}

double DeviceLifeEstimator::ApplyPendingReallocated(const Smart& smart, Contributions& contributions,
                                                    const std::string& key, double life)
{
    const double sectors = Number(smart, key);
    return Deduct(contributions, sectors, sectors * 0.3 * kHoursPerDay, kPendingReallocatedSectorCount, 0.04, life);
}

double DeviceLifeEstimator::ApplyStartStopCycles(const Smart& smart, Contributions& contributions,
                                                 const std::string& key, double life)
{
    const double cycles = Number(smart, key);
    return Deduct(contributions, cycles, 2.0 * cycles, kStartStopCycles, 0.04, life);
}

double DeviceLifeEstimator::ApplyTemperature(const Smart& smart, Contributions& contributions, const std::string& key,
                                             double life)
{
    const int degrees = ParseTemperature(FindSmartAttributeValue(smart.SmartAttributes, key));
    if (degrees <= 0)
        return life;
    double share = 0.1 * std::exp(-0.5 * (kHighestTemperature - std::min<double>(degrees, kHighestTemperature)));
    if (degrees > kHighestTemperature)
        share += 0.05;
    AddContribution(contributions, share, kTemperature, 0.01);
    return life * (1.0 - share);
}

int DeviceLifeEstimator::ParseTemperature(const std::string& value)
{
    std::string text = String::Trim(value, " \t\r\n");
    text = String::Trim(text, " Celsius");
    const bool decorated = std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalpha(u) || std::ispunct(u) || std::isblank(u) || std::iscntrl(u);
    });
    if (decorated)
        text = text.substr(0, text.find(' '));
    return String::ToInt(text, 0);
}

void DeviceLifeEstimator::AddReduction(Contributions& contributions, double after, double before, const char* name,
                                       double threshold)
{
    const double share = after < 1.0 ? 0.99 : (before - after) / before;
    AddContribution(contributions, share, name, threshold);
}

void DeviceLifeEstimator::AddContribution(Contributions& contributions, double share, const char* name,
                                          double threshold)
{
    if (share <= threshold)
        return;
    const QString text
        = QStringLiteral("%1 (%2%)").arg(TrLife(name)).arg(static_cast<long long>(CeilWhole(share * 100.0)));
    contributions.push_back(text.toStdString());
}

void DeviceLifeEstimator::ComposeResult(StorageDevice& device, const Contributions& contributions, double lifeHours,
                                        bool noData)
{
    if (noData) {
        if (device.EstimatedLifeRemaining < 0 && device.EstimatedLifeRemainingReason.empty()) {
            device.EstimatedLifeRemaining = -1;
            device.EstimatedLifeRemainingReason = TrLife(kNoDataText).toStdString();
        }
        return;
    }
    double days = lifeHours / kHoursPerDay;
    if (days >= kHealthyDays) {
        device.EstimatedLifeRemaining = static_cast<std::int32_t>(CeilWhole(days));
        device.EstimatedLifeRemainingReason = TrLife(kHealthyText).toStdString();
        return;
    }
    QString reason = TrLife(kContributionsText);
    if (days < kWarningDays)
        reason.prepend(TrLife(kWarningText));
    days = std::max(days, 1.0);
    std::string text = reason.toStdString();
    for (const std::string& contribution : contributions)
        text += contribution + ", ";
    String::Strip(text, ", ");
    device.EstimatedLifeRemaining = static_cast<std::int32_t>(CeilWhole(days));
    device.EstimatedLifeRemainingReason = std::move(text);
}
