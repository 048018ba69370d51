/*
 * Checks how a dotted path picks text out of a report's XML, on a compact sample and on a longer,
 * indented one. Steps are matched from below root/report against an element's tag, as for
 * corvane_data, or its name attribute, as for disks; case counts, and a step may carry an index
 * such as disk[1]. A path that leads nowhere gives an empty string. The second test covers what is
 * turned away as a whole: broken XML, a document type declaration and too many steps.
 */
#include "Workflow/Utils/ReportPathWalker.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using Workflows::Utils::EvaluateReportPath;

namespace {

// Two disks of the same shape, so the answers A1 and B2 tell which one a path reached. The empty
// path gives the text of the whole report joined together, "A1B2".
const std::string sample = "<root><report><corvane_data><entries name=\"disks\"><entries name=\"disk\"><entry "
                           "name=\"serial\">A1</entry></entries><entries name=\"disk\"><entry "
                           "name=\"serial\">B2</entry></entries></entries></corvane_data></report></root>";

// Shaped as the report generator writes its XML: indented, values as typed entries.
const std::string report = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
    <report>
        <corvane_data>
            <corvane_erasure_report>
                <entries name="erasures">
                    <entries name="erasure">
                        <entry name="state" type="string">Failed</entry>
                    </entries>
                    <entries name="erasure">
                        <entry name="state" type="string">Successful</entry>
                        <entries name="target">
                            <entry name="serial" type="string">S2 &amp; co</entry>
                        </entries>
                    </entries>
                </entries>
            </corvane_erasure_report>
            <corvane_hardware_report>
                <entries name="disks">
                    <entries name="disk"><entry name="model" type="string">M0</entry></entries>
                    <entries name="disk"><entry name="serial" type="string">SN1</entry></entries>
                </entries>
            </corvane_hardware_report>
        </corvane_data>
        <user_data>
            <entries name="fields"><entry name="Technician" type="string">Ann</entry></entries>
        </user_data>
    </report>
</root>
)";

} // namespace

// Indexes count from zero, and a step without one differs from [0]: it tries further matches until
// the rest of the path fits. In the long report disk.serial therefore moves on to the second
// disk's SN1, while disk[0].serial stays empty. Empty steps from doubled, leading or trailing dots
// are skipped.
TEST(ReportPathWalker, Table)
{
    struct Row {
        // A reference, so the rows share the two documents and don't copy them; both have static
        // storage and outlive the table.
        const std::string& xml;
        std::string path;
        std::string expected;
    };
    const Row rows[] = {
        { sample, "corvane_data.disks.disk.serial", "A1" },
        { sample, "corvane_data.disks.disk[1].serial", "B2" },
        { sample, "corvane_data.disks.disk[2].serial", "" },
        { sample, "corvane_data.disks.disk.serial[1]", "" },
        { sample, "Corvane_data.disks.disk.serial", "" },
        { sample, "", "A1B2" },
        { sample, "corvane_data..disks.disk.serial", "A1" },
        { sample, ".corvane_data.disks.disk.serial.", "A1" },
        { sample, "corvane_data.disks.disk[-1].serial", "" },
        { sample, "corvane_data.disks.disk[x].serial", "A1" },
        { sample, "corvane_data.disks.disk[].serial", "A1" },
        { sample, "corvane_data.disks.entries.serial", "A1" },
        // Backtracking: the first disk has no serial.
        { report, "corvane_data.corvane_hardware_report.disks.disk.serial", "SN1" },
        { report, "corvane_data.corvane_hardware_report.disks.disk[0].serial", "" },
        { report, "corvane_data.corvane_hardware_report.disks.disk[1].serial", "SN1" },
        { report, "corvane_data.corvane_hardware_report.disks.disk.model", "M0" },
        { report, "corvane_data.corvane_erasure_report.erasures.erasure.state", "Failed" },
        { report, "corvane_data.corvane_erasure_report.erasures.erasure.target.serial", "S2 & co" },
        { report, "corvane_data.corvane_erasure_report.erasures.erasure[1].state", "Successful" },
        { report, "user_data.fields.Technician", "Ann" },
        { report, "user_data.fields.technician", "" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(EvaluateReportPath(row.xml, row.path), row.expected) << row.path;
}

// A refusal returns the same empty string as a path without a match, so the log lines are what
// tell the two apart.
TEST(ReportPathWalker, RefusesWhatIsNotAReport)
{
    {
        LogCapture log;
        EXPECT_EQ(EvaluateReportPath("not xml <", "a"), "");
        EXPECT_TRUE(log.Contains("EvaluateReportPath: failed to parse XML for path: \"a\""));
    }
    {
        // The entity is never expanded: the document is refused whole.
        LogCapture log;
        const std::string entity = "<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY secret \"expanded\">]>"
                                   "<root><report><a>&secret;</a><b>plain</b></report></root>";
        EXPECT_EQ(EvaluateReportPath(entity, "a"), "");
        // The element b doesn't use the entity and still gives nothing, so the refusal isn't tied
        // to the element asked for.
        EXPECT_EQ(EvaluateReportPath(entity, "b"), "");
        EXPECT_EQ(EvaluateReportPath(entity, ""), "");
        EXPECT_TRUE(log.Contains("refused XML with a document type declaration"));
    }
    {
        LogCapture log;
        std::string path;
        // One step over the limit of 64. The trailing dot adds no step, as the logged count of 65
        // shows.
        for (int i = 0; i < 65; ++i)
            path += "corvane_data.";
        EXPECT_EQ(EvaluateReportPath(sample, path), "");
        EXPECT_TRUE(log.Contains("path of 65 steps, more than 64"));
        EXPECT_EQ(EvaluateReportPath("", ""), "");
    }
}
