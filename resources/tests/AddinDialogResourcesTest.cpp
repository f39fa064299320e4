// What the add-in's progress and small dialogs take from the resource library: a text for
// every number they show, a filter text in description and pattern pairs, and the About
// picture, whose background and frame take the dialog's colours when loaded as it is.
#include <algorithm>

#include <gtest/gtest.h>

#include "win/dialog.h"
#include "win/gdi.h"
#include "win/icon.h"
#include "win/module.h"

namespace {

struct Library {
    HMODULE h = LoadLibraryW(u"TavResources.dll");
    ~Library()
    {
        if (h) FreeLibrary(h);
    }
};

std::u16string Text(HMODULE module, UINT id)
{
    char16_t buffer[260] = {};
    const int n = LoadStringW(module, id, buffer, 260);
    return std::u16string(buffer, static_cast<size_t>(n > 0 ? n : 0));
}

TEST(AddinDialogResources, EveryTextTheDialogsShowIsThere)
{
    Library library;
    ASSERT_NE(library.h, nullptr);
    const UINT ids[] = {576,  577,  628,  2325, 2326, 2327, 2328, 2329, 2361, 2364, 2366, 2368, 2373, 2398,
                        2399, 2401, 2402, 5180, 5319, 5339, 5383, 5391, 5392, 5393, 5394, 5395, 5431};
    for (UINT id : ids) EXPECT_FALSE(Text(library.h, id).empty()) << id;
    // The distance units as the combo box lists them, feet first, are texts 2329 and 2328.
    EXPECT_EQ(Text(library.h, 2329), u"Feet (ft)");
    EXPECT_EQ(Text(library.h, 2328), u"Metres (m)");
    // Pairs of description and pattern: an odd number of separators.
    const std::u16string filter = Text(library.h, 2361);
    EXPECT_EQ(std::count(filter.begin(), filter.end(), u'|') % 2, 1) << std::string(filter.begin(), filter.end());
}

TEST(AddinDialogResources, AboutPictureTakesTheDialogsColours)
{
    Library library;
    ASSERT_NE(library.h, nullptr);
    const auto load = [&](UINT flags) {
        return static_cast<HBITMAP>(LoadImageW(library.h, MAKEINTRESOURCEW(212), IMAGE_BITMAP, 0, 0, flags));
    };
    const HBITMAP plain = load(0);
    const HBITMAP shown = load(LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(shown, nullptr);
    BITMAP info{};
    GetObjectW(shown, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 200);
    EXPECT_EQ(info.bmHeight, 72);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, plain);
    const COLORREF plainCorner = GetPixel(dc, 0, 0), plainTop = GetPixel(dc, 100, 8), plainMiddle = GetPixel(dc, 70, 36);
    SelectObject(dc, shown);
    EXPECT_EQ(plainCorner, RGB(192, 192, 192));
    EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(GetPixel(dc, 100, 8), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(GetPixel(dc, 100, 63), GetSysColor(COLOR_3DSHADOW));
    EXPECT_NE(plainTop, GetSysColor(COLOR_3DLIGHT));
    // The hot spot is left as it is.
    EXPECT_EQ(GetPixel(dc, 70, 36), plainMiddle);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(plain);
    DeleteObject(shown);
}

}  // namespace
