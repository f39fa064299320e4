// worddemo <folder>: a two-page document made through the word processor's object model
// (a bold title, a DOCVARIABLE field, a table, a header "Page n of m") printed to
// <folder>/word-demo.pdf, and each page drawn as the test interface draws it to
// <folder>/word-demo-render-<n>.png.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "om/Objects.h"
#include "win/text.h"
#include "word/wrappers.h"

using namespace Word;

namespace {

// Wraps a character position as an integer VARIANT, the form the document's Range call takes its
// start and end in.
CComVariant I4(long n) { return CComVariant(static_cast<int>(n)); }

// A collapsed range in front of the story's final paragraph mark.
RangePtr End(const _DocumentPtr& doc)
{
    // GetEnd counts the story's final paragraph mark, so one less puts the insertion point just
    // before it. In an empty document the content is only that mark, so the range is 0 to 0.
    const long end = doc.GetContent().GetEnd() - 1;
    return doc.Range(I4(end), I4(end));
}

// The text goes in front of the final mark with its own "\r", so each call adds one paragraph and
// the mark stays last. Empty text adds a blank paragraph.
void Paragraph(const _DocumentPtr& doc, std::u16string_view text) { End(doc).PutText(std::u16string(text) + u"\r"); }

int Run(const std::filesystem::path& folder)
{
    _ApplicationPtr app;
    CheckHr(word::CreateApplication(IID__Application, reinterpret_cast<void**>(&app)));
    CComQIPtr<IWordStandInTest> test{static_cast<IUnknown*>(app.GetInterfacePtr())};
    _DocumentPtr doc = app.GetDocuments().Add();

    doc.GetVariables().Item(CComVariant(CComBSTR(u"Site"))).PutValue(u"North hall, line 3");
    Paragraph(doc, u"Thermal inspection report");
    // "Thermal inspection report" is 25 characters, so 0 to 25 covers exactly the title. -1 is the
    // object model's true.
    doc.Range(I4(0), I4(25)).PutBold(-1);
    RangePtr at = End(doc);
    at.PutText(u"Site: ");
    // A fresh end range is taken, so the field lands after "Site: " rather than over it.
    at = End(doc);
    doc.GetFields().Add(at, u"DOCVARIABLE Site");
    Paragraph(doc, u"");
    Paragraph(doc, u"Measured spots:");
    TablePtr table = doc.GetTables().Add(End(doc), 4, 3);
    const char16_t* cells[] = {u"Spot", u"Min (\u00B0C)", u"Max (\u00B0C)", u"Sp1", u"20.5", u"31.0",
                               u"Sp2", u"19.8",           u"35.2",           u"Sp3", u"21.1", u"44.7"};
    // Fills the cells row by row with 1-based indices. For example, i = 5 gives row 2, column 3,
    // which gets "31.0".
    for (long i = 0; i < 12; ++i) table.Cell(i / 3 + 1, i % 3 + 1).GetRange().PutText(cells[i]);
    table.GetRows().Item(1).GetRange().PutBold(-1);
    Paragraph(doc, u"The hottest spot, Sp3, lies above the alarm level and is marked red.");
    // The form feed is a page break, which starts the second page.
    End(doc).PutText(u"\f");
    Paragraph(doc, u"Second page: notes and recommendations follow the measurements of the first page.");

    RangePtr header = doc.StoryRange(wdPrimaryHeaderStory);
    header.PutText(u"Page  of ");
    RangePtr page = doc.StoryRange(wdPrimaryHeaderStory);
    // Position 5 lies between the two spaces of "Page  of ", where the page number goes.
    page.SetRange(5, 5);
    page.GetFields().Add(page, u"PAGE", CComVariant(false));
    RangePtr count = doc.StoryRange(wdPrimaryHeaderStory);
    // The end is read after the PAGE field is in, so NUMPAGES lands after "of ", before the
    // header's paragraph mark.
    const long end = count.GetEnd() - 1;
    count.SetRange(end, end);
    count.GetFields().Add(count, u"NUMPAGES", CComVariant(false));

    // The page count read here bounds the render loop below.
    const long pages = app.GetSelection().Information(wdNumberOfPagesInDocument).lVal;
    const std::filesystem::path pdf = folder / "word-demo.pdf";
    CComVariant background(false), output(CComBSTR(win::Utf8ToWide(pdf.string()))), toFile(false);
    CheckHr(doc->PrintOut(&background, nullptr, nullptr, &output, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          &toFile, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    std::printf("word processor: %ld pages printed to %s\n", pages, pdf.string().c_str());
    for (long k = 1; k <= pages; ++k) {
        BSTR png = nullptr;
        CheckHr(test->RenderPage(doc.GetInterfacePtr(), k, 100, &png));
        const std::filesystem::path file = folder / ("word-demo-render-" + std::to_string(k) + ".png");
        // The PNG bytes come packed in a BSTR, so the byte length is written, not the character
        // count.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png), SysStringByteLen(png));
        SysFreeString(png);
    }
    // 0 closes the document and quits without saving.
    doc.Close(CComVariant(0));
    app.Quit(CComVariant(0));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: worddemo <folder>\n");
        return 2;
    }
    try {
        return Run(argv[1]);
    } catch (const _com_error& e) {
        std::fprintf(stderr, "worddemo: a call failed with 0x%08X\n", static_cast<unsigned>(e.Error()));
        return 1;
    }
}
