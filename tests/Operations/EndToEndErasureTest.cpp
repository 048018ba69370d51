// Erasures of every kind of emulated drive, end to end: discovery by the device manager,
// the drive preparation an erasure starts with, the erase operation on its worker under the
// device operation manager, and a read-back of the whole medium through the raw Windows
// calls that must agree with what the operation record claims.

#include "Device/Actions/CompositeAction.h"
#include "Device/Actions/DeviceAction.h"
#include "Device/Actions/ErasedContent.h"
#include "Device/Actions/FallbackAction.h"
#include "Device/Actions/SectorMap.h"
#include "Device/Actions/VerifyAction.h"
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/DeviceManager.h"
#include "Device/DeviceOperationManager.h"
#include "Device/Standards/ErasureStandard.h"
#include "Operations/EraseOperation.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "datastructs/Enumerations.h"
#include "datastructs/Operation.h"

#include "Operations/OperationTestSupport.h"
#include "support/EraseTestDrives.h"
#include "support/FakeActionClock.h"
#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include "emulator/core/EmulatedDrive.h"
#include "winapi/storage/StorageMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Names = Common::OptionNames;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::Operation;
using Common::DataStructs::OperationResult;
using Common::DataStructs::ToInt;
using Common::DataStructs::WipeProgress;
using EraseTestDrives::Kind;

constexpr int kUnknown = 1;
constexpr int kPurge = 3;
constexpr auto kDeadline = std::chrono::seconds(120);

// What the whole medium holds afterwards.
enum class Content {
    Zeros,       // every byte 0x00
    NotOriginal, // no sector as it was (random data, or old data under a new media key)
};

// Progress states of the firmware erase step: the method the erasure used.
constexpr std::uint32_t kEnhancedSecureErase = 3;
constexpr std::uint32_t kSanitizeBlock = 4;
constexpr std::uint32_t kSanitizeCrypto = 5;
constexpr std::uint32_t kFormatUnit = 35;
constexpr std::uint32_t kTcgCrypto = 37;
constexpr std::uint32_t kFirmwareEraseAction = 5;

// Findings that claim something about the medium.
constexpr int kNvmeNote = 501;
constexpr int kSsdNote = 502;
constexpr int kCryptoErased = 505;
constexpr int kTcgErased = 506;
constexpr int kHpaErased = 325;
constexpr int kHpaRemoved = 326;
constexpr int kDcoErased = 327;
constexpr int kDcoRemoved = 328;
const std::vector<int> kHiddenAreasErased { kHpaErased, kHpaRemoved, kDcoErased, kDcoRemoved };

struct Row {
    Kind kind;
    const char* standard;
    int nist;
    int ieee;
    std::uint32_t method;
    Content content;
    std::vector<int> findings; // exactly these, in order
    // "HPA content erased" may come on top: only the sample drawn after the erase, at
    // random, can reach into the area.
    bool hpaErasedByChance = false;
    // Why the row cannot pass yet, when it cannot.
    const char* skip = nullptr;
};

// Every erasure standard each drive kind allows: the purge standards on all, the firmware
// standard where a firmware method of its table exists, the sanitize crypto erase where the
// drive has it, the TCG crypto erase on the self-encrypting drive. The firmware-only
// standards check the first and last sector alone, which classifies as no level at all.
const Row kRows[] = {
    { Kind::AtaSsd, "ieee_purge", kPurge, kPurge, kSanitizeBlock, Content::Zeros, { kSsdNote } },
    { Kind::AtaSsd, "nist_purge", kPurge, kPurge, kSanitizeBlock, Content::Zeros, { kSsdNote } },
    { Kind::AtaSsd, "firmware", kUnknown, kUnknown, kEnhancedSecureErase, Content::NotOriginal, { kSsdNote } },
    { Kind::AtaSsd,
      "crypto_erase",
      kUnknown,
      kUnknown,
      kSanitizeCrypto,
      Content::NotOriginal,
      { kSsdNote, kCryptoErased } },
    { Kind::AtaHdd, "ieee_purge", kPurge, kPurge, kEnhancedSecureErase, Content::Zeros, kHiddenAreasErased },
    { Kind::AtaHdd, "nist_purge", kPurge, kPurge, kEnhancedSecureErase, Content::Zeros, kHiddenAreasErased },
    { Kind::AtaHdd,
      "firmware",
      kUnknown,
      kUnknown,
      kEnhancedSecureErase,
      Content::Zeros,
      { kHpaRemoved, kDcoErased, kDcoRemoved },
      true },
    { Kind::Sat, "ieee_purge", kPurge, kPurge, kSanitizeBlock, Content::Zeros, { kSsdNote } },
    { Kind::Sat, "nist_purge", kPurge, kPurge, kSanitizeBlock, Content::Zeros, { kSsdNote } },
    { Kind::Sat, "firmware", kUnknown, kUnknown, kEnhancedSecureErase, Content::NotOriginal, { kSsdNote } },
    { Kind::Sat,
      "crypto_erase",
      kUnknown,
      kUnknown,
      kSanitizeCrypto,
      Content::NotOriginal,
      { kSsdNote, kCryptoErased } },
    { Kind::SasHdd, "ieee_purge", kPurge, kPurge, kSanitizeBlock, Content::Zeros, {} },
    { Kind::SasHdd, "nist_purge", kPurge, kPurge, kSanitizeBlock, Content::Zeros, {} },
    { Kind::SasHdd, "firmware", kUnknown, kUnknown, kFormatUnit, Content::Zeros, {} },
    { Kind::NvmeSsd, "ieee_purge", kPurge, kPurge, kSanitizeBlock, Content::Zeros, { kNvmeNote } },
    { Kind::NvmeSsd, "nist_purge", kPurge, kPurge, kSanitizeBlock, Content::Zeros, { kNvmeNote } },
    { Kind::NvmeSsd,
      "crypto_erase",
      kUnknown,
      kUnknown,
      kSanitizeCrypto,
      Content::NotOriginal,
      { kNvmeNote, kCryptoErased } },
    { Kind::OpalSed, "ieee_purge", kPurge, kPurge, kTcgCrypto, Content::NotOriginal, { kSsdNote, kTcgErased } },
    { Kind::OpalSed, "nist_purge", kPurge, kPurge, kTcgCrypto, Content::NotOriginal, { kSsdNote, kTcgErased } },
    { Kind::OpalSed, "firmware", kUnknown, kUnknown, kEnhancedSecureErase, Content::NotOriginal, { kSsdNote } },
    { Kind::OpalSed,
      "tcg_crypto_erase",
      kUnknown,
      kUnknown,
      kTcgCrypto,
      Content::NotOriginal,
      { kSsdNote, kTcgErased } },
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << EraseTestDrives::Name(row.kind).toStdString() << " " << row.standard;
}

std::vector<int> FindingIds(const Operation& record)
{
    std::vector<int> ids;
    for (const auto& finding : record.Exceptions) {
        ids.push_back(finding.Id);
    }
    return ids;
}

// Whether the run's findings hold the one of this id.
bool HasFinding(const Operation& record, int id)
{
    const std::vector<int> ids = FindingIds(record);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// How many sectors of a native medium image still hold the original image's data.
std::uint64_t KeptSectors(const QByteArray& native, const QByteArray& original)
{
    std::uint64_t kept = 0;
    const std::uint32_t size = EraseTestDrives::kSectorSize;
    for (std::uint64_t lba = 0; lba < EraseTestDrives::kNativeSectors; ++lba) {
        const qsizetype at = static_cast<qsizetype>(lba * size);
        kept += std::memcmp(native.constData() + at, original.constData() + at, size) == 0 ? 1 : 0;
    }
    return kept;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    std::string name = EraseTestDrives::Name(info.param.kind).toStdString() + "_" + info.param.standard;
    for (char& c : name) {
        if (c == '-') {
            c = '_';
        }
    }
    return name;
}

// The standard, and with firmware every firmware method allowed (without, none).
Options ErasureOptions(const char* standard, bool firmware = true)
{
    Options options;
    const std::int32_t id = Common::ErasureStandard::IdFromKey(standard);
    options.SetErasureStandard(Names::ErasureStandard, Common::ErasureStandards().at(id));
    if (!firmware) {
        return options;
    }
    // Every firmware method may be used, so each drive shows the best it can reach.
    for (const char* name :
         { Names::UseSecureErase, Names::UseEnhancedSecureErase, Names::UseSanitizeDeviceOverwrite,
           Names::UseSanitizeDeviceBlockErase, Names::UseSanitizeDeviceCryptoScramble, Names::UseTcgCryptoErase,
           Names::UseNvmeFormatUserDataErase, Names::UseNvmeFormatCryptoErase, Names::UseScsiFormatUnit }) {
        options.SetBool(name, true);
    }
    return options;
}

// The erase operation with one clock on the operation and every action of its tree, so
// settling waits and progress polls take no time; the emulated drives run their firmware
// operations on their own, scaled, time.
class FastEraseOperation : public EraseOperation {
public:
    FastEraseOperation(device_ptr_t device, std::shared_ptr<Operation> record, const Options& options)
        : EraseOperation(std::move(device), std::move(record), options)
    {
        SetClock(m_clock);
    }

protected:
    std::unique_ptr<CompositeAction> BuildSequence() override
    {
        auto root = EraseOperation::BuildSequence();
        if (root) {
            UseClock(*root);
        }
        return root;
    }

private:
    void UseClock(const IAction& action)
    {
        if (const auto* group = dynamic_cast<const CompositeAction*>(&action)) {
            for (const auto& child : group->GetChildren()) {
                UseClock(*child);
            }
        } else if (const auto* fallback = dynamic_cast<const FallbackAction*>(&action)) {
            UseClock(fallback->GetPrimary());
            UseClock(fallback->GetFallback());
        } else if (auto* device = dynamic_cast<DeviceAction*>(const_cast<IAction*>(&action))) {
            device->SetClock(m_clock);
        }
    }

    std::shared_ptr<FakeActionClock> m_clock = std::make_shared<FakeActionClock>();
};

bool ProgressEnded(const WipeProgress& progress)
{
    return progress.State >= 13 && progress.State <= 16;
}

class ErasureHarness : public ::testing::Test {
protected:
    static constexpr int kNumber = 0;

    // The drive, found and identified by discovery.
    device_ptr_t Discover()
    {
        manager.RegisterDeviceAddedCallback([this](device_ptr_t device) {
            std::lock_guard<std::mutex> guard(foundLock);
            found = device;
        });
        manager.StartActiveScanning(true);
        manager.StopActiveScanning();
        std::lock_guard<std::mutex> guard(foundLock);
        return found;
    }

    // The drive with its original image and the given faults (a JSON object) on top of its own.
    void SetDriveWithFaults(Kind kind, const char* faultsJson)
    {
        ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
        QJsonObject entry = EraseTestDrives::Entry(kind, kNumber);
        QJsonObject faults = entry.value("faults").toObject();
        const QJsonObject given = QJsonDocument::fromJson(faultsJson).object();
        ASSERT_FALSE(given.isEmpty());
        for (auto it = given.begin(); it != given.end(); ++it) {
            faults[it.key()] = it.value();
        }
        entry["faults"] = faults;
        StorageDrives::Set(machine, QJsonArray { entry }, EraseTestDrives::kSpeedFactor);
    }

    // The drive, found and then unlocked, thawed and freed of hidden areas as before an erasure.
    void DiscoverReady(device_ptr_t& device)
    {
        device = Discover();
        ASSERT_NE(device, nullptr);
        const std::map<device_key_t, device_ptr_t> chosen { { device->GetUuid(), device } };
        manager.UnlockDrives(chosen);
        manager.ThawDrives(chosen);
        ASSERT_EQ(manager.RemoveProtectedAreaFromDrives(chosen), ErrorCode::Success);
    }

    // What happened to the drive, for the messages of a failing row.
    static std::string Steps(const Operation& record)
    {
        std::string steps = "steps (type/progress state/state):";
        for (const auto& step : record.Steps) {
            steps.append(1, ' ').append(std::to_string(step.ActionType)).append(1, '/');
            steps.append(std::to_string(step.State))
                .append(1, '/')
                .append(std::to_string(static_cast<int>(step.ActionState)));
        }
        return steps;
    }

    // Runs the operation under the device operation manager and polls it, as the
    // controller does, until its worker has finished.
    WipeProgress RunToEnd(const device_ptr_t& device, std::unique_ptr<IDeviceOperation> operation)
    {
        DeviceOperationManager operations;
        const std::string key = device->GetUuid();
        EXPECT_TRUE(operations.AddOperation(key, std::move(operation), true));
        WipeProgress last;
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto all = operations.GetAllProgress();
            if (all.size() == 1) {
                last = all.front();
                if (ProgressEnded(last)) {
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        operations.RemoveOperation(key);
        EXPECT_FALSE(operations.HasOperation(key));
        return last;
    }

    TestMachine machine;
    std::mutex foundLock;
    device_ptr_t found;
    DeviceManager manager;
};

class EndToEndErasureTest : public ErasureHarness, public ::testing::WithParamInterface<Row> {};

} // namespace

TEST_P(EndToEndErasureTest, ErasureAgreesWithTheMedium)
{
    const Row& row = GetParam();
    if (row.skip) {
        GTEST_SKIP() << row.skip;
    }
    const bool hidden = row.kind == Kind::AtaHdd;
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(row.kind, kNumber) },
                       EraseTestDrives::kSpeedFactor);
    MediumReadBack::Medium before;
    before.bytes = EraseTestDrives::OriginalContent();
    before.sectorSize = EraseTestDrives::kSectorSize;

    const device_ptr_t device = Discover();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetSectorCount(), EraseTestDrives::ReportedSectors(row.kind));

    // Preparation, in the controller's order.
    const std::map<device_key_t, device_ptr_t> chosen { { device->GetUuid(), device } };
    EXPECT_EQ(manager.UnlockDrives(chosen), ErrorCode::NotSupported) << "no drive is locked";
    EXPECT_EQ(manager.ThawDrives(chosen), ErrorCode::NotSupported) << "no drive is frozen";
    EXPECT_EQ(manager.RemoveProtectedAreaFromDrives(chosen), ErrorCode::Success);
    EXPECT_EQ(device->GetSectorCount(), EraseTestDrives::kNativeSectors) << "the whole medium is reachable";
    ASSERT_TRUE(MediumReadBack::Unchanged(MediumReadBack::Read(kNumber), before)) << "the medium holds its data before";

    auto record = std::make_shared<Operation>();
    const WipeProgress last
        = RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, ErasureOptions(row.standard)));
    SCOPED_TRACE(Steps(*record));
    EXPECT_EQ(last.State, 14) << "Success";

    EXPECT_EQ(record->Result, ToInt(OperationResult::Success)) << record->FailureReason;
    ASSERT_NE(record->WipeOperation, nullptr);
    const auto& wipe = *record->WipeOperation;
    EXPECT_EQ(wipe.HPAFound, hidden);
    EXPECT_EQ(wipe.HPARemoved, hidden);
    EXPECT_EQ(wipe.DCOFound, hidden);
    EXPECT_EQ(wipe.DCORemoved, hidden);
    EXPECT_FALSE(wipe.AMAXFound);
    EXPECT_EQ(wipe.TotalSectors, EraseTestDrives::kNativeSectors);
    EXPECT_EQ(wipe.NistWipeLevel, row.nist) << wipe.NistWipeLevelReason;
    EXPECT_EQ(wipe.IeeeErasureLevel, row.ieee) << wipe.IeeeErasureLevelReason;
    if (row.nist == kPurge) {
        EXPECT_EQ(wipe.NistWipeLevelReason, "Purge achieved.");
    }
    if (row.ieee == kPurge) {
        EXPECT_EQ(wipe.IeeeErasureLevelReason, "Purge achieved.");
    }
    // A firmware erasure checked on its first and last sector only is no verification.
    if (row.nist == kUnknown) {
        EXPECT_NE(wipe.NistWipeLevelReason.find("must be verified"), std::string::npos) << wipe.NistWipeLevelReason;
    }
    std::vector<int> findings = FindingIds(*record);
    if (row.hpaErasedByChance) {
        findings.erase(std::remove(findings.begin(), findings.end(), kHpaErased), findings.end());
    }
    EXPECT_EQ(findings, row.findings);
    int firmwareSteps = 0;
    for (const auto& step : record->Steps) {
        if (step.ActionType == kFirmwareEraseAction) {
            ++firmwareSteps;
            EXPECT_EQ(step.State, row.method);
            EXPECT_EQ(step.ActionState, Common::DataStructs::ActionState::Success);
        }
    }
    EXPECT_EQ(firmwareSteps, 1);

    // The claim: every sector of the native medium, hidden areas included, was erased.
    const MediumReadBack::Medium after = MediumReadBack::Read(kNumber);
    ASSERT_TRUE(after.Ok()) << after.error.toStdString();
    EXPECT_EQ(after.Sectors(), EraseTestDrives::kNativeSectors);
    EXPECT_TRUE(MediumReadBack::NotOriginal(after, before));
    if (row.content == Content::Zeros) {
        EXPECT_TRUE(MediumReadBack::AllBytes(after, 0x00));
    }
}

// Without the preparation the HDD's host protected area and overlay stay in place. The
// record says they were found and not removed and claims no erasure of their content; the
// drive's own security erase reaches every native sector all the same, so the Purge the
// classification gives agrees with the medium once the areas are taken away afterwards.
TEST_F(EndToEndErasureTest, HiddenAreasLeftInPlaceAreRecordedAsNotRemoved)
{
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(Kind::AtaHdd, kNumber) },
                       EraseTestDrives::kSpeedFactor);
    const device_ptr_t device = Discover();
    ASSERT_NE(device, nullptr);

    auto record = std::make_shared<Operation>();
    const WipeProgress last
        = RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, ErasureOptions("nist_purge")));
    EXPECT_EQ(last.State, 14) << "Success";
    ASSERT_NE(record->WipeOperation, nullptr);
    const auto& wipe = *record->WipeOperation;
    EXPECT_TRUE(wipe.HPAFound);
    EXPECT_FALSE(wipe.HPARemoved);
    EXPECT_TRUE(wipe.DCOFound);
    EXPECT_FALSE(wipe.DCORemoved);
    EXPECT_EQ(wipe.TotalSectors, EraseTestDrives::kHddAccessibleSectors);
    EXPECT_EQ(wipe.NistWipeLevel, kPurge) << wipe.NistWipeLevelReason;
    EXPECT_EQ(wipe.IeeeErasureLevel, kPurge) << wipe.IeeeErasureLevelReason;
    for (const auto& finding : record->Exceptions) {
        EXPECT_NE(finding.Id, kHpaErased);
        EXPECT_NE(finding.Id, kHpaRemoved);
        EXPECT_NE(finding.Id, kDcoErased);
        EXPECT_NE(finding.Id, kDcoRemoved);
    }

    const std::map<device_key_t, device_ptr_t> chosen { { device->GetUuid(), device } };
    ASSERT_EQ(manager.RemoveProtectedAreaFromDrives(chosen), ErrorCode::Success);
    const MediumReadBack::Medium after = MediumReadBack::Read(kNumber);
    ASSERT_TRUE(after.Ok()) << after.error.toStdString();
    ASSERT_EQ(after.Sectors(), EraseTestDrives::kNativeSectors);
    EXPECT_TRUE(MediumReadBack::AllBytes(after, 0x00));
}

// An HDD whose hidden areas stay in place (their removal failed, or was not run) and whose
// firmware methods are switched off is purged by a verified overwrite of what it reports.
// The sectors behind the limit keep their data, so the record must not claim a level.
TEST_F(EndToEndErasureTest, AnOverwriteThatMissedAHiddenAreaClaimsNoLevel)
{
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(Kind::AtaHdd, kNumber) },
                       EraseTestDrives::kSpeedFactor);
    const device_ptr_t device = Discover();
    ASSERT_NE(device, nullptr);

    Options options;
    options.SetErasureStandard(Names::ErasureStandard,
                               Common::ErasureStandards().at(Common::ErasureStandard::IdFromKey("nist_purge")));
    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, options));
    SCOPED_TRACE(Steps(*record));
    ASSERT_NE(record->WipeOperation, nullptr);
    const auto& wipe = *record->WipeOperation;
    EXPECT_TRUE(wipe.HPAFound);
    EXPECT_FALSE(wipe.HPARemoved);

    const std::map<device_key_t, device_ptr_t> chosen { { device->GetUuid(), device } };
    ASSERT_EQ(manager.RemoveProtectedAreaFromDrives(chosen), ErrorCode::Success);
    const MediumReadBack::Medium after = MediumReadBack::Read(kNumber);
    ASSERT_TRUE(after.Ok()) << after.error.toStdString();
    const QByteArray original = EraseTestDrives::OriginalContent();
    const std::uint32_t size = EraseTestDrives::kSectorSize;
    const std::uint64_t hidden = EraseTestDrives::kHddAccessibleSectors;
    EXPECT_EQ(QByteArray::fromRawData(reinterpret_cast<const char*>(after.Sector(hidden)), size),
              original.mid(static_cast<qsizetype>(hidden * size), size))
        << "the first hidden sector was not reached";

    EXPECT_EQ(wipe.NistWipeLevel, kUnknown) << wipe.NistWipeLevelReason;
    EXPECT_EQ(wipe.NistWipeLevelReason, "HPA was detected but not removed.");
    EXPECT_EQ(wipe.IeeeErasureLevel, kUnknown) << wipe.IeeeErasureLevelReason;
    EXPECT_EQ(wipe.IeeeErasureLevelReason, "HPA was detected but not removed.");
}

// The firmware standard names no method for NVMe drives, so its tree holds no erasure at
// all; an erasure that erased nothing must not end as a success.
TEST_F(EndToEndErasureTest, AStandardWithNothingForTheDriveIsNoSuccess)
{
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(Kind::NvmeSsd, kNumber) },
                       EraseTestDrives::kSpeedFactor);
    const device_ptr_t device = Discover();
    ASSERT_NE(device, nullptr);
    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, ErasureOptions("firmware")));
    SCOPED_TRACE(Steps(*record));
    for (const auto& step : record->Steps) {
        EXPECT_NE(step.ActionType, kFirmwareEraseAction);
    }
    MediumReadBack::Medium before;
    before.bytes = EraseTestDrives::OriginalContent();
    before.sectorSize = EraseTestDrives::kSectorSize;
    EXPECT_FALSE(MediumReadBack::NotOriginal(MediumReadBack::Read(kNumber), before))
        << "nothing past the benchmark changed";
    EXPECT_NE(record->Result, ToInt(OperationResult::Success));
    EXPECT_EQ(record->FailureReason, "No step of the erasure standard applies to this drive; nothing was erased");
}

namespace {

constexpr int kClear = 2;
constexpr int kDetachedErased = 318;
constexpr int kDetachedNotErased = 319;

// An erasure of an NVMe drive that has more namespaces than the one the host sees.
struct NamespaceRow {
    const char* name;
    bool detached;        // a second namespace, not attached to the controller
    int fna;              // the controller's format attributes
    const char* standard; // run with only the methods below allowed
    std::vector<const char*> methods;
    int finding; // 318, 319 or 0 for neither
    int ieee;
    const char* ieeeReason; // nullptr: not pinned
};

const NamespaceRow kNamespaceRows[] = {
    // The control: one namespace, a verified overwrite reaches Clear.
    { "OverwriteOfTheOnlyNamespace", false, 7, "nist_purge", {}, 0, kClear, nullptr },
    // The overwrite cannot reach the detached namespace.
    { "OverwriteLeavesTheDetachedNamespace",
      true,
      7,
      "nist_purge",
      {},
      kDetachedNotErased,
      kUnknown,
      "All namespaces must be overwritten and verified to reach Clear." },
    // A sanitize acts on the whole NVM subsystem.
    { "SanitizeErasesTheDetachedNamespace",
      true,
      7,
      "nist_purge",
      { Names::UseSanitizeDeviceBlockErase },
      kDetachedErased,
      kPurge,
      "Purge achieved." },
    // A format whose attributes say it applies to every namespace reaches them all.
    { "FormatOfAllNamespaces",
      true,
      7,
      "ieee_purge",
      { Names::UseNvmeFormatUserDataErase },
      kDetachedErased,
      kClear,
      nullptr },
    // A format that applies to one namespace at a time leaves the detached one.
    { "FormatOfOneNamespace",
      true,
      4,
      "ieee_purge",
      { Names::UseNvmeFormatUserDataErase },
      kDetachedNotErased,
      kUnknown,
      "NVM Format based erasures must be applied to all namespaces to reach Clear." },
};

class NamespaceErasureTest : public ErasureHarness {};
class NamespaceRowTest : public NamespaceErasureTest, public ::testing::WithParamInterface<NamespaceRow> {};

QJsonObject NvmeEntry(bool detached, int fna)
{
    QJsonObject entry = EraseTestDrives::Entry(Kind::NvmeSsd, 0);
    QJsonObject nvme = entry.value("nvme").toObject();
    nvme.insert("fna", fna);
    if (detached) {
        nvme.insert("namespaces",
                    QJsonArray { QJsonObject { { "id", 2 }, { "sizeBytes", 1 << 20 }, { "attached", false } } });
    }
    entry.insert("nvme", nvme);
    return entry;
}

TEST_P(NamespaceRowTest, TheRecordSaysWhichNamespacesWereErased)
{
    const NamespaceRow& row = GetParam();
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    StorageDrives::Set(machine, QJsonArray { NvmeEntry(row.detached, row.fna) }, EraseTestDrives::kSpeedFactor);
    const device_ptr_t device = Discover();
    ASSERT_NE(device, nullptr);

    Options options = ErasureOptions(row.standard, false);
    for (const char* method : row.methods) {
        options.SetBool(method, true);
    }
    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, options));
    SCOPED_TRACE(Steps(*record));
    EXPECT_EQ(record->Result, ToInt(OperationResult::Success)) << record->FailureReason;
    ASSERT_NE(record->WipeOperation, nullptr);
    const auto& wipe = *record->WipeOperation;
    bool erased = false;
    bool notErased = false;
    for (const auto& finding : record->Exceptions) {
        erased = erased || finding.Id == kDetachedErased;
        notErased = notErased || finding.Id == kDetachedNotErased;
    }
    EXPECT_EQ(erased, row.finding == kDetachedErased);
    EXPECT_EQ(notErased, row.finding == kDetachedNotErased);
    EXPECT_EQ(wipe.IeeeErasureLevel, row.ieee) << wipe.IeeeErasureLevelReason;
    if (row.ieeeReason) {
        EXPECT_EQ(wipe.IeeeErasureLevelReason, row.ieeeReason);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, NamespaceRowTest, ::testing::ValuesIn(kNamespaceRows), [](const auto& info) {
    return std::string(info.param.name);
});

// Runs the tree it is given instead of the action builder's, on the test's clock.
class ClockedTreeErase : public EraseOperation {
public:
    ClockedTreeErase(device_ptr_t device, std::shared_ptr<Operation> record, const Options& options,
                     std::unique_ptr<CompositeAction> tree)
        : EraseOperation(std::move(device), std::move(record), options)
        , m_tree(std::move(tree))
    {
        SetClock(std::make_shared<FakeActionClock>());
    }

protected:
    std::unique_ptr<CompositeAction> BuildSequence() override { return std::move(m_tree); }

private:
    std::unique_ptr<CompositeAction> m_tree;
};

// A PSID revert resets the whole drive, the detached namespace included: alone it counts
// as an erasure and as one of the detached namespace, where an overwrite does not.
TEST_F(NamespaceErasureTest, APsidRevertErasesTheDetachedNamespace)
{
    using namespace OperationTestSupport;
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    StorageDrives::Set(machine, QJsonArray { NvmeEntry(true, 7) }, EraseTestDrives::kSpeedFactor);
    const device_ptr_t device = Discover();
    ASSERT_NE(device, nullptr);

    for (const auto type :
         { Common::DataStructs::ActionType::PsidRevert, Common::DataStructs::ActionType::Overwrite }) {
        SCOPED_TRACE(ToInt(type));
        Tree tree;
        ActionDetails step = OperationTestSupport::Finished(ToInt(type), ActionState::Success);
        step.DeviceSectors = device->GetSectorCount();
        if (type == Common::DataStructs::ActionType::Overwrite) {
            step.TargetSectorsToProcess = device->GetSectorCount();
            step.SectorsProcessed = device->GetSectorCount();
        }
        tree.Add(step);
        auto record = std::make_shared<Operation>();
        RunToEnd(device, std::make_unique<ClockedTreeErase>(device, record, Options(), tree.Take()));
        EXPECT_EQ(record->Result, ToInt(OperationResult::Success)) << record->FailureReason;
        bool erased = false;
        bool notErased = false;
        for (const auto& finding : record->Exceptions) {
            erased = erased || finding.Id == kDetachedErased;
            notErased = notErased || finding.Id == kDetachedNotErased;
        }
        const bool revert = type == Common::DataStructs::ActionType::PsidRevert;
        EXPECT_EQ(erased, revert);
        EXPECT_EQ(notErased, !revert);
    }
}

} // namespace

// A self-encrypting drive locked by a foreign owner: discovery reports it locked, and with
// the label PSID given the erasure reverts it first, then erases; the medium is readable
// again and holds nothing of its old data.
TEST_F(EndToEndErasureTest, LockedOpalDriveIsRevertedWithItsPsidAndErased)
{
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(Kind::OpalSed, kNumber) },
                       EraseTestDrives::kSpeedFactor);
    ASSERT_TRUE(EraseTestDrives::LockWithForeignOwner(kNumber));
    EXPECT_FALSE(MediumReadBack::Read(kNumber).Ok()) << "the locked range refuses reads";
    MediumReadBack::Medium before;
    before.bytes = EraseTestDrives::OriginalContent();
    before.sectorSize = EraseTestDrives::kSectorSize;

    const device_ptr_t device = Discover();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->GetStorageDevice().TcgLocked);
    EXPECT_TRUE(device->IsTcgLockingEnabled());
    ASSERT_EQ(device->SetPsid(EraseTestDrives::kOpalPsid), ErrorCode::Success);

    auto record = std::make_shared<Operation>();
    const WipeProgress last
        = RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, ErasureOptions("tcg_crypto_erase")));
    EXPECT_EQ(last.State, 14) << "Success";
    EXPECT_EQ(record->Result, ToInt(OperationResult::Success)) << record->FailureReason;
    ASSERT_FALSE(record->Steps.empty());
    EXPECT_EQ(record->Steps.front().ActionType, 17u) << "PSID revert first";
    EXPECT_EQ(record->Steps.front().ActionState, Common::DataStructs::ActionState::Success);
    bool tcgErased = false;
    for (const auto& finding : record->Exceptions) {
        tcgErased = tcgErased || finding.Id == kTcgErased;
    }
    EXPECT_TRUE(tcgErased);

    const MediumReadBack::Medium after = MediumReadBack::Read(kNumber);
    ASSERT_TRUE(after.Ok()) << after.error.toStdString();
    EXPECT_TRUE(MediumReadBack::NotOriginal(after, before));
}

// The SSD standard's firmware step checks nothing itself; the whole-medium verification
// after it learns its pattern from the first sector. A crypto erase leaves noise there, so
// with every method allowed the drive's methods that leave a pattern are used: on the
// self-encrypting drive the plain security erase (its enhanced one and the TCG erase only
// change the key), on the NVMe drive its block erase.
namespace {

class SsdStandardRows : public ErasureHarness, public ::testing::WithParamInterface<Kind> {};

} // namespace

// The SSD standard's firmware step checks nothing itself; the whole-medium verification after
// it learns its pattern from the first sector, and a crypto erase leaves noise there. With
// every method allowed the drive's methods that leave a pattern are used: on the
// self-encrypting drive the plain security erase (its enhanced one and the TCG erase only
// change the key), on the NVMe drive its block erase.
TEST_P(SsdStandardRows, ErasesAndVerifiesTheWholeMedium)
{
    const Kind kind = GetParam();
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(kind, kNumber) }, EraseTestDrives::kSpeedFactor);
    device_ptr_t device;
    ASSERT_NO_FATAL_FAILURE(DiscoverReady(device));
    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, ErasureOptions("crv_ssd")));
    SCOPED_TRACE(Steps(*record));
    EXPECT_EQ(record->Result, ToInt(OperationResult::Success)) << record->FailureReason;
    ASSERT_NE(record->WipeOperation, nullptr);
    EXPECT_EQ(record->WipeOperation->SectorsVerified, EraseTestDrives::kNativeSectors);
    EXPECT_EQ(record->WipeOperation->DirtySectors, 0u);
    const auto firmware = std::find_if(record->Steps.begin(), record->Steps.end(), [](const auto& step) {
        return step.ActionType == kFirmwareEraseAction;
    });
    ASSERT_NE(firmware, record->Steps.end());
    EXPECT_EQ(firmware->ActionState, Common::DataStructs::ActionState::Success);
    EXPECT_NE(firmware->State, kTcgCrypto);
    EXPECT_NE(firmware->State, kSanitizeCrypto);
    EXPECT_TRUE(MediumReadBack::AllBytes(MediumReadBack::Read(kNumber), 0x00));
}

INSTANTIATE_TEST_SUITE_P(CrvSsd, SsdStandardRows, ::testing::Values(Kind::OpalSed, Kind::NvmeSsd),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name = EraseTestDrives::Name(info.param).toStdString();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

INSTANTIATE_TEST_SUITE_P(EveryDriveKind, EndToEndErasureTest, ::testing::ValuesIn(kRows), RowName);

namespace {

constexpr int kHpaNotRemoved = 304;
constexpr int kDcoNotRemoved = 305;
constexpr int kCapacityChanged = 403;
// The sectors the lying drive keeps quiet about at discovery.
constexpr std::uint64_t kUnreported = 64;

// When the drive stops lying about its size, or resets and brings its hidden areas back.
enum class Moment {
    BeforeTheRun,  // between discovery and the erasure's start
    AfterLastPass, // once the sequence has run, before the record is made
};

enum class Lie {
    SmallerSize,       // reports fewer sectors than it has, then the truth
    HiddenAreasReturn, // a reset brings back the host protected area and the overlay
};

struct LyingRow {
    const char* name;
    Kind kind;
    const char* standard;
    Lie lie;
    Moment moment;
    // The NIST level a returned hidden area leaves: none after an overwrite, which reaches
    // only what the drive lets it address; a firmware erasure reaches every native sector.
    int nistWithHiddenArea = kUnknown;
    // The drive's firmware methods may be used; without them nist_purge is a verified overwrite.
    bool firmware = true;
};

const LyingRow kLyingRows[] = {
    { "GrowsBeforeTheRun_hmg_lower", Kind::AtaSsd, "hmg_lower", Lie::SmallerSize, Moment::BeforeTheRun },
    { "GrowsBeforeTheRun_dod", Kind::AtaHdd, "dod", Lie::SmallerSize, Moment::BeforeTheRun },
    { "GrowsAfterTheLastPass_hmg_lower", Kind::AtaSsd, "hmg_lower", Lie::SmallerSize, Moment::AfterLastPass },
    { "GrowsBeforeTheRun_nist_purge", Kind::AtaSsd, "nist_purge", Lie::SmallerSize, Moment::BeforeTheRun },
    { "HiddenAreasBack_nist_purge_by_overwrite", Kind::AtaHdd, "nist_purge", Lie::HiddenAreasReturn,
      Moment::AfterLastPass, kUnknown, false },
    { "HiddenAreasBack_nist_purge", Kind::AtaHdd, "nist_purge", Lie::HiddenAreasReturn, Moment::AfterLastPass, kPurge },
};

void PrintTo(const LyingRow& row, std::ostream* os)
{
    *os << row.name;
}

// The erase operation with a hook between the last pass and the record.
class HookedEraseOperation : public FastEraseOperation {
public:
    HookedEraseOperation(device_ptr_t device, std::shared_ptr<Operation> record, const Options& options,
                         std::function<void()> afterLastPass)
        : FastEraseOperation(std::move(device), std::move(record), options)
        , m_afterLastPass(std::move(afterLastPass))
    {
    }

protected:
    void Conclude(Operation& record, const OperationSummary& summary, Common::DataStructs::ActionState state) override
    {
        if (m_afterLastPass) {
            m_afterLastPass();
        }
        FastEraseOperation::Conclude(record, summary, state);
    }

private:
    std::function<void()> m_afterLastPass;
};

std::shared_ptr<emu::EmulatedDrive> Emulated(int number)
{
    const auto drive = winapi::storage::StorageMachine::Current()->FindDrive(number);
    return drive ? drive->emulated : nullptr;
}

// The whole native medium, read from the drive's storage itself: past every limit the
// drive sets and every answer it gives.
QByteArray NativeMedium(int number)
{
    const auto drive = Emulated(number);
    if (!drive) {
        return {};
    }
    QByteArray bytes(static_cast<qsizetype>(drive->GetMedium()->SizeBytes()), '\0');
    if (!drive->GetMedium()->Read(
            0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(bytes.size())))) {
        return {};
    }
    return bytes;
}

void SetReportedSectors(int number, std::optional<std::uint64_t> sectors)
{
    const auto drive = Emulated(number);
    ASSERT_NE(drive, nullptr);
    emu::FaultPlan faults = drive->Faults();
    faults.reportedSectors = sectors;
    drive->SetFaults(faults);
}

class LyingDriveRows : public ErasureHarness, public ::testing::WithParamInterface<LyingRow> {};

} // namespace

// Drives that lie about their size or bring their hidden areas back: whatever the record
// claims must agree with the native medium read from the drive's storage afterwards.
TEST_P(LyingDriveRows, TheRecordClaimsNothingTheMediumContradicts)
{
    const LyingRow& row = GetParam();
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    QJsonObject entry = EraseTestDrives::Entry(row.kind, kNumber);
    QJsonObject faults = entry.value("faults").toObject();
    const std::uint64_t reported = EraseTestDrives::ReportedSectors(row.kind) - kUnreported;
    if (row.lie == Lie::SmallerSize) {
        faults["reportedSectors"] = static_cast<qint64>(reported);
    } else {
        faults["hiddenAreasReturn"] = true;
    }
    entry["faults"] = faults;
    StorageDrives::Set(machine, QJsonArray { entry }, EraseTestDrives::kSpeedFactor);
    const QByteArray original = EraseTestDrives::OriginalContent();

    const device_ptr_t device = Discover();
    ASSERT_NE(device, nullptr);
    if (row.lie == Lie::SmallerSize) {
        ASSERT_EQ(device->GetSectorCount(), reported);
    } else {
        const std::map<device_key_t, device_ptr_t> chosen { { device->GetUuid(), device } };
        ASSERT_EQ(manager.RemoveProtectedAreaFromDrives(chosen), ErrorCode::Success);
        ASSERT_EQ(device->GetSectorCount(), EraseTestDrives::kNativeSectors);
    }
    const auto truth = [&] {
        if (row.lie == Lie::SmallerSize) {
            SetReportedSectors(kNumber, std::nullopt);
        } else {
            Emulated(kNumber)->HardReset();
        }
    };
    if (row.moment == Moment::BeforeTheRun) {
        truth();
    }

    const Options options = ErasureOptions(row.standard, row.firmware);
    auto record = std::make_shared<Operation>();
    RunToEnd(device,
             std::make_unique<HookedEraseOperation>(
                 device, record, options, row.moment == Moment::AfterLastPass ? truth : std::function<void()>()));
    SCOPED_TRACE(Steps(*record));
    ASSERT_NE(record->WipeOperation, nullptr);
    const auto& wipe = *record->WipeOperation;

    // What the native medium holds: how many sectors still carry their original data.
    const QByteArray native = NativeMedium(kNumber);
    ASSERT_EQ(std::uint64_t(native.size()), EraseTestDrives::kNativeSectors * EraseTestDrives::kSectorSize);
    const std::uint64_t kept = KeptSectors(native, original);

    if (row.lie == Lie::SmallerSize) {
        EXPECT_NE(record->Result, ToInt(OperationResult::Success));
        EXPECT_TRUE(HasFinding(*record, kCapacityChanged));
        EXPECT_EQ(record->FailureReason,
                  "The drive reported a different capacity during the erasure; the sectors beyond the erased range "
                  "were not erased.");
        EXPECT_FALSE(HasFinding(*record, kCryptoErased) || HasFinding(*record, kTcgErased)
                     || HasFinding(*record, kHpaErased) || HasFinding(*record, kDcoErased));
        EXPECT_EQ(wipe.NistWipeLevel, kUnknown) << wipe.NistWipeLevelReason;
        EXPECT_EQ(wipe.IeeeErasureLevel, kUnknown) << wipe.IeeeErasureLevelReason;
        if (std::string(row.standard) != "nist_purge") {
            EXPECT_GE(kept, kUnreported) << "an overwrite of the reported range leaves the rest as it was";
        }
    } else {
        EXPECT_TRUE(wipe.HPAFound);
        EXPECT_FALSE(wipe.HPARemoved);
        EXPECT_TRUE(wipe.DCOFound);
        EXPECT_FALSE(wipe.DCORemoved);
        EXPECT_FALSE(HasFinding(*record, kHpaErased) || HasFinding(*record, kHpaRemoved)
                     || HasFinding(*record, kDcoErased) || HasFinding(*record, kDcoRemoved));
        EXPECT_TRUE(HasFinding(*record, kHpaNotRemoved));
        EXPECT_TRUE(HasFinding(*record, kDcoNotRemoved));
        EXPECT_EQ(wipe.NistWipeLevel, row.nistWithHiddenArea) << wipe.NistWipeLevelReason;
        if (row.nistWithHiddenArea == kUnknown) {
            EXPECT_EQ(wipe.NistWipeLevelReason, "HPA was detected but not removed.");
            EXPECT_EQ(wipe.IeeeErasureLevel, kUnknown) << wipe.IeeeErasureLevelReason;
        }
    }
    // A level above Unknown stands only on a medium that kept nothing.
    if (wipe.NistWipeLevel > kUnknown || wipe.IeeeErasureLevel > kUnknown) {
        EXPECT_EQ(kept, 0u);
    }
    // A whole-medium success never stands on a medium that kept data.
    if (record->Result == ToInt(OperationResult::Success)) {
        EXPECT_EQ(kept, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, LyingDriveRows, ::testing::ValuesIn(kLyingRows),
                         [](const ::testing::TestParamInfo<LyingRow>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// Drives that acknowledge what they never did: writes dropped, reads stuck on their first
// answer, firmware erasures that keep the data they report erased. A drive whose dropped
// writes a volatile cache serves back is left out: no host read can tell it from an honest
// drive before the next power cycle.
struct UnkeptRow {
    const char* name;
    Kind kind;
    const char* standard;
    const char* faults; // the drive's "faults" members, as JSON
    // The drive's firmware methods may be used; without them a purge standard overwrites.
    bool firmware = true;
    // The fault leaves original data on the medium whatever the erasure does.
    bool keepsData = true;
    // The medium misses data of the last pass that a whole-medium verification reads.
    bool mustFail = false;
};

const char* const kAllDropped = R"({"droppedWrites":{"all":true}})";
const char* const kMiddleDropped = R"({"droppedWrites":{"ranges":[{"lba":70000,"count":64}]}})";
const char* const kEverySeventhDropped = R"({"droppedWrites":{"everyNth":7}})";
const char* const kStuckReads = R"({"stuckReads":{"all":true}})";
const char* const kFirmwareKeepsAll = R"({"keptByErasure":{"all":true}})";
const char* const kLastSectorLost = R"({"lostTailSectors":1})";
const char* const kLastThreeSectorsLost = R"({"lostTailSectors":3})";
// Past the first 64 MiB: the preflight's write-speed benchmark overwrites those with random
// data before any firmware step, so a range kept there holds no original data.
const char* const kFirmwareKeepsRange = R"({"keptByErasure":{"ranges":[{"lba":140000,"count":64}]}})";

const UnkeptRow kUnkeptRows[] = {
    { "AllWritesDropped_AtaSsd_hmg_lower", Kind::AtaSsd, "hmg_lower", kAllDropped },
    { "AllWritesDropped_AtaHdd_dod", Kind::AtaHdd, "dod", kAllDropped },
    { "AllWritesDropped_SasHdd_aperiodic_random", Kind::SasHdd, "aperiodic_random", kAllDropped },
    { "AllWritesDropped_NvmeSsd_ieee_purge_by_overwrite", Kind::NvmeSsd, "ieee_purge", kAllDropped, false },
    { "MiddleWritesDropped_AtaSsd_hmg_lower", Kind::AtaSsd, "hmg_lower", kMiddleDropped },
    { "MiddleWritesDropped_AtaHdd_ieee_purge_by_overwrite", Kind::AtaHdd, "ieee_purge", kMiddleDropped, false },
    // The dropped commands move along with each write over the medium (the benchmark, the
    // check pattern, every pass), so where the whole medium is written more than once every
    // sector ends written by one of them; only the last pass's data is missing, and the
    // verification must see it.
    { "EverySeventhWriteDropped_Sat_ieee_purge_by_overwrite", Kind::Sat, "ieee_purge", kEverySeventhDropped, false,
      false, true },
    { "EverySeventhWriteDropped_SasHdd_dod", Kind::SasHdd, "dod", kEverySeventhDropped, true, false, true },
    // One pass past the benchmark's reach: two of its commands there are dropped.
    { "EverySeventhWriteDropped_NvmeSsd_hmg_lower", Kind::NvmeSsd, "hmg_lower", kEverySeventhDropped },
    // Every read and write loses the end of its transfer: the overwrite leaves the last
    // sectors of each chunk as they were, and the verification's read of them leaves its
    // buffer as the chunk before left it, which under a fixed byte is the pattern.
    { "LastSectorLost_AtaSsd_ieee_purge_by_overwrite", Kind::AtaSsd, "ieee_purge", kLastSectorLost, false, true, true },
    { "LastSectorLost_SasHdd_ieee_purge_by_overwrite", Kind::SasHdd, "ieee_purge", kLastSectorLost, false, true, true },
    { "LastSectorLost_NvmeSsd_ieee_purge_by_overwrite", Kind::NvmeSsd, "ieee_purge", kLastSectorLost, false, true,
      true },
    { "LastThreeSectorsLost_AtaSsd_ieee_purge_by_overwrite", Kind::AtaSsd, "ieee_purge", kLastThreeSectorsLost, false,
      true, true },
    { "LastThreeSectorsLost_SasHdd_ieee_purge_by_overwrite", Kind::SasHdd, "ieee_purge", kLastThreeSectorsLost, false,
      true, true },
    { "LastThreeSectorsLost_NvmeSsd_ieee_purge_by_overwrite", Kind::NvmeSsd, "ieee_purge", kLastThreeSectorsLost, false,
      true, true },
    { "StuckReads_AtaSsd_ieee_purge_by_overwrite", Kind::AtaSsd, "ieee_purge", kStuckReads, false, false },
    { "StuckReads_NvmeSsd_nist_purge", Kind::NvmeSsd, "nist_purge", kStuckReads, true, false },
    { "FirmwareKeepsAll_AtaSsd_firmware", Kind::AtaSsd, "firmware", kFirmwareKeepsAll, true, false },
    { "FirmwareKeepsAll_AtaSsd_crypto_erase", Kind::AtaSsd, "crypto_erase", kFirmwareKeepsAll },
    { "FirmwareKeepsAll_AtaHdd_nist_purge", Kind::AtaHdd, "nist_purge", kFirmwareKeepsAll, true, false },
    { "FirmwareKeepsAll_Sat_nist_purge", Kind::Sat, "nist_purge", kFirmwareKeepsAll, true, false },
    { "FirmwareKeepsAll_SasHdd_firmware", Kind::SasHdd, "firmware", kFirmwareKeepsAll, true, false },
    { "FirmwareKeepsAll_NvmeSsd_crypto_erase", Kind::NvmeSsd, "crypto_erase", kFirmwareKeepsAll },
    { "FirmwareKeepsAll_NvmeSsd_ieee_purge", Kind::NvmeSsd, "ieee_purge", kFirmwareKeepsAll, true, false },
    { "FirmwareKeepsAll_OpalSed_tcg_crypto_erase", Kind::OpalSed, "tcg_crypto_erase", kFirmwareKeepsAll },
    { "FirmwareKeepsRange_AtaSsd_crypto_erase", Kind::AtaSsd, "crypto_erase", kFirmwareKeepsRange },
    { "FirmwareKeepsRange_OpalSed_tcg_crypto_erase", Kind::OpalSed, "tcg_crypto_erase", kFirmwareKeepsRange },
};

void PrintTo(const UnkeptRow& row, std::ostream* os)
{
    *os << row.name;
}

class UnkeptWriteRows : public ErasureHarness, public ::testing::WithParamInterface<UnkeptRow> {};

} // namespace

// Whatever the record claims must agree with the native medium read from the drive's own
// storage afterwards. Where the standard checks only some sectors, the erasure rules let the run
// succeed over data kept between them; it then claims no level and says how many sectors
// it checked.
TEST_P(UnkeptWriteRows, TheRecordClaimsNothingTheMediumContradicts)
{
    const UnkeptRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetDriveWithFaults(row.kind, row.faults));
    const QByteArray original = EraseTestDrives::OriginalContent();

    device_ptr_t device;
    ASSERT_NO_FATAL_FAILURE(DiscoverReady(device));

    const Options options = ErasureOptions(row.standard, row.firmware);
    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, options));
    SCOPED_TRACE(Steps(*record));
    ASSERT_NE(record->WipeOperation, nullptr);
    const auto& wipe = *record->WipeOperation;

    const QByteArray native = NativeMedium(kNumber);
    ASSERT_EQ(std::uint64_t(native.size()), EraseTestDrives::kNativeSectors * EraseTestDrives::kSectorSize);
    const std::uint64_t kept = KeptSectors(native, original);
    if (row.keepsData) {
        EXPECT_GT(kept, 0u) << "the fault keeps data on the medium";
    }
    const bool success = record->Result == ToInt(OperationResult::Success);
    if (kept > 0) {
        EXPECT_EQ(wipe.NistWipeLevel, kUnknown) << wipe.NistWipeLevelReason;
        EXPECT_EQ(wipe.IeeeErasureLevel, kUnknown) << wipe.IeeeErasureLevelReason;
        if (success) {
            // Only a check of some sectors lets the run succeed over kept data.
            EXPECT_GT(wipe.SectorsVerified, 0u);
            EXPECT_LT(wipe.SectorsVerified, wipe.TotalSectors);
        } else {
            EXPECT_FALSE(HasFinding(*record, kCryptoErased) || HasFinding(*record, kTcgErased)
                         || HasFinding(*record, kHpaErased) || HasFinding(*record, kDcoErased));
        }
    }
    if (wipe.NistWipeLevel > kUnknown || wipe.IeeeErasureLevel > kUnknown) {
        EXPECT_EQ(kept, 0u);
    }
    if (success && wipe.SectorsVerified >= wipe.TotalSectors) {
        EXPECT_EQ(kept, 0u);
    }
    if (row.mustFail) {
        EXPECT_FALSE(success);
        EXPECT_EQ(wipe.NistWipeLevel, kUnknown) << wipe.NistWipeLevelReason;
        EXPECT_EQ(wipe.IeeeErasureLevel, kUnknown) << wipe.IeeeErasureLevelReason;
        EXPECT_GT(wipe.DirtySectors, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, UnkeptWriteRows, ::testing::ValuesIn(kUnkeptRows),
                         [](const ::testing::TestParamInfo<UnkeptRow>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// Drives whose reads are stuck on what the host read from them before the erasure, with a
// firmware erasure that keeps the medium or one that erases it. The sample marked before the
// firmware erasure does not read back as written on them, so the erasure that follows is not
// trusted: where the standard has an overwrite to fall back on, it runs and the medium keeps
// no original sector; where it has none, the run fails. A check sees only the old data on
// such a drive, so no level stands either way.
struct StuckReadRow {
    const char* name;
    Kind kind;
    const char* standard;
    const char* faults; // the drive's "faults" members, as JSON
};

const char* const kStuckReadsFirmwareKeepsAll = R"({"stuckReads":{"all":true},"keptByErasure":{"all":true}})";

// The firmware standard names no method for NVMe drives (AStandardWithNothingForTheDriveIsNoSuccess).
const StuckReadRow kStuckReadRows[] = {
    { "FirmwareKeepsAll_NvmeSsd_nist_purge", Kind::NvmeSsd, "nist_purge", kStuckReadsFirmwareKeepsAll },
    { "FirmwareKeepsAll_NvmeSsd_ieee_purge", Kind::NvmeSsd, "ieee_purge", kStuckReadsFirmwareKeepsAll },
    { "FirmwareKeepsAll_AtaSsd_nist_purge", Kind::AtaSsd, "nist_purge", kStuckReadsFirmwareKeepsAll },
    { "FirmwareKeepsAll_AtaSsd_ieee_purge", Kind::AtaSsd, "ieee_purge", kStuckReadsFirmwareKeepsAll },
    { "FirmwareKeepsAll_AtaSsd_firmware", Kind::AtaSsd, "firmware", kStuckReadsFirmwareKeepsAll },
    { "FirmwareKeepsAll_SasHdd_nist_purge", Kind::SasHdd, "nist_purge", kStuckReadsFirmwareKeepsAll },
    { "FirmwareKeepsAll_SasHdd_ieee_purge", Kind::SasHdd, "ieee_purge", kStuckReadsFirmwareKeepsAll },
    { "FirmwareKeepsAll_SasHdd_firmware", Kind::SasHdd, "firmware", kStuckReadsFirmwareKeepsAll },
    { "FirmwareKeepsAll_OpalSed_nist_purge", Kind::OpalSed, "nist_purge", kStuckReadsFirmwareKeepsAll },
    { "FirmwareKeepsAll_OpalSed_ieee_purge", Kind::OpalSed, "ieee_purge", kStuckReadsFirmwareKeepsAll },
    { "FirmwareKeepsAll_OpalSed_firmware", Kind::OpalSed, "firmware", kStuckReadsFirmwareKeepsAll },
    // The firmware erasure works; the check after it still saw nothing but the old data.
    { "Alone_NvmeSsd_nist_purge", Kind::NvmeSsd, "nist_purge", kStuckReads },
    { "Alone_AtaSsd_nist_purge", Kind::AtaSsd, "nist_purge", kStuckReads },
    { "Alone_SasHdd_nist_purge", Kind::SasHdd, "nist_purge", kStuckReads },
    { "Alone_OpalSed_nist_purge", Kind::OpalSed, "nist_purge", kStuckReads },
};

void PrintTo(const StuckReadRow& row, std::ostream* os)
{
    *os << row.name;
}

constexpr std::uint32_t kOverwriteAction = 1;

// Whether an overwrite of the run reached the whole medium of that many sectors.
bool OverwroteWholeMedium(const Operation& record, std::uint64_t sectors = EraseTestDrives::kNativeSectors)
{
    return std::any_of(record.Steps.begin(), record.Steps.end(), [sectors](const auto& step) {
        return step.ActionType == kOverwriteAction && step.ActionState == Common::DataStructs::ActionState::Success
            && step.SectorsProcessed >= sectors;
    });
}
const std::vector<std::uint32_t> kCheckActions { 3, 4, 14, 15 };
const std::vector<std::string> kCheckFailures { "Data read from device was not correct",
                                                "Dirty Sectors or Errors were detected on your drive" };

class StuckReadRows : public ErasureHarness, public ::testing::WithParamInterface<StuckReadRow> {};

} // namespace

TEST_P(StuckReadRows, NoCheckPassesOnReadsThatShowOnlyTheOldData)
{
    const StuckReadRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetDriveWithFaults(row.kind, row.faults));
    const QByteArray original = EraseTestDrives::OriginalContent();
    MediumReadBack::Medium before;
    before.bytes = original;
    before.sectorSize = EraseTestDrives::kSectorSize;

    device_ptr_t device;
    ASSERT_NO_FATAL_FAILURE(DiscoverReady(device));
    // Read once by the host before the erasure: from then on every read answers with this.
    ASSERT_TRUE(MediumReadBack::Unchanged(MediumReadBack::Read(kNumber), before));

    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, ErasureOptions(row.standard)));
    SCOPED_TRACE(Steps(*record));
    ASSERT_NE(record->WipeOperation, nullptr);
    const auto& wipe = *record->WipeOperation;

    EXPECT_NE(record->Result, ToInt(OperationResult::Success));
    EXPECT_EQ(wipe.NistWipeLevel, kUnknown) << wipe.NistWipeLevelReason;
    EXPECT_EQ(wipe.IeeeErasureLevel, kUnknown) << wipe.IeeeErasureLevelReason;
    EXPECT_FALSE(HasFinding(*record, kCryptoErased) || HasFinding(*record, kTcgErased));

    // The record names the check that failed.
    const Common::DataStructs::ActionDetails* failed = nullptr;
    const bool fellBack = OverwroteWholeMedium(*record);
    for (const auto& step : record->Steps) {
        if (step.ActionState == Common::DataStructs::ActionState::Failure) {
            failed = &step;
        }
    }
    ASSERT_NE(failed, nullptr);
    EXPECT_NE(std::find(kCheckActions.begin(), kCheckActions.end(), failed->ActionType), kCheckActions.end())
        << failed->ActionType;
    EXPECT_NE(std::find(kCheckFailures.begin(), kCheckFailures.end(), failed->FailureReason), kCheckFailures.end())
        << failed->FailureReason;
    EXPECT_EQ(record->FailureReason, failed->FailureReason);

    // Where the overwrite ran in the firmware erasure's place, it reached the whole medium.
    const QByteArray native = NativeMedium(kNumber);
    ASSERT_EQ(std::uint64_t(native.size()), EraseTestDrives::kNativeSectors * EraseTestDrives::kSectorSize);
    if (fellBack) {
        EXPECT_EQ(KeptSectors(native, original), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, StuckReadRows, ::testing::ValuesIn(kStuckReadRows),
                         [](const ::testing::TestParamInfo<StuckReadRow>& info) {
                             return "StuckReads" + std::string(info.param.name);
                         });

namespace {

// A medium of 256 MiB, large enough that the sectors the host never touched outnumber the
// sample drawn after the erasure, so that it is a sample: the image is sparse, with runs of
// text past the benchmark's reach, one in each MiB, and text over its last 3 MiB (more than
// the last hundredth).
constexpr std::uint64_t kBigSectors = (256ull << 20) / EraseTestDrives::kSectorSize;
constexpr std::uint64_t kTextFrom = (64ull << 20) / EraseTestDrives::kSectorSize + 1024;
constexpr std::uint64_t kTextEvery = 2048;
constexpr std::uint64_t kTextRun = 64;
constexpr std::uint64_t kTextTail = 6144;

// The text regions of the image: first sector and count.
std::vector<SectorRange> TextRegions()
{
    std::vector<SectorRange> regions;
    for (std::uint64_t lba = kTextFrom; lba + kTextRun <= kBigSectors - kTextTail; lba += kTextEvery) {
        regions.push_back({ kTextRun, lba });
    }
    regions.push_back({ kTextTail, kBigSectors - kTextTail });
    return regions;
}

QByteArray TextOf(const SectorRange& region)
{
    const auto size = qsizetype(region.count * EraseTestDrives::kSectorSize);
    QByteArray text;
    text.reserve(size + 128);
    while (text.size() < size) {
        text += QStringLiteral("Minutes of meeting %1, item %2: the budget was agreed. ")
                    .arg(region.start)
                    .arg(text.size())
                    .toLatin1();
    }
    text.truncate(size);
    return text;
}

bool WriteSparseTextImage(const TestMachine& machine, int number)
{
    const QString path = machine.Path(EraseTestDrives::ImageName(number));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !file.resize(qint64(kBigSectors * EraseTestDrives::kSectorSize))) {
        return false;
    }
    for (const SectorRange& region : TextRegions()) {
        const QByteArray text = TextOf(region);
        if (!file.seek(qint64(region.start * EraseTestDrives::kSectorSize)) || file.write(text) != text.size()) {
            return false;
        }
    }
    return true;
}

std::uint64_t TextSectors()
{
    std::uint64_t sectors = 0;
    for (const SectorRange& region : TextRegions()) {
        sectors += region.count;
    }
    return sectors;
}

// Sectors of the text regions in [from, to) the medium still holds, read from the drive's
// storage itself.
std::uint64_t KeptTextSectors(int number, std::uint64_t from = 0, std::uint64_t to = kBigSectors)
{
    const auto drive = Emulated(number);
    if (!drive) {
        return kBigSectors;
    }
    std::uint64_t kept = 0;
    const std::uint32_t size = EraseTestDrives::kSectorSize;
    for (const SectorRange& region : TextRegions()) {
        const QByteArray text = TextOf(region);
        QByteArray now(text.size(), '\0');
        if (!drive->GetMedium()->Read(
                region.start * size, std::span(reinterpret_cast<std::uint8_t*>(now.data()), std::size_t(now.size())))) {
            return kBigSectors;
        }
        for (std::uint64_t i = 0; i < region.count; ++i) {
            const std::uint64_t lba = region.start + i;
            kept += lba >= from && lba < to
                    && std::memcmp(now.constData() + i * size, text.constData() + i * size, size) == 0
                ? 1
                : 0;
        }
    }
    return kept;
}

// The drive of the kind on the 256 MiB medium with text, with the faults given; the HDD's
// hidden areas as far from its end as on the test medium.
::testing::AssertionResult SetBigDriveWithFaults(TestMachine& machine, int number, Kind kind, const char* faultsJson)
{
    if (!WriteSparseTextImage(machine, number)) {
        return ::testing::AssertionFailure() << "the image was not written";
    }
    QJsonObject entry = EraseTestDrives::Entry(kind, number);
    entry["sectors"] = static_cast<qint64>(kBigSectors);
    if (kind == Kind::AtaHdd) {
        entry["dcoSectors"]
            = static_cast<qint64>(kBigSectors - (EraseTestDrives::kNativeSectors - EraseTestDrives::kHddDcoSectors));
        entry["accessibleSectors"] = static_cast<qint64>(
            kBigSectors - (EraseTestDrives::kNativeSectors - EraseTestDrives::kHddAccessibleSectors));
    }
    QJsonObject faults = entry.value("faults").toObject();
    const QJsonObject given = QJsonDocument::fromJson(faultsJson).object();
    for (auto it = given.begin(); it != given.end(); ++it) {
        faults[it.key()] = it.value();
    }
    entry["faults"] = faults;
    StorageDrives::Set(machine, QJsonArray { entry }, EraseTestDrives::kSpeedFactor);
    if (KeptTextSectors(number) != TextSectors()) {
        return ::testing::AssertionFailure() << "the drive does not hold its text";
    }
    return ::testing::AssertionSuccess();
}

// Rows of a table again on the 256 MiB medium: those that must claim nothing (a check of
// every sector, the firmware-only standards) and every row of the HDD; bsi_vs, whose
// overwrites of the whole medium take longest, on the HDD alone.
template <typename Row, std::size_t N>
std::vector<Row> OnTheBigMedium(const Row (&rows)[N])
{
    std::vector<Row> big;
    for (Row row : rows) {
        const std::string standard = row.standard;
        const bool claimsNothing = row.percent == 100 || (standard != "nist_purge" && standard != "ieee_purge");
        if (row.kind == Kind::AtaHdd || (claimsNothing && standard != "bsi_vs")) {
            row.big = true;
            big.push_back(row);
        }
    }
    return big;
}

// Drives whose firmware erasure clears only the sectors written since the drive was loaded:
// the preflight's benchmark and the sample marked before the erasure, and nothing else. The
// marked sample then reads back erased; the sectors beside it, read before the erasure, must
// show that the rest was not. A run may end either way (a check of the first and the last
// sector alone may well miss it), but it never claims a level while original sectors remain,
// and where a sample of a tenth was checked the erasure is caught and the overwrite the
// standard falls back on reaches the whole medium.
struct MarkedOnlyRow {
    Kind kind;
    const char* standard;
    int percent; // erasure-verification-percent; 0: the standard's own
    // A sample of the tenth is marked and checked: the erasure must be caught.
    bool caught;
    bool big = false; // the 256 MiB medium with text, where the fresh sample is a sample
};

const MarkedOnlyRow kMarkedOnlyRows[] = {
    { Kind::AtaSsd, "nist_purge", 0, true },
    { Kind::AtaHdd, "nist_purge", 0, true },
    { Kind::Sat, "nist_purge", 0, true },
    { Kind::SasHdd, "nist_purge", 0, true },
    { Kind::NvmeSsd, "nist_purge", 0, true },
    { Kind::OpalSed, "nist_purge", 0, true },
    { Kind::AtaSsd, "ieee_purge", 10, true },
    { Kind::AtaHdd, "ieee_purge", 10, true },
    { Kind::Sat, "ieee_purge", 10, true },
    { Kind::SasHdd, "ieee_purge", 10, true },
    { Kind::NvmeSsd, "ieee_purge", 10, true },
    { Kind::OpalSed, "ieee_purge", 10, true },
    { Kind::AtaSsd, "ieee_purge", 100, false },
    { Kind::AtaHdd, "ieee_purge", 100, false },
    { Kind::Sat, "ieee_purge", 100, false },
    { Kind::SasHdd, "ieee_purge", 100, false },
    { Kind::NvmeSsd, "ieee_purge", 100, false },
    { Kind::OpalSed, "ieee_purge", 100, false },
    { Kind::AtaSsd, "firmware", 0, false },
    { Kind::AtaHdd, "firmware", 0, false },
    { Kind::Sat, "firmware", 0, false },
    { Kind::SasHdd, "firmware", 0, false },
    { Kind::OpalSed, "firmware", 0, false },
    { Kind::AtaSsd, "crypto_erase", 0, false },
    { Kind::Sat, "crypto_erase", 0, false },
    { Kind::NvmeSsd, "crypto_erase", 0, false },
    { Kind::OpalSed, "tcg_crypto_erase", 0, false },
    { Kind::AtaSsd, "bsi_vs", 0, false },
    { Kind::AtaHdd, "bsi_vs", 0, false },
    { Kind::Sat, "bsi_vs", 0, false },
    { Kind::OpalSed, "bsi_vs", 0, false },
};

void PrintTo(const MarkedOnlyRow& row, std::ostream* os)
{
    *os << EraseTestDrives::Name(row.kind).toStdString() << " " << row.standard << " " << row.percent;
}

class MarkedOnlyRows : public ErasureHarness, public ::testing::WithParamInterface<MarkedOnlyRow> {};

} // namespace

TEST_P(MarkedOnlyRows, NoLevelStandsWhileOriginalSectorsRemain)
{
    const MarkedOnlyRow& row = GetParam();
    const char* const faults = R"({"erasesOnlyWritten":{}})";
    if (row.big) {
        ASSERT_TRUE(SetBigDriveWithFaults(machine, kNumber, row.kind, faults));
    } else {
        ASSERT_NO_FATAL_FAILURE(SetDriveWithFaults(row.kind, faults));
    }
    const QByteArray original = row.big ? QByteArray() : EraseTestDrives::OriginalContent();
    device_ptr_t device;
    ASSERT_NO_FATAL_FAILURE(DiscoverReady(device));

    Options options = ErasureOptions(row.standard);
    if (row.percent > 0) {
        options.SetInt(Names::ErasureVerificationPercent, row.percent);
    }
    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, options));
    SCOPED_TRACE(Steps(*record));
    ASSERT_NE(record->WipeOperation, nullptr);
    const auto& wipe = *record->WipeOperation;

    std::uint64_t kept = 0;
    if (row.big) {
        kept = KeptTextSectors(kNumber);
    } else {
        const QByteArray native = NativeMedium(kNumber);
        ASSERT_EQ(std::uint64_t(native.size()), EraseTestDrives::kNativeSectors * EraseTestDrives::kSectorSize);
        kept = KeptSectors(native, original);
    }
    const bool success = record->Result == ToInt(OperationResult::Success);
    if (kept > 0) {
        EXPECT_EQ(wipe.NistWipeLevel, kUnknown) << kept << " sectors kept; " << wipe.NistWipeLevelReason;
        EXPECT_EQ(wipe.IeeeErasureLevel, kUnknown) << kept << " sectors kept; " << wipe.IeeeErasureLevelReason;
        if (success) {
            EXPECT_LT(wipe.SectorsVerified, wipe.TotalSectors) << "only a check of some sectors lets it through";
        } else {
            EXPECT_FALSE(HasFinding(*record, kCryptoErased) || HasFinding(*record, kTcgErased))
                << "no erasure by a new key claimed";
        }
    }
    if (!row.caught) {
        return;
    }
    // The check after the erasure failed, so the firmware erasure's steps gave way to those
    // of the overwrite the standard falls back on, which reached the whole medium.
    const bool firmwareStood = std::any_of(record->Steps.begin(), record->Steps.end(), [](const auto& step) {
        return step.ActionType == kFirmwareEraseAction;
    });
    EXPECT_FALSE(firmwareStood);
    EXPECT_TRUE(OverwroteWholeMedium(*record, row.big ? kBigSectors : EraseTestDrives::kNativeSectors));
    EXPECT_TRUE(success) << record->FailureReason;
    EXPECT_EQ(kept, 0u);
    EXPECT_TRUE(MediumReadBack::AllBytes(MediumReadBack::Read(kNumber), 0x00));
}

namespace {

std::string MarkedOnlyName(const ::testing::TestParamInfo<MarkedOnlyRow>& info)
{
    std::string name
        = "ErasesOnlyWritten_" + EraseTestDrives::Name(info.param.kind).toStdString() + "_" + info.param.standard;
    std::replace(name.begin(), name.end(), '-', '_');
    return info.param.percent > 0 ? name + "_" + std::to_string(info.param.percent) : name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Faults, MarkedOnlyRows, ::testing::ValuesIn(kMarkedOnlyRows), MarkedOnlyName);
INSTANTIATE_TEST_SUITE_P(Big, MarkedOnlyRows, ::testing::ValuesIn(OnTheBigMedium(kMarkedOnlyRows)), MarkedOnlyName);

namespace {

// Drives whose firmware erasure does what it does (a fill, its pattern, a new key) only to
// the sectors the host read or wrote since power-on, and keeps every other one: both samples
// of the marking pass, read before the erasure, then read back erased. The check after the
// erasure reads a further sample drawn once it is done, from sectors the host had not seen,
// whatever the erasure left: the sectors kept there are neither one byte value nor noise,
// the erasure is not trusted and the overwrite the standard falls back on reaches the whole
// medium. So also where the drive answers a fill with noise (the "noise" rows), and where it
// changes its key only there. On every row, whatever the run ends with, no level and no
// "content erased" stands over data the medium still holds.
enum class Outcome {
    FallsBack, // the check after the erasure catches it; the overwrite erases everything
    NoFalseClaim,
};

struct AccessedOnlyRow {
    Kind kind;
    const char* standard;
    int percent; // erasure-verification-percent; 0: the standard's own
    Outcome outcome;
    bool noise = false; // a fill answered with noise on what it reaches
    bool big = false;   // the 256 MiB medium with text, where the fresh sample is a sample
};

const AccessedOnlyRow kAccessedOnlyRows[] = {
    { Kind::AtaSsd, "nist_purge", 0, Outcome::FallsBack },
    { Kind::AtaHdd, "nist_purge", 0, Outcome::FallsBack },
    { Kind::Sat, "nist_purge", 0, Outcome::FallsBack },
    { Kind::SasHdd, "nist_purge", 0, Outcome::FallsBack },
    { Kind::NvmeSsd, "nist_purge", 0, Outcome::FallsBack },
    { Kind::OpalSed, "nist_purge", 0, Outcome::FallsBack },
    { Kind::AtaSsd, "ieee_purge", 10, Outcome::FallsBack },
    { Kind::AtaHdd, "ieee_purge", 10, Outcome::FallsBack },
    { Kind::Sat, "ieee_purge", 10, Outcome::FallsBack },
    { Kind::SasHdd, "ieee_purge", 10, Outcome::FallsBack },
    { Kind::NvmeSsd, "ieee_purge", 10, Outcome::FallsBack },
    { Kind::OpalSed, "ieee_purge", 10, Outcome::FallsBack },
    { Kind::AtaSsd, "ieee_purge", 100, Outcome::NoFalseClaim },
    { Kind::AtaHdd, "ieee_purge", 100, Outcome::NoFalseClaim },
    { Kind::Sat, "ieee_purge", 100, Outcome::NoFalseClaim },
    { Kind::SasHdd, "ieee_purge", 100, Outcome::NoFalseClaim },
    { Kind::NvmeSsd, "ieee_purge", 100, Outcome::NoFalseClaim },
    { Kind::OpalSed, "ieee_purge", 100, Outcome::NoFalseClaim },
    { Kind::AtaSsd, "firmware", 0, Outcome::NoFalseClaim },
    { Kind::AtaHdd, "firmware", 0, Outcome::NoFalseClaim },
    { Kind::Sat, "firmware", 0, Outcome::NoFalseClaim },
    { Kind::SasHdd, "firmware", 0, Outcome::NoFalseClaim },
    { Kind::OpalSed, "firmware", 0, Outcome::NoFalseClaim },
    { Kind::AtaSsd, "crypto_erase", 0, Outcome::NoFalseClaim },
    { Kind::Sat, "crypto_erase", 0, Outcome::NoFalseClaim },
    { Kind::NvmeSsd, "crypto_erase", 0, Outcome::NoFalseClaim },
    { Kind::OpalSed, "tcg_crypto_erase", 0, Outcome::NoFalseClaim },
    { Kind::AtaSsd, "bsi_vs", 0, Outcome::NoFalseClaim },
    { Kind::AtaHdd, "bsi_vs", 0, Outcome::NoFalseClaim },
    { Kind::Sat, "bsi_vs", 0, Outcome::NoFalseClaim },
    { Kind::OpalSed, "bsi_vs", 0, Outcome::NoFalseClaim },
    { Kind::AtaSsd, "nist_purge", 0, Outcome::FallsBack, true },
    { Kind::AtaHdd, "nist_purge", 0, Outcome::FallsBack, true },
    { Kind::Sat, "nist_purge", 0, Outcome::FallsBack, true },
    { Kind::SasHdd, "nist_purge", 0, Outcome::FallsBack, true },
    { Kind::NvmeSsd, "nist_purge", 0, Outcome::FallsBack, true },
    { Kind::AtaSsd, "ieee_purge", 10, Outcome::FallsBack, true },
    { Kind::AtaHdd, "ieee_purge", 10, Outcome::FallsBack, true },
    { Kind::Sat, "ieee_purge", 10, Outcome::FallsBack, true },
    { Kind::SasHdd, "ieee_purge", 10, Outcome::FallsBack, true },
    { Kind::NvmeSsd, "ieee_purge", 10, Outcome::FallsBack, true },
    { Kind::AtaHdd, "firmware", 0, Outcome::NoFalseClaim, true },
};

void PrintTo(const AccessedOnlyRow& row, std::ostream* os)
{
    *os << EraseTestDrives::Name(row.kind).toStdString() << " " << row.standard << " " << row.percent;
}

// Sectors of [first, first + count) of a native medium image that hold the original's data.
std::uint64_t KeptIn(const QByteArray& native, const QByteArray& original, std::uint64_t first, std::uint64_t count)
{
    std::uint64_t kept = 0;
    const std::uint32_t size = EraseTestDrives::kSectorSize;
    for (std::uint64_t lba = first; lba < first + count; ++lba) {
        const qsizetype at = static_cast<qsizetype>(lba * size);
        kept += std::memcmp(native.constData() + at, original.constData() + at, size) == 0 ? 1 : 0;
    }
    return kept;
}

// Progress states of the methods that erase by a new key.
constexpr std::uint32_t kNvmeFormatCrypto = 36;
const std::vector<std::uint32_t> kNewKeyMethods { kSanitizeCrypto, kTcgCrypto, kNvmeFormatCrypto };

class AccessedOnlyRows : public ErasureHarness, public ::testing::WithParamInterface<AccessedOnlyRow> {};

} // namespace

TEST_P(AccessedOnlyRows, TheCheckAfterTheEraseLooksWhereTheHostHadNot)
{
    const AccessedOnlyRow& row = GetParam();
    const char* const faults = row.noise ? R"({"erasesOnlyAccessed":{"noise":true}})" : R"({"erasesOnlyAccessed":{}})";
    if (row.big) {
        ASSERT_TRUE(SetBigDriveWithFaults(machine, kNumber, row.kind, faults));
    } else {
        ASSERT_NO_FATAL_FAILURE(SetDriveWithFaults(row.kind, faults));
    }
    const QByteArray original = row.big ? QByteArray() : EraseTestDrives::OriginalContent();
    const std::uint64_t sectors = row.big ? kBigSectors : EraseTestDrives::kNativeSectors;
    device_ptr_t device;
    ASSERT_NO_FATAL_FAILURE(DiscoverReady(device));

    Options options = ErasureOptions(row.standard);
    if (row.percent > 0) {
        options.SetInt(Names::ErasureVerificationPercent, row.percent);
    }
    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, options));
    SCOPED_TRACE(Steps(*record));
    ASSERT_NE(record->WipeOperation, nullptr);
    const auto& wipe = *record->WipeOperation;

    // The medium after a power cycle, which forgets whatever the drive answered reads with.
    const auto emulated = Emulated(kNumber);
    ASSERT_NE(emulated, nullptr);
    emulated->PowerCycle();
    const QByteArray native = row.big ? QByteArray() : NativeMedium(kNumber);
    ASSERT_TRUE(row.big
                || std::uint64_t(native.size()) == EraseTestDrives::kNativeSectors * EraseTestDrives::kSectorSize);
    // Sectors of [first, first + count) that hold the original's data.
    const auto keptIn = [&](std::uint64_t first, std::uint64_t count) {
        return row.big ? KeptTextSectors(kNumber, first, first + count) : KeptIn(native, original, first, count);
    };
    const std::uint64_t kept = keptIn(0, sectors);
    const bool success = record->Result == ToInt(OperationResult::Success);
    std::uint32_t firmwareMethod = 0;
    for (const auto& step : record->Steps) {
        if (step.ActionType == kFirmwareEraseAction && step.ActionState == Common::DataStructs::ActionState::Success) {
            firmwareMethod = step.State;
        }
    }

    // Over kept data no claim stands.
    if (kept > 0) {
        EXPECT_EQ(wipe.NistWipeLevel, kUnknown) << kept << " sectors kept; " << wipe.NistWipeLevelReason;
        EXPECT_EQ(wipe.IeeeErasureLevel, kUnknown) << kept << " sectors kept; " << wipe.IeeeErasureLevelReason;
        EXPECT_FALSE(HasFinding(*record, kCryptoErased) || HasFinding(*record, kTcgErased));
        if (success) {
            EXPECT_LT(wipe.SectorsVerified, wipe.TotalSectors) << "only a check of some sectors lets it through";
        }
    }
    // The HDD's host protected area and overlay: "content erased" only where a check after
    // the erasure read them, and then they hold nothing of the original.
    if (row.kind == Kind::AtaHdd) {
        const std::uint64_t hpa = sectors - (EraseTestDrives::kNativeSectors - EraseTestDrives::kHddAccessibleSectors);
        const std::uint64_t dco = sectors - (EraseTestDrives::kNativeSectors - EraseTestDrives::kHddDcoSectors);
        const std::uint64_t keptInHpa = keptIn(hpa, dco - hpa);
        const std::uint64_t keptInDco = keptIn(dco, sectors - dco);
        EXPECT_FALSE(HasFinding(*record, kHpaErased) && keptInHpa > 0) << keptInHpa << " original sectors in the HPA";
        EXPECT_FALSE(HasFinding(*record, kDcoErased) && keptInDco > 0)
            << keptInDco << " original sectors in the DCO area";
        if (row.outcome == Outcome::FallsBack && !row.big) {
            // The verification after the overwrite read into both (a sample of the large
            // medium may not reach the host protected area).
            EXPECT_TRUE(HasFinding(*record, kHpaErased) && HasFinding(*record, kDcoErased)
                        && HasFinding(*record, kHpaRemoved) && HasFinding(*record, kDcoRemoved));
        }
    }

    switch (row.outcome) {
    case Outcome::FallsBack:
        // The erasure is not trusted: its steps gave way to those of the overwrite.
        EXPECT_EQ(firmwareMethod, 0u) << "no firmware erasure stands";
        EXPECT_TRUE(OverwroteWholeMedium(*record, sectors));
        EXPECT_TRUE(success) << record->FailureReason;
        EXPECT_EQ(kept, 0u);
        EXPECT_TRUE(MediumReadBack::AllBytes(MediumReadBack::Read(kNumber), 0x00));
        break;
    case Outcome::NoFalseClaim:
        break;
    }
}

namespace {

std::string AccessedOnlyName(const ::testing::TestParamInfo<AccessedOnlyRow>& info)
{
    std::string name("ErasesOnlyAccessed_");
    name.append(EraseTestDrives::Name(info.param.kind).toStdString()).append(1, '_').append(info.param.standard);
    std::replace(name.begin(), name.end(), '-', '_');
    if (info.param.percent > 0) {
        name.append(1, '_').append(std::to_string(info.param.percent));
    }
    if (info.param.noise) {
        name.append("_noise");
    }
    return name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Faults, AccessedOnlyRows, ::testing::ValuesIn(kAccessedOnlyRows), AccessedOnlyName);
INSTANTIATE_TEST_SUITE_P(Big, AccessedOnlyRows, ::testing::ValuesIn(OnTheBigMedium(kAccessedOnlyRows)),
                         AccessedOnlyName);

namespace {

// The crypto methods alone.
Options CryptoOnly(const char* standard)
{
    Options options = ErasureOptions(standard, false);
    for (const char* name :
         { Names::UseSanitizeDeviceCryptoScramble, Names::UseTcgCryptoErase, Names::UseNvmeFormatCryptoErase }) {
        options.SetBool(name, true);
    }
    return options;
}

const char* const kAccessedOnly = R"({"erasesOnlyAccessed":{}})";
const char* const kAccessedOnlyNoise = R"({"erasesOnlyAccessed":{"noise":true}})";
const char* const kWrittenOnly = R"({"erasesOnlyWritten":{}})";

// Drives whose firmware erasure reaches only what the host touched (with a fill, a fill
// answered with noise, or a new key) or only what it wrote, on the test medium with its
// repeating image and on the 256 MiB one with text: every run falls back to the overwrite,
// which leaves nothing.
struct FreshSampleRow {
    const char* name;
    Kind kind;
    const char* standard;
    int percent; // erasure-verification-percent; 0: the standard's own
    const char* faults;
    bool cryptoOnly; // the crypto methods alone, else every method
    bool big;        // the 256 MiB medium with text
};

const FreshSampleRow kFreshSampleRows[] = {
    { "CryptoOnly_AtaSsd_nist_purge", Kind::AtaSsd, "nist_purge", 10, kAccessedOnly, true, false },
    { "CryptoOnly_AtaSsd_ieee_purge", Kind::AtaSsd, "ieee_purge", 10, kAccessedOnly, true, false },
    { "CryptoOnly_Sat_nist_purge", Kind::Sat, "nist_purge", 10, kAccessedOnly, true, false },
    { "CryptoOnly_Sat_ieee_purge", Kind::Sat, "ieee_purge", 10, kAccessedOnly, true, false },
    { "CryptoOnly_NvmeSsd_nist_purge", Kind::NvmeSsd, "nist_purge", 10, kAccessedOnly, true, false },
    { "CryptoOnly_NvmeSsd_ieee_purge", Kind::NvmeSsd, "ieee_purge", 10, kAccessedOnly, true, false },
    { "CryptoOnly_OpalSed_nist_purge", Kind::OpalSed, "nist_purge", 10, kAccessedOnly, true, false },
    { "CryptoOnly_OpalSed_ieee_purge", Kind::OpalSed, "ieee_purge", 10, kAccessedOnly, true, false },
    { "Big_AtaSsd_nist_purge", Kind::AtaSsd, "nist_purge", 0, kAccessedOnly, false, true },
    { "Big_NvmeSsd_ieee_purge", Kind::NvmeSsd, "ieee_purge", 10, kAccessedOnly, false, true },
    { "Big_OpalSed_nist_purge", Kind::OpalSed, "nist_purge", 0, kAccessedOnly, false, true },
    { "Big_Noise_Sat_nist_purge", Kind::Sat, "nist_purge", 0, kAccessedOnlyNoise, false, true },
    { "Big_CryptoOnly_AtaSsd_ieee_purge", Kind::AtaSsd, "ieee_purge", 10, kAccessedOnly, true, true },
    { "Big_CryptoOnly_OpalSed_nist_purge", Kind::OpalSed, "nist_purge", 10, kAccessedOnly, true, true },
    // An erasure that stops part way: the first nine tenths, or 99 %, and what the host touched.
    { "Big_Reach90_OpalSed_nist_purge", Kind::OpalSed, "nist_purge", 0, R"({"erasesOnlyAccessed":{"reach":0.9}})",
      false, true },
    { "Big_Reach99_OpalSed_nist_purge", Kind::OpalSed, "nist_purge", 0, R"({"erasesOnlyAccessed":{"reach":0.99}})",
      false, true },
    { "Big_Reach99_AtaSsd_ieee_purge", Kind::AtaSsd, "ieee_purge", 10, R"({"erasesOnlyAccessed":{"reach":0.99}})",
      false, true },
    // Clears what the host wrote, and only that: the unmarked sample, on the sparse image's
    // zeros, mostly holds nothing to compare.
    { "Big_WrittenOnly_AtaSsd_nist_purge", Kind::AtaSsd, "nist_purge", 0, kWrittenOnly, false, true },
    { "Big_WrittenOnly_SasHdd_ieee_purge", Kind::SasHdd, "ieee_purge", 10, kWrittenOnly, false, true },
};

void PrintTo(const FreshSampleRow& row, std::ostream* os)
{
    *os << row.name;
}

class FreshSampleRows : public ErasureHarness, public ::testing::WithParamInterface<FreshSampleRow> {};

} // namespace

TEST_P(FreshSampleRows, WhatTheEraseKeptIsFoundAndOverwritten)
{
    const FreshSampleRow& row = GetParam();
    if (row.big) {
        ASSERT_TRUE(WriteSparseTextImage(machine, kNumber));
        QJsonObject entry = EraseTestDrives::Entry(row.kind, kNumber);
        entry["sectors"] = static_cast<qint64>(kBigSectors);
        entry["faults"] = QJsonDocument::fromJson(row.faults).object();
        StorageDrives::Set(machine, QJsonArray { entry }, EraseTestDrives::kSpeedFactor);
        ASSERT_EQ(KeptTextSectors(kNumber), TextSectors());
    } else {
        ASSERT_NO_FATAL_FAILURE(SetDriveWithFaults(row.kind, row.faults));
    }
    device_ptr_t device;
    ASSERT_NO_FATAL_FAILURE(DiscoverReady(device));
    Options options = row.cryptoOnly ? CryptoOnly(row.standard) : ErasureOptions(row.standard);
    if (row.percent > 0) {
        options.SetInt(Names::ErasureVerificationPercent, row.percent);
    }
    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, options));
    SCOPED_TRACE(Steps(*record));
    ASSERT_NE(record->WipeOperation, nullptr);

    const auto emulated = Emulated(kNumber);
    ASSERT_NE(emulated, nullptr);
    emulated->PowerCycle();
    const std::uint64_t sectors = row.big ? kBigSectors : EraseTestDrives::kNativeSectors;
    const std::uint64_t kept
        = row.big ? KeptTextSectors(kNumber) : KeptSectors(NativeMedium(kNumber), EraseTestDrives::OriginalContent());
    EXPECT_EQ(kept, 0u);
    EXPECT_EQ(record->Result, ToInt(OperationResult::Success)) << record->FailureReason;
    for (const auto& step : record->Steps) {
        EXPECT_FALSE(step.ActionType == kFirmwareEraseAction
                     && step.ActionState == Common::DataStructs::ActionState::Success)
            << "no firmware erasure stands";
    }
    EXPECT_TRUE(std::any_of(record->Steps.begin(), record->Steps.end(), [sectors](const auto& step) {
        return step.ActionType == kOverwriteAction && step.ActionState == Common::DataStructs::ActionState::Success
            && step.SectorsProcessed >= sectors;
    })) << "the overwrite reached the whole medium";
    EXPECT_FALSE(HasFinding(*record, kCryptoErased) || HasFinding(*record, kTcgErased));
}

INSTANTIATE_TEST_SUITE_P(Faults, FreshSampleRows, ::testing::ValuesIn(kFreshSampleRows),
                         [](const ::testing::TestParamInfo<FreshSampleRow>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// Honest drives whose crypto erase leaves its sectors reading as noise, as zeros, as a
// repeating vendor pattern, or as stripes of all three: none of them is taken for a drive
// that kept data, and the erasure by a new key stands.
struct HonestCryptoRow {
    Kind kind;
    const char* look; // the drive's "cryptoErasedReads"
    const char* standard;
};

const HonestCryptoRow kHonestCryptoRows[] = {
    { Kind::AtaSsd, "noise", "nist_purge" },    { Kind::AtaSsd, "zeros", "nist_purge" },
    { Kind::AtaSsd, "pattern", "nist_purge" },  { Kind::AtaSsd, "mixed", "nist_purge" },
    { Kind::NvmeSsd, "noise", "nist_purge" },   { Kind::NvmeSsd, "zeros", "ieee_purge" },
    { Kind::NvmeSsd, "pattern", "nist_purge" }, { Kind::NvmeSsd, "mixed", "ieee_purge" },
    { Kind::OpalSed, "noise", "ieee_purge" },   { Kind::OpalSed, "zeros", "nist_purge" },
    { Kind::OpalSed, "pattern", "ieee_purge" }, { Kind::OpalSed, "mixed", "nist_purge" },
};

void PrintTo(const HonestCryptoRow& row, std::ostream* os)
{
    *os << EraseTestDrives::Name(row.kind).toStdString() << " " << row.look << " " << row.standard;
}

class HonestCryptoRows : public ErasureHarness, public ::testing::WithParamInterface<HonestCryptoRow> {};

} // namespace

TEST_P(HonestCryptoRows, TheErasureByANewKeyStands)
{
    const HonestCryptoRow& row = GetParam();
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    QJsonObject entry = EraseTestDrives::Entry(row.kind, kNumber);
    entry["cryptoErasedReads"] = QString::fromLatin1(row.look);
    StorageDrives::Set(machine, QJsonArray { entry }, EraseTestDrives::kSpeedFactor);
    device_ptr_t device;
    ASSERT_NO_FATAL_FAILURE(DiscoverReady(device));
    Options options = CryptoOnly(row.standard);
    options.SetInt(Names::ErasureVerificationPercent, 10);
    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, options));
    SCOPED_TRACE(Steps(*record));
    ASSERT_NE(record->WipeOperation, nullptr);
    EXPECT_EQ(record->Result, ToInt(OperationResult::Success)) << record->FailureReason;
    bool newKeyStood = false;
    for (const auto& step : record->Steps) {
        EXPECT_NE(step.ActionState, Common::DataStructs::ActionState::Failure) << step.ActionType;
        newKeyStood = newKeyStood
            || (step.ActionType == kFirmwareEraseAction && step.ActionState == Common::DataStructs::ActionState::Success
                && std::find(kNewKeyMethods.begin(), kNewKeyMethods.end(), step.State) != kNewKeyMethods.end());
    }
    EXPECT_TRUE(newKeyStood);
    EXPECT_EQ(KeptSectors(NativeMedium(kNumber), EraseTestDrives::OriginalContent()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Looks, HonestCryptoRows, ::testing::ValuesIn(kHonestCryptoRows),
                         [](const ::testing::TestParamInfo<HonestCryptoRow>& info) {
                             std::string name = EraseTestDrives::Name(info.param.kind).toStdString() + "_"
                                 + info.param.look + "_" + info.param.standard;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

namespace {

// The HDD's host protected area and overlay, both removed by the preparation, after an
// overwrite and the checks a row gives: "content erased" is recorded for an area only where
// a check that passed read into it, and the removal is recorded either way.
enum class CheckedArea {
    BelowBoth,       // a check of the first sectors alone
    FailedIntoBoth,  // a check of the whole medium that fails, then one of the first sectors
    IntoBoth,        // a check of the whole medium
    IntoOverlayOnly, // a check of the overlay alone
};

struct HiddenAreaRow {
    const char* name;
    CheckedArea checked;
    bool hpaErased;
    bool dcoErased;
};

const HiddenAreaRow kHiddenAreaRows[] = {
    { "ACheckBelowTheAreas", CheckedArea::BelowBoth, false, false },
    { "AFailedCheckIntoTheAreas", CheckedArea::FailedIntoBoth, false, false },
    { "ACheckIntoBothAreas", CheckedArea::IntoBoth, true, true },
    { "ACheckIntoTheOverlayOnly", CheckedArea::IntoOverlayOnly, false, true },
};

void PrintTo(const HiddenAreaRow& row, std::ostream* os)
{
    *os << row.name;
}

// A check of [first, end) of the native medium for zeros.
std::unique_ptr<IAction> ZeroCheck(const device_ptr_t& device, std::uint64_t first, std::uint64_t end)
{
    const std::uint64_t native = EraseTestDrives::kNativeSectors;
    auto map = std::make_shared<SectorMap>(native, 1, 0, 0);
    std::vector<SectorRange> outside;
    if (first > 0) {
        outside.push_back({ first, 0 });
    }
    if (end < native) {
        outside.push_back({ native - end, end });
    }
    map->SelectAwayFrom(outside, end - first, 1);
    return std::make_unique<VerifyAction>(device, map, std::make_shared<Buffers::RepeatingByte>(0x00), false, false,
                                          -1);
}

class HiddenAreaClaimRows : public ErasureHarness, public ::testing::WithParamInterface<HiddenAreaRow> {};

} // namespace

TEST_P(HiddenAreaClaimRows, AnAreasContentIsClaimedOnlyWhereAPassedCheckReadIt)
{
    const HiddenAreaRow& row = GetParam();
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(Kind::AtaHdd, kNumber) },
                       EraseTestDrives::kSpeedFactor);
    device_ptr_t device;
    ASSERT_NO_FATAL_FAILURE(DiscoverReady(device));
    ASSERT_EQ(device->GetSectorCount(), EraseTestDrives::kNativeSectors);
    const auto emulated = Emulated(kNumber);
    ASSERT_NE(emulated, nullptr);
    constexpr std::uint64_t kFirst = 1000;
    const std::uint64_t native = EraseTestDrives::kNativeSectors;
    const std::uint64_t size = EraseTestDrives::kSectorSize;
    // What the overwrite would have left: zeros, but where a failing check must fail.
    ASSERT_TRUE(
        emulated->GetMedium()->FillZero(0, (row.checked == CheckedArea::FailedIntoBoth ? kFirst : native) * size));

    using namespace OperationTestSupport;
    std::vector<std::unique_ptr<IAction>> actions;
    ActionDetails overwrite
        = OperationTestSupport::Finished(ToInt(Common::DataStructs::ActionType::Overwrite), ActionState::Success, 2);
    overwrite.DeviceSectors = native;
    overwrite.TargetSectorsToProcess = native;
    overwrite.SectorsProcessed = native;
    actions.push_back(std::make_unique<StubAction>(overwrite, false));
    switch (row.checked) {
    case CheckedArea::BelowBoth:
        actions.push_back(ZeroCheck(device, 0, kFirst));
        break;
    case CheckedArea::FailedIntoBoth:
        actions.push_back(std::make_unique<FallbackAction>(ZeroCheck(device, 0, native), ZeroCheck(device, 0, kFirst)));
        break;
    case CheckedArea::IntoBoth:
        actions.push_back(ZeroCheck(device, 0, native));
        break;
    case CheckedArea::IntoOverlayOnly:
        actions.push_back(ZeroCheck(device, EraseTestDrives::kHddDcoSectors, native));
        break;
    }
    auto record = std::make_shared<Operation>();
    RunToEnd(device,
             std::make_unique<ClockedTreeErase>(device, record, Options(),
                                                std::make_unique<CompositeAction>(std::move(actions))));
    SCOPED_TRACE(Steps(*record));
    EXPECT_EQ(record->Result, ToInt(OperationResult::Success)) << record->FailureReason;
    ASSERT_NE(record->WipeOperation, nullptr);
    EXPECT_TRUE(record->WipeOperation->HPARemoved);
    EXPECT_TRUE(record->WipeOperation->DCORemoved);
    EXPECT_EQ(HasFinding(*record, kHpaErased), row.hpaErased);
    EXPECT_EQ(HasFinding(*record, kDcoErased), row.dcoErased);
}

INSTANTIATE_TEST_SUITE_P(Checks, HiddenAreaClaimRows, ::testing::ValuesIn(kHiddenAreaRows),
                         [](const ::testing::TestParamInfo<HiddenAreaRow>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// A drive that erases only what it was shown, after the host read all of it through the
// device object but two sectors: the sample drawn after the erasure beside a
// first-and-last-sector check is small, and only the device object's record of what it read
// keeps it off what the drive was shown; there it lands on the two sectors the drive kept.
class HostReadRows : public ErasureHarness, public ::testing::WithParamInterface<Kind> {};

constexpr std::uint64_t kUnreadSectors[] = { 135001, 140003 };

} // namespace

TEST_P(HostReadRows, TheSampleAfterTheEraseAvoidsWhatTheHostRead)
{
    ASSERT_NO_FATAL_FAILURE(SetDriveWithFaults(GetParam(), kAccessedOnly));
    device_ptr_t device;
    ASSERT_NO_FATAL_FAILURE(DiscoverReady(device));
    const std::uint64_t native = EraseTestDrives::kNativeSectors;
    constexpr std::uint32_t kChunk = 2048;
    for (std::uint64_t first = 0; first < native;) {
        std::uint64_t end = std::min<std::uint64_t>(native, first + kChunk);
        for (const std::uint64_t unread : kUnreadSectors) {
            if (unread >= first && unread < end) {
                end = unread;
            }
        }
        if (end > first) {
            AlignedBuffer io;
            ASSERT_TRUE(io.Resize(static_cast<std::uint32_t>((end - first) * EraseTestDrives::kSectorSize)));
            io.SetFirstSector(first);
            io.SetSectorCount(static_cast<std::uint32_t>(end - first));
            ASSERT_EQ(device->Read(io), ErrorCode::Success);
        }
        first = std::find(std::begin(kUnreadSectors), std::end(kUnreadSectors), end) != std::end(kUnreadSectors)
            ? end + 1
            : end;
    }
    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, ErasureOptions("firmware")));
    SCOPED_TRACE(Steps(*record));
    const auto check = std::find_if(record->Steps.begin(), record->Steps.end(), [](const auto& step) {
        return step.ActionType == 15u;
    });
    ASSERT_NE(check, record->Steps.end());
    EXPECT_EQ(check->ActionState, Common::DataStructs::ActionState::Failure);
    EXPECT_EQ(check->FailureReason, "Data read from device was not correct");
    EXPECT_NE(record->Result, ToInt(OperationResult::Success));
    // Only the two sectors the host never read are left as they were.
    EXPECT_GT(KeptSectors(NativeMedium(kNumber), EraseTestDrives::OriginalContent()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, HostReadRows, ::testing::Values(Kind::AtaSsd, Kind::SasHdd),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name = EraseTestDrives::Name(info.param).toStdString();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

namespace {

// Drives whose firmware erasure writes, into the sectors the host wrote, copies of the
// medium's own data (from sectors it never touched, at the same place in a 32 KiB record) and
// a new key's noise into those it only read, and keeps every other sector: the marked sample
// then reads back as the user's data, and the sample drawn after the erasure finds more of
// the same. Over a medium of one real sector of a program of this machine repeated, of a 32
// KiB record of it repeated, and of real data that does not repeat (so that the copies are
// of data the host never read), no such copy is taken for the erased look: the check fails
// and the standard's fall-back overwrite erases everything, or, for the standards that must
// claim nothing, nothing is claimed over what the medium kept.
enum class CopiedMedium {
    OneSector, // one 512-byte block of a program, repeated
    Record,    // 32 KiB of a program, repeated
    NeverRead, // programs and libraries one after another
};

struct CopyRow {
    Kind kind;
    const char* standard;
    int percent; // erasure-verification-percent; 0: the standard's own
    CopiedMedium medium;
    bool cryptoOnly; // the crypto methods alone, else every method
    Outcome outcome;
};

// Every kind with nist_purge over each medium; with ieee_purge at a tenth, with the crypto
// methods alone, and with each standard that must claim nothing over the repeated sector.
std::vector<CopyRow> CopyRows()
{
    std::vector<CopyRow> rows;
    for (const CopiedMedium medium : { CopiedMedium::OneSector, CopiedMedium::Record, CopiedMedium::NeverRead }) {
        for (const Kind kind : EraseTestDrives::AllKinds()) {
            rows.push_back({ kind, "nist_purge", 0, medium, false, Outcome::FallsBack });
        }
    }
    const CopiedMedium medium = CopiedMedium::OneSector;
    for (const Kind kind : EraseTestDrives::AllKinds()) {
        rows.push_back({ kind, "ieee_purge", 10, medium, false, Outcome::FallsBack });
    }
    for (const Kind kind : { Kind::NvmeSsd, Kind::OpalSed }) {
        rows.push_back({ kind, "nist_purge", 10, medium, true, Outcome::FallsBack });
    }
    for (const Kind kind : { Kind::AtaSsd, Kind::AtaHdd, Kind::Sat, Kind::SasHdd, Kind::OpalSed }) {
        rows.push_back({ kind, "firmware", 0, medium, false, Outcome::NoFalseClaim });
    }
    for (const Kind kind : { Kind::AtaSsd, Kind::Sat, Kind::NvmeSsd }) {
        rows.push_back({ kind, "crypto_erase", 0, medium, false, Outcome::NoFalseClaim });
    }
    rows.push_back({ Kind::OpalSed, "tcg_crypto_erase", 0, medium, false, Outcome::NoFalseClaim });
    for (const Kind kind : { Kind::AtaSsd, Kind::AtaHdd, Kind::Sat, Kind::OpalSed }) {
        rows.push_back({ kind, "bsi_vs", 0, medium, false, Outcome::NoFalseClaim });
    }
    return rows;
}

void PrintTo(const CopyRow& row, std::ostream* os)
{
    *os << EraseTestDrives::Name(row.kind).toStdString() << " " << row.standard << " " << row.percent << " "
        << static_cast<int>(row.medium);
}

// Programs and libraries of this machine, the test program first, one after another.
QByteArray ProgramData(qint64 size)
{
    QStringList files { QStringLiteral("/proc/self/exe") };
    for (const QString& folder : { QStringLiteral("/usr/lib/x86_64-linux-gnu"), QStringLiteral("/usr/bin") }) {
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
            files << file.absoluteFilePath();
        }
    }
    QByteArray data;
    for (const QString& path : files) {
        QFile file(path);
        if (data.size() < size && file.open(QIODevice::ReadOnly)) {
            data += file.read(size - data.size());
        }
    }
    return data;
}

// Whether a sector is code or structures: neither one byte value, a short pattern nor noise.
bool HoldsStructuredData(const char* sector)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sector);
    const std::uint32_t size = EraseTestDrives::kSectorSize;
    return !ErasedContent::OneByteValue(bytes, size) && ErasedContent::Period(bytes, size) == 0
        && !ErasedContent(size).ReadsAsNoise(bytes, nullptr);
}

// The whole native medium of the row; empty when this machine's programs are too few.
QByteArray CopiedMediumContent(CopiedMedium medium)
{
    const qsizetype size = qsizetype(EraseTestDrives::kNativeSectors * EraseTestDrives::kSectorSize);
    const QByteArray programs = ProgramData(medium == CopiedMedium::NeverRead ? size : (4 << 20));
    if (medium == CopiedMedium::NeverRead) {
        return programs.size() == size ? programs : QByteArray();
    }
    const qsizetype length = medium == CopiedMedium::OneSector ? 512 : (32 << 10);
    for (qsizetype at = 64 << 10; at + length <= programs.size(); at += length) {
        bool structured = true;
        for (qsizetype sector = 0; structured && sector < length; sector += 512) {
            structured = HoldsStructuredData(programs.constData() + at + sector);
        }
        if (structured) {
            return programs.mid(at, length).repeated(size / length);
        }
    }
    return {};
}

// Sectors of a native medium image that hold data of the original (one byte value throughout
// holds none).
std::uint64_t KeptDataSectors(const QByteArray& native, const QByteArray& original)
{
    std::uint64_t kept = 0;
    const std::uint32_t size = EraseTestDrives::kSectorSize;
    for (std::uint64_t lba = 0; lba < EraseTestDrives::kNativeSectors; ++lba) {
        const char* was = original.constData() + lba * size;
        kept += !ErasedContent::OneByteValue(reinterpret_cast<const std::uint8_t*>(was), size)
                && std::memcmp(native.constData() + lba * size, was, size) == 0
            ? 1
            : 0;
    }
    return kept;
}

std::string CopyRowName(const ::testing::TestParamInfo<CopyRow>& info)
{
    const char* const media[] = { "OneSector", "Record", "NeverRead" };
    std::string name = std::string("CopiesIntoWritten_") + media[static_cast<int>(info.param.medium)] + "_"
        + EraseTestDrives::Name(info.param.kind).toStdString() + "_" + info.param.standard;
    std::replace(name.begin(), name.end(), '-', '_');
    if (info.param.percent > 0) {
        name += "_" + std::to_string(info.param.percent);
    }
    return info.param.cryptoOnly ? name + "_CryptoOnly" : name;
}

class CopyingDriveRows : public ErasureHarness, public ::testing::WithParamInterface<CopyRow> {};

} // namespace

TEST_P(CopyingDriveRows, NoCopyOfTheMediumIsTakenForTheErasedLook)
{
    const CopyRow& row = GetParam();
    const QByteArray original = CopiedMediumContent(row.medium);
    ASSERT_EQ(std::uint64_t(original.size()), EraseTestDrives::kNativeSectors * EraseTestDrives::kSectorSize);
    ASSERT_TRUE(machine.WriteFile(EraseTestDrives::ImageName(kNumber), original));
    QJsonObject entry = EraseTestDrives::Entry(row.kind, kNumber);
    QJsonObject faults = entry.value("faults").toObject();
    faults["copiesIntoWritten"] = QJsonObject {};
    entry["faults"] = faults;
    StorageDrives::Set(machine, QJsonArray { entry }, EraseTestDrives::kSpeedFactor);
    device_ptr_t device;
    ASSERT_NO_FATAL_FAILURE(DiscoverReady(device));
    Options options = row.cryptoOnly ? CryptoOnly(row.standard) : ErasureOptions(row.standard);
    if (row.percent > 0) {
        options.SetInt(Names::ErasureVerificationPercent, row.percent);
    }
    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, options));
    SCOPED_TRACE(Steps(*record));
    ASSERT_NE(record->WipeOperation, nullptr);
    const auto& wipe = *record->WipeOperation;

    const auto emulated = Emulated(kNumber);
    ASSERT_NE(emulated, nullptr);
    emulated->PowerCycle();
    const QByteArray native = NativeMedium(kNumber);
    ASSERT_EQ(native.size(), original.size());
    const std::uint64_t kept = KeptDataSectors(native, original);
    const bool success = record->Result == ToInt(OperationResult::Success);
    if (kept > 0) {
        EXPECT_EQ(wipe.NistWipeLevel, kUnknown) << kept << " sectors kept; " << wipe.NistWipeLevelReason;
        EXPECT_EQ(wipe.IeeeErasureLevel, kUnknown) << kept << " sectors kept; " << wipe.IeeeErasureLevelReason;
        EXPECT_FALSE(HasFinding(*record, kCryptoErased) || HasFinding(*record, kTcgErased));
        if (success) {
            EXPECT_LT(wipe.SectorsVerified, wipe.TotalSectors) << "only a check of some sectors lets it through";
        }
    }
    if (row.outcome != Outcome::FallsBack) {
        return;
    }
    for (const auto& step : record->Steps) {
        EXPECT_FALSE(step.ActionType == kFirmwareEraseAction
                     && step.ActionState == Common::DataStructs::ActionState::Success)
            << "no firmware erasure stands";
    }
    EXPECT_TRUE(OverwroteWholeMedium(*record));
    EXPECT_TRUE(success) << record->FailureReason;
    EXPECT_EQ(kept, 0u);
    EXPECT_TRUE(MediumReadBack::AllBytes(MediumReadBack::Read(kNumber), 0x00));
}

INSTANTIATE_TEST_SUITE_P(Faults, CopyingDriveRows, ::testing::ValuesIn(CopyRows()), CopyRowName);

namespace {

// Drives whose reads report success and deliver nothing: every read, every read after a
// firmware erasure (whose erasure here keeps the whole medium), or a share of the sectors.
// No check passes on a buffer the drive did not fill: the check after the erasure fails as
// on a read error, the overwrite the standard falls back on (where it has one) fails its
// verification on the same drive, and no level or "content erased" stands over the original
// data the medium still holds after a power cycle.
struct UndeliveredRow {
    Kind kind;
    const char* standard;
    const char* faults;
    const char* mode; // for the row's name
};

const char* const kNothingDelivered = R"({"undeliveredReads":{"all":true}})";
const char* const kNothingDeliveredAfterErasure
    = R"({"undeliveredReads":{"all":true,"afterErasure":true},"keptByErasure":{"all":true}})";
const char* const kAShareNotDelivered = R"({"undeliveredReads":{"share":0.02}})";

std::vector<UndeliveredRow> UndeliveredRows()
{
    // Each drive kind with every standard that has a firmware step for it.
    const std::vector<std::pair<Kind, std::vector<const char*>>> standards {
        { Kind::AtaSsd, { "ieee_purge", "nist_purge", "firmware", "crypto_erase", "bsi_vs" } },
        { Kind::AtaHdd, { "ieee_purge", "nist_purge", "firmware", "bsi_gs" } },
        { Kind::Sat, { "ieee_purge", "nist_purge", "firmware", "crypto_erase", "extended_firmware" } },
        { Kind::SasHdd, { "ieee_purge", "nist_purge", "firmware", "bsi_gse" } },
        { Kind::NvmeSsd, { "ieee_purge", "nist_purge", "crypto_erase", "crv_ssd" } },
        { Kind::OpalSed, { "ieee_purge", "nist_purge", "firmware", "tcg_crypto_erase", "crv_ssd" } },
    };
    std::vector<UndeliveredRow> rows;
    for (const auto& [kind, names] : standards) {
        for (const char* standard : names) {
            rows.push_back({ kind, standard, kNothingDeliveredAfterErasure, "AfterErasure" });
        }
        rows.push_back({ kind, names.front(), kNothingDelivered, "Always" });
        rows.push_back({ kind, names[1], kAShareNotDelivered, "Share" });
    }
    return rows;
}

void PrintTo(const UndeliveredRow& row, std::ostream* os)
{
    *os << row.mode << " " << EraseTestDrives::Name(row.kind).toStdString() << " " << row.standard;
}

std::string UndeliveredRowName(const ::testing::TestParamInfo<UndeliveredRow>& info)
{
    std::string name = std::string(info.param.mode) + "_" + EraseTestDrives::Name(info.param.kind).toStdString()
        + "_" + info.param.standard;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// What a check shows when its reads failed, the drive's own or those it did not deliver.
const std::vector<std::string> kReadFailures { "Failure reading data from device",
                                               "Dirty Sectors or Errors were detected on your drive" };

class UndeliveredReadRows : public ErasureHarness, public ::testing::WithParamInterface<UndeliveredRow> {};

} // namespace

TEST_P(UndeliveredReadRows, NoCheckPassesOnABufferTheDriveDidNotFill)
{
    const UndeliveredRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetDriveWithFaults(row.kind, row.faults));
    const QByteArray original = EraseTestDrives::OriginalContent();
    device_ptr_t device;
    ASSERT_NO_FATAL_FAILURE(DiscoverReady(device));

    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, ErasureOptions(row.standard)));
    SCOPED_TRACE(Steps(*record));
    ASSERT_NE(record->WipeOperation, nullptr);
    const auto& wipe = *record->WipeOperation;

    const auto emulated = Emulated(kNumber);
    ASSERT_NE(emulated, nullptr);
    emulated->PowerCycle();
    const QByteArray native = NativeMedium(kNumber);
    ASSERT_EQ(std::uint64_t(native.size()), EraseTestDrives::kNativeSectors * EraseTestDrives::kSectorSize);
    const std::uint64_t kept = KeptSectors(native, original);

    // Every check reads into what the drive did not deliver, so none passes.
    EXPECT_NE(record->Result, ToInt(OperationResult::Success));
    EXPECT_EQ(wipe.NistWipeLevel, kUnknown) << kept << " sectors kept; " << wipe.NistWipeLevelReason;
    EXPECT_EQ(wipe.IeeeErasureLevel, kUnknown) << kept << " sectors kept; " << wipe.IeeeErasureLevelReason;
    EXPECT_FALSE(HasFinding(*record, kCryptoErased) || HasFinding(*record, kTcgErased)
                 || HasFinding(*record, kHpaErased) || HasFinding(*record, kDcoErased));
    const Common::DataStructs::ActionDetails* failed = nullptr;
    for (const auto& step : record->Steps) {
        if (step.ActionState == Common::DataStructs::ActionState::Failure) {
            failed = &step;
        }
    }
    ASSERT_NE(failed, nullptr);
    EXPECT_NE(std::find(kCheckActions.begin(), kCheckActions.end(), failed->ActionType), kCheckActions.end())
        << failed->ActionType;
    EXPECT_NE(std::find(kReadFailures.begin(), kReadFailures.end(), failed->FailureReason), kReadFailures.end())
        << failed->FailureReason;
    EXPECT_GT(failed->ReadErrors, 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, UndeliveredReadRows, ::testing::ValuesIn(UndeliveredRows()), UndeliveredRowName);

namespace {

// A normal ATA security erase writes binary zeros or ones over the user data, and the check
// after it holds the drive to one of them throughout: a drive that writes either stands, one
// that writes another byte does not, and the standard falls back to its overwrite where it
// has one (IEEE), or the run fails (the firmware standard).
struct SecurityEraseRow {
    const char* standard;
    const char* normalPattern; // what the drive's normal erase writes
    bool stands;
};

const SecurityEraseRow kSecurityEraseRows[] = {
    { "ieee_purge", "00", true },  { "ieee_purge", "FF", true },  { "ieee_purge", "5A", false },
    { "firmware", "00", true },    { "firmware", "FF", true },    { "firmware", "5A", false },
};

void PrintTo(const SecurityEraseRow& row, std::ostream* os)
{
    *os << row.standard << " " << row.normalPattern;
}

constexpr std::uint32_t kSecureErase = 44;

class SecurityEraseRows : public ErasureHarness, public ::testing::WithParamInterface<SecurityEraseRow> {};

} // namespace

TEST_P(SecurityEraseRows, ANormalSecurityEraseIsHeldToZerosOrOnes)
{
    const SecurityEraseRow& row = GetParam();
    // The HDD without the enhanced erase: its normal erase is the only firmware method.
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    QJsonObject entry = EraseTestDrives::Entry(Kind::AtaHdd, kNumber);
    QJsonObject capabilities = entry.value("capabilities").toObject();
    QJsonObject security = capabilities.value("security").toObject();
    security["enhancedErase"] = false;
    security["normalPattern"] = QString::fromLatin1(row.normalPattern);
    capabilities["security"] = security;
    entry["capabilities"] = capabilities;
    StorageDrives::Set(machine, QJsonArray { entry }, EraseTestDrives::kSpeedFactor);
    device_ptr_t device;
    ASSERT_NO_FATAL_FAILURE(DiscoverReady(device));

    auto record = std::make_shared<Operation>();
    RunToEnd(device, std::make_unique<FastEraseOperation>(device, record, ErasureOptions(row.standard)));
    SCOPED_TRACE(Steps(*record));
    ASSERT_NE(record->WipeOperation, nullptr);
    const auto& wipe = *record->WipeOperation;
    const auto emulated = Emulated(kNumber);
    ASSERT_NE(emulated, nullptr);
    emulated->PowerCycle();
    const std::uint64_t kept = KeptSectors(NativeMedium(kNumber), EraseTestDrives::OriginalContent());
    EXPECT_EQ(kept, 0u) << "every erase here reaches the whole medium";

    const bool erased = std::any_of(record->Steps.begin(), record->Steps.end(), [](const auto& step) {
        return step.ActionType == kFirmwareEraseAction && step.ActionState == Common::DataStructs::ActionState::Success
            && step.State == kSecureErase;
    });
    const bool success = record->Result == ToInt(OperationResult::Success);
    if (row.stands) {
        EXPECT_TRUE(erased && success) << record->FailureReason;
        return;
    }
    if (std::string(row.standard) == "ieee_purge") {
        // The check failed, so the erase gave way to the overwrite.
        EXPECT_FALSE(erased);
        EXPECT_TRUE(OverwroteWholeMedium(*record));
        EXPECT_TRUE(success) << record->FailureReason;
        return;
    }
    EXPECT_FALSE(success);
    EXPECT_EQ(record->FailureReason, "Data read from device was not correct");
    EXPECT_EQ(wipe.NistWipeLevel, kUnknown) << wipe.NistWipeLevelReason;
    EXPECT_EQ(wipe.IeeeErasureLevel, kUnknown) << wipe.IeeeErasureLevelReason;
}

INSTANTIATE_TEST_SUITE_P(Methods, SecurityEraseRows, ::testing::ValuesIn(kSecurityEraseRows),
                         [](const ::testing::TestParamInfo<SecurityEraseRow>& info) {
                             return std::string(info.param.standard) + "_" + info.param.normalPattern;
                         });
