// The stored forms of a voice comment: the sound component's archive record and the
// sound item of the older raw stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/QelArchive.h"

namespace qelsdk {

// Sound formats: what the data of a voice comment hold.
enum QelSoundFormat : LONG {
    SOUND_NONE = 0,
    SOUND_MP3 = 1,
    SOUND_ADPCM2 = 2,  // 2-bit ADPCM, four codes to a byte
};

// The component's own records: 1000 (version 1, nothing else) opens its object; 1001
// (version 1) holds {u32 0, u32 0, u32 format, u32 n, n bytes} after the common head.
inline constexpr DWORD kSoundTagOpen = 1000;
inline constexpr DWORD kSoundTagData = 1001;
inline constexpr DWORD kSoundRecordVersion = 1;
inline constexpr DWORD kSoundRecordFixedSize = 28;

// Item id of the older stream's sound item, and the fixed part of its sized block:
// u32 block size at 0, u32 flag at 4, u32 format at 10, u32 sound size at 46; the sound
// data end the block.
inline constexpr std::uint16_t kLegacySoundItem = 2006;
inline constexpr std::size_t kLegacySoundFixedSize = 50;

struct SoundData {
    LONG format = SOUND_NONE;
    std::span<const std::uint8_t> bytes;
};

// Record 1001 for the sound.
std::vector<std::uint8_t> MakeSoundRecord(LONG format, std::span<const std::uint8_t> data);
// Reads record 1001: the format and a view of the data inside the record. Throws
// CQelArchiveError(36) when the record does not hold the bytes it announces.
SoundData ReadSoundRecord(const QelRecord& record);

struct LegacySound {
    DWORD flag = 0;
    SoundData sound;
};
// Reads the older stream's sound block (laid out as stored, its size word first). False
// when the block is shorter than its fixed part, its size word disagrees with what was
// read, or the sound does not fit behind the fixed part.
bool ReadLegacySoundBlock(std::span<const std::uint8_t> block, LegacySound& out);

}  // namespace qelsdk
