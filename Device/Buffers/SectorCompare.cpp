#include "Device/Buffers/SectorCompare.h"

#include "Device/Buffers/WideIntrinsics.h"

#include <cstring>

namespace Buffers::SectorCompare {

namespace {

std::uint64_t Load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool AllGroupsComplementaryPlain(const std::uint8_t* data, std::size_t length)
{
    // XOR-ing an 8-byte word with itself shifted by 16 bits pairs byte 0 with
    // byte 2 and byte 1 with byte 3 of both 4-byte groups, in the 16 bits that the
    // mask keeps of each half; that holds in either byte order.
    constexpr std::uint64_t mask = 0x0000FFFF0000FFFFULL;
    std::uint64_t diff = 0;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const std::uint64_t w = Load64(data + i);
        diff |= ((w ^ (w >> 16)) & mask) ^ mask;
    }
    for (; i + 4 <= length; i += 4) {
        diff |= ((data[i] ^ data[i + 2]) ^ 0xFFu) | ((data[i + 1] ^ data[i + 3]) ^ 0xFFu);
    }
    return diff == 0;
}

#ifdef QM_WIDE_FORMS

// 0 in each 32-bit lane whose byte 0 XOR byte 2 and byte 1 XOR byte 3 are 0xFF.
QM_WIDE_TARGET __m256i GroupsBad(__m256i half, const std::uint8_t* p)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_andnot_si256(_mm256_xor_si256(v, _mm256_srli_epi32(v, 16)), half);
}

// The same pairing in each 32-bit lane of 128 bytes at a time (the processor is
// little-endian, so byte 0 and 1 are a lane's low half); the rest as the plain form.
QM_WIDE_TARGET bool AllGroupsComplementaryWide(const std::uint8_t* data, std::size_t length)
{
    const __m256i half = _mm256_set1_epi32(0xFFFF);
    __m256i diff0 = _mm256_setzero_si256();
    __m256i diff1 = _mm256_setzero_si256();
    __m256i diff2 = _mm256_setzero_si256();
    __m256i diff3 = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 128 <= length; i += 128) {
        diff0 = _mm256_or_si256(diff0, GroupsBad(half, data + i));
        diff1 = _mm256_or_si256(diff1, GroupsBad(half, data + i + 32));
        diff2 = _mm256_or_si256(diff2, GroupsBad(half, data + i + 64));
        diff3 = _mm256_or_si256(diff3, GroupsBad(half, data + i + 96));
    }
    const __m256i diff = _mm256_or_si256(_mm256_or_si256(diff0, diff1), _mm256_or_si256(diff2, diff3));
    return _mm256_testz_si256(diff, diff) != 0 && AllGroupsComplementaryPlain(data + i, length - i);
}

// 256 bytes at a time; 0 in each lane whose groups are good.
QM_WIDER_TARGET bool AllGroupsComplementaryWider(const std::uint8_t* data, std::size_t length)
{
    const __m512i half = _mm512_set1_epi32(0xFFFF);
    __m512i diff[4]
        = { _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512() };
    std::size_t i = 0;
    for (; i + 256 <= length; i += 256) {
        for (int k = 0; k < 4; ++k) {
            const __m512i v = _mm512_loadu_si512(data + i + 64 * k);
            diff[k]
                = _mm512_or_si512(diff[k], _mm512_andnot_si512(_mm512_xor_si512(v, _mm512_srli_epi32(v, 16)), half));
        }
    }
    const __m512i all = _mm512_or_si512(_mm512_or_si512(diff[0], diff[1]), _mm512_or_si512(diff[2], diff[3]));
    return _mm512_test_epi32_mask(all, all) == 0 && AllGroupsComplementaryWide(data + i, length - i);
}

#endif

} // namespace

bool AllBytesEqual(const std::uint8_t* data, std::size_t length, std::uint8_t value)
{
    if (length == 0) {
        return true;
    }
    // Every byte equals the first when the block equals itself shifted by one byte;
    // memcmp does that with the widest compares the processor has.
    return data[0] == value && std::memcmp(data, data + 1, length - 1) == 0;
}

bool AllGroupsComplementary(const std::uint8_t* data, std::size_t length)
{
#ifdef QM_WIDE_FORMS
    switch (WideForms::Active()) {
    case WideForms::Width::Bits512:
        return AllGroupsComplementaryWider(data, length);
    case WideForms::Width::Bits256:
        return AllGroupsComplementaryWide(data, length);
    case WideForms::Width::Plain:
        break;
    }
#endif
    return AllGroupsComplementaryPlain(data, length);
}

} // namespace Buffers::SectorCompare
