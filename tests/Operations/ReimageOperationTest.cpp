// The re-image operation over a restore that the test plays: the restore options it is
// handed, the nine steps its reports become, and the record a cancel or a failure leaves.

#include "Operations/ReimageOperation.h"

#include "Operations/ImagingTexts.h"
#include "common/Options/OptionNames.h"
#include "datastructs/Enumerations.h"
#include "datastructs/ProgressStates.h"
#include "reimaging/Result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

namespace Name = Common::OptionNames;
using Common::DataStructs::Operation;
using Common::DataStructs::WipeProgress;
using tov::imaging::ProgressCallback;
using tov::imaging::ProgressInfo;
using tov::imaging::RestoreOptions;

std::shared_ptr<Operation> Record(const std::string& imageName = "Win11", const std::string& reportUuid = "report-1")
{
    auto record = std::make_shared<Operation>();
    record->Type = 6;
    record->ReimagingOperation = std::make_shared<Common::DataStructs::ReimagingOperation>();
    record->ReimagingOperation->ImageName = imageName;
    record->ReimagingOperation->ReportUUID = reportUuid;
    return record;
}

ProgressInfo Report(tov::imaging::RestoreStage stage, double percent, bool busy = false, std::int64_t ms = 0)
{
    ProgressInfo info;
    info.stage = static_cast<std::int32_t>(stage);
    info.percent = percent;
    info.busy = busy;
    info.msRemaining = ms;
    return info;
}

// The options a run hands to its restore.
RestoreOptions Handed(const Options& options, std::shared_ptr<Operation> record = Record())
{
    RestoreOptions handed;
    ReimageOperation operation(nullptr, std::move(record), options,
                               [&handed](const RestoreOptions& given, const ProgressCallback&) {
                                   handed = given;
                                   return 0;
                               });
    operation.Run();
    return handed;
}

using Stage = tov::imaging::RestoreStage;

} // namespace

TEST(ReimageOperationOptions, ImageNameGetsWimOnlyWithoutItInAnyCase)
{
    struct Row {
        const char* given;
        const char* handed;
    };
    const Row rows[] = {
        { "Win11", "Win11.wim" },     { "Win11.wim", "Win11.wim" },     { "Win11.WIM", "Win11.WIM" },
        { "Win11.Wim", "Win11.Wim" }, { "Win11.esd", "Win11.esd.wim" }, { "", ".wim" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        Options options;
        options.SetString(Name::TovImageName, row.given);
        EXPECT_EQ(Handed(options).imageName, row.handed);
    }
}

TEST(ReimageOperationOptions, PathsSharesPortalAndRecordFields)
{
    Options options;
    options.SetString(Name::TovImageName, "Win11");
    options.SetString(Name::TovImagesPath, "D:/images/win");
    options.SetString(Name::TovImagesSharePassword, "orphan password");
    options.SetString(Name::TovDriversPath, "\\\\server/drivers/x64");
    options.SetString(Name::TovDriversShareUser, "driver user");
    options.SetString(Name::TovDriversSharePassword, "driver pw");
    options.SetString(Name::CorvaneUrl, "https://portal.example");
    options.SetString(Name::CorvaneUsername, "operator");
    options.SetString(Name::CorvanePassword, "portal pw");
    options.SetString(Name::TovMscServerIp, "10.0.0.5");
    options.SetString(Name::TovMscBusinessId, "B-77");
    options.SetBool(Name::TovInstallDpk, true);
    options.SetBool(Name::TovUseCitizenshipLicense, true);

    const RestoreOptions handed = Handed(options, Record("Win11", "uuid-9"));
    EXPECT_TRUE(handed.targetDisk.empty());
    EXPECT_EQ(handed.imagesPath, "D:\\images\\win");
    // A password without its user is dropped with it.
    EXPECT_TRUE(handed.imagesShareUser.empty());
    EXPECT_TRUE(handed.imagesSharePassword.empty());
    EXPECT_EQ(handed.driversPath, "\\\\server\\drivers\\x64");
    EXPECT_EQ(handed.driversShareUser, "driver user");
    EXPECT_EQ(handed.driversSharePassword, "driver pw");
    EXPECT_EQ(handed.driverCapturePath, handed.driversPath);
    EXPECT_EQ(handed.driverCaptureShareUser, "driver user");
    EXPECT_EQ(handed.driverCaptureSharePassword, "driver pw");
    EXPECT_EQ(handed.portalUrl, "https://portal.example");
    EXPECT_EQ(handed.portalUsername, "operator");
    EXPECT_EQ(handed.portalPassword, "portal pw");
    EXPECT_EQ(handed.mscServerIp, "10.0.0.5");
    EXPECT_EQ(handed.mscBusinessId, "B-77");
    EXPECT_EQ(handed.reportImageName, "Win11");
    EXPECT_EQ(handed.reportUuid, "uuid-9");
    EXPECT_TRUE(handed.installDigitalProductKey);
    EXPECT_TRUE(handed.useCitizenshipLicense);

    // Absent booleans: no key, no licence, but the portal's certificate is still checked.
    Options bare;
    bare.SetString(Name::TovImagesShareUser, "image user");
    const RestoreOptions plain = Handed(bare);
    EXPECT_EQ(plain.imagesShareUser, "image user");
    EXPECT_TRUE(plain.imagesSharePassword.empty());
    EXPECT_FALSE(plain.installDigitalProductKey);
    EXPECT_FALSE(plain.useCitizenshipLicense);
    EXPECT_TRUE(plain.validatePortalCertificate);
    for (bool validate : { false, true }) {
        Options set;
        set.SetBool(Name::CorvaneValidateRemoteCertificate, validate);
        EXPECT_EQ(Handed(set).validatePortalCertificate, validate);
    }
}

TEST(ReimageOperationProgress, StepsOnlyGrowAndTheImageIsFortyPoints)
{
    auto record = Record();
    std::vector<WipeProgress> seen;
    ReimageOperation* self = nullptr;
    ReimageOperation operation(nullptr, record, Options(),
                               [&](const RestoreOptions&, const ProgressCallback& progress) {
                                   seen.push_back(self->GetProgress());
                                   EXPECT_TRUE(progress(Report(Stage::Applying, 50, false, 61999)));
                                   seen.push_back(self->GetProgress());
                                   EXPECT_TRUE(progress(Report(Stage::Partitioning, 10)));
                                   seen.push_back(self->GetProgress());
                                   EXPECT_TRUE(progress(Report(Stage::InstallingDrivers, 0, true)));
                                   seen.push_back(self->GetProgress());
                                   EXPECT_TRUE(progress(Report(Stage::InstallingRecovery, 100)));
                                   seen.push_back(self->GetProgress());
                                   return 0;
                               });
    self = &operation;
    const WipeProgress before = operation.GetProgress();
    EXPECT_EQ(before.State, 1);
    EXPECT_EQ(before.TotalSteps, 0);
    operation.Run();

    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].Type, 6);
    EXPECT_EQ(seen[0].TotalSteps, 9);
    EXPECT_EQ(seen[0].CurrentStep, 1);
    EXPECT_EQ(seen[0].State, static_cast<std::int32_t>(ProgressStates::Initializing));
    EXPECT_TRUE(seen[0].IndeterminateStep);

    EXPECT_EQ(seen[1].CurrentStep, 4);
    EXPECT_EQ(seen[1].State, static_cast<std::int32_t>(ProgressStates::Processing));
    EXPECT_DOUBLE_EQ(seen[1].OverallPercent, 40.0);
    EXPECT_EQ(seen[1].SecondsRemaining, 61);
    EXPECT_FALSE(seen[1].IndeterminateStep);
    // An earlier stage moves nothing back; its percentage counts for the current step.
    EXPECT_EQ(seen[2].CurrentStep, 4);
    EXPECT_EQ(seen[2].State, static_cast<std::int32_t>(ProgressStates::Processing));
    EXPECT_DOUBLE_EQ(seen[2].OverallPercent, 0.5 * (10 + 20 + 10 + 8));
    // Drivers (step 7) while busy: the steps before count whole, the current one nothing.
    EXPECT_EQ(seen[3].CurrentStep, 7);
    EXPECT_EQ(seen[3].State, static_cast<std::int32_t>(ProgressStates::InstallingDrivers));
    EXPECT_DOUBLE_EQ(seen[3].OverallPercent, 0.5 * (10 + 20 + 10 + 80 + 20 + 20));
    // The recovery stage reported after the drivers is an earlier step.
    EXPECT_EQ(seen[4].CurrentStep, 7);
    EXPECT_EQ(seen[4].State, static_cast<std::int32_t>(ProgressStates::InstallingDrivers));

    const WipeProgress after = operation.GetProgress();
    EXPECT_EQ(after.State, static_cast<std::int32_t>(ProgressStates::Done));
    EXPECT_EQ(after.CurrentStep, 9);
    EXPECT_DOUBLE_EQ(after.OverallPercent, 100.0);
    EXPECT_EQ(record->Result, 2);
    EXPECT_TRUE(record->FailureReason.empty());
    EXPECT_FALSE(record->StartTime.empty());
    EXPECT_FALSE(record->EndTime.empty());
}

TEST(ReimageOperationEnds, CancelFailureAndALateCancel)
{
    struct Row {
        const char* name;
        CancelSource source; // Unspecified: no cancel
        bool cancelAfterLastReport;
        std::int32_t code;
        std::int32_t result;
        std::string reason;
    };
    const Row rows[] = {
        { "removed during the apply", CancelSource::DeviceRemoved, false, 1003, 3,
          "Canceled due to system removal of device" },
        { "user during the apply", CancelSource::User, false, 1003, 3, "Canceled by user" },
        { "unknown source", static_cast<CancelSource>(9), false, 1003, 3, "Canceled for unknown reason" },
        { "failure", CancelSource::Unspecified, false, 8000, 5, ImagingErrorToString(8000) },
        { "cancel too late to stop it", CancelSource::User, true, 0, 2, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto record = Record();
        ReimageOperation* self = nullptr;
        bool stopped = false;
        ReimageOperation operation(nullptr, record, Options(),
                                   [&](const RestoreOptions&, const ProgressCallback& progress) {
                                       progress(Report(Stage::Applying, 30));
                                       if (row.source != CancelSource::Unspecified) {
                                           self->Cancel(row.source);
                                       }
                                       stopped = !progress(Report(Stage::Applying, 60));
                                       return row.cancelAfterLastReport ? 0 : row.code;
                                   });
        self = &operation;
        operation.Run();
        EXPECT_EQ(stopped, row.source != CancelSource::Unspecified);
        EXPECT_EQ(record->Result, row.result);
        EXPECT_EQ(record->FailureReason, row.reason);
        const WipeProgress end = operation.GetProgress();
        EXPECT_EQ(end.State, static_cast<std::int32_t>(ProgressStates::Done));
        EXPECT_DOUBLE_EQ(end.OverallPercent, 100.0);
        // A cancel leaves the progress where the last report put it.
        EXPECT_EQ(end.CurrentStep, row.result == 2 ? 9 : 4);
    }
}

TEST(ReimageOperationEnds, TheEndIsShownOnlyOnceTheRecordIsWritten)
{
    auto record = Record();
    std::promise<void> reportedDone;
    std::promise<void> release;
    ReimageOperation operation(nullptr, record, Options(),
                               [&](const RestoreOptions&, const ProgressCallback& progress) {
                                   progress(Report(Stage::Finalizing, 100));
                                   progress(Report(Stage::Done, 100));
                                   reportedDone.set_value();
                                   release.get_future().wait();
                                   return 0;
                               });
    std::thread worker([&] {
        operation.Run();
    });
    ASSERT_EQ(reportedDone.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const WipeProgress blocked = operation.GetProgress();
    EXPECT_FALSE(blocked.IsFinished());
    EXPECT_EQ(blocked.State, static_cast<std::int32_t>(ProgressStates::Finalizing));
    EXPECT_EQ(blocked.CurrentStep, 8);

    release.set_value();
    // The first snapshot that reads as an end finds the record complete.
    WipeProgress end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        end = operation.GetProgress();
    } while (!end.IsFinished() && std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(end.IsFinished());
    EXPECT_EQ(record->Result, 2);
    EXPECT_FALSE(record->EndTime.empty());
    EXPECT_EQ(end.CurrentStep, 9);
    worker.join();
}
