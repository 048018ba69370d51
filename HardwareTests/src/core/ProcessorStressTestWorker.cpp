/*
 * Fills an array with random doubles, then transforms it over and over as CPU load until the
 * thread is interrupted. Each full pass counts as one work unit, published through an atomic, and
 * interruption is checked only between units, so a stop waits for the current pass to end.
 */
#include "HardwareTests/src/core/ProcessorStressTestWorker.h"

#include "HardwareTests/src/core/TestLogging.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

namespace zkq::vormish {

namespace {

constexpr std::size_t Values = 100000;
constexpr int UnitsPerYield = 5;

struct AlignedFree {
    void operator()(double* p) const { std::free(p); }
};

} // namespace

ProcessorStressTestWorker::ProcessorStressTestWorker(int index, QObject* parent)
    : QThread(parent)
    , m_index(index)
{
}

void ProcessorStressTestWorker::run()
{
    std::random_device seed;
    std::mt19937_64 generator(seed());
    // aligned_alloc wants a size that is a multiple of the alignment: 100000 * 8 = 800000 bytes =
    // 25000 * 32. Its memory must go back through free, hence the custom deleter.
    std::unique_ptr<double, AlignedFree> array(static_cast<double*>(std::aligned_alloc(32, Values * sizeof(double))));
    double* v = array.get();
    for (std::size_t k = 0; k < Values; ++k)
        v[k] = double(generator() >> 11) * 0x1.0p-53 * 2000.0 - 1000.0;
    qCDebug(lcProcessorStress) << "CPU Thread" << m_index << "starting stress test";

    quint64 units = 0;
    while (!isInterruptionRequested()) {
        double sum = 0;
        double product = 1;
        for (std::size_t k = 0; k < Values; ++k) {
            const double x = v[k];
            const double y = std::cos(2 * x) + std::sin(x);
            v[k] = y;
            sum += y;
            // y lies between -2 and 1.125, so each factor stays near 1 and the product neither
            // overflows nor vanishes.
            product *= y / 1000000 + 1;
        }
        for (std::size_t k = 0; k < Values / 2; ++k) {
            const double e = std::fabs(v[Values - 1 - k] * v[k]);
            v[k] = std::log(e + 1) + std::sqrt(e);
        }
        // Kept where the optimiser must compute them; nobody reads them.
        volatile double keepSum = sum;
        volatile double keepProduct = product;
        (void)keepSum;
        (void)keepProduct;
        m_units.store(++units, std::memory_order_relaxed);
        if (units % UnitsPerYield == 0)
            QThread::yieldCurrentThread();
    }
    qCDebug(lcProcessorStress) << "CPU Thread" << m_index << "completed" << units << "work units";
}

} // namespace zkq::vormish
