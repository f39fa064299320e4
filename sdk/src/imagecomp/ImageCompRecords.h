// The stored forms of the image component's own settings: the 42-byte record of its
// archive object, and the items of the older raw stream (settings, text block, object
// parameters, scale, text comments) with the checks every one of their fields meets.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/QelArchive.h"
#include "win/types.h"

namespace imagecomp {

// The component's object: markers before the nested objects of the object parameters, the
// scale and the comments, the settings record, the file's objects, then a data record of
// the end's tag standing in for the end header.
inline constexpr DWORD kMarkerComments = 1011;
inline constexpr DWORD kMarkerObjParams = 1012;
inline constexpr DWORD kMarkerScale = 1013;
inline constexpr DWORD kMarkerVersion = 1;
inline constexpr DWORD kClosingTag = 101;

// The settings record: the common 20 bytes (tag 1000, version 1), then u32 file type,
// u32 preferred output code, u32 distance unit, i16 UseObjParOfNewImg, u32
// UseAnalysisOfNewImg, u32 the carried state word; 42 bytes, packed.
inline constexpr DWORD kSettingsTag = 1000;
inline constexpr DWORD kSettingsVersion = 1;
inline constexpr DWORD kSettingsSize = 42;

struct SettingsRecord {
    DWORD fileType = 0;
    DWORD prefOutputCode = 1;
    DWORD distUnit = 1;
    SHORT useObjParOfNewImg = 1;
    DWORD useAnalysisOfNewImg = 1;
    DWORD carriedState = 1;
};

std::vector<std::uint8_t> MakeSettingsRecord(const SettingsRecord& settings);
// The fields of a record of at least 42 bytes (the caller checked the size).
SettingsRecord ReadSettingsRecord(const QelRecord& record);

// ---- the older raw stream -------------------------------------------------------------------

inline constexpr WORD kLegacySettingsItem = 2001;
inline constexpr WORD kLegacyTextBlockItem = 2007;
inline constexpr WORD kLegacyObjParamsItem = 2015;
inline constexpr WORD kLegacyScaleItem = 2016;
inline constexpr WORD kLegacyCommentsItem = 2035;

// The older settings record, a sized block: u32 block length at 0, u32 version at 4, u32
// offset of the raw data at 8, u32 file type at 12, u32 raw data size at 16, u32 preferred
// output code at 24, u32 distance unit at 28, i16 UseObjParOfNewImg at 32, u32
// UseAnalysisOfNewImg at 34 and, from version 3 on, the carried state word at 568.
inline constexpr std::size_t kLegacySettingsFixedSize = 38;
inline constexpr std::size_t kLegacyCarriedStateOffset = 568;

struct LegacySettings {
    DWORD version = 0;
    DWORD fileType = 0;
    DWORD prefOutputCode = 1;
    DWORD distUnit = 1;
    SHORT useObjParOfNewImg = 1;
    DWORD useAnalysisOfNewImg = 1;
    bool hasCarriedState = false;
    DWORD carriedState = 1;
    // The raw image data inside the block (empty when the record carries none).
    std::span<const std::uint8_t> rawData;
};

// 0, or 36 for a block shorter than its fixed fields, a version 0 record, or raw data
// that do not lie inside the block.
LONG ReadLegacySettings(std::span<const std::uint8_t> block, LegacySettings& out);

// The text block: u32 block length, u32 flags (bit 0: the texts come from the image file),
// then the label and value texts. False for a block too short for its flags.
bool SplitLegacyTextBlock(std::span<const std::uint8_t> block, std::span<const std::uint8_t>& texts,
                          BOOL& bFromFile);

// The comments' head block: u32 block length, u32 number of comments, u16 from-file flag.
// False for a block too short for them.
bool ReadLegacyCommentsHead(std::span<const std::uint8_t> block, DWORD& count, BOOL& bFromFile);

// A text block of the comments: u32 block length, then UTF-16 units up to the first 0 or
// the end of the block. False for a block too short for its length word.
bool ReadLegacyText(std::span<const std::uint8_t> block, std::u16string& text);

}  // namespace imagecomp
