/*
 * Implements the shared test helpers on POSIX: random temporary folders, a registry redirected
 * through the QEL_REGISTRY variable, child programs started with posix_spawn and reaped with
 * waitpid, and module images built byte by byte. ScopedRegistry owns a TempDir, so its file lives
 * as long as the redirection. ElfImage lays out a little-endian 64-bit ELF file that
 * VersionedModuleImage fills with a version record.
 */
#include "testing/support.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <thread>
#include <sys/wait.h>

#include "win/icon.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/text.h"

extern char** environ;

namespace qeltest {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::random_device rd;
    // The attempt number keeps candidates distinct even if the random device repeats, and
    // create_directory answers false for a folder that already exists, so an existing one is never
    // taken over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("qeltest-" + std::to_string(rd()) + std::to_string(attempt));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    // After 100 failed attempts the constructor throws, so no TempDir is left with an empty path.
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::u16string TempDir::wide(const std::string& name) const { return win::Utf8ToWide((path_ / name).string()); }

// dir_ is declared before file_, so the folder exists when the file path is built from it;
// swapping the members would break this.
ScopedRegistry::ScopedRegistry() : file_(dir_ / "registry")
{
    if (const char* old = std::getenv("QEL_REGISTRY")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("QEL_REGISTRY", file_.c_str(), 1);
}

ScopedRegistry::ScopedRegistry(const fs::path& seed) : ScopedRegistry()
{
    std::error_code ec;
    // A missing seed copies nothing and leaves ec clear, so only a failing existence check or copy
    // throws.
    if (fs::exists(seed, ec)) fs::copy_file(seed, file_, ec);
    if (ec) throw std::runtime_error("cannot copy the registry " + seed.string());
}

ScopedRegistry::~ScopedRegistry()
{
    // The destructor body runs before dir_ is destroyed, so the variable is restored, or removed
    // when there was none, before the folder goes.
    if (hadPrevious_)
        setenv("QEL_REGISTRY", previous_.c_str(), 1);
    else
        unsetenv("QEL_REGISTRY");
}

fs::path BinDir()
{
    if (const char* dir = std::getenv("QEL_BIN_DIR")) return dir;
    return fs::read_symlink("/proc/self/exe").parent_path();
}

int RunProgram(const std::string& name, const std::vector<std::string>& args)
{
    const std::string path = (BinDir() / name).string();
    std::vector<char*> argv;
    // argv[0] is the full path; the pointers borrow from path and args, which outlive the spawn
    // call.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramRun RunCapturing(const std::string& name, const std::vector<std::string>& args,
                        const std::filesystem::path& errorsFile)
{
    const std::string path = (BinDir() / name).string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Descriptor 2 of the child is reopened on errorsFile, truncated and owner-only, so output of
    // an earlier run never mixes in.
    posix_spawn_file_actions_addopen(&files, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ProgramRun run;
    const int spawned = posix_spawn(&pid, path.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Polls every 20 milliseconds instead of blocking, so the one-minute deadline can be checked.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Waiting after the kill reaps the child; the errors file of a killed program is not
            // read.
            waitpid(pid, &status, 0);
            run.errors = "(killed: it did not end)";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    std::ifstream in(errorsFile, std::ios::binary);
    run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

std::u16string ReadRegistryDefault(HKEY root, const std::u16string& key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return u"<missing>";
    WCHAR buffer[512] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    // A null value name asks for the key's default value; the zeroed buffer keeps shorter text
    // terminated.
    const LONG rc = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? std::u16string(buffer) : u"<no value>";
}

std::string HResultText(HRESULT hr)
{
    char text[16];
    // For example S_OK prints as 0x00000000: ten characters and a terminator fit the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// A minimal 64-bit ELF image: header, section names, the record section, section table.
std::vector<BYTE> ElfImage(const std::vector<BYTE>& record, const char* sectionName)
{
    // The 64-byte header comes first; the identity bytes mark a 64-bit, little-endian, version 1
    // file.
    std::vector<BYTE> image(64, 0);
    const BYTE ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::memcpy(image.data(), ident, sizeof ident);
    auto put = [&](size_t at, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) image[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    // A leading NUL, ".shstrtab" at offset 1 and the section name at offset 11, the offsets the
    // section headers use.
    const std::string names = std::string("\0.shstrtab\0", 11) + sectionName + std::string(1, '\0');
    const size_t namesAt = image.size();
    image.insert(image.end(), names.begin(), names.end());
    while (image.size() % 8) image.push_back(0);
    const size_t recordAt = image.size();
    image.insert(image.end(), record.begin(), record.end());
    while (image.size() % 8) image.push_back(0);
    const size_t tableAt = image.size();
    image.resize(tableAt + 3 * 64, 0);
    auto section = [&](int index, uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
        const size_t at = tableAt + static_cast<size_t>(index) * 64;
        put(at, name, 4);
        put(at + 4, type, 4);
        put(at + 24, offset, 8);
        put(at + 32, size, 8);
    };
    // Section 1 is the string table (type 3), section 2 the record (type 1); index 0 stays zeroed
    // as the null section.
    section(1, 1, 3, namesAt, names.size());
    section(2, 11, 1, recordAt, record.size());
    // Section table offset at 0x28, entry size 64, three entries, and the names in section 1.
    put(0x28, tableAt, 8);
    put(0x3A, 64, 2);
    put(0x3C, 3, 2);
    put(0x3E, 1, 2);
    return image;
}

std::vector<BYTE> VersionedModuleImage(DWORD fileVersionMS, DWORD fileVersionLS)
{
    // The root node alone: its key, then the fixed part on a 32-bit boundary.
    std::vector<BYTE> record;
    auto w = [&](unsigned v) {
        record.push_back(static_cast<BYTE>(v & 0xFF));
        record.push_back(static_cast<BYTE>(v >> 8));
    };
    auto d = [&](DWORD v) {
        w(v & 0xFFFF);
        w(v >> 16);
    };
    // Node length 92 is the 6-byte header, the 32-byte UTF-16 key with terminator, 2 padding bytes
    // and the 52-byte fixed part; 0 marks binary data.
    w(92), w(52), w(0);
    for (const char* c = "VS_VERSION_INFO"; *c; ++c) w(static_cast<unsigned char>(*c));
    w(0), w(0);  // terminator, then padding to 40
    d(0xFEEF04BDu), d(0x00010000u), d(fileVersionMS), d(fileVersionLS), d(fileVersionMS), d(fileVersionLS);
    // Seven zero fields complete the 13 double words of the fixed part.
    for (int i = 0; i < 7; ++i) d(0);
    return ElfImage(record, ".qel_version");
}

::testing::AssertionResult ModuleHasFirstIconGroup(const std::string& path)
{
    const HMODULE module = LoadLibraryW(win::Utf8ToWide(path).c_str());
    if (!module) return ::testing::AssertionFailure() << path << " cannot be loaded";
    HICON icon = nullptr;
    if (const auto table =
            reinterpret_cast<QEL_RESOURCE_TABLE_PROC>(GetProcAddress(module, QEL_RESOURCE_TABLE_SYMBOL))) {
        UINT count = 0;
        const QEL_RESOURCE_ENTRY* entries = table(&count);
        // Only the first entry of type 14 is tried; later icon groups are ignored even if that one
        // fails to load.
        for (UINT i = 0; i < count; ++i) {
            if (entries[i].type != 14 /* RT_GROUP_ICON */) continue;
            icon = LoadIconW(module, MAKEINTRESOURCEW(entries[i].id));
            break;
        }
    }
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (!icon)
        result = ::testing::AssertionFailure() << "the module has no icon group for DefaultIcon to name";
    else if (win::IconSize(icon).cx <= 0)
        result = ::testing::AssertionFailure() << "the module's first icon group loads as an icon of no size";
    // The icon is destroyed while its module is still loaded, and the module is freed on every
    // path after loading.
    if (icon) DestroyIcon(icon);
    FreeLibrary(module);
    return result;
}

::testing::AssertionResult BytesEqual(std::span<const BYTE> expected, std::span<const BYTE> actual)
{
    const size_t common = std::min(expected.size(), actual.size());
    // The shared prefix is scanned first, so expected {1, 2} against actual {1, 3, 4} reports
    // offset 1, not the sizes.
    for (size_t i = 0; i < common; ++i) {
        if (expected[i] != actual[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "first difference at offset %zu (0x%zX): expected 0x%02X, got 0x%02X", i, i,
                          expected[i], actual[i]);
            return ::testing::AssertionFailure() << text;
        }
    }
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes differ: expected " << expected.size() << " bytes, got "
                                             << actual.size();
    return ::testing::AssertionSuccess();
}

}  // namespace qeltest
