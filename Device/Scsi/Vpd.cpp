#include "Device/Scsi/Vpd.h"

#include "Device/Bytes.h"

#include "common/Utils/String.h"
#include "datastructs/Enumerations.h"

#include <algorithm>

namespace Scsi::Vpd {

namespace {

// The page has this code, the fixed page length and the whole of it in the buffer.
bool IsFixedPage(std::span<const std::uint8_t> page, std::uint8_t code)
{
    return page.size() >= HeaderLength + FixedPageLength && page[1] == code && PageLength(page) == FixedPageLength;
}

std::string CleanText(std::span<const std::uint8_t> bytes)
{
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Common::Utils::String::EraseNonPrintable(text);
    return text;
}

// The page's bytes after the header that both PAGE LENGTH and the buffer hold, at most `cap`.
std::span<const std::uint8_t> Body(std::span<const std::uint8_t> page, std::size_t cap)
{
    const std::size_t length = std::min<std::size_t>({ *PageLength(page), page.size() - HeaderLength, cap });
    return page.subspan(HeaderLength, length);
}

} // namespace

std::optional<std::uint16_t> PageLength(std::span<const std::uint8_t> page)
{
    if (page.size() < HeaderLength)
        return std::nullopt;
    return static_cast<std::uint16_t>(page[2] << 8 | page[3]);
}

ErrorCode DecodeSupportedPages(std::span<const std::uint8_t> page, SupportedPages& out)
{
    if (page.size() < HeaderLength)
        return ErrorCode::InvalidBuffer;
    std::size_t count = page[3];
    out.listed = count + HeaderLength;
    out.truncated = count > page.size() - HeaderLength;
    if (out.truncated)
        count = page.size() - HeaderLength;
    if (page[1] != Page::SupportedPages)
        return ErrorCode::InvalidBuffer;
    out.pages.insert(page.begin() + HeaderLength, page.begin() + HeaderLength + count);
    return ErrorCode::Success;
}

ErrorCode DecodeUnitSerialNumber(std::span<const std::uint8_t> page, std::string& serial)
{
    if (page.size() < HeaderLength || page[1] != Page::UnitSerialNumber)
        return ErrorCode::InvalidBuffer;
    std::string text = CleanText(Body(page, SerialMaxLength));
    serial = text.size() < SerialMinLength ? std::string() : text;
    return ErrorCode::Success;
}

ErrorCode DecodeFirmware(std::span<const std::uint8_t> page, std::string& firmware)
{
    if (page.size() < HeaderLength || page[1] != Page::Firmware)
        return ErrorCode::InvalidBuffer;
    firmware = CleanText(Body(page, FirmwareLength));
    return ErrorCode::Success;
}

ErrorCode DecodeDeviceIdentification(std::span<const std::uint8_t> page, std::uint16_t expectedLength, Identifiers& out)
{
    if (page.size() < HeaderLength || page[1] != Page::DeviceIdentification || PageLength(page) != expectedLength)
        return ErrorCode::InvalidBuffer;
    if (expectedLength <= 8)
        return ErrorCode::Success;
    // Designators never reach past the page or the buffer.
    const std::size_t end = std::min<std::size_t>(HeaderLength + expectedLength, page.size());
    Identifiers found = out;
    std::size_t offset = HeaderLength;
    while (offset + 4 < expectedLength && offset + 4 <= end) {
        const std::uint8_t protocolAndCodeSet = page[offset];
        const std::uint8_t designatorType = page[offset + 1] & 0x0F;
        const std::size_t designatorLength = page[offset + 3];
        const std::size_t designator = offset + 4;
        constexpr std::uint8_t ProtocolZeroBinary = 0x01;
        if (protocolAndCodeSet == ProtocolZeroBinary && designatorLength >= 8 && designator + 8 <= end) {
            const std::uint64_t value = Bytes::GetBe(page, designator, 8);
            const std::uint8_t naa = static_cast<std::uint8_t>(value >> 60);
            if (designatorType == 2 && value != 0)
                found.eui64 = value;
            else if (designatorType == 3 && value != 0 && (naa & 0x5) == 0x5)
                found.naa = value;
        }
        offset = designator + designatorLength;
    }
    out = found;
    return ErrorCode::Success;
}

ErrorCode DecodeExtendedInquiry(std::span<const std::uint8_t> page, std::uint32_t& extendedSelfTestMinutes)
{
    if (!IsFixedPage(page, Page::ExtendedInquiry))
        return ErrorCode::InvalidBuffer;
    extendedSelfTestMinutes = static_cast<std::uint32_t>(Bytes::GetBe(page, 10, 2));
    return ErrorCode::Success;
}

ErrorCode DecodeBlockLimits(std::span<const std::uint8_t> page, BlockLimits& out)
{
    if (!IsFixedPage(page, Page::BlockLimits))
        return ErrorCode::InvalidBuffer;
    out.maximumTransferLength = static_cast<std::uint32_t>(Bytes::GetBe(page, 8, 4));
    out.optimalTransferLength = static_cast<std::uint32_t>(Bytes::GetBe(page, 12, 4));
    out.maximumUnmapLbaCount = static_cast<std::uint32_t>(Bytes::GetBe(page, 20, 4));
    out.maximumUnmapBlockDescriptorCount = static_cast<std::uint32_t>(Bytes::GetBe(page, 24, 4));
    out.maximumWriteSameLength = Bytes::GetBe(page, 36, 8);
    return ErrorCode::Success;
}

ErrorCode DecodeBlockCharacteristics(std::span<const std::uint8_t> page, std::optional<std::int32_t>& mediaType)
{
    using Common::DataStructs::MediaType;
    if (!IsFixedPage(page, Page::BlockCharacteristics))
        return ErrorCode::InvalidBuffer;
    const std::uint16_t rotationRate = static_cast<std::uint16_t>(Bytes::GetBe(page, 4, 2));
    if (rotationRate == 0x0001)
        mediaType = Common::DataStructs::ToInt(MediaType::Ssd);
    else if (rotationRate >= 0x0401 && rotationRate <= 0xFFFE)
        mediaType = Common::DataStructs::ToInt(MediaType::Platter);
    return ErrorCode::Success;
}

ErrorCode DecodeZonedBlockCharacteristics(std::span<const std::uint8_t> page, ZonedCharacteristics& out)
{
    if (!IsFixedPage(page, Page::ZonedBlockCharacteristics))
        return ErrorCode::InvalidBuffer;
    const std::uint8_t type = page[0] & 0x1F;
    if (type == HostManagedZonedType) {
        out.zoneType = Zone::HostManaged;
    } else if (type == DirectAccessType) {
        const std::uint8_t extension = page[4] >> 4;
        switch (extension) {
        case 0:
            out.zoneType = Zone::NotZoned;
            break;
        case 1:
            out.zoneType = Zone::HostAware;
            break;
        case 2:
            out.zoneType = Zone::ZoneDomains;
            break;
        default:
            out.zoneType = Zone::DeviceManaged;
            out.unknownExtension = extension;
            break;
        }
    }
    return ErrorCode::Success;
}

} // namespace Scsi::Vpd
