/*
 * Runs DeviceStackAccess::inject8021xStack against a simulated build computer and a mounted image,
 * then reads back the files, registry hives, log and collected exceptions. SetUpHost fills the
 * host's Windows folder, leaving out what a test wants absent, before the injection is called on
 * the fixture's builder. Registry results are compared as text: KeyValues cuts one key out of a
 * hive export, and HexText, Sz and Sorted build the lines expected there. Two kinds of failure are
 * told apart: a refusal is the returned status, while a single value that can't be written goes to
 * exceptions() and the status stays 0.
 */
#include "builder/image/ImageBuilder.h"

#include "DeviceStackFixture.h"

namespace {

using namespace device_stack_test;

// A test that leaves one of these out of System32 must supply it under WinSxS or expect a refusal
// with code 11.
const QStringList stackLibraries {
    "dot3svc.dll",  "dot3api.dll",     "dot3cfg.dll",         "dot3msm.dll",          "onex.dll",
    "eapsvc.dll",   "eappcfg.dll",     "eapphost.dll",        "eappprxy.dll",         "eapputil.dll",
    "rastls.dll",   "raschap.dll",     "wcmapi.dll",          "MobileNetworking.dll", "sysntfy.dll",
    "wmiclnt.dll",  "netsetupapi.dll", "rtutils.dll",         "wkscli.dll",           "cryptsp.dll",
    "rmclient.dll", "l2gpstore.dll",   "wirednetworkcsp.dll", "dot3gpclnt.dll",
};

const QStringList schemaFiles { "LAN_profile_v1.xsd", "LAN_policy_v1.xsd", "OneX_v1.xsd" };
// Unlike a library or a schema, a missing message file isn't fatal: the first test leaves out
// onex.dll.mui and still expects status 0 and one warning.
const QStringList messageFiles { "dot3cfg.dll.mui", "dot3api.dll.mui", "dot3msm.dll.mui",
                                 "onex.dll.mui",    "rastls.dll.mui",  "raschap.dll.mui" };

// hivexregedit's hex(type): form of UTF-16LE text data.
QString HexText(int type, const QStringList& texts, bool list)
{
    // Each UTF-16 unit gives its low byte, then its high byte. The text A with type 1 and no list
    // becomes hex(1):41,00,00,00, where the last two bytes are the terminator.
    QByteArray bytes;
    for (const QString& text : texts) {
        for (const QChar c : text)
            bytes += char(c.unicode() & 0xFF), bytes += char(c.unicode() >> 8);
        bytes += QByteArray(2, '\0');
    }
    // A multi-string value ends with an empty string, so a list needs two more zero bytes after
    // the last text's own terminator: a list of just A ends in six bytes, 41,00,00,00,00,00.
    if (list)
        bytes += QByteArray(2, '\0');
    QStringList parts;
    // The cast to quint8 keeps a byte above 7f from being taken as negative where char is signed.
    // Width 2 with zero fill writes 0 as 00, as the export does.
    for (const char byte : bytes)
        parts << QString("%1").arg(quint8(byte), 2, 16, QLatin1Char('0'));
    return QString("hex(%1):%2").arg(type).arg(parts.join(','));
}

// Type 1 is REG_SZ. The tests also use 2 for REG_EXPAND_SZ, which paths with %SystemRoot% need,
// and 7 for REG_MULTI_SZ, the one that takes list = true.
QString Sz(const QString& text)
{
    return HexText(1, { text }, false);
}

// The values of one key of an export, as its lines "name"=data, sorted.
QStringList KeyValues(const QString& exported, const QString& key)
{
    // An absent key and a key without values both give an empty list, so an empty result doesn't
    // prove that the key exists.
    QStringList values;
    bool inKey = false;
    for (const QString& line : exported.split('\n')) {
        const QString trimmed = line.trimmed();
        // A bracketed line is a key heading and switches collecting on or off. The whole heading
        // has to match, so the values of dot3svc\Parameters aren't mixed into those of dot3svc.
        if (trimmed.startsWith('['))
            inKey = trimmed == "[" + key + "]";
        else if (inKey && !trimmed.isEmpty())
            values << trimmed;
    }
    values.sort();
    return values;
}

// KeyValues returns its lines sorted, so an expected list goes through the same sort and can be
// written in whatever order reads best.
QStringList Sorted(QStringList values)
{
    values.sort();
    return values;
}

class Dot1xStack : public DeviceStackTest {
protected:
    // Every file the stack takes, in the build computer's Windows folder.
    void SetUpHost(const QStringList& skipLibraries = {}, const QStringList& skipMessages = {})
    {
        // The content carries the file's name, so a test can tell from the bytes which library
        // arrived. The helper has to stay void because ASSERT_TRUE returns without a value.
        for (const QString& library : stackLibraries)
            if (!skipLibraries.contains(library)) {
                ASSERT_TRUE(Host("System32/" + library, "library " + library.toUtf8()));
            }
        ASSERT_TRUE(Host("inf/ndisuio.inf", "[Version]\r\n"));
        for (const QString& schema : schemaFiles)
            ASSERT_TRUE(Host("L2Schemas/" + schema, "<xs:schema/>"));
        for (const QString& message : messageFiles)
            if (!skipMessages.contains(message)) {
                ASSERT_TRUE(Host("System32/en-US/" + message, "mui " + message.toUtf8()));
            }
    }
};

TEST_F(Dot1xStack, CopiesTheStackAndRegistersItInTheCommittedHives)
{
    // rmclient.dll is missing from System32 and lies in one of two WinSxS folders, so the search
    // has to get past the unrelated one.
    SetUpHost({ "rmclient.dll" }, { "onex.dll.mui" });
    ASSERT_TRUE(Host("WinSxS/amd64_other_31bf3856ad364e35/unrelated.dll", "x"));
    ASSERT_TRUE(Host("WinSxS/amd64_rmclient_31bf3856ad364e35/rmclient.dll", "library rmclient.dll"));
    const QString software = Mounted("Windows/System32/config/") + "SOFTWARE";
    SetHiveValue(software, "Microsoft\\Windows NT\\CurrentVersion\\Svchost", "LocalSystemNetworkRestricted",
                 REG_MULTI_SZ, Wide({ "WlanSvc" }, true));
    MountWim();

    LogCapture log;
    const ErrorStatus status = DeviceStackAccess::inject8021xStack(builder);
    EXPECT_EQ(status.code, 0) << status.detail.toStdString();
    EXPECT_TRUE(exceptions().isEmpty()) << Codes().toStdString();
    // The list in the message is Qt's debug form of a QStringList, quotes included, so logging
    // another container type or joining the names would change this text.
    EXPECT_EQ(log.Count("Searching WinSxS for 1 missing 802.1x DLL(s): QList(\"rmclient.dll\")"), 1)
        << log.Messages().join('\n').toStdString();
    EXPECT_EQ(log.Count("  Found in WinSxS:"), 1);
    EXPECT_TRUE(log.Contains("amd64_rmclient_31bf3856ad364e35/rmclient.dll"));
    EXPECT_EQ(log.Count("Warning: MUI not found on host (non-fatal):"), 1);
    EXPECT_TRUE(log.Contains("Warning: MUI not found on host (non-fatal): \"onex.dll.mui\""));
    // The registry path contains a space, so it needs quotes of its own inside the quoted cmd /c
    // command; they are written doubled.
    EXPECT_EQ(ReadNative(Mounted("Windows/System32/configdot3svc.cmd")),
              "cmd /c \"netcfg -e -c p -i MS_NDISUIO\"\r\n"
              "cmd /c \"reg add \"\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WinPE\"\" "
              "/t REG_DWORD /v SkipWaitForNetwork /d 1 /f\"\r\n");
    // Both hives were given back before the commit.
    HKEY key = nullptr;
    // The injection loads the offline hives under these two names. When neither can be opened any
    // more, both have been unloaded.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"BUILDER_DOT3_SYS", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"BUILDER_DOT3_SW", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    Commit();

    // From here on the checks read the committed image and not the mounted folder, so an edit that
    // never reached the image would be noticed.
    const QStringList listing = Listing();
    for (const QString& library : stackLibraries)
        EXPECT_TRUE(listing.contains("/Windows/System32/" + library)) << library.toStdString();
    EXPECT_EQ(ReadNative(Extract("/Windows/System32/rmclient.dll")), "library rmclient.dll");
    EXPECT_TRUE(listing.contains("/Windows/INF/ndisuio.inf"));
    for (const QString& schema : schemaFiles)
        EXPECT_TRUE(listing.contains("/Windows/L2Schemas/" + schema)) << schema.toStdString();
    // One comparison covers both directions: the five files the host had must be in the image, and
    // the one left out must not be.
    for (const QString& message : messageFiles)
        EXPECT_EQ(listing.contains("/Windows/System32/en-US/" + message), message != "onex.dll.mui")
            << message.toStdString();
    EXPECT_TRUE(listing.contains("/Windows/System32/configdot3svc.cmd"));

    const QString system = Extract("/Windows/System32/config/SYSTEM");
    const QString exported = ExportHive(system);
    const QString services = "\\ControlSet001\\Services\\";
    // The whole key is compared, so a value too many fails as well as a missing one. The key holds
    // eleven values, a number the test with the failing write builds on.
    EXPECT_EQ(
        KeyValues(exported, services + "dot3svc"),
        Sorted(
            { "\"Description\"=" + Sz("Wired AutoConfig"), "\"DisplayName\"=" + Sz("Wired AutoConfig"),
              "\"ErrorControl\"=dword:00000001", "\"Group\"=" + Sz("TDI"),
              "\"ImagePath\"="
                  + HexText(2, { "%SystemRoot%\\System32\\svchost.exe -k LocalSystemNetworkRestricted -p" }, false),
              "\"ObjectName\"=" + Sz("LocalSystem"), "\"Start\"=dword:00000002", "\"Type\"=dword:00000020",
              "\"ServiceSidType\"=dword:00000001",
              "\"DependOnService\"=" + HexText(7, { "RpcSs", "Ndisuio", "Eaphost" }, true),
              "\"RequiredPrivileges\"="
                  + HexText(
                      7, { "SeChangeNotifyPrivilege", "SeImpersonatePrivilege", "SeAuditPrivilege", "SeTcbPrivilege" },
                      true) }))
        << exported.toStdString();
    EXPECT_EQ(KeyValues(exported, services + "dot3svc\\Parameters"),
              Sorted({ "\"ServiceDll\"=" + HexText(2, { "%SystemRoot%\\System32\\dot3svc.dll" }, false),
                       "\"ServiceDllUnloadOnStop\"=dword:00000001", "\"ServiceMain\"=" + Sz("Dot3SvcMain") }));
    EXPECT_EQ(KeyValues(exported, services + "EapHost"),
              Sorted({ "\"Description\"=" + Sz("Extensible Authentication Protocol"),
                       "\"DisplayName\"=" + Sz("Extensible Authentication Protocol"), "\"ErrorControl\"=dword:00000001",
                       "\"ImagePath\"=" + HexText(2, { "%SystemRoot%\\System32\\svchost.exe -k netsvcs -p" }, false),
                       "\"ObjectName\"=" + Sz("LocalSystem"), "\"Start\"=dword:00000002", "\"Type\"=dword:00000020",
                       "\"UseLegacyTlsStack\"=dword:00000001" }));
    EXPECT_EQ(KeyValues(exported, services + "EapHost\\Parameters"),
              Sorted({ "\"ServiceDll\"=" + HexText(2, { "%SystemRoot%\\System32\\eapsvc.dll" }, false),
                       "\"ServiceDllUnloadOnStop\"=dword:00000001" }));
    // Spelling out std::pair gives all three elements one type, without which the braced list
    // couldn't be looped over. Each method's key must hold exactly two values, both naming the
    // same library.
    for (const auto& [method, library] :
         { std::pair { "13", "rastls.dll" }, std::pair { "25", "rastls.dll" }, std::pair { "26", "raschap.dll" } }) {
        const QString path = HexText(2, { QString("%SystemRoot%\\System32\\") + library }, false);
        EXPECT_EQ(KeyValues(exported, services + "Rasman\\PPP\\EAP\\" + method),
                  Sorted({ "\"Path\"=" + path, "\"ConfigUIPath\"=" + path }))
            << method;
    }
    // Reads the number straight from the hive file, a second check that doesn't depend on the
    // export text or on KeyValues.
    EXPECT_EQ(RunTool("hivexget", { system, services + "dot3svc", "Start" }).trimmed(), "2");

    const QString exportedSoftware = ExportHive(Extract("/Windows/System32/config/SOFTWARE"));
    // The group that existed keeps WlanSvc and gets dot3svc behind it; netsvcs, which the test
    // didn't set, holds EapHost alone.
    EXPECT_EQ(KeyValues(exportedSoftware, "\\Microsoft\\Windows NT\\CurrentVersion\\Svchost"),
              Sorted({ "\"LocalSystemNetworkRestricted\"=" + HexText(7, { "WlanSvc", "dot3svc" }, true),
                       "\"netsvcs\"=" + HexText(7, { "EapHost" }, true) }))
        << exportedSoftware.toStdString();
    EXPECT_EQ(KeyValues(exportedSoftware, "\\Microsoft\\NetSh"), Sorted({ "\"dot3cfg\"=" + Sz("dot3cfg.dll") }));
    EXPECT_EQ(
        KeyValues(exportedSoftware, "\\Microsoft\\Windows NT\\CurrentVersion\\WinPE\\OC\\Microsoft-WinPE-Dot3Svc"),
        Sorted({ "\"1. Install and configure Dot3Svc\"=" + Sz("configdot3svc.cmd") }));
}

TEST_F(Dot1xStack, GroupsThatListTheServicesAlreadyAreLeftAsTheyWere)
{
    SetUpHost();
    const QString software = Mounted("Windows/System32/config/") + "SOFTWARE";
    const QString key = "Microsoft\\Windows NT\\CurrentVersion\\Svchost";
    // One service stands first in its group and the other last, so looking at only one end of a
    // list wouldn't find both.
    SetHiveValue(software, key, "LocalSystemNetworkRestricted", REG_MULTI_SZ, Wide({ "dot3svc", "WlanSvc" }, true));
    SetHiveValue(software, key, "netsvcs", REG_MULTI_SZ, Wide({ "Schedule", "EapHost" }, true));
    const QString before = KeyValues(ExportHive(software), "\\" + key).join('\n');

    LogCapture log;
    EXPECT_EQ(DeviceStackAccess::inject8021xStack(builder).code, 0);
    EXPECT_TRUE(exceptions().isEmpty()) << Codes().toStdString();
    // Equal exports rule out a second entry as well as a new order: adding again would have given
    // dot3svc, WlanSvc, dot3svc.
    EXPECT_EQ(KeyValues(ExportHive(software), "\\" + key).join('\n'), before);
    // Every library was in the system folder: the component store was not searched.
    EXPECT_FALSE(log.Contains("WinSxS"));
}

TEST_F(Dot1xStack, AFailingValueWriteIsOneExceptionAndTheOthersAreWritten)
{
    SetUpHost();
    // The fault goes by value name. Of the keys compared in the first test only dot3svc has a
    // ServiceSidType, so just one write fails.
    ASSERT_TRUE(machine.WriteFile("registry/faults.json",
                                  R"({"RegSetValueExW": {"valueName": "ServiceSidType", "error": 1021}})"));
    EXPECT_EQ(DeviceStackAccess::inject8021xStack(builder).code, 0);
    ASSERT_EQ(exceptions().size(), 1) << Codes().toStdString();
    EXPECT_EQ(exceptions()[0].code, 45);
    const QString exported = ExportHive(Mounted("Windows/System32/config/") + "SYSTEM");
    const QStringList values = KeyValues(exported, "\\ControlSet001\\Services\\dot3svc");
    // Eleven values less the failed one. The checks that follow look at another value of this key,
    // at another key and at the other hive, to show that the work went on.
    EXPECT_EQ(values.size(), 10) << exported.toStdString();
    EXPECT_FALSE(values.join('\n').contains("ServiceSidType"));
    EXPECT_TRUE(values.contains(
        "\"RequiredPrivileges\"="
        + HexText(7, { "SeChangeNotifyPrivilege", "SeImpersonatePrivilege", "SeAuditPrivilege", "SeTcbPrivilege" },
                  true)));
    EXPECT_EQ(KeyValues(exported, "\\ControlSet001\\Services\\Rasman\\PPP\\EAP\\26").size(), 2);
    EXPECT_EQ(KeyValues(ExportHive(Mounted("Windows/System32/config/") + "SOFTWARE"), "\\Microsoft\\NetSh").size(), 1);
}

TEST_F(Dot1xStack, RefusalsCopyNothing)
{
    struct Case {
        const char* name;
        Architecture architecture;
        QStringList absent;
        int code;
        QString detail;
    };
    // The two architecture cases have every library in place, so a missing file can't be what
    // stops them. The two Amd64 cases get past that check and fail in the search, which names all
    // missing libraries in one detail.
    const Case cases[] = {
        { "arm64 target",
          Architecture::Arm64,
          {},
          39,
          "802.1x injection skipped: host architecture does not match target architecture" },
        { "no architecture", Architecture::None, {}, 39, "802.1x injection skipped: unsupported target architecture" },
        { "a library nowhere", Architecture::Amd64, { "wkscli.dll" }, 11, "802.1x stack DLL(s) not found: wkscli.dll" },
        { "two libraries nowhere",
          Architecture::Amd64,
          { "onex.dll", "cryptsp.dll" },
          11,
          "802.1x stack DLL(s) not found: onex.dll, cryptsp.dll" },
    };
    for (const Case& c : cases) {
        // Files of the case before would fill the gap: onex.dll, written for the wkscli.dll case,
        // would still be found in the last one.
        QDir(machine.Path("drives/C/Windows")).removeRecursively();
        SetUpHost(c.absent);
        // Gives the search a component store folder to look into that doesn't hold the library.
        ASSERT_TRUE(Host("WinSxS/amd64_empty/readme.txt", "x"));
        options().Architecture = c.architecture;
        // Taken just before the call, so that even one file copied ahead of the refusal shows up
        // as a difference.
        const QStringList before = Snapshot(tree);
        const ErrorStatus status = DeviceStackAccess::inject8021xStack(builder);
        EXPECT_EQ(status.code, c.code) << c.name;
        EXPECT_EQ(status.detail, c.detail) << c.name;
        EXPECT_EQ(Snapshot(tree), before) << c.name;
        EXPECT_TRUE(exceptions().isEmpty()) << c.name;
    }
}

TEST_F(Dot1xStack, LaterRefusalsKeepWhatWasCopiedAndGiveTheHivesBack)
{
    // A null file or hive name removes nothing, and a null detail leaves the status detail
    // unchecked, as in both hive cases.
    struct Case {
        const char* name;
        const char* removedHostFile; // relative to the Windows folder
        const char* removedImageHive;
        int code;
        const char* detail;
    };
    const Case cases[] = {
        { "no ndisuio.inf", "inf/ndisuio.inf", nullptr, 11, "ndisuio.inf" },
        { "a schema missing", "L2Schemas/OneX_v1.xsd", nullptr, 11, "OneX_v1.xsd" },
        { "no SYSTEM hive", nullptr, "SYSTEM", 45, nullptr },
        { "no SOFTWARE hive", nullptr, "SOFTWARE", 45, nullptr },
    };
    for (const Case& c : cases) {
        // The case before left libraries in the image and a file missing on the host. The tree is
        // therefore deleted and built again by SetUp, and SetUpHost restores the host files.
        QDir(tree).removeRecursively();
        SetUp();
        SetUpHost();
        if (c.removedHostFile) {
            ASSERT_TRUE(QFile::remove(HostPath(c.removedHostFile))) << c.name;
        }
        if (c.removedImageHive) {
            ASSERT_TRUE(QFile::remove(Mounted(QString("Windows/System32/config/") + c.removedImageHive))) << c.name;
        }
        const ErrorStatus status = DeviceStackAccess::inject8021xStack(builder);
        EXPECT_EQ(status.code, c.code) << c.name;
        if (c.detail) {
            EXPECT_EQ(status.detail, c.detail) << c.name;
        }
        // The libraries are copied before a missing INF, schema or hive is noticed, so this one
        // stays in the image in all four cases.
        EXPECT_TRUE(QFileInfo::exists(Mounted("Windows/System32/dot3svc.dll"))) << c.name;
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"BUILDER_DOT3_SYS", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"BUILDER_DOT3_SW", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        // The SOFTWARE hive is edited only after the SYSTEM hive was.
        if (c.removedImageHive && QString(c.removedImageHive) == "SYSTEM") {
            EXPECT_TRUE(
                KeyValues(ExportHive(Mounted("Windows/System32/config/SOFTWARE")), "\\Microsoft\\NetSh").isEmpty());
        }
    }
}

} // namespace
