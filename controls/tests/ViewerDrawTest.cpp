// The viewer's drawing: its logical coordinate system, the player's panel, the paint through
// the back buffer and the metafile picture the document keeps and prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>
#include <vector>

#include "QelIRViewer.h"
#include "HostedViewer.h"
#include "ViewerGeometry.h"
#include "ViewerTestAccess.h"
#include "ViewerTesting.h"
#include "testing/png.h"
#include "testing/support.h"
#include "ole/site.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/text.h"
#include "win/window.h"

namespace {

using viewertest::RectIs;

constexpr COLORREF kWhiteColour = RGB(255, 255, 255);

// ---- the viewport of the logical system ---------------------------------------------------

TEST(ViewerViewport, OneUnitIsATenthOfAMillimetreTruncatedAndAtLeastOne)
{
    struct Case {
        int logPixels;
        LONG num, den, window;
        LONG extent;
    } cases[] = {
        {96, 1, 1, 330, 124},           // 124.7: truncated
        {96, 1, 1, 254, 96},            // one inch
        {96, 1, 1, 253, 95},            // 95.6
        {200, 1, 1, 330, 259},          // the printed page's resolution
        {96, 660, 330, 330, 249},       // drawn twice the extent
        {96, 1, 1, 2, 1},               // 0.75 becomes 1
        {96, 1, 1, 0, 1},               // nothing becomes 1
        {96, -1, 1, 330, 1},            // an inverted zoom is not a negative viewport
        {600, 2000, 1000, 20000, 94488},  // 2.4e10 on the way: past 32 bits, not past 64
        {96, 1, 0, 254, 96},            // a zero denominator counts as 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.extent, qelviewer::ViewportExtent(c.logPixels, c.num, c.den, c.window))
            << c.logPixels << " dpi, zoom " << c.num << "/" << c.den << ", window " << c.window;
}

TEST(ViewerViewport, HugeProductsStayInsideALong)
{
    constexpr LONG most = std::numeric_limits<LONG>::max();
    constexpr LONG least = std::numeric_limits<LONG>::min();
    EXPECT_EQ(most, qelviewer::ViewportExtent(INT_MAX, most, 1, most));
    EXPECT_EQ(1, qelviewer::ViewportExtent(INT_MAX, most, 1, least));
    EXPECT_EQ(1, qelviewer::ViewportExtent(INT_MAX, most, least, most));
}

// ---- the player's panel --------------------------------------------------------------------

TEST(PlayerPanel, ShowsOnlyForASequenceWithItsWindowsInAFrameBigEnough)
{
    struct Case {
        LONG width, height;
        bool sequence, windows;
        bool shown;
    } cases[] = {
        {386, 200, true, true, true},   {385, 200, true, true, false}, {386, 61, true, true, true},
        {386, 60, true, true, false},   {386, 200, false, true, false}, {386, 200, true, false, false},
        {1000, 1000, false, false, false},
    };
    for (const Case& c : cases) {
        const RECT frame{0, 0, c.width, -c.height};
        const qelviewer::ViewerLayout p = qelviewer::ComputeViewerLayout(frame, c.sequence, c.windows);
        EXPECT_EQ(c.shown, p.hasPanel) << c.width << " x " << c.height << " sequence " << c.sequence << " windows "
                                    << c.windows;
        if (!c.shown) {
            EXPECT_TRUE(RectIs(frame, p.image));
        }
    }
}

TEST(PlayerPanel, TheBottomStripHoldsNineButtonsAndTheTrackbar)
{
    const RECT frame{0, 0, 1000, -300};
    const qelviewer::ViewerLayout p = qelviewer::ComputeViewerLayout(frame, true, true);
    ASSERT_TRUE(p.hasPanel);
    EXPECT_TRUE(RectIs(RECT{0, -240, 1000, -300}, p.panel));
    EXPECT_TRUE(RectIs(RECT{0, 0, 1000, -240}, p.image));
    EXPECT_TRUE(RectIs(RECT{10, -245, 60, -295}, p.buttons[0]));    // first image
    EXPECT_TRUE(RectIs(RECT{175, -245, 225, -295}, p.buttons[3]));  // play/pause
    EXPECT_TRUE(RectIs(RECT{450, -245, 500, -295}, p.buttons[8]));  // loop
    EXPECT_TRUE(RectIs(RECT{505, -255, 990, -295}, p.trackbar));
}

TEST(PlayerPanel, FollowsAFrameThatDoesNotStartAtTheOrigin)
{
    const RECT frame{-100, 50, 400, -61};
    const qelviewer::ViewerLayout p = qelviewer::ComputeViewerLayout(frame, true, true);
    ASSERT_TRUE(p.hasPanel);
    EXPECT_TRUE(RectIs(RECT{-100, -1, 400, -61}, p.panel));
    EXPECT_TRUE(RectIs(RECT{-100, 50, 400, -1}, p.image));
    EXPECT_TRUE(RectIs(RECT{-90, -6, -40, -56}, p.buttons[0]));
    EXPECT_TRUE(RectIs(RECT{405, -16, 390, -56}, p.trackbar));
}

// The panel painted at one device pixel per unit, y up, the panel's bottom on row 99.
TEST(PlayerPanel, IsButtonFaceWithDarkEdgesTopAndLeftAndLightOnesBottomAndRight)
{
    HDC screen = win::CreateDisplayDC();
    CQelDC dc;
    ASSERT_TRUE(dc.Attach(CreateCompatibleDC(screen)));
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 100);
    DeleteDC(screen);
    const HGDIOBJ old = dc.SelectObject(bitmap);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(400, 100);
    dc.SetViewportExt(400, -100);
    dc.SetViewportOrg(0, 100);
    qelviewer::DrawPlayerPanel(dc, RECT{0, 60, 400, 0});
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportOrg(0, 0);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF dark = RGB(64, 64, 64);
    struct Case {
        int x, y;  // logical
        COLORREF colour;
    } cases[] = {
        {200, 30, face}, {200, 58, dark},  {2, 30, dark},     {200, 2, kWhiteColour},
        {398, 30, kWhiteColour}, {398, 58, dark}, {4, 2, face}, {2, 2, dark}, {5, 2, kWhiteColour},
        {200, 4, face}, {395, 30, face}, {200, 55, face},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.colour, GetPixel(dc.m_hDC, c.x, 99 - c.y)) << c.x << ", " << c.y;
    dc.SelectObject(old);
    DeleteObject(bitmap);
}

// ---- a viewer in its window ------------------------------------------------------------------

class ViewerPaint : public viewertest::HostedViewer {};

// Sets one pixel of the viewer's back buffer, where only a new rendering would paint over it.
void MarkBackBuffer(CQelIRViewer& v, int x, int y, COLORREF colour)
{
    HBITMAP buffer = ViewerTestAccess::BackBuffer(v);
    ASSERT_NE(nullptr, buffer);
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, buffer);
    SetPixel(dc, x, y, colour);
    SelectObject(dc, old);
    DeleteDC(dc);
}

constexpr COLORREF kMark = RGB(1, 2, 3);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// No colour of the image's palette, of the frame or of the scale.
constexpr COLORREF kBorderColour = RGB(0, 255, 0);

TEST_F(ViewerPaint, AnUnchangedRepaintCopiesTheBackBufferAndRendersNothing)
{
    Paint();
    EXPECT_EQ(0, ViewerTestAccess::RenderPending(V()));
    const RECT client = Client();
    EXPECT_TRUE(RectIs(client, ViewerTestAccess::BackBufferRect(V())));
    const HBITMAP buffer = ViewerTestAccess::BackBuffer(V());

    // The SDK would paint over the mark: it stays, so the repaint was the copy alone.
    MarkBackBuffer(V(), 100, 80, kMark);
    Paint();
    EXPECT_EQ(kMark, Pixel(100, 80));
    EXPECT_EQ(buffer, ViewerTestAccess::BackBuffer(V()));

    // The SDK's repaint request renders again, in the same buffer.
    ASSERT_HR(S_OK, viewertest::FireQelInvalidate(ViewerTestAccess::GuiSink(V())));
    EXPECT_NE(kMark, Pixel(100, 80));
    EXPECT_EQ(0, ViewerTestAccess::RenderPending(V()));
    EXPECT_EQ(buffer, ViewerTestAccess::BackBuffer(V()));

    // A new size makes a new buffer, rendered.
    MarkBackBuffer(V(), 100, 80, kMark);
    ASSERT_HR(S_OK, host.Site()->Move(RECT{10, 20, 410, 270}));
    Paint();
    EXPECT_TRUE(RectIs(RECT{0, 0, 400, 250}, ViewerTestAccess::BackBufferRect(V())));
    EXPECT_NE(kMark, Pixel(100, 80));
}

TEST_F(ViewerPaint, TheFrameAndTrackerShowWithTheFocusAndGoWithIt)
{
    const RECT c = Client();
    const int midX = c.right / 2, midY = c.bottom / 2;
    Paint();
    Snapshot("unfocused");
    // The frame round the control; no handles (2 pixels in, on the top handle, is margin).
    EXPECT_EQ(kBlack, Pixel(0, midY));
    EXPECT_EQ(kBlack, Pixel(c.right - 1, midY));
    EXPECT_EQ(kBlack, Pixel(midX, c.bottom - 1));
    EXPECT_EQ(kWhite, Pixel(midX, 2));

    SetFocus(Window());
    Snapshot("focused");
    ASSERT_NE(nullptr, ViewerTestAccess::Tracker(V()));
    // Every handle of the tracker's mask, black where it lies inside the window.
    const CResizeTracker& tracker = *ViewerTestAccess::Tracker(V());
    const UINT mask = tracker.GetHandleMask();
    EXPECT_EQ(0xFFu, mask);
    for (int i = 0; i < 8; ++i) {
        RECT r{};
        tracker.GetHandleRect(i, &r);
        const int x = std::clamp<int>((r.left + r.right) / 2, 0, c.right - 1);
        const int y = std::clamp<int>((r.top + r.bottom) / 2, 0, c.bottom - 1);
        EXPECT_EQ(kBlack, Pixel(x, y)) << "handle " << i;
    }
    EXPECT_EQ(kBlack, Pixel(midX, 2));

    // Losing the focus renders again: the handles go at once, the frame stays (border on).
    SetFocus(host.Container().window);
    Snapshot("unfocused-again");
    EXPECT_EQ(kWhite, Pixel(midX, 2));
    EXPECT_EQ(kBlack, Pixel(0, midY));

    // With the border off the frame goes with the next paint, and shows with the focus.
    ASSERT_HR(S_OK, V().put_BorderVisible(VARIANT_FALSE));
    Paint();
    EXPECT_EQ(kWhite, Pixel(0, midY));
    SetFocus(Window());
    EXPECT_EQ(kBlack, Pixel(0, midY));
    EXPECT_EQ(kBlack, Pixel(midX, 2));
}

// A paint at another zoom places the player's windows again; one at the same zoom does not.
TEST_F(ViewerPaint, ANewZoomAsksForThePlayerToBePlacedAgain)
{
    Paint();
    ViewerTestAccess::LayoutPending(V()) = 0;
    Paint();
    EXPECT_EQ(0, ViewerTestAccess::LayoutPending(V()));
    ASSERT_HR(S_OK, host.Site()->Move(RECT{10, 20, 670, 436}));
    Paint();
    EXPECT_EQ(1, ViewerTestAccess::LayoutPending(V()));  // no player windows here to place
    EXPECT_EQ(660, ViewerTestAccess::ZoomNum(V()).cx);
    EXPECT_EQ(416, ViewerTestAccess::ZoomNum(V()).cy);
    EXPECT_EQ(330, ViewerTestAccess::ZoomDen(V()).cx);
    EXPECT_EQ(208, ViewerTestAccess::ZoomDen(V()).cy);
}

// Every pixel of the window in that colour.
int CountColour(HWND window, COLORREF colour)
{
    RECT c{};
    GetClientRect(window, &c);
    HDC dc = GetDC(window);
    int n = 0;
    for (int y = 0; y < c.bottom; ++y)
        for (int x = 0; x < c.right; ++x)
            if (GetPixel(dc, x, y) == colour) ++n;
    ReleaseDC(window, dc);
    return n;
}

TEST_F(ViewerPaint, TheScreenNeverShowsTheConfiguredBorder)
{
    ASSERT_HR(S_OK, V().put_BorderColor(kBorderColour));
    ASSERT_HR(S_OK, V().put_BorderWidth(12));
    ASSERT_HR(S_OK, V().put_BorderStyle(PS_SOLID));
    ASSERT_HR(S_OK, viewertest::FireQelInvalidate(ViewerTestAccess::GuiSink(V())));
    Snapshot("border");
    EXPECT_EQ(0, CountColour(Window(), kBorderColour));
    SetFocus(Window());
    EXPECT_EQ(0, CountColour(Window(), kBorderColour));
}

// The caption, as 1 mm high thin Arial, somewhere in the top-left corner: ink that the SDK's
// image (inset 1 mm) cannot have put there.
TEST_F(ViewerPaint, TheCaptionStandsInTheTopLeftCorner)
{
    SetFocus(host.Container().window);
    Paint();
    HDC dc = GetDC(Window());
    int ink = 0;
    for (int y = 1; y < 4; ++y)
        for (int x = 4; x < 40; ++x)
            if (GetPixel(dc, x, y) != kWhite) ++ink;
    ReleaseDC(Window(), dc);
    EXPECT_GT(ink, 5);
}

// A container drawing the viewer at an offset of its own DC gets the frame there, its zoom
// taken from the bounds.
TEST_F(ViewerPaint, AContainersDrawLandsAtItsBounds)
{
    HDC screen = win::CreateDisplayDC();
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 800, 600);
    DeleteDC(screen);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 800, 600, WHITENESS);
    // Twice the control's size: a zoom of 2.
    const RECTL bounds{50, 40, 50 + 660, 40 + 416};
    ASSERT_HR(S_OK, static_cast<IViewObjectEx*>(&V())->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc,
                                                             &bounds, nullptr, nullptr, 0));
    EXPECT_EQ(kBlack, GetPixel(dc, 50, 200));
    EXPECT_EQ(kBlack, GetPixel(dc, 709, 200));
    EXPECT_EQ(kBlack, GetPixel(dc, 300, 40));
    EXPECT_EQ(kWhite, GetPixel(dc, 49, 200));
    EXPECT_EQ(kWhite, GetPixel(dc, 300, 39));
    EXPECT_EQ(kWhite, GetPixel(dc, 710, 200));
    EXPECT_EQ(660, ViewerTestAccess::ZoomNum(V()).cx);
    EXPECT_EQ(330, ViewerTestAccess::ZoomDen(V()).cx);
    EXPECT_HR(S_OK, win::WriteBitmapPng(dc, win::Utf8ToWide((dir / "container.png").string()).c_str()));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Bounds with nothing inside them, or wider than any DC, draw nothing and keep the buffer.
TEST_F(ViewerPaint, EmptyInvertedOrHugeBoundsDrawNothing)
{
    Paint();
    const HBITMAP buffer = ViewerTestAccess::BackBuffer(V());
    HDC screen = win::CreateDisplayDC();
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 20);
    DeleteDC(screen);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 20, 20, WHITENESS);
    constexpr LONG most = std::numeric_limits<LONG>::max();
    constexpr LONG least = std::numeric_limits<LONG>::min();
    for (const RECTL bounds : {RECTL{10, 10, 10, 15}, RECTL{10, 10, 5, 5}, RECTL{least, 0, most, 10},
                               RECTL{0, least, 10, most}}) {
        EXPECT_HR(S_OK, static_cast<IViewObjectEx*>(&V())->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc,
                                                                 &bounds, nullptr, nullptr, 0));
    }
    EXPECT_EQ(kWhite, GetPixel(dc, 10, 10));
    EXPECT_EQ(buffer, ViewerTestAccess::BackBuffer(V()));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// ---- the picture --------------------------------------------------------------------------------

FORMATETC PictureFormat(DWORD tymed = TYMED_MFPICT)
{
    return FORMATETC{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, tymed};
}

TEST_F(ViewerPaint, GetDataServesOnlyMetafilePictures)
{
    IDataObject* data = &V();
    FORMATETC format = PictureFormat();
    STGMEDIUM medium{};
    EXPECT_HR(E_POINTER, data->GetData(nullptr, &medium));
    EXPECT_HR(E_POINTER, data->GetData(&format, nullptr));
    for (const DWORD tymed : {DWORD{TYMED_HGLOBAL}, DWORD{TYMED_ISTREAM}, DWORD{TYMED_ENHMF}}) {
        SCOPED_TRACE(tymed);
        format = PictureFormat(tymed);
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = reinterpret_cast<HGLOBAL>(0x1234);
        EXPECT_HR(DV_E_FORMATETC, data->GetData(&format, &medium));
        EXPECT_EQ(static_cast<DWORD>(TYMED_NULL), medium.tymed);
        EXPECT_EQ(nullptr, medium.hGlobal);
    }
}

// The picture's records and the METAFILEPICT, fetched as the document does.
struct Picture {
    METAFILEPICT pict{};
    std::vector<win::MetaRecord> records;
};

Picture TakePicture(CQelIRViewer& v)
{
    Picture p;
    FORMATETC format = PictureFormat();
    STGMEDIUM medium{};
    EXPECT_HR(S_OK, static_cast<IDataObject*>(&v)->GetData(&format, &medium));
    EXPECT_EQ(static_cast<DWORD>(TYMED_MFPICT), medium.tymed);
    EXPECT_EQ(nullptr, medium.pUnkForRelease);
    if (medium.tymed != TYMED_MFPICT) return p;
    EXPECT_EQ(sizeof(METAFILEPICT), GlobalSize(medium.hMetaFilePict));
    p.pict = *static_cast<METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    GlobalUnlock(medium.hMetaFilePict);
    EXPECT_TRUE(win::GetMetaFileRecords(p.pict.hMF, p.records));
    ReleaseStgMedium(&medium);
    return p;
}

std::vector<win::MetaRecord> Of(const std::vector<win::MetaRecord>& records, win::MetaFunction f)
{
    std::vector<win::MetaRecord> out;
    for (const auto& r : records)
        if (r.function == f) out.push_back(r);
    return out;
}

// The control's 330 x 208 pixels at the screen's 96 dpi in tenths of a millimetre, through the
// truncated viewport (124 x 78 pixels for the window's 330 x 208) and the DC's rounding:
// 878.2 and 554.7.
constexpr LONG kLogicalWidth = 878;
constexpr LONG kLogicalHeight = 555;

TEST_F(ViewerPaint, ThePictureIsTheContentWithTheConfiguredBorder)
{
    ASSERT_HR(S_OK, V().put_BorderColor(kBorderColour));
    ASSERT_HR(S_OK, V().put_BorderWidth(1));
    ASSERT_HR(S_OK, V().put_BorderStyle(PS_DOT));
    SetFocus(Window());  // no focus frame, tracker or panel goes into the picture
    const Picture p = TakePicture(V());
    EXPECT_EQ(MM_ANISOTROPIC, p.pict.mm);
    EXPECT_EQ(ole::PixelsToHimetric(330), p.pict.xExt);
    EXPECT_EQ(ole::PixelsToHimetric(208), p.pict.yExt);

    // The window is the content's logical size, y up; the viewport is the player's.
    const auto windows = Of(p.records, win::MetaFunction::SetWindowExtEx);
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ((std::vector<LONG>{kLogicalWidth, -kLogicalHeight}), windows.back().params);
    EXPECT_TRUE(Of(p.records, win::MetaFunction::SetViewportExtEx).empty());

    // White ground, the configured pen, the border round the whole content, once.
    const auto fills = Of(p.records, win::MetaFunction::FillRect);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ((std::vector<LONG>{0, 0, kLogicalWidth, -kLogicalHeight}),
              std::vector<LONG>(fills.front().params.begin(), fills.front().params.begin() + 4));
    bool pen = false;
    for (const auto& r : Of(p.records, win::MetaFunction::SelectObject))
        if (r.params == std::vector<LONG>{OBJ_PEN, PS_DOT, 1, static_cast<LONG>(kBorderColour)}) pen = true;
    EXPECT_TRUE(pen);
    int borders = 0;
    for (const auto& r : Of(p.records, win::MetaFunction::Rectangle))
        if (r.params == std::vector<LONG>{0, 0, kLogicalWidth, -kLogicalHeight}) ++borders;
    EXPECT_EQ(1, borders);

    // The image drawn by the SDK, and the caption in 1 mm thin Arial, 1 mm from the left.
    EXPECT_FALSE(Of(p.records, win::MetaFunction::StretchDIBits).empty());
    bool caption = false;
    for (const auto& r : Of(p.records, win::MetaFunction::ExtTextOutW))
        if (r.text == u"VOKR Systems") {
            caption = true;
            EXPECT_EQ(10, r.params[0]);
            EXPECT_EQ(1, r.params[1]);
        }
    EXPECT_TRUE(caption);
    bool font = false;
    for (const auto& r : Of(p.records, win::MetaFunction::SelectObject))
        if (!r.params.empty() && r.params[0] == OBJ_FONT && r.text == u"arial") {
            font = true;
            EXPECT_EQ(-10, r.params[1]);
            EXPECT_EQ(100, r.params[5]);
        }
    EXPECT_TRUE(font);
    DeleteMetaFile(p.pict.hMF);
}

TEST_F(ViewerPaint, ABorderWiderThanAPixelIsDrawnSolidAndWithoutTheBorderThereIsNone)
{
    ASSERT_HR(S_OK, V().put_BorderColor(kBorderColour));
    ASSERT_HR(S_OK, V().put_BorderWidth(3));
    ASSERT_HR(S_OK, V().put_BorderStyle(PS_DASH));
    const auto borders = [](const Picture& p) {
        int n = 0;
        for (const auto& r : Of(p.records, win::MetaFunction::Rectangle))
            if (r.params == std::vector<LONG>{0, 0, kLogicalWidth, -kLogicalHeight}) ++n;
        return n;
    };
    Picture p = TakePicture(V());
    EXPECT_EQ(1, borders(p));
    bool pen = false;
    for (const auto& r : Of(p.records, win::MetaFunction::SelectObject))
        if (r.params == std::vector<LONG>{OBJ_PEN, PS_SOLID, 3, static_cast<LONG>(kBorderColour)}) pen = true;
    EXPECT_TRUE(pen);
    DeleteMetaFile(p.pict.hMF);

    ASSERT_HR(S_OK, V().put_BorderVisible(VARIANT_FALSE));
    SetFocus(Window());
    p = TakePicture(V());
    EXPECT_EQ(0, borders(p));
    DeleteMetaFile(p.pict.hMF);
}

// Played as the document prints it (200 dpi), the border shows at the picture's edges in its
// colour, with the image inside.
TEST_F(ViewerPaint, ThePrintedPictureCarriesTheBorder)
{
    ASSERT_HR(S_OK, V().put_BorderColor(kBorderColour));
    ASSERT_HR(S_OK, V().put_BorderWidth(8));
    FORMATETC format = PictureFormat();
    STGMEDIUM medium{};
    ASSERT_HR(S_OK, static_cast<IDataObject*>(&V())->GetData(&format, &medium));
    const int w = 330 * 200 / 96, h = 208 * 200 / 96;
    HDC screen = win::CreateDisplayDC();
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    DeleteDC(screen);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    EXPECT_HR(S_OK, ole::PlayMetaFilePict(dc, medium.hMetaFilePict, RECT{0, 0, w, h}));
    ReleaseStgMedium(&medium);
    EXPECT_HR(S_OK, win::WriteBitmapPng(dc, win::Utf8ToWide((dir / "printed.png").string()).c_str()));
    for (const POINT at : {POINT{1, h / 2}, POINT{w - 2, h / 2}, POINT{w / 2, 1}, POINT{w / 2, h - 2}})
        EXPECT_EQ(kBorderColour, GetPixel(dc, at.x, at.y)) << at.x << ", " << at.y;
    // The warm spot in the middle of the image is neither ground nor border.
    const COLORREF middle = GetPixel(dc, w * 2 / 5, h / 2);
    EXPECT_NE(kWhite, middle);
    EXPECT_NE(kBorderColour, middle);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// The picture is drawn 1:1 whatever the screen's zoom; mouse messages keep the zoom of the
// last paint.
TEST_F(ViewerPaint, ThePictureLeavesTheZoomOfTheLastPaint)
{
    ASSERT_HR(S_OK, host.Site()->Move(RECT{10, 20, 670, 436}));  // twice the extent
    Paint();
    const SIZE num = ViewerTestAccess::ZoomNum(V());
    ASSERT_EQ(660, num.cx);
    const Picture p = TakePicture(V());
    const auto windows = Of(p.records, win::MetaFunction::SetWindowExtEx);
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ((std::vector<LONG>{kLogicalWidth, -kLogicalHeight}), windows.back().params);
    EXPECT_EQ(num.cx, ViewerTestAccess::ZoomNum(V()).cx);
    EXPECT_EQ(num.cy, ViewerTestAccess::ZoomNum(V()).cy);
    DeleteMetaFile(p.pict.hMF);
}

// A viewer that is not in place has its picture all the same.
TEST_F(ViewerPaint, AViewerWithoutAWindowHasItsPicture)
{
    ASSERT_HR(S_OK, host.Deactivate());
    ASSERT_EQ(nullptr, host.Window());
    const Picture p = TakePicture(V());
    EXPECT_FALSE(Of(p.records, win::MetaFunction::StretchDIBits).empty());
    DeleteMetaFile(p.pict.hMF);
}

}  // namespace
