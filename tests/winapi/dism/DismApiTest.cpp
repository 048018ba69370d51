#include "support/TestMachine.h"

#include "winapi/dism/DismApi.h"
#include "winapi/dism/InfFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring LastMessage()
{
    DismErrorMessage* message = nullptr;
    if (DismGetLastErrorMessage(&message) != S_OK || !message)
        return {};
    std::wstring text = message->ErrorMessage;
    EXPECT_EQ(DismDelete(message), S_OK);
    return text;
}

constexpr const char* Inf = "; a network driver\n[Version]\nSignature = \"$Windows NT$\" ; the family\n"
                            "CatalogFile.NTamd64 = net64.cat\nCatalogFile = net.cat\n"
                            "[Manufacturer]\n%Maker% = Maker, NTamd64.10.0...19041, NTarm64\n"
                            "[SourceDisksFiles]\nnet.sys = 1,,\n[SourceDisksFiles.amd64]\nnet64.dll = 1\n"
                            "[Strings]\nMaker = \"Maker; Inc.\"\nLong = part one \\\n part two\n";

class DismSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine.SetDescription(QJsonObject { { "architecture", "x64" } });
        ASSERT_TRUE(QDir().mkpath(machine.Path("drives/W/Windows")));
        ASSERT_TRUE(machine.WriteFile("drives/D/pkg/net.inf", Inf));
        for (const char* name : { "net64.cat", "net.sys", "net64.dll" })
            ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/D/pkg/") + name, name));
        ASSERT_EQ(DismInitialize(DismLogErrorsWarningsInfo, nullptr, nullptr), S_OK);
        ASSERT_EQ(DismOpenSession(L"W:\\", nullptr, nullptr, &session), S_OK);
    }
    void TearDown() override
    {
        DismCloseSession(session);
        DismShutdown();
    }
    TestMachine machine;
    DismSession session = 0;
};

} // namespace

TEST(InfFile, SectionsKeysCommentsQuotesAndContinuations)
{
    const auto inf = winapi::dism::InfFile::Parse(Inf);
    ASSERT_TRUE(inf);
    EXPECT_EQ(inf->Value("version", "SIGNATURE"), "$Windows NT$");
    EXPECT_EQ(inf->Value("Strings", "Maker"), "Maker; Inc.");
    EXPECT_EQ(inf->Value("Strings", "Long"), "part one part two");
    EXPECT_EQ(winapi::dism::InfFile::Fields(inf->Section("Manufacturer").at(0).value),
              (QStringList { "Maker", "NTamd64.10.0...19041", "NTarm64" }));
    EXPECT_FALSE(inf->HasSection("Models"));
    // UTF-16 with its mark reads the same.
    QByteArray wide("\xFF\xFE");
    for (const QChar c : QString::fromLatin1("[Version]\r\nSignature=$Chicago$\r\n"))
        wide.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const auto fromWide = winapi::dism::InfFile::Parse(wide);
    ASSERT_TRUE(fromWide);
    EXPECT_EQ(fromWide->Value("Version", "Signature"), "$Chicago$");
    for (const QByteArray& bad :
         { QByteArray("Signature=x\n[Version]\n"), QByteArray("[Version\n"), QByteArray("[Version]\n\0x", 12),
           QByteArray(winapi::dism::InfFile::MaxBytes + 1, ' ') })
        EXPECT_FALSE(winapi::dism::InfFile::Parse(bad)) << bad.left(20).toStdString();
}

// As many sections as the size bound admits, each looked up as it is read and again
// afterwards: a lookup that walked the sections took minutes here.
TEST(InfFile, LargestFileOfSectionsIsReadInLinearTime)
{
    QByteArray text("[Version]\nSignature=$Windows NT$\n");
    int sections = 0;
    while (text.size() < winapi::dism::InfFile::MaxBytes - 64)
        text += "[S" + QByteArray::number(sections++) + "]\nk=v\n";
    ASSERT_GT(sections, 250000);
    QElapsedTimer timer;
    timer.start();
    const auto inf = winapi::dism::InfFile::Parse(text);
    ASSERT_TRUE(inf);
    for (int i = 0; i < sections; ++i)
        ASSERT_EQ(inf->Value(QStringLiteral("s%1").arg(i), "K"), "v");
    EXPECT_LT(timer.elapsed(), 20000) << sections << " sections";
    // A section written twice goes on where it left off.
    const auto twice = winapi::dism::InfFile::Parse("[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n");
    ASSERT_TRUE(twice);
    ASSERT_EQ(twice->Section("A").size(), 2u);
    EXPECT_EQ(twice->Value("A", "z"), "3");
}

TEST(DismApi, SessionsNeedInitialisationAndAWindowsFolder)
{
    TestMachine machine;
    ASSERT_TRUE(QDir().mkpath(machine.Path("drives/W/Windows")));
    ASSERT_TRUE(QDir().mkpath(machine.Path("drives/E/data")));
    DismSession session = 0;
    EXPECT_EQ(DismOpenSession(L"W:\\", nullptr, nullptr, &session), DISMAPI_E_DISMAPI_NOT_INITIALIZED);
    EXPECT_EQ(DismShutdown(), DISMAPI_E_DISMAPI_NOT_INITIALIZED);
    ASSERT_EQ(DismInitialize(DismLogErrors, nullptr, nullptr), S_OK);
    EXPECT_EQ(DismInitialize(DismLogErrors, nullptr, nullptr), DISMAPI_E_DISMAPI_ALREADY_INITIALIZED);
    EXPECT_EQ(DismOpenSession(L"E:\\", nullptr, nullptr, &session), static_cast<HRESULT>(0x80070003));
    EXPECT_NE(LastMessage().find(L"E:\\"), std::wstring::npos);
    ASSERT_EQ(DismOpenSession(L"W:\\", nullptr, nullptr, &session), S_OK);
    EXPECT_EQ(DismCloseSession(session), S_OK);
    EXPECT_EQ(DismCloseSession(session), DISMAPI_E_INVALID_SESSION);
    EXPECT_EQ(DismAddDriver(session, L"D:\\x.inf", FALSE), DISMAPI_E_INVALID_SESSION);
    EXPECT_EQ(DismShutdown(), S_OK);
}

TEST_F(DismSessionTest, PackageLandsInTheDriverStoreWithItsFiles)
{
    ASSERT_EQ(DismAddDriver(session, L"D:\\pkg\\net.inf", FALSE), S_OK);
    const QDir store(machine.Path("drives/W/Windows/System32/DriverStore/FileRepository"));
    const QStringList packages = store.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(packages.size(), 1);
    EXPECT_TRUE(QRegularExpression("^net\\.inf_amd64_[0-9a-f]{16}$").match(packages[0]).hasMatch())
        << packages[0].toStdString();
    EXPECT_EQ(QDir(store.filePath(packages[0])).entryList(QDir::Files),
              (QStringList { "net.inf", "net.sys", "net64.cat", "net64.dll" }));
    EXPECT_EQ(machine.Events().filter("dism add-driver D:\\pkg\\net.inf " + packages[0]).size(), 1);
}

TEST_F(DismSessionTest, RefusedPackagesSayWhy)
{
    struct Row {
        const char* name;
        QByteArray text;
        const char* missing;
        HRESULT status;
        const wchar_t* says;
    };
    const Row rows[] = {
        { "absent.inf", {}, nullptr, static_cast<HRESULT>(0x80070002), L"cannot find" },
        { "nosig.inf", "[Version]\nClass=Net\n[Manufacturer]\nM=M,NTamd64\n", nullptr, DISM_E_INF_SYNTAX,
          L"not a valid" },
        { "text.inf", "just text\n", nullptr, DISM_E_INF_SYNTAX, L"not a valid" },
        { "arm.inf", "[Version]\nSignature=$Windows NT$\nCatalogFile=net64.cat\n[Manufacturer]\nM=M,NTarm64\n", nullptr,
          DISM_E_NO_COMPATIBLE_ARCHITECTURE, L"amd64" },
        { "bare.inf", "[Version]\nSignature=$Windows NT$\nCatalogFile=net64.cat\n[Manufacturer]\nM=M\n", nullptr,
          DISM_E_NO_COMPATIBLE_ARCHITECTURE, L"amd64" },
        { "net.inf", Inf, "net64.cat", DISM_E_NO_SIGNATURE, L"not signed" },
        { "net.inf", Inf, "net.sys", static_cast<HRESULT>(0x80070002), L"net.sys" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.text.isEmpty()) {
            ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/D/pkg/") + row.name, row.text));
        }
        if (row.missing)
            QFile::rename(machine.Path(QStringLiteral("drives/D/pkg/") + row.missing),
                          machine.Path(QStringLiteral("drives/D/") + row.missing));
        const std::wstring path = L"D:\\pkg\\" + QString::fromLatin1(row.name).toStdWString();
        EXPECT_EQ(DismAddDriver(session, path.c_str(), FALSE), row.status);
        EXPECT_NE(LastMessage().find(row.says), std::wstring::npos);
        if (row.missing)
            QFile::rename(machine.Path(QStringLiteral("drives/D/") + row.missing),
                          machine.Path(QStringLiteral("drives/D/pkg/") + row.missing));
    }
    EXPECT_FALSE(QDir(machine.Path("drives/W/Windows/System32/DriverStore")).exists());
    // Unsigned, on request.
    QFile::remove(machine.Path("drives/D/pkg/net64.cat"));
    EXPECT_EQ(DismAddDriver(session, L"D:\\pkg\\net.inf", TRUE), S_OK);
}

// A driver package brings its own files: a name that reaches out of its folder refuses
// the driver, and no file of the host reaches the image.
TEST_F(DismSessionTest, FilesOutsideThePackageFolderRefuseTheDriver)
{
    ASSERT_TRUE(machine.WriteFile("drives/D/secret.txt", "host secret"));
    const QString secret = machine.Path("drives/D/secret.txt");
    ASSERT_TRUE(QFile::link(secret, machine.Path("drives/D/pkg/link.sys")));
    const auto inf = [](const QString& catalogue, const QString& file) {
        return QStringLiteral("[Version]\nSignature=$Windows NT$\nCatalogFile=%1\n[Manufacturer]\nM=M,NTamd64\n"
                              "[SourceDisksFiles]\nnet.sys = 1\n%2 = 1\n")
            .arg(catalogue, file)
            .toUtf8();
    };
    struct Row {
        const char* name;
        QString catalogue;
        QString file;
    };
    const Row rows[] = {
        { "parent, Windows separators", "net64.cat", "..\\secret.txt" },
        { "parent, slashes", "net64.cat", "../secret.txt" },
        { "parent inside a longer name", "net64.cat", "sub\\..\\..\\secret.txt" },
        { "host path", "net64.cat", secret },
        { "root", "net64.cat", "\\secret.txt" },
        { "drive", "net64.cat", "D:\\secret.txt" },
        { "drive-relative", "net64.cat", "D:secret.txt" },
        { "link out of the folder", "net64.cat", "link.sys" },
        { "catalogue in the parent", "..\\secret.txt", "net64.dll" },
        { "catalogue by host path", secret, "net64.dll" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(machine.WriteFile("drives/D/pkg/out.inf", inf(row.catalogue, row.file)));
        for (const BOOL force : { FALSE, TRUE }) {
            EXPECT_EQ(DismAddDriver(session, L"D:\\pkg\\out.inf", force), DISM_E_INF_SYNTAX);
            const std::wstring message = LastMessage();
            EXPECT_NE(message.find(L"outside its folder"), std::wstring::npos)
                << QString::fromStdWString(message).toStdString();
        }
    }
    EXPECT_FALSE(QDir(machine.Path("drives/W/Windows/System32/DriverStore")).exists());
    EXPECT_FALSE(QDir(machine.Path("drives/W/Windows/INF")).exists());
    // The same package with its own files only is taken.
    ASSERT_TRUE(machine.WriteFile("drives/D/pkg/out.inf", inf("net64.cat", "net64.dll")));
    EXPECT_EQ(DismAddDriver(session, L"D:\\pkg\\out.inf", FALSE), S_OK);
}
