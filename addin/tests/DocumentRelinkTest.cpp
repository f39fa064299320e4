// Relinking report documents on the word processor's stand-in with the real SDK, dialog
// manager, table manager and display controls: reports opened, opened twice and made from
// a template; a copied viewer; the progress lines; another open document's tables and
// fields; the ways the pass ends early; and the print that activates the controls.
#include "DocumentRelink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DocProperties.h"
#include "FakeDisplayControls.h"
#include "ProgressDlg.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "SinkTestSupport.h"
#include "TablesRig.h"
#include "TavWordAddinObject.h"
#include "WordSession.h"
#include "com/atl.h"
#include "om/Objects.h"
#include "random/RandomId.h"
#include "testing/support.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;
using namespace Word;

namespace relink_test {

using sinktest::Connections;
using sinktest::Pump;
constexpr const char16_t* kViewer = u"QelGraphics.QelIRViewer.1";
constexpr const char16_t* kProfile = u"QelGraphics.QelProfile.1";
constexpr const char16_t* kHistogram = u"QelGraphics.QelHistogram.1";
constexpr const char16_t* kPhoto = u"QelGraphics.QelPhoto.1";
// The result field's contents dialog: its template, the lists of objects, measurements and
// values, and the row of the spots among the objects.
constexpr WORD kFieldContents = 202;
constexpr int kFieldObjects = 205, kFieldValues = 206, kFieldAnalysis = 207, kSpotObjects = 3;

bool Register(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

template <class I>
CComPtr<I> ControlOf(const InlineShapePtr& shape)
{
    CComPtr<IDispatch> object = shape.GetOLEFormat().GetObject();
    CComQIPtr<I> control{static_cast<IUnknown*>(object.p)};
    return CComPtr<I>(control.p);
}

LONG ViewerId(IQelIRViewer3* viewer)
{
    LONG id = 0;
    EXPECT_HR(S_OK, viewer->get_IRIdentifier(&id));
    return id;
}

CComPtr<IQelTableManager3> TablesOf(IQelIRViewer3* viewer)
{
    CComPtr<IUnknown> manager;
    EXPECT_HR(S_OK, viewer->get_IQelTableMgr(&manager));
    CComQIPtr<IQelTableManager3> tables{manager.p};
    return CComPtr<IQelTableManager3>(tables.p);
}

// The identifiers the table manager files its tables and fields under, in its order.
std::vector<LONG> TableIds(IQelIRViewer3* viewer)
{
    CComPtr<IQelTableManager3> tables = TablesOf(viewer);
    LONG n = 0;
    EXPECT_HR(S_OK, tables->GetNumOfTables(&n));
    std::vector<LONG> ids;
    for (LONG i = 1; i <= n; ++i) {
        LONG id = 0;
        EXPECT_HR(S_OK, tables->GetTableID(i, &id));
        ids.push_back(id);
    }
    return ids;
}

// What a document's controls carry, in inline-shape order: a viewer its identifier; a
// profile or histogram its own identifier and the viewer's it follows; a photo its own.
struct ControlIds {
    char kind = '?';
    LONG own = 0;
    LONG follows = 0;
    bool operator==(const ControlIds&) const = default;
};

std::vector<ControlIds> IdsOf(const _DocumentPtr& doc)
{
    std::vector<ControlIds> all;
    const InlineShapesPtr shapes = doc.GetInlineShapes();
    for (long i = 1; i <= shapes.GetCount(); ++i) {
        ControlIds ids;
        if (auto viewer = ControlOf<IQelIRViewer3>(shapes.Item(i))) {
            ids = {'v', ViewerId(viewer), 0};
        } else if (auto profile = ControlOf<IQelProfile3>(shapes.Item(i))) {
            ids.kind = 'p';
            EXPECT_HR(S_OK, profile->get_Identifier(&ids.own));
            EXPECT_HR(S_OK, profile->get_IRIdentifier(&ids.follows));
        } else if (auto histogram = ControlOf<IQelHistogram3>(shapes.Item(i))) {
            ids.kind = 'h';
            EXPECT_HR(S_OK, histogram->get_Identifier(&ids.own));
            EXPECT_HR(S_OK, histogram->get_IRIdentifier(&ids.follows));
        } else if (auto photo = ControlOf<IQelPhoto3>(shapes.Item(i))) {
            ids.kind = 'f';
            EXPECT_HR(S_OK, photo->get_Identifier(&ids.own));
        }
        all.push_back(ids);
    }
    return all;
}

std::vector<std::u16string> HiddenBookmarks(const _DocumentPtr& doc)
{
    BookmarksPtr marks = doc.GetBookmarks();
    marks.PutShowHidden(VARIANT_TRUE);
    std::vector<std::u16string> names;
    for (long i = 1; i <= marks.GetCount(); ++i) names.push_back(marks.Item(CComVariant(static_cast<int>(i))).GetName());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::u16string> FieldCodes(const _DocumentPtr& doc)
{
    std::vector<std::u16string> codes;
    const FieldsPtr fields = doc.GetFields();
    for (long i = 1; i <= fields.GetCount(); ++i) codes.push_back(fields.Item(i).GetCode().GetText());
    return codes;
}

std::u16string Decimal(LONG n) { return std::u16string(u"_Tb") + win::FormatW("%ld", static_cast<long>(n)); }

// Whether the field code names the variable of that identifier (and not a longer number).
bool NamesVariable(const std::u16string& code, LONG id)
{
    const std::u16string name = Decimal(id);
    const size_t at = code.find(name);
    if (at == std::u16string::npos) return false;
    const size_t next = at + name.size();
    return next == code.size() || code[next] < u'0' || code[next] > u'9';
}

// Everything the progress window showed, one picture of its lines per pump, and the
// windows it was.
struct ProgressSeen {
    std::vector<std::vector<std::u16string>> lines;
    std::set<HWND> windows;
};

class Relink : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered_ = Register("QELSDK.so") && Register("QelIRDlgMgr.so") && Register("QelTables.so") &&
                      Register("QelGraphics.so") && Register("OleFakeControl.so");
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
    }
    void TearDown() override
    {
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        object = nullptr;
        addIn.Release();
        if (w) {
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            EXPECT_HR(S_OK, w->app()->Quit(&save, nullptr, nullptr));
        }
        w.reset();
        rigs.clear();
        Pump();
    }

    _DocumentPtr doc() const { return w->doc(); }
    InlineShapePtr shape(long i) const { return doc().GetInlineShapes().Item(i); }
    void caretAtEnd() const { w->app().GetSelection().SetRange(w->length() - 1, w->length() - 1); }

    // A viewer, a profile and a histogram following it, and a photo; with an image in the
    // viewer, a spot, a result table and a result field when asked for.
    void BuildReport(bool tables)
    {
        w->paragraph(u"Report").control(kViewer).control(kProfile).control(kHistogram).control(kPhoto).paragraph(u"end");
        const long first = doc().GetInlineShapes().GetCount() - 3;
        CComPtr<IQelIRViewer3> viewer = ControlOf<IQelIRViewer3>(shape(first));
        CComPtr<IQelProfile3> profile = ControlOf<IQelProfile3>(shape(first + 1));
        CComPtr<IQelHistogram3> histogram = ControlOf<IQelHistogram3>(shape(first + 2));
        ASSERT_TRUE(viewer && profile && histogram);
        ASSERT_HR(S_OK, profile->put_IRIdentifier(ViewerId(viewer)));
        ASSERT_HR(S_OK, profile->SetIRViewer(viewer));
        ASSERT_HR(S_OK, histogram->put_IRIdentifier(ViewerId(viewer)));
        ASSERT_HR(S_OK, histogram->SetIRViewer(viewer));
        if (!tables) return;
        CComPtr<IUnknown> sdk;
        ASSERT_HR(S_OK, viewer->get_IQelImage(&sdk));
        rigs.push_back(std::make_unique<tablestest::TablesRig>(sdk.p));
        rigs.back()->AddSpot(5, 4, u"Sp1");
        LONG id = 0;
        caretAtEnd();
        ASSERT_HR(S_OK, TablesOf(viewer)->AddWordTable(viewer, &id));
        caretAtEnd();
        // The field shows the spot's temperature, as chosen in its contents dialog.
        win::ui::Script script;
        script.dialog(kFieldContents, [](win::ui::Dialog& d) {
            d.select(kFieldObjects, kSpotObjects);
            d.pick(kFieldAnalysis, u"Sp1");
            d.select(kFieldValues, 0);
            d.click(IDOK);
        });
        ASSERT_HR(S_OK, TablesOf(viewer)->AddWordField(viewer, &id));
        ASSERT_EQ(0u, script.stepsLeft());
    }
    // Saved under another name and copied to that one: a path open already would give
    // back its document without opening anything.
    std::u16string SaveAs(const std::string& name, long format = wdFormatDocument)
    {
        doc().SaveAs(dir.wide("saved-" + name), format);
        std::filesystem::copy_file(dir / ("saved-" + name), dir / name);
        return dir.wide(name);
    }
    _DocumentPtr Open(const std::u16string& path) const { return w->app().GetDocuments().Open(path); }
    // The viewer of that document (its first inline shape holding one).
    static CComPtr<IQelIRViewer3> ViewerOf(const _DocumentPtr& d)
    {
        const InlineShapesPtr shapes = d.GetInlineShapes();
        for (long i = 1; i <= shapes.GetCount(); ++i)
            if (auto viewer = ControlOf<IQelIRViewer3>(shapes.Item(i))) return viewer;
        return {};
    }
    // Runs the call with a script that reads the progress window at each of its pumps.
    template <class Call>
    ProgressSeen WatchProgress(Call call)
    {
        ProgressSeen seen;
        {
            win::ui::Script script;
            for (int i = 0; i < 400; ++i)
                script.pump(IDD_PROGRESS, [&seen](win::ui::Dialog& d) {
                    seen.windows.insert(d.hwnd());
                    seen.lines.push_back(d.items(IDC_PROGRESS_LIST));
                });
            call();
        }
        return seen;
    }
    // Nothing of the pass is left behind.
    void ExpectRestored(const ProgressSeen& seen)
    {
        EXPECT_FALSE(object->IsBusy());
        EXPECT_FALSE(object->Bars().IsBusy());
        for (HWND window : seen.windows) EXPECT_FALSE(IsWindow(window));
    }

    static inline bool registered_ = false;
    qeltest::TempDir dir;
    SAFEARRAY* custom = nullptr;
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    std::vector<std::unique_ptr<tablestest::TablesRig>> rigs;
};

TEST_F(Relink, AMarkedReportIsRelinkedOnceWhenOpenedAndAnUnmarkedOneNotAtAll)
{
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked" : "unmarked");
        // Built while busy, the controls do not report themselves: nothing marks it.
        object->SetBusy(true);
        const _DocumentPtr source = w->newDocument();
        RangePtr at = source.Range(CComVariant(0), CComVariant(0));
        source.GetInlineShapes().AddOLEControl(kViewer, CComVariant(static_cast<IDispatch*>(at.GetInterfacePtr())));
        object->SetBusy(false);
        if (marked) MarkIRDocument(w->app().GetInterfacePtr());
        ASSERT_EQ(marked, IsIRDocument(source.GetInterfacePtr()));
        const std::string name = marked ? "marked.doc" : "plain.doc";
        source.SaveAs(dir.wide("saved-" + name));
        std::filesystem::copy_file(dir / ("saved-" + name), dir / name);
        const std::u16string path = dir.wide(name);
        const LONG saved = ViewerId(ViewerOf(source));

        _DocumentPtr opened;
        const ProgressSeen seen = WatchProgress([&] { opened = Open(path); });
        EXPECT_EQ(marked ? 1u : 0u, seen.windows.size());
        const CComPtr<IQelIRViewer3> viewer = ViewerOf(opened);
        ASSERT_TRUE(viewer);
        EXPECT_EQ(marked, ViewerId(viewer) != saved);
        // Connected once, under the identifier it carries now.
        EXPECT_EQ(1u, object->ViewerSinks().filed.count(ViewerId(viewer)));
        EXPECT_EQ(1, Connections(viewer, IID__IQelIRViewerEvents));
        ExpectRestored(seen);
    }
}

TEST_F(Relink, AnOpenedReportGetsFreshIdentifiersItsGraphsFollowTheirViewerAndItsTablesAreRenumbered)
{
    BuildReport(true);
    const std::u16string path = SaveAs("report.doc");
    const std::vector<ControlIds> saved = IdsOf(doc());
    const std::vector<LONG> savedTables = TableIds(ViewerOf(doc()));
    ASSERT_EQ(2u, savedTables.size()) << HiddenBookmarks(doc()).size() << " marks, " << FieldCodes(doc()).size() << " fields";

    const _DocumentPtr opened = Open(path);
    const std::vector<ControlIds> now = IdsOf(opened);
    ASSERT_EQ(4u, now.size());
    ASSERT_EQ((std::vector<char>{'v', 'p', 'h', 'f'}),
              (std::vector<char>{now[0].kind, now[1].kind, now[2].kind, now[3].kind}));
    for (size_t i = 0; i < now.size(); ++i) EXPECT_NE(saved[i].own, now[i].own) << now[i].kind;
    EXPECT_EQ(now[0].own, now[1].follows);
    EXPECT_EQ(now[0].own, now[2].follows);

    // The table and the field carry new numbers, in the document too.
    const CComPtr<IQelIRViewer3> viewer = ViewerOf(opened);
    const std::vector<LONG> tables = TableIds(viewer);
    ASSERT_EQ(2u, tables.size());
    for (LONG id : tables) EXPECT_EQ(savedTables.end(), std::find(savedTables.begin(), savedTables.end(), id));
    const std::vector<std::u16string> marks = HiddenBookmarks(opened);
    const std::vector<std::u16string> codes = FieldCodes(opened);
    ASSERT_EQ(1u, codes.size());
    const bool tableFirst = std::find(marks.begin(), marks.end(), Decimal(tables[0])) != marks.end();
    const LONG tableId = tableFirst ? tables[0] : tables[1];
    const LONG fieldId = tableFirst ? tables[1] : tables[0];
    EXPECT_NE(marks.end(), std::find(marks.begin(), marks.end(), Decimal(tableId)));
    EXPECT_TRUE(NamesVariable(codes[0], fieldId)) << std::string(codes[0].begin(), codes[0].end());

    // Every control connected, each under its new identifier.
    EXPECT_EQ(1u, object->ViewerSinks().filed.count(now[0].own));
    EXPECT_EQ(1u, object->ProfileSinks().filed.count(now[1].own));
    EXPECT_EQ(1u, object->HistogramSinks().filed.count(now[2].own));
    EXPECT_EQ(1u, object->PhotoSinks().filed.count(now[3].own));
    EXPECT_FALSE(object->IsBusy());
}

TEST_F(Relink, AReportOpenedTwiceGetsDifferentIdentifiersInEachCopy)
{
    BuildReport(false);
    const std::u16string one = SaveAs("one.doc");
    const std::u16string two = dir.wide("two.doc");
    std::filesystem::copy_file(std::filesystem::path(one), std::filesystem::path(two));
    const _DocumentPtr first = Open(one);
    const _DocumentPtr second = Open(two);
    const std::vector<ControlIds> a = IdsOf(first);
    const std::vector<ControlIds> b = IdsOf(second);
    ASSERT_EQ(4u, a.size());
    ASSERT_EQ(4u, b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NE(a[i].own, b[i].own) << a[i].kind;
    EXPECT_EQ(a[0].own, a[1].follows);
    EXPECT_EQ(b[0].own, b[1].follows);
    // The original and the two copies: three viewers, each filed under its own identifier.
    EXPECT_EQ(3u, object->ViewerSinks().filed.size());
    EXPECT_EQ(3u, object->ProfileSinks().filed.size());
}

TEST_F(Relink, ADocumentMadeFromAMarkedTemplateIsRelinked)
{
    BuildReport(false);
    const std::u16string path = SaveAs("report.dot", wdFormatTemplate);
    const std::vector<ControlIds> saved = IdsOf(doc());
    CComVariant tmpl(reinterpret_cast<const OLECHAR*>(path.c_str()));
    CComPtr<Documents> docs;
    ASSERT_HR(S_OK, w->app()->get_Documents(&docs));
    CComPtr<_Document> made;
    ProgressSeen seen = WatchProgress([&] { ASSERT_HR(S_OK, docs->Add(&tmpl, nullptr, nullptr, nullptr, &made)); });
    EXPECT_EQ(1u, seen.windows.size());
    const std::vector<ControlIds> now = IdsOf(_DocumentPtr(made.p));
    ASSERT_EQ(saved.size(), now.size());
    for (size_t i = 0; i < now.size(); ++i) EXPECT_NE(saved[i].own, now[i].own) << now[i].kind;
    EXPECT_EQ(now[0].own, now[2].follows);
}

TEST_F(Relink, TheGraphsOfACopiedViewerEndOnTheFirstOfTheTwo)
{
    BuildReport(false);
    // Pasted while busy, the copy is not connected and keeps the identifiers it was copied with.
    object->SetBusy(true);
    doc().GetContent().Copy();
    const long end = w->length() - 1;
    doc().Range(CComVariant(static_cast<int>(end)), CComVariant(static_cast<int>(end))).Paste();
    object->SetBusy(false);
    std::vector<ControlIds> before = IdsOf(doc());
    ASSERT_EQ(8u, before.size());
    ASSERT_EQ(before[0].own, before[4].own);

    tavaddin::ScanDocument(*object, doc().GetInterfacePtr());
    const std::vector<ControlIds> after = IdsOf(doc());
    EXPECT_NE(after[0].own, after[4].own);
    for (const size_t graph : {1u, 2u, 5u, 6u}) EXPECT_EQ(after[0].own, after[graph].follows) << graph;
    // Every graph drew an identifier of its own.
    std::set<LONG> graphs;
    for (const size_t graph : {1u, 2u, 5u, 6u}) graphs.insert(after[graph].own);
    EXPECT_EQ(4u, graphs.size());
}

TEST_F(Relink, AProfileFollowingNoViewerOfTheDocumentKeepsItsReferenceAndIsConnected)
{
    w->paragraph(u"Report").control(kViewer).control(kProfile);
    CComPtr<IQelProfile3> profile = ControlOf<IQelProfile3>(shape(2));
    ASSERT_HR(S_OK, profile->put_IRIdentifier(4242));
    tavaddin::ScanDocument(*object, doc().GetInterfacePtr());
    const std::vector<ControlIds> after = IdsOf(doc());
    EXPECT_EQ(4242, after[1].follows);
    EXPECT_EQ(1u, object->ProfileSinks().filed.count(after[1].own));
}

TEST_F(Relink, FreshIdentifiersComeFromTheSharedGeneratorDrawnInWalkOrder)
{
    w->paragraph(u"Report").control(kProfile).control(kHistogram).control(kPhoto);
    qel::SeedRandomId(77);
    std::vector<LONG> expected;
    for (int i = 0; i < 3; ++i) {
        const DWORD a = qel::DrawRandom15(), b = qel::DrawRandom15(), c = qel::DrawRandom15();
        expected.push_back(static_cast<LONG>((a + b) | (c << 16)));
    }
    qel::SeedRandomId(77);
    tavaddin::ScanDocument(*object, doc().GetInterfacePtr());
    const std::vector<ControlIds> after = IdsOf(doc());
    ASSERT_EQ(3u, after.size());
    EXPECT_EQ(expected, (std::vector<LONG>{after[0].own, after[1].own, after[2].own}));
    for (LONG id : expected) EXPECT_GE(id, 0);
    // Each control is filed under the identifier it was given.
    EXPECT_EQ(1u, object->ProfileSinks().filed.count(expected[0]));
    EXPECT_EQ(1u, object->HistogramSinks().filed.count(expected[1]));
    EXPECT_EQ(1u, object->PhotoSinks().filed.count(expected[2]));
}

TEST_F(Relink, TheProgressLinesCountTheControlsAgainstAllShapes)
{
    struct Case {
        const char* name;
        bool viewer;
        bool picture;
        std::vector<std::u16string> last;
    } cases[] = {
        {"no control", false, false, {u"Connecting controls", u"Renewing control identifiers"}},
        {"a viewer", true, false, {u"Connecting controls 1/1", u"Renewing control identifiers 1/1"}},
        // The picture counts in the range but is no control: the count ends below it.
        {"a viewer and a picture", true, true, {u"Connecting controls 1/2", u"Renewing control identifiers 1/2"}},
    };
    // A 2 x 1 BMP file.
    const std::filesystem::path bmp = dir / "p.bmp";
    {
        std::vector<char> bytes(54 + 8, 0);
        bytes[0] = 'B', bytes[1] = 'M', bytes[10] = 54, bytes[14] = 40, bytes[18] = 2, bytes[22] = 1, bytes[26] = 1,
        bytes[28] = 24;
        std::ofstream(bmp, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const _DocumentPtr d = w->newDocument();
        d.Range(CComVariant(0), CComVariant(0)).PutText(u"Report\r");
        if (c.viewer)
            d.GetInlineShapes().AddOLEControl(kViewer, CComVariant(static_cast<IDispatch*>(
                                                           d.Range(CComVariant(7), CComVariant(7)).GetInterfacePtr())));
        if (c.picture)
            d.GetInlineShapes().AddPicture(dir.wide("p.bmp"), CComVariant(static_cast<IDispatch*>(
                                                                 d.Range(CComVariant(7), CComVariant(7)).GetInterfacePtr())));
        const ProgressSeen seen = WatchProgress([&] { tavaddin::ScanDocument(*object, d.GetInterfacePtr()); });
        ASSERT_FALSE(seen.lines.empty());
        EXPECT_EQ(std::vector<std::u16string>{u"Renewing control identifiers"}, seen.lines.front());
        EXPECT_EQ(c.last, seen.lines.back());
        ExpectRestored(seen);
    }
}

TEST_F(Relink, TheProgressCountsTheShapesOfTheWalkItself)
{
    // A viewer and a picture; the inline shapes' count answers once and then fails: the
    // progress and the walk must both rest on that one answer.
    const _DocumentPtr d = w->newDocument();
    d.Range(CComVariant(0), CComVariant(0)).PutText(u"Report\r");
    d.GetInlineShapes().AddOLEControl(
        kViewer, CComVariant(static_cast<IDispatch*>(d.Range(CComVariant(7), CComVariant(7)).GetInterfacePtr())));
    CComPtr<IQelIRViewer3> viewer = ControlOf<IQelIRViewer3>(d.GetInlineShapes().Item(1));
    const LONG before = ViewerId(viewer);
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 1, E_FAIL));
    const ProgressSeen seen = WatchProgress([&] { tavaddin::ScanDocument(*object, d.GetInterfacePtr()); });
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 0, S_OK));
    ASSERT_FALSE(seen.lines.empty());
    EXPECT_EQ((std::vector<std::u16string>{u"Connecting controls 1/1", u"Renewing control identifiers 1/1"}),
              seen.lines.back());
    EXPECT_NE(before, ViewerId(viewer));
    EXPECT_EQ(1u, object->ViewerSinks().filed.count(ViewerId(viewer)));
    ExpectRestored(seen);
}

TEST_F(Relink, ThePrintActivatesTheControlsItsOwnCountFound)
{
    w->hiddenDocument().paragraph(u"one").control(kViewer);
    w->property(u"VOKR", CComVariant(reinterpret_cast<const OLECHAR*>(u"VOKR")));
    CComPtr<IQelIRViewer3> viewer = ControlOf<IQelIRViewer3>(shape(1));
    // The inline shapes' count answers once and then fails.
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 1, E_FAIL));
    doc().PrintOut();
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 0, S_OK));
    SHORT created = 0;
    ASSERT_HR(S_OK, viewer->get_WindowCreated(&created));
    EXPECT_EQ(1, created);
    EXPECT_EQ(1u, object->ViewerSinks().filed.count(ViewerId(viewer)));
}

TEST_F(Relink, RelinkingADocumentThatIsNotActiveKeepsTheTablesAndFieldsOfBoth)
{
    BuildReport(true);
    const _DocumentPtr first = doc();
    // The second document is relinked as it opens and is the active one afterwards.
    const _DocumentPtr second = Open(SaveAs("second.doc"));
    ASSERT_EQ(second.GetInterfacePtr(), w->app().GetActiveDocument().GetInterfacePtr());
    const std::vector<std::u16string> secondMarks = HiddenBookmarks(second);
    const std::vector<std::u16string> secondCodes = FieldCodes(second);
    const std::vector<LONG> secondTables = TableIds(ViewerOf(second));
    const std::vector<LONG> firstTables = TableIds(ViewerOf(first));
    ASSERT_EQ(2u, secondTables.size());

    tavaddin::ScanDocument(*object, first.GetInterfacePtr());
    EXPECT_EQ(first.GetInterfacePtr(), w->app().GetActiveDocument().GetInterfacePtr());
    // The first document's table and field were found and renumbered where they are.
    const std::vector<LONG> renumbered = TableIds(ViewerOf(first));
    ASSERT_EQ(2u, renumbered.size());
    EXPECT_NE(firstTables, renumbered);
    const std::vector<std::u16string> marks = HiddenBookmarks(first);
    const std::vector<std::u16string> codes = FieldCodes(first);
    ASSERT_EQ(1u, codes.size());
    int found = 0;
    for (LONG id : renumbered) {
        found += std::find(marks.begin(), marks.end(), Decimal(id)) != marks.end();
        found += NamesVariable(codes[0], id);
    }
    EXPECT_EQ(2, found);
    // The second document's are as they were.
    EXPECT_EQ(secondMarks, HiddenBookmarks(second));
    EXPECT_EQ(secondCodes, FieldCodes(second));
    EXPECT_EQ(secondTables, TableIds(ViewerOf(second)));
}

TEST_F(Relink, APassEndedEarlyClearsTheBusyFlagTheBarsAndTheProgressWindow)
{
    struct Case {
        const char* name;
        bool failActivate;
    } cases[] = {
        {"the document cannot be activated", true},
        {"a viewer without a table manager", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const _DocumentPtr d = w->newDocument();
        d.Range(CComVariant(0), CComVariant(0)).PutText(u"Report\r");
        const auto add = [&](const char16_t* progId) {
            const long end = d.GetContent().GetEnd() - 1;
            d.GetInlineShapes().AddOLEControl(progId, CComVariant(static_cast<IDispatch*>(
                                                          d.Range(CComVariant(end), CComVariant(end)).GetInterfacePtr())));
        };
        add(kProfile);
        add(kPhoto);
        add(kViewer);
        if (!c.failActivate) {
            // The double answers to the viewer's program id but to none of its interfaces.
            ASSERT_HR(S_OK, embeddedtest::MapProgIdsToFakeControl({kViewer}));
            add(kViewer);
            add(kHistogram);
        }
        const std::vector<ControlIds> before = IdsOf(d);
        CComPtr<IQelIRViewer3> viewer = ViewerOf(d);
        const size_t viewers = object->ViewerSinks().filed.size();
        // Another document is active, so that the activation is asked for.
        w->newDocument();
        if (c.failActivate)
            ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"Document.Activate"), 0, E_FAIL));

        const ProgressSeen seen = WatchProgress([&] { tavaddin::ScanDocument(*object, d.GetInterfacePtr()); });
        const std::vector<ControlIds> after = IdsOf(d);
        ExpectRestored(seen);
        EXPECT_EQ(c.failActivate ? 0u : 1u, seen.windows.size());
        // The viewer kept its identifier and sink; the graphs met before the double drew new ones.
        EXPECT_EQ(before[0].kind, 'p');
        EXPECT_EQ(c.failActivate, before[0].own == after[0].own);
        EXPECT_EQ(c.failActivate, before[1].own == after[1].own);
        EXPECT_EQ(before[2].own, after[2].own);
        EXPECT_EQ(viewers, object->ViewerSinks().filed.size());
        EXPECT_EQ(1u, object->ViewerSinks().filed.count(ViewerId(viewer)));
        if (!c.failActivate) {
            // The photo was connected at once under its new identifier; the histogram after the
            // double kept its own.
            EXPECT_EQ(1u, object->PhotoSinks().filed.count(after[1].own));
            EXPECT_EQ(before[4].own, after[4].own);
        }
    }
}

TEST_F(Relink, PrintingAHiddenReportActivatesAndConnectsItsControls)
{
    w->hiddenDocument().paragraph(u"one").pageBreak().paragraph(u"two").control(kViewer).control(kProfile);
    w->property(u"VOKR", CComVariant(reinterpret_cast<const OLECHAR*>(u"VOKR")));
    ASSERT_TRUE(IsIRDocument(doc().GetInterfacePtr()));
    CComPtr<IQelIRViewer3> viewer = ControlOf<IQelIRViewer3>(shape(1));
    SHORT created = 1;
    ASSERT_HR(S_OK, viewer->get_WindowCreated(&created));
    ASSERT_EQ(0, created);

    doc().PrintOut();
    ASSERT_HR(S_OK, viewer->get_WindowCreated(&created));
    EXPECT_EQ(1, created);
    // The windows made by the print reported themselves and were connected.
    EXPECT_EQ(1u, object->ViewerSinks().filed.count(ViewerId(viewer)));
    EXPECT_EQ(1u, object->ProfileSinks().filed.size());
    EXPECT_FALSE(object->Bars().IsBusy());
}

}  // namespace relink_test
