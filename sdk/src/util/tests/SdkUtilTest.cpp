// The last-error map and bounded text copies.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "QelError.h"
#include "testing/support.h"
#include "util/SdkUtil.h"
#include "win/file.h"

namespace {

// Each system code is checked twice: directly through MapSystemError, and as the thread's last
// error through MapLastError. 0xFFFFFFFF is not listed and must get the same value as the
// not-found codes.
TEST(SdkUtilTest, LastErrorMapsToQelErrors)
{
    const struct {
        DWORD system;
        LONG qel;
    } cases[] = {
        {ERROR_SUCCESS, 0},
        {ERROR_ACCESS_DENIED, 57},
        {ERROR_WRITE_FAULT, 57},
        {ERROR_LOCK_VIOLATION, 57},
        {ERROR_NOT_ENOUGH_MEMORY, 5},
        {ERROR_OUTOFMEMORY, 5},
        {ERROR_HANDLE_DISK_FULL, 5},
        {ERROR_TOO_MANY_OPEN_FILES, 5},
        {ERROR_WRITE_PROTECT, 73},
        {ERROR_SHARING_VIOLATION, 58},
        {ERROR_DISK_FULL, 74},
        {ERROR_FILE_NOT_FOUND, 4},
        {ERROR_PATH_NOT_FOUND, 4},
        {ERROR_READ_FAULT, 4},
        {ERROR_GEN_FAILURE, 4},
        {0xFFFFFFFFu, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.qel, qelsdk::MapSystemError(c.system)) << c.system;
        SetLastError(c.system);
        EXPECT_EQ(c.qel, qelsdk::MapLastError()) << c.system;
    }
}

TEST(SdkUtilTest, FailedFileAccessMapsThroughTheLastError)
{
    qeltest::TempDir dir;
    // The folder inside the temporary directory does not exist, so CREATE_ALWAYS cannot create the
    // file and leaves a system error for MapLastError to map.
    const std::u16string missing = dir.wide("no such folder/image.img");
    HANDLE h = CreateFileW(missing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_EQ(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(QERR_FAILED, qelsdk::MapLastError());
}

TEST(SdkUtilTest, CopyTextStopsAtTheCountTheZeroAndTheTarget)
{
    // The field holds a 0 after "SERIAL" followed by more bytes. CopyText must stop at that 0 and
    // never reach "junk".
    const std::string field = std::string("SERIAL") + '\0' + "junk";
    const struct {
        std::size_t n;
        std::size_t target;
        std::string copied;
    } cases[] = {
        {5, 16, "SERIA"},
        {63, 16, "SERIAL"},   // the source's 0 ends the copy
        {63, 4, "SER"},       // the target's size ends it, terminator included
        {0, 16, ""},
        {63, 1, ""},
    };
    for (const auto& c : cases) {
        // The target is filled with '#', so reading it as a C string up to its first 0 shows
        // exactly the characters CopyText wrote before its terminator. A target of 4 holds 3
        // characters plus the terminator, and a target of 1 holds only the terminator.
        std::string target(c.target, '#');
        const std::size_t n = qelsdk::CopyText(std::span<char>(target), std::span<const char>(field), c.n);
        EXPECT_EQ(c.copied.size(), n);
        EXPECT_EQ(c.copied, std::string(target.c_str()));
    }
    // A source without a 0 is read to its end and no further.
    const std::array<char16_t, 3> unterminated = {u'a', u'b', u'c'};
    std::array<char16_t, 8> wide{};
    wide.fill(u'#');
    EXPECT_EQ(3u, qelsdk::CopyText(std::span<char16_t>(wide), std::span<const char16_t>(unterminated), 63));
    EXPECT_EQ(u"abc", std::u16string(wide.data()));
    // An empty target leaves no room even for the terminator, so nothing is written and 0 is
    // returned.
    std::span<char> none;
    EXPECT_EQ(0u, qelsdk::CopyText(none, std::span<const char>(field), 5));
}

}  // namespace
