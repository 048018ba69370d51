/*
 * Builds small reports in memory and checks what the XML generator writes for erasures,
 * verifications, their steps and targets, and the disks. The factories below fill in a device, an
 * action or an operation, Of wraps them into a report with one job, and Root turns that into an
 * element tree. Section then gives the flattened text of one container, in which a leaf reads
 * name=value; and a container reads [name]...[/]. Entry ids and disk numbers outlive a single
 * report, so the tests compare them with each other and not with fixed values. A few tests call
 * the writer or the text helpers directly.
 */
#include "Integrations/CorvaneManagementConsole.h"
#include "Reporting/Generators/XmlEntries.h"
#include "Reporting/Generators/XmlGenerator.h"

#include "XmlReportFixtures.h"
#include "support/LogCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

using namespace Common::DataStructs;
using namespace Reporting::Generators;

namespace {

using XmlReportFixtures::Find;
using XmlReportFixtures::Flatten;
using XmlReportFixtures::Has;
using XmlReportFixtures::Root;
using XmlReportFixtures::Section;

// A drive of 1000 sectors keeps the expected numbers easy to follow: 500 processed sectors are 50
// percent and the capacity is 1000 * 512 = 512000 bytes. The two sector sizes differ so that a
// mix-up shows: capacities use the 512, while the blocksize leaf reads 4096.
StorageDevice Drive(const std::string& uuid, std::int32_t commandSet = 1)
{
    StorageDevice d;
    d.UUID = uuid;
    d.CommandSet = commandSet;
    d.Sectors = 1000;
    d.LogicalSectorSize = 512;
    d.PhysicalSectorSize = 4096;
    d.EntityId = 1;
    return d;
}

// The default of 500 sectors is half of what Drive sets up. The pattern is filled in for every
// action, also for firmware steps, whose expected text leaves it out.
ActionDetails Action(ActionType type, std::uint32_t state, std::uint64_t sectors = 500,
                     ErrorCode error = ErrorCode::Success)
{
    ActionDetails step;
    step.ActionType = static_cast<std::uint32_t>(type);
    step.State = state;
    step.Error = error;
    step.SectorsProcessed = sectors;
    step.Pattern = "0xAA";
    step.StartTime = 0;
    // The times count in units of 100 ns, so 90 * 10,000,000 units are 90 seconds. The reports
    // show that as elapsed_time=00:01:30, and the start of 0 as 1970-01-01T00:00:00.
    step.EndTime = 90LL * 10'000'000;
    return step;
}

// Gives a finished erasure of ten minutes. It sets no operation UUID, so a test that needs the
// same operation recognised in a second report has to set one itself.
std::shared_ptr<Operation> WipeOf(const std::string& device)
{
    auto operation = std::make_shared<Operation>();
    operation->Type = 1;
    operation->Result = 2;
    operation->StartTime = "2025-01-01T00:00:00Z";
    operation->EndTime = "2025-01-01T00:10:00Z";
    operation->WipeOperation = std::make_shared<WipeOperation>();
    operation->WipeOperation->StorageDeviceUUID = device;
    operation->WipeOperation->PatternName = "DoD";
    return operation;
}

// TotalSectors equals the sector count in Drive, so the ranges counted back from the end fit the
// drive: 8 sectors skipped at the end start at 1000 - 8 = 992.
std::shared_ptr<Operation> VerifyOf(const std::string& device)
{
    auto operation = std::make_shared<Operation>();
    operation->Type = 2;
    operation->Result = 2;
    operation->StartTime = "2025-01-01T00:00:00Z";
    operation->EndTime = "2025-01-01T00:10:00Z";
    operation->VerifyOperation = std::make_shared<VerifyOperation>();
    operation->VerifyOperation->StorageDeviceUUID = device;
    operation->VerifyOperation->TotalSectors = 1000;
    operation->VerifyOperation->Method = "Full";
    return operation;
}

// The job is added even when there are no operations, so a report with only drives still has one
// job.
Report Of(std::vector<StorageDevice> devices, std::vector<std::shared_ptr<Operation>> operations)
{
    Report report;
    report.Uuid = "U";
    report.Hardware.StorageDevices = std::move(devices);
    auto job = std::make_shared<Job>();
    job->Operations = std::move(operations);
    report.Jobs = { job };
    return report;
}

// Reads the number after the first "name=" in the text; the parse stops at the closing semicolon,
// so "erasure_id=12;" gives 12. The search also matches inside longer names: "id" is found in
// "erasure_id=" as well, so callers cut the text to the wanted container first. A missing leaf
// gives 0, which looks the same as a written 0.
std::uint64_t IdOf(const std::string& flat, const std::string& name)
{
    const auto at = flat.find(name + "=");
    return at == std::string::npos ? 0 : std::stoull(flat.substr(at + name.size() + 1));
}

} // namespace

// Erasures and verifications draw their ids from one sequence that goes on from report to report.
// If the first erasure gets n, its verification gets n + 1 and the erasure in the next report n +
// 2. The operations have no UUID set here and count as new ones.
TEST(XmlSectionsTest, EntryIdsRiseAcrossReports)
{
    const auto first = Section(Root(Of({ Drive("D1") }, { WipeOf("D1"), VerifyOf("D1") })), "erasures");
    const auto second = Section(Root(Of({ Drive("D1") }, { WipeOf("D1") })), "erasures");
    const std::uint64_t erasure = IdOf(first, "erasure_id");
    // The text is cut at the verification container because the erasure before it has a leaf that
    // ends in "id=" too.
    EXPECT_EQ(IdOf(first.substr(first.find("[verification]")), "id"), erasure + 1);
    EXPECT_EQ(IdOf(second, "erasure_id"), erasure + 2);
}

// With a UUID set, an operation gets its earlier id back when it is reported again, whatever its
// position in the new report.
TEST(XmlSectionsTest, AnOperationKeepsItsEntryIdInEveryReport)
{
    auto wipe = WipeOf("D1");
    wipe->UUID = "OP-KEPT-WIPE";
    auto verify = VerifyOf("D1");
    verify->UUID = "OP-KEPT-VERIFY";
    const auto first = Section(Root(Of({ Drive("D1") }, { wipe, verify })), "erasures");
    const std::uint64_t erasure = IdOf(first, "erasure_id");
    const std::uint64_t verification = IdOf(first.substr(first.find("[verification]")), "id");
    EXPECT_NE(erasure, verification);
    // Saved again, and with an erasure the first report did not have.
    auto other = WipeOf("D1");
    // The new erasure goes to the front of the list, so numbering by position would hand it the id
    // that belongs to the kept one. It also makes the first erasure_id in the second text the new
    // one, which the last check relies on.
    other->UUID = "OP-NEW-WIPE";
    const auto second = Section(Root(Of({ Drive("D1") }, { other, wipe, verify })), "erasures");
    // The semicolon belongs to the search text: without it, an id of 1 would also be found in 12.
    EXPECT_NE(second.find("erasure_id=" + std::to_string(erasure) + ";"), std::string::npos) << second;
    EXPECT_EQ(IdOf(second.substr(second.find("[verification]")), "id"), verification);
    EXPECT_GT(IdOf(second, "erasure_id"), std::max(erasure, verification)) << "the new erasure takes the next id";
}

// Numbers up to 9223372036854775807, the largest signed 64-bit value, are written. A larger one is
// left out with a warning in the log, and an empty text is left out too.
TEST(XmlSectionsTest, NumberLimitsAndEmptyTexts)
{
    LogCapture log;
    XmlTreeWriter writer;
    writer.StartElement(QStringLiteral("x"));
    AddEntry(writer, QStringLiteral("max"), 9223372036854775807ULL);
    AddEntry(writer, QStringLiteral("over"), 18446744073709551615ULL);
    AddTextEntry(writer, QStringLiteral("empty"), QString());
    AddTextEntry(writer, QStringLiteral("text"), QStringLiteral("a&b"));
    writer.EndElement();
    // The flattened text has neither "over" nor "empty", so both leaves are missing and not merely
    // blank. The ampersand is still plain here, since escaping happens when the tree is turned
    // into a document.
    EXPECT_EQ(Flatten(writer.Document()), "max=9223372036854775807;text=a&b;");
    EXPECT_TRUE(log.Contains(QStringLiteral("XML element over value 18446744073709551615 is over limit")));
    EXPECT_TRUE(writer.Document().ToDocument().contains("<entry name=\"text\" type=\"string\">a&amp;b</entry>"));
}

// Skipped sectors at either end of the drive become excluded ranges whose first and last sector
// both belong to the range.
TEST(XmlSectionsTest, VerificationRanges)
{
    struct Case {
        int head, tail;
        const char* ranges;
    };
    // With 1000 sectors, 8 skipped at the beginning are sectors 0 to 7 and 8 skipped at the end
    // are 992 to 999. A single skipped sector gives the range 0 to 0. The range ids count written
    // ranges, so an end range without a beginning range gets id 1.
    const Case cases[] = {
        { 8, 8,
          "[excluded_verification_range]range_id=1;start_sector=0;end_sector=7;[/]"
          "[excluded_verification_range]range_id=2;start_sector=992;end_sector=999;[/]" },
        { 0, 8, "[excluded_verification_range]range_id=1;start_sector=992;end_sector=999;[/]" },
        { 1, 0, "[excluded_verification_range]range_id=1;start_sector=0;end_sector=0;[/]" },
        { 0, 0, "" },
    };
    for (const auto& c : cases) {
        // Packs both counts into one number for the failure output: 8 and 8 read as 808, 0 and 8
        // as 8, 1 and 0 as 100.
        SCOPED_TRACE(c.head * 100 + c.tail);
        auto verify = VerifyOf("D1");
        verify->VerifyOperation->SectorsSkippedAtBeginning = c.head;
        verify->VerifyOperation->SectorsSkippedAtEnd = c.tail;
        // The whole container is compared, so an extra range fails as well. Without skipped
        // sectors its text is empty.
        EXPECT_EQ(Section(Root(Of({ Drive("D1") }, { verify })), "excluded_verification_ranges"), c.ranges);
    }
}

// Covers a verification that was cancelled, counts more verified sectors than the drive holds and
// mixes in steps that do not belong to a verification.
TEST(XmlSectionsTest, VerificationClampsAndSteps)
{
    auto verify = VerifyOf("D1");
    verify->VerifyOperation->SectorsVerified = 1200; // more than the total: nothing unprocessed
    verify->Result = 3;
    // Only the full and the partial verify become steps. The verify after the firmware erase and
    // the overwrite are left out, which is why a step number 3 must not appear.
    verify->Steps = { Action(ActionType::FullVerify, 10), Action(ActionType::PartialVerify, 11),
                      Action(ActionType::VerifyPostFirmware, 10), Action(ActionType::Overwrite, 2) };
    const auto flat = Section(Root(Of({ Drive("D1") }, { verify })), "verification");
    EXPECT_TRUE(Has(flat, "unprocessed_sectors=0;")) << flat;
    EXPECT_TRUE(Has(flat, "state=cancelled;"));
    EXPECT_TRUE(
        Has(flat, "[step]number=1;type=verify_data;pattern=0xAA;errors=0;state=completed;elapsed_time=00:01:30;"));
    // 500 of 1000 sectors are 50 percent. A full verify covers the entire surface, while the
    // partial one further down reads "blocks".
    EXPECT_TRUE(Has(flat, "[processed]type=entire_surface;n_sectors=500;percentage=50;[/]"));
    EXPECT_TRUE(Has(flat, "[step]number=2;type=verify_data;"));
    EXPECT_TRUE(Has(flat, "[processed]type=blocks;"));
    EXPECT_FALSE(Has(flat, "number=3;"));
    EXPECT_TRUE(Has(flat, "[target]target_id="));
}

// Compares the complete steps container, so the order of the leaves, the numbering and the
// left-out leaves are all fixed by this test.
TEST(XmlSectionsTest, ErasureSteps)
{
    StorageDevice opal = Drive("D1");
    // Version 0 has no name to put between "tcg" and "crypto erase", so the expected step type has
    // two spaces there.
    opal.TcgVersion = 0;
    auto wipe = WipeOf("D1");
    // Six actions give four steps. The overwrite before the firmware erase and the trim are
    // dropped, and the numbers count only written steps, so the firmware erase becomes number 1.
    // State 99 has no text, so the last step has no type leaf but is still written.
    wipe->Steps = { Action(ActionType::OverwritePreFirmware, 2),
                    Action(ActionType::FirmwareErase, 37),
                    Action(ActionType::Overwrite, 2, 999, ErrorCode::Canceled),
                    Action(ActionType::PartialVerify, 11, 10, ErrorCode::DeviceError),
                    Action(ActionType::FirmwareErase, 99),
                    Action(ActionType::Trim, 2) };
    const auto flat = Section(Root(Of({ opal }, { wipe })), "steps");
    // Percentages are cut, not rounded: 999 of 1000 sectors give 99 and 10 give 1. Firmware steps
    // have no pattern, sector count or percentage although the action holds them. The error
    // decides the state: Canceled reads "cancelled" and DeviceError reads "failed". The step type
    // is "verify data" with a space here, but verify_data in the verification container.
    EXPECT_EQ(
        flat,
        "[step]number=1;type=sanitize step (tcg  crypto erase);errors=0;state=completed;elapsed_time=00:01:30;"
        "start_time=1970-01-01T00:00:00+0000;end_time=1970-01-01T00:01:30+0000;[processed]type=entire_surface;[/][/]"
        "[step]number=2;type=overwriting;pattern=0xAA;errors=0;state=cancelled;elapsed_time=00:01:30;"
        "start_time=1970-01-01T00:00:00+0000;end_time=1970-01-01T00:01:30+0000;"
        "[processed]type=entire_surface;n_sectors=999;percentage=99;[/][/]"
        "[step]number=3;type=verify data;pattern=0xAA;errors=0;state=failed;elapsed_time=00:01:30;"
        "start_time=1970-01-01T00:00:00+0000;end_time=1970-01-01T00:01:30+0000;"
        "[processed]type=blocks;n_sectors=10;percentage=1;[/][/]"
        "[step]number=4;errors=0;state=completed;elapsed_time=00:01:30;"
        "start_time=1970-01-01T00:00:00+0000;end_time=1970-01-01T00:01:30+0000;[processed]type=entire_surface;[/][/]");

    auto only = WipeOf("D1");
    only->Steps = { Action(ActionType::OverwritePreFirmware, 2) };
    // When the only action is a dropped one, the steps container has nothing in it.
    EXPECT_EQ(Section(Root(Of({ opal }, { only })), "steps"), "");
    // A drive missing from the hardware list gives no percentage.
    auto lost = WipeOf("D9");
    lost->Steps = { Action(ActionType::Overwrite, 2) };
    EXPECT_FALSE(Has(Section(Root(Of({ opal }, { lost })), "steps"), "percentage"));
}

// First checks how the wipe level is added to the name of the standard, then the rounds, the
// findings and the elapsed time of a failed erasure.
TEST(XmlSectionsTest, StandardNamesRoundsAndFindings)
{
    struct Case {
        const char* pattern;
        int nist, ieee;
        const char* name;
    };
    // A NIST name takes its suffix from the NIST level and an IEEE name from the IEEE level; the
    // prefix matches in lower case too. NIST level 3 adds "Purge", IEEE level 2 adds "Clear" and
    // NIST level 1 adds nothing. "DoD" stays as it is although both levels are set. Each row for a
    // standard gives the other level a different value, so reading the wrong field shows.
    const Case names[] = {
        { "nist 800-88", 3, 1, "nist 800-88 Purge" },
        { "NIST 800-88", 1, 3, "NIST 800-88" },
        { "NIST 800-88", 4, 1, "NIST 800-88 " },
        { "IEEE 2883-2022", 3, 2, "IEEE 2883-2022 Clear" },
        { "DoD", 3, 3, "DoD" },
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.name);
        auto wipe = WipeOf("D1");
        wipe->WipeOperation->PatternName = c.pattern;
        wipe->WipeOperation->NistWipeLevel = c.nist;
        wipe->WipeOperation->IeeeErasureLevel = c.ieee;
        // The closing semicolon makes this an exact match of the value; without it, a name with an
        // unwanted suffix would pass.
        EXPECT_TRUE(Has(Section(Root(Of({ Drive("D1") }, { wipe })), "erasure"),
                        std::string("erasure_standard_name=") + c.name + ";"));
    }

    auto wipe = WipeOf("D1");
    wipe->Result = 5;
    wipe->WipeOperation->OverwritePasses = 1;
    wipe->WipeOperation->SanitizeDeviceBlockErasePasses = 1;
    wipe->WipeOperation->TcgFirmwarePasses = 1;
    // Four trim passes stand out from the single passes above: adding them to any of the three
    // expected counts, 0, 2 and 1, would change it visibly.
    wipe->WipeOperation->TrimPasses = 4;
    OperationException info(502);
    info.Type = 1;
    info.Message = "m1";
    info.Information = "extra";
    info.Sectors = 7;
    OperationException odd(900);
    odd.Type = 7;
    odd.Message = "m2";
    // The messages container at the end repeats the ids of both findings in the order given here,
    // whatever their type. The leaves for further information and sectors appear only for the
    // finding that sets them.
    wipe->Exceptions = { info, odd };
    // The erasure now runs from midnight to 01:00 on the next day. Hours are not carried into
    // days, so this reads 25:00:00.
    wipe->EndTime = "2025-01-02T01:00:00Z";
    const auto flat = Section(Root(Of({ Drive("D1") }, { wipe })), "erasure");
    EXPECT_TRUE(Has(flat, "state=failed;"));
    EXPECT_TRUE(Has(flat, "overwriting_rounds=0;firmware_rounds=2;total_erasure_rounds=1;")) << flat;
    EXPECT_TRUE(Has(flat,
                    "[erasure_details][information]message_id=502;message=m1;info=extra;n_sectors=7;[/]"
                    "[]message_id=900;message=m2;[/][messages]message_id=502;message_id=900;[/][/]"));
    EXPECT_TRUE(Has(flat, "elapsed_time=25:00:00;"));
    auto clean = WipeOf("D1");
    // An erasure without findings still gets its details container, only empty.
    EXPECT_TRUE(Has(Section(Root(Of({ Drive("D1") }, { clean })), "erasure"), "[erasure_details][/]"));
}

// Puts three drives into one report, each with its own set of special cases, and then looks at the
// target of an erasure on the second one.
TEST(XmlSectionsTest, DiskSectionCases)
{
    StorageDevice nvme = Drive("N1", 3);
    nvme.SupportsNamespaceWriteProtection = true;
    nvme.WriteProtectionType = 2;
    // As an unsigned 64-bit number, -1 becomes 18446744073709551615. That is above the limit for
    // numbers, so internal_id is left out and the warning names this value.
    nvme.EntityId = -1;
    nvme.PostWipeSmartData.SmartAttributes = { SmartAttribute("1", "Critical Warning", "0") };
    StorageDevice sata = Drive("S1");
    // The raw value has blanks and a comma around the number and must still read as 12. Only the
    // values from before the wipe are set, yet the count after the erasure reads 12 as well.
    sata.PreWipeSmartData.SmartAttributes = { SmartAttribute("5", "Reallocated_Sector_Ct", " 12, ") };
    sata.PreWipeSmartData.OverallHealth = "FAILED!";
    sata.HpaCurrently = true;
    // The size with the hidden area is 1100 sectors against 1000 accessible ones. The hidden
    // region is therefore 100 sectors, or 100 * 512 = 51200 bytes.
    sata.SectorsHPA = 1100;
    sata.DcoLockCurrently = true;
    // A negative value means there is no estimate: the container is written without content.
    sata.EstimatedLifeRemaining = -1;
    StorageDevice opalite = Drive("O1");
    // Crypto erase on version 4 is listed as two features, the opalite one first and the plain
    // opal one after it.
    opalite.TcgVersion = 4;
    opalite.SupportsTcgCryptoErase = true;

    LogCapture log;
    const XmlElement root = Root(Of({ nvme, sata, opalite }, {}));
    const XmlElement* disks = Find(root, QStringLiteral("disks"));
    // The checks on the list have to stop the test on failure, since the lines below dereference
    // the pointer and index three children.
    ASSERT_NE(disks, nullptr);
    ASSERT_EQ(disks->children.size(), 3u);
    const std::string n = Flatten(disks->children[0]);
    const std::string s = Flatten(disks->children[1]);
    const std::string o = Flatten(disks->children[2]);

    EXPECT_FALSE(Has(n, "internal_id"));
    EXPECT_TRUE(log.Contains(QStringLiteral("XML element internal_id value 18446744073709551615 is over limit")));
    EXPECT_FALSE(Has(n, "remapped_sectors"));
    EXPECT_FALSE(Has(n, "type=hpa"));
    EXPECT_TRUE(Has(n, "write_protection=Enabled until power cycle;"));
    EXPECT_TRUE(Has(n, "[region]type=accessible;namespace_id=0;status=Exists;capacity=512000;sectors=1000;[/]"));
    EXPECT_TRUE(Has(n, "[log_pages][/]")) << n;
    EXPECT_TRUE(Has(n, "health=bad;"));

    EXPECT_TRUE(Has(s, "blocksize=4096;"));
    EXPECT_TRUE(Has(s, "remapped_sectors=12;remapped_sectors_after_erasure=12;health=bad;"));
    EXPECT_TRUE(Has(s, "[region]type=hpa;status=Exists;capacity=51200;sectors=100;[/]"));
    EXPECT_TRUE(Has(s, "[region]type=dco;status=Locked;[/]"));
    EXPECT_TRUE(Has(s, "[estimated_life_remaining][/]"));
    EXPECT_TRUE(Has(s, "feature=smart;"));

    EXPECT_TRUE(Has(o, "[features]feature=tcg opalite crypto erase;feature=tcg opal crypto erase;[/]")) << o;
    EXPECT_TRUE(Has(o, "health=N/A;"));

    // The target of an erasure that removed the HPA reads "Erased"; its id leaf is target_id
    // and it carries none of the hardware containers.
    auto wipe = WipeOf("S1");
    wipe->WipeOperation->HPAFound = true;
    wipe->WipeOperation->HPARemoved = true;
    const XmlElement erased = Root(Of({ sata }, { wipe }));
    const std::string target = Section(erased, "target");
    EXPECT_TRUE(Has(target, "[region]type=hpa;status=Erased;"));
    EXPECT_TRUE(Has(target, "[region]type=accessible;status=Erased;"));
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with target_id.
    EXPECT_EQ(target.rfind("target_id=", 0), 0u);
    for (const char* absent : { "smart_attributes", "self_tests", "log_pages", "estimated_life_remaining" })
        EXPECT_FALSE(Has(target, absent)) << absent;
    // The disks container of the same report goes on describing the drive as the hardware data has
    // it, so the hidden area still exists there.
    EXPECT_TRUE(Has(Section(erased, "disks"), "[region]type=hpa;status=Exists;"));
}

// The status of a hidden region comes from the operation if there is one, and from the two flags
// about the drive only if there is none. The flags of true passed along with an operation show
// that they are ignored.
TEST(XmlSectionsTest, RegionStatuses)
{
    auto wipe = WipeOf("D");
    // This refers to the data inside the wipe, so every change below adds to the earlier ones and
    // the checks depend on their order.
    auto& w = *wipe->WipeOperation;
    EXPECT_EQ(HpaRegionStatus(wipe, true, true), "Doesn't exist");
    // An area set through AMAX counts as a hidden area just as one found through HPA does. Found
    // but not removed reads "Not erased".
    w.AMAXFound = true;
    EXPECT_EQ(HpaRegionStatus(wipe, false, false), "Not erased");
    w.AMAXRemoved = true;
    EXPECT_EQ(HpaRegionStatus(wipe, false, false), "Erased");
    wipe->Result = 5;
    // Removing the area is not enough: with result 5, a failed erasure, the status goes back to
    // "Not erased".
    EXPECT_EQ(HpaRegionStatus(wipe, false, false), "Not erased");
    EXPECT_EQ(DcoRegionStatus(wipe, true, true), "Doesn't exist");
    w.DCOFound = true;
    w.DCOLockFound = true;
    // A lock that was found and not removed comes first. The erasure still has its failed result
    // here, and the status is "Locked" all the same.
    EXPECT_EQ(DcoRegionStatus(wipe, false, false), "Locked");
    w.DCOLockRemoved = true;
    w.DCORemoved = true;
    EXPECT_EQ(DcoRegionStatus(wipe, false, false), "Not erased");
    wipe->Result = 2;
    EXPECT_EQ(DcoRegionStatus(wipe, false, false), "Erased");

    auto verify = VerifyOf("D");
    EXPECT_EQ(HpaRegionStatus(verify, true, true), "Doesn't exist");
    verify->VerifyOperation->HPAFound = true;
    // For a verification, an area that was found simply reads "Exists", or "Locked" if the DCO
    // lock was found too.
    EXPECT_EQ(HpaRegionStatus(verify, false, false), "Exists");
    verify->VerifyOperation->DCOFound = true;
    EXPECT_EQ(DcoRegionStatus(verify, false, false), "Exists");
    verify->VerifyOperation->DCOLockFound = true;
    EXPECT_EQ(DcoRegionStatus(verify, false, false), "Locked");

    // Without an operation the flags decide. For the DCO, the second flag is the lock, and it
    // turns "Exists" into "Locked".
    EXPECT_EQ(HpaRegionStatus(nullptr, false, true), "Exists");
    EXPECT_EQ(DcoRegionStatus(nullptr, true, false), "Exists");
    EXPECT_EQ(DcoRegionStatus(nullptr, true, true), "Locked");
    EXPECT_EQ(DcoRegionStatus(nullptr, false, false), "Doesn't exist");
}

// The disk container has two sources for self tests: the self test operation of the job that names
// this drive, and the log read from the drive, which goes into a log page.
TEST(XmlSectionsTest, SelfTestsAndLogPages)
{
    StorageDevice ata = Drive("A1");
    ata.PostWipeSmartData.OverallHealth = "PASSED";
    // Only the first three of the five log entries are written, numbered from 1. Entry ok2
    // therefore has id 3 and ok3 must not appear.
    for (int i = 0; i < 5; ++i) {
        SelfTestLogEntry entry;
        entry.Name = "Short offline";
        entry.Result = "ok" + std::to_string(i);
        ata.PostWipeSmartData.SelfTestLogs.push_back(entry);
    }
    auto selfTest = std::make_shared<Operation>();
    selfTest->Type = 5;
    selfTest->StartTime = "2025-01-01T00:00:00Z";
    selfTest->EndTime = "2025-01-01T00:02:00Z";
    selfTest->SelfTest = std::make_shared<SelfTest>();
    selfTest->SelfTest->StorageDeviceUUID = "A1";
    // Test type 2 reads "short", and result 7 reads "Not Supported" with the longer message next
    // to it.
    selfTest->SelfTest->TestType = 2;
    selfTest->SelfTest->Result = 7;
    const XmlElement root = Root(Of({ ata }, { selfTest }));
    const std::string disk = Section(root, "disk");
    EXPECT_TRUE(Has(disk,
                    "[self_tests][self_test]result=Not Supported;message=Self-test operations are not supported "
                    "on this device.;type=short;elapsed_time=00:02:00;start_time=2025-01-01T00:00:00+0000;"
                    "end_time=2025-01-01T00:02:00+0000;[/][/]"))
        << disk;
    EXPECT_TRUE(Has(disk, "[log_page]page_id=6;name=Self-test history;[self_tests]"));
    EXPECT_TRUE(Has(disk, "id=3;name=Short offline;value=ok2;"));
    EXPECT_FALSE(Has(disk, "value=ok3;"));
}

// A drive keeps its number by UUID across reports, whatever its place in the list. The K names
// belong to this test alone: a UUID numbered by another test would bring its old number along and
// could break the steps of one expected here.
TEST(XmlSectionsTest, DevicesKeepTheirNumbers)
{
    const auto number = [](const XmlElement& root, int index) {
        const XmlElement* disks = Find(root, QStringLiteral("disks"));
        return IdOf(Flatten(disks->children[static_cast<std::size_t>(index)]), "id");
    };
    const XmlElement first = Root(Of({ Drive("K1"), Drive("K2") }, {}));
    const XmlElement second = Root(Of({ Drive("K2"), Drive("K3"), Drive("K1") }, {}));
    EXPECT_EQ(number(first, 1), number(first, 0) + 1);
    EXPECT_EQ(number(second, 0), number(first, 1));
    EXPECT_EQ(number(second, 2), number(first, 0));
    // K3 is the only new drive in the second report, so it takes the number after K2 although it
    // stands between two known drives.
    EXPECT_EQ(number(second, 1), number(first, 1) + 1);
    // A target drive that the hardware list lacks has number 0.
    EXPECT_TRUE(Has(Section(Root(Of({}, { WipeOf("NOT-LISTED") })), "target"), "target_id=0;"));
}

// Eight threads generate reports at the same time. Operations must all get different ids, while a
// drive that every thread reports must have one number everywhere.
TEST(XmlSectionsTest, ParallelGenerationsHandOutDistinctNumbers)
{
    constexpr int threads = 8;
    // The vector has its full size before the threads start, and each thread writes only its own
    // element, so the results need no lock.
    std::vector<std::string> flats(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([t, &flats] {
            std::vector<StorageDevice> drives;
            for (int d = 0; d < 4; ++d)
                drives.push_back(Drive("P" + std::to_string(d)));
            // P0 to P3 are the same in every thread, while the last drive is different for each.
            // The checks rely on that order.
            drives.push_back(Drive("T" + std::to_string(t)));
            // The bar separates the erasures of the first report from the disks of the second; the
            // loop below splits the text there again.
            flats[static_cast<std::size_t>(t)]
                = Section(Root(Of(drives, { WipeOf("P0"), WipeOf("P1"), VerifyOf("P2") })), "erasures") + "|"
                + Section(Root(Of(drives, {})), "disks");
        });
    }
    for (auto& thread : pool)
        thread.join();
    std::set<std::uint64_t> ids;
    std::set<std::uint64_t> shared;
    std::set<std::uint64_t> own;
    for (const auto& flat : flats) {
        const std::string erasures = flat.substr(0, flat.find('|'));
        // Finds each erasure in turn; moving on by one character is enough to get past the current
        // match. An id that is already in the set makes the insert report false.
        for (std::size_t at = 0; (at = erasures.find("[erasure]erasure_id=", at)) != std::string::npos; ++at)
            EXPECT_TRUE(ids.insert(IdOf(erasures.substr(at), "erasure_id")).second);
        const auto verification = erasures.find("[verification]id=");
        ASSERT_NE(verification, std::string::npos);
        EXPECT_TRUE(ids.insert(IdOf(erasures.substr(verification), "id")).second);
        const std::string disks = flat.substr(flat.find('|') + 1);
        // The first id in the text is the number of P0, which has to be equal in all threads. The
        // last disk is the drive of the thread itself.
        shared.insert(IdOf(disks, "id"));
        own.insert(IdOf(disks.substr(disks.rfind("[disk]")), "id"));
    }
    // Two erasures and one verification in each of eight threads make 24 different ids.
    EXPECT_EQ(ids.size(), 3u * threads);
    EXPECT_EQ(shared.size(), 1u);
    EXPECT_EQ(own.size(), static_cast<std::size_t>(threads));
}

// The state number picks the text. The second argument matters for the TCG texts, where it fills
// in the name of the version, and a state without a text gives an empty string.
TEST(XmlSectionsTest, StepTypeTexts)
{
    const std::tuple<std::uint32_t, std::int32_t, const char*> cases[] = {
        { 2, 0, "overwriting" },
        { 32, 2, "sanitize step (tcg opal psid revert)" },
        { 37, 4, "sanitize step (tcg opalite crypto erase)" },
        { 37, 5, "sanitize step (tcg enterprise crypto erase)" },
        { 37, 7, "sanitize step (tcg pyrite crypto erase)" },
        { 37, 8, "sanitize step (tcg ruby crypto erase)" },
        { 37, 0, "sanitize step (tcg  crypto erase)" },
        { 43, 0, "format nvme (user data erase)" },
        { 53, 0, "ensure remapped sector erasure" },
        { 1, 0, "" },
    };
    for (const auto& [state, tcg, text] : cases)
        EXPECT_EQ(StepTypeText(state, tcg), QString::fromLatin1(text)) << state << " " << tcg;
}

// Types 1 to 6 have a product number. The types just outside, 0 and 7, give the largest unsigned
// 64-bit value instead.
TEST(XmlSectionsTest, ProductNumbersOfOperationTypes)
{
    const std::pair<std::int32_t, std::uint64_t> cases[] = {
        { 1, 36 },
        { 2, 36 },
        { 3, 1 },
        { 4, 1 },
        { 5, 15 },
        { 6, 19 },
        { 0, ~std::uint64_t { 0 } },
        { 7, ~std::uint64_t { 0 } },
    };
    for (const auto& [type, id] : cases)
        EXPECT_EQ(CorvaneManagementConsole::ProductIdForOperationType(type), id) << type;
}
