// The temporary file a voice comment is played from: "mp3<hex>.mp3" for MP3 data,
// "wav<hex>.tmp" for a WAVE file, in the system's temporary folder. A name is taken only
// by creating its file exclusively, so a file or link that someone else put there is
// never written through.
#pragma once

#include <span>
#include <string>

#include "win/types.h"

namespace qelsdk {

// Creates a new empty temporary file for a sound of the format (1 MP3, 2 ADPCM) and gives
// its path. 0, or 38 (QERR_TEMP_FILE) when no name could be made.
LONG CreateSoundTempFile(LONG format, std::u16string& path);

// Writes the playable file for the sound into the temporary file at path, which must
// exist: the MP3 data as they are, or the WAVE file decoded from the ADPCM data. 0, or 28
// (QERR_NO_SOUND) when the file could not be written.
LONG WriteSoundTempFile(const std::u16string& path, LONG format, std::span<const BYTE> data);

}  // namespace qelsdk
