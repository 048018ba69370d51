/*
 * Checks how JSON descriptions become DriveSpec objects and how the fault plan inside them answers
 * queries. One test reads a full entry field by field; the others cover defaults, rejected input,
 * lists and failures that run out. A single entry yields an empty result and an error text when it
 * is invalid, while a list drops the bad entry and keeps the rest.
 */
#include "emulator/core/DriveSpec.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using emu::DriveSpec;
using emu::FaultPlan;
using emu::Personality;

namespace {

QJsonObject Parse(const char* json)
{
    // Malformed JSON is not reported here: Qt returns a null document, whose object is empty. A
    // typo in a test string therefore shows up as missing fields.
    return QJsonDocument::fromJson(json).object();
}

TEST(DriveSpecTest, ParsesAFullEntry)
{
    const auto spec = DriveSpec::FromJson(Parse(R"({
        "number": 3, "bus": "sata", "personality": "ata", "model": "Model X", "serial": "S123",
        "firmware": "FW01", "sectors": 409600, "logicalSectorSize": 512, "physicalSectorSize": 4096,
        "rotationRate": 7200, "wwn": "5000c500a1b2c3d4", "dcoSectors": 400000, "accessibleSectors": 300000,
        "capabilities": {"security": {"enhancedErase": true, "eraseMinutes": 30, "frozen": true},
                         "sanitize": {"crypto": true, "overwrite": true, "seconds": 120},
                         "dco": true, "amax": true, "trim": false, "depopulation": {"elements": 8, "seconds": 30}},
        "smart": {"failing": true, "attributes": [{"id": 5, "value": 90, "threshold": 10, "raw": "0x10"}]},
        "faults": {"readErrors": [100, {"lba": 200, "count": 5}], "failCommands": [{"code": "0xB4", "feature": 18, "failure": "error", "times": 1}],
                   "removeDuring": {"operation": "sanitize", "atProgress": 0.25}, "shortTransferBytes": 4096,
                   "wrongPageCodes": ["0x0407"]},
        "partitions": [{"offset": 1048576, "length": 2097152, "volumeGuid": "{abc}", "letters": ["E"], "folder": "drives/E"}],
        "parentId": "PCI\\VEN_8086&DEV_A102"
    })"));
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->number, 3);
    EXPECT_EQ(spec->personality, Personality::Ata);
    EXPECT_EQ(spec->sizeBytes, 409600u * 512);
    EXPECT_EQ(spec->physicalSectorSize, 4096u);
    EXPECT_EQ(spec->rotationRate, 7200);
    EXPECT_EQ(spec->wwn, 0x5000c500a1b2c3d4ull);
    EXPECT_EQ(spec->dcoSectors, 400000u);
    EXPECT_EQ(spec->accessibleSectors, 300000u);
    EXPECT_TRUE(spec->security.supported);
    EXPECT_TRUE(spec->security.enhancedErase);
    EXPECT_EQ(spec->security.eraseMinutes, 30);
    // The frozen flag is written under security in the JSON but is kept in the fault plan.
    EXPECT_TRUE(spec->faults.frozenSecurity);
    EXPECT_TRUE(spec->sanitize.crypto);
    EXPECT_FALSE(spec->sanitize.block);
    EXPECT_DOUBLE_EQ(spec->sanitize.seconds, 120);
    EXPECT_TRUE(spec->dco);
    EXPECT_TRUE(spec->amax);
    EXPECT_FALSE(spec->trim);
    EXPECT_EQ(spec->depopulationElements, 8u);
    EXPECT_TRUE(spec->smart.failing);
    ASSERT_EQ(spec->smart.attributes.size(), 1u);
    EXPECT_EQ(spec->smart.attributes[0].raw, 0x10u);
    // FailingRead takes a start and a count and returns the first bad sector in that range, or
    // nothing. Sectors 0 to 100 include the single bad one at 100, and a read from 201 starts
    // inside the bad run 200 to 204. Sectors 101 to 199 lie just between the two.
    EXPECT_EQ(spec->faults.FailingRead(0, 101), 100u);
    EXPECT_EQ(spec->faults.FailingRead(201, 10), 201u);
    EXPECT_FALSE(spec->faults.FailingRead(101, 99));
    EXPECT_EQ(spec->faults.ShortTransferLimit(), 4096u);
    EXPECT_TRUE(spec->faults.WrongPageCode(0x0407));
    ASSERT_TRUE(spec->faults.removalDuring);
    EXPECT_EQ(spec->faults.removalDuring->operation, "sanitize");
    ASSERT_EQ(spec->partitions.size(), 1u);
    EXPECT_EQ(spec->partitions[0].letters, QStringList { "E" });
    EXPECT_EQ(spec->partitions[0].offset, 1048576u);
    EXPECT_EQ(spec->parentId, "PCI\\VEN_8086&DEV_A102");
}

TEST(DriveSpecTest, DefaultsFollowTheBus)
{
    struct Case {
        const char* json;
        Personality personality;
        const char* bus;
    };
    // A bus alone selects the personality and a personality alone selects the bus. With neither
    // given, the entry is a SATA drive with the ATA personality.
    const Case cases[] = {
        { R"({"bus": "usb", "sectors": 100})", Personality::UsbGeneric, "usb" },
        { R"({"bus": "nvme", "sectors": 100})", Personality::Nvme, "nvme" },
        { R"({"personality": "sat", "sectors": 100})", Personality::Sat, "sas" },
        { R"({"sectors": 100})", Personality::Ata, "sata" },
    };
    for (const auto& c : cases) {
        const auto spec = DriveSpec::FromJson(Parse(c.json));
        ASSERT_TRUE(spec) << c.json;
        EXPECT_EQ(spec->personality, c.personality) << c.json;
        EXPECT_EQ(spec->bus, c.bus) << c.json;
    }
    EXPECT_EQ(DriveSpec::FromJson(Parse(R"({"personality": "sat", "sectors": 8})"))->vendor, "ATA");
}

TEST(DriveSpecTest, RejectsInvalidEntries)
{
    // In order: an unknown personality, a size that is no whole number of sectors, an unsupported
    // sector size, physical sectors smaller than logical ones, and no accessible sectors at all.
    const char* cases[] = {
        R"({"personality": "floppy", "sectors": 100})",
        R"({"sizeBytes": 1000})",
        R"({"sectors": 100, "logicalSectorSize": 520})",
        R"({"sectors": 100, "logicalSectorSize": 4096, "physicalSectorSize": 512})",
        R"({"sectors": 100, "accessibleSectors": 0})",
    };
    for (const char* json : cases) {
        // Declared inside the loop so that a message from an earlier case cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(DriveSpec::FromJson(Parse(json), &error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
    // An entry of kind "real" is accepted without any size.
    EXPECT_TRUE(DriveSpec::FromJson(Parse(R"({"kind": "real", "path": "/tmp/x.img"})")));
}

TEST(DriveSpecTest, ListNumbersEntriesAndSkipsBadOnes)
{
    QString error;
    // The first entry has no number and gets its position, 0, while the third keeps its own 7. The
    // error text counts from zero, so "entry 1" is the second one, and it is set although a list
    // is returned.
    const auto list = DriveSpec::ListFromJson(
        QJsonDocument::fromJson(R"({"drives": [{"sectors": 8}, {"sizeBytes": 3}, {"number": 7, "sectors": 8}]})"),
        &error);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].number, 0);
    EXPECT_EQ(list[1].number, 7);
    EXPECT_TRUE(error.contains("entry 1"));
}

TEST(DriveSpecTest, CommandFailuresCountDown)
{
    FaultPlan plan
        = FaultPlan::FromJson(Parse(R"({"failCommands": [{"code": 236, "times": 2, "failure": "timeout"}]})"));
    EXPECT_EQ(plan.TakeCommandFailure("ata", 0xEC, 0), FaultPlan::CommandFailure::Timeout);
    // A query for another protocol finds nothing and uses up none of the two failures. The next
    // ATA query still fails and the one after it passes.
    EXPECT_FALSE(plan.TakeCommandFailure("scsi", 0xEC, 0));
    EXPECT_TRUE(plan.TakeCommandFailure("ata", 0xEC, 0));
    EXPECT_FALSE(plan.TakeCommandFailure("ata", 0xEC, 0));
    // Goes through ToJson and back to show that faults survive being written out and read again.
    const FaultPlan round
        = FaultPlan::FromJson(FaultPlan::FromJson(Parse(R"({"readErrors": [5], "frozen": true})")).ToJson());
    EXPECT_TRUE(round.frozenSecurity);
    EXPECT_EQ(round.FailingRead(5, 1), 5u);
}

} // namespace
