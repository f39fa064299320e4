// The IR viewer in the word processor's stand-in, as a report holds it: inserted as an inline
// control, resized, taken out of place and back, printed, deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PrintCheck.h"
#include "QelGraphics.h"
#include "TablesRig.h"
#include "ViewerTestAccess.h"
#include "ViewerTesting.h"
#include "WordSession.h"
#include "om/Objects.h"
#include "ole/site.h"
#include "testing/png.h"
#include "testing/support.h"
#include "win/gdi.h"
#include "win/text.h"
#include "win/window.h"

namespace {

namespace fs = std::filesystem;
using Word::InlineShapePtr;

constexpr COLORREF kBorderColour = RGB(0, 255, 0);

class ViewerDocument : public viewertest::ViewerTest {
protected:
    void SetUp() override
    {
        viewertest::ViewerTest::SetUp();
        session = std::make_unique<wordtest::WordSession>();
        ASSERT_HR(S_OK, static_cast<word::DocObj*>(session->doc().GetInterfacePtr())->displayControls());
    }
    void TearDown() override
    {
        rig.reset();
        viewer.Release();
        session.reset();
    }
    // The viewer of the document's first inline shape.
    InlineShapePtr Shape() { return session->doc().GetInlineShapes().Item(1); }
    CComPtr<IQelIRViewer3> ViewerOf(const InlineShapePtr& shape)
    {
        CComPtr<IDispatch> object = shape.GetOLEFormat().GetObject();
        CComQIPtr<IQelIRViewer3> v{static_cast<IUnknown*>(object.p)};
        return CComPtr<IQelIRViewer3>(v.p);
    }
    CQelIRViewer& Object() { return *static_cast<CQelIRViewer*>(static_cast<IQelIRViewer3*>(viewer.p)); }
    SHORT WindowCreated()
    {
        SHORT created = -1;
        EXPECT_HR(S_OK, viewer->get_WindowCreated(&created));
        return created;
    }
    // Every pixel of a page in that colour.
    static long CountColour(const qeltest::PngPixels& page, COLORREF colour)
    {
        long n = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                if (page.At(x, y) == colour) ++n;
        return n;
    }

    qeltest::TempDir dir;
    std::unique_ptr<wordtest::WordSession> session;
    CComPtr<IQelIRViewer3> viewer;
    std::unique_ptr<tablestest::TablesRig> rig;
};

TEST_F(ViewerDocument, AViewerIsInsertedResizedCycledPrintedAndDeleted)
{
    wordtest::WordSession& w = *session;
    w.paragraph(u"Inspection report").control(u"QelGraphics.QelIRViewer.1");
    ASSERT_EQ(1, w.doc().GetInlineShapes().GetCount());
    InlineShapePtr shape = Shape();
    EXPECT_EQ(u"QelGraphics.QelIRViewer.1", shape.GetOLEFormat().GetProgID());
    viewer = ViewerOf(shape);
    ASSERT_NE(nullptr, viewer.p);
    EXPECT_EQ(1, WindowCreated());
    viewertest::ViewerEventRecorder events;
    ASSERT_HR(S_OK, events.Connect(viewer));

    CComPtr<IUnknown> sdk;
    ASSERT_HR(S_OK, viewer->get_IQelImage(&sdk));
    rig = std::make_unique<tablestest::TablesRig>(sdk.p, tablestest::DemoImage("warm-spot.fff"), "warm-spot.fff");
    ASSERT_HR(S_OK, viewer->put_BorderColor(kBorderColour));
    ASSERT_HR(S_OK, viewer->put_BorderWidth(8));

    // 330 x 208 pixels are 247.5 x 156 points; half as wide again, the window follows.
    EXPECT_NEAR(247.5f, shape.GetWidth(), 0.01f);
    shape.PutWidth(371.25f);
    HWND window = Object().Window();
    ASSERT_NE(nullptr, window);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(495, client.right);
    SIZEL extent{};
    ASSERT_HR(S_OK, static_cast<IOleObject*>(&Object())->GetExtent(DVASPECT_CONTENT, &extent));
    EXPECT_EQ(495, ole::HimetricToPixels(extent.cx));
    // The document's windows are not shown: the paint is asked for on a DC of the test's.
    HDC screen = win::CreateDisplayDC();
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 495, 208);
    DeleteDC(screen);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(window, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 494, 100));  // the frame, at the new right edge
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    const RECT buffer = ViewerTestAccess::BackBufferRect(Object());
    EXPECT_EQ(495, buffer.right - buffer.left);
    EXPECT_EQ(208, buffer.bottom - buffer.top);

    // Out of place and back: the window goes and comes, with its events, sinks advised once.
    ASSERT_HR(S_OK, word::SetShapeInPlace(shape.GetInterfacePtr(), false));
    EXPECT_EQ(0, WindowCreated());
    EXPECT_EQ(0, ViewerTestAccess::SinksAdvised(Object()));
    ASSERT_HR(S_OK, word::SetShapeInPlace(shape.GetInterfacePtr(), true));
    EXPECT_EQ(1, WindowCreated());
    EXPECT_EQ(1, ViewerTestAccess::SinksAdvised(Object()));
    EXPECT_EQ(1u, events.Count("Destroyed"));
    EXPECT_EQ(1u, events.Count("Created"));
    window = Object().Window();
    GetClientRect(window, &client);
    EXPECT_EQ(495, client.right);

    // The printed page shows the picture: the image inside the configured border.
    qeltest::PngPixels page;
    ASSERT_HR(S_OK, wordtest::RenderedPagePixels(w.test(), w.doc().GetInterfacePtr(), 1, 200, dir / "page.png", page));
    const long border = CountColour(page, kBorderColour);
    EXPECT_GT(border, 4000);  // 8 units all round a 13 x 5.5 cm picture: about 4 x 130 mm x 0.8 mm
    const fs::path pdf = dir / "report.pdf";
    w.doc().PrintOut(CComVariant(false), Word::vtMissing(), Word::vtMissing(), CComVariant(CComBSTR(win::Utf8ToWide(pdf.string()))));
    EXPECT_EQ(1, wordtest::PdfPageCount(pdf));
    if (wordtest::HaveProgram("pdftoppm")) {
        qeltest::PngPixels printed;
        ASSERT_TRUE(wordtest::PdfPagePixels(pdf, 1, 200, dir / "printed", printed));
        // Edges may blur in the PDF's rendering, not the border's whole length.
        long near = 0;
        for (int y = 0; y < printed.height; ++y)
            for (int x = 0; x < printed.width; ++x) {
                const COLORREF c = printed.At(x, y);
                if (GetRValue(c) < 40 && GetGValue(c) > 215 && GetBValue(c) < 40) ++near;
            }
        EXPECT_GT(near, border / 2);
    }

    // Deleted: the window goes with a last Destroyed; the document holds no shape.
    shape.Delete();
    EXPECT_EQ(0, w.doc().GetInlineShapes().GetCount());
    EXPECT_EQ(2u, events.Count("Destroyed"));
    EXPECT_EQ(0, WindowCreated());
    events.Disconnect();
}

}  // namespace
