#pragma once

#include "Device/IDevice.h"
#include "Device/IDeviceOperation.h"

#include "common/Options.h"
#include "datastructs/Operation.h"
#include "reimaging/Imaging.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The re-imaging of the computer, run on a thread of its own: the eraser's re-imaging
// options become the imaging library's restore options, the restore runs to its end on
// that thread, and its progress reports become the operation's nine steps. A cancel is
// answered at the library's next report.
class ReimageOperation : public IDeviceOperation {
public:
    // The whole restore; tests hand in one that reads what it is given.
    using Restore
        = std::function<std::int32_t(const tov::imaging::RestoreOptions&, const tov::imaging::ProgressCallback&)>;

    // device may be null: the library picks the disk. Options are copied, so settings
    // changed while the restore runs do not reach it.
    ReimageOperation(device_ptr_t device, std::shared_ptr<Common::DataStructs::Operation> record,
                     const Options& options, Restore restore = tov::imaging::restore_system);

    void Run() override;
    bool Cancel(CancelSource source) override;
    bool IsCancelled() const override;
    Common::DataStructs::WipeProgress GetProgress() override;
    void GetByteDistributionStats(ByteDistribution&) override {}

private:
    tov::imaging::RestoreOptions BuildRestoreOptions() const;
    // False asks the library to stop.
    bool OnTovProgress(const tov::imaging::ProgressInfo& info);
    // From the steps reached so far; m_progressLock held.
    void UpdateOverallPercent();

    device_ptr_t m_device;
    std::shared_ptr<Common::DataStructs::Operation> m_record;
    Options m_options;
    Restore m_restore;
    std::atomic<bool> m_cancel { false };
    std::atomic<std::int32_t> m_cancelSource { 0 };
    // Written and read on the worker only.
    bool m_cancelRecorded = false;
    // Guards m_progress, which the Controller's poll copies while the worker writes it.
    mutable std::mutex m_progressLock;
    Common::DataStructs::WipeProgress m_progress;
};
