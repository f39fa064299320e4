// Pagination of the main story: where each page starts. A4 pages with fixed margins,
// paragraphs broken into lines at blanks with a fixed line height, table rows laid out as
// blocks that never split, and a page break ending its page.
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
// The width of a character when the body font cannot be measured.
inline constexpr float kDefaultAdvance = 6.0f;

struct Layout {
    std::vector<Pos> pageStarts{0};  // the first unit of each page
    Pos length = 1;

    std::uint32_t pageCount() const { return static_cast<std::uint32_t>(pageStarts.size()); }
    // 1-based page of a unit (the story's end belongs to the last page).
    std::uint32_t pageOf(Pos p) const;
    // [first unit of page k, first unit of page k + 1 or the story's end).
    Pos pageStart(std::uint32_t page) const { return pageStarts[page - 1]; }
    Pos pageEnd(std::uint32_t page) const { return page < pageCount() ? pageStarts[page] : length; }
};

// advance: the width of every character in points; 0 measures each with the body font.
Layout Paginate(const Story& story, float advance);

}  // namespace word::model
