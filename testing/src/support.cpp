#include "testing/support.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include "win/text.h"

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
