/*
 * Implements the built-in logo: reading its packed bitmap, turning it into 8-bit samples, a fixed
 * linear reading of those samples, and a file that refuses to open or save. DecodeImage loads
 * bitmap resource 220, ReadLogoDib checks the header and slices the palette and rows, and
 * DrawLogoSamples turns each pixel into a ramp value or the dark value, then adds a staircase and
 * softens dark edges. RawToValue and UpdateConversion use the calibrated range that DecodeImage or
 * UpdateConversion set, and ExchangeObjParams copies object parameters between the image and the
 * shared set.
 */
#include "imagefile/LogoFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <vector>

#include "QelRecords.h"
#include "comments/TextCmtList.h"
#include "imagefile/LogoBitmap.h"
#include "radiometry/QelObjParams.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/text.h"

namespace {

// The logo's reading of a sample: kelvin = raw × 8/23 + 263.15.
constexpr double kKelvinAtRawZero = 263.15;
// Worked values: raw 10 gives 10 × 8/23 + 263.15 ≈ 266.63 K, and raw 239 gives ≈ 346.28 K;
// ValueToRaw inverts this, so 300 K gives (300 − 263.15) × 23/8 ≈ 105.94.
constexpr double kKelvinPerRawNumerator = 8.0;
constexpr double kKelvinPerRawDenominator = 23.0;
// The calibrated raw range and the stored camera scale of the logo.
constexpr LONG kLogoRawLow = 10;
constexpr LONG kLogoRawHigh = 240;
constexpr LONG kLogoStoredLow = 11;
constexpr LONG kLogoStoredHigh = 239;
constexpr LONG kLogoLevel = 125;
constexpr LONG kLogoSpan = 250;
constexpr LONG kLogoPixelFormat = 3;
// Beyond the calibrated range the logo's reading stays at the value of that end: no slope.
constexpr double kFlat = 0.0;

// The sample drawing.
constexpr BYTE kRampStart = 30;
constexpr BYTE kRampTop = 220;
constexpr BYTE kRampBottom = 20;
constexpr BYTE kDark = 50;
constexpr BYTE kNearWhite = 240;
constexpr BYTE kRedMaxBlueGreen = 50;
constexpr BYTE kRedMinRed = 100;
// Steps are 10 columns wide: columns 60..259 make 20 steps, from 40 at column 60 up to 40 + 10 ×
// 19 = 230 at column 259.
constexpr LONG kStairFirstRow = 20, kStairLastRow = 54;
constexpr LONG kStairFirstColumn = 60, kStairLastColumn = 259;
constexpr LONG kStairWidth = 10;
constexpr BYTE kStairFirstValue = 40, kStairStep = 10;
constexpr LONG kSmoothFirstRow = 40, kSmoothLastRow = 189;

constexpr DWORD kDibHeaderSize = 40;
constexpr DWORD kPaletteEntries = 256;

double kelvin_of(LONG raw) { return raw * kKelvinPerRawNumerator / kKelvinPerRawDenominator + kKelvinAtRawZero; }

// Walking right along a row: where a run of the dark value ends, the edge pixel and the
// one before it meet halfway; where the next dark run begins, the pixel before it turns
// dark too. The runs are found by searching for the dark value rather than pixel by pixel.
void smooth_row(BYTE* row, LONG width)
{
    const std::size_t n = width > 0 ? static_cast<std::size_t>(width) : 0;
    const auto find_dark = [&](std::size_t from) -> std::size_t {
        // When from is at or past the end, nothing is searched and n (no dark pixel) comes back.
        const void* at = from < n ? std::memchr(row + from, kDark, n - from) : nullptr;
        return at ? static_cast<std::size_t>(static_cast<const BYTE*>(at) - row) : n;
    };
    std::size_t x = 1;
    while (x < n) {
        // The first pixel from x on that is not dark and follows a dark one.
        std::size_t rise = find_dark(x - 1);
        if (rise >= n) return;
        while (rise < n && row[rise] == kDark) ++rise;
        if (rise >= n) return;
        // Example: a 150 after a run of 50 gives (150 + 50) / 2 = 100, written to both the edge
        // pixel and the last dark one.
        const BYTE v = static_cast<BYTE>((row[rise] + kDark) / 2);
        row[rise] = row[rise - 1] = v;
        // The first pixel after it whose right neighbour is dark.
        const std::size_t next = find_dark(rise + 2);
        if (next >= n) return;
        row[next - 1] = row[next] = kDark;
        x = next;
    }
}

}  // namespace

namespace qelsdk {

LONG ReadLogoDib(std::span<const BYTE> packed, LogoDib& dib)
{
    // Reset first, so a failed read leaves width, height and both spans empty.
    dib = LogoDib{};
    qel::ByteReader in(packed);
    const DWORD headerSize = in.u32();
    const LONG width = in.i32();
    const LONG height = in.i32();
    const WORD planes = in.u16();
    const WORD bits = in.u16();
    const DWORD compression = in.u32();
    in.skip(12);  // image size and resolution: not needed to read the rows
    const DWORD coloursUsed = in.u32();
    // Input shorter than the 40 header bytes read here fails before any field is trusted.
    if (in.failed()) return QERR_FAILED;
    // An 8-bit uncompressed picture stored bottom row first, with a full palette.
    if (headerSize < kDibHeaderSize || planes != 1 || bits != 8 || compression != 0) return QERR_FAILED;
    if (width <= 0 || height <= 0) return QERR_FAILED;
    // A colour count of 0 stands for a full palette.
    if (coloursUsed != 0 && coloursUsed != kPaletteEntries) return QERR_FAILED;
    // Rows are padded to 4 bytes; every row must be there.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) + 3) & ~std::uint64_t{3};
    const std::uint64_t rowBytes = stride * static_cast<std::uint64_t>(height);
    // Each size is checked before the subtraction after it, so the unsigned differences cannot
    // wrap.
    if (headerSize > packed.size() || packed.size() - headerSize < kPaletteEntries * 4) return QERR_FAILED;
    const std::size_t rowsAt = headerSize + kPaletteEntries * 4;
    if (packed.size() - rowsAt < rowBytes) return QERR_FAILED;
    dib.width = width;
    dib.height = height;
    dib.stride = static_cast<std::size_t>(stride);
    // Both spans view the packed bytes, so dib is only usable while those bytes stay alive.
    dib.palette = packed.subspan(headerSize, kPaletteEntries * 4);
    dib.rows = packed.subspan(rowsAt, static_cast<std::size_t>(rowBytes));
    return QERR_OK;
}

// pSamples must hold width × height bytes; dib must come from a successful ReadLogoDib.
void DrawLogoSamples(const LogoDib& dib, BYTE* pSamples)
{
    const LONG w = dib.width;
    const LONG h = dib.height;
    // Bitmap row r (counted from the bottom) is sample row h - 1 - r.
    auto row_of = [&](LONG r) { return pSamples + static_cast<std::size_t>(h - 1 - r) * static_cast<std::size_t>(w); };
    // Whether a palette entry shows the ramp (near white or reddish) or the dark value
    // is settled once per entry, and the ramp is the same on every row.
    std::array<bool, kPaletteEntries> showsRamp{};
    // Entries beyond the palette's bytes keep false and draw dark.
    for (std::size_t i = 0; i < showsRamp.size() && 4 * i + 2 < dib.palette.size(); ++i) {
        const BYTE* colour = dib.palette.data() + 4 * i;
        const BYTE blue = colour[0], green = colour[1], red = colour[2];
        // With the palette built in LogoBitmap.cpp, white (255) counts as near white and the red
        // bar (blue 32, green 32, red 192) as reddish, so both show the ramp; the grey lines (80)
        // draw dark.
        const bool nearWhite = blue > kNearWhite && green > kNearWhite && red > kNearWhite;
        const bool reddish = blue <= kRedMaxBlueGreen && green <= kRedMaxBlueGreen && red > kRedMinRed;
        showsRamp[i] = nearWhite || reddish;
    }
    std::vector<BYTE> ramp(static_cast<std::size_t>(w));
    // The value is stored before the step test, so the ramp peaks at 221 and bottoms at 19; for
    // width 320 it rises from 30 at x 0 to 221 at x 191, then falls to 93 at x 319.
    LONG value = kRampStart;
    bool rising = true;
    for (BYTE& v : ramp) {
        v = static_cast<BYTE>(value);
        if (rising) {
            if (++value > kRampTop) rising = false;
        } else if (--value < kRampBottom) {
            rising = true;
        }
    }
    for (LONG r = 0; r < h; ++r) {
        const BYTE* in = dib.rows.data() + static_cast<std::size_t>(r) * dib.stride;
        BYTE* out = row_of(r);
        for (LONG x = 0; x < w; ++x) out[x] = showsRamp[in[x]] ? ramp[static_cast<std::size_t>(x)] : kDark;
    }
    // r counts bitmap rows from the bottom, so with height 240 the stairs land on sample rows 219
    // down to 185; the min limits keep small bitmaps inside their rows and columns.
    for (LONG r = kStairFirstRow; r <= std::min(kStairLastRow, h - 1); ++r) {
        BYTE* out = row_of(r);
        for (LONG x = kStairFirstColumn; x <= std::min(kStairLastColumn, w - 1); ++x)
            out[x] = static_cast<BYTE>(kStairFirstValue + kStairStep * ((x - kStairFirstColumn) / kStairWidth));
    }
    for (LONG r = kSmoothFirstRow; r <= std::min(kSmoothLastRow, h - 1); ++r) smooth_row(row_of(r), w);
}

}  // namespace qelsdk

// ---- CLogoImage ----------------------------------------------------------------------------

CLogoImage::CLogoImage()
{
    m_nType = 0;
    m_nSampleKind = SAMPLES_8BIT;
    m_nEqualisation = EQUALISE_SQRT;
}

CLogoImage::~CLogoImage() { ReleaseSamples(); }

void CLogoImage::ReleaseSamples()
{
    // MEM_RELEASE with size 0 frees the whole region that DecodeImage reserved.
    if (m_pSamples) VirtualFree(m_pSamples, 0, MEM_RELEASE);
    m_pSamples = nullptr;
    m_nSampleCount = 0;
}

void CLogoImage::Serialize(CQelArchive& ar)
{
    CIRImage::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter rec(kLogoImageRecordTag, kLogoRecordVersion);
        qel::ByteWriter& out = rec.out();
        const LogoObjParams& p = m_ownParams;
        // Nine floats in this fixed order; the loading branch reads them back in the same order.
        for (float v : {p.emissivity, p.distance, p.reflectedTemp, p.atmosphericTemp, p.relativeHumidity,
                        p.transmission, p.extOpticsTemp, p.extOpticsTransmission, p.referenceTemp})
            out.f32(v);
        ar.WriteRecord(rec.bytes());
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([this](const QelRecord& rec) {
        // Records with other tags are ignored; record 1010 must have its exact size.
        if (rec.tag != kLogoImageRecordTag) return;
        qelsdk::RequireRecordSize(rec, kLogoImageRecordSize);
        qel::ByteReader in = rec.fields();
        LogoObjParams p;
        for (float* v : {&p.emissivity, &p.distance, &p.reflectedTemp, &p.atmosphericTemp, &p.relativeHumidity,
                         &p.transmission, &p.extOpticsTemp, &p.extOpticsTransmission, &p.referenceTemp})
            *v = in.f32();
        if (in.failed()) qelsdk::ThrowArchiveFormat();
        // The own parameters change only after all nine floats were read.
        m_ownParams = p;
    });
}

LONG CLogoImage::AttachFileData(CImgFile* pFile, BOOL bNewImage)
{
    m_pFile = pFile;
    if (bNewImage) AddEvents(UEV_NEW_IMAGE);
    return QERR_OK;
}

LONG CLogoImage::GetSampleLayout() { return 0; }

LONG CLogoImage::PrepareConversion(CConversionContext*& pContext, const CQelObjParams&)
{
    // The reading does not depend on object parameters.
    pContext = nullptr;
    return QERR_OK;
}

LONG CLogoImage::RawToValue(WORD nRaw, AnaValue& out, const CConversionContext*)
{
    // A signal output gives the raw number itself, with no range check.
    if (qelrad::IsSignalOutput(m_nOutputCode)) {
        out = AnaValue{static_cast<double>(nRaw), VSTATE_VALUE, 0};
        return QERR_OK;
    }
    double kelvin;
    LONG state;
    // The comparisons use the calibrated range currently set, which UpdateConversion switches
    // between 10..240 and 0..65535.
    if (nRaw <= m_nCalLow) {
        kelvin = kKelvinAtRawZero;
        state = VSTATE_BELOW;
    } else if (nRaw >= m_nCalHigh) {
        kelvin = kelvin_of(m_nCalHigh - 1);
        state = VSTATE_ABOVE;
    } else {
        kelvin = kelvin_of(nRaw);
        state = VSTATE_VALUE;
    }
    out = AnaValue{KelvinToUnit(kelvin), state, 0};
    return QERR_OK;
}

double CLogoImage::ValueToRaw(double dValue)
{
    if (qelrad::IsSignalOutput(m_nOutputCode)) return dValue + 0.5;
    return (UnitToKelvin(dValue) - kKelvinAtRawZero) * kKelvinPerRawDenominator / kKelvinPerRawNumerator;
}

LONG CLogoImage::StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                             LONG y0, LONG x1, LONG y1)
{
    // The count must equal the samples already held, so an image without samples (count 0) always
    // gets 61.
    if (nWidth <= 0 || nHeight <= 0 ||
        static_cast<std::uint64_t>(nWidth) * static_cast<std::uint64_t>(nHeight) != m_nSampleCount)
        return QERR_SIZE_MISMATCH;
    if (!pSamples || x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || x1 >= nWidth || y1 >= nHeight) return QERR_FAILED;
    const std::size_t bytesPerSample = nMode == SAMPLES_16BIT ? 2 : 1;
    if (nMode != SAMPLES_8BIT && nMode != SAMPLES_16BIT) return QERR_FAILED;
    // 16-bit input needs two bytes per sample: 76 800 samples need at least 153 600 bytes.
    if (nBytes / bytesPerSample < m_nSampleCount) return QERR_SIZE_MISMATCH;
    if (nMode == SAMPLES_8BIT) {
        std::memcpy(m_pSamples, pSamples, m_nSampleCount);
    } else {
        // The logo holds 8-bit samples: wider values are limited to the largest.
        const auto* bytes = static_cast<const BYTE*>(pSamples);
        for (std::size_t i = 0; i < m_nSampleCount; ++i) {
            WORD v;
            // memcpy reads each 16-bit value without needing aligned input; a value of 300 is
            // stored as 255.
            std::memcpy(&v, bytes + 2 * i, 2);
            m_pSamples[i] = static_cast<BYTE>(std::min<WORD>(v, 255));
        }
    }
    SetFrameGeometry(nWidth, nHeight, x0, y0, x1, y1);
    return QERR_OK;
}

LONG CLogoImage::DecodeImage(BOOL)
{
    // Existing samples are kept as they are; drawing again needs ReleaseSamples first.
    if (m_pSamples) return QERR_OK;
    auto fail = [this](LONG code) {
        ReleaseSamples();
        m_nFrameWidth = m_nFrameHeight = m_nWidth = m_nHeight = 0;
        m_x0 = m_y0 = 0;
        // A right and bottom edge of −1 with left and top 0 leave an empty visible rectangle.
        m_x1 = m_y1 = -1;
        return code;
    };
    HMODULE module = m_hResourceModule;
    // Without a module set, the module holding this code is searched.
    if (!module) module = GetModuleOfAddress(reinterpret_cast<const void*>(&qelsdk::DrawLogoSamples));
    const HRSRC resource = module ? FindResourceW(module, MAKEINTRESOURCE(kLogoBitmapId), RT_BITMAP) : nullptr;
    const HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const auto* bytes = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
    // A missing resource gives size 0, which ReadLogoDib rejects.
    const DWORD size = resource ? SizeofResource(module, resource) : 0;
    qelsdk::LogoDib dib;
    if (!bytes || qelsdk::ReadLogoDib(std::span<const BYTE>(bytes, size), dib) != QERR_OK) return fail(QERR_FAILED);

    const std::size_t count = static_cast<std::size_t>(dib.width) * static_cast<std::size_t>(dib.height);
    // Paired with VirtualFree in ReleaseSamples.
    m_pSamples = static_cast<BYTE*>(VirtualAlloc(nullptr, count, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!m_pSamples) return fail(QERR_NO_MEMORY);
    m_nSampleCount = count;
    qelsdk::DrawLogoSamples(dib, m_pSamples);

    m_nFrameWidth = m_nWidth = dib.width;
    m_nFrameHeight = m_nHeight = dib.height;
    m_x0 = m_y0 = 0;
    m_x1 = dib.width - 1;
    m_y1 = dib.height - 1;
    m_tImageTime = static_cast<std::int64_t>(std::time(nullptr));
    m_fZoom = 1.0f;
    SetInfoText(m_szName, "Logo Image");
    SetInfoText(m_szLens, "No lens");
    SetInfoText(m_szFilter, "No filter");
    SetInfoText(m_szSerial, "-");
    SetInfoText(m_szCamera, "No camera");
    m_nPixelFormat = kLogoPixelFormat;
    // The stored low and high lie one inside the calibrated 10..240 on each end.
    SetCalibratedRange(kLogoRawLow, kLogoRawHigh);
    m_nStoredLow = kLogoStoredLow;
    m_nStoredHigh = kLogoStoredHigh;
    m_nLevel = kLogoLevel;
    m_nSpan = kLogoSpan;
    return QERR_OK;
}

LONG CLogoImage::AcceptOutputType(LONG nCode) { return nCode; }

// m_nConvertedCode starts at −1, so the first call always reports outdated.
BOOL CLogoImage::ConversionOutdated() { return m_nOutputCode != m_nConvertedCode || m_table.IsEmpty(); }

LONG CLogoImage::UpdateConversion()
{
    m_nConvertedCode = m_nOutputCode;
    if (qelrad::IsSignalOutput(m_nOutputCode)) {
        SetCalibratedRange(0, 65535);
        SetExtension(0.0, 0.0, 1.0, 65535.0, 65535.0, 1.0);
    } else {
        // The range is set before the two RawToValue calls, so 10 and 240 meet its ends: the low
        // end reads 263.15 K (state below) and the high end ≈ 346.28 K (state above), both in the
        // output unit.
        SetCalibratedRange(kLogoRawLow, kLogoRawHigh);
        AnaValue low, high;
        RawToValue(static_cast<WORD>(kLogoRawLow), low, nullptr);
        RawToValue(static_cast<WORD>(kLogoRawHigh), high, nullptr);
        SetExtension(low.value, kLogoRawLow, kFlat, high.value, kLogoRawHigh, kFlat);
    }
    ExchangeObjParams();
    return QERR_OK;
}

void CLogoImage::ExchangeObjParams()
{
    if (!m_pObjParams) return;
    CQelObjParams& shared = *m_pObjParams;
    LogoObjParams& own = m_ownParams;
    // Without image parameters, the shared values are copied into the own ones and no event is
    // raised.
    if (!m_bUseImageObjParams) {
        own.emissivity = shared.GetEmissivity();
        own.distance = shared.GetDistance();
        own.reflectedTemp = shared.GetAmbTemp();
        own.atmosphericTemp = shared.GetAtmTemp();
        own.relativeHumidity = shared.GetRelHum();
        own.transmission = shared.GetEstTransmission();
        own.extOpticsTemp = shared.GetExtOptTemp();
        own.extOpticsTransmission = shared.GetExtOptTrans();
        own.referenceTemp = shared.GetRefTemp();
        return;
    }
    // Each setter keeps the shared value when the logo's own lies outside its limits.
    (void)shared.SetEmissivity(own.emissivity);
    (void)shared.SetDistance(own.distance);
    (void)shared.SetAmbTemp(own.reflectedTemp);
    (void)shared.SetAtmTemp(own.atmosphericTemp);
    (void)shared.SetRelHum(own.relativeHumidity);
    (void)shared.SetEstTransmission(own.transmission);
    (void)shared.SetExtOptTemp(own.extOpticsTemp);
    (void)shared.SetExtOptTrans(own.extOpticsTransmission);
    (void)shared.SetRefTemp(own.referenceTemp);
    // Raised only after the own values were pushed into the shared set.
    AddEvents(UEV_OBJPAR);
}

const BYTE* CLogoImage::GetSample8(POINT pt)
{
    // pt is relative to the visible rectangle: with x0 10, y0 5 and frame width 320, point (2, 3)
    // reads offset 8 × 320 + 12 = 2572.
    if (!m_pSamples || pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight) return nullptr;
    return m_pSamples + static_cast<std::size_t>(m_y0 + pt.y) * static_cast<std::size_t>(m_nFrameWidth) +
           static_cast<std::size_t>(m_x0 + pt.x);
}

const BYTE* CLogoImage::GetRow8(POINT pt)
{
    // Unlike GetSample8, pt here counts from the frame's top left corner and is bounded by the
    // whole frame.
    if (!m_pSamples || pt.x < 0 || pt.y < 0 || pt.x >= m_nFrameWidth || pt.y >= m_nFrameHeight) return nullptr;
    return m_pSamples + static_cast<std::size_t>(pt.y) * static_cast<std::size_t>(m_nFrameWidth) +
           static_cast<std::size_t>(pt.x);
}

// ---- CLogoFile -----------------------------------------------------------------------------

CLogoFile::CLogoFile(CQelImage* pImgComp) : CImgFile(0, pImgComp) {}

CLogoFile::~CLogoFile() = default;

void CLogoFile::Serialize(CQelArchive& ar)
{
    CImgFile::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, kLogoFileRecordTag, kLogoRecordVersion);
        ar.WriteEndObject();
        return;
    }
    // Other records are ignored; only record 1018's size is checked.
    ar.ReadObject([](const QelRecord& rec) {
        if (rec.tag == kLogoFileRecordTag) qelsdk::RequireRecordSize(rec, kLogoFileRecordSize);
    });
}

LONG CLogoFile::Open(LPCWSTR) { return QERR_FAILED; }

LONG CLogoFile::SetRawData(const BYTE*, DWORD&, BOOL) { return QERR_FAILED; }

DWORD CLogoFile::GetRawDataSize() { return 0; }

// No raw data exists, so nothing is written and the result is 0.
LONG CLogoFile::GetRawData(BYTE*, DWORD) { return QERR_OK; }

LONG CLogoFile::ParseTextBlock(std::span<const BYTE> data, BOOL bFromFile)
{
    // Without a comment list nothing is cleared or added.
    if (!m_pTextCmts) return QERR_FAILED;
    m_pTextCmts->Reset(false);
    // The next 8-bit text up to its 0 byte; false when the block ends first.
    std::size_t at = 0;
    auto next_text = [&](std::u16string& text) {
        const auto rest = data.subspan(at);
        const auto end = std::find(rest.begin(), rest.end(), BYTE{0});
        if (end == rest.end()) return false;
        const std::size_t n = static_cast<std::size_t>(end - rest.begin());
        text = win::AnsiToWide(std::string_view(reinterpret_cast<const char*>(rest.data()), n));
        // Skips the text and its 0 byte.
        at += n + 1;
        return true;
    };
    std::u16string label, value;
    // Example: "A\0B\0C\0" adds the pair A, B; C is read as a label, its value is missing, and the
    // loop ends. Empty data adds nothing and returns 0.
    while (at < data.size() && next_text(label) && next_text(value))
        (void)m_pTextCmts->Add(label, value, bFromFile != FALSE);
    return QERR_OK;
}

// The caller owns the new image until CImgFile::Init takes it.
CIRImage* CLogoFile::CreateImage() { return new CLogoImage(); }
