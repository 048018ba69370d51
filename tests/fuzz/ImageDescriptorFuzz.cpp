// Image descriptors: XML files in an images folder, which may be a network share.
#include "reimaging/ImageCatalogue.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tov::imaging::DescriptorReading reading = tov::imaging::read_image_descriptor(text, "D:\\img");
    if (reading.image && reading.image->imageFile.rfind("D:\\img\\", 0) != 0) {
        __builtin_trap(); // the WIM file must lie in the images folder
    }
    return 0;
}
