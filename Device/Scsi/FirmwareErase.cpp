#include "Device/Scsi/FirmwareErase.h"

#include "Device/Bytes.h"
#include "Device/Commands/ScsiUtils.h"

#include <algorithm>
#include <limits>

using Common::DataStructs::ErrorCode;

namespace Scsi {

namespace {

constexpr std::uint8_t SanitizeImmediate = 0x80;
constexpr std::uint8_t SanitizeAllowUnrestrictedExit = 0x20;
constexpr std::uint8_t OverwriteInvert = 0x80;
constexpr std::uint8_t OverwriteCountMask = 0x1F;
constexpr std::uint16_t OverwritePatternLength = 4;

constexpr std::uint8_t FormatData = 0x10;
constexpr std::uint8_t CompleteList = 0x08;
// FOV, DCRT and STPF: the host's options are valid, no certification, stop on a missing list.
constexpr std::uint8_t FormatOptions = 0xB0;
constexpr std::uint8_t FormatInitializationPattern = 0x08;
constexpr std::uint8_t FormatImmediate = 0x02;
constexpr std::uint8_t SecurityInitialize = 0x80;
constexpr std::uint32_t FormatHeaderLength = 4;
constexpr std::uint32_t InitializationPatternDescriptorLength = 4;
constexpr std::uint64_t DecimalTerabyte = 1000ull * 1000 * 1000 * 1000;

constexpr std::uint8_t FixedSksvOffset = 15;
constexpr std::uint8_t FixedProgressOffset = 16;
constexpr std::size_t FixedProgressEnd = 18;
constexpr std::uint8_t ProgressDescriptorLength = 6;
constexpr std::uint8_t Sksv = 0x80;

constexpr std::uint8_t AscInProgress = 0x04;
constexpr std::uint8_t AscqFormatInProgress = 0x04;
constexpr std::uint8_t AscqSanitizeInProgress = 0x1B;
constexpr std::uint8_t AscCommandFailed = 0x31;
constexpr std::uint8_t AscqFormatFailed = 0x01;
constexpr std::uint8_t AscqSanitizeFailed = 0x03;

enum class Format { Fixed, Descriptor, Other };

Format SenseFormat(const std::uint8_t* sense, std::size_t length)
{
    if (length == 0)
        return Format::Other;
    switch (sense[0] & 0x7F) {
    case SenseFixedCurrent:
    case SenseFixedDeferred:
        return Format::Fixed;
    case SenseDescriptorCurrent:
    case SenseDescriptorDeferred:
        return Format::Descriptor;
    default:
        return Format::Other;
    }
}

EraseProgress Done()
{
    return { ErrorCode::Success, 100.0, EraseProgress::Note::None };
}

EraseProgress Failed(EraseProgress::Note note)
{
    return { ErrorCode::DeviceError, 0.0, note };
}

std::optional<std::uint16_t> DescriptorProgress(const std::uint8_t* sense, std::size_t length)
{
    if (const std::uint8_t* d = FindSenseDescriptor(sense, length, DescriptorSenseKeySpecific);
        d && d[1] == ProgressDescriptorLength && (d[4] & Sksv))
        return Bytes::Be16({ d, 2 + ProgressDescriptorLength }, 5);
    if (const std::uint8_t* d = FindSenseDescriptor(sense, length, DescriptorProgressIndication);
        d && d[1] == ProgressDescriptorLength)
        return Bytes::Be16({ d, 2 + ProgressDescriptorLength }, 6);
    return std::nullopt;
}

std::optional<std::uint16_t> FixedProgress(const std::uint8_t* sense, std::size_t length)
{
    if (length < FixedProgressEnd || !(sense[FixedSksvOffset] & Sksv))
        return std::nullopt;
    return Bytes::Be16({ sense, length }, FixedProgressOffset);
}

struct SenseCodes {
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    Format format = Format::Other;
};

// The sense key (without its flag bits) and codes; nothing for data of an unknown format.
std::optional<SenseCodes> ReadSenseCodes(const std::uint8_t* sense, std::size_t length)
{
    SenseCodes codes;
    codes.format = SenseFormat(sense, length);
    if (codes.format == Format::Other)
        return std::nullopt;
    GetSenseCodes(sense, length, codes.key, codes.asc, codes.ascq);
    codes.key &= 0x0F;
    return codes;
}

} // namespace

Cdb MakeSanitize(SanitizeServiceAction action)
{
    Cdb cdb = StartCdb(Op::Sanitize, 10);
    cdb.bytes[1] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(action) | SanitizeImmediate
                                             | SanitizeAllowUnrestrictedExit);
    if (action == SanitizeServiceAction::Overwrite)
        Bytes::PutBe(cdb.bytes, 7, 2, SanitizeOverwriteListLength);
    return cdb;
}

std::optional<std::array<std::uint8_t, SanitizeOverwriteListLength>>
MakeSanitizeOverwriteList(std::uint32_t pattern, std::uint8_t count, bool invert)
{
    if (count > MaxSanitizeOverwriteCount)
        return std::nullopt;
    std::array<std::uint8_t, SanitizeOverwriteListLength> list {};
    list[0]
        = static_cast<std::uint8_t>(((count == 0 ? 1 : count) & OverwriteCountMask) | (invert ? OverwriteInvert : 0));
    Bytes::PutBe(list, 2, 2, OverwritePatternLength);
    Bytes::PutBe(list, 4, 4, pattern);
    return list;
}

Cdb MakeFormatUnit()
{
    Cdb cdb = StartCdb(Op::FormatUnit, 6);
    cdb.bytes[1] = FormatData | CompleteList;
    return cdb;
}

FormatUnitList MakeFormatUnitList(bool securityInitialize, bool immediate)
{
    FormatUnitList list;
    list.bytes[1] = static_cast<std::uint8_t>(FormatOptions | (immediate ? FormatImmediate : 0));
    list.length = FormatHeaderLength;
    if (securityInitialize) {
        list.bytes[1] |= FormatInitializationPattern;
        // Pattern type 0 with no pattern: the drive's default initialization pattern.
        list.bytes[FormatHeaderLength + 1] = SecurityInitialize;
        list.length += InitializationPatternDescriptorLength;
    }
    return list;
}

std::uint32_t FormatUnitTimeout(std::uint64_t sizeBytes, bool immediate)
{
    if (immediate)
        return FormatUnitImmediateTimeout;
    const std::uint64_t terabytes = std::max<std::uint64_t>(1, sizeBytes / DecimalTerabyte);
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    if (terabytes > most / FormatUnitTimeoutPerTerabyte)
        return static_cast<std::uint32_t>(most);
    return static_cast<std::uint32_t>(terabytes * FormatUnitTimeoutPerTerabyte);
}

Cdb MakeRequestSense(std::uint8_t allocationLength)
{
    Cdb cdb = StartCdb(Op::RequestSense, 6);
    cdb.bytes[4] = allocationLength;
    return cdb;
}

double ProgressPercent(std::uint16_t progress)
{
    return progress * 100.0 / 65536.0;
}

std::optional<std::uint16_t> FindSenseProgress(const std::uint8_t* sense, std::size_t length)
{
    switch (SenseFormat(sense, length)) {
    case Format::Fixed:
        return FixedProgress(sense, length);
    case Format::Descriptor:
        return DescriptorProgress(sense, length);
    case Format::Other:
        break;
    }
    return std::nullopt;
}

EraseProgress DecodeFormatUnitProgress(const std::uint8_t* sense, std::size_t length)
{
    const auto codes = ReadSenseCodes(sense, length);
    if (!codes)
        return Failed(EraseProgress::Note::Unrecognized);
    const auto [key, asc, ascq, format] = *codes;
    if (key == SenseKeyNotReady && asc == AscInProgress && ascq == AscqFormatInProgress) {
        const auto progress = FindSenseProgress(sense, length);
        if (!progress)
            return Failed(EraseProgress::Note::Unrecognized);
        return { ErrorCode::Success, ProgressPercent(*progress), EraseProgress::Note::None };
    }
    if (key == SenseKeyNotReady && asc == AscCommandFailed && ascq == AscqFormatFailed)
        return Failed(EraseProgress::Note::FormatFailed);
    if (key == SenseKeyNoSense && asc == 0 && ascq == 0)
        return Done();
    return Failed(EraseProgress::Note::Unrecognized);
}

EraseProgress DecodeSanitizeProgress(const std::uint8_t* sense, std::size_t length)
{
    const auto codes = ReadSenseCodes(sense, length);
    if (!codes)
        return Failed(EraseProgress::Note::Unrecognized);
    const auto [key, asc, ascq, format] = *codes;
    if (key == SenseKeyNoSense)
        return Done();
    const bool waiting = key == SenseKeyNotReady || key == SenseKeyAbortedCommand;
    if (waiting && asc == AscInProgress && ascq == AscqSanitizeInProgress) {
        const bool fixed = format == Format::Fixed;
        if (const auto progress = FindSenseProgress(sense, length))
            return { ErrorCode::Success, ProgressPercent(*progress), EraseProgress::Note::None };
        EraseProgress done = Done();
        done.note = fixed ? EraseProgress::Note::SeemsDone : EraseProgress::Note::SeemsDoneDescriptor;
        return done;
    }
    // Drives report a failed sanitize with MEDIUM ERROR as well as NOT READY or ABORTED
    // COMMAND; whatever the key, the erasure did not happen.
    if (asc == AscCommandFailed && ascq == AscqSanitizeFailed)
        return Failed(EraseProgress::Note::SanitizeFailed);
    if (format == Format::Descriptor)
        return { ErrorCode::Success, 0.0, EraseProgress::Note::None };
    return Failed(EraseProgress::Note::Unrecognized);
}

} // namespace Scsi
