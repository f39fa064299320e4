/*
 * Decodes the FFF pixel and camera records into a frame of 16-bit samples and builds the
 * raw-to-value conversion from the camera record. AttachFileData takes references to the file's
 * blocks. DecodeImage then brings each record into host order once (tracked by the file's
 * FffRecordOrder), doubles a half-resolution pixel record and checks the valid window and
 * calibrated range. It copies the samples into a VirtualAlloc area and reads scale, view and
 * information fields. UpdateConversion exchanges object parameters between the camera record and
 * the shared ones, initialises the engine, sets the linear extension and caches the inputs that
 * ConversionOutdated later compares against. PrepareConversion gives a measurement an engine of
 * its own.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "QelError.h"
#include "QelRecords.h"
#include "QelSdkTypes.h"
#include "bytes/ByteCursor.h"
#include "formats/fff/FffBlock.h"
#include "formats/fff/FffFile.h"
#include "formats/fff/FffLayout.h"
#include "radiometry/QelObjParams.h"
#include "util/SdkUtil.h"
#include "util/Saturate.h"
#include "win/memory.h"

using namespace qelfff;

namespace {

// The unsigned word reinterpreted as signed, so a stored 0xFFFFFFFF reads as -1.
std::int32_t get_i32(std::span<const BYTE> b, std::size_t at) { return static_cast<std::int32_t>(GetU32(b, at)); }

// A bit reinterpretation, not a numeric conversion: the word's bits are taken as an IEEE float.
float get_f32(std::span<const BYTE> b, std::size_t at) { return std::bit_cast<float>(GetU32(b, at)); }

// A text field of a record: up to its first 0, never past its width.
std::string text_field(std::span<const BYTE> b, std::size_t at, std::size_t width)
{
    // Precondition: at + width lies within b; subspan does no bounds check of its own.
    const auto field = b.subspan(at, width);
    // A field filled to its width without a 0 yields all width bytes.
    return std::string(field.begin(), std::find(field.begin(), field.end(), BYTE{0}));
}

// Equal within a tolerance; two values that are not numbers count as equal.
bool near(double a, double b, double tolerance)
{
    // Needed because any comparison with NaN is false: one NaN and one number differ, two NaNs
    // match.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= tolerance;
}

// Compares bit patterns, which is stricter than ==: 0.0f and -0.0f differ, and one NaN pattern
// matches itself, so any change to a stored float outdates the conversion.
bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// The object parameters as the conversion engine takes them; an external-optics
// transmission of 0 (no optics) stays 0 here.
RadObjPar engine_params(const CQelObjParams& p)
{
    RadObjPar op;
    op.emissivity = p.GetEmissivity();
    op.distance = p.GetDistance();
    op.reflTemp = p.GetAmbTemp();
    op.atmTemp = p.GetAtmTemp();
    op.extOptTemp = p.GetExtOptTemp();
    // Optics and estimated atmospheric transmission are passed only when their switches are on;
    // otherwise 0 reaches the engine.
    op.extOptTrans = p.GetUseExtOpt() ? p.GetExtOptTrans() : 0.0f;
    op.atmTrans = p.GetUseEstTransmission() ? p.GetEstTransmission() : 0.0f;
    op.relHum = p.GetRelHum();
    return op;
}

// Without external optics nothing is in the way: a transmission of 1.
RadObjPar with_clear_optics(RadObjPar op)
{
    // For example a stored 0 becomes 1.0, while a real transmission such as 0.8 passes unchanged.
    if (op.extOptTrans == 0.0f) op.extOptTrans = 1.0f;
    return op;
}

// Absolute tolerances for SameAs: the finer one for temperatures, distance and emissivity, the
// coarser one for humidity and optics transmission.
constexpr double kParamTolerance = 0.001;
constexpr double kFractionTolerance = 0.002;
// The linear extension beyond the trusted range is fitted over this many signal units
// (object-signal units for object-signal outputs).
constexpr double kTempFitStep = 50.0;
constexpr double kObjSigFitStep = 5.0;
// Floor of the value difference a slope is divided by, so a conversion that is flat near a limit
// gives a finite slope.
constexpr double kMinFitSpan = 0.0001;
// The pixel-format word of a full and of a half-resolution image.
constexpr LONG kPixelFormatFull = 3;
// DecodeImage picks one of these from the half-resolution flag unless the measurement header gives
// a non-zero word.
constexpr LONG kPixelFormatHalf = 6;

}  // namespace

// What the conversion depends on: the camera record's calibration and raw scale, the output
// code, where the object parameters come from, and those parameters.
struct CFffImage::ConversionInputs {
    // Calibration floats read from the camera record; SameAs compares each of them bit for bit.
    float r = 0, b = 0, f = 0, alpha1 = 0, alpha2 = 0, beta1 = 0, beta2 = 0, x = 0, range7 = 0, range6 = 0;
    std::int32_t j0 = 0;
    float j1 = 0;
    std::uint16_t linSwitch = 0;
    float linCoef = 0;
    std::int32_t linOffset = 0;
    std::uint16_t lowRaw = 0, highRaw = 0;
    LONG outputCode = 0;
    BOOL useFile = FALSE;
    RadObjPar params;

    // True only when calibration, raw scale, output code and parameter source match exactly and
    // the object parameters match within tolerance.
    bool SameAs(const ConversionInputs& o) const
    {
        const bool calib = same(r, o.r) && same(b, o.b) && same(f, o.f) && same(alpha1, o.alpha1) &&
                           same(alpha2, o.alpha2) && same(beta1, o.beta1) && same(beta2, o.beta2) && same(x, o.x) &&
                           same(range7, o.range7) && same(range6, o.range6);
        // linCoef and linOffset count only while linSwitch is non-zero, so with the switch off a
        // change in them does not outdate the conversion.
        const bool raw = j0 == o.j0 && same(j1, o.j1) && linSwitch == o.linSwitch &&
                         (linSwitch == 0 || (same(linCoef, o.linCoef) && linOffset == o.linOffset)) &&
                         lowRaw == o.lowRaw && highRaw == o.highRaw;
        if (!calib || !raw || outputCode != o.outputCode || useFile != o.useFile) return false;
        const RadObjPar& a = params;
        const RadObjPar& c = o.params;
        // A cached optics transmission of 1.0 is what a stored 0 was taken as.
        const bool optics = near(a.extOptTrans, c.extOptTrans, kFractionTolerance) ||
                            (a.extOptTrans == 1.0f && c.extOptTrans == 0.0f);
        // For example an emissivity of 0.95 against 0.9505 counts as the same. The atmospheric
        // transmission has to match bit for bit.
        return near(a.emissivity, c.emissivity, kParamTolerance) && near(a.distance, c.distance, kParamTolerance) &&
               near(a.reflTemp, c.reflTemp, kParamTolerance) && near(a.atmTemp, c.atmTemp, kParamTolerance) &&
               near(a.extOptTemp, c.extOptTemp, kParamTolerance) && near(a.relHum, c.relHum, kFractionTolerance) &&
               optics && same(a.atmTrans, c.atmTrans);
    }
};

CFffImage::CFffImage(LONG nType)
{
    m_nType = nType;
    // Samples are equalised by sampling unless a caller changes the mode.
    m_nEqualisation = EQUALISE_SAMPLED;
}

// Frees the VirtualAlloc area, which ClearData deliberately keeps.
CFffImage::~CFffImage() { ReleaseSamples(); }

void CFffImage::Serialize(CQelArchive& ar)
{
    CIRImage::Serialize(ar);
    SerializeFffObject(ar);
}

// ---- the file's blocks ------------------------------------------------------------------------------

LONG CFffImage::AttachFileData(CImgFile* pFile, BOOL bNewImage)
{
    // A file of any other class is refused before any member changes, so the previous block
    // pointers stay as they were.
    auto* file = dynamic_cast<CFffFile*>(pFile);
    if (!file) return QERR_NO_MEMORY;
    m_pFile = pFile;
    m_pFffFile = file;
    // These point into blocks the file owns, so they are valid only while that file holds them;
    // ClearData drops them.
    m_pPixels = &file->PixelBlock();
    m_pCamera = &file->CameraBlock();
    m_pPalette = &file->PaletteBlock();
    m_pAnalysis = &file->AnalysisBlock();
    // The new-image bit is only added here; clearing it is left to whoever reads m_nEvents.
    if (bNewImage) m_nEvents |= UEV_NEW_IMAGE;
    return QERR_OK;
}

void CFffImage::ClearData()
{
    CIRImage::ClearData();
    m_pFffFile = nullptr;
    m_pPixels = m_pCamera = m_pPalette = m_pAnalysis = nullptr;
    // The area stays for the next image; without geometry no sample is reachable.
    m_nSampleCount = 0;
    // Last column and row of -1 lie before the first (0), so the window holds no sample.
    SetFrameGeometry(0, 0, 0, 0, -1, -1);
    // Without a cache, ConversionOutdated reports TRUE until UpdateConversion runs again.
    m_pCache.reset();
}

std::span<BYTE> CFffImage::CameraBytes() const
{
    // A missing or empty block gives an empty span; every caller checks the size against its
    // minimum before reading fields.
    if (!m_pCamera || m_pCamera->Empty()) return {};
    return std::span<BYTE>(m_pCamera->Data(), m_pCamera->Size());
}

std::span<BYTE> CFffImage::PixelBytes() const
{
    if (!m_pPixels || m_pPixels->Empty()) return {};
    return std::span<BYTE>(m_pPixels->Data(), m_pPixels->Size());
}

void CFffImage::ReleaseSamples()
{
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    if (m_pSamples) VirtualFree(m_pSamples, 0, MEM_RELEASE);
    m_pSamples = nullptr;
    m_nSampleCount = 0;
    m_nSampleCapacity = 0;
}

LONG CFffImage::TakeSamples(std::span<const BYTE> pixels, LONG nWidth, LONG nHeight)
{
    const std::size_t count = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
    // The bytes after the header must hold width × height samples; dividing instead of multiplying
    // avoids overflow. For example, 320 × 240 needs 76800 samples, that is 153600 bytes after the
    // header.
    if (pixels.size() < kGeomSize || (pixels.size() - kGeomSize) / kBytesPerSample < count) return QERR_FAILED;
    // An area at least as large and at most twice as large is kept.
    if (!m_pSamples || count > m_nSampleCapacity || count < m_nSampleCapacity / 2) {
        // Releasing first zeroes the capacity, so when VirtualAlloc fails no area is left and the
        // next call tries again.
        ReleaseSamples();
        void* area = VirtualAlloc(nullptr, count * sizeof(WORD), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!area) return QERR_NO_MEMORY;
        m_pSamples = static_cast<WORD*>(area);
        m_nSampleCapacity = count;
    }
    m_nSampleCount = count;
    // The record's samples are little-endian, as the host's are: a copy brings them over.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(m_pSamples, pixels.data() + kGeomSize, count * sizeof(WORD));
    } else {
        // On a big-endian host each little-endian sample is assembled one by one.
        for (std::size_t i = 0; i < count; ++i) m_pSamples[i] = GetU16(pixels, kGeomSize + i * kBytesPerSample);
    }
    return QERR_OK;
}

// ---- decoding ---------------------------------------------------------------------------------------------

LONG CFffImage::DoubleImage()
{
    // Called only from DecodeImage after the record has been checked and brought into host order,
    // so the header and all w × h samples can be read.
    const std::span<const BYTE> pixels = PixelBytes();
    const std::size_t w = GetU16(pixels, kGeoWidth);
    const std::size_t h = GetU16(pixels, kGeoHeight);
    // For example, a 160 × 120 record becomes 320 × 240.
    const std::size_t W = 2 * w;
    const std::size_t H = 2 * h;
    // The doubled size must still fit the header's 16-bit fields.
    if (W > 0xFFFF || H > 0xFFFF) return QERR_FAILED;
    // So must the doubled record's size, which is a 32-bit block size.
    const std::uint64_t size = kGeomSize + std::uint64_t{W} * H * kBytesPerSample;
    if (size > std::numeric_limits<DWORD>::max()) return QERR_FAILED;
    std::vector<BYTE> doubled;
    // An allocation failure becomes the no-memory code instead of an exception.
    try {
        doubled.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    // The whole header is taken over; its geometry and half-resolution fields are overwritten
    // below.
    std::memcpy(doubled.data(), pixels.data(), kGeomSize);
    const std::span<BYTE> out(doubled);
    const auto src = [&](std::size_t x, std::size_t y) { return LONG{GetU16(pixels, kGeomSize + (y * w + x) * 2)}; };
    const auto put = [&](std::size_t x, std::size_t y, LONG v) {
        PutU16(out, kGeomSize + (y * W + x) * 2, static_cast<std::uint16_t>(v));
    };
    const auto got = [&](std::size_t x, std::size_t y) { return GetU16(out, kGeomSize + (y * W + x) * 2); };
    // Even rows hold the stored samples and the means of horizontal neighbours; odd rows
    // the means of vertical neighbours and of all four.
    for (std::size_t y = 0; y < h; ++y) {
        // Each stored sample lands at (2x, 2y). For example, a = 100 with a right neighbour of 103
        // gives (203 >> 1) = 101. Four samples 100, 103, 104 and 109 give 416 >> 2 = 104. Means
        // round down.
        for (std::size_t x = 0; x < w; ++x) {
            const LONG a = src(x, y);
            put(2 * x, 2 * y, a);
            // The last stored column and row have no right or lower neighbour, so output column
            // W-1 and row H-1 stay unwritten in this loop.
            const bool right = x + 1 < w;
            const bool below = y + 1 < h;
            if (right) put(2 * x + 1, 2 * y, (a + src(x + 1, y)) >> 1);
            if (below) put(2 * x, 2 * y + 1, (a + src(x, y + 1)) >> 1);
            if (right && below) put(2 * x + 1, 2 * y + 1, (a + src(x + 1, y) + src(x, y + 1) + src(x + 1, y + 1)) >> 2);
        }
    }
    // The last column and the last row repeat their neighbours.
    for (std::size_t y = 0; y + 1 < H; ++y) put(W - 1, y, got(W - 2, y));
    for (std::size_t x = 0; x < W; ++x) put(x, H - 1, got(x, H - 2));
    // The window becomes the whole doubled frame, and clearing the half flag keeps a later decode
    // from doubling again.
    PutU16(out, kGeoWidth, static_cast<std::uint16_t>(W));
    PutU16(out, kGeoHeight, static_cast<std::uint16_t>(H));
    PutU16(out, kGeoFirstCol, 0);
    PutU16(out, kGeoLastCol, static_cast<std::uint16_t>(W - 1));
    PutU16(out, kGeoFirstRow, 0);
    PutU16(out, kGeoLastRow, static_cast<std::uint16_t>(H - 1));
    PutU16(out, kGeoHalfRes, 0);

    // This replaces the pixel block's contents; DecodeImage takes PixelBytes again afterwards
    // instead of reusing its old span.
    BYTE* p = m_pPixels->Alloc(static_cast<DWORD>(doubled.size()), BLOCK_PIXELS, 0);
    if (!p) return QERR_NO_MEMORY;
    std::memcpy(p, doubled.data(), doubled.size());
    // DecodeImage takes the window from the doubled record when this is set; the writer halves the
    // record again.
    m_pFffFile->SetDoubled(TRUE);
    return QERR_OK;
}

LONG CFffImage::DecodeImage(BOOL bKeep)
{
    // AttachFileData must have run first.
    if (!m_pFffFile) return QERR_FAILED;
    std::span<BYTE> camera = CameraBytes();
    std::span<BYTE> pixels = PixelBytes();
    // Every field read below lies inside its record.
    if (camera.size() < kCameraSize || pixels.size() < kGeomSize) return QERR_FAILED;

    // The order each record came in was decided when its bytes arrived; bytes already
    // brought into host order are never converted again, whatever their first word reads.
    FffRecordOrder& cameraOrder = m_pFffFile->CameraOrder();
    FffRecordOrder& pixelOrder = m_pFffFile->PixelOrder();
    // The pixel record must hold every sample its header announces; that is checked before
    // anything is brought into host order.
    const bool bigPixels = !pixelOrder.HeldInHostOrder();
    // Width and height are read in the order the record arrived, because this check comes before
    // any conversion; the two fields lie next to each other.
    qel::ByteReader dims = qel::ByteReader(pixels).at(kGeoWidth, 4);
    dims.setEndian(bigPixels ? qel::Endian::Big : qel::Endian::Little);
    LONG w = dims.u16();
    LONG h = dims.u16();
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Subtracting is safe because the size was already checked against kGeomSize. A zero dimension
    // is refused as well.
    if (w == 0 || h == 0 || (pixels.size() - kGeomSize) / kBytesPerSample < count) return QERR_FAILED;

    // Setting converted keeps a second DecodeImage, for example with bKeep, from reversing the
    // bytes back.
    if (!cameraOrder.HeldInHostOrder()) {
        ConvertCamera(camera);
        cameraOrder.converted = true;
    }
    if (bigPixels) {
        ConvertPixels(pixels, true);
        pixelOrder.converted = true;
    }

    // Read after conversion, so the flag is in host order.
    const bool half = GetU16(pixels, kGeoHalfRes) != 0;
    LONG pixelFormat = half ? kPixelFormatHalf : kPixelFormatFull;
    if (m_pAnalysis && m_pAnalysis->Size() >= kMeasureHeaderSize) {
        qel::ByteReader head(std::span<const BYTE>(m_pAnalysis->Data(), m_pAnalysis->Size()));
        // Only the reading order changes; the measurement record's bytes are left as they are.
        if (head.at(0, 2).u16() != kMeasureHostMark) head.setEndian(qel::Endian::Big);
        const LONG word = head.at(kMeasurePixelFormat, 2).u16();
        // For example, a half-resolution record gives format 6 unless this word says otherwise.
        if (word != 0) pixelFormat = word;
    }

    if (half) {
        if (const LONG r = DoubleImage()) return r;
        // Width and height are now twice the stored ones.
        pixels = PixelBytes();
        w = GetU16(pixels, kGeoWidth);
        h = GetU16(pixels, kGeoHeight);
    }
    // The valid window is the camera's, except for a doubled image, whose window is the
    // doubled frame (the camera record still describes the stored half).
    const std::span<const BYTE> window = m_pFffFile->WasDoubled() ? std::span<const BYTE>(pixels) : camera;
    const LONG x0 = GetU16(window, kGeoFirstCol);
    const LONG x1 = GetU16(window, kGeoLastCol);
    const LONG y0 = GetU16(window, kGeoFirstRow);
    const LONG y1 = GetU16(window, kGeoLastRow);
    // The valid window lies inside the frame and holds at least one sample.
    if (x0 > x1 || x1 >= w || y0 > y1 || y1 >= h) return QERR_FAILED;
    // The raw values the calibration covers make a range.
    const LONG lowRaw = GetU16(camera, kCamLowRaw);
    const LONG highRaw = GetU16(camera, kCamHighRaw);
    // Equal limits are refused too, so the calibrated range holds at least two raw values.
    if (lowRaw >= highRaw) return QERR_FAILED;
    // The sample area is touched only after every check has passed.
    if (const LONG r = TakeSamples(pixels, w, h)) return r;

    // Geometry is set only after the samples are in, so it never describes more samples than the
    // area holds.
    SetFrameGeometry(w, h, x0, y0, x1, y1);
    m_nSampleKind = SAMPLES_16BIT;
    m_nPixelFormat = pixelFormat;
    m_nCalLow = lowRaw;
    m_nCalHigh = highRaw;
    // The camera scale: level ± span / 2 (halved toward zero), as 16-bit raw values.
    const std::int64_t level = get_i32(camera, kCamLevel);
    const std::int64_t span = get_i32(camera, kCamSpan);
    m_nLevel = static_cast<LONG>(level);
    m_nSpan = static_cast<LONG>(span);
    m_nStoredLow = static_cast<LONG>(static_cast<std::uint16_t>(level - span / 2));
    m_nStoredHigh = static_cast<LONG>(static_cast<std::uint16_t>(level + span / 2));
    m_tImageTime = GetU32(camera, kCamTime);
    // With bKeep the current zoom and pan stay, for example when an image is decoded again.
    if (!bKeep) {
        const float zoom = get_f32(camera, kCamZoom);
        // A zoom that is zero, negative, infinite or NaN becomes 1.0.
        m_fZoom = std::isfinite(zoom) && zoom > 0.0f ? zoom : 1.0f;
        // The pan fields are signed 16-bit values: 0xFFFF reads as -1.
        m_fPanX = static_cast<float>(static_cast<std::int16_t>(GetU16(camera, kCamPanX)));
        m_fPanY = static_cast<float>(static_cast<std::int16_t>(GetU16(camera, kCamPanY)));
    }
    m_fMinScaleSpan = get_f32(camera, kCamMinScaleSpan);
    m_fLensAngle = get_f32(camera, kCamLensValue);
    const std::uint16_t rate = GetU16(camera, kCamFrameRate);
    // A rate of 0 means none was recorded, and the default is taken.
    m_fFrameRate = rate == 0 ? kDefaultFrameRate : rate;
    m_dFurtherTemp[0] = get_f32(camera, kCamRangeTemp6);
    m_dFurtherTemp[1] = get_f32(camera, kCamRangeTemp7);
    m_nFurtherTempCount = 2;
    SetInfoText(m_szCamera, text_field(camera, kCamModel, kCamModelSize));
    SetInfoText(m_szSerial, text_field(camera, kCamSerial, kCamSerialSize));
    SetInfoText(m_szLens, text_field(camera, kCamLens, kCamLensSize));
    SetInfoText(m_szFilter, text_field(camera, kCamFilter, kCamFilterSize));
    return QERR_OK;
}

LONG CFffImage::AfterDecode()
{
    // A missing or short palette is left alone without an error.
    if (!m_pPalette || m_pPalette->Size() < kPaletteHeaderSize) return QERR_OK;
    const std::span<BYTE> pal(m_pPalette->Data(), m_pPalette->Size());
    // A palette header in host order has 224 colours or the mark 53 at 28; any other is
    // big-endian in its three words.
    if (GetU16(pal, 0) == kPaletteHostCount || GetU16(pal, kPaletteMarkOffset) == kRecordMark) return QERR_OK;
    // The two bytes of each word are swapped. Writing the mark afterwards makes a second call see
    // it and return, so the header is never swapped twice.
    for (std::size_t at : {std::size_t{0}, std::size_t{2}, kPaletteMarkOffset}) std::swap(pal[at], pal[at + 1]);
    PutU16(pal, kPaletteMarkOffset, kRecordMark);
    return QERR_OK;
}

// ---- samples ----------------------------------------------------------------------------------------------

LONG CFffImage::GetSampleLayout()
{
    const std::span<const BYTE> camera = CameraBytes();
    // Without a full camera record the layout is the same as with a switch of 0.
    if (camera.size() < kCameraSize) return 2;
    return GetU16(camera, kCamLayout) == 0 ? 2 : 1;
}

const WORD* CFffImage::GetSample16(POINT pt)
{
    // For example, with m_nFrameWidth 320, window origin (10, 5) and pt (2, 3), the sample is at
    // (5+3)·320 + 10+2 = 2572.
    if (!m_pSamples || pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight) return nullptr;
    return m_pSamples + static_cast<std::size_t>(m_y0 + pt.y) * static_cast<std::size_t>(m_nFrameWidth) +
           static_cast<std::size_t>(m_x0 + pt.x);
}

const WORD* CFffImage::GetRow16(POINT pt)
{
    // For example, pt (2, 3) in a frame 320 wide gives offset 3·320 + 2 = 962.
    if (!m_pSamples || pt.x < 0 || pt.y < 0 || pt.x >= m_nFrameWidth || pt.y >= m_nFrameHeight) return nullptr;
    return m_pSamples + static_cast<std::size_t>(pt.y) * static_cast<std::size_t>(m_nFrameWidth) +
           static_cast<std::size_t>(pt.x);
}

LONG CFffImage::StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                            LONG y0, LONG x1, LONG y1)
{
    std::span<BYTE> pixels = PixelBytes();
    std::span<BYTE> camera = CameraBytes();
    // Needs a decoded image: the sample area and both records must be present.
    if (!m_pSamples || pixels.size() < kGeomSize || camera.size() < kCameraSize) return QERR_FAILED;
    // The limits match the 16-bit width and height fields of the records.
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 0xFFFF || nHeight > 0xFFFF) return QERR_SIZE_MISMATCH;
    const std::size_t count = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
    // Neither the area nor the record is resized, so only the current sample count fits. For
    // example, a 320 × 240 image also accepts 640 × 120.
    if (count != m_nSampleCount) return QERR_SIZE_MISMATCH;
    // A last column or row of 0 is taken as the frame's last; for example, a width of 320 gives
    // 319.
    if (x1 == 0) x1 = nWidth - 1;
    if (y1 == 0) y1 = nHeight - 1;
    // The valid window the caller gives must lie inside the new frame.
    if (x0 < 0 || x0 > x1 || x1 >= nWidth || y0 < 0 || y0 > y1 || y1 >= nHeight) return QERR_OUT_OF_RANGE;
    // 8-bit samples are widened: a byte of 200 becomes the sample 200.
    const std::size_t sampleBytes = nMode == SAMPLES_8BIT ? 1 : 2;
    if ((nMode != SAMPLES_8BIT && nMode != SAMPLES_16BIT) || !pSamples || nBytes / sampleBytes < count)
        return QERR_FAILED;
    // Checks that the pixel record has room for every sample before anything is written.
    if ((pixels.size() - kGeomSize) / kBytesPerSample < count) return QERR_FAILED;

    const auto* in = static_cast<const BYTE*>(pSamples);
    for (std::size_t i = 0; i < count; ++i) {
        WORD v = 0;
        if (nMode == SAMPLES_8BIT) {
            v = in[i];
        } else {
            // memcpy avoids reading a misaligned WORD; the caller's 16-bit samples are taken in
            // host order.
            std::memcpy(&v, in + 2 * i, sizeof v);
        }
        m_pSamples[i] = v;
        PutU16(pixels, kGeomSize + 2 * i, v);
    }
    // Both records hold the geometry fields at the same offsets, so each gets the same width,
    // height and window.
    for (std::span<BYTE> rec : {pixels, camera}) {
        PutU16(rec, kGeoOrderMark, kBytesPerSample);
        PutU16(rec, kGeoWidth, static_cast<std::uint16_t>(nWidth));
        PutU16(rec, kGeoHeight, static_cast<std::uint16_t>(nHeight));
        PutU16(rec, kGeoFirstCol, static_cast<std::uint16_t>(x0));
        PutU16(rec, kGeoLastCol, static_cast<std::uint16_t>(x1));
        PutU16(rec, kGeoFirstRow, static_cast<std::uint16_t>(y0));
        PutU16(rec, kGeoLastRow, static_cast<std::uint16_t>(y1));
    }
    // Bit 0x4 of the store flags records that the samples came in 8-bit.
    if (nMode == SAMPLES_8BIT) camera[kCamStoreFlags] |= 0x4;
    SetFrameGeometry(nWidth, nHeight, x0, y0, x1, y1);
    return QERR_OK;
}

// ---- conversion ---------------------------------------------------------------------------------------------

LONG CFffImage::AcceptOutputType(LONG nCode)
{
    if (qelrad::IsTemperatureOutput(nCode) || qelrad::IsSignalOutput(nCode) || qelrad::IsObjSigOutput(nCode))
        return nCode;
    // For example, an unrecognised code keeps the current output type and takes only its
    // temperature unit from nCode.
    return qelrad::OutputTypeOf(m_nOutputCode) | qelrad::TempUnitOf(nCode);
}

CFffImage::ConversionInputs CFffImage::CurrentInputs() const
{
    ConversionInputs in;
    // These two fields are set even without a full camera record; everything else then stays zero.
    in.outputCode = m_nOutputCode;
    in.useFile = m_bUseImageObjParams;
    const std::span<const BYTE> camera = CameraBytes();
    if (camera.size() < kCameraSize) return in;
    in.r = get_f32(camera, kCamPlanckR);
    in.b = get_f32(camera, kCamPlanckB);
    in.f = get_f32(camera, kCamPlanckF);
    in.alpha1 = get_f32(camera, kCamAlpha1);
    in.alpha2 = get_f32(camera, kCamAlpha2);
    in.beta1 = get_f32(camera, kCamBeta1);
    in.beta2 = get_f32(camera, kCamBeta2);
    in.x = get_f32(camera, kCamAtmX);
    in.range7 = get_f32(camera, kCamRangeTemp7);
    in.range6 = get_f32(camera, kCamRangeTemp6);
    in.j0 = get_i32(camera, kCamJ0);
    in.j1 = get_f32(camera, kCamJ1);
    in.linSwitch = GetU16(camera, kCamLinSwitch);
    in.linCoef = get_f32(camera, kCamLinCoef);
    in.linOffset = get_i32(camera, kCamLinOffset);
    in.lowRaw = GetU16(camera, kCamLowRaw);
    in.highRaw = GetU16(camera, kCamHighRaw);
    // With the shared parameters in force, they are what the conversion is built from, so
    // a change of them outdates it as a change of the record would.
    if (m_bUseImageObjParams || !m_pObjParams)
        (void)RadObjPar::Read(camera.subspan(kCamObjPar, kObjParSize), in.params);
    else
        in.params = engine_params(*m_pObjParams);
    return in;
}

BOOL CFffImage::ConversionOutdated()
{
    // No conversion built yet, or its cache could not be allocated.
    if (!m_pCache) return TRUE;
    return m_pCache->SameAs(CurrentInputs()) ? FALSE : TRUE;
}

void CFffImage::ApplyFileParams(std::span<const BYTE> camera)
{
    RadObjPar op;
    // When the record's block does not read, the shared parameters stay as they are.
    if (!RadObjPar::Read(camera.subspan(kCamObjPar, kObjParSize), op)) return;
    // Callers must hold m_pObjParams; UpdateConversion calls this only when it is set.
    CQelObjParams& p = *m_pObjParams;
    // The checked setters keep a value the record gives outside its limits out.
    (void)p.SetAmbTemp(op.reflTemp);
    (void)p.SetAtmTemp(op.atmTemp);
    (void)p.SetDistance(op.distance);
    (void)p.SetEmissivity(op.emissivity);
    (void)p.SetRelHum(op.relHum);
    (void)p.SetExtOptTemp(op.extOptTemp);
    (void)p.SetExtOptTrans(op.extOptTrans);
}

void CFffImage::WriteImageParams(std::span<BYTE> camera)
{
    (void)with_clear_optics(engine_params(*m_pObjParams)).Write(camera.subspan(kCamObjPar, kObjParSize));
}

LONG CFffImage::UpdateConversion()
{
    const std::span<BYTE> camera = CameraBytes();
    if (camera.size() < kCameraSize) return QERR_FAILED;
    // The parameters in force are synced into the camera record (or out of it) before the engine
    // reads that record's object-parameter block, so the engine always uses the parameters in
    // force.
    if (m_pObjParams) {
        if (m_bUseImageObjParams) {
            ApplyFileParams(camera);
            m_nEvents |= UEV_OBJPAR;
        } else {
            WriteImageParams(camera);
        }
        (void)m_pObjParams->SetOutputType(m_nOutputCode);
        (void)m_pObjParams->SetDistUnit(m_nDistUnit);
    }
    (void)m_converter.InitFromBlocks(camera.subspan(kCamRawScale, kRawScaleSize),
                                     camera.subspan(kCamObjPar, kObjParSize), camera.subspan(kCamCalib, kCalibSize));
    if (m_pObjParams) {
        // A positive atmospheric transmission in the record selects the engine's estimate;
        // otherwise its own computed transmission is passed on.
        const bool recordGivesTransmission = get_f32(camera, kCamAtmTrans) > 0.0f;
        (void)m_pObjParams->SetComputedTransmission(recordGivesTransmission ? m_converter.EstimateTransmission()
                                                                            : m_converter.GetTransmission());
    }
    SetCalibratedRange(GetU16(camera, kCamLowRaw), GetU16(camera, kCamHighRaw));
    // Runs after the engine is initialised, because the extension is computed from it.
    ComputeExtension();
    try {
        // Taken after the record was rewritten, so the cache matches what CurrentInputs reads
        // next. When the allocation fails there is no cache, and ConversionOutdated forces a
        // rebuild.
        m_pCache = std::make_unique<ConversionInputs>(CurrentInputs());
    } catch (const std::bad_alloc&) {
        m_pCache.reset();
    }
    return QERR_OK;
}

void CFffImage::ComputeExtension()
{
    const CRadConverter& c = m_converter;
    const LONG code = m_nOutputCode;
    if (qelrad::IsSignalOutput(code)) {
        // Signal output is the raw value itself: straight lines of slope 1 at 0 and at 65535.
        SetExtension(0.0, 0.0, 1.0, 65535.0, 65535.0, 1.0);
        return;
    }
    const bool temp = qelrad::IsTemperatureOutput(code);
    // Other outputs leave the extension unchanged here.
    if (!temp && !qelrad::IsObjSigOutput(code)) return;
    // Beyond the hard signal limits values follow the straight line through the limit and
    // a point a fixed step inside it.
    const double step = temp ? kTempFitStep : kObjSigFitStep;
    const auto value = [&](double signal) {
        const double o = c.SignalToObjSig(signal);
        return temp ? c.ObjSigToTemp(o) : o;
    };
    const double lo = c.GetHardMin();
    const double hi = c.GetHardMax();
    double valueLow = value(lo);
    const double rawLow = c.SignalToRaw(lo);
    // Slope in raw units per value unit. For example, if raw changes by 400 over the step while
    // the temperature changes by 2 K, the slope is 200.
    double slopeLow = (c.SignalToRaw(lo + step) - rawLow) / std::max(value(lo + step) - valueLow, kMinFitSpan);
    double valueHigh = value(hi);
    const double rawHigh = c.SignalToRaw(hi);
    double slopeHigh = (rawHigh - c.SignalToRaw(hi - step)) / std::max(valueHigh - value(hi - step), kMinFitSpan);
    // Celsius degrees are the same size as kelvins; only Fahrenheit needs its slopes rescaled.
    if (temp) {
        valueLow = KelvinToUnit(valueLow);
        valueHigh = KelvinToUnit(valueHigh);
        if (qelrad::TempUnitOf(code) == TUNIT_F) {
            slopeLow *= qelrad::kFahrenheitToKelvinScale;
            slopeHigh *= qelrad::kFahrenheitToKelvinScale;
        }
    }
    SetExtension(valueLow, rawLow, slopeLow, valueHigh, rawHigh, slopeHigh);
}

LONG CFffImage::RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext)
{
    const auto* ctx = dynamic_cast<const CFffConversionContext*>(pContext);
    // A null context or one of another class falls back to the image's own engine.
    const CRadConverter& c = ctx ? ctx->converter : m_converter;
    double value = 0.0;
    LONG state = VSTATE_INVALID;
    // The engine supplies both value and state; on failure out is left untouched.
    if (!c.RawToValue(nRaw, m_nOutputCode, value, state)) return QERR_FAILED;
    out = AnaValue{value, state, 0};
    return QERR_OK;
}

// Always uses the image's engine and output, never a measurement's.
double CFffImage::ValueToRaw(double dValue) { return m_converter.ValueToRaw(dValue, m_nOutputCode); }

LONG CFffImage::PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams)
{
    // pContext stays null on every failure path.
    pContext = nullptr;
    const std::span<const BYTE> camera = CameraBytes();
    if (camera.size() < kCameraSize) return QERR_FAILED;
    // A single context is reused: each call reinitialises the same engine, so a context handed out
    // earlier follows the latest parameters.
    if (!m_pItemContext) {
        m_pItemContext.reset(new (std::nothrow) CFffConversionContext(m_nType));
        if (!m_pItemContext) return QERR_NO_MEMORY;
    }
    // Unlike CurrentInputs, the engine here gets a transmission of 1 instead of 0 without optics.
    const RadObjPar op = with_clear_optics(engine_params(objParams));
    RadRawScale rs;
    RadCalib cb;
    // A block that does not read reaches Init as null.
    const bool hasRs = RadRawScale::Read(camera.subspan(kCamRawScale, kRawScaleSize), rs);
    const bool hasCb = RadCalib::Read(camera.subspan(kCamCalib, kCalibSize), cb);
    m_pItemContext->converter.Init(hasRs ? &rs : nullptr, &op, hasCb ? &cb : nullptr);
    pContext = m_pItemContext.get();
    return QERR_OK;
}
