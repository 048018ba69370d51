#include "Device/Commands/ScsiUtils.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using Common::DataStructs::ErrorCode;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixed-format sense (SPC-5 4.4.3) with additional length 10.
Bytes Fixed(std::uint8_t responseCode, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq)
{
    Bytes sense(18, 0);
    sense[0] = responseCode;
    sense[2] = key;
    sense[7] = 10;
    sense[12] = asc;
    sense[13] = ascq;
    return sense;
}

// Descriptor-format sense (SPC-5 4.4.2) followed by the given descriptors.
Bytes Descriptor(std::uint8_t responseCode, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq,
                 const Bytes& descriptors = {})
{
    Bytes sense { responseCode, key, asc, ascq, 0, 0, 0, static_cast<std::uint8_t>(descriptors.size()) };
    sense.reserve(sense.size() + descriptors.size());
    sense.insert(sense.end(), descriptors.begin(), descriptors.end());
    return sense;
}

struct SenseCase {
    const char* name;
    Bytes sense;
    ErrorCode expected;
    int key; // -1: no sense format, the values stay as they were
    int asc;
    int ascq;
};

const std::vector<SenseCase>& SenseCases()
{
    static const std::vector<SenseCase> cases = {
        { "all zero", Bytes(64, 0), ErrorCode::Success, -1, 0, 0 },
        { "fixed, no sense", Fixed(0x70, 0x0, 0x00, 0x00), ErrorCode::Success, 0x0, 0x00, 0x00 },
        { "fixed, illegal request, invalid operation code", Fixed(0x70, 0x5, 0x20, 0x00), ErrorCode::NotSupported, 0x5,
          0x20, 0x00 },
        { "fixed, illegal request, invalid field in CDB", Fixed(0x70, 0x5, 0x24, 0x00), ErrorCode::InvalidParameter,
          0x5, 0x24, 0x00 },
        { "fixed deferred, not ready", Fixed(0x71, 0x2, 0x04, 0x01), ErrorCode::DeviceNotReady, 0x2, 0x04, 0x01 },
        { "fixed with the valid bit (F0h), medium error", Fixed(0xF0, 0x3, 0x11, 0x00), ErrorCode::DeviceError, 0x3,
          0x11, 0x00 },
        { "fixed, unit attention", Fixed(0x70, 0x6, 0x29, 0x00), ErrorCode::Unknown, 0x6, 0x29, 0x00 },
        { "fixed, key byte carries flag bits", Fixed(0x70, 0xE7, 0x27, 0x00), ErrorCode::AccessDenied, 0x7, 0x27,
          0x00 },
        { "descriptor, ATA pass-through information available", Descriptor(0x72, 0x1, 0x00, 0x1D), ErrorCode::Success,
          0x1, 0x00, 0x1D },
        { "descriptor, recovered error with another qualifier", Descriptor(0x72, 0x1, 0x00, 0x1E),
          ErrorCode::DeviceError, 0x1, 0x00, 0x1E },
        { "descriptor, hardware error", Descriptor(0x72, 0x4, 0x44, 0x00), ErrorCode::DeviceError, 0x4, 0x44, 0x00 },
        { "descriptor, data protect", Descriptor(0x72, 0x7, 0x27, 0x00), ErrorCode::AccessDenied, 0x7, 0x27, 0x00 },
        { "descriptor deferred, aborted command", Descriptor(0x73, 0xB, 0x47, 0x00), ErrorCode::CommandAborted, 0xB,
          0x47, 0x00 },
        { "descriptor with the valid bit (F2h), illegal request", Descriptor(0xF2, 0x5, 0x20, 0x00),
          ErrorCode::NotSupported, 0x5, 0x20, 0x00 },
        { "vendor-specific response code 7Fh", Bytes { 0x7F, 0x00, 0x05, 0x00 }, ErrorCode::Success, -1, 0, 0 },
    };
    return cases;
}

} // namespace

TEST(ScsiUtilsTest, SenseDataDecidesTheOutcome)
{
    for (const SenseCase& c : SenseCases()) {
        EXPECT_EQ(Scsi::GetSenseError(c.sense.data(), c.sense.size()), c.expected) << c.name;
        std::uint8_t key = 0xAA, asc = 0xBB, ascq = 0xCC;
        Scsi::GetSenseCodes(c.sense.data(), c.sense.size(), key, asc, ascq);
        if (c.key < 0) {
            EXPECT_EQ(key, 0xAA) << c.name;
            EXPECT_EQ(asc, 0xBB) << c.name;
            EXPECT_EQ(ascq, 0xCC) << c.name;
        } else {
            EXPECT_EQ(key, c.key) << c.name;
            EXPECT_EQ(asc, c.asc) << c.name;
            EXPECT_EQ(ascq, c.ascq) << c.name;
        }
    }
}

// An independent decoder reads the same bytes: the format and the sense key agree.
TEST(ScsiUtilsTest, DecodingAgreesWithSgDecodeSense)
{
    const std::map<QString, int> keys {
        { "No Sense", 0x0 },       { "Recovered Error", 0x1 }, { "Not Ready", 0x2 },
        { "Medium Error", 0x3 },   { "Hardware Error", 0x4 },  { "Illegal Request", 0x5 },
        { "Unit Attention", 0x6 }, { "Data Protect", 0x7 },    { "Aborted Command", 0xB },
    };
    const QRegularExpression line(
        QStringLiteral("(Fixed|Descriptor) format, (current|<<<deferred>>>); Sense key: ([A-Za-z ]+)"));
    int compared = 0;
    for (const SenseCase& c : SenseCases()) {
        if (c.key < 0)
            continue;
        QStringList arguments;
        for (std::uint8_t byte : c.sense)
            arguments << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
        QProcess process;
        process.start(QStringLiteral("sg_decode_sense"), arguments);
        ASSERT_TRUE(process.waitForFinished(10000)) << "sg_decode_sense did not run";
        const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QRegularExpressionMatch match = line.match(output);
        ASSERT_TRUE(match.hasMatch()) << c.name << ": " << output.toStdString();
        const std::uint8_t code = c.sense[0] & 0x7F;
        EXPECT_EQ(match.captured(1) == QLatin1String("Descriptor"), code == 0x72 || code == 0x73) << c.name;
        EXPECT_EQ(match.captured(2) != QLatin1String("current"), code == 0x71 || code == 0x73) << c.name;
        const auto key = keys.find(match.captured(3).trimmed());
        ASSERT_NE(key, keys.end()) << c.name << ": " << output.toStdString();
        EXPECT_EQ(key->second, c.key) << c.name;
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

TEST(ScsiUtilsTest, ShortBuffersReadAsZeroPastTheirEnd)
{
    // Fixed format cut before the ASC: key 5 with ASC 0 is an invalid parameter, not "not supported".
    const Bytes sense = Fixed(0x70, 0x5, 0x20, 0x00);
    EXPECT_EQ(Scsi::GetSenseError(sense.data(), 12), ErrorCode::InvalidParameter);
    EXPECT_EQ(Scsi::GetSenseError(sense.data(), 2), ErrorCode::Success);
    EXPECT_EQ(Scsi::GetSenseError(sense.data(), 0), ErrorCode::Success);
    EXPECT_EQ(Scsi::GetSenseError(nullptr, 64), ErrorCode::Success);
    EXPECT_EQ(Scsi::FindSenseDescriptor(nullptr, 64, 9), nullptr);
}

TEST(ScsiUtilsTest, DescriptorSearch)
{
    const Bytes senseKeySpecific { 0x02, 0x06, 0x00, 0x00, 0x80, 0x40, 0x00, 0x00 };
    const Bytes ataStatus { 0x09, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x50 };
    Bytes both = senseKeySpecific;
    both.insert(both.end(), ataStatus.begin(), ataStatus.end());
    const Bytes twoDescriptors = Descriptor(0x72, 0x1, 0x00, 0x1D, both);

    struct Case {
        const char* name;
        Bytes sense;
        std::size_t length; // 0: the whole vector
        std::uint8_t type;
        int offset; // -1: none
    };
    Bytes lengthClaimsMore = twoDescriptors;
    lengthClaimsMore[7] = 200;
    Bytes descriptorOverruns = Descriptor(0x72, 0x1, 0x00, 0x1D, Bytes { 0x09, 0x30, 0x00 });
    Bytes zeroLengthLoop = Descriptor(0x72, 0x1, 0x00, 0x1D, Bytes(16, 0));
    const Case cases[] = {
        { "second descriptor", twoDescriptors, 0, 0x09, 16 },
        { "first descriptor", twoDescriptors, 0, 0x02, 8 },
        { "absent type", twoDescriptors, 0, 0x0A, -1 },
        { "valid bit set on the response code",
          [&] {
              Bytes b = twoDescriptors;
              b[0] = 0xF2;
              return b;
          }(),
          0, 0x09, 16 },
        { "fixed format has no descriptors", Fixed(0x70, 0x1, 0x00, 0x1D), 0, 0x00, -1 },
        { "additional length beyond the buffer", lengthClaimsMore, 0, 0x09, 16 },
        { "buffer cut inside the second descriptor", twoDescriptors, 20, 0x09, -1 },
        { "buffer cut before the descriptors", twoDescriptors, 7, 0x02, -1 },
        { "descriptor longer than the sense data", descriptorOverruns, 0, 0x09, -1 },
        { "zero-filled descriptors step by two", zeroLengthLoop, 0, 0x09, -1 },
        { "zero-filled descriptors match type 0", zeroLengthLoop, 0, 0x00, 8 },
    };
    for (const Case& c : cases) {
        const std::size_t length = c.length ? c.length : c.sense.size();
        const std::uint8_t* found = Scsi::FindSenseDescriptor(c.sense.data(), length, c.type);
        if (c.offset < 0)
            EXPECT_EQ(found, nullptr) << c.name;
        else
            EXPECT_EQ(found, c.sense.data() + c.offset) << c.name;
    }
}

TEST(ScsiUtilsTest, StatusCountsWhenTheSenseReportsNoError)
{
    const Bytes none;
    const Bytes ataReturn = Descriptor(0x72, 0x1, 0x00, 0x1D);
    const Bytes notReady = Fixed(0x70, 0x2, 0x04, 0x00);
    struct Case {
        const char* name;
        std::uint8_t status;
        const Bytes& sense;
        ErrorCode expected;
    };
    const Case cases[] = {
        { "good", Scsi::StatusGood, none, ErrorCode::Success },
        { "condition met", Scsi::StatusConditionMet, none, ErrorCode::Success },
        { "busy", Scsi::StatusBusy, none, ErrorCode::DeviceNotReady },
        { "reservation conflict", Scsi::StatusReservationConflict, none, ErrorCode::AccessDenied },
        { "task set full", Scsi::StatusTaskSetFull, none, ErrorCode::DeviceNotReady },
        { "task aborted", Scsi::StatusTaskAborted, none, ErrorCode::CommandAborted },
        { "check condition without sense", Scsi::StatusCheckCondition, none, ErrorCode::DeviceError },
        { "check condition with the SAT register answer", Scsi::StatusCheckCondition, ataReturn, ErrorCode::Success },
        { "sense decides before status", Scsi::StatusBusy, notReady, ErrorCode::DeviceNotReady },
        { "good status, error in the sense", Scsi::StatusGood, notReady, ErrorCode::DeviceNotReady },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scsi::GetCommandError(c.status, c.sense.data(), c.sense.size()), c.expected) << c.name;
}
