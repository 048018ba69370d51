#include "builder/image/Options.h"

#include "support/LogCapture.h"
#include "support/ProductPackages.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

QList<ConfigItem> ParsedItems(const QByteArray& json)
{
    QList<ConfigItem> items;
    ConfigItem::parseItems(QJsonDocument::fromJson(json).array(), items);
    return items;
}

Options MergeForm()
{
    QFile file(QM_SOURCE_DIR "/tests/builder/image/merge-form.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    Options options;
    options.SelectedProductConfiguration = ParsedItems(file.readAll());
    EXPECT_EQ(options.SelectedProductConfiguration.size(), 5);
    return options;
}

const ConfigItem& Top(const Options& options, int index)
{
    return options.SelectedProductConfiguration.at(index);
}

ConfigItem Encrypted(ConfigItem item)
{
    item.Encrypted = true;
    return item;
}

} // namespace

TEST(Options, MergesByKeyAndByVariable)
{
    struct Case {
        const char* name;
        ConfigItem source;
        bool byVariable;
        // Checks the form afterwards.
        std::function<void(const Options&)> check;
        int appended;
    };
    const Case cases[] = {
        { "a slider inside an accordion, found by key and enabled", ConfigItem("", 3, "passes"), false,
          [](const Options& o) {
              const ConfigItem& slider = Top(o, 1).Children.at(0);
              EXPECT_EQ(slider.value().toInt(), 3);
              EXPECT_TRUE(slider.Enabled);
          },
          0 },
        { "the same found by variable", ConfigItem("PASSES", 5, "other"), true,
          [](const Options& o) {
              EXPECT_EQ(Top(o, 1).Children.at(0).value().toInt(), 5);
          },
          0 },
        { "a value the pattern takes", ConfigItem("", "https://portal.example", "corvane-url"), false,
          [](const Options& o) {
              EXPECT_EQ(Top(o, 0).value().toString(), "https://portal.example");
          },
          0 },
        { "a value the pattern refuses, whole match only", ConfigItem("", "https://portal.example/x", "corvane-url"),
          false,
          [](const Options& o) {
              EXPECT_TRUE(Top(o, 0).value().isNull());
          },
          1 },
        { "refused inside the accordion, taken by the next top-level item", ConfigItem("", "A-17", "asset"), false,
          [](const Options& o) {
              EXPECT_TRUE(Top(o, 1).Children.at(1).value().isNull());
              EXPECT_EQ(Top(o, 2).value().toString(), "A-17");
              EXPECT_TRUE(Top(o, 2).Enabled);
          },
          0 },
        { "taken inside the accordion first", ConfigItem("", "17", "asset"), false,
          [](const Options& o) {
              EXPECT_EQ(Top(o, 1).Children.at(1).value().toString(), "17");
              EXPECT_TRUE(Top(o, 2).value().isNull());
          },
          0 },
        { "a group's items are not searched", ConfigItem("PROXY", "proxy.local", ""), true,
          [](const Options& o) {
              EXPECT_TRUE(Top(o, 3).Children.at(0).value().isNull());
          },
          1 },
        { "an empty key equals the first item without key, the group", ConfigItem("x", "v", ""), false,
          [](const Options& o) {
              EXPECT_EQ(Top(o, 3).value().toString(), "v");
          },
          0 },
        { "letter case counts", ConfigItem("", true, "Console"), false,
          [](const Options& o) {
              EXPECT_FALSE(Top(o, 4).Enabled);
          },
          1 },
        { "a secret source keeps its item secret", Encrypted(ConfigItem("", true, "console")), false,
          [](const Options& o) {
              EXPECT_TRUE(Top(o, 4).Encrypted);
              EXPECT_TRUE(Top(o, 4).Enabled);
              EXPECT_EQ(Top(o, 4).value().toBool(), true);
          },
          0 },
    };
    for (const Case& c : cases) {
        Options options = MergeForm();
        EXPECT_TRUE(options.mergeConfigItems({ c.source }, c.byVariable)) << c.name;
        c.check(options);
        ASSERT_EQ(options.SelectedProductConfiguration.size(), 5 + c.appended) << c.name;
        if (c.appended) {
            const ConfigItem& last = options.SelectedProductConfiguration.last();
            EXPECT_EQ(last, c.source) << c.name;
            EXPECT_EQ(last.Key, c.source.Key);
            EXPECT_EQ(last.Variable, c.source.Variable);
            EXPECT_EQ(last.type(), c.source.type());
        }
    }
}

TEST(Options, UnmatchedSourcesAreAppendedInOrderAfterTheMerge)
{
    Options options = MergeForm();
    const ConfigItem first("", "a", "unknown-one");
    const ConfigItem second("", "b", "unknown-one");
    const ConfigItem found("", "2", "passes");
    options.mergeConfigItems({ first, found, second }, false);
    ASSERT_EQ(options.SelectedProductConfiguration.size(), 7);
    // Appended sources are not merge targets of later sources.
    EXPECT_EQ(options.SelectedProductConfiguration.at(5).value().toString(), "a");
    EXPECT_EQ(options.SelectedProductConfiguration.at(6).value().toString(), "b");
    EXPECT_EQ(Top(options, 1).Children.at(0).value().toInt(), 2);
}

TEST(Options, NeedsConfiguration)
{
    struct Case {
        const char* name;
        QByteArray form;
        bool needed;
    };
    const Case cases[] = {
        { "nothing required", R"([{"type":"text","key":"a"}])", false },
        { "required with a value", R"([{"type":"text","key":"a","required":true,"value":"x"}])", false },
        { "required, disabled", R"([{"type":"text","key":"a","required":true,"enabled":false}])", true },
        { "required, invisible", R"([{"type":"text","key":"a","required":true,"visible":false}])", true },
        { "required, on the other method", R"([{"type":"text","required":true,"appearsOn":"advanced"}])", true },
        { "required inside a hidden accordion",
          R"([{"type":"accordion","visible":false,"configuration":[{"type":"group","configuration":[
                {"type":"text","required":true}]}]}])",
          true },
        { "required bool that is off", R"([{"type":"bool","required":true,"value":false}])", false },
        { "required bool never set", R"([{"type":"bool","required":true}])", true },
        { "required slider without value", R"([{"type":"slider","required":true,"minimum":4}])", true },
    };
    for (const Case& c : cases) {
        Options options;
        options.SelectedProductConfiguration = ParsedItems(c.form);
        ASSERT_FALSE(options.SelectedProductConfiguration.isEmpty()) << c.name;
        LogCapture log;
        EXPECT_EQ(options.needsConfiguration(), c.needed) << c.name;
        EXPECT_TRUE(log.Contains(c.needed ? "Needs configuration true" : "Needs configuration false")) << c.name;
    }
}

TEST(Options, LogFormOfTheRecordAndItsNetwork)
{
    QString fresh;
    QDebug(&fresh) << "Options:" << Options() << "end";
    EXPECT_EQ(fresh.toStdString(),
              "Options: {ConsoleMode: false, Reboot: false, Mode: \"undetermined\", Architecture: \"\", "
              "FallbackSourceLocation: \"\", FallbackSourceType: \"\", SourceLocation: \"\", SourceType: \"\", "
              "ProductIndex: -1, SelectedProductName: \"\", SelectedProductConfigurationFile: \"\", "
              "SelectedProductConfiguration: 0, IncludeWifi: false, Wifi: {SSID: \"\", Password: (none), "
              "ProfileName: \"\", Authentication: \"\", Encryption: \"\", SignalStrength: 0, "
              "IsCurrentConnection: false}, Drivers: QList(), IncludeSystemDrivers: false, "
              "DestinationLocation: \"\", DestinationType: \"\"} end ");

    Options options;
    options.ConsoleMode = true;
    options.Reboot = true;
    options.Command = "create";
    options.Mode = BuildMode::Advanced;
    options.Architecture = Architecture::Arm64;
    options.FallbackSourceLocation = "D:\\pe.wim";
    options.FallbackSourceType = SourceType::WimFile;
    options.SourceType = SourceType::RecoveryEnvironment;
    options.ProductIndex = 2;
    options.SelectedProductName = "Eraser";
    options.SelectedProductConfigurationFile = "qjv-options.cfg";
    options.SelectedProductConfiguration = { ConfigItem("", 3, "passes"), ConfigItem("", "x", "asset") };
    options.PreferencesFile = "prefs.xml";
    options.PackageFilePath = "package.zip";
    options.IncludeWifi = true;
    options.Wifi.SSID = "Lab \"2\"";
    options.Wifi.Password = "hunter2";
    options.Wifi.ProfileName = "Lab";
    options.Wifi.Authentication = WifiAuthentication::Wpa;
    options.Wifi.Encryption = WifiEncryption::Rsn;
    options.Wifi.SignalStrength = -60;
    options.Wifi.IsCurrentConnection = true;
    options.Drivers = QStringList { "C:\\drivers\\a.inf", "b.cab" };
    options.IncludeSystemDrivers = true;
    options.DestinationLocation = "E:\\,F:\\";
    options.DestinationType = DestinationType::UsbDrives;
    QString full;
    QDebug(&full) << options;
    EXPECT_EQ(full.toStdString(),
              "{ConsoleMode: true, Reboot: true, Mode: \"advanced\", Architecture: \"arm64\", "
              "FallbackSourceLocation: \"D:\\\\pe.wim\", FallbackSourceType: \"wim\", SourceLocation: \"\", "
              "SourceType: \"winre\", ProductIndex: 2, SelectedProductName: \"Eraser\", "
              "SelectedProductConfigurationFile: \"qjv-options.cfg\", SelectedProductConfiguration: 2, "
              "IncludeWifi: true, Wifi: {SSID: \"Lab \\\"2\\\"\", Password: (masked), ProfileName: \"Lab\", "
              "Authentication: \"WPAPSK\", Encryption: \"AES\", SignalStrength: -60, IsCurrentConnection: true}, "
              "Drivers: QList(\"C:\\\\drivers\\\\a.inf\", \"b.cab\"), IncludeSystemDrivers: true, "
              "DestinationLocation: \"E:\\\\,F:\\\\\", DestinationType: \"usb\"} ");
    EXPECT_FALSE(full.contains("hunter2"));

    // Values outside the tables: empty texts, and "undetermined" for the method.
    Options odd;
    odd.Mode = BuildMode(7);
    odd.Architecture = Architecture(9);
    odd.SourceType = SourceType(5);
    odd.DestinationType = DestinationType(8);
    odd.Wifi.Authentication = WifiAuthentication(40);
    QString outside;
    QDebug(&outside).nospace() << odd;
    EXPECT_TRUE(outside.contains("Mode: \"undetermined\", Architecture: \"\""));
    EXPECT_TRUE(outside.contains("SourceType: \"\", ProductIndex"));
    EXPECT_TRUE(outside.contains("Authentication: \"\""));
    EXPECT_TRUE(outside.endsWith("DestinationType: \"\"}"));
}

TEST(Options, CopiesKeepThePackageAfterTheOriginalIsGone)
{
    Options copy;
    {
        Options original;
        original.ProductPackage
            = Package::fromBytes(ZipOf({ { "manifest.json", ManifestJson("Eraser", "amd64") }, { "p/p", "x" } }));
        original.Drivers = QStringList { "a.inf" };
        copy = original;
    }
    ASSERT_EQ(copy.ProductPackage.products(Architecture::Amd64).size(), 1);
    EXPECT_EQ(copy.ProductPackage.readFile(QString(), "p/p"), "x");
    EXPECT_EQ(copy.Drivers, QStringList { "a.inf" });
}

// A chosen product's form as a medium carries it unchanged: the manifest's defaults, then
// the product's own options file (beside its start item in the package) by key, its
// values winning and its other lines kept; config-free, as the wizard leaves it.
TEST(Options, TheChosenProductsFormHoldsItsOwnOptionsFileAndItsDefaults)
{
    const auto form = [](bool defaults) {
        const QByteArray standard = defaults ? R"(,"value":"nist")" : "";
        const QByteArray url = defaults ? R"(,"value":"https://portal.example")" : "";
        const QByteArray console = defaults ? R"(,"value":true)" : "";
        return R"("configurationFile":"opts.cfg","configuration":[)"
               R"({"type":"selection","variable":"STD","key":"erasure-standard")"
            + standard + R"(,"choices":[{"name":"C","value":"nist"},{"name":"H","value":"hmg_lower"}]},)"
            + R"({"type":"text","variable":"URL","key":"corvane-url")" + url + "},"
            + R"({"type":"bool","variable":"CONSOLE","key":"console")" + console + "}]";
    };
    const QByteArray own = "# the product's own\r\nerasure-standard=hmg_lower\r\nextra-option=kept\r\n";
    struct Case {
        const char* name;
        const char* separator; // of the package's names; nullptr: no options file
        bool defaults;
        QByteArray written;
    };
    const Case cases[] = {
        { "own file and defaults", "\\", true,
          "erasure-standard=hmg_lower\r\ncorvane-url=https://portal.example\r\nconsole=true\r\nextra-option=kept\r\n" },
        { "own file named with slashes", "/", true,
          "erasure-standard=hmg_lower\r\ncorvane-url=https://portal.example\r\nconsole=true\r\nextra-option=kept\r\n" },
        { "own file, no defaults", "\\", false,
          "erasure-standard=hmg_lower\r\nconsole=false\r\nextra-option=kept\r\n" },
        { "defaults, no own file", nullptr, true,
          "erasure-standard=nist\r\ncorvane-url=https://portal.example\r\nconsole=true\r\n" },
        { "neither", nullptr, false, "console=false\r\n" },
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray separator = c.separator ? c.separator : "\\";
        std::vector<std::pair<QByteArray, QByteArray>> entries {
            { "out" + separator + "manifest.json", ManifestJson("Eraser", "amd64", form(c.defaults)) },
            { "out" + separator + "p" + separator + "p", "program" },
        };
        if (c.separator)
            entries.push_back({ "out" + separator + "p" + separator + "opts.cfg", own });
        Options options;
        options.ProductPackage = Package::fromBytes(ZipOf(entries));
        const QList<ToolInfo> products = options.ProductPackage.products(Architecture::Amd64);
        ASSERT_EQ(products.size(), 1);
        options.ConfigurationFileLoaded = true;
        options.selectProduct(products.at(0));
        EXPECT_EQ(options.SelectedProductName, "Eraser");
        EXPECT_EQ(options.SelectedProductConfigurationFile, "opts.cfg");
        EXPECT_FALSE(options.ConfigurationFileLoaded);
        const QString path = folder.filePath("opts.cfg");
        ASSERT_TRUE(ConfigItem::saveConfiguration(path, options.SelectedProductConfiguration, BuildMode::Undetermined));
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), c.written);
    }
}
