#include "builder/services/CatalogResolution.h"

#include "winapi/base/Errors.h"
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/FileApi.h"
#include "winapi/trust/CatalogApi.h"

#include "support/LogCapture.h"
#include "support/TestMachine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString catalogFolder
    = QStringLiteral("drives/C/Windows/System32/CatRoot/{F750E6C3-38EE-11D1-85E5-00C04FC295EE}/");

QString Catalog(const QString& name)
{
    return QString::fromLatin1(winapi::trust::CatalogFolder) + "\\" + name;
}

QByteArray Hex(const QByteArray& data, QCryptographicHash::Algorithm algorithm)
{
    return QCryptographicHash::hash(data, algorithm).toHex();
}

// output, when given, takes both streams and any exit code: verify fails on a test
// certificate no root vouches for, after it has printed the digests.
bool RunToolIn(const QString& program, const QStringList& arguments, const QString& folder, QString* output = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << program.toStdString() << " is missing or hangs";
        return false;
    }
    if (output) {
        *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        return true;
    }
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.exitCode() == 0;
}

// The stand-in's hash of a file of the machine, as the catalog calls compute it.
QByteArray StandInHash(const QString& windowsPath, const wchar_t* algorithm)
{
    HCATADMIN admin = nullptr;
    if (!CryptCATAdminAcquireContext2(&admin, nullptr, algorithm, nullptr, 0))
        return {};
    const HANDLE file = CreateFileW(windowsPath.toStdWString().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD size = 0;
    CryptCATAdminCalcHashFromFileHandle2(admin, file, &size, nullptr, 0);
    std::vector<BYTE> hash(size, 0);
    const bool done
        = file != INVALID_HANDLE_VALUE && CryptCATAdminCalcHashFromFileHandle2(admin, file, &size, hash.data(), 0);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    CryptCATAdminReleaseContext(admin, 0);
    return done ? QByteArray(reinterpret_cast<const char*>(hash.data()), qsizetype(size)) : QByteArray();
}

} // namespace

TEST(CatalogResolution, CatalogsBySha256ThenSha1)
{
    TestMachine machine;
    const QByteArray inSha256 = "driver in a SHA-256 catalog";
    const QByteArray inSha1 = "driver in a SHA-1 catalog only";
    const QByteArray twice = "driver listed twice";
    const QByteArray nowhere = "driver nobody signed";
    ASSERT_TRUE(machine.WriteFile("drives/C/Windows/System32/drivers/a.sys", inSha256));
    ASSERT_TRUE(machine.WriteFile("drives/C/Windows/System32/drivers/b.sys", inSha1));
    ASSERT_TRUE(machine.WriteFile("drives/C/Windows/System32/drivers/c.sys", twice));
    ASSERT_TRUE(machine.WriteFile("drives/C/Windows/System32/drivers/d.sys", nowhere));
    ASSERT_TRUE(machine.WriteFile(catalogFolder + "a256.cat.hashes", Hex(inSha256, QCryptographicHash::Sha256) + "\n"));
    // a.sys's SHA-1 here must not be looked up once its SHA-256 was found.
    ASSERT_TRUE(machine.WriteFile(catalogFolder + "b1.cat.hashes",
                                  Hex(inSha1, QCryptographicHash::Sha1).toUpper() + "\n"
                                      + Hex(inSha256, QCryptographicHash::Sha1) + "\n"));
    ASSERT_TRUE(machine.WriteFile(catalogFolder + "twice.cat.hashes",
                                  Hex(twice, QCryptographicHash::Sha256) + "\r\n"
                                      + Hex(nowhere, QCryptographicHash::Sha512) + "\r\n"
                                      + Hex(twice, QCryptographicHash::Sha256) + "\r\n"));
    ASSERT_TRUE(machine.WriteFile(catalogFolder + "zz.cat.hashes", Hex(twice, QCryptographicHash::Sha256) + "\n"));
    QDir().mkpath(machine.Path("drives/C/Windows/System32/folder.sys"));

    struct Case {
        const char* path;
        QStringList catalogs;
        bool logged;
    };
    const Case cases[] = {
        { "C:\\Windows\\System32\\drivers\\a.sys", { Catalog("a256.cat") }, false },
        { "C:/Windows/System32/drivers/b.sys", { Catalog("b1.cat") }, false },
        { "C:\\Windows\\System32\\drivers\\c.sys", { Catalog("twice.cat"), Catalog("zz.cat") }, false },
        { "C:\\Windows\\System32\\drivers\\d.sys", {}, false },
        { "C:\\Windows\\System32\\drivers\\missing.sys", {}, false },
        // Windows opens no folder without backup semantics.
        { "C:\\Windows\\System32\\folder.sys", {}, true },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(resolveCatalogsForFile(c.path), c.catalogs) << c.path;
        EXPECT_EQ(log.Contains("resolveCatalogsForFile - failed to open"), c.logged) << c.path;
        EXPECT_EQ(log.Messages().size(), c.logged ? 1 : 0) << c.path;
    }
}

TEST(CatalogResolution, APeFileIsFoundByItsAuthenticodeHash)
{
    TestMachine machine;
    QTemporaryDir work;
    {
        QFile source(work.filePath("a.c"));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        source.write("int start(void) { return 42; }\n");
    }
    ASSERT_TRUE(RunToolIn("clang", { "--target=x86_64-pc-windows-msvc", "-c", "a.c", "-o", "a.obj" }, work.path()));
    ASSERT_TRUE(RunToolIn("lld-link", { "/entry:start", "/subsystem:console", "/nodefaultlib", "/out:a.exe", "a.obj" },
                          work.path()));
    ASSERT_TRUE(RunToolIn("openssl",
                          { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem",
                            "-subj", "/CN=Catalog Test", "-days", "2" },
                          work.path()));
    ASSERT_TRUE(RunToolIn(
        "osslsigncode",
        { "sign", "-certs", "cert.pem", "-key", "key.pem", "-h", "sha256", "-in", "a.exe", "-out", "signed.exe" },
        work.path()));
    QString verified;
    ASSERT_TRUE(RunToolIn("osslsigncode", { "verify", "-in", "signed.exe" }, work.path(), &verified));
    const QRegularExpressionMatch calculated
        = QRegularExpression("Calculated message digest\\s*:\\s*([0-9A-Fa-f]{64})").match(verified);
    ASSERT_TRUE(calculated.hasMatch()) << verified.toStdString();
    const QByteArray digest = calculated.captured(1).toLower().toLatin1();

    for (const char* name : { "a.exe", "signed.exe" }) {
        QFile file(work.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(machine.WriteFile(QString("drives/C/Windows/System32/") + name, file.readAll()));
    }
    // The embedded signature leaves the hash as it was.
    EXPECT_EQ(StandInHash("C:\\Windows\\System32\\signed.exe", L"SHA256").toHex(), digest);
    EXPECT_EQ(StandInHash("C:\\Windows\\System32\\a.exe", L"SHA256").toHex(), digest);
    const QByteArray plain
        = QCryptographicHash::hash(machine.ReadFile("drives/C/Windows/System32/a.exe"), QCryptographicHash::Sha256)
              .toHex();
    EXPECT_NE(plain, digest);

    ASSERT_TRUE(machine.WriteFile(catalogFolder + "plain.cat.hashes", plain + "\n"));
    EXPECT_TRUE(resolveCatalogsForFile("C:\\Windows\\System32\\a.exe").isEmpty());
    ASSERT_TRUE(machine.WriteFile(catalogFolder + "pe.cat.hashes", digest + "\n"));
    EXPECT_EQ(resolveCatalogsForFile("C:\\Windows\\System32\\signed.exe"), QStringList { Catalog("pe.cat") });
}

TEST(CatalogResolution, TheCatalogCallsAsWindowsAnswersThem)
{
    TestMachine machine;
    const QByteArray hash = QCryptographicHash::hash("member", QCryptographicHash::Sha1);
    ASSERT_TRUE(machine.WriteFile(catalogFolder + "one.cat.hashes", hash.toHex() + "\n"));
    HCATADMIN admin = nullptr;
    EXPECT_FALSE(CryptCATAdminAcquireContext2(&admin, nullptr, L"MD5", nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(CryptCATAdminAcquireContext2(&admin, nullptr, nullptr, nullptr, 0));
    DWORD size = 0;
    EXPECT_FALSE(CryptCATAdminCalcHashFromFileHandle2(admin, nullptr, &size, nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 20u); // SHA-1 when no algorithm is named

    std::vector<BYTE> member(hash.begin(), hash.end());
    HCATINFO context = CryptCATAdminEnumCatalogFromHash(admin, member.data(), DWORD(member.size()), 0, nullptr);
    ASSERT_NE(context, nullptr);
    CATALOG_INFO info {};
    info.cbStruct = sizeof(info) - 1;
    EXPECT_FALSE(CryptCATCatalogInfoFromContext(context, &info, 0));
    info.cbStruct = sizeof(info);
    ASSERT_TRUE(CryptCATCatalogInfoFromContext(context, &info, 0));
    EXPECT_EQ(QString::fromWCharArray(info.wszCatalogFile), Catalog("one.cat"));
    // Passing the context back releases it and ends the search after the last catalog.
    EXPECT_EQ(CryptCATAdminEnumCatalogFromHash(admin, member.data(), DWORD(member.size()), 0, &context), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_FOUND));
    EXPECT_EQ(context, nullptr);
    EXPECT_TRUE(CryptCATAdminReleaseContext(admin, 0));
    EXPECT_FALSE(CryptCATAdminReleaseContext(admin, 0));
}
