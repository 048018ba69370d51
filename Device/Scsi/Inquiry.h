#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Standard INQUIRY data (SPC-5 6.7.2).
namespace Scsi {

constexpr std::uint16_t StandardInquiryLength = 36;

struct StandardInquiry {
    std::uint8_t peripheralQualifier = 0; // byte 0 bits 7:5
    std::uint8_t peripheralType = 0;      // byte 0 bits 4:0
    bool removable = false;               // RMB
    std::uint8_t version = 0;             // byte 2
    // T10 VENDOR IDENTIFICATION, PRODUCT IDENTIFICATION, PRODUCT REVISION LEVEL with
    // the trailing blanks the standard pads them with removed.
    std::string vendor;
    std::string product;
    std::string revision;
};

// Nothing for fewer than 36 bytes.
std::optional<StandardInquiry> DecodeStandardInquiry(std::span<const std::uint8_t> data);

} // namespace Scsi
