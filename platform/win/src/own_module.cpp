#include "win/own_module.h"

#include <dlfcn.h>

#include <string>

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

}  // namespace

void* own_module_entry(const char* module, const char* entrySymbol)
{
    const std::string path = own_library_folder() + "/" + module;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return dlsym(handle, entrySymbol);
}

}  // namespace win::detail
