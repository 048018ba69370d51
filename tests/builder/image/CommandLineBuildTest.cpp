/*
 * Runs the create command from its argument list to a finished ISO, then takes the ISO apart with
 * outside tools to see what went in. SetUp lays out the host and captures the source WIM, Product
 * packs a product as a zip, Create parses the arguments and runs the build, and ExtractedImage
 * unpacks the boot.wim for plain file and hive checks. The environment variables set in SetUp
 * steer the build, so they must be in place before Create is called. Tests also look at the exit
 * code, and several at what the build leaves behind in its temporary folder.
 */
#include "builder/CommandLineParser.h"
#include "builder/ConsoleCommands.h"
#include "builder/image/ImageBuilder.h"
#include "builder/services/ResourceEmbedding.h"

#include "winapi/machine/PathMap.h"
#include "winapi/registry/HiveFile.h"
#include "winapi/registry/Registry.h"

#include "BuilderImageTestSupport.h"
#include "support/ProductPackages.h"
#include "support/SavedEnvironment.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using BuilderImageTestSupport::HostCertificate;
using BuilderImageTestSupport::lato;
using BuilderImageTestSupport::NetDriverInf;
using BuilderImageTestSupport::RunTool;

// Creates missing parent folders first, and counts a short write as a failure.
bool Write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The text for a missing file contains its path, so two missing files at different paths do not
// compare as equal, and the failure message names the file.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing " + path.toUtf8() + ">");
}

// `stavenholt create` to an ISO as its command line reads it, on a machine of its own: the
// host's Windows at the machine's C: with its boot files, certificate stores and a library
// the product's start item imports; the source a small WIM with hives and winpeshl.ini.
class CommandLineBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine.SetDescription(QJsonObject { { "architecture", "x64" } });
        ASSERT_TRUE(files.isValid() && temp.isValid());
        // Qt takes its temporary folder from TMPDIR on Unix, so working folders made there end up
        // in temp, where the tests look for leftovers.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        qputenv("WINDIR", "C:\\Windows");
        qputenv("JXW_UST_URL", "http://127.0.0.1:9/ust");
        // The Windows path is turned into the folder that backs it, so that the files below can be
        // written with ordinary Qt calls.
        windows = winapi::PathMap::NativePath(QStringLiteral("C:\\Windows"));
        // No BIOS boot files are among these.
        for (const char* file :
             { "EFI/bootmgr.efi", "EFI/bootmgfw.efi", "EFI/en-US/bootmgr.efi.mui", "DVD/EFI/BCD", "DVD/EFI/boot.sdi",
               "DVD/EFI/en-US/efisys.bin", "Resources/bootres.dll", "Fonts/wgl4_boot.ttf" })
            ASSERT_TRUE(Write(windows + "/Boot/" + file, QByteArray("stand-in ") + file));
        // A real x64 library and not a line of text, since the build has to match it against the
        // imports of Start.exe.
        ASSERT_TRUE(Write(windows + "/System32/helper.dll", Read(QM_PE_FIXTURES "/x64/helper.dll")));
        for (const char* store : { "AuthRoot", "CA", "ROOT" })
            HostCertificate(store);

        const QString tree = files.filePath("tree");
        // Present in the source so that the first test can show that the build takes it out.
        ASSERT_TRUE(Write(tree + "/Windows/System32/winpeshl.ini", "[LaunchApps]\r\n%SYSTEMROOT%\\cmd.exe\r\n"));
        ASSERT_TRUE(Write(tree + "/Windows/System32/startnet.cmd", "wpeinit\r\n"));
        // The build stores font and certificate entries in SOFTWARE, which it can do only if valid
        // hives exist, even if they are empty.
        for (const char* hive : { "SOFTWARE", "SYSTEM" })
            ASSERT_TRUE(Write(tree + "/Windows/System32/config/" + hive, winapi::HiveFile::EmptyHive()));
        ASSERT_TRUE(QDir().mkpath(tree + "/Windows/INF"));
        wim = files.filePath("source.wim");
        // --boot marks the captured image as the one to start from.
        RunTool("wimlib-imagex", { "capture", tree, wim, "Boot PE", "--boot" });
        // The small tree has no system files that would reveal a version, so the image properties
        // state it: architecture 9, which is x64, and version 10.0 build 26100.
        RunTool("wimlib-imagex",
                { "info", wim, "1", "--image-property", "WINDOWS/ARCH=9", "--image-property",
                  "WINDOWS/VERSION/MAJOR=10", "--image-property", "WINDOWS/VERSION/MINOR=0", "--image-property",
                  "WINDOWS/VERSION/BUILD=26100" });
        // The INF names net.cat and net.sys, so both have to lie next to it for a complete driver
        // package.
        ASSERT_TRUE(Write(files.filePath("drivers/net.inf"), NetDriverInf));
        ASSERT_TRUE(Write(files.filePath("drivers/net.cat"), "catalog"));
        ASSERT_TRUE(Write(files.filePath("drivers/net.sys"), "driver"));
        ASSERT_TRUE(Write(files.filePath("item.txt"), "file item"));
    }

    // The package's one product: the start item, the options file, the fonts and the
    // configuration, with the manifest's further members.
    Package Product(const QByteArray& more = QByteArray()) const
    {
        QFile font(lato);
        EXPECT_TRUE(font.open(QIODevice::ReadOnly)) << "fonts-lato is missing";
        // more is pasted in after the configuration array and before the closing brace, so it has
        // to be empty or begin with a comma, as in ,"includeCameraStack":true.
        const QByteArray manifest = QByteArray(R"({"name":"Eraser","description":"Eraser product",)")
            + R"("architecture":"amd64","startItem":"/p/Start.exe","startItemArgs":["--level","{{level}}"],)"
            + R"("configurationFile":"opts.cfg","fontDirectories":["/fonts"],"configuration":[)"
            + R"({"type":"text","key":"level","variable":"level","value":"1"},)"
            + R"({"type":"file","key":"item","value":")" + files.filePath("item.txt").toUtf8() + R"("}])" + more + "}";
        // run.cfg holds only the placeholder {{level}}. With level set to 3 it becomes "level=3"
        // in the image, key included, and its LF becomes CR LF.
        return Package::fromBytes(ZipOf({ { "manifest.json", manifest },
                                          { "p/Start.exe", Read(QM_PE_FIXTURES "/x64/Start.exe") },
                                          { "p/run.cfg", "{{level}}\n" },
                                          { "fonts/Lato-Regular.ttf", font.readAll() } }));
    }

    // Runs create as the program does; its exit code.
    int Create(const Package& package, const QStringList& arguments)
    {
        Options options;
        // The package goes into the options before parsing, so the parser already has it at hand
        // when it reads the arguments.
        options.ProductPackage = package;
        CommandLineParser parser;
        const ParseResult parsed = parser.parse(QStringList { "stavenholt", "create" } + arguments, options);
        EXPECT_EQ(parsed.status, ParseStatus::Continue) << parsed.message.value_or(QString()).toStdString();
        // Built only after parsing, from options that are then complete.
        ImageBuilder builder(options);
        return runCreateCommand(options, builder);
    }

    // The ISO's boot.wim, extracted to a folder.
    QString ExtractedImage(const QString& iso)
    {
        const QString bootWim = files.filePath("boot.wim");
        // The extracted WIM and the folder have fixed names, and one test extracts twice. Clearing
        // both first keeps files of an earlier ISO from being mistaken for new ones; it also means
        // that a returned folder holds only until the next call.
        QFile::remove(bootWim);
        RunTool("osirrox", { "-indev", iso, "-extract", "/sources/boot.wim", bootWim });
        const QString out = files.filePath("image");
        QDir(out).removeRecursively();
        // --no-acls leaves out the Windows security descriptors, which these checks do not need.
        RunTool("wimlib-imagex", { "apply", bootWim, "1", out, "--no-acls" });
        return out;
    }

    // With a value name hivexget prints that value alone; without one it prints all values of the
    // key. The line end is trimmed for direct comparison.
    QString Hivexget(const QString& hive, const QString& key, const QString& value = QString())
    {
        QStringList arguments { hive, key };
        if (!value.isEmpty())
            arguments << value;
        return RunTool("hivexget", arguments).trimmed();
    }

    TestMachine machine;
    SavedEnvironment environment { "TMPDIR", "WINDIR", "JXW_UST_URL" };
    QTemporaryDir files;
    // Kept apart from files, so that the tests' own inputs and ISOs do not show up among the
    // build's leftovers.
    QTemporaryDir temp;
    QString windows;
    QString wim;
};

TEST_F(CommandLineBuild, AnIsoWithTheProductDriverFontsCertificatesAndWifi)
{
    const QString iso = files.filePath("out.iso");
    const int code = Create(Product(),
                            { "--source", wim, "--destination", iso, "--driver", files.filePath("drivers"), "--config",
                              "level:3", "--wifi-ssid", "Lab", "--wifi-auth", "wpa2psk", "--wifi-enc", "aes",
                              "--wifi-password", "s3cret pass" });
    ASSERT_EQ(code, 0);
    const QString image = ExtractedImage(iso);
    const QString system = image + "/Windows/System32";
    // The whole script is compared with a stored copy, so a change to the generated commands needs
    // that file updated as well.
    EXPECT_EQ(Read(system + "/startnet.cmd"), Read(QM_SOURCE_DIR "/tests/builder/image/startnet-cli.cmd"));
    // Windows PE starts what winpeshl.ini lists instead of startnet.cmd, so the generated script
    // would not run if the source's file stayed.
    EXPECT_FALSE(QFileInfo::exists(system + "/winpeshl.ini"));
    // xmllint --noout checks only that the profile is well-formed XML.
    RunTool("xmllint", { "--noout", image + "/Wi-Fi.xml" });
    // The SSID in hexadecimal: L is 4C, a is 61 and b is 62.
    EXPECT_TRUE(Read(image + "/Wi-Fi.xml").contains("<hex>4C6162</hex>"));
    // --config level:3 replaces the manifest's default of 1. The file item is written as its bare
    // name, without the host path, because the file itself is copied next to the start item.
    EXPECT_EQ(Read(image + "/p/opts.cfg"), "level=3\r\nitem=item.txt\r\n");
    EXPECT_EQ(Read(image + "/p/run.cfg"), "level=3\r\n");
    EXPECT_EQ(Read(image + "/p/item.txt"), "file item");
    // The source WIM has no helper.dll; it can only have come from the host, brought in because
    // Start.exe imports it.
    EXPECT_EQ(Read(system + "/helper.dll"), Read(QM_PE_FIXTURES "/x64/helper.dll"));
    EXPECT_FALSE(QDir(system + "/DriverStore/FileRepository").entryList({ "net.inf*" }, QDir::Dirs).isEmpty());
    EXPECT_EQ(Read(image + "/Windows/Fonts/Lato-Regular.ttf"), Read(lato));
    const QString software = system + "/config/SOFTWARE";
    EXPECT_EQ(Hivexget(software, "\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Lato Regular (TrueType)"),
              "Lato-Regular.ttf");
    // Reads the key without a value name and looks only for the Blob entry; its bytes are not
    // compared.
    for (const char* store : { "AuthRoot", "CA", "ROOT" })
        EXPECT_TRUE(Hivexget(software, QString("\\Microsoft\\SystemCertificates\\%1\\Certificates\\A1").arg(store))
                        .contains("Blob"))
            << store;
    // Nothing of the build is left: no working folder, no mount.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // Equal counts mean that there are as many unmounts as mounts.
    const QStringList events = machine.Events();
    EXPECT_EQ(events.filter(QRegularExpression("^dism mount ")).size(),
              events.filter(QRegularExpression("^dism unmount ")).size());
}

TEST_F(CommandLineBuild, AStartItemImportMissingEverywhereStopsTheBuild)
{
    // The source image lacks the library as well, so removing the host's copy leaves nowhere to
    // take it from.
    ASSERT_TRUE(QFile::remove(windows + "/System32/helper.dll"));
    const QString iso = files.filePath("out.iso");
    EXPECT_EQ(Create(Product(), { "--source", wim, "--destination", iso }), 44);
    // A failed build must leave neither an ISO nor a working folder.
    EXPECT_FALSE(QFileInfo::exists(iso));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(CommandLineBuild, AllThreeStacksStartTheirServices)
{
    const QString iso = files.filePath("out.iso");
    const Package package
        = Product(R"(,"includeCameraStack":true,"include8021xStack":true,"includeBluetoothStack":true)");
    // This host has none of the stacks' files: the build shows each missing one as an
    // exception and ends with the first one's code ("File doesn't exist: WinUSB.sys"), the
    // medium made all the same.
    EXPECT_EQ(Create(package, { "--source", wim, "--destination", iso }), ErrorStatus::FileMissing);
    // The exit code alone does not tell whether an ISO exists: here it is not 0 and the medium is
    // still complete enough to extract.
    ASSERT_TRUE(QFileInfo::exists(iso));
    const QString script = QString::fromUtf8(Read(ExtractedImage(iso) + "/Windows/System32/startnet.cmd"));
    // Matched as one unbroken run, so the order of the four services and the blank line before the
    // title are fixed too.
    EXPECT_TRUE(script.contains("\r\nnet start dot3svc\r\nnet start BthPort\r\nnet start BthEnum\r\n"
                                "net start bthserv\r\n\r\ntitle "))
        << script.toStdString();
}

// The demo product's manifest and options file: without config the medium's options file
// is the product's own with the form's defaults, as the wizard writes it unchanged; a
// config item changes that item alone. An arm64 medium whose boot image the builder does
// not carry is refused before anything is written.
TEST_F(CommandLineBuild, TheMediumKeepsTheProductsOwnOptions)
{
    const QByteArray manifest = Read(QM_SOURCE_DIR "/builder/resources/manifest.json");
    const QByteArray own = Read(QM_SOURCE_DIR "/builder/resources/qjv-options.cfg");
    // Guards the expected texts below: if the shipped default changes, the test stops here and not
    // at a puzzling difference later.
    ASSERT_TRUE(own.contains("erasure-standard=nist"));
    // Entry names use backslashes and start with an output folder. In the image the same file is
    // found at /quillmere/qjv-options.cfg, so that first folder is dropped and the separators are
    // converted.
    const Package package = Package::fromBytes(ZipOf({ { "output\\manifest.json", manifest },
                                                       { "output\\quillmere\\quillmere", "the eraser" },
                                                       { "output\\quillmere\\qjv-options.cfg", own } }));
    struct Case {
        QStringList config;
        QByteArray written;
    };
    // The argument names the form's variable, ERASURE_STANDARD, while the file uses the key
    // erasure-standard. Only the middle line differs between the two cases.
    const Case cases[] = {
        { {}, "corvane-validate-remote-certificate=true\r\nerasure-standard=nist\r\nconsole=false\r\n" },
        { { "--config", "ERASURE_STANDARD:hmg_lower" },
          "corvane-validate-remote-certificate=true\r\nerasure-standard=hmg_lower\r\nconsole=false\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.join(' ').toStdString());
        // Both cases write to the same path, so the second one also covers replacing an ISO that
        // already exists.
        const QString iso = files.filePath("out.iso");
        ASSERT_EQ(Create(package, QStringList { "--source", wim, "--destination", iso } + c.config), 0);
        EXPECT_EQ(Read(ExtractedImage(iso) + "/quillmere/qjv-options.cfg"), c.written);
    }

    const QString arm64 = files.filePath("arm64.iso");
    const Package arm64Package
        = Package::fromBytes(ZipOf({ { "manifest.json", ManifestJson("Arm", "arm64") }, { "p/p", "program" } }));
    // The refusal can be seen only in a build without this resource. With it the test prints a
    // note and ends early, having checked the options cases above.
    if (loadResource(ResourceId::EfiBootImageArm64).size > 0) {
        std::cout << "[ NOTE ] this build carries an arm64 boot image (QM_BOOT_IMAGE_EFI_ARM64): "
                     "its refusal is not shown here\n";
        return;
    }
    EXPECT_EQ(Create(arm64Package, { "-a", "arm64", "--source", wim, "--destination", arm64 }),
              ErrorStatus::BootImageMissing);
    EXPECT_FALSE(QFileInfo::exists(arm64));
    // The successful builds above used the same temporary folder, so this check covers their
    // leftovers as well as those of the refused one.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(machine.Events().filter(QRegularExpression("^dism mount ")).size()
                == machine.Events().filter(QRegularExpression("^dism unmount ")).size());
}

} // namespace
