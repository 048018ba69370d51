/*
 * Builds small reports, runs them through the JSON generator and checks both the text and the
 * details that go with it: file name, extension, target and overwrite flag. The helpers give
 * drives, jobs and whole reports numbered from zero, so expected values can be written out by
 * hand. The content is parsed twice, by Python's json module for validity and by Qt for counting,
 * while key order and redaction are checked on the raw text.
 */
#include "Reporting/Generators/JsonGenerator.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Common::DataStructs;
using Reporting::Generators::JsonGenerator;

namespace {

StorageDevice NumberedDrive(int n)
{
    StorageDevice drive;
    drive.UUID = "DEV-" + std::to_string(n);
    // The quote, the backslash and the accented letter test escaping and file names. For n = 0 the
    // serial is SER"0\é; its JSON form has two characters for the quote and two for the backslash,
    // and the expected name SER__0__é has two underscores for each.
    drive.Serial = "SER\"" + std::to_string(n) + "\\é";
    drive.DevicePath = "\\\\.\\PhysicalDrive" + std::to_string(n);
    drive.PSID = "PSIDSECRET" + std::to_string(n);
    return drive;
}

std::shared_ptr<Job> ErasureJob(int n)
{
    auto operation = std::make_shared<Operation>();
    operation->Type = 1;
    operation->Result = 2;
    operation->WipeOperation = std::make_shared<WipeOperation>();
    // Must equal the UUID that NumberedDrive gives for the same n, as this is what ties the job to
    // its drive.
    operation->WipeOperation->StorageDeviceUUID = "DEV-" + std::to_string(n);
    auto job = std::make_shared<Job>();
    job->Operations = { operation };
    return job;
}

Report WithDrives(int count, bool jobs)
{
    Report report;
    report.Uuid = "R-1";
    report.Hardware.Computer.Serial = "PC-7";
    for (int n = 0; n < count; ++n) {
        report.Hardware.StorageDevices.push_back(NumberedDrive(n));
        if (jobs)
            report.Jobs.push_back(ErasureJob(n));
    }
    return report;
}

Report InventoryReport()
{
    Report report = WithDrives(2, false);
    auto operation = std::make_shared<Operation>();
    operation->Type = 3;
    operation->Result = 2;
    auto job = std::make_shared<Job>();
    job->Action = 4;
    job->Operations = { operation };
    report.Jobs = { job };
    return report;
}

bool PythonAccepts(const std::string& content)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 { QStringLiteral("-c"), QStringLiteral("import json,sys; json.load(sys.stdin)") });
    python.waitForStarted();
    python.write(content.data(), static_cast<qint64>(content.size()));
    // json.load reads until end of input, so without closing the channel Python would go on
    // waiting.
    python.closeWriteChannel();
    python.waitForFinished(30000);
    return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

} // namespace

TEST(JsonGeneratorTest, WritesTheReportAsOneValidFile)
{
    struct Case {
        const char* label;
        Report report;
        const char* fileName;
        const char* target;
        int jobs;
    };
    // The expected name uses the drive's serial when there is one drive and the computer's PC-7
    // when there are several. A target is expected only for the single drive that also has an
    // erasure job.
    const Case cases[] = {
        { "no jobs", WithDrives(1, false), "report-SER__0__é", "", 0 },
        { "one drive", WithDrives(1, true), "report-SER__0__é", "\\\\.\\PhysicalDrive0", 1 },
        { "sixteen drives", WithDrives(16, true), "report-PC-7", "", 16 },
        { "inventory", InventoryReport(), "report-PC-7", "", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        JsonGenerator generator;
        const auto file = generator.Create(c.report);
        EXPECT_TRUE(PythonAccepts(file.content));
        EXPECT_EQ(file.extension, QStringLiteral("json"));
        EXPECT_TRUE(file.filePath.isEmpty());
        EXPECT_FALSE(file.overwrite);
        EXPECT_EQ(file.fileName.toStdString(), c.fileName);
        EXPECT_EQ(file.target.toStdString(), c.target);
        // Stops here on empty content, because back() on an empty string is undefined.
        ASSERT_FALSE(file.content.empty());
        EXPECT_NE(file.content.back(), '\n');
        // rfind with position 0 can match only at the very start, which makes this a "starts with"
        // test.
        EXPECT_EQ(file.content.rfind("{\n    \"Uuid\": \"R-1\",\n    \"ProductName\"", 0), 0u)
            << file.content.substr(0, 60);

        const auto keys = QJsonDocument::fromJson(QByteArray::fromStdString(file.content)).object().keys();
        // QJsonObject sorts its keys; the order is checked on the text.
        EXPECT_EQ(keys.size(), 6);
        std::size_t at = 0;
        for (const char* key :
             { "\"Uuid\"", "\"ProductName\"", "\"ProductVersion\"", "\"KernelVersion\"", "\"Jobs\"", "\"Hardware\"" }) {
            // Searching from the previous hit enforces the order. A line break, exactly four
            // spaces and then the quote match top-level keys only, since nested ones are indented
            // further.
            const auto found = file.content.find(std::string("\n    ") + key, at);
            ASSERT_NE(found, std::string::npos) << key;
            at = found;
        }
        const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(file.content)).object();
        EXPECT_EQ(document.value("Jobs").toArray().size(), c.jobs);
        EXPECT_EQ(file.content.find("PSIDSECRET"), std::string::npos);
        // The marker has to be present as well, so leaving the PSID out altogether would not pass.
        EXPECT_NE(file.content.find("\"PSID\": \"<REDACTED>\""), std::string::npos);
    }
}

TEST(JsonGeneratorTest, PatternAndRedactedPsidInNames)
{
    JsonGenerator generator;
    generator.pattern = QStringLiteral("{/Hardware/StorageDevices/0/PSID}-{serial}");
    const auto file = generator.Create(WithDrives(1, true));
    // The name is built from the redacted value: the angle brackets of <REDACTED> become
    // underscores.
    EXPECT_EQ(file.fileName, QStringLiteral("_REDACTED_-PC-7"));

    // A drive without a PSID has nothing to hide.
    Report report = WithDrives(1, true);
    report.Hardware.StorageDevices[0].PSID.clear();
    EXPECT_EQ(generator.Create(report).fileName, QStringLiteral("Unavailable-PC-7"));
}
