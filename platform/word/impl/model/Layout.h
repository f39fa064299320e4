// The layout of a story: where each page starts and what each page draws. A4 pages with
// fixed margins, paragraphs broken into lines at blanks with a fixed line height (taller
// when an inline shape on the line is), table rows laid out as blocks that never split,
// and a page break ending its page. Pagination and drawing run the same pass, so a page
// that is counted is the page that is printed; the pass leaves out only the boxes when
// nobody is going to draw them.
#pragma once

#include <cstdint>
#include <vector>

#include "model/Story.h"

namespace word::model {

inline constexpr float kPageWidth = 595.28f;
inline constexpr float kPageHeight = 841.89f;
inline constexpr float kMarginTop = 72.0f;
inline constexpr float kMarginBottom = 72.0f;
inline constexpr float kMarginLeft = 90.0f;
inline constexpr float kMarginRight = 90.0f;
inline constexpr float kLineHeight = 14.4f;
inline constexpr float kCellPadding = 5.4f;  // left and right of a cell's text
inline constexpr float kTextWidth = kPageWidth - kMarginLeft - kMarginRight;
inline constexpr float kBodyHeight = kPageHeight - kMarginTop - kMarginBottom;
inline constexpr float kFontSize = 12.0f;
// From the top of a 14.4 pt line to the baseline of its 12 pt text.
inline constexpr float kBaseline = 11.4f;
// Headers and footers keep this far from the page's top and bottom edges.
inline constexpr float kHeaderDistance = 36.0f;
// The width of a character when the body font cannot be measured.
inline constexpr float kDefaultAdvance = 6.0f;

// Fields whose result depends on the page it is drawn on.
enum class PageField : std::uint8_t { None, Page, NumPages };

// A piece of a line in one format: units [start, end) of the story, its text's left end
// and baseline in points from the page's top left corner.
struct TextBox {
    Pos start = 0;
    Pos end = 0;
    float x = 0;
    float y = 0;
    bool bold = false;
    std::uint32_t color = kAutoColor;
    // A page-dependent field's result: drawn as the number, not as its units. `first`
    // marks the box that draws it (a result split in several boxes draws it once).
    PageField field = PageField::None;
    bool first = false;
};

// A table border: a line from (x1, y1) to (x2, y2), in points.
struct BorderSegment {
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
};

// A shape's place on its page, in points: an inline shape by its record's index in the
// story, a floating one by its index among the floating records.
struct ShapeBox {
    std::uint32_t id = 0;
    bool floating = false;
    std::uint32_t index = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

struct PageBoxes {
    std::vector<TextBox> text;
    std::vector<BorderSegment> borders;
    std::vector<ShapeBox> shapes;
};

// Whether a pass keeps what each page draws. Page starts and heights come out the same
// either way; page numbers are asked after every edit, drawing is rare.
enum class Boxes : bool { Skip, Build };

struct Layout {
    std::vector<Pos> pageStarts{0};  // the first unit of each page
    Pos length = 1;
    // What each page draws, page 1 first (one entry per page start; every entry empty
    // when the pass skipped the boxes).
    std::vector<PageBoxes> pages{PageBoxes{}};
    Boxes boxes = Boxes::Build;
    // How tall the laid-out content is: the last page's filled height (all of it for a
    // band laid out without pages).
    float height = 0;

    std::uint32_t pageCount() const { return static_cast<std::uint32_t>(pageStarts.size()); }
    // 1-based page of a unit (the story's end belongs to the last page).
    std::uint32_t pageOf(Pos p) const;
    // [first unit of page k, first unit of page k + 1 or the story's end).
    Pos pageStart(std::uint32_t page) const { return pageStarts[page - 1]; }
    Pos pageEnd(std::uint32_t page) const { return page < pageCount() ? pageStarts[page] : length; }
};

// advance: the width of every character in points; 0 measures each with the body font.
// The main story: pages of the body's size, boxes (when asked for) placed on the page,
// margins included.
Layout Paginate(const Story& story, float advance, Boxes boxes);
// A header or footer: one band as tall as its content, no pages; boxes placed from the
// band's top left corner at the left margin.
Layout LayoutBand(const Story& story, float advance);

}  // namespace word::model
