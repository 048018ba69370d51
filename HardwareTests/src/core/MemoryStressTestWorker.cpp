/*
 * Does the memory work on its own thread: it sizes a buffer from the free physical memory,
 * allocates it, and runs passes over it until one fails or an interruption is requested. Each path
 * through run() emits the two-argument finished() once, with a translated note on failure.
 */
#include "HardwareTests/src/core/MemoryStressTestWorker.h"

#include "HardwareTests/src/core/MemoryStress.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "common/Hardware/HardwareInfo.h"

#include <QCoreApplication>

#include <cstdlib>
#include <memory>

namespace zkq::vormish {

namespace {

// The buffer comes from malloc(), so it must go back through free(); the default deleter of
// unique_ptr would use delete.
struct BufferFree {
    void operator()(unsigned char* p) const { std::free(p); }
};

} // namespace

void MemoryStressTestWorker::run()
{
    namespace M = MemoryStress;
    auto& info = Common::Hardware::HardwareInfo::Instance();
    const std::uint64_t total = info.GetTotalPhysicalMemory();
    const std::uint64_t free = info.GetFreePhysicalMemory();
    qCDebug(lcMemoryStress) << "Memory Test: Detected" << free << "bytes of memory available for testing.";
    const M::Plan plan = M::plan(free);
    if (plan.lowMemory) {
        qCWarning(lcMemoryStress) << "Memory Test: free memory low:" << free << "Total:" << total;
        qCInfo(lcMemoryStress) << "Using default minimum to proceed with the testing:" << M::AssumedFree;
    }
    qCDebug(lcMemoryStress).nospace() << "MemoryTestWorker: Attempting to allocate " << plan.attempt << " bytes.";

    std::unique_ptr<unsigned char, BufferFree> buffer;
    // A planned size of zero, a size that does not fit the memory now available and a null from
    // malloc() all leave the buffer empty and share the failure below.
    if (plan.size > 0 && M::fits(plan.size, M::availableMemory()))
        buffer.reset(static_cast<unsigned char*>(std::malloc(plan.size)));
    if (!buffer) {
        qCWarning(lcMemoryStress) << "Memory Test: The attempt to allocate" << plan.size << "bytes of memory failed.";
        emit finished(false,
                      QCoreApplication::translate("zkq::vormish::MemoryStressTestWorker",
                                                  "Unable to allocate a portion of memory for the test."));
        return;
    }
    const M::Outcome outcome = M::runPasses(buffer.get(), plan.size, [this] {
        return isInterruptionRequested();
    });
    // Gives the memory back before the verdict is sent, not when run() returns.
    buffer.reset();
    // Only Failed counts against the memory; an interrupted run goes on to report success, which
    // is how the end of the countdown becomes a pass.
    if (outcome == M::Outcome::Failed) {
        qCWarning(lcMemoryStress) << "Memory Test: max failure attempts have been met.";
        emit finished(false,
                      QCoreApplication::translate("zkq::vormish::MemoryStressTestWorker",
                                                  "Invalid data was found during the test within the allotted "
                                                  "portion of memory."));
        return;
    }
    emit finished(true, QString());
}

} // namespace zkq::vormish
