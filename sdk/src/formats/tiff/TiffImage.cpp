// The image classes of the TIFF-based files: the common part (geometry, strips and
// samples, the kept object parameters, storing pixels in place) and the 16-bit camera
// (type 33) with its 8-bit variant (type 35).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>

#include "QelRecords.h"
#include "QelSdkTypes.h"
#include "bytes/ByteCursor.h"
#include "formats/aff/RecordView.h"
#include "formats/stg/StgDerived.h"
#include "formats/stg/StgFile.h"
#include "formats/tiff/TiffFile.h"
#include "imagefile/ImageTypeDetector.h"
#include "radiometry/QelObjParams.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"

using namespace qeltiff;

namespace {

// Camera block of the 16-bit camera (byte offsets).
constexpr std::size_t kCamMark = 0;
// Byte offsets into the camera block. Temperatures are i16 whole degrees Celsius, emissivity,
// humidity and optic transmission are one byte of hundredths, and two-byte fields are read by
// CameraU16/CameraI16 and written back little-endian by put_u16.
constexpr std::size_t kCamAtm = 6;
constexpr std::size_t kCamAmb = 9;
constexpr std::size_t kCamDay = 11;
constexpr std::size_t kCamEmissivity = 12;
constexpr std::size_t kCamOptTemp = 13;
constexpr std::size_t kCamOptTrans = 15;
constexpr std::size_t kCamHour = 17;
constexpr std::size_t kCamZoomRate = 20;
constexpr std::size_t kCamLensFilter = 21;
constexpr std::size_t kCamModel = 22;
constexpr std::size_t kCamMinute = 23;
constexpr std::size_t kCamMonth = 24;
constexpr std::size_t kCamHumidity = 25;
constexpr std::size_t kCamSecond = 26;
constexpr std::size_t kCamSerial = 27;
constexpr std::size_t kCamScaleHigh = 29;
constexpr std::size_t kCamScaleLow = 31;
constexpr std::size_t kCamDistance = 33;
constexpr std::size_t kCamWindowHundredths = 35;
constexpr std::size_t kCamWindowDegrees = 36;
constexpr std::size_t kCamYear = 39;
constexpr std::size_t kCamWindowA = 43;
constexpr std::size_t kCamWindowB = 44;
constexpr std::size_t kCamSpotsValid = 46;
constexpr std::size_t kCamSpot1 = 47;
constexpr std::size_t kCamSpot2 = 55;
constexpr std::size_t kCamRefRaw = 61;
// DecodeBlocks asks Block for at least this many camera bytes, so every offset above, including
// the two-byte kCamRefRaw field at 61..62, lies inside m_camera.
constexpr std::size_t kCameraSize = 63;

// Calibration block.
constexpr std::size_t kCalKind = 0;
// Calibration offsets: i16 low and high temperatures in degrees Celsius bound the table, and the
// table holds 256 u16 signals at equal temperature steps from low to high.
constexpr std::size_t kCalLow = 20;
constexpr std::size_t kCalHigh = 22;
constexpr std::size_t kCalLowerValid = 24;
constexpr std::size_t kCalTable = 120;
// 632 bytes: the header up to the table plus 256 two-byte entries; Block must deliver at least
// this many or decoding fails.
constexpr std::size_t kCalibrationSize = kCalTable + 2 * 256;

// Parameter block.
constexpr std::size_t kParamEstTrans = 7;
// The zoom byte counts in steps of kZoomStep: 50 is zoom 1.0 and 200 is zoom 4.0, matching the
// kZoomStore factor used when it is written back.
constexpr std::size_t kParamZoom = 8;
constexpr std::size_t kParamSize = 18;
// Without the parameter tag the Make text stands for the block; unless its byte 6 is 0,
// these bytes are cleared first.
constexpr std::size_t kParamClearFrom = 6;

// Atmospheric table.
constexpr std::size_t kAtmKind = 2;
// TableTransmission uses a table only when byte kAtmKind holds this kind; any other table yields a
// transmission of 1.
constexpr BYTE kAtmKindUsed = 2;
// Header of the atmospheric table: i16 lowest and highest Celsius of the saturation curve, then
// for the curve, distance grid and water grid a u16 count and a u32 offset from the table's start,
// then the u32 offset of the distance-by-water cells; 36 bytes in all.
constexpr std::size_t kAtmLowest = 10;
constexpr std::size_t kAtmHighest = 12;
constexpr std::size_t kAtmCurveCount = 14;
constexpr std::size_t kAtmCurveAt = 16;
constexpr std::size_t kAtmDistCount = 20;
constexpr std::size_t kAtmDistAt = 22;
constexpr std::size_t kAtmWaterCount = 26;
constexpr std::size_t kAtmWaterAt = 28;
constexpr std::size_t kAtmTableAt = 32;
constexpr std::size_t kAtmHeadSize = 36;

// The calibrated raw range of the 16-bit samples; object signals are likewise kept within
// kSignalFloor..kSignalCeiling.
constexpr LONG kRaw33Low = 1;
constexpr LONG kRaw33High = 0x8000;
constexpr double kSignalFloor = 1.0;
constexpr double kSignalCeiling = 32768.0;
constexpr double kZoomStep = 0.02;
constexpr double kZoomStore = 50.0;
// Zoom read from the blocks is limited to this range before it is shown or written back.
constexpr double kMinZoom = 1.0;
constexpr double kMaxZoom = 4.0;
constexpr double kHundredth = 0.01;
// The two window bytes multiplied and scaled give the window transmission, e.g. 100 and 90 give
// 0.9; a product of 0 is taken as 1.
constexpr double kWindowScale = 0.0001;
// Atmospheric table cells are per mille; 970 becomes 0.970.
constexpr double kPerMille = 0.001;

// The camera model names by the low five bits of the model byte; code 10 adds no name.
struct ModelName {
    BYTE code;
    const char* name;
};
// Looked up by the low five bits of the model byte; a code with no entry leaves the camera text as
// "-".
constexpr ModelName kModelNames[] = {
    {0, "ZT 100"},   {1, "ZT 110"},   {2, "ZT 120"},   {3, "ZT 200"},   {4, "ZT 210"},  {5, "ZT 220"},
    {6, "ZT 300"},   {7, "ZT 310"},   {8, "ZT 320"},   {9, "ZT 400"},   {11, "ZT 500"}, {12, "ZT 510"},
    {13, "ZT 520"},  {18, "ZT 600"},  {19, "ZT 610"},  {20, "ZT 620"},
};
// With this code, the Model tag's text alone names the camera.
constexpr BYTE kModelWithoutName = 10;

// The lens code is the low nibble of the lens/filter byte. Models 17 to 20 read codes 1 to 3
// differently, and unlisted codes give "-".
std::string lens_text(BYTE code, BYTE model)
{
    const bool laterModel = model >= 17 && model <= 20;
    switch (code) {
    case 1: return laterModel ? "25" : "32";
    case 2: return laterModel ? "12" : "16";
    case 3: return laterModel ? "55" : "2";
    case 4: return "8";
    case 6: return "Microscope";
    case 8: return "4";
    case 15: return "Custom";
    default: return "-";
    }
}

// The filter code is the high nibble of the lens/filter byte; unlisted codes give "-".
std::string filter_text(BYTE code)
{
    switch (code) {
    case 1: return "3.9";
    case 2: return "5.1 Glass";
    case 3: return "Flame";
    case 4: return "3.4";
    case 8: return "ND";
    case 15: return "Custom";
    default: return "-";
    }
}

// The atmospheric table of structured-storage sources, which carry none: the water
// content of saturated air (g/m3) from -20 C to 40 C in steps of 10 C; distances 0, 10,
// 100 and 1000 m (in tenths); water contents 0, 10, 20, 40 and 60 g/m3; the transmission
// (per mille) of each distance over each water content.
const std::vector<BYTE>& builtin_transmission_table()
{
    // Built once, on the first call, as a function-local static; every stream image shares the
    // same bytes.
    static const std::vector<BYTE> table = [] {
        const std::int16_t curve[] = {1, 2, 5, 9, 17, 30, 51};
        const std::int16_t distances[] = {0, 100, 1000, 10000};
        const std::int16_t water[] = {0, 10, 20, 40, 60};
        const std::uint16_t cells[4][5] = {{1000, 1000, 1000, 1000, 1000},
                                           {995, 990, 985, 975, 965},
                                           {970, 950, 930, 900, 870},
                                           {880, 800, 740, 650, 580}};
        // Written in the layout TableTransmission reads: two zero bytes, the kind at byte 2, zeros
        // up to byte 10, then the curve's lowest and highest Celsius.
        qel::ByteWriter w;
        w.u16(0);
        w.u8(kAtmKindUsed);
        w.zeros(kAtmLowest - 3);
        w.i16(-20);
        w.i16(40);
        // The arrays follow the 36-byte header: curve at 36 (14 bytes), distances at 50 (8), water
        // at 58 (10) and cells at 68 (40), so the table ends at 108 and all offsets pass the
        // bounds checks.
        const std::size_t curveAt = kAtmHeadSize;
        const std::size_t distAt = curveAt + sizeof curve;
        const std::size_t waterAt = distAt + sizeof distances;
        const std::size_t cellsAt = waterAt + sizeof water;
        w.u16(static_cast<std::uint16_t>(std::size(curve)));
        w.u32(static_cast<std::uint32_t>(curveAt));
        w.u16(static_cast<std::uint16_t>(std::size(distances)));
        w.u32(static_cast<std::uint32_t>(distAt));
        w.u16(static_cast<std::uint16_t>(std::size(water)));
        w.u32(static_cast<std::uint32_t>(waterAt));
        w.u32(static_cast<std::uint32_t>(cellsAt));
        for (auto v : curve) w.i16(v);
        for (auto v : distances) w.i16(v);
        for (auto v : water) w.i16(v);
        for (const auto& row : cells)
            for (auto v : row) w.u16(v);
        return w.take();
    }();
    return table;
}

// Whole degrees Celsius, metres and hundredths as the camera block stores them.
std::int16_t to_celsius_word(double kelvin) { return qelsdk::SaturateRound<std::int16_t>(kelvin - qelrad::kKelvinOffset); }
// Rounded hundredths in one byte, e.g. an emissivity of 0.95 becomes 95.
BYTE to_hundredths(double v) { return qelsdk::SaturateRound<BYTE>(v * 100.0); }

// Writes nothing when the two bytes would pass the block's end, so a short block is never written
// past.
void put_u16(std::span<BYTE> b, std::size_t at, std::uint16_t v)
{
    if (at + 2 > b.size()) return;
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}

// The fractional index of a value on an ascending grid, the value first limited to the
// grid's ends.
double grid_index(const qel::ByteReader& grid, std::size_t n, double v)
{
    // Entry i of the grid is the i16 at byte 2*i.
    const auto at = [&](std::size_t i) { return static_cast<double>(grid.at(2 * i, 2).i16()); };
    // NaN maps to the first grid point rather than poisoning the index.
    if (std::isnan(v)) v = at(0);
    // The limits are taken with min and max, so the clamp holds whichever end is larger.
    v = std::clamp(v, std::min(at(0), at(n - 1)), std::max(at(0), at(n - 1)));
    std::size_t k = 0;
    while (k + 2 < n && at(k + 1) <= v) ++k;
    const double d = at(k + 1) - at(k);
    // Equal neighbouring points give fraction 0 instead of a division by zero. In the example
    // d=900, so the index is 1+400/900≈1.444.
    return static_cast<double>(k) + (d > 0.0 ? std::clamp((v - at(k)) / d, 0.0, 1.0) : 0.0);
}

}  // namespace

// ---- CTiffImage --------------------------------------------------------------------------

CTiffImage::CTiffImage(LONG nType, std::size_t nBytesPerSample) : m_nBytesPerSample(nBytesPerSample)
{
    // Sample kind follows the byte width, and the output starts as plain signal until a derived
    // type accepts another.
    m_nType = nType;
    m_nSampleKind = nBytesPerSample == 2 ? SAMPLES_16BIT : SAMPLES_8BIT;
    m_nOutputCode = OUT_SIGNAL;
}

CTiffImage::~CTiffImage() = default;

// The stream fields are reset first, so an image moved from a structured-storage file to a plain
// TIFF keeps no spans into the old file's streams.
LONG CTiffImage::AttachFileData(CImgFile* pFile, BOOL bNewImage)
{
    m_bStream = false;
    m_pPicture = nullptr;
    m_streamHeader = {};
    m_streamCalibration = {};
    m_streamParams = {};
    // For a structured-storage file, m_data stays empty; tag lookups then find nothing, and
    // DecodeImage takes the stream path instead.
    if (auto* stg = dynamic_cast<CStgImageFile*>(pFile)) {
        m_pFile = pFile;
        const qelstg::SourceStreams s = stg->GetSourceStreams();
        m_data = {};
        m_bStream = true;
        m_pPicture = s.picture;
        m_streamHeader = s.header;
        m_streamCalibration = s.calibration;
        m_streamParams = s.params;
        if (bNewImage) m_nEvents |= UEV_NEW_IMAGE;
        return QERR_OK;
    }
    auto* file = dynamic_cast<CRadIRImage*>(pFile);
    // Any other kind of file returns QERR_NO_MEMORY and leaves m_pFile as it was.
    if (!file) return QERR_NO_MEMORY;
    m_pFile = pFile;
    const CFileBlock& block = file->Pixels().block;
    // A view into the file's block, not a copy: StorePixels and the write-back of parameters
    // change the block itself, which is what SaveFile writes.
    m_data = block.Empty() ? std::span<BYTE>() : std::span<BYTE>(block.Data(), block.Size());
    if (bNewImage) m_nEvents |= UEV_NEW_IMAGE;
    return QERR_OK;
}

// Drops every view into the file, the strip offsets and the decoded samples, so nothing points
// into freed bytes.
void CTiffImage::ClearData()
{
    CIRImage::ClearData();
    m_data = {};
    m_bStream = false;
    m_pPicture = nullptr;
    m_streamHeader = {};
    m_streamCalibration = {};
    m_streamParams = {};
    m_strips.clear();
    m_samples16.clear();
    m_samples8.clear();
}

void CTiffImage::MarkUnloaded() { CIRImage::MarkUnloaded(); }

// Find, Int and Text all search directory 0 of m_data, in the way m_bLinear selects (set for type
// 35 by CreateTiffImage).
std::optional<TiffEntry> CTiffImage::Find(std::uint16_t tag) const { return TiffFindTag(tag, m_data, 0, m_bLinear); }

std::uint32_t CTiffImage::Int(std::uint16_t tag, std::uint32_t nDefault) const
{
    return TiffGetInt(tag, m_data, 0, m_bLinear, nDefault);
}

std::optional<std::string> CTiffImage::Text(std::uint16_t tag) const { return TiffGetText(tag, m_data, 0, m_bLinear); }

// Example: a camera tag whose entry gives 40 bytes at offset 400 and a minimum of 63 yields 63
// bytes. When TiffEntryBytes cannot resolve the entry, the entry's value is taken as the offset
// and the minimum as the size.
std::span<BYTE> CTiffImage::Block(std::uint16_t tag, std::size_t nMinimum) const
{
    const auto e = Find(tag);
    if (!e) return {};
    std::uint64_t offset = e->value;
    std::uint64_t size = nMinimum;
    if (const auto extent = TiffEntryBytes(*e, m_data)) {
        offset = extent->offset;
        size = std::max<std::uint64_t>(extent->size, nMinimum);
    }
    // Comparisons take the form size > data - offset, so a huge offset or count cannot overflow
    // the sum.
    if (offset > m_data.size() || size > m_data.size() - offset) {
        // The entry's count may claim more than there is; the block needs only its minimum.
        size = nMinimum;
        if (offset > m_data.size() || size > m_data.size() - offset) return {};
    }
    return m_data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

// True when the block starts inside the 8-byte header or overlaps the first directory [dir,
// dirEnd). With a directory at 8..200, a block at 150..213 overlaps it and one starting at 200
// does not.
bool CTiffImage::OverLayout(std::span<const BYTE> block) const
{
    if (block.empty() || m_data.empty()) return false;
    // The block must be a view into m_data; callers therefore skip this check for stream sources,
    // whose blocks live elsewhere.
    const auto begin = static_cast<std::size_t>(block.data() - m_data.data());
    const std::size_t end = begin + block.size();
    constexpr std::size_t kTiffHeaderSize = 8;
    if (begin < kTiffHeaderSize) return true;
    const std::size_t dir = FirstDirectory(m_data);
    const auto dirEnd = TiffDirectoryEnd(m_data, 0);
    return dirEnd && begin < *dirEnd && dir < end;
}

// Collects one offset per needed strip into m_strips and checks that each strip's rows lie in
// m_data; on any failure m_strips ends up empty.
LONG CTiffImage::ReadStrips(std::uint32_t width, std::uint32_t height)
{
    const auto e = Find(TAG_STRIP_OFFSETS);
    if (!e) return QERR_FAILED;
    // Only SHORT and LONG offset arrays are accepted; any other field type is a bad format.
    const std::size_t unit = e->type == FIELD_SHORT ? 2 : e->type == FIELD_LONG ? 4 : 0;
    if (unit == 0 || e->count == 0) return QERR_BAD_FORMAT;
    const auto extent = TiffEntryBytes(*e, m_data);
    if (!extent) return QERR_BAD_FORMAT;
    // RowsPerStrip defaults to the height; a value of 0 or one above the height also means a
    // single strip.
    std::uint32_t rows = Int(TAG_ROWS_PER_STRIP, height);
    if (rows == 0 || rows > height) rows = height;
    // Rounds up: a height of 240 at 100 rows per strip needs 3 strips.
    const std::uint32_t needed = height / rows + (height % rows ? 1 : 0);
    if (e->count < needed) return QERR_BAD_FORMAT;
    const std::uint64_t rowBytes = std::uint64_t{width} * m_nBytesPerSample;
    const qel::ByteReader offsets(std::span<const BYTE>(m_data).subspan(extent->offset, extent->size));
    m_strips.clear();
    for (std::uint32_t k = 0; k < needed; ++k) {
        const std::uint64_t at = unit == 2 ? offsets.at(2 * std::size_t{k}, 2).u16() : offsets.at(4 * std::size_t{k}, 4).u32();
        // The last strip may be shorter: strip 2 of that example holds min(100, 240-200) = 40
        // rows.
        const std::uint64_t stripRows = std::min<std::uint64_t>(rows, height - std::uint64_t{k} * rows);
        if (at > m_data.size() || stripRows * rowBytes > m_data.size() - at) {
            m_strips.clear();
            return QERR_BAD_FORMAT;
        }
        m_strips.push_back(static_cast<std::size_t>(at));
    }
    // Kept for DecodeImage, which maps image row y to strip y / rows.
    m_nRowsPerStrip = rows;
    return QERR_OK;
}

// The picture stream starts with a 24-byte header and stores rows bottom-up at a stride counted in
// samples; the samples are copied top-down into m_samples16 or m_samples8.
LONG CTiffImage::DecodeStream()
{
    if (!m_pPicture || m_pPicture->Empty()) return QERR_FAILED;
    const std::span<const BYTE> picture(m_pPicture->Data(), m_pPicture->Size());
    const qel::ByteReader head(picture);
    const std::uint64_t stride = head.at(0, 4).u32();
    const std::uint64_t width = head.at(4, 4).u32();
    const std::uint64_t height = head.at(8, 4).u32();
    const std::uint16_t bytes = head.at(22, 2).u16();
    // The rows must lie in the stream, each holding the width.
    if (picture.size() < kStgPictureHeaderSize || width == 0 || height == 0 || stride < width ||
        bytes != m_nBytesPerSample || width > static_cast<std::uint64_t>(std::numeric_limits<LONG>::max()) ||
        height > static_cast<std::uint64_t>(std::numeric_limits<LONG>::max()) ||
        stride * height > (picture.size() - kStgPictureHeaderSize) / bytes)
        return QERR_BAD_FORMAT;
    // A size the header claims but memory cannot hold returns QERR_NO_MEMORY rather than throwing
    // to the caller.
    try {
        if (bytes == 2)
            m_samples16.resize(static_cast<std::size_t>(width * height));
        else
            m_samples8.resize(static_cast<std::size_t>(width * height));
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    // Image row 0 reads the last stored row: with height 3, y=0 takes stored row 2 and y=2 takes
    // stored row 0.
    for (std::uint64_t y = 0; y < height; ++y) {
        // Rows are stored bottom-up.
        const BYTE* src = picture.data() + kStgPictureHeaderSize + static_cast<std::size_t>((height - 1 - y) * stride * bytes);
        const auto row = static_cast<std::size_t>(y * width);
        if (bytes == 2) {
            for (std::size_t x = 0; x < width; ++x)
                m_samples16[row + x] = static_cast<WORD>(src[2 * x] | (src[2 * x + 1] << 8));
        } else {
            std::memcpy(m_samples8.data() + row, src, static_cast<std::size_t>(width));
        }
    }
    // The frame spans the whole picture; stride padding beyond the width is not shown.
    SetFrameGeometry(static_cast<LONG>(width), static_cast<LONG>(height), 0, 0, static_cast<LONG>(width) - 1,
                     static_cast<LONG>(height) - 1);
    return QERR_OK;
}

// The old samples and strips are cleared first, so a failed decode leaves nothing of an earlier
// one behind.
LONG CTiffImage::DecodeImage(BOOL bKeep)
{
    m_samples16.clear();
    m_samples8.clear();
    m_strips.clear();
    if (m_bStream) {
        if (const LONG r = DecodeStream()) return r;
        m_nSampleKind = m_nBytesPerSample == 2 ? SAMPLES_16BIT : SAMPLES_8BIT;
        m_nPixelFormat = 3;
        m_nCalLow = 0;
        m_nCalHigh = 255;
        m_nStoredLow = 0;
        m_nStoredHigh = 255;
        // Stream sources take their stored scale afterwards, in AfterRange, from the derived data
        // record.
        m_bAfterRangePending = TRUE;
        // With bKeep the current zoom and pan survive a re-decode; otherwise the view is reset.
        if (!bKeep) {
            m_fZoom = 1.0f;
            m_fPanX = m_fPanY = 0.0f;
        }
        return QERR_OK;
    }
    if (m_data.empty()) return QERR_FAILED;
    // The data must be a little-endian TIFF whose first directory ends within the bytes.
    if (!IsLittleEndianTiff(m_data) || !TiffDirectoryEnd(m_data, 0)) return QERR_BAD_FORMAT;
    const std::uint32_t width = Int(TAG_IMAGE_WIDTH, 0);
    const std::uint32_t height = Int(TAG_IMAGE_LENGTH, 0);
    // The samples must fit in the bytes held before any room is taken for them.
    if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(std::numeric_limits<LONG>::max()) ||
        height > static_cast<std::uint32_t>(std::numeric_limits<LONG>::max()) ||
        std::uint64_t{width} * height * m_nBytesPerSample > m_data.size())
        return QERR_BAD_FORMAT;
    // Bits per sample must match the type's byte width, e.g. 16 for the two-byte type 33.
    if (Int(TAG_BITS_PER_SAMPLE, 0) != 8 * m_nBytesPerSample) return QERR_BAD_FORMAT;
    if (const LONG r = ReadStrips(width, height)) return r;
    try {
        // The product cannot overflow here, because width*height*bytes was already checked against
        // m_data's size.
        const std::size_t count = std::size_t{width} * height;
        if (m_nBytesPerSample == 2)
            m_samples16.resize(count);
        else
            m_samples8.resize(count);
    } catch (const std::bad_alloc&) {
        m_samples16.clear();
        m_samples8.clear();
        return QERR_NO_MEMORY;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        // Example: at 100 rows per strip, y=150 reads strip 1 at row 50 within it.
        const BYTE* src = m_data.data() + m_strips[y / m_nRowsPerStrip] +
                          std::size_t{y % m_nRowsPerStrip} * width * m_nBytesPerSample;
        const std::size_t row = std::size_t{y} * width;
        if (m_nBytesPerSample == 2) {
            for (std::uint32_t x = 0; x < width; ++x)
                m_samples16[row + x] = static_cast<WORD>(src[2 * x] | (src[2 * x + 1] << 8));
        } else {
            std::memcpy(m_samples8.data() + row, src, width);
        }
    }
    SetFrameGeometry(static_cast<LONG>(width), static_cast<LONG>(height), 0, 0, static_cast<LONG>(width) - 1,
                     static_cast<LONG>(height) - 1);
    // Display and calibration ranges start at 0..255; derived types overwrite them after this
    // call.
    m_nSampleKind = m_nBytesPerSample == 2 ? SAMPLES_16BIT : SAMPLES_8BIT;
    m_nPixelFormat = 3;
    m_nCalLow = 0;
    m_nCalHigh = 255;
    m_nStoredLow = 0;
    m_nStoredHigh = 255;
    if (!bKeep) {
        m_fZoom = 1.0f;
        m_fPanX = m_fPanY = 0.0f;
    }
    return QERR_OK;
}

// Null outside the image or when the image holds no 16-bit samples; samples are row-major with
// m_nWidth per row.
const WORD* CTiffImage::GetSample16(POINT pt)
{
    if (m_samples16.empty() || pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight) return nullptr;
    return m_samples16.data() + static_cast<std::size_t>(pt.y) * static_cast<std::size_t>(m_nWidth) + pt.x;
}

const BYTE* CTiffImage::GetSample8(POINT pt)
{
    if (m_samples8.empty() || pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight) return nullptr;
    return m_samples8.data() + static_cast<std::size_t>(pt.y) * static_cast<std::size_t>(m_nWidth) + pt.x;
}

// Writes new samples over the old ones in the file's bytes, so the file can be saved as it stands
// without re-laying it out.
LONG CTiffImage::StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                             LONG y0, LONG x1, LONG y1)
{
    // Requires a decoded image: the in-place write needs the strip found by decoding.
    if (!HasSamples()) return QERR_FAILED;
    // The new picture must hold exactly as many samples as the old one, so it fills the old
    // strip's bytes exactly. A 320x240 image may become 240x320, for example.
    if (nWidth <= 0 || nHeight <= 0 ||
        std::int64_t{nWidth} * nHeight != std::int64_t{m_nWidth} * m_nHeight)
        return QERR_SIZE_MISMATCH;
    // In place only: the new samples take the one strip the old ones filled.
    if (!m_bStream && m_strips.size() != 1) return QERR_SIZE_MISMATCH;
    // An x1 or y1 of 0 stands for the last column or row.
    if (x1 == 0) x1 = nWidth - 1;
    if (y1 == 0) y1 = nHeight - 1;
    if (x0 < 0 || x0 > x1 || x1 >= nWidth || y0 < 0 || y0 > y1 || y1 >= nHeight) return QERR_OUT_OF_RANGE;
    const std::size_t inBytes = nMode == SAMPLES_8BIT ? 1 : 2;
    // The mode must be 8- or 16-bit, and nBytes must hold at least nWidth*nHeight input samples.
    if ((nMode != SAMPLES_8BIT && nMode != SAMPLES_16BIT) || !pSamples ||
        nBytes / inBytes < static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight))
        return QERR_FAILED;
    if (m_bStream) return StoreStreamPixels(nMode, static_cast<const BYTE*>(pSamples), nWidth, x0, y0, x1, y1);
    const auto we = Find(TAG_IMAGE_WIDTH);
    const auto he = Find(TAG_IMAGE_LENGTH);
    // The entry must be single-valued and its type wide enough: a width of 70000 fits only a LONG
    // entry, and 300 does not fit a BYTE entry.
    const auto fits = [](const std::optional<TiffEntry>& e, LONG v) {
        return e && e->count == 1 &&
               (e->type == FIELD_LONG || (e->type == FIELD_SHORT && v <= 0xFFFF) || (e->type == FIELD_BYTE && v <= 0xFF));
    };
    if (!fits(we, nWidth) || !fits(he, nHeight)) return QERR_FAILED;
    // Samples written over the header or the directory would leave a file that does not open.
    const std::size_t pictureBytes = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight) * m_nBytesPerSample;
    // Checked before anything is written, so a rejected store leaves the file's bytes untouched.
    if (OverLayout(std::span<const BYTE>(m_data).subspan(m_strips[0], pictureBytes))) return QERR_FAILED;
    // Writes the value little-endian into the entry's own value bytes, as wide as its field type.
    const auto put_entry = [this](const TiffEntry& e, std::uint32_t v) {
        const std::size_t n = e.type == FIELD_LONG ? 4 : e.type == FIELD_SHORT ? 2 : 1;
        for (std::size_t i = 0; i < n; ++i) m_data[e.ValueAt() + i] = static_cast<BYTE>(v >> (8 * i));
    };
    put_entry(*we, static_cast<std::uint32_t>(nWidth));
    put_entry(*he, static_cast<std::uint32_t>(nHeight));
    const auto* in = static_cast<const BYTE*>(pSamples);
    BYTE* out = m_data.data() + m_strips[0];
    // Source rows y0..y1, each at the full input width, become image rows 0, 1, ...; both m_data
    // and the decoded samples are updated together.
    for (LONG y = y0; y <= y1; ++y) {
        for (LONG x = 0; x < nWidth; ++x) {
            const std::size_t from = static_cast<std::size_t>(y) * static_cast<std::size_t>(nWidth) + x;
            const std::size_t to = static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(nWidth) + x;
            // 8-bit input is one byte per sample; 16-bit input is little-endian pairs.
            WORD v = in[from * inBytes];
            if (nMode == SAMPLES_16BIT) v = static_cast<WORD>(v | (in[2 * from + 1] << 8));
            if (m_nBytesPerSample == 2) {
                m_samples16[to] = v;
                out[2 * to] = static_cast<BYTE>(v);
                out[2 * to + 1] = static_cast<BYTE>(v >> 8);
            } else {
                // An 8-bit image clips wider input at 255, e.g. 300 is stored as 255.
                const BYTE b = static_cast<BYTE>(std::min<WORD>(v, 255));
                m_samples8[to] = b;
                out[to] = b;
            }
        }
    }
    // One strip holds every row now; a RowsPerStrip of the old height would leave rows
    // without a strip.
    if (const auto rps = Find(TAG_ROWS_PER_STRIP); fits(rps, nHeight)) put_entry(*rps, static_cast<std::uint32_t>(nHeight));
    // Matches the RowsPerStrip written above, so later decodes use the single strip.
    m_nRowsPerStrip = static_cast<std::uint32_t>(nHeight);
    SetFrameGeometry(nWidth, nHeight, 0, 0, nWidth - 1, nHeight - 1);
    return QERR_OK;
}

// Replaces the picture stream with the area x0..x1, y0..y1. Rows are padded to a stride that is a
// multiple of 4, e.g. a width of 13 is stored at stride 16.
LONG CTiffImage::StoreStreamPixels(LONG nMode, const BYTE* pIn, LONG nWidth, LONG x0, LONG y0, LONG x1, LONG y1)
{
    if (!m_pPicture || m_pPicture->Size() < kStgPictureHeaderSize) return QERR_FAILED;
    const auto width = static_cast<std::size_t>(x1 - x0 + 1);
    const auto height = static_cast<std::size_t>(y1 - y0 + 1);
    const std::size_t stride = (width + 3) / 4 * 4;
    const std::size_t bytes = m_nBytesPerSample;
    const std::size_t size = kStgPictureHeaderSize + stride * height * bytes;
    // The new stream size must fit the DWORD that Alloc takes.
    if (size > std::numeric_limits<DWORD>::max()) return QERR_NO_MEMORY;
    std::vector<WORD> samples16;
    std::vector<BYTE> samples8;
    BYTE head[kStgPictureHeaderSize];
    // The old header is copied aside because Alloc replaces the stream's bytes, and its other
    // fields are restored afterwards.
    std::memcpy(head, m_pPicture->Data(), kStgPictureHeaderSize);
    // Sample buffers are reserved before Alloc, so a failure here leaves the picture as it was.
    try {
        if (bytes == 2)
            samples16.resize(width * height);
        else
            samples8.resize(width * height);
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    BYTE* out = m_pPicture->Alloc(static_cast<DWORD>(size), m_pPicture->Id(), 0);
    if (!out) return QERR_NO_MEMORY;
    // Zeroing the stream supplies the zero padding in each row.
    std::memset(out, 0, size);
    std::memcpy(out, head, kStgPictureHeaderSize);
    const auto put32 = [out](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    // Rewrites stride, width and height, and the u16 bytes-per-sample field at offset 22.
    put32(0, static_cast<std::uint32_t>(stride));
    put32(4, static_cast<std::uint32_t>(width));
    put32(8, static_cast<std::uint32_t>(height));
    out[22] = static_cast<BYTE>(bytes);
    out[23] = 0;
    for (std::size_t y = 0; y < height; ++y) {
        // Written bottom-up, matching how DecodeStream reads the stream.
        BYTE* row = out + kStgPictureHeaderSize + (height - 1 - y) * stride * bytes;
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t from = (static_cast<std::size_t>(y0) + y) * static_cast<std::size_t>(nWidth) + static_cast<std::size_t>(x0) + x;
            WORD v = nMode == SAMPLES_8BIT ? pIn[from] : static_cast<WORD>(pIn[2 * from] | (pIn[2 * from + 1] << 8));
            if (bytes == 2) {
                samples16[y * width + x] = v;
                row[2 * x] = static_cast<BYTE>(v);
                row[2 * x + 1] = static_cast<BYTE>(v >> 8);
            } else {
                const BYTE b = static_cast<BYTE>(std::min<WORD>(v, 255));
                samples8[y * width + x] = b;
                row[x] = b;
            }
        }
    }
    // The decoded samples are swapped in only after every row has been written.
    m_samples16 = std::move(samples16);
    m_samples8 = std::move(samples8);
    SetFrameGeometry(static_cast<LONG>(width), static_cast<LONG>(height), 0, 0, static_cast<LONG>(width) - 1,
                     static_cast<LONG>(height) - 1);
    return QERR_OK;
}

LONG CTiffImage::AcceptOutputType(LONG nCode)
{
    // The samples are all the image has: signal, in the unit asked for. Any other type
    // would show the samples themselves under a temperature's or an object signal's name;
    // the caller learns the type taken from SetOutputType.
    if (qelrad::IsSignalOutput(nCode)) return nCode;
    return OUT_SIGNAL + qelrad::TempUnitOf(nCode);
}

// The plain image has no conversion: the context is null, and RawToValue ignores it.
LONG CTiffImage::PrepareConversion(CConversionContext*& pContext, const CQelObjParams&)
{
    pContext = nullptr;
    return QERR_OK;
}

LONG CTiffImage::RawToValue(WORD nRaw, AnaValue& out, const CConversionContext*)
{
    out = AnaValue{static_cast<double>(nRaw), VSTATE_VALUE, 0};
    return QERR_OK;
}

// NaN gives 0; other values are clamped to 0..65535 and truncated, so 12.7 gives 12 and 70000
// gives 65535.
double CTiffImage::ValueToRaw(double dValue)
{
    if (std::isnan(dValue)) return 0.0;
    return std::trunc(std::clamp(dValue, 0.0, 65535.0));
}

// The direction depends on m_bUseImageObjParams: when set, the kept floats fill the SDK's
// parameters and UEV_OBJPAR is raised; when not, the parameters are copied into the floats.
void CTiffImage::ExchangeKept()
{
    if (!m_pObjParams) return;
    CQelObjParams& p = *m_pObjParams;
    if (m_bUseImageObjParams) {
        (void)p.SetEmissivity(m_kept[KEPT_EMISSIVITY]);
        (void)p.SetDistance(m_kept[KEPT_DISTANCE]);
        (void)p.SetAmbTemp(m_kept[KEPT_AMB]);
        (void)p.SetAtmTemp(m_kept[KEPT_ATM]);
        (void)p.SetRelHum(m_kept[KEPT_HUMIDITY]);
        // A kept estimate of 0 means no estimate is used, which is the form KeepParams stores.
        if (m_kept[KEPT_EST_TRANS] > 0.0f && p.SetEstTransmission(m_kept[KEPT_EST_TRANS]) == QERR_OK)
            p.SetUseEstTransmission(1);
        else
            p.SetUseEstTransmission(0);
        (void)p.SetExtOptTemp(m_kept[KEPT_OPT_TEMP]);
        (void)p.SetExtOptTrans(m_kept[KEPT_OPT_TRANS]);
        (void)p.SetOutputType(m_nOutputCode);
        (void)p.SetDistUnit(m_nDistUnit);
        m_nEvents |= UEV_OBJPAR;
    } else {
        KeepParams(p);
    }
}

// When no estimate is used, the estimate is stored as 0.
void CTiffImage::KeepParams(const CQelObjParams& p)
{
    m_kept[KEPT_EMISSIVITY] = p.GetEmissivity();
    m_kept[KEPT_DISTANCE] = p.GetDistance();
    m_kept[KEPT_AMB] = p.GetAmbTemp();
    m_kept[KEPT_ATM] = p.GetAtmTemp();
    m_kept[KEPT_HUMIDITY] = p.GetRelHum();
    m_kept[KEPT_EST_TRANS] = p.GetUseEstTransmission() ? p.GetEstTransmission() : 0.0f;
    m_kept[KEPT_OPT_TEMP] = p.GetExtOptTemp();
    m_kept[KEPT_OPT_TRANS] = p.GetExtOptTrans();
}

// Both callbacks read or write the file's blocks. After either path, the conversion is recomputed
// for the parameters now in force.
void CTiffImage::ApplyObjParams(const std::function<void(CQelObjParams&)>& fromFile,
                                const std::function<void(const CQelObjParams&)>& toFile)
{
    if (m_pObjParams) {
        CQelObjParams& p = *m_pObjParams;
        if (m_bUseImageObjParams) {
            fromFile(p);
            // The derived record is applied after the blocks, so its values win over the source's
            // own.
            if (m_bStream) qelstg::DerivedRecord(m_streamParams).ApplyTo(p);
            (void)p.SetOutputType(m_nOutputCode);
            (void)p.SetDistUnit(m_nDistUnit);
            m_nEvents |= UEV_OBJPAR;
        } else {
            toFile(p);
            // The record's values take precedence when the file opens again.
            if (m_bStream) qelstg::DerivedRecord(m_streamParams).StoreFrom(p);
        }
        // Only here, with SDK parameters, is the computed transmission reported back through
        // bSetComputed.
        ComputeGain(m_conv, p, true);
        return;
    }
    // Without SDK parameters, a default set is filled from the file and used only to compute the
    // conversion.
    CQelObjParams own;
    fromFile(own);
    if (m_bStream) qelstg::DerivedRecord(m_streamParams).ApplyTo(own);
    ComputeGain(m_conv, own, false);
}

// A single context per image is reused. Each call overwrites it with the image's conversion, so an
// earlier caller's pointer sees the new values. The image owns it.
LONG CTiffImage::PrepareItemConversion(CConversionContext*& pContext, const CQelObjParams& objParams, bool bCompute)
{
    pContext = nullptr;
    if (!m_pItemContext) {
        m_pItemContext.reset(new (std::nothrow) CTiffConversion);
        if (!m_pItemContext) return QERR_NO_MEMORY;
    }
    *m_pItemContext = m_conv;
    if (bCompute) ComputeGain(*m_pItemContext, objParams, false);
    pContext = m_pItemContext.get();
    return QERR_OK;
}

LONG CTiffImage::AcceptRadiometricOutput(LONG nCode) const
{
    // Any other code keeps the current output type, in the unit the code asks for.
    if (qelrad::IsTemperatureOutput(nCode) || qelrad::IsSignalOutput(nCode) || qelrad::IsObjSigOutput(nCode))
        return nCode;
    return qelrad::OutputTypeOf(m_nOutputCode) + qelrad::TempUnitOf(nCode);
}

// Applies only to stream sources of the radiometric kinds; every other image keeps the range the
// base class set.
void CTiffImage::AfterRange()
{
    CIRImage::AfterRange();
    if (!m_bStream) return;
    // The raw values a stored scale may take: those of the kind's samples.
    LONG lowest = 0, highest = 0;
    // The allowed raw values are 1..32768 for type 33, 1..255 for type 35, and 0..255 for a
    // radiometric type 32.
    if (m_nType == QIMG_TIFF33) {
        lowest = 1;
        highest = 32768;
    } else if (m_nType == QIMG_TIFF35) {
        lowest = 1;
        highest = 255;
    } else if (const auto* t32 = dynamic_cast<const CTiffImage32*>(this); t32 && m_nType == QIMG_TIFF32 &&
                                                                           t32->IsRadiometric()) {
        highest = 255;
    } else {
        return;
    }
    LONG low = 0, high = 0;
    // When the record yields no scale, the stored range stays as decoding set it.
    if (!qelstg::DerivedRecord(m_streamParams).TakeScale(*this, lowest, highest, low, high)) return;
    m_nStoredLow = low;
    m_nStoredHigh = high;
    // Type 33 also re-centres level and span on the scale: 1000..3000 gives level 2000 and span
    // 2000.
    if (m_nType == QIMG_TIFF33) {
        m_nLevel = (low + high) / 2;
        m_nSpan = high - low;
    }
}

// The plain image has no radiometry: the kept parameters are exchanged, and the extension maps
// values one to one over 0..65535.
LONG CTiffImage::UpdateConversion()
{
    ExchangeKept();
    SetPlainExtension();
    return QERR_OK;
}

// ---- CTiffImage33 ------------------------------------------------------------------------

CTiffImage33::CTiffImage33() : CTiffImage33(QIMG_TIFF33, 2) {}

CTiffImage33::CTiffImage33(LONG nType, std::size_t nBytesPerSample) : CTiffImage(nType, nBytesPerSample) {}

CTiffImage33::~CTiffImage33() = default;

void CTiffImage33::Serialize(CQelArchive& ar)
{
    CIRImage::Serialize(ar);
    qellegacy::SerializeEmptyObject(ar, kTiffImage33RecordTag);
}

// Drops the views into the file's blocks together with the base's state.
void CTiffImage33::MarkUnloaded()
{
    CTiffImage::MarkUnloaded();
    m_camera = {};
    m_calibration = {};
    m_transmission = {};
    m_params = {};
    m_paramText = {};
}

// Reads past the block's end give 0 rather than failing.
BYTE CTiffImage33::CameraByte(std::size_t at) const { return at < m_camera.size() ? m_camera[at] : 0; }

std::int16_t CTiffImage33::CameraI16(std::size_t at) const { return static_cast<std::int16_t>(CameraU16(at)); }

std::uint16_t CTiffImage33::CameraU16(std::size_t at) const
{
    return qel::ByteReader(m_camera).at(at, 2).u16();
}

BYTE CTiffImage33::ParamByte(std::size_t at) const { return at < m_params.size() ? m_params[at] : 0; }

// m_params is either the parameter tag's bytes in the file or m_paramCopy. A write past its size
// is dropped.
void CTiffImage33::PutParamByte(std::size_t at, BYTE v)
{
    if (at >= m_params.size()) return;
    m_params[at] = v;
    // A block taken from the Make text goes back into the text, never past it.
    if (!m_bParamTag && at < m_paramText.size()) m_paramText[at] = v;
}

// Sets the calibrated raw range to 1..32768 before the blocks are read; DecodeBlocks may then
// overwrite the stored range.
LONG CTiffImage33::DecodeImage(BOOL bKeep)
{
    if (const LONG r = CTiffImage::DecodeImage(bKeep)) return r;
    m_nCalLow = kRaw33Low;
    m_nCalHigh = kRaw33High;
    return DecodeBlocks(bKeep);
}

// Binds the camera, calibration, parameter and atmospheric blocks, then sets scale, zoom, frame
// rate, time and info texts. All spans are cleared first, so a failure leaves no stale views.
LONG CTiffImage33::DecodeBlocks(BOOL bKeep)
{
    m_camera = {};
    m_calibration = {};
    m_transmission = {};
    m_params = {};
    m_paramText = {};
    m_bParamTag = false;
    m_dRawScale = 1.0;
    // A file source must carry RowsPerStrip; a stream source has none.
    if (!m_bStream && Int(TAG_ROWS_PER_STRIP, 0) == 0) return QERR_BAD_FORMAT;
    // The first n bytes of a stream, or an empty span if it is shorter.
    const auto first = [](std::span<BYTE> b, std::size_t n) { return b.size() < n ? std::span<BYTE>() : b.first(n); };
    const std::span<BYTE> camera = m_bStream ? first(m_streamHeader, kCameraSize) : Block(TAG_CAMERA_BLOCK, kCameraSize);
    // Byte 0 of the camera block must be 0.
    if (camera.empty() || camera[kCamMark] != 0) return QERR_BAD_FORMAT;
    // The parameters are written back into the camera block.
    if (!m_bStream && OverLayout(camera)) return QERR_FAILED;
    const std::span<BYTE> calibration =
        m_bStream ? first(m_streamCalibration, kCalibrationSize) : Block(TAG_CALIBRATION_BLOCK, kCalibrationSize);
    if (calibration.empty()) return QERR_BAD_FORMAT;
    const qel::ByteReader cal(calibration);
    // The calibration's low and high Celsius are converted to kelvin.
    const double low = cal.at(kCalLow, 2).i16() + qelrad::kKelvinOffset;
    const double high = cal.at(kCalHigh, 2).i16() + qelrad::kKelvinOffset;
    // A table without a temperature range has no steps to interpolate over.
    if (!(high > low)) return QERR_BAD_FORMAT;
    m_camera = camera;
    m_calibration = calibration;
    m_dLow = low;
    m_dHigh = high;
    // The table's 256 entries cover low..high in 255 equal steps; for example, a range of 255 K
    // gives 1 K per step.
    m_dStep = (high - low) / 255.0;
    // A calibration kind below 2 has no separate lower valid limit; temperatures from low upward
    // count as valid.
    m_dLowerValid = cal.at(kCalKind, 2).i16() < 2 ? low : cal.at(kCalLowerValid, 2).i16() + qelrad::kKelvinOffset;
    // The table is made non-decreasing: a falling entry takes its predecessor's value.
    for (std::size_t i = 0; i < 256; ++i) {
        // Example: stored entries 100, 90, 120 become 100, 100, 120. The binary search in
        // RawToTemp relies on this order.
        const double v = cal.at(kCalTable + 2 * i, 2).u16();
        m_lut[i] = i == 0 ? v : std::max(v, m_lut[i - 1]);
    }

    if (m_bStream) {
        // Streams carry no parameter block: no estimate, the camera's zoom.
        m_paramCopy.assign(kParamSize, 0);
        // The zeroed copy means no estimated transmission, and zoom byte 0, so the camera's zoom
        // is used.
        m_params = m_paramCopy;
    } else if (const std::span<BYTE> params = Block(TAG_PARAM_BLOCK, kParamSize); !params.empty()) {
        // The zoom and the estimated transmission are written back into the block: it
        // may not lie over the header or the directory (a short block given inline does).
        if (OverLayout(params)) return QERR_FAILED;
        m_params = params;
        m_bParamTag = true;
    } else {
        m_paramCopy.assign(kParamSize, 0);
        // Only an ASCII Make entry is taken; without one, the copy stays zeroed.
        if (const auto make = Find(TAG_MAKE); make && make->type == FIELD_ASCII) {
            if (const auto extent = TiffEntryBytes(*make, m_data)) {
                m_paramText = m_data.subspan(extent->offset, extent->size);
                // A text long enough to take written-back bytes lies outside the directory
                // (a short one is inline and takes none of them).
                if (m_paramText.size() > kParamEstTrans && OverLayout(m_paramText)) return QERR_FAILED;
                // At most the first 18 text bytes are copied; a shorter text leaves the rest zero.
                std::copy_n(m_paramText.begin(), std::min(m_paramText.size(), kParamSize), m_paramCopy.begin());
            }
        }
        // Only the copy is cleared; the text itself changes only through later PutParamByte
        // writes.
        if (m_paramCopy[kParamClearFrom] != 0) std::fill(m_paramCopy.begin() + kParamClearFrom, m_paramCopy.end(), 0);
        m_params = m_paramCopy;
    }
    // The table's own offsets count from its start and must stay inside its bytes.
    if (m_bStream) {
        // The shared built-in table is only read, by TableTransmission.
        const std::vector<BYTE>& builtin = builtin_transmission_table();
        m_transmission = std::span<BYTE>(const_cast<BYTE*>(builtin.data()), builtin.size());
    } else {
        // An empty span when the tag is absent or shorter than the header; TableTransmission then
        // yields 1.
        m_transmission = Block(TAG_TRANSMISSION_TABLE, kAtmHeadSize);
    }

    // A stream's samples are eight times finer than the camera's raw values.
    const WORD fine = m_bStream && m_nType == QIMG_TIFF33 ? 8 : 1;
    m_dRawScale = fine;
    // A stream's scale is divided by 8 to match its samples, e.g. 24000 and 8000 become 3000 and
    // 1000.
    WORD scaleHigh = static_cast<WORD>(CameraU16(kCamScaleHigh) / fine);
    WORD scaleLow = static_cast<WORD>(CameraU16(kCamScaleLow) / fine);
    // The guards keep low < high: a scale of 0..0 becomes 0..1, and a low at or above the high
    // moves to one below it.
    if (scaleHigh == 0) scaleHigh = 1;
    if (scaleLow >= scaleHigh) scaleLow = static_cast<WORD>(scaleHigh - 1);
    m_nScaleLow = scaleLow;
    m_nScaleHigh = scaleHigh;
    m_nStoredLow = scaleLow;
    m_nStoredHigh = scaleHigh;
    m_nLevel = (LONG{scaleLow} + scaleHigh) / 2;
    m_nSpan = LONG{scaleHigh} - scaleLow;

    // A zoom byte of 100 gives 2.0. A byte of 0 falls back to the camera byte's top three bits
    // (0..7), and either result is clamped to 1..4 and written back in the stored form, e.g. a
    // clamped 1 becomes 50.
    double zoom = ParamByte(kParamZoom) * kZoomStep;
    if (ParamByte(kParamZoom) == 0) zoom = (CameraByte(kCamZoomRate) >> 5) & 7;
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    PutParamByte(kParamZoom, qelsdk::SaturateRound<BYTE>(zoom * kZoomStore));
    if (!bKeep) m_fZoom = static_cast<float>(zoom);
    // Bit 4 of the same camera byte selects 50 or 60 frames per second.
    m_fFrameRate = (CameraByte(kCamZoomRate) & 0x10) ? 50.0f : 60.0f;

    std::tm t{};
    t.tm_year = CameraU16(kCamYear) - 1900;
    t.tm_mon = CameraByte(kCamMonth) - 1;
    t.tm_mday = CameraByte(kCamDay);
    t.tm_hour = CameraByte(kCamHour) + 1;
    t.tm_min = CameraByte(kCamMinute);
    t.tm_sec = CameraByte(kCamSecond);
    t.tm_isdst = -1;
    // The fields are taken as local time; when mktime fails, the image time is 0.
    const std::time_t when = std::mktime(&t);
    m_tImageTime = when == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(when);

    // The low five bits select the model name, and the same value picks the lens texts in
    // lens_text.
    const BYTE model = CameraByte(kCamModel) & 0x1F;
    std::string camera_text = "-";
    // The Model tag's text, or empty when there is none, is prefixed to the table's name.
    const std::string make = Text(TAG_MODEL).value_or("");
    if (model == kModelWithoutName) {
        camera_text = make;
    } else {
        for (const ModelName& m : kModelNames)
            if (m.code == model) camera_text = make.empty() ? std::string(m.name) : make + " " + m.name;
    }
    SetInfoText(m_szCamera, camera_text);
    // The serial is shown as the decimal u16 from the camera block.
    SetInfoText(m_szSerial, std::to_string(CameraU16(kCamSerial)));
    SetInfoText(m_szLens, lens_text(CameraByte(kCamLensFilter) & 0x0F, model));
    SetInfoText(m_szFilter, filter_text(CameraByte(kCamLensFilter) >> 4));
    // The calibration's ends are offered as the two further temperatures, high first.
    m_dFurtherTemp[0] = m_dHigh;
    m_dFurtherTemp[1] = m_dLow;
    m_nFurtherTempCount = 2;
    return QERR_OK;
}

// The spot-valid byte must be at least 2 and the spot's i16 flag exactly 1. The i16 x and y follow
// at +2 and +4.
bool CTiffImage33::Spot1Position(POINT& pt) const
{
    if (CameraByte(kCamSpotsValid) < 2 || CameraI16(kCamSpot1) != 1) return false;
    pt = POINT{CameraI16(kCamSpot1 + 2), CameraI16(kCamSpot1 + 4)};
    return true;
}

bool CTiffImage33::Spot2Position(POINT& pt) const
{
    if (CameraByte(kCamSpotsValid) < 2 || CameraI16(kCamSpot2) != 1) return false;
    pt = POINT{CameraI16(kCamSpot2 + 2), CameraI16(kCamSpot2 + 4)};
    return true;
}

// a is the fractional table index. k is held to 0..254 so that k+1 exists, and a temperature
// outside the range extrapolates along the end segment. With a low of 253.15 K and 1 K steps,
// 263.65 K gives a=10.5, halfway between lut[10] and lut[11].
double CTiffImage33::TempToSignal(double dKelvin) const
{
    const double a = (dKelvin - m_dLow) / m_dStep;
    const int k = std::clamp(qelsdk::SaturateCast<int>(a), 0, 254);
    return m_lut[k] + (m_lut[k + 1] - m_lut[k]) * (a - k);
}

// Limits a signal to the first and last table entries, so the reflected terms in ComputeGain stay
// within the calibration.
double CTiffImage33::ClampSignal(double dSignal) const { return std::clamp(dSignal, m_lut[0], m_lut[255]); }

// The object signal is gain * raw * scale - offset, limited to 1..32768. For example, gain 1.25,
// raw 2000 and offset 500 give 2000. The state changes only when the limit applies.
double CTiffImage33::RawToObjSig(double dRaw, const CTiffConversion& c, LONG& nState) const
{
    double s = c.gain * dRaw * m_dRawScale - c.offset;
    if (s < kSignalFloor) {
        s = kSignalFloor;
        nState = VSTATE_BELOW;
    } else if (s > kSignalCeiling) {
        s = kSignalCeiling;
        nState = VSTATE_ABOVE;
    }
    return s;
}

// Undoes RawToObjSig: 2000 with the example above gives (2500/1.25 + 0.5) = 2000.5, truncated to
// 2000. The 0.5 is added before dividing by m_dRawScale.
double CTiffImage33::ObjSigToRaw(double dSignal) const
{
    return std::trunc(((dSignal + m_conv.offset) / m_conv.gain + 0.5) / m_dRawScale);
}

// Finds the table position of the signal, then maps it linearly onto low..high.
double CTiffImage33::RawToTemp(double s, LONG& nState) const
{
    const auto fraction = [&](int k) {
        const double d = m_lut[k + 1] - m_lut[k];
        return d > 0.0 ? (s - m_lut[k]) / d : 0.0;
    };
    double index = 0.0;
    // At or below the first entry, the first segment's fraction is 0 or negative, and the
    // temperature is then clamped to low below.
    if (s <= m_lut[0]) {
        index = fraction(0);
    } else if (s >= m_lut[254]) {
        index = 253 + fraction(253);
    } else {
        int lo = 0;
        int hi = 254;  // m_lut[lo] <= s < m_lut[hi]
        // A binary search kept valid by the non-decreasing table that DecodeBlocks built.
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (m_lut[mid] <= s)
                lo = mid;
            else
                hi = mid;
        }
        index = lo + fraction(lo);
    }
    // The index is scaled by the step: index 10.5 with low 253.15 K and 1 K steps gives 263.65 K.
    double t = m_dLow + m_dStep * index;
    // At or below low, the result is clamped with state below. Under the lower valid limit, it is
    // kept but marked uncertain. At or above high, it is clamped with state above.
    if (t <= m_dLow) {
        t = m_dLow;
        nState = VSTATE_BELOW;
    } else if (t < m_dLowerValid) {
        nState = VSTATE_UNCERTAIN;
    } else if (t >= m_dHigh) {
        t = m_dHigh;
        nState = VSTATE_ABOVE;
    }
    return t;
}

// Interpolates the atmospheric table over temperature, water content and distance. Any unusable
// table gives 1, meaning no loss.
double CTiffImage33::TableTransmission(double dAtmKelvin, double dHumidity, double dDistance) const
{
    const BYTE lensFilter = CameraByte(kCamLensFilter);
    // Applies only when the filter nibble is 0 or the whole byte lies in 0x80..0x8F.
    if ((lensFilter >> 4) != 0 && !(lensFilter >= 0x80 && lensFilter <= 0x8F)) return 1.0;
    const std::span<const BYTE> tbl = m_transmission;
    if (tbl.size() < kAtmHeadSize || tbl[kAtmKind] != kAtmKindUsed) return 1.0;
    const qel::ByteReader r(tbl);
    const double lowest = r.at(kAtmLowest, 2).i16();
    const double highest = r.at(kAtmHighest, 2).i16();
    const std::size_t nCurve = r.at(kAtmCurveCount, 2).u16();
    const std::size_t nDist = r.at(kAtmDistCount, 2).u16();
    const std::size_t nWater = r.at(kAtmWaterCount, 2).u16();
    const std::uint64_t curveAt = r.at(kAtmCurveAt, 4).u32();
    const std::uint64_t distAt = r.at(kAtmDistAt, 4).u32();
    const std::uint64_t waterAt = r.at(kAtmWaterAt, 4).u32();
    const std::uint64_t tableAt = r.at(kAtmTableAt, 4).u32();
    // The array must start inside the table and its n two-byte entries must fit after that start;
    // the subtraction form avoids overflow.
    const auto inside = [&](std::uint64_t at, std::uint64_t n) { return at <= tbl.size() && 2 * n <= tbl.size() - at; };
    // Every axis needs two points to interpolate between, and every array must lie in
    // the table.
    if (nCurve < 2 || nDist < 2 || nWater < 2 || !(highest > lowest) || !inside(curveAt, nCurve) ||
        !inside(distAt, nDist) || !inside(waterAt, nWater) || !inside(tableAt, std::uint64_t{nDist} * nWater))
        return 1.0;
    const qel::ByteReader curve = r.at(static_cast<std::size_t>(curveAt), 2 * nCurve);
    const qel::ByteReader dist = r.at(static_cast<std::size_t>(distAt), 2 * nDist);
    const qel::ByteReader water = r.at(static_cast<std::size_t>(waterAt), 2 * nWater);
    const qel::ByteReader table = r.at(static_cast<std::size_t>(tableAt), 2 * nDist * nWater);

    // Example with the built-in table: curve points every 10 C from -20 to 40, so 25 C gives pos
    // 4.5, k=4 and a saturation of 17 + (30-17)*0.5 = 23.5.
    const double t = std::clamp(dAtmKelvin - qelrad::kKelvinOffset, lowest, highest);
    const double pos = (t - lowest) / ((highest - lowest) / static_cast<double>(nCurve - 1));
    const std::size_t k = std::min(qelsdk::SaturateCast<std::size_t>(pos), nCurve - 2);
    const double c0 = curve.at(2 * k, 2).u16();
    const double c1 = curve.at(2 * k + 2, 2).u16();
    const double c = c0 + (c1 - c0) * (pos - static_cast<double>(k));

    // Distance is looked up in tenths: 50 m becomes 500, which on the grid 0,100,1000,10000 gives
    // index ≈1.444.
    const double di = grid_index(dist, nDist, dDistance * 10.0);
    // Water content is humidity times saturation: 0.5 * 23.5 = 11.75, index 1.175 on the grid
    // 0,10,20,40,60.
    const double wi = grid_index(water, nWater, dHumidity * c);
    const std::size_t d0 = std::min(qelsdk::SaturateCast<std::size_t>(di), nDist - 2);
    const std::size_t w0 = std::min(qelsdk::SaturateCast<std::size_t>(wi), nWater - 2);
    // Cells are stored row by row, one row per distance, nWater entries each.
    const auto cell = [&](std::size_t d, std::size_t w) { return static_cast<double>(table.at(2 * (d * nWater + w), 2).u16()); };
    const auto row = [&](std::size_t d) { return cell(d, w0) + (cell(d, w0 + 1) - cell(d, w0)) * (wi - static_cast<double>(w0)); };
    const double lower = row(d0);
    // Bilinear result for the example: row 1 gives 989.125 and row 2 gives 946.5; at 0.444 between
    // them this is about 970.2, i.e. 0.970.
    return (lower + (row(d0 + 1) - lower) * (di - static_cast<double>(d0))) * kPerMille;
}

// Builds the conversion from camera signal to object signal. The gain undoes the product of
// transmissions and emissivity. The offset removes the reflected ambient, atmosphere, external
// optic and window terms, each taken as a signal through the calibration table.
void CTiffImage33::ComputeGain(CTiffConversion& c, const CQelObjParams& p, bool bSetComputed)
{
    const double table = TableTransmission(p.GetAtmTemp(), p.GetRelHum(), p.GetDistance());
    // A used, non-zero estimate replaces the table's transmission; otherwise the table's value is
    // taken.
    double tau = p.GetUseEstTransmission() ? p.GetEstTransmission() : 0.0;
    if (tau == 0.0) tau = table;
    const double e = p.GetEmissivity();
    double to = p.GetExtOptTrans();
    if (to == 0.0) to = 1.0;
    // Window transmission from the two camera bytes; a product of 0 means no window and is taken
    // as 1.
    double tw = CameraByte(kCamWindowA) * CameraByte(kCamWindowB) * kWindowScale;
    if (tw == 0.0) tw = 1.0;
    const auto signal = [this](double kelvin) { return ClampSignal(TempToSignal(kelvin)); };
    const double samb = signal(p.GetAmbTemp());
    const double satm = signal(p.GetAtmTemp());
    const double sopt = signal(p.GetExtOptTemp());
    // The window temperature is the i16 degrees plus the hundredths byte.
    const double swin =
        signal(CameraByte(kCamWindowHundredths) * kHundredth + CameraI16(kCamWindowDegrees) + qelrad::kKelvinOffset);
    const double product = tau * e * to * tw;
    // Example: emissivity 0.9 with all transmissions 1 gives gain 1.111 and offset (0.1/0.9) *
    // ambient signal.
    const double gain = product > 0.0 ? 1.0 / product : 1.0;
    double offset = 0.0;
    if (e > 0.0) {
        offset += (1.0 - e) / e * samb;
        if (tau > 0.0) {
            offset += (1.0 - tau) / (e * tau) * satm;
            if (to > 0.0) {
                offset += (1.0 - to) / (e * tau * to) * sopt;
                if (tw > 0.0) offset += (1.0 - tw) / (e * tau * to * tw) * swin;
            }
        }
    }
    // A non-finite result leaves the previous gain and offset in place.
    if (std::isfinite(gain) && std::isfinite(offset)) {
        c.gain = gain;
        c.offset = offset;
    }
    if (bSetComputed && m_pObjParams) (void)m_pObjParams->SetComputedTransmission(table);
}

LONG CTiffImage33::PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams)
{
    // The copy is recomputed only when a camera block was decoded; otherwise the image's current
    // conversion is returned as is.
    return PrepareItemConversion(pContext, objParams, !m_camera.empty());
}

LONG CTiffImage33::AcceptOutputType(LONG nCode) { return AcceptRadiometricOutput(nCode); }

LONG CTiffImage33::RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext)
{
    // A temperature goes through two steps, raw to object signal and then through the table; both
    // steps may set the state.
    return ConvertSample(
        nRaw, out, pContext,
        [&](const CTiffConversion& c, LONG& state) { return RawToTemp(RawToObjSig(nRaw, c, state), state); },
        [&](const CTiffConversion& c, LONG& state) { return RawToObjSig(nRaw, c, state); });
}

double CTiffImage33::ValueToRaw(double dValue)
{
    // Inverts RawToValue for the current output type: a temperature goes through the table then
    // ObjSigToRaw; a plain signal is rounded. NaN gives 0, and the result is held within ±1e9.
    const LONG code = m_nOutputCode;
    double raw = 0.0;
    if (qelrad::IsTemperatureOutput(code))
        raw = ObjSigToRaw(TempToSignal(UnitToKelvin(dValue)));
    else if (qelrad::IsObjSigOutput(code))
        raw = ObjSigToRaw(dValue);
    else
        raw = std::trunc(dValue + 0.5);
    if (std::isnan(raw)) return 0.0;
    return std::clamp(raw, -1e9, 1e9);
}

LONG CTiffImage33::StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                               LONG y0, LONG x1, LONG y1)
{
    // A file with more than one strip is rejected before the base's checks.
    if (m_strips.size() > 1) return QERR_SIZE_MISMATCH;
    return CTiffImage::StorePixels(nMode, pSamples, nBytes, nWidth, nHeight, x0, y0, x1, y1);
}

LONG CTiffImage33::UpdateConversion()
{
    // Needs a decoded camera block, since both directions read or write it.
    if (m_camera.empty()) return QERR_FAILED;
    const auto fromFile = [this](CQelObjParams& p) {
        (void)p.SetAmbTemp(CameraI16(kCamAmb) + qelrad::kKelvinOffset);
        const double atm = CameraI16(kCamAtm) + qelrad::kKelvinOffset;
        (void)p.SetAtmTemp(atm);
        (void)p.SetDistance(CameraU16(kCamDistance));
        // An emissivity byte of 100 or more means 1.0.
        const BYTE e = CameraByte(kCamEmissivity);
        (void)p.SetEmissivity(e >= 100 ? 1.0 : e * kHundredth);
        (void)p.SetRelHum(CameraByte(kCamHumidity) * kHundredth);
        const double est = ParamByte(kParamEstTrans) * kHundredth;
        if (est > 0.0 && p.SetEstTransmission(est) == QERR_OK)
            p.SetUseEstTransmission(1);
        else
            p.SetUseEstTransmission(0);
        const BYTE optTrans = CameraByte(kCamOptTrans);
        // Optic values are taken from the block when there is a parameter tag or a non-zero optic
        // transmission. Otherwise the optic is transparent at the atmospheric temperature.
        if (m_bParamTag || optTrans != 0) {
            (void)p.SetExtOptTrans(optTrans == 0 ? 1.0 : optTrans * kHundredth);
            (void)p.SetExtOptTemp(CameraI16(kCamOptTemp) + qelrad::kKelvinOffset);
        } else {
            (void)p.SetExtOptTrans(1.0);
            (void)p.SetExtOptTemp(atm);
        }
        double ref = 0.0;
        // The reference temperature comes from the raw value at offset 61, only when spot 2 is
        // flagged; otherwise it is 0.
        if (CameraByte(kCamMark) == 0 && CameraByte(kCamSpotsValid) >= 2 && CameraI16(kCamSpot2) == 1) {
            LONG state = VSTATE_VALUE;
            ref = RawToTemp(CameraI16(kCamRefRaw), state);
        }
        (void)p.SetRefTemp(ref);
    };
    // Writes the SDK's parameters into the camera and parameter blocks, which are the file's own
    // bytes, so saving keeps them.
    const auto toFile = [this](const CQelObjParams& p) {
        const auto putI16 = [this](std::size_t at, std::int16_t v) { put_u16(m_camera, at, static_cast<std::uint16_t>(v)); };
        putI16(kCamAmb, to_celsius_word(p.GetAmbTemp()));
        putI16(kCamAtm, to_celsius_word(p.GetAtmTemp()));
        putI16(kCamOptTemp, to_celsius_word(p.GetExtOptTemp()));
        put_u16(m_camera, kCamDistance, qelsdk::SaturateRound<std::uint16_t>(p.GetDistance()));
        m_camera[kCamEmissivity] = to_hundredths(p.GetEmissivity());
        m_camera[kCamHumidity] = to_hundredths(p.GetRelHum());
        m_camera[kCamOptTrans] = to_hundredths(p.GetExtOptTrans());
        PutParamByte(kParamEstTrans, to_hundredths(p.GetUseEstTransmission() ? p.GetEstTransmission() : 0.0));
    };
    ApplyObjParams(fromFile, toFile);
    // Resets the calibrated range, then rebuilds the extension for the new gain and offset.
    SetCalibratedRange(m_nCalLow, m_nCalHigh);
    ComputeExtension();
    return QERR_OK;
}

// Tells the base how values beyond the raw range extend: the raw value and slope at each end of
// the calibration, in the current output unit.
void CTiffImage33::ComputeExtension()
{
    const LONG code = m_nOutputCode;
    if (qelrad::IsTemperatureOutput(code)) {
        // Slopes are taken over a tenth of the range at each end, e.g. 25.5 K for a 255 K range.
        const double step = (m_dHigh - m_dLow) / 10.0;
        const auto raw = [this](double kelvin) { return ObjSigToRaw(TempToSignal(kelvin)); };
        const double r1 = raw(m_dLow);
        const double r2 = raw(m_dHigh);
        double s1 = (raw(m_dLow + step) - r1) / step;
        double s2 = (r2 - raw(m_dHigh - step)) / step;
        if (qelrad::TempUnitOf(code) == TUNIT_F) {
            s1 *= qelrad::kFahrenheitToKelvinScale;
            s2 *= qelrad::kFahrenheitToKelvinScale;
        }
        SetExtension(KelvinToUnit(m_dLow), r1, s1, KelvinToUnit(m_dHigh), r2, s2);
    } else if (qelrad::IsObjSigOutput(code)) {
        // For object signals, the table's ends bound the range. A flat table falls back to a step
        // of 1, so the slopes never divide by zero.
        const double a = m_lut[0];
        const double b = m_lut[255];
        double step = (b - a) / 10.0;
        if (!(step > 0.0)) step = 1.0;
        const double r1 = ObjSigToRaw(a);
        const double r2 = ObjSigToRaw(b);
        SetExtension(a, r1, (ObjSigToRaw(a + step) - r1) / step, b, r2, (r2 - ObjSigToRaw(b - step)) / step);
    } else {
        SetPlainExtension();
    }
}

// ---- CTiffImage35 ------------------------------------------------------------------------

CTiffImage35::CTiffImage35() : CTiffImage33(QIMG_TIFF35, 1) {}

CTiffImage35::~CTiffImage35() = default;

void CTiffImage35::Serialize(CQelArchive& ar)
{
    CTiffImage33::Serialize(ar);
    qellegacy::SerializeEmptyObject(ar, kTiffImage35RecordTag);
}

// Type 35 samples run 1..255, so both the calibrated and stored ranges are set to that after type
// 33's decoding.
LONG CTiffImage35::DecodeImage(BOOL bKeep)
{
    if (const LONG r = CTiffImage33::DecodeImage(bKeep)) return r;
    m_nCalLow = 1;
    m_nCalHigh = 255;
    m_nStoredLow = 1;
    m_nStoredHigh = 255;
    return QERR_OK;
}

double CTiffImage35::ScaleStep() const
{
    // Raw values per sample step: a scale of 1000..3550 gives 10. A degenerate scale gives 1.
    return m_nScaleHigh > m_nScaleLow ? (static_cast<double>(m_nScaleHigh) - m_nScaleLow) / 255.0 : 1.0;
}

// Sample v stands for raw v * step + low. With the scale above, 100 becomes 2000 before the
// type-33 conversion.
double CTiffImage35::RawToObjSig(double dRaw, const CTiffConversion& c, LONG& nState) const
{
    LONG ignored = VSTATE_VALUE;
    // The 8-bit ends decide the state: a sample of 1 or less is below, above 254 is above, and
    // otherwise the state the conversion's limits set is kept.
    const double s = CTiffImage33::RawToObjSig(dRaw * ScaleStep() + m_nScaleLow, c, ignored);
    // The 8-bit samples mark their own ends.
    if (dRaw <= 1.0)
        nState = VSTATE_BELOW;
    else if (dRaw > 254.0)
        nState = VSTATE_ABOVE;
    else
        nState = ignored;
    return s;
}

double CTiffImage35::ObjSigToRaw(double dSignal) const
{
    // Inverse of RawToObjSig. With gain 1 and offset 0, a signal of 2000 gives (2000-1000)/10 +
    // 0.5 = 100.5, truncated to 100.
    return std::trunc(((dSignal + m_conv.offset) / m_conv.gain - m_nScaleLow) / ScaleStep() + 0.5);
}
