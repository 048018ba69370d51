/*
 * Connects SMB shares to drive letters and keeps what is connected in two process-wide records. A
 * caller fills a record with create_share_info and passes it to mount_network_share, which drops
 * an outdated connection, then tries one set of credentials after another through
 * try_connect_share. A non-empty localName is the mark of a live connection that the functions go
 * by. Only release_network_shares takes the records' lock itself; for the others the caller must
 * already hold it, and must not hold it when calling release_network_shares.
 */
#include "reimaging/NetworkShares.h"

#include "reimaging/Logging.h"

#ifdef _WIN32
#include <windows.h>
#include <winnetwk.h>
#else
#include "winapi/net/WinNetWk.h"
#endif

#include <string_view>
#include <vector>

namespace tov::imaging {

namespace {

constexpr unsigned long ErrorAccessDenied = 5;
constexpr unsigned long ErrorInvalidPassword = 86;
constexpr unsigned long ErrorLogonFailure = 1326;
constexpr unsigned long ErrorAlreadyAssigned = 85;
constexpr unsigned long UseNotFound = 2250; // NERR_UseNotFound

// Decides whether mount_network_share goes on to its next credentials; a code outside these three
// ends its loop.
bool IsAuthenticationError(unsigned long code)
{
    return code == ErrorAccessDenied || code == ErrorInvalidPassword || code == ErrorLogonFailure;
}

unsigned long Connect(const std::string& letter, const std::string& remote, const std::optional<std::string>& user,
                      const std::optional<std::string>& password)
{
    // NETRESOURCEA takes pointers to non-const characters, so the names are copied into strings
    // that live until the call returns.
    std::string local = letter;
    std::string remoteName = remote;
    NETRESOURCEA resource {};
    resource.dwType = RESOURCETYPE_DISK;
    resource.lpLocalName = local.data();
    resource.lpRemoteName = remoteName.data();
    resource.lpProvider = nullptr;
    // An absent value becomes a null pointer, which Windows takes as the session's default, while
    // an empty string is passed on as an explicitly empty user or password. CONNECT_TEMPORARY
    // keeps the connection from being restored at the next logon.
    return WNetAddConnection2A(&resource, password ? password->c_str() : nullptr, user ? user->c_str() : nullptr,
                               CONNECT_TEMPORARY);
}

void ReleaseOne(ShareInfo& share)
{
    // The result is ignored and the record emptied regardless. If the letter is in fact still
    // connected, a later mount on it gets ErrorAlreadyAssigned, and try_connect_share frees it
    // then.
    if (!share.localName.empty())
        unmount_network_share(share);
    share = ShareInfo {};
}

} // namespace

// Never destroyed: the eraser releases the shares from its Controller's destructor, which
// may run at exit after every later static is gone.
std::mutex& share_records_lock()
{
    static std::mutex& shareRecordsLock = *new std::mutex;
    return shareRecordsLock;
}

ShareInfo& images_share()
{
    static ShareInfo& share = *new ShareInfo;
    return share;
}

ShareInfo& driver_share()
{
    static ShareInfo& share = *new ShareInfo;
    return share;
}

bool create_share_info(const std::string& path, const std::string& user, const std::string& password, ShareInfo& share)
{
    if (path.empty()) {
        log_debug("create_share_info: empty path rejected");
        return false;
    }
    if (path.size() <= 2 || path.compare(0, 2, "\\\\") != 0) {
        if (is_logging_enabled())
            log_debug(log_text("create_share_info: not a valid UNC path: ", path));
        return false;
    }
    const std::size_t separator = path.find('\\', 2);
    if (separator == std::string::npos || separator + 1 == path.size()) {
        if (is_logging_enabled())
            log_debug(log_text("create_share_info: UNC path missing share component: ", path));
        return false;
    }
    // Unchanged details leave the record alone, including its connection and a remountNeeded still
    // pending from an earlier change.
    if (share.remotePath == path && share.user == user && share.password == password)
        return true;
    // localName keeps the old letter on purpose: mount_network_share needs it to cancel the
    // connection made with the former details. A record that is not connected has nothing to
    // cancel.
    share.remountNeeded = !share.localName.empty();
    share.remotePath = path;
    share.user = user;
    share.password = password;
    return true;
}

bool mount_network_share(const std::string& letter, ShareInfo& share)
{
    // A successful unmount clears localName, so the code below makes a new connection. After a
    // failed one the flag and the letter stay, and the next call tries the unmount again.
    if (share.remountNeeded && !unmount_network_share(share)) {
        if (is_logging_enabled())
            log_debug(log_text("Failed to remount network drive '", share.localName, "'."));
        return false;
    }
    if (!share.localName.empty())
        return true;

    std::vector<CredentialAttempt> attempts;
    if (!share.user.empty()) {
        const std::size_t separator = share.remotePath.find('\\', 2);
        if (share.remotePath.size() < 2 || separator == std::string::npos) {
            if (is_logging_enabled())
                log_debug(log_text("Malformed UNC path '", share.remotePath, "': no share component found"));
            return false;
        }
        // For \\srv\img the server is the 3 characters from index 2, so user bob is tried as bob
        // and then as srv\bob.
        const std::string server = share.remotePath.substr(2, separator - 2);
        attempts.push_back({ share.user, share.password, "username '" + share.user + "'" });
        attempts.push_back({ server + "\\" + share.user, share.password,
                             "Windows-style username '" + server + "\\" + share.user + "'" });
    } else {
        attempts.push_back({ std::string("guest"), std::string(), "guest credentials" });
        attempts.push_back({ std::string(), std::string(), "empty credentials" });
        attempts.push_back({ std::nullopt, std::nullopt, "SSPI (current session credentials)" });
    }
    const std::size_t n = attempts.size();
    if (is_logging_enabled())
        log_debug(
            log_text("Mounting '", share.remotePath, "' -> '", letter, "' (", n, " credential method(s) to try)"));
    unsigned long last = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        const CredentialAttempt& attempt = attempts[i - 1];
        if (is_logging_enabled())
            log_debug(log_text("[", i, "/", n, "] Trying ", attempt.description));
        last = try_connect_share(attempt.description, share, letter, attempt.user, attempt.password);
        if (last == 0) {
            // Recorded only after success, so a failed mount leaves the record marked as not
            // connected.
            share.localName = letter;
            if (is_logging_enabled())
                log_debug(log_text("Network drive '", letter, "' mounted successfully on attempt ", i));
            return true;
        }
        if (is_logging_enabled())
            log_debug(log_text("Attempt ", i, " failed: ", last));
        if (!IsAuthenticationError(last)) {
            log_debug("Non-auth error \u2014 not retrying");
            break;
        }
    }
    if (is_logging_enabled())
        log_debug(log_text("All mount attempts for '", letter, "' exhausted. Final error: ", last));
    return false;
}

bool unmount_network_share(ShareInfo& share)
{
    // TRUE forces the disconnection even when files on the share are still open.
    const unsigned long code = WNetCancelConnection2A(share.localName.c_str(), 0, TRUE);
    // UseNotFound counts as success: the letter is not connected, which is all the caller needs.
    if (code != 0 && code != UseNotFound) {
        if (is_logging_enabled())
            log_debug(log_text("Failed to unmount network drive '", share.localName, "': ", code));
        return false;
    }
    if (is_logging_enabled())
        log_debug(log_text("Network drive '", share.localName, "' unmounted successfully."));
    share.localName.clear();
    share.remountNeeded = false;
    return true;
}

unsigned long try_connect_share(const std::string&, ShareInfo& share, const std::string& letter,
                                const std::optional<std::string>& user, const std::optional<std::string>& password)
{
    const unsigned long code = Connect(letter, share.remotePath, user, password);
    if (code != ErrorAlreadyAssigned)
        return code;
    // The unmount acts on a record's localName and clears it, so a copy carrying the letter is
    // handed over and share itself stays as it was.
    ShareInfo holder = share;
    holder.localName = letter;
    const bool freed = unmount_network_share(holder);
    if (is_logging_enabled())
        log_debug(log_text("Drive '", letter, "' was already assigned \u2014 unmounted: ", (freed ? "1" : "0"),
                           ", retrying"));
    // When the letter could not be freed the caller gets code 85, which is no authentication error
    // and so ends its attempts.
    return freed ? Connect(letter, share.remotePath, user, password) : ErrorAlreadyAssigned;
}

void release_network_shares()
{
    std::lock_guard lock(share_records_lock());
    ReleaseOne(images_share());
    ReleaseOne(driver_share());
}

} // namespace tov::imaging
