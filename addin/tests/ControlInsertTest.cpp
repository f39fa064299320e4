// The document operations behind the insertion commands, on the word processor's stand-in
// with the real SDK, dialog manager, table manager and display controls registered: the
// selection's page, deleting the selected shape, result tables and fields for a viewer of
// the page, and graphs joined to a viewer, with Select IR Viewer scripted where it asks.
#include "ControlInsert.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AddinDialogTestSupport.h"
#include "InsertCtrl.h"
#include "QelTables.h"
#include "SelectViewerDlg.h"
#include "TavWordAddinObject.h"
#include "com/object.h"
#include "ole/oleidl.h"
#include "WordSession.h"
#include "embedded/EmbeddedCtrl.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/uiscript.h"

namespace controlinsert_test {

using namespace Word;
using addintest::ResLibrary;
using UiDialog = win::ui::Dialog;
using wordtest::WordSession;

bool Register(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

CComPtr<IUnknown> ObjectOf(const OLEFormatPtr& format)
{
    const CComPtr<IDispatch> object = format.GetObject();
    CComPtr<IUnknown> identity;
    CheckHr(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    return identity;
}

template <class I>
CComPtr<I> As(IUnknown* object)
{
    CComQIPtr<I> as{object};
    return CComPtr<I>(as.p);
}

LONG IdOf(IQelIRViewer* viewer)
{
    LONG id = 0;
    CheckHr(viewer->get_IRIdentifier(&id));
    return id;
}

class ControlInsertTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered_ = Register("QELSDK.so") && Register("QelIRDlgMgr.so") && Register("QelTables.so") &&
                      Register("QelGraphics.so");
    }
    void SetUp() override { ASSERT_TRUE(registered_) << "regsvr32 could not register the servers"; }
    // The word processor ends as it would: every document closed, its controls' windows
    // gone with them.
    void TearDown() override { w.app().Quit(CComVariant(static_cast<int>(wdDoNotSaveChanges))); }

    Word::_Application* app() const { return w.app().GetInterfacePtr(); }
    void caretAt(long position) const { w.app().GetSelection().SetRange(position, position); }
    void caretAtEnd() const { caretAt(w.length() - 1); }

    // The control of the document's n-th inline or floating shape.
    CComPtr<IUnknown> inlineControl(long n) const { return ObjectOf(w.doc().GetInlineShapes().Item(n).GetOLEFormat()); }
    CComPtr<IUnknown> floatingControl(long n) const { return ObjectOf(w.doc().GetShapes().Item(n).GetOLEFormat()); }

    static LONG TablesOf(IUnknown* viewer)
    {
        CComPtr<IUnknown> managerUnknown;
        CheckHr(As<IQelIRViewer>(viewer)->get_IQelTableMgr(&managerUnknown));
        LONG count = -1;
        CheckHr(As<IQelTableManager>(managerUnknown)->GetNumOfTables(&count));
        return count;
    }
    static SHORT DirtyOf(IUnknown* viewer)
    {
        SHORT dirty = -1;
        CheckHr(As<IQelIRViewer>(viewer)->get_QelDirty(&dirty));
        return dirty;
    }
    static LONG JoinedId(IUnknown* graph)
    {
        LONG id = -1;
        if (const auto profile = As<IQelProfile>(graph))
            CheckHr(profile->get_IRIdentifier(&id));
        else
            CheckHr(As<IQelHistogram>(graph)->get_IRIdentifier(&id));
        return id;
    }

    // A 2 x 1 BMP file, to be a picture in the document.
    std::u16string pictureFile() const
    {
        const std::filesystem::path file = dir / "p.bmp";
        if (!std::filesystem::exists(file)) {
            std::vector<char> bmp(54 + 8, 0);
            bmp[0] = 'B';
            bmp[1] = 'M';
            bmp[10] = 54;  // the pixels' offset
            bmp[14] = 40;  // the info header's size
            bmp[18] = 2;   // width
            bmp[22] = 1;   // height
            bmp[26] = 1;   // planes
            bmp[28] = 24;  // bits per pixel
            std::ofstream(file, std::ios::binary).write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
        }
        return dir.wide("p.bmp");
    }

    // Expects Select IR Viewer listing that many viewers, and picks row (none: -1 cancels).
    void expectChoice(size_t listed, int row)
    {
        script.dialog(IDD_SELECT_VIEWER, [listed, row](UiDialog& d) {
            std::vector<std::u16string> numbers;
            for (size_t n = 1; n <= listed; ++n) numbers.push_back(u"" + std::u16string(1, u'0' + static_cast<char16_t>(n)));
            EXPECT_EQ(numbers, d.items(IDC_SELECT_VIEWER_LIST));
            if (row < 0) {
                d.click(IDCANCEL);
                return;
            }
            d.select(IDC_SELECT_VIEWER_LIST, row);
            d.click(IDOK);
        });
    }

    static bool registered_;
    qeltest::TempDir dir;
    ResLibrary res;
    WordSession w;
    qeltest::StrictScript script;
};

bool ControlInsertTest::registered_ = false;

constexpr const char16_t* kViewer = kViewerProgId;

// --- the page and deletion -------------------------------------------------------------------

TEST_F(ControlInsertTest, ThePageRangeIsThePageOfTheSelection)
{
    // "One\r\f" is page 1, "Two\r\r" page 2.
    w.paragraph(u"One").pageBreak().paragraph(u"Two");
    ASSERT_EQ(u"One\r\fTwo\r\r", w.text());
    struct Case {
        long caret, start, end;
    };
    for (const Case& c : {Case{0, 0, 5}, Case{2, 0, 5}, Case{5, 5, 10}, Case{9, 5, 10}}) {
        SCOPED_TRACE(c.caret);
        caretAt(c.caret);
        const RangePtr page = GetPageRange(app());
        ASSERT_TRUE(page);
        EXPECT_EQ(c.start, page.GetStart());
        EXPECT_EQ(c.end, page.GetEnd());
    }
    // No document, no page; no word processor either.
    w.doc().Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
    EXPECT_FALSE(GetPageRange(app()));
    EXPECT_FALSE(GetPageRange(nullptr));
}

TEST_F(ControlInsertTest, TheSelectedShapeIsDeletedWhateverItShows)
{
    struct Case {
        const char* name;
        int select;  // 0 the caret in text, 1 the inline viewer, 2 the picture, 3 the floating viewer,
                     // 4 the viewer and the picture
        long inlineAfter, floatingAfter;
        bool pictureStays;
    };
    const Case cases[] = {
        {"the caret in text", 0, 2, 1, true},
        {"an inline viewer", 1, 1, 1, true},
        {"a picture", 2, 1, 1, false},
        {"a floating viewer", 3, 2, 0, true},
        {"two inline shapes: the first goes", 4, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const _DocumentPtr doc = w.newDocument();
        RangePtr end = doc.Range(CComVariant(0), CComVariant(0));
        end.PutText(u"Report\r");
        // The viewer at 7, the picture at 8, the floating viewer anchored at the start.
        doc.GetInlineShapes().AddOLEControl(kViewer, CComVariant(static_cast<IDispatch*>(
                                                          doc.Range(CComVariant(7), CComVariant(7)).GetInterfacePtr())));
        doc.GetInlineShapes().AddPicture(pictureFile(), CComVariant(static_cast<IDispatch*>(
                                                            doc.Range(CComVariant(8), CComVariant(8)).GetInterfacePtr())));
        doc.GetShapes().AddOLEControl(kViewer, 10, 10, -1, -1);
        ASSERT_EQ(2, doc.GetInlineShapes().GetCount());
        switch (c.select) {
        case 0: caretAt(2); break;
        case 1: doc.GetInlineShapes().Item(1).Select(); break;
        case 2: doc.GetInlineShapes().Item(2).Select(); break;
        case 3: doc.GetShapes().Item(1)->Select(nullptr); break;
        default: w.app().GetSelection().SetRange(7, 9); break;
        }
        DeleteSelectedCtrl(app());
        EXPECT_EQ(c.inlineAfter, doc.GetInlineShapes().GetCount());
        EXPECT_EQ(c.floatingAfter, doc.GetShapes().GetCount());
        // Only the picture has no OLE format.
        bool pictureLeft = false;
        for (long i = 1; i <= doc.GetInlineShapes().GetCount(); ++i) {
            CComPtr<OLEFormat> format;
            pictureLeft = pictureLeft || FAILED(doc.GetInlineShapes().Item(i)->get_OLEFormat(&format));
        }
        EXPECT_EQ(c.pictureStays, pictureLeft);
    }
    EXPECT_EQ("", w.invariants());
    // Without a document nothing happens.
    DeleteSelectedCtrl(nullptr);
}

// --- result tables and fields ----------------------------------------------------------------

TEST_F(ControlInsertTest, OneViewerOnThePageTakesTheTableAtOnce)
{
    w.paragraph(u"Report").control(kViewer).paragraph(u"Notes");
    const CComPtr<IUnknown> viewer = inlineControl(1);
    ASSERT_HR(S_OK, As<IQelIRViewer>(viewer)->put_QelDirty(0));
    caretAtEnd();
    InsertResultTable(app(), res.h, false);
    EXPECT_EQ(1, w.doc().GetTables().GetCount());
    EXPECT_EQ(1, TablesOf(viewer));
    EXPECT_EQ(1, DirtyOf(viewer));
}

TEST_F(ControlInsertTest, TwoViewersAreListedInlineFirstAndTheChosenOneTakesTheTable)
{
    // The floating viewer's anchor comes before the inline viewer in the text.
    w.paragraph(u"Report").floatingControl(kViewer, 10, 10).control(kViewer);
    const CComPtr<IUnknown> inlineViewer = inlineControl(1);
    const CComPtr<IUnknown> floatingViewer = floatingControl(1);
    caretAtEnd();

    // Cancel: no table for either.
    expectChoice(2, -1);
    InsertResultTable(app(), res.h, false);
    EXPECT_EQ(0, w.doc().GetTables().GetCount());

    // OK without a choice is refused with a message; the second one is the floating one.
    script.dialog(IDD_SELECT_VIEWER, [](UiDialog& d) {
        EXPECT_EQ((std::vector<std::u16string>{u"1", u"2"}), d.items(IDC_SELECT_VIEWER_LIST));
        d.click(IDOK);
        ASSERT_TRUE(d.isOpen());
        d.select(IDC_SELECT_VIEWER_LIST, 1);
        d.click(IDOK);
    });
    script.messageBox([](const win::ui::MessageBoxRecord& box) {
        EXPECT_EQ(u"Please select an IR viewer in the list first.", box.text);
        EXPECT_EQ(u"Select IR Viewer", box.caption);
        return IDOK;
    });
    InsertResultTable(app(), res.h, false);
    EXPECT_EQ(1, w.doc().GetTables().GetCount());
    EXPECT_EQ(0, TablesOf(inlineViewer));
    EXPECT_EQ(1, TablesOf(floatingViewer));
}

TEST_F(ControlInsertTest, AFloatingViewerOnAnotherPageIsTakenForAPageWithoutOne)
{
    w.paragraph(u"Page one").floatingControl(kViewer, 10, 10).pageBreak().paragraph(u"Page two");
    const CComPtr<IUnknown> viewer = floatingControl(1);
    caretAtEnd();
    ASSERT_EQ(2, w.app().GetSelection().Information(wdActiveEndPageNumber).lVal);
    InsertResultTable(app(), res.h, false);
    EXPECT_EQ(1, w.doc().GetTables().GetCount());
    EXPECT_EQ(1, TablesOf(viewer));
}

TEST_F(ControlInsertTest, WithoutAViewerNothingIsInsertedAndNothingAsked)
{
    w.paragraph(u"Report").control(kHistogramProgId);
    caretAtEnd();
    InsertResultTable(app(), res.h, false);
    InsertResultTable(app(), res.h, true);
    EXPECT_EQ(0, w.doc().GetTables().GetCount());
    EXPECT_EQ(0, w.doc().GetFields().GetCount());
    // Nor without a document.
    w.doc().Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
    InsertResultTable(app(), res.h, false);
}

TEST_F(ControlInsertTest, TheFieldCommandAsksTheViewersTableManagerForAField)
{
    w.paragraph(u"Report").control(kViewer).paragraph(u"Value: ");
    const CComPtr<IUnknown> viewer = inlineControl(1);
    ASSERT_HR(S_OK, As<IQelIRViewer>(viewer)->put_QelDirty(0));
    caretAtEnd();
    // The table manager's Field Contents dialog is its own; cancelled, no field comes.
    script.dialog(202, [](UiDialog& d) { d.click(IDCANCEL); });
    InsertResultTable(app(), res.h, true);
    EXPECT_EQ(0, w.doc().GetFields().GetCount());
    EXPECT_EQ(0, w.doc().GetTables().GetCount());
    EXPECT_EQ(1, DirtyOf(viewer));
}

// --- graphs joined to a viewer ---------------------------------------------------------------

TEST_F(ControlInsertTest, OneViewerIsJoinedAtOnceWhileReconnectStillAsks)
{
    w.paragraph(u"Report").control(kViewer).control(kProfileProgId);
    const CComPtr<IUnknown> viewer = inlineControl(1);
    const CComPtr<IUnknown> profile = inlineControl(2);
    const LONG viewerId = IdOf(As<IQelIRViewer>(viewer));
    ASSERT_NE(viewerId, JoinedId(profile));

    EXPECT_TRUE(ConnectToViewer(profile, GetPageRange(app()).GetInterfacePtr(), false, res.h));
    EXPECT_EQ(viewerId, JoinedId(profile));

    // The graph's own request shows the dialog even for the single viewer.
    ASSERT_HR(S_OK, As<IQelProfile>(profile)->put_IRIdentifier(0));
    expectChoice(1, 0);
    ReconnectToViewer(profile, app(), res.h);
    EXPECT_EQ(viewerId, JoinedId(profile));
}

TEST_F(ControlInsertTest, TwoViewersInTheRangeAreListedInlineFirst)
{
    w.paragraph(u"Report").floatingControl(kViewer, 10, 10).control(kViewer).control(kHistogramProgId);
    const CComPtr<IUnknown> inlineViewer = inlineControl(1);
    const CComPtr<IUnknown> floatingViewer = floatingControl(1);
    const CComPtr<IUnknown> histogram = inlineControl(2);
    const RangePtr page = GetPageRange(app());

    expectChoice(2, 1);
    EXPECT_TRUE(ConnectToViewer(histogram, page.GetInterfacePtr(), false, res.h));
    EXPECT_EQ(IdOf(As<IQelIRViewer>(floatingViewer)), JoinedId(histogram));

    expectChoice(2, 0);
    EXPECT_TRUE(ConnectToViewer(histogram, page.GetInterfacePtr(), false, res.h));
    EXPECT_EQ(IdOf(As<IQelIRViewer>(inlineViewer)), JoinedId(histogram));
}

TEST_F(ControlInsertTest, ACancelledChoiceStillCountsAsReachingTheJoin)
{
    w.paragraph(u"Report").control(kViewer).control(kProfileProgId);
    const CComPtr<IUnknown> viewer = inlineControl(1);
    const CComPtr<IUnknown> profile = inlineControl(2);
    const LONG before = JoinedId(profile);
    expectChoice(1, -1);
    EXPECT_TRUE(ConnectToViewer(profile, GetPageRange(app()).GetInterfacePtr(), true, res.h));
    EXPECT_EQ(before, JoinedId(profile));
    EXPECT_NE(IdOf(As<IQelIRViewer>(viewer)), JoinedId(profile));
}

TEST_F(ControlInsertTest, ARangeWithoutItsOwnViewerJoinsNothing)
{
    // Unlike the table command, a floating viewer anchored on another page is not offered.
    w.paragraph(u"Page one").floatingControl(kViewer, 10, 10).pageBreak().paragraph(u"Page two").control(kProfileProgId);
    const CComPtr<IUnknown> profile = inlineControl(1);
    caretAtEnd();
    const LONG before = JoinedId(profile);
    EXPECT_FALSE(ConnectToViewer(profile, GetPageRange(app()).GetInterfacePtr(), true, res.h));
    EXPECT_EQ(before, JoinedId(profile));
    EXPECT_FALSE(ConnectToViewer(profile, nullptr, false, res.h));
    // A reconnection on that page asks nothing either.
    ReconnectToViewer(profile, app(), res.h);
    EXPECT_EQ(before, JoinedId(profile));
}

TEST_F(ControlInsertTest, AControlOtherThanAGraphIsLeftAlone)
{
    w.paragraph(u"Report").control(kViewer).control(kPhotoProgId);
    const CComPtr<IUnknown> viewer = inlineControl(1);
    const CComPtr<IUnknown> photo = inlineControl(2);
    const LONG viewerId = IdOf(As<IQelIRViewer>(viewer));
    EXPECT_TRUE(ConnectToViewer(photo, GetPageRange(app()).GetInterfacePtr(), false, res.h));
    EXPECT_TRUE(ConnectToViewer(nullptr, GetPageRange(app()).GetInterfacePtr(), false, res.h));
    EXPECT_EQ(viewerId, IdOf(As<IQelIRViewer>(viewer)));
}

TEST_F(ControlInsertTest, AProfilesOwnRequestReachesTheDialogThroughTheConnectedAddIn)
{
    // The add-in connected to this word processor, as at its start: the controls inserted
    // afterwards report to it and get its sinks.
    ASSERT_TRUE(Register("TavWordAddin.so"));
    CComPtr<ITavWordAddinObject> addIn;
    ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                      reinterpret_cast<void**>(&addIn)));
    auto* object = static_cast<CTavWordAddinObject*>(addIn.p);
    SAFEARRAY* custom = nullptr;
    ASSERT_HR(S_OK, object->OnConnection(app(), AddInDesignerObjects::ext_cm_AfterStartup, nullptr, &custom));

    w.paragraph(u"Report");
    caretAtEnd();
    const CComPtr<IUnknown> viewer = InsertControl(app(), kViewer, true, 0, 0);
    const CComPtr<IUnknown> profile = InsertControl(app(), kProfileProgId, true, 0, 0);
    ASSERT_TRUE(viewer && profile);
    ASSERT_EQ(1u, object->ProfileSinks().filed.size());
    const LONG viewerId = IdOf(As<IQelIRViewer>(viewer));
    ASSERT_NE(viewerId, JoinedId(profile));

    // The user asks the profile, on its menu, to be connected: the single viewer is offered.
    HWND window = nullptr;
    ASSERT_HR(S_OK, As<IOleWindow>(profile)->GetWindow(&window));
    constexpr UINT kProfileConnectCommand = 229;
    script.menu(kProfileConnectCommand);
    expectChoice(1, 0);
    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, 0);
    EXPECT_EQ(viewerId, JoinedId(profile));

    ASSERT_HR(S_OK, object->OnDisconnection(AddInDesignerObjects::ext_dm_HostShutdown, &custom));
}

// The bars' demo as `make demo` runs it, in the test's registry: the add-in's bars listed
// and drawn with no document and with a focused viewer (the program fails otherwise).
TEST(AddinBarsDemo, DrawsBothBarsAtBothMoments)
{
    for (const char* server : {"QELSDK.so", "QelIRDlgMgr.so", "QelTables.so", "QelGraphics.so"})
        ASSERT_TRUE(Register(server)) << server;
    qeltest::TempDir dir;
    ASSERT_EQ(0, qeltest::RunProgram("addindemo", {dir.path().string()}));
    ASSERT_EQ(0, qeltest::RunProgram("addinbarsdemo", {dir.path().string()}));
    for (const char* bar : {"toolbar", "menu", "analysis"}) {
        qeltest::PngPixels drawn[2];
        for (int moment = 0; moment < 2; ++moment) {
            const std::string name = std::string("bars-") + (moment == 0 ? "nodoc" : "viewer") + "-" + bar + ".png";
            EXPECT_TRUE(qeltest::ReadPng((dir / name).string(), drawn[moment])) << name;
            EXPECT_GT(drawn[moment].width, 0) << name;
        }
        // The focused viewer enabled its tools and pressed the current one.
        EXPECT_NE(drawn[0].rgb, drawn[1].rgb) << bar;
    }
}

}  // namespace controlinsert_test
