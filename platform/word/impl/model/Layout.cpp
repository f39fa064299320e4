#include "model/Layout.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "win/gdi.h"

namespace word::model {

std::uint32_t Layout::pageOf(Pos p) const
{
    const auto it = std::upper_bound(pageStarts.begin(), pageStarts.end(), p);
    return static_cast<std::uint32_t>(it - pageStarts.begin());
}

namespace {

// The advance of a character of the body font, DejaVu Serif at 12 pt, measured through
// the platform's text metrics at a hundred times the size so that rounding to whole
// units costs nothing; kept per character once measured.
float BodyAdvance(char16_t c)
{
    static std::vector<float> cache(0x10000, -1.0f);
    float& slot = cache[c];
    if (slot >= 0) return slot;
    slot = kDefaultAdvance;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return slot;
    LOGFONTW lf{};
    lf.lfHeight = -1200;
    lf.lfWeight = 400;
    const char16_t face[] = u"DejaVu Serif";
    std::memcpy(lf.lfFaceName, face, sizeof(face));
    HFONT font = CreateFontIndirectW(&lf);
    if (font) {
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        if (GetTextExtentPoint32W(dc, &c, 1, &size)) slot = static_cast<float>(size.cx) / 100.0f;
        SelectObject(dc, old);
        DeleteObject(font);
    }
    DeleteDC(dc);
    return slot;
}

// Lines of [a, b) (no paragraph mark or break inside) in a column `width` wide: the
// first unit of each line. Field codes and markers take no room.
void BreakLines(std::u16string_view units, Pos a, Pos b, float width, float advance, std::vector<Pos>& lines)
{
    lines.clear();
    lines.push_back(a);
    float x = 0;
    Pos lineStart = a;
    Pos lastBlank = 0;
    bool haveBlank = false;
    bool inCode = false;
    for (Pos p = a; p < b; ++p) {
        const char16_t u = units[p];
        if (u == kFieldBegin) {
            inCode = true;
            continue;
        }
        if (u == kFieldSeparator) {
            inCode = false;
            continue;
        }
        if (inCode || u == kFieldEnd) continue;
        x += advance > 0 ? advance : BodyAdvance(u);
        if (x > width && p > lineStart) {
            // Break after the last blank on the line, or anywhere in a word longer than a line.
            const Pos next = haveBlank && lastBlank + 1 > lineStart ? lastBlank + 1 : p;
            lines.push_back(next);
            lineStart = next;
            haveBlank = false;
            x = 0;
            for (Pos q = next; q <= p; ++q) x += advance > 0 ? advance : BodyAdvance(units[q]);
        }
        if (u == u' ') {
            lastBlank = p;
            haveBlank = true;
        }
    }
}

}  // namespace

Layout Paginate(const Story& story, float advance)
{
    Layout out;
    const std::u16string_view units = story.units();
    const Pos n = story.length();
    out.length = n;
    const Index& idx = story.index();
    float y = 0;
    std::size_t nextTable = 0;
    std::vector<Pos> lines;

    const auto newPage = [&](Pos at) {
        if (at > out.pageStarts.back()) out.pageStarts.push_back(at);
        y = 0;
    };

    Pos p = 0;
    while (p < n) {
        if (nextTable < idx.tables.size() && idx.tables[nextTable].start == p) {
            const TableLoc& tl = idx.tables[nextTable];
            const TableRec& rec = story.state().tables[nextTable];
            for (std::uint32_t r = 0; r < tl.rowCount; ++r) {
                const RowLoc& rl = idx.rows[tl.firstRow + r];
                float height = kLineHeight;
                for (std::uint32_t c = 0; c < rl.cellCount; ++c) {
                    const CellLoc& cl = idx.cells[rl.firstCell + c];
                    const float width = std::max(rec.rows[r].cells[c].width - 2 * kCellPadding, 12.0f);
                    std::size_t count = 0;
                    Pos a = cl.start;
                    for (Pos q = cl.start; q <= cl.mark; ++q) {
                        if (q == cl.mark || units[q] == kParagraph) {
                            BreakLines(units, a, q, width, advance, lines);
                            count += lines.size();
                            a = q + 1;
                        }
                    }
                    height = std::max(height, static_cast<float>(count) * kLineHeight);
                }
                // A row never splits: it moves to the next page, unless it starts one.
                if (y > 0 && y + height > kBodyHeight) newPage(rl.start);
                y += height;
            }
            p = tl.end;
            ++nextTable;
            continue;
        }
        Pos q = p;
        while (q < n && units[q] != kParagraph && units[q] != kPageBreak) ++q;
        BreakLines(units, p, q, kTextWidth, advance, lines);
        for (Pos line : lines) {
            if (y > 0 && y + kLineHeight > kBodyHeight + 0.001f) newPage(line);
            y += kLineHeight;
        }
        if (q < n && units[q] == kPageBreak) {
            // The break belongs to its page; the next unit starts the next one.
            if (q + 1 < n) newPage(q + 1);
            else y = 0;
        }
        p = q + 1;
    }
    return out;
}

}  // namespace word::model
