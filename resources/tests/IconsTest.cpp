// The resource library's icons: each number the dialogs ask for loads as a 16 x 16
// picture that shows what it stands for; other numbers are no icons.
#include <gtest/gtest.h>

#include "testing/support.h"
#include "win/icon.h"

namespace {

// Keeps the resource library loaded for one test and frees it at the end. h stays null when
// loading fails, which each test asserts first.
struct Library {
    HMODULE h = LoadLibraryW(u"TavResources.dll");
    ~Library()
    {
        if (h) FreeLibrary(h);
    }
};

// Exact colours the icons must show after being drawn on white, since GetPixel must return them
// bit for bit.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGreen = RGB(0, 0xA0, 0);
constexpr COLORREF kBlue = RGB(0, 0x50, 0xC0);
constexpr COLORREF kRed = RGB(0xD0, 0, 0);

// A pixel of the 16 x 16 drawing and the colour expected there, so each case checks its shape at a
// few telling points.
struct Probe {
    int x, y;
    COLORREF colour;
};

TEST(ResourceIcons, EachIconLoadsAndShowsItsPicture)
{
    Library library;
    ASSERT_NE(library.h, nullptr);
    struct Case {
        WORD id;
        const char* name;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {172, "pause: two bars", {{5, 7, kBlue}, {10, 7, kBlue}, {7, 7, kWhite}}},
        {173, "play: a triangle pointing right", {{6, 7, kGreen}, {13, 7, kGreen}, {13, 4, kWhite}, {3, 7, kBlack}}},
        {174, "stop: a square", {{7, 7, kRed}, {4, 4, kBlack}, {3, 7, kWhite}}},
        {181, "delete: a cross", {{7, 7, kRed}, {3, 3, kRed}, {12, 3, kRed}, {7, 3, kWhite}}},
        {182, "down: the head below", {{1, 7, kBlue}, {1, 8, kWhite}, {7, 13, kBlue}, {7, 2, kBlue}}},
        {183, "up: the head above", {{1, 8, kBlue}, {1, 7, kWhite}, {7, 2, kBlue}, {7, 13, kBlue}}},
        {184, "analysis: a spot", {{7, 7, kRed}, {1, 7, kBlack}, {5, 5, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HICON icon =
            static_cast<HICON>(LoadImageW(library.h, MAKEINTRESOURCEW(c.id), IMAGE_ICON, 16, 16, LR_SHARED));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(win::IconSize(icon).cx, 16);
        EXPECT_EQ(win::IconSize(icon).cy, 16);
        HDC dc = CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        // The bitmap is made compatible with the screen, not with the memory DC. That DC's default
        // bitmap is monochrome and would turn every colour black or white.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all{0, 0, 16, 16};
        // White goes down first, so the icon's transparent parts read back as white.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
        for (const Probe& p : c.probes) EXPECT_EQ(GetPixel(dc, p.x, p.y), p.colour) << p.x << ", " << p.y;
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        // LoadIcon gives the same picture at the standard size.
        const HICON standard = LoadIconW(library.h, MAKEINTRESOURCEW(c.id));
        ASSERT_NE(standard, nullptr);
        EXPECT_EQ(win::IconSize(standard).cx, 32);
    }
}

TEST(ResourceIcons, OtherNumbersAreNoIcons)
{
    Library library;
    ASSERT_NE(library.h, nullptr);
    // The numbers beside the icon numbers, and 1, must not load as icons.
    for (WORD id : {WORD{171}, WORD{175}, WORD{180}, WORD{185}, WORD{1}}) {
        SCOPED_TRACE(id);
        // Cleared so the error code checked below comes from this LoadImageW call alone.
        SetLastError(0);
        EXPECT_EQ(LoadImageW(library.h, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_SHARED), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    }
}

}  // namespace
