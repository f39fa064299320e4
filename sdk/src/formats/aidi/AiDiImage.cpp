/*
 * Decodes and converts one kind of stored infrared image block. Decoding locates and checks the
 * block, swaps it to host order once per file, copies out the 16-bit samples and reads header and
 * trailer fields into image state. Raw samples become values through a CAiDiConversion built from
 * the header calibration and the object parameters. Raw maps to signal by gain and offset, signal
 * maps to temperature by a Planck-type formula, and inner and outer signal bounds give each value
 * a state. UpdateConversion must run after decoding and before RawToValue; it also fits the
 * extension endpoints and stores a ConversionInputs snapshot that ConversionOutdated compares
 * against. The type 21 variant also narrows frames of certain widths and corrects the stored time.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "QelRecords.h"
#include "QelSdkTypes.h"
#include "formats/aff/AnaBlock.h"
#include "formats/aidi/AiDiFile.h"
#include "formats/aidi/AiDiLayout.h"
#include "imagefile/ImageTypeDetector.h"
#include "radiometry/FastLn.h"
#include "radiometry/QelObjParams.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"
#include "win/text.h"

using namespace qelaidi;
using qellegacy::RecordView;

namespace {

// Larger exponents overflow a double in std::exp, so TempToSignal returns 0 from this point
// instead of computing.
constexpr double kMaxExpArgument = 709.78;
// Caps the outer upper signal bound that InitConversion derives for temperature outputs.
constexpr std::int32_t kSignalCeiling = 0x7FFFFC17;
// Returned by TempToSignal when the rounded signal would reach 2147483646.0 or more.
constexpr std::int32_t kLargestSignal = 0x7FFFFFFE;
// Top of the raw scale. SignalToRaw clamps to it, and value images use 1..kTopRaw as their bounds.
constexpr LONG kTopRaw = 8190;
// Value images store a value v as raw kScaleZero + v, so raw 4096 reads as 0.
constexpr LONG kScaleZero = 4096;
// Signal distance used for the slopes of temperature extensions in UpdateConversion.
constexpr double kTempFitStep = 50.0;
// Signal distance used for the slopes of object-signal extensions in UpdateConversion.
constexpr double kObjSigFitStep = 5.0;
// Lower limit on the temperature difference in a slope, so the division never meets zero.
constexpr double kMinFitSpan = 0.0001;
// Largest difference in estimated transmission that SameAs still counts as equal.
constexpr double kEstTransTolerance = 0.02;
// Subtracted from the stored image time; stored times at or below it give time 0.
constexpr std::uint32_t kTimeShift = 21600;
// Width ratio for ResampleRows, e.g. width 800 gives (LONG)590.4 = 590 columns.
constexpr double kResampleFactor = 0.738;
// Source step per output column, about the reciprocal of kResampleFactor, so the last of 590
// columns reads near source column 798 of 800.
constexpr float kResampleStep = 1.3550136f;
// Used when the header frame rate is 0.
constexpr float kDefaultFrameRate = 50.0f;

// Lower bound for the exponential term: e - F is then at least 0.0002*F (or 0.0002 when F <= 1),
// so signals stay finite and positive and FastLn gets an argument above 1.
double planck_floor(double f) { return f <= 1.0 ? 1.0002 : 1.0002 * f; }

// The state of a range code.
LONG state_of(LONG code)
{
    // Codes 1, 2, 3 and 5 come from range_code; 0 (used for raw 0) and anything else become
    // invalid.
    switch (code) {
    case 1: return VSTATE_VALUE;
    case 2: return VSTATE_ABOVE;
    case 3: return VSTATE_BELOW;
    case 5: return VSTATE_UNCERTAIN;
    default: return VSTATE_INVALID;
    }
}

LONG range_code(const CAiDiConversion& c, std::int64_t s)
{
    if (c.innerLower < s && s < c.innerUpper) return 1;
    if (s >= c.outerUpper) return 2;
    if (s > c.outerLower) return 5;
    return 3;
}

// Output codes whose values are signals rather than temperatures.
bool signal_like(LONG code) { return (code >= 8 && code <= 11) || (code >= 16 && code <= 19); }

// Compares bit patterns, so a NaN equals the same NaN and +0 differs from -0; SameAs thus notices
// any change in a stored field.
bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Days from 1970-01-01 to the civil date; and back.
std::int64_t year_of(std::int64_t days, std::int64_t& startOfYear)
{
    // Shifts the epoch so that counting starts at a 1 March, putting the leap day last in each
    // 400-year era of 146097 days.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // Months January and February belong to the March-based year before them, so the civil year is
    // one higher.
    if (m <= 2) ++y;
    // The first of January of that year.
    const std::int64_t y0 = y - 1;
    const std::int64_t era0 = (y0 >= 0 ? y0 : y0 - 399) / 400;
    const std::int64_t yoe0 = y0 - era0 * 400;
    // January 1 lies 306 days into the March-based year that starts the March before it.
    const std::int64_t doe0 = yoe0 * 365 + yoe0 / 4 - yoe0 / 100 + 306;
    startOfYear = era0 * 146097 + doe0 - 719468;
    return y;
}

}  // namespace

namespace qelaidi {

// Raw outside kRawMin..kRawMax gives signal 0. Otherwise the signal is (raw + rawOffset) * gain -
// offset, rounded and saturated to int32; for example, gain 2, rawOffset 0 and offset 100 turn raw
// 100 into 100.
std::int32_t RawToSignal(const CAiDiConversion& c, LONG raw)
{
    if (raw < kRawMin || raw > kRawMax) return 0;
    return qelsdk::SaturateRound<std::int32_t>((static_cast<double>(raw) + c.rawOffset) * c.gain - c.offset);
}

// Inverse of RawToSignal, truncated after adding 0.5 to the signal. NaN and results up to 1.5 give
// 1, and results from 8189.5 give kTopRaw, so the result is always in 1..8190.
LONG SignalToRaw(const CAiDiConversion& c, double s)
{
    const double r = (s + c.offset + 0.5) / c.gain - c.rawOffset;
    if (std::isnan(r) || r <= 1.5) return 1;
    if (r >= 8189.5) return kTopRaw;
    return static_cast<LONG>(r);
}

// Planck-type model: signal = R / (exp(B / T) - F) + 0.5, truncated. Non-positive or NaN
// temperatures give 0.
std::int32_t TempToSignal(const CAiDiConversion& c, double kelvin)
{
    if (!(kelvin > 0.0)) return 0;
    const double a = c.B() / kelvin;
    if (a >= kMaxExpArgument) return 0;
    // Without this floor, exp(a) close to F would make the denominator zero or negative.
    const double e = std::max(std::exp(a), planck_floor(c.F()));
    const double s = c.R() / (e - c.F()) + 0.5;
    if (s >= 2147483646.0) return kLargestSignal;
    return qelsdk::SaturateCast<std::int32_t>(s);
}

// Inverts TempToSignal as T = B / ln(F + R / s); non-positive or NaN signals give 0 K.
double SignalToTemp(const CAiDiConversion& c, double s)
{
    if (!(s > 0.0)) return 0.0;
    // The floor keeps the logarithm positive, so the division gives a finite positive temperature.
    const double a = std::max(c.F() + c.R() / s, planck_floor(c.F()));
    return c.B() / qelrad::FastLn(a);
}

double AtmTransmission(const CAiDiConversion& c, double atmKelvin, double humidity, double distance)
{
    // Calibration entries 5 to 9 carry the coefficients of the atmosphere model.
    return qellegacy::AtmTransmission({c.cal[5], c.cal[6], c.cal[7], c.cal[8], c.cal[9]}, atmKelvin, humidity, distance,
                                      false);
}

std::uint32_t FixLeapDayTime(std::int32_t t, std::uint16_t sub3Word, std::uint16_t sub2Word0, std::uint16_t sub2Word2)
{
    // Returns t unchanged unless the three words have exactly these values and t is negative or
    // above the fixed limit.
    if (sub3Word != 900 || sub2Word0 != 1 || sub2Word2 != 0 || !(t < 0 || t > 2082758400))
        return static_cast<std::uint32_t>(t);
    // Unsigned arithmetic, so the subtraction wraps instead of going negative.
    std::uint32_t u = static_cast<std::uint32_t>(t) - 1139293696u;
    std::int64_t startDay = 0;
    const std::int64_t year = year_of(std::int64_t{u} / 86400, startDay);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // In leap years, times past the fixed offset into the year gain one day.
    if (leap && std::int64_t{u} - startDay * 86400 > 5097600) u += 86400;
    return u;
}

// Shrinks each row to kResampleFactor of its width by linear interpolation between neighbouring
// source samples. Source indices are clamped to width - 1, so the last columns repeat the row end.
// The input must hold width * height samples.
LONG ResampleRows(std::span<const std::uint16_t> in, LONG width, LONG height, std::vector<std::uint16_t>& out)
{
    const LONG newWidth = static_cast<LONG>(kResampleFactor * width);
    out.assign(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(height), 0);
    const double step = kResampleStep;
    for (LONG y = 0; y < height; ++y) {
        const std::uint16_t* row = in.data() + static_cast<std::size_t>(y) * width;
        std::uint16_t* dst = out.data() + static_cast<std::size_t>(y) * newWidth;
        // Column 0 is copied, since the position starts at 0 with no fraction.
        dst[0] = row[0];
        // The position runs by repeated addition, as the camera software stepped it.
        double p = 0.0;
        for (LONG i = 1; i < newWidth; ++i) {
            p += step;
            const LONG k = static_cast<LONG>(p);
            const double f = p - k;
            const double a = row[std::min(k, width - 1)];
            const double b = row[std::min(k + 1, width - 1)];
            // Truncates the weighted mean; both weights lie in 0..1, so the result fits 16 bits.
            dst[i] = static_cast<std::uint16_t>((1.0 - f) * a + f * b);
        }
    }
    return newWidth;
}

// Swaps the fixed header fields and the three trailer parts by their tables, then swaps the bytes
// of each 16-bit sample. The trailer offset is passed in because the header holding it may still
// be in stored order.
void ConvertBlock(std::span<BYTE> block, std::size_t trailer, std::size_t samples, bool toHost)
{
    const auto trailerParts = [&] {
        qellegacy::SwapByTable(block.subspan(trailer), kSwapTrailer);
        qellegacy::SwapByTable(block.subspan(trailer + kSub2), kSwapSub2);
        qellegacy::SwapByTable(block.subspan(trailer + kSub3), kSwapSub3);
    };
    // The encode direction runs the table steps in the mirror order of the decode direction.
    if (toHost) {
        qellegacy::SwapByTable(block, kSwapHeader);
        trailerParts();
    } else {
        trailerParts();
        qellegacy::SwapByTable(block, kSwapHeader);
    }
    // A byte swap undoes itself, so the samples need the same loop in both directions.
    for (std::size_t i = 0; i < samples; ++i) std::swap(block[kSamples + 2 * i], block[kSamples + 2 * i + 1]);
}

}  // namespace qelaidi

// ---- the image ---------------------------------------------------------------------------------

struct CAiDiImage::ConversionInputs {
    std::int16_t kind = 0, rawOffset = 0;
    std::uint16_t level = 0, span = 0;
    LONG outputCode = 0;
    BOOL useFile = FALSE;
    float cal[12] = {};
    qellegacy::ObjParamInputs<double, float> obj;

    // Calibration is compared only for radiometric images (kind 0), skipping entry 3. Optics
    // transmission 1 on this side matches 0 on the other, as InitConversion treats 0 as 1. The
    // optics temperature is ignored when transmission is 1, since it then contributes nothing.
    // Estimated transmission may differ by up to kEstTransTolerance.
    bool SameAs(const ConversionInputs& o) const
    {
        if (kind != o.kind || rawOffset != o.rawOffset || level != o.level || span != o.span ||
            outputCode != o.outputCode || useFile != o.useFile)
            return false;
        if (kind == 0)
            for (int i = 0; i < 12; ++i)
                if (i != 3 && !same(cal[i], o.cal[i])) return false;
        const auto& a = obj;
        const auto& b = o.obj;
        const bool optics = same(a.opticsTrans, b.opticsTrans) || (a.opticsTrans == 1.0f && b.opticsTrans == 0.0f);
        const bool opticsTempSame = a.opticsTrans == 1.0f || same(a.opticsTemp, b.opticsTemp);
        return same(a.ambTemp, b.ambTemp) && same(a.atmTemp, b.atmTemp) && same(a.distance, b.distance) &&
               same(a.emissivity, b.emissivity) && same(a.humidity, b.humidity) &&
               !(std::fabs(a.transmission - b.transmission) > kEstTransTolerance) && optics && opticsTempSame;
    }
};

CAiDiImage::CAiDiImage()
{
    // New images report 16-bit samples until a decode sets the kind again.
    m_nType = QIMG_DI;
    m_nSampleKind = SAMPLES_16BIT;
}

CAiDiImage::~CAiDiImage() = default;

void CAiDiImage::Serialize(CQelArchive& ar)
{
    CIRImage::Serialize(ar);
    // Appends a record with no fields under this class's tag after the base data.
    qellegacy::SerializeEmptyObject(ar, kAiDiImageRecordTag);
}

RecordView CAiDiImage::Block() const
{
    return qellegacy::ViewOf(m_pBlock);
}

RecordView CAiDiImage::Trailer() const
{
    const RecordView b = Block();
    // Returns an empty view before Locate has run or when the trailer would run past the block;
    // callers check empty() before writing.
    if (m_nTrailer == 0 || !b.holds(m_nTrailer, kTrailerSize)) return {};
    return RecordView(b.bytes().subspan(m_nTrailer, kTrailerSize));
}

LONG CAiDiImage::AttachFileData(CImgFile* pFile, BOOL bNewImage)
{
    auto* file = dynamic_cast<CAiDiFile*>(pFile);
    // Files of another type are refused with QERR_NO_MEMORY.
    if (!file) return QERR_NO_MEMORY;
    m_pFile = pFile;
    m_pAiDiFile = file;
    m_pBlock = &file->ImageBlock();
    // Clears the trailer position so the next decode must locate it again in the new block.
    m_nTrailer = 0;
    if (bNewImage) m_nEvents |= UEV_NEW_IMAGE;
    return QERR_OK;
}

void CAiDiImage::ClearData()
{
    CIRImage::ClearData();
    m_pBlock = nullptr;
    m_pAiDiFile = nullptr;
    m_nTrailer = 0;
    // The sample area stays for the next picture of the same size.
    m_samples.Clear();
    // The negative right and bottom mark an empty frame.
    SetFrameGeometry(0, 0, 0, 0, -1, -1);
    m_cache.Clear();
}

// Shares one order record among the images of a file, so the block is swapped only once; images
// without a file use their own record.
AiDiBlockOrder& CAiDiImage::Order() { return m_pAiDiFile ? m_pAiDiFile->BlockOrder() : m_detachedOrder; }

bool CAiDiImage::Locate()
{
    const RecordView b = Block();
    // Accepts the block only if the header fits, the id is one of kIds and the picture and trailer
    // fit, then records the trailer offset.
    if (b.size() < kHeaderSize) return false;
    const std::string id = b.text(kHdrId, 5);
    if (std::find(std::begin(kIds), std::end(kIds), id) == std::end(kIds)) return false;
    // A block still in its stored big-endian order shows a large probe word; once decoded
    // it is in host order, whatever the probe reads.
    const bool big = !Order().decided && StoredBigEndian(b.bytes());
    qel::ByteReader in(std::span<const BYTE>(b.bytes().data(), b.size()), big ? qel::Endian::Big : qel::Endian::Little);
    const std::uint64_t p = in.at(kHdrTrailer, 4).u32();
    const std::int64_t h = in.at(kHdrHeight, 2).i16();
    const std::int64_t w = in.at(kHdrWidth, 2).i16();
    // The picture lies between the header and the trailer, the trailer inside the block.
    if (w <= 0 || h <= 0 || kSamples + 2 * static_cast<std::uint64_t>(w * h) > p || p + kTrailerSize > b.size())
        return false;
    m_nTrailer = static_cast<std::size_t>(p);
    return true;
}

bool CAiDiImage::SwapRecord()
{
    // Locate must succeed first, since the conversion needs the trailer offset it records.
    if (!Locate()) return false;
    AiDiBlockOrder& order = Order();
    // A decided order means the block is already in host order; swapping again would scramble it.
    if (order.decided) return true;
    const RecordView b = Block();
    const bool big = StoredBigEndian(b.bytes());
    m_bHasBigZoom = big;
    if (big) {
        // The zoom lies across a field boundary of the tables: it is taken as stored first.
        qel::ByteReader in(std::span<const BYTE>(b.bytes().data(), b.size()), qel::Endian::Big);
        m_fBigZoom = in.at(m_nTrailer + kSub2 + kSub2Zoom, 4).f32();
        // The header is still big-endian here, so the count is read through the same reader.
        const std::size_t count = static_cast<std::size_t>(in.at(kHdrWidth, 2).i16()) *
                                  static_cast<std::size_t>(in.at(kHdrHeight, 2).i16());
        ConvertBlock(b.bytes(), m_nTrailer, count, true);
    }
    // Records that the block was converted and whether it was stored big-endian.
    order = {true, big};
    return true;
}

// Requires the block in host order, so it runs after SwapRecord. It sizes the sample store to
// width * height, copies the samples and sets a frame that covers the whole picture.
LONG CAiDiImage::TakeSamples()
{
    const RecordView b = Block();
    const LONG w = b.i16(kHdrWidth);
    const LONG h = b.i16(kHdrHeight);
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (!m_samples.Resize(count)) return QERR_NO_MEMORY;
    m_samples.TakeLittleEndian(b.bytes().subspan(kSamples, 2 * count));
    SetFrameGeometry(w, h, 0, 0, w - 1, h - 1);
    return QERR_OK;
}

LONG CAiDiImage::DecodeCommon(BOOL bKeep)
{
    // Order matters: SwapRecord puts the block in host order and sets the trailer offset, and
    // TakeSamples then reads the decoded header.
    if (!m_pBlock || m_pBlock->Empty() || !SwapRecord()) return QERR_FAILED;
    if (const LONG r = TakeSamples()) return r;
    const RecordView b = Block();
    const RecordView t = Trailer();
    m_nSampleKind = SAMPLES_16BIT;
    m_nPixelFormat = 3;
    m_nCalLow = kRawMin;
    m_nCalHigh = kRawMax;
    LONG level = t.u16(kTrlLevel);
    LONG span = t.u16(kTrlSpan);
    // Levels from 0xFF00 up or below 17 fall back to 17, and others are capped at 8175; spans do
    // the same with 30 and 8188.
    level = level >= 0xFF00 || level < 17 ? 17 : std::min<LONG>(level, 8175);
    span = span >= 0xFF00 || span < 30 ? 30 : std::min<LONG>(span, 8188);
    // The stored window is centred on the level, e.g. level 4096 and span 1000 give 3596..4595.
    m_nStoredLow = level - span / 2;
    m_nStoredHigh = m_nStoredLow + span - 1;
    // The unclamped trailer values are kept as read.
    m_nLevel = t.u16(kTrlLevel);
    m_nSpan = t.u16(kTrlSpan);
    const std::int32_t time = static_cast<std::int32_t>(t.u32(kSub2 + kSub2Time));
    m_tImageTime = time > static_cast<std::int32_t>(kTimeShift) ? time - static_cast<std::int32_t>(kTimeShift) : 0;
    // bKeep keeps the current zoom. Otherwise the zoom read before swapping is used for big-endian
    // blocks, and values that are not finite or not above 1 become 1.
    if (!bKeep) {
        float zoom = m_bHasBigZoom ? m_fBigZoom : t.f32(kSub2 + kSub2Zoom);
        m_fZoom = std::isfinite(zoom) && zoom > 1.0f ? zoom : 1.0f;
    }
    const std::int16_t rate = b.i16(kHdrFrameRate);
    m_fFrameRate = rate != 0 ? rate : kDefaultFrameRate;
    m_dFurtherTemp[0] = b.f32(kHdrUpper);
    m_dFurtherTemp[1] = b.f32(kHdrLower);
    m_nFurtherTempCount = 2;
    std::string description = t.text(kTrlDescription, 63);
    // Keeps the text up to the first line break only.
    description = description.substr(0, description.find('\n'));
    if (m_pFile) m_pFile->SetDescription(win::AnsiToWide(description));
    SetInfoText(m_szCamera, b.text(kHdrCamera, kHdrCameraSize));
    SetInfoText(m_szSerial, b.text(kHdrSerial, kHdrSerialSize));
    SetInfoText(m_szLens, b.text(kHdrLens, kHdrLensSize));
    SetInfoText(m_szFilter, b.text(kHdrFilter, kHdrFilterSize));
    // The kind chooses between radiometric conversion and the value scale in every later
    // conversion.
    m_conv.kind = t.i16(kTrlKind);
    return QERR_OK;
}

LONG CAiDiImage::DecodeImage(BOOL bKeep) { return DecodeCommon(bKeep); }

const WORD* CAiDiImage::GetSample16(POINT pt)
{
    // Rows are m_nFrameWidth samples apart; points outside the picture, or a missing sample store,
    // give nullptr.
    if (!m_samples.data() || pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight) return nullptr;
    return m_samples.data() + static_cast<std::size_t>(pt.y) * static_cast<std::size_t>(m_nFrameWidth) +
           static_cast<std::size_t>(pt.x);
}

LONG CAiDiImage::StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG,
                             LONG, LONG, LONG)
{
    const RecordView b = Block();
    const RecordView t = Trailer();
    if (t.empty()) return QERR_FAILED;
    // Sizes must fit the 16-bit header fields and match the current sample count, so the number of
    // pixels cannot change.
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 0x7FFF || nHeight > 0x7FFF) return QERR_SIZE_MISMATCH;
    const std::size_t count = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
    if (count != m_samples.size()) return QERR_SIZE_MISMATCH;
    const std::size_t sampleBytes = nMode == SAMPLES_8BIT ? 1 : 2;
    // nBytes must hold count samples of the given width; only 8- and 16-bit modes are accepted.
    if ((nMode != SAMPLES_8BIT && nMode != SAMPLES_16BIT) || !pSamples || nBytes / sampleBytes < count)
        return QERR_FAILED;
    qellegacy::StoreSamples(b, kSamples, static_cast<const BYTE*>(pSamples), nMode == SAMPLES_16BIT, count, m_samples);
    b.put16(kHdrWidth, static_cast<std::uint16_t>(nWidth));
    b.put16(kHdrHeight, static_cast<std::uint16_t>(nHeight));
    // 8-bit data is marked in the trailer flags.
    if (nMode == SAMPLES_8BIT) t.put32(kTrlFlags, t.u32(kTrlFlags) | kFlagMode1);
    SetFrameGeometry(nWidth, nHeight, 0, 0, nWidth - 1, nHeight - 1);
    return QERR_OK;
}

// ---- conversion ------------------------------------------------------------------------------------

LONG CAiDiImage::AcceptOutputType(LONG nCode)
{
    const LONG unit = qelrad::TempUnitOf(nCode);
    const LONG type = qelrad::OutputTypeOf(nCode);
    // Chooses by the trailer kind: kind 0 keeps temperature, signal and object signal and turns a
    // difference object signal into an object signal. Kind 2 keeps difference temperature and
    // signal. Other kinds keep difference object signal and signal. Any other request falls back
    // with the requested unit.
    switch (Trailer().i16(kTrlKind)) {
    case 0:
        if (type == OUT_TEMP || type == OUT_SIGNAL || type == OUT_OBJSIG) return nCode;
        if (type == OUT_DOBJSIG) return OUT_OBJSIG + unit;
        return unit;
    case 2:
        if (type == OUT_DTEMP || type == OUT_SIGNAL) return nCode;
        return OUT_DTEMP + unit;
    default:
        if (type == OUT_DOBJSIG || type == OUT_SIGNAL) return nCode;
        return OUT_DOBJSIG + unit;
    }
}

// Calibration comes from the header and must be loaded before the TempToSignal calls below, which
// read R, B and F from it.
void CAiDiImage::InitConversion(CAiDiConversion& c, const CQelObjParams& p, double tau, LONG code) const
{
    const RecordView b = Block();
    const RecordView t = Trailer();
    c.kind = t.i16(kTrlKind);
    c.rawOffset = t.i16(kTrlRawOffset);
    for (std::size_t i = 0; i < 12; ++i) c.cal[i] = b.f32(kHdrR + 4 * i);
    c.signalOutput = signal_like(code);
    // Value images keep their values on the 13-bit scale.
    if (c.kind != 0) {
        // Value images leave gain and offset as they were and only bound the raw scale.
        c.outerUpper = c.innerUpper = kTopRaw;
        c.innerLower = c.outerLower = 1;
        return;
    }
    double to = p.GetExtOptTrans();
    // An optics transmission of 0 counts as no optics.
    if (to == 0.0) to = 1.0;
    // An enabled, positive estimated transmission replaces the computed one.
    if (p.GetUseEstTransmission() && p.GetEstTransmission() > 0.0f) tau = p.GetEstTransmission();
    c.transmission = tau;
    const double e = p.GetEmissivity();
    const double product = tau * e * to;
    // Raw signal is scaled up by 1 / (tau * emissivity * optics); a product of 0 or less keeps
    // gain 1.
    c.gain = product > 0.0 ? 1.0 / product : 1.0;
    double offset = 0.0;
    if (e > 0.0) {
        // The offset removes the reflected ambient part, then the atmosphere and optics emissions,
        // each weighted by its loss over the gains already applied; RawToSignal subtracts it after
        // the gain.
        offset = (1.0 - e) / e * TempToSignal(c, p.GetAmbTemp());
        if (tau > 0.0) offset += (1.0 - tau) / (e * tau) * TempToSignal(c, p.GetAtmTemp());
        if (to > 0.0) offset += (1.0 - to) / (tau * e * to) * TempToSignal(c, p.GetExtOptTemp());
    }
    c.offset = offset;
    std::int32_t upper = kSignalCeiling;
    if (!c.signalOutput) {
        const double f = c.F();
        // For temperature outputs, the upper signal bound follows from F: R / (F^(10/9) - F) above
        // 1.005, 0.9 R / (1 - F) below 0.995, and kSignalCeiling in between or when the result is
        // negative.
        if (f > 1.005)
            upper = qelsdk::SaturateCast<std::int32_t>(c.R() / (std::exp(1.1111111111111112 * qelrad::FastLn(f)) - f),
                                                       kSignalCeiling);
        else if (f < 0.995)
            upper = qelsdk::SaturateCast<std::int32_t>(0.9 * c.R() / (1.0 - f), kSignalCeiling);
        if (upper < 0) upper = kSignalCeiling;
    }
    // Uses gain and offset from above, so these bounds must come after them.
    c.outerUpper = std::min(upper, RawToSignal(c, kTopRaw));
    // Calibration entries 10 and 11 serve as the upper and lower temperature limits of the inner
    // range.
    const double su = TempToSignal(c, c.cal[10]);
    c.innerUpper = std::min(qelsdk::SaturateCast<std::int32_t>(1.3 * su + 0.5), c.outerUpper);
    c.outerLower = RawToSignal(c, 1);
    c.innerLower = std::max(TempToSignal(c, c.cal[11]), c.outerLower);
}

LONG CAiDiImage::RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext)
{
    const auto* ctx = dynamic_cast<const CAiDiConversion*>(pContext);
    // A context from PrepareConversion takes precedence over the image's own conversion.
    return RawToValueWith(nRaw, m_nOutputCode, ctx ? *ctx : m_conv, out);
}

LONG CAiDiImage::RawToValueWith(WORD nRaw, LONG code, const CAiDiConversion& c, AnaValue& out) const
{
    // Signal output gives the raw word itself as a valid value.
    if (qelrad::IsSignalOutput(code)) {
        out = AnaValue{static_cast<double>(nRaw), VSTATE_VALUE, 0};
        return QERR_OK;
    }
    if (code < 0 || code > 19) return QERR_FAILED;
    const bool sig = signal_like(code);
    double value = 0.0;
    LONG rc = 0;
    // Raw 0 keeps range code 0 and so always yields an invalid state.
    if (nRaw != 0) {
        if (c.kind != 0) {
            const LONG v = LONG{nRaw} - kScaleZero;
            // Value images store tenths, so raw 4346 as a temperature reads (4346 - 4096) * 0.1 =
            // 25.0, and as a signal reads 250.
            value = sig ? v : (nRaw > 0 ? v * 0.1 : 0.0);
            // Value images are checked on the raw scale against the bounds InitConversion set.
            rc = range_code(c, nRaw);
        } else {
            const std::int32_t s = RawToSignal(c, nRaw);
            value = sig ? s : SignalToTemp(c, s);
            rc = range_code(c, s);
        }
    }
    const LONG state = state_of(rc);
    // Unit shifts apply only to usable states; codes 0 and 1 move from kelvin by the named
    // offsets, and a Fahrenheit difference is only scaled.
    if (state != VSTATE_INVALID) {
        if (code == 0) value -= qelrad::kKelvinOffset;
        else if (code == 1) value = value * qelrad::kFahrenheitScale - qelrad::kRankineOffset;
        else if (code == OUT_DTEMP + LONG{TUNIT_F}) value *= qelrad::kFahrenheitScale;
    }
    // Non-finite results become invalid with value 0.
    if (!std::isfinite(value)) {
        out = AnaValue{0.0, VSTATE_INVALID, 0};
        return QERR_OK;
    }
    out = AnaValue{value, state, 0};
    return QERR_OK;
}

std::int32_t CAiDiImage::ValueToSignalOrScale(const CAiDiConversion& c, double v, bool temperature) const
{
    // Inverts the value scale: 25.0 as a temperature gives 4096 + 250 = 4346. Magnitudes at or
    // beyond the limit, and NaN, go to raw 1 when negative and kTopRaw otherwise. Results are kept
    // in 1..kTopRaw.
    if (c.kind != 0) {
        const double limit = temperature ? 2790.4 : 27904.0;
        if (std::fabs(v) >= limit || std::isnan(v)) return v < 0 ? 1 : kTopRaw;
        const double scaled = kScaleZero + qelsdk::SaturateRound<std::int32_t>(temperature ? v * 10.0 : v);
        return static_cast<std::int32_t>(std::clamp(scaled, 1.0, static_cast<double>(kTopRaw)));
    }
    // Radiometric images go from temperature to signal first; either way the result is a raw value
    // from SignalToRaw.
    const std::int32_t s = temperature ? TempToSignal(c, v) : qelsdk::SaturateCast<std::int32_t>(v);
    return SignalToRaw(c, s);
}

double CAiDiImage::ValueToRaw(double v) { return ValueToRawWith(v, m_nOutputCode, m_conv); }

double CAiDiImage::ValueToRawWith(double v, LONG code, const CAiDiConversion& c) const
{
    // Codes 0 to 7 are temperatures: they are brought to kelvin, the reverse of RawToValueWith.
    if (code >= 0 && code <= 7) {
        if (code == 0) v += qelrad::kKelvinOffset;
        else if (code == 1) v = (v + qelrad::kRankineOffset) * qelrad::kFahrenheitToKelvinScale;
        else if (code == OUT_DTEMP + LONG{TUNIT_F}) v *= qelrad::kFahrenheitToKelvinScale;
        return ValueToSignalOrScale(c, v, true);
    }
    // Codes 16 to 19 skip the value scale, so value images give the value on the raw scale
    // directly.
    if (code >= 8 && code <= 11) return ValueToSignalOrScale(c, v, false);
    if (code >= 16 && code <= 19) return SignalToRaw(c, qelsdk::SaturateCast<std::int32_t>(v));
    // Other codes are read as raw already and rounded.
    return std::trunc(v + 0.5);
}

void CAiDiImage::ConversionFor(LONG code, CAiDiConversion& c) const
{
    // Starts from the current conversion and keeps it for the active output code, or when there
    // are no object parameters or no trailer.
    c = m_conv;
    if (code == m_nOutputCode || !m_pObjParams || Trailer().empty()) return;
    // As UpdateConversion builds it: the atmosphere counts for every output but signal.
    const RecordView b = Block();
    for (std::size_t i = 0; i < 12; ++i) c.cal[i] = b.f32(kHdrR + 4 * i);
    double tau = 1.0;
    if (c.kind == 0 && !qelrad::IsSignalOutput(code))
        tau = AtmTransmission(c, m_pObjParams->GetAtmTemp(), m_pObjParams->GetRelHum(), m_pObjParams->GetDistance());
    // The code decides whether the signal output bounds apply.
    InitConversion(c, *m_pObjParams, tau, code);
}

double CAiDiImage::LevelAs(double v, LONG from, LONG to) const
{
    // Unit-only conversions are done directly; otherwise the level goes through raw: it is
    // converted to raw with the source conversion and back with the target conversion.
    if (qelana::ConvertLevelUnit(v, from, to)) return v;
    CAiDiConversion fromConv;
    CAiDiConversion toConv;
    ConversionFor(from, fromConv);
    ConversionFor(to, toConv);
    const double raw = ValueToRawWith(v, from, fromConv);
    AnaValue out{};
    // Raw is saturated to 16 bits; a failed conversion returns the input unchanged.
    if (RawToValueWith(qelsdk::SaturateCast<WORD>(raw), to, toConv, out) != QERR_OK) return v;
    return out.value;
}

CAiDiImage::ConversionInputs CAiDiImage::CurrentInputs() const
{
    ConversionInputs in;
    const RecordView b = Block();
    const RecordView t = Trailer();
    in.kind = t.i16(kTrlKind);
    in.rawOffset = t.i16(kTrlRawOffset);
    in.level = t.u16(kTrlLevel);
    in.span = t.u16(kTrlSpan);
    in.outputCode = m_nOutputCode;
    in.useFile = m_bUseImageObjParams;
    for (std::size_t i = 0; i < 12; ++i) in.cal[i] = b.f32(kHdrR + 4 * i);
    // External object parameters, when used, replace the stored ones in the snapshot.
    if (!m_bUseImageObjParams && m_pObjParams) {
        in.obj = qellegacy::ObjParamInputs<double, float>::From(*m_pObjParams);
        return in;
    }
    in.obj.ambTemp = t.f64(kTrlAmbTemp);
    in.obj.atmTemp = t.f64(kTrlAtmTemp);
    in.obj.distance = t.f64(kTrlDistance);
    in.obj.emissivity = t.f64(kTrlEmissivity);
    in.obj.humidity = t.f64(kTrlHumidity);
    in.obj.transmission = t.f64(kTrlEstTrans);
    in.obj.opticsTemp = b.f32(kHdrOpticsTemp);
    in.obj.opticsTrans = b.f32(kHdrOpticsTrans);
    return in;
}

BOOL CAiDiImage::ConversionOutdated()
{
    // The snapshot is built only when the cache asks for it.
    return m_cache.Outdated([this] { return CurrentInputs(); }) ? TRUE : FALSE;
}

LONG CAiDiImage::UpdateConversion()
{
    const RecordView b = Block();
    const RecordView t = Trailer();
    if (t.empty()) return QERR_FAILED;
    CQelObjParams fallback;
    // Without external parameters, a local object receives the stored ones, so the conversion
    // below still has inputs.
    CQelObjParams& p = m_pObjParams ? *m_pObjParams : fallback;
    // Stored parameters flow into the image's parameters, and UEV_OBJPAR reports the change.
    // Otherwise the external parameters are written into the block, so a saved file reflects them.
    if (m_bUseImageObjParams || !m_pObjParams) {
        qellegacy::StoredObjParams s;
        s.ambTemp = t.f64(kTrlAmbTemp);
        s.atmTemp = t.f64(kTrlAtmTemp);
        s.distance = t.f64(kTrlDistance);
        s.emissivity = t.f64(kTrlEmissivity);
        s.humidity = t.f64(kTrlHumidity);
        s.estTransmission = t.f64(kTrlEstTrans);
        // Stored optics are told by their temperature.
        s.opticsTemp = b.f32(kHdrOpticsTemp);
        s.hasOptics = b.f32(kHdrOpticsTemp) != 0.0f;
        s.opticsTrans = b.f32(kHdrOpticsTrans);
        qellegacy::TakeStoredObjParams(p, s, m_nOutputCode, m_nDistUnit);
        m_nEvents |= UEV_OBJPAR;
    } else {
        t.putf64(kTrlAmbTemp, p.GetAmbTemp());
        t.putf64(kTrlAtmTemp, p.GetAtmTemp());
        t.putf64(kTrlDistance, p.GetDistance());
        t.putf64(kTrlEmissivity, p.GetEmissivity());
        t.putf64(kTrlHumidity, p.GetRelHum());
        // An unused estimated transmission is stored as 0.
        t.putf64(kTrlEstTrans, p.GetUseEstTransmission() ? double{p.GetEstTransmission()} : 0.0);
        b.putf32(kHdrOpticsTemp, p.GetExtOptTemp());
        b.putf32(kHdrOpticsTrans, p.GetExtOptTrans());
    }
    m_conv.kind = t.i16(kTrlKind);
    double tau = 1.0;
    // Transmission is computed only for radiometric images with non-signal output. The calibration
    // must be loaded first, since the atmosphere model reads entries 5 to 9.
    if (m_conv.kind == 0 && !qelrad::IsSignalOutput(m_nOutputCode)) {
        for (std::size_t i = 0; i < 12; ++i) m_conv.cal[i] = b.f32(kHdrR + 4 * i);
        tau = AtmTransmission(m_conv, p.GetAtmTemp(), p.GetRelHum(), p.GetDistance());
        if (m_pObjParams) (void)m_pObjParams->SetComputedTransmission(tau);
    }
    InitConversion(m_conv, p, tau, m_nOutputCode);
    SetCalibratedRange(kRawMin, kRawMax);

    const LONG code = m_nOutputCode;
    const CAiDiConversion& c = m_conv;
    // For temperature outputs, each end of the outer signal range gets its value, its raw position
    // and a slope in raw per degree over kTempFitStep of signal. The slope is then scaled for
    // Fahrenheit units.
    if (code >= 0 && code <= 3) {
        const auto T = [&](double s) { return SignalToTemp(c, s); };
        const double lo = c.outerLower, hi = c.outerUpper;
        double v1 = T(lo);
        // Outer bounds below 2 or above 8189 map straight to the raw ends, 1 and kTopRaw.
        const double r1 = lo < 2 ? 1.0 : SignalToRaw(c, lo);
        double s1 = (SignalToRaw(c, lo + kTempFitStep) - r1) / std::max(T(lo + kTempFitStep) - v1, kMinFitSpan);
        double v2 = T(hi);
        const double r2 = hi > 8189 ? kTopRaw : SignalToRaw(c, hi);
        double s2 = (r2 - SignalToRaw(c, hi - kTempFitStep)) / std::max(v2 - T(hi - kTempFitStep), kMinFitSpan);
        v1 = qelrad::KelvinToUnit(v1, code);
        v2 = qelrad::KelvinToUnit(v2, code);
        if (qelrad::TempUnitOf(code) == TUNIT_F) {
            s1 *= qelrad::kFahrenheitToKelvinScale;
            s2 *= qelrad::kFahrenheitToKelvinScale;
        }
        SetExtension(v1, r1, s1, v2, r2, s2);
    } else if (code >= 16 && code <= 19) {
        const double lo = c.outerLower, hi = c.outerUpper;
        const double r1 = lo < 2 ? 1.0 : SignalToRaw(c, lo);
        const double r2 = hi > 8189 ? kTopRaw : SignalToRaw(c, hi);
        SetExtension(lo, r1, (SignalToRaw(c, lo + kObjSigFitStep) - r1) / kObjSigFitStep, hi, r2,
                     (r2 - SignalToRaw(c, hi - kObjSigFitStep)) / kObjSigFitStep);
    } else {
        // Other outputs get an identity mapping over the full 16-bit range.
        SetExtension(0.0, 0.0, 1.0, 65535.0, 65535.0, 1.0);
    }
    // Storing the inputs makes ConversionOutdated report false until one of them changes.
    m_cache.Store(CurrentInputs());
    return QERR_OK;
}

// Builds a conversion for other object parameters, used through RawToValue. The image owns the
// context and overwrites it on each call, so a returned pointer holds only until the next call.
// Signal outputs and codes above 19 need none and get nullptr.
LONG CAiDiImage::PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams)
{
    pContext = nullptr;
    const LONG code = m_nOutputCode;
    if (qelrad::IsSignalOutput(code) || code > 19) return QERR_OK;
    if (Trailer().empty()) return QERR_FAILED;
    if (!m_pItemContext) {
        // The allocation does not throw; failure returns QERR_NO_MEMORY.
        m_pItemContext.reset(new (std::nothrow) CAiDiConversion);
        if (!m_pItemContext) return QERR_NO_MEMORY;
    }
    *m_pItemContext = m_conv;
    const double tau = AtmTransmission(m_conv, objParams.GetAtmTemp(), objParams.GetRelHum(), objParams.GetDistance());
    // The context's bounds and gain come from the given parameters, while the image's conversion
    // is left untouched.
    InitConversion(*m_pItemContext, objParams, tau, m_nOutputCode);
    pContext = m_pItemContext.get();
    return QERR_OK;
}

// ---- type 21 ------------------------------------------------------------------------------------

CAiDiImage21::CAiDiImage21() = default;

void CAiDiImage21::Serialize(CQelArchive& ar)
{
    CAiDiImage::Serialize(ar);
    // Appends its own empty record after the base class record.
    qellegacy::SerializeEmptyObject(ar, kAiDi21ImageRecordTag);
}

LONG CAiDiImage21::AcceptOutputType(LONG nCode)
{
    // Images flagged non-radiometric offer only signal output, in the requested unit.
    if (m_bNonRadiometric) return OUT_SIGNAL + qelrad::TempUnitOf(nCode);
    return CAiDiImage::AcceptOutputType(nCode);
}

LONG CAiDiImage21::DecodeImage(BOOL bKeep)
{
    if (const LONG r = DecodeCommon(bKeep)) return r;
    RecordView b = Block();
    RecordView t = Trailer();
    const LONG w = b.i16(kHdrWidth);
    const LONG h = b.i16(kHdrHeight);
    // Frames wider than 750 and narrower than 850 are narrowed once; the flag set below stops a
    // second decode from narrowing again.
    if (w > 750 && w < 850 && (t.u8(kTrlFlagsByte1) & kFlagResampled) == 0) {
        std::vector<std::uint16_t> in(m_samples.data(), m_samples.data() + m_samples.size());
        std::vector<std::uint16_t> out;
        try {
            const LONG newWidth = ResampleRows(in, w, h, out);
            const std::size_t p = kSamples + 2 * out.size();
            const std::span<BYTE> bytes = b.bytes();
            // The trailer moves down behind the narrower picture.
            std::memmove(bytes.data() + p, bytes.data() + m_nTrailer, kTrailerSize);
            for (std::size_t i = 0; i < out.size(); ++i) b.put16(kSamples + 2 * i, out[i]);
            m_nTrailer = p;
            // The header offsets of the trailer and its parts follow the moved trailer, so Locate
            // finds it on the next decode.
            b.put32(kHdrTrailer, static_cast<std::uint32_t>(p));
            b.put32(kHdrSub2, static_cast<std::uint32_t>(p + kSub2));
            b.put32(kHdrSub3, static_cast<std::uint32_t>(p + kSub3));
            b.put16(kHdrWidth, static_cast<std::uint16_t>(newWidth));
            // The view is taken again at the new trailer offset before the flag is set.
            t = Trailer();
            t.put8(kTrlFlagsByte1, static_cast<std::uint8_t>(t.u8(kTrlFlagsByte1) | kFlagResampled));
            if (auto* file = dynamic_cast<CAiDiFile21*>(m_pFile))
                (void)file->SetRawDataSize(static_cast<DWORD>(2 * out.size() + kBlockOverhead));
            b = Block();
            t = Trailer();
            // The samples and frame geometry are reread from the rewritten block.
            if (const LONG r = TakeSamples()) return r;
        } catch (const std::bad_alloc&) {
            return QERR_NO_MEMORY;
        }
    }
    m_bNonRadiometric = (t.u32(kTrlFlags) & kFlagNonRadiometric) != 0;
    // Replaces the time DecodeCommon set with the corrected one, using the same shift.
    const std::uint32_t time = FixLeapDayTime(static_cast<std::int32_t>(t.u32(kSub2 + kSub2Time)),
                                              t.u16(kSub3 + kSub3Word), t.u16(kSub2 + kSub2Word0),
                                              t.u16(kSub2 + kSub2Word2));
    m_tImageTime = time > kTimeShift ? time - kTimeShift : 0;
    return QERR_OK;
}
