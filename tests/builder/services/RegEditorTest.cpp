#include "builder/services/RegEditor.h"

#include "winapi/registry/HiveFile.h"
#include "winapi/registry/Registry.h"
#include "winapi/security/Security.h"

#include "support/LogCapture.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

const QString mountPath = QStringLiteral("HKEY_LOCAL_MACHINE\\OFFLINE");
const QString imageHive = QStringLiteral("C:\\mount\\Windows\\System32\\config\\SYSTEM");

// A machine whose mounted image holds an empty SYSTEM hive.
class ImageHive {
public:
    explicit ImageHive(const QJsonObject& description = {})
        : machine(description)
    {
        EXPECT_TRUE(machine.WriteFile(nativeRelative, winapi::HiveFile::EmptyHive()));
    }
    QString NativePath() const { return machine.Path(nativeRelative); }

    // hivexget's text of one value, or of the whole key's values without a name.
    QString Get(const QString& key, const QString& value = QString()) const
    {
        QProcess process;
        QStringList arguments { NativePath(), key };
        if (!value.isEmpty())
            arguments << value;
        process.start("hivexget", arguments);
        EXPECT_TRUE(process.waitForFinished(30000)) << "hivexget (libhivex-bin) is missing";
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // hivexsh's answers to a script run on the hive.
    QString Shell(const QString& script) const
    {
        QProcess process;
        process.start("hivexsh", { NativePath() });
        process.write(script.toUtf8());
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000)) << "hivexsh (libhivex-bin) is missing";
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    TestMachine machine;

private:
    const QString nativeRelative = QStringLiteral("drives/C/mount/Windows/System32/config/SYSTEM");
};

bool Loaded(const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A value under HKEY_LOCAL_MACHINE set through the registry calls themselves.
void SetMachineValue(const wchar_t* path, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace

TEST(RegEditor, ValuesOfTheFourTypesAsAPublicReaderSeesThem)
{
    ImageHive image;
    {
        RegEditor editor(imageHive, mountPath);
        ASSERT_EQ(editor.status().code, 0) << editor.status().detail.toStdString();
        EXPECT_TRUE(Loaded(L"OFFLINE\\"));
        EXPECT_TRUE(winapi::IsPrivilegeEnabled("SeRestorePrivilege"));
        EXPECT_TRUE(winapi::IsPrivilegeEnabled("SeBackupPrivilege"));

        const QString key = mountPath + "\\ControlSet001\\Services\\Quill";
        EXPECT_EQ(editor.add(key, "Start", "REG_DWORD", "12").code, 0);
        EXPECT_EQ(editor.add(key, "Name", "REG_SZ", "Quill \u00e9").code, 0);
        EXPECT_EQ(editor.add(key, "Image", "REG_EXPAND_SZ", "%SystemRoot%\\q.sys").code, 0);
        EXPECT_EQ(editor.add(key, "Deps", "REG_MULTI_SZ", "a\\0\\0b").code, 0);
        EXPECT_EQ(editor.add(key, "Empty", "REG_MULTI_SZ", "\\0").code, 0);
        // Numbers that are no unsigned 32-bit decimal are refused, not stored as 0.
        for (const char* bad : { "abc", "4294967296", "-1", " 7", "" }) {
            const ErrorStatus refused = editor.add(key, "Bad", "REG_DWORD", bad);
            EXPECT_EQ(refused.code, 40) << bad;
            EXPECT_EQ(refused.detail, QString("Invalid REG_DWORD value: %1").arg(bad));
        }
        EXPECT_EQ(editor.add(key, "Max", "REG_DWORD", "4294967295").code, 0);
        // Type names are case-sensitive; the key is created before the type is looked at.
        const ErrorStatus unknown = editor.add(mountPath + "\\Made", "X", "reg_sz", "x");
        EXPECT_EQ(unknown.code, 40);
        EXPECT_EQ(unknown.detail, "Unknown registry value type: reg_sz");

        EXPECT_EQ(editor.read(key, "Start"), QString("12"));
        EXPECT_EQ(editor.read(key, "Name"), QString("Quill \u00e9"));
        EXPECT_EQ(editor.read(key, "Deps"), QString("a\\0b"));
        EXPECT_EQ(editor.read(key, "Max"), QString("4294967295"));
        EXPECT_EQ(editor.read(key, "Bad"), std::nullopt);
        EXPECT_EQ(editor.read(key, "Missing"), std::nullopt);
        // A string stored without its terminator is read whole.
        const std::wstring bare = L"bare";
        SetMachineValue(L"OFFLINE\\Raw", L"Bare", REG_SZ, bare.c_str(), DWORD(bare.size() * sizeof(wchar_t)));
        EXPECT_EQ(editor.read(mountPath + "\\Raw", "Bare"), QString("bare"));
    }
    EXPECT_FALSE(Loaded(L"OFFLINE"));
    EXPECT_FALSE(winapi::IsPrivilegeEnabled("SeRestorePrivilege"));
    EXPECT_FALSE(winapi::IsPrivilegeEnabled("SeBackupPrivilege"));

    const QString key = "\\ControlSet001\\Services\\Quill";
    EXPECT_EQ(image.Get(key, "Start"), "12");
    EXPECT_EQ(image.Get(key, "Name"), "Quill \u00e9");
    EXPECT_EQ(image.Get(key, "Image"), "%SystemRoot%\\q.sys");
    EXPECT_EQ(image.Get(key, "Deps"), "a\nb");
    EXPECT_EQ(image.Get(key, "Bad"), "");
    const QString shown = image.Shell("cd \\ControlSet001\\Services\\Quill\nlsval\ncd \\\nls\n");
    EXPECT_TRUE(shown.contains("\"Start\"=dword:0000000c")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\"Image\"=str(2):")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\"Max\"=dword:ffffffff")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\"Deps\"=hex(7):61,00,00,00,62,00,00,00,00,00\n")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\"Empty\"=hex(7):00,00\n")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Made")) << shown.toStdString();
}

TEST(RegEditor, AppendMultiStringAddsANewEntryOnceAndLast)
{
    ImageHive image;
    {
        RegEditor editor(imageHive, mountPath);
        ASSERT_EQ(editor.status().code, 0);
        const QString key = mountPath + "\\Control";
        EXPECT_EQ(editor.appendMultiString(key, "List", "first").code, 0);
        EXPECT_EQ(editor.add(key, "List", "REG_MULTI_SZ", "first\\0second").code, 0);
        EXPECT_EQ(editor.appendMultiString(key, "List", "third").code, 0);
        EXPECT_EQ(editor.appendMultiString(key, "List", "third").code, 0);
        EXPECT_EQ(editor.appendMultiString(key, "List", "Second").code, 0);
        EXPECT_EQ(editor.read(key, "List"), QString("first\\0second\\0third\\0Second"));
    }
    EXPECT_EQ(image.Get("\\Control", "List"), "first\nsecond\nthird\nSecond");
}

TEST(RegEditor, CopyTreeBringsALiveSubtreeIntoTheImage)
{
    ImageHive image;
    const DWORD current = 2;
    SetMachineValue(L"SYSTEM\\Select", L"Current", REG_DWORD, &current, sizeof(current));
    const DWORD start = 3;
    const std::wstring name = L"Radio";
    SetMachineValue(L"SYSTEM\\ControlSet002\\Services\\BthPort", L"Start", REG_DWORD, &start, sizeof(start));
    SetMachineValue(L"SYSTEM\\ControlSet002\\Services\\BthPort\\Parameters", L"Name", REG_SZ, name.c_str(),
                    DWORD((name.size() + 1) * sizeof(wchar_t)));
    {
        RegEditor editor(imageHive, mountPath);
        ASSERT_EQ(editor.status().code, 0);
        // CurrentControlSet is the set Select\Current names.
        const ErrorStatus copied = editor.copyTree("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\BthPort",
                                                   mountPath + "\\ControlSet001\\Services\\BthPort");
        EXPECT_EQ(copied.code, 0) << copied.detail.toStdString();
        const ErrorStatus missing
            = editor.copyTree("HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet002\\Services\\Nothing", mountPath + "\\X");
        EXPECT_EQ(missing.code, 45);
        EXPECT_EQ(missing.detail, "The system cannot find the file specified.\r\n");
    }
    EXPECT_EQ(image.Get("\\ControlSet001\\Services\\BthPort", "Start"), "3");
    EXPECT_EQ(image.Get("\\ControlSet001\\Services\\BthPort\\Parameters", "Name"), "Radio");
}

TEST(RegEditor, AFailedLoadTouchesNothing)
{
    struct Case {
        const char* name;
        QJsonObject description;
        QString mount;
        int code;
        QString detail;
        bool restoreLeftOn; // a failed load leaves the privileges as the attempt set them
    };
    const Case cases[] = {
        { "abbreviated root", {}, "HKLM\\OFFLINE", 45, "The handle is invalid.\r\n", true },
        { "restore privilege withheld", QJsonObject { { "withheldPrivileges", QJsonArray { "SeRestorePrivilege" } } },
          mountPath, 40, "Failed to enable registry privileges for HKEY_LOCAL_MACHINE\\OFFLINE", false },
    };
    for (const Case& c : cases) {
        ImageHive image(c.description);
        const QByteArray before = image.machine.ReadFile("drives/C/mount/Windows/System32/config/SYSTEM");
        LogCapture log;
        {
            RegEditor editor(imageHive, c.mount);
            EXPECT_EQ(editor.status().code, c.code) << c.name;
            EXPECT_EQ(editor.status().detail, c.detail) << c.name;
            const QString key = c.mount + "\\Key";
            for (const ErrorStatus& status :
                 { editor.add(key, "V", "REG_SZ", "x"), editor.appendMultiString(key, "M", "x"),
                   editor.copyTree("HKEY_LOCAL_MACHINE\\SOFTWARE", key) }) {
                EXPECT_EQ(status.code, c.code) << c.name;
                EXPECT_EQ(status.detail, c.detail) << c.name;
            }
            EXPECT_EQ(editor.read(key, "V"), std::nullopt);
        }
        EXPECT_FALSE(Loaded(L"OFFLINE")) << c.name;
        EXPECT_FALSE(Loaded(L"HKLM")) << c.name;
        EXPECT_EQ(image.machine.ReadFile("drives/C/mount/Windows/System32/config/SYSTEM"), before) << c.name;
        EXPECT_EQ(winapi::IsPrivilegeEnabled("SeRestorePrivilege"), c.restoreLeftOn) << c.name;
        EXPECT_EQ(log.Contains("Failed to enable registry privileges for:"), c.code == 40) << c.name;
    }
}
