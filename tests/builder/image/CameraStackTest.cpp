/*
 * Exercises the step that puts WinUSB and the builder's own camera INF into a mounted image, in
 * place of the camera and imaging drivers there. Each test lays out host files and catalogs,
 * usually mounts the image, calls injectUvcWinUsb, and then looks at the returned status, the
 * recorded exceptions, the log and the image's files. Host files have to be in place before the
 * step runs, and drivers can be added only once the image is mounted. Different text in each copy
 * of a file shows which source the step chose. The last test reads the INF itself and needs no
 * machine.
 */
#include "builder/image/ImageBuilder.h"

#include "DeviceStackFixture.h"

namespace {

using namespace device_stack_test;

// Both the byte comparison with the staged copy and the section test read this source file, so an
// edit to the INF has to be matched in the expected entries below.
const QString resourceInf = QStringLiteral(QM_SOURCE_DIR "/builder/resources/uvc_winusb.inf");

class CameraStack : public DeviceStackTest {
protected:
    // These three files are the fallback source. Their text differs from that of the driver-store
    // package, so a test can tell from the content alone where a file was taken from.
    void SetUp() override
    {
        DeviceStackTest::SetUp();
        ASSERT_TRUE(Host("System32/drivers/WinUSB.sys", "system32 winusb.sys"));
        ASSERT_TRUE(Host("System32/WinUSB.dll", "system32 winusb.dll"));
        ASSERT_TRUE(Host("inf/winusb.inf", "[Version]\r\n; inf folder\r\n"));
    }

    // The build computer's driver-store package of winusb.inf.
    void HostPackage()
    {
        // The decoy below is in capitals on purpose: a case-sensitive sort would put
        // WINUSB.INF_amd64_9f00 first, while a sort that ignores case puts 5a1b before 9f00.
        const QString package = "System32/DriverStore/FileRepository/winusb.inf_amd64_5a1b/";
        ASSERT_TRUE(Host(package + "WinUSB.sys", packageSys));
        ASSERT_TRUE(Host(package + "WinUSB.dll", packageDll));
        ASSERT_TRUE(Host(package + "winusb.inf", "[Version]\r\n; package\r\n"));
        // A later package in name order, and another architecture's, are not taken.
        ASSERT_TRUE(Host("System32/DriverStore/FileRepository/WINUSB.INF_amd64_9f00/WinUSB.sys", "later"));
        ASSERT_TRUE(Host("System32/DriverStore/FileRepository/winusb.inf_arm64_0000/WinUSB.sys", "arm"));
    }

    // Camera, imaging and network drivers added to the mounted image through DISM.
    void AddImageDrivers()
    {
        // The INFs are written through the native path but handed to DISM by their Windows path:
        // drives/C/drivers/net/net.inf is C:\drivers\net/net.inf. The Net driver is there to show
        // that other classes are left alone.
        const QString drivers = machine.Path("drives/C/drivers/");
        ASSERT_TRUE(
            WriteNative(drivers + "cam/cam.inf", ClassDriverInf("Camera", "{CA3E7AB9-B4C3-4AE6-8251-579EF933890F}")));
        ASSERT_TRUE(
            WriteNative(drivers + "scan/scan.inf", ClassDriverInf("Image", "{6bdd1fc6-810f-11d0-bec7-08002be2092f}")));
        ASSERT_TRUE(
            WriteNative(drivers + "net/net.inf", ClassDriverInf("Net", "{4d36e972-e325-11ce-bfc1-08002be10318}")));
        for (const char* name : { "cam/cam.inf", "scan/scan.inf", "net/net.inf" })
            ASSERT_EQ(dism()->addDriver(QString("C:\\drivers\\") + name, true).code, 0) << name;
    }

    // Used both as file content and as what the catalogs cover. A catalog is found through the
    // content of the injected file, so the two uses must stay identical.
    const QByteArray packageSys = "package winusb.sys";
    const QByteArray packageDll = "package winusb.dll";
};

TEST_F(CameraStack, BindsCamerasToWinUsbInPlaceOfTheirDrivers)
{
    HostPackage();
    // With both optional drivers on the host nothing is missing, which is why this test can demand
    // an empty exception list.
    ASSERT_TRUE(Host("System32/drivers/Wdf01000.sys", "host wdf"));
    ASSERT_TRUE(Host("System32/drivers/usbccgp.sys", "host usbccgp"));
    // WinUSB.sys is signed by two catalogs, WinUSB.dll by one of them.
    ASSERT_TRUE(HostCatalog("both.cat", { packageSys, packageDll }));
    ASSERT_TRUE(HostCatalog("sys.cat", { packageSys }));
    ASSERT_TRUE(HostCatalog("wdf.cat", { "host wdf" }));
    // Covers nothing that is injected, so it must not turn up in the image's catalog folder.
    ASSERT_TRUE(HostCatalog("unrelated.cat", { "something else" }));
    MountWim();
    AddImageDrivers();

    LogCapture log;
    const ErrorStatus status = DeviceStackAccess::injectUvcWinUsb(builder);
    EXPECT_EQ(status.code, 0) << status.detail.toStdString();
    EXPECT_TRUE(exceptions().isEmpty()) << Codes().toStdString();
    EXPECT_TRUE(log.Contains("Found WinUSB DriverStore package: \"C:\\\\Windows/System32/DriverStore/FileRepository/"
                             "winusb.inf_amd64_5a1b\""))
        << log.Messages().join('\n').toStdString();
    // One Camera and one Image driver are removed; the Net driver is not counted.
    EXPECT_EQ(log.Count("Removing competing driver:"), 2);
    // both.cat matches two injected files but may be copied only once. With sys.cat and wdf.cat
    // that makes three injections in total, not four.
    EXPECT_EQ(log.Count("Injecting catalog \"both.cat\""), 1);
    EXPECT_EQ(log.Count("Injecting catalog"), 3);

    QStringList published;
    for (const DriverInfo& driver : dism()->getDrivers(false)) {
        EXPECT_NE(driver.className, "Camera");
        EXPECT_NE(driver.className, "Image");
        published << QFileInfo(driver.originalFileName).fileName();
    }
    // The image's own net.inf survives and the builder's INF comes after it. The comparison
    // depends on the order in which getDrivers lists them.
    EXPECT_EQ(published, QStringList({ "net.inf", "uvc_winusb.inf" }));

    // The end of the folder name after the architecture is not fixed here, so a wildcard finds it;
    // exactly one match means the INF was staged once.
    const QStringList packages = QDir(Mounted("Windows/System32/DriverStore/FileRepository"))
                                     .entryList({ "uvc_winusb.inf_amd64_*" }, QDir::Dirs);
    ASSERT_EQ(packages.size(), 1);
    const QString package = Mounted("Windows/System32/DriverStore/FileRepository/" + packages[0]);
    // The staged package must carry the binary next to the INF, and it has to be the driver-store
    // version.
    EXPECT_EQ(ReadNative(package + "/WinUSB.sys"), packageSys);
    // cmp -s prints nothing and exits with 0 only when both files are the same byte for byte.
    EXPECT_EQ(QProcess::execute("cmp", { "-s", package + "/uvc_winusb.inf", resourceInf }), 0);
    const QString catalogs = Mounted("Windows/System32/CatRoot/{F750E6C3-38EE-11D1-85E5-00C04FC295EE}");
    EXPECT_EQ(QDir(catalogs).entryList(QDir::Files, QDir::Name), QStringList({ "both.cat", "sys.cat", "wdf.cat" }));
    EXPECT_EQ(ReadNative(catalogs + "/both.cat"), "catalog both.cat");
    // The checks above read the mounted folder. Those below go through Listing and Extract after
    // the commit, so they show that the changes were kept.
    Commit();

    const QStringList listing = Listing();
    for (const char* file :
         { "/Windows/System32/drivers/WinUSB.sys", "/Windows/System32/WinUSB.dll", "/Windows/INF/winusb.inf",
           "/Windows/System32/drivers/Wdf01000.sys", "/Windows/System32/drivers/usbccgp.sys" })
        EXPECT_TRUE(listing.contains(file)) << file;
    // SetUp gave System32 and the inf folder other versions of these two files; the package's text
    // shows that the package wins over both.
    EXPECT_EQ(ReadNative(Extract("/Windows/System32/WinUSB.dll")), packageDll);
    EXPECT_EQ(ReadNative(Extract("/Windows/INF/winusb.inf")), "[Version]\r\n; package\r\n");
    // The staging folder went with the step.
    EXPECT_TRUE(QDir(machine.Path("drives/C/Temp")).isEmpty());
}

TEST_F(CameraStack, FallsBackToSystem32AndKeepsTheImagesOwnWdf)
{
    ASSERT_TRUE(Host("System32/drivers/Wdf01000.sys", "host wdf"));
    ASSERT_TRUE(HostCatalog("wdf.cat", { "host wdf" }));
    // Written into the source tree before MountWim, so the image already has its own Wdf01000.sys
    // when the step starts.
    ASSERT_TRUE(WriteNative(tree + "/Windows/System32/drivers/Wdf01000.sys", "image wdf"));
    MountWim();

    LogCapture log;
    EXPECT_EQ(DeviceStackAccess::injectUvcWinUsb(builder).code, 0);
    EXPECT_TRUE(log.Contains("WinUSB DriverStore package not found, using System32 fallback"));
    EXPECT_TRUE(log.Contains("Optional WinUSB file not present, skipping: \"usbccgp.sys\""));
    // wdf.cat covers only the host's Wdf01000.sys. That file is not injected, because the image
    // has its own, so its catalog is not taken either and none is left to copy.
    EXPECT_TRUE(
        log.Contains("No catalogs resolved for injected WinUSB binaries; image may fail Code Integrity at boot"));
    // usbccgp.sys is on neither side.
    ASSERT_EQ(exceptions().size(), 1) << Codes().toStdString();
    EXPECT_EQ(exceptions()[0].code, 11);
    EXPECT_EQ(exceptions()[0].detail, "usbccgp.sys");
    EXPECT_EQ(ReadNative(Mounted("Windows/System32/drivers/Wdf01000.sys")), "image wdf");
    EXPECT_EQ(ReadNative(Mounted("Windows/System32/drivers/WinUSB.sys")), "system32 winusb.sys");
    EXPECT_EQ(ReadNative(Mounted("Windows/System32/WinUSB.dll")), "system32 winusb.dll");
    // Without a package the INF comes from the host's inf folder, while the two binaries come from
    // System32.
    EXPECT_EQ(ReadNative(Mounted("Windows/INF/winusb.inf")), "[Version]\r\n; inf folder\r\n");
    EXPECT_TRUE(QDir(Mounted("Windows/System32/CatRoot/{F750E6C3-38EE-11D1-85E5-00C04FC295EE}")).isEmpty());
}

TEST_F(CameraStack, MissingRequiredFilesLeaveTheImageUnchanged)
{
    // One binary and the INF go missing together, so the test also shows that the step reports
    // both and does not stop at the first.
    ASSERT_TRUE(QFile::remove(HostPath("System32/WinUSB.dll")));
    ASSERT_TRUE(QFile::remove(HostPath("inf/winusb.inf")));
    MountWim();
    AddImageDrivers();
    // Taken after the drivers are added, so a difference found later can come only from the step.
    const QStringList before = Snapshot(Mounted(""));

    LogCapture log;
    const ErrorStatus status = DeviceStackAccess::injectUvcWinUsb(builder);
    // An aborted injection still returns 0 with no detail; the missing files are reported only as
    // exceptions.
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(status.detail.isEmpty());
    EXPECT_EQ(Codes(), "11 WinUSB.dll | 11 winusb.inf");
    EXPECT_TRUE(log.Contains("UVC WinUSB injection aborted: one or more required files are missing"));
    EXPECT_EQ(Snapshot(Mounted("")), before);
    // All three drivers are still there, so the check for required files comes before competing
    // drivers are removed.
    EXPECT_EQ(dism()->getDrivers(false).size(), 3);
    EXPECT_TRUE(QDir(machine.Path("drives/C/Temp")).isEmpty());
}

TEST_F(CameraStack, RefusedArchitecturesStageNothing)
{
    struct Case {
        Architecture architecture;
        const char* detail;
    };
    const Case cases[] = {
        { Architecture::Arm64, "UVC WinUSB injection skipped: host architecture does not match target architecture" },
        { Architecture::None, "UVC WinUSB injection skipped: unsupported target architecture" },
    };
    // The complete package is present, so the refusal can come only from the architecture and not
    // from missing files.
    HostPackage();
    const QStringList before = Snapshot(tree);
    for (const Case& c : cases) {
        // The same builder runs both cases; only its architecture option changes in between.
        options().Architecture = c.architecture;
        const ErrorStatus status = DeviceStackAccess::injectUvcWinUsb(builder);
        // Unlike missing files, a refused architecture comes back as the status itself, with code
        // 39, and leaves the exception list empty.
        EXPECT_EQ(status.code, 39) << c.detail;
        EXPECT_EQ(status.detail, c.detail);
        EXPECT_TRUE(exceptions().isEmpty());
        EXPECT_EQ(Snapshot(tree), before) << c.detail;
        EXPECT_TRUE(QDir(machine.Path("drives/C/Temp")).isEmpty()) << c.detail;
    }
}

TEST_F(CameraStack, ARefusedInfIsAnExceptionAndTheCatalogsStillTravel)
{
    HostPackage();
    ASSERT_TRUE(HostCatalog("both.cat", { packageSys, packageDll }));
    MountWim();
    // Makes only the DISM call that adds a driver fail, with the access denied HRESULT. The image
    // is mounted by then, and the file copies do not depend on that call.
    ASSERT_TRUE(machine.WriteFile("dism/faults.json", R"({"DismAddDriver": {"hresult": "0x80070005"}})"));
    LogCapture log;
    EXPECT_EQ(DeviceStackAccess::injectUvcWinUsb(builder).code, 0);
    EXPECT_TRUE(log.Contains("Failed to stage uvc_winusb.inf"));
    // usbccgp.sys and Wdf01000.sys are on neither side; the refused INF is the third.
    ASSERT_EQ(exceptions().size(), 3) << Codes().toStdString();
    // The two missing optional files are recorded first, so the refused INF has index 2.
    EXPECT_EQ(exceptions()[2].code, 21);
    EXPECT_EQ(exceptions()[2].detail, "uvc_winusb.inf");
    EXPECT_TRUE(QFileInfo::exists(ImageCatalog("both.cat")));
    // The binary is in the image although the INF was refused: one failed part does not undo the
    // others.
    EXPECT_EQ(ReadNative(Mounted("Windows/System32/drivers/WinUSB.sys")), packageSys);
}

// The builder's camera INF: plain ASCII with CR LF line ends, and the sections and entries
// the step relies on, in order.
TEST(UvcWinUsbInf, SectionsAndEntriesInOrder)
{
    QFile file(resourceInf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The cast matters where char is signed: a byte such as 0xE9 would be negative there and pass
    // the comparison without it.
    for (const char byte : bytes)
        ASSERT_TRUE(quint8(byte) < 0x80) << "not ASCII";
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    // Each CR LF pair contains one LF, so equal counts mean that no LF stands without its CR.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    EXPECT_TRUE(bytes.startsWith(";"));

    QStringList entries;
    // Splitting at LF leaves a CR at the end of each line, and trimmed removes it. Blank lines and
    // comments are dropped, so they can change without touching the expected list.
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            entries << line;
            continue;
        }
        // Only the first equals sign divides key from value, and the spaces around it are evened
        // out, so "Class=USBDevice" and "Class   = USBDevice" give the same entry. A line without
        // one, such as the HKR line, is kept whole.
        const qsizetype equals = line.indexOf('=');
        entries << (equals < 0 ? line : line.left(equals).trimmed() + " = " + line.mid(equals + 1).trimmed());
    }
    // Compared as an ordered list: an added, lost or moved entry fails the test, and so does a
    // changed DriverVer.
    const QStringList expected {
        "[Version]",
        "Signature = \"$Windows NT$\"",
        "Class = USBDevice",
        "ClassGuid = {88BAE032-5A81-49F0-BC3D-A4FF138216D6}",
        "Provider = %ProviderName%",
        "DriverVer = 06/01/2026,1.1.0.0",
        "[Manufacturer]",
        "%ProviderName% = VeskoUvc, NTamd64, NTarm64",
        "[VeskoUvc.NTamd64]",
        "%DeviceDescUvc% = USB_Install, USB\\Class_0e&SubClass_03",
        "[VeskoUvc.NTarm64]",
        "%DeviceDescUvc% = USB_Install, USB\\Class_0e&SubClass_03",
        "[USB_Install.NT]",
        "Include = winusb.inf",
        "Needs = WINUSB.NT",
        "[USB_Install.NT.Services]",
        "Include = winusb.inf",
        "AddService = WinUSB, 2, WinUSB_ServiceInstall",
        "[WinUSB_ServiceInstall]",
        "DisplayName = \"WinUSB - Kernel Driver\"",
        "ServiceType = 1",
        "StartType = 3",
        "ErrorControl = 1",
        "ServiceBinary = %12%\\WinUSB.sys",
        "[USB_Install.NT.Wdf]",
        "KmdfService = WinUSB, WinUSB_Install",
        "[WinUSB_Install]",
        "KmdfLibraryVersion = 1.11",
        "[USB_Install.NT.HW]",
        "AddReg = USB_Install.AddReg",
        "[USB_Install.AddReg]",
        "HKR,,DeviceInterfaceGUIDs,0x10000,\"{C2B8AB91-3C8E-4A45-93FE-B0D9A2C2D6F1}\"",
        "[Strings]",
        "ProviderName = \"Corvane\"",
        "DeviceDescUvc = \"USB Video Camera (Vesko WinUSB)\"",
    };
    EXPECT_EQ(entries, expected);
}

} // namespace
