// The two forms an analysis takes outside the SDK's own archive: the item an image file
// carries for each of its analyses (`CImageAnaItem`), and the analysis record of the older
// stream format (`CAnaLegacyRecord`), decoded from its bytes with every length checked.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imagefile/ImgFile.h"
#include "radiometry/QelObjParams.h"
#include "win/types.h"

// Override bits of the object parameters an item carries.
enum QelItemOverride : LONG {
    ITEM_OVERRIDE_EMISS = 1,
    ITEM_OVERRIDE_DIST = 2,
    ITEM_OVERRIDE_REFL = 4,
};

// One analysis as an image file stores it. Formats fill these when they read a file and
// write them when analyses are saved into an image; tools convert with ExchangeImageItem.
class CImageAnaItem : public CStoredItem {
public:
    CImageAnaItem() = default;
    CImageAnaItem(const CImageAnaItem&) = default;
    CImageAnaItem& operator=(const CImageAnaItem&) = default;
    ~CImageAnaItem() override = default;

    // Stores the solid flag zero-extended and the three colours, and marks the colours set.
    void SetColors(SHORT nSolid, DWORD shapeColor, DWORD labelTextColor, DWORD labelBackColor);

    LONG nType = 0;
    std::u16string label;
    LONG nUnused = 0;
    LONG nNumber = 0;
    LONG bColorsSet = 0;
    LONG bSolidLabel = 1;
    DWORD shapeColor = 0xFFFF00;
    DWORD labelBackColor = 0xE1FFFF;
    DWORD labelTextColor = 0;
    LONG bCursor = 0;
    LONG nCursorIndex = 0;
    // When 1, objParams holds the analysis's own parameters; their override bits
    // (QelItemOverride) say which of them the analysis overrides.
    LONG bOwnObjParams = 0;
    CQelObjParams objParams;
    std::vector<POINT> points;
    std::array<BYTE, 36> operandBlock{};
    LONG bShowMax = 0;
    LONG bShowMin = 0;
    std::array<BYTE, 36> displayBlock{};
};

// The older stream's analysis record, decoded. The stored form is a block of 32-bit words;
// the offsets below are byte offsets into it.
struct CAnaLegacyRecord {
    static constexpr std::size_t kSizeOffset = 0;
    static constexpr std::size_t kVersionOffset = 4;
    static constexpr std::size_t kItemIdOffset = 8;
    static constexpr std::size_t kNumberOffset = 12;
    static constexpr std::size_t kLabelPosOffset = 16;
    static constexpr std::size_t kLabelOffset = 24;
    static constexpr std::size_t kLabelUnits = 64;
    static constexpr std::size_t kSolidLabelOffset = 152;
    static constexpr std::size_t kAnyOverrideOffset = 156;
    static constexpr std::size_t kOverrideFlagsOffset = 160;  // emissivity, reflected, distance
    static constexpr std::size_t kParamValuesOffset = 172;    // f32 emissivity, kelvin, metres
    static constexpr std::size_t kShapeColorOffset = 184;
    static constexpr std::size_t kCursorOffset = 292;
    static constexpr std::size_t kPointBytesOffset = 300;
    static constexpr std::size_t kLabelPosFlagOffset = 304;
    static constexpr std::size_t kLabelColorsFlagOffset = 308;
    static constexpr std::size_t kLabelTextColorOffset = 312;
    static constexpr std::size_t kLabelBackColorOffset = 316;
    // The fixed part; the point data follow it.
    static constexpr std::size_t kFixedSize = 320;

    // Decodes a record. 0, or QERR_ARCHIVE_FORMAT (36) when the bytes do not hold what the
    // record announces: fewer bytes than the fixed part or than its size word, a size word
    // below the fixed part, or a point-data length that is not whole points or does not
    // fit in the record. A record of version 0 decodes (with nothing else read).
    static LONG Parse(std::span<const std::uint8_t> bytes, CAnaLegacyRecord& out);
    // Reads one record from a stream of records (its size word first) and advances past
    // it; 36 as Parse, or when the stream ends inside the record.
    static LONG ReadNext(std::span<const std::uint8_t>& stream, CAnaLegacyRecord& out);

    DWORD nVersion = 0;
    DWORD nItemId = 0;
    LONG nNumber = 0;
    POINT labelPos{};
    std::u16string label;
    LONG bSolidLabel = 1;
    LONG bAnyOverride = 0;
    LONG bOverrideEmiss = 0;
    LONG bOverrideRefl = 0;
    LONG bOverrideDist = 0;
    float fEmissivity = 0.0f;
    float fReflKelvin = 0.0f;
    float fDistance = 0.0f;
    DWORD shapeColor = 0;
    LONG bCursor = 0;
    LONG nCursorIndex = 0;
    // Version 2 or more: the label is anchored at labelPos.
    LONG bLabelPos = 0;
    // Version 3 or more: the label takes the two colours.
    LONG bLabelColors = 0;
    DWORD labelTextColor = 0;
    DWORD labelBackColor = 0;
    std::vector<POINT> points;
};
