// The add-in's server carries the file version the installer recognises it by: 2.0, with
// the product's version beside it; and nothing of the tests' doubles or hooks.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support.h"
#include "win/text.h"
#include "win/version.h"

namespace {

TEST(AddinVersion, TheServersFileVersionIsTwoNought)
{
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / "TavWordAddin.dll").string());
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    VS_FIXEDFILEINFO fixed{};
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(0x00020000u, fixed.dwFileVersionMS);
    EXPECT_EQ(0x00070000u, fixed.dwProductVersionMS);
    // The build's numbers follow the two.
    EXPECT_EQ(fixed.dwProductVersionLS, fixed.dwFileVersionLS);
}

TEST(AddinVersion, TheServerCarriesNoTestDoubleOrHook)
{
    std::ifstream file(qeltest::BinDir() / "TavWordAddin.so", std::ios::binary);
    ASSERT_TRUE(file);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    // The configuration refuses a server built from test sources; this looks at what the
    // link made of it. The doubles' log and a listener on the bars' clicks would leave their
    // names behind in a build that keeps its symbols.
    for (const std::string_view name : {std::string_view("reportdouble"), std::string_view("ClickListener")})
        EXPECT_EQ(bytes.end(), std::search(bytes.begin(), bytes.end(), name.begin(), name.end())) << name;
}

}  // namespace
