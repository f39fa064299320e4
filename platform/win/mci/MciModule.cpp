// The sound module (MciSoundModule.h), loaded from the layer's own folder when a media
// device first plays, and what the devices ask of it.
#include "MciSoundModule.h"

#include <cstdio>
#include <string>

#include "win/own_module.h"

namespace win::mci {

namespace module {

namespace {

// Without the module every sound plays in silence: the reason is told once, where whoever
// runs the program sees it.
const Entry* Load()
{
    std::string why;
    const Entry* entry = ::win::detail::own_module_table<EntryProc>(kModule, kEntrySymbol, &why);
    if (!entry)
        std::fprintf(stderr, "sound: the sound module cannot be loaded (%s); sounds play in silence\n", why.c_str());
    return entry;
}

}  // namespace

const Entry* Get()
{
    static const Entry* const loaded = Load();
    return loaded;
}

}  // namespace module

std::unique_ptr<PcmSource> OpenMpegSamples(std::shared_ptr<const Bytes> file, std::uint64_t fromUs)
{
    if (!file || file->empty()) return nullptr;
    const module::Entry* sound = module::Get();
    return sound ? sound->openMpeg(std::move(file), fromUs) : nullptr;
}

std::unique_ptr<SoundSink> OpenServerSink()
{
    const module::Entry* sound = module::Get();
    return sound ? sound->serverSink() : nullptr;
}

}  // namespace win::mci
