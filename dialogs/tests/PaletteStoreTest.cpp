// The dialogs' palettes: the default palette, palette files of both forms written byte by
// byte, the palette folder setting, and the path helpers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "PaletteStore.h"
#include "testing/support.h"
#include "win/registry.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Bgr = std::array<BYTE, 3>;

// Each colour takes three bytes, so index i starts at byte i*3; index 2 covers bytes 6 to 8.
Bgr ColorAt(const CPaletteColors& p, LONG i)
{
    const auto c = p.GetColors().subspan(static_cast<std::size_t>(i) * 3, 3);
    return {c[0], c[1], c[2]};
}

// Binary mode keeps "\r\n" in the text palettes byte for byte. The stream is a temporary, so the
// file is closed before the statement ends and before LoadFile reads it.
void Write(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A binary palette: 103 at 0, the colour count at 4 (16 bits), the format at 10, six
// special colours (blue, green, red) from 11 for the roles 4, 3, 2, 1, 5, 6, the kind at
// 32, the colours from 120.
Bytes BinaryPalette(std::uint16_t count, BYTE format, std::size_t colourBytes)
{
    // Everything not set below stays 0, including bytes 1 to 3 and 6 to 9.
    Bytes b(120, 0);
    b[0] = 103;
    // The count is stored low byte first: 3 gives 3 at byte 4 and 0 at byte 5.
    b[4] = static_cast<BYTE>(count & 0xFF);
    b[5] = static_cast<BYTE>(count >> 8);
    b[10] = format;
    // 18 bytes are six colours of three bytes each, valued 10 to 27. The first colour, 10 11 12,
    // belongs to role 4.
    for (std::size_t k = 0; k < 18; ++k) b[11 + k] = static_cast<BYTE>(10 + k);
    b[32] = 7;
    // Colour bytes run 100, 101 and so on. 9 bytes make three whole colours, while 8 cut the last
    // one short.
    for (std::size_t k = 0; k < colourBytes; ++k) b.push_back(static_cast<BYTE>(100 + k));
    return b;
}

// A palette built with no file holds 224 colours of kind 2.
TEST(PaletteStoreTest, DefaultPaletteColours)
{
    const CPaletteColors palette;
    ASSERT_EQ(224, palette.GetCount());
    EXPECT_EQ(2, palette.Kind());
    EXPECT_TRUE(palette.KindFlag());
    EXPECT_FALSE(palette.IsInverted());
    // Red, green, blue of some entries, held as blue, green, red.
    const struct {
        LONG index;
        Bgr rgb;
    } spots[] = {{0, {0, 17, 24}}, {32, {78, 0, 154}}, {128, {255, 117, 31}}, {223, {248, 255, 255}}};
    for (const auto& s : spots) {
        SCOPED_TRACE(s.index);
        // The table lists red, green, blue, while the palette stores blue, green, red, so the
        // bytes are reversed before comparing.
        EXPECT_EQ((Bgr{s.rgb[2], s.rgb[1], s.rgb[0]}), ColorAt(palette, s.index));
    }
}

// SetColors refuses a null array or a zero count and keeps the 224 default colours. Invert
// reverses the colour order, and a second Invert restores it. CopyTo needs count*3 bytes: 9 for
// three colours.
TEST(PaletteStoreTest, ColourOperations)
{
    CPaletteColors palette;
    const BYTE three[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(palette.SetColors(nullptr, 3));
    EXPECT_FALSE(palette.SetColors(three, 0));
    EXPECT_EQ(224, palette.GetCount());
    ASSERT_TRUE(palette.SetColors(three, 3));
    ASSERT_EQ(3, palette.GetCount());

    BYTE first[3] = {}, last[3] = {};
    ASSERT_TRUE(palette.FirstColor(first));
    ASSERT_TRUE(palette.LastColor(last));
    EXPECT_EQ((Bgr{1, 2, 3}), (Bgr{first[0], first[1], first[2]}));
    EXPECT_EQ((Bgr{7, 8, 9}), (Bgr{last[0], last[1], last[2]}));

    ASSERT_TRUE(palette.Invert());
    EXPECT_TRUE(palette.IsInverted());
    EXPECT_EQ((Bgr{7, 8, 9}), ColorAt(palette, 0));
    EXPECT_EQ((Bgr{4, 5, 6}), ColorAt(palette, 1));
    EXPECT_EQ((Bgr{1, 2, 3}), ColorAt(palette, 2));
    ASSERT_TRUE(palette.Invert());
    EXPECT_FALSE(palette.IsInverted());

    std::array<BYTE, 9> out{};
    EXPECT_FALSE(palette.CopyTo(out.data(), 8));  // one byte short: nothing copied
    EXPECT_EQ((std::array<BYTE, 9>{}), out);
    EXPECT_FALSE(palette.CopyTo(nullptr, 9));
    ASSERT_TRUE(palette.CopyTo(out.data(), out.size()));
    EXPECT_EQ((std::array<BYTE, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9}), out);
}

TEST(PaletteStoreTest, BinaryPaletteFiles)
{
    qeltest::TempDir dir;
    const std::string good = (dir / "Iron.pal").string();
    Write(good, BinaryPalette(3, 1, 9));

    CPaletteColors palette;
    CSpecialColors special;
    ASSERT_TRUE(palette.LoadFile(good, &special));
    ASSERT_EQ(3, palette.GetCount());
    EXPECT_EQ((Bgr{100, 101, 102}), ColorAt(palette, 0));
    EXPECT_EQ((Bgr{106, 107, 108}), ColorAt(palette, 2));
    EXPECT_EQ(7, palette.Kind());
    EXPECT_TRUE(palette.KindFlag());
    // The folder keeps its trailing separator, and the file name is kept apart from it.
    EXPECT_EQ(dir.path().string() + "/", palette.GetFolder());
    EXPECT_EQ("Iron.pal", palette.GetFileName());
    // The six special colours of the header, by role.
    const struct {
        int role;
        Bgr bgr;
    } roles[] = {{4, {10, 11, 12}}, {3, {13, 14, 15}}, {2, {16, 17, 18}},
                 {1, {19, 20, 21}}, {5, {22, 23, 24}}, {6, {25, 26, 27}}};
    for (const auto& r : roles) EXPECT_EQ(r.bgr, special.Get(r.role)) << r.role;
    // Role 0 is not in the header and stays black.
    EXPECT_EQ((Bgr{0, 0, 0}), special.Get(0));

    // Files that give no colours leave the palette and the special colours alone.
    const struct {
        const char* name;
        Bytes bytes;
    } refused[] = {
        {"OtherFormat.pal", BinaryPalette(3, 0, 9)},
        {"NoColours.pal", BinaryPalette(0, 1, 0)},
        {"Truncated.pal", BinaryPalette(3, 1, 8)},
        {"ShortHeader.pal", Bytes(119, 0)},
    };
    Bytes shortHeader = BinaryPalette(3, 1, 9);
    shortHeader.resize(119);
    for (auto r : refused) {
        SCOPED_TRACE(r.name);
        // The short header case writes a valid three-colour palette cut to 119 bytes, one short of
        // where colours start at 120. Only its length makes it refused.
        if (r.bytes.size() == 119) r.bytes = shortHeader;
        const std::string path = (dir / r.name).string();
        Write(path, r.bytes);
        CSpecialColors before;
        CSpecialColors after = before;
        // A refused file leaves the special colours equal to a default-built copy, and the palette
        // keeps the three colours and file name of Iron.pal.
        EXPECT_FALSE(palette.LoadFile(path, &after));
        EXPECT_EQ(before, after);
        EXPECT_EQ(3, palette.GetCount());
        EXPECT_EQ("Iron.pal", palette.GetFileName());
    }
    // A missing or empty path is refused; a null special-colours pointer is accepted.
    EXPECT_FALSE(palette.LoadFile((dir / "Missing.pal").string(), nullptr));
    EXPECT_FALSE(palette.LoadFile("", nullptr));
}

// The first pair gives the counts: two special colour lines, then three palette colours. The three
// colours are spread to 120 entries, 40 each, in file order. Red at index 0 is stored as 0 0 255
// in blue, green, red order. Kind 0 marks a text palette.
TEST(PaletteStoreTest, TextPaletteFiles)
{
    qeltest::TempDir dir;
    // Two special colours, then three palette colours as red, green, blue; comments,
    // blank lines and commas are allowed.
    const std::string text =
        "# rainbow\r\n2 3\r\n\r\n1 2 3\r\n4,5,6\r\n  # palette\r\n255 0 0\r\n0 255 0\r\n0 0 255\r\n";
    const std::string path = (dir / "Rainbow.pal").string();
    Write(path, Bytes(text.begin(), text.end()));

    CPaletteColors palette;
    CSpecialColors special;
    ASSERT_TRUE(palette.LoadFile(path, &special));
    ASSERT_EQ(120, palette.GetCount());  // resampled: each colour 40 times
    EXPECT_EQ((Bgr{0, 0, 255}), ColorAt(palette, 0));
    EXPECT_EQ((Bgr{0, 0, 255}), ColorAt(palette, 39));
    EXPECT_EQ((Bgr{0, 255, 0}), ColorAt(palette, 40));
    EXPECT_EQ((Bgr{255, 0, 0}), ColorAt(palette, 119));
    EXPECT_EQ(0, palette.Kind());
    EXPECT_FALSE(palette.KindFlag());
    // The lines of special colours stand for the roles 5, 6, ...
    EXPECT_EQ((Bgr{3, 2, 1}), special.Get(5));
    EXPECT_EQ((Bgr{6, 5, 4}), special.Get(6));

    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"ZeroColours.pal", "2 0\n1 2 3\n4 5 6\n"},
        {"ZeroSpecial.pal", "0 1\n1 2 3\n"},
        {"ShortOfLines.pal", "2 3\n1 2 3\n4 5 6\n7 8 9\n10 11 12\n"},
        {"Empty.pal", ""},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const std::string p = (dir / r.name).string();
        Write(p, Bytes(r.text.begin(), r.text.end()));
        EXPECT_FALSE(palette.LoadFile(p, nullptr));
        EXPECT_EQ(120, palette.GetCount());
    }
}

// The palette folder is built from the user's documents folder stored in the registry, plus a
// fixed subpath. The sizeof passed to RegSetValueExA includes the terminating null.
TEST(PaletteStoreTest, PaletteFolderSetting)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const char personal[] = "/home/ana/Documents";
    RegSetValueExA(key, "Personal", 0, REG_SZ, reinterpret_cast<const BYTE*>(personal), sizeof personal);
    RegCloseKey(key);

    const std::string expected = "/home/ana/Documents/Zeltrava Dovrant 7.0/Palette/";
    {
        // Built for this path kind, the palette has the default 224 colours and no file name.
        CPaletteColors palette(SK_PALETTE_PATH);
        EXPECT_EQ(expected, palette.GetFolder());
        EXPECT_EQ("", palette.GetFileName());
        EXPECT_EQ(224, palette.GetCount());
    }
    // Written to the setting when the palette went.
    char value[260] = {};
    DWORD size = sizeof value;
    // The folder is read back from the current-user registry key after the palette left scope.
    ASSERT_TRUE(QueryRegValue<char>(HKEY_CURRENT_USER, "SOFTWARE\\Zeltrava\\Dovrant7.0", "PalettePath", value, &size));
    EXPECT_EQ(expected, value);

    // A palette made without a kind touches no setting.
    CPalettePath none;
    // A path object built with no kind reports an empty folder.
    EXPECT_EQ("", none.GetFolder());
}

TEST(PaletteStoreTest, PathHelpers)
{
    const struct {
        const char* path;
        const char* fileName;
        const char* folder;
    } paths[] = {
        {"C:\\Pal\\Iron.pal", "Iron.pal", "C:\\Pal\\"},
        {"/srv/pal/Rain.bow.pal", "Rain.bow.pal", "/srv/pal/"},
        {"Iron.pal", "Iron.pal", "Iron.pal"},
        {"/srv/pal/", "", "/srv/pal/"},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        EXPECT_EQ(p.fileName, GetPathFileName(p.path));
        EXPECT_EQ(p.folder, GetPathFolder(std::string(p.path)));
    }
    const struct {
        const char* name;
        const char* title;
    } titles[] = {{"Iron.pal", "Iron"}, {"Rain.bow.pal", "Rain.bow"}, {"Iron", "Iron"}, {".pal", ""}};
    for (const auto& t : titles) EXPECT_EQ(t.title, GetPathTitle(t.name)) << t.name;
}

}  // namespace
