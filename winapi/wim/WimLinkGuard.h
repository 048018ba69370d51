#pragma once

#include <string>
#include <vector>

namespace winapi::wim {

// What the link guard did to a tree, paths relative to its root (the root itself empty):
// the links it removed, and where it failed: a folder it could not list or an entry it could
// not look at, whose links it could not judge, or a link leading out it could not remove.
struct LinkCheck {
    struct Failure {
        std::string path;
        int error = 0; // errno
    };
    std::vector<std::string> removed;
    std::vector<Failure> failed;
};

// Removes every symbolic link among links (paths relative to root, '/' separated: the links an
// applied image holds, from its metadata) that resolves, through any chain of links, to a
// place outside root, until none is left. A dangling link is judged by where it would lead, a
// loop of links inside root is kept: it leads nowhere; a path that is not there or is no link
// is left alone. An applied image's links and junctions are its own data: one that led out
// would let a later write through the volume land elsewhere on this computer. Where the guard
// cannot look, the place is named and it goes on with the others; so does each folder named
// in refused, whose links are not judged (an emulated machine's fault: root's rights read past
// any other).
LinkCheck RemoveEscapingLinks(const std::string& root, const std::vector<std::string>& links,
                              const std::vector<std::string>& refused = {});

} // namespace winapi::wim
