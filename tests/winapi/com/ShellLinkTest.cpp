/*
 * Checks shell links made through COM: their properties are set through IShellLinkW and saved
 * through IPersistFile, and the saved file is read back with the lnkinfo program, which must be
 * installed. The fixture initializes COM and creates the link before each of its tests, and
 * releases both interfaces before it closes COM.
 */
#include "winapi/com/ShlObj.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs lnkinfo on the file and returns what it prints. If it cannot start, takes over 30 seconds
// or ends with an error, the returned text says so; it then lacks the expected lines and shows up
// in the failure message.
QString lnkinfo(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("lnkinfo"), { path });
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("lnkinfo failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// COM on the test's thread and one new shell link.
class ShellLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<LPVOID*>(&m_link)),
                  S_OK);
        // Both pointers belong to the same link, each with its own reference, so what is set
        // through m_link is what m_file saves.
        ASSERT_EQ(m_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&m_file)), S_OK);
    }
    // This also runs when SetUp stopped half way, so either pointer can still be null. The
    // releases come first because COM objects must not be used after CoUninitialize.
    void TearDown() override
    {
        if (m_file)
            m_file->Release();
        if (m_link)
            m_link->Release();
        CoUninitialize();
    }

    // TRUE makes the path the link's current file, so a successful save also clears the dirty
    // mark.
    HRESULT Save(const QString& path) { return m_file->Save(path.toStdWString().c_str(), TRUE); }

    QTemporaryDir m_dir;
    IShellLinkW* m_link = nullptr;
    IPersistFile* m_file = nullptr;
};

} // namespace

TEST_F(ShellLinkTest, SavedLinkIsAShellLinkFileThatLnkinfoReads)
{
    const QString target = QStringLiteral("C:\\Program Files\\Tøv\\TovStartup.exe");
    ASSERT_EQ(m_link->SetPath(target.toStdWString().c_str()), S_OK);
    ASSERT_EQ(m_link->SetWorkingDirectory(L"C:\\Program Files\\T\u00f8v"), S_OK);
    ASSERT_EQ(m_link->SetArguments(L"--dry-run"), S_OK);
    ASSERT_EQ(m_link->SetDescription(L"Start again"), S_OK);
    // Setting properties makes the link dirty until it is saved.
    EXPECT_EQ(m_file->IsDirty(), S_OK);
    const QString path = m_dir.filePath(QStringLiteral("Re-Launch.lnk"));
    ASSERT_EQ(Save(path), S_OK);
    EXPECT_EQ(m_file->IsDirty(), S_FALSE);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 76);
    // A shell link file begins with its header's size and the shell link class identifier, so
    // these 20 bytes do not depend on the link's content.
    EXPECT_EQ(bytes.left(20).toHex(), "4c0000000114020000000000c000000000000046");

    const QString info = lnkinfo(path);
    // The tabs are part of lnkinfo's own layout, so a version that prints other spacing would fail
    // here.
    EXPECT_TRUE(info.contains(QStringLiteral("Local path\t\t\t: ") + target)) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Working directory\t\t: C:\\Program Files\\T\u00f8v")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Command line arguments\t\t: --dry-run"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Description\t\t\t: Start again"))) << info.toStdString();

    wchar_t back[64] {};
    EXPECT_EQ(m_link->GetPath(back, 64, nullptr, 0), S_OK);
    EXPECT_EQ(QString::fromWCharArray(back), target);
    wchar_t small[4] {};
    // Cut to the buffer, and said so.
    EXPECT_TRUE(FAILED(m_link->GetPath(small, 4, nullptr, 0)));
    EXPECT_EQ(QString::fromWCharArray(small), QStringLiteral("C:\\"));
}

TEST_F(ShellLinkTest, SaveFailsWithoutATargetOrAFolderAndOtherInterfacesAreRefused)
{
    // No target has been set yet, so there is nothing to save; further down the test checks that
    // the attempt left no file behind.
    EXPECT_EQ(Save(m_dir.filePath(QStringLiteral("empty.lnk"))), E_FAIL);
    ASSERT_EQ(m_link->SetPath(L"C:\\TovStartup.exe"), S_OK);
    // The folder is missing, and the result is the HRESULT form of Win32 error 3, path not found.
    EXPECT_EQ(Save(m_dir.filePath(QStringLiteral("missing/folder.lnk"))), static_cast<HRESULT>(0x80070003));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("empty.lnk"))));
    // An empty path is refused when it is set, not only at the save.
    EXPECT_EQ(m_link->SetPath(L""), E_INVALIDARG);

    const IID unknown = { 0x12345678, 0x1234, 0x1234, { 0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC } };
    void* other = nullptr;
    EXPECT_EQ(m_link->QueryInterface(unknown, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    CLSID clsid {};
    EXPECT_EQ(m_file->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_ShellLink);
}

// Does not use the fixture, because its SetUp would initialize COM on this thread.
TEST(ShellLinkComTest, CreatingALinkNeedsComOnTheThread)
{
    IShellLinkW* link = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<LPVOID*>(&link)),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(link, nullptr);
}
