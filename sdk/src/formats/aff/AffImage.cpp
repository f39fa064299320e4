/*
 * Reads the type-2 AFF image record held in the file's record block and turns its 16-bit raw
 * samples into temperatures or object signals. A raw sample becomes an integer linear signal
 * through the record's gain, offset and nonlinearity (RawToLin). That becomes an object signal
 * through the gain and offset ComputeGain derives from the object parameters, and then kelvin
 * through a Planck-form inverse (SignalToTemp); LinToRaw and TempToSignal run the path backwards.
 * DecodeImage has to run first, since it brings the record into host order once, using the order
 * state the CAffFile keeps, before any field is read. UpdateConversion then fills m_conv and
 * stores a ConversionInputs snapshot that ConversionOutdated compares against later.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "QelRecords.h"
#include "QelSdkTypes.h"
#include "formats/aff/AffFile.h"
#include "formats/aff/AffLayout.h"
#include "imagefile/ImageTypeDetector.h"
#include "radiometry/FastLn.h"
#include "radiometry/QelObjParams.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"
#include "win/memory.h"

using namespace qelaff;
using qellegacy::RecordView;

namespace {

// Top of the linear signal range (0xFFFFF is 1048575): the saturated result of RawToLin and the
// upper clamp for the limits in ComputeGain.
constexpr std::int32_t kSaturated = 0xFFFFF;
// exp of a larger argument exceeds the double range, so TempToSignal drops to the floor instead of
// computing it.
constexpr double kMaxExpArgument = 709.78;
// Keeps the exponential term strictly above f, so that e - f in TempToSignal and the logarithm in
// SignalToTemp stay positive.
constexpr double kFloorFactor = 1.0002;
constexpr double kMinDenominator = 0.0001;
// Steps in linear-signal units, chosen by output kind, over which ComputeExtension measures the
// slope at each end of the range.
constexpr double kTempFitStep = 50.0;
constexpr double kObjSigFitStep = 5.0;
// Lower bound on a value difference used as a divisor, so a flat stretch gives a large slope
// instead of a division by zero.
constexpr double kMinFitSpan = 0.0001;
constexpr double kParamTolerance = 0.001;
constexpr double kFractionTolerance = 0.002;
constexpr float kDefaultFrameRate = 50.0f;

// Smallest value the exponential term may take: for f = 0.5 it is 1.0002, for f = 2 it is 2.0004,
// always just above f when f is positive.
double planck_floor(double f) { return f <= 1.0 ? kFloorFactor : kFloorFactor * f; }

// Compares stored bits, so the cache sees -0.0 and 0.0 as different and a NaN as equal to the same
// NaN.
bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

std::int32_t to_i32(double v) { return qelsdk::SaturateCast<std::int32_t>(v); }

}  // namespace

AffCalibration AffCalibration::From(const RecordView& rec)
{
    AffCalibration c;
    // The ten calibration floats lie four bytes apart from kRecCalib, in the order of this array.
    double* fields[] = {&c.r, &c.b, &c.f, &c.alpha1, &c.alpha2, &c.beta1, &c.beta2, &c.x, &c.upper, &c.lower};
    for (std::size_t i = 0; i < kRecCalibCount; ++i) *fields[i] = rec.f32(kRecCalib + 4 * i);
    c.signalOffset = rec.i32(kRecSignalOffset);
    c.gain = rec.f32(kRecGain);
    c.nonlinearity = rec.f32(kRecNonlinearity);
    c.rawOffset = rec.i16(kRecRawOffset);
    c.rawLow = rec.u16(kRecRawLow);
    c.rawHigh = rec.u16(kRecRawHigh);
    return c;
}

namespace qelaff {

// Inverts lin = g * gain / (1 - g * nonlinearity) + signalOffset with g = raw - rawOffset.
// Example: rawOffset 100, raw 1100, gain 2 and nonlinearity 0.0005 give g = 1000, h = 0.5 and lin
// = 4000 + signalOffset. Raw 0 is reserved for no value.
std::int32_t RawToLin(const AffCalibration& c, double raw)
{
    if (raw == 0.0) return kNoValue;
    const double g = raw - c.rawOffset;
    const double h = 1.0 - g * c.nonlinearity;
    // Close to the pole of the nonlinear term the signal saturates, whatever the term's sign.
    if ((c.nonlinearity > 0.0 && h < kMinDenominator) || std::fabs(h) < kMinDenominator) return kSaturated;
    return to_i32(g * c.gain / h + c.signalOffset + 0.5);
}

// Solves the RawToLin formula for g: with d = lin - signalOffset, g = d / (d * nonlinearity +
// gain). Tracing the RawToLin example back, d = 4000 gives f = 4 and raw 1000 + 100 = 1100.
std::int32_t LinToRaw(const AffCalibration& c, std::int32_t lin)
{
    if (lin == kNoValue) return 0;
    const double d = static_cast<double>(lin) - c.signalOffset;
    const double f = d * c.nonlinearity + c.gain;
    // The negated test also catches a NaN denominator. The result is at least 1, so it never lands
    // on raw 0, which RawToLin reads as no value.
    if (!(f >= kMinDenominator)) return 1;
    return std::clamp(to_i32(d / f + c.rawOffset + 0.5), 1, 0xFFFF);
}

// Planck form r / (exp(b / T) - f). A temperature that is zero, negative or NaN gives signal 0.
double TempToSignal(const AffCalibration& c, double kelvin)
{
    if (!(kelvin > 0.0)) return 0.0;
    const double a = c.b / kelvin;
    double e = a >= kMaxExpArgument ? 0.0 : std::exp(a);
    e = std::max(e, planck_floor(c.f));
    return c.r / (e - c.f);
}

// Inverse of TempToSignal: T = b / ln(f + r / signal). A signal that is not positive gives 0, and
// the floor keeps the logarithm's argument above f.
double SignalToTemp(const AffCalibration& c, double signal)
{
    if (!(signal > 0.0)) return 0.0;
    const double a = std::max(c.f + c.r / signal, planck_floor(c.f));
    return c.b / qelrad::FastLn(a);
}

double AtmTransmission(const AffCalibration& c, double atmKelvin, double humidity, double distance)
{
    return qellegacy::AtmTransmission({c.alpha1, c.alpha2, c.beta1, c.beta2, c.x}, atmKelvin, humidity, distance, true);
}

}  // namespace qelaff

// ---- the image --------------------------------------------------------------------------------

struct CAffImage::ConversionInputs {
    // Snapshot of every input the conversion depends on, kept as the record stores them (floats,
    // not the doubles of AffCalibration), so the cache can tell when UpdateConversion must run
    // again.
    float calib[10] = {};
    std::int32_t signalOffset = 0;
    float gain = 0, nonlinearity = 0;
    std::int16_t rawOffset = 0;
    std::uint16_t rawLow = 0, rawHigh = 0;
    LONG outputCode = 0;
    BOOL useFile = FALSE;
    qellegacy::ObjParamInputs<float> obj;

    bool SameAs(const ConversionInputs& o) const
    {
        for (int i = 0; i < 10; ++i)
            if (!same(calib[i], o.calib[i])) return false;
        if (signalOffset != o.signalOffset || !same(gain, o.gain) || !same(nonlinearity, o.nonlinearity) ||
            rawOffset != o.rawOffset || rawLow != o.rawLow || rawHigh != o.rawHigh || outputCode != o.outputCode ||
            useFile != o.useFile)
            return false;
        // A cached optics transmission of 1.0 is what a stored 0 was taken as.
        const auto& a = obj;
        const auto& b = o.obj;
        const bool optics = near(a.opticsTrans, b.opticsTrans, kFractionTolerance) ||
                            (a.opticsTrans == 1.0f && b.opticsTrans == 0.0f);
        // Emissivity, distance and both temperatures must match bit for bit. Humidity and optics
        // temperature may differ by 0.001, transmissions by 0.002.
        return same(a.emissivity, b.emissivity) && same(a.distance, b.distance) && same(a.atmTemp, b.atmTemp) &&
               same(a.ambTemp, b.ambTemp) && near(a.humidity, b.humidity, kParamTolerance) &&
               near(a.transmission, b.transmission, kFractionTolerance) && optics &&
               near(a.opticsTemp, b.opticsTemp, kParamTolerance);
    }
};

CAffImage::CAffImage()
{
    m_nType = QIMG_AFF;
    m_nSampleKind = SAMPLES_16BIT;
    m_fZoom = 1.0f;
}

CAffImage::~CAffImage() = default;

// The base class carries the image state. The record bytes belong to the file's block, not to the
// image.
void CAffImage::Serialize(CQelArchive& ar)
{
    CIRImage::Serialize(ar);
    qellegacy::SerializeEmptyObject(ar, kAffImageRecordTag);
}

RecordView CAffImage::Record() const
{
    return qellegacy::ViewOf(m_pRecord);
}

// Only a CAffFile is accepted, and nothing is bound otherwise. The record pointer points into that
// file's block, and m_pAffFile gives SwapRecord the byte-order state the file keeps for it.
LONG CAffImage::AttachFileData(CImgFile* pFile, BOOL bNewImage)
{
    auto* file = dynamic_cast<CAffFile*>(pFile);
    if (!file) return QERR_NO_MEMORY;
    m_pFile = pFile;
    m_pAffFile = file;
    m_pRecord = &file->RecordBlock();
    if (bNewImage) m_nEvents |= UEV_NEW_IMAGE;
    return QERR_OK;
}

// The cache is emptied along with the pointers, so a new record never matches the snapshot of the
// old one.
void CAffImage::ClearData()
{
    CIRImage::ClearData();
    m_pRecord = nullptr;
    m_pAffFile = nullptr;
    // The sample area stays for the next picture of the same size.
    m_samples.Clear();
    SetFrameGeometry(0, 0, 0, 0, -1, -1);
    m_cache.Clear();
}

LONG CAffImage::GetSampleLayout() { return Record().u16(kRecLayout) == 0 ? 2 : 1; }

namespace qelaff {

void ConvertRecord(std::span<BYTE> b, std::size_t samples)
{
    qellegacy::SwapByTable(b, kSwap0);
    qellegacy::SwapByTable(b.subspan(44), kSwap44);
    qellegacy::SwapByTable(b.subspan(68), kSwap68);
    qellegacy::SwapByTable(b.subspan(268), kSwap268);
    qellegacy::SwapByTable(b.subspan(348), kSwap348);
    qellegacy::SwapByTable(b.subspan(392), kSwap392);
    qellegacy::SwapByTable(b.subspan(544), kSwap544);
    qellegacy::SwapByTable(b.subspan(428), kSwap428);
    for (std::size_t k = 0; k < kRecAnalysisCount; ++k)
        qellegacy::SwapByTable(b.subspan(kRecAnalyses + kRecAnalysisSize * k), kSwapAnalysis);
    // Only samples that fit after the header are swapped. Example: a record 10 bytes past its
    // header with samples = 8 swaps 5, and a record shorter than its header swaps none.
    samples = std::min(samples, (b.size() - std::min(b.size(), kRecHeaderSize)) / 2);
    for (std::size_t i = 0; i < samples; ++i) std::swap(b[kRecHeaderSize + 2 * i], b[kRecHeaderSize + 2 * i + 1]);
}

}  // namespace qelaff

bool CAffImage::SwapRecord()
{
    const RecordView rec = Record();
    if (rec.size() < kRecHeaderSize) return false;
    AffRecordOrder fallback;
    // Without a file, the order is decided into a local that is lost on return, so nothing is
    // remembered between calls.
    AffRecordOrder& order = m_pAffFile ? m_pAffFile->RecordOrder() : fallback;
    // Bytes already decoded are in host order, whatever their first word reads.
    if (order.decided) return true;
    // A first word of at most 16 read in host order marks a record already in host order.
    if (rec.u16(kRecOrderMark) <= kOrderMarkMax) {
        order = {true, false};
        return true;
    }
    // Width and height, still big-endian, must fit the samples into the record before
    // anything is swapped.
    const std::size_t w = std::size_t{rec.u8(kRecWidth)} << 8 | rec.u8(kRecWidth + 1);
    const std::size_t h = std::size_t{rec.u8(kRecHeight)} << 8 | rec.u8(kRecHeight + 1);
    // Checks w * h against the sample room without multiplying. Example: 200 bytes past the header
    // hold 100 samples; with w = 10 that passes for h up to 10. max(w, 1) avoids division by zero,
    // and DecodeImage rejects w = 0 afterwards.
    if ((rec.size() - kRecHeaderSize) / 2 / std::max<std::size_t>(w, 1) < h) return false;
    // The whole header is converted along with the samples, so every later read of the record sees
    // host order.
    ConvertRecord(rec.bytes(), w * h);
    order = {true, true};
    return true;
}

LONG CAffImage::DecodeImage(BOOL bKeep)
{
    if (!m_pRecord || m_pRecord->Empty()) return QERR_FAILED;
    if (!SwapRecord()) return QERR_FAILED;
    const RecordView rec = Record();
    const LONG w = rec.u16(kRecWidth);
    const LONG h = rec.u16(kRecHeight);
    // The record holds every sample its header announces.
    if (w == 0 || h == 0 ||
        (rec.size() - kRecHeaderSize) / 2 < static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        return QERR_FAILED;
    const AffCalibration cal = AffCalibration::From(rec);
    // The raw values the calibration covers make a range.
    if (cal.rawLow >= cal.rawHigh) return QERR_FAILED;
    LONG x0 = rec.u16(kRecX0), x1 = rec.u16(kRecX1), y0 = rec.u16(kRecY0), y1 = rec.u16(kRecY1);
    // A visible area outside the array is not taken: the whole array is visible then.
    if (x0 > x1 || x1 >= w || y0 > y1 || y1 >= h) {
        x0 = y0 = 0;
        x1 = w - 1;
        y1 = h - 1;
    }
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // A failed resize leaves the geometry unchanged and reports QERR_NO_MEMORY.
    if (!m_samples.Resize(count)) return QERR_NO_MEMORY;
    m_samples.TakeLittleEndian(rec.bytes().subspan(kRecHeaderSize, 2 * count));
    SetFrameGeometry(w, h, x0, y0, x1, y1);
    m_nSampleKind = SAMPLES_16BIT;
    m_nPixelFormat = 3;
    m_nCalLow = cal.rawLow;
    m_nCalHigh = cal.rawHigh;
    // Read as 64-bit, so level plus or minus span / 2 cannot overflow before the clamp. Example:
    // level 5000 and span 2000 give linear 4000 and 6000, which LinToRaw turns into the stored raw
    // limits.
    const std::int64_t level = rec.i32(kRecLevel);
    const std::int64_t span = rec.i32(kRecSpan);
    m_nLevel = static_cast<LONG>(level);
    m_nSpan = static_cast<LONG>(span);
    m_nStoredLow = LinToRaw(cal, static_cast<std::int32_t>(std::clamp<std::int64_t>(level - span / 2, INT32_MIN, INT32_MAX)));
    m_nStoredHigh = LinToRaw(cal, static_cast<std::int32_t>(std::clamp<std::int64_t>(level + span / 2, INT32_MIN, INT32_MAX)));
    m_tImageTime = rec.i32(kRecTime);
    const std::int16_t rate = rec.i16(kRecFrameRate);
    const auto rateByte = static_cast<std::int8_t>(rec.u8(kRecFrameRateByte));
    // The 16-bit rate wins, then the signed byte, and when both are zero the rate is 50.
    m_fFrameRate = rate != 0 ? rate : rateByte != 0 ? rateByte : kDefaultFrameRate;
    m_nInfoWord = rec.u32(kRecInfo);
    // With bKeep the zoom already set is left. Otherwise a zoom that is not finite or not positive
    // becomes 1.
    if (!bKeep) {
        const float zoom = rec.f32(kRecZoom);
        m_fZoom = std::isfinite(zoom) && zoom > 0.0f ? zoom : 1.0f;
    }
    // The calibration's upper and lower limits are kelvin, as ComputeGain passes them to
    // TempToSignal.
    m_dFurtherTemp[0] = cal.upper;
    m_dFurtherTemp[1] = cal.lower;
    m_nFurtherTempCount = 2;
    SetInfoText(m_szCamera, rec.text(kRecCamera, kRecCameraSize));
    SetInfoText(m_szSerial, rec.text(kRecSerial, kRecSerialSize));
    SetInfoText(m_szLens, rec.text(kRecLens, kRecLensSize));
    SetInfoText(m_szFilter, rec.text(kRecFilter, kRecFilterSize));
    return QERR_OK;
}

// pt counts in the whole array. The pointer reaches the rest of that row, and a point outside the
// array or missing samples give null.
const WORD* CAffImage::GetRow16(POINT pt)
{
    if (!m_samples.data() || pt.x < 0 || pt.y < 0 || pt.x >= m_nFrameWidth || pt.y >= m_nFrameHeight) return nullptr;
    return m_samples.data() + static_cast<std::size_t>(pt.y) * static_cast<std::size_t>(m_nFrameWidth) +
           static_cast<std::size_t>(pt.x);
}

// pt counts from the visible area's corner, offset by m_x0 and m_y0 into the array.
const WORD* CAffImage::GetSample16(POINT pt)
{
    if (pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight) return nullptr;
    return GetRow16(POINT{m_x0 + pt.x, m_y0 + pt.y});
}

LONG CAffImage::StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                            LONG y0, LONG x1, LONG y1)
{
    const RecordView rec = Record();
    if (rec.size() < kRecHeaderSize) return QERR_FAILED;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 0xFFFF || nHeight > 0xFFFF) return QERR_SIZE_MISMATCH;
    const std::size_t count = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
    // Only the sample count has to match the current frame, so a 320 by 240 frame may be replaced
    // by a 240 by 320 one.
    if (count != static_cast<std::size_t>(m_nFrameWidth) * static_cast<std::size_t>(m_nFrameHeight))
        return QERR_SIZE_MISMATCH;
    // An edge of 0 stands for the last column or row, so an area ending at column 0 or row 0
    // cannot be given.
    if (x1 == 0) x1 = nWidth - 1;
    if (y1 == 0) y1 = nHeight - 1;
    if (x0 < 0 || x0 > x1 || x1 >= nWidth || y0 < 0 || y0 > y1 || y1 >= nHeight) return QERR_OUT_OF_RANGE;
    // 8-bit samples take one byte each. nBytes must hold count samples, and the record must have
    // room for count 16-bit samples after its header.
    const std::size_t sampleBytes = nMode == SAMPLES_8BIT ? 1 : 2;
    if ((nMode != SAMPLES_8BIT && nMode != SAMPLES_16BIT) || !pSamples || nBytes / sampleBytes < count ||
        (rec.size() - kRecHeaderSize) / 2 < count)
        return QERR_FAILED;
    qellegacy::StoreSamples(rec, kRecHeaderSize, static_cast<const BYTE*>(pSamples), nMode == SAMPLES_16BIT, count,
                            m_samples);
    rec.put16(kRecWidth, static_cast<std::uint16_t>(nWidth));
    rec.put16(kRecHeight, static_cast<std::uint16_t>(nHeight));
    rec.put16(kRecX0, static_cast<std::uint16_t>(x0));
    rec.put16(kRecX1, static_cast<std::uint16_t>(x1));
    rec.put16(kRecY0, static_cast<std::uint16_t>(y0));
    rec.put16(kRecY1, static_cast<std::uint16_t>(y1));
    SetFrameGeometry(nWidth, nHeight, x0, y0, x1, y1);
    return QERR_OK;
}

// ---- conversion ----------------------------------------------------------------------------------

LONG CAffImage::AcceptOutputType(LONG nCode)
{
    // Temperature, signal and object-signal codes are taken as they are. Any other code keeps the
    // current output type and takes only the requested temperature unit.
    if (qelrad::IsTemperatureOutput(nCode) || qelrad::IsSignalOutput(nCode) || qelrad::IsObjSigOutput(nCode))
        return nCode;
    return qelrad::OutputTypeOf(m_nOutputCode) | qelrad::TempUnitOf(nCode);
}

// Object signal is lin * gain - offset, the radiometric equation divided through by tau * e * to.
// gain = 0.5 / (tau * e * to), where 0.5 scales the linear signal to the measured signal. offset
// subtracts the reflected ambient, atmosphere and optics terms, each weighted as in that equation.
void CAffImage::ComputeGain(CAffConversion& ctx, const AffCalibration& cal, double emissivity, double distance,
                            double ambKelvin, double atmKelvin, double humidity) const
{
    double to = ctx.opticsTrans;
    // An optics transmission of 0 counts as no optics, transmission 1.
    if (to == 0.0) to = 1.0;
    const double tau = ctx.presetTransmission != 0.0f ? double{ctx.presetTransmission}
                                                      : AtmTransmission(cal, atmKelvin, humidity, distance);
    ctx.transmission = tau;
    const double e = emissivity;
    const double product = tau * e * to;
    const double k = product > 0.0 ? 1.0 / product : 1.0;
    double offset = 0.0;
    if (e > 0.0) {
        offset = (1.0 - e) / e * TempToSignal(cal, ambKelvin);
        if (tau > 0.0) {
            offset += (1.0 - tau) / (e * tau) * TempToSignal(cal, atmKelvin);
            if (to > 0.0) offset += (1.0 - to) / (e * tau * to) * TempToSignal(cal, ctx.opticsTemp);
        }
    }
    ctx.offset = offset;
    ctx.gain = k * 0.5;
    const double g = 1.0 / ctx.gain;
    const double su = TempToSignal(cal, cal.upper);
    const double sl = TempToSignal(cal, cal.lower);
    // Linear values where the object signal is 3x and 2x the upper limit's signal and 1x and 0.5x
    // the lower limit's. Example: gain 0.5 and offset 0 with su = 1000 give upper3 from 6001.01
    // and upper2 from 4001.01.
    ctx.upper3 = to_i32(g * (3.0 * su + offset) + 1.01);
    ctx.upper2 = to_i32(g * (2.0 * su + offset) + 1.01);
    ctx.lower1 = to_i32(g * (sl + offset) - 0.01);
    ctx.lowerHalf = to_i32(g * (0.5 * sl + offset) - 0.01);

    // The limits of the linear signal.
    std::int32_t lo = to_i32(offset / ctx.gain + 0.5);
    // 1e9 K takes TempToSignal to its floor, r / (floor - f), the largest signal the formula
    // gives. hi is the linear value of that signal.
    double hi = (TempToSignal(cal, 1e9) + offset) / ctx.gain + 0.5;
    if (!ctx.gainOnly) {
        hi = std::min(hi, static_cast<double>(ctx.upper3));
        lo = std::max(lo, ctx.lowerHalf);
    }
    lo = std::clamp(lo, 1, kSaturated);
    // A NaN hi becomes 1, so the outer upper limit cannot be NaN.
    hi = std::clamp(std::isnan(hi) ? 1.0 : hi, 1.0, 1048575.0);
    // The outer limits are also held to the linear values of the calibrated raw range. The inner
    // limits narrow them to the 2x-upper and 1x-lower values.
    ctx.outerUpper = std::min(to_i32(hi), RawToLin(cal, cal.rawHigh));
    ctx.outerLower = std::max(RawToLin(cal, cal.rawLow), lo);
    ctx.innerUpper = std::min(ctx.upper2, ctx.outerUpper);
    ctx.innerLower = std::max(ctx.lower1, ctx.outerLower);
}

LONG CAffImage::RawToValueAs(WORD nRaw, LONG code, AnaValue& out, const CConversionContext* pContext) const
{
    if (qelrad::IsSignalOutput(code)) {
        out = AnaValue{static_cast<double>(nRaw), VSTATE_VALUE, 0};
        return QERR_OK;
    }
    const bool temp = qelrad::IsTemperatureOutput(code);
    if (!temp && !qelrad::IsObjSigOutput(code)) return QERR_FAILED;
    const auto* ctxIn = dynamic_cast<const CAffConversion*>(pContext);
    const CAffConversion& c = ctxIn ? *ctxIn : m_conv;
    const AffCalibration cal = AffCalibration::From(Record());
    std::int32_t lin = RawToLin(cal, nRaw);
    if (lin == kNoValue) {
        out.state = VSTATE_INVALID;
        return QERR_FAILED;
    }
    // The lower clamp bound is the smaller of the two limits, which keeps std::clamp valid when
    // the outer limits cross.
    lin = std::clamp(lin, std::min(c.outerLower, c.outerUpper), c.outerUpper);
    LONG state = VSTATE_UNCERTAIN;
    // Example with inner 2000..6000 and outer 1500..8000: lin 4000 is a value, 7000 uncertain,
    // 9000 is clamped to 8000 and above, 1200 is clamped to 1500 and below.
    if (c.innerLower < lin && lin < c.innerUpper)
        state = VSTATE_VALUE;
    else if (lin >= c.outerUpper)
        state = VSTATE_ABOVE;
    else if (lin > c.outerLower)
        state = VSTATE_UNCERTAIN;
    else
        state = VSTATE_BELOW;
    // The context passed in wins over m_conv, so PrepareConversion's context converts with its own
    // gain and offset but the record's calibration.
    const double signal = lin * c.gain - c.offset;
    double value = 0.0;
    if (temp)
        value = qelrad::KelvinToUnit(SignalToTemp(cal, signal), code);
    else
        value = std::max(0.0, signal);
    if (!std::isfinite(value)) {
        out = AnaValue{0.0, VSTATE_INVALID, 0};
        return QERR_FAILED;
    }
    out = AnaValue{value, state, 0};
    return QERR_OK;
}

LONG CAffImage::RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext)
{
    return RawToValueAs(nRaw, m_nOutputCode, out, pContext);
}

// Runs RawToValueAs backwards with m_conv only: unit to kelvin, kelvin to signal, signal to linear
// value clamped to the outer limits, then LinToRaw. For a signal output the value itself is
// rounded.
double CAffImage::ValueToRaw(double v)
{
    const LONG code = m_nOutputCode;
    const bool temp = qelrad::IsTemperatureOutput(code);
    if (!temp && !qelrad::IsObjSigOutput(code)) return std::trunc(v + 0.5);
    const AffCalibration cal = AffCalibration::From(Record());
    const double s = temp ? TempToSignal(cal, qelrad::UnitToKelvin(v, code)) : v;
    std::int32_t lin = to_i32((s + m_conv.offset) / m_conv.gain + 0.5);
    lin = std::clamp(lin, std::min(m_conv.outerLower, m_conv.outerUpper), m_conv.outerUpper);
    return LinToRaw(cal, lin);
}

CAffImage::ConversionInputs CAffImage::CurrentInputs() const
{
    ConversionInputs in;
    const RecordView rec = Record();
    for (std::size_t i = 0; i < 10; ++i) in.calib[i] = rec.f32(kRecCalib + 4 * i);
    in.signalOffset = rec.i32(kRecSignalOffset);
    in.gain = rec.f32(kRecGain);
    in.nonlinearity = rec.f32(kRecNonlinearity);
    in.rawOffset = rec.i16(kRecRawOffset);
    in.rawLow = rec.u16(kRecRawLow);
    in.rawHigh = rec.u16(kRecRawHigh);
    in.outputCode = m_nOutputCode;
    in.useFile = m_bUseImageObjParams;
    // With the image's own parameters in force, they are what the conversion is built from.
    if (!m_bUseImageObjParams && m_pObjParams) {
        in.obj = qellegacy::ObjParamInputs<float>::From(*m_pObjParams);
        return in;
    }
    in.obj.emissivity = rec.f32(kRecEmissivity);
    in.obj.distance = rec.f32(kRecDistance);
    in.obj.atmTemp = rec.f32(kRecAtmTemp);
    in.obj.ambTemp = rec.f32(kRecAmbTemp);
    in.obj.humidity = rec.f32(kRecHumidity);
    // Transmissions are stored in thousandths and the optics temperature in tenths, the units
    // UpdateConversion writes.
    in.obj.transmission = rec.u16(kRecTransmission) * 0.001f;
    in.obj.opticsTrans = rec.u16(kRecOpticsTrans) * 0.001f;
    in.obj.opticsTemp = rec.u16(kRecOpticsTemp) * 0.1f;
    return in;
}

BOOL CAffImage::ConversionOutdated()
{
    // Compares the inputs now with those the last UpdateConversion stored; ClearData empties that
    // store.
    return m_cache.Outdated([this] { return CurrentInputs(); }) ? TRUE : FALSE;
}

LONG CAffImage::UpdateConversion()
{
    const RecordView rec = Record();
    if (rec.size() < kRecHeaderSize) return QERR_FAILED;
    CQelObjParams fallback;
    CQelObjParams& p = m_pObjParams ? *m_pObjParams : fallback;
    // Two directions: with the image's own parameters, or without outside ones, the record's
    // stored parameters are loaded into p. Otherwise the outside parameters are written into the
    // record in its stored units, with transmission 0 when the estimated transmission is not in
    // use.
    if (m_bUseImageObjParams || !m_pObjParams) {
        qellegacy::StoredObjParams s;
        s.emissivity = rec.f32(kRecEmissivity);
        s.distance = rec.f32(kRecDistance);
        s.ambTemp = rec.f32(kRecAmbTemp);
        s.atmTemp = rec.f32(kRecAtmTemp);
        s.humidity = rec.f32(kRecHumidity);
        s.refTemp = rec.f32(kRecRefTemp);
        s.estTransmission = rec.u16(kRecTransmission) * 0.001;
        // Stored optics are told by their transmission.
        s.hasOptics = rec.u16(kRecOpticsTrans) != 0;
        s.opticsTrans = rec.u16(kRecOpticsTrans) * 0.001;
        s.opticsTemp = rec.u16(kRecOpticsTemp) * 0.1;
        qellegacy::TakeStoredObjParams(p, s, m_nOutputCode, m_nDistUnit);
        m_nEvents |= UEV_OBJPAR;
    } else {
        rec.putf32(kRecEmissivity, p.GetEmissivity());
        rec.putf32(kRecDistance, p.GetDistance());
        rec.putf32(kRecAmbTemp, p.GetAmbTemp());
        rec.putf32(kRecRefTemp, p.GetRefTemp());
        rec.putf32(kRecAtmTemp, p.GetAtmTemp());
        rec.putf32(kRecHumidity, p.GetRelHum());
        rec.put16(kRecOpticsTemp, qelsdk::SaturateCast<std::uint16_t>(p.GetExtOptTemp() * 10.0));
        rec.put16(kRecOpticsTrans, qelsdk::SaturateCast<std::uint16_t>(p.GetExtOptTrans() * 1000.0));
        rec.put16(kRecTransmission, p.GetUseEstTransmission()
                                        ? qelsdk::SaturateCast<std::uint16_t>(p.GetEstTransmission() * 1000.0)
                                        : std::uint16_t{0});
    }
    const AffCalibration cal = AffCalibration::From(rec);
    const double tau = AtmTransmission(cal, p.GetAtmTemp(), p.GetRelHum(), p.GetDistance());
    // An estimated transmission in use replaces the modelled one. ComputeGain takes this preset
    // whenever it is not zero.
    m_conv.presetTransmission = p.GetUseEstTransmission() ? p.GetEstTransmission() : static_cast<float>(tau);
    m_conv.opticsTemp = p.GetExtOptTemp();
    m_conv.opticsTrans = p.GetExtOptTrans();
    ComputeGain(m_conv, cal, p.GetEmissivity(), p.GetDistance(), p.GetAmbTemp(), p.GetAtmTemp(), p.GetRelHum());
    if (m_pObjParams) (void)m_pObjParams->SetComputedTransmission(tau);
    SetCalibratedRange(cal.rawLow, cal.rawHigh);
    ComputeExtension(cal);
    // Stored last, after the record may have been written, so the snapshot matches what
    // ConversionOutdated will read next.
    m_cache.Store(CurrentInputs());
    return QERR_OK;
}

// Describes both ends of the raw-to-value mapping: the value and raw at each outer limit, and the
// slope in raw per value unit over one step inward. A code that is neither temperature, signal nor
// object signal leaves the extension as it was.
void CAffImage::ComputeExtension(const AffCalibration& cal)
{
    const LONG code = m_nOutputCode;
    if (qelrad::IsSignalOutput(code)) {
        SetExtension(0.0, 0.0, 1.0, 65535.0, 65535.0, 1.0);
        return;
    }
    const bool temp = qelrad::IsTemperatureOutput(code);
    if (!temp && !qelrad::IsObjSigOutput(code)) return;
    const CAffConversion& c = m_conv;
    const double step = temp ? kTempFitStep : kObjSigFitStep;
    const auto value = [&](double lin) {
        const double s = lin * c.gain - c.offset;
        return temp ? SignalToTemp(cal, s) : std::max(0.0, s);
    };
    const auto raw = [&](double lin) { return static_cast<double>(LinToRaw(cal, to_i32(lin))); };
    const double lo = c.outerLower;
    const double hi = c.outerUpper;
    double v1 = value(lo);
    const double r1 = raw(lo);
    double s1 = (raw(lo + step) - r1) / std::max(value(lo + step) - v1, kMinFitSpan);
    double v2 = value(hi);
    const double r2 = raw(hi);
    double s2 = (r2 - raw(hi - step)) / std::max(v2 - value(hi - step), kMinFitSpan);
    if (temp) {
        v1 = qelrad::KelvinToUnit(v1, code);
        v2 = qelrad::KelvinToUnit(v2, code);
        // The slopes are scaled when the unit is Fahrenheit, since a Fahrenheit degree is smaller
        // than a kelvin.
        if (qelrad::TempUnitOf(code) == TUNIT_F) {
            s1 *= qelrad::kFahrenheitToKelvinScale;
            s2 *= qelrad::kFahrenheitToKelvinScale;
        }
    }
    SetExtension(v1, r1, s1, v2, r2, s2);
}

// Builds a context for other object parameters in a buffer the image owns and reuses, so each call
// overwrites the context the previous call returned. pContext is null on failure.
LONG CAffImage::PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams)
{
    pContext = nullptr;
    const RecordView rec = Record();
    if (rec.size() < kRecHeaderSize) return QERR_FAILED;
    if (!m_pItemContext) {
        m_pItemContext.reset(new (std::nothrow) CAffConversion);
        if (!m_pItemContext) return QERR_NO_MEMORY;
    }
    CAffConversion& c = *m_pItemContext;
    // The preset transmission comes along from m_conv, so the given distance, humidity and
    // atmospheric temperature change the transmission only when that copy is zero.
    c = m_conv;
    c.opticsTemp = objParams.GetExtOptTemp();
    c.opticsTrans = objParams.GetExtOptTrans();
    ComputeGain(c, AffCalibration::From(rec), objParams.GetEmissivity(), objParams.GetDistance(),
                objParams.GetAmbTemp(), objParams.GetAtmTemp(), objParams.GetRelHum());
    pContext = &c;
    return QERR_OK;
}
