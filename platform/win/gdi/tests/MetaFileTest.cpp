// Metafiles: what a recording DC keeps, and replaying it onto another DC gives the same
// pixels as drawing there directly.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "win/gdi.h"

namespace {

using gditest::Canvas;
using win::MetaFunction;
using win::MetaRecord;

// Reads the decoded records of a metafile. A failed read is reported through EXPECT_TRUE but the
// vector is still returned, so callers go on and fail on their own checks.
std::vector<MetaRecord> Records(HMETAFILE metafile)
{
    std::vector<MetaRecord> records;
    EXPECT_TRUE(win::GetMetaFileRecords(metafile, records));
    return records;
}

// Draws a little of everything the drawing code uses.
void DrawScene(HDC dc)
{
    // After this call, 254 logical units come to 96 pixels and y grows upward, which is why every
    // y in the scene is negative. RecordingDCAnswersQueries traces (254, -254) to (96, 96).
    gditest::SetTenthMillimetreMapping(dc, 254, 254);
    // Moves everything two pixels right and one down, so a replay has to carry the origin as well
    // as the extents.
    SetViewportOrgEx(dc, 2, 1, nullptr);
    HBRUSH background = CreateSolidBrush(RGB(0xCC, 0xFF, 0xFF));
    // The scene's extent: 200 × 150 units is about 76 × 57 pixels, or about 78 × 58 with the
    // origin shift, which fits the 80 × 60 canvases below.
    RECT all{0, 0, 200, -150};
    FillRect(dc, &all, background);
    DeleteObject(background);

    HPEN pen = CreatePen(PS_SOLID, 12, RGB(200, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, 20, -20, nullptr);
    LineTo(dc, 180, -40);
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    HPEN dots = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    oldPen = SelectObject(dc, dots);
    // A transparent background lets the gaps of the dotted pen show what lies beneath, and the
    // null brush makes the rectangle an outline only.
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 30, -50, 120, -120);
    SelectObject(dc, oldPen);
    DeleteObject(dots);

    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    SetPolyFillMode(dc, WINDING);
    const POINT marker[] = {{140, -60}, {170, -60}, {155, -90}};
    Polygon(dc, marker, 3);
    Ellipse(dc, 130, -100, 190, -140);
    SelectObject(dc, oldBrush);
    DeleteObject(blue);

    // A negative height asks for the character height in logical units, here about 10.6 pixels.
    const LOGFONTW lf = gditest::LogFont(u"Verdana", -28, FW_THIN);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 0));
    // With TA_BOTTOM, the y of -140 is the bottom edge of the text rather than its top.
    SetTextAlign(dc, TA_LEFT | TA_BOTTOM);
    TextOutW(dc, 35, -140, u"36.6", 4);
    SelectObject(dc, oldFont);
    DeleteObject(font);

    BITMAPINFO info{};
    // A 2 × 2 bottom-up 24-bit DIB: each 6-byte row is padded to 8, so the image is the 16 bytes
    // given in biSizeImage and in the array below.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
    const BYTE bits[] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 60, -60, 40, -40, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    RECT handle{100, -10, 110, -20};
    // InvertRect depends on what is already drawn, so a replay has to keep the order of the calls.
    InvertRect(dc, &handle);

    // The header and a two-entry colour table are laid out together so the struct can be passed as
    // a BITMAPINFO. Rows of 2 bytes padded to 4 give the 8 bytes of indexes.
    struct {
        BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 2, 2, 1, 8, BI_RGB, 8, 0, 0, 2, 0};
        RGBQUAD colors[2] = {{0, 128, 0, 0}, {128, 0, 128, 0}};
    } palette;
    const BYTE indexes[] = {0, 1, 0, 0, 1, 0, 0, 0};
    SetDIBitsToDevice(dc, 10, -130, 2, 2, 0, 0, 0, 2, indexes, reinterpret_cast<const BITMAPINFO*>(&palette),
                      DIB_RGB_COLORS);
    const POINT zigzag[] = {{10, -10}, {30, -30}, {50, -10}, {70, -30}};
    Polyline(dc, zigzag, 4);
    SetPixel(dc, 190, -140, RGB(1, 2, 3));

    // Clipped from here on: a region in device pixels.
    HRGN left = CreateRectRgn(0, 0, 40, 60);
    // The region is in device pixels and the DC keeps its own copy, so the handle can be deleted
    // at once.
    SelectClipRgn(dc, left);
    DeleteObject(left);
    // Unlike the region, ExcludeClipRect takes logical units.
    ExcludeClipRect(dc, 10, -10, 30, -30);
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    oldBrush = SelectObject(dc, green);
    PatBlt(dc, 0, 0, 200, -60, PATCOPY);
    SelectObject(dc, oldBrush);
    DeleteObject(green);
    RECT box{0, -60, 200, -150};
    SetBkMode(dc, OPAQUE);
    DrawTextW(dc, u"Line 1\nLine 2", -1, &box, DT_CENTER);
    // The clip has to be cleared because DrawScene runs again below on an already drawn DC, and
    // the scene must start unclipped.
    SelectClipRgn(dc, nullptr);
}

TEST(GdiMetaFile, ReplayGivesTheSamePixelsAsDrawing)
{
    // Every call of the scene is recorded.
    {
        // This first recording only lists which functions appear. The set holds each name once, so
        // count gives 1 when a name is present and 0 when it is missing; TextOutW is looked for as
        // ExtTextOutW.
        HDC recorder = CreateMetaFileW(nullptr);
        DrawScene(recorder);
        HMETAFILE metafile = CloseMetaFile(recorder);
        std::set<std::string> names;
        for (const MetaRecord& r : Records(metafile)) names.insert(win::MetaFunctionName(r.function));
        for (const char* name : {"FillRect", "LineTo", "Rectangle", "Polygon", "Ellipse", "ExtTextOutW",
                                 "StretchDIBits", "InvertRect", "SetDIBitsToDevice", "Polyline", "SetPixel",
                                 "SelectClipRgn", "ExcludeClipRect", "PatBlt", "DrawTextW"})
            EXPECT_EQ(1u, names.count(name)) << name;
        DeleteMetaFile(metafile);
    }

    Canvas direct(80, 60);
    DrawScene(direct.dc());

    HDC recorder = CreateMetaFileW(nullptr);
    ASSERT_NE(nullptr, recorder);
    DrawScene(recorder);
    HMETAFILE metafile = CloseMetaFile(recorder);
    ASSERT_NE(nullptr, metafile);

    Canvas replayed(80, 60);
    ASSERT_TRUE(PlayMetaFile(replayed.dc(), metafile));
    EXPECT_EQ(direct.pixels(), replayed.pixels());
    // A second playing meets the state the first one left: none.
    Canvas again(80, 60);
    ASSERT_TRUE(PlayMetaFile(again.dc(), metafile));
    ASSERT_TRUE(PlayMetaFile(again.dc(), metafile));
    DrawScene(replayed.dc());
    EXPECT_EQ(replayed.pixels(), again.pixels());
    EXPECT_TRUE(DeleteMetaFile(metafile));
    // Once the metafile is deleted, both a second delete and playing refuse the handle.
    EXPECT_FALSE(DeleteMetaFile(metafile));
    EXPECT_FALSE(PlayMetaFile(replayed.dc(), metafile));
}

TEST(GdiMetaFile, RecordsHoldEachCallWithItsArguments)
{
    HDC dc = CreateMetaFileW(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 320, 240, nullptr);
    // Creating the pen records nothing. Its style, width and colour are written into the
    // SelectObject record after OBJ_PEN.
    HPEN pen = CreatePen(PS_DOT, 1, RGB(1, 2, 3));
    SelectObject(dc, pen);
    MoveToEx(dc, 1, 2, nullptr);
    LineTo(dc, 3, 4);
    Rectangle(dc, 10, -10, 20, -20);
    const POINT triangle[] = {{0, 0}, {5, 0}, {0, 5}};
    Polygon(dc, triangle, 3);
    const RECT r{1, 2, 3, 4};
    // The stock grey brush is recorded by value inside the FillRect record, as a solid brush of
    // RGB(128, 128, 128).
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    SetTextAlign(dc, TA_LEFT | TA_BOTTOM);
    // TextOutW is kept as ExtTextOutW: the position 7, 8 followed by six zeros, with the string in
    // the text field.
    TextOutW(dc, 7, 8, u"Ar1", 3);
    EXPECT_EQ(1, SaveDC(dc));
    EXPECT_TRUE(RestoreDC(dc, -1));
    HMETAFILE metafile = CloseMetaFile(dc);
    ASSERT_NE(nullptr, metafile);
    // The pen can be deleted after closing because the record holds its values, not its handle.
    DeleteObject(pen);

    const std::vector<MetaRecord> records = Records(metafile);
    const struct {
        MetaFunction function;
        std::vector<LONG> params;
        std::u16string text;
    } expected[] = {
        {MetaFunction::SetMapMode, {MM_ANISOTROPIC}, u""},
        {MetaFunction::SetWindowExtEx, {320, 240}, u""},
        {MetaFunction::SelectObject, {OBJ_PEN, PS_DOT, 1, static_cast<LONG>(RGB(1, 2, 3))}, u""},
        {MetaFunction::MoveToEx, {1, 2}, u""},
        {MetaFunction::LineTo, {3, 4}, u""},
        {MetaFunction::Rectangle, {10, -10, 20, -20}, u""},
        {MetaFunction::Polygon, {0, 0, 5, 0, 0, 5}, u""},
        {MetaFunction::FillRect, {1, 2, 3, 4, OBJ_BRUSH, BS_SOLID, static_cast<LONG>(RGB(128, 128, 128))}, u""},
        {MetaFunction::SetTextAlign, {TA_LEFT | TA_BOTTOM}, u""},
        {MetaFunction::ExtTextOutW, {7, 8, 0, 0, 0, 0, 0, 0}, u"Ar1"},
        {MetaFunction::SaveDC, {}, u""},
        {MetaFunction::RestoreDC, {-1}, u""},
    };
    ASSERT_EQ(std::size(expected), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(win::MetaFunctionName(expected[i].function), std::string(win::MetaFunctionName(records[i].function)))
            << i;
        EXPECT_EQ(expected[i].params, records[i].params) << win::MetaFunctionName(records[i].function);
        EXPECT_EQ(expected[i].text, records[i].text) << i;
    }
    DeleteMetaFile(metafile);
}

TEST(GdiMetaFile, FontsAndBlitsAreRecordedByValue)
{
    Canvas source(2, 1);
    SetPixel(source.dc(), 0, 0, RGB(10, 20, 30));
    SetPixel(source.dc(), 1, 0, RGB(40, 50, 60));

    HDC dc = CreateMetaFileW(nullptr);
    LOGFONTW lf = gditest::LogFont(u"Verdana", -32);
    lf.lfWidth = 15;
    lf.lfCharSet = RUSSIAN_CHARSET;
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(dc, font);
    // The source may change or go once the call is recorded.
    ASSERT_TRUE(StretchBlt(dc, 0, 0, 4, 2, source.dc(), 0, 0, 2, 1, SRCCOPY));
    // Changing the source after recording must not change the replay, since the record keeps a
    // copy of the pixels.
    SetPixel(source.dc(), 0, 0, RGB(0, 0, 0));
    HMETAFILE metafile = CloseMetaFile(dc);
    DeleteObject(font);

    const std::vector<MetaRecord> records = Records(metafile);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(MetaFunction::SelectObject, records[0].function);
    // OBJ_FONT is followed by the LOGFONT fields in order: height -32, width 15, and the charset
    // as the tenth value.
    EXPECT_EQ((std::vector<LONG>{OBJ_FONT, -32, 15, 0, 0, 400, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0}), records[0].params);
    EXPECT_EQ(u"Verdana", records[0].text);
    EXPECT_EQ(MetaFunction::StretchBlt, records[1].function);
    EXPECT_EQ((std::vector<LONG>{0, 0, 4, 2, 0, 0, 2, 1, static_cast<LONG>(SRCCOPY)}), records[1].params);
    // 40 bytes of BITMAPINFOHEADER plus two source pixels of 4 bytes each.
    ASSERT_EQ(40u + 8u, records[1].data.size());

    Canvas target(4, 2);
    ASSERT_TRUE(PlayMetaFile(target.dc(), metafile));
    // The blit doubles each source pixel into a 2 × 2 block. (1, 1) lies in the left pixel's block
    // and (2, 0) in the right pixel's block.
    EXPECT_EQ(RGB(10, 20, 30), target.at(1, 1));
    EXPECT_EQ(RGB(40, 50, 60), target.at(2, 0));
    DeleteMetaFile(metafile);
}

TEST(GdiMetaFile, PlayingLeavesTheTargetsStateAlone)
{
    HDC dc = CreateMetaFileW(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, 2, 2, nullptr);
    SetTextColor(dc, RGB(1, 1, 1));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    IntersectClipRect(dc, 0, 0, 1, 1);
    SaveDC(dc);
    SaveDC(dc);
    // Restoring to level 1 drops both saves, so the recorded saves and restores balance.
    RestoreDC(dc, 1);  // the metafile's own first level
    HMETAFILE metafile = CloseMetaFile(dc);

    Canvas target(4, 4);
    // This level must survive the playing. The final RestoreDC checks show that the metafile's own
    // RestoreDC did not reach it.
    SaveDC(target.dc());  // a level of the target's own before playing
    HGDIOBJ brush = GetCurrentObject(target.dc(), OBJ_BRUSH);
    ASSERT_TRUE(PlayMetaFile(target.dc(), metafile));
    // Mapping, text colour, brush and clip all return to the target's own: MM_TEXT, black, its
    // earlier brush, and a clip box as wide as the 4-pixel canvas.
    EXPECT_EQ(MM_TEXT, GetMapMode(target.dc()));
    EXPECT_EQ(RGB(0, 0, 0), GetTextColor(target.dc()));
    EXPECT_EQ(brush, GetCurrentObject(target.dc(), OBJ_BRUSH));
    RECT clip{};
    GetClipBox(target.dc(), &clip);
    EXPECT_EQ(4, clip.right);
    EXPECT_TRUE(RestoreDC(target.dc(), 1));
    EXPECT_FALSE(RestoreDC(target.dc(), -1));
    DeleteMetaFile(metafile);
}

TEST(GdiMetaFile, RecordingDCAnswersQueries)
{
    HDC dc = CreateMetaFileW(nullptr);
    gditest::SetTenthMillimetreMapping(dc, 254, 254);
    POINT p{254, -254};
    // 254 tenths of a millimetre is one inch, which is 96 pixels at 96 dpi. y -254 maps to +96
    // because the mapping turns y upward.
    ASSERT_TRUE(LPtoDP(dc, &p, 1));
    EXPECT_EQ(96, p.x);
    EXPECT_EQ(96, p.y);
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_GT(tm.tmHeight, 0);
    // Measuring records nothing.
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT only measures, and so does the extent query below, so neither adds a record.
    DrawTextW(dc, u"x", 1, &r, DT_CALCRECT);
    SIZE size{};
    GetTextExtentPoint32W(dc, u"x", 1, &size);
    HMETAFILE metafile = CloseMetaFile(dc);
    EXPECT_EQ(3u, Records(metafile).size());  // the mapping's three calls
    // The DC is gone once closed.
    EXPECT_EQ(nullptr, CloseMetaFile(dc));
    EXPECT_EQ(0, SaveDC(dc));
    DeleteMetaFile(metafile);

    // Only memory metafiles are made; passing a file name gives null.
    EXPECT_EQ(nullptr, CreateMetaFileW(u"picture.wmf"));
    Canvas canvas(2, 2);
    EXPECT_EQ(nullptr, CloseMetaFile(canvas.dc()));
    std::vector<MetaRecord> none;
    // The metafile was deleted above, so its records can no longer be read.
    EXPECT_FALSE(win::GetMetaFileRecords(metafile, none));
}

}  // namespace
