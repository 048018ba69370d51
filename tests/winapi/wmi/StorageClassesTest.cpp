#include "support/PartitionTables.h"
#include "support/TestMachine.h"

#include "winapi/machine/Machine.h"
#include "winapi/storage/DiskPart.h"
#include "winapi/wmi/WbemCli.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

QJsonObject disk(int number, const QJsonArray& partitions = {}, bool medium = true)
{
    return QJsonObject { { "number", number },
                         { "personality", "ata" },
                         { "bus", "sata" },
                         { "model", QStringLiteral("Disk %1").arg(number) },
                         { "serial", QStringLiteral("SN%1").arg(number) },
                         { "firmware", "1" },
                         { "sizeBytes", 64 * kMiB },
                         { "medium", medium },
                         { "partitions", partitions } };
}

// A system disk (GPT: EFI, MSR, C:), a disk whose one partition is RAW as E:, a reader
// without its medium and an empty disk.
class StorageClassesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QJsonArray drives {
            disk(0,
                 { QJsonObject { { "offset", kMiB }, { "length", 4 * kMiB }, { "fileSystem", "FAT32" } },
                   QJsonObject { { "offset", 43008 * 512 },
                                 { "length", 81920 * 512 },
                                 { "letters", QJsonArray { "C" } },
                                 { "label", "System" } } }),
            disk(1,
                 { QJsonObject { { "offset", kMiB },
                                 { "length", 62 * kMiB },
                                 { "fileSystem", "RAW" },
                                 { "letters", QJsonArray { "E" } } } }),
            disk(2, {}, false),
            disk(3),
        };
        m_machine.WriteFile(QStringLiteral("drives.json"),
                            QJsonDocument(QJsonObject { { "drives", drives } }).toJson());
        winapi::Machine::Reload();
        ASSERT_EQ(PartitionTables::Write(0,
                                         "label: gpt\n"
                                         "start=2048, size=8192, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B\n"
                                         "start=10240, size=32768, type=E3C9E316-0B5C-4DB8-817D-F92DF00215AE\n"
                                         "start=43008, size=81920, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"),
                  QString());
        ASSERT_EQ(PartitionTables::Write(1, "label: dos\nstart=2048, size=126976, type=7\n"), QString());
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_ALL, IID_IWbemLocator,
                                   reinterpret_cast<void**>(&m_locator)),
                  S_OK);
        BSTR path = SysAllocString(L"ROOT\\CIMV2");
        ASSERT_EQ(m_locator->ConnectServer(path, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &m_services), S_OK);
        SysFreeString(path);
    }
    void TearDown() override
    {
        if (m_services)
            m_services->Release();
        if (m_locator)
            m_locator->Release();
        CoUninitialize();
    }

    // Each object as "A=a B=b" over the properties asked for; a null shows as "A=null".
    HRESULT Query(const QString& wql, const QStringList& properties, QStringList* objects)
    {
        BSTR language = SysAllocString(L"WQL");
        BSTR query = SysAllocString(wql.toStdWString().c_str());
        IEnumWbemClassObject* enumerator = nullptr;
        const HRESULT hr = m_services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                                 nullptr, &enumerator);
        SysFreeString(language);
        SysFreeString(query);
        if (FAILED(hr))
            return hr;
        for (;;) {
            IWbemClassObject* object = nullptr;
            ULONG returned = 0;
            if (enumerator->Next(WBEM_INFINITE, 1, &object, &returned) != WBEM_S_NO_ERROR || returned == 0)
                break;
            QStringList values;
            for (const QString& property : properties) {
                VARIANT value {};
                QString text = QStringLiteral("missing");
                if (SUCCEEDED(object->Get(property.toStdWString().c_str(), 0, &value, nullptr, nullptr))) {
                    if (value.vt == VT_BSTR)
                        text = QString::fromWCharArray(value.bstrVal);
                    else if (value.vt == VT_NULL)
                        text = QStringLiteral("null");
                    else if (value.vt == VT_BOOL)
                        text = value.boolVal ? QStringLiteral("true") : QStringLiteral("false");
                    else if (value.vt == VT_I4 || value.vt == VT_UI4)
                        text = QString::number(value.vt == VT_I4 ? qint64(value.lVal) : qint64(value.ulVal));
                }
                VariantClear(&value);
                values << property + QLatin1Char('=') + text;
            }
            objects->append(values.join(QLatin1Char(' ')));
            object->Release();
        }
        enumerator->Release();
        return hr;
    }
    QStringList Objects(const QString& wql, const QStringList& properties)
    {
        QStringList objects;
        EXPECT_EQ(Query(wql, properties, &objects), WBEM_S_NO_ERROR) << wql.toStdString();
        return objects;
    }

    TestMachine m_machine;
    IWbemLocator* m_locator = nullptr;
    IWbemServices* m_services = nullptr;
};

} // namespace

TEST_F(StorageClassesTest, ClassesFollowTheDrivesTheirTablesAndLetteredVolumes)
{
    EXPECT_EQ(Objects(QStringLiteral("SELECT DeviceID, Size FROM Win32_DiskDrive WHERE Size != 0"),
                      { "DeviceID", "Size", "Partitions" }),
              QStringList({ "DeviceID=\\\\.\\PHYSICALDRIVE0 Size=67108864 Partitions=missing",
                            "DeviceID=\\\\.\\PHYSICALDRIVE1 Size=67108864 Partitions=missing",
                            "DeviceID=\\\\.\\PHYSICALDRIVE3 Size=67108864 Partitions=missing" }));
    EXPECT_EQ(Objects(QStringLiteral("SELECT * FROM Win32_DiskDrive"), { "Index", "Partitions", "Size" }),
              QStringList({ "Index=0 Partitions=2 Size=67108864", "Index=1 Partitions=1 Size=67108864",
                            "Index=2 Partitions=0 Size=null", "Index=3 Partitions=0 Size=67108864" }));
    // The reserved partition holds no volume and is not one of the class.
    EXPECT_EQ(Objects(QStringLiteral("SELECT * FROM Win32_DiskPartition"),
                      { "DeviceID", "DiskIndex", "Index", "StartingOffset", "Size", "Type" }),
              QStringList({ "DeviceID=Disk #0, Partition #0 DiskIndex=0 Index=0 StartingOffset=1048576 Size=4194304 "
                            "Type=GPT: System",
                            "DeviceID=Disk #0, Partition #1 DiskIndex=0 Index=1 StartingOffset=22020096 "
                            "Size=41943040 Type=GPT: Basic Data",
                            "DeviceID=Disk #1, Partition #0 DiskIndex=1 Index=0 StartingOffset=1048576 "
                            "Size=65011712 Type=Installable File System" }));
    // A RAW volume is no file system Windows reports; the EFI partition has no letter.
    EXPECT_EQ(
        Objects(QStringLiteral("SELECT * FROM Win32_LogicalDisk"), { "DeviceID", "FileSystem", "VolumeName" }),
        QStringList({ "DeviceID=C: FileSystem=NTFS VolumeName=System", "DeviceID=E: FileSystem=null VolumeName=" }));
}

TEST_F(StorageClassesTest, AssociatorsLeadFromDrivesToPartitionsToLogicalDisksAndBack)
{
    const QString toPartitions
        = QStringLiteral("ASSOCIATORS OF {Win32_DiskDrive.DeviceID='\\\\.\\PHYSICALDRIVE0'} WHERE "
                         "AssocClass=Win32_DiskDriveToDiskPartition");
    EXPECT_EQ(Objects(toPartitions, { "DeviceID" }),
              QStringList({ "DeviceID=Disk #0, Partition #0", "DeviceID=Disk #0, Partition #1" }));
    // As WQL escapes it, and in any case.
    EXPECT_EQ(Objects(QStringLiteral("associators of {Win32_DiskDrive.DeviceID=\"\\\\\\\\.\\\\physicaldrive1\"} where "
                                     "assocclass = Win32_DiskDriveToDiskPartition"),
                      { "DeviceID" }),
              QStringList({ "DeviceID=Disk #1, Partition #0" }));
    const auto toLogical = [](const char* partition) {
        return QStringLiteral("ASSOCIATORS OF {Win32_DiskPartition.DeviceID='%1'} WHERE "
                              "AssocClass=Win32_LogicalDiskToPartition")
            .arg(QLatin1String(partition));
    };
    EXPECT_EQ(Objects(toLogical("Disk #0, Partition #0"), { "DeviceID" }), QStringList());
    EXPECT_EQ(Objects(toLogical("Disk #0, Partition #1"), { "DeviceID", "FileSystem" }),
              QStringList({ "DeviceID=C: FileSystem=NTFS" }));
    EXPECT_EQ(Objects(toLogical("Disk #1, Partition #0"), { "DeviceID", "FileSystem" }),
              QStringList({ "DeviceID=E: FileSystem=null" }));
    EXPECT_EQ(Objects(QStringLiteral("ASSOCIATORS OF {Win32_LogicalDisk.DeviceID='C:'} WHERE "
                                     "AssocClass=Win32_LogicalDiskToPartition"),
                      { "DeviceID" }),
              QStringList({ "DeviceID=Disk #0, Partition #1" }));
    EXPECT_EQ(Objects(QStringLiteral("ASSOCIATORS OF {Win32_DiskPartition.DeviceID='Disk #1, Partition #0'} WHERE "
                                     "AssocClass=Win32_DiskDriveToDiskPartition"),
                      { "DeviceID" }),
              QStringList({ "DeviceID=\\\\.\\PHYSICALDRIVE1" }));
    EXPECT_EQ(Objects(toPartitions + QStringLiteral(" ResultClass=Win32_LogicalDisk"), { "DeviceID" }), QStringList());
    EXPECT_EQ(Objects(QStringLiteral("ASSOCIATORS OF {Win32_DiskDrive.DeviceID='\\\\.\\PHYSICALDRIVE3'} WHERE "
                                     "AssocClass=Win32_DiskDriveToDiskPartition"),
                      { "DeviceID" }),
              QStringList());

    const struct {
        const char* query;
        HRESULT result;
    } failures[] = {
        { "ASSOCIATORS OF {Win32_DiskDrive.DeviceID='\\\\.\\PHYSICALDRIVE9'} WHERE "
          "AssocClass=Win32_DiskDriveToDiskPartition",
          WBEM_E_NOT_FOUND },
        { "ASSOCIATORS OF {Win32_DiskDrive.DeviceID='\\\\.\\PHYSICALDRIVE0'} WHERE AssocClass=Win32_Something",
          WBEM_E_INVALID_CLASS },
        { "ASSOCIATORS OF {Win32_DiskDrive.DeviceID='\\\\.\\PHYSICALDRIVE0'} WHERE "
          "AssocClass=Win32_DiskDriveToDiskPartition "
          "AssocClass=Win32_LogicalDiskToPartition",
          WBEM_E_INVALID_QUERY },
        { "ASSOCIATORS OF {Win32_DiskDrive.DeviceID='\\\\.\\PHYSICALDRIVE0' WHERE "
          "AssocClass=Win32_DiskDriveToDiskPartition",
          WBEM_E_INVALID_QUERY },
        { "ASSOCIATORS OF {Win32_DiskDrive.DeviceID='x'} WHERE Role=Dependent", WBEM_E_INVALID_QUERY },
    };
    for (const auto& failure : failures) {
        QStringList objects;
        EXPECT_EQ(Query(QString::fromLatin1(failure.query), { "DeviceID" }, &objects), failure.result) << failure.query;
        EXPECT_TRUE(objects.isEmpty());
    }
}

TEST_F(StorageClassesTest, DiskPartsBareAssignTakesTheNextFreeLetterAndWmiShowsTheVolumeAtOnce)
{
    QTemporaryDir scratch;
    const QString script = scratch.filePath(QStringLiteral("script.txt"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("select disk 3\nclean\ncreate partition primary\nformat label=\"New Data\" quick fs=ntfs\nassign\nexit");
    file.close();
    QString output;
    ASSERT_EQ(winapi::storage::DiskPart::RunScript(script, output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("DiskPart successfully assigned the drive letter or mount point."));

    // C: and E: are taken: D: it is.
    EXPECT_EQ(Objects(QStringLiteral("ASSOCIATORS OF {Win32_DiskPartition.DeviceID='Disk #3, Partition #0'} WHERE "
                                     "AssocClass=Win32_LogicalDiskToPartition"),
                      { "DeviceID", "FileSystem", "VolumeName" }),
              QStringList({ "DeviceID=D: FileSystem=NTFS VolumeName=New Data" }));
    EXPECT_TRUE(winapi::storage::DiskPart::HoldsLetter(QLatin1Char('D')));
}
