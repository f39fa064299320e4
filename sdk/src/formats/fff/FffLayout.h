// The FFF file's byte layout: the block header, the directory entry, the record types and
// the fields of the pixel and camera records that the SDK reads and writes. The reader, the
// writer and the synthetic test files are all built from these tables, so the three agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace qelfff {

// ---- block header (64 bytes, at the start of every block of a file) ------------------------

inline constexpr std::size_t kHeaderSize = 64;
// "FFF" and a zero byte, read as a little-endian u32.
inline constexpr std::uint32_t kMagic = 0x464646;
inline constexpr std::size_t kHdrMagic = 0;
inline constexpr std::size_t kHdrCreator = 4;
inline constexpr std::size_t kCreatorSize = 16;
inline constexpr std::size_t kHdrVersion = 20;
inline constexpr std::size_t kHdrDirOffset = 24;
inline constexpr std::size_t kHdrEntryCount = 28;
inline constexpr std::size_t kHdrNextIndex = 32;
inline constexpr std::size_t kHdrByteOrder = 36;
// The byte-order word that says the header and directory are in little-endian order; any
// other value says big-endian.
inline constexpr std::uint16_t kByteOrderLittle = 1;
// What the SDK writes.
inline constexpr char kCreator[] = "QEL IR";
inline constexpr std::uint32_t kFormatVersion = 100;
inline constexpr std::uint32_t kNextIndex = 2;
inline constexpr std::uint16_t kByteOrderWritten = 0;

// ---- directory entry (32 bytes) ------------------------------------------------------------

inline constexpr std::size_t kEntrySize = 32;
inline constexpr std::size_t kEntType = 0;      // u16; 0 = free entry
inline constexpr std::size_t kEntSubtype = 2;   // u16
inline constexpr std::size_t kEntVersion = 4;   // u32
inline constexpr std::size_t kEntIndex = 8;     // u32
inline constexpr std::size_t kEntOffset = 12;   // u32, from the start of the block
inline constexpr std::size_t kEntLength = 16;   // u32
inline constexpr std::size_t kEntParent = 20;   // u32
inline constexpr std::size_t kEntObjNum = 24;   // u32
inline constexpr std::size_t kEntChecksum = 28; // u32
// The index the SDK writes.
inline constexpr std::uint32_t kEntryIndexWritten = 1;

// A directory entry in host form.
struct DirEntry {
    std::uint16_t type = 0;
    std::uint16_t subtype = 0;
    std::uint32_t version = 0;
    std::uint32_t index = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t parent = 0;
    std::uint32_t objNum = 0;
    std::uint32_t checksum = 0;
};

// ---- record types --------------------------------------------------------------------------

enum RecordType : std::uint16_t {
    REC_FREE = 0,
    REC_PIXELS = 1,
    REC_CAMERA = 32,
    REC_MEASURE = 33,
    REC_PALETTE = 34,
    REC_TEXT = 35,
    REC_VOICE = 36,
};

enum PixelSubtype : std::uint16_t {
    PIX_PLAIN = 2,
    PIX_PNG = 3,
};

// Subtype and version the writer gives each record it writes.
inline constexpr std::uint16_t kWrittenSubtype = 1;
inline constexpr std::uint32_t kPixelsVersion = 100;
inline constexpr std::uint32_t kCameraVersion = 102;
inline constexpr std::uint32_t kMeasureVersion = 260;
inline constexpr std::uint32_t kPaletteVersion = 103;
inline constexpr std::uint32_t kTextVersion = 101;
inline constexpr std::uint32_t kVoiceVersion = 100;
// A measurement record is read only from an entry of this version or later.
inline constexpr std::uint32_t kMeasureMinVersion = 256;
// The name under which a record of a type the SDK does not know is kept.
inline constexpr char16_t kForeignName[] = u"Unknown";

// A directory of this many raw blocks or more gets 16 spare entries.
inline constexpr std::size_t kSpareEntriesFrom = 14;
inline constexpr std::size_t kSpareEntries = 16;
// Record data start on multiples of this.
inline constexpr std::size_t kRecordAlign = 4;

// ---- pixel record ----------------------------------------------------------------------------
// A 32-byte header with the layout of the camera record's first 32 bytes, then the samples
// (u16, row by row), plain or as a PNG stream.

inline constexpr std::size_t kGeomSize = 32;
inline constexpr std::size_t kGeoOrderMark = 0;   // u16 bytes per sample (2); above 16: big-endian
inline constexpr std::size_t kGeoWidth = 2;       // u16
inline constexpr std::size_t kGeoHeight = 4;      // u16
inline constexpr std::size_t kGeoFirstCol = 10;   // u16 first valid column
inline constexpr std::size_t kGeoLastCol = 12;    // u16 last valid column
inline constexpr std::size_t kGeoFirstRow = 14;   // u16 first valid row
inline constexpr std::size_t kGeoLastRow = 16;    // u16 last valid row
inline constexpr std::size_t kGeoHalfRes = 22;    // u16 half-resolution flag
inline constexpr std::uint16_t kBytesPerSample = 2;
// An order mark above this says the structure is big-endian.
inline constexpr std::uint16_t kOrderMarkMax = 16;

// ---- camera record ---------------------------------------------------------------------------

inline constexpr std::size_t kCameraSize = 1148;  // the fields the SDK reads end here
inline constexpr std::size_t kCamObjPar = 32;     // object-parameter block, 48 bytes
inline constexpr std::size_t kCamEmissivity = 32;
inline constexpr std::size_t kCamDistance = 36;
inline constexpr std::size_t kCamReflTemp = 40;
inline constexpr std::size_t kCamAtmTemp = 44;
inline constexpr std::size_t kCamExtOptTemp = 48;
inline constexpr std::size_t kCamExtOptTrans = 52;
inline constexpr std::size_t kCamAtmTrans = 56;
inline constexpr std::size_t kCamRelHum = 60;
inline constexpr std::size_t kCamCalib = 80;      // calibration block, 132 bytes
inline constexpr std::size_t kCamPlanckR = 88;
inline constexpr std::size_t kCamPlanckB = 92;
inline constexpr std::size_t kCamPlanckF = 96;
inline constexpr std::size_t kCamAlpha1 = 112;
inline constexpr std::size_t kCamAlpha2 = 116;
inline constexpr std::size_t kCamBeta1 = 120;
inline constexpr std::size_t kCamBeta2 = 124;
inline constexpr std::size_t kCamAtmX = 128;
inline constexpr std::size_t kCamRangeTemp7 = 144;  // reported as information 7
inline constexpr std::size_t kCamRangeTemp6 = 148;  // reported as information 6
inline constexpr std::size_t kCamCalMax = 152;
inline constexpr std::size_t kCamCalMin = 156;
inline constexpr std::size_t kCamTrustMax = 160;
inline constexpr std::size_t kCamTrustMin = 164;
inline constexpr std::size_t kCamMinScaleSpan = 176;
inline constexpr std::size_t kCamModel = 212;      // 32 bytes of text
inline constexpr std::size_t kCamModelSize = 32;
inline constexpr std::size_t kCamSerial = 260;     // 16 bytes of text
inline constexpr std::size_t kCamSerialSize = 16;
inline constexpr std::size_t kCamLens = 368;       // 32 bytes of text
inline constexpr std::size_t kCamLensSize = 32;
inline constexpr std::size_t kCamLensValue = 436;  // f32
inline constexpr std::size_t kCamFilter = 492;     // 32 bytes of text
inline constexpr std::size_t kCamFilterSize = 32;
inline constexpr std::size_t kCamRawScale = 776;   // raw-scale block, 48 bytes
inline constexpr std::size_t kCamJ0 = 776;         // i32
inline constexpr std::size_t kCamJ1 = 780;         // f32
inline constexpr std::size_t kCamLowRaw = 784;     // u16
inline constexpr std::size_t kCamHighRaw = 786;    // u16
inline constexpr std::size_t kCamLinSwitch = 788;  // u16
inline constexpr std::size_t kCamLinCoef = 792;    // f32
inline constexpr std::size_t kCamLinOffset = 796;  // i32
inline constexpr std::size_t kCamLevel = 824;      // i32
inline constexpr std::size_t kCamSpan = 828;       // i32
inline constexpr std::size_t kCamLayout = 832;     // u16: 0 gives sample layout 2, else 1
inline constexpr std::size_t kCamZoom = 876;       // f32
inline constexpr std::size_t kCamPanX = 880;       // i16
inline constexpr std::size_t kCamPanY = 882;       // i16
inline constexpr std::size_t kCamTime = 900;       // u32 seconds since 1970 (UTC)
inline constexpr std::size_t kCamStoreFlags = 972; // bit 2: pixels stored as 8-bit
inline constexpr std::size_t kCamFrameRate = 1124; // u16; 0 reads as 50
inline constexpr std::uint16_t kDefaultFrameRate = 50;
inline constexpr std::size_t kObjParSize = 48;
inline constexpr std::size_t kCalibSize = 132;
inline constexpr std::size_t kRawScaleSize = 48;

// ---- other records ---------------------------------------------------------------------------

inline constexpr std::size_t kPaletteHeaderSize = 112;
inline constexpr std::uint16_t kPaletteHostCount = 224;
inline constexpr std::size_t kPaletteMarkOffset = 28;
inline constexpr std::uint16_t kRecordMark = 53;        // palette, text and voice records
inline constexpr std::uint16_t kRecordMarkSwapped = 0x3500;
inline constexpr std::size_t kMeasureHeaderSize = 12;
inline constexpr std::size_t kMeasurePixelFormat = 6;   // u16 pixel-format word
inline constexpr std::uint16_t kMeasureHostMark = 1;
inline constexpr std::size_t kVoiceHeaderSize = 8;

// ---- raw-data form (the archive's copy of the file's data) --------------------------------

inline constexpr std::size_t kRawFormHeaderSize = 72;
inline constexpr std::uint32_t kRawFormMark = 1;

// ---- width lists ---------------------------------------------------------------------------------
// A structure is brought into host order field by field: runs of 32-bit or 16-bit fields,
// or bytes left as they are.

enum class Width : std::uint8_t { W32, W16, Bytes };

struct FieldRun {
    Width width;
    std::uint16_t count;  // fields (or bytes for Width::Bytes)
};

// The pixel record's header (and the camera record's first 32 bytes).
inline constexpr FieldRun kGeomWidths[] = {{Width::W16, 14}, {Width::W32, 1}};

// The camera record, 0 .. 1147.
inline constexpr FieldRun kCameraWidths[] = {
    {Width::W16, 14}, {Width::W32, 1},                              // 0: geometry
    {Width::W32, 12},                                               // 32: object parameters
    {Width::W32, 1},  {Width::Bytes, 4}, {Width::W32, 23},          // 80: calibration
    {Width::W16, 6},  {Width::W32, 5},                              // 180
    {Width::Bytes, 32}, {Width::Bytes, 16}, {Width::Bytes, 16},     // 212: texts
    {Width::Bytes, 16}, {Width::Bytes, 32}, {Width::Bytes, 8},
    {Width::Bytes, 16}, {Width::Bytes, 8},  {Width::Bytes, 8},
    {Width::W32, 1},                                                // 364
    {Width::Bytes, 32}, {Width::Bytes, 16}, {Width::Bytes, 16},     // 368: lens
    {Width::W16, 2},  {Width::W32, 14},                             // 432
    {Width::Bytes, 32}, {Width::Bytes, 16}, {Width::Bytes, 16},     // 492: filter
    {Width::W16, 2},  {Width::W32, 14},                             // 556
    {Width::Bytes, 32}, {Width::Bytes, 16}, {Width::Bytes, 16},     // 616
    {Width::W16, 2},  {Width::W32, 23},                             // 680
    {Width::W32, 2},  {Width::W16, 4},  {Width::W32, 2},            // 776: raw scale
    {Width::W32, 6},                                                // 800
    {Width::W32, 2},  {Width::W16, 2},  {Width::Bytes, 32},         // 824
    {Width::W32, 1},                                                // 868
    {Width::W32, 2},  {Width::W16, 2},  {Width::W32, 4},            // 872
    {Width::W32, 1},                                                // 900: time
    {Width::W32, 14}, {Width::W16, 4},  {Width::W32, 1},            // 904
    {Width::W16, 6},  {Width::W32, 25},                             // 972
    {Width::Bytes, 16}, {Width::W16, 2}, {Width::W32, 2},           // 1084
    {Width::W16, 2},  {Width::W32, 1},  {Width::W16, 6},            // 1112
    {Width::W32, 4},                                                // 1132 .. 1147
};

// The header and directory entry (for completeness of the tables the writer uses).
inline constexpr FieldRun kHeaderWidths[] = {
    {Width::Bytes, 4}, {Width::Bytes, 16}, {Width::W32, 4}, {Width::W16, 8}, {Width::W32, 3}};
inline constexpr FieldRun kEntryWidths[] = {{Width::W16, 2}, {Width::W32, 7}};

// The number of bytes a width list covers.
constexpr std::size_t WidthListSize(std::span<const FieldRun> runs)
{
    std::size_t n = 0;
    for (const FieldRun& r : runs)
        n += r.width == Width::W32 ? 4u * r.count : r.width == Width::W16 ? 2u * r.count : r.count;
    return n;
}

static_assert(WidthListSize(kGeomWidths) == kGeomSize);
static_assert(WidthListSize(kCameraWidths) == kCameraSize);
static_assert(WidthListSize(kHeaderWidths) == kHeaderSize);
static_assert(WidthListSize(kEntryWidths) == kEntrySize);

// Reverses the byte order of every field the list names, in place over the start of the
// bytes; false (nothing changed) when the bytes are shorter than the list.
inline bool SwapByWidths(std::span<std::uint8_t> bytes, std::span<const FieldRun> runs)
{
    if (bytes.size() < WidthListSize(runs)) return false;
    std::size_t at = 0;
    for (const FieldRun& r : runs) {
        if (r.width == Width::Bytes) {
            at += r.count;
            continue;
        }
        const std::size_t w = r.width == Width::W32 ? 4 : 2;
        for (std::size_t i = 0; i < r.count; ++i, at += w) {
            for (std::size_t lo = at, hi = at + w - 1; lo < hi; ++lo, --hi) std::swap(bytes[lo], bytes[hi]);
        }
    }
    return true;
}

}  // namespace qelfff
