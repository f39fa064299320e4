// The AFF container: a 64-byte big-endian header, a directory of four 32-byte slots at 64
// and records from 192 on, each but the last padded to a multiple of 4. The image records
// (type 2: a 568-byte header, type 51: a 3200-byte header, then 16-bit samples) are in
// host order once read. The reader and the writer share these offsets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelaff {

// The 64-byte file header starts at offset 0, so the directory at kDirOffset follows it directly
// with no gap.
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::size_t kDirOffset = 64;
inline constexpr std::size_t kDirSlots = 4;
inline constexpr std::size_t kEntrySize = 32;
// Records begin right after the directory: 64 + 4 × 32 = 192.
inline constexpr std::size_t kFirstRecord = kDirOffset + kDirSlots * kEntrySize;
inline constexpr std::uint32_t kVersion = 100;
// The array keeps its terminating zero, so sizeof(kCreator) counts six bytes.
inline constexpr char kCreator[] = "KULPA";

// Header fields.
inline constexpr std::size_t kHdrCreator = 4;
// Offsets inside the 64-byte header; kHdrCheck at 60 leaves four bytes before the header ends.
inline constexpr std::size_t kHdrVersion = 20;
inline constexpr std::size_t kHdrDirOffset = 24;
inline constexpr std::size_t kHdrRecords = 28;
inline constexpr std::size_t kHdrScanCount = 32;
inline constexpr std::size_t kHdrCheck = 60;

// Directory entry fields.
inline constexpr std::size_t kEntKind = 0;
// Offsets inside one 32-byte directory slot, counted from that slot's start at 64 + 32 × slot
// index.
inline constexpr std::size_t kEntVersion = 4;
inline constexpr std::size_t kEntOne = 8;
inline constexpr std::size_t kEntOffset = 12;
inline constexpr std::size_t kEntSize = 16;
inline constexpr std::size_t kEntStride = 20;
inline constexpr std::size_t kEntFrames = 24;

// Record kinds.
inline constexpr std::uint32_t kKindImage = 0x00010000;
// Kind codes go in the kEntKind field of a directory slot; the two entry versions below go in
// kEntVersion.
inline constexpr std::uint32_t kKindImageFrames = 0x00010003;
inline constexpr std::uint32_t kKindSeqImage = 0x000F0000;
inline constexpr std::uint32_t kKindSeqImageFrames = 0x000F0003;
inline constexpr std::uint32_t kKindSound = 0x00020001;
inline constexpr std::uint32_t kKindAnalysis = 0x00030000;
inline constexpr std::uint32_t kKindText = 0x00040000;
inline constexpr std::uint32_t kImageEntryVersion = 103;
inline constexpr std::uint32_t kOtherEntryVersion = 100;

// ---- the type-2 image record ----------------------------------------------------------------
inline constexpr std::size_t kRecHeaderSize = 568;
inline constexpr std::size_t kRecOrderMark = 0;
inline constexpr std::uint16_t kOrderMarkMax = 16;
inline constexpr std::size_t kRecWidth = 2;
inline constexpr std::size_t kRecHeight = 4;
inline constexpr std::size_t kRecX0 = 10;
inline constexpr std::size_t kRecX1 = 12;
inline constexpr std::size_t kRecY0 = 14;
inline constexpr std::size_t kRecY1 = 16;
inline constexpr std::size_t kRecEmissivity = 44;
inline constexpr std::size_t kRecDistance = 48;
inline constexpr std::size_t kRecAmbTemp = 52;
inline constexpr std::size_t kRecRefTemp = 56;
inline constexpr std::size_t kRecAtmTemp = 60;
inline constexpr std::size_t kRecHumidity = 64;
inline constexpr std::size_t kRecCalib = 68;  // R, B, F, alpha1, alpha2, beta1, beta2, X, Tup, Tlow
inline constexpr std::size_t kRecCalibCount = 10;
inline constexpr std::size_t kRecFrameRateByte = 110;
// The text fields lie back to back: the camera field at 112 + 31 ends at 143 where the serial
// begins, and 143 + 10 = 153 starts the lens field, which runs to the info field at 184.
inline constexpr std::size_t kRecCamera = 112;
inline constexpr std::size_t kRecCameraSize = 31;
inline constexpr std::size_t kRecSerial = 143;
inline constexpr std::size_t kRecSerialSize = 10;
inline constexpr std::size_t kRecLens = 153;
inline constexpr std::size_t kRecLensSize = 31;
inline constexpr std::size_t kRecInfo = 184;
inline constexpr std::size_t kRecFilter = 188;
inline constexpr std::size_t kRecFilterSize = 31;
inline constexpr std::size_t kRecTransmission = 222;
inline constexpr std::size_t kRecSignalOffset = 268;
inline constexpr std::size_t kRecGain = 272;
inline constexpr std::size_t kRecNonlinearity = 284;
inline constexpr std::size_t kRecRawLow = 288;
inline constexpr std::size_t kRecRawHigh = 290;
inline constexpr std::size_t kRecRawOffset = 294;
inline constexpr std::size_t kRecFrameRate = 336;
inline constexpr std::size_t kRecOpticsTemp = 344;
inline constexpr std::size_t kRecOpticsTrans = 346;
inline constexpr std::size_t kRecLevel = 348;
inline constexpr std::size_t kRecSpan = 352;
inline constexpr std::size_t kRecLayout = 356;
inline constexpr std::size_t kRecIsoAppearance = 358;
inline constexpr std::size_t kRecTime = 392;
inline constexpr std::size_t kRecZoom = 420;
inline constexpr std::size_t kRecDiffFlags = 428;
inline constexpr std::size_t kRecHasAnalyses = 430;
// Seven 16-byte analysis slots from 432 end at 432 + 7 × 16 = 544, where the table kSwap544 starts
// walking.
inline constexpr std::size_t kRecAnalyses = 432;
inline constexpr std::size_t kRecAnalysisCount = 7;
inline constexpr std::size_t kRecAnalysisSize = 16;

// Byte-order tables of the type-2 record header, each walked from its offset.
inline constexpr std::int16_t kSwap0[] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                           -1, -1, -1, 2,  0};
inline constexpr std::int16_t kSwap44[] = {-2, -2, -2, -2, -2, -2, 0};
inline constexpr std::int16_t kSwap68[] = {-2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -1, 1,  1,  21, 10, 10, 11,
                                            10, 10, -2, 11, 10, 10, 1,  -1, -1, 16, 4,  16, 4,  4,  0};
inline constexpr std::int16_t kSwap268[] = {-2, -2, -2, -2, -2, -1, -1, -1, -1, -2, -2, -2, -1, -1, -1, -1, -1,
                                             -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0};
inline constexpr std::int16_t kSwap348[] = {-2, -2, -1, -1, 16, 16, 0};
inline constexpr std::int16_t kSwap392[] = {-2, -2, -1, -1, 16, -2, -1, -1, 0};
inline constexpr std::int16_t kSwap544[] = {-2, -2, -2, -1, -1, -1, -1, -2, 0};
inline constexpr std::int16_t kSwap428[] = {-1, -1, 0};
inline constexpr std::int16_t kSwapAnalysis[] = {-1, -1, -1, -1, -1, -1, -1, -1, 0};

// ---- the type-51 image record --------------------------------------------------------------
inline constexpr std::size_t kSeqHeaderSize = 3200;
// DecodeImage reads the sample info, width, height, raw low and raw high as 16-bit values, and
// level, span and time as 32-bit values.
inline constexpr std::size_t kSeqSampleInfo = 106;
inline constexpr std::size_t kSeqWidth = 108;
inline constexpr std::size_t kSeqHeight = 110;
inline constexpr std::size_t kSeqRangeUpper = 268;
inline constexpr std::size_t kSeqRangeLower = 272;
// ScaleOutputCode maps 0 and 2 to OUT_DTEMP, 4 and 5 to OUT_DOBJSIG, and every other value to
// OUT_SIGNAL.
inline constexpr std::size_t kSeqScaleKind = 276;
inline constexpr std::size_t kSeqCamera = 342;
inline constexpr std::size_t kSeqSerial = 406;
inline constexpr std::size_t kSeqLens = 438;
inline constexpr std::size_t kSeqInfo = 536;
inline constexpr std::size_t kSeqFilter = 604;
inline constexpr std::size_t kSeqFrameRate = 748;
inline constexpr std::size_t kSeqRawLow = 816;
inline constexpr std::size_t kSeqRawHigh = 818;
// Both are read as 64-bit floats, so the high value at 824 fills the eight bytes up to the low
// value at 832.
inline constexpr std::size_t kSeqValueHigh = 824;
inline constexpr std::size_t kSeqValueLow = 832;
inline constexpr std::size_t kSeqLevel = 912;
inline constexpr std::size_t kSeqSpan = 916;
// Any nonzero value here makes GetSampleLayout return 1.
inline constexpr std::size_t kSeqLayout = 920;
inline constexpr std::size_t kSeqTime = 988;
inline constexpr std::size_t kSeqZoom = 1000;
inline constexpr std::size_t kSeqDescription = 1008;
// StorePixels sets bit 0 when it is given 8-bit samples and never clears it.
inline constexpr std::size_t kSeqFlags = 3056;
// DecodeImage reads at most kSeqTextSize − 1 = 63 bytes from each text field.
inline constexpr std::size_t kSeqTextSize = 64;

}  // namespace qelaff
