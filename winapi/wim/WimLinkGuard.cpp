#include "winapi/wim/WimLinkGuard.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace winapi::wim {

namespace {

// More than the kernel follows in one lookup (40): a chain the kernel would still follow
// is always judged by where it ends.
constexpr int LinkBudget = 64;

bool Inside(const fs::path& candidate, const fs::path& root)
{
    auto r = root.begin();
    auto c = candidate.begin();
    for (; r != root.end(); ++r, ++c) {
        if (r->empty())
            continue; // a trailing separator
        if (c == candidate.end() || *c != *r)
            return false;
    }
    return true;
}

// Follows link as the kernel would, one component at a time. Past a missing component,
// or a file where a folder is needed, the rest is taken as text, so that a dangling link
// is judged by where it would lead once its target appears. A chain longer than the
// budget is a loop: it leads nowhere, and is harmless as long as each link it met lies
// inside root.
bool Escapes(const fs::path& link, const fs::path& root)
{
    std::deque<fs::path> pending(link.begin(), link.end());
    fs::path current = link.root_path();
    pending.pop_front();
    bool lexical = false;
    bool metOutsideLink = false;
    int links = 0;
    while (!pending.empty()) {
        const fs::path part = pending.front();
        pending.pop_front();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            current = current.parent_path();
            continue;
        }
        fs::path next = current / part;
        struct stat status {};
        if (lexical || ::lstat(next.c_str(), &status) != 0) {
            lexical = true;
            current = std::move(next);
            continue;
        }
        if (S_ISLNK(status.st_mode)) {
            if (!Inside(next, root))
                metOutsideLink = true;
            if (++links > LinkBudget)
                return metOutsideLink;
            std::error_code error;
            const fs::path target = fs::read_symlink(next, error);
            if (error)
                return true;
            const fs::path rest = target.relative_path();
            pending.insert(pending.begin(), rest.begin(), rest.end());
            if (target.is_absolute())
                current = target.root_path();
            continue;
        }
        if (!S_ISDIR(status.st_mode) && !pending.empty())
            lexical = true;
        current = std::move(next);
    }
    return !Inside(current, root);
}

} // namespace

LinkCheck RemoveEscapingLinks(const std::string& rootText, const std::vector<std::string>& links,
                              const std::vector<std::string>& refused)
{
    LinkCheck check;
    std::error_code error;
    const fs::path root = fs::canonical(rootText, error);
    if (error) {
        check.failed.push_back({ std::string(), error.value() });
        return check;
    }
    // By path: a link may be met again in a later pass.
    std::map<std::string, int> failed;
    std::vector<std::string> pending;
    pending.reserve(links.size());
    for (const std::string& link : links) {
        const auto within = std::find_if(refused.begin(), refused.end(), [&link](const std::string& folder) {
            return link.size() > folder.size() && link.compare(0, folder.size(), folder) == 0
                && link[folder.size()] == '/';
        });
        if (within != refused.end())
            failed.emplace(*within, EACCES);
        else
            pending.push_back(link);
    }
    while (!pending.empty()) {
        std::vector<std::string> escaping;
        std::vector<std::string> kept;
        for (const std::string& link : pending) {
            const fs::path path = root / link;
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0) {
                // Not written (a failed apply) is nothing to judge; anything else is a place
                // the guard cannot look at.
                if (errno != ENOENT && errno != ENOTDIR)
                    failed.emplace(link, errno);
                continue;
            }
            if (!S_ISLNK(status.st_mode))
                continue;
            if (Escapes(path, root))
                escaping.push_back(link);
            else
                kept.push_back(link);
        }
        if (escaping.empty())
            break;
        // A link through one of these now dangles, and is judged again as such.
        for (const std::string& link : escaping) {
            if (fs::remove(root / link, error))
                check.removed.push_back(link);
            else
                failed.emplace(link, error.value());
        }
        pending = std::move(kept);
    }
    for (const auto& [path, code] : failed)
        check.failed.push_back({ path, code });
    return check;
}

} // namespace winapi::wim
