/*
 * Wraps the common Open and Save dialogs. BuildFilter turns a kind's resource strings into a
 * zero-separated filter buffer, Open and Save hand that buffer to the dialog, and the chosen
 * folder is written back to the kind's settings key when folders are remembered. Save first
 * reorders a copy of the filter so the pattern for the wanted extension comes first, then fixes
 * the extension of the confirmed name. The helpers split a path at its last slash or backslash and
 * at the last '.' of the file part.
 */
#include "FileDlg.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "resmodule/ResourceLocator.h"
#include "settings/SettingsKey.h"
#include "win/module.h"
#include "win/text.h"

namespace {

// The folder setting a kind opens in.
QelSettingsKind folder_setting(LONG kind) { return kind == FILTER_PHOTOS ? SK_OPENED_PHOTO_PATH : SK_OPENED_IMAGE_PATH; }

std::string load(HMODULE module, UINT id)
{
    char text[2048] = "";
    LoadStringA(module, id, text, sizeof text);
    return text;
}

// Gives the index where the file name starts: one past the last '\\' or '/', or 0 for a bare name.
// For "C:\\img\\a.img" it is 7.
size_t file_part(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? 0 : cut + 1;
}

// Without the extension of the file name: from its last '.' on.
std::string without_extension(const std::string& path)
{
    const size_t start = file_part(path);
    const size_t dot = path.find_last_of('.');
    // A dot before start lies in a folder name, so "C:\\v1.2\\scan" is returned as it is.
    return dot == std::string::npos || dot < start ? path : path.substr(0, dot);
}

}  // namespace

// This constructor owns the library it located and frees it in the destructor; the other
// constructor never frees the caller's library.
CFileDlg::CFileDlg(bool rememberFolders)
    : resources_(LocateResourceDllDev("QelIRDlgMgr.QelIRDlg")), ownsResources_(true), remember_(rememberFolders)
{
}

CFileDlg::CFileDlg(bool rememberFolders, HMODULE resourceLibrary)
    : resources_(resourceLibrary), remember_(rememberFolders)
{
}

CFileDlg::~CFileDlg()
{
    if (ownsResources_ && resources_) FreeLibrary(resources_);
}

bool CFileDlg::BuildFilter(LONG kind)
{
    const QelFileFilterKind* row = FindFileFilterKind(kind);
    if (!row || !row->dialogManager) return false;
    // Zeroing first clears any earlier kind's filter and supplies the double zero that ends the
    // list.
    std::memset(filter_, 0, sizeof filter_);
    std::string text = load(resources_, row->firstText) + load(resources_, kFileFilterLastText);
    filterLength_ = static_cast<int>(text.size());
    // The text, the '|' that closes it and its terminator must fit the buffer; the
    // buffer's zeros after them end the list.
    if (text.size() + 2 > sizeof filter_) return true;
    text += '|';
    // Every '|' becomes a zero, so "Images|*.img|All|*.*|" ends as the zero-separated pairs the
    // common dialog reads.
    std::replace(text.begin(), text.end(), '|', '\0');
    std::memcpy(filter_, text.data(), text.size());
    return true;
}

bool CFileDlg::Open(LONG kind, HWND owner, std::string& path)
{
    if (!BuildFilter(kind)) return false;
    std::optional<CSettingsKeyA> folder;
    if (remember_) folder.emplace(folder_setting(kind));
    // Without remembered folders the dialog gets no initial folder and picks its own.
    const std::string initial = folder ? folder->GetValue() : std::string();
    char file[kPathSize] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter_;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = kPathSize;
    ofn.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&ofn)) return false;
    const std::string chosen(file);
    // nFileOffset is where the file name begins in the buffer; clamping it keeps substr in range.
    const size_t offset = std::min<size_t>(ofn.nFileOffset, chosen.size());
    std::string folderPart = chosen.substr(0, offset);
    // A separator is added only when the folder part lacks one, so "C:\\img\\a.img" comes back
    // unchanged.
    if (!folderPart.empty() && folderPart.back() != '/' && folderPart.back() != '\\') folderPart += '/';
    path = folderPart + chosen.substr(offset);
    if (remember_) {
        // The folder is kept with its trailing separator, both in the member for the kind and in
        // the settings.
        const std::string last = chosen.substr(0, file_part(chosen));
        (kind == FILTER_PHOTOS ? lastPhotoFolder_ : lastImageFolder_) = last;
        folder->SetFolder(last);
    }
    return true;
}

std::string CFileDlg::Extension(const std::string& path)
{
    const size_t start = file_part(path);
    const size_t dot = path.find_last_of('.');
    return dot == std::string::npos || dot < start ? std::string() : path.substr(dot + 1);
}

std::string CFileDlg::FrontPattern(const std::string& patterns, const std::string& extension)
{
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t end = patterns.find(';', start);
        // The last part runs to the end of the string; an empty string still gives one empty part.
        parts.push_back(patterns.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const auto it = std::find_if(parts.begin(), parts.end(),
                                 [&](const std::string& p) { return p.find(extension) != std::string::npos; });
    if (extension.empty() || it == parts.end()) return patterns;
    std::string out = *it;
    for (auto p = parts.begin(); p != parts.end(); ++p)
        if (p != it) out += ";" + *p;
    // For that example the result is "*.img;*.tif;*.bmp": the same parts and ';' characters, only
    // reordered, so the length does not change.
    return out;
}

std::string CFileDlg::WithExtension(const std::string& path, const std::string& extension)
{
    if (extension.empty()) return path;
    // Windows names are compared without regard to case: SCAN.IMG already is an img file.
    const std::string own = Extension(path);
    // A name like "scan.tif" with extension "img" becomes "scan.tif.img".
    if (!own.empty() && win::WideCompareNoCase(win::AnsiToWide(own), win::AnsiToWide(extension)) == 0) return path;
    return path + "." + extension;
}

bool CFileDlg::Save(HWND owner, std::string& path, LONG kind)
{
    // The default extension is the proposal's own, from the file name's last '.', so
    // that a dotted folder or name does not give a wrong one.
    return Save(owner, path, kind, Extension(path));
}

bool CFileDlg::Save(HWND owner, std::string& path, LONG kind, const std::string& extension)
{
    if (!BuildFilter(kind)) return false;
    // The settings key is read for the initial folder even when folders are not remembered; it is
    // written only when they are.
    CSettingsKeyA folder(folder_setting(kind));
    const std::string initial = folder.GetValue();
    // The first entry's patterns: the description ends at the first zero, the patterns at
    // the second.
    std::vector<char> filter(filter_, filter_ + sizeof filter_);
    const size_t descriptionEnd = std::strlen(filter.data());
    // A filter left empty by an overlong text has a zero here and is passed on unchanged.
    if (descriptionEnd + 1 < filter.size() && filter[descriptionEnd + 1]) {
        const char* patterns = filter.data() + descriptionEnd + 1;
        const std::string reordered = FrontPattern(patterns, extension);
        // Same length: the patterns move, none is added or lost.
        std::memcpy(filter.data() + descriptionEnd + 1, reordered.data(), reordered.size());
    }
    // The name and its terminating zero must fit the dialog's buffer, so a proposal of kPathSize
    // characters or more gives false without showing the dialog.
    if (path.size() >= kPathSize) return false;
    char file[kPathSize] = "";
    std::memcpy(file, path.c_str(), path.size() + 1);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.data();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = kPathSize;
    ofn.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    if (!GetSaveFileNameA(&ofn)) return false;
    // lpstrDefExt is added by the dialog only to a name typed without an extension; WithExtension
    // also appends it to a name ending in a different one.
    path = WithExtension(file, extension);
    if (remember_) {
        const std::string last = path.substr(0, file_part(path));
        (kind == FILTER_PHOTOS ? lastPhotoFolder_ : lastImageFolder_) = last;
        folder.SetFolder(last);
    }
    return true;
}

std::string SaveProposalWithFolder(const std::string& path, const std::string& extension)
{
    // Example: "C:\\data\\scan.tif" with "img" gives "C:\\data\\scan.img"; a name without a dot
    // just gains ".img".
    return without_extension(path) + "." + extension;
}

std::string SaveProposalFileName(const std::string& path, const std::string& extension)
{
    // Only the file part is kept, so the same example gives "scan.img".
    return without_extension(path.substr(file_part(path))) + "." + extension;
}
