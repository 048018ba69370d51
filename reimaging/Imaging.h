#pragma once

#include <QMetaType>

#include <functional>
#include <list>
#include <string>

// The imaging library's entry points. Re-imaging is not part of this build: the library
// mounts no share and finds no image, so there is never a share to release.
namespace tov::imaging {

// One image of a WIM file.
struct ImageInfo {
    std::string image_file;
    std::string name;
    std::string description;
    std::string architecture;
    std::string edition_id;
    int index = 0;
};

// Result of get_available_images when a network share holding the images cannot be mounted.
inline constexpr int kShareMountFailed = 4008;

// Appends the WIM images found at path (a folder, or a network share mounted with user and
// password) to images. 0 on success.
int get_available_images(const std::string& path, const std::string& user, const std::string& password,
                         std::list<ImageInfo>& images);

// level: 0 debug, 1 info, 2 warning, 3 critical.
using log_callback = std::function<void(int level, const std::string& message)>;

// Keeps the sink for the library's log lines and greets it with one info line.
void set_log_callback(log_callback callback);

// Disconnects the shares mounted for images and drivers, if any, and forgets them.
void unmount_shares();

} // namespace tov::imaging

Q_DECLARE_METATYPE(std::list<tov::imaging::ImageInfo>)
