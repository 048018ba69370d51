// A WIM file's image information: UTF-16LE XML from the file itself.
#include "reimaging/ImageCatalogue.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tov::imaging::ImageInfo info;
    tov::imaging::read_wim_information(data, size, "D:\\img\\install.wim", info);
    return 0;
}
