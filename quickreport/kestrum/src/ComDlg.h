// clsComDlg: the program's small class over the platform's 8-bit open and save dialogs.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

class clsComDlg {
public:
    // Set.
    void DialogTitle(std::u16string title) { title_ = std::move(title); }
    void Directory(std::u16string folder) { directory_ = std::move(folder); }
    // An initial name longer than 260 characters is ignored.
    void Filename(std::u16string name) { filename_ = std::move(name); }
    // Pairs of description and pattern separated by "|"; an array is joined with NULs.
    void Filter(const std::u16string& filter);
    void Filter(const std::vector<std::u16string>& parts);
    void FilterIndex(long index) { filterIndex_ = index; }
    // Points removed, at most three characters, lower case.
    void Extension(const std::u16string& extension);
    void AllowMultiSelect(bool on) { multiSelect_ = on; }
    void RestoreCurDir(bool on) { restoreCurDir_ = on; }
    void ExistFlags(DWORD flags) { existFlags_ = flags; }
    void CheckBoxVisible(bool on) { checkBoxVisible_ = on; }
    void CheckBoxSelected(bool on) { checkBoxSelected_ = on; }

    // Get: what the last dialog answered.
    const std::u16string& Directory() const { return directory_; }
    const std::u16string& Filename() const { return filename_; }
    const std::u16string& FileTitle() const { return fileTitle_; }
    const std::vector<std::u16string>& FileNames() const { return fileNames_; }
    const std::vector<std::u16string>& FileTitles() const { return fileTitles_; }
    std::u16string Filter() const;  // the current pair, "description|pattern"
    long FilterIndex() const { return filterIndex_; }
    const std::u16string& Extension() const { return extension_; }
    bool CheckBoxSelected() const { return checkBoxSelected_; }

    // Run the dialog; true when the user chose a file.
    bool ShowOpen() { return Show(false); }
    bool ShowSave() { return Show(true); }

private:
    bool Show(bool save);

    std::u16string title_;
    std::u16string directory_;
    std::u16string filename_;
    std::u16string filter_;  // NUL-separated, ending in a NUL
    long filterIndex_ = 0;
    std::u16string defaultExtension_;
    std::u16string extension_;
    bool multiSelect_ = false;
    bool restoreCurDir_ = false;
    DWORD existFlags_ = 0;
    bool checkBoxVisible_ = false;
    bool checkBoxSelected_ = false;
    std::u16string fileTitle_;
    std::vector<std::u16string> fileNames_;
    std::vector<std::u16string> fileTitles_;
};
