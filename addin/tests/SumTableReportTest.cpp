// A report template that carries a summary table under its hidden "_stb" tag, built into a
// report by the report builder with the real wizard and the real controls: the report's
// table comes out filled, one row per IR page of the report, each cell read from that
// page's viewer, and the table is filed with the add-in under the report's key.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QelWordWizard.h"
#include "ReportBuilder.h"
#include "ReportItems.h"
#include "SumTable.h"
#include "TavWordAddinObject.h"
#include "TemplateBuilder.h"
#include "WizardSheet.h"
#include "WordSession.h"
#include "com/atl.h"
#include "testing/support.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace sumtable_report_test {
namespace {

using namespace AddInDesignerObjects;
using namespace Word;
using Grid = std::vector<std::vector<std::u16string>>;

// Page number, then the first text comment of the page's first viewer.
constexpr char16_t kTag[] = u"_stb02P112D11";

Grid Texts(const TablePtr& table)
{
    Grid grid;
    const RowsPtr rows = table.GetRows();
    for (long r = 1; r <= rows.GetCount(); ++r) {
        const CellsPtr cells = rows.Item(r).GetCells();
        std::vector<std::u16string> line;
        for (long c = 1; c <= cells.GetCount(); ++c) {
            std::u16string text = cells.Item(c).GetRange().GetText();
            text.resize(text.size() >= 2 ? text.size() - 2 : 0);
            line.push_back(text);
        }
        grid.push_back(line);
    }
    return grid;
}

class SumTableReport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registered_ = wizardtest::RegisterTemplateServers(); }

    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the template's servers";
        if (const char* previous = std::getenv("TMPDIR")) previousTmp_ = previous;
        setenv("TMPDIR", temp.path().c_str(), 1);
        w = std::make_unique<wordtest::WordSession>();
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        ASSERT_HR(S_OK, object->OnConnection(w->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
    }

    void TearDown() override
    {
        if (object) {
            object->ClearSumTables();
            object->OnDisconnection(ext_dm_HostShutdown, &custom);
        }
        object = nullptr;
        addIn.Release();
        if (w) {
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            w->app()->Quit(&save, nullptr, nullptr);
        }
        w.reset();
        if (previousTmp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previousTmp_.c_str(), 1);
    }

    // A cover, an inspection page with an empty viewer, and a closing page holding a
    // table under the tag given, its cells as the template's author left them.
    std::u16string MakeTemplate(std::u16string_view tag)
    {
        wizardtest::TemplateBuilder b(files.path());
        b.text(u"Cover").pageBreak();
        b.text(u"Inspection").viewer({}, false).pageBreak();
        b.text(u"Closing").resultTable(tag).text(u"End");
        return b.save("summary.dot");
    }

    // The cover, one inspection page per image, the closing page; built as the callers
    // build, with the add-in's busy flag held.
    int Build(const std::u16string& templ, const std::vector<std::u16string>& images)
    {
        CComPtr<IQelWordWizard2> wizard;
        EXPECT_HR(S_OK, com::Object<CQelWordWizard>::CreateInstance(IID_IQelWordWizard2,
                                                                     reinterpret_cast<void**>(&wizard)));
        EXPECT_HR(S_OK, wizard->put_WordApplication(w->app().GetInterfacePtr()));
        EXPECT_HR(S_OK, wizard->LoadTemplate(CComBSTR(templ.c_str()), FALSE));
        CWizardSheet* sheet = static_cast<CQelWordWizard*>(wizard.p)->Sheet();
        CReportPageList& list = sheet->ReportList();
        list.AddPage(*sheet->TemplatePage(0), true, false, false);
        for (const std::u16string& image : images) {
            list.AddPage(*sheet->TemplatePage(1), true, false, false);
            list.Row(list.RowCount() - 1)->irImages.at(0)->Open(image, false, 0, 0, true);
        }
        list.AddPage(*sheet->TemplatePage(2), true, false, false);
        CComPtr<IQelWordWizard> first;
        wizard->QueryInterface(IID_IQelWordWizard, reinterpret_cast<void**>(&first));
        documentsBefore = w->app().GetDocuments().GetCount();
        object->SetBusy(true);
        const int result = BuildReport(object, first, templ);
        object->SetBusy(false);
        return result;
    }

    _DocumentPtr Report() const
    {
        return w->app().GetDocuments().Item(CComVariant(static_cast<int>(documentsBefore + 1)));
    }

    std::vector<std::u16string> Bookmarks() const
    {
        const BookmarksPtr marks = Report().GetBookmarks();
        marks.PutShowHidden(VARIANT_TRUE);
        std::vector<std::u16string> names;
        for (long i = 1; i <= marks.GetCount(); ++i) names.push_back(marks.Item(CComVariant(static_cast<int>(i))).GetName());
        marks.PutShowHidden(VARIANT_FALSE);
        return names;
    }

    static inline bool registered_ = false;
    std::string previousTmp_;
    qeltest::TempDir temp;
    qeltest::TempDir files;
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    SAFEARRAY* custom = nullptr;
    long documentsBefore = 0;
};

TEST_F(SumTableReport, ATemplatesSummaryTableIsFilledInTheReport)
{
    const std::u16string templ = MakeTemplate(kTag);
    const std::vector<std::u16string> images = {
        wizardtest::WriteCommentedImage(files.path(), {{"Shot", "IR_0001"}}),
        wizardtest::WriteCommentedImage(files.path(), {{"Shot", "IR_0003"}}),
        wizardtest::WriteCommentedImage(files.path(), {{"Shot", "IR_0007"}}),
    };
    ASSERT_EQ(1, Build(templ, images));
    const _DocumentPtr report = Report();
    ASSERT_EQ(1, report.GetTables().GetCount());
    const TablePtr table = report.GetTables().Item(1);

    // The template's two rows give way to its header row, as the template's author wrote
    // it, and a row for each IR page: the cover is page 1, the inspections pages 2 to 4,
    // each with its own image's comment.
    const Grid expected = {
        {u"Spot", u"Value"},
        {u"2", u"IR_0001"},
        {u"3", u"IR_0003"},
        {u"4", u"IR_0007"},
    };
    EXPECT_EQ(expected, Texts(table));
    for (long c = 1; c <= 2; ++c) EXPECT_EQ(-1, table.GetRows().Item(1).GetCells().Item(c).GetRange().GetBold());

    // Still the summary table it was: the tag covers the filled table and the add-in has
    // it filed under the report's key, so that the right-click menu finds it.
    EXPECT_EQ(std::vector<std::u16string>{kTag}, Bookmarks());
    const BookmarksPtr marks = report.GetBookmarks();
    marks.PutShowHidden(VARIANT_TRUE);
    const RangePtr tagged = marks.Item(CComVariant(kTag)).GetRange();
    EXPECT_EQ(table.GetRange().GetStart(), tagged.GetStart());
    EXPECT_EQ(table.GetRange().GetEnd(), tagged.GetEnd());
    marks.PutShowHidden(VARIANT_FALSE);
    ASSERT_EQ(1u, object->SumTables().size());
    EXPECT_EQ(SumTableKey(kTag, report.GetPath(), report.GetName()), object->SumTables().begin()->first);
}

}  // namespace
}  // namespace sumtable_report_test
