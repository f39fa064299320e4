// The report builder on the word processor's stand-in with the real display controls: a
// template made by the template builder, a wizard file with edited comments and
// properties loaded into the real wizard, and the report document checked as a user would
// (text, fields, controls with their images, units, comments and identifiers, pictures,
// bookmarks, properties, headers and footers). Around every build: the word processor is
// visible again with its screen updating, the bars work, the events are heard, the
// temporary copy is gone and the user's clipboard holds what it held, whether the build
// ended, was cancelled at any moment or failed.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PictureFiles.h"
#include "QelWordWizard.h"
#include "ProgressDlg.h"
#include "ReportBuildSupport.h"
#include "ReportBuilder.h"
#include "ReportItems.h"
#include "SmallDialogs.h"
#include "SumTable.h"
#include "TavWordAddinObject.h"
#include "TemplateBuilder.h"
#include "WizardAnswers.h"
#include "WizardSheet.h"
#include "WordSession.h"
#include "com/atl.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace buildtest {
namespace {

using namespace AddInDesignerObjects;
using namespace Word;
namespace fs = std::filesystem;

// Put on the clipboard before each build; ExpectRestored checks that the clipboard still holds
// exactly this afterwards.
constexpr const char16_t* kUserText = u"what the user copied";
// A profile pointed at this identifier follows no viewer in any report, so the dump prints it as
// "[profile of none]".
constexpr LONG kUnknownViewer = 4242;

// Adds a field at the story's end: the range is collapsed to one before the story's end, i.e. in
// front of the final paragraph mark, so the field lands in the last paragraph.
void AddField(const _DocumentPtr& doc, const RangePtr& story, std::u16string_view code)
{
    const long end = story.GetEnd() - 1;
    RangePtr at = story;
    at.SetRange(end, end);
    story.GetFields().Add(at, code, CComVariant(false));
    (void)doc;
}

// The first section's header or footer at index 1, the one ReportDump prints as "header 1" or
// "footer 1".
RangePtr HeaderFooterRange(const _DocumentPtr& doc, bool header)
{
    CComPtr<Sections> sections;
    CheckHr(doc->get_Sections(&sections));
    CComPtr<Section> section;
    CheckHr(sections->Item(1, &section));
    CComPtr<HeadersFooters> parts;
    CheckHr(header ? section->get_Headers(&parts) : section->get_Footers(&parts));
    CComPtr<HeaderFooter> part;
    CheckHr(parts->Item(1, &part));
    CComPtr<Range> range;
    CheckHr(part->get_Range(&range));
    return RangePtr(range.p);
}

// Takes the last inline shape's object as interface I; the pointer is empty when that shape is not
// such a control, so it is called right after the builder adds the control.
template <class I>
CComPtr<I> LastControl(const _DocumentPtr& doc)
{
    const InlineShapesPtr shapes = doc.GetInlineShapes();
    CComPtr<IDispatch> object = shapes.Item(shapes.GetCount()).GetOLEFormat().GetObject();
    CComQIPtr<I> control{static_cast<IUnknown*>(object.p)};
    return CComPtr<I>(control.p);
}

// Writes a 40 by 30 pixel JPEG; its path comes back as UTF-16 for the wizard and add-in calls.
std::u16string WriteJpeg(const fs::path& file)
{
    const std::vector<BYTE> bytes = picturetest::MakeJpeg(40, 30, [](int x, int) { return RGB(x * 6, 90, 200); });
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return win::Utf8ToWide(file.string());
}

class ReportBuilderTest : public ::testing::Test {
protected:
    // Registration runs once for the suite; each SetUp asserts the result, so a failed
    // registration stops every test with the same message.
    static void SetUpTestSuite() { registered_ = wizardtest::RegisterTemplateServers(); }

    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the template's servers";
        // TMPDIR points at a fresh folder for each test, so the builder's temporary copy of the
        // template lands where TempFiles looks; the earlier value is kept for TearDown.
        if (const char* previous = std::getenv("TMPDIR")) previousTmp_ = previous;
        setenv("TMPDIR", temp.path().c_str(), 1);
        // Every viewer of a report gets the user's default units: here Fahrenheit and feet.
        CUnitsDlg units;
        // Saved before the session starts, so each viewer made during a build reads these
        // defaults; the dumps show them as "units 1/1".
        units.m_tempUnit = 1;
        units.m_distUnit = 1;
        units.SaveDefaultUnits();

        w = std::make_unique<wordtest::WordSession>();
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        // The add-in is connected directly as if loaded after startup; its application events must
        // be subscribed now, and ExpectRestored checks that each build leaves them so.
        ASSERT_HR(S_OK, object->OnConnection(w->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
        ASSERT_TRUE(object->AppEventsSubscribed());
        MakeTemplate();
        MakeImages();
        // The clipboard is filled last, after the template and images are written, and its state
        // is recorded as the one every build must leave.
        ASSERT_TRUE(PutClipboardText(kUserText));
        userClipboard = ClipboardState();
    }

    void TearDown() override
    {
        // The add-in is disconnected before the word processor quits without saving; then the
        // default units go back to 0/0 and TMPDIR to its earlier value, so the next test starts
        // from the same state.
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        object = nullptr;
        addIn.Release();
        if (w) {
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            w->app()->Quit(&save, nullptr, nullptr);
        }
        w.reset();
        CUnitsDlg units;
        units.m_tempUnit = 0;
        units.m_distUnit = 0;
        units.SaveDefaultUnits();
        if (previousTmp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previousTmp_.c_str(), 1);
    }

    // Cover (a header page with a property field and a table of contents); an inspection
    // page with a viewer, its profile and histogram, a profile of a viewer elsewhere, a
    // photo placeholder and a result table; a closing page with a property field and
    // summary tables. Header and footer show properties too.
    void MakeTemplate()
    {
        wizardtest::TemplateBuilder b(files.path());
        // The customer's fields come before the properties: their results stay empty until
        // they are updated. The title's come after and show the template's title.
        b.text(u"Cover");
        AddField(b.doc(), b.doc().GetContent(), u"DOCPROPERTY Customer");
        b.text(u"");
        AddField(b.doc(), b.doc().GetContent(), u"TOC");
        b.text(u"").pageBreak();
        const RangePtr header = HeaderFooterRange(b.doc(), true);
        header.PutText(u"Customer: ");
        AddField(b.doc(), header, u"DOCPROPERTY Customer");
        b.customProperty(u"Customer", CComVariant(u"Acme")).builtInProperty(u"Title", u"Survey");

        b.text(u"Inspection").viewer({{"Location", "Roof"}});
        // Read so the profile and histogram added next can follow this viewer, and so the report's
        // viewers can be checked to carry none of it.
        LastControl<IQelIRViewer3>(b.doc())->get_IRIdentifier(&templateViewer);
        b.profile();
        LastControl<IQelProfile2>(b.doc())->put_IRIdentifier(templateViewer);
        b.histogram();
        LastControl<IQelHistogram2>(b.doc())->put_IRIdentifier(templateViewer);
        b.profile();
        // This profile follows no viewer of the template, and none of the report.
        LastControl<IQelProfile2>(b.doc())->put_IRIdentifier(kUnknownViewer);
        // The photo placeholder and the viewer's result table end the inspection page, which a
        // page break closes.
        b.photo().resultTable().text(u"").pageBreak();

        b.text(u"Closing");
        AddField(b.doc(), b.doc().GetContent(), u"DOCPROPERTY Title");
        // Two more result tables whose names start with "_stb" in different case; the golden dump
        // shows them kept as bookmarks and the first test shows neither is filed as a summary
        // table.
        b.text(u"").resultTable(u"_stbTotals").text(u"").resultTable(u"_STBother").text(u"End");

        AddField(b.doc(), HeaderFooterRange(b.doc(), false), u"DOCPROPERTY Title");
        templ = b.save("survey.dot");
    }

    void MakeImages()
    {
        // Only the first image carries a Location comment, which WizardFromFile edits to "Attic";
        // the second keeps the template's "Roof".
        ir1 = wizardtest::WriteCommentedImage(files.path(), {{"Shot", "IR_0001"}, {"Location", "Garage"}});
        ir3 = wizardtest::WriteCommentedImage(files.path(), {{"Shot", "IR_0003"}});
        dc2 = WriteJpeg(files / "DC_0002.jpg");
    }

    CComPtr<IQelWordWizard2> NewWizard()
    {
        CComPtr<IQelWordWizard2> wizard;
        // Created in process, so WizardFromFile can reach the wizard's sheet through a static
        // cast.
        EXPECT_HR(S_OK, com::Object<CQelWordWizard>::CreateInstance(IID_IQelWordWizard2,
                                                                     reinterpret_cast<void**>(&wizard)));
        EXPECT_HR(S_OK, wizard->put_WordApplication(w->app().GetInterfacePtr()));
        return wizard;
    }

    // The wizard file of four report pages: the cover, two inspections (the first with
    // IR_0001 and its comment edited, DC_0002 as its photo; the second with IR_0003 and no
    // photo) and the closing page, the properties edited; loaded into a new wizard.
    CComPtr<IQelWordWizard> WizardFromFile()
    {
        CComPtr<IQelWordWizard2> author = NewWizard();
        EXPECT_HR(S_OK, author->LoadTemplate(CComBSTR(templ.c_str()), FALSE));
        CWizardSheet* sheet = static_cast<CQelWordWizard*>(author.p)->Sheet();
        CReportPageList& list = sheet->ReportList();
        // Template pages 0, 1, 1, 2 become report rows 0 to 3: the cover, the inspection twice and
        // the closing page.
        for (int page : {0, 1, 1, 2}) list.AddPage(*sheet->TemplatePage(page), true, false, false);
        EXPECT_EQ(4, list.RowCount());
        CIRImageItem& first = *list.Row(1)->irImages.at(0);
        first.Open(ir1, false, 0, 0, true);
        for (CTextCmtItem& c : first.shownCmts)
            if (c.label == u"Location") c.value = u"Attic";
        // Row 2 gets IR_0003 but no photo, so its page keeps the photo control, printed "[photo]"
        // in the golden dump, while row 1's photo becomes a 72x54 picture.
        list.Row(2)->irImages.at(0)->Open(ir3, false, 0, 0, true);
        list.Row(1)->SetPhoto(dc2, 0, false);
        for (CTextCmtItem& p : *sheet->DocProps()) {
            if (p.label == u"Customer") p.value = u"Zeltrava";
            if (p.label == u"Title") p.value = u"Roof survey";
        }
        const std::u16string file = files.wide("survey.irw");
        // The build reads a second wizard loaded from this file, so everything checked must
        // survive writing and reading the file.
        EXPECT_EQ(1, sheet->WriteWizardFile(file));

        CComPtr<IQelWordWizard2> reader = NewWizard();
        EXPECT_HR(S_OK, reader->LoadTemplate(CComBSTR(file.c_str()), FALSE));
        CComPtr<IQelWordWizard> wizard;
        // The builder takes the older IQelWordWizard interface of the reading wizard.
        reader->QueryInterface(IID_IQelWordWizard, reinterpret_cast<void**>(&wizard));
        return wizard;
    }

    // As the callers run it: with the add-in's busy flag held.
    int Build(IQelWordWizard* wizard, const std::u16string& templatePath)
    {
        // Counted before the build so Report can find the new document at index documentsBefore +
        // 1 and NewDocuments can tell how many the build opened.
        documentsBefore = w->app().GetDocuments().GetCount();
        // The busy flag is cleared after the build whatever it returns, 1 for a finished report
        // and 0 otherwise.
        object->SetBusy(true);
        const int result = BuildReport(object, wizard, templatePath);
        object->SetBusy(false);
        return result;
    }
    // Meaningful only after a build that opened a document; with none it indexes past the document
    // list.
    _DocumentPtr Report() const { return w->app().GetDocuments().Item(CComVariant(static_cast<int>(documentsBefore + 1))); }
    long NewDocuments() const { return w->app().GetDocuments().GetCount() - documentsBefore; }

    std::vector<fs::path> TempFiles() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(temp.path())) found.push_back(entry.path());
        return found;
    }

    // What every way out of a build leaves.
    void ExpectRestored()
    {
        // Every way out of a build must leave the application visible and updating, the bars idle,
        // the events subscribed, the temporary folder empty and the clipboard as SetUp recorded
        // it.
        EXPECT_EQ(VARIANT_TRUE, w->app().GetVisible());
        VARIANT_BOOL updating = VARIANT_FALSE;
        EXPECT_HR(S_OK, w->app()->get_ScreenUpdating(&updating));
        EXPECT_EQ(VARIANT_TRUE, updating);
        EXPECT_FALSE(object->Bars().IsBusy());
        EXPECT_TRUE(object->AppEventsSubscribed());
        EXPECT_TRUE(TempFiles().empty()) << "the temporary copy of the template is left";
        EXPECT_EQ(userClipboard, ClipboardState());
    }

    // The session's trace of calls grows over the whole test; callers compare only the part after
    // a length they remembered.
    std::string Trace() const { return Utf8(w->trace()); }

    static inline bool registered_ = false;
    std::string previousTmp_;
    qeltest::TempDir temp;
    qeltest::TempDir files;
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    SAFEARRAY* custom = nullptr;
    std::u16string templ;
    std::u16string ir1, ir3, dc2;
    LONG templateViewer = 0;
    std::string userClipboard;
    long documentsBefore = 0;
};

// The wizard-file build as ReportDump prints it: the cover's Customer field updated to the edited
// value, two inspection pages whose viewers are named V1 and V2 in order with graphs following
// their own page's viewer, the closing page with the edited title, and edited properties in header
// and footer.
const char* const kGolden =
    "body:\n"
    "Cover\n"
    "Zeltrava\n"
    "\n"
    "<page break>\n"
    "Inspection\n"
    "[viewer V1 units 1/1 Location=Attic Shot=IR_0001]\n"
    "[profile of V1]\n"
    "[histogram of V1]\n"
    "[profile of none]\n"
    "[picture 72x54]\n"
    "Spot|Value||Sp1|21.5||\n"
    "<page break>\n"
    "Inspection\n"
    "[viewer V2 units 1/1 Location=Roof Shot=IR_0003]\n"
    "[profile of V2]\n"
    "[histogram of V2]\n"
    "[profile of none]\n"
    "[photo]\n"
    "Spot|Value||Sp1|21.5||\n"
    "<page break>\n"
    "Closing\n"
    "Roof survey\n"
    "Spot|Value||Sp1|21.5||\n"
    "Spot|Value||Sp1|21.5||End\n"
    "\n"
    "floating:\n"
    "bookmarks: _Tb1 _stbTotals _STBother\n"
    "properties: Customer=Zeltrava Title=Roof survey Subject=\n"
    "header 1: Customer:Zeltrava \n"
    "footer 1: Roof survey\n";

TEST_F(ReportBuilderTest, WizardFileBuildsTheReportPageByPage)
{
    CComPtr<IQelWordWizard> wizard = WizardFromFile();
    ASSERT_TRUE(wizard);
    // Cleared so the later check that nothing was filed as a summary table sees only this build's
    // work.
    object->SumTables().clear();
    // Marks where this build's lines start in the session's trace.
    const size_t traceBefore = Trace().size();
    ASSERT_EQ(1, Build(wizard, templ));
    ExpectRestored();
    ASSERT_EQ(1, NewDocuments());
    ReportDump dump(Report());
    EXPECT_EQ(kGolden, dump.Text());

    // Identifiers: every viewer and graph has a new one of its own, none the template's.
    const Identifiers& ids = dump.ids();
    ASSERT_EQ(2u, ids.viewers.size());
    EXPECT_NE(ids.viewers[0], ids.viewers[1]);
    for (LONG id : ids.viewers) EXPECT_NE(templateViewer, id);
    std::set<LONG> graphs(ids.graphs.begin(), ids.graphs.end());
    EXPECT_EQ(ids.graphs.size(), graphs.size()) << "two graphs share an identifier";
    // Each of the two inspection pages holds two profiles and a histogram: 2 × 3 = 6 graphs, all
    // with distinct identifiers.
    EXPECT_EQ(6u, ids.graphs.size());

    // Every control is connected, under its identifier.
    EXPECT_EQ(2u, object->ViewerSinks().filed.size());
    // Each viewer's sink is filed exactly once, under the new identifier the report gave it.
    for (LONG id : ids.viewers) EXPECT_EQ(1u, object->ViewerSinks().filed.count(id));
    EXPECT_EQ(6u, object->ProfileSinks().filed.size() + object->HistogramSinks().filed.size());
    // The closing page's table is named "_stb..." but its tag does not read as columns:
    // it is left as it is and not filed (the filing of readable tags is the page
    // controls' test).
    EXPECT_TRUE(object->SumTables().empty());

    // The report starts at its first page, with nothing to undo.
    EXPECT_EQ(0, Report().Undo(1) ? 1 : 0);
    const std::string trace = Trace();

    // Hidden while it works; each template page copied once for the report pages in a row
    // that use it, each report page pasted once at the end.
    std::string expected = "visible := 0\nscreen updating := 0\n";
    // Report pages take template pages 1, 2, 2 and 3; origin 0 stands for the second inspection,
    // which reuses the copy just made, so it expects a paste and no copy line.
    for (LONG origin : {1, 2, 0, 3}) {
        if (origin) {
            LONG start = 0, end = 0;
            // The copy line carries the template page's start and end positions as the wizard
            // reports them.
            wizard->GetStartOfPage(origin, &start);
            wizard->GetEndOfPage(origin, &end);
            expected += "copy " + std::to_string(start) + "-" + std::to_string(end) + "\n";
        }
        expected += "paste\n";
    }
    expected += "visible := -1\nscreen updating := -1\n";
    std::string seen;
    std::istringstream lines(trace.substr(traceBefore));
    for (std::string line; std::getline(lines, line);) {
        // A paste's arguments are dropped, so only the number and order of pastes are compared.
        if (line.starts_with("paste ")) line = "paste";
        // Only copies, pastes and the two display switches are kept; other traced calls between
        // them are ignored.
        if (line.starts_with("copy ") || line == "paste" || line.starts_with("visible") || line.starts_with("screen up"))
            seen += line + "\n";
    }
    EXPECT_EQ(expected, seen);
    // The table of contents and the page numbers are updated after the pages are pasted.
    EXPECT_NE(std::string::npos, trace.find("toc update")) << trace;
    EXPECT_NE(std::string::npos, trace.find("update page numbers")) << trace;
}

TEST_F(ReportBuilderTest, ProgressShowsEveryStageAndThePages)
{
    CComPtr<IQelWordWizard> wizard = WizardFromFile();
    std::vector<std::u16string> lines;
    std::vector<std::u16string> pageLines;
    {
        win::ui::Script script;
        // Up to 200 pumps of the progress window; each copies its list so the last pump leaves the
        // final lines.
        for (int k = 0; k < 200; ++k)
            script.pump(IDD_PROGRESS, [&](win::ui::Dialog& d) {
                lines = d.items(IDC_PROGRESS_LIST);
                // A page line is recorded only when the list's top line changed and names a report
                // page, so one page seen over several pumps counts once.
                if (!lines.empty() && (pageLines.empty() || pageLines.back() != lines.front()) &&
                    lines.front().starts_with(u"Building report page"))
                    pageLines.push_back(lines.front());
            });
        ASSERT_EQ(1, Build(wizard, templ));
    }
    // Newest on top: all five stages done.
    EXPECT_EQ((std::vector<std::u16string>{u"Done", u"Done", u"Done", u"Done", u"Done"}), lines);
    // The first page line has no count yet; then 1/4 to 4/4 follow for the four report pages.
    EXPECT_EQ((std::vector<std::u16string>{u"Building report page ", u"Building report page 1/4",
                                           u"Building report page 2/4", u"Building report page 3/4",
                                           u"Building report page 4/4"}),
              pageLines);
    ExpectRestored();
}

// The pumps of the progress window, counted on a build that runs to its end.
int CountPumps(const std::function<int()>& build)
{
    int pumps = 0;
    win::ui::Script script;
    // Up to 500 pumps, each counted; the count bounds the cancel test's loop.
    for (int k = 0; k < 500; ++k) script.pump(IDD_PROGRESS, [&](win::ui::Dialog&) { ++pumps; });
    EXPECT_EQ(1, build());
    return pumps;
}

// Its own suite: it builds the report once for every pump of the progress window.
class ReportBuilderCancel : public ReportBuilderTest {};

TEST_F(ReportBuilderCancel, CancelAtAnyMomentClosesTheReportAndRestoresEverything)
{
    CComPtr<IQelWordWizard> wizard = WizardFromFile();
    const int pumps = CountPumps([&] { return Build(wizard, templ); });
    // More than ten pumps are needed so the cancel loop presses Cancel at many different stages.
    ASSERT_GT(pumps, 10);
    // The counting run's report is closed and the sums cleared, so every cancelled build starts
    // from the same documents.
    Report().Close(CComVariant(false));
    object->SumTables().clear();

    // Cancel takes effect at the next test point: each one lies before the last pump.
    for (int k = 1; k <= pumps; ++k) {
        SCOPED_TRACE("Cancel at pump " + std::to_string(k) + " of " + std::to_string(pumps));
        int seen = 0;
        int result = -1;
        {
            // After the press the build goes on to its next test point.
            win::ui::Script script;
            for (int s = 0; s < pumps; ++s)
                script.pump(IDD_PROGRESS, [&](win::ui::Dialog& d) {
                    // Cancel is pressed at exactly the k-th pump; the pumps after it only pass.
                    if (++seen == k) d.click(IDC_PROGRESS_CANCEL);
                });
            result = Build(wizard, templ);
            EXPECT_TRUE(script.failures().empty());
        }
        ExpectRestored();
        // A press before the last pump is followed by a test point: the build returns 0 and the
        // new document is gone; at the last pump no test point is left, so the report finishes.
        if (k < pumps) {
            EXPECT_EQ(0, result);
            EXPECT_EQ(0, NewDocuments()) << "the cancelled report stays open";
        } else {
            EXPECT_EQ(1, result);
            EXPECT_EQ(1, NewDocuments());
            // Closed only when present, so a failed expectation above does not also break the next
            // round.
            if (NewDocuments() == 1) Report().Close(CComVariant(false));
        }
        object->SumTables().clear();
    }
}

TEST_F(ReportBuilderTest, FailureHalfwayKeepsThePagesBuiltAndSaysWhereItStopped)
{
    CComPtr<IQelWordWizard> wizard = WizardFromFile();
    // The third page's place behind its page break cannot be read.
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"Selection.Range"), 1, E_FAIL));
    // The progress window's pumps pass; the one message box is answered.
    win::ui::Script script;
    script.messageBox(IDOK);
    // The build returns 0 and shows one warning naming the report page it stopped at, as "report
    // page 3 of 4".
    EXPECT_EQ(0, Build(wizard, templ));
    ASSERT_EQ(1u, script.messageBoxes().size());
    EXPECT_EQ(UINT(MB_ICONWARNING), script.messageBoxes()[0].type & MB_ICONMASK);
    EXPECT_EQ(u"The report could not be finished: it stopped at report page 3 of 4. The document keeps what was "
              u"built up to there.",
              script.messageBoxes()[0].text);
    EXPECT_EQ(u"Zeltrava Dovrant", script.messageBoxes()[0].caption);
    ExpectRestored();
    ASSERT_EQ(1, NewDocuments()) << "the report built so far is kept";
    const std::string text = ReportDump(Report()).Text();
    EXPECT_NE(std::string::npos, text.find("Shot=IR_0001")) << text;
    // The first inspection page was pasted before the failure, the second's image never was.
    EXPECT_EQ(std::string::npos, text.find("IR_0003")) << text;
}

TEST_F(ReportBuilderTest, FailureOutsideThePagesNamesTheStageThatFailed)
{
    // Each case names the member to fail, how many of its calls pass first, and the stage the
    // message must quote.
    const struct {
        const char* member;
        long after;
        const char16_t* stage;
    } cases[] = {
        // The report document is made, then cannot be brought forward: no page yet.
        {"Document.Activate", 0, u"Preparing the report"},
        {"Document.CustomDocumentProperties", 0, u"Writing document properties and updating fields"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        CComPtr<IQelWordWizard> wizard = WizardFromFile();
        ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(win::Utf8ToWide(c.member).c_str()), c.after, E_FAIL));
        win::ui::Script script;
        script.messageBox(IDOK);
        EXPECT_EQ(0, Build(wizard, templ));
        ASSERT_EQ(1u, script.messageBoxes().size());
        EXPECT_EQ(u"The report could not be finished: it stopped at \"" + std::u16string(c.stage) +
                      u"\". The document keeps what was built up to there.",
                  script.messageBoxes()[0].text);
        ExpectRestored();
        // Report always closes the document one past documentsBefore, so closing it once per new
        // document removes them all before the next case.
        for (long n = NewDocuments(); n > 0; --n) Report().Close(CComVariant(false));
        object->SumTables().clear();
    }
}

TEST_F(ReportBuilderTest, UnknownCustomPropertyStopsBeforeTheFields)
{
    CComPtr<IQelWordWizard> real = WizardFromFile();
    WizardAnswers* answers = nullptr;
    // The wrapper answers from the settings answers points to where they are switched on and
    // passes everything else to the real wizard.
    CComPtr<IQelWordWizard> wizard = WizardAnswers::Make(answers, real);
    answers->overrideProps = true;
    // Customer is written first; Inspector is not among the template's custom properties, so the
    // build stops with 0 before the fields are updated.
    answers->customProps = {{u"Customer", u"Zeltrava"}, {u"Inspector", u"Ines"}};
    win::ui::Script script;
    script.messageBox(IDOK);
    EXPECT_EQ(0, Build(wizard, templ));
    ExpectRestored();
    ASSERT_EQ(1, NewDocuments());
    const std::string text = ReportDump(Report()).Text();
    // The property before it was written, the fields still show the template's values.
    EXPECT_NE(std::string::npos, text.find("Customer=Zeltrava")) << text;
    // The cover's field still shows the empty result it had in the template.
    EXPECT_EQ(0u, text.find("body:\nCover\n\n")) << text;
    // Header field still empty and footer still the template's title, because no field was
    // updated.
    EXPECT_NE(std::string::npos, text.find("header 1: Customer: \nfooter 1: Survey\n")) << text;
    EXPECT_EQ(2u, object->ViewerSinks().filed.size()) << "the controls were connected before";
    ASSERT_EQ(1u, script.messageBoxes().size());
}

TEST_F(ReportBuilderTest, WithoutPropertiesOnlyHeadersAndFootersAreUpdated)
{
    CComPtr<IQelWordWizard> real = WizardFromFile();
    WizardAnswers* answers = nullptr;
    CComPtr<IQelWordWizard> wizard = WizardAnswers::Make(answers, real);
    // Properties are overridden with none given, so nothing is written: the cover's body field
    // stays empty while the header reads the template's "Acme".
    answers->overrideProps = true;
    EXPECT_EQ(1, Build(wizard, templ));
    const std::string text = ReportDump(Report()).Text();
    EXPECT_EQ(0u, text.find("body:\nCover\n\n")) << text;
    EXPECT_NE(std::string::npos, text.find("header 1: Customer:Acme \n")) << text;
    ExpectRestored();
}

TEST_F(ReportBuilderTest, BuiltInPropertiesWithoutTypeOrValueAreSkippedAndFieldsStillUpdate)
{
    CComPtr<IQelWordWizard> real = WizardFromFile();
    WizardAnswers* answers = nullptr;
    CComPtr<IQelWordWizard> wizard = WizardAnswers::Make(answers, real);
    answers->overrideProps = true;
    // Type -1 and type 1 with an empty value are skipped, so Title keeps the template's "Survey"
    // and only Subject is written.
    answers->builtInProps = {{-1, u"Ignored"}, {1, u""}, {2, u"Subject given"}};
    EXPECT_EQ(1, Build(wizard, templ));
    const std::string text = ReportDump(Report()).Text();
    EXPECT_NE(std::string::npos, text.find("Title=Survey Subject=Subject given")) << text;
    // The cover's field now shows "Acme": the fields are updated after the properties even though
    // none of the given ones changed Customer.
    EXPECT_NE(std::string::npos, text.find("body:\nCover\nAcme\n")) << text;
    ExpectRestored();
}

TEST_F(ReportBuilderTest, PageRangesSwappedOrEmptyAreMended)
{
    CComPtr<IQelWordWizard> real = WizardFromFile();
    LONG start = 0;
    LONG end = 0;
    ASSERT_HR(S_OK, real->GetStartOfPage(3, &start));
    ASSERT_HR(S_OK, real->GetEndOfPage(3, &end));
    // Page 3 must span more than nothing for the swapped case to test anything.
    ASSERT_LT(start, end);
    std::string straight;
    {
        ASSERT_EQ(1, Build(real, templ));
        straight = ReportDump(Report()).Text();
        Report().Close(CComVariant(false));
        object->SumTables().clear();
    }
    struct Case {
        const char* name;
        std::pair<LONG, LONG> range;
    };
    // A swapped range must build the same report as the straight one; an equal range becomes one
    // character.
    for (const Case& c : {Case{"swapped", {end, start}}, Case{"equal", {start, start}}}) {
        SCOPED_TRACE(c.name);
        WizardAnswers* answers = nullptr;
        CComPtr<IQelWordWizard> wizard = WizardAnswers::Make(answers, real);
        // Only page 3's range is replaced; the other pages answer from the real wizard.
        answers->ranges[3] = c.range;
        ASSERT_EQ(1, Build(wizard, templ));
        const std::string text = ReportDump(Report()).Text();
        if (c.range.first != c.range.second) {
            EXPECT_EQ(straight, text);
        } else {
            // One character of the closing page: its "C".
            EXPECT_NE(std::string::npos, text.find("<page break>\nC\nfloating:")) << text;
            EXPECT_EQ(std::string::npos, text.find("Closing")) << text;
        }
        Report().Close(CComVariant(false));
        object->SumTables().clear();
        ExpectRestored();
    }
}

TEST_F(ReportBuilderTest, NoReportPagesLeavesTheEmptiedDocumentWithItsFieldsUpdated)
{
    CComPtr<IQelWordWizard> real = WizardFromFile();
    WizardAnswers* answers = nullptr;
    CComPtr<IQelWordWizard> wizard = WizardAnswers::Make(answers, real);
    answers->overridePages = true;
    // With no report pages the body is emptied, yet header and footer show the wizard's edited
    // properties.
    answers->pages = 0;
    ASSERT_EQ(1, Build(wizard, templ));
    const std::string text = ReportDump(Report()).Text();
    EXPECT_EQ(0u, text.find("body:\n\nfloating:\n")) << text;
    EXPECT_NE(std::string::npos, text.find("header 1: Customer:Zeltrava \nfooter 1: Roof survey\n")) << text;
    ExpectRestored();
}

TEST_F(ReportBuilderTest, OnePageIsPastedAtTheStartWithoutABreak)
{
    CComPtr<IQelWordWizard> real = WizardFromFile();
    WizardAnswers* answers = nullptr;
    CComPtr<IQelWordWizard> wizard = WizardAnswers::Make(answers, real);
    answers->overridePages = true;
    answers->pages = 1;
    // The only report page uses template page 2, the inspection, so the body starts with it and
    // has no page break.
    answers->origins[1] = 2;
    ASSERT_EQ(1, Build(wizard, templ));
    const std::string text = ReportDump(Report()).Text();
    EXPECT_EQ(0u, text.find("body:\nInspection\n[viewer V1")) << text;
    EXPECT_EQ(std::string::npos, text.find("<page break>")) << text;
    ExpectRestored();
}

TEST_F(ReportBuilderTest, QuickReportPairsItsImagesOntoPagesBetweenTheHeaderPages)
{
    // Camera names: each IR image with the photo that follows it.
    std::vector<std::u16string> images;
    for (const char* name : {"IR_0001.fff", "DC_0002.jpg", "IR_0003.fff", "DC_0004.jpg"}) {
        const fs::path file = files / name;
        if (std::string(name).starts_with("IR"))
            fs::copy_file(win::WideToUtf8(std::string(name) == "IR_0001.fff" ? ir1 : ir3), file);
        else
            WriteJpeg(file);
        images.push_back(win::Utf8ToWide(file.string()));
    }
    CComPtr<IQelWordWizard2> wizard = NewWizard();
    ASSERT_HR(S_OK, wizard->LoadTemplate(CComBSTR(templ.c_str()), VARIANT_TRUE));
    for (const std::u16string& image : images) ASSERT_HR(S_OK, wizard->AddQRImage(CComBSTR(image.c_str())));
    LONG error = -1;
    // Pages are made from the dropped files here; error 0 means each file was accepted.
    ASSERT_HR(S_OK, wizard->CreateQuickReport(&error));
    ASSERT_EQ(0, error);
    CComPtr<IQelWordWizard> first;
    wizard->QueryInterface(IID_IQelWordWizard, reinterpret_cast<void**>(&first));
    ASSERT_EQ(1, Build(first, templ));
    ExpectRestored();
    ReportDump dump(Report());
    // The wizard writes no properties for a quick report: the body's fields keep their
    // results, the headers' and footers' are updated all the same.
    EXPECT_EQ(
        "body:\n"
        "Cover\n"
        "\n"
        "\n"
        "<page break>\n"
        "Inspection\n"
        "[viewer V1 units 1/1 Location=Garage Shot=IR_0001]\n"
        "[profile of V1]\n"
        "[histogram of V1]\n"
        "[profile of none]\n"
        "[picture 72x54]\n"
        "Spot|Value||Sp1|21.5||\n"
        "<page break>\n"
        "Inspection\n"
        "[viewer V2 units 1/1 Location=Roof Shot=IR_0003]\n"
        "[profile of V2]\n"
        "[histogram of V2]\n"
        "[profile of none]\n"
        "[picture 72x54]\n"
        "Spot|Value||Sp1|21.5||\n"
        "<page break>\n"
        "Closing\n"
        "Survey\n"
        "Spot|Value||Sp1|21.5||\n"
        "Spot|Value||Sp1|21.5||End\n"
        "\n"
        "floating:\n"
        "bookmarks: _Tb1 _stbTotals _STBother\n"
        "properties: Customer=Acme Title=Survey Subject=\n"
        "header 1: Customer:Acme \n"
        "footer 1: Survey\n",
        dump.Text());
}

// What a viewer shows: its image file's path (empty for none) and its number of
// measurements.
std::pair<std::u16string, LONG> ViewerShows(IQelIRViewer3* viewer)
{
    CComPtr<IUnknown> unknown;
    EXPECT_HR(S_OK, viewer->get_IQelImage(&unknown));
    CComQIPtr<IQelImage> image{unknown.p};
    BSTR path = nullptr;
    LONG error = -1;
    if (image) image->GetImageInfoAsString(8, &path, &error);
    // The path is taken only when the call reported error 0 and returned a string; otherwise the
    // viewer counts as showing none.
    std::u16string shown = error == 0 && path ? std::u16string(path, SysStringLen(path)) : std::u16string();
    SysFreeString(path);
    CComPtr<IUnknown> analysisObject;
    EXPECT_HR(S_OK, viewer->get_IQelAnalysis(&analysisObject));
    CComQIPtr<IQelAnalysis> analysis{analysisObject.p};
    LONG count = -1;
    // The count stays -1 when the viewer has no analysis object.
    if (analysis) analysis->GetAnalysisCount(&count);
    return {shown, count};
}

// Files the SDK cannot open among good ones: no viewer keeps the template's example image
// or its measurement, and one message names every file the report leaves out.
TEST_F(ReportBuilderTest, BrokenFilesOfAQuickReportShowNoTemplateImageAndAreNamed)
{
    std::u16string exampleImage;
    std::u16string spotTemplate;
    {
        wizardtest::TemplateBuilder b(files.path());
        b.text(u"Inspection").viewer({{"Location", "Roof"}});
        CComPtr<IQelIRViewer3> viewer = LastControl<IQelIRViewer3>(b.doc());
        CComPtr<IUnknown> analysisObject;
        ASSERT_HR(S_OK, viewer->get_IQelAnalysis(&analysisObject));
        CComQIPtr<IQelAnalysis> analysis{analysisObject.p};
        ASSERT_TRUE(analysis);
        LONG id = 0;
        LONG error = -1;
        // The template viewer gets one spot, so a report viewer that kept the template's state
        // would count 1 measurement.
        ASSERT_HR(S_OK, analysis->AddSpot(5, 5, &id, &error));
        ASSERT_EQ(0, error);
        const auto example = ViewerShows(viewer);
        exampleImage = example.first;
        // An example image is required, else comparing each report viewer against it would prove
        // nothing.
        ASSERT_FALSE(exampleImage.empty());
        ASSERT_EQ(1, example.second);
        b.photo().text(u"");
        spotTemplate = b.save("spot.dot");
    }
    // Keeps the first share of a file's bytes under a new name: 0.5 of a 1000-byte file keeps 500
    // bytes.
    const auto cut = [&](const std::u16string& from, const char* name, double share) {
        std::ifstream in(win::WideToUtf8(from), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * share));
        std::ofstream(files / name, std::ios::binary) << bytes;
        return win::Utf8ToWide((files / name).string());
    };
    fs::copy_file(win::WideToUtf8(ir1), files / "IR_0001.fff");
    const std::u16string good = win::Utf8ToWide((files / "IR_0001.fff").string());
    const std::u16string photo = WriteJpeg(files / "DC_0002.jpg");
    const std::u16string halfFff = cut(ir3, "IR_0003.fff", 0.5);
    const std::u16string headOnly = cut(ir3, "IR_0005.fff", 0.9);
    std::ofstream(files / "IR_0007.txt") << "not an image\n";
    const std::u16string text = win::Utf8ToWide((files / "IR_0007.txt").string());
    // A good IR image, a photo, an IR image cut to half, one cut to 90 percent and a text file.
    const std::vector<std::u16string> dropped = {good, photo, halfFff, headOnly, text};

    CComPtr<IQelWordWizard2> wizard = NewWizard();
    ASSERT_HR(S_OK, wizard->LoadTemplate(CComBSTR(spotTemplate.c_str()), VARIANT_TRUE));
    for (const std::u16string& image : dropped) {
        ASSERT_HR(S_OK, wizard->AddQRImage(CComBSTR(image.c_str())));
        // The add-in is handed the same files the wizard gets.
        ASSERT_HR(S_OK, addIn->AddQRImage(CComBSTR(image.c_str())));
    }
    LONG error = -1;
    ASSERT_HR(S_OK, wizard->CreateQuickReport(&error));
    ASSERT_EQ(0, error);
    CComPtr<IQelWordWizard> first;
    wizard->QueryInterface(IID_IQelWordWizard, reinterpret_cast<void**>(&first));
    win::ui::Script script;
    script.messageBox(IDOK);
    const int built = Build(first, spotTemplate);
    ASSERT_EQ(1, built) << (script.messageBoxes().empty() ? "" : Utf8(script.messageBoxes()[0].text));
    ExpectRestored();

    std::vector<std::u16string> shownImages;
    const InlineShapesPtr shapes = Report().GetInlineShapes();
    for (long i = 1; i <= shapes.GetCount(); ++i) {
        CComPtr<OLEFormat> format;
        // A picture has no OLE format and is skipped.
        if (FAILED(shapes.Item(i)->get_OLEFormat(&format)) || !format) continue;  // a picture
        CComPtr<IDispatch> object = OLEFormatPtr(format.p).GetObject();
        CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(object.p)};
        if (!viewer) continue;
        const auto [shown, measurements] = ViewerShows(viewer);
        EXPECT_NE(exampleImage, shown) << "a report page shows the template's example image";
        // Any viewer not showing the good image must have no measurements; keeping the template's
        // spot would give 1.
        if (shown != good) {
            EXPECT_EQ(0, measurements) << Utf8(shown);
        }
        shownImages.push_back(shown);
    }
    EXPECT_EQ(1, std::count(shownImages.begin(), shownImages.end(), good));

    ASSERT_EQ(1u, script.messageBoxes().size());
    const std::u16string& said = script.messageBoxes()[0].text;
    EXPECT_EQ(UINT(MB_ICONWARNING), script.messageBoxes()[0].type & MB_ICONMASK);
    // The three files the SDK cannot open are each named on a line of their own; the good image
    // and the photo are not named.
    EXPECT_TRUE(said.starts_with(u"The report leaves out 3 of the files given to it")) << Utf8(said);
    for (const std::u16string& broken : {halfFff, headOnly, text})
        EXPECT_NE(std::u16string::npos, said.find(u"\n" + broken)) << Utf8(said);
    for (const std::u16string& used : {good, photo})
        EXPECT_EQ(std::u16string::npos, said.find(used)) << Utf8(said);
}

// Files that are neither IR images nor pictures, dropped with a photo on a template of one
// page (one of them twice): their pages go, the first one too, and the photo's page is the
// report's only one, with no page break in front of it; the message names each of them once.
TEST_F(ReportBuilderTest, QuickReportPagesThatPlaceNothingGoAndAreNamed)
{
    std::u16string single;
    {
        wizardtest::TemplateBuilder b(files.path());
        b.text(u"Inspection").viewer({{"Location", "Roof"}}).photo().text(u"End");
        single = b.save("single.dot");
    }
    std::ofstream(files / "IR_0001.txt") << "not a picture\n";
    // An empty file with a picture's extension.
    std::ofstream(files / "IR_0005.jpg");
    const std::u16string notes = win::Utf8ToWide((files / "IR_0001.txt").string());
    const std::u16string photo = WriteJpeg(files / "IR_0003.jpg");
    const std::u16string empty = win::Utf8ToWide((files / "IR_0005.jpg").string());

    CComPtr<IQelWordWizard2> wizard = NewWizard();
    ASSERT_HR(S_OK, wizard->LoadTemplate(CComBSTR(single.c_str()), VARIANT_TRUE));
    // The text file is given twice, so four files make four pages.
    for (const std::u16string& file : {notes, photo, empty, notes}) {
        ASSERT_HR(S_OK, wizard->AddQRImage(CComBSTR(file.c_str())));
        ASSERT_HR(S_OK, addIn->AddQRImage(CComBSTR(file.c_str())));
    }
    LONG error = -1;
    ASSERT_HR(S_OK, wizard->CreateQuickReport(&error));
    CComPtr<IQelWordWizard> first;
    wizard->QueryInterface(IID_IQelWordWizard, reinterpret_cast<void**>(&first));
    LONG pages = 0;
    ASSERT_HR(S_OK, first->get_NumOfReportPages(&pages));
    ASSERT_EQ(4, pages) << "a page for each file given";
    win::ui::Script script;
    script.messageBox(IDOK);
    ASSERT_EQ(1, Build(first, single));
    ExpectRestored();

    const std::string text = ReportDump(Report()).Text();
    // Only the photo's page remains: a viewer without comments, its picture and "End".
    EXPECT_EQ(0u, text.find("body:\nInspection\n[viewer V1 units 1/1]\n[picture 72x54]\nEnd\n\nfloating:"))
        << text;
    ASSERT_EQ(1u, script.messageBoxes().size());
    const std::u16string& said = script.messageBoxes()[0].text;
    EXPECT_TRUE(said.starts_with(u"The report leaves out 2 of the files given to it")) << Utf8(said);
    for (const std::u16string& left : {notes, empty}) {
        const size_t at = said.find(u"\n" + left);
        EXPECT_NE(std::u16string::npos, at) << Utf8(said);
        // A file given twice is still named only once.
        EXPECT_EQ(std::u16string::npos, said.find(u"\n" + left, at + 1)) << Utf8(said);
    }
    EXPECT_EQ(std::u16string::npos, said.find(photo)) << Utf8(said);
}

// The wizard's user made the page: it stays, though it shows nothing, and its file is named.
TEST_F(ReportBuilderTest, AWizardPageThatPlacesNothingStays)
{
    std::ofstream(files / "notes.txt") << "not a picture\n";
    const std::u16string notes = win::Utf8ToWide((files / "notes.txt").string());
    CComPtr<IQelWordWizard2> author = NewWizard();
    ASSERT_HR(S_OK, author->LoadTemplate(CComBSTR(templ.c_str()), FALSE));
    CWizardSheet* sheet = static_cast<CQelWordWizard*>(author.p)->Sheet();
    CReportPageList& list = sheet->ReportList();
    // The page becomes row 0, the only row of the report.
    ASSERT_EQ(0, list.AddPage(*sheet->TemplatePage(1), true, false, false));
    // The photo placeholder gets a text file; the page is kept with its photo control.
    list.Row(0)->SetPhoto(notes, 0, false);
    CComPtr<IQelWordWizard> wizard;
    author->QueryInterface(IID_IQelWordWizard, reinterpret_cast<void**>(&wizard));
    win::ui::Script script;
    script.messageBox(IDOK);
    ASSERT_EQ(1, Build(wizard, templ));
    const std::string text = ReportDump(Report()).Text();
    EXPECT_EQ(0u, text.find("body:\nInspection\n[viewer V1 units 1/1 Location=Roof]\n")) << text;
    EXPECT_NE(std::string::npos, text.find("[photo]")) << text;
    ASSERT_EQ(1u, script.messageBoxes().size());
    const std::u16string& said = script.messageBoxes()[0].text;
    EXPECT_NE(std::u16string::npos, said.find(u"\n" + notes)) << Utf8(said);
}

TEST_F(ReportBuilderTest, AGoodQuickReportSaysNothing)
{
    fs::copy_file(win::WideToUtf8(ir1), files / "IR_0001.fff");
    const std::vector<std::u16string> dropped = {win::Utf8ToWide((files / "IR_0001.fff").string()),
                                                 WriteJpeg(files / "DC_0002.jpg")};
    CComPtr<IQelWordWizard2> wizard = NewWizard();
    ASSERT_HR(S_OK, wizard->LoadTemplate(CComBSTR(templ.c_str()), VARIANT_TRUE));
    for (const std::u16string& image : dropped) {
        ASSERT_HR(S_OK, wizard->AddQRImage(CComBSTR(image.c_str())));
        ASSERT_HR(S_OK, addIn->AddQRImage(CComBSTR(image.c_str())));
    }
    LONG error = -1;
    ASSERT_HR(S_OK, wizard->CreateQuickReport(&error));
    CComPtr<IQelWordWizard> first;
    wizard->QueryInterface(IID_IQelWordWizard, reinterpret_cast<void**>(&first));
    // No message box is answered here, so any message would show in the list checked below.
    win::ui::Script script;
    ASSERT_EQ(1, Build(first, templ));
    EXPECT_TRUE(script.messageBoxes().empty());
}

TEST_F(ReportBuilderTest, AMissingTemplateEndsQuietlyWithoutADocument)
{
    CComPtr<IQelWordWizard> wizard = WizardFromFile();
    win::ui::Script script;
    // A template path that does not exist: the build returns 0 with no document and no message.
    EXPECT_EQ(0, Build(wizard, files.wide("gone.dot")));
    EXPECT_EQ(0, NewDocuments());
    EXPECT_TRUE(script.messageBoxes().empty());
    ExpectRestored();
}

}  // namespace
}  // namespace buildtest
