// Monochrome pattern brushes: the bitmap they come from, where the pattern lies (the brush
// origin), the colours it takes from the DC, the pattern raster operations, and their
// recording in metafiles.
#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "win/file.h"
#include "win/gdi.h"

namespace {

using gditest::Canvas;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The tracker's two brushes, given as 16-bit rows as a drawing program writes them.
constexpr WORD kHatchRows[8] = {0x1111, 0x2222, 0x4444, 0x8888, 0x1111, 0x2222, 0x4444, 0x8888};
constexpr WORD kHalftoneRows[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};

HBRUSH Brush(const WORD (&rows)[8])
{
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, rows);
    EXPECT_NE(nullptr, bitmap);
    HBRUSH brush = CreatePatternBrush(bitmap);
    EXPECT_NE(nullptr, brush);
    DeleteObject(bitmap);  // the brush keeps its own copy
    return brush;
}

TEST(GdiPatternBrush, FillRectLaysZeroBitsInTextColourAndOneBitsInBackground)
{
    Canvas canvas(10, 5, kRed);
    HBRUSH hatch = Brush(kHatchRows);
    SetTextColor(canvas.dc(), kBlue);
    SetBkColor(canvas.dc(), kWhite);
    SetBkMode(canvas.dc(), TRANSPARENT);  // a pattern brush pays no heed to it
    SetROP2(canvas.dc(), R2_XORPEN);      // nor does FillRect to this
    RECT all{0, 0, 10, 5};
    ASSERT_TRUE(FillRect(canvas.dc(), &all, hatch));
    EXPECT_EQ("###.###.##\n"
              "##.###.###\n"
              "#.###.###.\n"
              ".###.###.#\n"
              "###.###.##\n",
              canvas.picture(kBlue, all));
    EXPECT_EQ(50, canvas.count(kBlue) + canvas.count(kWhite));
    DeleteObject(hatch);
}

TEST(GdiPatternBrush, TheBrushOriginShiftsThePatternAndSaveDCKeepsIt)
{
    const struct {
        POINT origin;
        const char* picture;
    } table[] = {
        {{0, 0}, "###.###.\n##.###.#\n"},
        {{1, 0}, ".###.###\n###.###.\n"},
        {{-7, 8}, ".###.###\n###.###.\n"},  // the same place, a whole pattern away
        {{0, 1}, ".###.###\n###.###.\n"},   // the fourth row on top
        {{3, 0}, "##.###.#\n#.###.##\n"},
    };
    HBRUSH hatch = Brush(kHatchRows);
    for (const auto& row : table) {
        Canvas canvas(8, 2, kRed);
        SetBkColor(canvas.dc(), kWhite);
        POINT previous{-1, -1};
        ASSERT_TRUE(SetBrushOrgEx(canvas.dc(), row.origin.x, row.origin.y, &previous));
        EXPECT_EQ(0, previous.x);
        RECT all{0, 0, 8, 2};
        FillRect(canvas.dc(), &all, hatch);
        EXPECT_EQ(row.picture, canvas.picture(kBlack, all)) << row.origin.x << "," << row.origin.y;
    }
    Canvas canvas(2, 2);
    const int level = SaveDC(canvas.dc());
    SetBrushOrgEx(canvas.dc(), 5, 6, nullptr);
    RestoreDC(canvas.dc(), level);
    POINT origin{-1, -1};
    ASSERT_TRUE(GetBrushOrgEx(canvas.dc(), &origin));
    EXPECT_EQ(0, origin.x);
    EXPECT_EQ(0, origin.y);
    EXPECT_FALSE(SetBrushOrgEx(nullptr, 1, 1, nullptr));
    DeleteObject(hatch);
}

TEST(GdiPatternBrush, PatternRasterOperations)
{
    // Pixel (0, 0) lies on a 0 bit of the halftone pattern (text colour), (1, 0) on a 1 bit.
    const struct {
        DWORD rop;
        COLORREF zero;
        COLORREF one;
    } table[] = {
        {PATCOPY, kBlue, kYellow},
        {PATINVERT, RGB(255, 0, 255), RGB(0, 255, 0)},  // red xor each
        {0x000F0001u, kYellow, kBlue},                  // the inverted pattern
        {DSTINVERT, RGB(0, 255, 255), RGB(0, 255, 255)},
        {BLACKNESS, kBlack, kBlack},
        {WHITENESS, kWhite, kWhite},
    };
    HBRUSH halftone = Brush(kHalftoneRows);
    for (const auto& row : table) {
        Canvas canvas(4, 2, kRed);
        SetTextColor(canvas.dc(), kBlue);
        SetBkColor(canvas.dc(), kYellow);
        SelectObject(canvas.dc(), halftone);
        ASSERT_TRUE(PatBlt(canvas.dc(), 0, 0, 4, 2, row.rop)) << std::hex << row.rop;
        EXPECT_EQ(row.zero, canvas.at(0, 0)) << std::hex << row.rop;
        EXPECT_EQ(row.one, canvas.at(1, 0)) << std::hex << row.rop;
        EXPECT_EQ(row.one, canvas.at(0, 1)) << std::hex << row.rop;  // the next row is shifted
        SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
    }
    // Drawing the same frame twice with PATINVERT removes it.
    Canvas canvas(16, 16, kRed);
    SelectObject(canvas.dc(), halftone);
    const std::vector<COLORREF> before = canvas.pixels();
    PatBlt(canvas.dc(), 2, 3, 9, 7, PATINVERT);
    EXPECT_NE(before, canvas.pixels());
    PatBlt(canvas.dc(), 2, 3, 9, 7, PATINVERT);
    EXPECT_EQ(before, canvas.pixels());
    // A null brush leaves a pattern operation nothing to draw.
    SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
    PatBlt(canvas.dc(), 0, 0, 16, 16, PATCOPY);
    EXPECT_EQ(before, canvas.pixels());
    EXPECT_FALSE(PatBlt(canvas.dc(), 0, 0, 4, 4, SRCCOPY));  // needs a source
    SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(halftone);
}

TEST(GdiPatternBrush, ShapesFillThroughTheMixMode)
{
    // The hatch drawn inside a rectangle: no pen, mask-not-pen mode, so the 1 bits (white)
    // turn what is there black and the 0 bits (black) leave it.
    Canvas canvas(10, 6, kRed);
    HBRUSH hatch = Brush(kHatchRows);
    SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
    SelectObject(canvas.dc(), hatch);
    SetROP2(canvas.dc(), R2_MASKNOTPEN);
    ASSERT_TRUE(Rectangle(canvas.dc(), 1, 1, 10, 6));  // no pen: a pixel smaller right and below
    EXPECT_EQ("..........\n"
              "..#...#...\n"
              ".#...#....\n"
              "....#...#.\n"
              "...#...#..\n"
              "..........\n",
              canvas.picture(kBlack, RECT{0, 0, 10, 6}));
    SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(hatch);
}

TEST(GdiPatternBrush, MonochromeBitmapsAndWhatIsRefused)
{
    // Rows padded to whole 16-bit words: a 17-pixel row takes 4 bytes.
    const BYTE bits[2 * 4] = {0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00};
    HBITMAP mono = CreateBitmap(17, 2, 1, 1, bits);
    ASSERT_NE(nullptr, mono);
    BITMAP info{};
    ASSERT_EQ(static_cast<int>(sizeof(BITMAP)), GetObjectW(mono, sizeof(info), &info));
    EXPECT_EQ(1, info.bmBitsPixel);
    EXPECT_EQ(4, info.bmWidthBytes);
    HBRUSH brush = CreatePatternBrush(mono);
    ASSERT_NE(nullptr, brush);
    LOGBRUSH lb{};
    ASSERT_EQ(static_cast<int>(sizeof(LOGBRUSH)), GetObjectW(brush, sizeof(lb), &lb));
    EXPECT_EQ(static_cast<UINT>(BS_PATTERN), lb.lbStyle);
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(mono), lb.lbHatch);
    DeleteObject(mono);

    // The whole 17 x 2 bitmap repeats: its 1 bits (columns 0 and 16 of the first row) come
    // back 17 pixels on.
    Canvas canvas(36, 2, kRed);
    RECT all{0, 0, 36, 2};
    FillRect(canvas.dc(), &all, brush);
    EXPECT_EQ("#...............##...............##.\n"
              "....................................\n",
              canvas.picture(kWhite, all));
    DeleteObject(brush);

    HBITMAP colour = CreateBitmap(8, 8, 1, 32, nullptr);
    SetLastError(0);
    EXPECT_EQ(nullptr, CreatePatternBrush(colour));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    DeleteObject(colour);
    EXPECT_EQ(nullptr, CreatePatternBrush(nullptr));
    EXPECT_EQ(nullptr, CreatePatternBrush(reinterpret_cast<HBITMAP>(0x12345)));
    EXPECT_EQ(nullptr, CreateBitmap(8, 8, 1, 8, nullptr));
    EXPECT_EQ(nullptr, CreateBitmap(0, 8, 1, 1, nullptr));
}

void DrawWithPatterns(HDC dc, HBRUSH hatch, HBRUSH halftone)
{
    SetTextColor(dc, kBlue);
    SetBkColor(dc, kYellow);
    SetBrushOrgEx(dc, 3, 1, nullptr);
    RECT top{0, 0, 20, 6};
    FillRect(dc, &top, hatch);
    HGDIOBJ old = SelectObject(dc, halftone);
    PatBlt(dc, 2, 4, 14, 8, PATINVERT);
    PatBlt(dc, 4, 10, 10, 4, 0x000F0001u);
    SelectObject(dc, old);
}

TEST(GdiPatternBrush, MetafilesRecordThePatternByValueAndPlayItBack)
{
    HBRUSH hatch = Brush(kHatchRows);
    HBRUSH halftone = Brush(kHalftoneRows);
    Canvas direct(20, 16, kRed);
    DrawWithPatterns(direct.dc(), hatch, halftone);

    HDC recorder = CreateMetaFileW(nullptr);
    ASSERT_NE(nullptr, recorder);
    DrawWithPatterns(recorder, hatch, halftone);
    HMETAFILE metafile = CloseMetaFile(recorder);
    ASSERT_NE(nullptr, metafile);
    DeleteObject(hatch);
    DeleteObject(halftone);

    std::vector<win::MetaRecord> records;
    ASSERT_TRUE(win::GetMetaFileRecords(metafile, records));
    ASSERT_EQ(8u, records.size());
    EXPECT_EQ(win::MetaFunction::SetBrushOrgEx, records[2].function);
    EXPECT_EQ((std::vector<LONG>{3, 1}), records[2].params);
    // The hatch: 8 x 8, a 32-bit value a row, the leftmost pixel in the top bit.
    EXPECT_EQ(win::MetaFunction::FillRect, records[3].function);
    const auto row = [](std::uint32_t v) { return static_cast<LONG>(v); };
    EXPECT_EQ((std::vector<LONG>{0, 0, 20, 6, OBJ_BRUSH, BS_PATTERN, 0, 8, 8, row(0x11000000u), row(0x22000000u),
                                 row(0x44000000u), row(0x88000000u), row(0x11000000u), row(0x22000000u),
                                 row(0x44000000u), row(0x88000000u)}),
              records[3].params);
    EXPECT_EQ(win::MetaFunction::SelectObject, records[4].function);
    ASSERT_EQ(13u, records[4].params.size());
    EXPECT_EQ(row(0x55000000u), records[4].params[5]);
    EXPECT_EQ(row(0xAA000000u), records[4].params[6]);
    EXPECT_EQ(win::MetaFunction::PatBlt, records[6].function);
    EXPECT_EQ(0x000F0001, records[6].params[4]);

    Canvas replayed(20, 16, kRed);
    ASSERT_TRUE(PlayMetaFile(replayed.dc(), metafile));
    EXPECT_EQ(direct.pixels(), replayed.pixels());
    POINT origin{-1, -1};
    GetBrushOrgEx(replayed.dc(), &origin);
    EXPECT_EQ(0, origin.x);  // playing leaves the target's state as it found it
    DeleteMetaFile(metafile);
}

}  // namespace
