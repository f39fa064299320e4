/*
 * Implements clsComDlg on the ANSI open and save dialogs. Filters are kept as NUL-separated pairs
 * of description and pattern. Show converts the stored settings to ANSI and fills an
 * OPENFILENAMEA. On success it parses the returned buffer back into file names, titles, folder,
 * extension, read-only state and filter index, which later calls to Show and Filter() read again.
 */
#include "ComDlg.h"

#include <algorithm>
#include <cctype>

#include "win/commdlg.h"
#include "win/dialog.h"
#include "win/text.h"

namespace {

constexpr DWORD kPathChars = 261;
constexpr DWORD kMultiSelectChars = 13001;

std::string Ansi(const std::u16string& text) { return win::WideToAnsi(text); }

}  // namespace

void clsComDlg::Filter(const std::u16string& filter)
{
    filter_ = filter;
    // The dialog wants NUL-separated pairs ending in two NULs. The added NUL plus the string's own
    // terminator give that, so "Text|*.txt" becomes "Text\0*.txt\0".
    std::replace(filter_.begin(), filter_.end(), u'|', u'\0');
    filter_ += u'\0';
}

void clsComDlg::Filter(const std::vector<std::u16string>& parts)
{
    std::u16string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Parts are joined with NULs and then pass through the text setter, so a '|' inside a part
        // also becomes a separator.
        if (i) joined += u'\0';
        joined += parts[i];
    }
    Filter(joined);
}

std::u16string clsComDlg::Filter() const
{
    // The pairs in order; the current one is the dialog's index (1-based, 0 the first).
    std::vector<std::u16string> parts;
    size_t at = 0;
    while (at < filter_.size()) {
        const size_t end = filter_.find(u'\0', at);
        // An empty part marks the end of the list.
        if (end == std::u16string::npos || end == at) break;
        parts.push_back(filter_.substr(at, end - at));
        at = end + 1;
    }
    // An index below 1 means the first pair. With "Text|*.txt|All|*.*" and index 2, pair 1 gives
    // "All|*.*"; an index past the last pair gives empty.
    const size_t pair = static_cast<size_t>(std::max(filterIndex_, 1L) - 1);
    if (pair * 2 >= parts.size()) return {};
    std::u16string out = parts[pair * 2];
    out += u'|';
    if (pair * 2 + 1 < parts.size()) out += parts[pair * 2 + 1];
    return out;
}

void clsComDlg::Extension(const std::u16string& extension)
{
    std::u16string plain;
    for (char16_t c : extension)
        if (c != u'.') plain += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    defaultExtension_ = plain.substr(0, 3);
}

bool clsComDlg::Show(bool save)
{
    const bool multi = multiSelect_ && !save;
    DWORD flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_LONGNAMES;
    if (checkBoxVisible_) flags &= ~OFN_HIDEREADONLY;
    if (checkBoxSelected_) flags |= OFN_READONLY;
    if (multi) flags |= OFN_ALLOWMULTISELECT;
    if (restoreCurDir_) flags |= OFN_NOCHANGEDIR;
    flags |= existFlags_;
    if (save) {
        flags &= ~OFN_ALLOWMULTISELECT;
        flags |= OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    }

    const DWORD fileChars = multi ? kMultiSelectChars : kPathChars;
    std::vector<char> file(fileChars, '\0');
    // The initial name is used only if it fits in kPathChars - 1 UTF-16 units. The copy stops one
    // short of the buffer, so a NUL ends it.
    if (filename_.size() <= kPathChars - 1) {
        const std::string initial = Ansi(filename_);
        std::copy_n(initial.data(), std::min<size_t>(initial.size(), fileChars - 1), file.data());
    }
    std::vector<char> title(kPathChars, '\0');
    const std::string filter = Ansi(filter_);
    const std::string initialDir = Ansi(directory_);
    const std::string dialogTitle = Ansi(title_);
    const std::string defExt = Ansi(defaultExtension_);

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = filter_.empty() ? nullptr : filter.c_str();
    // A negative index is passed as 0.
    ofn.nFilterIndex = static_cast<DWORD>(std::max(filterIndex_, 0L));
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = fileChars;
    ofn.lpstrFileTitle = title.data();
    ofn.nMaxFileTitle = kPathChars;
    ofn.lpstrInitialDir = directory_.empty() ? nullptr : initialDir.c_str();
    ofn.lpstrTitle = title_.empty() ? nullptr : dialogTitle.c_str();
    ofn.Flags = flags;
    ofn.lpstrDefExt = defaultExtension_.empty() ? nullptr : defExt.c_str();
    const BOOL chosen = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!chosen) return false;

    // A single selection is the buffer up to its first NUL: what follows may be the tail
    // of a longer initial name. A multiple selection runs to the first pair of NULs.
    const char* begin = file.data();
    const char* const end = file.data() + file.size();
    const char* stop = std::find(begin, end, '\0');
    if (multi)
        while (stop + 1 < end && stop[1] != '\0') stop = std::find(stop + 1, end, '\0');
    const std::u16string path = win::AnsiToWide(std::string_view(begin, static_cast<size_t>(stop - begin)));
    fileTitle_ = win::AnsiToWide(std::string_view(title.data(), std::find(title.begin(), title.end(), '\0') - title.begin()));

    std::vector<std::u16string> parts;
    for (size_t at = 0; at <= path.size();) {
        const size_t next = std::min(path.find(u'\0', at), path.size());
        parts.push_back(path.substr(at, next - at));
        at = next + 1;
    }
    fileNames_.clear();
    fileTitles_.clear();
    // A multiple selection of a single file comes back as a plain full path and takes the single
    // branch.
    if (parts.size() > 1) {
        // "folder\0name\0name": every name lies in the folder.
        for (size_t i = 1; i < parts.size(); ++i) {
            fileNames_.push_back(parts[0] + u'/' + parts[i]);
            fileTitles_.push_back(parts[i]);
        }
        directory_ = parts[0];
    } else {
        fileNames_.push_back(path);
        fileTitles_.push_back(fileTitle_);
        // nFileOffset indexes the name's first character, so one less drops the separator:
        // "C:\docs\a.txt" with offset 8 gives "C:\docs".
        directory_ = ofn.nFileOffset > 0 && ofn.nFileOffset <= path.size() ? path.substr(0, ofn.nFileOffset - 1u) : u"";
    }
    filename_ = fileNames_.front();
    // A bare drive gets its backslash back: "C:\a.txt" gives "C:", which becomes "C:\".
    if (directory_.size() == 2 && directory_[1] == u':') directory_ += u'\\';
    const std::u16string& chosenPath = fileNames_.front();
    const size_t dot = chosenPath.find_last_of(u'.');
    const size_t slash = chosenPath.find_last_of(u"/\\");
    // The dot must lie after the last separator, so "C:\a.b\c" has no extension.
    extension_ = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) ? chosenPath.substr(dot + 1) : u"";
    // The dialog returns the state of the read-only box in Flags.
    checkBoxSelected_ = (ofn.Flags & OFN_READONLY) != 0;
    filterIndex_ = static_cast<long>(ofn.nFilterIndex);
    return true;
}
