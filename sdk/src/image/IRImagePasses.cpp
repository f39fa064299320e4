// The per-pixel passes of the image: statistics and frequency tables of regions, rendering
// into colour indices and the colour allotment of histogram equalisation. Every pass gets
// one row pointer per row from the format and then walks plain memory; values come from
// the value table (or, for a measurement with its own parameters, from a per-call cache of
// the format's conversion), so the format is asked at most once per distinct raw value.
#include <algorithm>
#include <bit>
#include <limits>
#include <cmath>
#include <new>
#include <numeric>

#include "QelError.h"
#include "image/IRImage.h"
#include "radiometry/QelObjParams.h"

namespace {

// A run of pixels of one row of the valid window, already clipped to it.
struct Segment {
    LONG x;
    LONG y;
    LONG n;
};

void AddRectSegments(const RECT& rect, LONG width, LONG height, std::vector<Segment>& segs)
{
    const LONG left = std::max<LONG>(std::min(rect.left, rect.right), 0);
    const LONG right = std::min<LONG>(std::max(rect.left, rect.right), width - 1);
    const LONG top = std::max<LONG>(std::min(rect.top, rect.bottom), 0);
    const LONG bottom = std::min<LONG>(std::max(rect.top, rect.bottom), height - 1);
    if (left > right || top > bottom) return;
    for (LONG y = top; y <= bottom; ++y) segs.push_back(Segment{left, y, right - left + 1});
}

// A run starting left of the image is shortened; one that leaves it on the right is cut.
void AddSpanSegments(std::span<const AnaSpan> spans, LONG width, LONG height, std::vector<Segment>& segs)
{
    for (const AnaSpan& s : spans) {
        if (s.y < 0 || s.y >= height || s.length <= 0) continue;
        std::int64_t x = s.x;
        std::int64_t end = x + s.length;  // exclusive
        x = std::max<std::int64_t>(x, 0);
        end = std::min<std::int64_t>(end, width);
        if (x >= end) continue;
        segs.push_back(Segment{static_cast<LONG>(x), s.y, static_cast<LONG>(end - x)});
    }
}

// The joined path of the sides: every pixel of the first side, then each further side
// without its first pixel (the vertex it shares with the side before). pathIndex receives,
// for each segment, its position in the path; pathLength the length of the whole path.
void AddPathSegments(std::span<const PixelPath> sides, LONG width, LONG height, std::vector<Segment>& segs,
                     std::vector<std::size_t>* pathIndex, std::size_t& pathLength)
{
    pathLength = 0;
    bool first = true;
    for (const PixelPath& side : sides) {
        if (side.empty()) continue;
        for (std::size_t i = first ? 0 : 1; i < side.size(); ++i, ++pathLength) {
            const POINT p = side[i];
            if (p.x < 0 || p.x >= width || p.y < 0 || p.y >= height) continue;
            segs.push_back(Segment{p.x, p.y, 1});
            if (pathIndex) pathIndex->push_back(pathLength);
        }
        first = false;
    }
}

// The count of a region's raw values and the marks of the raw values a search looks for,
// one of each per thread, all zero between uses.
struct RawScratch {
    std::vector<DWORD> counts = std::vector<DWORD>(0x10000, 0);
    std::vector<BYTE> marks = std::vector<BYTE>(0x10000, 0);
};

RawScratch& Scratch()
{
    thread_local RawScratch scratch;
    return scratch;
}

// Widens [lo, hi] to the range of the run's samples, in a loop the compiler turns into
// vector code.
template <class Sample>
void WidenRange(const Sample* p, LONG n, LONG& lo, LONG& hi)
{
    if constexpr (sizeof(Sample) == 2) {
        // Signed 16-bit minimum and maximum of the values with their top bit flipped: the
        // form plain SSE2 has instructions for.
        std::int16_t mn = 0x7FFF;
        std::int16_t mx = -0x8000;
        for (LONG i = 0; i < n; ++i) {
            const auto v = static_cast<std::int16_t>(p[i] ^ 0x8000u);
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
        lo = std::min<LONG>(lo, static_cast<LONG>(static_cast<std::uint16_t>(mn) ^ 0x8000u));
        hi = std::max<LONG>(hi, static_cast<LONG>(static_cast<std::uint16_t>(mx) ^ 0x8000u));
    } else {
        Sample mn = p[0];
        Sample mx = p[0];
        for (LONG i = 1; i < n; ++i) {
            mn = std::min(mn, p[i]);
            mx = std::max(mx, p[i]);
        }
        lo = std::min<LONG>(lo, mn);
        hi = std::max<LONG>(hi, mx);
    }
}

// Counts the run's samples by value.
template <class Sample>
void CountRun(const Sample* p, LONG n, DWORD* counts)
{
    LONG i = 0;
    for (; i + 4 <= n; i += 4) {
        ++counts[p[i]];
        ++counts[p[i + 1]];
        ++counts[p[i + 2]];
        ++counts[p[i + 3]];
    }
    for (; i < n; ++i) ++counts[p[i]];
}

// A region of at most this many pixels whose raw range is wider than this many times its
// pixel count is measured pixel by pixel: counting its raw values would walk a range mostly
// empty. The cap keeps the pixel walk's integer sums from overflowing.
constexpr std::uint64_t kFewPixels = 1u << 14;
constexpr std::uint64_t kSparseFactor = 2;
}  // namespace

struct ImagePasses {
    // Calls run(samples, count, segment index) for each segment in order, with a pointer
    // to its first sample (WORD or BYTE); 4 when a row has no sample pointer.
    template <class Run>
    static LONG ForEachRun(CIRImage& img, const std::vector<Segment>& segs, Run&& run)
    {
        const bool wide = img.m_nSampleKind == SAMPLES_16BIT;
        LONG rowY = -1;
        const void* row = nullptr;
        for (std::size_t s = 0; s < segs.size(); ++s) {
            const Segment& seg = segs[s];
            if (seg.y != rowY) {
                rowY = seg.y;
                row = wide ? static_cast<const void*>(img.GetSample16(POINT{0, seg.y}))
                           : static_cast<const void*>(img.GetSample8(POINT{0, seg.y}));
            }
            if (!row) return QERR_FAILED;
            if (wide) run(static_cast<const WORD*>(row) + seg.x, seg.n, s);
            else run(static_cast<const BYTE*>(row) + seg.x, seg.n, s);
        }
        return QERR_OK;
    }

    // Calls visit(raw, segment index) for every sample of the segments in order.
    template <class Visit>
    static LONG ForEachSample(CIRImage& img, const std::vector<Segment>& segs, Visit&& visit)
    {
        return ForEachRun(img, segs, [&](const auto* p, LONG n, std::size_t s) {
            for (LONG i = 0; i < n; ++i) visit(static_cast<LONG>(p[i]), s);
        });
    }

    // Values from the value table: the raw value clamped to the table, computed on first
    // use (a raw value ComputeRange skipped, such as the no-value marker).
    struct TableSource {
        CIRImage& img;
        LONG lo;
        LONG last;
        const float* values;
        const BYTE* states;

        explicit TableSource(CIRImage& image)
            : img(image), lo(image.m_table.Lo()), last(image.m_table.Len() - 1),
              values(image.m_table.Values()), states(image.m_table.States())
        {
        }
        AnaValue operator()(WORD raw) const
        {
            LONG i = static_cast<LONG>(raw) - lo;
            i = i < 0 ? 0 : (i > last ? last : i);
            if (!states[i]) img.FillTableEntry(i);
            return AnaValue{values[i], states[i], 0};
        }
    };

    // Values converted in a measurement's own context, each distinct raw value once.
    struct ContextSource {
        CIRImage& img;
        const CConversionContext* ctx;
        LONG lo = 0;
        std::vector<AnaValue> memo;
        std::vector<BYTE> done;

        AnaValue operator()(WORD raw)
        {
            const std::size_t i = static_cast<std::size_t>(static_cast<LONG>(raw) - lo);
            if (i < done.size() && done[i]) return memo[i];
            AnaValue v;
            (void)img.RawToValue(raw, v, ctx);
            if (i < done.size()) {
                memo[i] = v;
                done[i] = 1;
            }
            return v;
        }
    };

    // The raw range of the region's samples (hi < lo when it has none).
    static LONG RawRange(CIRImage& img, const std::vector<Segment>& segs, LONG& lo, LONG& hi)
    {
        lo = 0x10000;
        hi = -1;
        return ForEachSample(img, segs, [&](LONG raw, std::size_t) {
            lo = std::min(lo, raw);
            hi = std::max(hi, raw);
        });
    }

    // Prepares the context of a measurement's own parameters, completed from the image's;
    // null when none are given or the format has no context for them.
    static CConversionContext* PrepareContext(CIRImage& img, const CQelObjParams* pObjParams)
    {
        if (!pObjParams) return nullptr;
        CQelObjParams full(*pObjParams);
        if (img.m_pObjParams) full.CopyFromImage(*img.m_pObjParams);
        CConversionContext* ctx = nullptr;
        if (img.PrepareConversion(ctx, full) != QERR_OK) return nullptr;
        return ctx;
    }

    // Runs fn(source) with the value source for the region: the value table, or the
    // measurement's context with a cache when the region has more samples than its raw
    // range has values.
    template <class Fn>
    static LONG WithSource(CIRImage& img, const std::vector<Segment>& segs, const CQelObjParams* pObjParams, Fn&& fn)
    {
        if (CConversionContext* ctx = PrepareContext(img, pObjParams)) {
            ContextSource src{img, ctx, 0, {}, {}};
            LONG lo = 0;
            LONG hi = -1;
            if (LONG r = RawRange(img, segs, lo, hi)) return r;
            std::size_t samples = 0;
            for (const Segment& s : segs) samples += static_cast<std::size_t>(s.n);
            if (hi >= lo && static_cast<std::size_t>(hi - lo + 1) <= samples) {
                src.lo = lo;
                try {
                    src.memo.resize(static_cast<std::size_t>(hi - lo + 1));
                    src.done.resize(static_cast<std::size_t>(hi - lo + 1));
                } catch (const std::bad_alloc&) {
                    src.memo.clear();
                    src.done.clear();
                }
            }
            return fn(src);
        }
        if (img.m_table.IsEmpty()) return QERR_FAILED;
        TableSource src(img);
        return fn(src);
    }

    // What one walk over the distinct raw values of a region gives with the image's own
    // values: the count of valid pixels, the states met, the extreme values with the first
    // raw value (in raw order) holding each and how many others hold it too, and (when
    // `sums`) the exact sums, added to `acc`.
    struct TableTotals {
        std::uint64_t count = 0;
        std::uint32_t seen = 0;
        float maxV = -std::numeric_limits<float>::infinity();
        float minV = std::numeric_limits<float>::infinity();
        LONG maxRaw = -1;
        LONG minRaw = -1;
        LONG maxTies = 0;
        LONG minTies = 0;
        BYTE maxState = 0;
        BYTE minState = 0;
    };

    [[gnu::noinline]] static TableTotals WalkTable(CIRImage& img, const DWORD* counts, LONG rawLo, LONG rawHi, bool sums,
                                 CStatAccumulator& acc)
    {
        TableTotals t;
        const float* values = img.m_table.Values();
        const BYTE* states = img.m_table.States();
        // A float is m · 2^(e - 150) with an integer m below 2^24: c · m and c · m² of one
        // exponent add up exactly in 64 and 128 bits while the counts stay below 2^32.
        const LONG tableLo = img.m_table.Lo();
        const LONG tableLast = img.m_table.Len() - 1;
        std::uint64_t n = 0;
        std::uint32_t seen = 0;
        float maxV = t.maxV;
        float minV = t.minV;
        LONG maxRaw = -1;
        LONG minRaw = -1;
        LONG maxTies = 0;
        LONG minTies = 0;
        int field = -1;
        std::int64_t m1 = 0;
        unsigned __int128 m2 = 0;
        const auto flush = [&] {
            if (field < 0) return;
            const int e = std::max(field, 1) - 150;
            acc.Sum().AddInt(m1, e);
            acc.SumOfSquares().AddUInt128(m2, 2 * e);
            m1 = 0;
            m2 = 0;
        };
        for (LONG raw = rawLo; raw <= rawHi; ++raw) {
            const DWORD c = counts[raw];
            if (!c) continue;
            const LONG i = raw < tableLo ? 0 : (raw > tableLast + tableLo ? tableLast : raw - tableLo);
            if (!states[i]) [[unlikely]]
                img.FillTableEntry(i);
            const BYTE st = states[i];
            if (st == VSTATE_INVALID) [[unlikely]]
                continue;
            const float f = values[i];
            n += c;
            seen |= 1u << (st & 31);
            const bool gt = f > maxV;
            maxTies = gt ? 0 : maxTies + (f == maxV);
            maxRaw = gt ? raw : maxRaw;
            maxV = gt ? f : maxV;
            const bool lt = f < minV;
            minTies = lt ? 0 : minTies + (f == minV);
            minRaw = lt ? raw : minRaw;
            minV = lt ? f : minV;
            if (!sums) continue;
            const auto bits = std::bit_cast<std::uint32_t>(f);
            const int fld = static_cast<int>((bits >> 23) & 0xFF);
            if (fld != field) [[unlikely]] {
                flush();
                field = fld;
                if (fld == 0xFF) {  // not a number or infinite: the exact sums keep track of it
                    acc.Sum().AddTimes(f, c);
                    acc.SumOfSquares().AddSquareTimes(f, c);
                    field = -1;
                    continue;
                }
            }
            const std::uint64_t m = (bits & 0x7FFFFFu) | (fld ? 0x800000u : 0u);
            const std::uint64_t cm = m * c;
            const std::uint64_t sign = std::uint64_t{0} - (bits >> 31);
            m1 += static_cast<std::int64_t>((cm ^ sign) - sign);
            m2 += static_cast<unsigned __int128>(cm) * m;
        }
        if (sums) flush();
        t.count = n;
        t.seen = seen;
        t.maxV = maxV;
        t.minV = minV;
        t.maxRaw = maxRaw;
        t.minRaw = minRaw;
        t.maxTies = maxTies;
        t.minTies = minTies;
        if (maxRaw >= 0) t.maxState = states[img.m_table.ClampedIndex(maxRaw)];
        if (minRaw >= 0) t.minState = states[img.m_table.ClampedIndex(minRaw)];
        return t;
    }

    // The statistics of path pixels, which come one by one and each give their value.
    static LONG PathStatistics(CIRImage& img, const std::vector<Segment>& segs, AnaValues& out,
                               const CQelObjParams* pObjParams, std::vector<AnaValue>* pValues,
                               const std::vector<std::size_t>* pPathIndex)
    {
        return WithSource(img, segs, pObjParams, [&](auto& src) -> LONG {
            CStatAccumulator acc(img.m_nStatOptions);
            const LONG r = ForEachRun(img, segs, [&](const auto* p, LONG n, std::size_t s) {
                for (LONG i = 0; i < n; ++i) {
                    const AnaValue v = src(static_cast<WORD>(p[i]));
                    acc.Add(v.value, v.state, v.word);
                    if (pValues) (*pValues)[(*pPathIndex)[s]] = v;
                }
            });
            if (r) return r;
            acc.Finish(out);
            return QERR_OK;
        });
    }

    // The table entry of a raw value, computed first when the range pass left it empty.
    static LONG TableIndex(CIRImage& img, LONG raw)
    {
        const LONG i = img.m_table.ClampedIndex(raw);
        if (!img.m_table.States()[i]) img.FillTableEntry(i);
        return i;
    }

    // The first pixel of the region, in walk order, whose raw value carries one of the
    // marks in `want`; each mark bit is looked for once. found[b] and at[b] per mark bit b
    // (1 and 2).
    static void FirstMarked(CIRImage& img, const std::vector<Segment>& segs, const BYTE* marks, BYTE want,
                            bool (&found)[3], POINT (&at)[3], LONG (&rawAt)[3], LONG singleMax = -2,
                            LONG singleMin = -2)
    {
        // With one raw value per mark (-1: not looked for) the samples are compared with
        // them directly, sixteen at a time, and only a block holding one is looked into.
        const bool singles = singleMax >= -1 && singleMin >= -1;
        BYTE left = want;
        (void)ForEachRun(img, segs, [&](const auto* p, LONG n, std::size_t s) {
            const auto take = [&](LONG i, BYTE m) {
                for (int b = 1; b <= 2; ++b) {
                    if (!(m & b)) continue;
                    found[b] = true;
                    at[b] = POINT{segs[s].x + i, segs[s].y};
                    rawAt[b] = static_cast<LONG>(p[i]);
                }
                left = static_cast<BYTE>(left & ~m);
            };
            LONG i = 0;
            while (left && i < n) {
                if (singles) {
                    while (i + 16 <= n) {
                        bool any = false;
                        for (int k = 0; k < 16; ++k)
                            any |= (static_cast<LONG>(p[i + k]) == singleMax) | (static_cast<LONG>(p[i + k]) == singleMin);
                        if (any) break;
                        i += 16;
                    }
                }
                const LONG end = singles ? std::min<LONG>(n, i + 16) : n;
                for (; i < end && left; ++i) {
                    const BYTE m = marks[p[i]] & left;
                    if (m) take(i, m);
                }
            }
        });
    }

    // Statistics (with the image's own values) and extremum positions of a region with few
    // pixels for its raw range, pixel by pixel, with the results a count by raw value gives:
    // the extreme value of the lowest raw value holding it, the state and position of the
    // first pixel holding it, and the same exact sums. Values whose exponents lie within 12
    // of the first one's (as a region's values do) are summed as integers, any others
    // straight into the exact sums.
    [[gnu::noinline]] static LONG MeasureFew(CIRImage& img, const std::vector<Segment>& segs, AnaValues* out,
                                             RegionExtrema* ex)
    {
        const LONG tableLo = img.m_table.Lo();
        const LONG tableLast = img.m_table.Len() - 1;
        const float* values = img.m_table.Values();
        const BYTE* states = img.m_table.States();
        CStatAccumulator acc(img.m_nStatOptions);
        const bool sums = out && acc.WantSums();
        std::uint64_t n = 0;
        std::uint32_t seen = 0;
        // Below 2^14 values of 24-bit mantissas shifted by at most 24 bits, the sum fits
        // 63 bits and the sum of squares 111.
        int base = -1;
        __int128 sum = 0;
        unsigned __int128 squares = 0;
        struct Extreme {
            float v;
            LONG raw = -1;
            BYTE state = 0;
            POINT at{0, 0};
        } hot{-std::numeric_limits<float>::infinity()}, cold{std::numeric_limits<float>::infinity()};
        const LONG r = ForEachRun(img, segs, [&](const auto* p, LONG count, std::size_t s) {
            for (LONG k = 0; k < count; ++k) {
                const LONG raw = static_cast<LONG>(p[k]);
                const LONG i = raw < tableLo ? 0 : (raw - tableLo > tableLast ? tableLast : raw - tableLo);
                if (!states[i]) [[unlikely]]
                    img.FillTableEntry(i);
                const BYTE st = states[i];
                if (st == VSTATE_INVALID) [[unlikely]]
                    continue;
                const float f = values[i];
                ++n;
                seen |= 1u << (st & 31);
                if (f > hot.v) {
                    hot = Extreme{f, raw, st, POINT{segs[s].x + k, segs[s].y}};
                } else if (f == hot.v && hot.raw >= 0 && raw < hot.raw) {
                    hot.raw = raw;
                }
                if (f < cold.v) {
                    cold = Extreme{f, raw, st, POINT{segs[s].x + k, segs[s].y}};
                } else if (f == cold.v && cold.raw >= 0 && raw < cold.raw) {
                    cold.raw = raw;
                }
                if (!sums) continue;
                const auto bits = std::bit_cast<std::uint32_t>(f);
                const int field = static_cast<int>((bits >> 23) & 0xFF);
                const int e = std::max(field, 1);
                if (base < 0 && field != 0xFF) base = std::max(e - 12, 1);
                const int shift = e - base;
                if (field == 0xFF || base < 0 || shift < 0 || shift > 24) [[unlikely]] {
                    acc.Sum().AddTimes(f, 1);
                    acc.SumOfSquares().AddSquareTimes(f, 1);
                    continue;
                }
                const std::uint64_t m = (bits & 0x7FFFFFu) | (field ? 0x800000u : 0u);
                const auto shifted = static_cast<std::int64_t>(m << shift);
                sum += (bits >> 31) ? -shifted : shifted;
                squares += static_cast<unsigned __int128>(m * m) << (2 * shift);
            }
        });
        if (r) return r;
        // As with counting, the extremes stand only when some value rose above the start.
        const bool anyValid = hot.raw >= 0;
        if (ex && anyValid) {
            ex->foundMax = ex->wantMax;
            ex->foundMin = ex->wantMin && cold.raw >= 0;
            if (ex->foundMax) ex->maxAt = hot.at;
            if (ex->foundMin) ex->minAt = cold.at;
        }
        if (!out) return QERR_OK;
        acc.AddCounted(VSTATE_VALUE, n);
        for (LONG st = 0; st < 32; ++st)
            if (seen & (1u << st)) acc.AddCounted(st, 0);
        if (base >= 0) {
            acc.Sum().AddInt128(sum, base - 150);
            acc.SumOfSquares().AddUInt128(squares, 2 * (base - 150));
        }
        if (anyValid) {
            acc.OfferMax(AnaValue{values[img.m_table.ClampedIndex(hot.raw)], hot.state, 0});
            if (cold.raw >= 0) acc.OfferMin(AnaValue{values[img.m_table.ClampedIndex(cold.raw)], cold.state, 0});
        }
        acc.Finish(*out);
        return QERR_OK;
    }

    // Statistics and extremum positions of the region from one count of its raw values:
    // every distinct raw value is converted (or looked up) once and enters the sums with its
    // count. The exact sums make the result the one a walk pixel by pixel gives; where two
    // raw values share an extreme value with different states, the pixel that comes first
    // decides, as it would in that walk.
    static LONG Measure(CIRImage& img, const std::vector<Segment>& segs, AnaValues* out,
                        const CQelObjParams* pObjParams, RegionExtrema* ex)
    {
        const bool wantMax = ex && ex->wantMax;
        const bool wantMin = ex && ex->wantMin;
        if (ex) ex->foundMax = ex->foundMin = false;
        if (segs.empty() || (!out && !wantMax && !wantMin)) return QERR_OK;
        std::uint64_t pixels = 0;
        for (const Segment& sg : segs) pixels += static_cast<std::uint64_t>(sg.n);
        CConversionContext* ctx = out ? PrepareContext(img, pObjParams) : nullptr;
        const bool haveTable = !img.m_table.IsEmpty();
        if (!ctx && !haveTable) return QERR_FAILED;
        if (pixels > 0xFFFFFFFFu) return MeasureByPixel(img, segs, out, pObjParams, ex);

        RawScratch& scratch = Scratch();
        DWORD* counts = scratch.counts.data();
        LONG rawLo = 0x10000;
        LONG rawHi = -1;
        struct Clear {
            DWORD* counts;
            LONG& lo;
            LONG& hi;
            ~Clear()
            {
                if (hi >= lo) std::fill(counts + lo, counts + hi + 1, 0u);
            }
        } clear{counts, rawLo, rawHi};
        if (LONG r = ForEachRun(img, segs, [&](const auto* p, LONG n, std::size_t) { WidenRange(p, n, rawLo, rawHi); }))
            return r;
        if (!ctx && haveTable && pixels <= kFewPixels &&
            static_cast<std::uint64_t>(rawHi - rawLo + 1) > kSparseFactor * pixels) {
            // Nothing is counted, so there is nothing to clear.
            rawLo = 0x10000;
            rawHi = -1;
            return MeasureFew(img, segs, out, ex);
        }
        (void)ForEachRun(img, segs, [&](const auto* p, LONG n, std::size_t) { CountRun(p, n, counts); });

        const bool tableStats = out && !ctx;
        const bool tableWalk = haveTable && (tableStats || wantMax || wantMin);
        CStatAccumulator acc(img.m_nStatOptions);

        // The image's own values: sums when no own parameters are given, extremes always.
        float maxV = -std::numeric_limits<float>::infinity();
        float minV = std::numeric_limits<float>::infinity();
        BYTE maxState = 0;
        BYTE minState = 0;
        bool maxMixed = false;
        bool minMixed = false;
        LONG maxRaw = -1;
        LONG minRaw = -1;
        LONG maxTies = 0;
        LONG minTies = 0;
        if (tableWalk) {
            const TableTotals t = WalkTable(img, counts, rawLo, rawHi, tableStats && acc.WantSums(), acc);
            maxV = t.maxV;
            minV = t.minV;
            maxRaw = t.maxRaw;
            minRaw = t.minRaw;
            maxTies = t.maxTies;
            minTies = t.minTies;
            maxState = t.maxState;
            minState = t.minState;
            if (tableStats) {
                acc.AddCounted(VSTATE_VALUE, t.count);
                for (LONG st = 0; st < 32; ++st)
                    if (t.seen & (1u << st)) acc.AddCounted(st, 0);
            }
            // Only raw values of equal value can disagree on their state; look closer then.
            if (maxTies > 0 || minTies > 0) {
                const float* values = img.m_table.Values();
                const BYTE* states = img.m_table.States();
                for (LONG raw = rawLo; raw <= rawHi; ++raw) {
                    if (!counts[raw]) continue;
                    const LONG i = img.m_table.ClampedIndex(raw);
                    if (states[i] == VSTATE_INVALID) continue;
                    if (values[i] == maxV && states[i] != maxState) maxMixed = true;
                    if (values[i] == minV && states[i] != minState) minMixed = true;
                }
            }
        }

        // Marks bit 1 on the raw values holding the maximum, bit 2 on those holding the
        // minimum, and finds the first pixel of each.
        BYTE* marks = scratch.marks.data();
        bool found[3] = {};
        POINT at[3] = {};
        LONG rawAt[3] = {-1, -1, -1};
        const auto locate = [&](bool doMax, bool doMin) {
            const BYTE want = static_cast<BYTE>((doMax ? 1 : 0) | (doMin ? 2 : 0));
            if (!want) return;
            const float* values = img.m_table.Values();
            const BYTE* states = img.m_table.States();
            const auto markAll = [&](LONG ties, LONG single, float v, BYTE bit) {
                if (ties == 0) {
                    marks[single] |= bit;
                    return;
                }
                for (LONG raw = rawLo; raw <= rawHi; ++raw) {
                    if (!counts[raw]) continue;
                    const LONG i = img.m_table.ClampedIndex(raw);
                    if (states[i] != VSTATE_INVALID && values[i] == v) marks[raw] |= bit;
                }
            };
            if (doMax) markAll(maxTies, maxRaw, maxV, 1);
            if (doMin) markAll(minTies, minRaw, minV, 2);
            const bool singleMax = !doMax || maxTies == 0;
            const bool singleMin = !doMin || minTies == 0;
            if (singleMax && singleMin)
                FirstMarked(img, segs, marks, want, found, at, rawAt, doMax ? maxRaw : -1, doMin ? minRaw : -1);
            else
                FirstMarked(img, segs, marks, want, found, at, rawAt);
            std::fill(marks + rawLo, marks + rawHi + 1, BYTE{0});
        };
        const bool anyValid = maxRaw >= 0;
        // No minimum is looked for when no value fell below the start (all infinite).
        const bool minKnown = minRaw >= 0;
        if (anyValid && (wantMax || wantMin || (tableStats && (maxMixed || minMixed))))
            locate(wantMax || (tableStats && maxMixed), minKnown && (wantMin || (tableStats && minMixed)));
        if (ex && anyValid) {
            ex->foundMax = wantMax && found[1];
            ex->foundMin = wantMin && found[2];
            if (ex->foundMax) ex->maxAt = at[1];
            if (ex->foundMin) ex->minAt = at[2];
        }

        if (!out) return QERR_OK;
        if (tableStats) {
            if (anyValid) {
                const BYTE* states = img.m_table.States();
                if (maxMixed && found[1]) maxState = states[img.m_table.ClampedIndex(rawAt[1])];
                if (minMixed && found[2]) minState = states[img.m_table.ClampedIndex(rawAt[2])];
                acc.OfferMax(AnaValue{maxV, maxState, 0});
                acc.OfferMin(AnaValue{minV, minState, 0});
            }
            acc.Finish(*out);
            return QERR_OK;
        }
        return ContextStatistics(img, segs, *out, ctx, counts, rawLo, rawHi);
    }

    // The statistics in a measurement's own context: each distinct raw value converted
    // once, in raw order; a tie between values of different states or words is settled by
    // the first pixel.
    static LONG ContextStatistics(CIRImage& img, const std::vector<Segment>& segs, AnaValues& out,
                                  const CConversionContext* ctx, const DWORD* counts, LONG rawLo, LONG rawHi)
    {
        CStatAccumulator acc(img.m_nStatOptions);
        std::vector<AnaValue> value(static_cast<std::size_t>(rawHi - rawLo + 1));
        AnaValue best[3];
        LONG bestRaw[3] = {-1, -1, -1};
        bool mixed[3] = {};
        for (LONG raw = rawLo; raw <= rawHi; ++raw) {
            const DWORD c = counts[raw];
            if (!c) continue;
            AnaValue& v = value[static_cast<std::size_t>(raw - rawLo)];
            (void)img.RawToValue(static_cast<WORD>(raw), v, ctx);
            if (v.state == VSTATE_INVALID) continue;
            acc.AddCounted(v.state, c);
            if (acc.WantSums()) {
                acc.Sum().AddTimes(v.value, c);
                acc.SumOfSquares().AddSquareTimes(v.value, c);
            }
            if (std::isnan(v.value)) continue;
            for (int b = 1; b <= 2; ++b) {
                const bool better = bestRaw[b] < 0 || (b == 1 ? v.value > best[b].value : v.value < best[b].value);
                if (better) {
                    best[b] = v;
                    bestRaw[b] = raw;
                    mixed[b] = false;
                } else if (v.value == best[b].value && (v.state != best[b].state || v.word != best[b].word)) {
                    mixed[b] = true;
                }
            }
        }
        if (mixed[1] || mixed[2]) {
            BYTE* marks = Scratch().marks.data();
            for (LONG raw = rawLo; raw <= rawHi; ++raw) {
                const AnaValue& v = value[static_cast<std::size_t>(raw - rawLo)];
                if (!counts[raw] || v.state == VSTATE_INVALID) continue;
                if (mixed[1] && v.value == best[1].value) marks[raw] |= 1;
                if (mixed[2] && v.value == best[2].value) marks[raw] |= 2;
            }
            bool found[3] = {};
            POINT at[3] = {};
            LONG rawAt[3] = {-1, -1, -1};
            FirstMarked(img, segs, marks, static_cast<BYTE>((mixed[1] ? 1 : 0) | (mixed[2] ? 2 : 0)), found, at, rawAt);
            std::fill(marks + rawLo, marks + rawHi + 1, BYTE{0});
            for (int b = 1; b <= 2; ++b)
                if (mixed[b] && found[b]) best[b] = value[static_cast<std::size_t>(rawAt[b] - rawLo)];
        }
        if (bestRaw[1] >= 0) acc.OfferMax(best[1]);
        if (bestRaw[2] >= 0) acc.OfferMin(best[2]);
        acc.Finish(out);
        return QERR_OK;
    }

    // A region of 2^32 pixels or more (counts could overflow): value by value.
    static LONG MeasureByPixel(CIRImage& img, const std::vector<Segment>& segs, AnaValues* out,
                               const CQelObjParams* pObjParams, RegionExtrema* ex)
    {
        if (out) {
            if (LONG r = PathStatistics(img, segs, *out, pObjParams, nullptr, nullptr)) return r;
        }
        if (!ex || (!ex->wantMax && !ex->wantMin)) return QERR_OK;
        TableSource src(img);
        bool any[3] = {};
        float best[3] = {};
        return ForEachRun(img, segs, [&](const auto* p, LONG n, std::size_t s) {
            for (LONG i = 0; i < n; ++i) {
                const AnaValue v = src(static_cast<WORD>(p[i]));
                if (v.state == VSTATE_INVALID || std::isnan(v.value)) continue;
                const auto f = static_cast<float>(v.value);
                const POINT pt{segs[s].x + i, segs[s].y};
                if (ex->wantMax && (!any[1] || f > best[1])) {
                    any[1] = ex->foundMax = true;
                    best[1] = f;
                    ex->maxAt = pt;
                }
                if (ex->wantMin && (!any[2] || f < best[2])) {
                    any[2] = ex->foundMin = true;
                    best[2] = f;
                    ex->minAt = pt;
                }
            }
        });
    }

    // Counts the region per raw value, then classifies each distinct raw value once with
    // its multiplicity; every counter is an integer sum, so the result is the one a walk
    // pixel by pixel gives.
    static LONG FrequencyTable(CIRImage& img, const std::vector<Segment>& segs, QelFreqTable& table,
                               const CQelObjParams* pObjParams)
    {
        if (table.rangeMode == FREQ_RANGE_FROM_SCALE && img.m_pScale) {
            double lo = 0.0;
            double hi = 0.0;
            img.m_pScale->GetMinMax(lo, hi);
            if (!(hi > lo)) hi = lo + 1.0;
            table.lower = lo;
            table.upper = hi;
        }
        if (table.classCounts.empty()) table.classCounts.resize(1);
        const std::size_t bins = table.classCounts.size();
        const double low = table.lower;
        const double high = table.upper > low ? table.upper : low + 0.1;
        const double width = (high - low) / static_cast<double>(bins);
        table.belowThreshold = table.betweenThresholds = table.aboveThreshold = 0;
        table.largestClass = table.belowRange = table.aboveRange = table.counted = 0;
        std::fill(table.classCounts.begin(), table.classCounts.end(), 0);

        LONG rawLo = 0;
        LONG rawHi = -1;
        if (LONG r = RawRange(img, segs, rawLo, rawHi)) return r;
        if (rawHi < rawLo) return QERR_OK;
        std::vector<DWORD> perRaw(static_cast<std::size_t>(rawHi - rawLo + 1));
        (void)ForEachSample(img, segs, [&](LONG raw, std::size_t) { ++perRaw[static_cast<std::size_t>(raw - rawLo)]; });

        return WithSource(img, segs, pObjParams, [&](auto& src) -> LONG {
            for (std::size_t i = 0; i < perRaw.size(); ++i) {
                const DWORD n = perRaw[i];
                if (!n) continue;
                const AnaValue v = src(static_cast<WORD>(rawLo + static_cast<LONG>(i)));
                // A value that is not a number cannot fall in any class.
                if (v.state == VSTATE_INVALID || !std::isfinite(v.value)) continue;
                table.counted += n;
                const double pos = std::trunc((v.value - low) / width + 1.0) - 1.0;
                if (pos < 0.0) {
                    table.belowRange += n;
                } else if (pos >= static_cast<double>(bins)) {
                    table.aboveRange += n;
                } else {
                    DWORD& c = table.classCounts[static_cast<std::size_t>(pos)];
                    c += n;
                    table.largestClass = std::max(table.largestClass, c);
                }
                if (table.thresholdMode == FREQ_THRESHOLD_ONE) {
                    (v.value < table.threshold1 ? table.belowThreshold : table.aboveThreshold) += n;
                } else if (table.thresholdMode == FREQ_THRESHOLD_BAND) {
                    if (v.value < table.threshold1) table.belowThreshold += n;
                    else if (v.value <= table.threshold2) table.betweenThresholds += n;
                    else table.aboveThreshold += n;
                }
            }
            return QERR_OK;
        });
    }

    // The colour index of every raw value of the value table: strictly inside, the scale's
    // index (an isotherm's where one is flagged); at or below the low end the below-table
    // index (a "below" isotherm at the table's first entry takes its first colour); at or
    // above the high end the above-table index (an "above" isotherm at the last entry takes
    // its last colour).
    static LONG BuildRenderTable(CIRImage& img, std::span<const IsoIndexMap> isoMaps)
    {
        if (!img.m_pScale || img.m_table.IsEmpty()) return QERR_FAILED;
        const ImageScaleLut lut = img.m_pScale->GetLut();
        const LONG lutCount = lut.Count();
        const auto isoAt = [&](LONG lutIndex) -> const IsoIndexMap* {
            if (!lut.isoFlags || lutIndex < 0 || lutIndex >= lutCount) return nullptr;
            const BYTE k = lut.isoFlags[lutIndex];
            return k > 0 && k <= isoMaps.size() ? &isoMaps[k - 1] : nullptr;
        };
        WORD below = lut.belowTableIndex;
        if (const IsoIndexMap* m = isoAt(0); m && m->type == ISO_BELOW) below = static_cast<WORD>(m->firstIndex);
        WORD above = lut.aboveTableIndex;
        if (const IsoIndexMap* m = isoAt(lutCount - 1); m && m->type == ISO_ABOVE) above = static_cast<WORD>(m->lastIndex);

        const LONG lo = img.m_table.Lo();
        const LONG len = img.m_table.Len();
        try {
            img.m_renderIndex.resize(static_cast<std::size_t>(len));
        } catch (const std::bad_alloc&) {
            return QERR_FAILED;
        }
        WORD* index = img.m_renderIndex.data();
        index[0] = below;
        index[len - 1] = above;
        for (LONG i = 1; i < len - 1; ++i) {
            const LONG raw = lo + i;
            const LONG at = raw - lut.first;
            if (at < 0 || at >= lutCount) {
                index[i] = at < 0 ? below : above;
                continue;
            }
            const IsoIndexMap* m = isoAt(at);
            index[i] = m ? static_cast<WORD>(m->IndexOf(raw)) : lut.colorIndex[at];
        }
        return QERR_OK;
    }

    // Rows bottom-up, each row's pixels left to right, pad bytes after each row.
    template <class Put>
    static LONG Render(CIRImage& img, std::span<BYTE> buffer, LONG nPad, std::size_t bytesPerPixel, Put&& put)
    {
        const LONG width = img.m_nWidth;
        const LONG height = img.m_nHeight;
        if (nPad < 0 || width <= 0 || height <= 0) return QERR_FAILED;
        const std::size_t stride = static_cast<std::size_t>(width) * bytesPerPixel + static_cast<std::size_t>(nPad);
        if (buffer.size() / stride < static_cast<std::size_t>(height)) return QERR_FAILED;
        const WORD* index = img.m_renderIndex.data();
        const LONG lo = img.m_table.Lo();
        const auto last = static_cast<LONG>(img.m_renderIndex.size()) - 1;
        const bool wide = img.m_nSampleKind == SAMPLES_16BIT;
        BYTE* out = buffer.data();
        for (LONG y = height - 1; y >= 0; --y, out += stride) {
            const auto walk = [&](const auto* row) {
                BYTE* o = out;
                for (LONG x = 0; x < width; ++x, o += bytesPerPixel) {
                    LONG i = static_cast<LONG>(row[x]) - lo;
                    i = i < 0 ? 0 : (i > last ? last : i);
                    put(o, index[i]);
                }
            };
            if (wide) {
                const WORD* row = img.GetSample16(POINT{0, y});
                if (!row) return QERR_FAILED;
                walk(row);
            } else {
                const BYTE* row = img.GetSample8(POINT{0, y});
                if (!row) return QERR_FAILED;
                walk(row);
            }
        }
        return QERR_OK;
    }
};

// ---- statistics ------------------------------------------------------------------------------------

LONG CIRImage::GetValueAt(const POINT* pPoint, AnaValues& out, const CQelObjParams* pObjParams)
{
    if (!pPoint) return QERR_FAILED;
    std::vector<Segment> segs;
    AddRectSegments(RECT{pPoint->x, pPoint->y, pPoint->x, pPoint->y}, m_nWidth, m_nHeight, segs);
    if (segs.empty()) return QERR_OK;
    return ImagePasses::Measure(*this, segs, &out, pObjParams, nullptr);
}

LONG CIRImage::GetSpanStatistics(std::span<const AnaSpan> spans, AnaValues& out, const CQelObjParams* pObjParams)
{
    return MeasureSpans(spans, &out, pObjParams, nullptr);
}

LONG CIRImage::MeasureSpans(std::span<const AnaSpan> spans, AnaValues* out, const CQelObjParams* pObjParams,
                            RegionExtrema* pExtrema)
{
    if (pExtrema) pExtrema->foundMax = pExtrema->foundMin = false;
    if (spans.empty()) return QERR_FAILED;
    std::vector<Segment> segs;
    AddSpanSegments(spans, m_nWidth, m_nHeight, segs);
    if (segs.empty()) return QERR_OK;
    return ImagePasses::Measure(*this, segs, out, pObjParams, pExtrema);
}

LONG CIRImage::MeasureRect(const RECT& rect, AnaValues* out, const CQelObjParams* pObjParams, RegionExtrema* pExtrema)
{
    if (pExtrema) pExtrema->foundMax = pExtrema->foundMin = false;
    // The rows of a box are measured on every move of it: their list is kept per thread.
    thread_local std::vector<Segment> segs;
    segs.clear();
    AddRectSegments(rect, m_nWidth, m_nHeight, segs);
    if (segs.empty()) return QERR_OK;
    return ImagePasses::Measure(*this, segs, out, pObjParams, pExtrema);
}

LONG CIRImage::GetPolylineStatistics(std::span<const PixelPath> sides, AnaValues& out,
                                     std::vector<AnaValue>* pValues, const CQelObjParams* pObjParams)
{
    if (sides.empty()) return QERR_FAILED;
    std::vector<Segment> segs;
    std::vector<std::size_t> pathIndex;
    std::size_t pathLength = 0;
    AddPathSegments(sides, m_nWidth, m_nHeight, segs, &pathIndex, pathLength);
    if (pValues) pValues->assign(pathLength, AnaValue{});
    if (segs.empty()) return QERR_OK;
    return ImagePasses::PathStatistics(*this, segs, out, pObjParams, pValues, &pathIndex);
}

LONG CIRImage::GetRectStatistics(const RECT& rect, AnaValues& out, const CQelObjParams* pObjParams)
{
    return MeasureRect(rect, &out, pObjParams, nullptr);
}

// ---- frequency tables -----------------------------------------------------------------------------

LONG CIRImage::GetSpanHistogram(QelFreqTable& table, std::span<const AnaSpan> spans, const CQelObjParams* pObjParams)
{
    std::vector<Segment> segs;
    AddSpanSegments(spans, m_nWidth, m_nHeight, segs);
    return ImagePasses::FrequencyTable(*this, segs, table, pObjParams);
}

LONG CIRImage::GetPolylineHistogram(std::span<const PixelPath> sides, QelFreqTable& table,
                                    const CQelObjParams* pObjParams)
{
    std::vector<Segment> segs;
    std::size_t pathLength = 0;
    AddPathSegments(sides, m_nWidth, m_nHeight, segs, nullptr, pathLength);
    return ImagePasses::FrequencyTable(*this, segs, table, pObjParams);
}

LONG CIRImage::GetRectHistogram(QelFreqTable& table, const RECT& rect, const CQelObjParams* pObjParams)
{
    std::vector<Segment> segs;
    AddRectSegments(rect, m_nWidth, m_nHeight, segs);
    return ImagePasses::FrequencyTable(*this, segs, table, pObjParams);
}

// ---- rendering ----------------------------------------------------------------------------------------

LONG CIRImage::RenderRGB(std::span<BYTE> buffer, std::span<const BYTE> colourTable, LONG nPad,
                         std::span<const IsoIndexMap> isoMaps)
{
    if (LONG r = ImagePasses::BuildRenderTable(*this, isoMaps)) return r;
    // Every index the table can produce must name an entry of the colour table.
    const std::size_t entries = colourTable.size() / 3;
    const WORD top = *std::max_element(m_renderIndex.begin(), m_renderIndex.end());
    if (top >= entries) return QERR_FAILED;
    const BYTE* colours = colourTable.data();
    return ImagePasses::Render(*this, buffer, nPad, 3, [colours](BYTE* o, WORD i) {
        const BYTE* c = colours + static_cast<std::size_t>(i) * 3;
        o[0] = c[0];
        o[1] = c[1];
        o[2] = c[2];
    });
}

LONG CIRImage::RenderIndices(std::span<BYTE> buffer, LONG nPad, std::span<const IsoIndexMap> isoMaps)
{
    if (LONG r = ImagePasses::BuildRenderTable(*this, isoMaps)) return r;
    return ImagePasses::Render(*this, buffer, nPad, 1, [](BYTE* o, WORD i) { *o = static_cast<BYTE>(i); });
}

// ---- colour allotment for histogram equalisation -------------------------------------------------

namespace {

// Bin j covers the table entries [edge j, edge j + 1); the table's first entry is never
// counted. Edges are limited to the table.
std::vector<std::uint64_t> SumPerBin(std::span<const LONG> edges, const DWORD* counts, LONG len)
{
    const std::size_t bins = edges.size() - 1;
    std::vector<std::uint64_t> sums(bins, 0);
    for (std::size_t j = 0; j < bins; ++j) {
        const LONG from = std::clamp<LONG>(edges[j], 1, len);
        const LONG to = std::clamp<LONG>(edges[j + 1], 1, len);
        for (LONG i = from; i < to; ++i) sums[j] += counts[i];
    }
    return sums;
}

void EvenAllotment(std::span<LONG> colours, LONG n)
{
    const LONG each = n / static_cast<LONG>(colours.size());
    std::fill(colours.begin(), colours.end(), each);
}

std::uint64_t IntegerSqrt(std::uint64_t v)
{
    std::uint64_t r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

}  // namespace

LONG CIRImage::BuildColorMapping(std::span<LONG> coloursPerBin, std::span<const LONG> edges, LONG nColours)
{
    const std::size_t bins = coloursPerBin.size();
    if (bins == 0 || edges.size() != bins + 1 || nColours < 0) return QERR_FAILED;
    const LONG count = static_cast<LONG>(bins);
    const LONG n = nColours;
    const LONG perBin = n / count;

    if (m_nEqualisation == EQUALISE_SQRT) {
        if (m_table.IsEmpty()) return QERR_FAILED;
        const std::vector<std::uint64_t> sums = SumPerBin(edges, m_table.Counts(), m_table.Len());
        std::vector<std::uint64_t> weight(bins);
        std::transform(sums.begin(), sums.end(), weight.begin(), IntegerSqrt);
        const std::uint64_t total = std::accumulate(weight.begin(), weight.end(), std::uint64_t{0});
        const LONG headroom = n - 2 * count + 3;
        LONG floor = 0;
        LONG ceiling = 1;
        if (headroom > 1) {
            const std::int64_t spread = static_cast<std::int64_t>(edges[bins]) - edges[0] + 1;
            const std::int64_t share = spread > 0 ? std::int64_t{perBin} * n / spread : 0;
            floor = std::max<LONG>(2, static_cast<LONG>(std::min<std::int64_t>(share, n)));
            ceiling = headroom;
        }
        if (floor < perBin && total > 0) {
            LONG sum = 0;
            for (std::size_t j = 0; j < bins; ++j) {
                const double share = static_cast<double>(perBin - floor) * count * static_cast<double>(weight[j]) /
                                     static_cast<double>(total);
                coloursPerBin[j] = floor + static_cast<LONG>(std::lround(share));
                sum += coloursPerBin[j];
            }
            // From the heaviest bin outwards, alternately lower and higher.
            const std::size_t heaviest =
                static_cast<std::size_t>(std::max_element(weight.begin(), weight.end()) - weight.begin());
            std::vector<std::size_t> order{heaviest};
            for (std::size_t d = 1; d < bins; ++d) {
                if (heaviest >= d) order.push_back(heaviest - d);
                if (heaviest + d < bins) order.push_back(heaviest + d);
            }
            bool changed = true;
            while (sum != n && changed) {
                changed = false;
                for (std::size_t j : order) {
                    if (sum == n) break;
                    if (sum < n && coloursPerBin[j] < ceiling) {
                        ++coloursPerBin[j];
                        ++sum;
                        changed = true;
                    } else if (sum > n && coloursPerBin[j] > floor) {
                        --coloursPerBin[j];
                        --sum;
                        changed = true;
                    }
                }
            }
            return QERR_OK;
        }
        EvenAllotment(coloursPerBin, n);
        coloursPerBin[0] = perBin - 1;
        return QERR_OK;
    }

    if (m_nEqualisation != EQUALISE_SAMPLED || m_table.IsEmpty()) {
        EvenAllotment(coloursPerBin, n);
        return QERR_OK;
    }

    // Wide enough bins need no equalisation.
    const LONG firstWidth = edges[1] - edges[0];
    if (3 * std::int64_t{n} / (2 * std::int64_t{count}) >= firstWidth) {
        EvenAllotment(coloursPerBin, n);
        return QERR_OK;
    }

    // The sample histogram: every sample of the centre half, every second sample of every
    // second row elsewhere; samples outside the calibrated range have no bin.
    const LONG len = m_table.Len();
    const LONG lo = m_table.Lo();
    std::vector<DWORD> hist(static_cast<std::size_t>(len), 0);
    std::uint64_t samples = 0;
    const LONG w = m_nWidth;
    const LONG h = m_nHeight;
    const LONG rowFrom = h / 4;
    const LONG rowTo = 3 * h / 4;
    const LONG colFrom = w / 4;
    const LONG colTo = 3 * w / 4;
    const bool wide = m_nSampleKind == SAMPLES_16BIT;
    for (LONG y = 0; y < h; ++y) {
        const bool centreRow = y >= rowFrom && y < rowTo;
        if (!centreRow && (y & 1)) continue;
        const WORD* row16 = wide ? GetSample16(POINT{0, y}) : nullptr;
        const BYTE* row8 = wide ? nullptr : GetSample8(POINT{0, y});
        if (!row16 && !row8) return QERR_FAILED;
        for (LONG x = 0; x < w; ++x) {
            const bool centre = centreRow && x >= colFrom && x < colTo;
            if (!centre && ((x & 1) || (y & 1))) continue;
            const auto i = static_cast<std::uint32_t>(static_cast<LONG>(row16 ? row16[x] : row8[x]) - lo);
            if (i >= static_cast<std::uint32_t>(len)) continue;
            ++hist[i];
            ++samples;
        }
    }
    const std::vector<std::uint64_t> c = SumPerBin(edges, hist.data(), len);
    const std::uint64_t half = samples / (2 * static_cast<std::uint64_t>(count));
    if (half == 0) {
        EvenAllotment(coloursPerBin, n);
        return QERR_OK;
    }
    const LONG maxColours = perBin;
    for (LONG m = n / (2 * count);; ++m) {
        LONG given = 0;
        std::uint64_t bigTotal = 0;
        std::size_t fullest = 0;
        bool anyBig = false;
        for (std::size_t j = 0; j < bins; ++j) {
            if (c[j] <= half) {
                coloursPerBin[j] = m + static_cast<LONG>(c[j] * static_cast<std::uint64_t>(maxColours - m) / half);
                given += coloursPerBin[j];
            } else {
                bigTotal += c[j];
                if (!anyBig || c[j] > c[fullest]) fullest = j;
                anyBig = true;
            }
        }
        const LONG rest = n - given;
        if (!anyBig) {
            const LONG share = rest / count;
            for (std::size_t j = 0; j + 1 < bins; ++j) coloursPerBin[j] += share;
            coloursPerBin[bins - 1] += rest - share * (count - 1);
            return QERR_OK;
        }
        LONG shared = 0;
        for (std::size_t j = 0; j < bins; ++j) {
            if (c[j] <= half) continue;
            coloursPerBin[j] = static_cast<LONG>(static_cast<std::uint64_t>(std::max<LONG>(rest, 0)) * c[j] / bigTotal);
            shared += coloursPerBin[j];
        }
        // A fullest bin with more colours than raw values gives colours back to the
        // others, as long as their minimum can still grow.
        if (coloursPerBin[fullest] > firstWidth && m < maxColours) continue;
        coloursPerBin[fullest] += rest - shared;
        return QERR_OK;
    }
}
