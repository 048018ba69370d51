#include "winapi/wim/WimLinkGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder whose full path is longer than the kernel takes (PATH_MAX): no one, root neither,
// can look at it by name. Made one level at a time relative to its parent. Returns the path of
// the deepest folder relative to top, or empty text on failure.
std::string MakeUnlistableChain(const QString& top)
{
    const std::string level(250, 'd');
    int parent = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY);
    std::string relative;
    for (int depth = 0; parent >= 0 && depth < 20; ++depth) {
        if (::mkdirat(parent, level.c_str(), 0755) != 0) {
            ::close(parent);
            return {};
        }
        const int child = ::openat(parent, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(parent);
        parent = child;
        relative += (relative.empty() ? "" : "/") + level;
    }
    if (parent < 0)
        return {};
    ::close(parent);
    return relative;
}

// The folder's entries in the order a walk meets them.
QStringList ListingOrder(const QString& folder)
{
    QStringList names;
    for (const auto& entry : std::filesystem::directory_iterator(QFile::encodeName(folder).toStdString()))
        names << QString::fromStdString(entry.path().filename().string());
    return names;
}

} // namespace

// A folder the guard cannot read is named and the walk goes on: a link that leads out in a
// folder met after it is still removed.
TEST(WimLinkGuard, AFolderThatCannotBeReadIsNamedAndTheWalkGoesOn)
{
    QTemporaryDir scratch;
    const QString root = QFileInfo(scratch.path()).canonicalFilePath() + "/tree";
    ASSERT_TRUE(QDir().mkpath(root + "/first"));
    ASSERT_TRUE(QDir().mkpath(root + "/second"));
    // Whichever the walk meets first gets the folder it cannot list; the later one the link.
    const QStringList order = ListingOrder(root);
    ASSERT_EQ(order.size(), 2);
    const std::string deep = MakeUnlistableChain(root + "/" + order[0]);
    ASSERT_FALSE(deep.empty());
    ASSERT_TRUE(QFile::link("/etc", root + "/" + order[1] + "/out"));
    ASSERT_TRUE(QFile::link("/etc/passwd", root + "/passwd"));
    ASSERT_TRUE(QFile::link(order[1], root + "/" + order[0] + "/inside"));
    // A folder the caller names as unreadable is judged as one.
    ASSERT_TRUE(QDir().mkpath(root + "/refused/sub"));
    ASSERT_TRUE(QFile::link("/etc", root + "/refused/sub/kept"));

    const winapi::wim::LinkCheck check = winapi::wim::RemoveEscapingLinks(root.toStdString(), { "refused" });

    std::vector<std::string> removed = check.removed;
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string> { "passwd", order[1].toStdString() + "/out" }));
    EXPECT_TRUE(QFileInfo(root + "/" + order[0] + "/inside").isSymLink());
    ASSERT_EQ(check.failed.size(), 2u);
    for (const winapi::wim::LinkCheck::Failure& failure : check.failed) {
        SCOPED_TRACE(failure.path);
        if (failure.path == "refused") {
            EXPECT_EQ(failure.error, EACCES);
        } else {
            // The first folder of the chain whose path the kernel does not take.
            EXPECT_EQ(failure.path.rfind(order[0].toStdString() + "/", 0), 0u);
            EXPECT_EQ(failure.error, ENAMETOOLONG);
            EXPECT_GE(root.size() + 1 + static_cast<qsizetype>(failure.path.size()), 4096);
            EXPECT_LT(root.size() + 1 + static_cast<qsizetype>(failure.path.size()), 4096 + 251);
        }
    }
    EXPECT_TRUE(QFileInfo(root + "/refused/sub/kept").isSymLink()) << "nothing under a refused folder is judged";

    // A root that is not there is named as the one place not checked.
    const winapi::wim::LinkCheck missing = winapi::wim::RemoveEscapingLinks((root + "/no-such").toStdString());
    EXPECT_TRUE(missing.removed.empty());
    ASSERT_EQ(missing.failed.size(), 1u);
    EXPECT_EQ(missing.failed[0].path, "");
    EXPECT_EQ(missing.failed[0].error, ENOENT);

    // Paths past PATH_MAX are beyond QDir's removal; rm walks them relative to each folder.
    EXPECT_EQ(QProcess::execute("rm", { "-rf", root }), 0);
}
