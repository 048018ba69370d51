#include "builder/package/Package.h"

#include "BuilderPackageTestSupport.h"
#include "support/LogCapture.h"
#include "support/PeakMemory.h"
#include "support/ProductPackages.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <utility>
#include <vector>

namespace {

const QByteArray Manifest = ManifestJson("P", "amd64");

QStringList Tree(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    found.sort();
    return found;
}

using BuilderPackageTestSupport::Read;

} // namespace

TEST(ProductPackage, ProductsFromManifestsOneFolderDeepInArchiveOrder)
{
    LogCapture log;
    const Package package = Package::fromBytes(ZipOf({
        { "a\\manifest.json", ManifestJson("A", "amd64") },
        { "bad/manifest.json", "{\"name\":\"broken\"}" },
        { "b/manifest.json", ManifestJson("B", "ARM64") },
        { "manifest.json", ManifestJson("Root", "x86_64") },
        { "c/d/manifest.json", ManifestJson("Deep", "amd64") },
        { "e/Manifest.json", ManifestJson("Case", "amd64") },
    }));
    ASSERT_TRUE(package.hasProducts());
    const QList<ToolInfo> all = package.products(Architecture::None);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].Name, "A");
    EXPECT_EQ(all[0].PackagePath, "a/");
    EXPECT_EQ(all[1].Name, "B");
    EXPECT_EQ(all[1].PackagePath, "b/");
    EXPECT_EQ(all[2].Name, "Root");
    EXPECT_EQ(all[2].PackagePath, "");
    EXPECT_TRUE(log.Contains("Does not appear to be a valid manifest file"));

    const QList<ToolInfo> arm = package.products(Architecture::Arm64);
    ASSERT_EQ(arm.size(), 1);
    EXPECT_EQ(package.product(0, Architecture::Arm64).Name, "B");
    EXPECT_EQ(package.product(1, Architecture::Amd64).Name, "Root");
}

namespace {

// A manifest padded with blanks to exactly size bytes.
QByteArray ManifestOfSize(const char* name, qsizetype size)
{
    QByteArray manifest = ManifestJson(name, "amd64");
    manifest.insert(1, QByteArray(size - manifest.size(), ' '));
    return manifest;
}

} // namespace

TEST(ProductPackage, ManifestsLargerThanTheBoundAreRefusedUnread)
{
    constexpr qsizetype bound = 4 * 1024 * 1024;
    LogCapture log;
    const Package package = Package::fromBytes(ZipOf({
        { "at/manifest.json", ManifestOfSize("At", bound) },
        { "over/manifest.json", ManifestOfSize("Over", bound + 1) },
        { "next/manifest.json", ManifestJson("Next", "amd64") },
    }));
    const QList<ToolInfo> all = package.products(Architecture::None);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].Name, "At");
    EXPECT_EQ(all[1].Name, "Next");
    EXPECT_EQ(log.Count("over/manifest.json is larger than 4194304 bytes"), 1)
        << log.Messages().join('\n').toStdString();

    // A huge manifest packs into little: it is never held.
    QByteArray archive = ZipOf({ { "huge/manifest.json", ManifestOfSize("Huge", 128 * 1024 * 1024) },
                                 { "p/manifest.json", ManifestJson("P", "amd64") } });
    ASSERT_LT(archive.size(), 2 * 1024 * 1024);
    const PeakMemory peak;
    const Package small = Package::fromBytes(std::move(archive));
    std::cout << "peak " << peak.PeakMiB() << " MiB from " << peak.StartMiB() << " MiB"
              << (peak.Reset() ? "" : " (peak of the whole process)") << std::endl;
    ASSERT_EQ(small.products(Architecture::None).size(), 1);
    EXPECT_LT(peak.PeakMiB() - peak.StartMiB(), 32);
}

// Each manifest not taken is named with why; past the bound on manifests none is read, so
// that no count of them holds the program for long.
TEST(ProductPackage, ManifestsNotTakenAndTheBoundOnTheirNumber)
{
    constexpr qsizetype bound = 4 * 1024 * 1024;
    const Package some = Package::fromBytes(ZipOf({
        { "a/manifest.json", ManifestJson("A", "amd64") },
        { "big/manifest.json", ManifestOfSize("Big", bound + 1) },
        { "bad/manifest.json", "{\"name\":\"broken\"}" },
        { "c/d/manifest.json", "not read" },
        { "b/manifest.json", ManifestJson("B", "amd64") },
    }));
    EXPECT_EQ(some.products(Architecture::None).size(), 2);
    EXPECT_EQ(
        some.manifestRefusals(),
        QStringList({ "big/manifest.json is larger than 4194304 bytes", "bad/manifest.json is not a valid manifest" }));

    std::vector<std::pair<QByteArray, QByteArray>> entries;
    for (int n = 0; n <= Package::MaxManifests; ++n) {
        const QByteArray name = "p" + QByteArray::number(n);
        entries.emplace_back(name + "/manifest.json", ManifestJson(name.constData(), "amd64"));
        entries.emplace_back(name + "/program", "p");
    }
    LogCapture log;
    const Package many = Package::fromBytes(ZipOf(entries));
    const QList<ToolInfo> read = many.products(Architecture::None);
    ASSERT_EQ(read.size(), Package::MaxManifests);
    EXPECT_EQ(read.last().Name, "p31");
    EXPECT_EQ(many.manifestRefusals(), QStringList({ "more than 32 product folders hold a manifest.json" }));
    EXPECT_TRUE(log.Contains("those from p32/manifest.json on are not read"))
        << log.Messages().join('\n').toStdString();

    // As many as the bound are all read.
    entries.resize(entries.size() - 2);
    const Package full = Package::fromBytes(ZipOf(entries));
    EXPECT_EQ(full.products(Architecture::None).size(), Package::MaxManifests);
    EXPECT_TRUE(full.manifestRefusals().isEmpty());
}

TEST(ProductPackage, BytesThatAreNoArchiveGiveAnEmptyPackage)
{
    for (const QByteArray& bytes : { QByteArray(), QByteArray("PK\x03\x04 not really"), QByteArray(5000, 'x') }) {
        const Package package = Package::fromBytes(bytes);
        EXPECT_FALSE(package.hasProducts());
        QTemporaryDir out;
        EXPECT_EQ(package.extractDirectory(QString(), out.path()).code, ErrorStatus::PackageOperationFailed);
        EXPECT_EQ(package.extractFile(QString(), "x", out.filePath("x")).code, ErrorStatus::PackageOperationFailed);
        EXPECT_TRUE(package.readFile(QString(), "x").isNull());
        EXPECT_TRUE(package.listFiles(QString(), QString(), QString(), true).isEmpty());
    }
}

TEST(ProductPackage, ExtractDirectoryWritesTheProductsTreeOnly)
{
    const Package package = Package::fromBytes(ZipOf({
        { "output\\manifest.json", Manifest },
        { "output\\quillmere\\quillmere", "program" },
        { "output\\quillmere\\lib\\a.so", "library" },
        { "output\\empty\\", "" },
        { "other/manifest.json", ManifestJson("O", "amd64") },
        { "other/secret", "not ours" },
        { "outputx/near", "not ours either" },
    }));
    ASSERT_EQ(package.products(Architecture::None).size(), 2);
    QTemporaryDir out;
    QStringList written;
    const ErrorStatus status = package.extractDirectory("output/", out.path(), &written);
    ASSERT_EQ(status.code, 0) << status.message(true).toStdString();
    EXPECT_EQ(Tree(out.path()),
              (QStringList { "empty", "manifest.json", "quillmere", "quillmere/lib", "quillmere/lib/a.so",
                             "quillmere/quillmere" }));
    EXPECT_EQ(Read(out.filePath("quillmere/quillmere")), "program");
    EXPECT_EQ(written.size(), 3);
    EXPECT_TRUE(written.contains(out.path() + "/quillmere/lib/a.so"));
}

TEST(ProductPackage, ExtractDirectoryRefusesNamesLeavingTheDestinationBeforeWritingAny)
{
    struct Case {
        const char* packagePath;
        QByteArray hostile;
    };
    const Case cases[] = {
        { "output/", "output\\..\\..\\x" },
        { "output/", "output/../x" },
        { "output/", "output/./x" },
        { "", "/abs" },
        { "", "\\abs" },
        { "", "C:\\x" },
        { "", "c:x" },
        { "output/", "output//etc/x" },
        { "output/", "output/a/../../x" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostile.constData());
        // The good entry comes first: nothing may be written before the bad one is seen.
        const Package package = Package::fromBytes(ZipOf({
            { QByteArray(c.packagePath) + "manifest.json", Manifest },
            { QByteArray(c.packagePath) + "good", "fine" },
            { c.hostile, "escaped" },
        }));
        QTemporaryDir parent;
        const QString destination = parent.filePath("dest/inner");
        ASSERT_TRUE(QDir().mkpath(destination));
        const QStringList before = Tree(parent.path());
        const ErrorStatus status = package.extractDirectory(c.packagePath, destination);
        EXPECT_EQ(status.code, ErrorStatus::PackageOperationFailed);
        EXPECT_EQ(status.detail, QString::fromUtf8(c.hostile));
        EXPECT_EQ(Tree(parent.path()), before);
    }
}

TEST(ProductPackage, ExtractDirectoryDoesNotFollowALinkOutOfTheDestination)
{
    const Package package = Package::fromBytes(ZipOf({
        { "manifest.json", Manifest },
        { "sub/file", "through the link" },
    }));
    QTemporaryDir outside;
    QTemporaryDir out;
    ASSERT_TRUE(QFile::link(outside.path(), out.filePath("sub")));
    const ErrorStatus status = package.extractDirectory(QString(), out.path());
    EXPECT_EQ(status.code, ErrorStatus::PackageOperationFailed);
    EXPECT_EQ(status.detail, "sub/file");
    EXPECT_TRUE(Tree(outside.path()).isEmpty());
}

TEST(ProductPackage, ExtractFileAndReadFileTakeExactNames)
{
    const Package package = Package::fromBytes(ZipOf({
        { "output\\manifest.json", Manifest },
        { "p/manifest.json", Manifest },
        { "p/config/preferences.xml", "<prefs/>" },
        { "p/empty.txt", "" },
    }));
    QTemporaryDir out;
    EXPECT_EQ(package.extractFile("p/", "config/preferences.xml", out.filePath("prefs.xml")).code, 0);
    EXPECT_EQ(Read(out.filePath("prefs.xml")), "<prefs/>");
    const ErrorStatus missing = package.extractFile("p/", "config/Preferences.xml", out.filePath("x"));
    EXPECT_EQ(missing.code, ErrorStatus::FileReadFailed);
    EXPECT_EQ(missing.detail, "p/config/Preferences.xml");
    const ErrorStatus noFolder = package.extractFile("p/", "config/preferences.xml", out.filePath("none/x"));
    EXPECT_EQ(noFolder.code, ErrorStatus::FileCopyFailed);
    EXPECT_EQ(noFolder.detail, "p/config/preferences.xml");
    // The shipped package's names keep their backslashes.
    EXPECT_TRUE(package.readFile("output/", "manifest.json").isNull());
    EXPECT_FALSE(package.readFile("output\\", "manifest.json").isNull());
    EXPECT_EQ(package.readFile("p/", "config/preferences.xml"), "<prefs/>");
    EXPECT_FALSE(package.readFile("p/", "empty.txt").isNull());
    EXPECT_TRUE(package.readFile("p/", "absent").isNull());
}

TEST(ProductPackage, ListFiles)
{
    const Package package = Package::fromBytes(ZipOf({
        { "p/manifest.json", Manifest },
        { "p/fonts/a.TTF", "" },
        { "p/fonts/b.ttf", "" },
        { "p/fonts/sub/c.ttf", "" },
        { "p/fonts/readme", "" },
        { "p/top.ttf", "" },
    }));
    EXPECT_EQ(package.listFiles("p/", "fonts", ".ttf", false), (QStringList { "fonts/a.TTF", "fonts/b.ttf" }));
    EXPECT_EQ(package.listFiles("p/", "fonts/", ".TTF", true),
              (QStringList { "fonts/a.TTF", "fonts/b.ttf", "fonts/sub/c.ttf" }));
    EXPECT_EQ(package.listFiles("p/", QString(), ".ttf", false), (QStringList { "top.ttf" }));
}

TEST(ProductPackage, CopiesShareTheArchive)
{
    Package original = Package::fromBytes(ZipOf({ { "p/manifest.json", Manifest }, { "p/x", "kept" } }));
    {
        const Package copy = original;
        EXPECT_EQ(copy.readFile("p/", "x"), "kept");
    }
    EXPECT_EQ(original.readFile("p/", "x"), "kept");
    const Package moved = std::move(original);
    EXPECT_EQ(moved.readFile("p/", "x"), "kept");
    // Moving hands over the products and the archive both.
    EXPECT_FALSE(original.hasProducts());
    EXPECT_TRUE(original.readFile("p/", "x").isNull());
    EXPECT_EQ(moved.products(Architecture::Amd64).size(), 1);
}
