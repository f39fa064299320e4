/*
 * Decodes and converts images of the fixed-size 140 x 140 legacy format. The header and samples
 * are attached either from one file block or from two structured-storage streams. m_nHeaderBase
 * lets both be read with the same format offsets. DecodeImage takes geometry, time, level, span
 * and camera texts from the header. UpdateConversion synchronises object parameters between the
 * header and CQelObjParams, builds a linear sample-to-object-signal gain and offset, and caches
 * its inputs so ConversionOutdated can tell when to run again. RawToValue and ValueToRaw then map
 * samples to temperature, object signal, difference temperature or raw signal and back.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>

#include "QelRecords.h"
#include "QelSdkTypes.h"
#include "bytes/ByteCursor.h"
#include "formats/fixed/FixedFile.h"
#include "formats/fixed/FixedLayout.h"
#include "formats/stg/StgDerived.h"
#include "formats/stg/StgFile.h"
#include "imagefile/ImageTypeDetector.h"
#include "radiometry/QelObjParams.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"

using namespace qelfixed;

namespace {

// The camera line whose model suffix the header holds.
constexpr std::string_view kCameraLine = "Ostrava ";
// Temperatures above this are clamped, both when turned into a signal and when read from a sample,
// and then count as above range.
constexpr double kMaxTemp = 5000.0;
// Temperature reported when F + R/s is not above 1, where the logarithm would be zero or negative.
constexpr double kNoLogTemp = 6000.0;
// Distance below the largest signal at which a clamped signal is placed, so the logarithm in
// RawToValue stays finite.
constexpr double kSignalStepBelow = 1e-10;
// Exponent applied to F in ComputeGain to bound the largest signal when F > 1.
constexpr double kLargestSignalExponent = 1.1111111111111112;
// ComputeGain leaves the conversion unchanged when the transmission falls outside
// [kMinTransmission, kMaxTransmission].
constexpr double kMinTransmission = 0.1;
constexpr double kMaxTransmission = 1.1;
// Calibrated sample range: samples below or above it are clamped to these and flagged below or
// above.
constexpr LONG kLowSample = 2;
constexpr LONG kHighSample = 254;
// The span covers 254 sample steps, and the level sits at sample 128, in the gain and offset.
constexpr double kSampleScale = 254.0;
constexpr double kSampleCentre = 128.0;
constexpr double kFrameRate = 6.0;
// The camera's scale spans: the span information is the index of the first that holds the
// stored span.
constexpr LONG kRangeSteps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500};
// Sample distances over which ComputeExtension measures the end slopes, one for temperature and
// one for object signal.
constexpr double kTempFitStep = 50.0;
constexpr double kObjSigFitStep = 5.0;
// Floor on the value difference, so a flat or falling end never gives an infinite or negative
// slope.
constexpr double kMinFitSpan = 0.0001;
// Change in estimated transmission tolerated before the cached conversion counts as outdated; for
// example, 0.95 against 0.96 still matches.
constexpr double kEstTransTolerance = 0.02;

// Compares bit patterns, so a NaN equals the same NaN while 0.0 and -0.0 differ; any stored change
// is seen, and NaN inputs never force endless rebuilds.
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    // January and February count as months of the previous year, so the leap day falls at the end
    // of a March-based year.
    y -= m <= 2;
    // 400-year era, floored for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Month index with March as 0.
    const std::int64_t mp = (m + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Worked case for 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, so 584388 + 135080
    // - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The zone's offset from UTC in standard time (no daylight saving), in seconds east.
std::int64_t standard_offset()
{
    // POSIX timezone holds seconds west of UTC in standard time once tzset has run, so the
    // negation gives seconds east.
    tzset();
    return -static_cast<std::int64_t>(timezone);
}

}  // namespace

// Snapshot of every input the conversion depends on: UpdateConversion keeps one in m_pCache and
// ConversionOutdated compares a fresh one against it.
struct CFixedImage::ConversionInputs {
    std::int16_t kind = 0;
    double level = 0, span = 0;
    BOOL useFile = FALSE;
    LONG outputCode = 0;
    double diffOffset = 0, diffStep = 0;
    double calib[7] = {};
    double emissivity = 0, distance = 0, atmTemp = 0, ambTemp = 0, estTrans = 0;

    // Difference images compare only their offset and step; others compare the seven calibration
    // values and the object parameters. A NaN transmission difference counts as a match because
    // the test is written as not-greater.
    bool SameAs(const ConversionInputs& o) const
    {
        if (kind != o.kind || !same(level, o.level) || !same(span, o.span) || useFile != o.useFile ||
            outputCode != o.outputCode)
            return false;
        if (kind != 0) return same(diffOffset, o.diffOffset) && same(diffStep, o.diffStep);
        for (int i = 0; i < 7; ++i)
            if (!same(calib[i], o.calib[i])) return false;
        return same(emissivity, o.emissivity) && same(distance, o.distance) && same(atmTemp, o.atmTemp) &&
               same(ambTemp, o.ambTemp) && !(std::fabs(estTrans - o.estTrans) > kEstTransTolerance);
    }
};

CFixedImage::CFixedImage()
{
    m_nType = QIMG_FIXED;
    m_nSampleKind = SAMPLES_8BIT;
}

CFixedImage::~CFixedImage() = default;

// The base class is serialized first, then a record with the five kept parameters the file format
// itself lacks.
void CFixedImage::Serialize(CQelArchive& ar)
{
    CIRImage::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter rec(kFixedImageRecordTag, kFixedImageRecordVersion);
        for (float v : m_kept) rec.out().f32(v);
        ar.WriteRecord(rec.bytes());
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([this](const QelRecord& rec) {
        // Records of another tag or of version 0 are skipped, leaving m_kept as it was.
        if (rec.tag != kFixedImageRecordTag || rec.version < 1) return;
        qel::ByteReader in = rec.fields();
        // Values are read into a local first, so a short record throws before m_kept changes.
        float kept[5];
        for (float& v : kept) v = in.f32();
        if (in.failed()) qelsdk::ThrowArchiveFormat();
        std::copy(std::begin(kept), std::end(kept), m_kept);
    });
}

// ---- the header ------------------------------------------------------------------------------

bool CFixedImage::HasHeader() const { return !m_header.empty(); }

// Offsets are format offsets; with a two-stream header (base 2), HeaderByte(0) and HeaderByte(1)
// return 0, as does any offset past the header.
BYTE CFixedImage::HeaderByte(std::size_t at) const
{
    if (at < m_nHeaderBase || at - m_nHeaderBase >= m_header.size()) return 0;
    return m_header[at - m_nHeaderBase];
}

double CFixedImage::HeaderF64(std::size_t at) const
{
    if (at < m_nHeaderBase) return 0.0;
    return qel::ByteReader(m_header).at(at - m_nHeaderBase, 8).f64();
}

std::int16_t CFixedImage::HeaderI16(std::size_t at) const
{
    if (at < m_nHeaderBase) return 0;
    return qel::ByteReader(m_header).at(at - m_nHeaderBase, 2).i16();
}

// Writes only when all 8 bytes fit in the header view, encoding through ByteWriter so it matches
// what HeaderF64 reads.
void CFixedImage::PutHeaderF64(std::size_t at, double v)
{
    if (at < m_nHeaderBase || at - m_nHeaderBase + 8 > m_header.size()) return;
    qel::ByteWriter w;
    w.f64(v);
    std::memcpy(m_header.data() + (at - m_nHeaderBase), w.data().data(), 8);
}

// Stops at the first NUL or at the header's end, whichever comes first.
std::string CFixedImage::ParamText() const
{
    std::string text;
    for (std::size_t at = kParamText; at < kHeaderSize; ++at) {
        const BYTE c = HeaderByte(at);
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// A non-zero kind marks a difference image, which has no radiometric conversion.
bool CFixedImage::IsDifferenceImage() const { return HeaderI16(kKind) != 0; }

// ---- the file's data --------------------------------------------------------------------------

LONG CFixedImage::AttachFileData(CImgFile* pFile, BOOL bNewImage)
{
    // A structured-storage file carries the header and the samples in two streams; the
    // samples follow the picture's 24-byte header.
    if (auto* stg = dynamic_cast<CStgImageFile*>(pFile)) {
        m_pFile = pFile;
        const qelstg::SourceStreams s = stg->GetSourceStreams();
        // The picture stream must at least hold its own header before the samples behind it can be
        // taken.
        if (!s.picture || !s.picture->Data() || s.picture->Size() < kStgPictureHeaderSize) return QERR_BAD_FORMAT;
        const std::span<BYTE> picture(s.picture->Data(), s.picture->Size());
        const LONG r = AttachStreams(s.header, picture.subspan(kStgPictureHeaderSize), bNewImage);
        // The stream parameters are kept only when the streams were accepted.
        if (r == QERR_OK) m_streamParams = s.params;
        return r;
    }
    auto* file = dynamic_cast<CRadIRImage*>(pFile);
    if (!file) return QERR_NO_MEMORY;
    m_pFile = pFile;
    m_bTwoStreams = FALSE;
    m_streamParams = {};
    // In a block, format offsets and block offsets coincide.
    m_nHeaderBase = 0;
    const CFileBlock& block = file->Pixels().block;
    // Header and samples must both lie inside the block.
    if (block.Empty() || block.Size() < kFileSize) {
        m_header = {};
        m_samples = {};
    } else {
        // Spans view into the file's block without copying, so the block must outlive them.
        m_header = std::span<BYTE>(block.Data(), kHeaderSize);
        m_samples = std::span<BYTE>(block.Data() + kSamples, kSampleCount);
    }
    if (bNewImage) m_nEvents |= UEV_NEW_IMAGE;
    return QERR_OK;
}

// For example, a header stream of 843 bytes is one short of the required 844 and is refused; extra
// bytes in either stream are ignored.
LONG CFixedImage::AttachStreams(std::span<BYTE> headerStream, std::span<BYTE> sampleStream, BOOL bNewImage)
{
    // The header stream holds the header from offset 2 to its end, the sample stream every
    // sample.
    if (headerStream.size() < kHeaderSize - kStreamHeaderBase || sampleStream.size() < kSampleCount)
        return QERR_BAD_FORMAT;
    m_header = headerStream.first(kHeaderSize - kStreamHeaderBase);
    m_nHeaderBase = kStreamHeaderBase;
    m_samples = sampleStream.first(kSampleCount);
    m_bTwoStreams = TRUE;
    if (bNewImage) m_nEvents |= UEV_NEW_IMAGE;
    return QERR_OK;
}

// Dropping the cache makes the next ConversionOutdated report TRUE.
void CFixedImage::ClearData()
{
    CIRImage::ClearData();
    m_header = {};
    m_samples = {};
    m_nHeaderBase = 0;
    m_bTwoStreams = FALSE;
    m_streamParams = {};
    m_pCache.reset();
}

// Returns a pointer into the stored samples, or null outside 0..139. Two-stream samples are
// bottom-up (row y at 139 - y); block samples are interlaced, e.g. StoredRow(0)=70,
// StoredRow(1)=0, StoredRow(3)=1.
const BYTE* CFixedImage::GetSample8(POINT pt)
{
    if (m_samples.empty() || pt.x < 0 || pt.y < 0 || pt.x >= LONG{kSide} || pt.y >= LONG{kSide}) return nullptr;
    const auto y = static_cast<std::size_t>(pt.y);
    const std::size_t row = m_bTwoStreams ? kSide - 1 - y : StoredRow(y);
    return m_samples.data() + row * kSide + static_cast<std::size_t>(pt.x);
}

LONG CFixedImage::StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight,
                              LONG x0, LONG y0, LONG x1, LONG y1)
{
    // The picture has one size only.
    if (nWidth != LONG{kSide} || nHeight != LONG{kSide}) return QERR_SIZE_MISMATCH;
    if (m_samples.empty()) return QERR_FAILED;
    // An end of 0 stands for the last column or row.
    if (x1 == 0) x1 = nWidth - 1;
    if (y1 == 0) y1 = nHeight - 1;
    if (x0 < 0 || x0 > x1 || x1 >= nWidth || y0 < 0 || y0 > y1 || y1 >= nHeight) return QERR_OUT_OF_RANGE;
    const std::size_t sampleBytes = nMode == SAMPLES_8BIT ? 1 : 2;
    // The buffer must hold a whole 140 x 140 picture of the given sample size, whatever the
    // rectangle.
    if ((nMode != SAMPLES_8BIT && nMode != SAMPLES_16BIT) || !pSamples ||
        nBytes / sampleBytes < static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight))
        return QERR_FAILED;
    const auto* in = static_cast<const BYTE*>(pSamples);
    for (LONG y = y0; y <= y1; ++y) {
        // The row pointer comes from GetSample8, so the writes land in storage order (interlaced
        // or bottom-up).
        BYTE* row = const_cast<BYTE*>(GetSample8(POINT{0, y - y0}));
        for (LONG x = 0; x < nWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(nWidth) + x;
            if (nMode == SAMPLES_8BIT) {
                row[x] = in[i];
            } else {
                WORD v = 0;
                std::memcpy(&v, in + 2 * i, sizeof v);
                // 16-bit values saturate; for example, 300 is stored as 255.
                row[x] = static_cast<BYTE>(std::min<WORD>(v, 255));
            }
        }
    }
    // Marks the samples as stored in 8-bit mode, so a saved file carries the flag.
    if (nMode == SAMPLES_8BIT && HasHeader() && kFlags >= m_nHeaderBase) m_header[kFlags - m_nHeaderBase] |= kFlagStoredMode1;
    return QERR_OK;
}

// ---- decoding ----------------------------------------------------------------------------------

LONG CFixedImage::DecodeImage(BOOL bKeep)
{
    if (!HasHeader() || m_samples.empty()) return QERR_FAILED;
    // Only a block that carries the format's mark is decoded.
    if (!m_bTwoStreams && HeaderByte(kMark) != kFormatMark) return QERR_OK;

    SetFrameGeometry(kSide, kSide, 0, 0, kSide - 1, kSide - 1);
    m_nSampleKind = SAMPLES_8BIT;
    m_nPixelFormat = 3;
    // Calibrated range 2..254 inside the full stored byte range 0..255.
    m_nCalLow = kLowSample;
    m_nCalHigh = kHighSample;
    m_nStoredLow = 0;
    m_nStoredHigh = 255;

    std::int64_t year = HeaderI16(kYear);
    // Two-digit years: below 70 means 2000s, otherwise 1900s; for example, 5 gives 2005 and 98
    // gives 1998.
    year += year < 70 ? 2000 : 1900;
    const std::int64_t days = days_from_civil(year, HeaderI16(kMonth), HeaderI16(kDay));
    // One hour is added to the stored hour.
    const std::int64_t seconds = std::int64_t{HeaderI16(kHour) + 1} * 3600 + std::int64_t{HeaderI16(kMinute)} * 60 +
                                 HeaderI16(kSecond);
    // The clock ran on local standard time, so subtracting the east offset gives UTC; in EST
    // (-18000 s) this adds five hours even in summer.
    m_tImageTime = days * 86400 + seconds - standard_offset();

    m_nLevel = qelsdk::SaturateRound<LONG>(HeaderF64(kLevel));
    // The span index is the first step not below the stored span: 37 gives index 5 (step 50),
    // while 600 falls through to index 8.
    const LONG span = qelsdk::SaturateRound<LONG>(HeaderF64(kSpan));
    // A span beyond the largest step takes the last.
    m_nSpan = static_cast<LONG>(std::size(kRangeSteps)) - 1;
    for (std::size_t i = 0; i < std::size(kRangeSteps); ++i) {
        if (kRangeSteps[i] >= span) {
            m_nSpan = static_cast<LONG>(i);
            break;
        }
    }
    // bKeep preserves the current zoom and pan across a reload.
    if (!bKeep) {
        m_fZoom = 1.0f;
        m_fPanX = m_fPanY = 0.0f;
    }
    m_fFrameRate = static_cast<float>(kFrameRate);
    m_dFurtherTemp[0] = m_dFurtherTemp[1] = 0.0;
    m_nFurtherTempCount = 2;

    // Reads at most width bytes, stopping at a NUL.
    const auto text = [this](std::size_t at, std::size_t width) {
        std::string s;
        for (std::size_t i = 0; i < width; ++i) {
            const BYTE c = HeaderByte(at + i);
            if (c == 0) break;
            s.push_back(static_cast<char>(c));
        }
        return s;
    };
    SetInfoText(m_szCamera, std::string(kCameraLine) + text(kModelSuffix, kModelSuffixSize));
    SetInfoText(m_szSerial, text(kSerial, kSerialSize));
    SetInfoText(m_szLens, text(kLens, kLensSize));
    SetInfoText(m_szFilter, text(kFilter, kFilterSize));
    return QERR_OK;
}

// ---- conversion -----------------------------------------------------------------------------------

bool CFixedImage::TempToSignal(double t, double& s) const
{
    if (!(t > 0.0)) {
        s = 0.0;
        return false;
    }
    const double r = HeaderF64(kPlanckR);
    const double b = HeaderF64(kPlanckB);
    const double f = HeaderF64(kPlanckF);
    bool limited = false;
    if (t > kMaxTemp) {
        t = kMaxTemp;
        limited = true;
    }
    // When F > 1, the relation has a pole at t = B / ln F; t is held below both the temperature at
    // m_dUpperSignal and 90% of the pole.
    if (f > 1.0 && f + r / m_dUpperSignal > 1.0) {
        const double atUpper = b / std::log(f + r / m_dUpperSignal);
        const double nearPole = 0.9 * b / std::log(f);
        if (t > atUpper) {
            t = atUpper;
            limited = true;
        }
        if (t > nearPole) {
            t = nearPole;
            limited = true;
        }
    }
    const double d = std::exp(b / t) - f;
    if (d != 0.0) s = r / d;
    if (s < 0.0) {
        s = 0.0;
        limited = true;
    }
    if (s >= m_dLargestSignal) {
        s = m_dLargestSignal;
        limited = true;
    }
    return !limited;
}

// Fills conv only when every input is usable; otherwise conv keeps its earlier gain and offset.
void CFixedImage::ComputeGain(CFixedConversion& conv, const CQelObjParams& params, bool bSetComputed)
{
    const double r = HeaderF64(kPlanckR);
    const double f = HeaderF64(kPlanckF);
    // The largest signal depends on F: R / F^kLargestSignalExponent above 1, 0.9 R / (1 - F)
    // below, and ten times the upper signal at exactly 1.
    if (f > 1.0)
        m_dLargestSignal = r / std::pow(f, kLargestSignalExponent);
    else if (f < 1.0)
        m_dLargestSignal = 0.9 * r / (1.0 - f);
    else
        m_dLargestSignal = 10.0 * m_dUpperSignal;
    // Threshold above which RawToValue marks a value uncertain.
    m_dLargestSignal09 = 0.9 * m_dLargestSignal;

    // The estimated transmission is used only if enabled and at least 0.1. Otherwise a distance
    // model applies; for example, dref=4, d=9, A=0.02, B=0.001 gives exp(-0.02 - 0.005) ≈ 0.9753.
    double tau = params.GetUseEstTransmission() ? params.GetEstTransmission() : 0.0;
    if (!(tau >= kMinTransmission)) {
        const double dref = HeaderF64(kRefDistance);
        const double d = params.GetDistance();
        tau = std::exp((std::sqrt(dref) - std::sqrt(d)) * HeaderF64(kTransA) + (dref - d) * HeaderF64(kTransB));
    }
    const double e = params.GetEmissivity();
    // Outside these the model does not hold: the previous conversion stays.
    if (!(tau >= kMinTransmission && tau <= kMaxTransmission) || !(e > 0.0)) return;
    // The computed transmission is published only from UpdateConversion's own parameters, not from
    // per-item contexts.
    if (bSetComputed && m_pObjParams) (void)m_pObjParams->SetComputedTransmission(tau);
    double samb = 0.0;
    double satm = 0.0;
    // An ambient or atmosphere temperature that had to be clamped also keeps the previous
    // conversion.
    if (!TempToSignal(params.GetAmbTemp(), samb) || !TempToSignal(params.GetAtmTemp(), satm)) return;
    const double level = HeaderF64(kLevel);
    const double span = HeaderF64(kSpan);
    // Gain converts one sample step into object signal: span/254 of measured signal, divided by
    // tau·e.
    const double gain = span / (kSampleScale * tau * e);
    // The offset removes the atmosphere's (1-tau)·Satm and the reflected tau·(1-e)·Samb; at sample
    // 128 the span terms cancel, leaving (signalOffset + level - both terms)/(tau·e).
    const double offset = (HeaderF64(kSignalOffset) + level - span * kSampleCentre / kSampleScale -
                           (1.0 - tau) * satm - tau * (1.0 - e) * samb) /
                          (tau * e);
    if (!std::isfinite(gain) || !std::isfinite(offset)) return;
    conv.gain = gain;
    conv.offset = offset;
}

// A CFixedConversion context from PrepareConversion overrides m_conv; any other context, or null,
// uses m_conv.
LONG CFixedImage::RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext)
{
    const auto* ctx = dynamic_cast<const CFixedConversion*>(pContext);
    const CFixedConversion& c = ctx ? *ctx : m_conv;
    const LONG code = m_nOutputCode;
    // For example, samples 0 and 1 become 2 with state below, and 255 becomes 254 with state
    // above.
    const auto clampSample = [](LONG v, LONG& state) {
        state = VSTATE_VALUE;
        if (v < kLowSample) {
            state = VSTATE_BELOW;
            return kLowSample;
        }
        if (v > kHighSample) {
            state = VSTATE_ABOVE;
            return kHighSample;
        }
        return v;
    };
    LONG state = VSTATE_NONE;
    double value = 0.0;
    if (qelrad::IsTemperatureOutput(code) || qelrad::IsObjSigOutput(code)) {
        const LONG v = clampSample(nRaw, state);
        double s = v * c.gain + c.offset;
        const bool temp = qelrad::IsTemperatureOutput(code);
        // A non-positive signal reads as absolute zero in the current unit, or 0 signal.
        if (!(s > 0.0)) {
            value = temp ? KelvinToUnit(0.0) : 0.0;
            state = VSTATE_BELOW;
        } else {
            if (s >= m_dLargestSignal) {
                state = VSTATE_ABOVE;
                s = m_dLargestSignal - kSignalStepBelow;
            }
            // In-range samples whose signal lies outside the lower/upper signal, or above 90% of
            // the largest, are uncertain.
            if (state == VSTATE_VALUE && (s < m_dLowerSignal || s >= m_dUpperSignal || s >= m_dLargestSignal09))
                state = VSTATE_UNCERTAIN;
            if (temp) {
                const double arg = HeaderF64(kPlanckF) + HeaderF64(kPlanckR) / s;
                // Inverse of TempToSignal: t = B / ln(F + R/s).
                double t = arg > 1.0 ? HeaderF64(kPlanckB) / std::log(arg) : kNoLogTemp;
                if (t > kMaxTemp) {
                    t = kMaxTemp;
                    state = VSTATE_ABOVE;
                }
                value = state == VSTATE_INVALID ? t : KelvinToUnit(t);
            } else {
                value = s;
            }
        }
    } else if (code >= OUT_DTEMP && code <= OUT_DTEMP + 3) {
        const LONG v = clampSample(nRaw, state);
        value = HeaderF64(kDiffOffset) + HeaderF64(kDiffStep) * v;
        if (code == OUT_DTEMP + LONG{TUNIT_F}) value *= qelrad::kFahrenheitScale;
    } else if (qelrad::IsSignalOutput(code)) {
        value = nRaw;
        state = VSTATE_VALUE;
    }
    // A value that is no number is no value.
    if (!std::isfinite(value)) {
        value = 0.0;
        state = VSTATE_INVALID;
    }
    out = AnaValue{value, state, 0};
    return QERR_OK;
}

// Inverts RawToValue for the current output and conversion, rounding and clamping to 0..255; for
// example, 254.6 gives 255 and any negative result gives 0. NaN gives 0.
double CFixedImage::ValueToRaw(double x)
{
    const LONG code = m_nOutputCode;
    double raw = 0.0;
    if (qelrad::IsTemperatureOutput(code)) {
        double s = 0.0;
        (void)TempToSignal(UnitToKelvin(x), s);
        raw = (s - m_conv.offset) / m_conv.gain;
    } else if (code >= OUT_DTEMP && code <= OUT_DTEMP + 3) {
        if (code == OUT_DTEMP + LONG{TUNIT_F}) x *= qelrad::kFahrenheitToKelvinScale;
        double step = HeaderF64(kDiffStep);
        // A zero step is replaced so the division stays finite.
        if (step == 0.0) step = 1e-9;
        raw = (x - HeaderF64(kDiffOffset)) / step;
    } else if (qelrad::IsObjSigOutput(code)) {
        raw = (x - m_conv.offset) / m_conv.gain;
    } else if (qelrad::IsSignalOutput(code)) {
        raw = x;
    }
    if (std::isnan(raw)) return 0.0;
    return std::round(std::clamp(raw, 0.0, 255.0));
}

// Difference images keep only difference-temperature or signal codes and otherwise fall back to a
// difference temperature in the asked unit; other images fall back to the unit's code.
LONG CFixedImage::AcceptOutputType(LONG nCode)
{
    const LONG unit = qelrad::TempUnitOf(nCode);
    if (IsDifferenceImage()) {
        if ((nCode >= OUT_DTEMP && nCode <= OUT_DTEMP + 3) || qelrad::IsSignalOutput(nCode)) return nCode;
        return OUT_DTEMP + unit;
    }
    if (qelrad::IsTemperatureOutput(nCode) || qelrad::IsSignalOutput(nCode) || qelrad::IsObjSigOutput(nCode))
        return nCode;
    return unit;
}

CFixedImage::ConversionInputs CFixedImage::CurrentInputs() const
{
    ConversionInputs in;
    in.kind = HeaderI16(kKind);
    in.level = HeaderF64(kLevel);
    in.span = HeaderF64(kSpan);
    in.useFile = m_bUseImageObjParams;
    in.outputCode = m_nOutputCode;
    in.diffOffset = HeaderF64(kDiffOffset);
    in.diffStep = HeaderF64(kDiffStep);
    const std::size_t calib[] = {kPlanckR, kPlanckB, kPlanckF, kRefDistance, kTransA, kTransB, kSignalOffset};
    for (int i = 0; i < 7; ++i) in.calib[i] = HeaderF64(calib[i]);
    // Object parameters come from the header when the image's own are in force or when there is no
    // parameter object.
    if (m_bUseImageObjParams || !m_pObjParams) {
        in.emissivity = HeaderF64(kEmissivity);
        in.distance = HeaderF64(kDistance);
        in.atmTemp = HeaderF64(kAtmTemp);
        in.ambTemp = HeaderF64(kAmbTemp);
        in.estTrans = HeaderF64(kEstTrans);
    } else {
        in.emissivity = m_pObjParams->GetEmissivity();
        in.distance = m_pObjParams->GetDistance();
        in.atmTemp = m_pObjParams->GetAtmTemp();
        in.ambTemp = m_pObjParams->GetAmbTemp();
        in.estTrans = m_pObjParams->GetUseEstTransmission() ? m_pObjParams->GetEstTransmission() : 0.0;
    }
    return in;
}

BOOL CFixedImage::ConversionOutdated()
{
    if (!m_pCache) return TRUE;
    return m_pCache->SameAs(CurrentInputs()) ? FALSE : TRUE;
}

// Either copies the header's and kept parameters into the parameter object, or writes the object's
// parameters into the header and m_kept so saving and Serialize carry them. It then rebuilds the
// gain and offset, the extension, and the cache, in that order.
LONG CFixedImage::UpdateConversion()
{
    if (!HasHeader()) return QERR_FAILED;
    if (m_pObjParams) {
        CQelObjParams& p = *m_pObjParams;
        if (m_bUseImageObjParams) {
            (void)p.SetAmbTemp(HeaderF64(kAmbTemp));
            (void)p.SetAtmTemp(HeaderF64(kAtmTemp));
            (void)p.SetDistance(HeaderF64(kDistance));
            (void)p.SetEmissivity(HeaderF64(kEmissivity));
            const double est = HeaderF64(kEstTrans);
            // A stored transmission of 0 asks for the computed one.
            if (est > 0.0 && p.SetEstTransmission(est) == QERR_OK)
                p.SetUseEstTransmission(1);
            else
                p.SetUseEstTransmission(0);
            (void)p.SetRelHum(m_kept[0]);
            (void)p.SetExtOptTemp(m_kept[2]);
            (void)p.SetExtOptTrans(m_kept[3]);
            (void)p.SetRefTemp(m_kept[4]);
            qelstg::DerivedRecord(m_streamParams).ApplyTo(p);
            (void)p.SetOutputType(m_nOutputCode);
            (void)p.SetDistUnit(m_nDistUnit);
            m_nEvents |= UEV_OBJPAR;
        } else {
            PutHeaderF64(kAmbTemp, p.GetAmbTemp());
            PutHeaderF64(kAtmTemp, p.GetAtmTemp());
            PutHeaderF64(kDistance, p.GetDistance());
            PutHeaderF64(kEmissivity, p.GetEmissivity());
            PutHeaderF64(kEstTrans, p.GetUseEstTransmission() ? p.GetEstTransmission() : 0.0);
            m_kept[0] = p.GetRelHum();
            m_kept[1] = p.GetEstTransmission();
            m_kept[2] = p.GetExtOptTemp();
            m_kept[3] = p.GetExtOptTrans();
            m_kept[4] = p.GetRefTemp();
            // The record's values take precedence when the file opens again.
            qelstg::DerivedRecord(m_streamParams).StoreFrom(p);
        }
    }
    // Difference images use their own offset and step, so no gain is computed.
    if (!IsDifferenceImage()) {
        if (m_pObjParams) {
            ComputeGain(m_conv, *m_pObjParams, true);
        } else {
            // Without a parameter object, a temporary one is built from the header and the derived
            // record.
            CQelObjParams fromHeader;
            (void)fromHeader.SetAmbTemp(HeaderF64(kAmbTemp));
            (void)fromHeader.SetAtmTemp(HeaderF64(kAtmTemp));
            (void)fromHeader.SetDistance(HeaderF64(kDistance));
            (void)fromHeader.SetEmissivity(HeaderF64(kEmissivity));
            qelstg::DerivedRecord(m_streamParams).ApplyTo(fromHeader);
            ComputeGain(m_conv, fromHeader, false);
        }
    }
    SetCalibratedRange(kLowSample, kHighSample);
    // Runs after the gain, since it samples RawToValue with the new conversion.
    ComputeExtension();
    try {
        m_pCache = std::make_unique<ConversionInputs>(CurrentInputs());
    } catch (const std::bad_alloc&) {
        m_pCache.reset();
    }
    return QERR_OK;
}

// The end slopes are in samples per value unit; for example, if the values at samples 2 and 52
// differ by 25 K, slopeLow = 50/25 = 2. Other outputs get a fixed extension over 0..65535.
void CFixedImage::ComputeExtension()
{
    const LONG code = m_nOutputCode;
    const bool temp = qelrad::IsTemperatureOutput(code);
    if (!temp && !qelrad::IsObjSigOutput(code)) {
        SetExtension(0.0, 0.0, 1.0, 65535.0, 65535.0, 1.0);
        return;
    }
    const double step = temp ? kTempFitStep : kObjSigFitStep;
    const auto value = [this](double raw) {
        AnaValue v;
        (void)RawToValue(static_cast<WORD>(raw), v, nullptr);
        return v.value;
    };
    const double low = value(kLowSample);
    const double high = value(kHighSample);
    const double slopeLow = step / std::max(value(kLowSample + step) - low, kMinFitSpan);
    const double slopeHigh = step / std::max(high - value(kHighSample - step), kMinFitSpan);
    SetExtension(low, kLowSample, slopeLow, high, kHighSample, slopeHigh);
}

// One per-image context is reused: each call copies m_conv and recomputes with objParams,
// overwriting the previous result. The image owns the pointer it returns.
LONG CFixedImage::PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams)
{
    pContext = nullptr;
    if (!m_pItemContext) {
        m_pItemContext.reset(new (std::nothrow) CFixedConversion);
        if (!m_pItemContext) return QERR_NO_MEMORY;
    }
    *m_pItemContext = m_conv;
    // If ComputeGain rejects objParams, the context keeps m_conv's gain and offset.
    if (!IsDifferenceImage() && HasHeader()) ComputeGain(*m_pItemContext, objParams, false);
    pContext = m_pItemContext.get();
    return QERR_OK;
}
