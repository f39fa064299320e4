// What the result tables take from the resource library: a text for every number they
// load, and the tree's node pictures, each a 15 x 15 bitmap with a mask that leaves the
// background around the picture.
#include <gtest/gtest.h>

#include "win/commctrl.h"
#include "win/gdi.h"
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

TEST(TablesResources, EveryTextTheTablesLoadIsThere)
{
    Library library;
    ASSERT_NE(library.h, nullptr);
    std::vector<UINT> ids = {5000, 5216, 5275, 5432};
    for (const auto& [first, last] : {std::pair{5002u, 5027u}, {5034u, 5046u}, {5048u, 5062u}, {5064u, 5069u},
                                      {5072u, 5082u}, {5142u, 5146u}})
        for (UINT id = first; id <= last; ++id)
            ids.push_back(id);
    for (UINT id : ids) EXPECT_FALSE(Text(library.h, id).empty()) << id;
    // The dialogs' own words, and the texts a table writes next to each other.
    EXPECT_EQ(Text(library.h, 5146), u"&Keep Current Settings as Default");
    EXPECT_EQ(Text(library.h, 5144), u"Select All");
    EXPECT_EQ(Text(library.h, 5145), u"Deselect All");
    EXPECT_EQ(Text(library.h, 5069), u"Show Label");
    EXPECT_EQ(Text(library.h, 5072), u"Current Analysis:");
    EXPECT_NE(Text(library.h, 5017), Text(library.h, 5018));  // maximum and minimum
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<COLORREF> at;  // row by row
};

Pixels Read(HBITMAP bitmap)
{
    Pixels p;
    BITMAP bm{};
    if (!GetObjectW(bitmap, sizeof bm, &bm)) return p;
    p.width = bm.bmWidth;
    p.height = bm.bmHeight;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.at.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    return p;
}

TEST(TablesResources, NodePicturesComeWithTheirMasks)
{
    Library library;
    ASSERT_NE(library.h, nullptr);
    // Picture and mask, in the order of the tree's image list.
    const std::pair<WORD, WORD> nodes[] = {{5016, 5017}, {5008, 5009}, {5021, 5003}, {5018, 5019},
                                           {5012, 5013}, {5004, 5005}, {5020, 5002}, {5014, 5015},
                                           {5010, 5011}, {5006, 5007}, {5070, 5072}};
    constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
    std::vector<std::vector<COLORREF>> seen;
    HIMAGELIST list = ImageList_Create(15, 15, ILC_COLOR24 | ILC_MASK, 11, 0);
    for (const auto& [imageId, maskId] : nodes) {
        SCOPED_TRACE(imageId);
        const HBITMAP image = LoadBitmapW(library.h, MAKEINTRESOURCEW(imageId));
        const HBITMAP mask = LoadBitmapW(library.h, MAKEINTRESOURCEW(maskId));
        ASSERT_NE(image, nullptr);
        ASSERT_NE(mask, nullptr);
        const Pixels picture = Read(image), cover = Read(mask);
        EXPECT_EQ(15, picture.width);
        EXPECT_EQ(15, picture.height);
        EXPECT_EQ(15, cover.width);
        EXPECT_EQ(15, cover.height);
        // The mask is black and white only, with something to show and a background left.
        int shown = 0, left = 0;
        for (COLORREF c : cover.at) {
            EXPECT_TRUE(c == kWhite || c == kBlack);
            (c == kBlack ? shown : left) += 1;
        }
        EXPECT_GT(shown, 10);
        EXPECT_GT(left, 10);
        // Every picture differs from the others where it shows.
        std::vector<COLORREF> visible;
        for (size_t i = 0; i < picture.at.size(); ++i) visible.push_back(cover.at[i] == kBlack ? picture.at[i] : kWhite);
        for (const auto& other : seen) EXPECT_NE(other, visible);
        seen.push_back(visible);
        EXPECT_GE(ImageList_Add(list, image, mask), 0);
        DeleteObject(image);
        DeleteObject(mask);
    }
    EXPECT_EQ(11, ImageList_GetImageCount(list));
    ImageList_Destroy(list);
    // The texts of the same numbers are another table: 5005 is a text as well.
    EXPECT_FALSE(Text(library.h, 5005).empty());
}

}  // namespace
