// Reading report templates made by the template builder: how pages are cut, what each page
// offers, the properties of the first page, and that the template is closed again however
// the reading ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TemplateBuilder.h"
#include "TemplateReader.h"
#include "testing/support.h"
#include "win/text.h"

using wizardtest::Comments;
using wizardtest::TemplateBuilder;

namespace {

// The page ids in list order.
std::vector<LONG> Ids(const std::vector<CTemplatePage*>& pages)
{
    std::vector<LONG> ids;
    for (const CTemplatePage* p : pages) ids.push_back(p->id);
    return ids;
}

// Formats each comment as "id label=value". Custom properties and template comments show the id
// -1.
std::vector<std::string> Texts(const CTextCmtList& list)
{
    std::vector<std::string> out;
    for (const CTextCmtItem& c : list)
        out.push_back(std::to_string(c.id) + " " + win::WideToUtf8(c.label) + "=" + win::WideToUtf8(c.value));
    return out;
}

}  // namespace

class TemplateReading : public ::testing::Test {
protected:
    // Registers once for the whole suite. The result is kept so that every test fails in SetUp if
    // registration failed.
    static void SetUpTestSuite() { registered_ = wizardtest::RegisterTemplateServers(); }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the template's servers";
        // The reader uses the builder's word processor instance, so OpenDocuments sees what the
        // reader opens and closes.
        reader.wordApp = b.app().GetInterfacePtr();
        // Taken before each test and compared in TearDown, so any test that leaves the template
        // open fails.
        documentsBefore = OpenDocuments();
    }
    void TearDown() override
    {
        EXPECT_EQ(documentsBefore, OpenDocuments()) << "the template was left open";
    }

    long OpenDocuments() const { return b.app().GetDocuments().GetCount(); }
    // Makes the named member fail with hr after `after` successful calls. The failure loop passes
    // S_OK to stop the injection before its next case.
    HRESULT Fail(const char16_t* member, long after, HRESULT hr = E_FAIL)
    {
        CComBSTR name(member);
        return b.test()->FailNextCall(name, after, hr);
    }
    // at() throws on a bad index. The tests check the page count first.
    const CTemplatePage& Page(size_t i) const { return *reader.allPages.at(i); }

    static inline bool registered_ = false;
    qeltest::TempDir dir;
    // Declared after dir, which it needs when it is constructed.
    TemplateBuilder b{dir.path()};
    CTemplateReader reader;
    long documentsBefore = 0;
};

TEST_F(TemplateReading, PagesThatFlowOnAreOneTemplatePageEndingBeforeTheBreak)
{
    // flowOn makes "one" and "two" a single template page, and the page break starts a second one.
    b.text(u"one").flowOn().text(u"two").pageBreak().text(u"three");
    const std::u16string content = b.doc().GetContent().GetText();
    const long length = b.doc().GetContent().GetEnd();
    // A missing form feed gives npos. Converted to long this is -1 here, which the ASSERT catches.
    const long breakAt = static_cast<long>(content.find(u'\f'));
    ASSERT_NE(-1, breakAt);
    const std::u16string path = b.save("flow.dot");

    reader.ReadTemplate(path, false);

    EXPECT_EQ(win::WideToUtf8(path), win::WideToUtf8(reader.templateName));
    ASSERT_EQ(2u, reader.allPages.size());
    EXPECT_EQ(0, Page(0).id);
    EXPECT_EQ(0, Page(0).start);
    // The first page ends at the break character, and the second begins one past it and ends at
    // the document's end.
    EXPECT_EQ(breakAt, Page(0).end);
    EXPECT_EQ(1, Page(1).id);
    EXPECT_EQ(breakAt + 1, Page(1).start);
    EXPECT_EQ(length, Page(1).end);
}

TEST_F(TemplateReading, HeaderPagesAroundAndBetweenThePagesWithPlaces)
{
    // The five pages are cover, viewer, notes, viewer with photo, and closing.
    b.text(u"cover").pageBreak()
        .viewer({{"Location", "Roof"}}).pageBreak()
        .text(u"notes").pageBreak()
        .viewer().photo().pageBreak()
        .text(u"closing");
    reader.ReadTemplate(b.save("sections.dot"), false);

    ASSERT_EQ(5u, reader.allPages.size());
    EXPECT_EQ((std::vector<LONG>{0}), Ids(reader.leadingHeaders));
    // The notes header between two pages with places counts among the image pages. Only the
    // headers before the first and after the last such page are leading or trailing.
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), Ids(reader.imagePages));
    EXPECT_EQ((std::vector<LONG>{4}), Ids(reader.trailingHeaders));
    // Set to 1 here because a header page sits between pages with places. Compare the 0 in the
    // tests with consecutive pages and with no places.
    EXPECT_EQ(1, reader.headerColumn);
    const std::vector<LONG> headers = {Page(0).isHeader, Page(1).isHeader, Page(2).isHeader, Page(3).isHeader,
                                       Page(4).isHeader};
    EXPECT_EQ((std::vector<LONG>{1, 0, 1, 0, 1}), headers);
    EXPECT_EQ(1, Page(1).NumIR());
    EXPECT_EQ(1, Page(3).NumPhotos());
    // Every page has its summary picture.
    for (const auto& page : reader.allPages) {
        ASSERT_NE(nullptr, page->summaryBitmap);
        BITMAP bm{};
        ASSERT_NE(0, GetObjectW(page->summaryBitmap, sizeof bm, &bm));
        // A full read gives every page, header or not, a 48 x 80 summary.
        EXPECT_EQ(48, bm.bmWidth);
        EXPECT_EQ(80, bm.bmHeight);
    }
}

TEST_F(TemplateReading, ATemplateWithoutPlacesIsAllLeadingHeaders)
{
    // None of the three pages has a viewer or photo place.
    b.text(u"a").pageBreak().text(u"b").resultTable().profile().pageBreak().text(u"c");
    reader.ReadTemplate(b.save("text.dot"), false);

    EXPECT_EQ((std::vector<LONG>{0, 1, 2}), Ids(reader.leadingHeaders));
    EXPECT_TRUE(reader.imagePages.empty());
    EXPECT_TRUE(reader.trailingHeaders.empty());
    EXPECT_EQ(0, reader.headerColumn);
    // A page with only a table and a graph has no place: a header page all the same.
    EXPECT_EQ(1, Page(1).isHeader);
    EXPECT_EQ(1, Page(1).numTables);
    EXPECT_EQ(1, Page(1).numProfiles);
}

TEST_F(TemplateReading, ConsecutivePagesWithPlacesShowNoHeaderColumn)
{
    b.viewer().pageBreak().photo().pageBreak().text(u"end");
    reader.ReadTemplate(b.save("two.dot"), false);

    EXPECT_TRUE(reader.leadingHeaders.empty());
    EXPECT_EQ((std::vector<LONG>{0, 1}), Ids(reader.imagePages));
    EXPECT_EQ((std::vector<LONG>{2}), Ids(reader.trailingHeaders));
    EXPECT_EQ(0, reader.headerColumn);
}

TEST_F(TemplateReading, EachPageCountsItsOwnPlacesGraphsAndTables)
{
    // The photos counted include the floating one. Tables count the two plain result tables and
    // "Res_Tb9", which makes three.
    b.viewer().viewer().photo().floatingPhoto().profile().histogram().histogram().resultTable().resultTable()
        .resultTable(u"Res_Tb9")   // "_Tb" anywhere in the name
        .resultTable(u"_stb1")      // a summary table is no result table
        .resultTable(u"_tb2")       // the name is compared with its case
        .pageBreak()
        .viewer();
    reader.ReadTemplate(b.save("counts.dot"), false);

    ASSERT_EQ(2u, reader.allPages.size());
    const CTemplatePage& first = Page(0);
    EXPECT_EQ(2, first.NumIR());
    EXPECT_EQ(2, first.NumPhotos());
    EXPECT_EQ(1, first.numProfiles);
    EXPECT_EQ(2, first.numHistograms);
    EXPECT_EQ(3, first.numTables);
    const CTemplatePage& second = Page(1);
    EXPECT_EQ(1, second.NumIR());
    EXPECT_EQ(0, second.NumPhotos());
    EXPECT_EQ(0, second.numTables);
    // Places read from a template carry no image paths yet.
    for (const CIRImageItem& place : first.irPlaces) EXPECT_TRUE(place.path.empty());
    for (const std::u16string& photo : first.photoPaths) EXPECT_TRUE(photo.empty());
}

TEST_F(TemplateReading, ViewerPlacesCarryTheirImagesCommentsFloatingFirst)
{
    b.viewer({{"Location", "Hall"}, {"Object", ""}})
        .floatingViewer({{"Note", "outside"}})
        .viewer({}, false)                       // a viewer without an image
        .viewer({});                             // an image without comments
    reader.ReadTemplate(b.save("comments.dot"), false);

    ASSERT_EQ(1u, reader.allPages.size());
    const auto& places = Page(0).irPlaces;
    ASSERT_EQ(4u, places.size());
    // The floating viewer comes first, although it was added second.
    EXPECT_EQ((std::vector<std::string>{"-1 Note=outside"}), Texts(places[0].templateCmts));
    // A comment with an empty value is still listed.
    EXPECT_EQ((std::vector<std::string>{"-1 Location=Hall", "-1 Object="}), Texts(places[1].templateCmts));
    EXPECT_TRUE(places[2].templateCmts.empty());
    EXPECT_TRUE(places[3].templateCmts.empty());
}

TEST_F(TemplateReading, ALogoIsPassedOverAndTheWalkGoesOn)
{
    // Logos around and between the places change none of the counts.
    b.logo().viewer({{"Location", "Yard"}}).logo().photo().profile();
    reader.ReadTemplate(b.save("logo.dot"), false);

    ASSERT_EQ(1u, reader.allPages.size());
    EXPECT_EQ(1, Page(0).NumIR());
    EXPECT_EQ(1, Page(0).NumPhotos());
    EXPECT_EQ(1, Page(0).numProfiles);
    EXPECT_EQ((std::vector<std::string>{"-1 Location=Yard"}), Texts(Page(0).irPlaces[0].templateCmts));
}

TEST_F(TemplateReading, TheFirstPageListsCustomThenTheSixBuiltInProperties)
{
    b.text(u"cover").pageBreak().viewer().pageBreak().text(u"end");
    // The custom properties named "VOKR", "VokrTempUnit" and "VokrDistUnit" are left out. The
    // injected "vokrtempunit" differs in case, so it is listed.
    b.customProperty(u"Customer", CComVariant(u"Acme"))
        .customProperty(u"VOKR", CComVariant(u"VOKR"))
        .customProperty(u"VokrTempUnit", CComVariant(static_cast<SHORT>(1)))
        .injectProperty(u"vokrtempunit", CComVariant(u"case differs"))
        .customProperty(u"VokrDistUnit", CComVariant(static_cast<SHORT>(0)))
        .customProperty(u"Order", CComVariant(4711))
        .builtInProperty(u"Title", u"Survey")
        .builtInProperty(u"Company", u"Zeltrava")
        .builtInProperty(u"Category", u"never listed");
    reader.ReadTemplate(b.save("props.dot"), false);

    ASSERT_EQ(3u, reader.allPages.size());
    // Custom properties come first, in order, with the number 4711 shown as text. Then come the
    // built-in ids 1 to 5 and 21, listed even when empty. "Category" is never listed.
    EXPECT_EQ((std::vector<std::string>{"-1 Customer=Acme", "-1 vokrtempunit=case differs", "-1 Order=4711",
                                        "1 Title=Survey", "2 Subject=", "3 Author=", "4 Keywords=", "5 Comments=",
                                        "21 Company=Zeltrava"}),
              Texts(Page(0).docProps));
    // Only the first page carries document properties.
    EXPECT_TRUE(Page(1).docProps.empty());
    EXPECT_TRUE(Page(2).docProps.empty());
}

TEST_F(TemplateReading, AQuickReportReadsPlacesOnly)
{
    b.viewer({{"Location", "Hall"}}).photo().profile().histogram().resultTable().pageBreak().text(u"end");
    b.customProperty(u"Customer", CComVariant(u"Acme")).builtInProperty(u"Title", u"Survey");
    // The second argument true reads only viewer and photo places. Comments, properties, graphs,
    // tables and the summary bitmap are skipped.
    reader.ReadTemplate(b.save("quick.dot"), true);

    ASSERT_EQ(2u, reader.allPages.size());
    const CTemplatePage& page = Page(0);
    ASSERT_EQ(1, page.NumIR());
    EXPECT_TRUE(page.irPlaces[0].templateCmts.empty());
    EXPECT_EQ(1, page.NumPhotos());
    EXPECT_TRUE(page.docProps.empty());
    EXPECT_EQ(0, page.numProfiles);
    EXPECT_EQ(0, page.numHistograms);
    EXPECT_EQ(0, page.numTables);
    EXPECT_EQ(nullptr, page.summaryBitmap);
    // The page after the places is still a trailing header in a quick read.
    EXPECT_EQ((std::vector<LONG>{1}), Ids(reader.trailingHeaders));
}

TEST_F(TemplateReading, NoFileOrNoWordProcessorReadsNothing)
{
    b.viewer().pageBreak().text(u"end");
    const std::u16string path = b.save("some.dot");
    reader.ReadTemplate(path, false);
    ASSERT_EQ(2u, reader.allPages.size());

    // A missing file clears everything from the earlier successful read, the name included.
    reader.ReadTemplate(dir.wide("missing.dot"), false);
    EXPECT_TRUE(reader.templateName.empty());
    EXPECT_TRUE(reader.allPages.empty());
    EXPECT_TRUE(reader.imagePages.empty());
    EXPECT_TRUE(reader.trailingHeaders.empty());

    // A folder path reads nothing either.
    reader.ReadTemplate(win::Utf8ToWide(dir.path().string()), false);
    EXPECT_TRUE(reader.templateName.empty());

    // This reader was never given a word processor application, so it reads nothing.
    CTemplateReader without;
    without.ReadTemplate(path, false);
    EXPECT_TRUE(without.templateName.empty());
    EXPECT_TRUE(without.allPages.empty());
}

TEST_F(TemplateReading, ReadingAgainReplacesTheEarlierPages)
{
    b.viewer().pageBreak().text(u"end");
    const std::u16string first = b.save("first.dot");
    b.text(u"only");
    const std::u16string second = b.save("second.dot");

    reader.ReadTemplate(first, false);
    // Set by hand to show that a new read recomputes it.
    reader.headerColumn = 1;
    reader.ReadTemplate(second, false);
    EXPECT_EQ(win::WideToUtf8(second), win::WideToUtf8(reader.templateName));
    ASSERT_EQ(1u, reader.allPages.size());
    EXPECT_EQ((std::vector<LONG>{0}), Ids(reader.leadingHeaders));
    EXPECT_TRUE(reader.imagePages.empty());
    EXPECT_EQ(0, reader.headerColumn);
}

// A failure of the word processor outside the walks ends the reading: the template is
// closed all the same and counts as not read.
TEST_F(TemplateReading, AFailureHalfwayClosesTheTemplateAndReadsNothing)
{
    // The template has four pages: cover, viewer, photo and end.
    b.text(u"cover").pageBreak().viewer().pageBreak().photo().pageBreak().text(u"end");
    const std::u16string path = b.save("halfway.dot");
    const struct {
        const char16_t* member;
        long after;
    } cases[] = {
        {u"Selection.GoTo", 2},
        {u"Bookmarks.Item", 2},   // the third page's "\Page"
        {u"Range.Text", 1},
        {u"Document.Activate", 0},
        {u"Selection.Information", 0},
        {u"Document.Name", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win::WideToUtf8(c.member));
        // The named member succeeds `after` times and then fails.
        ASSERT_HR(S_OK, Fail(c.member, c.after));
        reader.ReadTemplate(path, false);
        EXPECT_TRUE(reader.templateName.empty());
        EXPECT_TRUE(reader.allPages.empty());
        EXPECT_TRUE(reader.leadingHeaders.empty());
        // Even after the failure, no document stays open.
        EXPECT_EQ(documentsBefore, OpenDocuments());
        // Stops the injected failure so that the next case starts clean.
        ASSERT_HR(S_OK, Fail(c.member, 0, S_OK));
    }
    // Nothing stays behind: the same template reads whole afterwards.
    reader.ReadTemplate(path, false);
    // A full read after all the failures again finds all four pages.
    EXPECT_EQ(4u, reader.allPages.size());
}

TEST_F(TemplateReading, AFailingOpenLeavesNothingOpen)
{
    b.viewer();
    const std::u16string path = b.save("open.dot");
    // The open itself fails, so there is no document to close, and nothing counts as read.
    ASSERT_HR(S_OK, Fail(u"Documents.Open", 0));
    reader.ReadTemplate(path, false);
    EXPECT_TRUE(reader.templateName.empty());
    EXPECT_TRUE(reader.allPages.empty());
}

// Failures inside a walk or the property reading end only that walk or that reading; what
// was found before stays.
TEST_F(TemplateReading, AFailureInsideAWalkEndsOnlyThatWalk)
{
    // The template has two viewers, two photos, a graph and two custom properties.
    b.viewer({{"A", "1"}}).photo().viewer().photo().profile();
    b.customProperty(u"One", CComVariant(u"1")).customProperty(u"Two", CComVariant(u"2"));
    const std::u16string path = b.save("walks.dot");

    // The first walk (viewers) stops at its second inline shape; the others see all.
    ASSERT_HR(S_OK, Fail(u"InlineShapes.Item", 1));
    // The viewer walk stops after the first viewer. The photo and graph walks still find
    // everything.
    reader.ReadTemplate(path, false);
    ASSERT_EQ(1u, reader.allPages.size());
    EXPECT_EQ(1, Page(0).NumIR());
    EXPECT_EQ(2, Page(0).NumPhotos());
    EXPECT_EQ(1, Page(0).numProfiles);

    // The properties stop at the second custom value.
    ASSERT_HR(S_OK, Fail(u"DocumentProperty.Value", 1));
    reader.ReadTemplate(path, false);
    // The property reading ends at the second custom value, and no built-in property follows. The
    // viewers are counted in full again, so the earlier failure did not carry over.
    EXPECT_EQ((std::vector<std::string>{"-1 One=1"}), Texts(Page(0).docProps));
    EXPECT_EQ(2, Page(0).NumIR());

    // The table count stops at once.
    b.resultTable().resultTable();
    const std::u16string tables = b.save("tables.dot");
    // Counting tables fails at its first call, so this read counts 0 tables. The next read,
    // without the failure, finds both.
    ASSERT_HR(S_OK, Fail(u"Bookmarks.Count", 0));
    reader.ReadTemplate(tables, false);
    ASSERT_EQ(1u, reader.allPages.size());
    EXPECT_EQ(0, Page(0).numTables);
    reader.ReadTemplate(tables, false);
    EXPECT_EQ(2, Page(0).numTables);
}
