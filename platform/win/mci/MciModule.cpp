// The sound module (MciSoundModule.h), loaded from the layer's own folder when a media
// device first plays, and what the devices ask of it.
#include <dlfcn.h>

#include <string>

#include "MciSoundModule.h"

namespace win::mci {

namespace module {

namespace {

// The folder of the layer's own library, where the sound module lies beside it.
std::string SoundModuleFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&SoundModuleFolder), &info) || !info.dli_fname) return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

const Entry* Get()
{
    static const Entry* const loaded = [] {
        const std::string path = SoundModuleFolder() + "/" + kModule;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return static_cast<const Entry*>(nullptr);
        const auto entry = reinterpret_cast<EntryProc>(dlsym(handle, kEntrySymbol));
        return entry ? entry() : nullptr;
    }();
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
