#include "winapi/wim/WimLinkGuard.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace winapi::wim {

namespace {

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
            if (!it->is_symlink(error))
                continue;
            const fs::path link = it->path();
            const fs::path target = fs::read_symlink(link, error);
            if (error) {
                escaping.push_back(link);
                error.clear();
                continue;
            }
            // A dangling link resolves as far as it exists, and is judged by that.
            const fs::path resolved
                = fs::weakly_canonical(target.is_absolute() ? target : link.parent_path() / target, error);
            if (error || !Inside(resolved, root))
                escaping.push_back(link);
            error.clear();
        }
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
