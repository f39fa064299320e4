/*
 * Implements the two 24-bit bitmaps and the tick layout of the colour scale. CDibBitmap owns the
 * bottom-up pixel rows, their sizes and the header that Draw passes to GDI, and Resize is the one
 * place that sizes them. CImageBitmap fills its rows through a CRenderTable, either at once or
 * later: Defer copies every input a rendering reads into a Pending object and Realize consumes it,
 * so IsStale is true between the two. CScaleBar fills a strip 16 pixels wide from the palette or a
 * scale renderer, and draws it with a frame, an axis and the ticks from ComputeScaleTicks.
 */
#include "dib/DibBitmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "QelError.h"
#include "QelRecords.h"
#include "dib/DibSources.h"
#include "image/IRImage.h"

namespace {

// Bitmaps larger than this are refused before anything is allocated.
constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t{1} << 30;
// Tag of the first of the two records every stored bitmap writes.
constexpr DWORD kBitmapBaseTag = 1001;

// Wraps the header in a BITMAPINFO whose single colour entry stays zero; 24-bit BI_RGB bits use no
// colour table.
BITMAPINFO InfoOf(const BITMAPINFOHEADER& header)
{
    BITMAPINFO info{};
    info.bmiHeader = header;
    return info;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CDibBitmap

CDibBitmap::CDibBitmap() = default;

CDibBitmap::~CDibBitmap() = default;

// Width, height and image size stay zero here until Resize fills them.
void CDibBitmap::InitHeader()
{
    m_header = BITMAPINFOHEADER{};
    m_header.biSize = sizeof(BITMAPINFOHEADER);
    m_header.biPlanes = 1;
    m_header.biBitCount = 24;
    m_header.biCompression = BI_RGB;
    m_bHeaderReady = true;
}

void CDibBitmap::FreeBits()
{
    // Swapping with an empty vector releases the memory as well as the contents.
    std::vector<BYTE>().swap(m_bits);
    m_nWidth = 0;
    m_nHeight = 0;
    m_nBytesPerRow = 0;
    m_nFillBytes = 0;
    m_nImageSize = 0;
    m_header.biWidth = 0;
    m_header.biHeight = 0;
    m_header.biSizeImage = 0;
}

LONG CDibBitmap::Resize(LONG w, LONG h)
{
    if (!m_bHeaderReady) InitHeader();
    // The same size with bits present returns early and keeps the pixels. Any other call drops the
    // bits first, so a refused size leaves none.
    if (w == m_nWidth && h == m_nHeight && !m_bits.empty()) return QERR_OK;
    FreeBits();
    if (w <= 0 || h <= 0) return QERR_OUT_OF_RANGE;
    // Rows end on 4 bytes: for w = 10, 240 + 31 = 271 bits gives 33 bytes, masked down to 32.
    const std::uint64_t bytesPerRow = ((static_cast<std::uint64_t>(w) * 24 + 31) >> 3) & ~std::uint64_t{3};
    const std::uint64_t size = bytesPerRow * static_cast<std::uint64_t>(h);
    if (size > kMaxBitmapBytes) return kDibNoMemory;
    try {
        m_bits.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return kDibNoMemory;
    }
    m_nWidth = w;
    m_nHeight = h;
    m_nBytesPerRow = static_cast<LONG>(bytesPerRow);
    // Padding after a row's pixels: 32 − 30 = 2 bytes for w = 10, passed to the renderers as the
    // gap at each row end.
    m_nFillBytes = m_nBytesPerRow - static_cast<LONG>((static_cast<std::uint64_t>(w) * 24 + 7) / 8);
    m_nImageSize = static_cast<DWORD>(size);
    // Rows are stored bottom-up.
    m_header.biWidth = w;
    m_header.biHeight = h;
    m_header.biSizeImage = m_nImageSize;
    return QERR_OK;
}

void CDibBitmap::Draw(CQelDC& dc, int x, int y, int w, int h)
{
    if (m_bits.empty()) return;
    const BITMAPINFO info = InfoOf(m_header);
    const int previous = dc.SetStretchBltMode(COLORONCOLOR);
    // With stretching, the whole bitmap is scaled into w × h. Without it, w and h are ignored and
    // every row is copied at its own size from (x, y).
    if (m_bStretch) {
        ::StretchDIBits(dc.m_hDC, x, y, w, h, 0, 0, m_nWidth, m_nHeight, m_bits.data(), &info, DIB_RGB_COLORS,
                        SRCCOPY);
    } else {
        ::SetDIBitsToDevice(dc.m_hDC, x, y, static_cast<DWORD>(m_nWidth), static_cast<DWORD>(m_nHeight), 0, 0, 0,
                            static_cast<UINT>(m_nHeight), m_bits.data(), &info, DIB_RGB_COLORS);
    }
    // A zero from SetStretchBltMode means the old mode is unknown, so none is restored.
    if (previous) dc.SetStretchBltMode(previous);
}

void CDibBitmap::Serialize(CQelArchive& ar)
{
    // Storing writes the base tag 1001 and then the class's own tag, each as a single bare record
    // in its own object.
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, kBitmapBaseTag, 1);
        ar.WriteEndObject();
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, StoredTag(), 1);
        ar.WriteEndObject();
        return;
    }
    // The pixels are rebuilt by rendering: both objects are read and nothing is taken.
    ar.ReadObject([](const QelRecord&) {});
    ar.ReadObject([](const QelRecord&) {});
}

// ---------------------------------------------------------------------------------------
// CImageBitmap

// What a deferred rendering reads, taken when it was asked for.
struct CImageBitmap::Pending {
    // The colour table and isotherm maps are copied, so later edits to the component's colours do
    // not reach this rendering.
    DibColours colours;
    // the scale's table
    LONG lutFirst = 0;
    // With lutFirst 0, this default describes a table of no entries, as Defer does for a count of
    // 0.
    LONG lutLast = -1;
    WORD below = 1;
    WORD above = 2;
    std::vector<WORD> index;
    std::vector<BYTE> flags;
    bool hasFlags = false;
    // the image's value range and samples, its bottom row first
    LONG lo = 0;
    LONG len = 0;
    LONG width = 0;
    LONG height = 0;
    bool wide = true;
    std::vector<WORD> samples16;
    std::vector<BYTE> samples8;
    // Number of rows copied, fewer than height when the image stopped giving rows.
    LONG rows = 0;

    // The pointers point into this object's vectors, so the result is valid only while this
    // Pending lives unchanged.
    ImageScaleLut Lut() const
    {
        ImageScaleLut lut;
        lut.first = lutFirst;
        lut.last = lutLast;
        lut.colorIndex = index.empty() ? nullptr : index.data();
        lut.isoFlags = hasFlags ? flags.data() : nullptr;
        lut.belowTableIndex = below;
        lut.aboveTableIndex = above;
        return lut;
    }
    // A rendering of these inputs cannot fail part-way: every row is there and every index
    // names a colour.
    bool Complete() const
    {
        return rows == height && CRenderTable::IndicesFit(Lut(), colours.table, colours.isoMaps, len);
    }
};

CImageBitmap::CImageBitmap() = default;
CImageBitmap::~CImageBitmap() = default;

// Checked before anything is copied or freed, so a refused rendering leaves the current pixels and
// any pending rendering untouched.
LONG CImageBitmap::CannotStart(CIRImage& image, const DibColours& colours)
{
    // Without palette colours nothing can be drawn: the previous pixels stay.
    if (colours.nPaletteColours <= 0) return QERR_FAILED;
    const CValueTable& values = image.GetValueTable();
    if (values.IsEmpty() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return QERR_NO_IMAGE_DATA;
    return QERR_OK;
}

LONG CImageBitmap::RenderNow(CIRImage& image, const ImageScaleLut& lut, const DibColours& colours)
{
    if (LONG r = CannotStart(image, colours)) return r;
    const CValueTable& values = image.GetValueTable();
    // The table is built before Resize, because Resize frees bits of a different size; a failed
    // build therefore keeps the previous pixels.
    if (LONG r = m_table.Build(lut, colours.table, colours.isoMaps, values.Lo(), values.Len())) return r;
    if (LONG r = Resize(image.GetWidth(), image.GetHeight())) return r;
    // Three bytes a pixel, then m_nFillBytes of padding after each row.
    return m_table.Render(image, m_bits, 3, m_nFillBytes);
}

LONG CImageBitmap::Render(CIRImage& image, const ImageScaleLut& lut, const DibColours& colours)
{
    // A rendering still waiting is overtaken; its pixels would only be overwritten.
    if (LONG r = Defer(image, lut, colours)) return r;
    // The inputs Defer copied are the ones rendered, so Render gives the same pixels as Defer
    // followed by Realize.
    return Realize();
}

LONG CImageBitmap::Defer(CIRImage& image, const ImageScaleLut& lut, const DibColours& colours)
{
    if (LONG r = CannotStart(image, colours)) return r;
    std::unique_ptr<Pending> next;
    try {
        next = std::make_unique<Pending>();
        Pending& p = *next;
        p.colours = colours;
        const LONG count = lut.Count();
        p.lutFirst = lut.first;
        // A count of 0 gives last = first − 1, an empty range, and no index or flag copies.
        p.lutLast = lut.first + count - 1;
        p.below = lut.belowTableIndex;
        p.above = lut.aboveTableIndex;
        if (count > 0) p.index.assign(lut.colorIndex, lut.colorIndex + count);
        p.hasFlags = lut.isoFlags != nullptr;
        if (p.hasFlags && count > 0) p.flags.assign(lut.isoFlags, lut.isoFlags + count);
        const CValueTable& values = image.GetValueTable();
        p.lo = values.Lo();
        p.len = values.Len();
        p.width = image.GetWidth();
        p.height = image.GetHeight();
        // Only one of the two sample vectors is filled, chosen by the image's sample kind.
        p.wide = image.GetSampleKind() == SAMPLES_16BIT;
        const auto w = static_cast<std::size_t>(p.width);
        if (p.wide) p.samples16.reserve(w * static_cast<std::size_t>(p.height));
        else p.samples8.reserve(w * static_cast<std::size_t>(p.height));
        // Rows are copied from y = height − 1 down to 0, the order of the bottom-up bitmap. The
        // first null row stops the copy, leaving rows below height.
        for (LONG y = p.height - 1; y >= 0; --y, ++p.rows) {
            if (p.wide) {
                const WORD* row = image.GetSample16(POINT{0, y});
                if (!row) break;
                p.samples16.insert(p.samples16.end(), row, row + w);
            } else {
                const BYTE* row = image.GetSample8(POINT{0, y});
                if (!row) break;
                p.samples8.insert(p.samples8.end(), row, row + w);
            }
        }
    } catch (const std::bad_alloc&) {
        // Nothing could be kept for later: the rendering is made now.
        (void)Realize();
        // Any older pending rendering is made first, so the immediate rendering, made last, gives
        // the pixels that remain.
        return RenderNow(image, lut, colours);
    }
    // A rendering that may stop part-way leaves (some of) the pixels before it, so those
    // are made first.
    if (m_pending && !next->Complete()) (void)Realize();
    // Otherwise an older pending rendering is discarded without being made.
    m_pending = std::move(next);
    return QERR_OK;
}

LONG CImageBitmap::Realize()
{
    if (!m_pending) return QERR_OK;
    // The pending rendering is taken out first, so it is consumed even when Build or Resize fails,
    // and IsStale is false afterwards.
    const std::unique_ptr<Pending> p = std::move(m_pending);
    if (LONG r = m_table.Build(p->Lut(), p->colours.table, p->colours.isoMaps, p->lo, p->len)) return r;
    if (LONG r = Resize(p->width, p->height)) return r;
    // Renders from the copied samples, only p->rows of them.
    return m_table.Render(p->width, p->height, p->wide, p->samples16, p->samples8, p->rows, m_bits, 3,
                          m_nFillBytes);
}

// ---------------------------------------------------------------------------------------
// CScaleBar

CScaleBar::CScaleBar()
{
    // The negative lfHeight asks for a character height of 28 logical units, in thin Verdana; the
    // copy includes kFace's terminating null.
    LOGFONTW lf = m_font.m_logFont;
    lf.lfHeight = -28;
    lf.lfWeight = FW_THIN;
    static constexpr char16_t kFace[] = u"Verdana";
    std::copy(std::begin(kFace), std::end(kFace), lf.lfFaceName);
    m_font.CreateFromLogFont(lf);
    // Width 0 draws one-pixel lines whatever the mapping mode.
    m_hPen = ::CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    m_hBrush = ::CreateSolidBrush(RGB(255, 255, 255));
}

CScaleBar::~CScaleBar()
{
    if (m_hPen) ::DeleteObject(m_hPen);
    if (m_hBrush) ::DeleteObject(m_hBrush);
}

LONG CScaleBar::Render(const std::u16string& minText, const std::u16string& maxText, double dMin, double dMax,
                       const DibColours& colours, IDibScale* scale)
{
    m_sMin = minText;
    m_sMax = maxText;
    m_dMin = dMin;
    m_dMax = dMax;
    const LONG n = colours.nPaletteColours;
    // The table must hold the 8 special colours before the palette: with 256 palette colours, at
    // least 264 entries (792 bytes).
    if (n <= 0 || colours.Entries() < 8 + n) return QERR_FAILED;
    // The strip is kStripWidth pixels wide with one row per palette colour.
    if (LONG r = Resize(kStripWidth, n)) return r;
    if (scale)
        return scale->RenderColorBar(m_bits, colours.table, n, n, kStripWidth, m_nFillBytes, colours.isoMaps);
    // Before any scale exists the strip shows the palette, its first colour at the bottom.
    BYTE* row = m_bits.data();
    for (LONG r = 0; r < n; ++r, row += m_nBytesPerRow) {
        // Palette colour r is table entry 8 + r, and row 0 is the bottom row of the bottom-up
        // bitmap.
        const BYTE* c = colours.table.data() + static_cast<std::size_t>(8 + r) * 3;
        for (LONG x = 0; x < kStripWidth; ++x) std::memcpy(row + 3 * x, c, 3);
    }
    return QERR_OK;
}

void CScaleBar::Draw(CQelDC& dc, int x, int y, int w, int h)
{
    // The strip is drawn 30 units wide at x + 15 and reaches 40 units past both ends, matching the
    // frame and the axis ends yt and yb below.
    CDibBitmap::Draw(dc, x + 15, y - 40, 30, h + 80);
    const RECT rc{x, y, x + w, y + h};
    const int yt = rc.top - 40;
    const int yb = rc.bottom + 40;

    // Every attribute changed here is restored at the end in reverse order, and only when the
    // saved value signals success.
    const HGDIOBJ oldPen = dc.SelectObject(m_hPen);
    const HGDIOBJ oldFont = dc.SelectObject(m_font.m_hFont);
    const HGDIOBJ oldBrush = dc.SelectObject(::GetStockObject(NULL_BRUSH));
    const COLORREF oldColour = dc.SetTextColor(RGB(0, 0, 0));
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc.SetTextAlign(TA_LEFT | TA_TOP);

    // The minimum text sits 35 units from rc.bottom, and the maximum text at rc.top.
    if (!m_sMin.empty()) dc.TextOut(rc.left + 15, rc.bottom + 35, m_sMin.c_str(), static_cast<int>(m_sMin.size()));
    if (!m_sMax.empty()) dc.TextOut(rc.left + 15, rc.top, m_sMax.c_str(), static_cast<int>(m_sMax.size()));
    // The axis line lies 10 units right of the frame, and ticks grow rightward from it.
    dc.MoveTo(rc.left + 55, yt);
    dc.LineTo(rc.left + 55, yb);
    dc.Rectangle(RECT{rc.left + 15, yt, rc.left + 45, yb});
    DrawTicks(dc, rc, yt, yb);

    if (oldAlign != GDI_ERROR) dc.SetTextAlign(oldAlign);
    if (oldMode) dc.SetBkMode(oldMode);
    if (oldColour != CLR_INVALID) dc.SetTextColor(oldColour);
    if (oldBrush) dc.SelectObject(oldBrush);
    if (oldFont) dc.SelectObject(oldFont);
    if (oldPen) dc.SelectObject(oldPen);
}

void CScaleBar::DrawTicks(CQelDC& dc, const RECT& rc, int yt, int yb)
{
    const std::vector<dib::ScaleTick> ticks = dib::ComputeScaleTicks(m_dMin, m_dMax, yt, yb);
    if (ticks.empty()) return;
    TEXTMETRICW tm{};
    // Without an attribute context or metrics, the height falls back to 28, the font height set in
    // the constructor.
    const int textHeight = dc.m_hAttribDC && ::GetTextMetricsW(dc.m_hAttribDC, &tm) ? tm.tmHeight : 28;
    // Left-bottom alignment at t.y − textHeight / 2 places the middle of the text on the tick in
    // the y-up space.
    dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    for (const dib::ScaleTick& t : ticks) {
        dc.MoveTo(rc.left + 55, t.y);
        dc.LineTo(rc.left + 55 + t.length, t.y);
        // Every tick gets its stroke, but only label ticks strictly between yb + 5 and yt get
        // text.
        if (!t.label || !(yb + 5 < t.y && t.y < yt)) continue;
        char text[64];
        const int n = std::snprintf(text, sizeof text, "%.0f", t.value);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text) continue;
        // The formatted characters are ASCII, so widening each char gives the same text.
        const std::u16string wide(text, text + n);
        dc.TextOut(rc.left + 75, t.y - textHeight / 2, wide.c_str(), n);
    }
}

// ---------------------------------------------------------------------------------------
// Ticks of the colour scale

namespace dib {

namespace {

// A tick step and the larger step at which ticks carry a label.
struct StepPair {
    double tick;
    double label;
};

constexpr std::array<StepPair, 18> kSteps{{{0.1, 1},
                                            {0.2, 1},
                                            {0.5, 2},
                                            {1, 5},
                                            {2, 10},
                                            {5, 20},
                                            {10, 50},
                                            {20, 100},
                                            {50, 200},
                                            {100, 500},
                                            {200, 1000},
                                            {500, 2000},
                                            {1000, 5000},
                                            {5000, 10000},
                                            {10000, 20000},
                                            {20000, 50000},
                                            {50000, 100000},
                                            {100000, 200000}}};

// Beyond this many ticks from zero a tick's value can no longer be told from its
// neighbour's in double precision; such limits get no ticks.
constexpr double kMaxTickIndex = 1e12;

}  // namespace

void ChooseTickSteps(double dSpan, int axisLength, double& tick, double& label)
{
    // o is the value covered by 20 axis units, so the chosen step keeps ticks at least 20 units
    // apart. For example, a span of 100 over 400 units gives o = 5, tick 5 and label 20; a zero
    // axis uses the span itself.
    const double o = axisLength != 0 ? dSpan / std::abs(axisLength) * 20 : dSpan;
    for (const StepPair& s : kSteps) {
        if (s.tick >= o) {
            tick = s.tick;
            label = s.label;
            return;
        }
    }
    // Spans too large for every pair use the last one; the tick count is then capped by
    // kMaxScaleTicks.
    tick = kSteps.back().tick;
    label = kSteps.back().label;
}

std::vector<ScaleTick> ComputeScaleTicks(double dMin, double dMax, int yt, int yb)
{
    std::vector<ScaleTick> ticks;
    const int axis = yt - yb;
    // dMax equal to dMin passes this check; placeSpan below keeps the division defined.
    if (axis == 0 || !std::isfinite(dMin) || !std::isfinite(dMax) || dMax < dMin) return ticks;
    const double span = dMax - dMin;
    if (!std::isfinite(span)) return ticks;
    double tick = 0;
    double label = 0;
    ChooseTickSteps(span, axis, tick, label);
    // With dMin == dMax, positions are divided by 0.1 instead of 0.
    const double placeSpan = std::max(span, 0.1);
    // Ticks and labels are whole tenths: the tests for "a label step" and "integral" are
    // made on integers, so no rounding of the running value can miss or add a tick.
    const auto tick10 = static_cast<std::int64_t>(std::llround(tick * 10));
    const auto label10 = static_cast<std::int64_t>(std::llround(label * 10));
    // Index of the first tick at or above dMin: dMin = −3 with tick 1 gives −3.
    const double first = std::ceil(dMin / tick);
    // Bounds the indices so the int64 conversion and the products below stay in range.
    if (std::abs(first) > kMaxTickIndex || std::abs(dMax / tick) > kMaxTickIndex) return ticks;
    const auto n0 = static_cast<std::int64_t>(first);
    for (int k = 0; k < kMaxScaleTicks; ++k) {
        const std::int64_t n = n0 + k;
        const double a = static_cast<double>(n) * tick;
        // A multiple of a tenth is not exact in binary: a tick that lands on the maximum
        // but for the last bits still counts.
        if (a - dMax > 1e-9 * std::max(1.0, std::abs(dMax))) break;
        // Value in tenths: with tick 1 (tick10 = 10) and label 5 (label10 = 50), n = 10 gives 100,
        // a label, and n = 3 gives 30, integral with length 5.
        const std::int64_t v10 = n * tick10;
        ScaleTick t;
        t.value = a;
        // dMin maps to yb and dMax to yt, linearly in between.
        t.y = yb + static_cast<int>(std::lround((a - dMin) / placeSpan * axis));
        if (v10 % label10 == 0) {
            t.length = 10;
            t.label = true;
        } else {
            t.length = v10 % 10 == 0 ? 5 : 3;
        }
        ticks.push_back(t);
    }
    return ticks;
}

}  // namespace dib
