// Select IR Viewer (201) with viewers of the test's own whose pictures are plain colours:
// its texts, the numbered thumbnails in list order, OK refused without a choice, a double
// click, Cancel, and the pictures let go however it ends.
#include "SelectViewerDlg.h"

#include <string>
#include <utility>
#include <vector>

#include "AddinDialogTestSupport.h"
#include "QELSDK.h"
#include "com/dispatch_table.h"
#include "com/object.h"
#include "testing/uitest.h"
#include "win/gdi.h"
#include "win/uiscript.h"

namespace selectviewer_test {

using addintest::ResLibrary;
using UiDialog = win::ui::Dialog;

// The picture a viewer's image gives: one colour, of the size asked; the sizes asked are
// kept.
class FakeDib : public com::DualImpl<IQelDib, IQelDibNotImpl> {
public:
    // Lists the interfaces the object answers for: IQelDib itself, and IDispatch reached through
    // the IQelDib implementation.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<FakeDib, IQelDib>(),
        com::Entry<FakeDib, IQelDib, IDispatch>(),
    };
    // The asked vector belongs to the fixture and is only pointed to, so it has to outlive every
    // picture made from it.
    FakeDib(COLORREF colour, std::vector<std::pair<int, int>>* asked) : colour_(colour), asked_(asked) {}

    // Records the size requested before building anything, so the test can check how often and at
    // what size the dialog asked. It then returns a bitmap filled with the one colour.
    HRESULT STDMETHODCALLTYPE GetThumbNail(SHORT nCx, SHORT nCy, LONG_PTR* lBMHandle) override
    {
        asked_->emplace_back(nCx, nCy);
        // 32-bit pixels are blue, green, red, unused in memory.
        const DWORD pixel = (static_cast<DWORD>(GetRValue(colour_)) << 16) | (GetGValue(colour_) << 8) | GetBValue(colour_);
        // One DWORD per pixel. The count is formed in size_t, so 96 × 72 gives 6912 pixels without
        // any SHORT arithmetic.
        const std::vector<DWORD> bits(static_cast<size_t>(nCx) * nCy, pixel);
        *lBMHandle = reinterpret_cast<LONG_PTR>(CreateBitmap(nCx, nCy, 1, 32, bits.data()));
        return S_OK;
    }

private:
    COLORREF colour_;
    std::vector<std::pair<int, int>>* asked_;
};

// A viewer that answers only for its image; without a colour it has no image to give.
class FakeViewer : public com::DualImpl<IQelIRViewer, IQelIRViewerNotImpl> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<FakeViewer, IQelIRViewer>(),
        com::Entry<FakeViewer, IQelIRViewer, IDispatch>(),
    };
    // A viewer made with hasImage false fails get_IQelDib. Its colour is then never used.
    FakeViewer(bool hasImage, COLORREF colour, std::vector<std::pair<int, int>>* asked)
        : hasImage_(hasImage), colour_(colour), asked_(asked)
    {
    }

    HRESULT STDMETHODCALLTYPE get_IQelDib(IUnknown** pVal) override
    {
        // E_FAIL stands for a viewer with no picture. AViewerWithoutAPictureKeepsItsNumber expects
        // such a viewer to add no image to the list, so the next viewer's picture takes index 0.
        if (!hasImage_) return E_FAIL;
        // Each call makes a new picture object that shares the fixture's asked vector. The picture
        // is handed back as IUnknown.
        return com::Object<FakeDib>::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(pVal), colour_, asked_);
    }

private:
    bool hasImage_;
    COLORREF colour_;
    std::vector<std::pair<int, int>>* asked_;
};

class SelectViewerDlgTest : public ::testing::Test {
protected:
    // Makes a fake viewer and appends it, so viewers are numbered in the order Add is called. If
    // creation fails, ASSERT_HR stops the test right there.
    void Add(COLORREF colour, bool hasImage = true)
    {
        CComPtr<IQelIRViewer> viewer;
        ASSERT_HR(S_OK, com::Object<FakeViewer>::CreateInstance(IID_IQelIRViewer, reinterpret_cast<void**>(&viewer),
                                                                hasImage, colour, &asked));
        viewers.push_back(viewer);
    }

    // The colour in the middle of a list image.
    static COLORREF ImageColour(HIMAGELIST images, int index)
    {
        // The display DC is only a template for a compatible DC and a 96×72 bitmap, the thumbnail
        // size the tests expect. That is why it is deleted straight after.
        HDC screen = win::CreateDisplayDC();
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 96, 72);
        DeleteDC(screen);
        // The previous object is put back before the bitmap is deleted, because a bitmap still
        // selected into a DC cannot be deleted.
        const HGDIOBJ old = SelectObject(dc, bitmap);
        ImageList_Draw(images, index, dc, 0, 0, ILD_NORMAL);
        // Samples the centre pixel (48, 36) of the drawn image, well away from any edge.
        const COLORREF colour = GetPixel(dc, 48, 36);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return colour;
    }

    // Resource module whose handle, res.h, is passed to the dialog for its texts and layout.
    ResLibrary res;
    CSelectViewerDlg::ViewerList viewers;
    // Every thumbnail size any FakeDib was asked for, in call order, shared by all viewers of the
    // test.
    std::vector<std::pair<int, int>> asked;
    // Holds the scripted handlers, which run when the matching dialog or message box appears
    // during DoModal.
    qeltest::StrictScript script;
};

TEST_F(SelectViewerDlgTest, ListsEachViewerByItsPlaceWithItsThumbnail)
{
    Add(RGB(200, 30, 30));
    Add(RGB(30, 30, 200));
    CSelectViewerDlg dialog;
    dialog.SetViewers(&viewers, res.h);
    HIMAGELIST shown = nullptr;
    script.dialog(IDD_SELECT_VIEWER, [&](UiDialog& d) {
        EXPECT_EQ(u"Zeltrava Dovrant", d.caption());
        EXPECT_EQ(u"Select the IR viewer to connect:", d.text(IDC_SELECT_VIEWER_TEXT));
        EXPECT_EQ(u"OK", d.text(IDOK));
        EXPECT_EQ(u"Cancel", d.text(IDCANCEL));
        EXPECT_EQ((std::vector<std::u16string>{u"1", u"2"}), d.items(IDC_SELECT_VIEWER_LIST));
        // -1 means no row is selected when the dialog opens. OK then has nothing to choose until
        // the user picks a row.
        EXPECT_EQ(-1, d.selection(IDC_SELECT_VIEWER_LIST));
        shown = reinterpret_cast<HIMAGELIST>(
            SendMessageW(d.item(IDC_SELECT_VIEWER_LIST), LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
        EXPECT_NE(nullptr, shown);
        int cx = 0, cy = 0;
        EXPECT_TRUE(ImageList_GetIconSize(shown, &cx, &cy));
        EXPECT_EQ(96, cx);
        EXPECT_EQ(72, cy);
        // Two images, one per viewer, so row 0 uses image 0 and row 1 uses image 1.
        EXPECT_EQ(2, ImageList_GetImageCount(shown));
        // Each item shows its own viewer's picture.
        for (int row = 0; row < 2; ++row) {
            const int image = d.image(IDC_SELECT_VIEWER_LIST, row);
            EXPECT_EQ(row, image);
            EXPECT_EQ(row == 0 ? RGB(200, 30, 30) : RGB(30, 30, 200), ImageColour(shown, image));
        }
        qeltest::PngPixels png;
        EXPECT_TRUE(addintest::DrawToPng(d.hwnd(), "select_viewer_201.png", png));
        d.click(IDCANCEL);
    });
    // The scripted Cancel ends DoModal with IDCANCEL and leaves m_selection at -1.
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(-1, dialog.m_selection);
    // Each viewer was asked exactly once, at 96×72, the list's icon size.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{96, 72}, {96, 72}}), asked);
    // The pictures went with the dialog.
    EXPECT_EQ(0, ImageList_GetImageCount(shown));
}

// The first OK, with nothing selected, raises the scripted message box and the dialog stays open.
// The second OK, after row 1 is selected, ends it with m_selection 1.
TEST_F(SelectViewerDlgTest, OkWithoutAChoiceSaysSoAndStaysOpen)
{
    Add(RGB(200, 30, 30));
    Add(RGB(30, 30, 200));
    CSelectViewerDlg dialog;
    dialog.SetViewers(&viewers, res.h);
    script.dialog(IDD_SELECT_VIEWER, [&](UiDialog& d) {
        d.click(IDOK);
        EXPECT_TRUE(d.isOpen());
        d.select(IDC_SELECT_VIEWER_LIST, 1);
        d.click(IDOK);
    });
    // This handler answers the box raised by the first OK. Returning IDOK dismisses it so the
    // dialog script can go on.
    script.messageBox([&](const win::ui::MessageBoxRecord& box) {
        EXPECT_EQ(u"Please select an IR viewer in the list first.", box.text);
        EXPECT_EQ(u"Select IR Viewer", box.caption);
        EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), box.type & MB_ICONMASK);
        return IDOK;
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(1, dialog.m_selection);
}

TEST_F(SelectViewerDlgTest, ADoubleClickOnAnItemChoosesIt)
{
    Add(RGB(200, 30, 30));
    Add(RGB(30, 30, 200));
    Add(RGB(30, 200, 30));
    CSelectViewerDlg dialog;
    dialog.SetViewers(&viewers, res.h);
    // Double-clicking row 2 closes the dialog as OK and chooses that row; no OK click is needed.
    script.dialog(IDD_SELECT_VIEWER, [](UiDialog& d) { d.doubleClickRow(IDC_SELECT_VIEWER_LIST, 2); });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(2, dialog.m_selection);
}

TEST_F(SelectViewerDlgTest, AViewerWithoutAPictureKeepsItsNumber)
{
    // The first viewer has no picture, but the rows are still numbered 1 and 2 by their place in
    // the list.
    Add(RGB(200, 30, 30), false);
    Add(RGB(30, 30, 200));
    CSelectViewerDlg dialog;
    dialog.SetViewers(&viewers, res.h);
    script.dialog(IDD_SELECT_VIEWER, [](UiDialog& d) {
        EXPECT_EQ((std::vector<std::u16string>{u"1", u"2"}), d.items(IDC_SELECT_VIEWER_LIST));
        // Row 1 shows image 0, since the picture-less first viewer added nothing to the image
        // list.
        EXPECT_EQ(0, d.image(IDC_SELECT_VIEWER_LIST, 1));
        d.select(IDC_SELECT_VIEWER_LIST, 1);
        // Enter acts as OK on the selected row.
        d.enter();
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(1, dialog.m_selection);
}

TEST_F(SelectViewerDlgTest, NothingIsListedUnlessTheListAndTheTextsAreBothGiven)
{
    Add(RGB(200, 30, 30));
    // Round false gives the viewers but no module; round true gives the module but no viewers. The
    // list is empty in both rounds.
    for (const bool withModule : {false, true}) {
        CSelectViewerDlg dialog;
        dialog.SetViewers(withModule ? nullptr : &viewers, withModule ? res.h : nullptr);
        script.dialog(IDD_SELECT_VIEWER, [](UiDialog& d) {
            EXPECT_TRUE(d.items(IDC_SELECT_VIEWER_LIST).empty());
            d.escape();
        });
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
    }
    // Across both rounds no thumbnail was asked for, so neither half-configured dialog touched the
    // viewers.
    EXPECT_TRUE(asked.empty());
}

}  // namespace selectviewer_test
