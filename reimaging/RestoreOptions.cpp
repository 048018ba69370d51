#include "reimaging/RestoreOptions.h"

#include "reimaging/Files.h"

namespace tov::imaging {

std::string RestoreOptions::image_file_path() const
{
    std::string path = join_path(imagesPath, imageName);
    const std::string name = file_name_part(path);
    // "a." ends in a dot and keeps it; a leading dot names a file, not an extension.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        path += ".wim";
    }
    return path;
}

} // namespace tov::imaging
