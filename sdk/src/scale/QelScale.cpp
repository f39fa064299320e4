/*
 * Keeps an image's colour scale. It holds the limits chosen by scale type (taken from the image,
 * automatic or fixed), a raw-value lookup table giving each calibrated raw value a palette index
 * and an isotherm flag, and the colour strip drawn from both. The image callbacks store the image
 * pointer, read its calibrated extension and call Update. Update settles the limits, clamps them
 * into the calibrated range, refreshes the strip's raw samples and reallocates the table when a
 * rebuild is forced. Reallocation zeroes the table, so ComputeColorDistr and ApplyIsotherms must
 * run after it. Changes collect as event bits until TakeEvents reads and clears them.
 */
#include "scale/QelScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "QelError.h"
#include "QelRecords.h"
#include "image/IRImage.h"
#include "radiometry/QelObjParams.h"
#include "util/Saturate.h"

namespace {

// A bar sample is computed anew only when a limit moved by more than this.
constexpr double kBarTolerance = 0.01;
// Equal output-linear limits are spread by this much around their value.
constexpr double kEqualLimitsSpread = 0.00001;
// The strip's linear rows for equal bar limits use this span.
constexpr double kBarMinSpan = 0.0001;
// The histogram distribution splits the scale's raw range into this many bins. The strip is drawn
// in this many segments, each lying between two neighbouring bar samples.
constexpr int kHistogramBins = 32;
constexpr int kBarSegments = 16;
// The first palette colour's index, and the output code of kelvin temperatures.
constexpr LONG kFirstColour = SCIDX_FIRST_COLOUR;
constexpr LONG kKelvinCode = 2;

// Only value and state are compared, so records that differ only in word count as the same limits.
bool SameRecord(const AnaValue& a, const AnaValue& b) { return a.value == b.value && a.state == b.state; }

LONG Floor(double d, LONG fallback) { return qelsdk::SaturateCast<LONG>(std::floor(d), fallback); }

AnaValue ReadRecordValue(qel::ByteReader& r)
{
    AnaValue v;
    v.value = r.f64();
    v.state = r.i32();
    v.word = r.i32();
    return v;
}

void WriteRecordValue(qel::ByteWriter& w, const AnaValue& v)
{
    w.f64(v.value);
    w.i32(v.state);
    w.i32(v.word);
}

}  // namespace

CQelScale::CQelScale() = default;

// The copy shares the image pointer, not the image. It gets its own table arrays through
// CLutBuffer's copy, and its IImageScale base is default-constructed.
CQelScale::CQelScale(const CQelScale& o)
    : CQelObject(o.GetComponentId()),
      IImageScale(),
      m_pImage(o.m_pImage),
      m_nEvents(o.m_nEvents),
      m_nPrefType(o.m_nPrefType),
      m_nType(o.m_nType),
      m_nLimitsOutput(o.m_nLimitsOutput),
      m_curMin(o.m_curMin),
      m_curMax(o.m_curMax),
      m_prefMin(o.m_prefMin),
      m_prefMax(o.m_prefMax),
      m_lut(o.m_lut),
      m_nColorDistr(o.m_nColorDistr),
      m_fMinSpan(o.m_fMinSpan),
      m_nIdxInvalid(o.m_nIdxInvalid),
      m_nIdxBelowScale(o.m_nIdxBelowScale),
      m_nIdxAboveScale(o.m_nIdxAboveScale),
      m_nIdxBelowTable(o.m_nIdxBelowTable),
      m_nIdxAboveTable(o.m_nIdxAboveTable),
      m_dMin(o.m_dMin),
      m_dMax(o.m_dMax),
      m_dTableMin(o.m_dTableMin),
      m_dTableMax(o.m_dTableMax),
      m_dAutoMin(o.m_dAutoMin),
      m_dAutoMax(o.m_dAutoMax),
      m_dCalValueLow(o.m_dCalValueLow),
      m_dCalRawLow(o.m_dCalRawLow),
      m_dCalValueHigh(o.m_dCalValueHigh),
      m_dCalRawHigh(o.m_dCalRawHigh),
      m_barRaw(o.m_barRaw),
      m_dBarMin(o.m_dBarMin),
      m_dBarMax(o.m_dBarMax),
      m_bSpanLock(o.m_bSpanLock),
      m_bDistrFromImage(o.m_bDistrFromImage),
      m_nSettings{o.m_nSettings[0], o.m_nSettings[1], o.m_nSettings[2]}
{
}

CQelScale::~CQelScale() = default;

// ---- persistence ----------------------------------------------------------------------------

void CQelScale::Serialize(CQelArchive& ar)
{
    // The stored field order is the one ReadItems reads. LoadLegacy expects the same items from
    // byte 20 of an older block.
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter w(kRecordTag, kRecordVersion);
        qel::ByteWriter& o = w.out();
        o.i32(m_nType);
        o.i32(m_nPrefType);
        o.i32(m_nLimitsOutput);
        WriteRecordValue(o, m_curMin);
        WriteRecordValue(o, m_curMax);
        o.f32(m_fMinSpan);
        o.i32(m_nColorDistr);
        for (SHORT s : m_nSettings) o.i16(s);
        o.i16(static_cast<SHORT>(m_bSpanLock));
        o.i16(static_cast<SHORT>(m_bDistrFromImage));
        WriteRecordValue(o, m_prefMin);
        WriteRecordValue(o, m_prefMax);
        const auto bytes = w.bytes();
        ar.WriteRecord(bytes);
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        // Records with another tag, or a version below 1, are skipped without error. A matching
        // record that ReadItems cannot read in full ends in ThrowArchiveFormat.
        if (rec.tag != kRecordTag || rec.version < 1) return;
        qelsdk::RequireRecordSize(rec, kRecordSize);
        if (!ReadItems(rec.fields(), TRUE)) qelsdk::ThrowArchiveFormat();
    });
}

LONG CQelScale::LoadLegacy(std::span<const BYTE> block)
{
    // The block holds a skipped 32-bit word, then the version, then the scale items from byte 20
    // up to kRecordSize. A version-1 block keeps the current distribution-from-image flag.
    if (block.size() < kRecordSize) return QERR_ARCHIVE_FORMAT;
    qel::ByteReader head(block);
    head.u32();
    const DWORD version = head.u32();
    if (!ReadItems(head.at(20, kRecordSize - 20), version != 1)) return QERR_ARCHIVE_FORMAT;
    return QERR_OK;
}

bool CQelScale::ReadItems(qel::ByteReader r, BOOL bTakeDistrFlag)
{
    // Everything is read before anything is taken, so a short record changes nothing.
    const LONG type = r.i32();
    const LONG prefType = r.i32();
    const LONG limitsOutput = r.i32();
    const AnaValue curMin = ReadRecordValue(r);
    const AnaValue curMax = ReadRecordValue(r);
    const float minSpan = r.f32();
    const LONG colorDistr = r.i32();
    SHORT settings[3];
    for (SHORT& v : settings) v = r.i16();
    const SHORT spanLock = r.i16();
    // This field is read even when it will not be taken, so the preferred limits after it are
    // found at their offsets.
    const SHORT distrFromImage = r.i16();
    const AnaValue prefMin = ReadRecordValue(r);
    const AnaValue prefMax = ReadRecordValue(r);
    if (r.failed()) return false;
    m_nType = type;
    m_nPrefType = prefType;
    m_nLimitsOutput = limitsOutput;
    m_curMin = curMin;
    m_curMax = curMax;
    m_fMinSpan = minSpan;
    m_nColorDistr = colorDistr;
    std::copy(std::begin(settings), std::end(settings), m_nSettings);
    m_bSpanLock = spanLock;
    if (bTakeDistrFlag) m_bDistrFromImage = distrFromImage;
    m_prefMin = prefMin;
    m_prefMax = prefMax;
    return true;
}

// ---- the image's seam ---------------------------------------------------------------------------

LONG CQelScale::NewImageArrived(CIRImage& image, BOOL bKeep)
{
    // Another image, or the same one with other data: its range and bar samples are new.
    m_pImage = &image;
    TakeCalibratedRange();
    // Bar limits of 0 and −1 mark the strip samples as invalid, so ComputeBarSamples recomputes
    // them whatever the limits are.
    m_dBarMin = 0.0;
    m_dBarMax = -1.0;
    return Update(TRUE, FALSE, bKeep);
}

// Resizes the table to the image's calibrated raw range without recomputing any limits. The event
// bit asks for a new distribution, since Alloc leaves the indices zeroed. If first is not below
// last, Alloc returns QERR_OUT_OF_RANGE and the old table stays.
LONG CQelScale::TableMustFollow(CIRImage& image)
{
    m_pImage = &image;
    TakeCalibratedRange();
    m_nEvents |= UEV_SCALE;
    LONG first = 0;
    LONG last = 0;
    image.GetCalibratedRawRange(first, last);
    return m_lut.Alloc(first, last);
}

LONG CQelScale::ImageValuesChanged(CIRImage& image)
{
    m_pImage = &image;
    TakeCalibratedRange();
    return Update(FALSE, FALSE, FALSE);
}

void CQelScale::GetMinMax(double& dMin, double& dMax) const
{
    dMin = m_dMin;
    dMax = m_dMax;
}

// The pointers stay valid only until the table is reallocated or released, or its flags are
// reallocated. An empty table gives a default-constructed lut.
ImageScaleLut CQelScale::GetLut() const
{
    ImageScaleLut lut;
    if (m_lut.IsEmpty()) return lut;
    lut.first = m_lut.First();
    lut.last = m_lut.Last();
    lut.colorIndex = m_lut.Indices();
    lut.isoFlags = m_lut.Flags();
    lut.belowTableIndex = m_nIdxBelowTable;
    lut.aboveTableIndex = m_nIdxAboveTable;
    return lut;
}

// ---- limits ---------------------------------------------------------------------------------------

LONG CQelScale::AttachImage(CIRImage* pImage, BOOL bNewImage)
{
    // The image pointer and the bar reset are set before the null check. A null image therefore
    // leaves the scale detached, with invalid bar samples.
    m_pImage = pImage;
    m_dBarMin = 0.0;
    m_dBarMax = -1.0;
    if (!pImage) return QERR_NO_MEMORY;
    TakeCalibratedRange();
    if (bNewImage) return Update(TRUE, FALSE, FALSE);
    m_nEvents |= UEV_SCALE;
    LONG first = 0;
    LONG last = 0;
    pImage->GetCalibratedRawRange(first, last);
    return m_lut.Alloc(first, last);
}

void CQelScale::TakeCalibratedRange()
{
    if (!m_pImage) return;
    m_pImage->GetExtension(m_dCalValueLow, m_dCalRawLow, m_dCalValueHigh, m_dCalRawHigh);
}

LONG CQelScale::Update(BOOL bNewImage, BOOL bForce, BOOL bKeep)
{
    if (!m_pImage) return QERR_NO_MEMORY;
    CIRImage& image = *m_pImage;
    LONG first = 0;
    LONG last = 0;
    image.GetCalibratedRawRange(first, last);
    // A table that is empty or made for another raw range must be built anew.
    bool force = bForce || m_lut.IsEmpty() || m_lut.First() != first || m_lut.Last() != last;

    // Limits are held in the units of m_nLimitsOutput. When the image's output code differs, all
    // four limits are converted into that code in place before any comparison, and the results of
    // the conversion are ignored.
    const LONG code = image.GetOutputType();
    if (code != m_nLimitsOutput) {
        (void)image.ConvertValues(m_nLimitsOutput, m_curMin.value, m_curMax.value, nullptr, 0, TRUE);
        (void)image.ConvertValues(m_nLimitsOutput, m_prefMin.value, m_prefMax.value, nullptr, 0, TRUE);
        m_nLimitsOutput = code;
    }

    const LONG prevType = m_nType;
    // Only a new image that is not kept takes the preferred type. From-image and auto just switch
    // the type, fixed also copies the preferred limits, and any other preferred type changes
    // nothing.
    if (bNewImage && !bKeep) {
        if (m_nPrefType == SCALE_FROM_IMAGE || m_nPrefType == SCALE_AUTO) {
            m_nType = m_nPrefType;
        } else if (m_nPrefType == SCALE_FIXED) {
            m_curMin = m_prefMin;
            m_curMax = m_prefMax;
            m_nType = SCALE_FIXED;
        }
        if (m_bDistrFromImage) {
            const LONG own = image.GetEqualisation();
            m_nColorDistr = own == DISTR_SIGNAL_LINEAR ? DISTR_OUTPUT_LINEAR : own;
        }
    }

    AnaValue autoMin;
    AnaValue autoMax;
    // This runs for every scale type, so GetAutoMinMax stays current even while the scale is
    // fixed.
    image.GetAutoScale(autoMin, autoMax, m_dAutoMin, m_dAutoMax);

    const double prevMin = m_dMin;
    const double prevMax = m_dMax;
    switch (m_nType) {
    case SCALE_FROM_IMAGE: {
        AnaValue storedMin;
        AnaValue storedMax;
        double dMin = 0.0;
        double dMax = 0.0;
        image.GetStoredScale(storedMin, storedMax, dMin, dMax);
        if (!SameRecord(storedMin, m_curMin) || !SameRecord(storedMax, m_curMax)) {
            m_curMin = storedMin;
            m_curMax = storedMax;
            force = true;
        }
        // The shown limits take the image's stored values only where they lie inside the stored
        // records. Example: records 20 and 30 with stored values 15 and 28 give limits 20 and 28.
        const bool minInside = dMin >= m_curMin.value && dMin <= m_curMax.value;
        const bool maxInside = dMax >= m_curMin.value && dMax <= m_curMax.value;
        m_dMin = minInside ? dMin : m_curMin.value;
        m_dMax = maxInside ? dMax : m_curMax.value;
        break;
    }
    case SCALE_AUTO: {
        const AnaValue newMin{m_dAutoMin, VSTATE_VALUE, 0};
        const AnaValue newMax{m_dAutoMax, VSTATE_VALUE, 0};
        // The automatic limits become value records, and a change in either of them forces the
        // table to be rebuilt.
        if (!SameRecord(newMin, m_curMin) || !SameRecord(newMax, m_curMax)) {
            m_curMin = newMin;
            m_curMax = newMax;
            force = true;
        }
        m_dMin = m_dAutoMin;
        m_dMax = m_dAutoMax;
        break;
    }
    case SCALE_FIXED:
        m_dMin = m_curMin.value;
        m_dMax = m_curMax.value;
        break;
    default:
        m_dMin = 0.0;
        m_dMax = 0.0;
        break;
    }
    if (force || m_dMin != prevMin || m_dMax != prevMax || m_nType != prevType) m_nEvents |= UEV_SCALE;

    // The table uses the limits inside the calibrated range.
    AnaValue lo;
    AnaValue hi;
    image.RawToValue(qelsdk::SaturateCast<WORD>(static_cast<double>(first)), lo);
    image.RawToValue(qelsdk::SaturateCast<WORD>(static_cast<double>(last)), hi);
    // The raw ends may map to values in either order, hence the min and max. Example: ends at 250
    // and 400 with m_dMin 200 give a table minimum of 250.
    const double calLo = std::min(lo.value, hi.value);
    const double calHi = std::max(lo.value, hi.value);
    m_dTableMin = std::isnan(m_dMin) ? m_dMin : std::clamp(m_dMin, calLo, calHi);
    m_dTableMax = std::isnan(m_dMax) ? m_dMax : std::clamp(m_dMax, calLo, calHi);

    ComputeBarSamples(force);
    // Without a forced rebuild, the table and its indices are kept. A rebuild goes through Alloc,
    // which zeroes the indices and leaves a new distribution to ComputeColorDistr.
    if (!force) return QERR_OK;
    return m_lut.Alloc(first, last);
}

LONG CQelScale::SetAutoScale()
{
    // The table is rebuilt only when the type actually changes. Update is told there is no new
    // image, so the preferred type is not applied.
    const BOOL changed = m_nType != SCALE_AUTO;
    m_nType = SCALE_AUTO;
    return Update(FALSE, changed, FALSE);
}

LONG CQelScale::SetScaleFromImage()
{
    const BOOL changed = m_nType != SCALE_FROM_IMAGE;
    m_nType = SCALE_FROM_IMAGE;
    return Update(FALSE, changed, FALSE);
}

LONG CQelScale::SetFixedScale(double dMin, double dMax)
{
    // Limits that are not numbers would reach every colour computation.
    if (!std::isfinite(dMin) || !std::isfinite(dMax)) return QERR_FAILED;
    const double span = m_fMinSpan;
    // Limits closer together than the minimum span are widened evenly about their centre. Example:
    // span 2 with limits 10 and 11 gives e = 0.5, so the limits become 9.5 and 11.5.
    if (span > 0.0 && dMax - dMin < span) {
        const double e = (span - (dMax - dMin)) / 2.0;
        dMin -= e;
        dMax += e;
    }
    const AnaValue newMin{dMin, VSTATE_VALUE, 0};
    const AnaValue newMax{dMax, VSTATE_VALUE, 0};
    const BOOL force = !(m_nType == SCALE_FIXED && SameRecord(newMin, m_curMin) && SameRecord(newMax, m_curMax));
    m_curMin = newMin;
    m_curMax = newMax;
    m_nType = SCALE_FIXED;
    return Update(FALSE, force, FALSE);
}

void CQelScale::SetPrefScale(double dMin, double dMax)
{
    // Only stored here. The preferred limits and type take effect when Update next sees a new
    // image that is not kept.
    m_prefMin = AnaValue{dMin, VSTATE_VALUE, 0};
    m_prefMax = AnaValue{dMax, VSTATE_VALUE, 0};
    m_nPrefType = SCALE_FIXED;
}

void CQelScale::GetScale(AnaValue& minRec, AnaValue& maxRec, LONG& nType) const
{
    minRec = m_curMin;
    maxRec = m_curMax;
    nType = m_nType;
}

void CQelScale::GetPrefScale(AnaValue& minRec, AnaValue& maxRec, LONG& nType) const
{
    minRec = m_prefMin;
    maxRec = m_prefMax;
    nType = m_nPrefType;
}

LONG CQelScale::SetColorDistr(LONG nMode)
{
    // The mode is not checked and no table is built here. ComputeColorDistr sends any mode it does
    // not recognise to OutputLinear.
    m_nColorDistr = nMode;
    m_nEvents |= UEV_COLORDISTR;
    return QERR_OK;
}

void CQelScale::GetAutoMinMax(double& dMin, double& dMax) const
{
    dMin = m_dAutoMin;
    dMax = m_dAutoMax;
}

void CQelScale::GetTableMinMax(double& dMin, double& dMax) const
{
    dMin = m_dTableMin;
    dMax = m_dTableMax;
}

DWORD CQelScale::TakeEvents()
{
    const DWORD n = m_nEvents;
    m_nEvents = 0;
    return n;
}

void CQelScale::ComputeBarSamples(BOOL bForce)
{
    // With no image the samples stay invalid (minimum above maximum), and RenderColorBar then
    // gives every row the below-table index.
    if (!m_pImage) {
        m_dBarMin = 0.0;
        m_dBarMax = -1.0;
        return;
    }
    const double lo = m_curMin.value;
    const double hi = m_curMax.value;
    const bool valid = m_dBarMin <= m_dBarMax;
    // The samples are kept unless forced or invalid, or unless a record limit moved by more than
    // kBarTolerance since they were taken.
    if (!bForce && valid && !(std::fabs(lo - m_dBarMin) > kBarTolerance) && !(std::fabs(hi - m_dBarMax) > kBarTolerance))
        return;
    m_dBarMin = lo;
    m_dBarMax = hi;
    const LONG code = m_pImage->GetOutputType();
    // Sample i lies i/16 of the way from the lower to the upper record limit, converted to raw in
    // the current output code. Example: limits 20 and 36 put sample 4 at 24. RenderColorBar reads
    // samples 0 through 16.
    for (int i = 0; i < kBarSamples; ++i) m_barRaw[i] = m_pImage->ValueToRaw(lo + i * (hi - lo) * 0.0625, code);
}

void CQelScale::SetSpecialIndices()
{
    m_nIdxInvalid = SCIDX_INVALID;
    m_nIdxBelowScale = SCIDX_BELOW_SCALE;
    m_nIdxAboveScale = SCIDX_ABOVE_SCALE;
    m_nIdxBelowTable = SCIDX_BELOW_TABLE;
    m_nIdxAboveTable = SCIDX_ABOVE_TABLE;
}

// ---- colour distributions ------------------------------------------------------------------------

LONG CQelScale::ComputeColorDistr(LONG nColours)
{
    // Needs a built table, an image and at least one colour. m_nColorDistr picks the method, and
    // any mode other than histogram or signal-linear goes to output-linear.
    if (m_lut.IsEmpty() || !m_pImage || nColours <= 0) return QERR_FAILED;
    SetSpecialIndices();
    switch (m_nColorDistr) {
    case DISTR_HISTOGRAM_EQ: return HistogramEqualization(nColours);
    case DISTR_SIGNAL_LINEAR: return SignalLinear(nColours);
    default: return OutputLinear(nColours);
    }
}

LONG CQelScale::DistributionRawLimits(LONG& lo, LONG& hi, bool& bFilled)
{
    // Finds the scale's raw limits. A fixed scale converts its limits to raw values of at least 0,
    // from-image takes the image's stored raw range, and every other type takes the automatic one.
    bFilled = false;
    CIRImage& image = *m_pImage;
    if (m_nType == SCALE_FIXED) {
        const LONG code = image.GetOutputType();
        lo = std::max<LONG>(0, qelsdk::SaturateCast<LONG>(image.ValueToRaw(m_dMin, code)));
        hi = std::max<LONG>(0, qelsdk::SaturateCast<LONG>(image.ValueToRaw(m_dMax, code)));
    } else if (m_nType == SCALE_FROM_IMAGE) {
        image.GetStoredRawRange(lo, hi);
    } else {
        image.GetAutoRawRange(lo, hi);
    }
    const LONG first = m_lut.First();
    const LONG last = m_lut.Last();
    // A scale wholly beyond one end of the table leaves every entry on the other side of it.
    if (hi < first || lo > last) {
        WORD* index = m_lut.Indices();
        std::fill(index, index + m_lut.Count(), hi < first ? m_nIdxAboveScale : m_nIdxBelowScale);
        // bFilled tells the caller that the indices are already final.
        bFilled = true;
        return QERR_OK;
    }
    // Checked only after the all-beyond case; limits that meet or cross fail. The surviving limits
    // are then clamped to the table, so callers can index entry raw − first.
    if (lo >= hi) return QERR_FAILED;
    lo = std::max(lo, first);
    hi = std::min(hi, last);
    return QERR_OK;
}

LONG CQelScale::HistogramEqualization(LONG nColours)
{
    m_lut.ClearIndices();
    WORD* index = m_lut.Indices();
    const LONG count = m_lut.Count();
    const LONG first = m_lut.First();
    LONG lo = 0;
    LONG hi = 0;
    bool filled = false;
    if (LONG r = DistributionRawLimits(lo, hi, filled)) return r;
    if (filled) return QERR_OK;

    // Bin edges relative to the table; the last is one past the highest raw value.
    std::vector<LONG> edges(kHistogramBins + 1);
    const std::int64_t width = static_cast<std::int64_t>(hi) - lo + 1;
    // Example: lo 1000, hi 1031 and first 900 give width 32 and edges 100, 101 … 132, one raw
    // value per bin. With width 16, every other bin is empty.
    for (int k = 0; k <= kHistogramBins; ++k) edges[k] = static_cast<LONG>(k * width / kHistogramBins + lo - first);
    std::vector<LONG> colours(kHistogramBins, 0);
    // The per-bin values that BuildColorMapping leaves in colours are used below as each bin's
    // number of palette colours. A non-zero return ends the distribution.
    if (LONG r = m_pImage->BuildColorMapping(colours, edges, nColours)) return r;

    const std::int64_t a = kFirstColour;
    const std::int64_t b = static_cast<std::int64_t>(nColours) + kFirstColour - 1;
    // Entries below lo get the below-scale index. The entry at lo itself is rewritten by the first
    // bin.
    std::fill(index, index + std::min(edges[0] + 1, count), m_nIdxBelowScale);
    std::int64_t base = a;
    std::int64_t carried = 0;
    LONG i = edges[0];
    for (int j = 0; j < kHistogramBins; ++j) {
        const std::int64_t binColours = std::max<std::int64_t>(0, colours[j]) + carried;
        const std::int64_t binWidth = edges[j + 1] - edges[j];
        // An empty bin hands its colours to the next one.
        if (binWidth <= 0) {
            carried = binColours;
            continue;
        }
        carried = 0;
        for (; i < edges[j + 1] && i < count; ++i) {
            // Colours spread evenly over the bin. Example: base 10, 2 colours and width 4 give 10,
            // 10, 11, 11. An index past the last palette colour b becomes above-scale.
            const std::int64_t idx = base + (i - edges[j]) * binColours / binWidth;
            index[i] = idx > b ? m_nIdxAboveScale : static_cast<WORD>(idx);
        }
        base += binColours;
    }
    std::fill(index + std::min(i, count), index + count, m_nIdxAboveScale);
    return QERR_OK;
}

LONG CQelScale::SignalLinear(LONG nColours)
{
    // The loops below write every entry, so this method does not clear the table first.
    WORD* index = m_lut.Indices();
    const LONG count = m_lut.Count();
    const LONG first = m_lut.First();
    LONG lo = 0;
    LONG hi = 0;
    bool filled = false;
    if (LONG r = DistributionRawLimits(lo, hi, filled)) return r;
    if (filled) return QERR_OK;
    const LONG a = kFirstColour;
    const LONG b = nColours + kFirstColour - 1;
    // One colour spans the whole range; there is no step to divide by.
    if (b == a) {
        for (LONG i = 0; i < count; ++i) {
            const LONG raw = first + i;
            index[i] = raw < lo ? m_nIdxBelowScale : (raw > hi ? m_nIdxAboveScale : static_cast<WORD>(a));
        }
        return QERR_OK;
    }
    // x is the number of raw values per colour step. It is zero when clamping to the table made
    // the limits meet.
    const double x = static_cast<double>(std::min(m_lut.Last(), hi) - lo) / (b - a);
    if (x <= 0.0) return QERR_FAILED;
    for (LONG i = 0; i < count; ++i) {
        // Example: lo 100, hi 200 and 11 colours give x = 10, so raw 155 maps to a + 5 and raw 200
        // maps to b.
        const LONG idx = Floor(a + (static_cast<double>(i) + first - lo) / x, a);
        index[i] = idx < a ? m_nIdxBelowScale : (idx > b ? m_nIdxAboveScale : static_cast<WORD>(idx));
    }
    return QERR_OK;
}

LONG CQelScale::OutputLinear(LONG nColours)
{
    m_lut.ClearIndices();
    WORD* index = m_lut.Indices();
    const LONG first = m_lut.First();
    const LONG last = m_lut.Last();
    // Uses the value limits clamped into the calibrated range, not raw limits, so each entry is
    // coloured by its converted output value.
    double lo = m_dTableMin;
    double hi = m_dTableMax;
    // Equal or crossed limits become a narrow span about their mean. Example: both at 30 give
    // 29.999995 and 30.000005.
    if (!(lo < hi)) {
        const double sum = lo + hi;
        lo = (sum - kEqualLimitsSpread) / 2.0;
        hi = (sum + kEqualLimitsSpread) / 2.0;
    }
    const LONG a = kFirstColour;
    const LONG b = nColours + kFirstColour - 1;
    // Example: limits 20 and 30 with 10 colours give a step of 1, so a value of 25.4 maps to a +
    // 5.
    const double step = (hi - lo) / nColours;

    CIRImage& image = *m_pImage;
    const CValueTable& table = image.GetValueTable();
    // With no value table, the cleared indices stay 0. Entries outside the image's raw minimum and
    // maximum, or outside the value table, stay 0 as well.
    if (table.IsEmpty()) return QERR_OK;
    LONG rawMin = 0;
    LONG rawMax = 0;
    image.GetRawMinMax(rawMin, rawMax);
    // Only raw values that both tables cover.
    const LONG from = std::max({rawMin, first, table.Lo()});
    const LONG to = std::min({rawMax, last, table.Hi()});
    const BYTE* states = table.States();
    const float* values = table.Values();
    for (LONG raw = from; raw <= to; ++raw) {
        const LONG t = raw - table.Lo();
        const BYTE state = states[t];
        // Entries in state VSTATE_NONE keep 0. Entries in state BELOW or ABOVE take their value
        // from RawToValue rather than from the value table.
        if (state == VSTATE_NONE) continue;
        WORD& out = index[raw - first];
        if (state == VSTATE_INVALID) {
            out = m_nIdxInvalid;
            continue;
        }
        double v = values[t];
        if (state == VSTATE_BELOW || state == VSTATE_ABOVE) {
            AnaValue ext;
            image.RawToValue(static_cast<WORD>(raw), ext);
            v = ext.value;
        }
        if (std::isnan(v)) {
            out = m_nIdxInvalid;
        } else if (v <= lo) {
            out = m_nIdxBelowScale;
        } else if (v >= hi) {
            out = m_nIdxAboveScale;
        } else {
            // Rounding just below the maximum must not step past the last palette colour.
            out = static_cast<WORD>(std::clamp(Floor((v - lo) / step + a, a), a, b));
        }
    }
    return QERR_OK;
}

// ---- isotherms -------------------------------------------------------------------------------------

LONG CQelScale::ApplyIsotherms(std::span<ScaleIsoMap* const> maps, ScaleDewPointFn dewPoint)
{
    // An empty table fails here. The flags are zeroed before anything else, so with no image the
    // table carries no isotherms.
    if (LONG r = m_lut.ClearFlags()) return r;
    if (!m_pImage) return QERR_OK;
    CIRImage& image = *m_pImage;
    BYTE* flags = m_lut.Flags();
    const LONG first = m_lut.First();
    const LONG last = m_lut.Last();
    const LONG count = m_lut.Count();
    LONG rawMin = 0;
    LONG rawMax = 0;
    image.GetRawMinMax(rawMin, rawMax);
    // The image's raw minimum and maximum, held inside the table. Example: first 100, count 50 and
    // rawMax 200 give imageHigh 149.
    const LONG imageLow = first + std::clamp(rawMin - first, LONG{0}, count - 1);
    const LONG imageHigh = first + std::clamp(rawMax - first, LONG{0}, count - 1);
    const LONG code = image.GetOutputType();
    const auto toRaw = [&](double value) { return qelsdk::SaturateCast<LONG>(image.ValueToRaw(value, code)); };

    for (std::size_t n = 0; n < maps.size(); ++n) {
        ScaleIsoMap* pMap = maps[n];
        // A map's flag is its position plus one, so a null entry keeps the numbering of the maps
        // after it.
        if (!pMap) continue;
        ScaleIsoMap& m = *pMap;
        // A map already in the current code, or one with no raw range yet, keeps its value limits,
        // converted into the code when needed. A dew-point map takes its upper limit from dewPoint
        // when the image has object parameters.
        if (m.outputType == code || m.rawCount <= 0) {
            if (m.outputType != code) {
                (void)image.ConvertValueFrom(m.outputType, m.low);
                (void)image.ConvertValueFrom(m.outputType, m.high);
                m.outputType = code;
            }
            if (m.type == ISO_DEWPOINT && dewPoint && image.GetObjParams()) {
                const CQelObjParams& params = *image.GetObjParams();
                double dp = dewPoint(params.GetAtmTemp(), params.GetRelHum());
                // The dew point is a temperature in kelvin (output code 2).
                if (std::isfinite(dp) && image.ConvertValueFrom(kKelvinCode, dp)) m.high = dp;
            }
        } else {
            // The output code changed since the raw range was taken: the limits follow the
            // raw range into the new code.
            AnaValue v;
            image.RawToValue(m.firstRaw, v);
            m.low = v.value;
            image.RawToValue(qelsdk::SaturateCast<WORD>(static_cast<double>(m.firstRaw) + m.rawCount - 1), v);
            m.high = v.value;
            m.outputType = code;
        }

        // Entries to flag (raw values) and the raw range the colours spread over.
        LONG entryFrom = 0;
        LONG entryTo = -1;
        LONG colourFrom = 0;
        LONG colourTo = -1;
        switch (m.type) {
        // Above flags from the low limit to the table's end and ramps colours up to the image
        // maximum. Below and dew point flag from the table's start to the high limit and ramp from
        // the image minimum. An interval uses its own limits for both, with its start held between
        // 0 and the end.
        case ISO_ABOVE: {
            const LONG start = std::max<LONG>(0, toRaw(m.low));
            entryFrom = start;
            entryTo = last;
            colourFrom = start;
            colourTo = std::max(imageHigh, start);
            break;
        }
        case ISO_BELOW:
        case ISO_DEWPOINT: {
            const LONG end = toRaw(m.high);
            entryFrom = first;
            entryTo = end;
            colourFrom = std::min(imageLow, end);
            colourTo = end;
            break;
        }
        case ISO_INTERVAL: {
            const LONG end = toRaw(m.high);
            const LONG start = std::clamp(toRaw(m.low), LONG{0}, std::max<LONG>(0, end));
            entryFrom = colourFrom = start;
            entryTo = colourTo = end;
            break;
        }
        default: break;
        }

        const std::int64_t rawCount = std::max<std::int64_t>(0, static_cast<std::int64_t>(colourTo) - colourFrom + 1);
        m.firstRaw = qelsdk::SaturateCast<WORD>(static_cast<double>(std::max<LONG>(0, colourFrom)));
        m.rawCount = static_cast<LONG>(std::min<std::int64_t>(rawCount, 65536));
        // The ramp is index = offset + scale × raw, running from firstIndex at firstRaw to
        // lastIndex at the range's last raw value. Example: indices 10 and 20 over raw 100 … 110
        // give scale 1 and offset −90. With fewer than two raw values the index is constant:
        // lastIndex for above, firstIndex otherwise.
        if (m.rawCount < 2) {
            m.scale = 0.0;
            m.offset = m.type == ISO_ABOVE ? m.lastIndex : m.firstIndex;
        } else {
            m.scale = static_cast<double>(m.lastIndex - m.firstIndex) / (m.rawCount - 1);
            m.offset = m.firstIndex - m.scale * m.firstRaw;
        }

        // One byte per entry tells only so many isotherms apart; a later one would alias
        // an earlier one's number.
        const std::size_t k = n + 1;
        // The map's limits and ramp are still updated; only its flags are skipped. Later maps
        // overwrite earlier flags where their ranges overlap.
        if (k > kMaxIsotherms) continue;
        const LONG from = std::max(entryFrom, first);
        const LONG to = std::min(entryTo, last);
        if (from > to) continue;
        std::fill(flags + (from - first), flags + (to - first) + 1, static_cast<BYTE>(k));
    }
    return QERR_OK;
}

// ---- colour strip -------------------------------------------------------------------------------------

WORD CQelScale::BarIndex(LONG raw, LONG row, LONG nColours, double w, double c) const
{
    const LONG first = m_lut.First();
    // Contains is strict, so raw equal to first counts as below the table and raw equal to last as
    // above. The calibrated checks come next. Output-linear then colours by row position rather
    // than by the table.
    if (!m_lut.Contains(raw)) return raw > first ? m_nIdxAboveTable : m_nIdxBelowTable;
    if (raw <= m_dCalRawLow) return m_nIdxBelowScale;
    if (raw >= m_dCalRawHigh) return m_nIdxAboveScale;
    if (m_nColorDistr != DISTR_OUTPUT_LINEAR) return m_lut.Indices()[raw - first];
    // Example: w 0 and c 0.5 put row 10 at kFirstColour + 5. Indices outside the palette become
    // the table's out-of-range indices.
    const LONG idx = Floor((row - w) * c + kFirstColour, kFirstColour);
    if (idx > nColours + kFirstColour - 1) return m_nIdxAboveTable;
    if (idx < kFirstColour) return m_nIdxBelowTable;
    return static_cast<WORD>(idx);
}

LONG CQelScale::RenderColorBar(std::span<BYTE> bits, std::span<const BYTE> colourTable, LONG nColours, LONG nRows,
                               LONG nColumns, LONG nFillBytes, std::span<const IsoIndexMap> isoMaps)
{
    // Rejects negative sizes, and a buffer too small for nRows rows of stride bytes (three per
    // column plus fill), before anything is written.
    if (nRows < 0 || nColumns < 0 || nFillBytes < 0 || nColours < 0) return QERR_FAILED;
    const std::size_t stride = static_cast<std::size_t>(nColumns) * 3 + static_cast<std::size_t>(nFillBytes);
    if (stride && bits.size() / stride < static_cast<std::size_t>(nRows)) return QERR_FAILED;
    SetSpecialIndices();

    // Rows start at the below-table index. That is all they get when the bar samples are invalid,
    // the table is empty or there is no image.
    std::vector<WORD> rowIndex(static_cast<std::size_t>(nRows), m_nIdxBelowTable);
    if (m_dBarMin <= m_dBarMax && !m_lut.IsEmpty() && m_pImage) {
        // The row where the table's values begin (w) and end (B), for the linear rows.
        double m = m_dBarMin;
        double s = m_dBarMax - m_dBarMin;
        if (s <= 0.0) {
            s = kBarMinSpan;
            m = (m_dBarMin + m_dBarMax - kBarMinSpan) / 2.0;
        }
        AnaValue below;
        AnaValue above;
        m_pImage->RawToValue(qelsdk::SaturateCast<WORD>(static_cast<double>(m_lut.First()) - 1), below);
        m_pImage->RawToValue(qelsdk::SaturateCast<WORD>(static_cast<double>(m_lut.Last()) + 1), above);
        // Row positions, held in pixel range: an absurd calibration puts the table's ends
        // beyond the integer limits, and the rows next to them are computed from these.
        const LONG v = qelsdk::PixelCast(std::floor((below.value - m) / s * nRows));
        const LONG w = v <= 0 ? 0 : v + 1;
        const LONG A = qelsdk::PixelCast(std::floor((above.value - m) / s * nRows));
        const LONG B = A < nRows - 1 ? A - 1 : nRows - 1;
        // c is 0 when the table's rows do not form a range, so output-linear rows inside the table
        // then all get kFirstColour.
        const double c = (A < w || B < v || w >= B) ? 0.0 : static_cast<double>(nColours - 1) / (B - w);

        const BYTE* flags = m_lut.Flags();
        for (int seg = 0; seg < kBarSegments; ++seg) {
            // Segment seg covers rows seg·nRows/16 up to (seg+1)·nRows/16, rounded; for example,
            // 160 rows give 10 rows per segment. Each row's raw value is interpolated between
            // samples seg and seg + 1.
            const LONG rowFrom = qelsdk::SaturateRound<LONG>(static_cast<double>(seg) * nRows / kBarSegments);
            const LONG rowTo = qelsdk::SaturateRound<LONG>(static_cast<double>(seg + 1) * nRows / kBarSegments);
            const double r0 = m_barRaw[seg];
            const double r1 = m_barRaw[seg + 1];
            for (LONG row = rowFrom; row < rowTo && row < nRows; ++row) {
                const double t = static_cast<double>(row - rowFrom) / (rowTo - rowFrom);
                const LONG raw = qelsdk::SaturateRound<LONG>(r0 + (r1 - r0) * t);
                WORD idx = BarIndex(raw, row, nColours, w, c);
                // A flagged entry takes its colour from the isotherm map that its flag numbers.
                // Flags beyond isoMaps leave the scale colour.
                if (flags && m_lut.Contains(raw)) {
                    const BYTE k = flags[raw - m_lut.First()];
                    if (k > 0 && k <= isoMaps.size()) idx = static_cast<WORD>(isoMaps[k - 1].IndexOf(raw));
                }
                rowIndex[static_cast<std::size_t>(row)] = idx;
            }
        }
    }

    // Every index must name an entry of the colour table before anything is written.
    const std::size_t entries = colourTable.size() / 3;
    if (std::any_of(rowIndex.begin(), rowIndex.end(), [&](WORD i) { return i >= entries; })) return QERR_FAILED;
    BYTE* out = bits.data();
    for (LONG row = 0; row < nRows; ++row) {
        const BYTE* colour = colourTable.data() + static_cast<std::size_t>(rowIndex[row]) * 3;
        for (LONG x = 0; x < nColumns; ++x, out += 3) std::copy(colour, colour + 3, out);
        std::fill(out, out + nFillBytes, BYTE{0});
        out += nFillBytes;
    }
    return QERR_OK;
}
