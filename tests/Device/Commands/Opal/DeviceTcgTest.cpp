#include "Device/Commands/Opal/DeviceTcg.h"

#include "Device/BasicDevice.h"

#include "ScriptedCarrier.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

#include <memory>

namespace {

using namespace OpalTest;
using Common::DataStructs::StorageDevice;

const std::string Msid = "MSIDSECRET000001";
const std::string Psid = "PSIDSECRETPSIDSECRETPSIDSECRET01";

std::shared_ptr<ScriptedCarrier> Carrier(std::vector<Bytes> answers)
{
    return std::make_shared<ScriptedCarrier>(std::move(answers));
}

Bytes Opal2(std::uint8_t locking = 0x09, std::vector<Bytes> extra = {})
{
    std::vector<Bytes> descriptors { TperDescriptor(), LockingDescriptor(locking), SscDescriptor(0x0203, 0x1000) };
    descriptors.insert(descriptors.end(), extra.begin(), extra.end());
    return Discovery(descriptors);
}

int TypeOf(const StorageDevice& record, int code)
{
    for (const auto& n : record.Notifications) {
        if (n.Id == code) {
            return n.Type;
        }
    }
    return -1;
}

TEST(DeviceTcgTest, DetectionFillsTheRecord)
{
    const struct {
        const char* name;
        Bytes discovery;
        bool locked;
        std::vector<int> notes;
    } cases[] = {
        { "Opal 2 factory state", Opal2(), false, { 20 } },
        { "locking enabled", Opal2(0x0B), true, { 20, 18 } },
        { "shadow MBR active", Opal2(0x39), false, { 20, 16 } },
        { "SID blocked with a SID value", Opal2(0x09, { BlockSidDescriptor(0x03) }), true, { 20, 15, 19, 18 } },
        { "Enterprise bands", Discovery({ LockingDescriptor(0x0B), SscDescriptor(0x0100, 0x07FE) }), false, { 20 } },
        { "Enterprise band locked",
          Discovery({ LockingDescriptor(0x0F), SscDescriptor(0x0100, 0x07FE) }),
          true,
          { 20, 18 } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        StorageDevice record;
        Opal::DetermineTcgSupport(Carrier({ test.discovery }), record);
        EXPECT_TRUE(record.SupportsTcgFeatures);
        EXPECT_TRUE(record.SupportsTcgCryptoErase);
        EXPECT_TRUE(record.SelfEncryptingDrive);
        EXPECT_EQ(record.TcgLocked, test.locked);
        ASSERT_EQ(record.Notifications.size(), test.notes.size());
        for (std::size_t i = 0; i < test.notes.size(); ++i) {
            EXPECT_EQ(record.Notifications[i].Id, test.notes[i]);
        }
    }
}

TEST(DeviceTcgTest, DetectionDetails)
{
    StorageDevice record;
    Opal::DetermineTcgSupport(Carrier({ Opal2(0x39, { BlockSidDescriptor(0x02) }) }), record);
    EXPECT_EQ(record.TcgVersion, 2);
    EXPECT_EQ(record.Notifications.at(0).PrimaryText, "TCG Opal V2.0");
    EXPECT_EQ(TypeOf(record, 20), 1);
    EXPECT_EQ(TypeOf(record, 16), 4);
    EXPECT_EQ(TypeOf(record, 15), 3);
    EXPECT_TRUE(record.TcgShadowMbrEnabled);
    EXPECT_TRUE(record.TcgMbrShadowingActive);
    EXPECT_TRUE(record.TcgSidAuthenticationBlockSupported);
    EXPECT_TRUE(record.TcgSidAuthenticationBlockActive);
    EXPECT_FALSE(record.TcgHasUserPassword);

    // A second detection adds no notification twice.
    Opal::DetermineTcgSupport(Carrier({ Opal2(0x39, { BlockSidDescriptor(0x02) }) }), record);
    EXPECT_EQ(record.Notifications.size(), 4u);
}

TEST(DeviceTcgTest, DriveWithoutTcgIsLeftAlone)
{
    StorageDevice record;
    const auto carrier = Carrier({});
    carrier->script.push_back({ ErrorCode::NotSupported, {} });
    Opal::DetermineTcgSupport(carrier, record);
    EXPECT_FALSE(record.SupportsTcgFeatures);
    EXPECT_TRUE(record.Notifications.empty());
    EXPECT_EQ(Opal::SetPsid(Carrier({ Discovery({}) }), record, Psid), ErrorCode::NotSupported);
    EXPECT_EQ(Opal::TcgRevertTper(Carrier({ Discovery({}) }), record, FirmwareEraseType::TcgCrypto),
              ErrorCode::NotSupported);
    EXPECT_EQ(Opal::TcgRevertTperWithPsid(Carrier({ Discovery({}) }), record), ErrorCode::NotSupported);
}

TEST(DeviceTcgTest, BaseDeviceCarriesNoSecurityProtocol)
{
    StorageDevice record;
    record.DeviceName = "Disk 0";
    auto device = std::make_shared<BasicDevice>(record);
    Opal::DetermineTcgSupport(std::make_shared<Opal::DeviceCarrier<IDevice>>(device), device->GetStorageDevice());
    EXPECT_FALSE(device->GetStorageDevice().SupportsTcgFeatures);
}

TEST(DeviceTcgTest, PsidIsKeptOnlyWhenValid)
{
    StorageDevice record;
    EXPECT_EQ(Opal::SetPsid(Carrier({ Opal2(), StatusOnly(0x01) }), record, "WRONG"), ErrorCode::AccessDenied);
    EXPECT_TRUE(record.PSID.empty());
    EXPECT_EQ(TypeOf(record, 10), 4);

    EXPECT_EQ(Opal::SetPsid(Carrier({ Opal2(), SyncSession() }), record, Psid), ErrorCode::Success);
    EXPECT_EQ(record.PSID, Psid);
    EXPECT_EQ(TypeOf(record, 10), 2);
    EXPECT_EQ(record.Notifications.size(), 1u);

    EXPECT_EQ(Opal::SetPsid(Carrier({ Opal2(), StatusOnly(0x01) }), record, "WRONG"), ErrorCode::AccessDenied);
    EXPECT_EQ(record.PSID, Psid);
    EXPECT_EQ(record.Notifications.size(), 1u);
}

TEST(DeviceTcgTest, TcgEraseIsRefusedWhileLocked)
{
    StorageDevice record;
    record.TcgLocked = true;
    const auto carrier = Carrier({ Opal2() });
    EXPECT_EQ(Opal::TcgRevertTper(carrier, record, FirmwareEraseType::TcgCrypto), ErrorCode::AccessDenied);
    EXPECT_TRUE(carrier->sent.empty());
}

TEST(DeviceTcgTest, TcgEraseRunsSetupThenRevert)
{
    const struct {
        const char* name;
        std::vector<Bytes> answers;
        ErrorCode result;
    } cases[] = {
        { "reverted",
          { Opal2(), SyncSession(), GetAnswer(3, BytesAtom(Msid)), SyncSession(), GetAnswer(6, { 0x08 }), StatusOnly(0),
            SyncSession(), StatusOnly(0) },
          ErrorCode::Success },
        { "setup fails", { Opal2(), StatusOnly(0x3F) }, ErrorCode::Unknown },
        { "revert fails",
          { Opal2(), SyncSession(), GetAnswer(3, BytesAtom(Msid)), SyncSession(), GetAnswer(6, { 0x08 }), StatusOnly(0),
            StatusOnly(0x01) },
          ErrorCode::AccessDenied },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto carrier = Carrier(test.answers);
        StorageDevice record;
        EXPECT_EQ(Opal::TcgRevertTper(carrier, record, FirmwareEraseType::TcgCrypto), test.result);
        EXPECT_TRUE(carrier->script.empty());
    }
}

TEST(DeviceTcgTest, PsidRevertClearsTheLockState)
{
    StorageDevice record;
    Opal::DetermineTcgSupport(Carrier({ Opal2(0x3F, { BlockSidDescriptor(0x03) }) }), record);
    ASSERT_TRUE(record.TcgLocked);
    record.PSID = Psid;
    const auto carrier = Carrier({ Opal2(0x3F), SyncSession(), StatusOnly(0) });
    ASSERT_EQ(Opal::TcgRevertTperWithPsid(carrier, record), ErrorCode::Success);
    EXPECT_TRUE(carrier->Calls().at(0).Contains(BytesAtom(Psid)));
    EXPECT_FALSE(record.TcgLocked);
    EXPECT_FALSE(record.TcgHasUserPassword);
    EXPECT_FALSE(record.TcgMbrShadowingActive);
    EXPECT_FALSE(record.TcgSidAuthenticationBlockActive);
    for (const int code : { 15, 16, 18, 19 }) {
        EXPECT_FALSE(record.HasNotification(code)) << code;
    }
    EXPECT_TRUE(record.HasNotification(20));

    StorageDevice refused;
    refused.TcgLocked = true;
    EXPECT_EQ(Opal::TcgRevertTperWithPsid(Carrier({ Opal2(), StatusOnly(0x01) }), refused), ErrorCode::AccessDenied);
    EXPECT_TRUE(refused.TcgLocked);
}

TEST(DeviceTcgTest, EraseTimeEstimate)
{
    const auto drive = [](std::uint16_t cryptoTime, std::uint8_t formats) {
        return Carrier({ Discovery(
            { SscDescriptor(0x0203, 1, 0x22), DataRemovalDescriptor(0x05, formats, { 0, 0, cryptoTime, 0, 0, 0 }) }) });
    };
    const struct {
        const char* name;
        std::shared_ptr<ScriptedCarrier> carrier;
        FirmwareEraseType type;
        bool known;
        std::uint64_t seconds;
    } cases[] = {
        { "raised to 30 s", drive(2, 0), FirmwareEraseType::TcgCrypto, true, 30 },
        { "30 in minutes", drive(30, 0x04), FirmwareEraseType::TcgCrypto, true, 3600 },
        { "method not offered", drive(30, 0), FirmwareEraseType::TcgBlock, false, 0 },
        { "no time field", Carrier({ Opal2() }), FirmwareEraseType::TcgCrypto, false, 0 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::uint64_t seconds = 0;
        EXPECT_EQ(Opal::EstimateTcgEraseTime(test.carrier, test.type, seconds), test.known);
        EXPECT_EQ(seconds, test.seconds);
    }
}

QStringList* capturedLines = nullptr;

void Capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedLines->append(message);
}

TEST(DeviceTcgTest, CredentialsNeverReachTheLog)
{
    QStringList lines;
    capturedLines = &lines;
    QLoggingCategory::setFilterRules(QStringLiteral("device.opal.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(Capture);

    StorageDevice record;
    Opal::SetPsid(Carrier({ Opal2(), StatusOnly(0x01) }), record, Psid);
    Opal::SetPsid(Carrier({ Opal2(), SyncSession() }), record, Psid);
    Opal::TcgRevertTper(
        Carrier({ Opal2(), SyncSession(), GetAnswer(3, BytesAtom(Msid)), SyncSession(), StatusOnly(0x3F) }), record,
        FirmwareEraseType::TcgCrypto);
    Opal::TcgRevertTper(Carrier({ Opal2(), SyncSession(), GetAnswer(3, BytesAtom(Msid)), SyncSession(),
                                  GetAnswer(6, { 8 }), StatusOnly(0), StatusOnly(0x3F) }),
                        record, FirmwareEraseType::TcgCrypto);
    Opal::TcgRevertTperWithPsid(Carrier({ Opal2(), SyncSession(), StatusOnly(0x3F) }), record);

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    capturedLines = nullptr;

    EXPECT_GT(lines.size(), 10);
    const QString psidHex = QString::fromLatin1(QByteArray::fromStdString(Psid).toHex());
    const QString msidHex = QString::fromLatin1(QByteArray::fromStdString(Msid).toHex());
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QString::fromStdString(Psid))) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromStdString(Msid))) << line.toStdString();
        EXPECT_FALSE(line.contains(psidHex, Qt::CaseInsensitive)) << line.toStdString();
        EXPECT_FALSE(line.contains(msidHex, Qt::CaseInsensitive)) << line.toStdString();
    }
}

} // namespace
