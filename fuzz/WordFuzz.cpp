#include "WordFuzz.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "WordSession.h"
#include "com/storage.h"
#include "model/Content.h"
#include "om/Objects.h"
#include "win/text.h"
#include "word/errors.h"

namespace qelfuzz {

namespace fs = std::filesystem;
using namespace Word;

namespace {

// A file that cannot be opened gives an empty vector, since the stream iterator then starts at its
// end.
Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Saves the session's document into the scratch folder and returns the file's bytes.
Bytes Saved(wordtest::WordSession& w, const std::string& name, long format = wdFormatDocument)
{
    // The scratch file is created empty first and SaveAs writes over it. Its bytes are read back
    // through the path in UTF-8.
    const std::u16string path = ScratchFile(name, {});
    w.doc().SaveAs(path, format);
    return ReadFile(win::WideToUtf8(path));
}

// A stop that libFuzzer records as a finding, with the reason in its log.
[[noreturn]] void Finding(const std::string& what)
{
    std::fprintf(stderr, "word fuzz finding: %s\n", what.c_str());
    std::abort();
}

// Runs one step of the walk; a step the object model refuses is an answer, not a finding.
template <typename F>
void Step(F&& f)
{
    // Only _com_error is caught; any other exception still ends the run. Steps nest, so a refused
    // call inside a loop ends only that inner step, and the loop around it goes on.
    try {
        f();
    } catch (const _com_error&) {
    }
}

void WalkRange(const RangePtr& r)
{
    // Each read is its own step, so a range that refuses its text still has its formatting and
    // page number read.
    Step([&] { (void)r.GetText(); });
    Step([&] { (void)r.GetBold(); });
    Step([&] { (void)r.GetFont().GetColor(); });
    Step([&] { (void)r.Information(wdActiveEndPageNumber); });
}

// A document with an inline control, a picture and a floating control, written the way
// the stand-in stores them: the controls' classes are not registered where the target
// runs, so their stored state is kept and written back as it came.
Bytes ShapesDocument()
{
    namespace model = word::model;
    model::DocumentContent content;
    content.builtIn = model::DefaultBuiltIns();
    model::StoredStory story;
    // Five units, 'a', a shape, a paragraph mark, a shape and a paragraph mark, are covered by one
    // run of length 5. The two shape units match the two inline shape records set below.
    story.state.units = {u'a', model::kShapeUnit, model::kParagraph, model::kShapeUnit, model::kParagraph};
    story.state.runs = {model::Run{5, {}}};
    model::InlineShapeRec control;
    control.kind = model::kShapeControl;
    control.width = 120;
    control.height = 80;
    control.number = 1;
    // The floating shape takes the same class and program id, and both stored objects below get
    // this class through SetClass.
    control.clsid = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0C001");
    control.progId = u"QelTest.FakeControl.1";
    model::InlineShapeRec picture;
    picture.kind = model::kShapePicture;
    picture.width = 3;
    picture.height = 2;
    picture.number = 1;
    model::FloatingShapeRec floating;
    floating.anchor = 3;
    floating.left = 10;
    floating.top = 20;
    floating.width = 50;
    floating.height = 40;
    // Numbers 1 and 2 of the control and the floating shape line up with the storages _1 and _2
    // under Objects, and the picture's number 1 lines up with _1 under Pictures.
    floating.number = 2;
    floating.clsid = control.clsid;
    floating.progId = control.progId;
    story.state.shapes = {control, picture};
    story.state.floating = {floating};
    content.stories.push_back(story);
    const Bytes stream = model::WriteContent(content);

    const std::u16string path = ScratchFile("shapes.doc", {});
    constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE;
    {
        CComPtr<IStorage> root, objects, pictures;
        if (FAILED(StgCreateDocfile(path.c_str(), kWrite, 0, &root))) throw std::runtime_error("no scratch file");
        // A stream that fails to be created or written throws, which ends the seed rather than
        // leaving it short.
        const auto put = [&](IStorage* in, LPCOLESTR name, const Bytes& bytes) {
            CComPtr<IStream> s;
            if (FAILED(in->CreateStream(name, kWrite, 0, 0, &s)) ||
                FAILED(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr)))
                throw std::runtime_error("a seed stream is not written");
        };
        put(root, u"Content", stream);
        root->CreateStorage(u"Objects", kWrite, 0, 0, &objects);
        for (LPCOLESTR name : {u"_1", u"_2"}) {
            CComPtr<IStorage> object;
            objects->CreateStorage(name, kWrite, 0, 0, &object);
            object->SetClass(control.clsid);
            put(object, u"Contents", Bytes{'F', 'K', 'C', '1', 0, 0, 255, 0, 0xE9, 3, 0, 0, 1, 0, 0, 0, 'x', 0});
        }
        root->CreateStorage(u"Pictures", kWrite, 0, 0, &pictures);
        // A bitmap of 54 header bytes and 24 more. Width 3 at offset 18 and height 2 at offset 22
        // match the picture record's size.
        Bytes bmp(54 + 24, 0);
        bmp[0] = 'B';
        bmp[1] = 'M';
        bmp[18] = 3;
        bmp[22] = 2;
        put(pictures, u"_1", bmp);
        root->Commit(STGC_DEFAULT);
    }
    return ReadFile(win::WideToUtf8(path));
}

}  // namespace

// Each session sits in its own scope and is gone before the next is created. tables.doc and
// tables.dot come from the same session, saved once as a document and once as a template.
std::vector<std::pair<std::string, Bytes>> WordDocumentFiles()
{
    std::vector<std::pair<std::string, Bytes>> files;
    {
        wordtest::WordSession w;
        w.paragraph(u"Plain text");
        files.emplace_back("plain.doc", Saved(w, "plain.doc"));
    }
    {
        wordtest::WordSession w;
        // A 2-by-3 table takes the six cell texts. The DOCVARIABLE field's result 7 agrees with
        // the variable _Tb2 set on the next line.
        w.paragraph(u"Report").table(2, 3, u"_Tb1", {u"a", u"b", u"c", u"d", u"e", u"f"});
        w.field(u" DOCVARIABLE _Tb2 ", u"7").pageBreak().paragraph(u"Next page");
        w.variable(u"_Tb2", u"7").variable(u"Operator", u"Anna");
        // Properties of four value types: integer, string, double and boolean.
        w.property(u"VOKR", CComVariant(1)).property(u"Site", CComVariant(L"Plant 4"));
        w.property(u"Ratio", CComVariant(0.25)).property(u"Checked", CComVariant(true));
        // The bookmark spans 0 to 6, the six characters of "Report".
        w.bookmark(u"title", 0, 6);
        w.doc().GetTables().Item(1).GetRows().PutAlignment(wdAlignRowCenter);
        w.doc().GetTables().Item(1).Cell(2, 2).GetRange().PutBold(-1);
        w.doc().GetTables().Item(1).Cell(1, 1).GetRange().GetFont().PutColor(0x0000FF);
        w.doc().StoryRange(wdPrimaryHeaderStory).PutText(u"Header");
        w.doc().StoryRange(wdFirstPageFooterStory).PutText(u"Footer");
        files.emplace_back("report.doc", Saved(w, "report.doc"));
    }
    {
        wordtest::WordSession w;
        w.table(1, 1, u"_stb1", {u"x"}).emptyParagraphs(2).table(3, 2, u"_Tb2");
        w.field(u" DOCPROPERTY VOKR ", u"1").field(u" PAGE ").paragraph(u"end");
        // Two injected properties whose names differ only in case, each with a different value
        // type.
        w.injectProperty(u"Dup", CComVariant(static_cast<short>(3))).injectProperty(u"dup", CComVariant(L"x"));
        // _Hidden is an empty bookmark at 1, and whole runs from 0 to one short of the session's
        // length.
        w.bookmark(u"_Hidden", 1, 1).bookmark(u"whole", 0, w.length() - 1);
        files.emplace_back("tables.doc", Saved(w, "tables.doc"));
        files.emplace_back("tables.dot", Saved(w, "tables.dot", wdFormatTemplate));
    }
    files.emplace_back("shapes.doc", ShapesDocument());
    return files;
}

// Throws when the bytes do not open as a compound file or have no "Content" stream, rather than
// giving an empty seed.
Bytes ContentStreamOf(const Bytes& documentFile)
{
    const std::u16string path = ScratchFile("content-of.doc", documentFile);
    CComPtr<IStorage> root;
    if (FAILED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root)))
        throw std::runtime_error("a saved document does not open as a compound file");
    CComPtr<IStream> stream;
    if (FAILED(root->OpenStream(u"Content", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)))
        throw std::runtime_error("a saved document has no content stream");
    return StreamBytes(stream);
}

void OpenAndWalk(const std::u16string& path)
{
    _ApplicationPtr app;
    // With no application or no test interface there is nothing to check, so the input passes
    // silently.
    if (FAILED(word::CreateApplication(IID__Application, reinterpret_cast<void**>(&app)))) return;
    CComPtr<IWordStandInTest> test;
    if (FAILED(app->QueryInterface(IID_IWordStandInTest, reinterpret_cast<void**>(&test)))) return;
    (void)test->SetMeasurer(6.0f);
    DocumentsPtr docs = app.GetDocuments();

    _DocumentPtr doc;
    try {
        // Only WDE_BAD_FILE counts as a proper refusal. Any other error code, or a document still
        // in Documents after the refusal, is a finding.
        doc = docs.Open(path);
    } catch (const _com_error& e) {
        if (e.Error() != WDE_BAD_FILE) Finding("Open refused a file with " + std::to_string(e.Error()));
        if (docs.GetCount() != 0) Finding("a refused file left a document open");
        return;
    }

    BSTR broken = nullptr;
    // CheckInvariants hands back the broken rules as text, and an empty text means none. If the
    // call itself fails, the check is skipped.
    if (SUCCEEDED(test->CheckInvariants(doc.GetInterfacePtr(), &broken))) {
        const std::string rules = win::WideToUtf8(TakeText(broken));
        if (!rules.empty()) Finding("an opened document breaks its rules:\n" + rules);
    }

    WalkRange(doc.GetContent());
    // Takes every story constant from the main text up to the first-page footer in turn; a story
    // that is refused ends only its own step.
    for (long story = wdMainTextStory; story <= wdFirstPageFooterStory; ++story)
        Step([&] { WalkRange(doc.StoryRange(story)); });
    Step([&] {
        TablesPtr tables = doc.GetTables();
        // These collections count from 1, so each loop runs from 1 through GetCount inclusive.
        for (long t = 1; t <= tables.GetCount(); ++t) {
            TablePtr table = tables.Item(t);
            WalkRange(table.GetRange());
            Step([&] { (void)table.GetRows().GetAlignment(); });
            Step([&] { (void)table.GetBorders().GetOutsideLineStyle(); });
            Step([&] {
                ColumnsPtr columns = table.GetColumns();
                for (long c = 1; c <= columns.GetCount(); ++c) (void)columns.Item(c).GetWidth();
            });
            Step([&] {
                RowsPtr rows = table.GetRows();
                for (long r = 1; r <= rows.GetCount(); ++r) {
                    CellsPtr cells = rows.Item(r).GetCells();
                    for (long c = 1; c <= cells.GetCount(); ++c) {
                        CellPtr cell = cells.Item(c);
                        WalkRange(cell.GetRange());
                        (void)cell.GetWidth();
                    }
                }
            });
        }
    });
    Step([&] {
        FieldsPtr fields = doc.GetFields();
        for (long f = 1; f <= fields.GetCount(); ++f) {
            FieldPtr field = fields.Item(f);
            WalkRange(field.GetCode());
            Step([&] { WalkRange(field.GetResult()); });
        }
    });
    Step([&] {
        BookmarksPtr marks = doc.GetBookmarks();
        // Shows hidden bookmarks, such as the seeds' _Hidden, before the count is taken.
        marks.PutShowHidden(VARIANT_TRUE);
        for (long b = 1; b <= marks.GetCount(); ++b) {
            BookmarkPtr mark = marks.Item(CComVariant(static_cast<int>(b)));
            (void)mark.GetName();
            WalkRange(mark.GetRange());
        }
    });
    Step([&] {
        VariablesPtr vars = doc.GetVariables();
        for (long v = 1; v <= vars.GetCount(); ++v) {
            VariablePtr var = vars.Item(CComVariant(static_cast<int>(v)));
            (void)var.GetName();
            (void)var.GetValue();
        }
    });
    // Custom properties first, then built-in ones. Each value read sits in its own step, so a
    // refused value still leaves the rest of the list read.
    for (bool custom : {true, false}) {
        Step([&] {
            Office::DocumentPropertiesPtr props(custom ? doc.GetCustomDocumentProperties().p
                                                       : doc.GetBuiltInDocumentProperties().p);
            for (long p = 1; p <= props.GetCount(); ++p) {
                Office::DocumentPropertyPtr prop = props.GetItem(CComVariant(static_cast<int>(p)));
                (void)prop.GetName();
                (void)prop.GetType();
                Step([&] { (void)prop.GetValue(); });
            }
        });
    }
    Step([&] { (void)doc.GetAttachedTemplate().GetName(); });
    Step([&] {
        InlineShapesPtr shapes = doc.GetInlineShapes();
        for (long i = 1; i <= shapes.GetCount(); ++i) {
            InlineShapePtr shape = shapes.Item(i);
            (void)shape.GetWidth();
            WalkRange(shape.GetRange());
            Step([&] { (void)shape.GetOLEFormat().GetClassType(); });
            Step([&] { (void)shape.GetOLEFormat().GetObject(); });
        }
    });
    Step([&] {
        ShapesPtr shapes = doc.GetShapes();
        for (long i = 1; i <= shapes.GetCount(); ++i) {
            ShapePtr shape = shapes.Item(i);
            Step([&] { WalkRange(shape.GetAnchor()); });
            Step([&] { (void)shape.GetOLEFormat().GetProgID(); });
        }
    });
    // The whole story through the clipboard into a new document: the fragment is read
    // with the same checks as a file.
    Step([&] {
        // The whole main story goes to the clipboard and into a new document. That document's
        // rules are checked as an opened file's are, and it is closed unsaved.
        doc.GetContent().Copy();
        _DocumentPtr pasted = docs.Add();
        pasted.GetContent().Paste();
        BSTR pastedRules = nullptr;
        if (SUCCEEDED(test->CheckInvariants(pasted.GetInterfacePtr(), &pastedRules))) {
            const std::string rules = win::WideToUtf8(TakeText(pastedRules));
            if (!rules.empty()) Finding("a pasted document breaks its rules:\n" + rules);
        }
        pasted.Close(CComVariant(false));
    });

    // What was loaded must save again and open to the same text.
    const std::u16string copy = path + u".saved.doc";
    // The text is taken before saving. The copy is written next to the input, as the input's path
    // plus ".saved.doc".
    std::u16string text;
    Step([&] { text = doc.GetContent().GetText(); });
    try {
        // Failing to save is a finding rather than a refused step, so the save sits outside Step.
        doc.SaveAs(copy);
    } catch (const _com_error& e) {
        Finding("a loaded document does not save: " + std::to_string(e.Error()));
    }
    // The original is closed unsaved before the copy is opened.
    Step([&] { doc.Close(CComVariant(false)); });
    try {
        // The copy must open, and it must give the same text as before the save; a miss on either
        // is a finding.
        _DocumentPtr again = docs.Open(copy);
        if (again.GetContent().GetText() != text) Finding("a saved copy opens to other text");
        again.Close(CComVariant(false));
    } catch (const _com_error& e) {
        Finding("a saved copy does not open: " + std::to_string(e.Error()));
    }
}

}  // namespace qelfuzz
