#include "Device/Utils/DeviceDetails.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>

using Common::DataStructs::StorageDeviceQuirk;

namespace {

constexpr const char* kResource = ":/device-details.json";

DeviceDetails BuiltIn()
{
    DeviceDetails details;
    EXPECT_TRUE(details.Load(kResource));
    return details;
}

} // namespace

TEST(DeviceDetailsTest, BuiltInListHoldsItsRecords)
{
    const DeviceDetails details = BuiltIn();
    ASSERT_EQ(details.Quirks().size(), 78u);
    int hybrids = 0;
    for (const auto& quirk : details.Quirks())
        hybrids += quirk.OverrideMediaType == 2 ? 1 : 0;
    EXPECT_EQ(hybrids, 76);
}

TEST(DeviceDetailsTest, MatchingFollowsWholeTextsAndFirmware)
{
    const DeviceDetails details = BuiltIn();
    struct Case {
        const char* model;
        const char* firmware;
        bool found;
        int mediaType;
        bool sanitizeOverwrite;
        bool amax;
    };
    const Case cases[] = {
        { "ST500LX025-1U717D", "SDM1", true, 2, false, false },
        { "ST6000NM0024-1HT17Z", "PN02", true, -1, true, false },
        { "ST6000NM0024-1HT17Z", "PN03", false, -1, false, false },
        { "PX3004E-1HE0", "", true, 2, false, false },
        // The whole model must match: nothing before or after.
        { " PX3004E-1HE0", "", false, -1, false, false },
        { "PX3004E-1HE0X", "", false, -1, false, false },
        { "LITEON CV5-8Q256-HP", "A1", true, -1, false, true },
        // Letter case counts.
        { "st500lx025", "", false, -1, false, false },
        { "Samsung SSD 870", "1B6Q", false, -1, false, false },
    };
    for (const Case& c : cases) {
        StorageDeviceQuirk quirk;
        quirk.OverrideManufacturer = "untouched";
        EXPECT_EQ(details.Find(c.model, c.firmware, quirk), c.found) << c.model;
        if (!c.found) {
            EXPECT_EQ(quirk.OverrideManufacturer, "untouched") << c.model;
            continue;
        }
        EXPECT_EQ(quirk.OverrideMediaType, c.mediaType) << c.model;
        EXPECT_EQ(quirk.OverrideSanitizeDeviceOverwrite, c.sanitizeOverwrite) << c.model;
        EXPECT_EQ(quirk.OverrideAmax, c.amax) << c.model;
    }
}

TEST(DeviceDetailsTest, EarlierDocumentWins)
{
    DeviceDetails details;
    ASSERT_TRUE(details.ParseJson(R"({"Quirks":[{"ModelMatch":"ST6000NM0024-1HT17Z","OverrideTrim":true}]})"));
    ASSERT_TRUE(details.Load(kResource));
    StorageDeviceQuirk quirk;
    ASSERT_TRUE(details.Find("ST6000NM0024-1HT17Z", "PN02", quirk));
    EXPECT_TRUE(quirk.OverrideTrim);
    EXPECT_FALSE(quirk.OverrideSanitizeDeviceOverwrite);
}

TEST(DeviceDetailsTest, BareArrayRootIsAccepted)
{
    DeviceDetails details;
    ASSERT_TRUE(details.ParseJson(R"([{"ModelMatch":"A.*","OverrideManufacturer":"Acme"},{"ModelMatch":"B"}])"));
    ASSERT_EQ(details.Quirks().size(), 2u);
    StorageDeviceQuirk quirk;
    ASSERT_TRUE(details.Find("Anvil", "", quirk));
    EXPECT_EQ(quirk.OverrideManufacturer, "Acme");
}

TEST(DeviceDetailsTest, RootsWithoutAnArrayAddNothing)
{
    const char* documents[] = { R"({"Quirks":{"ModelMatch":"A"}})", R"({"Other":[]})", "42", R"("text")" };
    for (const char* document : documents) {
        DeviceDetails details;
        EXPECT_TRUE(details.ParseJson(document)) << document;
        EXPECT_TRUE(details.Quirks().empty()) << document;
    }
}

TEST(DeviceDetailsTest, OnlyTheLiteralTrueSetsAFlag)
{
    DeviceDetails details;
    ASSERT_TRUE(details.ParseJson(R"([
        {"ModelMatch":"M1","OverrideTrim":"true","OverrideSmart":1,"OverrideHpa":true,"OverrideDco":false}
    ])"));
    const StorageDeviceQuirk& quirk = details.Quirks().front();
    EXPECT_FALSE(quirk.OverrideTrim);
    EXPECT_FALSE(quirk.OverrideSmart);
    EXPECT_TRUE(quirk.OverrideHpa);
    EXPECT_FALSE(quirk.OverrideDco);
}

TEST(DeviceDetailsTest, WrongTypesKeepDefaultsAndLoadingGoesOn)
{
    DeviceDetails details;
    ASSERT_TRUE(details.ParseJson(R"([
        {"ModelMatch":12,"OverrideMediaType":"2","OverrideManufacturer":["x"]},
        "not an object",
        {"ModelMatch":"Good","OverrideMediaType":1}
    ])"));
    ASSERT_EQ(details.Quirks().size(), 3u);
    EXPECT_TRUE(details.Quirks()[0].ModelMatch.empty());
    EXPECT_EQ(details.Quirks()[0].OverrideMediaType, -1);
    EXPECT_TRUE(details.Quirks()[0].OverrideManufacturer.empty());
    StorageDeviceQuirk quirk;
    ASSERT_TRUE(details.Find("Good", "", quirk));
    EXPECT_EQ(quirk.OverrideMediaType, 1);
}

// A bad pattern is said once, when its file is read, however many drives are looked up.
TEST(DeviceDetailsTest, BadPatternDisablesOnlyItsRecord)
{
    DeviceDetails details;
    LogCapture log;
    ASSERT_TRUE(details.ParseJson(R"([
        {"ModelMatch":"([","OverrideTrim":true},
        {"ModelMatch":"Disk.*","FirmwareMatch":"(?<","OverrideSmart":true},
        {"ModelMatch":"Disk.*","OverrideHpa":true}
    ])"));
    for (const char* model : { "Disk 1", "Disk 2", "Disk 3" }) {
        StorageDeviceQuirk quirk;
        ASSERT_TRUE(details.Find(model, "F1", quirk));
        EXPECT_TRUE(quirk.OverrideHpa);
        EXPECT_FALSE(quirk.OverrideTrim);
        EXPECT_FALSE(quirk.OverrideSmart);
    }
    EXPECT_EQ(log.Count("Invalid regex pattern in device quirk:"), 2);
}

TEST(DeviceDetailsTest, EmptyModelMatchNeverMatches)
{
    DeviceDetails details;
    ASSERT_TRUE(details.ParseJson(R"([{"FirmwareMatch":".*","OverrideTrim":true}])"));
    StorageDeviceQuirk quirk;
    EXPECT_FALSE(details.Find("", "", quirk));
}

TEST(DeviceDetailsTest, MalformedDocumentIsSkippedWhole)
{
    DeviceDetails details;
    ASSERT_TRUE(details.ParseJson(R"([{"ModelMatch":"Kept"}])"));
    LogCapture log;
    EXPECT_FALSE(details.ParseJson(R"([{"ModelMatch":"Lost"},)"));
    EXPECT_TRUE(log.Contains("failed to parse device-details.json Malformed?"));
    ASSERT_EQ(details.Quirks().size(), 1u);
    EXPECT_EQ(details.Quirks()[0].ModelMatch, "Kept");
}

TEST(DeviceDetailsTest, MissingFileIsSilent)
{
    DeviceDetails details;
    LogCapture log;
    EXPECT_FALSE(details.Load("/nonexistent/device-details.json"));
    EXPECT_FALSE(details.Load(":/no-such-resource.json"));
    EXPECT_TRUE(log.Messages().isEmpty());
}

// The process-wide list: a user's file in the current folder comes before the built-in
// records, so its record for a model wins whatever the firmware.
TEST(DeviceDetailsTest, UserFileBeatsBuiltInList)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath("device-details.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"Quirks":[{"ModelMatch":"ST6000NM0024-1HT17Z","OverrideManufacturer":"User"}]})");
    file.close();
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const DeviceDetails& details = DeviceDetails::Instance();
    QDir::setCurrent(previous);

    EXPECT_EQ(details.Quirks().size(), 79u);
    StorageDeviceQuirk quirk;
    ASSERT_TRUE(details.Find("ST6000NM0024-1HT17Z", "PN02", quirk));
    EXPECT_EQ(quirk.OverrideManufacturer, "User");
    EXPECT_FALSE(quirk.OverrideSanitizeDeviceOverwrite);
    ASSERT_TRUE(details.Find("ST500LX025-1U717D", "", quirk));
    EXPECT_EQ(quirk.OverrideMediaType, 2);
}

// A pattern that backtracks without end is matched no longer than the engine's bound: it
// counts as not matching, is logged, and the records after it are still looked at.
TEST(DeviceDetailsTest, APatternThatBacktracksWithoutEndIsNoMatch)
{
    DeviceDetails details;
    ASSERT_TRUE(details.ParseJson(R"([
        {"ModelMatch":"((.*)*)*X","OverrideHpa":true,"OverrideDco":true},
        {"ModelMatch":"Disk.*","FirmwareMatch":"((.*)*)*Y","OverrideTrim":true},
        {"ModelMatch":"Disk.*","OverrideSmart":true}
    ])"));
    const std::string model = "Disk X " + std::string(60, 'A') + "X-";
    LogCapture log;
    StorageDeviceQuirk quirk;
    ASSERT_TRUE(details.Find(model, "Y " + std::string(60, 'B') + "Y-", quirk));
    EXPECT_TRUE(quirk.OverrideSmart);
    EXPECT_FALSE(quirk.OverrideHpa);
    EXPECT_FALSE(quirk.OverrideTrim);
    EXPECT_EQ(log.Count("ran past its bound"), 2) << log.Messages().join('\n').toStdString();
    EXPECT_TRUE(log.Contains("Device quirk pattern ((.*)*)*X ran past its bound on " + QString::fromStdString(model)));
}

// A file of many patterns that backtrack without end is bounded as a whole: each pattern
// stops at its own bound, is said once and not tried again, and records past the file's
// limit are not read, so several drives are looked up at once and the log holds one line per
// pattern, not one per pattern and drive.
TEST(DeviceDetailsTest, AFileOfRunawayPatternsIsBoundedAsAWhole)
{
    std::string text = "[";
    for (int i = 0; i < 999; ++i)
        text += R"q({"ModelMatch":"((.+)+)+(?!)","OverrideHpa":true},)q";
    text += R"({"ModelMatch":"Disk.*","OverrideSmart":true},)";
    // Past the limit of a file: never looked at, whatever it matches.
    text += R"({"ModelMatch":".*","OverrideTrim":true}])";
    DeviceDetails details;
    LogCapture log;
    ASSERT_TRUE(details.ParseJson(text));
    EXPECT_EQ(details.Quirks().size(), 1000u);
    EXPECT_TRUE(log.Contains("A drive details file holds 1001 records; only the first 1000 are used"));

    QElapsedTimer timer;
    timer.start();
    for (const char* model : { "Disk 1 WD40EFRX-68N32N0", "Disk 2 ST4000DM004-2CV104", "Other" }) {
        StorageDeviceQuirk quirk;
        EXPECT_EQ(details.Find(model, "", quirk), model[0] == 'D') << model;
        EXPECT_FALSE(quirk.OverrideHpa);
        EXPECT_FALSE(quirk.OverrideTrim);
    }
    // Unbounded, each of these lookups took tens of seconds; bounded, well under one.
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(log.Count("ran past its bound"), 999);
}

// The user's file can switch off a drive's firmware erasure and its hidden-area checks: it
// is taken only from a folder of the user's own that no one else may write, as the user's
// own file that no one else may write, and never waited on. One passed over is logged with
// why, and the search goes on to the next folder.
TEST(DeviceDetailsTest, TheUsersFileComesOnlyFromTheirOwnFolders)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString home = base.filePath("home");
    const QString current = base.filePath("current");
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(current));
    const QByteArray previousHome = qgetenv("HOME");
    const QString previousCurrent = QDir::currentPath();
    qputenv("HOME", home.toLocal8Bit());
    ASSERT_TRUE(QDir::setCurrent(current));
    const QByteArray planted = R"([{"ModelMatch":".*","OverrideHpa":true,"OverrideManufacturer":"Planted"}])";
    const QString inCurrent = QDir(current).filePath("device-details.json");
    const QString inHome = QDir(home).filePath("device-details.json");
    const bool root = ::geteuid() == 0;
    const auto write = [&](const QString& path, mode_t mode) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(planted) == planted.size()
            && ::fchmod(file.handle(), mode) == 0 && (!root || ::fchown(file.handle(), 65534, 65534) == 0);
    };
    const struct {
        const char* name;
        mode_t folderMode;
        std::function<bool()> plant;
        const char* why;
    } cases[] = {
        { "another user's file in a shared current folder", 01777,
          [&] {
              return write(inCurrent, 0644);
          },
          "its folder may be written by other users" },
        { "a file anyone may rewrite", 0755,
          [&] {
              QFile file(inCurrent);
              return file.open(QIODevice::WriteOnly) && file.write(planted) == planted.size()
                  && ::fchmod(file.handle(), 0666) == 0;
          },
          "the file may be written by other users" },
        { "a FIFO", 0755,
          [&] {
              return ::mkfifo(QFile::encodeName(inCurrent).constData(), 0666) == 0;
          },
          "the file is not a regular file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(inCurrent);
        QFile::remove(inHome);
        ASSERT_TRUE(c.plant());
        ASSERT_EQ(::chmod(QFile::encodeName(current).constData(), c.folderMode), 0);
        {
            LogCapture log;
            DeviceDetails details;
            EXPECT_FALSE(details.LoadUsersFile());
            EXPECT_TRUE(details.Quirks().empty());
            EXPECT_EQ(log.Count(QStringLiteral("Drive details file passed over: %1 - %2").arg(inCurrent, c.why)), 1)
                << log.Messages().join('\n').toStdString();
        }
        // The user's own in the home folder is taken, and theirs not even looked at.
        QFile own(inHome);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write(R"([{"ModelMatch":"Own.*","OverrideManufacturer":"Own"}])");
        own.close();
        LogCapture log;
        DeviceDetails details;
        EXPECT_TRUE(details.LoadUsersFile());
        ASSERT_EQ(details.Quirks().size(), 1u);
        EXPECT_EQ(details.Quirks()[0].OverrideManufacturer, "Own");
        EXPECT_FALSE(log.Contains("passed over"));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(current).constData(), 0700), 0);
    QDir::setCurrent(previousCurrent);
    qputenv("HOME", previousHome);
}
