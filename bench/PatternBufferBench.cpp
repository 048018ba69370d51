// Throughput of the pattern buffers' Fill and Verify, one thread, at the block
// sizes that overwrite and verification passes use; the verifiable random
// pattern also with its 256-bit forms and its plain loops (the forms of processors
// without the wider ones); and a verification's block as it goes through a read: the
// markers written before the read (none, every fourth sector or every sector), the copy
// that delivers the data, then the check.
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/BsiRandom.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/RepeatingBytes.h"
#include "Device/Buffers/VerifiableRandom.h"
#include "Device/Buffers/WideForms.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Both block sizes in Sizes are whole multiples of this: 512 KiB is 1024 sectors and 4 MiB is
// 8192, so no Verify here meets a partial sector.
constexpr std::uint32_t kSectorSize = 512;

// The three VerifiableRandom kinds build the same buffer in Make and differ only in the width
// limit that ChooseForms sets.
enum class Kind {
    RepeatingByte,
    RepeatingBytes3,
    RepeatingBytes512,
    VerifiableRandom,
    VerifiableRandom256,
    VerifiableRandomPlain,
    BsiAes,
    BsiSha
};

// A new kind needs its own case: the null after the switch is reached only by a value without one,
// and the benchmarks use the result unchecked.
std::unique_ptr<IBuffer> Make(Kind kind)
{
    // Three does not divide 512 (170 times 3 leaves 2), so in an unbroken run of this pattern the
    // second sector starts on 0x24, the third on 0x49 and the fourth on 0x92 again.
    static const std::uint8_t threeBytes[] = { 0x92, 0x49, 0x24 };
    switch (kind) {
    case Kind::RepeatingByte:
        return std::make_unique<Buffers::RepeatingByte>(0x5A);
    case Kind::RepeatingBytes3:
        return std::make_unique<Buffers::RepeatingBytes>(threeBytes, 3);
    case Kind::RepeatingBytes512: {
        std::uint8_t sector[kSectorSize];
        for (std::uint32_t i = 0; i < kSectorSize; ++i) {
            // The cast keeps the low eight bits: byte 36 is 255 and byte 37 is 262 - 256 = 6. The
            // values repeat after 256 bytes, so the sector is two equal halves.
            sector[i] = static_cast<std::uint8_t>(i * 7 + 3);
        }
        return std::make_unique<Buffers::RepeatingBytes>(sector, kSectorSize);
    }
    case Kind::VerifiableRandom:
    case Kind::VerifiableRandom256:
    case Kind::VerifiableRandomPlain:
        return std::make_unique<Buffers::VerifiableRandom>();
    case Kind::BsiAes:
        return std::make_unique<Buffers::BsiRandom>(false);
    case Kind::BsiSha:
        return std::make_unique<Buffers::BsiRandom>(true);
    }
    return nullptr;
}

void Rewind(IBuffer& buffer)
{
    // The kind is tested first, which is what makes the downcast valid; other buffers are left as
    // they are. A failed reset ends the process, since the stream would not start where the filled
    // block did.
    if (buffer.GetKind() == IBuffer::KindBsiRandom && !static_cast<Buffers::BsiRandom&>(buffer).Reset()) {
        std::abort();
    }
}

// Ends the process if the memory cannot be had, so callers use Data() without a check.
AlignedBuffer Block(std::uint32_t size)
{
    AlignedBuffer block;
    if (!block.Resize(size)) {
        std::abort();
    }
    return block;
}

// The plain loops or the 256-bit forms for those kinds, the widest forms the processor
// has for every other.
void ChooseForms(Kind kind)
{
    using Width = Buffers::WideForms::Width;
    Buffers::WideForms::Limit(kind == Kind::VerifiableRandomPlain     ? Width::Plain
                                  : kind == Kind::VerifiableRandom256 ? Width::Bits256
                                                                      : Width::Bits512);
}

void BM_Fill(benchmark::State& state, Kind kind)
{
    // Set anew in each benchmark, before the buffer is made, because the previous one may have
    // left a narrower limit.
    ChooseForms(kind);
    const auto size = static_cast<std::uint32_t>(state.range(0));
    auto buffer = Make(kind);
    AlignedBuffer block = Block(size);
    for (auto _ : state) {
        if (!buffer->Fill(block.Data(), size)) {
            state.SkipWithError("Fill failed");
            break;
        }
        benchmark::DoNotOptimize(block.Data());
        // Makes the compiler treat the filled bytes as read, so the stores cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void BM_Verify(benchmark::State& state, Kind kind)
{
    ChooseForms(kind);
    const auto size = static_cast<std::uint32_t>(state.range(0));
    auto buffer = Make(kind);
    AlignedBuffer block = Block(size);
    // One fill outside the timed loop serves every round. It also moves a BSI stream on, so even
    // the first round has to rewind; that rewind is part of the measured time.
    if (!buffer->Fill(block.Data(), size)) {
        state.SkipWithError("Fill failed");
        return;
    }
    for (auto _ : state) {
        // A BSI verification regenerates the stream, so each round rewinds it.
        Rewind(*buffer);
        std::int32_t bad = -1;
        if (!buffer->Verify(block.Data(), size, kSectorSize, &bad)) {
            state.SkipWithError("Verify found mismatches");
            break;
        }
        benchmark::DoNotOptimize(bad);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

// range(1): a marker every that many sectors, 0 for none; 256-bit forms.
void BM_MarkReadVerify(benchmark::State& state)
{
    Buffers::WideForms::Limit(Buffers::WideForms::Width::Bits256);
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const auto stride = static_cast<std::uint32_t>(state.range(1));
    Buffers::VerifiableRandom buffer;
    AlignedBuffer source = Block(size);
    AlignedBuffer block = Block(size);
    if (!buffer.Fill(source.Data(), size)) {
        state.SkipWithError("Fill failed");
        return;
    }
    const std::uint32_t marker = 0x01020304;
    for (auto _ : state) {
        // The stride test guards the loop as well as choosing "none": with 0 the offset would
        // never advance. A stride of 4 steps 2048 bytes, 256 markers in 512 KiB; a stride of 1
        // writes 1024.
        for (std::uint32_t offset = 0; stride != 0 && offset < size; offset += stride * kSectorSize) {
            std::memcpy(block.Data() + offset, &marker, sizeof marker);
        }
        // The copy overwrites every marker, so without this barrier the compiler could remove the
        // marker stores as dead.
        benchmark::ClobberMemory();
        std::memcpy(block.Data(), source.Data(), size);
        benchmark::ClobberMemory();
        std::int32_t bad = -1;
        if (!buffer.Verify(block.Data(), size, kSectorSize, &bad)) {
            state.SkipWithError("Verify found mismatches");
            break;
        }
        benchmark::DoNotOptimize(bad);
    }
    // Each block counts once, though it is marked, copied and checked, so the rate is that of the
    // whole sequence.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(512 * 1024)->Arg(4 * 1024 * 1024)->Unit(benchmark::kMicrosecond);
}

} // namespace

// The second argument only names the run, the third is the kind passed on: this one reports as
// BM_Fill/RepeatingByte/524288 and the same with 4194304.
BENCHMARK_CAPTURE(BM_Fill, RepeatingByte, Kind::RepeatingByte)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Verify, RepeatingByte, Kind::RepeatingByte)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, RepeatingBytes3, Kind::RepeatingBytes3)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Verify, RepeatingBytes3, Kind::RepeatingBytes3)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, RepeatingBytes512, Kind::RepeatingBytes512)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Verify, RepeatingBytes512, Kind::RepeatingBytes512)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, VerifiableRandom, Kind::VerifiableRandom)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Verify, VerifiableRandom, Kind::VerifiableRandom)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, VerifiableRandom256, Kind::VerifiableRandom256)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Verify, VerifiableRandom256, Kind::VerifiableRandom256)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, VerifiableRandomPlain, Kind::VerifiableRandomPlain)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Verify, VerifiableRandomPlain, Kind::VerifiableRandomPlain)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, BsiAes, Kind::BsiAes)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Verify, BsiAes, Kind::BsiAes)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, BsiSha, Kind::BsiSha)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Verify, BsiSha, Kind::BsiSha)->Apply(Sizes);

// Two sizes by three strides give six runs, with 0 as the baseline that shows what the markers
// cost.
BENCHMARK(BM_MarkReadVerify)
    ->ArgsProduct({ { 512 * 1024, 4 * 1024 * 1024 }, { 0, 4, 1 } })
    ->ArgNames({ "bytes", "markerEvery" })
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
