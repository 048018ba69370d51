/*
 * Runs the options loader on real files: a temporary folder supplies the home and current folders,
 * and a TestMachine supplies drives and registry. Most tests write a configuration file, pass
 * arguments through LoadAll and inspect the resulting Options; others call the tokenizer, the
 * parser, the fault report or the save functions directly. HOME and the current folder belong to
 * the whole process, so the fixture restores them after each test. The lists of skipped files and
 * the named-file fault are read from the loader itself and describe the latest load.
 */
#include "common/Options/OptionsLoader.h"

#include "common/Options/OptionNames.h"
#include "common/Utils/FileSystem.h"
#include "tests/support/TestMachine.h"
#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/registry/Registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Common::DataStructs::SelfTestType;

// gtest builds a new fixture object for every test, so each starts with its own empty temporary
// folder and its own machine.
class OptionsLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old values must be read before either is changed, or TearDown would restore the
        // test's own folders.
        previousHome = qgetenv("HOME");
        previousCurrent = QDir::currentPath();
        // Both folders have to exist first, as setCurrent fails on a missing one.
        ASSERT_TRUE(QDir().mkpath(Path("home")) && QDir().mkpath(Path("current")));
        qputenv("HOME", Path("home").toLocal8Bit());
        ASSERT_TRUE(QDir::setCurrent(Path("current")));
    }
    // gtest calls this even after a fatal failure in the test body. It leaves the temporary folder
    // before the QTemporaryDir member deletes it.
    void TearDown() override
    {
        qputenv("HOME", previousHome);
        QDir::setCurrent(previousCurrent);
    }

    QString Path(const QString& relative) const { return folder.filePath(relative); }
    std::string StdPath(const QString& relative) const { return Path(relative).toStdString(); }

    // Opened without text mode, so the line ends in content reach the disk byte for byte. A short
    // write counts as failure, and an existing file is replaced.
    static bool Write(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    // A file that cannot be opened gives an empty array, the same result as an empty file.
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // LoadAll with the program name and these arguments.
    static void Load(Options& options, std::vector<std::string> arguments)
    {
        // The program name takes the place of argv[0], which is not an option.
        arguments.insert(arguments.begin(), "quillmere");
        // The pointers are collected only after the insertion above, because inserting moves the
        // strings. They stay valid through LoadAll, as arguments lives until the end of the
        // function.
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        OptionsLoader::LoadAll(options, static_cast<int>(argv.size()), argv.data());
    }

    TestMachine machine;
    QTemporaryDir folder;
    QByteArray previousHome;
    QString previousCurrent;
};

// any_cast throws when the stored value is of another type, so this also checks that the option is
// held as a list.
std::vector<std::string> List(const Options& options, const std::string& name)
{
    return boost::any_cast<std::vector<std::string>>(options.GetStore().at(name).value());
}

} // namespace

TEST_F(OptionsLoaderTest, CommandLineAndHomeFolderFile)
{
    // Mixes CRLF and LF, leading blanks, trailing comments and "#" inside values. Two options
    // appear twice on purpose: ws-progress collects its values, while verification-percent can
    // hold only one.
    ASSERT_TRUE(Write(Path("home/qjv-options.cfg"),
                      "# the site's settings\r\n"
                      "report-directory=D:\\FromFile\r\n"
                      "  erasure-standard = dod    # the default of this site\r\n"
                      "ws-progress=ws://file/one\n"
                      "ws-progress=ws://file/two\n"
                      "samba-password=pa#ss\n"
                      "report-filename-pattern={serial}#{date}\n"
                      "console\n"
                      "ensure-remapped-erasure\n"
                      "report-reallocated-sectors\n"
                      "user3\n"
                      "user3-name=Ticket\n"
                      "\n"
                      "verification-percent=0\n"
                      "verification-percent=50\n"
                      "erasure-level=n\n"
                      "ui-scaling-factor=1.5\n"));
    Options options;
    Load(options,
         { "--report-directory=D:\\FromCli", "--ws-progress", "ws://cli", "--operating-mode=AUTO",
           "--tov-images-path=//server/images/win", "--tov-image-name=win11.pro.wim", "--perform-smart-test=SHORT",
           "--auto-start-delay=1" });

    EXPECT_EQ(options.GetConfigFilePath(), StdPath("home/qjv-options.cfg"));
    EXPECT_EQ(options.GetLastError(), "");
    // The repeated verification-percent and the legacy erasure-level line are passed over without
    // being counted as rejected.
    EXPECT_EQ(options.GetRejectedOptions(), std::vector<std::string>());
    // For a single-valued option the command line beats the file.
    EXPECT_EQ(options.GetString("report-directory"), "D:\\FromCli");
    EXPECT_EQ(List(options, "ws-progress"), (std::vector<std::string> { "ws://file/one", "ws://file/two" }));
    EXPECT_EQ(options.GetErasureStandard("erasure-standard").GetKey(), QStringLiteral("dod"));
    EXPECT_EQ(options.GetString("samba-password"), "pa#ss");
    EXPECT_EQ(options.GetString("report-filename-pattern"), "{serial}#{date}");
    EXPECT_TRUE(options.GetBool("console"));
    EXPECT_TRUE(options.IsSet("ensure-remapped-erasure"));
    // Present but false, because this flag given without a value means off, unlike console above.
    EXPECT_FALSE(options.GetBool("ensure-remapped-erasure"));
    // An int option given without a value takes 0 here, and the next line shows that it still
    // counts as set.
    EXPECT_EQ(options.GetInt("report-reallocated-sectors"), 0);
    EXPECT_TRUE(options.IsSet("report-reallocated-sectors"));
    EXPECT_EQ(options.GetString("user3"), "unset");
    // The first of the two lines wins and is then raised to the lower limit: 0 becomes 1, and the
    // later 50 is not used.
    EXPECT_EQ(options.GetInt("verification-percent"), 1);
    // erasure-standard came first; the legacy letter is spent either way.
    EXPECT_FALSE(options.IsSet("erasure-level"));
    EXPECT_EQ(boost::any_cast<double>(options.GetStore().at("ui-scaling-factor").value()), 1.5);

    // The mode is stored in lower case. Being automatic, it also brings in auto-exit and disk=all,
    // which neither source gave.
    EXPECT_EQ(options.GetString("operating-mode"), "auto");
    EXPECT_TRUE(options.GetBool("auto-exit"));
    EXPECT_EQ(options.GetString("disk"), "all");
    // The given delay of 1 is raised to 3; OperatingModes shows that 9 is kept and that 5 is used
    // when none is given.
    EXPECT_EQ(options.GetInt("auto-start-delay"), 3);
    // Only the leading pair of slashes is turned into backslashes; the separators after the server
    // name stay as given.
    EXPECT_EQ(options.GetString("tov-images-path"), "\\\\server/images/win");
    // The name is cut at its first dot, not its last: "win11.pro.wim" gives "win11", not
    // "win11.pro".
    EXPECT_EQ(options.GetString("tov-image-name"), "win11");
    // Asking for a SMART test turns captive mode on unless it was given; ClampsAndStartUpRules has
    // the case where an explicit false stays.
    EXPECT_TRUE(options.GetBool("enable-smart-test-captive-mode"));

    // Start-up defaults outside Windows PE.
    EXPECT_TRUE(options.GetBool("ignore-windows-drives"));
    EXPECT_TRUE(options.IsSet("language-id"));
    EXPECT_EQ(options.GetInt("language-id"), 0);
    EXPECT_EQ(options.GetString("smart-gather"), "all");
    EXPECT_EQ(options.GetInt("sleep-seconds"), 10);
    EXPECT_EQ(options.GetString("device-sleep-mode"), "skip");
    for (const char* flag : { "use-trim", "use-secure-erase", "use-scsi-format-unit", "ignore-usb-boot-drives",
                              "auto-save-reports", "use-tcg-unmap" })
        EXPECT_TRUE(options.GetBool(flag)) << flag;
    EXPECT_EQ(options.GetString("corvane-session-type"), "local");
    EXPECT_EQ(options.GetString("report-utc-offset"), "-08:00");
    EXPECT_EQ(options.GetInt("display-screensaver-seconds"), 60);
}

// With neither arguments nor a file, what remains is the loader's own defaults.
TEST_F(OptionsLoaderTest, DefaultStandardAndNoFile)
{
    Options options;
    Load(options, {});
    EXPECT_EQ(options.GetConfigFilePath(), "");
    // 20 is the id that "NIST" converts to in the vocabulary's conversion test.
    EXPECT_EQ(options.GetErasureStandard("erasure-standard").GetId(), 20);
    EXPECT_EQ(options.GetString("operating-mode"), "manual");
    EXPECT_FALSE(options.IsSet("verification-percent"));
    EXPECT_FALSE(options.IsSet("disk"));
}

TEST_F(OptionsLoaderTest, LegacyFileOnAWindowsPeVolumeRootIsSavedBackUnderItsName)
{
    // The machine must already be Windows PE when Load runs, since the search places and the
    // start-up defaults depend on it.
    machine.SetDescription(QJsonObject { { "winpe", true } });
    // E: is the drive Windows PE was started from, the only volume a file is taken from.
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string boot = "E:\\";
    // The byte count of a REG_SZ value includes its terminating null, hence the + 1.
    ASSERT_EQ(::RegSetValueExA(key, "PEBootRamdiskSourceDrive", 0, REG_SZ, reinterpret_cast<const BYTE*>(boot.c_str()),
                               static_cast<DWORD>(boot.size() + 1)),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    // Both this file and the one in the current folder have the legacy name but different values,
    // so the result shows which place is preferred.
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/E/qx-options.cfg"), "report-directory=E:\\Reports\r\n"));
    ASSERT_TRUE(Write(Path("current/qx-options.cfg"), "report-directory=current\n"));

    Options options;
    Load(options, {});
    // The path is recorded with a forward slash although the drive was given as "E:\".
    EXPECT_EQ(options.GetConfigFilePath(), "E:/qx-options.cfg");
    EXPECT_EQ(options.GetString("report-directory"), "E:\\Reports");
    // Outside Windows PE this option is switched on at start-up; here it is left unset.
    EXPECT_FALSE(options.IsSet("ignore-windows-drives"));

    options.SetString("report-directory", "E:\\Other");
    // Saving goes back to the file that was loaded, under its legacy name. The last check of this
    // block shows that no file with the current name appears beside it.
    ASSERT_TRUE(OptionsLoader::SaveNextToConfigFile(options));
    const QByteArray saved = machine.ReadFile(QStringLiteral("drives/E/qx-options.cfg"));
    // The line end is part of the match: the last line of a saved file has none, so another option
    // must follow this one.
    EXPECT_TRUE(saved.contains("report-directory=E:\\Other\r\n")) << saved.constData();
    EXPECT_FALSE(QFile::exists(machine.Path(QStringLiteral("drives/E/qjv-options.cfg"))));

    // The current name wins over the legacy one wherever it is.
    ASSERT_TRUE(Write(Path("current/qjv-options.cfg"), "report-directory=new\n"));
    Options again;
    Load(again, {});
    EXPECT_EQ(again.GetString("report-directory"), "new");
}

TEST_F(OptionsLoaderTest, BadLinesAndTokensRejectOnlyThemselves)
{
    // "use-t" is refused because it is the beginning of both use-trim and use-tcg-unmap;
    // ParseEdgeCases shows "use-tr" accepted as a unique prefix. The good disk line stands between
    // bad ones to show that reading goes on.
    ASSERT_TRUE(Write(Path("home/qjv-options.cfg"),
                      "erasure-standard=dod\n"
                      "report-directory=\n"
                      "console=maybe\n"
                      "not-an-option=1\n"
                      "use-t=1\n"
                      "samba-server\n"
                      "disk=all\n"
                      "max-device-errors=12x\n"
                      "Console\n"));
    Options options;
    // "--samba-user" comes last, so no token is left to serve as its value.
    Load(options, { "word", "--unknown=3", "--verify-type=ab", "--language-id=2", "--samba-user" });

    EXPECT_EQ(options.GetErasureStandard("erasure-standard").GetKey(), QStringLiteral("dod"));
    EXPECT_EQ(options.GetString("disk"), "all");
    EXPECT_EQ(options.GetInt("language-id"), 2);
    EXPECT_FALSE(options.IsSet("console"));
    EXPECT_FALSE(options.IsSet("report-directory"));
    EXPECT_FALSE(options.IsSet("samba-server"));
    EXPECT_FALSE(options.IsSet("max-device-errors"));
    // The command line's entries come before the file's. Within each source the order is syntax
    // failures first, then unknown names, then refused values, which is why samba-user leads
    // although it was the last argument.
    EXPECT_EQ(options.GetRejectedOptions(),
              (std::vector<std::string> { "samba-user", "word", "unknown=3", "verify-type=ab",
                                          "report-directory=", "use-t=1", "samba-server", "not-an-option=1", "Console",
                                          "console=maybe", "max-device-errors=12x" }));
    // The file's syntax failures, one line each.
    const std::string error = options.GetLastError();
    EXPECT_NE(error.find("report-directory"), std::string::npos) << error;
    EXPECT_NE(error.find("use-t"), std::string::npos) << error;
    EXPECT_NE(error.find("samba-server"), std::string::npos) << error;
    // Two line breaks separate three messages, so there is one for each name found above and
    // nothing after the last.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 2) << error;
}

TEST_F(OptionsLoaderTest, CommentsStartOnlyAtLineStartOrAfterWhiteSpace)
{
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // A line is split at its first "=": " name = a = b \r" loses the blanks around the name and at
    // both ends of the value, but keeps " = " inside it. Names are not checked at this stage and
    // quotes are passed on as they are.
    const Case cases[] = {
        { "# comment", {} },
        { "   #indented comment", {} },
        { "erasure-standard=dod # comment", { "--erasure-standard=dod" } },
        { "erasure-standard=dod\t#comment", { "--erasure-standard=dod" } },
        { "samba-password=a#b#c", { "--samba-password=a#b#c" } },
        { "report-filename-pattern={serial}_#1 #tail", { "--report-filename-pattern={serial}_#1" } },
        { "console", { "--console" } },
        { " name = a = b \r", { "--name=a = b" } },
        { "\"quoted\"=\"v\"", { "--\"quoted\"=\"v\"" } },
        { "\r\n\n  \t", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(OptionsLoader::ConfigFileTokens(c.text), c.tokens) << c.text;
}

TEST_F(OptionsLoaderTest, MissingConfigPathIsAWarningAndAMisconfiguration)
{
    // This file would normally be found, so an unset disk below proves that a missing named file
    // does not fall back to the search.
    ASSERT_TRUE(Write(Path("home/qjv-options.cfg"), "disk=all\n"));
    Options options;
    Load(options, { "--config-path=C:\\missing.cfg" });
    EXPECT_EQ(options.GetConfigFilePath(), "");
    EXPECT_FALSE(options.IsSet("disk"));
    EXPECT_EQ(options.GetLastError(), "The configuration file C:\\missing.cfg does not exist.");

    // Saving keeps the settings, not the command line's choice of file.
    ASSERT_TRUE(OptionsLoader::SaveNextToConfigFile(options));
    EXPECT_FALSE(Read(Path("home/qjv-options.cfg")).contains("config-path"))
        << Read(Path("home/qjv-options.cfg")).constData();
}

TEST_F(OptionsLoaderTest, ConfigPathNamesTheFileToRead)
{
    // drives/C inside the machine's folder is what the loader sees as C:\.
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/C/site/my.cfg"), "disk=1\n"));
    ASSERT_TRUE(Write(Path("home/qjv-options.cfg"), "disk=all\n"));
    Options options;
    Load(options, { "--config-path=C:\\site\\my.cfg" });
    // A path named by the user is kept as typed, backslashes included.
    EXPECT_EQ(options.GetConfigFilePath(), "C:\\site\\my.cfg");
    // The value 1 comes from the named file; the file in the home folder, with disk=all, is not
    // consulted.
    EXPECT_EQ(options.GetString("disk"), "1");
    ASSERT_TRUE(OptionsLoader::SaveNextToConfigFile(options));
    const QByteArray saved = machine.ReadFile(QStringLiteral("drives/C/site/my.cfg"));
    EXPECT_TRUE(saved.contains("disk=1"));
    // config-path was set on the command line but is left out of the saved settings, so the file
    // does not come to name itself.
    EXPECT_FALSE(saved.contains("config-path")) << saved.constData();
}

TEST_F(OptionsLoaderTest, DemoMachineOptionsSaveXmlJsonAndPdfOnTheDemoStick)
{
    using winapi::Machine;
    // The fixture restores only HOME and the current folder, so this test has to keep these two
    // variables and put them back itself.
    const QByteArray named = qgetenv(Machine::EnvironmentVariable);
    const QByteArray temp = qgetenv("TMPDIR");
    ASSERT_TRUE(QDir().mkpath(Path("tmp")));
    qputenv("TMPDIR", Path("tmp").toLocal8Bit());
    qunsetenv(Machine::EnvironmentVariable);
    // Reload comes after the changes to the environment, so that the machine is rebuilt without a
    // named one and with the new temporary folder.
    Machine::Reload();
    const QString root = Machine::Current()->Root();
    const QString file = QDir(root).filePath(Machine::DemoOptionsFile);

    Options options;
    Load(options, { "--config-path=" + file.toStdString() });
    EXPECT_EQ(options.GetLastError(), "");
    EXPECT_TRUE(options.WantsXmlReport());
    EXPECT_TRUE(options.WantsJsonReport());
    EXPECT_TRUE(options.WantsVisualReport());
    const QString directory = QString::fromStdString(options.GetString(Common::OptionNames::ReportDirectory));
    // The option holds a path as the simulated machine sees it; NativePath turns that into the
    // real folder under the machine's root.
    EXPECT_EQ(winapi::PathMap::NativePath(directory), QDir(root).absoluteFilePath("drives/E/reports"));

    // Settings saved into it are the user's from then on.
    ASSERT_TRUE(Write(file, "disk=1\n"));
    // A second reload finds the options file already there and must leave its bytes alone.
    Machine::Reload();
    EXPECT_EQ(Read(file), "disk=1\n");

    qputenv("TMPDIR", temp);
    qputenv(Machine::EnvironmentVariable, named);
    // The variables go back first and the reload follows, otherwise the next test would start with
    // the demo machine still current.
    Machine::Reload();
}

TEST_F(OptionsLoaderTest, OperatingModes)
{
    // The check is a function because each mode changes a different set of options. The first
    // argument serves as the trace label, so the list must not be empty.
    struct Case {
        std::vector<std::string> arguments;
        std::function<void(const Options&)> check;
    };
    // Options that do not fit the chosen mode are removed or overruled, so the same argument can
    // survive in one row and vanish in another.
    const Case cases[] = {
        { { "--workflow=erasure", "--zkp-workflow=x", "--auto-start-delay=9", "--disk=1" },
          [](const Options& o) {
              // A workflow without a mode makes it automatic during validation.
              EXPECT_EQ(o.GetString("operating-mode"), "auto");
              EXPECT_EQ(o.GetInt("auto-start-delay"), 9);
              EXPECT_EQ(o.GetString("disk"), "1");
              // The zkp options are dropped outside zkp mode, here and in the following rows.
              EXPECT_FALSE(o.IsSet("zkp-workflow"));
              EXPECT_EQ(o.GetString("workflow"), "erasure");
          } },
        { { "--auto-start-delay=9", "--zkp-workflow-use-default", "--disk=2" },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("operating-mode"), "manual");
              // Without a mode or a workflow the mode is manual, where a start delay has no place,
              // so the given 9 is removed; disk stays as given.
              EXPECT_FALSE(o.IsSet("auto-start-delay"));
              EXPECT_FALSE(o.IsSet("zkp-workflow-use-default"));
              EXPECT_EQ(o.GetString("disk"), "2");
          } },
        { { "--operating-mode=Auto", "--auto-exit=0", "--zkp-workflow-path=p" },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("operating-mode"), "auto");
              // An explicit 0 survives here, although automatic mode would otherwise switch
              // auto-exit on.
              EXPECT_FALSE(o.GetBool("auto-exit"));
              EXPECT_EQ(o.GetInt("auto-start-delay"), 5);
              EXPECT_FALSE(o.IsSet("zkp-workflow-path"));
          } },
        { { "--operating-mode=ZKP", "--workflow=erasure", "--zkp-workflow=w", "--enable-job-per-drive",
            "--auto-save-reports" },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("operating-mode"), "zkp");
              // zkp mode reverses the rule: its own workflow is kept and the ordinary one is
              // removed.
              EXPECT_FALSE(o.IsSet("workflow"));
              EXPECT_EQ(o.GetString("zkp-workflow"), "w");
              EXPECT_TRUE(o.IsSet("auto-save-reports"));
              // Given by the user, yet forced to false rather than removed, so the option still
              // counts as set.
              EXPECT_FALSE(o.GetBool("auto-save-reports"));
              EXPECT_FALSE(o.IsSet("enable-job-per-drive"));
              EXPECT_EQ(o.GetString("disk"), "all");
          } },
        { { "--operating-mode=volume", "--auto-exit", "--consolidated-reporting", "--zkp-workflow-use-default" },
          [](const Options& o) {
              // Volume mode overrules what was given: auto-exit and consolidated reporting end up
              // off, while one job per drive is on without being asked for.
              EXPECT_FALSE(o.GetBool("auto-exit"));
              EXPECT_TRUE(o.GetBool("enable-job-per-drive"));
              EXPECT_FALSE(o.GetBool("consolidated-reporting"));
              EXPECT_TRUE(o.GetBool("disable-individual-config"));
              EXPECT_TRUE(o.GetBool("disable-user-field-prompting"));
              EXPECT_FALSE(o.IsSet("zkp-workflow-use-default"));
              EXPECT_EQ(o.GetInt("auto-start-delay"), 5);
          } },
        { { "--operating-mode=MANUAL", "--workflow=erasure" },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("operating-mode"), "manual");
              EXPECT_FALSE(o.IsSet("workflow"));
              EXPECT_FALSE(o.IsSet("auto-start-delay"));
              // Here disk becomes "all", whereas a load without arguments leaves it unset
              // (DefaultStandardAndNoFile).
              EXPECT_EQ(o.GetString("disk"), "all");
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        Options options;
        Load(options, c.arguments);
        // Dropping an option that does not fit the mode is silent: no row may leave an error
        // message.
        EXPECT_EQ(options.GetLastError(), "");
        c.check(options);
    }
}

TEST_F(OptionsLoaderTest, ClampsAndStartUpRules)
{
    struct Case {
        std::string argument;
        const char* name;
        int expected;
    };
    // Values outside a range are moved to its nearest end instead of being rejected. Percentages
    // run from 1 to 100 and screensaver seconds from 1 to 600; skipped sectors may not go below 0
    // at the beginning or above 1000000 at the end.
    const Case cases[] = {
        { "--verification-percent=0", "verification-percent", 1 },
        { "--verification-percent=250", "verification-percent", 100 },
        { "--verification-percent=40", "verification-percent", 40 },
        { "--erasure-verification-percent=-5", "erasure-verification-percent", 1 },
        { "--verify-beginning-sectors-to-skip=-1", "verify-beginning-sectors-to-skip", 0 },
        { "--verify-end-sectors-to-skip=2000000", "verify-end-sectors-to-skip", 1000000 },
        { "--display-screensaver-seconds=0", "display-screensaver-seconds", 1 },
        { "--display-screensaver-seconds=601", "display-screensaver-seconds", 600 },
    };
    for (const Case& c : cases) {
        Options options;
        Load(options, { c.argument });
        EXPECT_EQ(options.GetInt(c.name), c.expected) << c.argument;
    }

    Options removable;
    // "removable" is a keyword rather than a folder: it is taken out of report-directory and
    // switches report-to-removable on, even against the explicit 0.
    Load(removable, { "--report-directory=removable", "--report-to-removable=0" });
    EXPECT_FALSE(removable.IsSet("report-directory"));
    EXPECT_TRUE(removable.GetBool("report-to-removable"));

    Options perDevice;
    // A user field asked for per device needs one job per drive, so that option is switched on;
    // the next load shows that an explicit 0 is respected.
    Load(perDevice, { "--user1=unset", "--user1-name=Asset", "--user1-per-device" });
    EXPECT_TRUE(perDevice.GetBool("enable-job-per-drive"));
    Options perDeviceGiven;
    Load(perDeviceGiven, { "--user1=unset", "--user1-name=Asset", "--user1-per-device", "--enable-job-per-drive=0" });
    EXPECT_FALSE(perDeviceGiven.GetBool("enable-job-per-drive"));

    Options captive;
    Load(captive, { "--post-perform-smart-test=extended", "--enable-smart-test-captive-mode=false" });
    // The explicit false holds although a SMART test was requested, which would otherwise turn
    // captive mode on.
    EXPECT_FALSE(captive.GetBool("enable-smart-test-captive-mode"));
    EXPECT_EQ(boost::any_cast<SelfTestType>(captive.GetStore().at("post-perform-smart-test").value()),
              SelfTestType::Extended);
}

TEST_F(OptionsLoaderTest, ValidationRunsAfterEachSource)
{
    // The session type is invalid and the cooling mode is valid but not in its final form, so the
    // file's validation has both something to report and something to rewrite.
    ASSERT_TRUE(Write(Path("home/qjv-options.cfg"), "corvane-session-type=watch\ndevice-cooling=Wipe\n"));
    Options options;
    Load(options, { "--operating-mode=batch" });
    const std::string mode = "operating-mode is invalid. Must be one of manual, auto, zkp or volume.";
    // The command line is validated first, so its message leads. The bad mode is still set when
    // the file's values are validated, yet it is reported only once.
    EXPECT_EQ(options.GetLastError(),
              mode + "\ncorvane-session-type is invalid. Must be one of local, monitor, remote, or combined.");
    // "Wipe" is rewritten to "erase" even though the same source holds an invalid session type.
    EXPECT_EQ(options.GetString("device-cooling"), "erase");
}

TEST_F(OptionsLoaderTest, SecretsOfAFailedValidationAreStillDecrypted)
{
    Options source;
    source.SetString("samba-password", "s3cret#1");
    // Saving does not validate, so this bad mode gets into the file and makes validation fail when
    // it is loaded.
    source.SetString("operating-mode", "batch");
    ASSERT_TRUE(OptionsLoader::SaveToDirectory(source, StdPath("home")));
    EXPECT_TRUE(Read(Path("home/qjv-options.cfg")).contains("samba-password=<enc>"));

    Options options;
    Load(options, {});
    // Makes sure that validation really failed, without which the next check would prove nothing.
    EXPECT_NE(options.GetLastError(), "");
    EXPECT_EQ(options.GetString("samba-password"), "s3cret#1");
}

TEST_F(OptionsLoaderTest, SavedFileBytesAndReload)
{
    Options options;
    // Values are given in mixed spelling on purpose (DOD, NTLMv2, short, off), as the file must
    // hold their normalized forms.
    ASSERT_TRUE(OptionsLoader::Parse(options,
                                     { "--report-directory=D:\\Reports #1", "--console", "--language-id=3",
                                       "--verify-type=r", "--ui-scaling-factor=1.25", "--fingerprint-sector=67000",
                                       "--erasure-standard=DOD", "--samba-security=NTLMv2", "--exit-options=4",
                                       "--perform-smart-test=short", "--ws-progress=ws://a", "--ws-progress=ws://b",
                                       "--samba-domain", "", "--auto-exit=off", "--corvane-password=p=w#d" },
                                     false));
    const std::string folder = StdPath("save");
    ASSERT_TRUE(QDir().mkpath(Path("save")));
    // The surplus slashes at the end of the folder must not spoil the path of the saved file.
    ASSERT_TRUE(OptionsLoader::SaveToDirectory(options, folder + "//"));

    const QByteArray bytes = Read(Path("save/qjv-options.cfg"));
    const QList<QByteArray> lines = bytes.split('\n');
    // Fourteen lines and no line end after the last, which would add an empty fifteenth element to
    // the split. The empty samba-domain gets no line.
    ASSERT_EQ(lines.size(), 14);
    // Taken from the file itself, so the comparison below fixes the secret's place and prefix but
    // not its encrypted text. Splitting at "\n" leaves the "\r" on it, which is why only "\n" is
    // added afterwards.
    const QByteArray secret = lines[2];
    EXPECT_TRUE(secret.startsWith("corvane-password=<enc>")) << secret.constData();
    // Options are sorted by name and written in stored form: off becomes 0, DOD becomes dod,
    // NTLMv2 becomes 1 and short becomes 2. The list takes one line per element, in its given
    // order.
    const QByteArray expected = "auto-exit=0\r\n"
                                "console=1\r\n"
        + secret
        + "\n"
          "erasure-standard=dod\r\n"
          "exit-options=4\r\n"
          "fingerprint-sector=67000\r\n"
          "language-id=3\r\n"
          "perform-smart-test=2\r\n"
          "report-directory=D:\\Reports #1\r\n"
          "samba-security=1\r\n"
          "ui-scaling-factor=1.25\r\n"
          "verify-type=r\r\n"
          "ws-progress=ws://a\r\n"
          "ws-progress=ws://b";
    EXPECT_EQ(bytes, expected);
    // The live set never holds the encrypted form.
    EXPECT_EQ(options.GetString("corvane-password"), "p=w#d");

    Options reloaded;
    ASSERT_TRUE(OptionsLoader::ParseConfigFile(reloaded, folder + "/qjv-options.cfg", false));
    EXPECT_EQ(reloaded.GetString("corvane-password"), "p=w#d");
    // The "#" after a blank starts a comment when read back.
    EXPECT_EQ(reloaded.GetString("report-directory"), "D:\\Reports");
    // This is the one value that changed on the way through the file. Putting it back lets the
    // next line compare the two sets as a whole.
    reloaded.SetString("report-directory", "D:\\Reports #1");
    EXPECT_EQ(Options::ToStrings(reloaded.GetStore(), false), Options::ToStrings(options.GetStore(), false));
}

TEST_F(OptionsLoaderTest, EmptyListElementAndLoadedName)
{
    Options options;
    ASSERT_TRUE(OptionsLoader::Parse(options, { "--ws-progress", "", "--report-directory=x" }, false));
    ASSERT_TRUE(QDir().mkpath(Path("out")));
    ASSERT_TRUE(OptionsLoader::SaveToDirectory(options, StdPath("out")));
    // An empty list element is written as a pair of quotes, so it keeps its place in the list.
    EXPECT_EQ(Read(Path("out/qjv-options.cfg")), QByteArray("report-directory=x\r\nws-progress=\"\""));

    // Only the file name of the recorded path is used when saving: the folder comes from the
    // argument, so the file lands in "out" and not on E:.
    options.SetConfigFilePath("E:\\qx-options.cfg");
    ASSERT_TRUE(OptionsLoader::SaveToDirectory(options, StdPath("out")));
    EXPECT_TRUE(QFile::exists(Path("out/qx-options.cfg")));

    // A missing folder is not created; the save reports failure instead.
    EXPECT_FALSE(OptionsLoader::SaveToDirectory(options, StdPath("no/such/folder")));
}

TEST_F(OptionsLoaderTest, ParseEdgeCases)
{
    struct Case {
        std::vector<std::string> tokens;
        std::vector<std::string> rejected;
        std::function<void(const Options&)> check;
    };
    // A token that starts with "--" is not taken as the value of the option before it, so
    // "--report-directory" followed by "--console" lacks its value while console is still read.
    // Names are case-sensitive.
    const Case cases[] = {
        { { "--help" },
          {},
          [](const Options& o) {
              EXPECT_TRUE(o.IsSet("help"));
          } },
        { { "--console=YES" },
          {},
          [](const Options& o) {
              EXPECT_TRUE(o.GetBool("console"));
          } },
        { { "--console=no" },
          {},
          [](const Options& o) {
              EXPECT_FALSE(o.GetBool("console"));
          } },
        { { "--console=2" },
          { "console=2" },
          [](const Options& o) {
              EXPECT_FALSE(o.IsSet("console"));
          } },
        { { "--Console" },
          { "Console" },
          [](const Options& o) {
              EXPECT_FALSE(o.IsSet("console"));
          } },
        { { "--use-tr=0" },
          {},
          [](const Options& o) {
              // "use-tr" fits only one option, so it is accepted as use-trim and stored under the
              // full name.
              EXPECT_TRUE(o.IsSet("use-trim"));
              EXPECT_FALSE(o.GetBool("use-trim"));
          } },
        { { "--wipe-level=n" },
          {},
          [](const Options& o) {
              // The legacy letter n ends up as an erasure standard with id 20, and wipe-level
              // itself is removed.
              EXPECT_EQ(o.GetErasureStandard("erasure-standard").GetId(), 20);
              EXPECT_FALSE(o.IsSet("wipe-level"));
          } },
        { { "--disk", "1", "--report-directory", "--console" },
          { "report-directory" },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("disk"), "1");
              EXPECT_TRUE(o.GetBool("console"));
          } },
        { { "--=x", "--console" },
          { "=x" },
          [](const Options& o) {
              EXPECT_TRUE(o.GetBool("console"));
          } },
        { { "word", "--console" },
          { "word" },
          [](const Options& o) {
              EXPECT_TRUE(o.GetBool("console"));
          } },
        // The next token is the value of a flag too.
        { { "--console", "0" },
          {},
          [](const Options& o) {
              EXPECT_FALSE(o.GetBool("console"));
          } },
        { { "--console", "word" },
          { "console=word" },
          [](const Options& o) {
              // The word was taken as the value of console and then refused, so it is reported
              // together with the option's name.
              EXPECT_FALSE(o.IsSet("console"));
          } },
        { { "--erasure-standard=nope", "--disk=all" },
          { "erasure-standard=nope" },
          [](const Options& o) {
              EXPECT_EQ(o.GetString("disk"), "all");
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens.front());
        Options options;
        // Only a syntax failure fails the parse; a rejected name or value does not.
        const bool syntaxFailure = c.rejected == std::vector<std::string> { "report-directory" }
            || c.rejected == std::vector<std::string> { "=x" };
        // Only the rows with a missing value or an empty name return false; the other rejected
        // tokens leave the result true.
        EXPECT_EQ(OptionsLoader::Parse(options, c.tokens, false), !syntaxFailure);
        EXPECT_EQ(options.GetRejectedOptions(), c.rejected);
        c.check(options);
    }
}

// The error texts are built by replacing placeholders until none is left: a token that
// holds its own placeholder once made that loop endless.
TEST_F(OptionsLoaderTest, TokensHoldingTheErrorTextsPlaceholdersAreRejectedLikeAnyOther)
{
    for (const std::string token : { "--%option%=", "--%original_token%=", "--x%canonical_option%%prefix%=" }) {
        SCOPED_TRACE(token);
        Options options;
        EXPECT_FALSE(OptionsLoader::Parse(options, { token, "--console" }, false));
        // Rejected tokens are listed without their leading dashes, hence substr(2).
        EXPECT_EQ(options.GetRejectedOptions(), std::vector<std::string> { token.substr(2) });
        EXPECT_TRUE(options.GetBool("console"));
        // No percent sign may be left in the message, neither from a template nor from the token.
        EXPECT_EQ(options.GetLastError().find('%'), std::string::npos) << options.GetLastError();
    }
}

TEST_F(OptionsLoaderTest, CommandLineFaultsNameTheTokenNeverItsValue)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> faults;
    };
    // The rows with secret1 and secret2 show that a fault names the option but not its value. In
    // the token with control characters, the hex escape \x07 ends at "g" only because that is not
    // a hex digit; a letter from a to f there would change the byte.
    const Case cases[] = {
        { {}, {} },
        { { "--console", "--drive-info=\\\\.\\PhysicalDrive0", "--erasure-standard=dod" }, {} },
        { { "--drive-info", "\\\\.\\PhysicalDrive0" }, {} },
        { { "--bogus" }, { "Unknown option: --bogus" } },
        { { "--frobnicate=secret1" }, { "Unknown option: --frobnicate" } },
        { { "-x" }, { "Unknown option: -x" } },
        { { "--drive-info" }, { "The option --drive-info needs a value." } },
        { { "--drive-info", "--console" }, { "The option --drive-info needs a value." } },
        { { "--console=maybe" }, { "The option --console has a value it cannot take." } },
        { { "--language-id=secret2" }, { "The option --language-id has a value it cannot take." } },
        { { "--bogus", "--hpa-shrink" }, { "The option --hpa-shrink needs a value.", "Unknown option: --bogus" } },
        // The caller's terminal gets the token written out; a refused standard, the keys it takes.
        { { "--bo\x1b]0;x\x07gus" }, { "Unknown option: --bo\\x1B]0;x\\x07gus" } },
        { { "--erasure-standard=nonsense" },
          { "The option --erasure-standard has a value it cannot take. It takes an erasure standard's key or "
            "number: aperiodic_random, random_byte_3x, dod, dod_ece, hmg_lower, hmg_higher, cesg_higher, "
            "rcmp_tssit, us_army, afssi_5020, navso, ncsc, bsi_vs, bsi_gs, bsi_gsk, bsi_gse, crv_ssd, ieee_purge, "
            "nist_purge, bruce_schneier, peter_gutmann, firmware, extended_firmware, opnavinst, crypto_erase, "
            "tcg_crypto_erase, nsa." } },
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "quillmere");
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        std::vector<std::string> faults = OptionsLoader::CommandLineFaults(static_cast<int>(argv.size()), argv.data());
        std::vector<std::string> expected = c.faults;
        // Both lists are sorted because the order of the faults is not part of what is promised;
        // only their texts and number count.
        std::sort(faults.begin(), faults.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(faults, expected) << (c.arguments.empty() ? std::string() : c.arguments.front());
    }
}

TEST_F(OptionsLoaderTest, AnUnreadableConfigPathIsAMisconfiguration)
{
    // A folder where the file should be: it exists, yet cannot be read as one.
    ASSERT_TRUE(QDir().mkpath(Path("home/folder.cfg")));
    Options options;
    Load(options, { "--config-path=" + StdPath("home/folder.cfg") });
    // The folder passes the existence check, so the message gives the reason for the failed read
    // instead of saying that the file does not exist.
    EXPECT_EQ(options.GetLastError(), "The configuration file " + StdPath("home/folder.cfg")
                                          + " cannot be read: the file is not a regular file.");
}

// Another user's file in a shared current folder, or a link to a file only root may read,
// would choose this run's portal and certificate checks or show that file's lines as
// discarded options: a searched folder counts only when it is the user's own and no one
// else may write it, and a file only when it is the user's own regular file. Each one
// passed over is named with why, and the search goes on; a FIFO never holds the start.
TEST_F(OptionsLoaderTest, SearchedFilesComeOnlyFromTheUsersOwnFolders)
{
    // Each line would leave its own trace if the file were read: a portal address, a switched-off
    // certificate check, and a line that is no option and would turn up among the rejected ones.
    const QByteArray planted = "corvane-url=https://127.0.0.1:9\n"
                               "corvane-validate-remote-certificate=false\n"
                               "root-secret-token-XYZ\n";
    const QString secret = Path("root-only.cfg");
    ASSERT_TRUE(Write(secret, planted));
    ASSERT_TRUE(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString current = Path("current/qjv-options.cfg");
    // Giving a file to another user needs root, so one case below depends on this.
    const bool root = ::geteuid() == 0;
    // plant creates the offending file and returns false if it could not, so a failed setup is not
    // mistaken for a refusal. why is the exact reason expected in the list of skipped files.
    const struct {
        const char* name;
        mode_t currentMode;
        std::function<bool()> plant;
        const char* why;
    } cases[] = {
        { "a shared current folder", 01777,
          [&] {
              return Write(current, planted);
          },
          "its folder may be written by other users" },
        { "another user's file", 0755,
          [&] {
              return Write(current, planted) && ::chown(QFile::encodeName(current).constData(), 65534, 65534) == 0;
          },
          "the file belongs to another user" },
        { "a link to a root-only file", 0755,
          [&] {
              // The link sits at the searched path and points to the secret. It is refused for
              // being a link, so the case also holds under root, which could read the target.
              return QFile::link(secret, current);
          },
          "the file is a link" },
        { "a FIFO", 0755,
          [&] {
              // An ordinary open of a FIFO for reading waits until someone writes to it, which
              // would hang the load.
              return ::mkfifo(QFile::encodeName(current).constData(), 0666) == 0;
          },
          "the file is not a regular file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (QLatin1String(c.name) == QLatin1String("another user's file") && !root) {
            std::cout << "another user's file left out: giving a file away needs root" << std::endl;
            continue;
        }
        // Clears the previous case: mkfifo and link fail where a name already exists, and Write
        // would follow a left-over link into the secret file. Removing a link leaves its target
        // untouched.
        QFile::remove(current);
        ASSERT_TRUE(c.plant());
        // chmod sets exactly these bits, whereas the mode of a newly created folder would also
        // depend on the umask.
        ASSERT_EQ(::chmod(QFile::encodeName(Path("current")).constData(), c.currentMode), 0);
        Options options;
        Load(options, {});
        EXPECT_FALSE(options.IsSet(Common::OptionNames::CorvaneUrl));
        // Unset or true are both acceptable; only the planted false would show that the file was
        // used.
        EXPECT_FALSE(options.IsSet(Common::OptionNames::CorvaneValidateRemoteCertificate)
                     && !options.GetBool(Common::OptionNames::CorvaneValidateRemoteCertificate));
        EXPECT_EQ(options.GetConfigFilePath(), "");
        // The third planted line would appear here if the file had been read.
        EXPECT_TRUE(options.GetRejectedOptions().empty());
        EXPECT_EQ(OptionsLoader::SkippedConfigFiles(),
                  std::vector<std::string> { QDir::toNativeSeparators(current).toStdString() + " - " + c.why });
    }
    // The user's own file in the user's own folder is read, and nothing is passed over.
    QFile::remove(current);
    ASSERT_TRUE(Write(current, "disk=all\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(Path("current")).constData(), 0755), 0);
    Options options;
    Load(options, {});
    EXPECT_EQ(options.GetString("disk"), "all");
    // The new load starts the list afresh, so the refusals of the earlier cases are gone.
    EXPECT_TRUE(OptionsLoader::SkippedConfigFiles().empty());
}

// A file named with --config-path is the operator's choice: read through a link, but only
// the operator's own file that no one else may write, and a FIFO is refused at once rather
// than waited on; the refusal names the file and why.
TEST_F(OptionsLoaderTest, ANamedFileIsReadOnlyWhenItIsTheOperatorsOwn)
{
    ASSERT_TRUE(Write(Path("home/site.cfg"), "disk=1\n"));
    ASSERT_TRUE(QFile::link(Path("home/site.cfg"), Path("home/link.cfg")));
    Options linked;
    Load(linked, { "--config-path=" + StdPath("home/link.cfg") });
    // The same kind of link that is refused in a searched folder is followed when the user names
    // it.
    EXPECT_EQ(linked.GetString("disk"), "1");
    EXPECT_EQ(linked.GetLastError(), "");
    EXPECT_EQ(OptionsLoader::NamedConfigFileFault(), "");

    // The mode grants nothing to other users, so the refusal can only come from the file being a
    // FIFO.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("home/fifo.cfg")).constData(), 0600), 0);
    ASSERT_TRUE(Write(Path("home/shared.cfg"), "disk=1\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(Path("home/shared.cfg")).constData(), 0666), 0);
    // One byte over the limit: 1024 * 1024 + 1 is 1048577, and the largest size accepted is
    // 1048576.
    ASSERT_TRUE(Write(Path("home/large.cfg"), QByteArray(1024 * 1024 + 1, '#')));
    struct Case {
        const char* name;
        const char* why;
    };
    // A vector rather than an array, because the case with a foreign owner is added only when the
    // test runs as root.
    std::vector<Case> cases { { "fifo.cfg", "the file is not a regular file" },
                              { "shared.cfg", "the file may be written by other users" },
                              { "large.cfg", "the file is larger than 1048576 bytes" } };
    if (::geteuid() == 0) {
        ASSERT_TRUE(Write(Path("home/foreign.cfg"), "disk=1\n"));
        ASSERT_EQ(::chown(QFile::encodeName(Path("home/foreign.cfg")).constData(), 65534, 65534), 0);
        cases.push_back({ "foreign.cfg", "the file belongs to another user" });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options refused;
        Load(refused, { "--config-path=" + StdPath(QStringLiteral("home/") + QLatin1String(c.name)) });
        EXPECT_FALSE(refused.IsSet("disk"));
        const std::string unread
            = "The configuration file " + StdPath(QStringLiteral("home/") + QLatin1String(c.name)) + " cannot be read: " + c.why + ".";
        EXPECT_EQ(refused.GetLastError(), unread);
        // The fault must match the message in Options word for word.
        EXPECT_EQ(OptionsLoader::NamedConfigFileFault(), unread) << "the text mode ends on it";
    }
    Options missing;
    // A missing file counts as a fault too, and its message replaces the one left by the previous
    // load.
    Load(missing, { "--config-path=" + StdPath("home/missing.cfg") });
    EXPECT_EQ(OptionsLoader::NamedConfigFileFault(),
              "The configuration file " + StdPath("home/missing.cfg") + " does not exist.");
}
