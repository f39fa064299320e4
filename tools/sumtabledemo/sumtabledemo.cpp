// qelsumtabledemo FOLDER: a summary table made by the add-in's Summary table command. The
// word processor is made through its registration in QEL_REGISTRY's registry, so it loads
// the add-in as it does at every start (the word processor, the add-in, the SDK, the
// dialog manager, the table manager and the display controls must be registered there, as
// `make demo` leaves them). A new document gets each of the demo's images in an IR viewer
// on a page of its own, with a spot and a box on it. The user clicks into the text after
// the viewers and on the toolbar's Summary table button; a script answers the Columns
// dialog with three columns, each chosen in the Column contents dialog: the spot's value,
// the box's maximum and the page number. Both dialogs are drawn as the user sees them to
// FOLDER/dialogs-sumtable-columns.png and FOLDER/dialogs-sumtable-column.png. The table is
// listed, the document printed to FOLDER/sumtable.pdf and its pages drawn as they print to
// FOLDER/sumtable-page-<n>.png.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ColumnContentsDlg.h"
#include "ColumnsDlg.h"
#include "DemoControls.h"
#include "DemoWord.h"
#include "DemoScenes.h"
#include "FffSynth.h"
#include "InsertCtrl.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "com/atl.h"
#include "ole/oleidl.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;
using qeldemo::Check;
using qeldemo::Failed;
using qeldemo::Pump;
using win::ui::Dialog;

constexpr const char16_t* kViewerProgId = u"QelGraphics.QelIRViewer.1";
constexpr SHORT kToolSelect = 0;
constexpr SHORT kToolArea = 1;
constexpr WORD kProgressTemplate = 205;
constexpr int kPageDpi = 100;
// The Column contents dialog's rows of the categories used, and their values' rows.
constexpr int kPageRow = 0, kSpotsRow = 4, kAreasRow = 6;
constexpr int kSpotValue = 0, kAreaMaximum = 0, kPageNumber = 0;

std::string Utf8(const std::u16string& text) { return win::WideToUtf8(text); }

// The selection collapsed in front of the story's final paragraph mark.
void SelectEnd(const _ApplicationPtr& app, const _DocumentPtr& doc)
{
    const long end = doc.GetContent().GetEnd() - 1;
    app.GetSelection().SetRange(end, end);
}

// A paragraph of text at the end of the document, the selection after it.
void Paragraph(const _ApplicationPtr& app, const _DocumentPtr& doc, const std::u16string& text)
{
    const long end = doc.GetContent().GetEnd() - 1;
    doc.Range(CComVariant(static_cast<int>(end)), CComVariant(static_cast<int>(end))).PutText(text + u"\r");
    SelectEnd(app, doc);
}

void PageBreak(const _ApplicationPtr& app, const _DocumentPtr& doc)
{
    SelectEnd(app, doc);
    app.GetSelection().InsertBreak(wdPageBreak);
    SelectEnd(app, doc);
}

HWND WindowOf(IUnknown* control)
{
    CComQIPtr<IOleWindow> window{control};
    HWND hwnd = nullptr;
    if (!window || FAILED(window->GetWindow(&hwnd)) || !hwnd) throw Failed("the viewer has no window");
    return hwnd;
}

void WriteBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out) throw Failed("writing " + file.string());
}

// The dialog as the user sees it, drawn once the script has put it in the state shown.
void Draw(const Dialog& d, const fs::path& file)
{
    UpdateWindow(d.hwnd());
    Check(win::WriteWindowPng(d.hwnd(), win::Utf8ToWide(file.string()).c_str()), "drawing " + file.string());
    std::printf("  drawn to %s\n", file.string().c_str());
}

// One viewer on a page of its own holding the scene, with a spot at the image's centre
// and a box over its middle drawn by the mouse.
void ViewerPage(const _ApplicationPtr& app, const _DocumentPtr& doc, IWordStandInTest* test, const qeldemo::Scene& scene,
                const fs::path& file, bool first)
{
    if (!first) PageBreak(app, doc);
    Paragraph(app, doc, win::Utf8ToWide(std::string("Image ") + scene.file + ": " + scene.what));
    CComPtr<IUnknown> control = InsertControl(app.GetInterfacePtr(), kViewerProgId, true, 0, 0);
    CComQIPtr<IQelIRViewer3> viewer{control.p};
    if (!viewer) throw Failed("no IR viewer could be inserted");
    const long shapes = doc.GetInlineShapes().GetCount();
    Check(test->FocusControl(doc.GetInlineShapes().Item(shapes).GetInterfacePtr()), "clicking into the viewer");
    Pump();

    CComPtr<IUnknown> unknown;
    Check(viewer->get_IQelImage(&unknown), "the viewer's image");
    CComQIPtr<IQelImage> image{unknown.p};
    if (!image) throw Failed("the viewer's image lacks its interface");
    LONG error = 0;
    Check(image->OpenImgFile(CComBSTR(win::Utf8ToWide(file.string())), &error), error, "opening " + file.string());
    (void)image->put_TempUnit(0);
    Pump();

    CComPtr<IUnknown> analysisUnknown;
    Check(viewer->get_IQelAnalysis(&analysisUnknown), "the viewer's analysis");
    CComQIPtr<IQelAnalysis> analysis{analysisUnknown.p};
    if (!analysis) throw Failed("the viewer's analysis lacks its interface");
    LONG spot = 0;
    Check(analysis->AddSpot(static_cast<SHORT>(scene.options.width / 2), static_cast<SHORT>(scene.options.height / 2),
                            &spot, &error),
          error, "adding the spot");
    qeldemo::Mouse mouse(WindowOf(viewer));
    SHORT old = 0;
    Check(viewer->SetDrawTool(kToolArea, &old), 0, "choosing the box tool");
    mouse.Drag(mouse.At(0.3, 0.3), mouse.At(0.7, 0.7));
    Check(viewer->SetDrawTool(kToolSelect, &old), 0, "choosing the select tool");
    Pump();
}

std::u16string CellText(const CellPtr& cell)
{
    std::u16string text = cell.GetRange().GetText();
    text.resize(text.size() >= 2 ? text.size() - 2 : 0);
    return text;
}

void ListTable(const TablePtr& table)
{
    const RowsPtr rows = table.GetRows();
    for (long r = 1; r <= rows.GetCount(); ++r) {
        const CellsPtr cells = rows.Item(r).GetCells();
        std::string line = "  |";
        for (long c = 1; c <= cells.GetCount(); ++c) {
            line += ' ';
            line += Utf8(CellText(cells.Item(c)));
            line += " |";
        }
        std::printf("%s\n", line.c_str());
    }
}

int Run(const fs::path& folder)
{
    const fs::path images = folder / "sumtable";
    std::error_code ec;
    fs::create_directories(images, ec);
    const std::vector<qeldemo::Scene> scenes = qeldemo::DemoScenes();
    for (const qeldemo::Scene& scene : scenes)
        if (!fffsynth::WriteFile((images / scene.file).string(), fffsynth::BuildFff(scene.options)))
            throw Failed(std::string("writing ") + scene.file);

    qeldemo::DemoWord word = qeldemo::StartWord();
    _ApplicationPtr& app = word.app;
    CComQIPtr<IWordStandInTest>& test = word.test;
    return qeldemo::RunInWord("qelsumtabledemo", word, [&] {
        int result = 0;
        const _DocumentPtr doc = app.GetDocuments().Add();
        Pump();
        for (size_t i = 0; i < scenes.size(); ++i) ViewerPage(app, doc, test, scenes[i], images / scenes[i].file, i == 0);
        std::printf("summary table: %zu viewers, one a page, each with a spot and a box\n", scenes.size());

        // The user clicks into the text after the last viewer, on a page of its own.
        PageBreak(app, doc);
        Paragraph(app, doc, u"Summary of the inspection:");
        Check(test->FocusText(doc.GetInterfacePtr(), doc.GetContent().GetEnd() - 1), "clicking into the text");
        Pump();

        std::vector<std::string> failures;
        win::ui::Script script;
        // The progress window pumps at every row; it needs no answer.
        script.setFailureHandler([&](const std::string& message) {
            if (message.find("modeless dialog " + std::to_string(kProgressTemplate)) == std::string::npos)
                failures.push_back(message);
        });
        script.dialog(IDD_SUMTABLE_COLUMNS, [&](Dialog& d) {
            for (int i = 0; i < 3; ++i) d.click(IDC_COLUMNS_ADD);
            d.select(IDC_COLUMNS_LIST, 1);
            Draw(d, folder / "dialogs-sumtable-columns.png");
            d.click(IDOK);
        });
        const struct {
            int category, value;
            bool draw;
        } columns[] = {{kSpotsRow, kSpotValue, false}, {kAreasRow, kAreaMaximum, true}, {kPageRow, kPageNumber, false}};
        for (const auto& c : columns)
            script.dialog(IDD_SUMTABLE_COLUMN, [&folder, c](Dialog& d) {
                d.select(IDC_COLUMN_CATEGORIES, c.category);
                d.select(IDC_COLUMN_VALUES, c.value);
                if (c.draw) Draw(d, folder / "dialogs-sumtable-column.png");
                d.click(IDOK);
            });
        VARIANT_BOOL cancel = VARIANT_FALSE;
        Check(test->Click(CComBSTR(u"TavTbSumTable"), &cancel), "clicking Summary table");
        Pump();
        if (!failures.empty()) throw Failed("the scripted user: " + failures.front());
        if (script.stepsLeft() != 0) throw Failed("the Summary table command did not ask for its columns");
        if (doc.GetTables().GetCount() != 1) throw Failed("the command made no table");

        const BookmarksPtr marks = doc.GetBookmarks();
        marks.PutShowHidden(VARIANT_TRUE);
        std::string tag;
        for (long i = 1; i <= marks.GetCount(); ++i) tag = Utf8(marks.Item(CComVariant(static_cast<int>(i))).GetName());
        marks.PutShowHidden(VARIANT_FALSE);
        std::printf("  the table, tagged %s:\n", tag.c_str());
        ListTable(doc.GetTables().Item(1));

        const fs::path pdf = folder / "sumtable.pdf";
        CComVariant background(false), output(CComBSTR(win::Utf8ToWide(pdf.string()))), toFile(false);
        Check(doc->PrintOut(&background, nullptr, nullptr, &output, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            &toFile, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              "printing");
        std::printf("  printed to %s\n", pdf.string().c_str());
        CComVariant pages = app.GetSelection().Information(wdNumberOfPagesInDocument);
        Check(pages.ChangeType(VT_I4), "the page count");
        for (long page = 1; page <= pages.lVal; ++page) {
            BSTR png = nullptr;
            Check(test->RenderPage(doc.GetInterfacePtr(), page, kPageDpi, &png), "drawing a page");
            const std::string bytes(reinterpret_cast<const char*>(png), SysStringByteLen(png));
            SysFreeString(png);
            const fs::path file = folder / ("sumtable-page-" + std::to_string(page) + ".png");
            WriteBytes(file, bytes);
            std::printf("  page %ld drawn to %s\n", page, file.string().c_str());
        }
        return result;
    });
}

}  // namespace

int main(int argc, char** argv) { return qeldemo::DemoMain(argc, argv, "qelsumtabledemo", Run); }
