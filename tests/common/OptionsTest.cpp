#include "common/Options.h"

#include "datastructs/Operation.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <rapidjson/document.h>

#include <atomic>
#include <thread>

using Common::ErasureStandard;

TEST(OptionsTest, AbsentNamesReadAsTheKindsDefault)
{
    const Options options;
    EXPECT_FALSE(options.IsSet("language-id"));
    EXPECT_EQ(options.GetInt("language-id"), 0);
    EXPECT_EQ(options.GetString("samba-server"), "");
    EXPECT_EQ(options.GetChar("erasure-level"), '\0');
    EXPECT_FALSE(options.GetBool("console"));
    EXPECT_EQ(options.GetErasureStandard("erasure-standard").GetId(), 0);
    EXPECT_TRUE(options.GetErasureStandard("erasure-standard").GetKey().isEmpty());
}

TEST(OptionsTest, TypedSettersAndGetters)
{
    Options options;
    EXPECT_TRUE(options.SetInt("language-id", 3));
    EXPECT_TRUE(options.SetString("samba-server", ""));
    EXPECT_TRUE(options.SetBool("use-trim", true));
    EXPECT_TRUE(options.SetUInt64("fingerprint-sector", 1ull << 40));
    EXPECT_TRUE(options.SetErasureStandard("erasure-standard", ErasureStandard(4)));
    EXPECT_TRUE(options.SetCharIfAbsent("erasure-level", 'N'));

    EXPECT_EQ(options.GetInt("language-id"), 3);
    EXPECT_TRUE(options.IsSet("samba-server"));
    EXPECT_EQ(options.GetString("samba-server"), "");
    EXPECT_TRUE(options.GetBool("use-trim"));
    EXPECT_EQ(options.GetErasureStandard("erasure-standard").GetKey(), "dod");
    EXPECT_EQ(options.GetChar("erasure-level"), 'N');

    const Options::Value stored = options.GetStore().at("language-id");
    EXPECT_FALSE(stored.defaulted());

    EXPECT_FALSE(options.SetCharIfAbsent("erasure-level", 'H'));
    EXPECT_EQ(options.GetChar("erasure-level"), 'N');
    EXPECT_TRUE(options.SetInt("language-id", 4));
    EXPECT_EQ(options.GetInt("language-id"), 4);
}

TEST(OptionsTest, SettersRefuseAValueOfAnotherKind)
{
    Options options;
    // Declared kinds.
    EXPECT_FALSE(options.SetString("language-id", "3"));
    EXPECT_FALSE(options.SetInt("use-trim", 1));
    EXPECT_FALSE(options.SetBool("samba-password", true));
    EXPECT_FALSE(options.SetIntIfAbsent("erasure-standard", 20));
    EXPECT_FALSE(options.SetUInt64("language-id", 3));
    EXPECT_FALSE(options.IsSet("language-id"));
    EXPECT_FALSE(options.IsSet("use-trim"));

    // An undeclared name keeps the type it was first given.
    EXPECT_TRUE(options.SetString("scratch-option", "text"));
    EXPECT_FALSE(options.SetInt("scratch-option", 5));
    EXPECT_FALSE(options.SetIntIfAbsent("scratch-option", 5));
    EXPECT_EQ(options.GetString("scratch-option"), "text");

    // A reader that names the wrong kind still learns it at once.
    EXPECT_THROW(options.GetInt("scratch-option"), boost::bad_any_cast);
}

TEST(OptionsTest, RemoveAndCopies)
{
    Options global;
    global.SetString("report-directory", "C:\\Reports");
    global.SetBool("use-trim", true);

    Options copy(global);
    copy.SetString("report-directory", "D:\\Other");
    copy.Remove("use-trim");
    EXPECT_EQ(global.GetString("report-directory"), "C:\\Reports");
    EXPECT_TRUE(global.IsSet("use-trim"));
    EXPECT_EQ(copy.GetVocabulary(), global.GetVocabulary());

    Options assigned;
    assigned = global;
    EXPECT_EQ(assigned.GetString("report-directory"), "C:\\Reports");

    global.Remove("never-set");
    global.Remove("use-trim");
    EXPECT_FALSE(global.IsSet("use-trim"));
}

TEST(OptionsTest, LegacyLetters)
{
    const std::pair<char, std::int32_t> letters[] = {
        { '2', 4 },  { '3', 5 },  { '4', 6 },  { '5', 7 },  { '6', 9 },  { '7', 10 },
        { '8', 11 }, { 'A', 12 }, { 'B', 13 }, { 'H', 14 }, { 'I', 18 }, { 'J', 19 },
        { 'N', 20 }, { 'Z', 1 },  { 'a', 0 },  { '\0', 0 }, { 'Q', 0 },
    };
    for (const auto& [letter, id] : letters) {
        const ErasureStandard standard = Options::ErasureStandardFromLegacyCode(letter);
        EXPECT_EQ(standard.GetId(), id) << letter;
        if (id > 1) {
            EXPECT_EQ(standard, ErasureStandard(id));
        }
    }
    EXPECT_EQ(Options::ErasureStandardFromLegacyCode('Z').GetKey(), "custom");
}

TEST(OptionsTest, LegacyMigration)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, char>> letters;
        std::int32_t presetStandard;   // 0: none
        std::int32_t expectedStandard; // 0: erasure-standard stays unset
    };
    const Case cases[] = {
        { "N alone", { { "erasure-level", 'N' } }, 0, 20 },
        { "legacy beats deprecated", { { "wipe-level", '2' }, { "erasure-level", 'H' } }, 0, 14 },
        { "deprecated alone", { { "wipe-level", '2' } }, 0, 4 },
        { "unknown letter", { { "erasure-level", 'Q' } }, 0, 0 },
        { "custom letter", { { "erasure-level", 'Z' } }, 0, 1 },
        { "standard given wins", { { "erasure-level", 'N' } }, 4, 4 },
        { "nothing", {}, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        for (const auto& [name, letter] : c.letters)
            options.SetCharIfAbsent(name, letter);
        if (c.presetStandard)
            options.SetErasureStandard("erasure-standard", ErasureStandard(c.presetStandard));
        options.MigrateLegacyErasureLevel("wipe-level", "erasure-level", "erasure-standard");
        EXPECT_FALSE(options.IsSet("wipe-level"));
        EXPECT_FALSE(options.IsSet("erasure-level"));
        const auto store = options.GetStore();
        if (c.expectedStandard == 0) {
            EXPECT_FALSE(store.count("erasure-standard"));
        } else {
            ASSERT_TRUE(store.count("erasure-standard"));
            EXPECT_EQ(boost::any_cast<ErasureStandard>(store.at("erasure-standard").value()).GetId(),
                      c.expectedStandard);
        }
    }
}

TEST(OptionsTest, CustomStandardNeverReadWithoutItsPasses)
{
    Options options;
    options.SetErasureStandard("erasure-standard", ErasureStandard::FromString("custom"));
    // No custom standard is loaded in this process: the reader gets an invalid standard,
    // never the stepless one.
    EXPECT_FALSE(options.GetErasureStandard("erasure-standard").IsValid());
    // The option itself keeps its key for the options file.
    EXPECT_EQ(Options::ToStrings(options.GetStore(), false), std::vector<std::string> { "erasure-standard=custom" });
}

TEST(OptionsTest, Predicates)
{
    struct Setting {
        std::string name;
        std::variant<std::string, bool, int> value;
    };
    struct Case {
        const char* name;
        std::vector<Setting> settings;
        bool (Options::*query)() const;
        bool expected;
    };
    using O = Options;
    const Case cases[] = {
        { "console all three",
          { { "corvane-url", "u" }, { "corvane-username", "n" }, { "corvane-password", "" } },
          &O::IsManagementConsoleConfigured,
          true },
        { "console without password",
          { { "corvane-url", "u" }, { "corvane-username", "n" } },
          &O::IsManagementConsoleConfigured,
          false },
        { "zkp default",
          { { "operating-mode", "zkp" }, { "zkp-workflow-use-default", false } },
          &O::IsZkpRoutingConfigured,
          true },
        { "zkp manual",
          { { "operating-mode", "manual" }, { "zkp-workflow", "w" } },
          &O::IsZkpRoutingConfigured,
          false },
        { "zkp capital", { { "operating-mode", "ZKP" }, { "zkp-workflow", "w" } }, &O::IsZkpRoutingConfigured, false },
        { "zkp no workflow", { { "operating-mode", "zkp" } }, &O::IsZkpRoutingConfigured, false },
        { "proxy",
          { { "network-proxy-address", "p" }, { "network-proxy-port", 8080 } },
          &O::IsNetworkProxyConfigured,
          true },
        { "proxy no port", { { "network-proxy-address", "p" } }, &O::IsNetworkProxyConfigured, false },
        { "pjx json", { { "report-file-types", "pjx" } }, &O::WantsJsonReport, true },
        { "pjx xml", { { "report-file-types", "pjx" } }, &O::WantsXmlReport, true },
        { "pjx visual", { { "report-file-types", "pjx" } }, &O::WantsVisualReport, true },
        { "pjx o", { { "report-file-types", "pjx" } }, &O::WantsReportTypeO, false },
        { "o visual", { { "report-file-types", "o" } }, &O::WantsVisualReport, true },
        { "o o", { { "report-file-types", "o" } }, &O::WantsReportTypeO, true },
        { "P visual", { { "report-file-types", "P" } }, &O::WantsVisualReport, false },
        { "P json", { { "report-file-types", "P" } }, &O::WantsJsonReport, false },
        { "po o", { { "report-file-types", "po" } }, &O::WantsReportTypeO, true },
        { "share directory",
          { { "samba-server", "" }, { "samba-directory", "\\\\s\\d" } },
          &O::IsNetworkShareConfigured,
          true },
        { "share empty", { { "samba-server", "" }, { "samba-user", "" } }, &O::IsNetworkShareConfigured, false },
        { "bootable qrcode",
          { { "bootable-report", false }, { "bootable-report-qrcode", "" } },
          &O::IsBootableReportEnabled,
          true },
        { "bootable off", { { "bootable-report", false } }, &O::IsBootableReportEnabled, false },
        { "output none", {}, &O::IsAnyReportOutputConfigured, false },
        { "output fingerprint", { { "fingerprint-device", true } }, &O::IsAnyReportOutputConfigured, true },
        { "output directory", { { "report-directory", "" } }, &O::IsAnyReportOutputConfigured, true },
        { "output json letter", { { "report-file-types", "j" } }, &O::IsAnyReportOutputConfigured, true },
        { "output removable false", { { "report-to-removable", false } }, &O::IsAnyReportOutputConfigured, false },
        { "removable", { { "report-to-removable", true } }, &O::ReportToRemovable, true },
        { "smart absent before", {}, &O::GatherSmartBeforeErasure, true },
        { "smart absent after", {}, &O::GatherSmartAfterErasure, true },
        { "smart PRE before", { { "smart-gather", "PRE" } }, &O::GatherSmartBeforeErasure, true },
        { "smart PRE after", { { "smart-gather", "PRE" } }, &O::GatherSmartAfterErasure, false },
        { "smart post before", { { "smart-gather", "post" } }, &O::GatherSmartBeforeErasure, false },
        { "smart post after", { { "smart-gather", "post" } }, &O::GatherSmartAfterErasure, true },
        { "smart none before", { { "smart-gather", "none" } }, &O::GatherSmartBeforeErasure, false },
        { "smart none after", { { "smart-gather", "None" } }, &O::GatherSmartAfterErasure, false },
        { "smart all after", { { "smart-gather", "all" } }, &O::GatherSmartAfterErasure, true },
        { "firmware none", { { "use-trim", true } }, &O::IsAnyFirmwareEraseAllowed, false },
        { "firmware last", { { "use-scsi-format-unit", true } }, &O::IsAnyFirmwareEraseAllowed, true },
        { "firmware false", { { "use-secure-erase", false } }, &O::IsAnyFirmwareEraseAllowed, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        for (const Setting& s : c.settings) {
            if (const auto* text = std::get_if<std::string>(&s.value))
                ASSERT_TRUE(options.SetString(s.name, *text));
            else if (const auto* flag = std::get_if<bool>(&s.value))
                ASSERT_TRUE(options.SetBool(s.name, *flag));
            else
                ASSERT_TRUE(options.SetInt(s.name, std::get<int>(s.value)));
        }
        EXPECT_EQ((options.*c.query)(), c.expected);
    }
    Options media;
    EXPECT_FALSE(media.HasMediaSpecificErasureStandards());
    EXPECT_FALSE(media.SetString("erasure-standard-nvme", "dod"));
    EXPECT_FALSE(media.HasMediaSpecificErasureStandards());
    media.SetErasureStandard("erasure-standard-sshd", ErasureStandard(4));
    EXPECT_TRUE(media.HasMediaSpecificErasureStandards());
}

TEST(OptionsTest, FormatOptionText)
{
    struct Case {
        const char* value;
        bool dashes;
        const char* text;
    };
    const Case cases[] = {
        { "a\"b", false, "name=a\"b" },  { "a\"b", true, "--name=a\\\"b" },         { "", false, "name=\"\"" },
        { "", true, "--name=\\\"\\\"" }, { "two words", true, "--name=two words" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Options::FormatOptionText("name", c.value, c.dashes), c.text);
}

TEST(OptionsTest, ToStringsByStoredType)
{
    Options::Store store;
    const auto put = [&](const std::string& name, boost::any value, bool defaulted = false) {
        store[name] = Options::Value(std::move(value), defaulted);
    };
    put("a-text", std::string("x y"));
    put("b-empty-text", std::string());
    put("c-list", std::vector<std::string> { "one", "" });
    put("d-int", -5);
    put("e-count", std::uint64_t { 18446744073709551615ull });
    put("f-char", 'H');
    put("g-flag-off", false);
    put("h-flag-on", true);
    put("i-double", 1.5);
    put("j-security", Common::DataStructs::SambaSecurity::NtlmV2i);
    put("k-exit", Common::DataStructs::ExitOption::ExitOnly);
    put("l-selftest", Common::DataStructs::SelfTestType::Short);
    put("m-standard", ErasureStandard(5));
    put("n-invalid-standard", ErasureStandard(40));
    put("o-defaulted", std::string("d"), true);
    put("p-unknown", 2.5f);
    store["q-empty"] = Options::Value();

    const std::vector<std::string> expected = {
        "a-text=x y", "c-list=one",   "c-list=\"\"",        "d-int=-5",     "e-count=18446744073709551615",
        "f-char=H",   "g-flag-off=0", "h-flag-on=1",        "i-double=1.5", "j-security=2",
        "k-exit=3",   "l-selftest=2", "m-standard=dod_ece",
    };
    EXPECT_EQ(Options::ToStrings(store, false), expected);
    const auto dashed = Options::ToStrings(store, true);
    EXPECT_EQ(dashed[2], "--c-list=\\\"\\\"");
    EXPECT_EQ(dashed[3], "--d-int=-5");
}

TEST(OptionsTest, OperationOptionsText)
{
    Options options;
    options.SetBool("use-trim", true);
    options.SetBool("stop-on-dirty", false);
    options.SetString("post-overwrite-pass", "");
    options.SetBool("enable-smart-test-captive-mode", true);
    options.SetString("tov-image-name", "a.wim");
    options.SetString("report-directory", "C:\\r");
    Options::Value defaulted(boost::any(std::string("share")), true);
    options.StoreValue("tov-images-path", defaulted);

    EXPECT_EQ(options.OperationOptionsText(1), "--stop-on-dirty=0;--use-trim=1");
    EXPECT_EQ(options.OperationOptionsText(2), "--stop-on-dirty=0");
    EXPECT_EQ(options.OperationOptionsText(5), "--enable-smart-test-captive-mode=1");
    EXPECT_EQ(options.OperationOptionsText(6), "--tov-image-name=a.wim");
    EXPECT_EQ(options.OperationOptionsText(7), "--tov-image-name=a.wim");
    EXPECT_EQ(options.OperationOptionsText(4), "");
    for (const unsigned type : { 0u, 3u, 8u, 100u })
        EXPECT_EQ(options.OperationOptionsText(type), "N/A") << type;
}

TEST(OptionsTest, OperationRecordsCarryTheirOptionsText)
{
    Options options;
    options.SetBool("use-trim", true);
    options.SetBool("enable-smart-test-captive-mode", false);
    const auto wipe = Common::DataStructs::Operation::Create(1, options);
    EXPECT_EQ(wipe->Type, 1);
    EXPECT_EQ(wipe->Options, "--use-trim=1");
    EXPECT_EQ(wipe->Result, 1);
    EXPECT_EQ(Common::DataStructs::Operation::Create(5, options)->Options, "--enable-smart-test-captive-mode=0");
    EXPECT_EQ(Common::DataStructs::Operation::Create(3, options)->Options, "N/A");
}

TEST(OptionsTest, DumpIsOneObjectWithSecretsRedacted)
{
    Options options;
    options.SetString("samba-password", "hunter2");
    options.SetString("corvane-password", "");
    options.SetInt("language-id", 1);
    options.SetBool("use-trim", true);
    options.SetErasureStandard("erasure-standard", ErasureStandard(20));
    options.SetErasureStandard("erasure-standard-ssd", ErasureStandard(40));
    options.SetCharIfAbsent("verify-type", 'a');
    options.SetUInt64("fingerprint-sector", 7);
    options.StoreValue("perform-smart-test",
                       Options::Value(boost::any(Common::DataStructs::SelfTestType::Short), false));
    options.StoreValue("ws-progress",
                       Options::Value(boost::any(std::vector<std::string> { "ws://a", "ws://b" }), false));
    options.StoreValue("ui-scaling-factor", Options::Value(boost::any(1.25), false));

    const std::string dump = options.Dump();
    EXPECT_EQ(dump.find("hunter2"), std::string::npos);
    rapidjson::Document document;
    ASSERT_FALSE(document.Parse(dump.c_str()).HasParseError()) << dump;
    ASSERT_TRUE(document.IsObject());
    EXPECT_STREQ(document["samba-password"].GetString(), "<REDACTED>");
    EXPECT_STREQ(document["corvane-password"].GetString(), "<REDACTED>");
    EXPECT_EQ(document["language-id"].GetInt(), 1);
    EXPECT_TRUE(document["use-trim"].GetBool());
    EXPECT_STREQ(document["erasure-standard"].GetString(), "nist_purge");
    EXPECT_TRUE(document["erasure-standard-ssd"].IsNull());
    EXPECT_STREQ(document["verify-type"].GetString(), "a");
    EXPECT_EQ(document["fingerprint-sector"].GetUint64(), 7u);
    EXPECT_EQ(document["perform-smart-test"].GetInt(), 2);
    EXPECT_EQ(document["ws-progress"].Size(), 2u);
    EXPECT_DOUBLE_EQ(document["ui-scaling-factor"].GetDouble(), 1.25);

    // Keys in ascending name order.
    std::string previous;
    for (const auto& member : document.GetObject()) {
        const std::string name = member.name.GetString();
        EXPECT_LT(previous, name);
        previous = name;
    }
    EXPECT_EQ(Options().Dump(), "{}");
}

// The log gets no secret however it was written: a misspelt secret option, a made-up
// password option and an address carrying its account are cut as well; ordinary options
// whose names merely hold such a word keep their values.
TEST(OptionsTest, DumpRedactsWhatResemblesASecret)
{
    const struct {
        const char* name;
        const char* value;
        const char* shown; // null: "<REDACTED>"
    } rows[] = {
        { "corvane-pasword", "hunter2", nullptr },
        { "sambapassword", "hunter2", nullptr },
        { "encrypt-report", "hunter2", nullptr },
        { "tpm-owner-passphrase", "hunter2", nullptr },
        { "proxy-pwd", "hunter2", nullptr },
        { "my-api-token", "hunter2", nullptr },
        { "corvane-url", "https://someone:hunter2@portal.example:8443/x", "https://<REDACTED>@portal.example:8443/x" },
        { "corvane-url", "portal.example:8443", "portal.example:8443" },
        { "network-proxy-address", "http://a@b:c@proxy:3128", "http://<REDACTED>@proxy:3128" },
        { "post-overwrite-pass", "1", "1" },
        { "test-keyboard-language", "de", "de" },
        { "corvane-username", "operator", "operator" },
    };
    for (const auto& row : rows) {
        Options options;
        options.SetString(row.name, row.value);
        const std::string dump = options.Dump();
        rapidjson::Document document;
        ASSERT_FALSE(document.Parse(dump.c_str()).HasParseError()) << dump;
        ASSERT_TRUE(document.HasMember(row.name)) << dump;
        EXPECT_STREQ(document[row.name].GetString(), row.shown ? row.shown : "<REDACTED>") << row.name;
        if (!row.shown || std::string(row.value) != row.shown) {
            EXPECT_EQ(dump.find("hunter2"), std::string::npos) << dump;
        }
    }
    Options list;
    list.StoreValue("ws-progress",
                    Options::Value(boost::any(std::vector<std::string> { "wss://u:hunter2@a/", "ws://b" }), false));
    EXPECT_EQ(list.Dump(), R"({"ws-progress":["wss://<REDACTED>@a/","ws://b"]})");
}

TEST(OptionsTest, ReadersAndWritersShareTheGlobalSet)
{
    Options& global = Options::Global();
    EXPECT_EQ(&global, &Options::Global());
    std::atomic<bool> stop { false };
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            global.SetInt("language-id", i % 5);
            global.SetString("report-directory", std::string(static_cast<std::size_t>(i % 64), 'x'));
            if (i % 7 == 0)
                global.Remove("report-directory");
        }
        stop = true;
    });
    std::thread reader([&] {
        while (!stop) {
            const int id = global.GetInt("language-id");
            EXPECT_GE(id, 0);
            EXPECT_LT(id, 5);
            const std::string directory = global.GetString("report-directory");
            EXPECT_EQ(directory.find_first_not_of('x'), std::string::npos);
            Options copy(global);
            (void)copy.Dump();
        }
    });
    writer.join();
    reader.join();
    global.Remove("language-id");
    global.Remove("report-directory");
}
