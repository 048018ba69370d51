#include "startup/qml/Corvane/TovCommon/IssueReportArchiveError.h"
#include "startup/qml/Corvane/TovCommon/IssueReportModel.h"
#include "startup/qml/Corvane/TovCommon/IssueReportWriter.h"

#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/PrivateKey.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <sys/mount.h>

#include <functional>
#include <stdexcept>

using TovCommon::IssueReportModel;

namespace {

// A program's model whose report is whatever the test's builder returns or throws.
class ScriptedModel : public IssueReportModel {
public:
    std::function<QString(const QString&)> builder = [](const QString& description) {
        return description;
    };

protected:
    QString buildReportData(const QString& descriptionText) override { return builder(descriptionText); }
};

class IssueReportModelTest : public testing::Test {
protected:
    // The one outcome of a save, received on this thread as the dialog receives it.
    std::pair<bool, QString> save(const QString& path, const QString& description = QStringLiteral("description"))
    {
        QList<std::pair<bool, QString>> completed;
        QObject receiver;
        QObject::connect(
            &model, &IssueReportModel::saveReportCompleted, &receiver,
            [&](bool success, const QString& code) {
                completed.append({ success, code });
            },
            Qt::QueuedConnection);
        model.saveIssueReport(path, description);
        EXPECT_TRUE(WaitUntil([&] {
            return !completed.isEmpty();
        }));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_EQ(completed.size(), 1);
        return completed.isEmpty() ? std::make_pair(false, QStringLiteral("no signal")) : completed.first();
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ScriptedModel model;
    QTemporaryDir folder;
};

// The name up to its first full stop, and every folder whole, against the 22 device names.
TEST_F(IssueReportModelTest, ReservedNames)
{
    const struct {
        const char* path;
        bool reserved;
    } cases[] = {
        { "new/LPT3.xml", true },          { "new/aux.xml", true },
        { "C:/CON/report.xml", true },     { "new/nul.backup.xml", true },
        { "new\\COM1\\report.xml", true }, { "new/auxiliary.xml", false },
        { "new/COM10.xml", false },        { "new/COM1.old/report.xml", false },
        { "new/LPT0.xml", false },
    };
    for (const auto& item : cases) {
        const QString relative = QString::fromLatin1(item.path);
        // Drive paths name the Windows volume; all others lie in the test's folder.
        const QString path = relative.startsWith(QLatin1String("C:")) ? relative : folder.filePath(relative);
        const auto [success, code] = save(path);
        if (item.reserved) {
            EXPECT_FALSE(success) << item.path;
            EXPECT_EQ(code, QStringLiteral("ReservedName")) << item.path;
            // Checked before anything touches the disk.
            EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("new")))) << item.path;
        } else {
            EXPECT_TRUE(success) << item.path << " " << code.toStdString();
            EXPECT_EQ(code, QString()) << item.path;
            EXPECT_EQ(contents(path), "description") << item.path;
            QDir(folder.filePath(QStringLiteral("new"))).removeRecursively();
        }
    }
}

TEST_F(IssueReportModelTest, MissingFoldersAreCreated)
{
    const QString path = folder.filePath(QStringLiteral("one/two/three/report.xml"));
    EXPECT_EQ(save(path), std::make_pair(true, QString()));
    EXPECT_EQ(contents(path), "description");
}

// A folder of the path that is a file cannot be made a folder.
TEST_F(IssueReportModelTest, FolderThroughAFileIsNoAccess)
{
    QFile blocker(folder.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(save(folder.filePath(QStringLiteral("blocker/sub/report.xml"))),
              std::make_pair(false, QStringLiteral("NoAccess")));
}

// The target itself is a folder: it cannot be written, and the folder stays.
TEST_F(IssueReportModelTest, TargetThatIsAFolderIsNoAccess)
{
    const QString path = folder.filePath(QStringLiteral("report.xml"));
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_EQ(save(path), std::make_pair(false, QStringLiteral("NoAccess")));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// A volume too small for the report: a 256 KiB tmpfs of the test's own, which only root
// may mount.
TEST_F(IssueReportModelTest, TooLittleSpaceIsNoSpace)
{
    const QString volume = folder.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(volume));
    if (::mount("tmpfs", volume.toLocal8Bit().constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs of our own: " << std::strerror(errno);
    const QString old = volume + QStringLiteral("/report.xml");
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old report");
    }
    model.builder = [](const QString&) {
        return QString(512 * 1024, QLatin1Char('r'));
    };
    const auto outcome = save(old);
    const QByteArray left = contents(old);
    const QStringList files = QDir(volume).entryList(QDir::Files | QDir::Hidden);
    ::umount2(volume.toLocal8Bit().constData(), MNT_DETACH);
    EXPECT_EQ(outcome, std::make_pair(false, QStringLiteral("NoSpace")));
    EXPECT_EQ(left, "old report");
    EXPECT_EQ(files, QStringList { QStringLiteral("report.xml") });
}

TEST_F(IssueReportModelTest, DescriptionIsWrittenAsUtf8AndReplacesAnOldFile)
{
    const QString path = folder.filePath(QStringLiteral("report.xml"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'o'));
    }
    const QString description = QStringLiteral("Treiber fehlen: Grüße, ñ, 日本語");
    EXPECT_EQ(save(path, description), std::make_pair(true, QString()));
    EXPECT_EQ(contents(path), description.toUtf8());
    EXPECT_FALSE(contents(path).startsWith("\xEF\xBB\xBF"));
}

TEST_F(IssueReportModelTest, TwoSavesGiveOneSignalEach)
{
    // Received on this thread, as the dialog receives them: the two pool threads may emit at
    // the same time.
    QList<std::pair<bool, QString>> completed;
    QObject receiver;
    QObject::connect(
        &model, &IssueReportModel::saveReportCompleted, &receiver,
        [&](bool success, const QString& code) {
            completed.append({ success, code });
        },
        Qt::QueuedConnection);
    const QString first = folder.filePath(QStringLiteral("first.xml"));
    const QString second = folder.filePath(QStringLiteral("second.xml"));
    model.saveIssueReport(first, QStringLiteral("one"));
    model.saveIssueReport(second, QStringLiteral("two"));
    EXPECT_TRUE(WaitUntil([&] {
        return completed.size() >= 2;
    }));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ASSERT_EQ(completed.size(), 2);
    for (const auto& outcome : completed)
        EXPECT_EQ(outcome, std::make_pair(true, QString()));
    EXPECT_EQ(contents(first), "one");
    EXPECT_EQ(contents(second), "two");
}

// A builder that throws ends the save with a code, so the dialog never waits for ever, and
// writes nothing.
TEST_F(IssueReportModelTest, ThrowingBuilderFailsTheSave)
{
    const struct {
        const char* what;
        std::function<QString(const QString&)> builder;
        const char* code;
    } cases[] = {
        { "crypto",
          [](const QString&) -> QString {
              throw CorvaneCrypto::CorvaneCryptoException("Sign::sign() error");
          },
          "BuildFailed" },
        { "standard",
          [](const QString&) -> QString {
              throw std::bad_alloc();
          },
          "BuildFailed" },
        { "other",
          [](const QString&) -> QString {
              throw 5;
          },
          "BuildFailed" },
        { "archive",
          [](const QString&) -> QString {
              throw TovCommon::IssueReportArchiveError("Failed to close archive");
          },
          "ArchiveFailed" },
    };
    const QString path = folder.filePath(QStringLiteral("report.xml"));
    for (const auto& item : cases) {
        model.builder = item.builder;
        EXPECT_EQ(save(path), std::make_pair(false, QString::fromLatin1(item.code))) << item.what;
        EXPECT_FALSE(QFileInfo::exists(path)) << item.what;
    }
}

// The real writer with a member whose path ustar cannot hold.
TEST_F(IssueReportModelTest, ArchiveThatCannotBeWrittenIsArchiveFailed)
{
    EVP_PKEY* key = EVP_RSA_gen(1024);
    auto integrity = std::make_shared<CorvaneCrypto::PrivateKey>("integrity", key);
    EVP_PKEY_free(key);
    model.builder = [integrity](const QString& description) {
        TovCommon::IssueReportWriter writer;
        writer.setComment(description.toStdString());
        writer.setIntegrityKey(integrity);
        writer.addEntry("Setup/" + std::string(120, 'l') + ".log", { 'x' });
        return QString::fromStdString(writer.toXml());
    };
    const QString path = folder.filePath(QStringLiteral("report.xml"));
    EXPECT_EQ(save(path), std::make_pair(false, QStringLiteral("ArchiveFailed")));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(IssueReportModelTest, DefaultPathIsStampedInTheDocumentsFolder)
{
    const QDateTime before = QDateTime::currentDateTime();
    const QString path = model.getDefaultFullFilePath();
    const QDateTime after = QDateTime::currentDateTime();
    const QString documents
        = QDir::fromNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QRegularExpression form(
        QStringLiteral("^%1/(\\d{8}-\\d{6})_issue_report\\.xml$").arg(QRegularExpression::escape(documents)));
    const QRegularExpressionMatch match = form.match(path);
    ASSERT_TRUE(match.hasMatch()) << path.toStdString();
    const QDateTime stamped = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-hhmmss"));
    EXPECT_GE(stamped, before.addMSecs(-before.time().msec()));
    EXPECT_LE(stamped, after);
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
