// The AI/DI block: a 372-byte header, 140 carried bytes, 13-bit samples from 512 on and a
// 4608-byte trailer at the header's offset P; "AI" blocks are big-endian, "DI" blocks
// little-endian, except that an "AI" block whose probe word says little-endian is read and
// written little-endian throughout (StoredBigEndian). The reader and the writer share these
// offsets and byte-order tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "win/types.h"

namespace qelaidi {

inline constexpr std::size_t kHeaderSize = 372;
inline constexpr std::size_t kSamples = 512;
inline constexpr std::size_t kTrailerSize = 4608;
inline constexpr std::size_t kSub2 = 4096;
inline constexpr std::size_t kSub3 = 4598;
// A resampled block: the samples and the trailer behind 512 bytes.
inline constexpr std::size_t kBlockOverhead = kSamples + kTrailerSize;

inline constexpr std::string_view kIds[] = {"AI01", "DI01", "AI02", "DI02"};
// The camera line whose pictures get the aspect correction and the leap-day fix: names its
// models begin with (compared over their length).
inline constexpr std::string_view kLine21Models[] = {"QVX-417", "Quarvelix2"};

// Header fields.
inline constexpr std::size_t kHdrId = 0;
inline constexpr std::size_t kHdrProbe = 10;
inline constexpr std::size_t kHdrTrailer = 14;
inline constexpr std::size_t kHdrSub2 = 18;
inline constexpr std::size_t kHdrSub3 = 22;
inline constexpr std::size_t kHdrHeight = 26;
inline constexpr std::size_t kHdrWidth = 28;
inline constexpr std::size_t kHdrCamera = 30;
inline constexpr std::size_t kHdrCameraSize = 22;
inline constexpr std::size_t kHdrSerial = 52;
inline constexpr std::size_t kHdrSerialSize = 10;
inline constexpr std::size_t kHdrFrameRate = 62;
inline constexpr std::size_t kHdrLens = 64;
inline constexpr std::size_t kHdrLensSize = 32;
inline constexpr std::size_t kHdrInfo = 96;
inline constexpr std::size_t kHdrFilter = 132;
inline constexpr std::size_t kHdrFilterSize = 32;
inline constexpr std::size_t kHdrR = 170;
inline constexpr std::size_t kHdrB = 174;
inline constexpr std::size_t kHdrF = 178;
inline constexpr std::size_t kHdrAlpha1 = 190;
inline constexpr std::size_t kHdrAlpha2 = 194;
inline constexpr std::size_t kHdrBeta1 = 198;
inline constexpr std::size_t kHdrBeta2 = 202;
inline constexpr std::size_t kHdrX = 206;
inline constexpr std::size_t kHdrUpper = 210;
inline constexpr std::size_t kHdrLower = 214;
inline constexpr std::size_t kHdrAnalysis = 360;
inline constexpr std::size_t kHdrOpticsTemp = 364;
inline constexpr std::size_t kHdrOpticsTrans = 368;

// Trailer fields (from P).
inline constexpr std::size_t kTrlDescription = 10;
inline constexpr std::size_t kTrlFlags = 2012;
inline constexpr std::size_t kTrlFlagsByte1 = 2013;
inline constexpr std::size_t kTrlKind = 2016;
inline constexpr std::size_t kTrlRawOffset = 2018;
inline constexpr std::size_t kTrlLevel = 2020;
inline constexpr std::size_t kTrlSpan = 2022;
inline constexpr std::size_t kTrlAtmTemp = 2024;
inline constexpr std::size_t kTrlAmbTemp = 2032;
inline constexpr std::size_t kTrlEmissivity = 2040;
inline constexpr std::size_t kTrlDistance = 2048;
inline constexpr std::size_t kTrlEstTrans = 2056;
inline constexpr std::size_t kTrlHumidity = 2064;
inline constexpr std::uint32_t kFlagMode1 = 0x1;
inline constexpr std::uint8_t kFlagResampled = 0x08;  // in byte 1 of the flags
inline constexpr std::uint32_t kFlagNonRadiometric = 0x1000;
// Sub-block 2 and 3 fields (from P + 4096, P + 4598).
inline constexpr std::size_t kSub2Word0 = 0;
inline constexpr std::size_t kSub2Word2 = 2;
inline constexpr std::size_t kSub2Time = 8;
inline constexpr std::size_t kSub2Zoom = 40;
inline constexpr std::size_t kSub3Word = 2;

// Byte-order tables: -3 eight bytes, -2 four, -1 two, n > 0 skips n, 0 ends.
inline constexpr std::int16_t kSwapHeader[] = {6,  -1, -1, -2, -2, -2, -2, -1, -1, 32, -1, 32, -2, 64, -1, -1, -1,
                                                -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, 88, -1, -1,
                                                -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -1, -2, -2, -2, 0};
inline constexpr std::int16_t kSwapTrailer[] = {-1, -1, -1, -1, 2004, -2, -1, -1, -1, -1, -3, -3, -3, -3, -3, -3,
                                                 -1, -1, -1, -1, -1, -1, -1, 30,   -2, -2, 100, -2, -2, -1, 0};
inline constexpr std::int16_t kSwapSub2[] = {-1, -1, -2, -2, -2, -1, -1, 12, -1, -1, -1, -2, 0};
inline constexpr std::int16_t kSwapSub3[] = {-1, -1, -1, -1, -1, 0};

// Whether a block still in the order it was stored in is big-endian: an "AI" block is,
// unless its probe word reads below 65536 little-endian (such a block was written
// little-endian throughout). "DI" blocks and blocks shorter than a header are not.
inline bool StoredBigEndian(std::span<const BYTE> head)
{
    if (head.size() < kHeaderSize || head[kHdrId] != 'A') return false;
    // Little-endian at or above 65536: one of the probe word's two high bytes is set.
    return head[kHdrProbe + 2] != 0 || head[kHdrProbe + 3] != 0;
}

// Raw samples are 13-bit.
inline constexpr LONG kRawMin = 1;
inline constexpr LONG kRawMax = 8191;

}  // namespace qelaidi
