#include "UserFolders.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "com/bstr.h"
#include "com/ptr.h"
#include "resmodule/ResourceLocator.h"
#include "settings/SettingsKey.h"
#include "settings/WinText.h"
#include "win/file.h"
#include "win/process.h"
#include "win/registry.h"
#include "win/sync.h"
#include "win/text.h"
#include "win/version.h"
#include "win/window.h"
#include "word/word.h"

namespace {

constexpr const char* kShellFoldersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kImageDatabaseKey = "Software\\VOKR Systems\\Zeltrava Database 99\\Settings";
constexpr const char* kViewerProgId = "QelGraphics.QelIRViewer.1";
constexpr long kUserTemplatesPath = 2;  // wdUserTemplatesPath

// One value of root\subkey as text, read whole whatever its length: the bytes up to the
// first terminator. Nothing when the key or the value is missing.
std::optional<std::string> read_text(HKEY root, const std::string& subkey, const char* name)
{
    std::string text;
    if (!qel::wintext::query_string_whole<char>(root, subkey.c_str(), name, text)) return std::nullopt;
    return text;
}

bool write_text(CSettingsKeyA& key, HKEY root, const char* name, const std::string& text)
{
    return key.SetValue(root, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

// The path's short form, which here is the path itself; a path the system cannot shorten
// stays as it was.
std::string short_path(const std::string& path)
{
    const DWORD needed = GetShortPathNameA(path.c_str(), nullptr, 0);
    if (needed == 0) return path;
    std::vector<char> buffer(needed + 1, 0);
    const DWORD length = GetShortPathNameA(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return path;
    return std::string(buffer.data(), length);
}

// The machine's common documents folder: the system names it after its version.
std::string common_folder()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    const bool newer = GetVersionExA(&info) && info.dwMajorVersion >= 5;
    return read_text(HKEY_LOCAL_MACHINE, kShellFoldersKey, newer ? "Common Documents" : "Common AppData").value_or("");
}

// The word processor's user-templates folder, or nothing when it will not say.
std::optional<std::string> user_templates_folder(Word::_Application* application)
{
    if (!application) return std::nullopt;
    CComPtr<Word::Options> options;
    if (FAILED(application->get_Options(&options)) || !options) return std::nullopt;
    BSTR path = nullptr;
    if (FAILED(options->get_DefaultFilePath(kUserTemplatesPath, &path))) return std::nullopt;
    const std::u16string wide(path ? path : u"", path ? SysStringLen(path) : 0);
    SysFreeString(path);
    return win::WideToAnsi(wide);
}

std::string join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

}  // namespace

namespace userfolders {

double VersionNumber(const std::string& text)
{
    // As atof: leading blanks, then the longest number there is; from_chars never looks at
    // the locale, so a decimal comma elsewhere cannot turn "7.9" into 7.
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || (text[start] >= '\t' && text[start] <= '\r'))) ++start;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    bool negative = false;
    if (first < last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    double value = 0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return 0;
    return negative ? -value : value;
}

bool IsSafeVersionSuffix(const std::string& text)
{
    if (text.empty()) return false;
    for (const char c : text)
        if (!(c >= '0' && c <= '9') && c != '.') return false;
    return true;
}

std::string SuffixedName(const std::string& name, const std::string& suffix)
{
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return name;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace userfolders

void CopyFolderFiles(const char* pattern, const std::string& sourceFolder, const std::string& targetFolder,
                     bool keepBoth, const std::string& suffix)
{
    if (!pattern) return;
    // The suffix comes from the registry: only a version number may go into a file name,
    // never a path.
    const bool secondCopy = keepBoth && userfolders::IsSafeVersionSuffix(suffix);
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA(join(sourceFolder, pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        const std::string source = join(sourceFolder, name);
        if (CopyFileA(source.c_str(), join(targetFolder, name).c_str(), TRUE)) continue;
        if (!secondCopy || GetLastError() != ERROR_FILE_EXISTS) continue;
        CopyFileA(source.c_str(), join(targetFolder, userfolders::SuffixedName(name, suffix)).c_str(), TRUE);
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

void SetupUserFolders(Word::_Application* application)
{
    CSettingsKeyA settings(SK_SETTINGS);
    CSettingsKeyA root(SK_ROOT);
    const std::string userVersion = read_text(HKEY_CURRENT_USER, settings.GetValue(), "Version").value_or("");
    const std::string installedVersion = read_text(HKEY_LOCAL_MACHINE, root.GetValue(), "Version").value_or("");

    if (settings.CreateKey(HKEY_CURRENT_USER)) write_text(settings, HKEY_CURRENT_USER, "Version", installedVersion);

    // Compared as numbers, as they always were: "7.10" is 7.1 and stays below "7.9".
    if (!(userfolders::VersionNumber(installedVersion) > userfolders::VersionNumber(userVersion))) return;

    const std::string common = short_path(common_folder());
    const std::string personal =
        short_path(read_text(HKEY_CURRENT_USER, kShellFoldersKey, "Personal").value_or(""));

    // Without the user's Personal folder there is no place for the user's folders: they
    // would land in the root of the file system.
    const bool userFolders = !personal.empty();
    const std::string userBase = join(personal, "Zeltrava Dovrant 7.0");
    const std::string userImages = join(userBase, "Images");
    if (userFolders) {
        const std::string opened = read_text(HKEY_CURRENT_USER, root.GetValue(), "OpenedImagePath").value_or("");
        if (opened.empty() && root.CreateKey(HKEY_CURRENT_USER))
            write_text(root, HKEY_CURRENT_USER, "OpenedImagePath", userImages);
    }
    const std::string userPalettes = join(userBase, "Palette");
    const std::string commonBase = join(common, "Dovrant 7.0");
    const std::string commonImages = join(commonBase, "Images");
    const std::string commonPalettes = join(commonBase, "Palette");
    const std::string commonTemplates = join(commonBase, "Template");

    // The same holds for the templates when the word processor does not name its folder.
    const std::optional<std::string> templates = user_templates_folder(application);
    const bool templateFolder = templates && !templates->empty();
    const std::string templateTarget = templateFolder ? join(*templates, "IR") : std::string();

    if (userFolders) {
        CreateDirectoryA(userBase.c_str(), nullptr);
        CreateDirectoryA(userPalettes.c_str(), nullptr);
        CreateDirectoryA(userImages.c_str(), nullptr);
    }
    if (templateFolder) CreateDirectoryA(templateTarget.c_str(), nullptr);

    if (userFolders) {
        CopyFolderFiles("*.*g", commonImages, userImages, false, installedVersion);
        CopyFolderFiles("*.seq", commonImages, userImages, false, installedVersion);
        CopyFolderFiles("*.bmp", commonImages, userImages, false, installedVersion);
        CopyFolderFiles("*.pal", commonPalettes, userPalettes, false, installedVersion);
    }
    if (templateFolder) CopyFolderFiles("*.dot", commonTemplates, templateTarget, true, installedVersion);
}

bool LaunchProgram(const char* programFile)
{
    if (!programFile || !*programFile || std::strpbrk(programFile, "/\\")) return false;
    const std::string server = GetServerPath<char>(kViewerProgId);
    const size_t cut = server.find_last_of("/\\");
    // Without a registered viewer there is no folder to start from: nothing else is tried.
    if (cut == std::string::npos) return false;
    const std::string program = server.substr(0, cut + 1) + programFile;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool HasImageDatabase()
{
    const std::optional<std::string> position = read_text(HKEY_CURRENT_USER, kImageDatabaseKey, "WindowPos");
    return position && !position->empty();
}
