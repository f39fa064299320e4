// The open, save and colour dialogs and message boxes, answered by the script and
// written back as the platform writes them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "DialogLayer.h"
#include "win/file.h"
#include "win/text.h"

namespace win::dlg {

namespace {

// Per thread and read by CommDlgExtendedError; each dialog entry point resets it to 0, and a
// cancel leaves it at 0.
thread_local DWORD t_commDlgError = 0;

// Index just past the last slash or backslash, or 0 without one; e.g. C:\d\a.txt gives 5.
size_t name_offset(std::u16string_view path)
{
    const size_t cut = path.find_last_of(u"/\\");
    return cut == std::u16string_view::npos ? 0 : cut + 1;
}

// "description\0patterns\0...\0\0" as pairs; a list that never ends is read only as far as
// the caller said it was (the platform would read on; here it stops at 64k characters).
std::vector<std::pair<std::u16string, std::u16string>> parse_filter(LPCWSTR filter)
{
    // e.g. "Text\0*.txt\0All\0*.*\0\0" gives ("Text", "*.txt") and ("All", "*.*"); a last
    // description with nothing after it is kept with empty patterns.
    std::vector<std::pair<std::u16string, std::u16string>> out;
    if (!filter) return out;
    const LPCWSTR end = filter + 65536;
    LPCWSTR p = filter;
    while (p < end && *p) {
        std::u16string description(p);
        p += description.size() + 1;
        if (p >= end || !*p) {
            out.emplace_back(std::move(description), u"");
            break;
        }
        std::u16string patterns(p);
        p += patterns.size() + 1;
        out.emplace_back(std::move(description), std::move(patterns));
    }
    return out;
}

// What a file dialog writes into lpstrFile, with its offsets.
struct FileResult {
    std::u16string buffer;  // with its NULs, the final one included
    // The first name's start; for a multiple selection, the folder's length plus one.
    WORD fileOffset = 0;
    // Just past the name's last dot, or the path's length when the name has none; stays 0 for a
    // multiple selection.
    WORD extensionOffset = 0;
    // The single file's name; empty for a multiple selection.
    std::u16string title;
};

// Needs at least one path, which run_file_dialog checks; fails the script and returns nullopt when
// several paths come without OFN_ALLOWMULTISELECT or from more than one folder.
std::optional<FileResult> layout_answer(Script* script, const ui::FileRequest& request, const ui::FileAnswer& answer)
{
    FileResult out;
    std::vector<std::u16string> paths = answer.paths;
    for (std::u16string& path : paths) {
        // A name typed without an extension gets the default one.
        const std::u16string_view name = std::u16string_view(path).substr(name_offset(path));
        // e.g. defExt txt turns C:\d\notes into C:\d\notes.txt but leaves C:\d\notes.old, since
        // only the name after the last separator is searched for a dot.
        if (!request.defExt.empty() && name.find(u'.') == std::u16string_view::npos) path += u"." + request.defExt;
    }
    if (paths.size() > 1) {
        if (!(request.flags & OFN_ALLOWMULTISELECT)) {
            script->fail("several files answered to a file dialog without multiple selection");
            return std::nullopt;
        }
        const size_t cut = name_offset(paths[0]);
        const std::u16string folder = cut ? paths[0].substr(0, cut - 1) : u"";
        out.buffer = folder + u'\0';
        for (const std::u16string& path : paths) {
            const size_t at = name_offset(path);
            if ((at ? path.substr(0, at - 1) : u"") != folder) {
                script->fail("files of a multiple selection must share one folder");
                return std::nullopt;
            }
            out.buffer += path.substr(at) + u'\0';
        }
        out.buffer += u'\0';
        out.fileOffset = static_cast<WORD>(folder.size() + 1);
        return out;
    }
    const std::u16string& path = paths[0];
    out.buffer = path + u'\0';
    // With OFN_ALLOWMULTISELECT even one file ends in two NULs, as a list of one.
    if (request.flags & OFN_ALLOWMULTISELECT) out.buffer += u'\0';
    out.fileOffset = static_cast<WORD>(std::min<size_t>(name_offset(path), 0xFFFF));
    const size_t dot = path.find_last_of(u'.');
    // e.g. C:\d\a.txt gives fileOffset 5 and extensionOffset 7; a dot in a folder name, before
    // fileOffset, does not count, and both offsets are capped to fit a WORD.
    out.extensionOffset =
        static_cast<WORD>(std::min<size_t>(dot != std::u16string::npos && dot >= out.fileOffset ? dot + 1 : path.size(), 0xFFFF));
    out.title = path.substr(out.fileOffset);
    return out;
}

bool exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Runs the dialog; the answer, or nullopt for a cancel or an error (t_commDlgError says).
std::optional<FileResult> run_file_dialog(const ui::FileRequest& request, DWORD& filterIndex)
{
    t_commDlgError = 0;
    Script* script = current_script();
    // Without a script or a matching step the dialog counts as cancelled with no error code.
    if (!script) return std::nullopt;
    std::optional<Script::Step> step = script->take(request.save ? Script::Kind::SaveFile : Script::Kind::OpenFile, 0,
                                                    request.save ? "save dialog" : "open dialog");
    if (!step) return std::nullopt;
    // The scope lasts until return, so it also covers the overwrite question below.
    ModalScope scope(nullptr, request.owner);
    const ui::FileAnswer answer = step->file(request);
    // An answer with no paths is a cancel.
    if (answer.paths.empty()) return std::nullopt;
    std::optional<FileResult> result = layout_answer(script, request, answer);
    if (!result) return std::nullopt;
    if (!request.save && (request.flags & OFN_FILEMUSTEXIST)) {
        // The paths are checked as answered, before defExt was added to them.
        for (const std::u16string& path : answer.paths)
            if (!exists(path)) {
                script->fail("the open dialog would not take a file that does not exist: " + WideToUtf8(path));
                return std::nullopt;
            }
    }
    if (request.save && (request.flags & OFN_OVERWRITEPROMPT)) {
        // Up to the first NUL: the whole path for one file, the folder alone for a multiple
        // selection.
        const std::u16string path = result->buffer.substr(0, result->buffer.find(u'\0'));
        if (exists(path)) {
            const std::u16string text = result->title + u" already exists.\nDo you want to replace it?";
            // The question is itself a scripted message box; without a step for it MessageBoxW
            // picks IDNO for MB_YESNO, and the save is cancelled.
            if (MessageBoxW(request.owner, text.c_str(), request.title.empty() ? u"Save As" : request.title.c_str(),
                            MB_YESNO | MB_ICONWARNING) != IDYES)
                return std::nullopt;
        }
    }
    if (answer.filterIndex) filterIndex = answer.filterIndex;
    // Both sizes count characters, NULs included; e.g. C:\a.txt is 8 characters and needs 9 with
    // its NUL, so an nMaxFile of 8 is too small.
    if (result->buffer.size() > request.bufferSize) {
        t_commDlgError = FNERR_BUFFERTOOSMALL;
        // The size the answer needs goes in the buffer's first two bytes.
        result->buffer.assign(1, static_cast<char16_t>(std::min<size_t>(result->buffer.size(), 0xFFFF)));
        // The result is still returned so file_dialog can write the needed size.
        result->fileOffset = 0xFFFF;
    }
    return result;
}

// A null pointer gives empty text; 8-bit text goes through AnsiToWide.
template <class Text>
std::u16string wide_of(const Text* text)
{
    if (!text) return {};
    if constexpr (std::is_same_v<Text, char>) return AnsiToWide(text);
    else return std::u16string(text);
}

// Serves OPENFILENAMEA and OPENFILENAMEW alike: reads the structure into a FileRequest, runs the
// scripted dialog, then writes buffer, title, offsets and filter index back in the structure's own
// character type.
template <class OFN>
BOOL file_dialog(OFN* ofn, bool save)
{
    t_commDlgError = 0;
    if (!ofn) {
        t_commDlgError = CDERR_INITIALIZATION;
        return FALSE;
    }
    if (ofn->lStructSize != sizeof(OFN)) {
        t_commDlgError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    using Char = std::remove_cv_t<std::remove_pointer_t<decltype(ofn->lpstrFile)>>;
    ui::FileRequest request;
    request.save = save;
    request.owner = ofn->hwndOwner;
    if constexpr (std::is_same_v<Char, char>) {
        // The 8-bit filter list converts pair by pair.
        std::u16string wide;
        if (const char* p = ofn->lpstrFilter) {
            size_t n = 0;
            // Each part is converted on its own and joined into a wide double-NUL list, stopping
            // at an empty part or after 65536 bytes, so parse_filter gets the same shape as from
            // the wide form.
            while (n < 65536 && *p) {
                const std::string part(p);
                wide += AnsiToWide(part) + u'\0';
                p += part.size() + 1;
                n += part.size() + 1;
            }
            wide += u'\0';
            request.filters = parse_filter(wide.c_str());
        }
    } else {
        request.filters = parse_filter(ofn->lpstrFilter);
    }
    request.filterIndex = ofn->nFilterIndex;
    request.initialDir = wide_of(ofn->lpstrInitialDir);
    if (ofn->lpstrFile && ofn->nMaxFile) {
        // The initial name is read only up to the first NUL within nMaxFile characters.
        std::basic_string<Char> text(ofn->lpstrFile, std::find(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, Char(0)));
        request.file = wide_of(text.c_str());
    }
    request.defExt = wide_of(ofn->lpstrDefExt);
    request.title = wide_of(ofn->lpstrTitle);
    request.flags = ofn->Flags;
    request.bufferSize = ofn->nMaxFile;
    DWORD filterIndex = ofn->nFilterIndex;
    std::optional<FileResult> result = run_file_dialog(request, filterIndex);
    // On cancel or error nothing is written; an error also leaves its code in t_commDlgError.
    if (!result || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    if (t_commDlgError == FNERR_BUFFERTOOSMALL) {
        // The needed size in characters; the 8-bit form stores it low byte first across two chars,
        // when there is room for two.
        const char16_t needed = result->buffer[0];
        if constexpr (std::is_same_v<Char, char>) {
            if (ofn->nMaxFile >= 2) {
                ofn->lpstrFile[0] = static_cast<char>(needed & 0xFF);
                ofn->lpstrFile[1] = static_cast<char>(needed >> 8);
            }
        } else {
            ofn->lpstrFile[0] = needed;
        }
        return FALSE;
    }
    if constexpr (std::is_same_v<Char, char>) {
        // Windows-1252 keeps one byte per character, so the offsets hold for the 8-bit form.
        std::string bytes;
        for (size_t start = 0; start < result->buffer.size();) {
            // Converted piece by piece so each NUL survives; the buffer always ends in a NUL, so
            // find always returns a position.
            const size_t end = result->buffer.find(u'\0', start);
            bytes += WideToAnsi(std::u16string_view(result->buffer).substr(start, end - start));
            bytes += '\0';
            start = end + 1;
        }
        std::copy(bytes.begin(), bytes.end(), ofn->lpstrFile);
        if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
            const std::string title = WideToAnsi(result->title);
            // The title is cut to leave room for its closing NUL.
            const size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
            std::copy_n(title.data(), n, ofn->lpstrFileTitle);
            ofn->lpstrFileTitle[n] = 0;
        }
    } else {
        std::copy(result->buffer.begin(), result->buffer.end(), ofn->lpstrFile);
        if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
            const size_t n = std::min<size_t>(result->title.size(), ofn->nMaxFileTitle - 1);
            std::copy_n(result->title.data(), n, ofn->lpstrFileTitle);
            ofn->lpstrFileTitle[n] = 0;
        }
    }
    ofn->nFileOffset = result->fileOffset;
    ofn->nFileExtension = result->extensionOffset;
    // Unchanged unless the answer named a filter.
    ofn->nFilterIndex = filterIndex;
    return TRUE;
}

// The buttons in the order the platform shows them; an unknown type gives none, and MessageBoxW
// then returns 0 without asking the script.
std::vector<int> buttons_of(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {};
    }
}

}  // namespace

}  // namespace win::dlg

using namespace win::dlg;

BOOL GetOpenFileNameW(OPENFILENAMEW* lpofn) { return file_dialog(lpofn, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* lpofn) { return file_dialog(lpofn, true); }
BOOL GetOpenFileNameA(OPENFILENAMEA* lpofn) { return file_dialog(lpofn, false); }
BOOL GetSaveFileNameA(OPENFILENAMEA* lpofn) { return file_dialog(lpofn, true); }
DWORD CommDlgExtendedError() { return t_commDlgError; }

// A null or wrong-sized structure sets CDERR_STRUCTSIZE; without a script or a step it returns
// FALSE as a cancel.
BOOL ChooseColorW(CHOOSECOLORW* lpcc)
{
    t_commDlgError = 0;
    if (!lpcc || lpcc->lStructSize != sizeof(CHOOSECOLORW)) {
        t_commDlgError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    Script* script = current_script();
    if (!script) return FALSE;
    std::optional<Script::Step> step = script->take(Script::Kind::Color, 0, "colour dialog");
    if (!step) return FALSE;
    win::ui::ColorRequest request;
    request.owner = lpcc->hwndOwner;
    // 0 unless CC_RGBINIT asks for the caller's colour.
    request.initial = (lpcc->Flags & CC_RGBINIT) ? lpcc->rgbResult : 0;
    request.flags = lpcc->Flags;
    // Exactly 16 custom colours are read when the array is given; they are never written back.
    if (lpcc->lpCustColors) std::copy_n(lpcc->lpCustColors, 16, request.custom.begin());
    std::optional<COLORREF> colour;
    {
        ModalScope scope(nullptr, lpcc->hwndOwner);
        colour = step->color(request);
    }
    if (!colour) return FALSE;
    // The top byte is cleared, leaving only red, green and blue.
    lpcc->rgbResult = *colour & 0x00FFFFFFu;
    return TRUE;
}

BOOL ChooseColorA(CHOOSECOLORA* lpcc) { return ChooseColorW(lpcc); }

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    win::ui::MessageBoxRecord record;
    record.owner = hWnd;
    record.text = lpText ? lpText : u"";
    // A null caption shows as Error.
    record.caption = lpCaption ? lpCaption : u"Error";
    record.type = uType;
    const std::vector<int> buttons = buttons_of(uType);
    // An unknown type returns 0 before anything is logged; for the rest the default below gives
    // IDCANCEL for MB_OKCANCEL, MB_YESNOCANCEL and MB_RETRYCANCEL, IDNO for MB_YESNO, IDABORT for
    // MB_ABORTRETRYIGNORE and IDOK for MB_OK.
    if (buttons.empty()) return 0;
    // Without a user, a box is closed the way that commits to nothing.
    int answer = buttons.back() == IDCANCEL ? IDCANCEL
                 : std::find(buttons.begin(), buttons.end(), IDNO) != buttons.end() ? IDNO
                                                                                   : buttons.front();
    // A scripted answer that is not one of the box's buttons fails the script, and the default
    // stands.
    if (Script* script = current_script()) {
        if (std::optional<Script::Step> step = script->take(Script::Kind::MessageBox, 0,
                                                            "message box \"" + win::WideToUtf8(record.text) + "\"")) {
            ModalScope scope(nullptr, hWnd);
            const int chosen = step->box(record);
            if (std::find(buttons.begin(), buttons.end(), chosen) == buttons.end())
                script->fail("answer " + std::to_string(chosen) + " is not a button of the box \"" +
                             win::WideToUtf8(record.text) + "\"");
            else
                answer = chosen;
        }
        // While a script runs, each box is logged with its answer, whether or not a step answered
        // it.
        record.answer = answer;
        script->logBox(record);
    } else {
        // Nobody is there to read the box: its words go where a run without a screen
        // still shows them.
        const std::string said = win::WideToUtf8(record.caption) + ": " + win::WideToUtf8(record.text) + "\n";
        std::fputs(said.c_str(), stderr);
        std::fflush(stderr);
    }
    return answer;
}

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    // Null text becomes empty, while a null caption stays null so MessageBoxW's default caption
    // applies.
    const std::u16string text = lpText ? win::AnsiToWide(lpText) : std::u16string();
    const std::u16string caption = lpCaption ? win::AnsiToWide(lpCaption) : std::u16string();
    return MessageBoxW(hWnd, text.c_str(), lpCaption ? caption.c_str() : nullptr, uType);
}

BOOL MessageBeep(UINT uType)
{
    // Only logged to the script when there is one; no sound, and always TRUE.
    if (Script* script = current_script()) script->logBeep(uType);
    return TRUE;
}
