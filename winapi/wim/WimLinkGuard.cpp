#include "winapi/wim/WimLinkGuard.h"

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <map>
#include <set>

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

LinkCheck RemoveEscapingLinks(const std::string& rootText, const std::vector<std::string>& refused)
{
    LinkCheck check;
    std::error_code error;
    const fs::path root = fs::canonical(rootText, error);
    if (error) {
        check.failed.push_back({ std::string(), error.value() });
        return check;
    }
    const auto relative = [&root](const fs::path& path) {
        const std::string text = path.lexically_relative(root).generic_string();
        return text == "." ? std::string() : text;
    };
    std::set<fs::path> refusedFolders;
    for (const std::string& folder : refused)
        refusedFolders.insert((root / folder).lexically_normal());
    // By path: every pass meets the same folders again.
    std::map<std::string, int> failed;
    bool again = true;
    while (again) {
        again = false;
        std::vector<fs::path> escaping;
        std::vector<fs::path> pending { root };
        while (!pending.empty()) {
            const fs::path folder = std::move(pending.back());
            pending.pop_back();
            std::error_code failure;
            fs::directory_iterator it;
            if (refusedFolders.count(folder.lexically_normal()))
                failure = std::make_error_code(std::errc::permission_denied);
            else
                it = fs::directory_iterator(folder, failure);
            for (; !failure && it != fs::directory_iterator(); it.increment(failure)) {
                std::error_code unread;
                const fs::file_status status = it->symlink_status(unread);
                // An entry that cannot even be looked at may be a folder full of links.
                if (unread && unread != std::errc::no_such_file_or_directory)
                    failed.emplace(relative(it->path()), unread.value());
                if (fs::is_symlink(status)) {
                    if (Escapes(it->path(), root))
                        escaping.push_back(it->path());
                } else if (fs::is_directory(status)) {
                    pending.push_back(it->path());
                }
            }
            // What was listed before a failure is judged; the folder is named either way.
            if (failure)
                failed.emplace(relative(folder), failure.value());
        }
        // A link through one of these now dangles, and is judged again as such.
        for (const fs::path& link : escaping) {
            if (fs::remove(link, error)) {
                check.removed.push_back(relative(link));
                again = true;
            } else {
                failed.emplace(relative(link), error.value());
            }
        }
    }
    for (const auto& [path, code] : failed)
        check.failed.push_back({ path, code });
    return check;
}

} // namespace winapi::wim
