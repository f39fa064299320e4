// The media devices' heavy half: the MPEG audio decoder (FFmpeg's libraries) and the way
// out to the desktop's sound server (PulseAudio's client library). It lives in a module of
// its own, libqel_mci_sound.so, that the layer loads from its own folder when a device
// first plays, as the platform loads its codecs on demand: a process that plays nothing
// maps neither library, and starts as fast as it did before the devices were heard.
//
// The module and the layer are built together, so C++ objects cross the boundary; the
// module links nothing of the layer, and is never unloaded once loaded.
#pragma once

#include <cstdint>
#include <memory>

#include "MciMedia.h"
#include "MciSound.h"

namespace win::mci::module {

struct Entry {
    // The MPEG file decoded into 16-bit samples from `fromUs` on; null when nothing of it
    // decodes.
    std::unique_ptr<PcmSource> (*openMpeg)(std::shared_ptr<const Bytes> file, std::uint64_t fromUs);
    // A way out to the desktop's sound server, connected by its Open.
    std::unique_ptr<SoundSink> (*serverSink)();
};

inline constexpr const char* kModule = "libqel_mci_sound.so";
inline constexpr const char* kEntrySymbol = "QelMciSoundModule";
using EntryProc = const Entry* (*)();

// ---- inside the module (the fuzz target links these directly) -------------------------------
std::unique_ptr<PcmSource> DecodeMpeg(std::shared_ptr<const Bytes> file, std::uint64_t fromUs);
std::unique_ptr<SoundSink> MakeServerSink();

// ---- in the layer ---------------------------------------------------------------------------
// The module, loaded on first use and kept; null when it cannot be loaded: MPEG files are
// then timed but not heard, and no server is asked for.
const Entry* Get();

}  // namespace win::mci::module
