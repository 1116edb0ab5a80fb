#include "convert/line_break_census.h"

#include "convert/kernels/line_break_kernels.h"
#include "files/file_access.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvel::convert {
namespace {

// Counts of one stretch of units: every LF, CR and NUL in it, and the pairs that start in it and
// end before its end.
struct Tally {
    std::int64_t lf = 0;
    std::int64_t cr = 0;
    std::int64_t pairs = 0;
    bool nul = false;
};

// The CR and LF of an encoding, bytes or units, as UnitAt reads them.
LineBreakUnits BreaksOf(TextEncoding encoding) {
    return UnitWidth(encoding) == 1 ? LineBreakUnits{kCr, kLf} : BreakUnitsOf(encoding);
}

template <std::size_t W> std::uint32_t UnitAt(const std::uint8_t* at) {
    if constexpr (W == 1) {
        return *at;
    } else {
        return ReadUnit(at, W);
    }
}

// The whole units of bytes[from, n), W bytes each.
template <std::size_t W>
void CountScalar(const std::uint8_t* bytes, std::size_t from, std::size_t n, LineBreakUnits breaks,
                 Tally& tally) {
    for (std::size_t i = from; i + W <= n; i += W) {
        const std::uint32_t u = UnitAt<W>(bytes + i);
        tally.lf += u == breaks.lf ? 1 : 0;
        tally.cr += u == breaks.cr ? 1 : 0;
        tally.nul = tally.nul || u == 0;
        tally.pairs += u == breaks.cr && i + 2 * W <= n && UnitAt<W>(bytes + i + W) == breaks.lf;
    }
}

#if defined(__SSE2__)
std::int64_t SumOfBytes(__m128i counts) {
    // Each half's sum is at most 8 * 255: its low 32 bits hold it, on 32-bit x86 too.
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
}

template <std::size_t W> __m128i Broadcast(std::uint32_t unit) {
    if constexpr (W == 1) {
        return _mm_set1_epi8(static_cast<char>(unit));
    } else if constexpr (W == 2) {
        return _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(unit)));
    } else {
        return _mm_set1_epi32(static_cast<int>(unit));
    }
}

// All bytes of a lane set where the units are equal.
template <std::size_t W> __m128i Equal(__m128i a, __m128i b) {
    if constexpr (W == 1) {
        return _mm_cmpeq_epi8(a, b);
    } else if constexpr (W == 2) {
        return _mm_cmpeq_epi16(a, b);
    } else {
        return _mm_cmpeq_epi32(a, b);
    }
}

// 16 bytes at a time, with the 16 bytes one unit further on for the second unit of each pair;
// byte counters that cannot wrap in 255 steps are added up after each run of them (each unit
// found counts once in each of its W bytes). Answers where it stopped: the last 16 bytes and a
// unit are left to the scalar loop.
template <std::size_t W>
std::size_t CountSse2(const std::uint8_t* bytes, std::size_t n, LineBreakUnits breaks,
                      Tally& tally) {
    constexpr auto kWidth = static_cast<std::int64_t>(W);
    const __m128i lf = Broadcast<W>(breaks.lf);
    const __m128i cr = Broadcast<W>(breaks.cr);
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    __m128i nuls = zero;
    while (i + 16 + W <= n) {
        const std::size_t steps = std::min<std::size_t>(255, (n - W - i) / 16);
        __m128i lfs = zero;
        __m128i crs = zero;
        __m128i pairs = zero;
        for (std::size_t step = 0; step < steps; ++step, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + W));
            const __m128i is_lf = Equal<W>(here, lf);
            const __m128i is_cr = Equal<W>(here, cr);
            lfs = _mm_sub_epi8(lfs, is_lf);
            crs = _mm_sub_epi8(crs, is_cr);
            pairs = _mm_sub_epi8(pairs, _mm_and_si128(is_cr, Equal<W>(after, lf)));
            nuls = _mm_or_si128(nuls, Equal<W>(here, zero));
        }
        tally.lf += SumOfBytes(lfs) / kWidth;
        tally.cr += SumOfBytes(crs) / kWidth;
        tally.pairs += SumOfBytes(pairs) / kWidth;
    }
    tally.nul = tally.nul || _mm_movemask_epi8(nuls) != 0;
    return i;
}
#endif

template <std::size_t W>
Tally CountStretch(const std::uint8_t* bytes, std::size_t n, LineBreakUnits breaks) {
    Tally tally;
    std::size_t from = 0;
#if defined(__SSE2__)
    from = CountSse2<W>(bytes, n, breaks, tally);
#endif
    CountScalar<W>(bytes, from, n, breaks, tally);
    return tally;
}

Tally CountStretch(const std::uint8_t* bytes, std::size_t n, std::size_t width,
                   LineBreakUnits breaks) {
    switch (width) {
    case 2:
        return CountStretch<2>(bytes, n, breaks);
    case 4:
        return CountStretch<4>(bytes, n, breaks);
    default:
        return CountStretch<1>(bytes, n, breaks);
    }
}

} // namespace

LineBreakCounter::LineBreakCounter(TextEncoding encoding)
    : encoding_(encoding), width_(UnitWidth(encoding)) {}

void LineBreakCounter::Count(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < width_) {
        return;
    }
    const LineBreakUnits breaks = BreaksOf(encoding_);
    const auto unit_at = [&](std::size_t at) {
        return width_ == 1 ? bytes[at] : ReadUnit(bytes.data() + at, width_);
    };
    if (ends_in_cr_ && unit_at(0) == breaks.lf) {
        ++pairs_;
    }
    const Tally tally = CountStretch(bytes.data(), bytes.size(), width_, breaks);
    lf_ += tally.lf;
    cr_ += tally.cr;
    pairs_ += tally.pairs;
    nul_ = nul_ || tally.nul;
    const std::uint32_t last = unit_at(bytes.size() / width_ * width_ - width_);
    ends_in_cr_ = last == breaks.cr;
    ends_in_text_ = last != breaks.cr && last != breaks.lf;
}

LineBreakCensus LineBreakCounter::census() const {
    return LineBreakCensus{.crlf = pairs_,
                           .lone_lf = lf_ - pairs_,
                           .lone_cr = cr_ - pairs_,
                           .looks_binary = nul_,
                           .encoding = encoding_,
                           .missing_final_line_break = ends_in_text_};
}

files::Result<LineBreakCensus> TakeLineBreakCensus(files::FileAccess& files,
                                                   const std::string& path,
                                                   std::optional<TextEncoding> given_encoding) {
    files::Result<files::InputFile> opened = files.OpenRead(path);
    if (!opened) {
        return opened.error();
    }
    files::InputFile& in = opened.value();
    const std::int64_t length = in.size();
    files::Result<FileEncoding> encoding = ReadFileEncoding(in, given_encoding);
    if (!encoding) {
        return encoding.error();
    }
    LineBreakCounter counter(encoding.value().encoding);
    // Reads of whole units, so that only the last may end inside one.
    const auto width = static_cast<std::int64_t>(UnitWidth(encoding.value().encoding));
    const std::int64_t step = static_cast<std::int64_t>(in.buffer_size()) / width * width;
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
    LineBreakCensus census = counter.census();
    census.encoding_given = encoding.value().given;
    // The mark was counted as a unit of its own (UTF-8's as three bytes); alone it is no text.
    const auto mark = static_cast<std::int64_t>(MarkSize(encoding.value()));
    if (length - length % width <= mark) {
        census.missing_final_line_break = false;
    }
    return census;
}

} // namespace tarvel::convert
