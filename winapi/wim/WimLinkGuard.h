#pragma once

#include <string>
#include <vector>

namespace winapi::wim {

// Removes every symbolic link under root (not followed) that resolves, through any chain
// of links, to a place outside root, until none is left; gives their paths relative to
// root. A dangling link is judged by where it would lead, a loop of links inside root is
// kept: it leads nowhere. An applied image's links and junctions are its own data: one
// that led out would let a later write through the volume land elsewhere on this computer.
std::vector<std::string> RemoveEscapingLinks(const std::string& root);

} // namespace winapi::wim
