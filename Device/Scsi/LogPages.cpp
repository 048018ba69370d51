#include "Device/Scsi/LogPages.h"

#include "Device/Bytes.h"
#include "Device/Scsi/LogAttributeNames.h"

#include "common/Utils/String.h"
#include "datastructs/DeviceNotificationCodes.h"

#include <QCoreApplication>

#include <algorithm>

namespace Scsi::Log {

using Common::DataStructs::SelfTestType;

namespace {

constexpr std::uint8_t PageControlCumulative = 0x40;
constexpr std::uint8_t FailurePredictionThreshold = 0x5D;
constexpr std::uint8_t Warning = 0x0B;
constexpr std::uint16_t FirstSelfTestParameter = 0x0001;
constexpr std::uint16_t LastSelfTestParameter = 0x0014;
constexpr std::uint32_t Second = 1000;
constexpr std::uint32_t BackgroundTimeout = 60 * Second;
constexpr std::uint32_t ForegroundShortTimeout = 120 * Second;
constexpr std::uint32_t ForegroundExtendedFallback = 2 * 60 * 60 * Second;
constexpr std::int32_t RemappedLimit = 10;

namespace Code {
constexpr std::uint8_t BackgroundShort = 1;
constexpr std::uint8_t BackgroundExtended = 2;
constexpr std::uint8_t AbortBackground = 4;
constexpr std::uint8_t ForegroundShort = 5;
constexpr std::uint8_t ForegroundExtended = 6;
} // namespace Code

// Cut at the first NUL, so that no NUL byte reaches the report texts.
std::string Latin1Field(const LogParameter& parameter, std::size_t offset, std::size_t width)
{
    const auto* begin = reinterpret_cast<const char*>(parameter.value.data() + offset);
    const auto* end = std::find(begin, begin + width, '\0');
    return QString::fromLatin1(begin, end - begin).toStdString();
}

std::optional<std::uint8_t> Reading(std::uint8_t value)
{
    if (value == 0x00 || value == 0xFF)
        return std::nullopt;
    return value;
}

} // namespace

Cdb MakeLogSense(std::uint8_t pageCode, std::uint8_t subpageCode, std::uint16_t parameterPointer,
                 std::uint16_t allocationLength)
{
    Cdb cdb;
    cdb.length = 10;
    cdb.bytes[0] = Op::LogSense;
    cdb.bytes[2] = static_cast<std::uint8_t>(PageControlCumulative | (pageCode & 0x3F));
    cdb.bytes[3] = subpageCode;
    cdb.bytes[5] = static_cast<std::uint8_t>(parameterPointer >> 8);
    cdb.bytes[6] = static_cast<std::uint8_t>(parameterPointer);
    cdb.bytes[7] = static_cast<std::uint8_t>(allocationLength >> 8);
    cdb.bytes[8] = static_cast<std::uint8_t>(allocationLength);
    return cdb;
}

std::uint16_t PageLength(std::span<const std::uint8_t> page)
{
    if (page.size() < HeaderLength)
        return 0;
    return Bytes::Be16(page, 2);
}

ParsedLogPage DecodeLogPage(std::span<const std::uint8_t> page, DecodeNotes* notes)
{
    ParsedLogPage parsed;
    if (page.size() < HeaderLength) {
        parsed.result = ErrorCode::InvalidBuffer;
        return parsed;
    }
    parsed.pageCode = page[0] & 0x3F;
    parsed.subpageCode = page[1];
    parsed.pageLength = PageLength(page);
    const std::size_t end = std::min(page.size(), HeaderLength + parsed.pageLength);
    std::size_t offset = HeaderLength;
    while (offset + ParameterHeaderLength <= end) {
        const std::uint8_t length = page[offset + 3];
        if (offset + ParameterHeaderLength + length > end) {
            if (notes)
                notes->overrun = true;
            break;
        }
        LogParameter parameter;
        parameter.code = Bytes::Be16(page, offset);
        parameter.length = static_cast<std::uint8_t>(std::min<std::size_t>(length, MaxParameterLength));
        if (length > MaxParameterLength && notes)
            notes->truncatedLengths.push_back(length);
        std::copy_n(page.begin() + static_cast<std::ptrdiff_t>(offset + ParameterHeaderLength), parameter.length,
                    parameter.value.begin());
        parsed.parameters.push_back(parameter);
        offset += ParameterHeaderLength + length;
    }
    return parsed;
}

std::uint64_t ValueBytes(const LogParameter& parameter, std::size_t offset, std::size_t width)
{
    if (offset >= MaxParameterLength)
        return 0;
    return Bytes::GetBe(parameter.value, offset, std::min(width, MaxParameterLength - offset));
}

std::uint64_t ParameterValue(const LogParameter& parameter)
{
    switch (parameter.length) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
        return ValueBytes(parameter, 0, parameter.length);
    case 10:
        if (parameter.value[0] != 0 || parameter.value[1] != 0)
            return ~std::uint64_t(0);
        return ValueBytes(parameter, 2, 8);
    default:
        return NoValue;
    }
}

std::uint64_t CounterValue(const LogParameter& parameter)
{
    return ValueBytes(parameter, 0, std::min<std::size_t>(parameter.length, 8));
}

std::string HealthText(const LogParameter& informationalException)
{
    const std::uint8_t asc = informationalException.value[0];
    return asc == FailurePredictionThreshold || asc == Warning ? "FAILED!" : "PASSED";
}

std::optional<std::uint8_t> ExceptionTemperature(const LogParameter& informationalException)
{
    return Reading(informationalException.value[2]);
}

std::optional<std::uint8_t> ExceptionTripTemperature(const LogParameter& informationalException)
{
    return Reading(informationalException.value[3]);
}

std::string ManufactureDateText(const LogParameter& parameter)
{
    const std::string year = Latin1Field(parameter, 0, 4);
    const std::string week = Latin1Field(parameter, 4, 2);
    return QStringLiteral("Week: %1 Year: %2")
        .arg(QString::fromStdString(week), QString::fromStdString(year))
        .toStdString();
}

SelfTestType SelfTestTypeOf(std::uint8_t code)
{
    switch (code) {
    case 0:
        return SelfTestType::Offline;
    case Code::BackgroundShort:
    case Code::ForegroundShort:
        return SelfTestType::Short;
    case Code::BackgroundExtended:
    case Code::ForegroundExtended:
        return SelfTestType::Extended;
    case Code::AbortBackground:
        return SelfTestType::Abort;
    default:
        return SelfTestType::Undefined;
    }
}

std::string SelfTestName(std::uint8_t code)
{
    switch (code) {
    case 0:
        return "default";
    case Code::BackgroundShort:
        return "Background short self-test";
    case Code::BackgroundExtended:
        return "Background extended self-test";
    case Code::AbortBackground:
        return "Abort background self-test";
    case Code::ForegroundShort:
        return "Foreground short self-test";
    case Code::ForegroundExtended:
        return "Foreground extended self-test";
    default:
        return "Reserved";
    }
}

std::string SelfTestResultText(std::uint8_t result)
{
    switch (result) {
    case 0:
        return "completed without error [0]";
    case 1:
        return "aborted by a SEND DIAGNOSTIC command [1]";
    case 2:
        return "aborted by something other than a SEND DIAGNOSTIC command [2]";
    case 3:
        return "unable to complete, unknown error occurred [3]";
    case 4:
        return "completed with a failure in an unknown test segment [4]";
    case 5:
        return "completed with a failure in the first segment [5]";
    case 6:
        return "completed with a failure in the second segment [6]";
    case 7:
        return "completed with a failure in another segment [7]";
    case 15:
        return "in progress [15]";
    default:
        return "Reserved [" + std::to_string(result) + "]";
    }
}

std::vector<Common::DataStructs::SelfTestLogEntry> DecodeSelfTestResults(const std::vector<LogParameter>& parameters)
{
    std::vector<Common::DataStructs::SelfTestLogEntry> entries;
    for (const LogParameter& parameter : parameters) {
        if (parameter.code < FirstSelfTestParameter || parameter.code > LastSelfTestParameter)
            continue;
        // A slot no self-test has used yet is all zero; it records no test.
        if (std::all_of(parameter.value.begin(), parameter.value.end(), [](std::uint8_t byte) {
                return byte == 0;
            }))
            continue;
        const std::uint8_t code = parameter.value[0] >> 5;
        const std::uint8_t result = parameter.value[0] & 0x0F;
        Common::DataStructs::SelfTestLogEntry entry;
        entry.Type = Common::DataStructs::ToInt(SelfTestTypeOf(code));
        entry.Name = SelfTestName(code);
        entry.Result = SelfTestResultText(result);
        entry.LifeTimeHours = ValueBytes(parameter, 2, 2);
        entry.AddressOfFirstFailure = ValueBytes(parameter, 4, 8);
        entries.push_back(entry);
    }
    return entries;
}

std::optional<std::uint32_t> PendingDefectCount(const std::vector<LogParameter>& parameters)
{
    std::optional<std::uint32_t> count;
    for (const LogParameter& parameter : parameters) {
        if (parameter.code == 0x0000)
            count = static_cast<std::uint32_t>(ValueBytes(parameter, 0, 4));
    }
    return count;
}

std::optional<std::uint8_t> SelfTestCode(SelfTestType type, bool foreground)
{
    switch (type) {
    case SelfTestType::Short:
        return foreground ? Code::ForegroundShort : Code::BackgroundShort;
    case SelfTestType::Extended:
        return foreground ? Code::ForegroundExtended : Code::BackgroundExtended;
    case SelfTestType::Abort:
        if (foreground)
            return std::nullopt;
        return Code::AbortBackground;
    default:
        return std::nullopt;
    }
}

Cdb MakeSendDiagnostic(std::uint8_t selfTestCode)
{
    Cdb cdb;
    cdb.length = 6;
    cdb.bytes[0] = Op::SendDiagnostic;
    cdb.bytes[1] = static_cast<std::uint8_t>(selfTestCode << 5);
    return cdb;
}

std::uint32_t SelfTestTimeout(SelfTestType type, bool foreground, std::uint32_t extendedMinutes)
{
    if (!foreground)
        return BackgroundTimeout;
    if (type == SelfTestType::Short)
        return ForegroundShortTimeout;
    if (type == SelfTestType::Extended) {
        if (extendedMinutes == 0)
            return ForegroundExtendedFallback;
        const std::uint64_t milliseconds = std::uint64_t(extendedMinutes) * 60 * Second;
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(milliseconds, UINT32_MAX));
    }
    return BackgroundTimeout;
}

std::uint64_t UncorrectedErrorSum(const Common::DataStructs::Smart& smart)
{
    std::uint64_t sum = 0;
    for (const char* name : { AttributeName::TotalUncorrectedWriteErrors, AttributeName::TotalUncorrectedReadErrors,
                              AttributeName::TotalUncorrectedVerifyErrors })
        sum += Common::Utils::String::ToULongLong(smart.GetAttributeValue(name), 0, 10);
    return sum;
}

QString SmartErrorsText(const Common::DataStructs::Smart& pre, const Common::DataStructs::Smart& post)
{
    QString text;
    const std::int32_t remapped = std::max(pre.GetReallocatedSectorCount(-1), post.GetReallocatedSectorCount(-1));
    if (remapped > RemappedLimit)
        text = QCoreApplication::translate("ScsiDevice", "%1 remapped sectors have been detected").arg(remapped);
    const std::uint64_t uncorrectable = std::max(UncorrectedErrorSum(pre), UncorrectedErrorSum(post));
    if (uncorrectable > 0) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QCoreApplication::translate("ScsiDevice", "%1 uncorrectable errors have been detected")
                    .arg(uncorrectable);
    }
    return text;
}

void UpdateSmartErrorsNotification(std::vector<Common::DataStructs::DeviceNotification>& notifications,
                                   const QString& text)
{
    auto isSmartErrors = [](const Common::DataStructs::DeviceNotification& notification) {
        return notification.Id == Common::DataStructs::DeviceNotificationCode::SmartErrors;
    };
    if (text.isEmpty()) {
        std::erase_if(notifications, isSmartErrors);
        return;
    }
    const auto found = std::find_if(notifications.begin(), notifications.end(), isSmartErrors);
    if (found != notifications.end()) {
        found->SecondaryText = text.toStdString();
        return;
    }
    notifications.push_back(Common::DataStructs::DeviceNotification::MakeWarning(
        Common::DataStructs::DeviceNotificationCode::SmartErrors, text));
}

} // namespace Scsi::Log
