#include "convert/line_break_census.h"

#include "convert/kernels/line_break_kernels.h"
#include "files/file_access.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvel::convert {
namespace {

// Counts of one stretch of bytes: every LF, CR and NUL in it, and the pairs that start in it and
// end before its end.
struct Tally {
    std::int64_t lf = 0;
    std::int64_t cr = 0;
    std::int64_t pairs = 0;
    bool nul = false;
};

void CountScalar(const std::uint8_t* bytes, std::size_t from, std::size_t n, Tally& tally) {
    for (std::size_t i = from; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        tally.lf += b == kLf ? 1 : 0;
        tally.cr += b == kCr ? 1 : 0;
        tally.nul = tally.nul || b == 0;
        tally.pairs += b == kCr && i + 1 < n && bytes[i + 1] == kLf ? 1 : 0;
    }
}

#if defined(__SSE2__)
std::int64_t SumOfBytes(__m128i counts) {
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
}

// 16 bytes at a time, with the 16 bytes one further on for the second byte of each pair; byte
// counters that cannot wrap in 255 steps are added up after each run of them. Answers where it
// stopped: the last 16 bytes and less are left to the scalar loop.
std::size_t CountSse2(const std::uint8_t* bytes, std::size_t n, Tally& tally) {
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    __m128i nuls = zero;
    while (i + 16 < n) {
        const std::size_t steps = std::min<std::size_t>(255, (n - 1 - i) / 16);
        __m128i lfs = zero;
        __m128i crs = zero;
        __m128i pairs = zero;
        for (std::size_t step = 0; step < steps; ++step, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
            const __m128i is_lf = _mm_cmpeq_epi8(here, lf);
            const __m128i is_cr = _mm_cmpeq_epi8(here, cr);
            lfs = _mm_sub_epi8(lfs, is_lf);
            crs = _mm_sub_epi8(crs, is_cr);
            pairs = _mm_sub_epi8(pairs, _mm_and_si128(is_cr, _mm_cmpeq_epi8(after, lf)));
            nuls = _mm_or_si128(nuls, _mm_cmpeq_epi8(here, zero));
        }
        tally.lf += SumOfBytes(lfs);
        tally.cr += SumOfBytes(crs);
        tally.pairs += SumOfBytes(pairs);
    }
    tally.nul = tally.nul || _mm_movemask_epi8(nuls) != 0;
    return i;
}
#endif

Tally CountStretch(const std::uint8_t* bytes, std::size_t n) {
    Tally tally;
    std::size_t from = 0;
#if defined(__SSE2__)
    from = CountSse2(bytes, n, tally);
#endif
    CountScalar(bytes, from, n, tally);
    return tally;
}

} // namespace

void LineBreakCounter::Count(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    if (ends_in_cr_ && bytes.front() == kLf) {
        ++pairs_;
    }
    const Tally tally = CountStretch(bytes.data(), bytes.size());
    lf_ += tally.lf;
    cr_ += tally.cr;
    pairs_ += tally.pairs;
    nul_ = nul_ || tally.nul;
    ends_in_cr_ = bytes.back() == kCr;
}

LineBreakCensus LineBreakCounter::census() const {
    return LineBreakCensus{pairs_, lf_ - pairs_, cr_ - pairs_, nul_};
}

files::Result<LineBreakCensus> TakeLineBreakCensus(files::FileAccess& files,
                                                   const std::string& path) {
    files::Result<files::InputFile> opened = files.OpenRead(path);
    if (!opened) {
        return opened.error();
    }
    files::InputFile& in = opened.value();
    const std::int64_t length = in.size();
    LineBreakCounter counter;
    const auto step = static_cast<std::int64_t>(in.buffer_size());
    for (std::int64_t pos = 0; pos < length;) {
        const std::int64_t n = std::min(step, length - pos);
        auto bytes = in.ReadAt(pos, static_cast<std::size_t>(n));
        if (!bytes) {
            return bytes.error();
        }
        counter.Count(bytes.value());
        pos += n;
    }
    // Only read: a failed close loses nothing.
    (void)in.Close();
    return counter.census();
}

} // namespace tarvel::convert
