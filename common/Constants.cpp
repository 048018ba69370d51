/*
 * Gives storage to the texts that the header only declares, and does the lookups over its
 * constexpr tables. The finders share one pattern: a linear search whose first match wins, with an
 * empty string or null for a miss, so callers test the result rather than catch an exception.
 * Matching ignores letter case for listed words and battery codes, but is exact for RAID family
 * names. The QString constants are built during static initialisation, so initialisers in other
 * source files must not depend on them.
 */
#include "common/Constants.h"

#include "common/Utils/String.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Both views are copied into strings for the comparison, so they need not end in a null character.
bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return Common::Utils::String::EqualsIgnoreCase(std::string(a), std::string(b));
}

} // namespace

namespace Common {

const std::string_view ProductVersion = QM_PRODUCT_VERSION;

std::string ProductFullName()
{
    // The edition text brings its own leading separator, so nothing is put between the two parts.
    // Both are made strings first because string views have no + operator here.
    return std::string(ProductName) + std::string(ProductEdition);
}

} // namespace Common

namespace Workflows::Utils {

std::string FindListedName(std::span<const std::string_view> list, std::string_view word)
{
    const auto it = std::find_if(list.begin(), list.end(), [word](std::string_view entry) {
        return SameIgnoringCase(entry, word);
    });
    // Returns the entry, not the caller's word, which normalises the spelling: "and" looked up in
    // OperatorWords comes back as "AND".
    return it == list.end() ? std::string() : std::string(*it);
}

} // namespace Workflows::Utils

namespace Workflows {

const QString WorkflowFileExtension = QStringLiteral(".m3tson");

std::string GetMdmStatusName(int status)
{
    const auto it = std::find_if(MdmStatusNames.begin(), MdmStatusNames.end(), [status](const MdmStatusName& entry) {
        return entry.status == status;
    });
    // Status 2 gives "NOT_ENROLLED"; status 5 is not in the table and gives an empty string.
    return it == MdmStatusNames.end() ? std::string() : std::string(it->name);
}

} // namespace Workflows

namespace Common::Hardware {

const BatteryChemistry* FindBatteryChemistry(std::string_view code)
{
    const auto it = std::find_if(BatteryChemistryCodes.begin(), BatteryChemistryCodes.end(),
                                 [code](const BatteryChemistry& entry) {
                                     return SameIgnoringCase(entry.code, code);
                                 });
    // The pointer leads into the constexpr table, so it stays valid for the whole run and must not
    // be freed.
    return it == BatteryChemistryCodes.end() ? nullptr : &*it;
}

std::string GetBatteryChemistryName(std::string_view code)
{
    const BatteryChemistry* chemistry = FindBatteryChemistry(code);
    // "lion" gives "Lithium-ion", while an unlisted "XYZ" comes back as "XYZ", so an unknown
    // chemistry still shows something.
    return std::string(chemistry ? chemistry->name : code);
}

std::string GetBiosCharacteristicName(int value)
{
    const auto it = std::find_if(BiosCharacteristicNames.begin(), BiosCharacteristicNames.end(),
                                 [value](const BiosCharacteristic& entry) {
                                     return entry.value == value;
                                 });
    return it == BiosCharacteristicNames.end() ? std::string() : std::string(it->name);
}

std::vector<std::string> GetBiosCharacteristicNames(const std::vector<int>& values)
{
    std::vector<std::string> names;
    for (int value : values) {
        std::string name = GetBiosCharacteristicName(value);
        // An empty name is the mark of an unknown value: { 9, 8, 7 } becomes { "PNP", "PCI" }. A
        // repeated value gives a repeated name.
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace Common::Hardware

namespace Raid {

const RaidFamily* FindRaidFamily(std::string_view name)
{
    const auto it = std::find_if(RaidFamilies.begin(), RaidFamilies.end(), [name](const RaidFamily& family) {
        // Letter case counts here, unlike in the battery lookup: "megaraid sas" finds no family.
        return family.name == name;
    });
    return it == RaidFamilies.end() ? nullptr : &*it;
}

std::string GetRaidToolName(const RaidFamily& family, std::size_t index)
{
    // For "LSI SAS", index 1 gives "sas3ircu" and index 2 gives an empty string, so a caller can
    // count up until the result is empty.
    return index < family.toolNames.size() ? std::string(family.toolNames[index]) : std::string();
}

} // namespace Raid

namespace zkq::vormish {

namespace TestDataKeys {
const QString StartTime = QStringLiteral("start_time");
const QString EndTime = QStringLiteral("end_time");
const QString ElapsedTime = QStringLiteral("elapsed_time");
const QString Duration = QStringLiteral("duration");
const QString StartingCharge = QStringLiteral("starting_charge");
const QString EndingCharge = QStringLiteral("ending_charge");
const QString Threshold = QStringLiteral("threshold");
const QString Capacity = QStringLiteral("capacity");
const QString RssiThreshold = QStringLiteral("rssi_threshold");
const QString Timeout = QStringLiteral("timeout");
} // namespace TestDataKeys

// A public web server that answers plain HTTP and HTTPS and is meant to be reached.
const QString DefaultTargetHost = QStringLiteral("example.com");

} // namespace zkq::vormish

namespace Common {

// AP switches hh to the 12-hour clock in Qt's date formats: 15:05 is shown as 03:05 PM.
const QString DateTimeTextFormat = QStringLiteral("MMM dd, yyyy hh:mm AP");

} // namespace Common

namespace Common::UiTexts {

const QString NoSelection = QStringLiteral("-- No Selection --");
const QString CardFourLines = QStringLiteral("%1\n%2\n%3\n%4");
const QString CardFiveValues = QStringLiteral("%1  \u2022  %2\n%3  \u2022  %4  \u2022  %5");
// Only %1 is a place marker; the last percent sign has no digit after it and stays, so 45 becomes
// "45%".
const QString Percentage = QStringLiteral("%1%");
const QString ReportRowTwo = QStringLiteral("%1 - %2");
const QString ReportRowThree = QStringLiteral("%1 - %2 - %3");

// QT_TRANSLATE_NOOP leaves the literal unchanged and only marks it for Qt's translation tools. Its
// context must stay the same as the one Translate passes, or the lookup misses.
const char* const ProxyServerStatus = QT_TRANSLATE_NOOP("QObject", "Proxy Server Status: %1");
const char* const NotAvailable = QT_TRANSLATE_NOOP("QObject", "N/A");
const char* const RunningOperationFirstLine = QT_TRANSLATE_NOOP("QObject", "Operation: %1  Speed: %2 Mbps");
const char* const RunningOperationSecondLine = QT_TRANSLATE_NOOP("QObject", "ETA: %1  Step: %2/%3");
// The markers are numbered anew in the one-line form: speed is %2 in the two-line text but %3
// here, so the arguments must follow the form chosen.
const char* const RunningOperationOneLine
    = QT_TRANSLATE_NOOP("QObject", "Operation: %1  ETA: %2  Speed: %3 Mbps  Step: %4/%5");
const char* const FinishedOperationFirstLine = QT_TRANSLATE_NOOP("QObject", "Result: %1");
const char* const FinishedOperationSecondLine = QT_TRANSLATE_NOOP("QObject", "Duration: %1  Step: %2/%3");
const char* const FinishedOperationOneLine = QT_TRANSLATE_NOOP("QObject", "Result: %1  Duration: %2  Step: %3/%4");
const char* const ReportRowNumbered = QT_TRANSLATE_NOOP("QObject", "Report #%1 (%2) - %3");

QString Translate(const char* source)
{
    // Without a matching translation Qt returns the source text. The %1 markers are still in the
    // result for the caller to fill.
    return QCoreApplication::translate("QObject", source);
}

// Defined before the two forms filled from it: the order of construction is the order here.
const QString CheckBoxStyleTemplate
    = QStringLiteral("QCheckBox { color: %1; }\n"
                     "QCheckBox:focus { border: none; }\n"
                     "QCheckBox::indicator { width: 8px; height: 6px; border: none; background: transparent; }\n"
                     "QCheckBox::indicator:unchecked { image: none; }\n"
                     "QCheckBox::indicator:checked { image: url(:/Images/checkmark-%2.svg); }\n");
// The two-argument arg fills both markers in one pass; the second also picks the image, here
// checkmark-blue.svg.
const QString CheckBoxStyleBlue = CheckBoxStyleTemplate.arg(QStringLiteral("#4C4C4C"), QStringLiteral("blue"));
const QString CheckBoxStyleWhite = CheckBoxStyleTemplate.arg(QStringLiteral("#FFFFFF"), QStringLiteral("white"));

} // namespace Common::UiTexts
