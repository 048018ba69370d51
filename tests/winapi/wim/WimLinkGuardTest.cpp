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

// A folder whose full path is longer than the kernel takes (PATH_MAX), with a link out of this
// tree in it: no one, root neither, can look at that link by name. Made one level at a time
// relative to its parent. Returns the link's path relative to top, or empty text on failure.
std::string MakeUnreachableLink(const QString& top)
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
    const bool linked = ::symlinkat("/etc", parent, "out") == 0;
    ::close(parent);
    return linked ? relative + "/out" : std::string();
}

} // namespace

// The guard judges the links it is given, as an image lists them: one it cannot look at is
// named and it goes on with the others; one that leads out is removed, one inside kept; a path
// that is no link or is not there (the apply did not get to it) is left alone.
TEST(WimLinkGuard, APlaceTheGuardCannotLookAtIsNamedAndItGoesOn)
{
    QTemporaryDir scratch;
    const QString root = QFileInfo(scratch.path()).canonicalFilePath() + "/tree";
    ASSERT_TRUE(QDir().mkpath(root + "/first"));
    ASSERT_TRUE(QDir().mkpath(root + "/second"));
    const std::string deep = MakeUnreachableLink(root + "/first");
    ASSERT_FALSE(deep.empty());
    ASSERT_TRUE(QFile::link("/etc", root + "/second/out"));
    ASSERT_TRUE(QFile::link("/etc/passwd", root + "/passwd"));
    ASSERT_TRUE(QFile::link("../second", root + "/first/inside"));
    ASSERT_TRUE(QFile::link("/etc", root + "/second/unlisted"));
    ASSERT_TRUE(QFile("/dev/null").copy(root + "/second/plain"));
    // A folder the caller names as unreadable is judged as one.
    ASSERT_TRUE(QDir().mkpath(root + "/refused/sub"));
    ASSERT_TRUE(QFile::link("/etc", root + "/refused/sub/kept"));

    const winapi::wim::LinkCheck check = winapi::wim::RemoveEscapingLinks(
        root.toStdString(),
        { "first/" + deep, "refused/sub/kept", "second/out", "passwd", "first/inside", "second/plain", "missing/link" },
        { "refused" });

    std::vector<std::string> removed = check.removed;
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string> { "passwd", "second/out" }));
    EXPECT_TRUE(QFileInfo(root + "/first/inside").isSymLink());
    EXPECT_TRUE(QFileInfo(root + "/second/unlisted").isSymLink()) << "only the image's links are judged";
    EXPECT_TRUE(QFileInfo(root + "/second/plain").isFile());
    ASSERT_EQ(check.failed.size(), 2u);
    for (const winapi::wim::LinkCheck::Failure& failure : check.failed) {
        SCOPED_TRACE(failure.path);
        if (failure.path == "refused") {
            EXPECT_EQ(failure.error, EACCES);
        } else {
            EXPECT_EQ(failure.path, "first/" + deep);
            EXPECT_EQ(failure.error, ENAMETOOLONG);
        }
    }
    EXPECT_TRUE(QFileInfo(root + "/refused/sub/kept").isSymLink()) << "nothing under a refused folder is judged";

    // A root that is not there is named as the one place not checked.
    const winapi::wim::LinkCheck missing
        = winapi::wim::RemoveEscapingLinks((root + "/no-such").toStdString(), { "second/out" });
    EXPECT_TRUE(missing.removed.empty());
    ASSERT_EQ(missing.failed.size(), 1u);
    EXPECT_EQ(missing.failed[0].path, "");
    EXPECT_EQ(missing.failed[0].error, ENOENT);

    // Paths past PATH_MAX are beyond QDir's removal; rm walks them relative to each folder.
    EXPECT_EQ(QProcess::execute("rm", { "-rf", root }), 0);
}
