#include "Device/Scsi/Inquiry.h"

namespace Scsi {

namespace {

std::string Field(std::span<const std::uint8_t> data, std::size_t offset, std::size_t width)
{
    std::string text(reinterpret_cast<const char*>(data.data() + offset), width);
    const std::size_t end = text.find_last_not_of(" \0", std::string::npos, 2);
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

} // namespace

std::optional<StandardInquiry> DecodeStandardInquiry(std::span<const std::uint8_t> data)
{
    if (data.size() < StandardInquiryLength)
        return std::nullopt;
    StandardInquiry inquiry;
    inquiry.peripheralQualifier = data[0] >> 5;
    inquiry.peripheralType = data[0] & 0x1F;
    inquiry.removable = (data[1] & 0x80) != 0;
    inquiry.version = data[2];
    inquiry.vendor = Field(data, 8, 8);
    inquiry.product = Field(data, 16, 16);
    inquiry.revision = Field(data, 32, 4);
    return inquiry;
}

} // namespace Scsi
