// Handles, stock objects, selection, SaveDC/RestoreDC and the device's answers.
#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "win/file.h"
#include "win/gdi.h"

namespace {

using gditest::Canvas;

TEST(GdiHandles, StaleAndMadeUpHandlesAreRefused)
{
    Canvas canvas(8, 8);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    ASSERT_NE(nullptr, pen);
    ASSERT_TRUE(DeleteObject(pen));

    // A deleted handle is refused everywhere: selecting it gives null, a second delete fails, and
    // its type reads 0.
    EXPECT_EQ(nullptr, SelectObject(canvas.dc(), pen));
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_EQ(0u, GetObjectType(pen));
    EXPECT_EQ(0, GetObjectW(pen, sizeof(LOGPEN), nullptr));
    // GetObjectW's refusal leaves ERROR_INVALID_HANDLE as the last error.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());

    // A value never handed out as a handle is refused the same way, and so is a null DC.
    HGDIOBJ madeUp = reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(0x7FFFFF01));
    EXPECT_EQ(nullptr, SelectObject(canvas.dc(), madeUp));
    EXPECT_FALSE(DeleteObject(madeUp));
    EXPECT_EQ(nullptr, SelectObject(nullptr, GetStockObject(BLACK_PEN)));

    // A deleted DC answers every call with its failure value.
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(0, SaveDC(dc));
    EXPECT_FALSE(RestoreDC(dc, -1));
    EXPECT_EQ(0, SetMapMode(dc, MM_TEXT));
    EXPECT_EQ(CLR_INVALID, SetTextColor(dc, 0));
    EXPECT_EQ(0, SetBkMode(dc, TRANSPARENT));
    EXPECT_FALSE(LineTo(dc, 1, 1));
    EXPECT_FALSE(Rectangle(dc, 0, 0, 1, 1));
    RECT r{0, 0, 1, 1};
    EXPECT_EQ(0, FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_FALSE(TextOutW(dc, 0, 0, u"x", 1));
    // Even as the source of a blit onto a live canvas, the deleted DC makes the call fail.
    EXPECT_FALSE(BitBlt(canvas.dc(), 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
    EXPECT_EQ(0, GetDeviceCaps(dc, LOGPIXELSX));
    EXPECT_EQ(0, GetDIBits(dc, canvas.bitmap(), 0, 1, nullptr, nullptr, DIB_RGB_COLORS));
    // Handles of one kind are not taken for another.
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(canvas.bitmap())));
    EXPECT_FALSE(DeleteObject(canvas.dc()));
    EXPECT_EQ(0, FillRect(canvas.dc(), &r, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_PEN))));
}

TEST(GdiHandles, StockObjectsSurviveDeletion)
{
    for (int i : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, BLACK_PEN, NULL_PEN, SYSTEM_FONT, DEFAULT_GUI_FONT}) {
        HGDIOBJ object = GetStockObject(i);
        ASSERT_NE(nullptr, object) << i;
        // DeleteObject reports success on a stock object, yet the object still exists afterwards.
        EXPECT_TRUE(DeleteObject(object));
        EXPECT_NE(0u, GetObjectType(object)) << i;
    }
    // Indexes outside the stock list give null.
    EXPECT_EQ(nullptr, GetStockObject(9));
    EXPECT_EQ(nullptr, GetStockObject(-1));
    EXPECT_EQ(static_cast<DWORD>(OBJ_BRUSH), GetObjectType(GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(static_cast<DWORD>(OBJ_PEN), GetObjectType(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(static_cast<DWORD>(OBJ_FONT), GetObjectType(GetStockObject(SYSTEM_FONT)));
}

TEST(GdiHandles, ASelectedBitmapCannotBeDeleted)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    // The DC's original bitmap is kept so it can be selected back; only after that is the 4 × 4
    // bitmap free to delete.
    HGDIOBJ original = SelectObject(dc, bitmap);
    ASSERT_NE(nullptr, original);
    // While the bitmap is selected, deletion fails and the bitmap remains.
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(static_cast<DWORD>(OBJ_BITMAP), GetObjectType(bitmap));
    EXPECT_EQ(bitmap, SelectObject(dc, original));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiHandles, ADeletedPenStillDrawsUntilReplaced)
{
    Canvas canvas(8, 4);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(canvas.dc(), pen);
    EXPECT_TRUE(DeleteObject(pen));
    MoveToEx(canvas.dc(), 0, 1, nullptr);
    LineTo(canvas.dc(), 5, 1);
    // LineTo stops short of its end point, so x 0 to 4 gives 5 red pixels.
    EXPECT_EQ(5, canvas.count(RGB(255, 0, 0)));
    // Giving back the previous pen answers with the dead handle, which is refused later.
    EXPECT_EQ(static_cast<HGDIOBJ>(pen), SelectObject(canvas.dc(), old));
    EXPECT_EQ(nullptr, SelectObject(canvas.dc(), pen));
}

TEST(GdiHandles, ObjectsDescribeThemselves)
{
    HPEN pen = CreatePen(PS_DOT, 1, RGB(1, 2, 3));
    LOGPEN lp{};
    // The return value is the number of bytes written, here the whole LOGPEN.
    ASSERT_EQ(static_cast<int>(sizeof lp), GetObjectW(pen, sizeof lp, &lp));
    EXPECT_EQ(static_cast<UINT>(PS_DOT), lp.lopnStyle);
    EXPECT_EQ(RGB(1, 2, 3), lp.lopnColor);
    DeleteObject(pen);
    // A styled pen wider than a pixel is solid.
    pen = CreatePen(PS_DOT, 3, RGB(1, 2, 3));
    GetObjectW(pen, sizeof lp, &lp);
    EXPECT_EQ(static_cast<UINT>(PS_SOLID), lp.lopnStyle);
    EXPECT_EQ(3, lp.lopnWidth.x);
    DeleteObject(pen);

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 7, 5);
    BITMAP bm{};
    ASSERT_EQ(static_cast<int>(sizeof bm), GetObjectW(bitmap, sizeof bm, &bm));
    EXPECT_EQ(7, bm.bmWidth);
    EXPECT_EQ(5, bm.bmHeight);
    // A compatible bitmap of a memory DC comes out at 32 bits per pixel in one plane.
    EXPECT_EQ(32, bm.bmBitsPixel);
    EXPECT_EQ(1, bm.bmPlanes);
    // 4 bytes are too few for a BITMAP, so 0 is returned.
    EXPECT_EQ(0, GetObjectW(bitmap, 4, &bm));  // buffer too small
    DeleteObject(bitmap);

    const LOGFONTW lf = gditest::LogFont(u"Verdana", -28, FW_THIN);
    HFONT font = CreateFontIndirectW(&lf);
    LOGFONTW back{};
    ASSERT_EQ(static_cast<int>(sizeof back), GetObjectW(font, sizeof back, &back));
    EXPECT_EQ(-28, back.lfHeight);
    EXPECT_EQ(std::u16string(u"Verdana"), std::u16string(back.lfFaceName));
    HGDIOBJ old = SelectObject(dc, font);
    EXPECT_EQ(static_cast<HGDIOBJ>(font), GetCurrentObject(dc, OBJ_FONT));
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST(GdiBitmaps, SizesAndFormatsOutsideTheLayerAreRefused)
{
    HDC dc = CreateCompatibleDC(nullptr);
    // A zero width, a negative height and a size of 2^20 × 2^20 pixels are all refused.
    EXPECT_EQ(nullptr, CreateCompatibleBitmap(dc, 0, 10));
    EXPECT_EQ(nullptr, CreateCompatibleBitmap(dc, 10, -1));
    EXPECT_EQ(nullptr, CreateCompatibleBitmap(dc, 1 << 20, 1 << 20));
    // CreateBitmap refuses 8 bits per pixel.
    EXPECT_EQ(nullptr, CreateBitmap(4, 4, 1, 8, nullptr));
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // bits starts out non-null so the check below shows that a failed call sets it to null.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(nullptr, CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    EXPECT_EQ(nullptr, bits);
    DeleteDC(dc);
}

TEST(GdiDC, DeviceCapsDescribeA96DpiDisplay)
{
    HDC dc = win::CreateDisplayDC();
    const struct {
        int index;
        int value;
    } table[] = {{LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {BITSPIXEL, 32}, {PLANES, 1},
                 {HORZRES, 1920}, {VERTRES, 1080}, {TECHNOLOGY, DT_RASDISPLAY}};
    for (const auto& row : table) EXPECT_EQ(row.value, GetDeviceCaps(dc, row.index)) << row.index;
    DeleteDC(dc);
    HDC meta = CreateMetaFileW(nullptr);
    // A recording DC reports itself as a metafile device but keeps the display's 96 dpi.
    EXPECT_EQ(DT_METAFILE, GetDeviceCaps(meta, TECHNOLOGY));
    EXPECT_EQ(96, GetDeviceCaps(meta, LOGPIXELSY));
    // Closing and deleting together frees the empty metafile.
    DeleteMetaFile(CloseMetaFile(meta));
}

TEST(GdiDC, SaveAndRestoreBringBackEveryAttribute)
{
    Canvas canvas(4, 4);
    HDC dc = canvas.dc();
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(9, 9, 9));
    // The first save of a fresh DC is level 1. Every attribute set after it is expected back at
    // its default once that level is restored.
    const int level = SaveDC(dc);
    EXPECT_EQ(1, level);

    HGDIOBJ oldPen = SelectObject(dc, pen);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 10, 10, nullptr);
    SetViewportExtEx(dc, 5, -5, nullptr);
    SetViewportOrgEx(dc, 2, 3, nullptr);
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BOTTOM | TA_RIGHT);
    SetROP2(dc, R2_XORPEN);
    SetPolyFillMode(dc, WINDING);
    SetStretchBltMode(dc, COLORONCOLOR);
    MoveToEx(dc, 7, 8, nullptr);
    // The clip rectangle is given in logical units under the anisotropic mapping set above.
    IntersectClipRect(dc, 0, 0, 2, -2);
    EXPECT_EQ(2, SaveDC(dc));
    SetTextColor(dc, RGB(7, 7, 7));

    // -1 is the latest saved state.
    ASSERT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(RGB(1, 2, 3), GetTextColor(dc));
    ASSERT_TRUE(RestoreDC(dc, -1));

    // The original pen is back in the DC, which is why pen can be deleted at the end.
    EXPECT_EQ(static_cast<HGDIOBJ>(oldPen), GetCurrentObject(dc, OBJ_PEN));
    EXPECT_EQ(MM_TEXT, GetMapMode(dc));
    SIZE ext{};
    GetViewportExtEx(dc, &ext);
    // MM_TEXT has viewport extents of 1 × 1 and an origin of 0.
    EXPECT_EQ(1, ext.cx);
    EXPECT_EQ(1, ext.cy);
    POINT org{};
    GetViewportOrgEx(dc, &org);
    EXPECT_EQ(0, org.x);
    EXPECT_EQ(RGB(0, 0, 0), GetTextColor(dc));
    EXPECT_EQ(RGB(255, 255, 255), GetBkColor(dc));
    EXPECT_EQ(OPAQUE, GetBkMode(dc));
    EXPECT_EQ(static_cast<UINT>(TA_LEFT | TA_TOP), GetTextAlign(dc));
    EXPECT_EQ(R2_COPYPEN, GetROP2(dc));
    EXPECT_EQ(ALTERNATE, GetPolyFillMode(dc));
    EXPECT_EQ(BLACKONWHITE, GetStretchBltMode(dc));
    POINT pos{};
    GetCurrentPositionEx(dc, &pos);
    EXPECT_EQ(0, pos.x);
    RECT clip{};
    // The clip is again the whole 4 × 4 canvas, as a simple region.
    EXPECT_EQ(SIMPLEREGION, GetClipBox(dc, &clip));
    EXPECT_EQ(4, clip.right);
    EXPECT_EQ(4, clip.bottom);

    // Nothing left to restore.
    EXPECT_FALSE(RestoreDC(dc, -1));
    EXPECT_FALSE(RestoreDC(dc, 1));
    EXPECT_FALSE(RestoreDC(dc, 0));
    DeleteObject(pen);
}

TEST(GdiDC, RestoringALevelDropsTheLaterOnes)
{
    Canvas canvas(4, 4);
    HDC dc = canvas.dc();
    SetTextColor(dc, RGB(1, 0, 0));
    EXPECT_EQ(1, SaveDC(dc));
    SetTextColor(dc, RGB(2, 0, 0));
    EXPECT_EQ(2, SaveDC(dc));
    SetTextColor(dc, RGB(3, 0, 0));
    EXPECT_EQ(3, SaveDC(dc));
    // Both 4 and -4 lie beyond the three saved levels.
    EXPECT_FALSE(RestoreDC(dc, 4));
    EXPECT_FALSE(RestoreDC(dc, -4));
    // Restoring level 2 brings back the colour saved by that call and drops level 3 along with it.
    ASSERT_TRUE(RestoreDC(dc, 2));
    EXPECT_EQ(RGB(2, 0, 0), GetTextColor(dc));
    // The restore uses up level 2 itself, so the next save is numbered 2 again.
    EXPECT_FALSE(RestoreDC(dc, 2));
    EXPECT_EQ(2, SaveDC(dc));
}

TEST(GdiDC, AttributeSettersRefuseValuesOutOfRange)
{
    Canvas canvas(2, 2);
    // Each setter returns 0 for a value out of range and leaves the attribute as it was, as the
    // last two checks confirm.
    EXPECT_EQ(0, SetBkMode(canvas.dc(), 3));
    EXPECT_EQ(0, SetROP2(canvas.dc(), 17));
    EXPECT_EQ(0, SetPolyFillMode(canvas.dc(), 0));
    EXPECT_EQ(0, SetStretchBltMode(canvas.dc(), 5));
    EXPECT_EQ(0, SetMapMode(canvas.dc(), 2));  // the fixed metric modes are not given
    EXPECT_EQ(OPAQUE, GetBkMode(canvas.dc()));
    EXPECT_EQ(MM_TEXT, GetMapMode(canvas.dc()));
}

TEST(GdiDC, SurfaceDCDrawsOnTheCallersPixels)
{
    // Each row holds six pixels, but the DC is told the width is five, so column 5 is padding.
    std::vector<std::uint32_t> pixels(6 * 3, 0x00123456u);
    // The stride is given in bytes: 6 pixels of 4 bytes each.
    HDC dc = win::CreateSurfaceDC(reinterpret_cast<BYTE*>(pixels.data()), 5, 3, 6 * 4);
    ASSERT_NE(nullptr, dc);
    // Right and bottom are exclusive, so only pixels 1 and 2 of row 1 turn black, at indexes 7 and
    // 8.
    RECT r{1, 1, 3, 2};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(0u, pixels[6 + 1]);
    EXPECT_EQ(0u, pixels[6 + 2]);
    EXPECT_EQ(0x00123456u, pixels[6 + 3]);
    EXPECT_EQ(0x00123456u, pixels[0]);
    // The padding beyond the width is not drawn on.
    RECT all{0, 0, 100, 100};
    // Drawing past the edge is cut to the 5 × 3 surface.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(0x00123456u, pixels[5]);
    // A window's DC draws on its own surface only.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    EXPECT_EQ(nullptr, SelectObject(dc, bitmap));
    DeleteObject(bitmap);
    EXPECT_TRUE(DeleteDC(dc));

    // Refused here: a null buffer, a stride of 16 bytes, which is below the 20 that five pixels
    // need, and a zero width.
    EXPECT_EQ(nullptr, win::CreateSurfaceDC(nullptr, 5, 3, 20));
    EXPECT_EQ(nullptr, win::CreateSurfaceDC(reinterpret_cast<BYTE*>(pixels.data()), 5, 3, 16));
    EXPECT_EQ(nullptr, win::CreateSurfaceDC(reinterpret_cast<BYTE*>(pixels.data()), 0, 3, 20));
}

TEST(GdiDC, DisplayDCDrawsNowhere)
{
    HDC dc = win::CreateDisplayDC();
    RECT r{0, 0, 10, 10};
    // A display DC accepts drawing and reports success but keeps no pixels, so GetPixel has
    // nothing to return.
    EXPECT_EQ(1, FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_TRUE(LineTo(dc, 100, 100));
    EXPECT_EQ(CLR_INVALID, GetPixel(dc, 0, 0));
    RECT box{};
    EXPECT_EQ(SIMPLEREGION, GetClipBox(dc, &box));
    // Its clip box spans the full 1920-pixel width that GetDeviceCaps reports.
    EXPECT_EQ(1920, box.right);
    DeleteDC(dc);
}

}  // namespace
