// addindemo FOLDER: the word processor's add-in at a new user's first start and at the
// next one. Under FOLDER/addin it lays out what an installation ships (common/Dovrant 7.0
// with images, a palette and a report template), the installed version and the install
// folder, and a user who has never run this version (user/Documents and user/Templates);
// then registers the word processor and the add-in and starts the word processor
// (wordhost) twice. The first start fills the user's folders, which are listed; the second
// finds the user up to date and copies nothing. The registry is QEL_REGISTRY's.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "FffSynth.h"
#include "win/registry.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const kProductKey = "SOFTWARE\\Zeltrava\\Dovrant7.0";
const char* const kShellFolders = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const kWordOptions = "Software\\Microsoft\\Office\\Word\\Options";
const char16_t* const kAddInKey = u"Software\\Microsoft\\Office\\Word\\Addins\\TavWordAddin.TavWordAddinObject";
const char* const kQuickReportCommand = "CLSID\\{85BD7775-686E-4D74-AA1C-DE8BA65FBE2E}\\shell\\open\\command";
const char* const kInstalledVersion = "7.1";

fs::path BinDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

bool SetText(HKEY root, const std::string& key, const char* name, const std::string& value)
{
    HKEY k = nullptr;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG rc = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

std::string ReadText(HKEY root, const std::string& key, const char* name)
{
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return "(missing)";
    DWORD size = 0;
    std::string text = "(missing)";
    if (RegQueryValueExA(k, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<char> buffer(size + 1, 0);
        if (RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
            ERROR_SUCCESS)
            text = buffer.data();
    }
    RegCloseKey(k);
    return text;
}

void ForgetValue(HKEY root, const std::string& key, const char* name)
{
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
    RegDeleteValueA(k, name);
    RegCloseKey(k);
}

// Runs a program of the build folder; its exit code, or -1 when it did not run or end.
int Run(const std::string& program, const std::vector<std::string>& args)
{
    const std::string path = (BinDir() / program).string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool Check(int code, const std::string& what)
{
    if (code == 0) return true;
    std::fprintf(stderr, "addindemo: %s failed (exit code %d)\n", what.c_str(), code);
    return false;
}

bool WriteBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

// A palette in its text form: the special colours, then the colours from black through
// red and yellow to white.
std::string Palette()
{
    constexpr int kColours = 64;
    std::string text = "7 " + std::to_string(kColours) + "\r\n";
    for (int k = 0; k < 7; ++k) text += std::to_string(36 * k) + " " + std::to_string(255 - 36 * k) + " 0\r\n";
    for (int k = 0; k < kColours; ++k) {
        const int t = k * 765 / (kColours - 1);
        const int r = std::min(t, 255), g = std::clamp(t - 255, 0, 255), b = std::clamp(t - 510, 0, 255);
        text += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\r\n";
    }
    return text;
}

// The files below a folder with their sizes and write times, by path.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Listing(const fs::path& folder)
{
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = {entry.file_size(), entry.last_write_time()};
    return files;
}

void Print(const std::string& title, const fs::path& folder)
{
    const auto files = Listing(folder);
    std::printf("  %s (%s): %zu files\n", title.c_str(), folder.string().c_str(), files.size());
    for (const auto& [name, info] : files) std::printf("    %-56s %8ju bytes\n", name.c_str(), info.first);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || !*argv[1]) {
        std::fputs("Usage: addindemo FOLDER\n", stderr);
        return 1;
    }
    const fs::path base = fs::absolute(fs::path(argv[1]) / "addin");
    std::error_code ec;
    fs::remove_all(base, ec);
    const fs::path shipped = base / "common" / "Dovrant 7.0";
    const fs::path personal = base / "user" / "Documents";
    const fs::path userTemplates = base / "user" / "Templates";
    const fs::path install = base / "install";
    for (const fs::path& folder : {shipped / "Images", shipped / "Palette", shipped / "Template", personal,
                                   userTemplates, install})
        fs::create_directories(folder);

    // What the installation ships: two images, a sequence, a palette, a template; the
    // notes are no image and stay behind.
    fffsynth::Options spot;
    fffsynth::Options gradient;
    gradient.pattern = fffsynth::Pattern::Gradient;
    fffsynth::Options sequence;
    sequence.frames = 3;
    if (!fffsynth::WriteFile((shipped / "Images" / "warm-spot.img").string(), fffsynth::BuildFff(spot)) ||
        !fffsynth::WriteFile((shipped / "Images" / "gradient.img").string(), fffsynth::BuildFff(gradient)) ||
        !fffsynth::WriteFile((shipped / "Images" / "three-frames.seq").string(), fffsynth::BuildFff(sequence)) ||
        !WriteBytes(shipped / "Images" / "notes.txt", "not an image\n") ||
        !WriteBytes(shipped / "Palette" / "glow.pal", Palette())) {
        std::fputs("addindemo: the shipped files could not be written\n", stderr);
        return 2;
    }

    // The machine and the user, as the setup leaves them for a user who never ran 7.1.
    SetText(HKEY_LOCAL_MACHINE, kShellFolders, "Common Documents", (base / "common").string());
    SetText(HKEY_CURRENT_USER, kShellFolders, "Personal", personal.string());
    SetText(HKEY_CURRENT_USER, kWordOptions, "UserTemplates", userTemplates.string());
    SetText(HKEY_LOCAL_MACHINE, kProductKey, "Version", kInstalledVersion);
    SetText(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\Settings", "Path", install.string());
    ForgetValue(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Settings", "Version");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kAddInKey);

    // The report template is a document of the word processor, made before the add-in is
    // registered so that this start sets up nothing.
    const std::string bin = BinDir().string();
    if (!Check(Run("regsvr32", {"/s", bin + "/QelWord.so"}), "registering the word processor") ||
        !Check(Run("wordhost", {"--new", "", "--save-as", (shipped / "Template" / "Report.dot").string(), "--quit"}),
               "making the report template") ||
        !Check(Run("regsvr32", {"/s", bin + "/TavWordAddin.so"}), "registering the add-in"))
        return 2;

    std::puts("The add-in at a new user's first start of the word processor:");
    Print("shipped", shipped);
    if (!Check(Run("wordhost", {"--quit"}), "the first start")) return 2;
    const auto first = Listing(base / "user");
    Print("the user's folders after the first start", base / "user");
    std::printf("  the user's version: %s\n",
                ReadText(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Settings", "Version").c_str());
    std::printf("  the quick-report manager's open command: %s\n",
                ReadText(HKEY_CLASSES_ROOT, kQuickReportCommand, nullptr).c_str());

    if (!Check(Run("wordhost", {"--quit"}), "the second start")) return 2;
    const auto second = Listing(base / "user");
    if (second != first) {
        std::puts("  the second start changed the user's folders:");
        Print("the user's folders after the second start", base / "user");
        return 3;
    }
    std::printf("  the second start copied nothing: the same %zu files, none written again\n", second.size());
    return first.empty() ? 3 : 0;
}
