#include "MountedImageBuilder.h"

#include "support/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

ConfigItem Item(const char* variable, ConfigItemType type, const QVariant& value, const char* key)
{
    ConfigItem item(variable, value, key);
    item.setType(type);
    return item;
}

// A product started from /p/run.exe whose form has a level, a path, two flags and a
// section, with items the build's method or their state leave out.
ToolInfo Product()
{
    ToolInfo product;
    product.Name = "Eraser 5%";
    product.StartItem = "/p/run.exe";
    product.StartItemArgs = { "--level", "{{level}}", "--path", "{{path}}" };
    ConfigItem disabled = Item("level", ConfigItemType::Text, "9", "disabled-level");
    disabled.Enabled = false;
    ConfigItem otherMethod = Item("level", ConfigItemType::Text, "8", "advanced-level");
    otherMethod.setAppearsOn(BuildMode::Advanced);
    ConfigItem section = Item("section", ConfigItemType::Accordion, QVariant(), "");
    section.Children
        = { Item("on", ConfigItemType::Flag, true, "verify"), Item("off", ConfigItemType::Flag, false, "quick"),
            Item("path", ConfigItemType::Text, "C:\\My Files\\x&y.log", "log"),
            Item("", ConfigItemType::Text, "nameless", "anonymous") };
    product.Configuration
        = { disabled, otherMethod, Item("level", ConfigItemType::Text, "3", "erasure-level"), section };
    return product;
}

class StartEntry : public MountedImageBuilder {
protected:
    void SetUp() override
    {
        MountedImageBuilder::SetUp();
        BuildOptions().Mode = BuildMode::Simple;
    }
    QByteArray Script() const { return ReadTestFile(Mount("Windows/System32/startnet.cmd")); }
    QStringList ScriptLines() const { return QString::fromUtf8(Script()).split("\r\n"); }
    static WifiDetails Lab()
    {
        WifiDetails lab;
        lab.SSID = "Lab";
        lab.Password = "s3cret&<key>";
        lab.Authentication = WifiAuthentication::Wpa2Psk;
        lab.Encryption = WifiEncryption::Ccmp;
        return lab;
    }
};

} // namespace

TEST_F(StartEntry, ReplacedVariablesFollowTheFormAndAreMadeSafeForTheStartLine)
{
    struct Case {
        const char* text;
        bool quote;
        const char* expected;
    };
    const std::vector<Case> cases {
        { "x {{level}} y", false, "x erasure-level=3 y" },
        { "{{level}}{{level}}", false, "erasure-level=3erasure-level=3" },
        { "{{on}}|{{off}}|{{unknown}}|", false, "verify|||" },
        { "{{}}", false, "anonymous=nameless" },
        { "{{path}}", false, "log=C:\\My Files\\x&y.log" },
        { "{{path}}", true, "log=\"C:\\My Files\\x&y.log\"" },
        { "{{ level }} {level}", false, "{{ level }} {level}" },
    };
    ToolInfo product = Product();
    for (const Case& test : cases) {
        ErrorStatus status;
        EXPECT_EQ(builder->replaceConfigVariables(product, test.text, test.quote, status), test.expected) << test.text;
        EXPECT_EQ(status.code, 0) << test.text;
    }

    // In a start line % is doubled, so that the program gets the text as typed, and any of
    // cmd's operators is quoted; a value holding a token is not replaced again.
    product.Configuration.append(Item("rate", ConfigItemType::Text, "50%", "rate"));
    product.Configuration.append(Item("pipe", ConfigItemType::Text, "a|b", ""));
    product.Configuration.append(Item("token", ConfigItemType::Text, "{{level}}", "t"));
    ErrorStatus status;
    EXPECT_EQ(builder->replaceConfigVariables(product, "{{rate}} {{pipe}} {{token}}", true, status),
              "rate=50%% \"a|b\" t={{level}}");

    // A value that would break a line, or end the quotes of a start line, is refused.
    struct Refused {
        const char* value;
        bool quote;
    };
    for (const Refused& test : std::vector<Refused> {
             { "a\nnet user x /add", false }, { "a\rb", false }, { "a\0b", false }, { "say \"hi\"", true } }) {
        ToolInfo unsafe = Product();
        unsafe.Configuration.append(
            Item("bad", ConfigItemType::Text, QString::fromUtf8(test.value, test.quote ? -1 : 3), "k"));
        LogCapture log;
        ErrorStatus refused;
        builder->replaceConfigVariables(unsafe, "{{level}} {{bad}}", test.quote, refused);
        EXPECT_EQ(refused.code, ErrorStatus::ImageConfigureFailed);
        EXPECT_EQ(refused.detail, "variable bad");
    }
    // Outside the start line a quote is the product's own matter.
    ToolInfo quoted = Product();
    quoted.Configuration.append(Item("q", ConfigItemType::Text, "say \"hi\"", "k"));
    EXPECT_EQ(builder->replaceConfigVariables(quoted, "{{q}}", false, status), "k=say \"hi\"");
    EXPECT_EQ(status.code, 0);

    LogCapture log;
    builder->replaceConfigVariables(product, "{{gone}} and {{gone}}", false, status);
    EXPECT_EQ(log.Count("Unable to find a matching configuration for \"{{gone}}\" , deleting variable"), 1)
        << log.Messages().join('\n').toStdString();
}

TEST_F(StartEntry, FileItemsAreCopiedBesideTheProgramAndMissingOnesStopTheStep)
{
    const QString named = folder.filePath("host/list.txt");
    ASSERT_TRUE(WriteTestFile(named, "wipe list"));
    ASSERT_TRUE(QDir().mkpath(folder.filePath("host/afolder")));
    const auto withFile = [](const QString& path, bool enabled, BuildMode appearsOn) {
        ToolInfo product = Product();
        ConfigItem file = Item("f", ConfigItemType::File, path, "list");
        file.Enabled = enabled;
        file.setAppearsOn(appearsOn);
        ConfigItem group = Item("g", ConfigItemType::Group, QVariant(), "");
        group.Children = { file, Item("empty", ConfigItemType::File, QString(), "none") };
        product.Configuration.append(group);
        return product;
    };
    struct Case {
        QString path;
        bool enabled;
        BuildMode appearsOn;
        qint32 code;
    };
    const std::vector<Case> cases {
        { folder.filePath("host/absent.txt"), false, BuildMode::Undetermined, 0 },
        { folder.filePath("host/absent.txt"), true, BuildMode::Advanced, 0 },
        { folder.filePath("host/absent.txt"), true, BuildMode::Simple, ErrorStatus::FileMissing },
        { folder.filePath("host/afolder"), true, BuildMode::Undetermined, ErrorStatus::NotAFile },
        { named, true, BuildMode::Undetermined, 0 },
    };
    for (const Case& test : cases) {
        const ErrorStatus status
            = builder->copyFileFromConfigVariables(withFile(test.path, test.enabled, test.appearsOn));
        EXPECT_EQ(status.code, test.code) << test.path.toStdString();
        EXPECT_EQ(status.detail, test.code ? test.path : QString());
    }
    EXPECT_EQ(ReadTestFile(Mount("p/list.txt")), "wipe list");
}

TEST_F(StartEntry, TheProductsScriptsAndOptionsFilesGetTheValues)
{
    ASSERT_TRUE(WriteTestFile(Mount("p/a.cfg"), "level={{level}}\r\nkeep {{unknown}}long tail\r\n"));
    ASSERT_TRUE(WriteTestFile(Mount("p/B.BAT"), "echo {{path}}\n"));
    const QByteArray untouched = "@echo off\r\nrun.exe\r\n";
    ASSERT_TRUE(WriteTestFile(Mount("p/c.cmd"), untouched));
    ASSERT_TRUE(WriteTestFile(Mount("p/only.cfg"), "{{gone}}"));
    ASSERT_TRUE(WriteTestFile(Mount("p/other.txt"), "{{level}}"));
    ASSERT_EQ(builder->replaceVariablesInFiles(Product()).code, 0);
    EXPECT_EQ(ReadTestFile(Mount("p/a.cfg")), "level=erasure-level=3\r\nkeep long tail\r\n");
    // Left bare: the product's scripts own their quoting.
    EXPECT_EQ(ReadTestFile(Mount("p/B.BAT")), "echo log=C:\\My Files\\x&y.log\r\n");
    EXPECT_EQ(ReadTestFile(Mount("p/c.cmd")), untouched);
    EXPECT_EQ(ReadTestFile(Mount("p/only.cfg")), "");
    EXPECT_EQ(ReadTestFile(Mount("p/other.txt")), "{{level}}");

    // A value that would add a line is refused before the file changes.
    ToolInfo unsafe = Product();
    unsafe.Configuration.append(Item("bad", ConfigItemType::Text, "1\nadmin=true", "k"));
    ASSERT_TRUE(WriteTestFile(Mount("p/d.cfg"), "{{bad}}"));
    const ErrorStatus refused = builder->replaceVariablesInFiles(unsafe);
    EXPECT_EQ(refused.code, ErrorStatus::ImageConfigureFailed);
    EXPECT_EQ(refused.detail, "variable bad");
    EXPECT_EQ(ReadTestFile(Mount("p/d.cfg")), "{{bad}}");
    QFile::remove(Mount("p/d.cfg"));

    ASSERT_TRUE(QDir().mkpath(Mount("p/settings.cfg")));
    LogCapture log;
    const ErrorStatus folderEntry = builder->replaceVariablesInFiles(Product());
    EXPECT_EQ(folderEntry.code, ErrorStatus::ImageConfigureFailed);
    EXPECT_EQ(folderEntry.detail, "Unable to complete variable replacements in file settings.cfg");
    EXPECT_TRUE(log.Contains("Unable to open config file for modification \"settings.cfg\""));
}

TEST_F(StartEntry, TheScriptWithEveryBlockIsTheGoldenOne)
{
    ToolInfo product = Product();
    product.Include8021xStack = true;
    product.IncludeBluetoothStack = true;
    BuildOptions().IncludeWifi = true;
    BuildOptions().Wifi = Lab();
    LogCapture log;
    ASSERT_EQ(builder->createStartupEntry(product).code, 0);
    EXPECT_EQ(Script(), ReadTestFile(QM_SOURCE_DIR "/tests/builder/image/startnet-all.cmd"));
    EXPECT_FALSE(QFileInfo::exists(Mount("Windows/System32/winpeshl.ini")));
    // The document keeps the key for netsh on the medium's computer; no log line has it.
    RunTestTool("xmllint", { "--noout", Mount("Wi-Fi.xml") });
    EXPECT_TRUE(ReadTestFile(Mount("Wi-Fi.xml")).contains("<keyMaterial>s3cret&amp;&lt;key&gt;</keyMaterial>"));
    EXPECT_TRUE(ReadTestFile(Mount("Wi-Fi.xml")).contains("\r\n"));
    for (const QString& line : log.Messages())
        EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();
    EXPECT_TRUE(log.Contains("Wi-Fi profile exported successfully: \"EFDCF466B553A068\""));
    EXPECT_TRUE(Exceptions().isEmpty());

    // A second run on the same image gives the same script.
    const QByteArray first = Script();
    ASSERT_EQ(builder->createStartupEntry(product).code, 0);
    EXPECT_EQ(Script(), first);
}

TEST_F(StartEntry, TheServiceLinesFollowTheProductsStacks)
{
    struct Case {
        bool dot3;
        bool bluetooth;
        QStringList services; // from "net start wlansvc" to the title line
    };
    const std::vector<Case> cases {
        { false, false, { "net start wlansvc" } },
        { true, false, { "net start wlansvc", "net start dot3svc" } },
        { false, true, { "net start wlansvc", "net start BthPort", "net start BthEnum", "net start bthserv", "" } },
        { true,
          true,
          { "net start wlansvc", "net start dot3svc", "net start BthPort", "net start BthEnum", "net start bthserv",
            "" } },
    };
    for (const Case& test : cases) {
        ToolInfo product = Product();
        product.StartItemArgs.clear();
        product.Include8021xStack = test.dot3;
        product.IncludeBluetoothStack = test.bluetooth;
        ASSERT_EQ(builder->createStartupEntry(product).code, 0);
        const QStringList lines = ScriptLines();
        const qsizetype from = lines.indexOf("net start wlansvc");
        const qsizetype to = lines.indexOf("title \"Eraser 5%%\"");
        ASSERT_TRUE(from > 0 && to > from);
        EXPECT_EQ(lines.mid(from, to - from), test.services) << test.dot3 << test.bluetooth;
        // Without arguments the start line ends in one blank.
        EXPECT_EQ(lines.mid(to + 1), QStringList({ "cd %SYSTEMDRIVE%/p", "cls", "run.exe ", "" }));
    }
    EXPECT_FALSE(QFileInfo::exists(Mount("Wi-Fi.xml")));
}

// The start line goes to the program's folder on the system drive; "." stands for the
// image's root, so that the line still names a folder.
TEST_F(StartEntry, TheStartLineChangesToTheProgramsFolder)
{
    struct Case {
        const char* startItem;
        const char* cd;
        const char* run;
    };
    const Case cases[] = {
        { "/p/run.exe", "cd %SYSTEMDRIVE%/p", "run.exe " },
        { "/a/b/tool.exe", "cd %SYSTEMDRIVE%/a/b", "tool.exe " },
        { "root.exe", "cd %SYSTEMDRIVE%.", "root.exe " },
    };
    ASSERT_TRUE(WriteTestFile(Mount("a/b/tool.exe"), "MZ"));
    ASSERT_TRUE(WriteTestFile(Mount("root.exe"), "MZ"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.startItem);
        ToolInfo product = Product();
        product.StartItem = test.startItem;
        product.StartItemArgs.clear();
        ASSERT_EQ(builder->createStartupEntry(product).code, 0);
        const QStringList lines = ScriptLines();
        const qsizetype title = lines.indexOf("title \"Eraser 5%%\"");
        ASSERT_GT(title, 0);
        EXPECT_EQ(lines.mid(title + 1), QStringList({ test.cd, "cls", test.run, "" }));
    }
}

TEST_F(StartEntry, WithoutAUsableNetworkTheScriptHasNoWirelessBlock)
{
    const QString host = R"({"interfaces": [{"guid": "{11111111-1111-1111-1111-111111111111}", "name": "Wi-Fi",
        "description": "Wi-Fi", "connection": "Office", "profile": "Office"}],
        "networks": [{"ssid": "Office", "signal": 80, "auth": 7, "cipher": 4}],
        "profiles": [{"name": "Office", "ssid": "Office", "xml": "%1"}]})";
    const QString profile = "<?xml version=\\\"1.0\\\"?><WLANProfile xmlns=\\\"http://www.microsoft.com/networking/"
                            "WLAN/profile/v1\\\"><name>Office</name><SSIDConfig><SSID><name>Office</name></SSID>"
                            "</SSIDConfig><MSM><security><authEncryption><authentication>%1</authentication>"
                            "<encryption>AES</encryption></authEncryption><sharedKey><keyType>passPhrase</keyType>"
                            "<protected>false</protected><keyMaterial>office-key</keyMaterial></sharedKey>"
                            "</security></MSM></WLANProfile>";
    BuildOptions().IncludeWifi = true;
    BuildOptions().Wifi.SSID = "Typed but incomplete";
    struct Case {
        const char* name;
        QString wlan; // empty: no connected interface
        bool block;
        int exceptions;
    };
    const std::vector<Case> cases {
        { "no connection", QString(), false, 0 },
        { "the host's connection", host.arg(profile.arg("WPA2PSK")), true, 0 },
        { "a connection of no usable profile", host.arg(profile.arg("WPA2")), false, 1 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QFile::remove(Mount("Wi-Fi.xml"));
        QFile::remove(machine.Path("wlan.json"));
        if (!test.wlan.isEmpty()) {
            ASSERT_TRUE(machine.WriteFile("wlan.json", test.wlan.toUtf8()));
        }
        Exceptions().clear();
        ASSERT_EQ(builder->createStartupEntry(Product()).code, 0);
        WifiDetails office;
        office.SSID = "Office";
        EXPECT_EQ(ScriptLines().contains(QString("netsh wlan connect name=\"%1\"").arg(office.wlanProfileName())),
                  test.block);
        EXPECT_EQ(ScriptLines().filter("netsh").isEmpty(), !test.block);
        EXPECT_EQ(QFileInfo::exists(Mount("Wi-Fi.xml")), test.block);
        ASSERT_EQ(Exceptions().size(), test.exceptions);
        if (test.exceptions) {
            EXPECT_EQ(Exceptions().at(0).code, ErrorStatus::ImageExportFailed);
            EXPECT_EQ(Exceptions().at(0).detail, "wifi profile");
        }
    }

    // A profile that cannot be written is one exception and no block either.
    BuildOptions().Wifi = Lab();
    ASSERT_TRUE(QDir().mkpath(Mount("Wi-Fi.xml")));
    Exceptions().clear();
    ASSERT_EQ(builder->createStartupEntry(Product()).code, 0);
    EXPECT_TRUE(ScriptLines().filter("netsh").isEmpty());
    ASSERT_EQ(Exceptions().size(), 1);
    EXPECT_EQ(Exceptions().at(0).detail, "wifi profile");
}

TEST_F(StartEntry, ATargetOrATextTheScriptCannotTakeStopsTheBuild)
{
    ASSERT_TRUE(QDir().mkpath(Mount("p/folder.exe")));
    struct Case {
        const char* name;
        std::function<void(ToolInfo&)> change;
        qint32 code;
        QString detail;
    };
    const QString script = Mount("Windows/System32/startnet.cmd");
    const std::vector<Case> cases {
        { "absent",
          [](ToolInfo& p) {
              p.StartItem = "/p/absent.exe";
          },
          ErrorStatus::FileMissing, Mount() + "//p/absent.exe" },
        { "a folder",
          [](ToolInfo& p) {
              p.StartItem = "/p/folder.exe";
          },
          ErrorStatus::NotAFile, Mount() + "//p/folder.exe" },
        { "a quote in the title",
          [](ToolInfo& p) {
              p.Name = "Eraser \"5\"";
          },
          ErrorStatus::ImageConfigureFailed, "Eraser \"5\"" },
        { "a line break in an argument",
          [](ToolInfo& p) {
              p.StartItemArgs << "a\r\ndel *";
          },
          ErrorStatus::ImageConfigureFailed, script },
        { "a quote in a value",
          [](ToolInfo& p) {
              p.Configuration.prepend(Item("level", ConfigItemType::Text, "9\" & del *", "k"));
          },
          ErrorStatus::ImageConfigureFailed, "variable level" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ToolInfo product = Product();
        test.change(product);
        const ErrorStatus status = builder->createStartupEntry(product);
        EXPECT_EQ(status.code, test.code);
        EXPECT_EQ(status.detail, test.detail);
        EXPECT_FALSE(QFileInfo::exists(script));
    }

    // winpeshl.ini that cannot be removed stops the build with the removal's status.
    ASSERT_TRUE(QDir().mkpath(Mount("Windows/System32/winpeshl.ini/x")));
    EXPECT_EQ(builder->createStartupEntry(Product()).code, ErrorStatus::FileRemoveFailed);

    // A script that cannot be written is 39 with its path.
    QDir(Mount("Windows/System32/winpeshl.ini")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(script + "/x"));
    const ErrorStatus unwritten = builder->createStartupEntry(Product());
    EXPECT_EQ(unwritten.code, ErrorStatus::ImageConfigureFailed);
    EXPECT_EQ(unwritten.detail, script);
}
