/*
 * CSettingsKey<Ch> gives one registry location per settings kind, under the product key in
 * HKEY_CURRENT_USER unless a caller passes another root. The kind constructor calls BuildKey. For
 * the four folder kinds, BuildKey records where the folder value lives and how to derive a default
 * from the user's Personal folder; LoadFolder then reads or derives it, and the destructor writes
 * it back if it changed. For the other kinds, BuildKey only puts a key path in value_, which
 * CreateKey, QueryValue and SetValue then use. GetInstallPath and SetQuickReportOpenCommand
 * replace value_ with their own key paths, and both character forms are instantiated at the end.
 */
#include "settings/SettingsKey.h"

#include "settings/WinText.h"

using qel::wintext::widen;

namespace {

constexpr const char* kProductKey = "SOFTWARE\\Zeltrava\\Dovrant7.0";
// The platform's own key for the user's standard folders.
constexpr const char* kShellFoldersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The trailing backslash is removed by key_path_of before the path is opened.
constexpr const char* kQuickReportCommandKey = "CLSID\\{85BD7775-686E-4D74-AA1C-DE8BA65FBE2E}\\shell\\open\\command\\";

// Folder and path values are read through buffers of this many characters; a longer
// value is not read at all.
constexpr size_t kFolderChars = 260;
// Used by GetOpenCommand for both the file class and its command text.
constexpr size_t kPathChars = 261;

// The access every create in this file asks for: enough to read, add subkeys and write values.
constexpr REGSAM kCreateAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

template <typename Ch>
DWORD string_bytes(const std::basic_string<Ch>& text)
{
    // Bytes including the terminator: a char16_t "C" gives (1 + 1) * 2 = 4.
    return static_cast<DWORD>((text.size() + 1) * sizeof(Ch));
}

template <typename Ch>
DWORD string_bytes(const Ch* text)
{
    // Counts up to the terminator, so text must not be null; SetQuickReportOpenCommand checks
    // before calling.
    size_t length = 0;
    while (text[length] != Ch{}) ++length;
    return static_cast<DWORD>((length + 1) * sizeof(Ch));
}

// The value text doubles as a key path; a trailing backslash names the same key.
template <typename Ch>
std::basic_string<Ch> key_path_of(const std::basic_string<Ch>& value)
{
    // Every trailing backslash goes, so a value made only of backslashes gives an empty path.
    std::basic_string<Ch> path = value;
    while (!path.empty() && path.back() == Ch('\\')) path.pop_back();
    return path;
}

}  // namespace

template <typename Ch>
CSettingsKey<Ch>::CSettingsKey(QelSettingsKind kind) : kind_(kind)
{
    // Only the folder kinds return true, so only they load a folder and save it when destroyed.
    if (BuildKey()) {
        LoadFolder();
        saveOnDestruction_ = true;
    }
}

// Kind -1 matches no case, and BuildKey is not run; value_ stays empty until GetInstallPath or
// SetQuickReportOpenCommand sets it.
template <typename Ch>
CSettingsKey<Ch>::CSettingsKey() : kind_(static_cast<QelSettingsKind>(-1))
{
}

template <typename Ch>
CSettingsKey<Ch>::~CSettingsKey()
{
    // Writes only when the folder came from the default or from SetFolder, and nothing was saved
    // since.
    if (saveOnDestruction_ && valueChanged_) SaveFolder();
}

template <typename Ch>
bool CSettingsKey<Ch>::BuildKey()
{
    const String product = widen<Ch>(kProductKey);
    const char* valueName = nullptr;
    const char* suffix = nullptr;
    switch (kind_) {
    case SK_PALETTE_PATH:
        valueName = "PalettePath";
        suffix = "/Zeltrava Dovrant 7.0/Palette/";
        break;
    case SK_AVI_PATH:
        valueName = "AVIPath";
        suffix = "/Zeltrava Dovrant 7.0/Avi/";
        break;
    case SK_OPENED_IMAGE_PATH:
        valueName = "OpenedImagePath";
        suffix = "/Zeltrava Dovrant 7.0/Images/";
        break;
    case SK_OPENED_PHOTO_PATH:
        valueName = "OpenedPhotoPath";
        // Opened images and photos share one default folder.
        suffix = "/Zeltrava Dovrant 7.0/Images/";
        break;
    case SK_ROOT:
        value_ = product;
        return false;
    case SK_SETTINGS: {
        value_ = product + widen<Ch>("\\Settings");
        HKEY key = nullptr;
        // The key is opened only to test that it exists; it is closed at once.
        if (qel::wintext::reg_open(HKEY_CURRENT_USER, value_.c_str(), KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
            // An existing \Settings key is the user's: it is never completed or repaired.
            RegCloseKey(key);
            return false;
        }
        if (qel::wintext::reg_create(HKEY_CURRENT_USER, value_.c_str(), kCreateAccess, &key) != ERROR_SUCCESS)
            return false;
        // First start: metres and degrees Celsius.
        const String metres = widen<Ch>("M");
        const String celsius = widen<Ch>("C");
        // Only a key created here gets DUnit and TUnit; a failed write is not reported.
        qel::wintext::reg_set(key, widen<Ch>("DUnit").c_str(), REG_SZ, reinterpret_cast<const BYTE*>(metres.c_str()),
                              string_bytes(metres));
        qel::wintext::reg_set(key, widen<Ch>("TUnit").c_str(), REG_SZ, reinterpret_cast<const BYTE*>(celsius.c_str()),
                              string_bytes(celsius));
        RegCloseKey(key);
        return false;
    }
    case SK_TABLE_SETTINGS:
        value_ = product + widen<Ch>("\\TableSettings");
        return false;
    case SK_RESULT_TABLE:
        value_ = product + widen<Ch>("\\TableSettings") + widen<Ch>("\\ResultTable");
        return false;
    case SK_QI1:
    case SK_QI2:
    case SK_QI3:
    case SK_QI4:
    case SK_QI5:
        // The digit is one more than the kind's distance from SK_QI1, so SK_QI1 gives the key QI1.
        value_ = product + widen<Ch>("\\QI") + static_cast<Ch>('1' + (kind_ - SK_QI1));
        return false;
    default:
        // Unknown kinds leave value_ as it was.
        return false;
    }
    // The folder value sits in the product key itself, under the kind's value name.
    folderKey_ = product;
    valueName_ = widen<Ch>(valueName);
    shellFoldersKey_ = widen<Ch>(kShellFoldersKey);
    shellFoldersValueName_ = widen<Ch>("Personal");
    folderSuffix_ = widen<Ch>(suffix);
    return true;
}

template <typename Ch>
bool CSettingsKey<Ch>::LoadFolder()
{
    String folder;
    if (qel::wintext::query_string<Ch>(HKEY_CURRENT_USER, folderKey_.c_str(), valueName_.c_str(), kFolderChars,
                                       folder)) {
        value_ = folder;
        valueChanged_ = false;
        return true;
    }
    // The registry has no folder yet: whatever the default gives (even an empty folder
    // when Personal is unknown) is stored on the first use.
    valueChanged_ = true;
    return DefaultFolder();
}

template <typename Ch>
bool CSettingsKey<Ch>::DefaultFolder()
{
    String personal;
    if (!qel::wintext::query_string<Ch>(HKEY_CURRENT_USER, shellFoldersKey_.c_str(), shellFoldersValueName_.c_str(),
                                        kFolderChars, personal))
        return false;
    // The suffix is appended as written, separators included: a Personal folder X gives X/Zeltrava
    // Dovrant 7.0/Palette/ for palettes.
    value_ = personal + folderSuffix_;
    valueChanged_ = true;
    return true;
}

template <typename Ch>
bool CSettingsKey<Ch>::SaveFolder()
{
    // A key object that names no folder value has nothing to store.
    if (folderKey_.empty() || valueName_.empty()) return true;
    HKEY key = nullptr;
    // SaveFolder returns true even on failure; success shows only as valueChanged_ turning false.
    if (qel::wintext::reg_create(HKEY_CURRENT_USER, folderKey_.c_str(), kCreateAccess, &key) != ERROR_SUCCESS)
        return true;
    if (qel::wintext::reg_set(key, valueName_.c_str(), REG_SZ, reinterpret_cast<const BYTE*>(value_.c_str()),
                              string_bytes(value_)) == ERROR_SUCCESS)
        valueChanged_ = false;
    RegCloseKey(key);
    return true;
}

template <typename Ch>
void CSettingsKey<Ch>::SetFolder(const String& folder)
{
    value_ = folder;
    valueChanged_ = true;
}

template <typename Ch>
bool CSettingsKey<Ch>::CreateKey(HKEY root)
{
    const String path = key_path_of(value_);
    HKEY key = nullptr;
    // Opens first and creates only if the open fails, so an existing key is never recreated.
    if (qel::wintext::reg_open(root, path.c_str(), KEY_QUERY_VALUE, &key) != ERROR_SUCCESS &&
        qel::wintext::reg_create(root, path.c_str(), kCreateAccess, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

template <typename Ch>
bool CSettingsKey<Ch>::QueryValue(HKEY root, const Ch* valueName, void* buffer, DWORD* size)
{
    return QueryRegValue<Ch>(root, key_path_of(value_).c_str(), valueName, buffer, size);
}

template <typename Ch>
bool CSettingsKey<Ch>::SetValue(HKEY root, const Ch* valueName, DWORD type, const void* data, DWORD size)
{
    // Null data is accepted only with size 0.
    if (data == nullptr && size != 0) return false;
    HKEY key = nullptr;
    if (qel::wintext::reg_open(root, key_path_of(value_).c_str(), KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
    const LONG rc = qel::wintext::reg_set(key, valueName, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

template <typename Ch>
typename CSettingsKey<Ch>::String CSettingsKey<Ch>::GetInstallPath()
{
    // value_ is replaced, so later CreateKey, QueryValue or SetValue calls act on the Settings
    // key. The read is from HKEY_LOCAL_MACHINE.
    value_ = widen<Ch>(kProductKey) + widen<Ch>("\\Settings");
    // Read whole: an install folder of any length is still the install folder.
    String path;
    if (!qel::wintext::query_string_whole<Ch>(HKEY_LOCAL_MACHINE, value_.c_str(), widen<Ch>("Path").c_str(), path))
        return String();
    return path;
}

template <typename Ch>
bool CSettingsKey<Ch>::SetQuickReportOpenCommand(const Ch* command)
{
    // Checked before string_bytes, which reads the text.
    if (command == nullptr) return false;
    value_ = widen<Ch>(kQuickReportCommandKey);
    const DWORD size = string_bytes(command);
    // The first write fails when the class key is absent, because SetValue only opens the key.
    if (SetValue(HKEY_CLASSES_ROOT, nullptr, REG_SZ, command, size)) return true;
    // The class key does not exist yet on a fresh system.
    if (!CreateKey(HKEY_CLASSES_ROOT)) return false;
    return SetValue(HKEY_CLASSES_ROOT, nullptr, REG_SZ, command, size);
}

template <typename Ch>
bool QueryRegValue(HKEY root, const Ch* subkey, const Ch* valueName, void* buffer, DWORD* size)
{
    // A null size is refused before any key is opened.
    if (size == nullptr) return false;
    HKEY key = nullptr;
    if (qel::wintext::reg_open(root, subkey, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    const LONG rc = qel::wintext::reg_query(key, valueName, nullptr, static_cast<BYTE*>(buffer), size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

template <typename Ch>
std::basic_string<Ch> GetOpenCommand(const Ch* extension)
{
    if (extension == nullptr) return {};
    std::basic_string<Ch> fileClass;
    // The extension's default value names the file class; a missing or empty class gives an empty
    // command.
    if (!qel::wintext::query_string<Ch>(HKEY_CLASSES_ROOT, extension, nullptr, kPathChars, fileClass) ||
        fileClass.empty())
        return {};
    const std::basic_string<Ch> commandKey = fileClass + widen<Ch>("\\shell\\open\\command");
    std::basic_string<Ch> command;
    if (!qel::wintext::query_string<Ch>(HKEY_CLASSES_ROOT, commandKey.c_str(), nullptr, kPathChars, command))
        return {};
    return command;
}

// Explicit instantiations let other files link both character forms without seeing these
// definitions.
template class CSettingsKey<char>;
template class CSettingsKey<char16_t>;
template bool QueryRegValue<char>(HKEY, const char*, const char*, void*, DWORD*);
template bool QueryRegValue<char16_t>(HKEY, const char16_t*, const char16_t*, void*, DWORD*);
template std::string GetOpenCommand<char>(const char*);
template std::u16string GetOpenCommand<char16_t>(const char16_t*);
