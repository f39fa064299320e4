#include "win/own_module.h"

#include <dlfcn.h>

#include <string>
#include <utility>

namespace win::detail {

namespace {

// The folder of the layer's own library, found from the address of code within it.
std::string own_library_folder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&own_library_folder), &info) || !info.dli_fname) return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Gives null, with the reason in `why` when asked: the loader's own words, which say best
// what is missing or broken (and last only until the thread's next call to it).
void* failed(std::string* why, std::string otherwise)
{
    if (why) {
        const char* said = dlerror();
        *why = said ? std::string(said) : std::move(otherwise);
    }
    return nullptr;
}

}  // namespace

void* own_module_entry(const char* module, const char* entrySymbol, std::string* why)
{
    const std::string path = own_library_folder() + "/" + module;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return failed(why, path + ": cannot be opened");
    (void)dlerror();
    void* entry = dlsym(handle, entrySymbol);
    if (!entry) return failed(why, path + ": has no " + entrySymbol);
    return entry;
}

}  // namespace win::detail
