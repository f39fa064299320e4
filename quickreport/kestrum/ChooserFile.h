// Template-chooser files (".ksm"): the one writer, and Kestrum's line reader.
//
// A chooser file is 8-bit text (Windows-1252) of exactly two lines, each ended by CR LF:
// "Word", then "Template=" and the template's full path. For a template path of n
// characters the file is 17 + n bytes.
#pragma once

#include <string>
#include <string_view>

namespace kestrum {

// Kestrum reads files up to this size; a larger one counts as unreadable.
constexpr size_t kMaxChooserFileBytes = 64 * 1024;

// The template's full path as the file holds it: the folder and the name joined by one
// separator, the folder left as it is (it may be empty).
std::u16string JoinTemplatePath(std::u16string_view folder, std::u16string_view name);

// The bytes of a chooser file naming that template path.
std::string ChooserFileBytes(std::u16string_view templatePath);

// Writes the chooser file for the template folder and name. The file's path is cut at its
// first NUL. The new bytes are written whole beside the old file and then take its place,
// so a failed write leaves what was there before. False when the file could not be
// written (the last error says why).
bool WriteChooserFile(std::u16string_view filePath, std::u16string_view folder, std::u16string_view name);

// What Kestrum takes from a chooser file.
struct ChooserTemplate {
    bool found = false;        // a line gave a template (the last such line wins)
    std::u16string folder;     // before the path's last separator; empty without one
    std::u16string name;       // after it; the whole path without one
};

// Kestrum's reading of a file's bytes: lines end at CR or CR LF (a lone LF stays in its
// line); a line equal to "Word" (any case) is passed over; any other line holding
// "Template=" anywhere (any case) gives the template as the line less its first nine
// characters; other lines are ignored.
ChooserTemplate ReadChooserLines(std::string_view bytes);

// The path of a command-line argument: a leading double quote is removed, and then a
// double quote that is the path's first one and its last character.
std::u16string UnquotePath(std::u16string_view path);

// Reads the chooser file at the path (unquoted as above). False when the file cannot be
// opened or read, or is larger than kMaxChooserFileBytes; `out` is then left alone.
bool ReadChooserFile(std::u16string_view path, ChooserTemplate& out);

}  // namespace kestrum
