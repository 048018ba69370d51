#include "reimaging/Imaging.h"

namespace tov::imaging {

int get_available_images(const std::string&, const std::string&, const std::string&, std::list<ImageInfo>&)
{
    return ResultCode::Success;
}

void unmount_shares() {}

} // namespace tov::imaging
