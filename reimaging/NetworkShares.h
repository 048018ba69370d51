#pragma once

#include <mutex>
#include <optional>
#include <string>

// SMB shares of images and drivers, connected to fixed drive letters and kept for later
// restores and listings until released.
namespace tov::imaging {

inline constexpr const char* ImagesShareLetter = "I:";
inline constexpr const char* DriversShareLetter = "L:";

struct ShareInfo {
    std::string localName; // "I:" or "L:" while connected, else empty
    std::string remotePath;
    std::string user;
    std::string password; // never logged
    bool remountNeeded = false;
};

// One way of connecting; an absent user or password is the session's own.
struct CredentialAttempt {
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string description;
};

// The process's two share records. Whoever reads or changes one holds the lock, so that
// a listing on another thread and a restore never interleave on a drive letter.
std::mutex& share_records_lock();
ShareInfo& images_share();
ShareInfo& driver_share();

// true when path is "\\server\share[\...]" and share now describes it (remountNeeded set
// when a connected share changed); false for any other path, which is then a local one.
bool create_share_info(const std::string& path, const std::string& user, const std::string& password, ShareInfo& share);
// Connects share on letter ("I:"), trying the given user as is and as server\user, or
// guest, empty and the session's credentials without one. true when connected after.
bool mount_network_share(const std::string& letter, ShareInfo& share);
// true when the record's letter is connected no more.
bool unmount_network_share(ShareInfo& share);
// The system error of one connection attempt, 0 on success; a letter held by another
// connection is freed and the connection tried once more.
unsigned long try_connect_share(const std::string& description, ShareInfo& share, const std::string& letter,
                                const std::optional<std::string>& user, const std::optional<std::string>& password);
// Disconnects both shares and empties both records, even when a disconnection fails.
void release_network_shares();

} // namespace tov::imaging
