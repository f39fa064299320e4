#include "sound/SoundTempFile.h"

#include <algorithm>

#include "QelError.h"
#include "sound/SoundBlocks.h"
#include "sound/WaveFile.h"
#include "win/file.h"
#include "win/sync.h"

namespace qelsdk {

namespace {

bool TempFolder(WCHAR (&folder)[MAX_PATH])
{
    const DWORD n = GetTempPathW(MAX_PATH, folder);
    return n > 0 && n < MAX_PATH;
}

// A unique "mp3<hex>.tmp" is taken from the system and held while a name of the same
// form ending in ".mp3" is created exclusively, from the placeholder's number on; then
// the placeholder goes.
LONG CreateMp3File(const WCHAR* folder, std::u16string& path)
{
    WCHAR placeholder[MAX_PATH];
    const UINT first = GetTempFileNameW(folder, u"mp3", 0, placeholder);
    if (first == 0) return QERR_TEMP_FILE;
    LONG rc = QERR_TEMP_FILE;
    for (UINT k = 0; k < 0xFFFFu; ++k) {
        const UINT number = ((first - 1 + k) % 0xFFFFu) + 1;  // 1 to 0xFFFF
        WCHAR buffer[MAX_PATH];
        if (GetTempFileNameW(folder, u"mp3", number, buffer) == 0) break;
        std::u16string name(buffer);
        if (name.size() < 4 || name.compare(name.size() - 4, 4, u".tmp") != 0) break;
        name.replace(name.size() - 4, 4, u".mp3");
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            path = std::move(name);
            rc = QERR_OK;
            break;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    DeleteFileW(placeholder);
    return rc;
}

bool WriteAll(HANDLE file, std::span<const BYTE> data)
{
    // Written in pieces a DWORD count can carry.
    constexpr std::size_t kPiece = 1u << 30;
    for (std::size_t at = 0; at < data.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, data.size() - at);
        DWORD written = 0;
        if (!WriteFile(file, data.data() + at, static_cast<DWORD>(n), &written, nullptr) || written != n) return false;
    }
    return true;
}

}  // namespace

LONG CreateSoundTempFile(LONG format, std::u16string& path)
{
    WCHAR folder[MAX_PATH];
    if (!TempFolder(folder)) return QERR_TEMP_FILE;
    if (format == SOUND_MP3) return CreateMp3File(folder, path);
    if (format != SOUND_ADPCM2) return QERR_TEMP_FILE;
    WCHAR name[MAX_PATH];
    if (GetTempFileNameW(folder, u"wav", 0, name) == 0) return QERR_TEMP_FILE;
    path = name;
    return QERR_OK;
}

LONG WriteSoundTempFile(const std::u16string& path, LONG format, std::span<const BYTE> data)
{
    // The file is the one made for this sound: it is rewritten, never created here.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return QERR_NO_SOUND;
    bool ok = false;
    if (format == SOUND_MP3)
        ok = WriteAll(file, data);
    else if (format == SOUND_ADPCM2)
        ok = WriteAdpcmWaveFile(file, data);
    ok = CloseHandle(file) && ok;
    return ok ? QERR_OK : QERR_NO_SOUND;
}

}  // namespace qelsdk
