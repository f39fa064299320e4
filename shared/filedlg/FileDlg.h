// Asking the user for an image, photo, sequence or AVI file to open or save, through the
// common dialogs, with the filters of the resource library and the folders remembered in
// the product's settings.
#pragma once

#include <string>

#include "QelFileFilter.h"
#include "win/commdlg.h"

class CFileDlg {
public:
    // The resource library is found through the dialog manager's registration.
    explicit CFileDlg(bool rememberFolders);
    // With a resource library of the caller's (not freed here).
    CFileDlg(bool rememberFolders, HMODULE resourceLibrary);
    ~CFileDlg();
    CFileDlg(const CFileDlg&) = delete;
    CFileDlg& operator=(const CFileDlg&) = delete;

    // True when the user chose an existing file; path receives it.
    bool Open(LONG kind, HWND owner, std::string& path);
    // path is the proposal on entry and the confirmed name on return; true when confirmed.
    bool Save(HWND owner, std::string& path, LONG kind);
    // The same with the extension the dialog appends to a name typed without one.
    bool Save(HWND owner, std::string& path, LONG kind, const std::string& defaultExtension);

    // The filter text of a kind with its separators turned into zero bytes; false for a
    // kind outside the table. A text too long for the buffer leaves it empty.
    bool BuildFilter(LONG kind);
    const char* Filter() const { return filter_; }

    // The first pattern of the first filter entry containing the extension moved to the
    // front of that entry's patterns.
    static std::string FrontPattern(const std::string& patterns, const std::string& extension);
    // The extension of a name's file part (after its last '.'), empty for none.
    static std::string Extension(const std::string& path);
    // The name with ".ext" added unless its extension already is ext (in any case).
    static std::string WithExtension(const std::string& path, const std::string& extension);

    static constexpr size_t kFilterSize = 2048;
    static constexpr size_t kPathSize = 260;

private:
    HMODULE resources_ = nullptr;
    bool ownsResources_ = false;
    bool remember_ = false;
    char filter_[kFilterSize]{};
    int filterLength_ = 0;
    std::string lastImageFolder_;
    std::string lastPhotoFolder_;
};

// The Save As proposals for the image at path with the SDK's default extension: the
// analysis menu's keeps the folder, the viewer menu's is the file name alone. Each
// replaces the extension of the file name (the text from its last '.').
std::string SaveProposalWithFolder(const std::string& path, const std::string& extension);
std::string SaveProposalFileName(const std::string& path, const std::string& extension);
