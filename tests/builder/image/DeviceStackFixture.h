#pragma once

#include "builder/image/DismInitializer.h"
#include "builder/image/ImageBuilder.h"
#include "builder/image/ProcessPrivilege.h"

#include "winapi/registry/HiveFile.h"
#include "winapi/registry/Registry.h"
#include "winapi/security/Security.h"
#include "winapi/trust/CatalogApi.h"

#include "support/LogCapture.h"
#include "support/SavedEnvironment.h"
#include "support/TestMachine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The build thread's state and its stack steps, which only the build itself reaches.
class DeviceStackAccess {
public:
    static Options& options(ImageBuilder& builder) { return builder.m_options; }
    static WorkingImage& workingImage(ImageBuilder& builder) { return builder.m_workingImage; }
    static std::unique_ptr<DismImage>& dismImage(ImageBuilder& builder) { return builder.m_dismImage; }
    static QList<ErrorStatus>& exceptions(ImageBuilder& builder) { return builder.m_exceptions; }
    static ErrorStatus injectUvcWinUsb(ImageBuilder& builder) { return builder.injectUvcWinUsb(); }
    static ErrorStatus inject8021xStack(ImageBuilder& builder) { return builder.inject8021xStack(); }
    static void queueBluetoothVendorDrivers(ImageBuilder& builder) { builder.queueBluetoothVendorDrivers(); }
    static ErrorStatus installBluetoothStack(ImageBuilder& builder) { return builder.installBluetoothStack(); }
};

namespace device_stack_test {

inline bool WriteNative(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

inline QByteArray ReadNative(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A driver package's INF of that device class.
inline QByteArray ClassDriverInf(const QString& className, const QString& classGuid)
{
    return QString("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=%1\r\nClassGuid=%2\r\nProvider=Maker\r\n"
                   "[Manufacturer]\r\nMaker=Maker,NTamd64\r\n")
        .arg(className, classGuid)
        .toUtf8();
}

// A tool's standard output; the test fails when it does not end well.
inline QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString() << " is missing or hangs";
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// hivexregedit's export of a whole hive file: every key and value with its type.
inline QString ExportHive(const QString& hive)
{
    return RunTool("hivexregedit", { "--export", hive, "\\" });
}

// Every file below a folder, relative to it, with its bytes' digest.
inline QStringList Snapshot(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries << QDir(folder).relativeFilePath(path) + " "
                + QCryptographicHash::hash(ReadNative(path), QCryptographicHash::Sha256).toHex();
    }
    entries.sort();
    return entries;
}

// A build computer in a test machine (its C:\Windows and live hives) and an image folder
// with the hives of a Windows PE image, for the build thread's stack steps.
class DeviceStackTest : public ::testing::Test {
protected:
    DeviceStackTest()
        : environment({ "WINDIR", "TMPDIR" })
    {
    }

    void SetUp() override
    {
        machine.SetDescription(QJsonObject { { "architecture", "x64" } });
        qputenv("WINDIR", "C:\\Windows");
        // The build's staging folders lie on the machine's drive C:, where the file calls reach.
        ASSERT_TRUE(QDir().mkpath(machine.Path("drives/C/Temp")));
        qputenv("TMPDIR", QFile::encodeName(machine.Path("drives/C/Temp")));
        ASSERT_TRUE(folder.isValid());
        tree = machine.Path("drives/C/tree");
        for (const char* hive : { "SYSTEM", "SOFTWARE" })
            ASSERT_TRUE(WriteNative(tree + "/Windows/System32/config/" + hive, winapi::HiveFile::EmptyHive()));
        for (const char* empty : { "Windows/System32/drivers", "Windows/INF" })
            ASSERT_TRUE(QDir().mkpath(tree + "/" + empty));
        ASSERT_TRUE(WriteNative(tree + "/Windows/System32/startnet.cmd", "wpeinit\r\n"));
        options().Architecture = Architecture::Amd64;
        image().mountDirectory = "C:\\tree";
        mountName = "tree";
    }
    void TearDown() override
    {
        dism().reset();
        initializer.reset();
        environment.Restore();
    }

    Options& options() { return DeviceStackAccess::options(builder); }
    WorkingImage& image() { return DeviceStackAccess::workingImage(builder); }
    QList<ErrorStatus>& exceptions() { return DeviceStackAccess::exceptions(builder); }

    // A file of the build computer's Windows folder.
    bool Host(const QString& relative, const QByteArray& content) const
    {
        return machine.WriteFile("drives/C/Windows/" + relative, content);
    }
    QString HostPath(const QString& relative) const { return machine.Path("drives/C/Windows/" + relative); }
    // The native path of a file of the mounted image.
    QString Mounted(const QString& relative) const { return machine.Path("drives/C/" + mountName + "/" + relative); }

    // The tree made a WIM and mounted through the DISM stand-in with its session open, as
    // the build has it while its steps run.
    void MountWim()
    {
        wim = folder.filePath("media/sources/boot.wim");
        QDir().mkpath(QFileInfo(wim).path());
        RunTool("wimlib-imagex", { "capture", tree, wim, "Boot PE" });
        image().wimPath = wim;
        image().workingDirectory = folder.path();
        image().mountDirectory = "C:\\mount";
        mountName = "mount";
        image().architecture = Architecture::Amd64;
        ASSERT_TRUE(QDir().mkpath(machine.Path("drives/C/mount")));
        initializer = std::make_unique<DismInitializer>(QString());
        ASSERT_TRUE(initializer->initialized());
        dism() = std::make_unique<DismImage>(image());
        ASSERT_EQ(dism()->mountImage(true).code, 0);
        ASSERT_EQ(dism()->openSession().code, 0);
    }
    void Commit()
    {
        ASSERT_EQ(dism()->closeSession().code, 0);
        ASSERT_EQ(dism()->unmountImage(true).code, 0);
    }
    QStringList Listing() { return RunTool("wimlib-imagex", { "dir", wim, "1" }).split('\n', Qt::SkipEmptyParts); }
    // One file of the committed image, extracted; its native path.
    QString Extract(const QString& path)
    {
        const QString out = folder.filePath("extracted");
        RunTool("wimlib-imagex", { "extract", wim, "1", path, "--dest-dir=" + out, "--no-acls" });
        return out + "/" + QFileInfo(path).fileName();
    }
    std::unique_ptr<DismImage>& dism() { return DeviceStackAccess::dismImage(builder); }

    // A catalog of the build computer that lists the SHA-256 digests of the contents.
    bool HostCatalog(const QString& name, const QList<QByteArray>& contents) const
    {
        QByteArray hashes;
        for (const QByteArray& content : contents)
            hashes += QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + "\n";
        const QString folder = "System32/CatRoot/{F750E6C3-38EE-11D1-85E5-00C04FC295EE}/";
        return Host(folder + name, "catalog " + name.toUtf8()) && Host(folder + name + ".hashes", hashes);
    }
    QString ImageCatalog(const QString& name) const
    {
        return Mounted("Windows/System32/CatRoot/{F750E6C3-38EE-11D1-85E5-00C04FC295EE}/" + name);
    }

    // A value set in a hive file loaded under a temporary name for the call.
    void SetHiveValue(const QString& hive, const QString& key, const QString& name, DWORD type, const QByteArray& data)
    {
        const std::wstring mount = L"TEST_FIXTURE";
        ASSERT_TRUE(setProcessPrivilege(SE_RESTORE_NAME, true) && setProcessPrivilege(SE_BACKUP_NAME, true));
        ASSERT_EQ(RegLoadKeyW(HKEY_LOCAL_MACHINE, mount.c_str(), hive.toStdWString().c_str()), ERROR_SUCCESS);
        SetMachineValue("TEST_FIXTURE\\" + key, name, type, data);
        EXPECT_EQ(RegUnLoadKeyW(HKEY_LOCAL_MACHINE, mount.c_str()), ERROR_SUCCESS);
        setProcessPrivilege(SE_RESTORE_NAME, false);
        setProcessPrivilege(SE_BACKUP_NAME, false);
    }

    // A value of the live registry (HKEY_LOCAL_MACHINE\key).
    static void SetMachineValue(const QString& key, const QString& name, DWORD type, const QByteArray& data)
    {
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.toStdWString().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        if (!name.isNull()) {
            EXPECT_EQ(RegSetValueExW(handle, name.toStdWString().c_str(), 0, type,
                                     reinterpret_cast<const BYTE*>(data.constData()), DWORD(data.size())),
                      ERROR_SUCCESS);
        }
        RegCloseKey(handle);
    }

    // The registry functions' wide form of texts: NUL-ended, a list ended by one more.
    static QByteArray Wide(const QStringList& texts, bool list)
    {
        std::wstring joined;
        for (const QString& text : texts)
            joined += text.toStdWString() + L'\0';
        if (list)
            joined += L'\0';
        return QByteArray(reinterpret_cast<const char*>(joined.data()), qsizetype(joined.size() * sizeof(wchar_t)));
    }

    QString Codes() const
    {
        QStringList codes;
        for (const ErrorStatus& status : DeviceStackAccess::exceptions(const_cast<ImageBuilder&>(builder)))
            codes << QString("%1 %2").arg(status.code).arg(status.detail);
        return codes.join(" | ");
    }

    TestMachine machine;
    SavedEnvironment environment;
    QTemporaryDir folder;
    QString tree;
    QString mountName;
    QString wim;
    std::unique_ptr<DismInitializer> initializer;
    ImageBuilder builder { Options() };
};

} // namespace device_stack_test
