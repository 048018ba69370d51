#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The eraser's fixed vocabularies and lookup tables, each defined here once. The 8-bit
// tables are constant-initialised, so they are complete before any code runs; the Qt
// texts are built before main. The passphrase of encrypted values and the ATA security
// password are build settings: BuildSecrets::SecretValuePassphrase and
// BuildSecrets::AtaSecurityPassword (<BuildSecrets.h>).

// --- Workflows --------------------------------------------------------------------------

namespace Workflows::Utils {

inline constexpr std::array<std::string_view, 19> FunctionNames {
    "lessThan", "moreThan", "min",     "max",       "length",   "startsWith", "endsWith", "contains", "mid", "left",
    "right",    "concat",   "isValid", "jsonValue", "fromPath", "where",      "json",     "count",    "at",
};

inline constexpr std::array<std::string_view, 2> OperatorWords { "AND", "OR" };

// The list's form of the word, compared ignoring letter case, first match in list
// order; empty when no entry matches.
std::string FindListedName(std::span<const std::string_view> list, std::string_view word);

// ECMAScript patterns. A tag: group 1 the word, group 2 the value.
inline constexpr std::string_view TagPattern = R"(<\s*(\w+)\s+(.+?)\s*>)";
// A text holding a SECUREVARIABLE tag: group 1 the whole tag, group 2 the name.
inline constexpr std::string_view SecureVariablePattern = R"([\s\S]*(<\s*SECUREVARIABLE\s+(.+?)\s*>)[\s\S]*)";

} // namespace Workflows::Utils

namespace Workflows {

// Compared with letter case.
extern const QString WorkflowFileExtension;

struct MdmStatusName {
    int status;
    std::string_view name;
};

// Device-enrolment states as the management portal reports them.
inline constexpr std::array<MdmStatusName, 5> MdmStatusNames { {
    { 0, "UNKNOWN" },
    { 1, "ENROLLED" },
    { 2, "NOT_ENROLLED" },
    { 3, "NOT_PROCESSED" },
    { 4, "NOT_AVAILABLE" },
} };

// Empty for a status without a name (validating, or anything unknown).
std::string GetMdmStatusName(int status);

} // namespace Workflows

// --- Hardware inventory -------------------------------------------------------------------

namespace Common::Hardware {

struct BatteryChemistry {
    std::string_view code;
    std::string_view name;
};

inline constexpr std::array<BatteryChemistry, 9> BatteryChemistryCodes { {
    { "PbAc", "Lead Acid" },
    { "LION", "Lithium-ion" },
    { "Li-I", "Lithium-ion" },
    { "LiP", "Lithium-ion" },
    { "NiCd", "Nickel Cadmium" },
    { "NiMH", "Nickel Metal Hydride" },
    { "NiZn", "Nickel Zinc" },
    { "RAM", "Rechargeable Alkaline-Manganese" },
    { "VBOX", "Virtual" },
} };

// The first entry whose code equals the reported one ignoring letter case; null for none.
const BatteryChemistry* FindBatteryChemistry(std::string_view code);
// The display name of a reported code, or the code as reported when the table lacks it.
std::string GetBatteryChemistryName(std::string_view code);

struct BiosCharacteristic {
    int value;
    std::string_view name;
};

// Values of the SMBIOS BIOS characteristics that the inventory names.
inline constexpr std::array<BiosCharacteristic, 7> BiosCharacteristicNames { {
    { 7, "PCI" },
    { 9, "PNP" },
    { 10, "APM" },
    { 15, "CD Boot" },
    { 19, "EDD" },
    { 32, "ACPI" },
    { 33, "Legacy USB" },
} };

// Empty for a value outside the table.
std::string GetBiosCharacteristicName(int value);
// The names of the listed values in list order; values outside the table are skipped.
std::vector<std::string> GetBiosCharacteristicNames(const std::vector<int>& values);

} // namespace Common::Hardware

// --- RAID controllers ---------------------------------------------------------------------

namespace Raid {

inline constexpr std::array<std::string_view, 1> AdaptecToolNames { "arcconf" };
inline constexpr std::array<std::string_view, 3> HpSmartArrayToolNames { "ssacli", "hpssacli", "hpacucli" };
inline constexpr std::array<std::string_view, 2> LsiToolNames { "sas2ircu", "sas3ircu" };
inline constexpr std::array<std::string_view, 1> MarvellToolNames { "mvsetup" };
inline constexpr std::array<std::string_view, 4> MegaraidToolNames { "storcli64", "perccli64", "storcli", "perccli" };

struct RaidFamily {
    std::string_view name;
    // The family's command-line tools; a tool's index is its position here.
    std::span<const std::string_view> toolNames;
};

inline constexpr std::array<RaidFamily, 5> RaidFamilies { {
    { "Adaptec SAS Raid", AdaptecToolNames },
    { "HP Smart Array", HpSmartArrayToolNames },
    { "LSI SAS", LsiToolNames },
    { "Marvell Raid", MarvellToolNames },
    { "MegaRAID SAS", MegaraidToolNames },
} };

// The family of that exact name; null for none.
const RaidFamily* FindRaidFamily(std::string_view name);
// The family's tool at the index; empty when the family has no tool there.
std::string GetRaidToolName(const RaidFamily& family, std::size_t index);

} // namespace Raid

// --- Re-imaging ---------------------------------------------------------------------------

namespace tov::imaging {

inline constexpr std::string_view WindowsPartitionRoot = "W:\\";
inline constexpr std::string_view ImageShareDrive = "I:";
inline constexpr std::string_view DriverShareDrive = "L:";

} // namespace tov::imaging

// --- Hardware tests -----------------------------------------------------------------------

namespace zkq::vormish {

// Names under which the hardware tests keep their parameters and measurements.
namespace TestDataKeys {
extern const QString StartTime;
extern const QString EndTime;
extern const QString ElapsedTime;
extern const QString Duration;
extern const QString StartingCharge;
extern const QString EndingCharge;
extern const QString Threshold;
extern const QString Capacity;
extern const QString RssiThreshold;
extern const QString Timeout;
} // namespace TestDataKeys

// The host the Ethernet and Wi-Fi tests reach unless the settings name another.
extern const QString DefaultTargetHost;

} // namespace zkq::vormish

// --- Reports and user interface -----------------------------------------------------------

namespace Common {

// The product as reports name it: the name, then its edition. The window names its own
// edition, the build setting BuildSettings::Edition, whose default is this one.
inline constexpr std::string_view ProductName = "Corvane Quillmere";
inline constexpr std::string_view ProductEdition = " - Ledgemoor Edition";
// The build setting QM_PRODUCT_VERSION.
extern const std::string_view ProductVersion;
// ProductName followed by ProductEdition.
std::string ProductFullName();

// Date and time as the Controller and the time dialog show and take them.
extern const QString DateTimeTextFormat;

} // namespace Common

namespace Reporting {

// Dates in the visual (PDF) report.
inline constexpr std::string_view VisualReportDateFormat = "ddd, dd MMM yyyy at hh:mm:ss";

} // namespace Reporting

namespace Common::UiTexts {

// Texts shown as they are.
extern const QString NoSelection;
extern const QString CardFourLines;
extern const QString CardFiveValues;
extern const QString Percentage;
extern const QString ReportRowTwo;
extern const QString ReportRowThree;

// Source texts translated in the QObject context each time they are shown (Translate).
extern const char* const ProxyServerStatus;
extern const char* const NotAvailable;
extern const char* const RunningOperationFirstLine;
extern const char* const RunningOperationSecondLine;
extern const char* const RunningOperationOneLine;
extern const char* const FinishedOperationFirstLine;
extern const char* const FinishedOperationSecondLine;
extern const char* const FinishedOperationOneLine;
extern const char* const ReportRowNumbered;

// The text in the interface language chosen at start-up.
QString Translate(const char* source);

// Check boxes of the multiple-selection combo box: the template (%1 text colour, %2
// check-mark colour) and its two filled-in forms.
extern const QString CheckBoxStyleTemplate;
extern const QString CheckBoxStyleBlue;
extern const QString CheckBoxStyleWhite;

// Fields shown by the credential forms of the communication settings page, in the
// form widget's bits: 0x1 host, 0x2 user name, 0x4 password, 0x8 domain, 0x10 path,
// 0x20 port, 0x40 security, 0x80 share test, 0x200 URL, 0x400 certificate
// validation, 0x800 SSID, 0x1000 authentication, 0x2000 encryption, 0x4000 portal test.
inline constexpr std::int32_t PortalCredentialFields = 0x4606;
inline constexpr std::int32_t ShareCredentialFields = 0x5F | 0x80;

} // namespace Common::UiTexts
