#include "Device/Buffers/WideForms.h"

#include <algorithm>
#include <atomic>

namespace Buffers {

namespace {

std::atomic<WideForms::Width> g_wideFormsLimit { WideForms::Width::Bits512 };

WideForms::Width AskProcessor()
{
#ifdef QM_WIDE_FORMS
    // The checks also ask the system whether it saves the wide registers.
    if (__builtin_cpu_supports("avx512f")) {
        return WideForms::Width::Bits512;
    }
    if (__builtin_cpu_supports("avx2")) {
        return WideForms::Width::Bits256;
    }
#endif
    return WideForms::Width::Plain;
}

} // namespace

WideForms::Width WideForms::Supported()
{
    static const Width supported = AskProcessor();
    return supported;
}

WideForms::Width WideForms::Active()
{
    return std::min(Supported(), g_wideFormsLimit.load(std::memory_order_relaxed));
}

void WideForms::Limit(Width widest)
{
    g_wideFormsLimit.store(widest, std::memory_order_relaxed);
}

} // namespace Buffers
