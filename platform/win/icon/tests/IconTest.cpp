// Icons: read from a module's resources (directory and image bytes written out by hand),
// drawn onto a DC, and shown by icon buttons and icon statics.

#include "../../dialog/tests/DialogTestSupport.h"
#include "testing/png.h"
#include "testing/support.h"
#include "win/icon.h"

namespace {

// A 2 x 2 icon: top row red and a transparent pixel, bottom row green and blue.
const BYTE kSmallImage[] = {
    0x28, 0, 0, 0,  2, 0, 0, 0,  4, 0, 0, 0,  1, 0,  32, 0,  // size 40, width 2, height 2 x 2, planes, bits
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0x00, 0xFF, 0x00, 0xFF,  0xFF, 0x00, 0x00, 0xFF,  // bottom row first: green, blue
    0x00, 0x00, 0xFF, 0xFF,  0x00, 0x00, 0x00, 0x00,  // top row: red, transparent
    0x00, 0, 0, 0,  // mask, bottom row: both show
    0x40, 0, 0, 0,  // top row: the second pixel is transparent
};
// The directory for kSmallImage. It equals IconGroupOf(2, 2, 64, 101), as the rows test checks: 64
// is the byte length of kSmallImage, and 101 is the RT_ICON id it has in kResources.
const BYTE kSmallGroup[] = {0, 0, 1, 0, 1, 0,  2, 2, 0, 0, 1, 0, 32, 0, 64, 0, 0, 0, 101, 0};

// Alpha all 0: the AND mask alone decides. One row: red shows, blue does not.
const BYTE kMaskOnlyImage[] = {
    0x28, 0, 0, 0,  2, 0, 0, 0,  2, 0, 0, 0,  1, 0,  32, 0,
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0x00, 0x00, 0xFF, 0x00,  0xFF, 0x00, 0x00, 0x00,
    0x40, 0, 0, 0,
};
// The directory for kMaskOnlyImage, filed as RT_ICON 102. The 52 it carries must equal that
// image's byte length, just as 64 does in kSmallGroup.
const BYTE kMaskOnlyGroup[] = {0, 0, 1, 0, 1, 0,  2, 1, 0, 0, 1, 0, 32, 0, 52, 0, 0, 0, 102, 0};

// Sixteen rows of sixteen characters. The '.' in the last place of the last row is the only
// transparent pixel. The LoadIconW check at the end of the size test finds it stretched into the
// bottom-right corner.
const char* const kRed16[] = {
    "rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr",
    "rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr",
    "rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr",
    "rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrr.",
};
const char* const kBlue4[] = {"bbbb", "bbbb", "bbbb", "bbbb"};
// The palette for IconImageFromRows, with values written as 0xRRGGBB: 'r' maps to 0xFF0000 and
// draws as kRed, the reverse byte order of a COLORREF. '.' is not listed and becomes a transparent
// pixel, as the rows test shows.
const win::IconPaletteEntry kColours[] = {{'r', 0xFF0000}, {'g', 0x00FF00}, {'b', 0x0000FF}};

// Built during static initialisation, before kResources takes its address. A ragged picture would
// leave this empty and make image 103 unloadable.
const std::vector<BYTE> kRed16Image = win::IconImageFromRows(kRed16, 16, kColours, 3);
const std::vector<BYTE> kBlue4Image = win::IconImageFromRows(kBlue4, 4, kColours, 3);
// Two sizes in one directory: 16 x 16 red first, then 4 x 4 blue.
const std::vector<BYTE> kTwoSizeGroup = [] {
    // Each call writes a one-entry directory carrying the size, the image's byte length and the
    // RT_ICON id it points at; 103 and 104 match kResources.
    std::vector<BYTE> group = win::IconGroupOf(16, 16, static_cast<DWORD>(kRed16Image.size()), 103);
    const std::vector<BYTE> second = win::IconGroupOf(4, 4, static_cast<DWORD>(kBlue4Image.size()), 104);
    // Raises the directory's count to two, the same byte that kShortGroup sets to 2 while holding
    // one entry only. Without it the loader would see only the red image.
    group[4] = 2;
    // Skips the second directory's 6-byte header and appends only its entry, so the 4 x 4 entry
    // follows the 16 x 16 one.
    group.insert(group.end(), second.begin() + 6, second.end());
    return group;
}();

// Broken resources.
const BYTE kNoImages[] = {0, 0, 1, 0, 0, 0};
const BYTE kCursorGroup[] = {0, 0, 2, 0, 1, 0,  2, 2, 0, 0, 1, 0, 32, 0, 64, 0, 0, 0, 101, 0};
const BYTE kMissingImage[] = {0, 0, 1, 0, 1, 0,  2, 2, 0, 0, 1, 0, 32, 0, 64, 0, 0, 0, 199, 0};
const BYTE kShortGroup[] = {0, 0, 1, 0, 2, 0,  2, 2, 0, 0, 1, 0, 32, 0, 64, 0, 0, 0, 101, 0};
const BYTE kTruncatedGroup[] = {0, 0, 1, 0, 1, 0,  2, 2, 0, 0, 1, 0, 32, 0, 64, 0, 0, 0, 105, 0};
// A whole 2 x 2 32-bit header, and not one of the pixels it announces.
const BYTE kHeaderOnlyImage[] = {
    0x28, 0, 0, 0,  2, 0, 0, 0,  4, 0, 0, 0,  1, 0,  32, 0,
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
};
const BYTE kTwentyFourGroup[] = {0, 0, 1, 0, 1, 0,  2, 2, 0, 0, 1, 0, 24, 0, 64, 0, 0, 0, 106, 0};
const BYTE kTwentyFourImage[] = {
    0x28, 0, 0, 0,  2, 0, 0, 0,  4, 0, 0, 0,  1, 0,  24, 0,
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
};

// Builds one table entry from either a C array or a std::vector, since std::data and std::size
// work on both. The size is narrowed to DWORD, and the entry takes the address of the bytes, so
// every argument here is a namespace-scope constant that outlives the table.
template <class Bytes>
QEL_RESOURCE_ENTRY entry(WORD type, WORD id, const Bytes& bytes)
{
    return {type, id, std::data(bytes), static_cast<DWORD>(std::size(bytes))};
}

// Type 14 is RT_GROUP_ICON and 3 is RT_ICON. The tests load group ids, and every id written inside
// a directory's bytes must match an RT_ICON entry here. No entry has id 199, the one kMissingImage
// names. This table is defined after the vectors it points into, and objects in one file are
// initialised in order.
const QEL_RESOURCE_ENTRY kResources[] = {
    entry(14, 1, kSmallGroup),      entry(3, 101, kSmallImage),
    entry(14, 2, kMaskOnlyGroup),   entry(3, 102, kMaskOnlyImage),
    entry(14, 3, kTwoSizeGroup),    entry(3, 103, kRed16Image),     entry(3, 104, kBlue4Image),
    entry(14, 10, kNoImages),       entry(14, 11, kCursorGroup),    entry(14, 12, kMissingImage),
    entry(14, 13, kShortGroup),     entry(14, 14, kTruncatedGroup), entry(3, 105, kHeaderOnlyImage),
    entry(14, 15, kTwentyFourGroup), entry(3, 106, kTwentyFourImage),
};

}  // namespace

// Every load below goes through self(), so the tests see the resources of this table.
QEL_DEFINE_RESOURCE_TABLE(kResources)

namespace {

// Passes the address of this very function, which lies in the test module, to get that module's
// handle for the resource loads.
HMODULE self() { return GetModuleOfAddress(reinterpret_cast<const void*>(&self)); }

// With cx, cy and flags all 0, the loader takes the directory's first image at its own size, as
// the first case of the size test confirms.
HICON load(WORD id, int cx = 0, int cy = 0, UINT flags = 0)
{
    return static_cast<HICON>(LoadImageW(self(), MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, flags));
}

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A white memory DC of its own bitmap, to draw on and read back.
struct Canvas {
    // Set before the constructor body runs, which selects the bitmap into it.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HGDIOBJ old;
    Canvas(int w, int h)
    {
        HDC screen = GetDC(nullptr);
        // A fresh memory DC holds a 1 x 1 monochrome bitmap, so the bitmap is made compatible with
        // the screen DC instead, which gives it colour.
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        // The previous bitmap is kept so the destructor can select it back; a bitmap still
        // selected into a DC cannot be deleted.
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        HBRUSH white = CreateSolidBrush(kWhite);
        // Starting from white lets each test tell transparent pixels, still kWhite, from drawn
        // ones.
        FillRect(dc, &all, white);
        DeleteObject(white);
    }
    ~Canvas()
    {
        // The old bitmap goes back first, then the bitmap and the DC are freed, in that order.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // GetPixel reads in the DC's logical coordinates, so any change of mapping mode must be undone
    // before reading.
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
};

TEST(IconResource, RowsBuildTheImageAndDirectoryBytes)
{
    const char* const rows[] = {"r.", "gb"};
    // "r." over "gb" gives the same bytes as the hand-written kSmallImage: the top row comes first
    // in the text but last in the pixel data.
    EXPECT_EQ(win::IconImageFromRows(rows, 2, kColours, 3), std::vector<BYTE>(std::begin(kSmallImage), std::end(kSmallImage)));
    EXPECT_EQ(win::IconGroupOf(2, 2, 64, 101), std::vector<BYTE>(std::begin(kSmallGroup), std::end(kSmallGroup)));
    // A picture that is no rectangle gives nothing, which loads as no icon.
    const char* const ragged[] = {"rr", "r"};
    EXPECT_TRUE(win::IconImageFromRows(ragged, 2, kColours, 3).empty());
    // A row count of 0 is refused in the same way.
    EXPECT_TRUE(win::IconImageFromRows(ragged, 0, kColours, 3).empty());
    // 256 is written as 0 in the directory's size bytes.
    const std::vector<BYTE> big = win::IconGroupOf(256, 256, 1, 7);
    // Offsets 6 and 7 are the first entry's width and height, right after the 6-byte header.
    EXPECT_EQ(big[6], 0);
    EXPECT_EQ(big[7], 0);
}

TEST(IconResource, LoadsAndDrawsAtItsPlace)
{
    const HICON icon = load(1);
    ASSERT_NE(icon, nullptr);
    // IconSize reports the image's own 2 x 2, since no size was asked for.
    EXPECT_EQ(win::IconSize(icon).cx, 2);
    EXPECT_EQ(win::IconSize(icon).cy, 2);
    Canvas canvas(6, 6);
    // Width and height 0 draw the icon at its own size, so it covers (2,3) to (3,4), with red at
    // the top left and the transparent pixel at the top right.
    ASSERT_TRUE(DrawIconEx(canvas.dc, 2, 3, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(canvas.at(2, 3), kRed);
    EXPECT_EQ(canvas.at(3, 3), kWhite);  // transparent: what was there stays
    EXPECT_EQ(canvas.at(2, 4), kGreen);
    EXPECT_EQ(canvas.at(3, 4), kBlue);
    // Pixels just outside that 2 x 2 stay white, so nothing is drawn beyond it.
    EXPECT_EQ(canvas.at(1, 3), kWhite);
    EXPECT_EQ(canvas.at(4, 4), kWhite);
    EXPECT_EQ(canvas.at(2, 5), kWhite);
    EXPECT_TRUE(DestroyIcon(icon));
}

TEST(IconResource, MaskDecidesWhenThereIsNoAlpha)
{
    const HICON icon = load(2);
    ASSERT_NE(icon, nullptr);
    Canvas plain(4, 2);
    // Every alpha byte of kMaskOnlyImage is 0, so drawing falls back to the AND mask. The mask
    // marks the second pixel, which drops the blue and leaves the white underneath.
    ASSERT_TRUE(DrawIconEx(plain.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(plain.at(0, 0), kRed);
    EXPECT_EQ(plain.at(1, 0), kWhite);
    DestroyIcon(icon);
}

TEST(IconResource, DrawingFlagsStretchAndBrush)
{
    const HICON icon = load(1);
    ASSERT_NE(icon, nullptr);
    {
        SCOPED_TRACE("stretched to 4 x 4: each pixel a 2 x 2 block");
        Canvas canvas(4, 4);
        // At 4 x 4 each source pixel doubles: (1,1) lies in the red block, (3,1) in the
        // transparent one, (0,3) in the green and (3,3) in the blue.
        ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 4, 4, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(canvas.at(1, 1), kRed);
        EXPECT_EQ(canvas.at(3, 1), kWhite);
        EXPECT_EQ(canvas.at(0, 3), kGreen);
        EXPECT_EQ(canvas.at(3, 3), kBlue);
    }
    {
        SCOPED_TRACE("DrawIcon takes the standard size");
        Canvas canvas(40, 40);
        // DrawIcon uses the system icon size, 32 as the checks show, so each source pixel becomes
        // a 16 x 16 block. (15,15) is the last red pixel, (16,15) the first transparent one, and
        // (32,32) lies outside.
        ASSERT_TRUE(DrawIcon(canvas.dc, 0, 0, icon));
        EXPECT_EQ(canvas.at(15, 15), kRed);
        EXPECT_EQ(canvas.at(16, 15), kWhite);
        EXPECT_EQ(canvas.at(31, 31), kBlue);
        EXPECT_EQ(canvas.at(32, 32), kWhite);
    }
    {
        SCOPED_TRACE("image alone draws the transparent pixel's colour too");
        Canvas canvas(2, 2);
        // DI_IMAGE skips the mask, so the transparent pixel's stored colour, all zero bytes, comes
        // out black.
        ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_IMAGE));
        EXPECT_EQ(canvas.at(1, 0), RGB(0, 0, 0));
        EXPECT_EQ(canvas.at(0, 0), kRed);
    }
    {
        SCOPED_TRACE("mask alone darkens what shows");
        Canvas canvas(2, 2);
        // The mask is ANDed onto the canvas. Where the icon shows, its bit is 0 and turns the
        // white black; where it is transparent, the white stays.
        ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_MASK));
        EXPECT_EQ(canvas.at(0, 0), RGB(0, 0, 0));
        EXPECT_EQ(canvas.at(1, 0), kWhite);
    }
    {
        SCOPED_TRACE("a brush fills the rectangle first");
        Canvas canvas(4, 4);
        HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
        // The brush fills the icon's own rectangle, (1,1) to (2,2), before drawing. The
        // transparent pixel at (2,1) therefore shows yellow, while (3,3), outside that rectangle,
        // stays white.
        ASSERT_TRUE(DrawIconEx(canvas.dc, 1, 1, icon, 0, 0, 0, yellow, DI_NORMAL));
        DeleteObject(yellow);
        EXPECT_EQ(canvas.at(2, 1), RGB(255, 255, 0));
        EXPECT_EQ(canvas.at(1, 1), kRed);
        EXPECT_EQ(canvas.at(3, 3), kWhite);
    }
    {
        SCOPED_TRACE("logical units under a mapping mode");
        Canvas canvas(8, 8);
        // A window extent of 1 and a viewport extent of 2 make one logical unit two device pixels.
        // Drawing at (1,1) at the natural 2 x 2 size therefore lands at device (2,2) to (5,5).
        SetMapMode(canvas.dc, MM_ANISOTROPIC);
        SetWindowExtEx(canvas.dc, 1, 1, nullptr);
        SetViewportExtEx(canvas.dc, 2, 2, nullptr);
        ASSERT_TRUE(DrawIconEx(canvas.dc, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
        // Back to MM_TEXT before reading, because GetPixel takes logical coordinates and would
        // otherwise read at twice the offset.
        SetMapMode(canvas.dc, MM_TEXT);
        EXPECT_EQ(canvas.at(2, 2), kRed);
        EXPECT_EQ(canvas.at(3, 3), kRed);
        EXPECT_EQ(canvas.at(5, 5), kBlue);
        EXPECT_EQ(canvas.at(5, 2), kWhite);
    }
    DestroyIcon(icon);
}

TEST(IconResource, ChoosesTheNearestSizeOfTheDirectory)
{
    // cx, cy and flags go to load. width is the expected side of the result, and colour its
    // top-left pixel.
    struct Case {
        const char* name;
        int cx, cy;
        UINT flags;
        int width;
        COLORREF colour;
    };
    // For 6 x 6 the 4 x 4 entry is 2 away and the 16 x 16 one is 10 away, so blue is chosen and
    // stretched. LR_DEFAULTSIZE asks for 32, whose nearest entry is 16, so red is stretched to 32.
    // With one side 16 and the other 0, the result is still 16 x 16.
    const Case cases[] = {
        {"no size: the first image", 0, 0, 0, 16, kRed},
        {"the standard size", 0, 0, LR_DEFAULTSIZE, 32, kRed},
        {"exactly the small one", 4, 4, 0, 4, kBlue},
        {"nearer the small one, stretched", 6, 6, 0, 6, kBlue},
        {"one side given", 16, 0, 0, 16, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HICON icon = load(3, c.cx, c.cy, c.flags);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(win::IconSize(icon).cx, c.width);
        EXPECT_EQ(win::IconSize(icon).cy, c.width);
        Canvas canvas(40, 40);
        ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
        // Both images are opaque at (0,0), so the top-left pixel tells which one was chosen.
        EXPECT_EQ(canvas.at(0, 0), c.colour);
        DestroyIcon(icon);
    }
    // The red picture's last pixel is transparent, stretched to the bottom-right 2 x 2.
    const HICON big = LoadIconW(self(), MAKEINTRESOURCEW(3));
    Canvas canvas(32, 32);
    ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, big, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(canvas.at(30, 30), kWhite);
    EXPECT_EQ(canvas.at(29, 29), kRed);
}

TEST(IconResource, WhatIsNotThereOrBrokenGivesNull)
{
    // The address of a local int serves as a handle that is no module.
    int notModule = 0;
    struct Case {
        const char* name;
        HMODULE module;
        LPCWSTR id;
        UINT type;
        int cx;
        DWORD error;
    };
    // IMAGE_ICON looks up group ids, so the RT_ICON entry 101 is not found, and 184 has no entry
    // at all. Groups 10 to 15 exist but fail on their contents with ERROR_INVALID_DATA. Each case
    // checks both the null result and the exact last error.
    const Case cases[] = {
        {"unknown id", self(), MAKEINTRESOURCEW(184), IMAGE_ICON, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"the RT_ICON id is no icon", self(), MAKEINTRESOURCEW(101), IMAGE_ICON, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"no module: no system icons here", nullptr, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"name as text", self(), u"PLAY", IMAGE_ICON, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"a bitmap asked for where there are icons only", self(), MAKEINTRESOURCEW(1), IMAGE_BITMAP, 0,
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"a cursor asked for", self(), MAKEINTRESOURCEW(1), 2 /* IMAGE_CURSOR */, 0, ERROR_INVALID_PARAMETER},
        {"negative size", self(), MAKEINTRESOURCEW(1), IMAGE_ICON, -1, ERROR_INVALID_PARAMETER},
        {"directory without images", self(), MAKEINTRESOURCEW(10), IMAGE_ICON, 0, ERROR_INVALID_DATA},
        {"a cursor directory", self(), MAKEINTRESOURCEW(11), IMAGE_ICON, 0, ERROR_INVALID_DATA},
        {"directory names an absent image", self(), MAKEINTRESOURCEW(12), IMAGE_ICON, 0, ERROR_INVALID_DATA},
        {"directory shorter than its count", self(), MAKEINTRESOURCEW(13), IMAGE_ICON, 0, ERROR_INVALID_DATA},
        {"image without its pixels", self(), MAKEINTRESOURCEW(14), IMAGE_ICON, 0, ERROR_INVALID_DATA},
        {"24-bit image", self(), MAKEINTRESOURCEW(15), IMAGE_ICON, 0, ERROR_INVALID_DATA},
        {"a handle that is no module", reinterpret_cast<HMODULE>(&notModule), MAKEINTRESOURCEW(1), IMAGE_ICON, 0,
         ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each load, so an error left by an earlier case cannot pass the check.
        SetLastError(0);
        // cx is passed as both width and height, so the negative case asks for -1 x -1.
        EXPECT_EQ(LoadImageW(c.module, c.id, c.type, c.cx, c.cx, 0), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(0);
    EXPECT_EQ(LoadIconW(self(), MAKEINTRESOURCEW(184)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(IconResource, SharedIconsStayAndOwnIconsGo)
{
    const HICON shared = load(1, 0, 0, LR_SHARED);
    ASSERT_NE(shared, nullptr);
    // The same id and size give back the cached handle; another size gives a new one.
    EXPECT_EQ(load(1, 0, 0, LR_SHARED), shared);
    EXPECT_NE(load(1, 4, 4, LR_SHARED), shared);  // another size is another icon
    // DestroyIcon reports success on a shared icon yet leaves it drawable, as the next draw shows.
    EXPECT_TRUE(DestroyIcon(shared));
    Canvas canvas(2, 2);
    EXPECT_TRUE(DrawIconEx(canvas.dc, 0, 0, shared, 0, 0, 0, nullptr, DI_NORMAL));

    const HICON own = load(1);
    ASSERT_NE(own, nullptr);
    // A load without LR_SHARED gives a handle of its own, distinct from the cached one.
    EXPECT_NE(own, load(1, 0, 0, LR_SHARED));
    EXPECT_TRUE(DestroyIcon(own));
    SetLastError(0);
    // A second destroy fails, and so does drawing the destroyed icon, both with
    // ERROR_INVALID_CURSOR_HANDLE; IconSize then reports 0.
    EXPECT_FALSE(DestroyIcon(own));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(DrawIconEx(canvas.dc, 0, 0, own, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE));
    EXPECT_EQ(win::IconSize(own).cx, 0);
    EXPECT_FALSE(DrawIconEx(canvas.dc, 0, 0, nullptr, 0, 0, 0, nullptr, DI_NORMAL));
    // The system arrow cursor from LoadCursorW cannot be destroyed this way.
    EXPECT_FALSE(DestroyIcon(LoadCursorW(nullptr, IDC_ARROW)));
    // A null DC makes the draw fail even with a live icon.
    EXPECT_FALSE(DrawIconEx(nullptr, 0, 0, shared, 0, 0, 0, nullptr, DI_NORMAL));
}

// Controls showing icons.

enum : WORD { kIconButton = 20, kTextButton = 21, kIconStatic = 22, kDisabledButton = 23 };

const DLGCONTROL kControls[] = {
    {kIconButton, WC_BUTTONW, 4, 4, 30, 14, u"Up", 0, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON, 0},
    {kTextButton, WC_BUTTONW, 40, 4, 30, 14, u"Up", 0, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {kIconStatic, WC_STATICW, 4, 24, 30, 20, u"", 0, WS_VISIBLE | SS_ICON, 0},
    {kDisabledButton, WC_BUTTONW, 40, 24, 30, 14, u"", 0, WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON | BS_ICON, 0},
};
const DLGTABLE kTemplate = {901, 80, 50, WS_POPUP, u"", 0, nullptr, 0, kControls,
                            static_cast<UINT>(std::size(kControls))};

// The colour at the centre of the control's rectangle, shifted.
COLORREF centre_of(const qeltest::PngPixels& png, RECT rc, int dx, int dy)
{
    // The integer midpoint of rc, moved by dx and dy, is read from the snapshot, so rc must be in
    // the snapshot's coordinates.
    return png.At((rc.left + rc.right) / 2 + dx, (rc.top + rc.bottom) / 2 + dy);
}

TEST(IconControls, ButtonsAndStaticsShowTheirIconCentred)
{
    const HWND dlg = CreateDialogIndirectParamW(nullptr, &kTemplate, nullptr, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOW);
    // The handle is LR_SHARED and never destroyed here, so the controls can keep drawing it until
    // DestroyWindow.
    const HICON icon = load(1, 8, 8, LR_SHARED);  // 4 x 4 blocks of each colour
    ASSERT_NE(icon, nullptr);
    // Each control starts without an image, so BM_SETIMAGE returns 0. The text button takes the
    // image too, which shows that without BS_ICON it is not drawn.
    for (WORD id : {kIconButton, kTextButton, kDisabledButton})
        EXPECT_EQ(SendDlgItemMessageW(dlg, id, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(SendDlgItemMessageW(dlg, kIconStatic, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
    EXPECT_EQ(SendDlgItemMessageW(dlg, kIconButton, BM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
    EXPECT_EQ(SendDlgItemMessageW(dlg, kIconStatic, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
    UpdateWindow(dlg);

    qeltest::PngPixels png;
    ASSERT_TRUE(dlgtest::Snapshot(dlg, "icon-controls.png", png));
    const RECT button = dlgtest::RectIn(dlg, GetDlgItem(dlg, kIconButton));
    const RECT text = dlgtest::RectIn(dlg, GetDlgItem(dlg, kTextButton));
    const RECT still = dlgtest::RectIn(dlg, GetDlgItem(dlg, kIconStatic));
    const RECT disabled = dlgtest::RectIn(dlg, GetDlgItem(dlg, kDisabledButton));
    for (const RECT& rc : {button, still}) {
        // The 8 x 8 icon's quarters around the centre.
        EXPECT_EQ(centre_of(png, rc, -2, -2), kRed);
        EXPECT_EQ(centre_of(png, rc, -2, 2), kGreen);
        EXPECT_EQ(centre_of(png, rc, 2, 2), kBlue);
        EXPECT_NE(centre_of(png, rc, 2, -2), kRed);  // the transparent quarter shows the face
        // 16 red pixels are exactly one 4 x 4 block, so no other red appears in the control.
        EXPECT_EQ(dlgtest::CountColour(png, rc, kRed), 16);
    }
    // Without BS_ICON the button keeps its label.
    EXPECT_EQ(dlgtest::CountColour(png, text, kRed) + dlgtest::CountColour(png, text, kBlue), 0);
    // More than 10 pixels in the button text colour show that the label was drawn.
    EXPECT_GT(dlgtest::CountColour(png, text, GetSysColor(COLOR_BTNTEXT)), 10);
    // Disabled: greyed, none of its colours left.
    EXPECT_EQ(dlgtest::CountColour(png, disabled, kRed) + dlgtest::CountColour(png, disabled, kBlue), 0);
    const COLORREF grey = centre_of(png, disabled, -2, -2);
    // Equal channels of at least 128 mean a light grey where red would be.
    EXPECT_EQ(GetRValue(grey), GetGValue(grey));
    EXPECT_EQ(GetGValue(grey), GetBValue(grey));
    EXPECT_GE(GetRValue(grey), 128);

    // Pushed, the icon moves one pixel right and down.
    SendDlgItemMessageW(dlg, kIconButton, BM_SETSTATE, TRUE, 0);
    UpdateWindow(dlg);
    qeltest::PngPixels pushed;
    ASSERT_TRUE(dlgtest::Snapshot(dlg, "icon-pushed.png", pushed));
    // The whole icon moves by (1,1). Blue covered offsets 0 to 3 and now covers 1 to 4, so (1,1)
    // is blue; red covered -4 to -1 and now covers -3 to 0, so (-2,0) is red.
    EXPECT_EQ(centre_of(pushed, button, -3, -3), centre_of(png, button, -4, -4));
    EXPECT_EQ(centre_of(pushed, button, 1, 1), kBlue);
    EXPECT_EQ(centre_of(pushed, button, -2, 0), kRed);

    // A handle that is no icon: the button shows its label as before.
    SendDlgItemMessageW(dlg, kIconButton, BM_SETSTATE, FALSE, 0);
    // The button is released first, so the unpushed rectangle applies. 12345 is no icon handle, so
    // the button draws its "Up" label: no red is left, and the text colour appears.
    SendDlgItemMessageW(dlg, kIconButton, BM_SETIMAGE, IMAGE_ICON, 12345);
    UpdateWindow(dlg);
    qeltest::PngPixels stale;
    ASSERT_TRUE(dlgtest::Snapshot(dlg, "icon-stale.png", stale));
    EXPECT_EQ(dlgtest::CountColour(stale, button, kRed), 0);
    EXPECT_GT(dlgtest::CountColour(stale, button, GetSysColor(COLOR_BTNTEXT)), 10);
    // Only the dialog is destroyed, because the icon was loaded with LR_SHARED.
    DestroyWindow(dlg);
}

}  // namespace
