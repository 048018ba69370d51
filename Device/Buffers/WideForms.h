#pragma once

// The vector forms of the pattern generators and compares exist where the compiler can
// build code for processor features it does not assume (and ask the processor for them).
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define QM_WIDE_FORMS 1
#define QM_WIDE_TARGET __attribute__((target("avx2")))
#define QM_WIDER_TARGET __attribute__((target("avx512f")))
#endif

namespace Buffers {

// Which forms the pattern generators and compares run: 512-bit or 256-bit vector forms,
// or the plain loops that every vector form must agree with byte for byte. The widest
// the processor has runs (asked once); a limit makes everything run a narrower form,
// which tests and benchmarks use to compare them.
class WideForms {
public:
    enum class Width { Plain = 0, Bits256 = 256, Bits512 = 512 };

    // The widest the processor (and the system, which must save the wide registers) has.
    static Width Supported();
    // The widest that runs: the supported one, at most the limit.
    static Width Active();
    // No limit (Bits512) by default.
    static void Limit(Width widest);
};

} // namespace Buffers
