/*
 * Writes and reads template-chooser files. Writing builds the two-line bytes from the joined
 * template path, writes them to a temporary file in the target's folder, checks that the target
 * can take a write and then moves the temporary file over it. Any failure removes the temporary
 * file and keeps the Win32 error. Reading unquotes the path, refuses files over
 * kMaxChooserFileBytes, reads every byte and hands them to ReadChooserLines, where the last
 * template line fills the result.
 */
#include "ChooserFile.h"

#include <vector>

#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"

#ifndef ERROR_FILE_TOO_LARGE
// Defined here when the headers lack it, so that ReadChooserFile can report an oversized file.
#define ERROR_FILE_TOO_LARGE 223L
#endif

namespace kestrum {

namespace {

constexpr std::string_view kWordLine = "Word";
constexpr std::string_view kTemplateKey = "Template=";

// Only ASCII letters fold, so case-blind matching leaves every other Windows-1252 byte as it is.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool ContainsNoCase(std::string_view text, std::string_view key)
{
    if (key.size() > text.size()) return false;
    for (size_t at = 0; at + key.size() <= text.size(); ++at)
        if (EqualNoCase(text.substr(at, key.size()), key)) return true;
    return false;
}

size_t LastSeparator(std::u16string_view path) { return path.find_last_of(u"/\\"); }

std::u16string FolderOf(std::u16string_view path)
{
    const size_t cut = LastSeparator(path);
    // A bare file name lies in the current folder. A separator at index 0 keeps just that root
    // separator. Otherwise the folder ends before the separator, so "C:\a\b.ksm" gives "C:\a".
    if (cut == std::u16string_view::npos) return u".";
    if (cut == 0) return std::u16string(path.substr(0, 1));
    return std::u16string(path.substr(0, cut));
}

bool WriteAll(const char16_t* path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    ok = FlushFileBuffers(file) && ok;
    // The error is taken before CloseHandle, which may overwrite it, and is put back only on
    // failure.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok) SetLastError(error);
    return ok;
}

}  // namespace

std::u16string JoinTemplatePath(std::u16string_view folder, std::u16string_view name)
{
    std::u16string path(folder);
    // A separator is always added, even when the folder is empty, so folder "" and name "a.dot"
    // give "/a.dot".
    path += u'/';
    path += name;
    return path;
}

std::string ChooserFileBytes(std::u16string_view templatePath)
{
    // The bytes are 4 + 2 + 9, then the path, then 2 more: the 17 + n of the header when the path
    // converts at one byte per character.
    std::string bytes(kWordLine);
    bytes += "\r\n";
    bytes += kTemplateKey;
    bytes += win::WideToAnsi(templatePath);
    bytes += "\r\n";
    return bytes;
}

bool WriteChooserFile(std::u16string_view filePath, std::u16string_view folder, std::u16string_view name)
{
    // Everything from the first NUL on is dropped before the path is used.
    const std::u16string path(filePath.substr(0, filePath.find(u'\0')));
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const std::string bytes = ChooserFileBytes(JoinTemplatePath(folder, name));

    // The new file is written whole beside the old one and then takes its place, so that
    // a failed write leaves the earlier file as it was.
    std::vector<char16_t> temp(path.size() + 64, u'\0');
    // The temporary file sits in the target's own folder, so the move below stays inside one
    // folder.
    if (!GetTempFileNameW(FolderOf(path).c_str(), u"ksm", 0, temp.data())) return false;
    bool written = WriteAll(temp.data(), bytes);
    bool createdByProbe = false;
    if (written) {
        // A read-only file is not replaced: the old file must take a write itself. The
        // probe neither empties nor replaces it.
        HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
        written = probe != INVALID_HANDLE_VALUE;
        if (written) {
            // OPEN_ALWAYS reports ERROR_ALREADY_EXISTS when the file was already there. Otherwise
            // the probe has just made an empty file, which must be removed again if the move
            // fails.
            createdByProbe = GetLastError() != ERROR_ALREADY_EXISTS;
            CloseHandle(probe);
        }
    }
    written = written && MoveFileExW(temp.data(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!written) {
        const DWORD error = GetLastError();
        DeleteFileW(temp.data());
        // Only a file that the probe created is removed; an existing target is left as it was.
        if (createdByProbe) DeleteFileW(path.c_str());
        SetLastError(error);
        return false;
    }
    return true;
}

ChooserTemplate ReadChooserLines(std::string_view bytes)
{
    ChooserTemplate result;
    size_t at = 0;
    while (at < bytes.size()) {
        // A line ends at CR (and the LF right after it goes with it); a lone LF stays.
        size_t end = bytes.find('\r', at);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        // end < size means a CR was found. An LF right after it belongs to that line ending, so
        // "a\r\nb" gives the lines "a" and "b", while "a\nb" stays one line.
        if (end < bytes.size() && at < bytes.size() && bytes[at] == '\n') ++at;

        if (EqualNoCase(line, kWordLine)) continue;
        if (!ContainsNoCase(line, kTemplateKey)) continue;
        // The path is the line less its first nine characters, wherever the key stood.
        const std::u16string path = win::AnsiToWide(line.substr(kTemplateKey.size()));
        const size_t cut = LastSeparator(path);
        // Each template line overwrites the result, so the last one wins.
        result.found = true;
        if (cut == std::u16string::npos) {
            result.folder.clear();
            result.name = path;
        } else {
            result.folder = path.substr(0, cut);
            result.name = path.substr(cut + 1);
        }
    }
    return result;
}

std::u16string UnquotePath(std::u16string_view path)
{
    std::u16string out(path);
    if (!out.empty() && out.front() == u'"') {
        out.erase(0, 1);
        // Only a quote that is the first one left and also the last character is removed:
        // "\"a\"b\"" becomes "a\"b\"".
        const size_t quote = out.find(u'"');
        if (quote != std::u16string::npos && quote + 1 == out.size()) out.pop_back();
    }
    return out;
}

bool ReadChooserFile(std::u16string_view path, ChooserTemplate& out)
{
    const std::u16string name = UnquotePath(path);
    // A NUL would cut the path that the system sees, so a name holding one is refused as not
    // found.
    if (name.empty() || name.find(u'\0') != std::u16string::npos) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // A zero size skips ReadFile below and leaves bytes empty; an empty file then reads as success
    // with found false.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0;
    if (ok && static_cast<unsigned long long>(size.QuadPart) > kMaxChooserFileBytes) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        ok = false;
    }
    std::string bytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                               read == bytes.size());
        // A file that grew since its size was taken is read no further than that size.
    }
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok) {
        SetLastError(error);
        return false;
    }
    // out is assigned only after a full read, so every failure leaves it untouched.
    out = ReadChooserLines(bytes);
    return true;
}

}  // namespace kestrum
