/*
 * Captures a small folder tree into a WIM, mounts it, opens a DISM session on it and hands both to
 * an ImageBuilder, so that single image edits can be called without running a whole build. Tests
 * derive from the fixture, reach the builder's internal state through static accessors, and write
 * or read files below the mount folder. The free helpers handle files, run tools and make INF
 * text. TMPDIR is shared by the whole process, so the fixture points it at its own folder and puts
 * it back in TearDown.
 */
#pragma once

#include "builder/image/DismInitializer.h"
#include "builder/image/ImageBuilder.h"
#include "winapi/registry/HiveFile.h"

#include "support/CabinetFiles.h"
#include "support/SavedEnvironment.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

// The build's state that the image edits work on, for tests that call them one by one.
class ImageEditsAccess {
public:
    // A reference, not a copy: what a test assigns here is what the builder's next edit sees. It
    // is valid only while the builder lives, so not after TearDown.
    static WorkingImage& image(ImageBuilder& builder) { return builder.m_workingImage; }
    // The owning pointer itself is returned, so that SetUp can move a mounted image into the
    // builder.
    static std::unique_ptr<DismImage>& dism(ImageBuilder& builder) { return builder.m_dismImage; }
    static QList<ErrorStatus>& exceptions(ImageBuilder& builder) { return builder.m_exceptions; }
    static Options& options(ImageBuilder& builder) { return builder.m_options; }
    static void setToolTimeout(ImageBuilder& builder, std::chrono::milliseconds timeout)
    {
        builder.m_toolTimeout = timeout;
    }
};

inline bool WriteTestFile(const QString& path, const QByteArray& content)
{
    // QFile makes no folders, so the parent chain has to exist before the open.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

inline QByteArray ReadTestFile(const QString& path)
{
    // A file that cannot be opened gives the same empty array as an empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A tool's standard output; the test fails when it does not end well.
inline QString RunTestTool(const QString& program, const QStringList& arguments, int expectedExit = 0)
{
    QProcess process;
    process.start(program, arguments);
    // EXPECT rather than ASSERT, as a function that returns a value cannot use ASSERT: the test is
    // marked failed but goes on with whatever output there is.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), expectedExit) << program.toStdString() << " " << arguments.join(' ').toStdString()
                                                << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A driver package the DISM stand-in installs: its INF names a catalogue beside it.
inline QByteArray DriverInf(const char* className, const char* catalogue = "driver.cat")
{
    QByteArray inf = QByteArray("[Version]\nSignature=\"$Windows NT$\"\nClass=") + className
        + "\nClassGuid={4d36e972-e325-11ce-bfc1-08002be10318}\nProvider=Maker\n";
    // A null catalogue leaves the CatalogFile line out; the default gives
    // "CatalogFile=driver.cat".
    if (catalogue)
        inf += QByteArray("CatalogFile=") + catalogue + "\n";
    return inf + "[Manufacturer]\nMaker=Maker,NTamd64\n";
}

// A builder whose image is mounted, with its DISM session open, in a small machine whose
// C:\Windows is the build computer's. Temporary folders go below the test's own folder.
class MountedImageBuilder : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine.SetDescription(QJsonObject { { "architecture", "x64" } });
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir().mkpath(TempFolder()));
        // Set only once the folder exists, as temporary files are not given missing parents. The
        // fixture's own folder was made earlier, under the previous setting.
        qputenv("TMPDIR", TempFolder().toUtf8());
        ASSERT_TRUE(QDir().mkpath(machine.Path("drives/C/Windows/System32")));
        const QString tree = folder.filePath("tree");
        ASSERT_TRUE(WriteTestFile(tree + "/Windows/System32/winpeshl.ini", "[LaunchApps]\n"));
        ASSERT_TRUE(WriteTestFile(tree + "/Windows/System32/startnet.cmd", "wpeinit\n"));
        ASSERT_TRUE(WriteTestFile(tree + "/Windows/System32/config/SOFTWARE", winapi::HiveFile::EmptyHive()));
        ASSERT_TRUE(WriteTestFile(tree + "/p/run.exe", "MZ"));
        const QString wim = folder.filePath("media/sources/boot.wim");
        QDir().mkpath(QFileInfo(wim).path());
        RunTestTool("wimlib-imagex", { "capture", tree, wim, "Boot PE", "--boot" });
        WorkingImage image;
        image.wimPath = wim;
        image.workingDirectory = folder.path();
        image.mountDirectory = folder.filePath("mount");
        image.architecture = Architecture::Amd64;
        ASSERT_TRUE(QDir().mkpath(image.mountDirectory));
        // Made before the mount and the session, and released after the builder that owns them.
        initializer = std::make_unique<DismInitializer>(QString());
        auto dism = std::make_unique<DismImage>(image);
        ASSERT_EQ(dism->mountImage(true).code, 0);
        ASSERT_EQ(dism->openSession().code, 0);
        builder = std::make_unique<ImageBuilder>(Options());
        // The builder gets the same paths the DismImage was made with, so its edits and the
        // session work on one mount.
        ImageEditsAccess::image(*builder) = image;
        ImageEditsAccess::dism(*builder) = std::move(dism);
        QObject::connect(builder.get(), &ImageBuilder::stageChanged,
                         [this](BuildStage stage, const QString& description) {
                             if (stage == BuildStage::InstallingDriver)
                                 stages << description;
                         });
    }
    void TearDown() override
    {
        // The builder goes first because it owns the DismImage. After an ASSERT that failed in
        // SetUp either pointer may still be null, which reset accepts.
        builder.reset();
        initializer.reset();
        environment.Restore();
    }

    QString TempFolder() const { return folder.filePath("tmp"); }
    QString Mount(const QString& relative = QString()) const
    {
        return folder.filePath("mount") + (relative.isEmpty() ? QString() : "/" + relative);
    }
    QList<ErrorStatus>& Exceptions() { return ImageEditsAccess::exceptions(*builder); }
    Options& BuildOptions() { return ImageEditsAccess::options(*builder); }
    // The original names of the drivers installed in the image, in order.
    QStringList InstalledDrivers() const
    {
        QStringList names;
        for (const QString& event : machine.Events())
            if (event.contains("add-driver "))
                names << QFileInfo(event.section("add-driver ", 1).section(' ', 0, 0)).fileName();
        return names;
    }

    SavedEnvironment environment { "TMPDIR" };
    TestMachine machine;
    QTemporaryDir folder;
    std::unique_ptr<DismInitializer> initializer;
    std::unique_ptr<ImageBuilder> builder;
    QStringList stages;
};
