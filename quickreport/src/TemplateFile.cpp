#include "TemplateFile.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"

namespace qr {

std::optional<std::string> TemplateCandidate(std::span<const std::uint8_t> bytes)
{
    // A zero byte ends the text.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    const std::string text(bytes.begin(), end);
    const size_t key = text.find("Template");
    if (key == std::string::npos) return std::nullopt;
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals < key) return std::nullopt;
    // The path runs to the last CR after the "=", or to the end of the text.
    const size_t cr = text.rfind('\r');
    const size_t stop = cr != std::string::npos && cr > equals ? cr : text.size();
    return text.substr(equals + 1, stop - equals - 1);
}

TemplateFileResult ReadTemplateFile(const std::u16string& path, std::u16string& templatePath)
{
    templatePath.clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return TemplateFileResult::Stop;
    TemplateFileResult result = TemplateFileResult::Proceed;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // A file too large to be one of ours is read as unreadable: the drop goes on without a
    // template, as for any read failure.
    if (size != INVALID_FILE_SIZE && high == 0 && size <= kMaxTemplateFileSize) {
        std::vector<std::uint8_t> buffer(size);
        DWORD read = 0;
        if (ReadFile(file, buffer.data(), size, &read, nullptr) && read == size) {
            if (const auto candidate = TemplateCandidate(buffer)) {
                if (PathFileExistsA(candidate->c_str()))
                    templatePath = win::AnsiToWide(*candidate);
                else
                    result = TemplateFileResult::Stop;
            }
        }
    }
    CloseHandle(file);
    return result;
}

}  // namespace qr
