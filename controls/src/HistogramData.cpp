// The histogram's data: thresholds, the temperature axis with its record, the frequency
// series and its answer, the curves, the class count and the automatic range.
#include "HistogramPlot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "bytes/ByteCursor.h"
#include "com/bstr.h"
#include "win/dialog.h"

using qel::anadata::FreqTableBlock;

namespace {

// The system colour the step line takes by default (the active window's caption).
constexpr int kColorActiveCaption = 2;

// Record offsets of the frequency request.
namespace freq {
// Byte offsets in the request record, in the order ReadAnswer reads them: size and marker at 0 and
// 4, the two f64 limits at 8 and 16, the two i32 modes at 24 and 28, the two f64 thresholds at 32
// and 40; from 48 come eight u32 counts, and the class count is the fourth of them, at 60.
constexpr std::size_t kMin = 8;
constexpr std::size_t kMax = 16;
constexpr std::size_t kRangeMode = 24;
constexpr std::size_t kThresholdMode = 28;
constexpr std::size_t kThreshold1 = 32;
constexpr std::size_t kThreshold2 = 40;
constexpr std::size_t kClasses = 60;
}  // namespace freq

// Writes the least significant byte first whatever the host's order, so 0x01020304 lands as 04 03
// 02 01; the caller keeps at + 4 within the record.
void PutU32(std::span<std::uint8_t> record, std::size_t at, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i) record[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutF64(std::span<std::uint8_t> record, std::size_t at, double v)
{
    // The double's bits are copied out whole, then stored little-endian like PutU32.
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof v);
    for (std::size_t i = 0; i < 8; ++i) record[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

bool Finite(const QelStatedValue& v)
{
    return std::isfinite(v.value);
}

// A 16-byte stated value {f64, i32 state, 4 bytes 0} in a record.
void WriteStated(qel::ByteWriter& out, const QelStatedValue& v)
{
    out.f64(v.value);
    out.i32(v.state);
    out.zeros(4);
}

}  // namespace

// ---- thresholds -----------------------------------------------------------------------------

ThresholdState::ThresholdState()
    : stepColor(GetSysColor(kColorActiveCaption)), bandColor(GetSysColor(COLOR_BTNFACE))
{
}

// ---- the temperature axis -------------------------------------------------------------------

namespace {

// The sizes are compared with the record's bytes as a whole; version 2 is two bytes longer than
// version 1 for the trailing i16 temperature unit.
constexpr DWORD kAxisTag = 1002;
constexpr DWORD kAxisSize = 62;
constexpr DWORD kAxisVersion = 2;
// What a record of version 1 holds: everything up to percentFixed.
constexpr DWORD kAxisSizeV1 = 60;

}  // namespace

CHistogramAxis::CHistogramAxis() = default;
CHistogramAxis::~CHistogramAxis() = default;

void CHistogramAxis::GetLimits(QelStatedValue& minimum, QelStatedValue& maximum) const
{
    minimum = min_;
    maximum = max_;
}

void CHistogramAxis::SetPercentMax(float f)
{
    // NaN compares false and gives the floor too.
    percentMax_ = f > kHistMinPercentMax ? f : kHistMinPercentMax;
}

// Reads the image's unit and unit text. In fixed mode it carries the fixed limits over into a
// changed unit; other modes take new limits from the image scale in ReadIRScale. A failed unit
// read keeps the old unit, so no conversion happens; a failed or non-finite conversion keeps the
// old limits in their old numbers.
void CHistogramAxis::RefreshFromImage()
{
    if (!image_) return;
    const short oldUnit = tempUnit_;
    SHORT unit = oldUnit;
    if (SUCCEEDED(image_->get_TempUnit(&unit))) tempUnit_ = unit;
    CComBSTR text;
    if (SUCCEEDED(image_->get_OutputUnitStr(&text)) && text.m_str)
        unitText_.assign(text.m_str, SysStringLen(text.m_str));
    if (tempUnit_ != oldUnit && mode_ == HAXIS_FIXED) {
        double scaleMin = 0.0;
        double scaleMax = 0.0;
        double limits[2] = {min_.value, max_.value};
        LONG error = 0;
        if (SUCCEEDED(image_->CvtToNewScaleIRVal(oldUnit, &scaleMin, &scaleMax, limits, 2, 0, &error)) &&
            std::isfinite(limits[0]) && std::isfinite(limits[1])) {
            min_.value = limits[0];
            max_.value = limits[1];
        }
    }
    ReadIRScale();
}

// Fixed limits are left alone. Without an image the limits become 10 to 40; a failed or non-finite
// scale read leaves them as they were. Any limits taken here are marked plain.
void CHistogramAxis::ReadIRScale()
{
    if (mode_ == HAXIS_FIXED) return;
    float low = 10.0f;
    float high = 40.0f;
    if (image_) {
        float scaleMin = 0.0f;
        float scaleMax = 0.0f;
        SHORT type = 0;
        LONG error = 0;
        if (FAILED(image_->GetScale(&scaleMin, &scaleMax, &type, &error)) || !std::isfinite(scaleMin) ||
            !std::isfinite(scaleMax))
            return;
        low = scaleMin;
        high = scaleMax;
    }
    min_ = QelStatedValue{low, kQelStatePlain, 0};
    max_ = QelStatedValue{high, kQelStatePlain, 0};
}

// Maximum is written before minimum, and ApplyRecord reads the fields back in this same order, so
// the two must change together.
std::vector<std::uint8_t> CHistogramAxis::RecordBytes() const
{
    QelRecordWriter w(kAxisTag, kAxisVersion);
    qel::ByteWriter& out = w.out();
    out.i16(static_cast<std::int16_t>(mode_));
    WriteStated(out, max_);
    WriteStated(out, min_);
    out.f32(percentMax_);
    out.i16(static_cast<std::int16_t>(percentFixed_));
    out.i16(tempUnit_);
    return w.bytes();
}

// Every field is read and checked before anything is set, so a record that throws leaves the axis
// as it was. Version 0 is passed over without error; version 1 keeps the current temperature unit.
void CHistogramAxis::ApplyRecord(const QelRecord& record)
{
    if (record.tag != kAxisTag) throw CQelArchiveError{36, "record 1002 expected"};
    if (record.version < 1) return;
    const DWORD needed = record.version >= 2 ? kAxisSize : kAxisSizeV1;
    if (record.bytes.size() < needed) throw CQelArchiveError{36, "record 1002 is shorter than its fields"};
    qel::ByteReader in = record.fields();
    const LONG mode = in.i16();
    // A braced initialiser evaluates left to right, so the f64 is read before its i32 state; the
    // four reserved bytes after it are skipped and stored as 0.
    QelStatedValue maximum{in.f64(), in.i32(), 0};
    in.skip(4);
    QelStatedValue minimum{in.f64(), in.i32(), 0};
    in.skip(4);
    const float percentMax = in.f32();
    const LONG percentFixed = in.i16();
    const short unit = record.version >= 2 ? in.i16() : tempUnit_;
    if (in.failed()) throw CQelArchiveError{36, "record 1002 is shorter than its fields"};
    if (!Finite(minimum) || !Finite(maximum) || !std::isfinite(percentMax))
        throw CQelArchiveError{36, "record 1002 holds a limit that is not a number"};
    Set(mode, minimum, maximum);
    SetPercentMax(percentMax);
    percentFixed_ = percentFixed;
    tempUnit_ = unit;
}

void CHistogramAxis::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        ar.WriteRecord(RecordBytes());
        ar.WriteEndObject();
        return;
    }
    // Only tag-1002 records reach ApplyRecord, so records with other tags in the object are passed
    // over rather than thrown at.
    ar.ReadObject([this](const QelRecord& rec) {
        if (rec.tag == kAxisTag) ApplyRecord(rec);
    });
}

// Reads an older block layout: a u32 version at 4, then the limits from 48 in the record's order
// (mode, maximum, minimum), and from version 3 on the percentage fields at 218. A short or
// unreadable part is passed over without error.
void CHistogramAxis::ApplyLegacyBlock(std::span<const std::uint8_t> block)
{
    qel::ByteReader in(block);
    if (!in.seek(4)) return;
    const std::uint32_t version = in.u32();
    if (in.failed() || version < 1) return;
    if (in.seek(48) && in.has(34)) {
        const LONG mode = in.i16();
        QelStatedValue maximum{in.f64(), 0, 0};
        maximum.state = in.i32();
        in.skip(4);
        QelStatedValue minimum{in.f64(), 0, 0};
        minimum.state = in.i32();
        if (!in.failed()) Set(mode, minimum, maximum);
    }
    if (version < 3) return;
    // A fresh reader, so a failed read of the limits does not stop the percentage fields; here
    // percentFixed comes before percentMax, the reverse of the record.
    qel::ByteReader tail(block);
    if (tail.seek(218) && tail.has(6)) {
        const LONG percentFixed = tail.i16();
        const float percentMax = tail.f32();
        if (!tail.failed() && std::isfinite(percentMax)) {
            percentFixed_ = percentFixed;
            SetPercentMax(percentMax);
        }
    }
}

// ---- the frequency series -------------------------------------------------------------------

CFreqSeries::CFreqSeries(IUnknown* analysis, LONG analysisId, LONG classes, ThresholdState* thresholds)
    : CAnaSeries(analysis, analysisId), classes_(classes), thresholds_(thresholds)
{
    // Refresh asks the SDK only when this interface was obtained.
    if (analysis) analysis->QueryInterface(IID_IQelAnalysis3, reinterpret_cast<void**>(&analysis_));
    // A negative class count is requested as 0 classes.
    request_.ResetFrequency(static_cast<std::uint32_t>(std::max<LONG>(classes, 0)));
    WriteRequest();
}

CFreqSeries::~CFreqSeries() = default;

void CFreqSeries::WriteRequest()
{
    // Writes only when the measurement was found at the last refresh and the held record has at
    // least its fixed part; the class counts after that part are left as they are. WriteRecord
    // then stamps size and marker and sends head and record to the stream.
    if (!record_) return;
    const std::span<std::uint8_t> record = request_.Record();
    if (record.size() < qel::anadata::kFreqTableFixedSize) return;
    PutU32(record, freq::kRangeMode, static_cast<std::uint32_t>(rangeMode_));
    PutF64(record, freq::kMax, rangeMax_);
    PutF64(record, freq::kMin, rangeMin_);
    PutU32(record, freq::kClasses, static_cast<std::uint32_t>(classes_));
    PutU32(record, freq::kThresholdMode, static_cast<std::uint32_t>(thresholdMode_));
    PutF64(record, freq::kThreshold1, threshold1_);
    PutF64(record, freq::kThreshold2, threshold2_);
    request_.WriteRecord();
}

void CFreqSeries::Refresh()
{
    // The request is written before the record is found again and the SDK is asked, so the answer
    // follows the current range, class and threshold settings.
    WriteRequest();
    CAnaSeries::Refresh();
    if (IStream* stream = request_.GetStream(); analysis_ && stream) {
        LONG error = 0;
        // The SDK answers in the stream; its error code says nothing the answer does not.
        analysis_->GetAnaFreqTable(analysisId_, &stream, &error);
    }
    const std::span<std::uint8_t> read = request_.ReadRecord();
    // When the stream cannot be read, hasAnswer_ and the previous answer stay as they were.
    if (read.empty()) return;
    hasAnswer_ = ReadAnswer(read, answer_);
    // In given and fixed range modes the answer's limits are replaced by the requested range, so
    // the plot uses what was asked rather than what came back.
    if (hasAnswer_ && (rangeMode_ == FREQ_RANGE_GIVEN || rangeMode_ == FREQ_RANGE_FIXED)) {
        answer_.lower = rangeMin_;
        answer_.upper = rangeMax_;
    }
}

bool CFreqSeries::ReadAnswer(std::span<const std::uint8_t> record, FreqTableBlock& out)
{
    // The block's own rule of how many classes it holds; then the counts in one copy, since
    // a refresh at thousands of classes reads them every time.
    const std::uint32_t n = qel::anadata::FreqTableClassCapacity(record);
    // Zero classes means no usable block. Otherwise the 80 fixed bytes and n four-byte counts are
    // taken from the record; for example, n = 64 reads counts from bytes 80 to 335.
    if (n == 0) return false;
    qel::ByteReader in(record.first(80));
    out.dataSize = in.u32();
    out.magic = in.u32();
    out.lower = in.f64();
    out.upper = in.f64();
    out.rangeMode = in.i32();
    out.thresholdMode = in.i32();
    out.threshold1 = in.f64();
    out.threshold2 = in.f64();
    // These eight u32 counts fill bytes 48 to 79 in this order; a short header sets failed and the
    // answer is refused.
    for (std::uint32_t* v : {&out.below, &out.band, &out.above, &out.classCount, &out.largestClass, &out.belowRange,
                             &out.aboveRange, &out.counted})
        *v = in.u32();
    if (in.failed()) return false;
    out.classes.resize(n);
    const std::span<const std::uint8_t> counts = record.subspan(80, std::size_t{n} * 4);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.classes.data(), counts.data(), counts.size());
    } else {
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* p = counts.data() + 4 * i;
            out.classes[i] = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                             static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        }
    }
    return true;
}

void CFreqSeries::SetClassCount(LONG n)
{
    // Fewer than two classes are ignored. Example: n = 64 counts as already sized when the record
    // is exactly the fixed part plus 256 bytes; any other count or size starts a zeroed request
    // before the fields are written.
    if (n < 2) return;
    // The same count again keeps the request as it is: its counts are overwritten by the
    // next answer, and without one they stand as the last answer left them, which is what
    // a curve shows without an answer anyway.
    const bool sized = n == classes_ &&
                       request_.Record().size() == qel::anadata::kFreqTableFixedSize + 4 * std::size_t{static_cast<std::uint32_t>(n)};
    classes_ = n;
    if (!sized) request_.ResetFrequency(static_cast<std::uint32_t>(n));
    WriteRequest();
}

void CFreqSeries::SetRange(const QelStatedValue& minimum, const QelStatedValue& maximum)
{
    // Keeps both the stated values and their plain numbers; nothing reaches the request until the
    // next WriteRequest.
    rangeMinStated_ = minimum;
    rangeMaxStated_ = maximum;
    rangeMin_ = minimum.value;
    rangeMax_ = maximum.value;
}

void CFreqSeries::SetRangeMode(LONG axisMode)
{
    // An unknown axis mode leaves the range mode as it was.
    switch (axisMode) {
    case HAXIS_FIXED: rangeMode_ = FREQ_RANGE_FIXED; break;
    case HAXIS_AUTO: rangeMode_ = FREQ_RANGE_GIVEN; break;
    case HAXIS_IRSCALE: rangeMode_ = FREQ_RANGE_SCALE; break;
    default: break;
    }
}

void CFreqSeries::SetThresholds(const QelStatedValue* t1, const QelStatedValue* t2)
{
    // This reads thresholdMode_, so callers set the mode first. A missing or non-plain first value
    // switches thresholds off. In step mode only threshold1 changes. In band mode a non-plain
    // second value falls back to a step at threshold1.
    if (!t1 || t1->state != kQelStatePlain) {
        thresholdMode_ = HTHRESH_NONE;
        return;
    }
    threshold1_ = t1->value;
    if (thresholdMode_ == HTHRESH_STEP) return;
    if (t2 && t2->state == kQelStatePlain)
        threshold2_ = t2->value;
    else
        thresholdMode_ = HTHRESH_STEP;
}

void CFreqSeries::ApplyStep(bool on, const QelStatedValue& value)
{
    if (on) {
        // The shared state takes this value only when it switches into step mode, so a step the
        // curves already share keeps its value; this series uses the given value either way.
        if (thresholds_ && thresholds_->mode != HTHRESH_STEP) {
            thresholds_->mode = HTHRESH_STEP;
            thresholds_->step = value;
        }
        thresholdMode_ = HTHRESH_STEP;
        SetThresholds(&value, nullptr);
    } else {
        // Off also clears the shared mode, for every curve that reads this state.
        if (thresholds_) thresholds_->mode = HTHRESH_NONE;
        thresholdMode_ = HTHRESH_NONE;
    }
    Refresh();
}

void CFreqSeries::ApplyBand(bool on, const QelStatedValue& low, const QelStatedValue& high)
{
    if (on) {
        if (thresholds_ && thresholds_->mode != HTHRESH_BAND) {
            thresholds_->mode = HTHRESH_BAND;
            thresholds_->bandLow = low;
            thresholds_->bandHigh = high;
        }
        thresholdMode_ = HTHRESH_BAND;
        SetThresholds(&low, &high);
    } else {
        if (thresholds_) thresholds_->mode = HTHRESH_NONE;
        thresholdMode_ = HTHRESH_NONE;
    }
    Refresh();
}

LONG CFreqSeries::GetCount() const
{
    if (!hasAnswer_) return 0;
    // Capped at the LONG maximum because the answer's count is unsigned: 3,000,000,000 reads as
    // 2,147,483,647.
    return static_cast<LONG>(std::min<std::uint32_t>(answer_.counted, std::numeric_limits<LONG>::max()));
}

double CFreqSeries::ClassShare(LONG i) const
{
    if (!hasAnswer_ || i < 0 || static_cast<std::size_t>(i) >= answer_.classes.size() || answer_.counted == 0)
        return 0.0;
    // The total already holds the values outside the range: they are counted twice here,
    // as the stored documents' pictures always showed them.
    const double all = static_cast<double>(answer_.counted) + answer_.belowRange + answer_.aboveRange;
    // Example: 100 counted, 10 below and 5 above the range, a class of 20: 20 / 115 ≈ 0.174.
    return answer_.classes[static_cast<std::size_t>(i)] / all;
}

namespace {

double OfTotal(std::uint32_t count, std::uint32_t total)
{
    // A zero total divides by 1, so the count itself comes back: 7 over 0 gives 7.0.
    return static_cast<double>(count) / (total > 0 ? static_cast<double>(total) : 1.0);
}

}  // namespace

double CFreqSeries::LargestShare() const
{
    return hasAnswer_ ? OfTotal(answer_.largestClass, answer_.counted) : 0.0;
}

double CFreqSeries::BelowRangeShare() const
{
    return hasAnswer_ ? OfTotal(answer_.belowRange, answer_.counted) : 0.0;
}

double CFreqSeries::AboveRangeShare() const
{
    return hasAnswer_ ? OfTotal(answer_.aboveRange, answer_.counted) : 0.0;
}

void CFreqSeries::GetShares(QelStatedValue& below, QelStatedValue& above, QelStatedValue& between) const
{
    // Gives percentages of GetCount, all zero with state 0 when there is no answer or no shared
    // threshold state. The shared mode decides which values are filled: step gives below and
    // above, and band adds between. This series' own mode decides whether its counts are real.
    // Example: 50 below out of 200 gives 25.0.
    below = above = between = QelStatedValue{};
    const LONG total = GetCount();
    if (total <= 0 || !thresholds_) return;
    // A series without thresholds asked for none: its counts read as 0.
    const bool any = thresholdMode_ != HTHRESH_NONE;
    const double n = total;
    const auto share = [&](std::uint32_t count) {
        return QelStatedValue{(any ? count : 0u) * 100.0 / n, kQelStatePlain, 0};
    };
    if (thresholds_->mode == HTHRESH_STEP || thresholds_->mode == HTHRESH_BAND) {
        below = share(answer_.below);
        above = share(answer_.above);
    }
    if (thresholds_->mode == HTHRESH_BAND)
        between = share(thresholdMode_ == HTHRESH_BAND ? answer_.band : 0u);
}

// ---- curves ---------------------------------------------------------------------------------

CCurveStyle::CCurveStyle() = default;

CCurveStyle::~CCurveStyle()
{
    if (pen) DeleteObject(pen);
    if (brush) DeleteObject(brush);
}

void CCurveStyle::Set(COLORREF newColor, LONG newWidth, LONG newStyle)
{
    color = newColor;
    // -1 keeps the current width or style. Both GDI objects are remade on every call, each old one
    // deleted first; a failed creation leaves the handle null.
    if (newWidth != -1) width = newWidth;
    if (newStyle != -1) penStyle = newStyle;
    if (brush) DeleteObject(brush);
    brush = CreateSolidBrush(color);
    if (pen) DeleteObject(pen);
    pen = CreatePen(penStyle, width, color);
}

void CCurveStyle::Get(COLORREF& outColor, LONG& outWidth, LONG& outStyle) const
{
    outColor = color;
    outWidth = width;
    outStyle = penStyle;
}

CHistogramCurve::CHistogramCurve(IUnknown* analysis, LONG analysisId, ThresholdState* thresholds, LONG classes)
    : CFreqSeries(analysis, analysisId, classes, thresholds)
{
    rangeMinStated_ = QelStatedValue{90.0, kQelStatePlain, 0};
    rangeMaxStated_ = QelStatedValue{120.0, kQelStatePlain, 0};
    // Copies the shared thresholds into this series, setting its mode first because SetThresholds
    // reads it; a shared mode of none leaves thresholdMode_ untouched.
    if (thresholds) {
        if (thresholds->mode == HTHRESH_STEP) {
            thresholdMode_ = HTHRESH_STEP;
            SetThresholds(&thresholds->step, nullptr);
        } else if (thresholds->mode == HTHRESH_BAND) {
            thresholdMode_ = HTHRESH_BAND;
            SetThresholds(&thresholds->bandLow, &thresholds->bandHigh);
        }
    }
    // Refresh writes the request and fetches a first answer, so a new curve has counts to draw.
    Refresh();
}

LONG HistogramClassCount(double minimum, double maximum, double classWidth, LONG setting)
{
    // In double up to the cap, so that no range, however wide or strange, overflows the
    // conversion; a width of no size counts as the setting's 64.
    const LONG cappedSetting = std::min(setting, kHistMaxClassCount);
    if (!(classWidth > 0.0)) return std::min<LONG>(kHistClassCountSetting, cappedSetting);
    // A span meant as a whole number of classes (3.2 at 0.05) is not one class short for
    // the last bits of its binary fractions.
    double n = std::trunc((maximum - minimum) / classWidth * (1.0 + 1e-12));
    // A NaN span gives 0 classes, and a maximum below the minimum gives a negative count. Example:
    // 30 to 33.2 at 0.05 gives 64, then at most the capped setting.
    if (std::isnan(n)) n = 0.0;
    n = std::clamp(n, static_cast<double>(std::numeric_limits<LONG>::min()), static_cast<double>(kHistMaxClassCount));
    return std::min(static_cast<LONG>(n), cappedSetting);
}

void UpdateAutoRange(CHistogramAxis& axis, const HistogramCurveList& curves)
{
    // Each curve gets the given-range mode and the axis's current limits marked invalid. Only
    // active curves are refreshed and offer their minimum and maximum, each widened by 5% of the
    // span held so far. The first finite pair is taken whatever its state; later pairs only widen
    // the range, and only from plain statistics. The result is widened by another 5% and given to
    // every curve and the axis.
    QelStatedValue low;
    QelStatedValue high;
    axis.GetLimits(low, high);
    low.state = kQelStateInvalid;
    high.state = kQelStateInvalid;
    bool first = true;
    for (const auto& curve : curves) {
        if (!curve) continue;
        curve->SetRangeMode(HAXIS_AUTO);
        curve->SetRange(low, high);
        if (!curve->style.active) continue;
        curve->Refresh();
        const auto stats = curve->GetStatistics();
        const double margin = 0.05 * (high.value - low.value);
        const double candidateLow = stats[0].value - margin;
        const double candidateHigh = stats[1].value + margin;
        // A measurement without numbers (or a span that overflowed) would make the axis
        // endless: it does not take part.
        if (!std::isfinite(candidateLow) || !std::isfinite(candidateHigh)) continue;
        // Example: axis 10 to 40 and a first curve from 20 to 30: the margin of 1.5 gives 18.5 to
        // 31.5, and the final 5% of 13 gives 17.85 to 32.15.
        if (first) {
            low = QelStatedValue{candidateLow, kQelStatePlain, 0};
            high = QelStatedValue{candidateHigh, kQelStatePlain, 0};
            first = false;
            continue;
        }
        if (candidateLow < low.value && stats[0].state == kQelStatePlain) low.value = candidateLow;
        if (candidateHigh > high.value && stats[1].state == kQelStatePlain) high.value = candidateHigh;
    }
    // When no curve was taken, low and high are still the axis's own numbers, marked invalid, and
    // they are widened all the same.
    const double margin = 0.05 * (high.value - low.value);
    if (std::isfinite(margin)) {
        low.value -= margin;
        high.value += margin;
    }
    for (const auto& curve : curves)
        if (curve) curve->SetRange(low, high);
    axis.Set(HAXIS_AUTO, low, high);
}

