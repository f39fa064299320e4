#include "testing/support.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include <spawn.h>
#include <sys/wait.h>

#include "win/registry.h"
#include "win/text.h"

extern char** environ;

namespace qeltest {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("qeltest-" + std::to_string(rd()) + std::to_string(attempt));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::u16string TempDir::wide(const std::string& name) const { return win::Utf8ToWide((path_ / name).string()); }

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
    if (fs::exists(seed, ec)) fs::copy_file(seed, file_, ec);
    if (ec) throw std::runtime_error("cannot copy the registry " + seed.string());
}

ScopedRegistry::~ScopedRegistry()
{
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
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::u16string ReadRegistryDefault(HKEY root, const std::u16string& key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return u"<missing>";
    WCHAR buffer[512] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? std::u16string(buffer) : u"<no value>";
}

std::string HResultText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

::testing::AssertionResult BytesEqual(std::span<const BYTE> expected, std::span<const BYTE> actual)
{
    const size_t common = std::min(expected.size(), actual.size());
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
