/*
 * Checks the WQL side without COM, from parsing a query's text to filtering and projecting rows
 * built in memory. Parse yields a query that is tested before use, since refused text gives none.
 * Matches then applies the WHERE clause to a WmiRow, and Project cuts a row down to the selected
 * properties. WqlLike, the pattern matching behind LIKE, is also tested by itself. Most tests are
 * tables, so a new case is usually one more row.
 */
#include "winapi/wmi/WqlQuery.h"

#include <gtest/gtest.h>

using winapi::wmi::WmiRow;
using winapi::wmi::WmiValue;
using winapi::wmi::WqlLike;
using winapi::wmi::WqlQuery;

// Guards the dialect these queries rely on: string literals in single or double quotes, AND NOT
// without parentheses, the bare word True and the * selection. Only acceptance and the class name
// are checked here, not what the conditions mean.
TEST(WqlQueryTest, ParsesEveryQueryTheInventoryAndTpmReadersSend)
{
    const std::pair<const char*, const char*> queries[] = {
        { "SELECT Model, Manufacturer, SystemSKUNumber FROM Win32_ComputerSystem", "Win32_ComputerSystem" },
        { "SELECT UUID FROM Win32_ComputerSystemProduct", "Win32_ComputerSystemProduct" },
        { "SELECT SerialNumber FROM Win32_BIOS", "Win32_BIOS" },
        { "SELECT SMBIOSAssetTag, SerialNumber, ChassisTypes FROM Win32_SystemEnclosure", "Win32_SystemEnclosure" },
        { "SELECT PortType FROM Win32_PortConnector", "Win32_PortConnector" },
        { "SELECT ConnectorType FROM Win32_SystemSlot", "Win32_SystemSlot" },
        { "SELECT Manufacturer, ReleaseDate, SMBIOSBIOSVersion, EmbeddedControllerMajorVersion, "
          "EmbeddedControllerMinorVersion, BiosCharacteristics FROM Win32_BIOS",
          "Win32_BIOS" },
        { "SELECT AssetTag, OtherFamilyDescription, CurrentVoltage, Manufacturer, Name, NumberOfCores, ThreadCount, "
          "L2CacheSize, L3CacheSize, ProcessorId, CurrentClockSpeed, MaxClockSpeed, SerialNumber, ExtClock FROM "
          "Win32_Processor",
          "Win32_Processor" },
        { "SELECT MaxCacheSize FROM Win32_CacheMemory WHERE Purpose = \"L1 Cache\"", "Win32_CacheMemory" },
        { "SELECT Name, AdapterCompatibility, PNPDeviceID, AdapterRAM, VideoMemoryType FROM Win32_VideoController",
          "Win32_VideoController" },
        { "SELECT Manufacturer, Speed, Capacity, PartNumber, SerialNumber, FormFactor, SMBIOSMemoryType, TypeDetail "
          "FROM Win32_PhysicalMemory",
          "Win32_PhysicalMemory" },
        { "SELECT MemoryDevices FROM Win32_PhysicalMemoryArray", "Win32_PhysicalMemoryArray" },
        { "SELECT Manufacturer, Product, SerialNumber, Version, Tag FROM Win32_BaseBoard", "Win32_BaseBoard" },
        { "SELECT FreePhysicalMemory FROM Win32_OperatingSystem", "Win32_OperatingSystem" },
        { "SELECT TotalPhysicalMemory FROM Win32_ComputerSystem", "Win32_ComputerSystem" },
        { "SELECT Manufacturer, ProductName, Speed, AdapterType, MACAddress, PNPDeviceID, Description FROM "
          "Win32_NetworkAdapter WHERE PhysicalAdapter = True AND NOT ProductName LIKE '%Virtual%'",
          "Win32_NetworkAdapter" },
        { "SELECT Manufacturer, Name, Description FROM Win32_CDROMDrive", "Win32_CDROMDrive" },
        { "SELECT Manufacturer, Name, PNPDeviceID FROM Win32_SoundDevice", "Win32_SoundDevice" },
        { "SELECT Manufacturer, Name, Description, PNPDeviceID FROM Win32_IDEController", "Win32_IDEController" },
        { "SELECT Manufacturer, Name, Description, PNPDeviceID, DriverName FROM Win32_SCSIController WHERE NOT "
          "PNPDeviceID LIKE \"%SPACEPORT%\"",
          "Win32_SCSIController" },
        { "SELECT BatteryStatus, Name, DesignCapacity, DesignVoltage, EstimatedChargeRemaining, FullChargeCapacity, "
          "Chemistry FROM Win32_Battery",
          "Win32_Battery" },
        { "SELECT * FROM Win32_Tpm WHERE SpecVersion LIKE '2.0%'", "Win32_Tpm" },
    };
    for (const auto& [text, className] : queries) {
        const auto query = WqlQuery::Parse(text);
        // Stops the test before the dereference below, and prints the query that was refused.
        ASSERT_TRUE(query) << text;
        EXPECT_EQ(query->ClassName(), className) << text;
    }
}

// Parsing has to consume the whole text: a trailing word or "; DROP" after a valid query refuses
// it all. Within a condition, LIKE takes only a string pattern, and the right side of a comparison
// must be a literal, so Name = Other fails.
TEST(WqlQueryTest, RefusesWhatIsNoSelectQuery)
{
    for (const char* text : {
             "",
             "SELECT",
             "SELECT FROM Win32_BIOS",
             "SELECT Name FROM",
             "SELECT Name Win32_BIOS",
             "SELECT Name, FROM Win32_BIOS",
             "SELECT Name FROM Win32_BIOS WHERE",
             "SELECT Name FROM Win32_BIOS WHERE Name = 'open",
             "SELECT Name FROM Win32_BIOS WHERE NOT",
             "SELECT Name FROM Win32_BIOS WHERE (Name = 'a'",
             "SELECT Name FROM Win32_BIOS WHERE Name LIKE 5",
             "SELECT Name FROM Win32_BIOS trailing",
             "DELETE FROM Win32_BIOS",
             "SELECT Name FROM Win32_BIOS; DROP",
             "SELECT Name FROM Win32_BIOS WHERE Name = Other",
         })
        EXPECT_FALSE(WqlQuery::Parse(text)) << text;
}

// The pattern must cover the whole text, not just part of it: "a_" matches "ab" but not "abc".
TEST(WqlQueryTest, LikeMatchesRunsSingleCharactersAndSetsIgnoringCase)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    };
    // A % also stands for no characters, so it matches the empty text, whereas _ needs exactly
    // one. The dot in "2.0%" is an ordinary character, so "2" and "1.2, 2, 3" do not match. Sets
    // take ranges, and a leading ^ inverts them: "dx" fails [a-c]x and passes [^a-c]x.
    const Case cases[] = {
        { "Hyper-V Virtual Ethernet Adapter", "%Virtual%", true },
        { "VIRTUAL", "%virtual%", true },
        { "Intel(R) Ethernet", "%Virtual%", false },
        { "2.0, 0, 1.38", "2.0%", true },
        { "1.2, 2, 3", "2.0%", false },
        { "2", "2.0%", false },
        { "ab", "a_", true },
        { "abc", "a_", false },
        { "", "%", true },
        { "", "_", false },
        { "SCSI\\SPACEPORT\\1", "%SPACEPORT%", true },
        { "bx", "[a-c]x", true },
        { "dx", "[a-c]x", false },
        { "dx", "[^a-c]x", true },
        { "a%b", "a%b", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WqlLike(c.text, c.pattern), c.matches) << c.text << " LIKE " << c.pattern;
}

// Each clause runs against all four rows, so a condition that matches too much shows up as well as
// one that matches too little.
TEST(WqlQueryTest, WhereClausesCombineComparisonsOverTypedValues)
{
    // Speed is text and Index a number, so that comparisons across types can be tried in both
    // directions. The other rows leave both out, which tests conditions on missing properties.
    WmiRow physical { { "PhysicalAdapter", WmiValue::Bool(true) },
                      { "ProductName", WmiValue::Text("Intel(R) Ethernet I219") },
                      { "Speed", WmiValue::Text("1000000000") },
                      { "Index", WmiValue::Int32(3) } };
    WmiRow virtualAdapter { { "PhysicalAdapter", WmiValue::Bool(true) },
                            { "ProductName", WmiValue::Text("Hyper-V Virtual Ethernet Adapter") } };
    WmiRow logical { { "PhysicalAdapter", WmiValue::Bool(false) }, { "ProductName", WmiValue::Text("WAN Miniport") } };
    // A null ProductName, present in the row but without a value, separates IS NULL from an
    // ordinary comparison.
    WmiRow nameless { { "PhysicalAdapter", WmiValue::Bool(true) }, { "ProductName", WmiValue::Null() } };

    struct Case {
        const char* where;
        bool physical, virtualAdapter, logical, nameless;
    };
    // Conditions are plain true or false, with no third state for null: LIKE on the nameless row
    // is false, so NOT makes it true and the first clause matches. Text equality ignores case, as
    // 'wan miniport' finds "WAN Miniport". Speed = 1000000000 matches text holding that number,
    // and Index = '3' matches the number 3. Comparisons with a missing property are false.
    const Case cases[] = {
        { "PhysicalAdapter = True AND NOT ProductName LIKE '%Virtual%'", true, false, false, true },
        { "physicaladapter = false", false, false, true, false },
        { "PhysicalAdapter <> TRUE", false, false, true, false },
        { "ProductName = 'wan miniport' OR Index = 3", true, false, true, false },
        { "NOT (ProductName LIKE '%Ethernet%' OR ProductName IS NULL)", false, false, true, false },
        { "ProductName IS NOT NULL", true, true, true, false },
        { "Index >= 3 AND Index < 4", true, false, false, false },
        { "Speed = 1000000000", true, false, false, false },
        { "Index = '3'", true, false, false, false },
    };
    for (const Case& c : cases) {
        // The class name only completes the query; rows go straight to Matches, which sees their
        // properties and not their class.
        const auto query = WqlQuery::Parse(std::string("SELECT * FROM Win32_NetworkAdapter WHERE ") + c.where);
        ASSERT_TRUE(query) << c.where;
        EXPECT_EQ(query->Matches(physical), c.physical) << c.where;
        EXPECT_EQ(query->Matches(virtualAdapter), c.virtualAdapter) << c.where;
        EXPECT_EQ(query->Matches(logical), c.logical) << c.where;
        EXPECT_EQ(query->Matches(nameless), c.nameless) << c.where;
    }
}

// Readers can count on a selected property being present in the result, with null standing for one
// the row lacks.
TEST(WqlQueryTest, ProjectionKeepsTheSelectedPropertiesAndNullsTheMissingOnes)
{
    const auto query = WqlQuery::Parse("SELECT Name, Missing FROM Win32_BIOS");
    ASSERT_TRUE(query);
    // The row spells the property "name" while the query selects "Name", so the look-up must
    // ignore case. Other is not selected and is dropped.
    const WmiRow projected = query->Project({ { "name", WmiValue::Text("x") }, { "Other", WmiValue::Int32(1) } });
    // Results follow the order of the select list: index 0 is Name and index 1 is Missing. The
    // size is asserted first because both are then indexed.
    ASSERT_EQ(projected.size(), 2u);
    EXPECT_EQ(projected[0].second.TextValue(), "x");
    EXPECT_TRUE(projected[1].second.IsNull());
}
