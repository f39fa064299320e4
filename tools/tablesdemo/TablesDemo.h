// The parts of qeltablesdemo: each draws what it shows into the output folder and tells
// what it did on standard output. A part registers itself from its own source file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tablesdemo {

// Runs one part; 0 when it went as planned.
using PartFn = int (*)(const std::filesystem::path& folder);

struct Part {
    const char* name;
    PartFn run;
};

// The parts in the order their files were linked.
std::vector<Part>& Parts();

struct RegisterPart {
    RegisterPart(const char* name, PartFn run) { Parts().push_back({name, run}); }
};

}  // namespace tablesdemo
