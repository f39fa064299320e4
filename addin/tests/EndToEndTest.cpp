// A report made, saved, opened again and printed on the real servers, the way a user makes
// it: the toolbar's buttons clicked in the word processor's stand-in, an image opened in the
// viewer, a spot and a box drawn on it with the mouse, the result field's contents chosen in
// its dialog. Opened again, the report carries new identifiers, and a spot moved in it
// still reaches its table and its field.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DocProperties.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "SinkTestSupport.h"
#include "TablesRig.h"
#include "TavWordAddinObject.h"
#include "WordSession.h"
#include "com/atl.h"
#include "ole/oleidl.h"
#include "om/Objects.h"
#include "testing/support.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;
using namespace Word;

namespace endtoend_test {

constexpr WORD kFieldContents = 202;
constexpr int kFieldObjects = 205, kFieldValues = 206, kFieldAnalysis = 207, kSpotObjects = 3;

bool Register(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

template <class I>
CComPtr<I> Find(const _DocumentPtr& doc)
{
    const InlineShapesPtr shapes = doc.GetInlineShapes();
    for (long i = 1; i <= shapes.GetCount(); ++i) {
        CComPtr<IDispatch> object = shapes.Item(i).GetOLEFormat().GetObject();
        CComQIPtr<I> control{static_cast<IUnknown*>(object.p)};
        if (control) return CComPtr<I>(control.p);
    }
    return {};
}

struct ReportIds {
    LONG viewer = 0;
    LONG profile = 0;
    LONG profileFollows = 0;
    LONG histogram = 0;
    LONG histogramFollows = 0;
    std::vector<LONG> tables;  // the table manager's, tables then fields
};

ReportIds IdsOf(const _DocumentPtr& doc)
{
    ReportIds ids;
    CComPtr<IQelIRViewer3> viewer = Find<IQelIRViewer3>(doc);
    CComPtr<IQelProfile3> profile = Find<IQelProfile3>(doc);
    CComPtr<IQelHistogram3> histogram = Find<IQelHistogram3>(doc);
    if (!viewer || !profile || !histogram) {
        ADD_FAILURE() << "the report lacks a control";
        return ids;
    }
    EXPECT_HR(S_OK, viewer->get_IRIdentifier(&ids.viewer));
    EXPECT_HR(S_OK, profile->get_Identifier(&ids.profile));
    EXPECT_HR(S_OK, profile->get_IRIdentifier(&ids.profileFollows));
    EXPECT_HR(S_OK, histogram->get_Identifier(&ids.histogram));
    EXPECT_HR(S_OK, histogram->get_IRIdentifier(&ids.histogramFollows));
    CComPtr<IUnknown> manager;
    EXPECT_HR(S_OK, viewer->get_IQelTableMgr(&manager));
    CComQIPtr<IQelTableManager3> tables{manager.p};
    LONG n = 0;
    EXPECT_HR(S_OK, tables->GetNumOfTables(&n));
    for (LONG i = 1; i <= n; ++i) {
        LONG id = 0;
        EXPECT_HR(S_OK, tables->GetTableID(i, &id));
        ids.tables.push_back(id);
    }
    return ids;
}

HWND WindowOf(IUnknown* control)
{
    CComQIPtr<IOleWindow> window{control};
    HWND hwnd = nullptr;
    if (!window || FAILED(window->GetWindow(&hwnd))) return nullptr;
    return hwnd;
}

// The user with the mouse, in the client coordinates of a control's window; the window
// holding the capture takes the mouse, as the system routes it.
struct Mouse {
    explicit Mouse(HWND hwnd) : window(hwnd) {}
    POINT At(double fx, double fy) const
    {
        RECT client{};
        GetClientRect(window, &client);
        return POINT{static_cast<LONG>(client.right * fx), static_cast<LONG>(client.bottom * fy)};
    }
    void Click(POINT at)
    {
        Send(WM_MOUSEMOVE, 0, at);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
        Send(WM_LBUTTONUP, 0, at);
    }
    void Drag(POINT from, POINT to)
    {
        Send(WM_MOUSEMOVE, 0, from);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, from);
        for (int i = 1; i <= 8; ++i)
            Send(WM_MOUSEMOVE, MK_LBUTTON, POINT{from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8});
        Send(WM_LBUTTONUP, 0, to);
    }
    void Send(UINT msg, WPARAM keys, POINT at)
    {
        const HWND target = GetCapture() ? GetCapture() : window;
        SendMessageW(target, msg, keys, MAKELPARAM(at.x, at.y));
        sinktest::Pump();
    }
    HWND window = nullptr;
};

// The text of the result table (the document's only table) and of the result field.
std::u16string TableText(const _DocumentPtr& doc) { return doc.GetTables().Item(1).GetRange().GetText(); }
std::u16string FieldText(const _DocumentPtr& doc) { return doc.GetFields().Item(1).GetResult().GetText(); }

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered_ = Register("QELSDK.so") && Register("QelIRDlgMgr.so") && Register("QelTables.so") &&
                      Register("QelGraphics.so");
    }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the servers";
        w = std::make_unique<wordtest::WordSession>();
        ASSERT_HR(S_OK, static_cast<word::DocObj*>(w->doc().GetInterfacePtr())->displayControls());
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        ASSERT_HR(S_OK, object->OnConnection(w->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
        ASSERT_TRUE(object->Bars().IsAttached());
    }
    void TearDown() override
    {
        rigs.clear();
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        object = nullptr;
        addIn.Release();
        if (w) {
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            EXPECT_HR(S_OK, w->app()->Quit(&save, nullptr, nullptr));
        }
        w.reset();
        sinktest::Pump();
    }

    // The user clicks into the text, at its end.
    void caretAtEnd(const _DocumentPtr& doc) const
    {
        const long end = doc.GetContent().GetEnd() - 1;
        ASSERT_HR(S_OK, w->test()->FocusText(doc.GetInterfacePtr(), end));
    }
    // The user clicks the toolbar's button of that tag.
    void click(const char16_t* tag)
    {
        VARIANT_BOOL cancelDefault = VARIANT_FALSE;
        SCOPED_TRACE(win::WideToUtf8(tag));
        ASSERT_HR(S_OK, w->test()->Click(CComBSTR(tag), &cancelDefault));
    }

    static inline bool registered_ = false;
    qeltest::TempDir dir;
    SAFEARRAY* custom = nullptr;
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    std::vector<std::unique_ptr<tablestest::TablesRig>> rigs;
};

TEST_F(EndToEnd, AReportMadeByClicksIsSavedReopenedWithNewIdentifiersUpdatedAndPrinted)
{
    // A new document: the bars follow it.
    const _DocumentPtr made = w->newDocument();
    made.Range(CComVariant(0), CComVariant(0)).PutText(u"Survey of the pump hall\r");
    caretAtEnd(made);
    click(u"TavTbViewer");
    CComPtr<IQelIRViewer3> viewer = Find<IQelIRViewer3>(made);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(IsIRDocument(made.GetInterfacePtr()));

    // An image in the viewer; with the viewer clicked, the toolbar's spot and box tools, a
    // spot clicked on the warm disc in the middle and a box dragged over the background.
    CComPtr<IUnknown> sdk;
    ASSERT_HR(S_OK, viewer->get_IQelImage(&sdk));
    rigs.push_back(std::make_unique<tablestest::TablesRig>(sdk.p));
    const InlineShapePtr viewerShape = made.GetInlineShapes().Item(1);
    ASSERT_HR(S_OK, w->test()->FocusControl(viewerShape.GetInterfacePtr()));
    Mouse mouse(WindowOf(viewer));
    ASSERT_TRUE(mouse.window);
    click(u"TavTbSpot");
    mouse.Click(mouse.At(0.5, 0.5));
    click(u"TavTbArea");
    mouse.Drag(mouse.At(0.65, 0.6), mouse.At(0.85, 0.8));
    click(u"TavTbSelect");
    LONG measurements = 0;
    ASSERT_HR(S_OK, rigs.back()->Analysis()->GetAnalysisCount(&measurements));
    ASSERT_EQ(2, measurements);

    // The result table and the field, each for the page's viewer.
    caretAtEnd(made);
    click(u"TavTbTable");
    caretAtEnd(made);
    {
        win::ui::Script script;
        script.dialog(kFieldContents, [](win::ui::Dialog& d) {
            d.select(kFieldObjects, kSpotObjects);
            d.pick(kFieldAnalysis, u"Sp1");
            d.select(kFieldValues, 0);
            d.click(IDOK);
        });
        click(u"TavTbField");
        EXPECT_EQ(0u, script.stepsLeft());
    }
    // A profile and a histogram joined to the viewer.
    caretAtEnd(made);
    click(u"TavTbProfile");
    caretAtEnd(made);
    click(u"TavTbHistogram");
    const ReportIds built = IdsOf(made);
    EXPECT_EQ(built.viewer, built.profileFollows);
    EXPECT_EQ(built.viewer, built.histogramFollows);
    ASSERT_EQ(2u, built.tables.size());
    ASSERT_EQ(1, made.GetTables().GetCount());
    ASSERT_EQ(1, made.GetFields().GetCount());
    const std::u16string warmTable = TableText(made);
    const std::u16string warmField = FieldText(made);

    // Saved, closed and opened again.
    const std::u16string path = dir.wide("survey.doc");
    made.SaveAs(path);
    CComVariant noSave(static_cast<int>(wdDoNotSaveChanges));
    ASSERT_HR(S_OK, made->Close(&noSave, nullptr, nullptr));
    viewer.Release();
    rigs.clear();
    const _DocumentPtr reopened = w->app().GetDocuments().Open(path);
    const ReportIds now = IdsOf(reopened);
    EXPECT_NE(built.viewer, now.viewer);
    EXPECT_NE(built.profile, now.profile);
    EXPECT_NE(built.histogram, now.histogram);
    EXPECT_EQ(now.viewer, now.profileFollows);
    EXPECT_EQ(now.viewer, now.histogramFollows);
    ASSERT_EQ(2u, now.tables.size());
    for (LONG id : now.tables)
        EXPECT_EQ(built.tables.end(), std::find(built.tables.begin(), built.tables.end(), id));
    EXPECT_EQ(1u, object->ViewerSinks().filed.count(now.viewer));
    EXPECT_EQ(warmTable, TableText(reopened));
    EXPECT_EQ(warmField, FieldText(reopened));

    // The spot dragged off the warm disc: its table and its field follow.
    viewer = Find<IQelIRViewer3>(reopened);
    ASSERT_HR(S_OK, w->test()->FocusControl(reopened.GetInlineShapes().Item(1).GetInterfacePtr()));
    Mouse again(WindowOf(viewer));
    ASSERT_TRUE(again.window);
    again.Drag(again.At(0.5, 0.5), again.At(0.15, 0.2));
    // The spot stood at 40 degrees on the disc and stands at 20 on the background now.
    EXPECT_NE(std::u16string::npos, warmField.find(u"40.0")) << win::WideToUtf8(warmField);
    EXPECT_NE(std::u16string::npos, FieldText(reopened).find(u"20.0")) << win::WideToUtf8(FieldText(reopened));
    const std::u16string coolTable = TableText(reopened);
    EXPECT_NE(std::u16string::npos, warmTable.find(u"Sp1 \r\a40.0")) << win::WideToUtf8(warmTable);
    EXPECT_NE(std::u16string::npos, coolTable.find(u"Sp1 \r\a20.0")) << win::WideToUtf8(coolTable);

    // Printed: the controls are activated, and the print goes out.
    reopened.PrintOut();
    EXPECT_NE(std::u16string::npos, w->trace().find(u"print ")) << win::WideToUtf8(w->trace());
    EXPECT_FALSE(object->Bars().IsBusy());
    EXPECT_FALSE(object->IsBusy());
}

}  // namespace endtoend_test
