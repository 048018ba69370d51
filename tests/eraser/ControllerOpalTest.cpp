#include "eraser/Controller.h"

#include "Workflow/MainWorkflow.h"

#include "ControllerTestSupport.h"
#include "support/EraseTestDrives.h"
#include "support/LogCapture.h"
#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include "emulator/tcg/TcgHost.h"

#include "winapi/base/HandleApi.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/NtDdScsi.h"
#include "winapi/storage/WinIoCtl.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

using emu::test::TcgHost;
using EraseTestDrives::Kind;

constexpr int kNumber = 0;

// The drive's security protocols through ATA TRUSTED RECEIVE / SEND pass-through.
TcgHost::Transport AtaTrusted(HANDLE drive)
{
    return [drive](std::uint8_t protocol, std::uint16_t comId, std::vector<std::uint8_t>& buffer, bool send) {
        buffer.resize((buffer.size() + 511) / 512 * 512);
        ATA_PASS_THROUGH_DIRECT apt {};
        apt.Length = sizeof(apt);
        apt.AtaFlags = ATA_FLAGS_DRDY_REQUIRED | (send ? ATA_FLAGS_DATA_OUT : ATA_FLAGS_DATA_IN);
        apt.DataTransferLength = static_cast<ULONG>(buffer.size());
        apt.DataBuffer = buffer.data();
        apt.TimeOutValue = 30;
        apt.CurrentTaskFile[0] = protocol;
        apt.CurrentTaskFile[1] = static_cast<UCHAR>(buffer.size() / 512);
        apt.CurrentTaskFile[3] = static_cast<UCHAR>(comId & 0xFF);
        apt.CurrentTaskFile[4] = static_cast<UCHAR>(comId >> 8);
        apt.CurrentTaskFile[5] = 0x40;
        apt.CurrentTaskFile[6] = send ? 0x5E : 0x5C;
        DWORD returned = 0;
        return DeviceIoControl(drive, IOCTL_ATA_PASS_THROUGH_DIRECT, &apt, sizeof(apt), &apt, sizeof(apt), &returned,
                               nullptr)
            && (apt.CurrentTaskFile[6] & 0x01) == 0;
    };
}

// The ComID of the SSC feature in a Level 0 discovery answer.
std::uint16_t BaseComId(const std::vector<std::uint8_t>& d)
{
    const std::size_t end = 4 + (std::size_t(d[0]) << 24 | std::size_t(d[1]) << 16 | std::size_t(d[2]) << 8 | d[3]);
    for (std::size_t at = 48; at + 6 <= end && at + 6 <= d.size(); at += 4 + d[at + 3]) {
        const std::uint16_t code = static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
        if (code == 0x0200 || code == 0x0203)
            return static_cast<std::uint16_t>(d[at + 4] << 8 | d[at + 5]);
    }
    return 0;
}

// Someone else owns the drive: a SID of their own, the Locking SP activated and the
// whole medium locked for reading and writing.
::testing::AssertionResult LockWithForeignOwner(int number)
{
    const HANDLE drive
        = CreateFileA(MediumReadBack::DrivePath(number).toLocal8Bit().constData(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (drive == INVALID_HANDLE_VALUE)
        return ::testing::AssertionFailure() << "cannot open the drive";
    TcgHost discovery(AtaTrusted(drive), 0);
    TcgHost tcg(AtaTrusted(drive), BaseComId(discovery.Discovery()));
    const std::string owner = "foreign-owner-pin";
    int status = tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, EraseTestDrives::kOpalMsid);
    if (status == 0)
        status = tcg.SetColumns(TcgHost::kCPinSid, { { TcgHost::U(3), TcgHost::B(owner) } });
    if (status == 0)
        status = tcg.Call(TcgHost::kLockingSp, TcgHost::kActivate, {});
    tcg.EndSession();
    if (status == 0)
        status = tcg.StartSession(TcgHost::kLockingSp, TcgHost::kAdmin1, owner);
    if (status == 0) {
        status = tcg.SetColumns(TcgHost::kGlobalRange,
                                { { TcgHost::U(5), TcgHost::U(1) },
                                  { TcgHost::U(6), TcgHost::U(1) },
                                  { TcgHost::U(7), TcgHost::U(1) },
                                  { TcgHost::U(8), TcgHost::U(1) } });
        tcg.EndSession();
    }
    CloseHandle(drive);
    if (status != 0)
        return ::testing::AssertionFailure() << "TCG status " << status;
    return ::testing::AssertionSuccess();
}

std::string UuidOfPath(Controller& controller, const QString& path)
{
    for (const auto& [uuid, device] : controller.GetDevices())
        if (QString::fromStdString(device->GetPath()) == path)
            return uuid;
    return {};
}

// A machine with the Opal drive locked by another owner and a Controller over it, the
// PSID prompt answered from a script.
struct LockedOpalRig {
    explicit LockedOpalRig(std::vector<std::string> answers)
        : rig({ "--raid-skip", "--erasure-standard=hmg_lower" })
        , script(std::move(answers))
    {
    }

    ::testing::AssertionResult Start()
    {
        if (!EraseTestDrives::WriteOriginalImage(machine, kNumber))
            return ::testing::AssertionFailure() << "no image";
        StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(Kind::OpalSed, kNumber) },
                           EraseTestDrives::kSpeedFactor);
        if (auto locked = LockWithForeignOwner(kNumber); !locked)
            return locked;
        Controller& controller = rig.Make();
        QObject::connect(
            &controller, &Controller::PromptForPSID, &controller,
            [this](std::string serial, std::string& response) {
                std::lock_guard<std::mutex> guard(lock);
                asked.push_back(serial);
                response = asked.size() <= script.size() ? script[asked.size() - 1] : std::string();
            },
            Qt::DirectConnection);
        QObject::connect(&controller, &Controller::DeviceOperationFinished, [this](Common::DataStructs::Operation o) {
            std::lock_guard<std::mutex> guard(lock);
            finished.push_back(o);
        });
        controller.Initialize();
        if (!WaitUntil([&] {
                return controller.IsReady() && !UuidOfPath(controller, MediumReadBack::DrivePath(kNumber)).empty();
            }))
            return ::testing::AssertionFailure() << "the drive was not found";
        uuid = UuidOfPath(controller, MediumReadBack::DrivePath(kNumber));
        return ::testing::AssertionSuccess();
    }

    void Erase()
    {
        Common::DataStructs::StorageDevice named;
        named.UUID = uuid;
        rig.controller->OnStartErasure({ { named, std::nullopt } });
    }

    bool WaitForTheEnd()
    {
        return WaitUntil(
            [&] {
                std::lock_guard<std::mutex> guard(lock);
                return !finished.empty();
            },
            std::chrono::seconds(240));
    }

    std::vector<std::string> Asked()
    {
        std::lock_guard<std::mutex> guard(lock);
        return asked;
    }

    TestMachine machine;
    ControllerRig rig;
    std::vector<std::string> script;
    std::string uuid;
    std::mutex lock;
    std::vector<std::string> asked;
    std::vector<Common::DataStructs::Operation> finished;
};

} // namespace

TEST(ControllerOpalTest, AWrongPsidIsAskedAgainThenTheLabelsUnlocksAndErases)
{
    LockedOpalRig opal({ "NOT-THE-PSID-OF-THIS-DRIVE-00000", EraseTestDrives::kOpalPsid });
    ASSERT_TRUE(opal.Start());
    EXPECT_FALSE(MediumReadBack::Read(kNumber).Ok()) << "the locked range refuses reads";
    opal.Erase();
    ASSERT_TRUE(opal.WaitForTheEnd());
    EXPECT_EQ(opal.Asked(), (std::vector<std::string> { "E2EOPALSED1", "E2EOPALSED1" }));
    {
        std::lock_guard<std::mutex> guard(opal.lock);
        ASSERT_EQ(opal.finished.size(), 1u);
        EXPECT_EQ(opal.finished[0].Result, 2) << opal.finished[0].FailureReason;
    }
    const MediumReadBack::Medium medium = MediumReadBack::Read(kNumber);
    ASSERT_TRUE(medium.Ok()) << medium.error.toStdString();
    EXPECT_TRUE(MediumReadBack::AllBytes(medium, 0));
    opal.rig.controller->Shutdown();
}

TEST(ControllerOpalTest, AnEmptyAnswerIsLoggedAndTheErasureStillRuns)
{
    LogCapture log;
    LockedOpalRig opal({ "" });
    ASSERT_TRUE(opal.Start());
    opal.Erase();
    ASSERT_TRUE(opal.WaitForTheEnd());
    EXPECT_EQ(opal.Asked().size(), 1u);
    EXPECT_TRUE(log.Contains(QStringLiteral("The PSID entered for device"))) << log.Messages().join('\n').toStdString();
    EXPECT_TRUE(log.Contains(QStringLiteral("E2EOPALSED1 is empty.")));
    opal.rig.controller->Shutdown();
}

TEST(ControllerOpalTest, NoPromptWhileTheMainWorkflowRuns)
{
    LogCapture log;
    LockedOpalRig opal({ EraseTestDrives::kOpalPsid });
    ASSERT_TRUE(opal.Start());
    Controller& controller = *opal.rig.controller;
    Workflows::MainWorkflow& workflow = *controller.GetMainWorkflow();
    workflow.BuildFromText(
        R"({"name":"Waits","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
        R"({"item_id":1,"itemType":"Sleep","sleepDuration":3000,"itemAtOk":9},)"
        R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})",
        "waits");
    ASSERT_TRUE(workflow.IsValid());
    workflow.SetState(Workflows::MainWorkflow::PendingStart);
    controller.RunWorkflow();
    ASSERT_TRUE(WaitUntil([&] {
        return workflow.IsRunning();
    }));
    opal.Erase();
    ASSERT_TRUE(
        log.WaitFor(QStringLiteral("PSID Unlock prompt has been skipped to maintain a fully automatic workflow"), 1,
                    std::chrono::seconds(30)));
    ASSERT_TRUE(opal.WaitForTheEnd());
    EXPECT_TRUE(opal.Asked().empty());
    controller.Shutdown();
}
