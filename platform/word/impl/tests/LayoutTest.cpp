// The layout pass with and without each page's boxes: the same page starts and heights
// for mixed stories, and boxes placed right when fields, shapes and tables share lines and
// blocks (the pass measures a block at a time and walks runs, fields and shapes along).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "model/Layout.h"
#include "model/Story.h"

using namespace word::model;

namespace {

InlineShapeRec Shape(float width, float height)
{
    InlineShapeRec rec;
    rec.kind = kShapePicture;
    rec.width = width;
    rec.height = height;
    return rec;
}

void Append(Story& s, std::u16string_view text, Format f = {}) { ASSERT_EQ(Status::Ok, s.insert(s.length() - 1, text, f)); }

// Paragraphs that wrap, bold and coloured runs, page and variable fields, inline shapes
// (one taller than the rest of its page), a manual break and a floating shape late on.
void Report(Story& s)
{
    for (int k = 0; k < 90; ++k) {
        Format f;
        f.bold = k % 4 == 1;
        f.color = k % 6 == 2 ? 0x00FF00u : kAutoColor;
        Append(s, u"Spot " + std::u16string(1, char16_t(u'0' + k % 10)) + u" on the bearing housing ", f);
        if (k % 3 == 0) {
            ASSERT_EQ(Status::Ok, s.insertField(s.length() - 1, u" PAGE ", u"1", {}));
        }
        if (k % 5 == 0) {
            ASSERT_EQ(Status::Ok, s.insertField(s.length() - 1, u" DOCVARIABLE Max ", u"87.3", f));
        }
        if (k % 7 == 0) {
            ASSERT_EQ(Status::Ok, s.insertShape(s.length() - 1, Shape(120, k == 42 ? 500.0f : 90.0f), {}));
        }
        if (k % 2 == 0) {
            Append(s, u"measured with an emissivity of 0.95 at a distance of two metres in still air");
        }
        if (k == 50) {
            Append(s, u"\f");
        }
        Append(s, u"\r");
    }
    FloatingShapeRec fl;
    fl.anchor = s.length() - 20;
    fl.left = 10;
    fl.top = 30;
    fl.width = 50;
    fl.height = 60;
    s.addFloating(fl);
}

// Text around tables whose cells hold several paragraphs, fields and shapes, with cell and
// row alignments, and a row taller than a page.
void Tables(Story& s)
{
    Append(s, u"Results\rSummary\r");
    ASSERT_EQ(Status::Ok, s.insertTable(8, 40, 3, 140.0f, {}));
    for (std::uint32_t r = 40; r-- > 0;) {
        for (std::uint32_t c = 3; c-- > 0;) {
            const Pos at = s.cellLoc(0, r, c).start;
            if (c == 0) {
                ASSERT_EQ(Status::Ok, s.insert(at, u"Sp" + std::u16string(1, char16_t(u'0' + r % 10)), {}));
            }
            if (c == 1 && r % 4 == 0) {
                ASSERT_EQ(Status::Ok, s.insertField(at, u" NUMPAGES ", u"3", {}));
            }
            if (c == 1) {
                ASSERT_EQ(Status::Ok, s.insert(at, u"21.5 degrees with a note long enough to wrap\rsecond", {}));
            }
            if (c == 2 && r % 5 == 0) {
                ASSERT_EQ(Status::Ok, s.insertShape(at, Shape(60, r == 30 ? 900.0f : 45.0f), {}));
            }
        }
    }
    s.tableRecord(0).rowAlignment = 1;
    s.tableRecord(0).rows[3].cells[0].vAlign = 1;
    s.tableRecord(0).rows[5].cells[2].vAlign = 3;
    s.tableRecord(0).insideBorder = 0;
    Append(s, u"After the table, a field ");
    ASSERT_EQ(Status::Ok, s.insertField(s.length() - 1, u" DOCVARIABLE Min ", u"12.0", {}));
    Append(s, u" and the end.\r");
}

void PageBreakAtTheEnd(Story& s) { Append(s, u"one\rtwo\f"); }
void Empty(Story&) {}

std::size_t BoxCount(const Layout& l)
{
    std::size_t n = 0;
    for (const PageBoxes& p : l.pages) n += p.text.size() + p.borders.size() + p.shapes.size();
    return n;
}

TEST(Layout, SkippingBoxesKeepsPageStartsAndHeights)
{
    const struct {
        const char* name;
        std::function<void(Story&)> build;
        std::uint32_t minPages;
    } cases[] = {
        {"report", Report, 3},
        {"tables", Tables, 3},
        {"break_at_the_end", PageBreakAtTheEnd, 1},
        {"empty", Empty, 1},
    };
    for (const auto& c : cases) {
        for (const float advance : {0.0f, 6.0f}) {
            SCOPED_TRACE(std::string(c.name) + " advance " + std::to_string(advance));
            Story s;
            c.build(s);
            ASSERT_EQ("", s.checkInvariants());
            const Layout drawn = Paginate(s, advance, Boxes::Build);
            const Layout counted = Paginate(s, advance, Boxes::Skip);
            EXPECT_EQ(Boxes::Build, drawn.boxes);
            EXPECT_EQ(Boxes::Skip, counted.boxes);
            EXPECT_GE(drawn.pageCount(), c.minPages);
            EXPECT_EQ(drawn.pageStarts, counted.pageStarts);
            EXPECT_EQ(drawn.length, counted.length);
            EXPECT_EQ(drawn.height, counted.height);
            ASSERT_EQ(drawn.pageStarts.size(), drawn.pages.size());
            ASSERT_EQ(counted.pageStarts.size(), counted.pages.size());
            EXPECT_EQ(0u, BoxCount(counted));
            EXPECT_EQ(s.length() > 1, BoxCount(drawn) > 0);
            // Every page of a drawn layout that holds units draws something.
            for (std::uint32_t k = 1; k <= drawn.pageCount(); ++k) {
                SCOPED_TRACE(k);
                const PageBoxes& p = drawn.pages[k - 1];
                const bool holdsUnits = drawn.pageEnd(k) > drawn.pageStart(k) + 1;
                EXPECT_TRUE(!holdsUnits || !p.text.empty() || !p.shapes.empty());
            }
        }
    }
}

// A paragraph after a table whose cell holds a field: the field and shape walks carried
// over from the table must land on this paragraph's own field and shape. 6 pt a character.
TEST(Layout, BoxesAfterATableWithAFieldSitWhereTheUnitsAre)
{
    Story s;
    Append(s, u"ab");
    ASSERT_EQ(Status::Ok, s.insertField(s.length() - 1, u" PAGE ", u"3", {}));
    Append(s, u"cd");
    ASSERT_EQ(Status::Ok, s.insertShape(s.length() - 1, Shape(30, 40), {}));
    Format bold;
    bold.bold = true;
    Append(s, u"e", bold);
    ASSERT_EQ(Status::Ok, s.insertTable(0, 1, 2, 100.0f, {}));
    ASSERT_EQ(Status::Ok, s.insertField(s.cellLoc(0, 0, 1).start, u" DOCVARIABLE a ", u"12", {}));
    ASSERT_EQ(Status::Ok, s.insertShape(s.cellLoc(0, 0, 0).start, Shape(20, 10), {}));
    const Pos a = static_cast<Pos>(std::u16string(s.units()).find(u"ab"));
    const Pos e = static_cast<Pos>(std::u16string(s.units()).find(u'e', a));

    for (const Boxes boxes : {Boxes::Build, Boxes::Skip}) {
        const Layout l = Paginate(s, 6.0f, boxes);
        EXPECT_EQ(1u, l.pageCount());
        // The row (14.4) and the line, as tall as its 40 pt shape.
        EXPECT_NEAR(14.4f + 40.0f, l.height, 0.001f);
    }
    const Layout l = Paginate(s, 6.0f, Boxes::Build);
    const PageBoxes& page = l.pages.at(0);
    // The cell's shape, then the paragraph's.
    ASSERT_EQ(2u, page.shapes.size());
    EXPECT_EQ(0u, page.shapes[0].index);
    EXPECT_NEAR(90.0f + kCellPadding, page.shapes[0].x, 0.001f);
    EXPECT_EQ(1u, page.shapes[1].index);
    // "ab" 12 pt, the result "3" 6 pt, "cd" 12 pt: the shape at 30 pt, its bottom on the line's.
    const float top = 72.0f + 14.4f;
    EXPECT_NEAR(90.0f + 30.0f, page.shapes[1].x, 0.001f);
    EXPECT_NEAR(top, page.shapes[1].y, 0.001f);

    // The paragraph's text boxes, after the cell's "12".
    std::vector<TextBox> line;
    for (const TextBox& t : page.text)
        if (t.start >= a) line.push_back(t);
    const float baseline = top + 40.0f - (kLineHeight - kBaseline);
    const struct {
        Pos start, end;
        float x;
        PageField field;
        bool first;
        bool bold;
    } want[] = {
        {a, a + 2, 90.0f, PageField::None, false, false},
        // "ab", the field's begin, " PAGE " and separator, then its result.
        {a + 10, a + 11, 102.0f, PageField::Page, true, false},
        {a + 12, a + 14, 108.0f, PageField::None, false, false},
        {e, e + 1, 150.0f, PageField::None, false, true},
    };
    ASSERT_EQ(std::size(want), line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i].start, line[i].start);
        EXPECT_EQ(want[i].end, line[i].end);
        EXPECT_NEAR(want[i].x, line[i].x, 0.001f);
        EXPECT_NEAR(baseline, line[i].y, 0.001f);
        EXPECT_EQ(want[i].field, line[i].field);
        EXPECT_EQ(want[i].first, line[i].first);
        EXPECT_EQ(want[i].bold, line[i].bold);
    }
    // The cell's field result is a plain (not page-dependent) box.
    const auto cellResult = std::find_if(page.text.begin(), page.text.end(),
                                         [&](const TextBox& t) { return t.start < a && t.end - t.start == 2; });
    ASSERT_NE(page.text.end(), cellResult);
    EXPECT_EQ(PageField::None, cellResult->field);
}

}  // namespace

// Lines break after the last blank that fits; blanks past the margin hang there, and a word
// longer than a line breaks where the line is full. 10 pt a character: 41 fit in a line.
TEST(Layout, LinesBreakAfterBlanksThatHangPastTheMargin)
{
    const std::u16string x36(36, u'x');
    const struct {
        const char* name;
        std::u16string text;
        Pos secondLine;
    } cases[] = {
        {"a blank is the first unit past the margin", x36 + u" yyyy zzz", 42},
        {"a word runs past the margin", x36 + u" yyyyy zz", 37},
        {"several blanks hang", std::u16string(41, u'x') + u"   y", 44},
        {"a word longer than a line", std::u16string(50, u'x'), 41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Story s;
        Append(s, c.text);
        const Layout l = Paginate(s, 10.0f, Boxes::Build);
        ASSERT_EQ(1u, l.pages.size());
        const auto& text = l.pages[0].text;
        ASSERT_FALSE(text.empty());
        const auto second = std::find_if(text.begin(), text.end(), [&](const TextBox& b) { return b.y > text[0].y; });
        ASSERT_NE(text.end(), second);
        EXPECT_EQ(c.secondLine, second->start);
        EXPECT_FLOAT_EQ(kMarginLeft, second->x);
    }
}
