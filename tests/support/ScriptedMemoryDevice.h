#pragma once

#include "MemoryDevice.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

// The in-memory drive with the drive's own commands scripted: firmware erase methods
// (with their results, progress answers, estimates and an effect on the medium),
// SMART, self-tests, trim, depopulation and the PSID revert. Every command is
// recorded in order, by name.
class ScriptedMemoryDevice : public MemoryDevice {
public:
    using MemoryDevice::MemoryDevice;

    struct ProgressAnswer {
        ErrorCode result = ErrorCode::Success;
        double percent = 0.0;
    };

    // --- Firmware erase ------------------------------------------------------------------
    std::set<FirmwareEraseType> supported;
    std::set<FirmwareEraseType> withProgress;
    // Unlisted methods succeed.
    std::map<FirmwareEraseType, ErrorCode> eraseResults;
    std::map<FirmwareEraseType, std::uint64_t> estimates;
    // Answered in order; once used up, 100 %.
    std::deque<ProgressAnswer> progress;
    // Byte written over the whole medium by a successful erase; none when negative.
    int eraseFill = 0;
    // Reads that fail after a successful erase (negative: all of them).
    int unreadableAfterErase = 0;
    std::vector<FirmwareEraseType> erased;
    // Called inside each erase command and progress query (advance a clock, set a flag).
    std::function<void()> onCommand;

    // --- SMART, self-test, trim, depopulation, TCG -----------------------------------------
    ErrorCode smartResult = ErrorCode::Success;
    Common::DataStructs::Smart smart;
    ErrorCode errorLogResult = ErrorCode::Success;
    std::uint64_t errorLogCount = 0;

    std::set<Common::DataStructs::SelfTestType> selfTests;
    std::uint32_t selfTestMinutes = 2;
    ErrorCode selfTestStartResult = ErrorCode::Success;
    ErrorCode abortResult = ErrorCode::Success;
    // Answered in order; once used up, 0 (ended).
    std::deque<ErrorCode> selfTestStatus;
    std::vector<std::pair<Common::DataStructs::SelfTestType, bool>> selfTestStarts;
    int statusQueries = 0;

    bool trimSupported = false;
    ErrorCode trimResult = ErrorCode::Success;
    int trims = 0;

    bool depopulationSupported = false;
    std::uint32_t depopulationTimeout = 0;
    ErrorCode restoreResult = ErrorCode::Success;
    // Answered in order; once used up, this.
    std::deque<ErrorCode> depopulationStatus;
    ErrorCode depopulationStatusAfter = ErrorCode::Success;
    // Elements still depopulated once the restore reports completion.
    std::uint64_t elementsLeft = 0;
    int restores = 0;
    int depopulationChecks = 0;

    ErrorCode revertResult = ErrorCode::Success;
    int reverts = 0;

    std::int32_t commandSet = 1;
    std::uint64_t benchmark = 0;
    // Called after each write (let a clock run while the drive writes).
    std::function<void(std::uint64_t bytes)> onWrite;

    // --- IDevice ----------------------------------------------------------------------
    ErrorCode Read(AlignedBuffer& buffer) override;
    ErrorCode Write(AlignedBuffer& buffer) override;
    bool SupportsFirmwareEraseType(FirmwareEraseType type) override { return supported.count(type) != 0; }
    std::set<FirmwareEraseType> GetSupportedFirmwareEraseTypes() override { return supported; }
    ErrorCode FirmwareErase(FirmwareEraseType type) override;
    bool SupportsFirmwareProgress(FirmwareEraseType type) override { return withProgress.count(type) != 0; }
    ErrorCode GetFirmwareProgress(FirmwareEraseType type, double& percent) override;
    ErrorCode EstimateFirmwareEraseTime(FirmwareEraseType type, std::uint64_t& seconds) override;
    bool SupportsSmart() override { return smartResult == ErrorCode::Success; }
    ErrorCode GatherSmartData(Common::DataStructs::Smart& out) override;
    ErrorCode GetErrorLogCount(std::uint64_t& count) override;
    bool SupportsSelfTest(Common::DataStructs::SelfTestType type) override { return selfTests.count(type) != 0; }
    std::uint32_t GetSelfTestDuration(Common::DataStructs::SelfTestType) override { return selfTestMinutes; }
    ErrorCode StartSelfTest(Common::DataStructs::SelfTestType type, bool captive) override;
    ErrorCode CheckSelfTestStatus() override;
    bool SupportsTrim() override { return trimSupported; }
    ErrorCode Trim() override;
    bool SupportsDepopulation() override { return depopulationSupported; }
    std::uint32_t GetDepopulationTimeout() override { return depopulationTimeout; }
    ErrorCode RestoreElementsAndRebuild() override;
    ErrorCode CheckDepopulationComplete() override;
    ErrorCode TcgRevertTperWithPsid() override;
    void SetWriteSpeedBenchmark(const std::uint64_t& bytesPerSecond) override { benchmark = bytesPerSecond; }
    Common::DataStructs::CommandSet GetCommandSet() const override
    {
        return static_cast<Common::DataStructs::CommandSet>(commandSet);
    }

private:
    int m_unreadable = 0;
};
