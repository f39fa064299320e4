// The fixed-size legacy file: exactly 20446 bytes, an 846-byte header (little-endian) and a
// 140 x 140 picture of 8-bit samples stored as two interlaced fields. The reader and the
// writer share these offsets; every other header byte is carried over as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelfixed {

inline constexpr std::size_t kFileSize = 20446;
inline constexpr std::size_t kHeaderSize = 846;
inline constexpr std::size_t kSide = 140;
inline constexpr std::size_t kSampleCount = kSide * kSide;
inline constexpr std::uint8_t kFormatMark = 1;

// Header fields (byte offsets).
inline constexpr std::size_t kMark = 0;
inline constexpr std::size_t kRevision = 2;
inline constexpr std::size_t kParamText = 62;
inline constexpr std::size_t kFlags = 465;
inline constexpr std::size_t kKind = 479;
inline constexpr std::size_t kYear = 482;
inline constexpr std::size_t kMonth = 484;
inline constexpr std::size_t kDay = 486;
inline constexpr std::size_t kHour = 488;
inline constexpr std::size_t kMinute = 490;
inline constexpr std::size_t kSecond = 492;
inline constexpr std::size_t kModelSuffix = 542;
inline constexpr std::size_t kModelSuffixSize = 4;
inline constexpr std::size_t kSerial = 550;
inline constexpr std::size_t kSerialSize = 5;
inline constexpr std::size_t kLens = 556;
inline constexpr std::size_t kLensSize = 5;
inline constexpr std::size_t kFilter = 565;
inline constexpr std::size_t kFilterSize = 4;
inline constexpr std::size_t kPlanckR = 570;
inline constexpr std::size_t kPlanckB = 578;
inline constexpr std::size_t kPlanckF = 586;
inline constexpr std::size_t kRefDistance = 594;
inline constexpr std::size_t kTransA = 602;
inline constexpr std::size_t kTransB = 610;
inline constexpr std::size_t kSignalOffset = 618;
inline constexpr std::size_t kEmissivity = 626;
inline constexpr std::size_t kDistance = 642;
inline constexpr std::size_t kEstTrans = 658;
inline constexpr std::size_t kAtmTemp = 666;
inline constexpr std::size_t kAmbTemp = 674;
inline constexpr std::size_t kDiffOffset = 682;
inline constexpr std::size_t kDiffStep = 690;
inline constexpr std::size_t kLevel = 762;
inline constexpr std::size_t kSpan = 770;
inline constexpr std::size_t kIsoCount = 822;
inline constexpr std::size_t kSpotX = 823;
inline constexpr std::size_t kSpotY = 824;
inline constexpr std::size_t kIsoLevel1 = 826;
inline constexpr std::size_t kIsoLevel2 = 827;
inline constexpr std::size_t kSpotMode = 839;
inline constexpr std::size_t kOldIsoLevel = 840;
inline constexpr std::size_t kSamples = kHeaderSize;

// The header revision from which on the analyses use the newer layout.
inline constexpr std::uint8_t kNewerLayoutRevision = 54;
// Flag of samples stored in 8-bit mode.
inline constexpr std::uint8_t kFlagStoredMode1 = 0x20;

// A structured-storage file carries the header from offset 2 on in one stream and the
// samples, bottom-up, in another.
inline constexpr std::size_t kStreamHeaderBase = 2;

// The stored row of image row y: the odd rows come first, then the even ones.
constexpr std::size_t StoredRow(std::size_t y) { return (kSide / 2) * (1 - (y % 2)) + y / 2; }

}  // namespace qelfixed
