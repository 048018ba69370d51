#pragma once

#include "reimaging/Result.h"

#include <list>
#include <optional>
#include <string>
#include <string_view>

namespace tov::imaging {

// One restorable image.
struct ImageInfo {
    std::string imageFile; // full path when listed from a folder, the bare name when read from a WIM
    std::string name;
    std::string description;
    std::string arch;
    std::string editionId; // the descriptor's text, or a code such as "11P" taken from the WIM
    int index = 1;         // inside the WIM file

    friend bool operator==(const ImageInfo&, const ImageInfo&) = default;
};

// The text between the first <element> and the first </element> after it, as it stands
// (not unescaped, not trimmed); empty when either tag is missing. An opening tag with
// attributes is not found.
std::string read_xml_element(std::string_view text, std::string_view element);

// "0" x86, "5" ARM, "6" IA64, "9" x64, "12" ARM64, anything else "Unknown".
std::string architecture_name(std::string_view number);

// A decimal integer as a descriptor or a WIM writes it: leading white space and a sign
// allowed, reading stops at the first other character; none for no digits or a value out
// of range.
std::optional<int> read_decimal(std::string_view text);

// One descriptor's text read for folder: the record, or none with why it is left out (it
// names no WIM file, or its INDEX is not a number).
struct DescriptorReading {
    std::optional<ImageInfo> image;
    std::string problem;
};
DescriptorReading read_image_descriptor(std::string_view text, const std::string& folder);

// The record that a WIM file's image information (UTF-16LE XML of size bytes) gives for
// its first image; wimPath names the file. editionId stays as it was when BUILD is no
// number.
void read_wim_information(const void* data, std::size_t size, const std::string& wimPath, ImageInfo& info);

// The first image's name, description, architecture and edition code from the WIM
// file's own information; 6001 when the WIM API is missing or gives none.
Result get_wim_image_info(const std::string& wimPath, ImageInfo& info);

// Appends the images that the descriptors (*.xml) of folder describe and whose WIM file
// lies in folder; completes and rewrites a descriptor that lacks its description or
// edition. A descriptor with an unreadable INDEX is left out with a warning. 5005 when
// the folder cannot be listed.
Result list_images(const std::string& folder, std::list<ImageInfo>& images);

// The descriptor's eight lines, ending in CR LF, values as they are.
Result write_image_descriptor(const std::string& path, const ImageInfo& info);

} // namespace tov::imaging
