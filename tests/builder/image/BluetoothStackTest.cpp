#include "builder/image/ImageBuilder.h"
#include "builder/image/SystemError.h"

#include "DeviceStackFixture.h"
#include "support/PeImageWriter.h"

#include <QStringDecoder>

namespace {

using namespace device_stack_test;

const QString bluetoothGuid = QStringLiteral("{e0cbf06c-cd8b-4647-bb8a-263b43f0f974}");
const QString services = QStringLiteral("SYSTEM\\ControlSet001\\Services\\");
const QString svchost = QStringLiteral("Microsoft\\Windows NT\\CurrentVersion\\Svchost");

QByteArray Pe(const QList<QByteArray>& imports)
{
    PeImageWriter writer;
    for (const QByteArray& name : imports)
        writer.AddImport(name);
    return writer.Build();
}

QByteArray Utf16WithMark(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text)
        bytes += char(c.unicode() & 0xFF), bytes += char(c.unicode() >> 8);
    return bytes;
}

// The keys of an export, each as "[\path]".
QStringList Keys(const QString& exported)
{
    QStringList keys;
    for (const QString& line : exported.split('\n'))
        if (line.trimmed().startsWith('['))
            keys << line.trimmed();
    return keys;
}

class BluetoothStack : public DeviceStackTest {
protected:
    void SetUp() override
    {
        DeviceStackTest::SetUp();
        ASSERT_TRUE(Host("System32/bthserv.dll", Pe({ "helper.dll" })));
        ASSERT_TRUE(Host("System32/helper.dll", Pe({})));
        ASSERT_TRUE(Host("System32/kernel32.dll", Pe({})));
        const QString store = "System32/DriverStore/FileRepository/";
        ASSERT_TRUE(Host(store + "btvendor.inf_amd64_1/btvendor.inf",
                         Utf16WithMark("[Version]\r\nSignature=\"$Windows NT$\"\r\nclass=bluetooth\r\n")));
        for (const char* file : { "fw.BIN", "patch.Sfi", "drv.SYS", "notes.txt" })
            ASSERT_TRUE(Host(store + "btvendor.inf_amd64_1/" + file, QByteArray("vendor ") + file));
        ASSERT_TRUE(
            Host(store + "guid.inf_amd64_2/guid.inf", "[Version]\r\nClassGuid=" + bluetoothGuid.toUpper().toUtf8()));
        ASSERT_TRUE(Host(store + "guid.inf_amd64_2/radio.fwbss", "radio"));
        ASSERT_TRUE(Host(store + "net.inf_amd64_3/net.inf", "[Version]\r\nClass=Net\r\n"));
        // A UTF-16 text cut in the middle of a character, whose last whole one ends the match.
        ASSERT_TRUE(Host(store + "cut.inf_amd64_4/cut.inf", Utf16WithMark("[Version]\r\nClass=Bluetoot") + "h"));
        ASSERT_TRUE(Host(store + "cut.inf_amd64_4/cut.bin", "cut firmware"));
        ASSERT_TRUE(Host(store + "net.inf_amd64_3/net.bin", "net firmware"));
        ASSERT_TRUE(Host("inf/bth.inf", "bth inf"));
        ASSERT_TRUE(Host("inf/bth.PNF", "bth pnf"));
        for (const char* driver : { "BthPort.sys", "BthEnum.sys", "BthUsb.sys" })
            ASSERT_TRUE(Host(QString("System32/drivers/") + driver, QByteArray("driver ") + driver));
        ASSERT_TRUE(HostCatalog("bth.cat", { "driver BthPort.sys", "driver BthEnum.sys" }));

        for (const char* service : { "BthPort", "BthEnum", "BthUsb" })
            SetMachineValue(services + service, "Start", REG_DWORD, QByteArray("\x03\0\0\0", 4));
        SetMachineValue(services + "bthserv", "Start", REG_DWORD, QByteArray("\x03\0\0\0", 4));
        SetMachineValue(services + "bthserv\\TriggerInfo\\0", "Type", REG_DWORD, QByteArray("\x07\0\0\0", 4));
        SetMachineValue(
            services + "BtVendor", "ImagePath", REG_EXPAND_SZ,
            Wide({ "\\SystemRoot\\System32\\DriverStore\\FileRepository\\BTVENDOR.INF_AMD64_1\\x.sys" }, false));
        SetMachineValue(services + "BtFile", "ImagePath", REG_EXPAND_SZ,
                        Wide({ "\\SystemRoot\\System32\\drivers\\drv.sys" }, false));
        SetMachineValue(services + "Unrelated", "ImagePath", REG_EXPAND_SZ,
                        Wide({ "\\SystemRoot\\System32\\drivers\\other.sys" }, false));
        // 520 bytes do not hold this path and its end: its read fails and the service is skipped.
        SetMachineValue(services + "LongPath", "ImagePath", REG_EXPAND_SZ,
                        Wide({ "\\SystemRoot\\btvendor.inf_amd64_1\\" + QString(250, 'x') }, false));
        SetMachineValue(services + "NoImage", "Start", REG_DWORD, QByteArray("\x01\0\0\0", 4));
        SetHiveValue(software(), svchost, "LocalService", REG_MULTI_SZ, Wide({ "nsi", "EventSystem" }, true));
    }

    QString software() const { return Mounted("Windows/System32/config/SOFTWARE"); }
    QString system() const { return Mounted("Windows/System32/config/SYSTEM"); }
    QString LocalService() const
    {
        return RunTool("hivexget", { software(), "\\" + svchost, "LocalService" }).trimmed();
    }
};

TEST_F(BluetoothStack, InstallsServiceStubsFirmwareDriversCatalogsAndKeys)
{
    LogCapture log;
    const ErrorStatus status = DeviceStackAccess::installBluetoothStack(builder);
    EXPECT_EQ(status.code, 0) << status.detail.toStdString() << " " << Codes().toStdString();
    EXPECT_TRUE(exceptions().isEmpty()) << Codes().toStdString();
    EXPECT_TRUE(log.Contains("Bluetooth stack installed successfully")) << log.Messages().join('\n').toStdString();
    EXPECT_TRUE(log.Contains("\"bthprops.crt\" not found on build machine -- skipping"));

    const QStringList stubs = QString(QM_STUB_LIBRARY_FILES).split(',');
    ASSERT_EQ(stubs.size(), 3);
    const QStringList stubNames { "ostrelvane.dll", "Dravikul.dll", "Quenbyra.dll" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QProcess::execute("cmp", { "-s", stubs[i], Mounted("Windows/System32/" + stubNames[i]) }), 0)
            << stubNames[i].toStdString();
    // What the service and the stubs import and the image lacked came from the build computer.
    EXPECT_EQ(ReadNative(Mounted("Windows/System32/bthserv.dll")), Pe({ "helper.dll" }));
    EXPECT_TRUE(QFileInfo::exists(Mounted("Windows/System32/helper.dll")));
    EXPECT_TRUE(QFileInfo::exists(Mounted("Windows/System32/kernel32.dll")));
    EXPECT_TRUE(log.Contains("Bluetooth dependency scan: scanned"));

    EXPECT_TRUE(log.Contains("Bluetooth vendor firmware staging: 4 file(s) from 2 package(s)"));
    const QString drivers = Mounted("Windows/System32/drivers/");
    for (const char* file :
         { "fw.BIN", "patch.Sfi", "drv.SYS", "radio.fwbss", "BthPort.sys", "BthEnum.sys", "BthUsb.sys" })
        EXPECT_TRUE(QFileInfo::exists(drivers + file)) << file;
    EXPECT_FALSE(QFileInfo::exists(drivers + "notes.txt"));
    EXPECT_FALSE(QFileInfo::exists(drivers + "net.bin"));
    EXPECT_FALSE(QFileInfo::exists(drivers + "cut.bin"));
    EXPECT_EQ(ReadNative(Mounted("Windows/INF/bth.inf")), "bth inf");
    EXPECT_EQ(ReadNative(Mounted("Windows/INF/bth.PNF")), "bth pnf");
    EXPECT_EQ(QDir(Mounted("Windows/System32/CatRoot/{F750E6C3-38EE-11D1-85E5-00C04FC295EE}")).entryList(QDir::Files),
              QStringList({ "bth.cat" }));
    EXPECT_TRUE(log.Contains("Staged 1 of 1 Bluetooth catalog(s) for 10 binary(ies)"));

    const QStringList keys = Keys(ExportHive(system()));
    for (const char* key : { "BthPort", "BthEnum", "BthUsb", "BtVendor", "BtFile", "bthserv" })
        EXPECT_TRUE(keys.contains(QString("[\\ControlSet001\\Services\\%1]").arg(key))) << key;
    for (const char* key : { "Unrelated", "LongPath", "NoImage", "bthserv\\TriggerInfo", "bthserv\\TriggerInfo\\0" })
        EXPECT_FALSE(keys.contains(QString("[\\ControlSet001\\Services\\%1]").arg(key))) << key;
    EXPECT_EQ(RunTool("hivexget", { system(), "\\ControlSet001\\Services\\BthPort", "Start" }).trimmed(), "3");
    EXPECT_EQ(machine.Events()
                  .filter("reg.exe [\"delete\",\"HKEY_LOCAL_MACHINE\\\\OFFLINE_BT_SYSTEM\\\\ControlSet001\\\\Services"
                          "\\\\bthserv\\\\TriggerInfo\",\"/f\"]")
                  .size(),
              1)
        << machine.Events().join('\n').toStdString();
    EXPECT_EQ(LocalService(), "nsi\nEventSystem\nbthserv");

    // A second run finds everything in place and adds the service to the group no second time.
    EXPECT_EQ(DeviceStackAccess::installBluetoothStack(builder).code, 0) << Codes().toStdString();
    EXPECT_EQ(LocalService(), "nsi\nEventSystem\nbthserv");
}

TEST_F(BluetoothStack, AMissingDriverBinaryFailsTheStepAndTheRestIsDone)
{
    ASSERT_TRUE(QFile::remove(HostPath("System32/drivers/BthUsb.sys")));
    LogCapture log;
    const ErrorStatus status = DeviceStackAccess::installBluetoothStack(builder);
    EXPECT_EQ(status.code, 39);
    EXPECT_EQ(status.detail, "Bluetooth stack");
    EXPECT_EQ(Codes(), "11 BthUsb.sys");
    EXPECT_TRUE(log.Contains("Required Bluetooth driver binary \"BthUsb.sys\" not found on build machine"));
    EXPECT_TRUE(log.Contains("Bluetooth stack installation completed with errors"));
    EXPECT_TRUE(QFileInfo::exists(Mounted("Windows/System32/drivers/BthEnum.sys")));
    EXPECT_EQ(LocalService(), "nsi\nEventSystem\nbthserv");
}

TEST_F(BluetoothStack, LocalServiceGroupIsWrittenOnlyWhenItLacksTheService)
{
    struct Case {
        const char* name;
        DWORD type;
        QByteArray data;
        int code;
        int exception; // 0 for none
    };
    const Case cases[] = {
        { "already listed in another case", REG_MULTI_SZ, Wide({ "nsi", "BTHSERV" }, true), 0, 0 },
        { "a text value", REG_SZ, Wide({ "nsi" }, false), 39, 45 },
        { "a number", REG_DWORD, QByteArray("\x01\0\0\0", 4), 39, 45 },
    };
    for (const Case& c : cases) {
        exceptions().clear();
        ASSERT_TRUE(WriteNative(software(), winapi::HiveFile::EmptyHive()));
        SetHiveValue(software(), svchost, "LocalService", c.type, c.data);
        const QString before = ExportHive(software());
        LogCapture log;
        EXPECT_EQ(DeviceStackAccess::installBluetoothStack(builder).code, c.code) << c.name;
        EXPECT_EQ(ExportHive(software()), before) << c.name;
        if (c.exception) {
            ASSERT_EQ(exceptions().size(), 1) << c.name << Codes().toStdString();
            // The query itself succeeded: the system error is that of number 0.
            EXPECT_EQ(exceptions()[0].code, 45) << c.name;
            EXPECT_EQ(exceptions()[0].detail, makeSystemError(0).detail) << c.name;
            EXPECT_TRUE(log.Contains(QString("Svchost LocalService value missing or not REG_MULTI_SZ -- skipping "
                                             "bthserv append; error 0 type %1")
                                         .arg(c.type)))
                << c.name;
        } else {
            EXPECT_TRUE(exceptions().isEmpty()) << c.name << Codes().toStdString();
        }
    }
}

TEST_F(BluetoothStack, AFailedServiceKeyCopyStillDeletesTriggersAndEditsSoftware)
{
    HKEY services = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\ControlSet001\\Services\\bthserv\\TriggerInfo", 0,
                            KEY_ALL_ACCESS, &services),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(services, L"0"), ERROR_SUCCESS);
    RegCloseKey(services);
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SYSTEM\\ControlSet001\\Services\\bthserv\\TriggerInfo"),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SYSTEM\\ControlSet001\\Services\\bthserv"), ERROR_SUCCESS);
    // The image's own service key carries triggers already.
    SetHiveValue(system(), "ControlSet001\\Services\\bthserv\\TriggerInfo\\0", "Type", REG_DWORD,
                 QByteArray("\x07\0\0\0", 4));

    LogCapture log;
    const ErrorStatus status = DeviceStackAccess::installBluetoothStack(builder);
    EXPECT_EQ(status.code, 39);
    ASSERT_EQ(exceptions().size(), 1) << Codes().toStdString();
    EXPECT_EQ(exceptions()[0].code, 45);
    EXPECT_TRUE(log.Contains("Failed to copy bthserv service to offline hive:"));
    const QStringList keys = Keys(ExportHive(system()));
    EXPECT_TRUE(keys.contains("[\\ControlSet001\\Services\\bthserv]"));
    EXPECT_FALSE(keys.contains("[\\ControlSet001\\Services\\bthserv\\TriggerInfo]"));
    EXPECT_TRUE(keys.contains("[\\ControlSet001\\Services\\BthPort]"));
    EXPECT_EQ(LocalService(), "nsi\nEventSystem\nbthserv");
}

TEST_F(BluetoothStack, AnUnloadableSystemHiveFailsTheStepAndSoftwareIsStillEdited)
{
    ASSERT_TRUE(WriteNative(system(), "no hive"));
    LogCapture log;
    EXPECT_EQ(DeviceStackAccess::installBluetoothStack(builder).code, 39);
    ASSERT_EQ(exceptions().size(), 1) << Codes().toStdString();
    EXPECT_EQ(exceptions()[0].code, 45);
    EXPECT_TRUE(log.Contains("Failed to load offline SYSTEM hive:"));
    EXPECT_EQ(ReadNative(system()), "no hive");
    EXPECT_EQ(LocalService(), "nsi\nEventSystem\nbthserv");
}

class BluetoothQueue : public DeviceStackTest {};

TEST_F(BluetoothQueue, TakesBluetoothDriversOfADriverStoreOnce)
{
    DismInitializer dism { QString() };
    ASSERT_TRUE(dism.initialized());
    ASSERT_TRUE(Host("INF/bthinbox.inf", ClassDriverInf("Bluetooth", bluetoothGuid)));
    const QString drivers = machine.Path("drives/C/drivers/");
    ASSERT_TRUE(WriteNative(drivers + "bt/bt.inf", ClassDriverInf("Bluetooth", bluetoothGuid.toUpper())));
    ASSERT_TRUE(WriteNative(drivers + "net/net.inf", ClassDriverInf("Net", "{4d36e972-e325-11ce-bfc1-08002be10318}")));
    QString added;
    {
        DismImage online;
        ASSERT_EQ(online.openSession().code, 0);
        ASSERT_EQ(online.addDriver("C:\\drivers\\bt\\bt.inf", true).code, 0);
        ASSERT_EQ(online.addDriver("C:\\drivers\\net\\net.inf", true).code, 0);
        for (const DriverInfo& driver : online.getDrivers(false))
            if (driver.className == "Bluetooth")
                added = driver.originalFileName;
    }
    ASSERT_TRUE(added.contains("DriverStore"));
    options().Drivers = QStringList { "C:\\extra\\x.inf" };

    LogCapture log;
    DeviceStackAccess::queueBluetoothVendorDrivers(builder);
    DeviceStackAccess::queueBluetoothVendorDrivers(builder);
    EXPECT_EQ(options().Drivers, QStringList({ "C:\\extra\\x.inf", added }));
    EXPECT_TRUE(log.Contains("Queued 1 Bluetooth vendor driver(s) for injection"));
    EXPECT_TRUE(log.Contains("Queued 0 Bluetooth vendor driver(s) for injection"));
    EXPECT_TRUE(exceptions().isEmpty());
}

TEST_F(BluetoothQueue, WithoutADismSessionItRecordsWhyAndQueuesNothing)
{
    options().Drivers = QStringList { "C:\\extra\\x.inf" };
    LogCapture log;
    DeviceStackAccess::queueBluetoothVendorDrivers(builder);
    EXPECT_EQ(options().Drivers, QStringList({ "C:\\extra\\x.inf" }));
    EXPECT_EQ(Codes(), "39 Unable to enumerate Bluetooth drivers");
    EXPECT_TRUE(log.Contains("Failed to start DISM session for Bluetooth driver enumeration"));
}

} // namespace
