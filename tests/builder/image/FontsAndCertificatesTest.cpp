/*
 * Checks how the image builder copies the build computer's certificate stores and a product's
 * fonts into the mounted image, and how it registers them in the offline SOFTWARE hive. Host
 * certificates are created through the registry API and fonts come from a package built in memory
 * or from a host folder; Get then reads the hive file with an outside tool. In both steps one
 * failing item doesn't stop the others, and the failures are reported together as one status.
 */
#include "BuilderImageTestSupport.h"
#include "MountedImageBuilder.h"

#include "support/LogCapture.h"
#include "support/ProductPackages.h"

#include "winapi/registry/Registry.h"

namespace {

using BuilderImageTestSupport::lato;

class FontsAndCertificates : public MountedImageBuilder {
protected:
    QString Hive() const { return Mount("Windows/System32/config/SOFTWARE"); }

    // hivexget's text of one value, or of all the key's values without a name.
    QString Get(const QString& key, const QString& value = QString()) const
    {
        // With an empty value name the argument is left out, and hivexget then prints all values
        // of the key.
        QStringList arguments { Hive(), key };
        if (!value.isEmpty())
            arguments << value;
        QProcess process;
        process.start("hivexget", arguments);
        // The function returns a value, so it can't use ASSERT_TRUE. If the tool is missing, the
        // test fails here and the result is an empty string.
        EXPECT_TRUE(process.waitForFinished(30000)) << "hivexget (libhivex-bin) is missing";
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // One certificate of a store of the build computer.
    static void HostCertificate(const QString& store, const QString& thumbprint)
    {
        const std::wstring path = QString("Software\\Microsoft\\SystemCertificates\\%1\\Certificates\\%2")
                                      .arg(store, thumbprint)
                                      .toStdWString();
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        // The bytes only have to exist: the tests look for the name Blob in the copied key and
        // don't compare its content.
        const BYTE blob[] = { 0x30, 0x82, 0x01, 0x0a };
        ASSERT_EQ(RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    ToolInfo FontProduct(const QByteArray& secondFont)
    {
        QFile font(lato);
        EXPECT_TRUE(font.open(QIODevice::ReadOnly)) << "fonts-lato is missing";
        const QByteArray bytes = font.readAll();
        // The package goes into the builder's options, from which injectFonts can reach it, so
        // this has to be called before the injection. Deeper.ttf lies one folder down to show that
        // subfolders aren't searched.
        BuildOptions().ProductPackage = Package::fromBytes(ZipOf({ { "manifest.json", ManifestJson("P", "amd64") },
                                                                   { "p/p", "MZ" },
                                                                   { "fonts/Lato-Regular.ttf", bytes },
                                                                   { "fonts/LatoCopy.ttf", secondFont },
                                                                   { "fonts/sub/Deeper.ttf", bytes } }));
        ToolInfo product = BuildOptions().ProductPackage.products(Architecture::Amd64).value(0);
        product.FontDirectories = { "/fonts" };
        return product;
    }
};

} // namespace

TEST_F(FontsAndCertificates, TheThreeStoresAreCopiedAndAMissingOneDoesNotKeepTheOthersOut)
{
    // The CA store isn't created yet, so the first copy fails for it alone, while A1 and C3 must
    // still arrive.
    HostCertificate("AuthRoot", "A1");
    HostCertificate("ROOT", "C3");
    {
        LogCapture log;
        const ErrorStatus partial = builder->copySystemCertificates();
        EXPECT_EQ(partial.code, ErrorStatus::ImageExportFailed);
        EXPECT_EQ(partial.detail, "system certificate(s)");
        // The log shows the path in Qt's quoted form, which doubles each backslash, and the C++
        // literal doubles them once more.
        EXPECT_TRUE(log.Contains(
            "Failed to copy registry entry \"\\\\Microsoft\\\\SystemCertificates\\\\CA\\\\Certificates\" :"));
        EXPECT_TRUE(log.Contains("At least one system certificate failed to copy from reg"));
    }
    EXPECT_TRUE(Get("\\Microsoft\\SystemCertificates\\AuthRoot\\Certificates\\A1").contains("Blob"));
    EXPECT_TRUE(Get("\\Microsoft\\SystemCertificates\\ROOT\\Certificates\\C3").contains("Blob"));

    HostCertificate("CA", "B2");
    // The other two stores are in the image from the first run, so this also shows that copying
    // over existing keys succeeds.
    EXPECT_EQ(builder->copySystemCertificates().code, 0);
    EXPECT_TRUE(Get("\\Microsoft\\SystemCertificates\\CA\\Certificates\\B2").contains("Blob"));

    // Without the hive file there is nothing to load, and the copy must report that instead of
    // passing.
    ASSERT_TRUE(QFile::remove(Hive()));
    LogCapture unloaded;
    EXPECT_EQ(builder->copySystemCertificates().code, ErrorStatus::ImageExportFailed);
    EXPECT_TRUE(unloaded.Contains("Failed to load offline SOFTWARE hive:"));
}

TEST_F(FontsAndCertificates, PackageFontsAreRegisteredUnderTheirFullNames)
{
    QFile font(lato);
    ASSERT_TRUE(font.open(QIODevice::ReadOnly));
    // Two files of one full name: both are copied, the later registration wins.
    const ToolInfo product = FontProduct(font.readAll());
    ASSERT_EQ(builder->injectFonts(product).code, 0);
    EXPECT_TRUE(QFileInfo(Mount("Windows/Fonts/Lato-Regular.ttf")).isFile());
    EXPECT_TRUE(QFileInfo(Mount("Windows/Fonts/LatoCopy.ttf")).isFile());
    EXPECT_FALSE(QFileInfo::exists(Mount("Windows/Fonts/Deeper.ttf")));
    // The value name comes from the font's own metadata, not from its file name. Both files hold
    // the same bytes, so they compete for one registry value.
    EXPECT_EQ(Get("\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Lato Regular (TrueType)"), "LatoCopy.ttf");
}

TEST_F(FontsAndCertificates, EveryFontFailureIsOneStatusAndTheRestIsStillDone)
{
    // A file that is no font stays in the image unregistered.
    ToolInfo product = FontProduct("not a font");
    // The package has nothing at this path, so the build computer's folder is read.
    const QString host = folder.filePath("hostfonts");
    ASSERT_TRUE(QDir().mkpath(host));
    ASSERT_TRUE(QFile::copy(lato, host + "/Host.ttf"));
    ASSERT_TRUE(QDir().mkpath(folder.filePath("nofonts")));
    // Three directories, two of them with a failure: LatoCopy.ttf can't be read as a font, and
    // nofonts is empty. Both end up in the one status below, and only the log tells them apart.
    product.FontDirectories = { "/fonts", host, folder.filePath("nofonts") };
    {
        LogCapture log;
        const ErrorStatus status = builder->injectFonts(product);
        EXPECT_EQ(status.code, ErrorStatus::ImageConfigureFailed);
        EXPECT_EQ(status.detail, "font(s)");
        EXPECT_TRUE(log.Contains("Failed to read font metadata for \"LatoCopy.ttf\""));
        EXPECT_TRUE(
            log.Contains(QString("No .ttf files found for font directory \"%1\"").arg(folder.filePath("nofonts"))));
        EXPECT_TRUE(log.Contains("At least one font failed to copy or register"));
    }
    EXPECT_TRUE(QFileInfo(Mount("Windows/Fonts/LatoCopy.ttf")).isFile());
    EXPECT_TRUE(QFileInfo(Mount("Windows/Fonts/Host.ttf")).isFile());
    // The package's Lato-Regular.ttf and the host's Host.ttf have the same full name. The host
    // folder comes later in the list, so its file takes over the value.
    EXPECT_EQ(Get("\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Lato Regular (TrueType)"), "Host.ttf");

    ASSERT_TRUE(QFile::remove(Hive()));
    LogCapture unloaded;
    EXPECT_EQ(builder->injectFonts(FontProduct("x")).code, ErrorStatus::ImageConfigureFailed);
    EXPECT_TRUE(unloaded.Contains("Failed to load offline SOFTWARE hive:"));
}
