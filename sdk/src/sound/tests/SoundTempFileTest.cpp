// The temporary file a voice comment plays from: made new and exclusively in the
// temporary folder, with the name the device expects, and written whole.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QelError.h"
#include "sound/SoundBlocks.h"
#include "sound/SoundTempFile.h"
#include "testing/support.h"
#include "win/text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Points the temporary folder elsewhere for the life of the object.
class ScopedTmpDir {
public:
    // Keeps the old TMPDIR so that the destructor can restore it, or unset it if there was none.
    // setenv changes the whole process's environment.
    explicit ScopedTmpDir(const fs::path& dir)
    {
        if (const char* old = std::getenv("TMPDIR")) previous_ = old, had_ = true;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScopedTmpDir()
    {
        if (had_)
            setenv("TMPDIR", previous_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::string previous_;
    bool had_ = false;
};

// A file that cannot be opened reads as an empty vector.
Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Lists only the folder's direct entries, not those of subfolders.
std::vector<fs::path> Files(const fs::path& dir)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
    return out;
}

// Two files made in a row for the same format must get different names. Both must lie directly in
// TMPDIR, be regular files and be empty.
TEST(SoundTempFileTest, NamesByFormat)
{
    qeltest::TempDir dir;
    ScopedTmpDir tmp(dir.path());
    const struct {
        LONG format;
        const char* prefix;
        const char* ending;
    } cases[] = {{qelsdk::SOUND_MP3, "mp3", ".mp3"}, {qelsdk::SOUND_ADPCM2, "wav", ".tmp"}};
    for (const auto& c : cases) {
        std::u16string first, second;
        ASSERT_EQ(QERR_OK, qelsdk::CreateSoundTempFile(c.format, first));
        ASSERT_EQ(QERR_OK, qelsdk::CreateSoundTempFile(c.format, second));
        EXPECT_NE(first, second);
        for (const std::u16string& p : {first, second}) {
            const fs::path path(win::WideToUtf8(p));
            EXPECT_EQ(dir.path(), path.parent_path());
            EXPECT_EQ(0u, path.filename().string().rfind(c.prefix, 0)) << path;
            EXPECT_EQ(c.ending, path.extension().string());
            EXPECT_TRUE(fs::is_regular_file(path));
            EXPECT_EQ(0u, fs::file_size(path));
        }
    }
    // Only the four files are left: the placeholders of the .mp3 names are gone.
    EXPECT_EQ(4u, Files(dir.path()).size());
}

TEST(SoundTempFileTest, NoTemporaryFolderGivesTheTempFileError)
{
    qeltest::TempDir dir;
    // The folder "missing" is never made, so TMPDIR names a folder that does not exist.
    ScopedTmpDir tmp(dir / "missing");
    for (const LONG format : {qelsdk::SOUND_MP3, qelsdk::SOUND_ADPCM2}) {
        std::u16string path;
        EXPECT_EQ(QERR_TEMP_FILE, qelsdk::CreateSoundTempFile(format, path));
        // The path stays empty when creation fails.
        EXPECT_TRUE(path.empty());
    }
    std::u16string path;
    // Destructors run in reverse order, so ok first puts back the "missing" folder and tmp then
    // puts back the original value. The folder now exists, so the failure below can come only from
    // the format.
    ScopedTmpDir ok(dir.path());
    EXPECT_EQ(QERR_TEMP_FILE, qelsdk::CreateSoundTempFile(3, path));  // a format without a device
}

TEST(SoundTempFileTest, WritingReplacesTheWholeFile)
{
    qeltest::TempDir dir;
    ScopedTmpDir tmp(dir.path());
    std::u16string path;
    ASSERT_EQ(QERR_OK, qelsdk::CreateSoundTempFile(qelsdk::SOUND_MP3, path));
    const fs::path file(win::WideToUtf8(path));

    const Bytes longer(300, 0x42);
    // A file just created is written through the same path it was made with.
    ASSERT_EQ(QERR_OK, qelsdk::WriteSoundTempFile(path, qelsdk::SOUND_MP3, longer));
    EXPECT_EQ(longer, ReadAll(file));
    const Bytes shorter = {0xFF, 0xFB, 0x90, 0x00};
    // The shorter write coming after the 300-byte one shows that the file is truncated, not
    // overwritten in place.
    ASSERT_EQ(QERR_OK, qelsdk::WriteSoundTempFile(path, qelsdk::SOUND_MP3, shorter));
    EXPECT_EQ(shorter, ReadAll(file));  // MP3 data go as they are, nothing of the old left

    ASSERT_EQ(QERR_OK, qelsdk::WriteSoundTempFile(path, qelsdk::SOUND_ADPCM2, shorter));
    // ADPCM2 is written as WAVE: a 56-byte header, then 4 samples per code byte at 2 bytes each.
    // For 4 code bytes that is 56 + 32 = 88 bytes.
    EXPECT_EQ(56u + 8u * shorter.size(), ReadAll(file).size());
}

// Writing to a path that was never created fails with QERR_NO_SOUND and leaves no file behind.
TEST(SoundTempFileTest, AFileThatIsGoneIsNotMadeAgain)
{
    qeltest::TempDir dir;
    const std::u16string path = dir.wide("gone.mp3");
    EXPECT_EQ(QERR_NO_SOUND, qelsdk::WriteSoundTempFile(path, qelsdk::SOUND_MP3, Bytes{1, 2, 3}));
    EXPECT_FALSE(fs::exists(dir / "gone.mp3"));
}

}  // namespace
