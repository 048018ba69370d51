#pragma once

#include "datastructs/ErrorCode.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>

// Decoders of the vital product data pages the SCSI device class reads (SPC-5 7.8,
// SBC-4 6.6, ZBC-2 6.5). Each checks the page header against the buffer it is given and
// answers 7 (Invalid buffer) for a malformed page, leaving its output untouched.
namespace Scsi::Vpd {

using Common::DataStructs::ErrorCode;

namespace Page {
constexpr std::uint8_t SupportedPages = 0x00;
constexpr std::uint8_t UnitSerialNumber = 0x80;
constexpr std::uint8_t DeviceIdentification = 0x83;
constexpr std::uint8_t ExtendedInquiry = 0x86;
constexpr std::uint8_t BlockLimits = 0xB0;
constexpr std::uint8_t BlockCharacteristics = 0xB1;
constexpr std::uint8_t ZonedBlockCharacteristics = 0xB6;
constexpr std::uint8_t Firmware = 0xC0; // vendor specific
} // namespace Page

// The record's ZoneType values.
namespace Zone {
constexpr std::int32_t NotZoned = 0;
constexpr std::int32_t HostAware = 1;
constexpr std::int32_t HostManaged = 2;
constexpr std::int32_t ZoneDomains = 3;
constexpr std::int32_t DeviceManaged = 5;
} // namespace Zone

constexpr std::uint8_t HostManagedZonedType = 0x14; // peripheral device type
constexpr std::uint8_t DirectAccessType = 0x00;

constexpr std::size_t HeaderLength = 4;
// PAGE LENGTH of the fixed-size pages 86h, B0h, B1h and B6h.
constexpr std::uint16_t FixedPageLength = 0x003C;
constexpr std::uint16_t FixedPageBufferLength = 64;
constexpr std::uint16_t SupportedPagesBufferLength = 100;
constexpr std::uint16_t TextPageBufferLength = 252;
constexpr std::size_t SerialMaxLength = 50;
constexpr std::size_t SerialMinLength = 4;
constexpr std::size_t FirmwareLength = 8;

// PAGE LENGTH (bytes 2 and 3); nothing for a buffer shorter than the header.
std::optional<std::uint16_t> PageLength(std::span<const std::uint8_t> page);

struct SupportedPages {
    std::set<std::uint8_t> pages;
    // The page listed more codes than the buffer holds; `listed` is what it claimed.
    bool truncated = false;
    std::size_t listed = 0;
};
// Takes the low byte of PAGE LENGTH, cut to what the buffer holds.
ErrorCode DecodeSupportedPages(std::span<const std::uint8_t> page, SupportedPages& out);

// At most 50 bytes of the serial, non-printable bytes dropped (blanks stay); an empty
// text when fewer than 4 characters remain.
ErrorCode DecodeUnitSerialNumber(std::span<const std::uint8_t> page, std::string& serial);

// The 8 bytes at offset 4, cleaned in the same way (an empty text is possible).
ErrorCode DecodeFirmware(std::span<const std::uint8_t> page, std::string& firmware);

struct Identifiers {
    std::optional<std::uint64_t> eui64;
    std::optional<std::uint64_t> naa; // NAA 5 (IEEE Registered) and the other formats with NAA bits 2 and 0
};
// `expectedLength` is the PAGE LENGTH the first, 4-byte read gave. Only binary
// designators of protocol 0 with 8 bytes or more count; later ones replace earlier ones.
ErrorCode DecodeDeviceIdentification(std::span<const std::uint8_t> page, std::uint16_t expectedLength,
                                     Identifiers& out);

// EXTENDED SELF-TEST COMPLETION MINUTES.
ErrorCode DecodeExtendedInquiry(std::span<const std::uint8_t> page, std::uint32_t& extendedSelfTestMinutes);

struct BlockLimits {
    std::uint32_t maximumTransferLength = 0;
    std::uint32_t optimalTransferLength = 0;
    std::uint32_t maximumUnmapLbaCount = 0;
    std::uint32_t maximumUnmapBlockDescriptorCount = 0;
    std::uint64_t maximumWriteSameLength = 0;
};
ErrorCode DecodeBlockLimits(std::span<const std::uint8_t> page, BlockLimits& out);

// The media type (0 platter, 1 SSD) that MEDIUM ROTATION RATE tells, nothing when it
// tells none (not reported, reserved values).
ErrorCode DecodeBlockCharacteristics(std::span<const std::uint8_t> page, std::optional<std::int32_t>& mediaType);

struct ZonedCharacteristics {
    std::optional<std::int32_t> zoneType;         // nothing for peripheral types other than 00h and 14h
    std::optional<std::uint8_t> unknownExtension; // ZONED BLOCK DEVICE EXTENSION not understood
};
ErrorCode DecodeZonedBlockCharacteristics(std::span<const std::uint8_t> page, ZonedCharacteristics& out);

} // namespace Scsi::Vpd
