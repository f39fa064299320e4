/*
 * Holds the base image's view state, loading sequence, value range and value queries. Serialize
 * and ApplyFileRecord store and restore the output code, the object-parameter flag, zoom and pan.
 * Loading runs decode, the post-decode hook, range computation and scale notification in that
 * order. ComputeRange counts the raw samples of the valid window into a value table and converts
 * each occurring raw value. From those counts it derives the image minimum, maximum and automatic
 * limits. Raw values convert through the format's conversion plus a linear extension past both
 * calibrated ends, and conversions in another output code swap m_nOutputCode for the duration of
 * the call.
 */
#include "image/IRImage.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "QelError.h"
#include "QelRecords.h"
#include "bytes/ByteCursor.h"
#include "imagefile/ImgFile.h"
#include "radiometry/QelObjParams.h"
#include "util/IntlSettings.h"
#include "util/Saturate.h"
#include "win/text.h"

namespace {

// This version is written into each stored record, and reading accepts it and any later version.
constexpr DWORD kImageRecordVersion = 1;

// A double in float range (the value table holds floats); NaN and infinities stay what
// they are.
float ToTableFloat(double v)
{
    // Finite values beyond float range are clamped to ±FLT_MAX, so 1e40 becomes FLT_MAX instead of
    // infinity. NaN passes through the final cast.
    if (std::isinf(v)) return static_cast<float>(v);
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

// Raw units per value unit beyond an end of the calibrated range: without a usable slope
// the line is flat at the end value.
double ExtendedValue(double endValue, double rawDistance, double rawPerValue)
{
    // The negated test also catches NaN. Example: end value 150, 500 raw units past the end and
    // 100 raw units per value give 155. A negative distance below the low end lowers the value.
    if (!(rawPerValue > 0.0) || !std::isfinite(rawPerValue)) return endValue;
    return endValue + rawDistance / rawPerValue;
}

// The lens angle read from a lens text: the first run of digits, points and commas (a
// comma read as a point); 0 when the run holds no digit or does not read as a number.
double LensAngleFromText(std::string_view lens)
{
    const auto isRunChar = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == ','; };
    const auto begin = std::find_if(lens.begin(), lens.end(), isRunChar);
    const auto end = std::find_if_not(begin, lens.end(), isRunChar);
    std::string run(begin, end);
    std::replace(run.begin(), run.end(), ',', '.');
    if (std::none_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0.0;
    double value = 0.0;
    // from_chars may stop inside the run, so "1.2.3" reads as 1.2, and only a run yielding no
    // number gives 0. Only the first run counts: "Lens . 25" finds a lone point with no digit and
    // gives 0.
    const auto [ptr, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
    if (ec != std::errc{} || ptr == run.data()) return 0.0;
    return value;
}

std::u16string PathTail(const std::u16string& path)
{
    const auto pos = path.find_last_of(u"\\/");
    return pos == std::u16string::npos ? path : path.substr(pos + 1);
}

}  // namespace

CIRImage::CIRImage() = default;

CIRImage::~CIRImage() = default;

// ---- persistence --------------------------------------------------------------------------

void CIRImage::Serialize(CQelArchive& ar)
{
    // A store writes six words in this order: output code, object-parameter flag, pixel format,
    // zoom, pan x, pan y. The read below expects exactly this layout.
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter w(kImageRecordTag, kImageRecordVersion);
        w.out().u32(static_cast<DWORD>(m_nOutputCode));
        w.out().u32(static_cast<DWORD>(m_bUseImageObjParams));
        w.out().u32(static_cast<DWORD>(m_nPixelFormat));
        w.out().f32(m_fZoom);
        w.out().f32(m_fPanX);
        w.out().f32(m_fPanY);
        const auto bytes = w.bytes();
        ar.WriteRecord(bytes);
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        // A record with another tag or a version below 1 is passed over silently. A read that
        // fails after the size check goes to ThrowArchiveFormat.
        if (rec.tag != kImageRecordTag || rec.version < 1) return;
        qelsdk::RequireRecordSize(rec, kImageRecordSize);
        qel::ByteReader r = rec.fields();
        const LONG code = static_cast<LONG>(r.u32());
        const BOOL useParams = static_cast<BOOL>(r.u32());
        r.u32();  // the pixel-format word belongs to the decoded image, not to the view
        const float zoom = r.f32();
        const float panX = r.f32();
        const float panY = r.f32();
        if (r.failed()) qelsdk::ThrowArchiveFormat();
        // A damaged record cannot put an output code the conversions do not know, or a
        // zoom or pan that is not a number, into the view.
        if (code >= 0 && code <= qelrad::kMaxOutputCode) {
            m_nOutputCode = code;
            // The requested code is set as well, so the next ComputeRange does not revert to an
            // older request.
            m_nRequestedCode = code;
        }
        m_bUseImageObjParams = useParams;
        if (std::isfinite(zoom) && zoom > 0.0f) m_fZoom = zoom;
        if (std::isfinite(panX) && std::isfinite(panY)) {
            m_fPanX = panX;
            m_fPanY = panY;
        }
    });
}

// ---- virtual operations ---------------------------------------------------------------------

LONG CIRImage::GetImageType() { return m_nType; }

LONG CIRImage::LoadImage(BOOL bKeep)
{
    // The loaded flag is set before decoding, so it stays set even when a later step fails. Each
    // step runs only if the one before it returned QERR_OK. The range needs decoded samples, and
    // the scale hears of the image only once that range exists.
    m_nEvents |= UEV_IMG_DATA;
    m_bLoaded = TRUE;
    if (LONG r = DecodeImage(bKeep)) return r;
    if (LONG r = AfterDecode()) return r;
    if (LONG r = ComputeRange()) return r;
    if (!m_pScale) return QERR_OK;
    return m_pScale->NewImageArrived(*this, bKeep);
}

void CIRImage::ClearData()
{
    m_fZoom = 1.0f;
    m_fPanX = 0.0f;
    m_fPanY = 0.0f;
}

void CIRImage::MarkUnloaded() { m_bLoaded = FALSE; }

LONG CIRImage::SetOutputType(LONG& nCode, BOOL bRecompute)
{
    const LONG requested = nCode;
    // The format may change the request. The accepted code is what the image uses and what the
    // caller gets back in nCode. The request itself is kept so that ComputeRange can offer it
    // again.
    const LONG accepted = AcceptOutputType(requested);
    const bool changed = accepted != m_nOutputCode;
    m_nRequestedCode = requested;
    m_nOutputCode = accepted;
    m_nEvents |= UEV_OUTPUT;
    if (m_pObjParams) (void)m_pObjParams->SetOutputType(accepted);
    nCode = accepted;
    LONG result = QERR_OK;
    // The range is recomputed only for a loaded image whose code really changed, and only when the
    // caller asks; ApplyFileRecord passes FALSE.
    if (m_bLoaded && changed && bRecompute) {
        result = ComputeRange();
        if (result == QERR_OK && m_pScale) result = m_pScale->ImageValuesChanged(*this);
    }
    // An adjusted code is reported as QERR_OUTPUT_REJECTED even though the accepted code is
    // already in force.
    if (accepted != requested) return QERR_OUTPUT_REJECTED;
    return result;
}

LONG CIRImage::SetDistUnit(LONG& nUnit)
{
    // The event is flagged even when the unit is rejected, and only metres and feet are stored.
    m_nEvents |= UEV_DISTUNIT;
    if (nUnit != DUNIT_M && nUnit != DUNIT_FT) return QERR_OUTPUT_REJECTED;
    m_nDistUnit = nUnit;
    return QERR_OK;
}

LONG CIRImage::GetImageValue(DWORD nMember, AnaValue& out)
{
    const auto deliver = [&out](double value) {
        out = AnaValue{value, VSTATE_VALUE, 0};
        return 1;
    };
    // Returns 1 when out holds the member and 0 when there is none. Without object parameters the
    // overrides stay 0, so the three overridden members return 0 before m_pObjParams is read.
    const LONG overrides = m_pObjParams ? m_pObjParams->GetOverrides() : 0;
    switch (nMember) {
    case VM_MIN: out = m_imageMin; return 1;
    case VM_MAX: out = m_imageMax; return 1;
    case VM_EMISS:
        if (!(overrides & OBJPAR_OVR_EMISSIVITY)) return 0;
        return deliver(m_pObjParams->GetEmissivity());
    case VM_DIST:
        if (!(overrides & OBJPAR_OVR_DISTANCE)) return 0;
        // Distance is kept in metres and delivered in the image's distance unit. The reflected
        // temperature goes from Kelvin into the output unit.
        return deliver(qelrad::MetresToDistUnit(m_pObjParams->GetDistance(), m_nDistUnit));
    case VM_REFL:
        if (!(overrides & OBJPAR_OVR_AMBTEMP)) return 0;
        return deliver(KelvinToUnit(m_pObjParams->GetAmbTemp()));
    case VM_HUMID:
        if (!m_pObjParams) return 0;
        return deliver(m_pObjParams->GetRelHum());
    case VM_WIDTH: return deliver(m_nWidth);
    case VM_HEIGHT: return deliver(m_nHeight);
    case VM_REF: {
        if (!m_pObjParams) return 0;
        double value = 0.0;
        LONG state = VSTATE_NONE;
        m_pObjParams->GetRefValue(m_nOutputCode, value, state);
        out = AnaValue{value, state, 0};
        return 1;
    }
    case VM_ANGLE: {
        // A stored lens angle wins over the lens text, and an angle of 0 from either source means
        // there is none.
        const double angle = m_fLensAngle != 0.0f ? static_cast<double>(m_fLensAngle) : LensAngleFromText(m_szLens);
        if (angle == 0.0) return 0;
        // A NaN or infinite angle still counts as delivered, but as the default value 0 with
        // VSTATE_NONE.
        if (!std::isfinite(angle)) {
            out = AnaValue{};
            return 1;
        }
        return deliver(angle);
    }
    default: return 0;
    }
}

std::span<const BYTE> qelsdk::OlderStatePart(std::span<const BYTE> record)
{
    // The raw-data offset sits at byte 8 and its size at byte 16. When a size is present, the
    // state part ends where the raw data begins. A record too short for these words keeps its full
    // length, capped at kOlderStateLimit. A part that would end at or before kOlderStateStart is
    // empty.
    qel::ByteReader r(record);
    r.seek(8);
    const std::uint32_t rawOffset = r.u32();
    r.skip(4);
    const std::uint32_t rawSize = r.u32();
    std::size_t end = record.size();
    if (r.ok() && rawSize > 0) end = std::min<std::size_t>(end, rawOffset);
    end = std::min(end, kOlderStateLimit);
    if (end <= kOlderStateStart) return {};
    return record.subspan(kOlderStateStart, end - kOlderStateStart);
}

LONG CIRImage::ApplyFileRecord(std::span<const BYTE> record)
{
    qel::ByteReader r(qelsdk::OlderStatePart(record));
    const std::uint32_t kind = r.u32();
    // A part without a kind word, or with a kind other than 1 or 2, is ignored without error. A
    // part that runs out after the kind word is a format error.
    if (r.failed() || (kind != 1 && kind != 2)) return QERR_OK;
    LONG code = static_cast<LONG>(r.u32());
    const std::uint32_t first = r.u32();
    const std::uint32_t second = r.u32();
    const float zoom = r.f32();
    if (r.failed()) return QERR_ARCHIVE_FORMAT;
    // Kind 1 has a value before the flag, kind 2 the pixel-format word after it; neither
    // is taken.
    m_bUseImageObjParams = (kind == 1 ? second : first) != 0 ? TRUE : FALSE;
    (void)SetOutputType(code, FALSE);
    // The code set above is applied without recomputing the range, and a rejected code is replaced
    // by the accepted one without the rejection being passed on. Only a finite, positive zoom is
    // taken, and no pan is read here.
    if (std::isfinite(zoom) && zoom > 0.0f) m_fZoom = zoom;
    return QERR_OK;
}

LONG CIRImage::GetSampleInfo() { return m_nPixelFormat; }

LONG CIRImage::Turn(LONG n)
{
    enum class Rotation { None, Clockwise, Half, Anticlockwise };
    Rotation rot = Rotation::None;
    // n counts quarter turns in either direction: 1 and -3 turn clockwise, 2 and -2 make a half
    // turn, and 3 and -1 turn anticlockwise. Any other n leaves the pixels as they are but still
    // fails without image data.
    if (n == 1 || n == -3) rot = Rotation::Clockwise;
    else if (n == 2 || n == -2) rot = Rotation::Half;
    else if (n == 3 || n == -1) rot = Rotation::Anticlockwise;

    const LONG W = m_nFrameWidth;
    const LONG H = m_nFrameHeight;
    const bool wide = m_nSampleKind == SAMPLES_16BIT;
    const auto rowAt = [&](LONG y) -> const void* {
        return wide ? static_cast<const void*>(GetRow16(POINT{0, y})) : static_cast<const void*>(GetRow8(POINT{0, y}));
    };
    // Rows are read over the whole frame, not only the valid window.
    if (W <= 0 || H <= 0 || !rowAt(0)) return QERR_NO_IMAGE_DATA;
    if (rot == Rotation::None) return QERR_OK;

    const std::size_t bytesPerSample = wide ? 2 : 1;
    const std::size_t count = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    std::vector<BYTE> turned;
    try {
        turned.resize(count * bytesPerSample);
    } catch (const std::bad_alloc&) {
        return QERR_FAILED;
    }
    const LONG newW = rot == Rotation::Half ? W : H;
    const LONG newH = rot == Rotation::Half ? H : W;
    const auto target = [&](LONG x, LONG y) -> POINT {
        switch (rot) {
        // Example with W = 4 and H = 2, turning clockwise: (0,0) goes to (1,0) and (3,1) to (0,3)
        // in the 2-wide, 4-high result. Turning anticlockwise sends (0,0) to (0,3).
        case Rotation::Clockwise: return POINT{H - 1 - y, x};
        case Rotation::Half: return POINT{W - 1 - x, H - 1 - y};
        default: return POINT{y, W - 1 - x};
        }
    };
    for (LONG y = 0; y < H; ++y) {
        const BYTE* row = static_cast<const BYTE*>(rowAt(y));
        if (!row) return QERR_FAILED;
        for (LONG x = 0; x < W; ++x) {
            const POINT t = target(x, y);
            const std::size_t at = (static_cast<std::size_t>(t.y) * newW + t.x) * bytesPerSample;
            std::memcpy(&turned[at], row + static_cast<std::size_t>(x) * bytesPerSample, bytesPerSample);
        }
    }
    // The window corners turn with the pixels. min and max then put the new top-left corner first,
    // since a turn can swap which corner is which.
    const POINT a = target(m_x0, m_y0);
    const POINT b = target(m_x1, m_y1);
    const LONG r = StorePixels(m_nSampleKind, turned.data(), turned.size(), newW, newH, std::min(a.x, b.x),
                               std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    if (r) return r;
    // The event is flagged only once the turned pixels have been stored.
    m_nEvents |= UEV_TURNED;
    return QERR_OK;
}

LONG CIRImage::AfterDecode() { return QERR_OK; }

void CIRImage::FillTableEntry(LONG nIndex)
{
    AnaValue v;
    // Entry nIndex holds raw value Lo + nIndex, converted with the extension. A zero state byte is
    // what ComputeRange takes as not yet filled.
    RawToValue(static_cast<WORD>(m_table.Lo() + nIndex), v);
    m_table.Values()[nIndex] = ToTableFloat(v.value);
    m_table.States()[nIndex] = static_cast<BYTE>(v.state);
}

namespace {

// Counts every sample of the valid window into the table (the no-value marker's count is
// dropped afterwards). A null row gives 4.
template <class Sample, class RowOf>
LONG CountSamples(CValueTable& table, LONG width, LONG height, RowOf&& rowOf)
{
    DWORD* counts = table.Counts();
    const LONG lo = table.Lo();
    const auto len = static_cast<std::uint32_t>(table.Len());
    for (LONG y = 0; y < height; ++y) {
        const Sample* row = rowOf(y);
        if (!row) return QERR_FAILED;
        for (LONG x = 0; x < width; ++x) {
            // Unsigned wrap turns a raw value below Lo into a huge index, so one comparison
            // rejects values both below and above the table. Example: Lo = 100 and raw 90 give
            // 2^32 - 10.
            const auto i = static_cast<std::uint32_t>(static_cast<LONG>(row[x]) - lo);
            if (i < len) ++counts[i];
        }
    }
    return QERR_OK;
}

}  // namespace

LONG CIRImage::ComputeRange()
{
    // The last requested code is offered again on every computation, so a code the format turned
    // down earlier comes into force once it is accepted.
    const LONG code = AcceptOutputType(m_nRequestedCode);
    if (code != m_nOutputCode) {
        m_nOutputCode = code;
        m_nEvents |= UEV_OUTPUT;
    }
    // A table just made holds no count yet: clearing its counts again would only walk the
    // whole raw range once more, for every image opened.
    bool countsClear = false;
    // An outdated conversion or an empty table rebuilds both. The scale is told to follow the new
    // table before any count is made.
    if (ConversionOutdated() || m_table.IsEmpty()) {
        if (LONG r = UpdateConversion()) return r;
        if (LONG r = m_table.Alloc(m_nCalLow, m_nCalHigh)) return r;
        countsClear = true;
        if (m_pScale) {
            if (LONG r = m_pScale->TableMustFollow(*this)) return r;
        }
    }
    if (!countsClear) m_table.ClearCounts();
    const LONG lo = m_table.Lo();
    const LONG len = m_table.Len();

    const LONG width = std::max<LONG>(m_nWidth, 0);
    const LONG height = std::max<LONG>(m_nHeight, 0);
    const LONG r = m_nSampleKind == SAMPLES_16BIT
        ? CountSamples<WORD>(m_table, width, height, [this](LONG y) { return GetSample16(POINT{0, y}); })
        : CountSamples<BYTE>(m_table, width, height, [this](LONG y) { return GetSample8(POINT{0, y}); });
    if (r) return r;
    DWORD* counts = m_table.Counts();
    // The no-value marker's samples count neither for the extremes nor for the automatic limits.
    if (m_table.Contains(m_nNoValue)) counts[m_nNoValue - lo] = 0;

    // Each raw value that occurs is converted once; the order does not matter since the
    // conversion depends on the raw value alone.
    const BYTE* states = m_table.States();
    LONG first = len;
    LONG last = -1;
    for (LONG i = 0; i < len; ++i) {
        if (!counts[i]) continue;
        if (!states[i]) FillTableEntry(i);
        if (first == len) first = i;
        last = i;
    }
    // Both ends of the table are always filled, because with no sample the extremes and automatic
    // limits read them.
    if (!states[0]) FillTableEntry(0);
    if (!states[len - 1]) FillTableEntry(len - 1);

    // With no sample in the table the minimum stays at the table's top and the maximum at
    // its bottom.
    const LONG minIdx = last < 0 ? len - 1 : first;
    const LONG maxIdx = last < 0 ? 0 : last;
    m_nRawMin = lo + minIdx;
    m_nRawMax = lo + maxIdx;
    const float* values = m_table.Values();
    const auto entry = [&](LONG i) { return AnaValue{values[i], states[i], 0}; };
    // Valid extremes need at least two different raw values. A single occurring value keeps its
    // value but is marked VSTATE_INVALID. An empty table of more than one entry gives 0.
    if (minIdx < maxIdx) {
        m_imageMin = entry(minIdx);
        m_imageMax = entry(maxIdx);
    } else {
        m_imageMin = AnaValue{minIdx == maxIdx ? values[minIdx] : 0.0, VSTATE_INVALID, 0};
        m_imageMax = AnaValue{minIdx == maxIdx ? values[maxIdx] : 0.0, VSTATE_INVALID, 0};
    }

    // The automatic limits leave out width × height / 5000 samples at each end.
    const std::int64_t cut = static_cast<std::int64_t>(width) * height / 5000;
    LONG autoLow = minIdx;
    LONG autoHigh = maxIdx;
    if (cut > 0 && minIdx <= maxIdx) {
        std::int64_t rest = cut;
        for (autoLow = minIdx; autoLow < maxIdx; ++autoLow) {
            rest -= counts[autoLow];
            if (rest <= 0) break;
        }
        rest = cut;
        for (autoHigh = maxIdx; autoHigh > minIdx; --autoHigh) {
            rest -= counts[autoHigh];
            if (rest <= 0) break;
        }
    }
    m_nAutoLow = lo + autoLow;
    m_nAutoHigh = lo + autoHigh;
    m_autoMin = entry(autoLow);
    m_autoMax = entry(autoHigh);

    // AfterRange runs only while m_bAfterRangePending is set, and the version here just clears
    // that flag.
    if (m_bAfterRangePending) AfterRange();

    // The stored limits are saturated into the WORD range and converted anew, since their values
    // depend on the output code.
    RawToValue(qelsdk::SaturateCast<WORD>(m_nStoredLow), m_storedMin);
    RawToValue(qelsdk::SaturateCast<WORD>(m_nStoredHigh), m_storedMax);
    return QERR_OK;
}

void CIRImage::AfterRange() { m_bAfterRangePending = FALSE; }

// The accessors here return null, which CountSamples turns into QERR_FAILED for any image with a
// row.
const WORD* CIRImage::GetSample16(POINT) { return nullptr; }

const BYTE* CIRImage::GetSample8(POINT) { return nullptr; }

LONG CIRImage::CopySamples(const RECT* pRect, WORD* pOut, std::size_t nCapacity)
{
    // No rectangle means the whole valid window, and rectangle corners are inclusive.
    const RECT rc = pRect ? *pRect : RECT{0, 0, m_nWidth - 1, m_nHeight - 1};
    if (rc.right < rc.left || rc.bottom < rc.top) return QERR_OUT_OF_RANGE;
    const std::size_t cols = static_cast<std::size_t>(static_cast<std::int64_t>(rc.right) - rc.left + 1);
    const std::size_t rows = static_cast<std::size_t>(static_cast<std::int64_t>(rc.bottom) - rc.top + 1);
    // Dividing the capacity avoids overflowing cols × rows. Example: a capacity of 100 with 30
    // columns allows 3 rows, so a 4-row rectangle fails.
    if (!pOut || nCapacity / cols < rows) return QERR_FAILED;
    for (LONG y = rc.top; y <= rc.bottom; ++y) {
        // Bounds are checked row by row, so a rectangle reaching past the last row fails only
        // after the rows inside have been copied.
        if (y < 0 || y >= m_nHeight || rc.left < 0 || rc.right >= m_nWidth) return QERR_OUT_OF_RANGE;
        WORD* out = pOut + static_cast<std::size_t>(y - rc.top) * cols;
        if (m_nSampleKind == SAMPLES_16BIT) {
            const WORD* row = GetSample16(POINT{rc.left, y});
            if (!row) return QERR_FAILED;
            std::copy(row, row + cols, out);
        } else {
            const BYTE* row = GetSample8(POINT{rc.left, y});
            if (!row) return QERR_FAILED;
            std::copy(row, row + cols, out);
        }
    }
    return QERR_OK;
}

const WORD* CIRImage::GetRow16(POINT pt) { return GetSample16(pt); }

const BYTE* CIRImage::GetRow8(POINT pt) { return GetSample8(pt); }

// ---- conversion with the linear extension -----------------------------------------------------

void CIRImage::SetFrameGeometry(LONG nFrameWidth, LONG nFrameHeight, LONG x0, LONG y0, LONG x1, LONG y1)
{
    m_nFrameWidth = nFrameWidth;
    m_nFrameHeight = nFrameHeight;
    m_x0 = x0;
    m_y0 = y0;
    m_x1 = x1;
    m_y1 = y1;
    // Window corners are inclusive, so x0 = 2 and x1 = 5 give width 4.
    m_nWidth = x1 - x0 + 1;
    m_nHeight = y1 - y0 + 1;
}

void CIRImage::SetExtension(double dValueLow, double dRawLow, double dRawPerValueLow, double dValueHigh,
                            double dRawHigh, double dRawPerValueHigh)
{
    // Stores both ends of the calibrated range with their raw units per value unit. RawToValue and
    // ValueToRaw read these beyond each end.
    m_dExtValueLow = dValueLow;
    m_dExtRawLow = dRawLow;
    m_dExtRawPerValueLow = dRawPerValueLow;
    m_dExtValueHigh = dValueHigh;
    m_dExtRawHigh = dRawHigh;
    m_dExtRawPerValueHigh = dRawPerValueHigh;
}

void CIRImage::GetExtension(double& dValueLow, double& dRawLow, double& dValueHigh, double& dRawHigh) const
{
    dValueLow = m_dExtValueLow;
    dRawLow = m_dExtRawLow;
    dValueHigh = m_dExtValueHigh;
    dRawHigh = m_dExtRawHigh;
}

void CIRImage::RawToValue(WORD nRaw, AnaValue& out)
{
    const double raw = nRaw;
    // The high end is checked first, so when the ends overlap a raw value counts as above.
    // Example: high end raw 60000 at value 150, with 100 raw per value, turns raw 60500 into 155
    // with VSTATE_ABOVE.
    if (raw >= m_dExtRawHigh) {
        out = AnaValue{ExtendedValue(m_dExtValueHigh, raw - m_dExtRawHigh, m_dExtRawPerValueHigh), VSTATE_ABOVE, 0};
        return;
    }
    if (raw <= m_dExtRawLow) {
        out = AnaValue{ExtendedValue(m_dExtValueLow, raw - m_dExtRawLow, m_dExtRawPerValueLow), VSTATE_BELOW, 0};
        return;
    }
    // Inside the range, out is reset and the format's own conversion fills it; that conversion's
    // result code is not used.
    out = AnaValue{};
    (void)RawToValue(nRaw, out, nullptr);
}

double CIRImage::ValueToRaw(double dValue, LONG nCode)
{
    if (nCode != m_nOutputCode) {
        // The extension holds for the current code only; another code goes to the format
        // with that code in force for the call.
        const LONG saved = m_nOutputCode;
        m_nOutputCode = nCode;
        const double raw = ValueToRaw(dValue);
        m_nOutputCode = saved;
        return raw;
    }
    // Inverts RawToValue's extension. Example: value 160, with the high end at 150 and raw 60000
    // and 100 raw per value, gives 61000.
    if (dValue >= m_dExtValueHigh) return m_dExtRawHigh + (dValue - m_dExtValueHigh) * m_dExtRawPerValueHigh;
    if (dValue <= m_dExtValueLow) return m_dExtRawLow - (m_dExtValueLow - dValue) * m_dExtRawPerValueLow;
    return ValueToRaw(dValue);
}

LONG CIRImage::RawToValueIn(WORD nRaw, LONG nCode, AnaValue& out)
{
    out = AnaValue{};
    if (nCode == m_nOutputCode) {
        RawToValue(nRaw, out);
        // Returns 1 for a usable value and 0 for VSTATE_INVALID. Only the current code uses the
        // extension; another code goes to the format with the code swapped for the call.
        return out.state == VSTATE_INVALID ? 0 : 1;
    }
    const LONG saved = m_nOutputCode;
    m_nOutputCode = nCode;
    const LONG r = RawToValue(nRaw, out, nullptr);
    m_nOutputCode = saved;
    return r == QERR_OK && out.state != VSTATE_INVALID ? 1 : 0;
}

double CIRImage::KelvinToUnit(double dKelvin) const { return qelrad::KelvinToUnit(dKelvin, m_nOutputCode); }

double CIRImage::UnitToKelvin(double dValue) const { return qelrad::UnitToKelvin(dValue, m_nOutputCode); }

// ---- output conversion of values ------------------------------------------------------------------

LONG CIRImage::ConvertValues(LONG nFromCode, double& dMin, double& dMax, double* pValues, std::size_t nCount,
                             BOOL bRescale)
{
    const LONG to = m_nOutputCode;
    // Returns 1 when the values are in the target code and 0 when they were left as they were. A
    // null pValues converts only dMin and dMax.
    if (nFromCode == to) return 1;
    if (!pValues) nCount = 0;
    const auto each = [&](auto&& f) {
        dMin = f(dMin);
        dMax = f(dMax);
        for (std::size_t i = 0; i < nCount; ++i) pValues[i] = f(pValues[i]);
    };
    // Different output types are not converted. With bRescale the values map linearly from dMin ..
    // dMax onto the stored range. Example: mapping 0 .. 10 onto 20 .. 40 sends 5 to 30, and a zero
    // span sends every value to the stored minimum.
    if (qelrad::OutputTypeOf(nFromCode) != qelrad::OutputTypeOf(to)) {
        if (!bRescale) return 0;
        const double lo = dMin;
        const double span = dMax - dMin;
        const double newLo = m_storedMin.value;
        const double newSpan = m_storedMax.value - m_storedMin.value;
        for (std::size_t i = 0; i < nCount; ++i) {
            const double t = span == 0.0 ? 0.0 : (pValues[i] - lo) / span;
            pValues[i] = newLo + t * newSpan;
        }
        dMin = m_storedMin.value;
        dMax = m_storedMax.value;
        return 1;
    }
    const LONG type = qelrad::OutputTypeOf(to);
    if (type == OUT_TEMP) {
        // Temperatures convert through Kelvin, offsets included. Differences only scale by the
        // Fahrenheit factors, and other types keep their values.
        each([&](double v) { return qelrad::KelvinToUnit(qelrad::UnitToKelvin(v, nFromCode), to); });
    } else if (type == OUT_DTEMP) {
        const bool fromF = qelrad::TempUnitOf(nFromCode) == TUNIT_F;
        const bool toF = qelrad::TempUnitOf(to) == TUNIT_F;
        each([&](double v) {
            if (fromF) v *= qelrad::kFahrenheitToKelvinScale;
            if (toF) v *= qelrad::kFahrenheitScale;
            return v;
        });
    }
    return 1;
}

LONG CIRImage::ConvertValueFrom(LONG nFromCode, double& dValue)
{
    double lo = dValue;
    double hi = dValue;
    double v = dValue;
    // When the types differ, the value travels through raw. It goes into raw in the old code
    // without the extension, is saturated to WORD, and comes back in the current code with the
    // extension.
    if (ConvertValues(nFromCode, lo, hi, &v, 1, FALSE)) {
        dValue = v;
        return 1;
    }
    const double raw = ValueToRaw(dValue, nFromCode);
    AnaValue out;
    RawToValue(qelsdk::SaturateCast<WORD>(raw), out);
    dValue = out.value;
    return out.state == VSTATE_INVALID ? 0 : 1;
}

// ---- state other parts read -----------------------------------------------------------------------

void CIRImage::GetZoom(float& fZoom, float& fPanX, float& fPanY) const
{
    fZoom = m_fZoom;
    fPanX = m_fPanX;
    fPanY = m_fPanY;
}

void CIRImage::SetZoom(float fZoom, float fPanX, float fPanY)
{
    m_fZoom = fZoom;
    m_fPanX = fPanX;
    m_fPanY = fPanY;
}

void CIRImage::GetStoredRawRange(LONG& nLow, LONG& nHigh) const
{
    nLow = m_nStoredLow;
    nHigh = m_nStoredHigh;
}

void CIRImage::GetAutoRawRange(LONG& nLow, LONG& nHigh) const
{
    nLow = m_nAutoLow;
    nHigh = m_nAutoHigh;
}

namespace {

// A record below or above the measuring range reports the value of its raw limit.
double ReportedValue(CIRImage& image, const AnaValue& rec, LONG raw)
{
    if (rec.state != VSTATE_BELOW && rec.state != VSTATE_ABOVE) return rec.value;
    AnaValue v;
    image.RawToValue(qelsdk::SaturateCast<WORD>(static_cast<double>(raw)), v);
    return v.value;
}

}  // namespace

void CIRImage::GetStoredScale(AnaValue& minRec, AnaValue& maxRec, double& dMin, double& dMax)
{
    minRec = m_storedMin;
    maxRec = m_storedMax;
    dMin = ReportedValue(*this, m_storedMin, m_nStoredLow);
    dMax = ReportedValue(*this, m_storedMax, m_nStoredHigh);
}

void CIRImage::GetAutoScale(AnaValue& minRec, AnaValue& maxRec, double& dMin, double& dMax)
{
    minRec = m_autoMin;
    maxRec = m_autoMax;
    dMin = ReportedValue(*this, m_autoMin, m_nAutoLow);
    dMax = ReportedValue(*this, m_autoMax, m_nAutoHigh);
}

void CIRImage::SetInfoText(char (&field)[64], std::string_view text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), sizeof(field) - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

LONG CIRImage::GetInfoAsString(LONG nInfo, std::u16string& text)
{
    switch (nInfo) {
    case 1: text = qelsdk::FormatImageDate(m_tImageTime); return QERR_OK;
    case 2: text = qelsdk::FormatImageTime(m_tImageTime); return QERR_OK;
    case 3:
        // An empty name falls back to the file name without its folder, and with no file the text
        // is empty.
        if (m_szName[0]) text = win::AnsiToWide(m_szName);
        else text = m_pFile ? PathTail(m_pFile->GetPath()) : std::u16string();
        return QERR_OK;
    case 4: text = win::AnsiToWide(m_szCamera); return QERR_OK;
    case 5: text = win::AnsiToWide(m_szSerial); return QERR_OK;
    case 6: text = win::AnsiToWide(m_szLens); return QERR_OK;
    case 7: text = win::AnsiToWide(m_szFilter); return QERR_OK;
    case 8: text = m_pFile ? m_pFile->GetPath() : std::u16string(); return QERR_OK;
    case 9: text = win::FormatW("%d", static_cast<int>(m_nLevel)); return QERR_OK;
    case 10: text = win::FormatW("%d", static_cast<int>(m_nSpan)); return QERR_OK;
    default: return QERR_NO_INFO;
    }
}

LONG CIRImage::GetInfoAsDouble(LONG nInfo, double& dValue)
{
    // The value is cleared first, so any case that finds nothing reports 0.
    dValue = 0.0;
    switch (nInfo) {
    case 1: dValue = m_imageMax.value; return QERR_OK;
    case 2: dValue = m_imageMin.value; return QERR_OK;
    case 3: dValue = m_fZoom; return QERR_OK;
    case 4: dValue = m_nLevel; return QERR_OK;
    case 5: dValue = m_nSpan; return QERR_OK;
    case 6:
    case 7:
        // Info 6 and 7 pick the first and second further temperature, in the output unit, and only
        // when both are held.
        if (m_nFurtherTempCount >= 2) dValue = KelvinToUnit(m_dFurtherTemp[nInfo - 6]);
        return QERR_OK;
    case 8:
        if (m_pObjParams) dValue = m_pObjParams->GetRefTempInUnit(m_nOutputCode);
        return QERR_OK;
    case 9: dValue = m_fFrameRate; return QERR_OK;
    default: return QERR_NO_INFO;
    }
}

LONG CIRImage::GetInfoAsLong(LONG nInfo, LONG& nValue)
{
    switch (nInfo) {
    // The time is saturated into LONG, and unknown info leaves nValue unchanged.
    case 1: nValue = qelsdk::SaturateCast<LONG>(static_cast<double>(m_tImageTime)); return QERR_OK;
    case 2: nValue = m_nFrameWidth; return QERR_OK;
    case 3: nValue = m_x0; return QERR_OK;
    case 4: nValue = m_y0; return QERR_OK;
    case 5: nValue = m_x1; return QERR_OK;
    case 6: nValue = m_y1; return QERR_OK;
    case 7: nValue = m_nPixelFormat; return QERR_OK;
    default: return QERR_NO_INFO;
    }
}

LONG CIRImage::GetInfoAsOutput(LONG nInfo, double& dValue, LONG& nState)
{
    // Each value travels with its own state.
    const auto take = [&](const AnaValue& v) {
        dValue = v.value;
        nState = v.state;
        return static_cast<LONG>(QERR_OK);
    };
    switch (nInfo) {
    case 1: return take(m_imageMax);
    case 2: return take(m_imageMin);
    case 3: return take(m_autoMax);
    case 4: return take(m_autoMin);
    case 5: return take(m_storedMax);
    case 6: return take(m_storedMin);
    case 7:
        // Without object parameters, the default value and state are reported.
        if (!m_pObjParams) return take(AnaValue{});
        m_pObjParams->GetRefValue(m_nOutputCode, dValue, nState);
        return QERR_OK;
    default: return QERR_NO_INFO;
    }
}
