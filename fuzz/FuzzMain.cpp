// libFuzzer's entry points around a target's two functions. Before the first input the
// registry is pointed at a scratch file of the process, so a run never touches the user's.
// Run as `<target> --write-seeds=DIR` it writes the target's seeds into DIR and exits
// (libFuzzer passes over flags that begin with two dashes, and this one is seen first).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "FuzzSupport.h"
#include "win/module.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    namespace fs = std::filesystem;
    static const std::string registry =
        (fs::temp_directory_path() / ("qelfuzz-registry-" + std::to_string(getpid()))).string();
    setenv("QEL_REGISTRY", registry.c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        fs::remove(registry, ec);
        qelfuzz::RemoveScratch();
    });

    // A module that a target loads and frees again with each input would take its coverage
    // counters with it when it goes, and the fuzzer would write into freed pages: the
    // resource library the controls read their texts from is loaded here, once, and kept.
    (void)LoadLibraryW(u"TavResources.dll");

    constexpr const char* kSeedFlag = "--write-seeds=";
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (std::strncmp(arg, kSeedFlag, std::strlen(kSeedFlag)) != 0) continue;
        try {
            qelfuzz::Seeds seeds(arg + std::strlen(kSeedFlag));
            qelfuzz::WriteSeeds(seeds);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "writing seeds failed: %s\n", e.what());
            std::exit(1);
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qelfuzz::FuzzOne(std::span<const std::uint8_t>(data, size));
    return 0;
}
