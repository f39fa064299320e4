// The manager's reading of a template-chooser file: which template a quick report uses.
//
// The file is 8-bit text: "Word", CR LF, "Template=" and the template's path, CR LF. The
// manager does not read it line by line: it takes the first "Template" anywhere in the text
// (which a zero byte ends), the last "=" after it, and the path from there to the last CR
// after that "=", or to the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qr {

// The largest file read whole; a larger one reads as unreadable.
inline constexpr std::size_t kMaxTemplateFileSize = 64 * 1024;

// The candidate path the text names (still to be checked on disk), or nothing when the text
// holds no "Template" or no "=" after it.
std::optional<std::string> TemplateCandidate(std::span<const std::uint8_t> bytes);

enum class TemplateFileResult {
    Proceed,  // the drop goes on: with the template found, or with an empty one
    Stop,     // the file cannot be opened or its template does not exist
};

// Reads the file at `path`: `templatePath` becomes the existing template it names, or stays
// empty when the file cannot be read (a file over kMaxTemplateFileSize included) or names
// none. Stop when the file cannot be opened or names a template that is not there.
TemplateFileResult ReadTemplateFile(const std::u16string& path, std::u16string& templatePath);

}  // namespace qr
