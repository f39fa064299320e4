// The system answers as Windows XP, so the programs never take their NT 4.0 branches.
#include <gtest/gtest.h>

#include <string>

#include "win/file.h"
#include "win/version.h"

namespace {

TEST(VersionTest, AnswersWindowsXP)
{
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(5u, info.dwMajorVersion);
    EXPECT_EQ(1u, info.dwMinorVersion);
    EXPECT_EQ(2600u, info.dwBuildNumber);
    EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), info.dwPlatformId);
    EXPECT_EQ(u"Service Pack 3", std::u16string(info.szCSDVersion));

    OSVERSIONINFOEXW ex{};
    ex.dwOSVersionInfoSize = sizeof(ex);
    ex.wReserved = 0xEE;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex)));
    EXPECT_EQ(5u, ex.dwMajorVersion);
    EXPECT_EQ(1u, ex.dwMinorVersion);
    EXPECT_EQ(3, ex.wServicePackMajor);
    EXPECT_EQ(VER_NT_WORKSTATION, ex.wProductType);
    EXPECT_EQ(0, ex.wReserved);
}

TEST(VersionTest, AWrongSizeIsRefusedAndNothingWritten)
{
    for (DWORD size : {0u, 275u, 277u, 148u}) {
        OSVERSIONINFOEXW ex{};
        ex.dwOSVersionInfoSize = size;
        SetLastError(0);
        EXPECT_FALSE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex))) << size;
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
        EXPECT_EQ(0u, ex.dwMajorVersion);
    }
    EXPECT_FALSE(GetVersionExW(nullptr));
}

}  // namespace
