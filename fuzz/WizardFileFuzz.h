// The wizard's side of the wizard-file target, reached from the fuzz support's side
// through plain types only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wizfuzz {

// Wizard files (their uncompressed record streams) written by the wizard itself, through
// the scratch path given.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Seeds(const std::u16string& scratch);

// Loads the wizard file at input into a sheet whose template is the seeds' one, reads
// out what the wizard object reads, and writes the report again to output.
void LoadAndUse(const std::u16string& input, const std::u16string& output);

}  // namespace wizfuzz
