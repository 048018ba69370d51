/*
 * Checks the built-in erasure catalogue and the handling of user-defined standards against
 * expected tables written out by hand. The helpers turn a standard's steps into a short text such
 * as "B55 BAA RB V", so one string comparison covers a whole pass sequence. Firmware tables and
 * random byte values, which that text hides, have tests of their own. Lookups by key, by display
 * name and by free string are checked separately. Only the last test registers custom standards,
 * because the numbered keys it expects depend on nothing having been registered before it.
 */
#include "Device/Standards/ErasureStandard.h"

#include "common/Options.h"
#include "datastructs/StorageDevice.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace Common;

namespace {

// One pass of the catalogue in short form: "R", "V", "V100", "BSI", "MBR", "NIST10",
// "IEEE100", "F", "RB", or "B" followed by the pattern's hex digits.
std::string Code(const ErasureStepPtr& step)
{
    // The token decides which step class the pointer is cast to. The casts are unchecked, so a new
    // token needs a case that names the class really used with it.
    switch (step->token) {
    case ErasureStepToken::Random:
        return "R";
    case ErasureStepToken::BsiRandom:
        return "BSI";
    case ErasureStepToken::ResetMbr:
        return "MBR";
    case ErasureStepToken::Firmware:
        return "F";
    case ErasureStepToken::Nist:
        return "NIST" + std::to_string(static_cast<const DynamicErasureStep&>(*step).percent);
    case ErasureStepToken::Ieee:
        return "IEEE" + std::to_string(static_cast<const DynamicErasureStep&>(*step).percent);
    case ErasureStepToken::Verify: {
        const auto& verify = static_cast<const VerifyStep&>(*step);
        // Only a boundary check with percent 0 prints as plain "V". With any other percentage the
        // number is printed and boundaryOnly no longer shows, so "V100" says nothing about that
        // flag.
        if (verify.boundaryOnly && verify.percent == 0)
            return "V";
        return std::string("V").append(std::to_string(verify.percent));
    }
    case ErasureStepToken::Value: {
        const auto& value = static_cast<const ErasureValueStep&>(*step);
        // The byte is picked at run time and can't stand in a fixed table, so only the kind of
        // pass is printed. RandomByte reads the actual value.
        if (value.isRandomByte)
            return "RB";
        // A non-fatal check, since gtest's ASSERT macros need a function returning void. A failure
        // is charged to whichever test called Code.
        EXPECT_FALSE(value.allowFirmware);
        std::string code = "B";
        // Two hex digits and the terminating null: the largest byte, 255, prints as "FF" and just
        // fits.
        char digits[3];
        for (const std::uint8_t byte : value.pattern) {
            std::snprintf(digits, sizeof digits, "%02X", byte);
            code += digits;
        }
        return code;
    }
    }
    // Reached only by a token without a case above. The "?" then makes the comparison with the
    // expected text fail visibly.
    return "?";
}

// Joins the step codes with single spaces and no leading one, as the expected tables are written.
// A standard without steps gives an empty string.
std::string Codes(const ErasureStandard& standard)
{
    std::string text;
    for (const ErasureStepPtr& step : standard.GetSteps())
        text.append(text.empty() ? "" : " ").append(Code(step));
    return text;
}

// The step must be a value step, since the cast is unchecked. An empty pattern makes at() throw,
// which gtest reports as a failure instead of reading past the end.
std::uint8_t RandomByte(const ErasureStepPtr& step)
{
    return static_cast<const ErasureValueStep&>(*step).pattern.at(0);
}

// Finds the first firmware step. The result refers to a step owned elsewhere, so callers keep the
// standard in a local variable for as long as they use it. If there is none, the exception fails
// the running test.
const FirmwareStep& Firmware(const ErasureStandard& standard)
{
    for (const ErasureStepPtr& step : standard.GetSteps()) {
        if (step->token == ErasureStepToken::Firmware)
            return static_cast<const FirmwareStep&>(*step);
    }
    throw std::logic_error("no firmware step");
}

// Uses the same path on every call, so a file must be loaded before the next one is written.
// Binary mode keeps "\r\n" as given. The temporary stream is closed at the end of its statement,
// so the content is on disk before the path is returned.
std::string WriteFile(const QTemporaryDir& dir, const std::string& content)
{
    const std::string path = dir.filePath("custom.txt").toStdString();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Parse errors are not checked here, so a typo in a test literal would surface only as an
// unexpected result in the caller.
rapidjson::Document Json(const char* text)
{
    rapidjson::Document document;
    document.Parse(text);
    return document;
}

} // namespace

TEST(ErasureStandardTest, CatalogueMatchesTheTable)
{
    struct Row {
        std::int32_t id;
        const char* key;
        const char* name;
        const char* steps;
    };
    // A standard added to the catalogue needs a row here, and one with an "F" step also needs a
    // row in FirmwareTablesOfTheCatalogue, because "F" shows nothing of the methods inside.
    const Row rows[] = {
        { 2, "aperiodic_random", "Aperiodic random overwrite", "R V" },
        { 3, "random_byte_3x", "Random Byte Overwrite (3x)", "RB RB RB V" },
        { 4, "dod", "DoD 5022.22-M", "B55 BAA RB V" },
        { 5, "dod_ece", "DoD 5022.22-M ECE", "B55 BAA RB R B55 BAA RB V" },
        { 6, "hmg_lower", "HMG Infosec Standard 5, Lower Standard", "B00 V" },
        { 7, "hmg_higher", "HMG Infosec Standard 5, Higher Standard", "BAA B55 RB V" },
        { 8, "cesg_higher", "CESG CPA - Higher Level", "BAA V B55 V RB V" },
        { 9, "rcmp_tssit", "RCMP TSSIT OPS-II", "B00 BFF B00 BFF B00 BFF RB V" },
        { 10, "us_army", "U.S. Army AR380-19", "RB BAA B55 V" },
        { 11, "afssi_5020", "Air Force System Security Instruction 5020", "B00 BFF B00 BAA V" },
        { 12, "navso", "Navy Staff Office Publication (NAVSO P-5239-26)", "BFFFFFFFF BFFFFFFE4 R V" },
        { 13, "ncsc", "National Computer Security Center (NCSC-TG-025)", "B35 BCA B97 R V" },
        { 14, "bsi_vs", "BSI-2011-VS", "BSI V100 F MBR" },
        { 15, "bsi_gs", "BSI-GS", "R F" },
        { 16, "bsi_gsk", "BSI-GSK", "R V" },
        { 17, "bsi_gse", "BSI-GSE", "R R F" },
        { 18, "crv_ssd", "Corvane SSD Erasure", "R R F V100" },
        { 19, "ieee_purge", "IEEE 2883-2022", "IEEE100" },
        { 20, "nist_purge", "NIST 800-88", "NIST10" },
        { 21, "bruce_schneier", "Bruce Schneier's Algorithm", "BFF B00 R R R R R V" },
        { 22, "peter_gutmann", "Peter Gutmann's Algorithm",
          "R R R R B555555 BAAAAAA B924924 B492492 B249249 B00 B11 B22 B33 B44 B55 B66 B77 B88 B99 BAA BBB BCC BDD "
          "BEE BFF B924924 B492492 B249249 B6DB6DB BB6DB6D BDB6DB6 R R R R V" },
        { 23, "firmware", "Firmware Based Erasure", "F" },
        { 24, "extended_firmware", "Extended Firmware Based Erasure", "R F" },
        { 25, "opnavinst", "OPNAVINST 5239.1A", "BFF B00 RB V" },
        { 26, "crypto_erase", "Sanitize Cryptographic Erasure", "F" },
        { 27, "tcg_crypto_erase", "TCG Cryptographic Erasure", "F" },
        { 28, "nsa", "NSA 130-1", "R R B00 V" },
    };
    const auto& catalogue = ErasureStandards();
    // Equal sizes, together with finding each distinct id in the loop, prove that the catalogue
    // holds these 27 standards and no others.
    ASSERT_EQ(catalogue.size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        ASSERT_TRUE(catalogue.count(row.id));
        const ErasureStandard standard(row.id);
        EXPECT_EQ(standard.GetId(), row.id);
        EXPECT_EQ(standard.GetKey(), QString::fromLatin1(row.key));
        EXPECT_EQ(standard.GetName(), QString::fromLatin1(row.name));
        EXPECT_EQ(Codes(standard), row.steps);
        EXPECT_EQ(ErasureStandard::IdFromKey(row.key), row.id);
        EXPECT_TRUE(standard.IsValid());
    }
    // Id 1 belongs to custom standards, which are kept apart from the catalogue; 29 is the first
    // id past its end.
    EXPECT_FALSE(catalogue.count(1));
    EXPECT_FALSE(catalogue.count(29));
}

TEST(ErasureStandardTest, FirmwareTablesOfTheCatalogue)
{
    using F = FirmwareEraseType;
    // The map keys are command sets as in StorageDevice::CommandSet. Standard 18 lists its NVMe
    // methods under 3, for example, while 99 is the entry for other devices.
    struct Row {
        std::int32_t id;
        std::int32_t post, pre;
        bool verify;
        std::map<std::int32_t, std::pair<std::vector<F>, bool>> table; // methods, has zero fallback
    };
    // Differs from the table below in its zero fallback for command set 1 and in entry 99, which
    // has no methods and relies on the fallback alone.
    const std::map<std::int32_t, std::pair<std::vector<F>, bool>> bsiGs = {
        { 1, { { F::SecureErase, F::Enhanced }, true } }, { 2, { { F::ScsiFormatUnit }, false } }, { 99, { {}, true } }
    };
    const std::map<std::int32_t, std::pair<std::vector<F>, bool>> firmware
        = { { 1, { { F::SecureErase, F::Enhanced }, false } },
            { 2, { { F::ScsiFormatUnit }, false } },
            { 4, { { F::SecureErase }, false } } };
    const Row rows[] = {
        { 14, 5, 5, true, { { 1, { { F::SecureErase, F::Enhanced }, true } }, { 99, { {}, true } } } },
        { 15, 0, 0, true, bsiGs },
        { 17, 0, 0, true, bsiGs },
        { 18,
          0,
          0,
          false,
          { { 1, { { F::SecureErase, F::Enhanced, F::TcgCrypto, F::SanitizeBlock, F::SanitizeCrypto }, false } },
            { 2, { { F::ScsiFormatUnit, F::TcgCrypto, F::SanitizeBlock, F::SanitizeCrypto }, false } },
            { 3,
              { { F::NvmeFormatUserData, F::NvmeFormatCrypto, F::TcgCrypto, F::SanitizeBlock, F::SanitizeCrypto },
                false } },
            { 4, { { F::SecureErase, F::SanitizeCrypto }, false } } } },
        { 23, 0, 0, true, firmware },
        { 24, 0, 0, true, firmware },
        { 26, 0, 0, true, { { 100, { { F::SanitizeCrypto }, false } } } },
        { 27, 0, 0, true, { { 100, { { F::TcgCrypto }, false } } } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const ErasureStandard standard(row.id);
        const FirmwareStep& step = Firmware(standard);
        EXPECT_EQ(step.postPercent, row.post);
        EXPECT_EQ(step.prePercent, row.pre);
        EXPECT_EQ(step.verify, row.verify);
        // With equal sizes, finding each expected key also rules out extra ones. It is fatal, like
        // the count check below, so that at() is not reached with a missing key.
        ASSERT_EQ(step.methods.size(), row.table.size());
        for (const auto& [key, expected] : row.table) {
            ASSERT_TRUE(step.methods.count(key)) << key;
            const FirmwareStepEntry& entry = step.methods.at(key);
            // Vector comparison includes the order, so swapping two methods fails the test even if
            // the set is unchanged.
            EXPECT_EQ(entry.methods, expected.first) << key;
            EXPECT_EQ(entry.fallback != nullptr, expected.second) << key;
            if (entry.fallback) {
                EXPECT_EQ(Code(entry.fallback), "B00");
            }
        }
    }
}

TEST(ErasureStandardTest, RandomBytesRespectTheirExclusionsAndStayFixed)
{
    // Standard 8 reads "BAA V B55 V RB V", which puts its random byte at index 4. In standard 9
    // six fixed passes come first, so it is at index 6.
    const auto steps8 = ErasureStandard(8).GetSteps();
    EXPECT_NE(RandomByte(steps8[4]), 0xAA);
    EXPECT_NE(RandomByte(steps8[4]), 0x55);
    EXPECT_NE(RandomByte(steps8[4]), 0x00);
    const auto steps9 = ErasureStandard(9).GetSteps();
    EXPECT_NE(RandomByte(steps9[6]), 0x00);
    EXPECT_NE(RandomByte(steps9[6]), 0xFF);

    // Two separately built objects of standard 3 must agree on their bytes: the values are not
    // drawn anew for each object.
    const auto first = ErasureStandard(3).GetSteps();
    const auto second = ErasureStandard(3).GetSteps();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RandomByte(first[i]), RandomByte(second[i]));
    EXPECT_EQ(ErasureStandard(3).Describe(), ErasureStandard(3).Describe());

    // One draw could meet the rules by luck. Three independent bytes collide only about 1.2% of
    // the time, so a missing distinctness check would nearly always slip through a single run, but
    // is caught about nine times in ten over 200.
    for (int run = 0; run < 200; ++run) {
        const auto steps = MakeRandomByteSteps();
        ASSERT_EQ(steps.size(), 4u);
        const std::uint8_t a = RandomByte(steps[0]), b = RandomByte(steps[1]), c = RandomByte(steps[2]);
        ASSERT_TRUE(a != b && b != c && a != c);
        ASSERT_TRUE(a && b && c);
        ASSERT_EQ(Code(steps[3]), "V");
    }
}

TEST(ErasureStandardTest, KeyLookups)
{
    // An id of 0 means no match. "my-nist-wipe" shows that NIST is found inside a longer key,
    // while "dod_ece" must give 5 and not stop at the shorter "dod". The custom prefix is
    // case-sensitive, so "Custom_7" fails, and "custom_7" gives 1 although no such standard is
    // registered.
    const std::pair<const char*, std::int32_t> cases[] = {
        { "NIST", 20 },   { "my-nist-wipe", 20 }, { "nist_purge", 20 }, { "IEEE", 19 },    { "DOD", 4 },
        { "dod_ece", 5 }, { "custom_7", 1 },      { "custom", 1 },      { "Custom_7", 0 }, { "", 0 },
        { "gutmann", 0 },
    };
    for (const auto& [key, id] : cases)
        EXPECT_EQ(ErasureStandard::IdFromKey(key), id) << key;
}

TEST(ErasureStandardTest, DisplayNameLookups)
{
    // Matching ignores case and tolerates extra words, as "nist 800-88 purge" shows. The longer
    // "DoD 5022.22-M ECE" must win over standard 4, whose name it contains. "Custom overwrite"
    // gives 0, so custom standards are not found this way.
    const std::pair<const char*, std::int32_t> cases[] = {
        { "BSI-2011-VS", 0 },
        { "BSI-VS-2011", 14 },
        { "Random Byte Overwrite (3x)", 3 },
        { "Custom overwrite", 0 },
        { "nist 800-88 purge", 20 },
        { "IEEE 2883-2022", 19 },
        { "bsi-gs", 15 },
        { "DoD 5022.22-M ECE", 5 },
        { "Navy Staff Office Publication (NAVSO P-5239-26)", 12 },
        { "Peter Gutmann's Algorithm", 22 },
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(ErasureStandard::IdFromDisplayName(QString::fromLatin1(name)), id) << name;
    for (const auto& [id, standard] : ErasureStandards()) {
        // Standard 14 is left out because its own name, "BSI-2011-VS", is expected to give 0 in
        // the table above.
        if (id != 14) {
            EXPECT_EQ(ErasureStandard::IdFromDisplayName(standard.GetName()), id) << id;
        }
    }
}

TEST(ErasureStandardTest, FromStringAndValidity)
{
    // FromString accepts keys as well as display names: "DOD" matches a key, the HMG text a name.
    EXPECT_EQ(ErasureStandard::FromString("DOD").GetId(), 4);
    EXPECT_EQ(ErasureStandard::FromString("NIST 800-88").GetId(), 20);
    EXPECT_EQ(ErasureStandard::FromString("HMG Infosec Standard 5, Lower Standard").GetId(), 6);
    EXPECT_EQ(ErasureStandard::FromString("nothing").GetId(), 0);
    EXPECT_FALSE(ErasureStandard::FromString("nothing").IsValid());
    EXPECT_TRUE(ErasureStandard(1).IsValid());
    EXPECT_FALSE(ErasureStandard(40).IsValid());
    // An unknown id is kept, not reset to 0, so a nonzero id does not prove that a standard is
    // valid.
    EXPECT_EQ(ErasureStandard(40).GetId(), 40);
    EXPECT_TRUE(ErasureStandard(40).GetName().isEmpty());
    EXPECT_FALSE(ErasureStandard().IsValid());
    EXPECT_EQ(ErasureStandard().GetId(), 0);
    EXPECT_EQ(ErasureStandard(4), ErasureStandard::FromString("dod"));
    EXPECT_NE(ErasureStandard(4), ErasureStandard(5));

    const ErasureStandard plain = ErasureStandard::MakePlainCustom();
    EXPECT_EQ(plain.GetId(), 1);
    EXPECT_EQ(plain.GetKey(), "custom");
    EXPECT_EQ(plain.GetName(), "Custom overwrite");
    EXPECT_TRUE(plain.GetSteps().empty());
}

TEST(ErasureStandardTest, DescribeAndTables)
{
    // Standard 23 has a single "F" step, yet two passes are described: the second comes from the
    // verify flag inside the firmware step.
    EXPECT_EQ(ErasureStandard(23).Describe(), "Pass 1: Firmware-based overwrite\nPass 2: Data verification");
    EXPECT_EQ(ErasureStandard(6).Describe(), "Pass 1: Overwrite with value '0x00'\nPass 2: Data verification");
    EXPECT_EQ(ErasureStandard(18).Describe(), "Proprietary process, contact Corvane support for more information");
    EXPECT_EQ(ErasureStandard().Describe(), "");

    // Standards 18, 19 and 20 give the numbers in their codes V100, IEEE100 and NIST10. Standard
    // 14 gives 5, like the percentages of its firmware step, despite its V100 pass. The others,
    // including the empty standard, give 1.
    const std::pair<std::int32_t, std::int32_t> minimum[]
        = { { 14, 5 }, { 18, 100 }, { 19, 100 }, { 20, 10 }, { 4, 1 }, { 0, 1 } };
    for (const auto& [id, percent] : minimum)
        EXPECT_EQ(ErasureStandard(id).GetMinimumVerifyPercent(), percent) << id;
    // Console numbers follow no fixed offset from the id. Since 0 is a real number, used by
    // standard 11, a missing one is reported as -1.
    const std::pair<std::int32_t, std::int32_t> console[]
        = { { 2, 1 }, { 11, 0 }, { 20, 20 }, { 28, 21 }, { 1, -1 }, { 29, -1 } };
    for (const auto& [id, number] : console)
        EXPECT_EQ(ErasureStandard(id).GetConsoleId(), number) << id;
}

TEST(ErasureStandardTest, SupportAndFirmwareUse)
{
    Common::DataStructs::StorageDevice nvme;
    nvme.CommandSet = 3;
    const Options options;
    // Standard 23 has no NVMe entry.
    EXPECT_FALSE(ErasureStandard(23).IsSupportedBy(nvme, options));
    // True although the device is not supported, so this answer alone does not tell whether the
    // standard can run; IsSupportedBy has to be asked too.
    EXPECT_TRUE(ErasureStandard(23).UsesFirmwareCommand(nvme));
    EXPECT_TRUE(ErasureStandard(4).IsSupportedBy(nvme, options));
    EXPECT_FALSE(ErasureStandard(4).UsesFirmwareCommand(nvme));
    // Even the empty standard counts as supported, so IsSupportedBy is no substitute for IsValid.
    EXPECT_TRUE(ErasureStandard().IsSupportedBy(nvme, options));
    // Standard 14's Other entry has a fallback and no methods.
    EXPECT_TRUE(ErasureStandard(14).IsSupportedBy(nvme, options));
    // The device's command set 3 has no entry of its own here, so entry 99 applies, and its
    // fallback is a plain overwrite with 0x00.
    EXPECT_FALSE(ErasureStandard(14).UsesFirmwareCommand(nvme));
}

// The registry lives for the whole process, so the custom-standard cases run in one
// test, in order.
TEST(ErasureStandardTest, CustomStandards)
{
    // Removed with its contents at the end of the test, also when an ASSERT returns early.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Nothing registered: a custom name stays a reference that resolves to nothing.
    EXPECT_EQ(ErasureStandard::FromString("custom").GetId(), 1);
    EXPECT_FALSE(ErasureStandard::FromString("custom").ResolveCustom().IsValid());
    EXPECT_FALSE(ErasureStandard::FromString("custom_1").ResolveCustom().IsValid());

    // A file without a valid pass creates nothing and leaves the counter alone.
    EXPECT_FALSE(ErasureStandard::LoadCustomFromFile(WriteFile(dir, "name Nothing\npause\noverwrite 55\n")).IsValid());
    EXPECT_FALSE(ErasureStandard::LoadCustomFromFile(dir.filePath("missing.txt").toStdString()).IsValid());
    // Nor does a valid one that others may write or that is another user's, nor a FIFO,
    // which is refused at once rather than waited on.
    {
        const std::string shared = WriteFile(dir, "name Planted\noverwrite 55\n");
        // Set explicitly because the umask may strip write bits from a newly created file.
        ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
        EXPECT_FALSE(ErasureStandard::LoadCustomFromFile(shared).IsValid());
        // Only root can give a file away, so other users skip this case. The mode goes back to
        // 0644 first, leaving the foreign owner as the only ground for refusal.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
            ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
            EXPECT_FALSE(ErasureStandard::LoadCustomFromFile(shared).IsValid());
        }
        // WriteFile reuses this path, and truncating an existing file keeps its mode and owner.
        // Without the unlink, the loads further down would be refused as well.
        ASSERT_EQ(::unlink(shared.c_str()), 0);
        const std::string fifo = dir.filePath("fifo.txt").toStdString();
        // Private mode and own user leave the file type as the only ground for refusal. Opening a
        // FIFO for reading normally blocks until a writer appears, so a regression here would show
        // as a hanging test.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        EXPECT_FALSE(ErasureStandard::LoadCustomFromFile(fifo).IsValid());
    }
    EXPECT_TRUE(CustomErasureStandards().empty());

    // The name loses its carriage return and doubled space. "quick" adds V1 and "verify" adds
    // V100, keywords ignore case, and "5" becomes the byte 05 with the words after it dropped.
    // Blank lines, "shortname" and "forensic" add no pass, and "pause" ends the list, so 66 never
    // appears.
    const ErasureStandard triple = ErasureStandard::LoadCustomFromFile(
        WriteFile(dir,
                  "name Triple  pass\r\noverwrite 55\n\n  overwrite and quick random\noverwrite and verify 0xAA\n"
                  "shortname x\nOVERWRITE RANDOM\noverwrite 5 trailing words\nforensic\npause\noverwrite 66\n"));
    EXPECT_EQ(triple.GetKey(), "custom_1");
    EXPECT_EQ(triple.GetId(), 1);
    EXPECT_EQ(triple.GetName(), "Triple pass");
    EXPECT_EQ(Codes(triple), "B55 R V1 BAA V100 R B05");

    // A marker value shows whether the parser wrote to the error text at all, which an empty
    // string could not.
    QString error = "untouched";
    // Leading zeros count: "00000055" is a four-byte pattern, not the single byte 55. Pattern
    // types ignore case, and the extra "type" member changes nothing.
    const auto passes = Json(R"([{"patternType":"Static","pattern":"00000055","type":"x"},
                                  {"patternType":"APERIODIC_RANDOM"}])");
    const ErasureStandard fromJson = ErasureStandard::ParseCustomPasses("Json passes", passes, error);
    EXPECT_EQ(fromJson.GetKey(), "custom_2");
    EXPECT_EQ(Codes(fromJson), "B00000055 R");
    EXPECT_EQ(error, "untouched");

    struct Failure {
        const char* json;
        const char* error;
    };
    // "0x1FFFFFFFF" has nine digits and exceeds four bytes. An empty array and a non-array fail
    // without touching the error text, so callers must test IsValid and not the message.
    const Failure failures[] = {
        { R"([{"patternType":"static","pattern":"0x1FFFFFFFF"}])", "Encountered invalid byte pattern '0x1FFFFFFFF'" },
        { R"([{"patternType":"static","pattern":""}])", "Encountered invalid byte pattern ''" },
        { R"([{"patternType":"static","pattern":"zz"}])", "Encountered invalid byte pattern 'zz'" },
        { R"([{"patternType":"random"}])", "Encountered an invalid erasure pass!" },
        { R"([])", "untouched" },
        { R"({"patternType":"static"})", "untouched" },
    };
    for (const Failure& failure : failures) {
        error = "untouched";
        EXPECT_FALSE(ErasureStandard::ParseCustomPasses("Bad", Json(failure.json), error).IsValid()) << failure.json;
        EXPECT_EQ(error, failure.error) << failure.json;
    }
    const ErasureStandard unnamed = ErasureStandard::LoadCustomFromFile(WriteFile(dir, "overwrite 0\n"));
    // The number follows directly on custom_2, so the failed parses above used none up.
    EXPECT_EQ(unnamed.GetKey(), "custom_3");
    EXPECT_EQ(unnamed.GetName(), "Custom overwrite");

    EXPECT_EQ(CustomErasureStandards().size(), 3u);
    EXPECT_EQ(ErasureStandard::FindCustomByName("Json passes").GetKey(), "custom_2");
    // Unlike display names of the catalogue, custom names are matched with their exact case.
    EXPECT_EQ(ErasureStandard::FindCustomByName("json passes").GetId(), 0);

    // A custom name resolves to the registered standard with its passes, never to a
    // standard without any.
    EXPECT_EQ(Codes(ErasureStandard::FromString("custom_2")), "B00000055 R");
    // A custom name without a number stands for the first registered standard, in either spelling,
    // and so does the plain custom object.
    EXPECT_EQ(ErasureStandard::FromString("Custom").ResolveCustom().GetKey(), "custom_1");
    EXPECT_EQ(ErasureStandard::MakePlainCustom().ResolveCustom().GetKey(), "custom_1");
    EXPECT_FALSE(ErasureStandard::FromString("custom_9").ResolveCustom().IsValid());
    // The unresolved reference keeps the key it was given, even though resolving it yields nothing
    // valid.
    EXPECT_EQ(ErasureStandard::FromString("custom_9").GetKey(), "custom_9");

    // Choice lists.
    const auto all = ErasureStandard::FromKeys({});
    // 27 catalogue standards in order of id, then the 3 custom ones, so index 26 is the last
    // built-in and index 27 the first custom.
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(all[0].GetId(), 2);
    EXPECT_EQ(all[26].GetId(), 28);
    EXPECT_EQ(all[27].GetKey(), "custom_1");
    EXPECT_EQ(ErasureStandard::FromKeys({ "nope" }).size(), 30u);
    // One unknown key discards the whole selection and brings back the full list, even though
    // "dod" is valid.
    EXPECT_EQ(ErasureStandard::FromKeys({ "dod", "bogus" }).size(), 30u);
    const auto chosen = ErasureStandard::FromKeys({ "DOD", "custom_1", "dod" });
    // "custom_1" brings in the three registered custom standards at its place, and the repeated
    // "dod" is kept, which makes 1 + 3 + 1 entries in the order of the keys.
    ASSERT_EQ(chosen.size(), 5u);
    EXPECT_EQ(chosen[0].GetId(), 4);
    EXPECT_EQ(chosen[1].GetKey(), "custom_1");
    EXPECT_EQ(chosen[3].GetKey(), "custom_3");
    EXPECT_EQ(chosen[4].GetId(), 4);
}
