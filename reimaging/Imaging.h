#pragma once

#include "reimaging/ImageCatalogue.h"
#include "reimaging/Logging.h"
#include "reimaging/Result.h"

#include <list>
#include <string>

// The imaging library's entry points. Restoring and mounting shares are not part of this
// build yet: the listing mounts no share and finds no image, so there is never a share to
// release.
namespace tov::imaging {

// Appends the WIM images found at path (a folder, or a network share mounted with user and
// password) to images. 0 on success; ResultCode::NetworkError when the share cannot be
// mounted.
int get_available_images(const std::string& path, const std::string& user, const std::string& password,
                         std::list<ImageInfo>& images);

// Disconnects the shares mounted for images and drivers, if any, and forgets them.
void unmount_shares();

} // namespace tov::imaging
