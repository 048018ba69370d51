#include "builder/image/AdkSource.h"
#include "builder/image/WimSource.h"
#include "builder/image/WinReSource.h"
#include "builder/services/DiskEnumeration.h"

#include "winapi/files/FileAttributes.h"
#include "winapi/registry/Registry.h"

#include "BuilderImageTestSupport.h"
#include "support/LogCapture.h"
#include "support/SavedEnvironment.h"
#include "support/StandInPortal.h"
#include "support/StorageDrives.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

const char* const KitsKey = "SOFTWARE\\Microsoft\\Windows Kits\\Installed Roots";

using BuilderImageTestSupport::WriteFile;

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The host's folders point into a fake root, and working folders land in a temporary
// folder of the test's own.
class ImageSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.isValid() && temp.isValid());
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        qputenv("ProgramFiles", Host("Program Files").toLocal8Bit());
        qputenv("ProgramFiles(x86)", Host("Program Files (x86)").toLocal8Bit());
        qputenv("WINDIR", Host("Windows").toLocal8Bit());
        qputenv("SystemDrive", Host("").toLocal8Bit());
    }
    void TearDown() override { environment.Restore(); }

    QString Host(const QString& relative) const { return host.filePath(relative); }
    QStringList WorkingFolders() const { return QDir(temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
    static void SetKitsRoot(const QString& root)
    {
        HKEY opened = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, KitsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
            ERROR_SUCCESS);
        const QByteArray value = root.toUtf8();
        ASSERT_EQ(RegSetValueExA(opened, "KitsRoot10", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.constData()),
                                 DWORD(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(opened);
    }
    // An add-on with the given architecture folders under a program-files folder.
    QString InstallAdk(const QString& programFiles, const QStringList& architectures) const
    {
        const QString root
            = Host(programFiles + "/Windows Kits/10/Assessment and Deployment Kit/Windows Preinstallation Environment");
        for (const QString& architecture : architectures) {
            EXPECT_TRUE(
                WriteFile(root + "/" + architecture + "/Media/bootmgr", "boot manager " + architecture.toUtf8()));
            EXPECT_TRUE(WriteFile(root + "/" + architecture + "/Media/Boot/BCD", "bcd"));
            EXPECT_TRUE(WriteFile(root + "/" + architecture + "/en-us/winpe.wim", "wim " + architecture.toUtf8()));
        }
        return root;
    }

    TestMachine machine;
    SavedEnvironment environment { "TMPDIR", "ProgramFiles", "ProgramFiles(x86)", "WINDIR", "SystemDrive" };
    QTemporaryDir host;
    QTemporaryDir temp;
};

TEST_F(ImageSourceTest, AdkFoundByRegistryThroughTheSwapOrByTheX86Folder)
{
    AdkSource adk;
    EXPECT_FALSE(adk.isAvailable());
    EXPECT_TRUE(adk.supportedArchitectures().isEmpty());
    EXPECT_TRUE(adk.featurePackages(Architecture::Amd64).isEmpty());

    // No KitsRoot10: the x86 program-files folder gives the kit's root.
    InstallAdk("Program Files (x86)", { "amd64" });
    EXPECT_EQ(findAdkFolder(AdkFolder::WinPeRoot, Architecture::None),
              Host("Program Files (x86)")
                  + "\\Windows Kits\\10\\Assessment and Deployment Kit\\Windows Preinstallation Environment");
    EXPECT_TRUE(adk.isAvailable());
    QDir(Host("Program Files (x86)")).removeRecursively();

    // A KitsRoot10 into a missing folder under the x86 folder: the other program-files
    // folder holds the add-on.
    InstallAdk("Program Files", { "amd64" });
    SetKitsRoot(Host("Program Files (x86)") + "\\Windows Kits\\10\\");
    const QString found = findAdkFolder(AdkFolder::WinPeRoot, Architecture::None);
    EXPECT_TRUE(found.startsWith(Host("Program Files") + "\\")) << found.toStdString();
    EXPECT_TRUE(adk.isAvailable());
    EXPECT_EQ(adk.supportedArchitectures(), QList<Architecture> { Architecture::Amd64 });
}

TEST_F(ImageSourceTest, AdkOffersAmd64ThenArm64AndPreparesFreshFolders)
{
    const QString root = InstallAdk("Program Files (x86)", { "x86", "arm64", "amd64" });
    AdkSource adk;
    EXPECT_EQ(adk.supportedArchitectures(), (QList<Architecture> { Architecture::Amd64, Architecture::Arm64 }));

    WorkingImage first;
    ASSERT_EQ(adk.prepare(Architecture::Arm64, &first).code, 0);
    EXPECT_EQ(first.architecture, Architecture::Arm64);
    EXPECT_EQ(first.wimPath, first.workingDirectory + "/media/sources/boot.wim");
    EXPECT_EQ(first.mountDirectory, first.workingDirectory + "/mount");
    EXPECT_TRUE(QDir(first.mountDirectory).isEmpty());
    EXPECT_EQ(ReadFile(first.wimPath), "wim arm64");
    EXPECT_EQ(ReadFile(first.workingDirectory + "/media/bootmgr"), "boot manager arm64");
    EXPECT_EQ(ReadFile(first.workingDirectory + "/media/Boot/BCD"), "bcd");
    WorkingImage second;
    ASSERT_EQ(adk.prepare(Architecture::Arm64, &second).code, 0);
    EXPECT_NE(second.workingDirectory, first.workingDirectory);
    EXPECT_EQ(WorkingFolders().size(), 2);

    EXPECT_EQ(adk.prepare(Architecture::Amd64, nullptr).code, 3);
    EXPECT_EQ(adk.prepare(Architecture::None, &second).code, 2);
    EXPECT_EQ(WorkingFolders().size(), 2);

    // A missing winpe.wim: 27 with the copy's detail.
    ASSERT_TRUE(QFile::remove(root + "/amd64/en-us/winpe.wim"));
    WorkingImage missing;
    const ErrorStatus failed = adk.prepare(Architecture::Amd64, &missing);
    EXPECT_EQ(failed.code, 27);
    EXPECT_TRUE(failed.detail.endsWith("winpe.wim")) << failed.detail.toStdString();
    EXPECT_TRUE(missing.wimPath.isEmpty());
}

TEST_F(ImageSourceTest, AdkWithoutArm64RefusesItAndMakesNoFolder)
{
    InstallAdk("Program Files (x86)", { "amd64" });
    AdkSource adk;
    WorkingImage image;
    EXPECT_EQ(adk.prepare(Architecture::Arm64, &image).code, 2);
    EXPECT_TRUE(image.workingDirectory.isEmpty());
    EXPECT_TRUE(WorkingFolders().isEmpty());
}

TEST_F(ImageSourceTest, AdkFeaturePackagesSortedCabinetsOfTheArchitecture)
{
    const QString root = InstallAdk("Program Files (x86)", { "amd64", "arm64" });
    const QString ocs = root + "/amd64/WinPE_OCs";
    for (const char* name : { "WinPE-WMI.cab", "winpe-hta.cab", "WinPE-Dot3Svc.cab", "notes.txt", "en-us/lp.cab" })
        ASSERT_TRUE(WriteFile(ocs + "/" + QString(name), "cab"));
    AdkSource adk;
    const QString folder = findAdkFolder(AdkFolder::OptionalComponents, Architecture::Amd64).replace('\\', '/');
    EXPECT_EQ(adk.featurePackages(Architecture::Amd64),
              (QStringList { folder + "\\WinPE-Dot3Svc.cab", folder + "\\winpe-hta.cab", folder + "\\WinPE-WMI.cab" }));
    EXPECT_TRUE(adk.featurePackages(Architecture::Arm64).isEmpty());
}

class WimSourceTest : public ImageSourceTest {
protected:
    static void SetUpTestSuite() { certificates = new TestCertificates; }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }
    inline static TestCertificates* certificates = nullptr;
};

TEST_F(WimSourceTest, LocalFileIsCopiedAndKeepsItsLocation)
{
    const QString file = Host("images/boot.wim");
    ASSERT_TRUE(WriteFile(file, "a wim"));
    WimSource source(file);
    EXPECT_TRUE(source.isAvailable());
    EXPECT_EQ(source.supportedArchitectures(), (QList<Architecture> { Architecture::Amd64, Architecture::Arm64 }));
    WorkingImage image;
    ASSERT_EQ(source.prepare(Architecture::Arm64, &image).code, 0);
    EXPECT_EQ(ReadFile(image.wimPath), "a wim");
    EXPECT_EQ(source.location(), file);
    EXPECT_TRUE(source.featurePackages(Architecture::Amd64).isEmpty());

    WimSource empty { QString() };
    EXPECT_FALSE(empty.isAvailable());
    EXPECT_TRUE(empty.supportedArchitectures().isEmpty());
}

TEST_F(WimSourceTest, HttpsAddressBecomesTempWimThenBootWim)
{
    QString error;
    auto portal = StandInPortal::StartTrusted(*certificates, machine.Path("trust"), error);
    ASSERT_TRUE(portal) << error.toStdString();
    StandInPortal::Reply reply;
    reply.body = QByteArray(300000, 'w');
    reply.contentType = "application/octet-stream";
    portal->SetFixed("/winpe.wim", reply);
    WimSource source(portal->HttpsUrl() + "/winpe.wim");
    WorkingImage image;
    ASSERT_EQ(source.prepare(Architecture::Amd64, &image).code, 0);
    EXPECT_EQ(source.location(), image.workingDirectory + "/temp.wim");
    EXPECT_EQ(ReadFile(source.location()), reply.body);
    EXPECT_EQ(ReadFile(image.wimPath), reply.body);

    // A second prepare copies the downloaded file without fetching again.
    WorkingImage again;
    ASSERT_EQ(source.prepare(Architecture::Amd64, &again).code, 0);
    EXPECT_EQ(ReadFile(again.wimPath), reply.body);
    EXPECT_EQ(portal->Requests().size(), 1);

    // An empty answer gives an empty temp.wim and boot.wim, for the mount to refuse.
    StandInPortal::Reply nothingSent;
    nothingSent.contentType = "application/octet-stream";
    portal->SetFixed("/empty.wim", nothingSent);
    WimSource empty(portal->HttpsUrl() + "/empty.wim");
    WorkingImage nothing;
    ASSERT_EQ(empty.prepare(Architecture::Amd64, &nothing).code, 0);
    EXPECT_EQ(QFileInfo(nothing.workingDirectory + "/temp.wim").size(), 0);
    EXPECT_TRUE(QFileInfo(nothing.wimPath).isFile());
    EXPECT_EQ(QFileInfo(nothing.wimPath).size(), 0);
}

TEST_F(WimSourceTest, FailedDownloadsGive29WithTheLocation)
{
    QString error;
    auto portal = StandInPortal::StartTrusted(*certificates, machine.Path("trust"), error);
    ASSERT_TRUE(portal) << error.toStdString();
    StandInPortal::Reply absent;
    absent.status = 404;
    portal->SetFixed("/absent.wim", absent);
    StandInPortal::Reply stalled;
    stalled.body = "never sent";
    stalled.delayMs = 60 * 1000;
    portal->SetFixed("/stalled.wim", stalled);
    StandInPortal::Reply half;
    half.body = QByteArray(200000, 'h');
    half.cutOffAfter = 100000;
    portal->SetFixed("/half.wim", half);
    const QString locations[] = {
        portal->HttpsUrl() + "/absent.wim",
        portal->HttpsUrl() + "/stalled.wim",
        portal->HttpsUrl() + "/half.wim",
    };
    for (const QString& location : locations) {
        WimSource source(location, 300ms);
        EXPECT_TRUE(source.isAvailable()) << location.toStdString();
        WorkingImage image;
        LogCapture log;
        const ErrorStatus status = source.prepare(Architecture::Amd64, &image);
        EXPECT_EQ(status.code, 29) << location.toStdString();
        EXPECT_EQ(status.detail, location);
        EXPECT_EQ(source.location(), location);
        EXPECT_TRUE(log.Contains("Failed to download the WIM file")) << location.toStdString();
    }

    // A path to no file is not fetched: the file does not exist (11), named.
    const qsizetype asked = portal->Requests().size();
    for (const QString& missing : { Host("nowhere/boot.wim"), QString("C:\\nowhere\\boot.wim") }) {
        SCOPED_TRACE(missing.toStdString());
        WimSource source(missing, 300ms);
        EXPECT_TRUE(source.isAvailable());
        WorkingImage image;
        LogCapture log;
        const ErrorStatus status = source.prepare(Architecture::Amd64, &image);
        EXPECT_EQ(status.code, 11);
        EXPECT_EQ(status.message(true), "File doesn't exist: " + missing);
        EXPECT_FALSE(log.Contains("Failed to download the WIM file"));
        EXPECT_EQ(portal->Requests().size(), asked);
    }
}

// An account written into a source address reaches neither the status nor the log, for a
// download that fails and for plain http; an '@' outside the address's authority is kept.
TEST_F(WimSourceTest, AnAddressesAccountIsShownNowhere)
{
    const struct {
        const char* location;
        const char* shown;
    } forms[] = {
        { "https://operator:s3cret@host/boot.wim", "https://<REDACTED>@host/boot.wim" },
        { "https://operator@host:8443/boot.wim", "https://<REDACTED>@host:8443/boot.wim" },
        { "https://op:p%40ss@word@host/x?next=https://u:v@other/y",
          "https://<REDACTED>@host/x?next=https://<REDACTED>@other/y" },
        { "https://host/a@b.wim", "https://host/a@b.wim" },
        { "https://host?x=a@b", "https://host?x=a@b" },
        // Read from the text as typed, whatever a URL parser would make of it.
        { "https://u:SECRET@127.0.0.1:9\\boot.wim", "https://<REDACTED>@127.0.0.1:9\\boot.wim" },
        { "u:SECRET@host.example/boot.wim", "<REDACTED>@host.example/boot.wim" },
        { "u:SECRET@127.0.0.1:9\\boot.wim", "<REDACTED>@127.0.0.1:9\\boot.wim" },
        { "operator@host.example/boot.wim", "<REDACTED>@host.example/boot.wim" },
        { "https://u%3Ax:p%40SECRET@host/x", "https://<REDACTED>@host/x" },
        { "HTTPS://u:SECRET@host/x", "HTTPS://<REDACTED>@host/x" },
        // A web scheme with any slashes or backslashes, as a browser reads it; blanks pasted
        // around the text are no part of it.
        { "https:\\\\u:SECRET@host\\boot.wim", "https:\\\\<REDACTED>@host\\boot.wim" },
        { "https:/\\u:SECRET@host\\boot.wim", "https:/\\<REDACTED>@host\\boot.wim" },
        { "http:/u:SECRET@host/boot.wim", "http:/<REDACTED>@host/boot.wim" },
        { " https://u:SECRET@host/boot.wim", "https://<REDACTED>@host/boot.wim" },
        { "\thttps://u:SECRET@host/boot.wim\n", "https://<REDACTED>@host/boot.wim" },
        { "https:u:SECRET@host.example/boot.wim", "<REDACTED>@host.example/boot.wim" },
        // A path: a share's server is an authority, but for WebDAV's server@SSL@port; a
        // name with a password before its '@' is an account too.
        { "//u:SECRET@host/share/boot.wim", "//<REDACTED>@host/share/boot.wim" },
        { "\\\\u:SECRET@host\\share\\boot.wim", "\\\\<REDACTED>@host\\share\\boot.wim" },
        { "\\\\files@corp\\share\\boot.wim", "\\\\<REDACTED>@corp\\share\\boot.wim" },
        { "\\\\files@SSL@443\\share\\boot.wim", "\\\\files@SSL@443\\share\\boot.wim" },
        { "\\\\files@8080\\share\\b@c.wim", "\\\\files@8080\\share\\b@c.wim" },
        { "./https:\\u:SECRET@host\\boot.wim", "./https:\\<REDACTED>@host\\boot.wim" },
        { "/data/a@b/boot.wim", "/data/a@b/boot.wim" },
        { "C:\\Images\\a@b.wim", "C:\\Images\\a@b.wim" },
        { "https://", "https://" },
        { "", "" },
    };
    for (const auto& form : forms)
        EXPECT_EQ(WimSource::shownLocation(form.location), form.shown) << form.location;

    // The address fetched is the one typed: a backslash in a web address is a slash, one
    // without a scheme is https, and a text Qt cannot read as written is no address (Qt's
    // guess would take the scheme for a host and the account for a path).
    const struct {
        const char* location;
        const char* address; // empty: invalid
    } addresses[] = {
        { "https://u:SECRET@127.0.0.1:9\\boot.wim", "https://u:SECRET@127.0.0.1:9/boot.wim" },
        { "u:SECRET@host.example/boot.wim", "https://u:SECRET@host.example/boot.wim" },
        { "host.example\\images\\boot.wim", "https://host.example/images/boot.wim" },
        { "https:\\\\u:SECRET@127.0.0.1:9\\boot.wim", "https://u:SECRET@127.0.0.1:9/boot.wim" },
        { " HTTPS:/\\host.example\\boot.wim", "https://host.example/boot.wim" },
        { "https://u%3Ax:p%40SECRET@host/x", "https://u%3Ax:p%40SECRET@host/x" },
        { "https://u:SE#CRET@host/x", "" },
        { "https://u:SECRET@host:port/x", "" },
    };
    for (const auto& form : addresses) {
        const QUrl address = WimSource::addressOf(form.location);
        EXPECT_EQ(address.isValid() ? address.toString() : QString(), form.address) << form.location;
    }

    QString error;
    auto portal = StandInPortal::StartTrusted(*certificates, machine.Path("trust"), error);
    ASSERT_TRUE(portal) << error.toStdString();
    StandInPortal::Reply absent;
    absent.status = 404;
    portal->SetFixed("/absent.wim", absent);
    const auto withAccount = [](QString address) {
        return address.insert(address.indexOf("://") + 3, "operator:s3cret@");
    };
    for (const QString& location :
         { withAccount(portal->HttpsUrl() + "/absent.wim"), withAccount(portal->HttpUrl() + "/absent.wim") }) {
        SCOPED_TRACE(location.toStdString());
        WimSource source(location);
        WorkingImage image;
        LogCapture log;
        const ErrorStatus status = source.prepare(Architecture::Amd64, &image);
        EXPECT_EQ(status.code, 29);
        EXPECT_TRUE(status.detail.startsWith(WimSource::shownLocation(location))) << status.detail.toStdString();
        EXPECT_TRUE(status.detail.contains("<REDACTED>@127.0.0.1:")) << status.detail.toStdString();
        for (const QString& text : log.Messages() + QStringList { status.detail })
            EXPECT_FALSE(text.contains("s3cret") || text.contains("operator")) << text.toStdString();
    }
}

// Where each kind of location is fetched from: one without a scheme over https, plain
// http refused with a word on why, another scheme refused as before, a file copied.
TEST_F(WimSourceTest, LocationsAndTheirSchemes)
{
    QString error;
    auto portal = StandInPortal::StartTrusted(*certificates, machine.Path("trust"), error);
    ASSERT_TRUE(portal) << error.toStdString();
    StandInPortal::Reply reply;
    reply.body = QByteArray(1000, 'w');
    reply.contentType = "application/octet-stream";
    portal->SetFixed("/winpe.wim", reply);
    const QString local = Host("images/local.wim");
    ASSERT_TRUE(WriteFile(local, reply.body));
    const QString bare = portal->HttpsUrl().mid(QString("https://").size()) + "/winpe.wim";
    const QString ftp = "ftp://" + bare;
    struct Case {
        const char* name;
        QString location;
        qint32 code;
        QString detail;
        int requests;
    };
    const Case cases[] = {
        { "no scheme", bare, 0, QString(), 1 },
        { "https", portal->HttpsUrl() + "/winpe.wim", 0, QString(), 1 },
        { "http", portal->HttpUrl() + "/winpe.wim", 29,
          portal->HttpUrl() + "/winpe.wim (only https addresses are downloaded)", 0 },
        { "ftp", ftp, 29, ftp, 0 },
        { "a local file", local, 0, QString(), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = portal->Requests().size();
        // Nothing here stalls: the default limit, so that a loaded machine's slow handshake
        // is no stall.
        WimSource source(c.location);
        EXPECT_TRUE(source.isAvailable());
        WorkingImage image;
        const ErrorStatus status = source.prepare(Architecture::Amd64, &image);
        EXPECT_EQ(status.code, c.code);
        EXPECT_EQ(status.detail, c.detail);
        const QList<StandInPortal::Request> requests = portal->Requests().mid(before);
        ASSERT_EQ(requests.size(), c.requests);
        for (const StandInPortal::Request& request : requests) {
            EXPECT_TRUE(request.tls);
            EXPECT_EQ(request.path, "/winpe.wim");
        }
        if (c.code == 0) {
            EXPECT_EQ(ReadFile(image.wimPath), reply.body);
        }
    }
}

struct ReAgentCase {
    const char* name;
    QByteArray xml;
    bool installed;
    QString path;
    QString identifier;
    quint64 offset;
};

TEST(WinReConfiguration, ReAgentValuesTable)
{
    const QByteArray guid = "{5a1c2e3d-0000-4000-8000-00000000abcd}";
    const ReAgentCase cases[] = {
        { "state zero",
          "<WindowsRE><InstallState state=\"0\"/><WinreLocation path=\"\\Recovery\\WindowsRE\" id=\"3\" "
          "offset=\"1048576\"/></WindowsRE>",
          false, "\\Recovery\\WindowsRE", "3", 1048576 },
        { "empty path",
          "<WindowsRE><InstallState state=\"1\"/><WinreLocation path=\"\" id=\"7\" offset=\"x\"/></WindowsRE>", true,
          "/Recovery/WindowsRE", "7", 0 },
        { "id zero with a guid",
          "<WindowsRE><InstallState state=\"1\"/><WinreLocation path=\"/R\" id=\"0\" guid=\"" + guid
              + "\" offset=\"42\"/></WindowsRE>",
          true, "/R", QString::fromLatin1(guid), 42 },
        { "id above the signed range",
          "<WindowsRE><InstallState state=\"1\"/><WinreLocation path=\"/R\" id=\"2147483648\" guid=\"" + guid
              + "\"/></WindowsRE>",
          true, "/R", QString::fromLatin1(guid), 0 },
        { "state not a number", "<a><b><InstallState state=\"yes\"/></b></a>", false, "", "", 0 },
        { "malformed after the values",
          "<WindowsRE><InstallState state=\"2\"/><WinreLocation path=\"/Kept\" id=\"9\" "
          "offset=\"5\"/><broken></WindowsRE>",
          true, "/Kept", "9", 5 },
        { "last element wins", "<r><WinreLocation path=\"/A\" id=\"1\"/><WinreLocation path=\"/B\" id=\"2\"/></r>",
          false, "/B", "2", 0 },
    };
    for (const ReAgentCase& row : cases) {
        LogCapture log;
        QTemporaryDir windows;
        ASSERT_TRUE(WriteFile(windows.filePath("System32/Recovery/ReAgent.xml"), row.xml));
        SavedEnvironment saved { "WINDIR" };
        qputenv("WINDIR", windows.path().toLocal8Bit());
        const WinReSource source;
        saved.Restore();
        EXPECT_EQ(source.installed(), row.installed) << row.name;
        EXPECT_EQ(source.isAvailable(), row.installed) << row.name;
        EXPECT_EQ(source.winRePath(), row.path) << row.name;
        EXPECT_EQ(source.diskIdentifier(), row.identifier) << row.name;
        EXPECT_EQ(source.partitionOffset(), row.offset) << row.name;
        EXPECT_EQ(log.Contains("failed parsing ReAgent.xml:"), QByteArray(row.name).startsWith("malformed"))
            << row.name;
        EXPECT_EQ(log.Contains("WinRE offset:"), row.installed) << row.name;
    }
}

TEST_F(ImageSourceTest, WinReFallsBackToTheSystemDriveAndClearsAttributes)
{
    ASSERT_TRUE(WriteFile(
        Host("Windows/System32/Recovery/ReAgent.xml"),
        "<WindowsRE><InstallState state=\"1\"/><WinreLocation path=\"\" id=\"0\" guid=\"{none}\"/></WindowsRE>"));
    WinReSource source;
    ASSERT_TRUE(source.isAvailable());
    const Architecture host = source.supportedArchitectures().value(0);

    {
        LogCapture log;
        WorkingImage image;
        EXPECT_EQ(source.prepare(host, &image).code, 28);
        EXPECT_TRUE(log.Contains("Unable to find WinRE image"));
        EXPECT_TRUE(log.Contains("QList("));
        EXPECT_TRUE(image.wimPath.isEmpty());
    }

    const QString winre = Host("Recovery/WindowsRE/winre.wim");
    ASSERT_TRUE(WriteFile(winre, "recovery image"));
    const std::wstring wide = winre.toStdWString();
    ASSERT_TRUE(
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    LogCapture log;
    WorkingImage image;
    ASSERT_EQ(source.prepare(host, &image).code, 0);
    EXPECT_TRUE(log.Contains("Trying for one on the root of the system drive"));
    EXPECT_TRUE(log.Contains("Using the WinRE image found on the system drive"));
    EXPECT_EQ(ReadFile(image.wimPath), "recovery image");
    EXPECT_TRUE(QFileInfo(image.wimPath).isWritable());
    const DWORD attributes = GetFileAttributesW(image.wimPath.toStdWString().c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u);
}

// A GPT disk image: EFI system, the Windows volume (C:), recovery, and a data partition
// without a mount point; each volume shows a folder of the machine.
TEST_F(ImageSourceTest, WinReCandidatesInOrderEachMountRemoved)
{
    // Mount points are Windows folders: the working folders live on the machine's C:.
    qputenv("TMPDIR", machine.Path("drives/C/Temp").toLocal8Bit());
    ASSERT_TRUE(QDir().mkpath(machine.Path("drives/C/Temp")));
    const QString image = machine.Path("gpt.img");
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(64 * 1024 * 1024));
    }
    QProcess sfdisk;
    sfdisk.start("sfdisk", { "--no-reread", "--no-tell-kernel", "-q", image });
    sfdisk.write("label: gpt\nsize=8MiB, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B\n"
                 "size=24MiB, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
                 "size=8MiB, type=DE94BBA4-06D1-4D40-A16A-BFD50179D6AC\n"
                 "size=8MiB, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n");
    sfdisk.closeWriteChannel();
    ASSERT_TRUE(sfdisk.waitForFinished(30000));
    ASSERT_EQ(sfdisk.exitCode(), 0) << sfdisk.readAllStandardError().toStdString();
    QProcess dump;
    dump.start("sfdisk", { "--json", image });
    ASSERT_TRUE(dump.waitForFinished(30000));
    const QJsonObject table
        = QJsonDocument::fromJson(dump.readAllStandardOutput()).object().value("partitiontable").toObject();
    const QJsonArray partitions = table.value("partitions").toArray();
    ASSERT_EQ(partitions.size(), 4);
    auto offset = [&](int i) {
        return partitions.at(i).toObject().value("start").toInteger() * 512;
    };
    auto volume = [&](int i, const QString& folder, const QJsonObject& extra) {
        QJsonObject entry { { "offset", offset(i) },
                            { "length", partitions.at(i).toObject().value("size").toInteger() * 512 },
                            { "volumeGuid", QString("{5a5a0000-0000-4000-8000-00000000003%1}").arg(i) },
                            { "folder", folder } };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            entry.insert(it.key(), it.value());
        return entry;
    };
    // The winre.wim lies only on the data partition: the recovery and EFI ones are tried
    // first and hold none.
    ASSERT_TRUE(QDir().mkpath(machine.Path("volumes/efi")));
    ASSERT_TRUE(QDir().mkpath(machine.Path("volumes/recovery")));
    ASSERT_TRUE(WriteFile(machine.Path("volumes/data/Recovery/WindowsRE/Winre.wim"), "the recovery image"));
    StorageDrives::Set(
        machine,
        QJsonArray { QJsonObject {
            { "number", 0 },
            { "kind", "real" },
            { "path", image },
            { "bus", "sata" },
            { "vendor", "Vend" },
            { "model", "Image Disk" },
            { "serial", "IMG0" },
            { "firmware", "0.1" },
            { "partitions",
              QJsonArray { volume(0, "volumes/efi", {}), volume(1, "drives/C", { { "letters", QJsonArray { "C" } } }),
                           volume(2, "volumes/recovery", {}), volume(3, "volumes/data", {}) } } } });
    const QString disk = "{" + table.value("id").toString().toLower() + "}";
    ASSERT_TRUE(WriteFile(Host("Windows/System32/Recovery/ReAgent.xml"),
                          QString("<WindowsRE><InstallState state=\"1\"/><WinreLocation path=\"\\Recovery\\WindowsRE\" "
                                  "id=\"0\" guid=\"%1\" offset=\"%2\"/></WindowsRE>")
                              .arg(disk)
                              .arg(offset(2))
                              .toUtf8()));
    for (int run = 0; run < 2; ++run) {
        LogCapture log;
        WinReSource source;
        ASSERT_EQ(source.diskIdentifier(), disk);
        WorkingImage working;
        ASSERT_EQ(source.prepare(source.supportedArchitectures().value(0), &working).code, 0);
        QStringList order;
        for (const QString& line : log.Messages())
            for (const char* text : { "Found a partition matching the identifier", "Adding a recovery partition",
                                      "Adding a system reserved partition", "Adding a mysterious partition",
                                      "Using the WinRE image found on partition" })
                if (line.startsWith(text))
                    order << QString(text) + " " + line.section("Offset: ", 1).section(',', 0, 0);
        EXPECT_EQ(order,
                  (QStringList { "Found a partition matching the identifier " + QString::number(offset(2)),
                                 "Adding a system reserved partition " + QString::number(offset(0)),
                                 "Adding a mysterious partition " + QString::number(offset(3)),
                                 "Using the WinRE image found on partition " + QString::number(offset(3)) }))
            << log.Messages().join('\n').toStdString();
        QFile copy(working.wimPath);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), "the recovery image");
        for (const DiskInfo& found : enumerateDisks())
            for (const PartitionInfo& partition : found.partitions)
                if (partition.offset != offset(1)) {
                    EXPECT_TRUE(partition.mountPoints.isEmpty()) << partition.offset;
                }
        EXPECT_TRUE(QDir(working.workingDirectory + "/temp").isEmpty());
    }

    // Nowhere: every candidate tried, each mount removed, the disks dumped, 28.
    ASSERT_TRUE(QFile::remove(machine.Path("volumes/data/Recovery/WindowsRE/Winre.wim")));
    LogCapture log;
    WinReSource source;
    WorkingImage working;
    EXPECT_EQ(source.prepare(source.supportedArchitectures().value(0), &working).code, 28);
    EXPECT_TRUE(log.Contains("Unable to find WinRE image"));
    EXPECT_TRUE(log.Contains("QList({Index: 0, Path: \\\\.\\PhysicalDrive0"))
        << log.Messages().join('\n').toStdString();
    EXPECT_TRUE(working.wimPath.isEmpty());
    for (const DiskInfo& found : enumerateDisks())
        for (const PartitionInfo& partition : found.partitions)
            if (partition.offset != offset(1)) {
                EXPECT_TRUE(partition.mountPoints.isEmpty()) << partition.offset;
            }
}

} // namespace
