#include "winapi/wim/WimLinkGuard.h"

#include <sys/stat.h>

#include <deque>
#include <filesystem>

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

std::vector<std::string> RemoveEscapingLinks(const std::string& rootText)
{
    std::vector<std::string> removed;
    std::error_code error;
    const fs::path root = fs::canonical(rootText, error);
    if (error)
        return removed;
    bool again = true;
    while (again) {
        again = false;
        std::vector<fs::path> escaping;
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
            if (it->is_symlink(error) && Escapes(it->path(), root))
                escaping.push_back(it->path());
            error.clear();
        }
        // A link through one of these now dangles, and is judged again as such.
        for (const fs::path& link : escaping) {
            if (fs::remove(link, error)) {
                removed.push_back(fs::relative(link, root, error).generic_string());
                again = true;
            }
        }
    }
    return removed;
}

} // namespace winapi::wim
