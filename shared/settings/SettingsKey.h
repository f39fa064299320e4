// The per-user and per-machine settings of the product: one place under the product key
// "SOFTWARE\Zeltrava\Dovrant7.0", named by its kind. A folder kind loads one folder value
// when the key object is made (falling back to a folder below the user's Personal folder)
// and stores it again when the object goes; a key kind names a subkey whose values the
// owner reads and writes.
//
// Written once for both character forms: CSettingsKeyA is the 8-bit form (Windows-1252,
// the A registry calls), CSettingsKeyW the wide form (UTF-16, the W registry calls).
#pragma once

#include <string>

#include "win/registry.h"

enum QelSettingsKind : LONG {
    SK_PALETTE_PATH = 0,
    SK_AVI_PATH = 1,
    SK_ROOT = 2,
    SK_SETTINGS = 3,
    SK_TABLE_SETTINGS = 4,
    SK_RESULT_TABLE = 5,
    SK_QI1 = 6,
    SK_QI2 = 7,
    SK_QI3 = 8,
    SK_QI4 = 9,
    SK_QI5 = 10,
    SK_OPENED_IMAGE_PATH = 11,
    SK_OPENED_PHOTO_PATH = 12,
};

template <typename Ch>
class CSettingsKey {
public:
    using String = std::basic_string<Ch>;

    explicit CSettingsKey(QelSettingsKind kind);
    // Builds nothing and never loads: the owner sets what it needs, and nothing is
    // written back.
    CSettingsKey();
    virtual ~CSettingsKey();

    CSettingsKey(const CSettingsKey&) = delete;
    CSettingsKey& operator=(const CSettingsKey&) = delete;

    // Fills the key path (key kinds) or the folder value's names (folder kinds); true
    // for a folder kind. The \Settings kind also creates its key on first start.
    bool BuildKey();
    // The folder value of the current user, or the default folder when it is absent;
    // true when a folder is known.
    bool LoadFolder();
    // Personal + the kind's default sub-folder; false (value unchanged) when the Personal
    // folder cannot be read.
    bool DefaultFolder();
    // Writes the value as the folder value of the current user; failures are ignored.
    bool SaveFolder();

    String GetValue() const { return value_; }
    // Replaces the folder; it is stored when the key object goes.
    void SetFolder(const String& folder);

    // The value text of a key kind is its key path: these work on root\<key path>.
    // CreateKey opens the key or creates it; SetValue needs the key to exist; the value's
    // type and size are the caller's.
    bool CreateKey(HKEY root);
    bool QueryValue(HKEY root, const Ch* valueName, void* buffer, DWORD* size);
    bool SetValue(HKEY root, const Ch* valueName, DWORD type, const void* data, DWORD size);

    // The install folder ("Path" under the machine's \Settings); empty when missing.
    String GetInstallPath();
    // Makes the command the open command of the quick-report manager's class; false for a
    // null command or when it cannot be written.
    bool SetQuickReportOpenCommand(const Ch* command);

protected:
    String value_;
    String folderKey_;
    String valueName_;
    String shellFoldersKey_;
    String shellFoldersValueName_;
    String folderSuffix_;
    QelSettingsKind kind_;
    bool saveOnDestruction_ = false;
    // True while the value differs from what the registry holds for it: it came from the
    // default folder or the owner replaced it. Only such a value is written back, so a
    // second live key of the same kind cannot overwrite a change with a stale copy.
    bool valueChanged_ = false;
};

using CSettingsKeyA = CSettingsKey<char>;
using CSettingsKeyW = CSettingsKey<char16_t>;

// Reads one value of root\subkey into the buffer; size is the buffer's size in bytes on
// entry and the value's size on return.
template <typename Ch>
bool QueryRegValue(HKEY root, const Ch* subkey, const Ch* valueName, void* buffer, DWORD* size);

// The shell's open command line of a file type (an extension such as ".pdf"), or an
// empty text when the type or its command is not registered.
template <typename Ch>
std::basic_string<Ch> GetOpenCommand(const Ch* extension);

// The folder part of a path, up to and including its last separator ('\' or '/'), or the
// whole path when it has none.
template <typename Ch>
std::basic_string<Ch> GetPathFolder(const std::basic_string<Ch>& path)
{
    const auto last = path.find_last_of(std::basic_string<Ch>{Ch('\\'), Ch('/')});
    if (last == std::basic_string<Ch>::npos) return path;
    return path.substr(0, last + 1);
}
inline std::string GetPathFolder(const char* path) { return GetPathFolder(std::string(path ? path : "")); }
inline std::u16string GetPathFolder(const char16_t* path) { return GetPathFolder(std::u16string(path ? path : u"")); }
