// The sound module's one entry point, which the layer looks up when a media device first
// plays.
#include "MciSoundModule.h"

namespace {

const win::mci::module::Entry kEntry{&win::mci::module::DecodeMpeg, &win::mci::module::MakeServerSink};

}  // namespace

extern "C" __attribute__((visibility("default"))) const win::mci::module::Entry* QelMciSoundModule() { return &kEntry; }
