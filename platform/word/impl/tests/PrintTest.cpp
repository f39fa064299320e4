// Printing: the layout's boxes, the pages drawn from them (PDF for a job, PNG for
// RenderPage), the printers and the active one, PrintOut's page ranges and where a job
// goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "PrintCheck.h"
#include "RegisterFakeControl.h"
#include "WordSession.h"
#include "model/Layout.h"
#include "om/Objects.h"
#include "testing/png.h"
#include "testing/support.h"
#include "win/registry.h"
#include "win/text.h"

using namespace Word;
using wordtest::HaveProgram;
using wordtest::PdfPageCount;
using wordtest::WordSession;
using faketest::IFakeControl;
namespace model = word::model;
namespace fs = std::filesystem;

namespace {

// Wraps a number as an integer variant for the Range, Item, GetItem and PrintOut arguments below.
CComVariant I4(long n) { return CComVariant(static_cast<int>(n)); }
// Wraps text as a BSTR variant for names, file paths and PrintOut's page lists.
CComVariant Text(std::u16string_view s) { return CComVariant(CComBSTR(s)); }

// Reaches the implementation object behind a document interface by a plain static_cast, so it
// holds only for documents the session itself made; the tests use it for what automation does not
// offer: the layout, shape records and displayControls.
word::DocObj* Doc(const _DocumentPtr& d) { return static_cast<word::DocObj*>(d.GetInterfacePtr()); }

// Every argument left out stays missing, so each test passes only the ones it checks; PrintOut's
// positions are Range third, OutputFileName fourth, From and To fifth and sixth, Pages ninth.
HRESULT PrintDoc(const _DocumentPtr& doc, const CComVariant& range = vtMissing(), const CComVariant& output = vtMissing(),
              const CComVariant& pages = vtMissing(), const CComVariant& from = vtMissing(),
              const CComVariant& to = vtMissing())
{
    // Background and PrintToFile are pinned to false in every call; the other arguments are copied
    // because PrintOut takes pointers to non-const VARIANTs.
    CComVariant background(false), r(range), o(output), p(pages), f(from), t(to), toFile(false);
    // The null pointers are the optional arguments none of these tests use, passed as not given at
    // all.
    return doc->PrintOut(&background, nullptr, &r, &o, &f, &t, nullptr, nullptr, &p, nullptr, &toFile, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Creates the key when it is missing and writes one REG_SZ value; the ScopedRegistry fixture
// member is what these writes land in.
void SetText(HKEY root, const char16_t* key, const char16_t* name, std::u16string_view value)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
    const std::u16string v(value);
    // The size counts UTF-16 bytes with the terminator: "winspool,LPT1:" is 14 characters, so (14
    // + 1) * 2 = 30 bytes.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                                            static_cast<DWORD>((v.size() + 1) * 2)));
    RegCloseKey(k);
}

// The per-user list of installed printers: one value per printer, named by the printer, holding
// "driver,port" as in "winspool,LPT1:".
constexpr const char16_t* kDevices = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
// Its "Device" value names the user's default printer as "name,driver,port", the form
// ActivePrinter turns into "name on port".
constexpr const char16_t* kWindows = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

std::string ReadFile(const fs::path& p)
{
    // A path that cannot be opened yields an empty string rather than an error, so callers see the
    // failure in what they compare.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ReadPng reads from a file, so the bytes go through a scratch path first.
qeltest::PngPixels Decode(const std::string& bytes, const fs::path& scratch)
{
    {
        std::ofstream out(scratch, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    qeltest::PngPixels pixels;
    // EXPECT rather than ASSERT: a bad image still returns (empty pixels) and the test goes on to
    // report what it compares.
    EXPECT_TRUE(qeltest::ReadPng(scratch.string(), pixels)) << scratch;
    return pixels;
}

// Draws one page through the test interface and gives back the PNG bytes; a bad page or dpi throws
// through CheckHr.
std::string RenderPage(WordSession& w, long page, long dpi)
{
    BSTR png = nullptr;
    CheckHr(w.test()->RenderPage(w.doc().GetInterfacePtr(), page, dpi, &png));
    // The BSTR is only a byte carrier: its length is taken with SysStringByteLen because PNG data
    // holds zero bytes that a character count would cut at.
    std::string bytes(reinterpret_cast<const char*>(png), SysStringByteLen(png));
    // The returned BSTR belongs to the caller, so it is freed once the bytes are copied out.
    SysFreeString(png);
    return bytes;
}

CComPtr<IFakeControl> FakeOf(IDispatch* object)
{
    // Gives null when the object does not answer QueryInterface for IFakeControl, as with a
    // control of another class.
    CComQIPtr<IFakeControl> fake{static_cast<IUnknown*>(object)};
    return CComPtr<IFakeControl>(fake.p);
}

// The centre of a box (points) in pixels at dpi.
std::pair<int, int> Centre(const model::ShapeBox& b, double dpi)
{
    // Points become pixels at dpi / 72: a box at x 90 and 247.5 wide has its centre at 213.75 pt,
    // pixel 213 at 72 dpi and 427 at 144 dpi.
    return {static_cast<int>((b.x + b.width / 2) * dpi / 72.0), static_cast<int>((b.y + b.height / 2) * dpi / 72.0)};
}

// Each test gets its own registry, scratch folder and session; members are destroyed in reverse
// order, so the session ends before the folder and the registry it used go away.
class Print : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake control class must be registered before any test inserts a control by its
        // ProgID.
        ASSERT_HR(S_OK, faketest::RegisterFakeControl());
        // A fixed clock, so the last print date a job records can be compared exactly with
        // 45000.5.
        CheckHr(w.test()->SetClock(45000.5));
    }
    // Each test ends with the document's invariants checked; an empty string means no rule was
    // broken.
    void TearDown() override { EXPECT_EQ("", w.invariants()); }

    // Each call asks for a layout with boxes built, so tests call it again after every edit
    // instead of reading boxes from before it.
    const model::Layout& layout() { return Doc(w.doc())->layout(model::Boxes::Build); }

    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    WordSession w;
};

// ---------------------------------------------------------------------------------------
// The layout's boxes

TEST_F(Print, LayoutGivesTextRunsPerFormatAtTheirPlaces)
{
    // "ab cd" sits at 0..5 with its paragraph mark at 5, so "x" starts at position 6.
    w.paragraph(u"ab cd").paragraph(u"x");
    // Bolds "cd", splitting the first line into a plain run "ab " and a bold one.
    w.doc().Range(I4(3), I4(5)).PutBold(-1);
    w.doc().Range(I4(6), I4(7)).GetFont().PutColor(0x0000FF);
    // at(0) throws instead of reading past the end when the layout has no page.
    const model::PageBoxes& page = layout().pages.at(0);
    ASSERT_EQ(3u, page.text.size());
    // 6 pt a character; baselines 11.4 pt below each 14.4 pt line's top.
    const struct {
        model::Pos start, end;
        float x, y;
        bool bold;
        std::uint32_t colour;
    } expected[] = {
        {0, 3, 90.0f, 83.4f, false, model::kAutoColor},
        {3, 5, 108.0f, 83.4f, true, model::kAutoColor},
        {6, 7, 90.0f, 97.8f, false, 0x0000FF},
    };
    // Worked: left margin 90, "ab " is 3 characters of 6 pt, so "cd" starts at 108; the first
    // baseline is 72 + 11.4 = 83.4 and the next line's 83.4 + 14.4 = 97.8.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].start, page.text[i].start);
        EXPECT_EQ(expected[i].end, page.text[i].end);
        EXPECT_NEAR(expected[i].x, page.text[i].x, 0.01f);
        EXPECT_NEAR(expected[i].y, page.text[i].y, 0.01f);
        EXPECT_EQ(expected[i].bold, page.text[i].bold);
        EXPECT_EQ(expected[i].colour, page.text[i].color);
    }
}

TEST_F(Print, FieldCodesTakeNoRoomAndPageFieldsAreMarked)
{
    // The field goes in right after "a", at position 1.
    w.paragraph(u"a");
    // "a" then a PAGE field whose stored result is "7", then "b".
    RangePtr at = w.doc().Range(I4(1), I4(1));
    // Passing false for PreserveFormatting keeps the code bare, so no format switch adds text to
    // the code.
    w.doc().GetFields().Add(at, u"PAGE", CComVariant(false));
    // The document text is only printed when the run count is wrong, to show what was laid out.
    const std::u16string text = w.doc().GetContent().GetText();
    const model::PageBoxes& page = layout().pages.at(0);
    ASSERT_EQ(2u, page.text.size()) << win::WideToUtf8(text);
    EXPECT_EQ(model::PageField::None, page.text[0].field);
    EXPECT_EQ(model::PageField::Page, page.text[1].field);
    // The result's run is the first of its field, which marks where a drawer substitutes the page
    // number.
    EXPECT_TRUE(page.text[1].first);
    // The result follows "a" directly: the code " PAGE " is not laid out.
    EXPECT_NEAR(96.0f, page.text[1].x, 0.01f);
}

TEST_F(Print, TableBordersFollowTheStylesAndRowAlignment)
{
    // The paragraph "x" fills the first line, so the table starts one line below the top margin.
    w.paragraph(u"x").table(2, 2);
    TablePtr t = w.doc().GetTables().Item(1);
    // Two equal columns share the text width; the outer border runs from 90 to 90 + 2 * width.
    const float width = model::kTextWidth / 2;
    // 72 pt top margin plus the 14.4 pt line taken by "x".
    const float top = 72.0f + 14.4f;
    {
        const model::PageBoxes& page = layout().pages.at(0);
        // Per row: top, bottom and three verticals.
        ASSERT_EQ(10u, page.borders.size());
        EXPECT_NEAR(90.0f, page.borders[0].x1, 0.01f);
        EXPECT_NEAR(top, page.borders[0].y1, 0.01f);
        EXPECT_NEAR(90.0f + 2 * width, page.borders[0].x2, 0.01f);
        EXPECT_NEAR(top, page.borders[0].y2, 0.01f);
        // Cell (1,2)'s text starts after the first cell and the padding.
        ASSERT_FALSE(page.text.empty());
    }
    // With the outside style set to none, the top, bottom and outer verticals drop out: per row
    // the middle vertical and the edge shared with the other row stay, 2 + 2 = 4 segments.
    t.GetBorders().PutOutsideLineStyle(0);
    {
        const model::PageBoxes& page = layout().pages.at(0);
        // Only the edge between the rows and the middle verticals are left.
        ASSERT_EQ(4u, page.borders.size());
        for (const model::BorderSegment& s : page.borders) {
            const bool middleVertical = std::abs(s.x1 - (90.0f + width)) < 0.01f && s.x1 == s.x2;
            // Row 1's bottom and row 2's top both lie one 14.4 pt row below the table's top.
            const bool betweenRows = std::abs(s.y1 - (top + 14.4f)) < 0.01f && s.y1 == s.y2;
            EXPECT_TRUE(middleVertical || betweenRows) << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
        }
    }
    // With inside lines off as well, no segment is left at all.
    t.GetBorders().PutInsideLineStyle(0);
    EXPECT_TRUE(layout().pages.at(0).borders.empty());
    // A narrower table centred: its left edge moves in by half the space left.
    t.GetColumns().Item(1).PutWidth(100.0f);
    t.GetColumns().Item(2).PutWidth(100.0f);
    // Outside borders come back so that a first segment exists to measure the left edge by.
    t.GetBorders().PutOutsideLineStyle(1);
    t.GetRows().PutAlignment(wdAlignRowCenter);
    const model::BorderSegment& first = layout().pages.at(0).borders.at(0);
    EXPECT_NEAR(90.0f + (model::kTextWidth - 200.0f) / 2, first.x1, 0.01f);
}

TEST_F(Print, CellTextFollowsTheCellsVerticalAlignment)
{
    // Row 1: a cell of three lines makes the row 43.2 pt tall; the other cell's one line
    // sits at the top, the middle or the bottom of it.
    w.table(1, 2, {}, {u"a\rb\rc", u"x"});
    // Cell (1,2) holds one line, so its run is text[3], after the three runs "a", "b" and "c" of
    // cell (1,1).
    TablePtr t = w.doc().GetTables().Item(1);
    // No paragraph precedes the table, so row 1 starts at the 72 pt top margin.
    const float top = 72.0f;
    const struct {
        long alignment;
        float baseline;
    } cases[] = {
        {wdCellAlignVerticalTop, top + 11.4f},
        {wdCellAlignVerticalCenter, top + 14.4f + 11.4f},
        {wdCellAlignVerticalBottom, top + 28.8f + 11.4f},
    };
    // Worked: the row is 3 * 14.4 = 43.2 pt; a one-line cell is moved down 0, (43.2 - 14.4) / 2 =
    // 14.4 or 43.2 - 14.4 = 28.8, then by the 11.4 pt baseline.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        // Each case sets the alignment and then asks for a new layout, so the previous case does
        // not linger.
        CheckHr(t.Cell(1, 2)->put_VerticalAlignment(c.alignment));
        const model::PageBoxes& page = layout().pages.at(0);
        ASSERT_EQ(4u, page.text.size());
        // The second cell's text starts at the left margin, plus one column, plus the cell
        // padding.
        EXPECT_NEAR(90.0f + model::kTextWidth / 2 + model::kCellPadding, page.text[3].x, 0.01f);
        EXPECT_NEAR(c.baseline, page.text[3].y, 0.01f);
    }
}

TEST_F(Print, ARowTallerThanAPageStandsAloneAndIsClippedAtTheBottomMargin)
{
    // "before" takes page 1, so the tall row, which fits on no page, has to begin on a fresh one.
    w.paragraph(u"before");
    // 60 lines in one cell: 864 pt, more than the body's 697.89.
    std::u16string tall;
    // Lines are joined by paragraph marks inside the one cell: 60 lines of 14.4 pt.
    for (int i = 0; i < 60; ++i) tall += i ? u"\rline" : u"line";
    w.table(1, 1, {}, {tall});
    w.paragraph(u"after");
    const model::Layout& l = layout();
    // Page 1 holds "before", page 2 the row, page 3 "after".
    ASSERT_EQ(3u, l.pageCount());
    // The row starts page 2 and "after" goes on to page 3.
    EXPECT_EQ(2u, l.pageOf(static_cast<model::Pos>(w.doc().GetTables().Item(1).GetRange().GetStart())));
    const qeltest::PngPixels png = Decode(RenderPage(w, 2, 72), dir / "tall.png");
    // Scans a band of columns from just inside the left margin for any pixel that is not white.
    const auto inkBetween = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 95; x < 300; ++x)
                if (png.At(x, y) != RGB(255, 255, 255)) return true;
        return false;
    };
    // The row's lines and borders show within the body of page 2.
    EXPECT_TRUE(inkBetween(80, 760));
    // Nothing of the row below the body (841.89 - 72 pt); the row's side borders end there too.
    EXPECT_FALSE(inkBetween(771, png.height));
}

// With the footer holding only its NUMPAGES field, its ink is the number of pages.
TEST_F(Print, TheFooterSitsAboveTheBottomEdgeWithThePageCount)
{
    // Three pages, each ending in a page break except the last.
    w.paragraph(u"a").pageBreak().paragraph(u"b").pageBreak().paragraph(u"c");
    RangePtr footer = w.doc().StoryRange(wdPrimaryFooterStory);
    // The footer story range is collapsed to its start so the field goes in front of its text.
    footer.SetRange(0, 0);
    footer.GetFields().Add(footer, u"NUMPAGES", CComVariant(false));
    // Worked: the page is 841.89 pt tall, the footer line ends 36 pt above at 805.89 and starts
    // 14.4 pt higher at 791.49, so ink lies in pixel rows 791 to 806.
    const qeltest::PngPixels png = Decode(RenderPage(w, 1, 72), dir / "footer.png");
    // One line, its bottom 36 pt above the page's bottom edge: rows 791 to 806.
    const auto inkBetween = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 85; x < 120; ++x)
                if (png.At(x, y) != RGB(255, 255, 255)) return true;
        return false;
    };
    // The footer's number is drawn.
    EXPECT_TRUE(inkBetween(791, 806));
    // Nothing is drawn below the footer's line.
    EXPECT_FALSE(inkBetween(806, png.height));
    // The band between the body's bottom at 769.89 pt and the footer stays white.
    EXPECT_FALSE(inkBetween(771, 791));
}

TEST_F(Print, AnInlineShapeMakesItsLineAsTallAsItselfAndCountsForPages)
{
    // 40 empty lines (576 pt) leave room for a 14.4 pt line but not for the control's
    // 156 pt one, which starts page 2.
    w.emptyParagraphs(40);
    // An inline control is inserted by its ProgID, registered in SetUp.
    w.control(u"QelTest.FakeControl");
    w.paragraph(u"after");
    // Information agrees with the layout's page count, counting the control's tall line.
    EXPECT_EQ(2, w.app().GetSelection().Information(wdNumberOfPagesInDocument).lVal);
    const model::Layout& l = layout();
    ASSERT_EQ(2u, l.pages.size());
    ASSERT_EQ(1u, l.pages[1].shapes.size());
    const model::ShapeBox& shape = l.pages[1].shapes[0];
    EXPECT_FALSE(shape.floating);
    EXPECT_NEAR(90.0f, shape.x, 0.01f);
    // The moved line starts the second page at the top margin.
    EXPECT_NEAR(72.0f, shape.y, 0.01f);
    EXPECT_NEAR(247.5f, shape.width, 0.01f);
    EXPECT_NEAR(156.0f, shape.height, 0.01f);
    // "after" follows the control on its line, on the line's baseline at its bottom.
    ASSERT_EQ(1u, l.pages[1].text.size());
    // Worked: "after" starts where the 247.5 pt control ends, 90 + 247.5 = 337.5; its baseline is
    // the line's bottom, 72 + 156 = 228, less the 3 pt that a 14.4 pt line keeps below its 11.4 pt
    // baseline.
    EXPECT_NEAR(90.0f + 247.5f, l.pages[1].text[0].x, 0.01f);
    EXPECT_NEAR(72.0f + 156.0f - 3.0f, l.pages[1].text[0].y, 0.01f);
}

TEST_F(Print, FloatingShapesLieOnTheirAnchorsPageAtTheMarginsPlusTheirOffsets)
{
    // The control is anchored to "two", so it belongs to page 2.
    w.paragraph(u"one").pageBreak().paragraph(u"two");
    // 20 and 30 are the horizontal and vertical offsets in points from the margins.
    w.floatingControl(u"QelTest.FakeControl", 20.0f, 30.0f);
    const model::Layout& l = layout();
    ASSERT_EQ(2u, l.pages.size());
    EXPECT_TRUE(l.pages[0].shapes.empty());
    ASSERT_EQ(1u, l.pages[1].shapes.size());
    EXPECT_TRUE(l.pages[1].shapes[0].floating);
    // Worked: 90 pt left margin + 20 = 110 and 72 pt top margin + 30 = 102.
    EXPECT_NEAR(110.0f, l.pages[1].shapes[0].x, 0.01f);
    EXPECT_NEAR(102.0f, l.pages[1].shapes[0].y, 0.01f);
}

// ---------------------------------------------------------------------------------------
// Drawing

// Page numbers are counted without drawing boxes; a page drawn after a count must still
// show its text, also after an edit counted again.
TEST_F(Print, APageDrawnAfterItsPagesWereCountedShowsItsText)
{
    // Counting pages first lays the document out without boxes, which this test then draws from.
    w.paragraph(u"Thermal report");
    // The count comes first so the drawing that follows starts from the layout it left.
    EXPECT_EQ(1, w.app().GetSelection().Information(wdNumberOfPagesInDocument).lVal);
    // Checks 14 pixel rows per line, the whole pixels inside 14.4 pt, between x 90 and 200.
    const auto inkOnLine = [&](const qeltest::PngPixels& png, int line) {
        // Line k (0-based) covers rows 72 + 14.4 k to 72 + 14.4 (k + 1) at 72 dpi.
        const int top = 72 + static_cast<int>(14.4 * line);
        for (int y = top; y < top + 14; ++y)
            for (int x = 90; x < 200; ++x)
                if (png.At(x, y) != RGB(255, 255, 255)) return true;
        return false;
    };
    const qeltest::PngPixels first = Decode(RenderPage(w, 1, 72), dir / "counted.png");
    EXPECT_TRUE(inkOnLine(first, 0));
    EXPECT_FALSE(inkOnLine(first, 1));

    // The edit is counted again before the second drawing, repeating the order that drawing must
    // survive.
    w.paragraph(u"Second line");
    EXPECT_EQ(1, w.app().GetSelection().Information(wdNumberOfPagesInDocument).lVal);
    const qeltest::PngPixels second = Decode(RenderPage(w, 1, 72), dir / "edited.png");
    EXPECT_TRUE(inkOnLine(second, 0));
    EXPECT_TRUE(inkOnLine(second, 1));
}

TEST_F(Print, RenderPageShowsEachControlsRectangleAtItsLayoutBox)
{
    // The text line puts the inline control below the top of the page, away from the floating one.
    w.paragraph(u"Text before");
    w.control(u"QelTest.FakeControl");
    // Offsets of 200 and 300 pt keep the floating control apart from the inline one.
    w.floatingControl(u"QelTest.FakeControl", 200.0f, 300.0f);
    // Distinct colours tell the two rectangles apart in the drawn page.
    FakeOf(w.doc().GetInlineShapes().Item(1).GetOLEFormat().GetObject())->put_Colour(RGB(0, 160, 0));
    FakeOf(w.doc().GetShapes().Item(1).GetOLEFormat().GetObject())->put_Colour(RGB(0, 0, 200));
    const model::PageBoxes& page = layout().pages.at(0);
    ASSERT_EQ(2u, page.shapes.size());
    const qeltest::PngPixels png = Decode(RenderPage(w, 1, 72), dir / "page.png");
    // One pixel per point at 72 dpi; the 842 rows cover the 841.89 pt page height.
    ASSERT_EQ(596, png.width);
    ASSERT_EQ(842, png.height);
    const COLORREF colours[] = {RGB(0, 160, 0), RGB(0, 0, 200)};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const model::ShapeBox& b = page.shapes[i];
        const auto [cx, cy] = Centre(b, 72);
        EXPECT_EQ(colours[i], png.At(cx, cy));
        // Inside each corner the colour, outside it the white page.
        EXPECT_EQ(colours[i], png.At(static_cast<int>(b.x) + 2, static_cast<int>(b.y) + 2));
        EXPECT_EQ(colours[i], png.At(static_cast<int>(b.x + b.width) - 2, static_cast<int>(b.y + b.height) - 2));
        // Two pixels beyond the right edge the page is white, so the rectangle does not run past
        // its box.
        EXPECT_EQ(RGB(255, 255, 255), png.At(static_cast<int>(b.x + b.width) + 2, cy));
    }
    // At twice the resolution the same places, twice as far.
    const qeltest::PngPixels fine = Decode(RenderPage(w, 1, 144), dir / "fine.png");
    const auto [fx, fy] = Centre(page.shapes[1], 144);
    EXPECT_EQ(RGB(0, 0, 200), fine.At(fx, fy));
    // Active in place (with windows of their own) they draw the same.
    ASSERT_HR(S_OK, Doc(w.doc())->displayControls());
    // A non-zero window handle shows the control is really active in place before the page is
    // drawn again.
    LONG_PTR hwnd = 0;
    FakeOf(w.doc().GetInlineShapes().Item(1).GetOLEFormat().GetObject())->get_Window(&hwnd);
    ASSERT_NE(0, hwnd);
    const qeltest::PngPixels active = Decode(RenderPage(w, 1, 72), dir / "active.png");
    for (std::size_t i = 0; i < 2; ++i) {
        const auto [cx, cy] = Centre(page.shapes[i], 72);
        EXPECT_EQ(colours[i], active.At(cx, cy)) << i;
    }
    // Page 2 does not exist in this one-page document and a dpi of 0 makes no picture; both are
    // refused with E_INVALIDARG.
    BSTR none = nullptr;
    EXPECT_HR(E_INVALIDARG, w.test()->RenderPage(w.doc().GetInterfacePtr(), 2, 72, &none));
    EXPECT_HR(E_INVALIDARG, w.test()->RenderPage(w.doc().GetInterfacePtr(), 1, 0, &none));
}

TEST_F(Print, AControlWhosePictureFailsIsAGreyFrame)
{
    // A control of a class that is not registered keeps its stored state and has no
    // picture to give: a grey frame stands in its place.
    w.paragraph(u"x");
    w.control(u"QelTest.FakeControl");
    auto& recs = Doc(w.doc())->main().shapeRecords();
    ASSERT_EQ(1u, recs.size());
    // Dropping the record's live object leaves the control with nothing to draw, as when its class
    // cannot be created.
    recs[0].object.reset();
    const model::ShapeBox b = layout().pages.at(0).shapes.at(0);
    const qeltest::PngPixels png = Decode(RenderPage(w, 1, 72), dir / "page.png");
    const auto [cx, cy] = Centre(b, 72);
    // The inside of the frame stays white: nothing is filled in where the picture would be.
    EXPECT_EQ(RGB(255, 255, 255), png.At(cx, cy));
    const COLORREF edge = png.At(static_cast<int>(b.x), cy);
    EXPECT_NE(RGB(255, 255, 255), edge);
    // Equal red, green and blue make the edge pixel a grey of some shade.
    EXPECT_EQ(GetRValue(edge), GetGValue(edge));
    EXPECT_EQ(GetGValue(edge), GetBValue(edge));
}

// A solid w x h, 24-bit BMP file of one colour.
std::string SolidBmp(int w, int h, COLORREF c)
{
    // Each pixel row is padded to a multiple of 4 bytes: 96 pixels give 288 bytes exactly, 5
    // pixels would give 15 rounded up to 16.
    const int stride = (w * 3 + 3) / 4 * 4;
    // 54 bytes of file header and info header come before the pixel rows.
    std::string b(54 + static_cast<std::size_t>(stride) * h, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // The file size, the pixel data's offset 54, the 40-byte info header, width and height follow,
    // each stored little-endian by put32.
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    // A positive height means bottom-up rows; with a single colour the order makes no difference.
    put32(22, static_cast<std::uint32_t>(h));
    // One plane and 24 bits a pixel: three bytes, no palette.
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t at = 54 + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
            // BMP stores each pixel as blue, green, red.
            b[at] = static_cast<char>(GetBValue(c));
            b[at + 1] = static_cast<char>(GetGValue(c));
            b[at + 2] = static_cast<char>(GetRValue(c));
        }
    return b;
}

TEST_F(Print, APictureIsDrawnFromItsFileAtItsBox)
{
    const fs::path file = dir / "photo.bmp";
    {
        std::ofstream out(file, std::ios::binary);
        // The picture is 96 by 48 pixels of one orange-brown colour, so any pixel inside its box
        // reads the same.
        out << SolidBmp(96, 48, RGB(200, 100, 0));
    }
    w.paragraph(u"x");
    w.doc().GetInlineShapes().AddPicture(win::Utf8ToWide(file.string()));
    const model::ShapeBox b = layout().pages.at(0).shapes.at(0);
    // Worked: 96 pixels at 96 dpi is one inch, 72 pt; 48 pixels give 36 pt.
    EXPECT_NEAR(72.0f, b.width, 0.01f);  // 96 pixels at 96 dpi
    EXPECT_NEAR(36.0f, b.height, 0.01f);
    const qeltest::PngPixels png = Decode(RenderPage(w, 1, 72), dir / "page.png");
    const auto [cx, cy] = Centre(b, 72);
    EXPECT_EQ(RGB(200, 100, 0), png.At(cx, cy));
}

TEST_F(Print, AHeaderPageFieldDrawsEachPagesOwnNumber)
{
    // Two pages whose bodies are empty paragraphs.
    w.paragraph(u"").pageBreak().paragraph(u"");
    RangePtr header = w.doc().StoryRange(wdPrimaryHeaderStory);
    // "Page " is five characters, so the PAGE field goes in at offset 5 right after it.
    header.PutText(u"Page ");
    // A fresh story range is taken, since the one that took the text covers it after the put.
    RangePtr end = w.doc().StoryRange(wdPrimaryHeaderStory);
    end.SetRange(5, 5);
    end.GetFields().Add(end, u"PAGE", CComVariant(false));
    ASSERT_EQ(2u, layout().pageCount());
    // The bodies of both pages are empty: only the header's number tells them apart.
    const qeltest::PngPixels one = Decode(RenderPage(w, 1, 72), dir / "1.png");
    const qeltest::PngPixels two = Decode(RenderPage(w, 2, 72), dir / "2.png");
    const auto differ = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < one.width; ++x)
                if (one.At(x, y) != two.At(x, y)) return true;
        return false;
    };
    // The header's line runs from 36 pt down 14.4 pt, within pixel rows 36 to 52.
    EXPECT_TRUE(differ(36, 52));  // the header's line, 36 pt from the top
    EXPECT_FALSE(differ(60, one.height));
    // "Page " was drawn on both.
    bool ink = false;
    // Scanning stops at the first column with ink found.
    for (int x = 90; x < 120 && !ink; ++x)
        for (int y = 36; y < 52; ++y) ink = ink || one.At(x, y) != RGB(255, 255, 255);
    EXPECT_TRUE(ink);
}

// ---------------------------------------------------------------------------------------
// Printers

TEST_F(Print, ActivePrinterComesFromTheUsersDefaultElseTheNullPrinter)
{
    // With no default in the registry, the active printer is the null printer.
    EXPECT_EQ(u"Null Printer on NUL:", w.app().GetActivePrinter());
    // The printer must be installed under Devices as well as named as the Device default.
    SetText(HKEY_CURRENT_USER, kDevices, u"Office Laser", u"winspool,LPT1:");
    SetText(HKEY_CURRENT_USER, kWindows, u"Device", u"Office Laser,winspool,LPT1:");
    // The answer combines the Device value's name and port as "name on port".
    EXPECT_EQ(u"Office Laser on LPT1:", w.app().GetActivePrinter());
}

TEST_F(Print, ActivePrinterTakesANameOrNameOnPortOfAKnownPrinter)
{
    // Two printers are installed but no default is set, so each case starts from the null printer.
    SetText(HKEY_CURRENT_USER, kDevices, u"PDF Writer", u"winspool,Ne00:");
    SetText(HKEY_CURRENT_USER, kDevices, u"Office Laser", u"winspool,LPT1:");
    const struct {
        const char16_t* put;
        HRESULT hr;
        const char16_t* after;
    } cases[] = {
        {u"PDF Writer on Ne00:", S_OK, u"PDF Writer on Ne00:"},
        {u"Office Laser", S_OK, u"Office Laser on LPT1:"},
        {u"pdf writer", S_OK, u"PDF Writer on Ne00:"},
        {u"Null Printer on NUL:", S_OK, u"Null Printer on NUL:"},
        {u"PDF Writer on LPT1:", WDE_CMD_FAILED, u"Null Printer on NUL:"},
        {u"Nobody's Printer", WDE_CMD_FAILED, u"Null Printer on NUL:"},
        {u"", WDE_CMD_FAILED, u"Null Printer on NUL:"},
    };
    // The cases run in order and a refused put keeps the previous choice: "PDF Writer on LPT1:"
    // names a known printer on a port it does not have, refused while case 4's null printer stays
    // active.
    for (const auto& c : cases) {
        SCOPED_TRACE(win::WideToUtf8(c.put));
        EXPECT_HR(c.hr, w.app()->put_ActivePrinter(CComBSTR(c.put)));
        EXPECT_EQ(c.after, w.app().GetActivePrinter());
    }
}

// What ActivePrinter answers is what a caller remembers and puts back after printing
// elsewhere; it must be taken back whatever the user's printer settings hold.
TEST_F(Print, WhatActivePrinterAnswersCanBePutBack)
{
    // A 600-character printer name stands in front of the others in the list.
    const std::u16string longName(600, u'A');
    const struct {
        const char* name;
        std::vector<std::pair<std::u16string, std::u16string>> devices;
        const char16_t* device;  // the Windows key's "Device", null for none
        const char16_t* expected;
    } cases[] = {
        {"no printers", {}, nullptr, u"Null Printer on NUL:"},
        {"default installed", {{u"Office Laser", u"winspool,LPT1:"}}, u"Office Laser,winspool,LPT1:",
         u"Office Laser on LPT1:"},
        {"default's port differs from the installed one", {{u"Office Laser", u"winspool,LPT1:"}},
         u"Office Laser,winspool,LPT2:", u"Office Laser on LPT2:"},
        {"a long name before the default",
         {{longName, u"winspool,LPT3:"}, {u"Office Laser", u"winspool,LPT1:"}}, nullptr, u"Null Printer on NUL:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with both keys removed, so no earlier case's printers remain.
        RegDeleteTreeW(HKEY_CURRENT_USER, kDevices);
        RegDeleteTreeW(HKEY_CURRENT_USER, kWindows);
        for (const auto& [name, value] : c.devices) SetText(HKEY_CURRENT_USER, kDevices, name.c_str(), value);
        if (c.device) SetText(HKEY_CURRENT_USER, kWindows, u"Device", c.device);
        // A new session per case reads the printer settings that case has written.
        WordSession session;
        const std::u16string remembered = session.app().GetActivePrinter();
        EXPECT_EQ(c.expected, remembered);
        // Every installed printer after the first can be chosen by name and by "name on port".
        for (const auto& [name, value] : c.devices) {
            // The long name is only there to come first in the list and is never chosen.
            if (name == longName) continue;
            // The port is what follows the first comma: "winspool,LPT1:" gives "LPT1:".
            const std::u16string port = value.substr(value.find(u',') + 1);
            EXPECT_HR(S_OK, session.app()->put_ActivePrinter(CComBSTR(name.c_str())));
            EXPECT_EQ(name + u" on " + port, session.app().GetActivePrinter());
            EXPECT_HR(S_OK, session.app()->put_ActivePrinter(CComBSTR((name + u" on " + port).c_str())));
        }
        // Putting back what was remembered, after other printers were chosen, must restore exactly
        // that text.
        EXPECT_HR(S_OK, session.app()->put_ActivePrinter(CComBSTR(remembered.c_str())));
        EXPECT_EQ(remembered, session.app().GetActivePrinter());
    }
}

// ---------------------------------------------------------------------------------------
// PrintOut

TEST_F(Print, PagesZeroPrintsNothingAndRaisesNothing)
{
    // Two pages, so page selection has more than one page to choose from.
    w.paragraph(u"a").pageBreak().paragraph(u"b");
    const fs::path out = dir / "out.pdf";
    // A page list of "0" selects no page: S_OK, no output file, and the trace records a print of
    // no pages.
    EXPECT_HR(S_OK, PrintDoc(w.doc(), I4(4), Text(win::Utf8ToWide(out.string())), Text(u"0")));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_NE(std::u16string::npos, w.trace().find(u"print Null Printer pages none"));
}

TEST_F(Print, ATwoPageDocumentGivesAPdfWithAsManyPagesAsInformationFour)
{
    // The page break makes exactly two pages, which the PDF must match.
    w.paragraph(u"first page").pageBreak().paragraph(u"second page");
    const long pages = w.app().GetSelection().Information(wdNumberOfPagesInDocument).lVal;
    ASSERT_EQ(2, pages);
    const fs::path out = dir / "two.pdf";
    ASSERT_HR(S_OK, PrintDoc(w.doc(), vtMissing(), Text(win::Utf8ToWide(out.string()))));
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ("%PDF", ReadFile(out).substr(0, 4));
    EXPECT_EQ(pages, PdfPageCount(out));
    // No "two.pdf.part" file remains beside the finished output.
    EXPECT_FALSE(fs::exists(dir / "two.pdf.part"));
    // The check with the external program runs only where it is installed; its absence does not
    // fail the test.
    if (HaveProgram("pdfinfo")) {
        const std::string command = "pdfinfo '" + out.string() + "' | grep -q '^Pages: *2$'";
        EXPECT_EQ(0, std::system(command.c_str()));
    }
    // Built-in 10, the last print date, comes from the clock.
    Office::DocumentPropertiesPtr builtIn(w.doc().GetBuiltInDocumentProperties());
    // Built-in property 10 takes the clock's time when a job prints.
    const CComVariant printed = builtIn.GetItem(I4(10)).GetValue();
    ASSERT_EQ(VT_DATE, printed.vt);
    EXPECT_DOUBLE_EQ(45000.5, printed.date);
}

TEST_F(Print, PrintOutRangesChooseThePages)
{
    // Three pages each holding one digit, so a printed page list names the pages directly.
    w.paragraph(u"1").pageBreak().paragraph(u"2").pageBreak().paragraph(u"3");
    ASSERT_EQ(3u, layout().pageCount());
    // Position 3 lies after "1", its mark and the page break, on page 2, so printing the current
    // page prints 2.
    w.app().GetSelection().SetRange(3, 3);  // on page 2
    const struct {
        CComVariant range, from, to, pages;
        HRESULT hr;
        const char* printed;
    } cases[] = {
        {vtMissing(), vtMissing(), vtMissing(), vtMissing(), S_OK, "1-3"},
        {I4(0), vtMissing(), vtMissing(), vtMissing(), S_OK, "1-3"},
        {I4(2), vtMissing(), vtMissing(), vtMissing(), S_OK, "2"},
        {I4(3), I4(2), I4(9), vtMissing(), S_OK, "2-3"},
        {I4(3), I4(3), I4(1), vtMissing(), S_OK, "none"},
        {I4(4), vtMissing(), vtMissing(), Text(u"3,1"), S_OK, "1,3"},
        {I4(4), vtMissing(), vtMissing(), Text(u"0-2, 5"), S_OK, "1-2"},
        {I4(4), vtMissing(), vtMissing(), Text(u" 2 - 3 "), S_OK, "2-3"},
        {I4(4), vtMissing(), vtMissing(), Text(u"1-99999999999999999999"), S_OK, "1-3"},
        {I4(4), vtMissing(), vtMissing(), Text(u""), S_OK, "none"},
        {I4(4), vtMissing(), vtMissing(), Text(u"7"), S_OK, "none"},
        {I4(4), vtMissing(), vtMissing(), Text(u"x"), E_INVALIDARG, nullptr},
        {I4(4), vtMissing(), vtMissing(), Text(u"1-"), E_INVALIDARG, nullptr},
        {I4(1), vtMissing(), vtMissing(), vtMissing(), E_INVALIDARG, nullptr},
    };
    // Only the trace each case adds is looked at: seen moves to the end after every case.
    std::size_t seen = w.trace().size();
    // Worked traces: from 2 to 9 clamps to "2-3"; from 3 to 1 prints none; "3,1" prints "1,3";
    // "0-2, 5" drops 0 and 5 and leaves "1-2"; a number too large for any integer clamps to the
    // last page; "7" prints none.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        EXPECT_HR(c.hr, PrintDoc(w.doc(), c.range, vtMissing(), c.pages, c.from, c.to));
        const std::u16string trace = w.trace();
        const std::u16string added = trace.substr(seen);
        seen = trace.size();
        // A refused case adds nothing to the trace: no page is chosen or printed.
        if (c.printed) EXPECT_NE(std::u16string::npos, added.find(u"print Null Printer pages " + win::Utf8ToWide(c.printed) + u"\n"))
                << win::WideToUtf8(added);
        else EXPECT_EQ(u"", added);
    }
}

TEST_F(Print, WithoutAFileTheJobGoesByThePrintersPort)
{
    w.paragraph(u"a");
    const fs::path folder = dir / "spool";
    fs::create_directory(folder);
    // A printer whose port is an existing folder.
    SetText(HKEY_CURRENT_USER, kDevices, u"Folder Printer", u"winspool," + win::Utf8ToWide(folder.string()));
    // A printer whose port names a folder that is never made.
    SetText(HKEY_CURRENT_USER, kDevices, u"Gone Printer", u"winspool," + win::Utf8ToWide((dir / "gone").string()));
    // The null printer discards the job.
    EXPECT_HR(S_OK, PrintDoc(w.doc()));
    // The null printer is the active one at first, and it leaves the spool folder empty.
    EXPECT_TRUE(fs::is_empty(folder));
    // A folder port: <folder>/<document name without extension>.pdf.
    w.app().PutActivePrinter(u"Folder Printer");
    EXPECT_HR(S_OK, PrintDoc(w.doc()));
    // The file is named after the document, "Document1", with its extension replaced by ".pdf".
    EXPECT_EQ(1, PdfPageCount(folder / "Document1.pdf"));
    // A port that is no folder cannot take the job: a failure, and no file anywhere.
    w.app().PutActivePrinter(u"Gone Printer");
    // The missing folder is not made as a side effect of the failed job.
    EXPECT_HR(WDE_CMD_FAILED, PrintDoc(w.doc()));
    EXPECT_FALSE(fs::exists(dir / "gone"));
    // A file in a folder that does not exist cannot be written: a failure, not a success.
    const fs::path nowhere = dir / "missing" / "out.pdf";
    // An output file given explicitly does not make its missing parent folder either.
    EXPECT_HR(WDE_CMD_FAILED, PrintDoc(w.doc(), vtMissing(), Text(win::Utf8ToWide(nowhere.string()))));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A sink of the Application's events that cancels every DocumentBeforePrint.
class CancelPrint : public IDispatch {
public:
    // Answers to the Application's event interface as well as IDispatch, so a connection point
    // accepts it as a sink.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ApplicationEvents2) {
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The sink lives on the test's stack; fixed counts keep a Release from the connection point
    // from ever deleting it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return n ? (*n = 0, S_OK) : E_POINTER; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Only Invoke matters: every event returns S_OK, and only the one with a by-reference boolean
    // as its first argument is touched.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        // DocumentBeforePrint(Doc, Cancel): arguments in reverse order, Cancel first.
        if (id == 7 && params && params->cArgs == 2 && params->rgvarg[0].vt == (VT_BYREF | VT_BOOL)) {
            *params->rgvarg[0].pboolVal = VARIANT_TRUE;
            ++cancelled;
        }
        return S_OK;
    }
    // Counts cancellations so the test can check the event fired exactly once.
    int cancelled = 0;
};

TEST_F(Print, ACancelledPrintWritesNothingAndIsNoError)
{
    w.paragraph(u"a");
    CancelPrint sink;
    // The Application is queried as a connection-point container, where its event sinks are
    // advised.
    CComQIPtr<IConnectionPointContainer> cpc(static_cast<IUnknown*>(w.app().GetInterfacePtr()));
    CComPtr<IConnectionPoint> point;
    ASSERT_HR(S_OK, cpc->FindConnectionPoint(IID_ApplicationEvents2, &point));
    DWORD cookie = 0;
    ASSERT_HR(S_OK, point->Advise(&sink, &cookie));
    const fs::path out = dir / "cancelled.pdf";
    EXPECT_HR(S_OK, PrintDoc(w.doc(), vtMissing(), Text(win::Utf8ToWide(out.string()))));
    // The sink is unadvised before it leaves scope, so no event reaches it after the test.
    point->Unadvise(cookie);
    EXPECT_EQ(1, sink.cancelled);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(std::u16string::npos, w.trace().find(u"print "));
    Office::DocumentPropertiesPtr builtIn(w.doc().GetBuiltInDocumentProperties());
    // The last print date stays unset.
    const CComVariant printed = builtIn.GetItem(I4(10)).GetValue();
    // Either no date was stored or it is zero; both mean the job never counted as printed.
    EXPECT_TRUE(printed.vt != VT_DATE || printed.date == 0.0) << printed.date;
}

// The PDF command's sequence: the PDF printer made active, one print to a file, the old
// printer back and the print of no page that goes with it.
TEST_F(Print, TheSecondPrintOnARestoredPrinterPrintsNothing)
{
    // A PDF printer installed on the user's list but never made the default.
    SetText(HKEY_CURRENT_USER, kDevices, u"Neevia docCreator", u"winspool,Ne00:");
    w.paragraph(u"a").pageBreak().paragraph(u"b");
    // No default is set, so the remembered printer is the null printer.
    const std::u16string before = w.app().GetActivePrinter();
    w.app().PutActivePrinter(u"Neevia docCreator");
    const fs::path ps = dir / "job.ps";
    // Background false, OutputFileName, PrintToFile false; the rest left out.
    const CComVariant no(false);
    // The output goes to a .ps path, but the tests count PDF pages in it: the job writes a PDF
    // whatever the extension.
    w.doc().PrintOut(no, vtMissing(), vtMissing(), Text(win::Utf8ToWide(ps.string())), vtMissing(), vtMissing(),
                     vtMissing(), vtMissing(), vtMissing(), vtMissing(), no);
    EXPECT_EQ(2, PdfPageCount(ps));
    // Putting the remembered text back restores the null printer.
    w.app().PutActivePrinter(before);
    EXPECT_EQ(u"Null Printer on NUL:", w.app().GetActivePrinter());
    // Background false, Range 4, Pages "0", PrintToFile false.
    w.doc().PrintOut(no, vtMissing(), I4(4), vtMissing(), vtMissing(), vtMissing(), vtMissing(), vtMissing(),
                     Text(u"0"), vtMissing(), no);
    const std::u16string trace = w.trace();
    const auto first = trace.find(u"print Neevia docCreator pages 1-2\n");
    const auto second = trace.find(u"print Null Printer pages none\n");
    EXPECT_NE(std::u16string::npos, first) << win::WideToUtf8(trace);
    EXPECT_NE(std::u16string::npos, second);
    // The trace keeps the order: the PDF print first, the empty print after it.
    EXPECT_LT(first, second);
}

// A report-like document: tables, fields, a header with PAGE and two controls. The printed
// PDF has Information(4) pages, and a person's view of a page (pdftoppm) shows the
// controls' rectangles where RenderPage puts them.
TEST_F(Print, APrintedPageShowsTheControlsWhereRenderPageDoes)
{
    w.variable(u"Site", u"North hall");
    // The field's result is given as the variable's value, so the report shows it before any
    // update.
    w.paragraph(u"Inspection report").field(u"DOCVARIABLE Site", u"North hall");
    // A bookmarked 3 by 3 table filled row by row with a spot and two readings.
    w.table(3, 3, u"_Tb1", {u"Spot", u"Min", u"Max", u"1", u"20.5", u"31.0", u"2", u"19.8", u"35.2"});
    w.paragraph(u"Images follow.");
    w.control(u"QelTest.FakeControl");
    // The page break puts the inline control on page 1 and the floating one on page 2.
    w.pageBreak();
    w.paragraph(u"Second page").floatingControl(u"QelTest.FakeControl", 100.0f, 200.0f);
    RangePtr header = w.doc().StoryRange(wdPrimaryHeaderStory);
    header.PutText(u"Page ");
    RangePtr at = w.doc().StoryRange(wdPrimaryHeaderStory);
    // The PAGE field goes right after the five characters of "Page ".
    at.SetRange(5, 5);
    at.GetFields().Add(at, u"PAGE", CComVariant(false));
    FakeOf(w.doc().GetInlineShapes().Item(1).GetOLEFormat().GetObject())->put_Colour(RGB(0, 160, 0));
    FakeOf(w.doc().GetShapes().Item(1).GetOLEFormat().GetObject())->put_Colour(RGB(0, 0, 200));

    // Information(4) is read before printing, and the PDF must have that many pages.
    const long pages = w.app().GetSelection().Information(wdNumberOfPagesInDocument).lVal;
    ASSERT_EQ(2, pages);
    const fs::path pdf = dir / "report.pdf";
    ASSERT_HR(S_OK, PrintDoc(w.doc(), vtMissing(), Text(win::Utf8ToWide(pdf.string()))));
    EXPECT_EQ(pages, PdfPageCount(pdf));

    // Without the program no printed page can be turned into pixels, so the test is skipped after
    // the page count is checked.
    if (!HaveProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed: the printed pages are not looked at";
    for (long k = 1; k <= pages; ++k) {
        SCOPED_TRACE(k);
        // Each page has one control: the green inline one on page 1, the blue floating one on page
        // 2.
        const model::PageBoxes& boxes = layout().pages.at(static_cast<std::size_t>(k - 1));
        ASSERT_EQ(1u, boxes.shapes.size());
        qeltest::PngPixels printed;
        // The printed PDF page is rasterised at 72 dpi, the same scale RenderPage uses, so both
        // share one centre pixel.
        ASSERT_TRUE(wordtest::PdfPagePixels(pdf, k, 72, dir / ("page" + std::to_string(k)), printed));
        const qeltest::PngPixels rendered = Decode(RenderPage(w, k, 72), dir / ("render" + std::to_string(k) + ".png"));
        const auto [cx, cy] = Centre(boxes.shapes[0], 72);
        const COLORREF expected = k == 1 ? RGB(0, 160, 0) : RGB(0, 0, 200);
        // RenderPage must give the exact colour; the printed page is allowed a difference of 8 per
        // channel.
        EXPECT_EQ(expected, rendered.At(cx, cy));
        // pdftoppm's antialiasing may move an edge, never the middle of the rectangle.
        const COLORREF seen = printed.At(cx, cy);
        EXPECT_NEAR(GetRValue(expected), GetRValue(seen), 8);
        EXPECT_NEAR(GetGValue(expected), GetGValue(seen), 8);
        EXPECT_NEAR(GetBValue(expected), GetBValue(seen), 8);
    }
}

}  // namespace
