#pragma once

#include <functional>
#include <string>

// The imaging library's entry points. Re-imaging is not part of this build: the library
// mounts no share, so there is never one to release.
namespace tov::imaging {

// level: 0 debug, 1 info, 2 warning, 3 critical.
using log_callback = std::function<void(int level, const std::string& message)>;

// Keeps the sink for the library's log lines and greets it with one info line.
void set_log_callback(log_callback callback);

// Disconnects the shares mounted for images and drivers, if any, and forgets them.
void unmount_shares();

} // namespace tov::imaging
