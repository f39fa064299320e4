// Quick Insert on the word processor's stand-in with the real SDK, table manager and
// display controls: each layout is inserted and the document is described (the layout
// table's rows and cell widths, each control's kind, size and cell, the viewer each graph
// follows, the result table's place) and compared with the description worked out by
// hand from the sizes the layouts ask for. The stand-in's text column is 415.28 points
// wide, so one of two columns is 207.64.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "AppEvents.h"
#include "QITemplateSheet.h"
#include "QuickInsert.h"
#include "FffSynth.h"
#include "testing/uitest.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "SinkTestSupport.h"
#include "TavWordAddinObject.h"
#include "WordSession.h"
#include "om/Objects.h"
#include "testing/support.h"
#include "win/registry.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;
using namespace Word;

namespace qirun_test {

// Inserts Quick Insert layouts through the add-in into a document and compares a text description
// of the result with one worked out by hand. The control servers are registered once for the
// suite. Each test opens a new session, turns on the document's display controls, and creates and
// connects the add-in; TearDown undoes this and quits without saving. Insert saves a template to a
// slot and runs QuickInsert on that slot. Describe walks the first table cell by cell, naming each
// control's kind and size, then binds each graph to its viewer's cell by IR identifier, and lists
// later tables and each viewer's result-table count.
bool Register(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

std::string Points(float value)
{
    // One decimal keeps the comparisons stable: 207.64 prints as "207.6", 134.97 as "135.0" and
    // 155.73 as "155.7", so expected strings can be written from the hand-worked sizes.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    return text;
}

std::string KindOf(const std::u16string& progId)
{
    // Maps the control's ProgID to a short word for the description; any other ProgID is "other".
    if (progId == u"QelGraphics.QelIRViewer.1") return "viewer";
    if (progId == u"QelGraphics.QelPhoto.1") return "photo";
    if (progId == u"QelGraphics.QelProfile.1") return "profile";
    if (progId == u"QelGraphics.QelHistogram.1") return "histogram";
    return "other";
}

template <class I>
CComPtr<I> ControlOf(const InlineShapePtr& shape)
{
    // Queries the OLE object behind an inline shape for interface I. The result is null when the
    // object doesn't implement it, so callers can test a shape's kind with an if.
    CComPtr<IDispatch> object = shape.GetOLEFormat().GetObject();
    CComQIPtr<I> control{static_cast<IUnknown*>(object.p)};
    return CComPtr<I>(control.p);
}

QITemplate Layout(uint32_t rows, uint32_t cols, std::vector<std::pair<uint32_t, std::u16string>> cells,
                  std::u16string resTableCon = {}, int32_t addResultTable = 0)
{
    // As in the editor test, cells go A1, B1, A2, B2, A3, B3, and at most six are copied. Here a
    // cell is a pair of content code and connection, and `{}` gives code 0 with no connection.
    QITemplate t;
    t.Name = u"Test";
    t.rows = rows;
    t.cols = cols;
    for (size_t i = 0; i < cells.size() && i < 6; ++i) {
        t.cells[i].content = cells[i].first;
        t.cells[i].con = cells[i].second;
    }
    t.resTableCon = resTableCon;
    t.addResultTable = addResultTable;
    return t;
}

class QuickInsertRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The suite's registry holds the servers; each test starts from a copy of it.
        registered_ = Register("QELSDK.so") && Register("QelIRDlgMgr.so") && Register("QelTables.so") &&
                      Register("QelGraphics.so");
    }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the controls' servers";
        w = std::make_unique<wordtest::WordSession>();
        // The document's controls are turned on before the add-in connects. OnConnection is told
        // ext_cm_AfterStartup and fills custom.
        ASSERT_HR(S_OK, static_cast<word::DocObj*>(w->doc().GetInterfacePtr())->displayControls());
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        // A plain pointer to the class behind addIn, whose reference keeps it alive; QuickInsert
        // takes this pointer.
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        ASSERT_HR(S_OK, object->OnConnection(w->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped at a failed assertion, so object and w are
        // checked first. The add-in is disconnected before its last reference is released.
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        object = nullptr;
        addIn.Release();
        if (w) {
            const InlineShapesPtr shapes = w->doc().GetInlineShapes();
            // Collection indexes start at 1. Each shape is taken out of in-place mode before the
            // session quits.
            for (long i = 1; i <= shapes.GetCount(); ++i) word::SetShapeInPlace(shapes.Item(i).GetInterfacePtr(), false);
            // Quitting with wdDoNotSaveChanges discards the document. The pump after reset lets
            // pending messages run before the next test.
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            EXPECT_HR(S_OK, w->app()->Quit(&save, nullptr, nullptr));
        }
        w.reset();
        sinktest::Pump();
    }

    void Insert(const QITemplate& t, int n = 3)
    {
        // The slot number ties the two calls: SaveTemplate writes slot n (3 by default), and
        // QuickInsert inserts from that same slot.
        CQITemplateSheet::SaveTemplate(n, t);
        QuickInsert(object, n);
    }

    // The document after a Quick Insert: the first table of the document as the layout.
    std::string Describe() const
    {
        std::string out;
        const _DocumentPtr doc = w->doc();
        const TablesPtr tables = doc.GetTables();
        const long tableCount = tables.GetCount();
        // Without a table only the shape count is reported, so a run that inserted nothing still
        // compares.
        if (tableCount == 0) return "no table; shapes " + std::to_string(doc.GetInlineShapes().GetCount()) + "\n";
        const TablePtr layout = tables.Item(1);
        const BordersPtr borders = layout.GetBorders();
        const RowsPtr rows = layout.GetRows();
        // The first line gives the row count, the outside and inside border styles as numbers, and
        // the rows' alignment number.
        out += "layout " + std::to_string(rows.GetCount()) + " rows, borders " +
               std::to_string(borders.GetOutsideLineStyle()) + "/" + std::to_string(borders.GetInsideLineStyle()) +
               ", rows aligned " + std::to_string(rows.GetAlignment()) + "\n";
        // The viewers by cell, for the graphs' bindings.
        std::map<LONG, std::string> viewerCells;
        std::vector<std::string> lines;
        for (long r = 1; r <= rows.GetCount(); ++r) {
            const CellsPtr cells = rows.Item(r).GetCells();
            for (long c = 1; c <= cells.GetCount(); ++c) {
                const CellPtr cell = layout.Cell(r, c);
                // The name is the column letter plus the row number, so column 1 of row 2 gives
                // "A2". A merged row has one cell, so it only gets column A.
                const std::string name = std::string(1, static_cast<char>('A' + c - 1)) + std::to_string(r);
                // Each line starts with the cell's width and, after "v", its vertical-alignment
                // number, then adds one ": kind WxH" part per control in the cell.
                std::string line = name + " " + Points(cell.GetWidth()) + " v" + std::to_string(cell.GetVerticalAlignment());
                const InlineShapesPtr shapes = cell.GetRange().GetInlineShapes();
                for (long i = 1; i <= shapes.GetCount(); ++i) {
                    const InlineShapePtr shape = shapes.Item(i);
                    line += ": " + KindOf(shape.GetOLEFormat().GetProgID()) + " " + Points(shape.GetWidth()) + "x" +
                            Points(shape.GetHeight());
                    if (CComPtr<IQelIRViewer> viewer = ControlOf<IQelIRViewer>(shape)) {
                        LONG id = 0;
                        viewer->get_IRIdentifier(&id);
                        // The viewer's IR identifier is mapped to its cell, so each graph can be
                        // described by the cell it follows.
                        viewerCells[id] = name;
                    }
                }
                lines.push_back(line);
            }
        }
        // Graph bindings, once every viewer is known.
        for (long r = 1; r <= rows.GetCount(); ++r) {
            const CellsPtr cells = rows.Item(r).GetCells();
            for (long c = 1; c <= cells.GetCount(); ++c) {
                const InlineShapesPtr shapes = layout.Cell(r, c).GetRange().GetInlineShapes();
                for (long i = 1; i <= shapes.GetCount(); ++i) {
                    LONG follows = 0;
                    bool graph = false;
                    if (CComPtr<IQelProfile> profile = ControlOf<IQelProfile>(shapes.Item(i))) {
                        graph = true;
                        profile->get_IRIdentifier(&follows);
                    } else if (CComPtr<IQelHistogram> histogram = ControlOf<IQelHistogram>(shapes.Item(i))) {
                        graph = true;
                        histogram->get_IRIdentifier(&follows);
                    }
                    if (!graph) continue;
                    const auto found = viewerCells.find(follows);
                    const std::string name = std::string(1, static_cast<char>('A' + c - 1)) + std::to_string(r);
                    // rfind at position 0 is a prefix test: only the line that starts with this
                    // cell's name and a space gets the binding. "nothing" appears when the graph's
                    // identifier matches no viewer in the layout.
                    for (std::string& l : lines)
                        if (l.rfind(name + " ", 0) == 0)
                            l += " follows " + (found == viewerCells.end() ? std::string("nothing") : found->second);
                }
            }
        }
        for (const std::string& line : lines) out += line + "\n";
        // The result table: a second table after the layout, and whose it is.
        const long layoutEnd = layout.GetRange().GetEnd();
        for (long t = 2; t <= tableCount; ++t) {
            const TablePtr table = tables.Item(t);
            out += "table " + std::to_string(t) + (table.GetRange().GetStart() >= layoutEnd ? " below" : " elsewhere") +
                   "\n";
        }
        for (const auto& [id, name] : viewerCells) {
            // Each viewer is found again among all inline shapes by its identifier, and its table
            // manager is asked how many result tables it holds. A zero count or a missing manager
            // prints nothing.
            const InlineShapesPtr all = doc.GetInlineShapes();
            for (long i = 1; i <= all.GetCount(); ++i) {
                CComPtr<IQelIRViewer> viewer = ControlOf<IQelIRViewer>(all.Item(i));
                LONG vid = 0;
                if (!viewer || FAILED(viewer->get_IRIdentifier(&vid)) || vid != id) continue;
                CComPtr<IUnknown> managerUnknown;
                viewer->get_IQelTableMgr(&managerUnknown);
                CComQIPtr<IQelTableManager> manager{managerUnknown.p};
                LONG n = 0;
                if (manager) manager->GetNumOfTables(&n);
                if (n) out += "result tables of " + name + ": " + std::to_string(n) + "\n";
            }
        }
        // The shape count covers the whole document, not just the layout.
        out += "shapes " + std::to_string(doc.GetInlineShapes().GetCount()) + "\n";
        return out;
    }

    // One flag for the whole suite, set in SetUpTestSuite and read by every SetUp.
    static inline bool registered_ = false;
    SAFEARRAY* custom = nullptr;
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
};

// 207.64 x 0.65 = 134.97; x 0.75 = 155.73.
TEST_F(QuickInsertRun, TheDefaultLayout)
{
    w->paragraph(u"Intro");
    // Collapses the selection just before the document's last character, so the layout goes after
    // the Intro paragraph.
    w->app().GetSelection().SetRange(w->length() - 1, w->length() - 1);
    QuickInsert(object, 1);  // the first start writes the defaults
    // The default layout is 2x2 with no borders: a viewer and a photo in row 1, and both graphs on
    // A1 in row 2. Its result table comes as a second table below.
    EXPECT_EQ("layout 2 rows, borders 0/0, rows aligned 1\n"
              "A1 207.6 v1: viewer 207.6x135.0\n"
              "B1 207.6 v1: photo 207.6x135.0\n"
              "A2 207.6 v1: profile 207.6x155.7 follows A1\n"
              "B2 207.6 v1: histogram 207.6x155.7 follows A1\n"
              "table 2 below\n"
              "result tables of A1: 1\n"
              "shapes 4\n",
              Describe());
    // The text before the layout is untouched: characters 0 to 5 still read Intro.
    EXPECT_EQ(u"Intro", w->doc().Range(CComVariant(0), CComVariant(5)).GetText());
}

// One column of three rows: the column is halved to 207.64 before w1 is measured.
TEST_F(QuickInsertRun, OneColumnOfThreeRowsIsHalved)
{
    // In one column only the A cells count: specs 0, 2 and 4 are A1, A2 and A3, and the B specs
    // are left as `{}`. The result-table connection names A1 but its flag is 0, so no second table
    // is expected.
    Insert(Layout(3, 1, {{QIC_VIEWER, u""}, {}, {QIC_HISTOGRAM, u"A1"}, {}, {QIC_PHOTO, u""}}, u"A1", 0));
    EXPECT_EQ("layout 3 rows, borders 0/0, rows aligned 1\n"
              "A1 207.6 v1: viewer 207.6x135.0\n"
              "A2 207.6 v1: histogram 207.6x155.7 follows A1\n"
              "A3 207.6 v1: photo 207.6x135.0\n"
              "shapes 3\n",
              Describe());
}

// A merged row between unmerged ones: 415.28 wide, 0.45 of it (186.88) for a viewer and
// 0.34 (141.20) for a graph; the rows around keep w1.
TEST_F(QuickInsertRun, AMergedSecondRowBetweenUnmergedOnes)
{
    QITemplate t = Layout(3, 2,
                          {{QIC_VIEWER, u""}, {QIC_PHOTO, u""}, {QIC_PROFILE, u"A1"}, {QIC_VIEWER, u""},
                           {QIC_HISTOGRAM, u"A1"}, {QIC_EMPTY, u""}});
    // cells[2] is A2, so the flag merges row 2: A2 spans 415.28 and B2's viewer is not inserted,
    // which leaves four shapes.
    t.cells[2].merge = 1;
    Insert(t);
    EXPECT_EQ("layout 3 rows, borders 0/0, rows aligned 1\n"
              "A1 207.6 v1: viewer 207.6x135.0\n"
              "B1 207.6 v1: photo 207.6x135.0\n"
              "A2 415.3 v1: profile 415.3x141.2 follows A1\n"
              "A3 207.6 v1: histogram 207.6x155.7 follows A1\n"
              "B3 207.6 v1\n"
              "shapes 4\n",
              Describe());
}

TEST_F(QuickInsertRun, AProfileConnectedToAPhotoCellStaysUnbound)
{
    Insert(Layout(1, 2, {{QIC_PHOTO, u""}, {QIC_PROFILE, u"A1"}}, u"A1", 1));
    EXPECT_EQ("layout 1 rows, borders 0/0, rows aligned 1\n"
              "A1 207.6 v1: photo 207.6x135.0\n"
              "B1 207.6 v1: profile 207.6x155.7 follows nothing\n"
              "shapes 2\n",
              Describe())
        << "no viewer for the result table: none is made";
    // The paragraph after the layout is still typed: the caret stands after the table.
    const long caret = w->app().GetSelection().GetStart();
    // GetEnd is one past the table's last character, so a caret beyond GetEnd - 1 lies after the
    // table.
    EXPECT_GT(caret, w->doc().GetTables().Item(1).GetRange().GetEnd() - 1);
}

TEST_F(QuickInsertRun, AMergeFlagOnOneColumnIsSkipped)
{
    // A merge flag on a one-column layout changes nothing. Two rows of one column use the full
    // width, so the heights are 311.46 x 0.65 = 202.45, shown as 202.4, and x 0.75 = 233.60, shown
    // as 233.6.
    QITemplate t = Layout(2, 1, {{QIC_VIEWER, u""}, {}, {QIC_PROFILE, u"A1"}});
    t.cells[0].merge = 1;
    Insert(t);
    // 415.28 x 0.75 = 311.46 for the one column of two rows.
    EXPECT_EQ("layout 2 rows, borders 0/0, rows aligned 1\n"
              "A1 311.5 v1: viewer 311.5x202.4\n"
              "A2 311.5 v1: profile 311.5x233.6 follows A1\n"
              "shapes 2\n",
              Describe());
}

TEST_F(QuickInsertRun, CountsBeyondTheGridAreTakenAsThreeByTwoAndZeroAsOne)
{
    // The 9x7 counts give 3 rows and 2 columns, so spec 5 lands in B3 as a photo.
    Insert(Layout(9, 7, {{QIC_VIEWER, u""}, {}, {}, {}, {}, {QIC_PHOTO, u""}}));
    const std::string big = Describe();
    EXPECT_NE(std::string::npos, big.find("layout 3 rows")) << big;
    EXPECT_NE(std::string::npos, big.find("B3 207.6 v1: photo")) << big;
    w->doc().GetTables().Item(1).Delete();
}

TEST_F(QuickInsertRun, ZeroRowsAndColumnsMakeOneCell)
{
    // A 0x0 layout becomes one cell the full 415.28 wide; the viewer's height of 415.28 x 0.65 =
    // 269.93 shows as 269.9.
    Insert(Layout(0, 0, {{QIC_VIEWER, u""}}));
    EXPECT_EQ("layout 1 rows, borders 0/0, rows aligned 1\n"
              "A1 415.3 v1: viewer 415.3x269.9\n"
              "shapes 1\n",
              Describe());
}

TEST_F(QuickInsertRun, AtTheDocumentsStartAParagraphComesFirst)
{
    // In an empty document the caret is at 0; the layout is then expected to start at 1, after one
    // paragraph mark.
    ASSERT_EQ(0, w->app().GetSelection().GetStart());
    Insert(Layout(1, 1, {{QIC_PHOTO, u""}}));
    EXPECT_EQ(1, w->doc().GetTables().Item(1).GetRange().GetStart()) << "one paragraph above the table";
    EXPECT_EQ(u"\r", w->doc().Range(CComVariant(0), CComVariant(1)).GetText());
}

TEST_F(QuickInsertRun, InsideATableNothingIsInserted)
{
    w->paragraph(u"Intro").table(2, 2);
    const long inCell = w->doc().GetTables().Item(1).Cell(2, 2).GetRange().GetStart();
    // The caret is placed inside cell (2,2) of an existing table; the table count, shape count and
    // text must all stay as they were.
    w->app().GetSelection().SetRange(inCell, inCell);
    const std::u16string before = w->text();
    Insert(DefaultQITemplate(3));
    EXPECT_EQ(1, w->doc().GetTables().GetCount());
    EXPECT_EQ(0, w->doc().GetInlineShapes().GetCount());
    EXPECT_EQ(before, w->text());
}

TEST_F(QuickInsertRun, LayoutsFollowOneAnother)
{
    for (int i = 0; i < 3; ++i) {
        // The caret is moved back to the end before each of the three slot 1 inserts. Each default
        // layout brings two tables and four shapes, giving 6 and 12.
        w->app().GetSelection().SetRange(w->length() - 1, w->length() - 1);
        QuickInsert(object, 1);
    }
    EXPECT_EQ(6, w->doc().GetTables().GetCount()) << "each layout with its result table";
    EXPECT_EQ(12, w->doc().GetInlineShapes().GetCount());
}

// The user's way: Customize, a layout renamed and made one column wide, its new name on
// the menu, its item clicked, and an image opened in the viewer it inserted.
TEST_F(QuickInsertRun, ByClicksALayoutIsEditedAndInsertedFromTheMenu)
{
    // The word processor tells the add-in a document is active: the bars offer its commands.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_HR(S_OK, object->OnApplicationEvent(tavaddin::kEvDocumentChange, &none));
    qeltest::StrictScript script;
    // The sheet opens on slot 1's page, which is renamed and has its columns spun from 2 down to
    // 1.
    script.sheet([](win::ui::Sheet& sheet) {
        win::ui::Dialog page = sheet.page();
        page.setText(IDC_QI_NAME, u"Wall");
        page.spin(IDC_QI_COLS_SPIN, false);
        EXPECT_EQ(u"1", page.text(IDC_QI_COLS));
        sheet.ok();
    });
    VARIANT_BOOL cancel = VARIANT_FALSE;
    ASSERT_HR(S_OK, w->test()->Click(CComBSTR(u"TavMenuQICustom"), &cancel));
    // A stepsLeft of 0 shows that the Customize click ran every scripted step.
    ASSERT_EQ(0u, script.stepsLeft());
    {
        Office::CommandBarsPtr bars = w->app().GetCommandBars();
        // FindControl searches the menu bar by tag, with its last argument making the search
        // recursive; the item's caption must be the new name.
        Office::CommandBarControlPtr found = bars.GetItem(TextArg(u"Menu Bar"))
                                                 .FindControl(vtMissing(), vtMissing(), TextArg(u"TavMenuQI1"),
                                                              vtMissing(), CComVariant(true));
        ASSERT_TRUE(found);
        EXPECT_EQ(u"Wall", found.GetCaption());
    }

    w->paragraph(u"Intro");
    w->app().GetSelection().SetRange(w->length() - 1, w->length() - 1);
    // Clicking the renamed item inserts slot 1 as saved. With one column of two rows, only A1's
    // viewer and A2's profile are placed, and the result table is kept.
    ASSERT_HR(S_OK, w->test()->Click(CComBSTR(u"TavMenuQI1"), &cancel));
    // 415.28 x 0.75 = 311.46 for one column of two rows.
    EXPECT_EQ("layout 2 rows, borders 0/0, rows aligned 1\n"
              "A1 311.5 v1: viewer 311.5x202.4\n"
              "A2 311.5 v1: profile 311.5x233.6 follows A1\n"
              "table 2 below\n"
              "result tables of A1: 1\n"
              "shapes 2\n",
              Describe());

    // An image in the viewer reaches the result table and the profile that follows it.
    qeltest::TempDir dir;
    fffsynth::Options options;
    options.width = 64;
    options.height = 48;
    // A 64x48 synthetic image file is written to a temporary folder and then opened in the
    // inserted viewer, which must report error 0.
    ASSERT_TRUE(fffsynth::WriteFile((dir / "spot.fff").string(), fffsynth::BuildFff(options)));
    const InlineShapesPtr shapes = w->doc().GetInlineShapes();
    CComPtr<IQelIRViewer> viewer = ControlOf<IQelIRViewer>(shapes.Item(1));
    ASSERT_TRUE(viewer);
    CComPtr<IUnknown> imageUnknown;
    ASSERT_HR(S_OK, viewer->get_IQelImage(&imageUnknown));
    CComQIPtr<IQelImage> image{imageUnknown.p};
    ASSERT_TRUE(image);
    LONG error = 0;
    ASSERT_HR(S_OK, image->OpenImgFile(CComBSTR(dir.wide("spot.fff")), &error));
    EXPECT_EQ(0, error);
    // Pumping lets the opened image's updates reach the result table before its text is read.
    sinktest::Pump();
    const std::u16string results = w->doc().GetTables().Item(2).GetRange().GetText();
    EXPECT_NE(std::u16string::npos, results.find(u"Emissivity")) << win::WideToUtf8(results);
    LONG viewerId = 0, follows = -1;
    ASSERT_HR(S_OK, viewer->get_IRIdentifier(&viewerId));
    CComPtr<IQelProfile> profile = ControlOf<IQelProfile>(shapes.Item(2));
    ASSERT_TRUE(profile);
    ASSERT_HR(S_OK, profile->get_IRIdentifier(&follows));
    // The profile in A2 reports the viewer's own IR identifier, which ties it to that viewer.
    EXPECT_EQ(viewerId, follows);
}

}  // namespace qirun_test
