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

// The advances of the body font's characters, DejaVu Serif at 12 pt, one table per weight;
// -1 for a character not measured yet.
std::vector<float>& AdvanceCache(bool bold)
{
    static std::vector<float> cache[2] = {std::vector<float>(0x10000, -1.0f), std::vector<float>(0x10000, -1.0f)};
    return cache[bold ? 1 : 0];
}

// The advance of a character of the body font, measured through the platform's text
// metrics at a hundred times the size so that rounding to whole units costs nothing;
// kept in the cache once measured.
float BodyAdvance(char16_t c, bool bold)
{
    float& slot = AdvanceCache(bold)[c];
    if (slot >= 0) return slot;
    slot = kDefaultAdvance;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return slot;
    LOGFONTW lf{};
    lf.lfHeight = -1200;
    lf.lfWeight = bold ? 700 : 400;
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

// The first word of a field's code, in capitals.
PageField PageFieldOf(std::u16string_view code)
{
    std::size_t a = 0;
    while (a < code.size() && code[a] == u' ') ++a;
    std::size_t b = a;
    while (b < code.size() && code[b] != u' ') ++b;
    std::u16string word(code.substr(a, b - a));
    for (char16_t& c : word)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (word == u"PAGE") return PageField::Page;
    if (word == u"NUMPAGES") return PageField::NumPages;
    return PageField::None;
}

// One pass over a story that places its lines and rows, breaking pages when asked to.
// Units are measured a block at a time (a paragraph, a table row) into buffers that the
// next block reuses, walking the runs, fields and shapes forward with the blocks, so a
// pass allocates nothing per unit.
class Flow {
public:
    Flow(const Story& story, float advance, bool paginate, bool boxes, Layout& out)
        : story_(story),
          units_(story.units()),
          idx_(story.index()),
          advance_(advance),
          paginate_(paginate),
          boxes_(boxes),
          out_(out)
    {
        Pos at = 0;
        for (const Run& run : story.state().runs) {
            at += run.length;
            runEnds_.push_back(at);
            runFormats_.push_back(run.format);
        }
        if (boxes_) {
            for (const FieldLoc& f : idx_.fields) {
                const std::u16string_view code = units_.substr(f.begin + 1, f.separator - f.begin - 1);
                fieldKinds_.push_back(PageFieldOf(code));
            }
        }
        out_.boxes = boxes_ ? Boxes::Build : Boxes::Skip;
        advances_ = AdvanceCache(false).data();
        boldAdvances_ = AdvanceCache(true).data();
        // The page's top left corner of the body; a band starts at its own top.
        originY_ = paginate ? kMarginTop : 0.0f;
    }

    void run()
    {
        const Pos n = story_.length();
        out_.length = n;
        std::size_t nextTable = 0;
        Pos p = 0;
        while (p < n) {
            if (nextTable < idx_.tables.size() && idx_.tables[nextTable].start == p) {
                table(nextTable);
                p = idx_.tables[nextTable].end;
                ++nextTable;
                continue;
            }
            const Pos q = measure(p, n, true);
            breakLines(p, q, kTextWidth, lines_);
            for (std::size_t k = 0; k < lines_.size(); ++k) {
                const Pos a = lines_[k];
                const Pos b = k + 1 < lines_.size() ? lines_[k + 1] : q;
                const float h = lineHeight(a, b);
                if (paginate_ && y_ > 0 && y_ + h > kBodyHeight + 0.001f) newPage(a);
                if (boxes_) placeLine(a, b, kMarginLeft, originY_ + y_, h);
                y_ += h;
            }
            if (q < n && units_[q] == kPageBreak && paginate_) {
                // The break belongs to its page; the next unit starts the next one.
                if (q + 1 < n) newPage(q + 1);
                else y_ = 0;
            }
            p = q + 1;
        }
        if (boxes_) floating();
        out_.height = y_;
    }

private:
    // Whether a unit of the measured block takes room and is drawn: field markers and
    // codes are not laid out.
    bool shown(Pos p) const { return widths_[p - base_] >= 0; }
    float widthOf(Pos p) const { return std::max(widths_[p - base_], 0.0f); }

    // The widths of the units from a into the block buffers, -1 for a unit that is not
    // laid out, with each unit's run and field when boxes are kept; up to b, or, with
    // `paragraph`, up to the first paragraph mark or page break before b. Returns where it
    // stopped. Blocks come in story order, so the run, field and shape cursors only move
    // forward; between their boundaries text is measured in one tight stretch. The loops
    // over units read and write through plain pointers: they run for every unit after
    // every edit, also in unoptimised, sanitised builds.
    Pos measure(Pos a, Pos b, bool paragraph)
    {
        const char16_t* units = units_.data();
        if (paragraph) {
            Pos q = a;
            while (q < b && units[q] != kParagraph && units[q] != kPageBreak) ++q;
            b = q;
        }
        base_ = a;
        widths_.resize(b - a);
        if (boxes_) {
            runOf_.resize(b - a);
            fieldOf_.resize(b - a);
        }
        float* widths = widths_.data();
        const auto& shapes = story_.state().shapes;
        const auto& fields = idx_.fields;
        Pos p = a;
        while (p < b) {
            while (run_ + 1 < runEnds_.size() && p >= runEnds_[run_]) ++run_;
            while (field_ < fields.size() && fields[field_].end < p) ++field_;
            while (shape_ < idx_.shapes.size() && idx_.shapes[shape_] < p) ++shape_;
            const bool inField = field_ < fields.size() && fields[field_].begin <= p;
            const bool atShape = shape_ < idx_.shapes.size() && idx_.shapes[shape_] == p;
            Pos end = p + 1;
            if (inField || atShape) {
                const char16_t u = units[p];
                float w = 0;
                if (u == kFieldBegin || u == kFieldSeparator || u == kFieldEnd) {
                    w = -1;
                } else if (inField && fields[field_].begin < p && p < fields[field_].separator) {
                    w = -1;  // a field's code
                } else if (u == kShapeUnit && atShape) {
                    w = std::max(shapes[shape_].width, 0.0f);
                } else {
                    w = advanceOf(u);
                }
                widths[p - a] = w;
            } else {
                // Plain text up to the run's end, the next field or the next shape.
                end = b;
                if (run_ + 1 < runEnds_.size() && runEnds_[run_] < end) end = runEnds_[run_];
                if (field_ < fields.size() && fields[field_].begin < end) end = fields[field_].begin;
                if (shape_ < idx_.shapes.size() && idx_.shapes[shape_] < end) end = idx_.shapes[shape_];
                const bool bold = run_ < runFormats_.size() && runFormats_[run_].bold;
                const float* table = bold ? boldAdvances_ : advances_;
                for (Pos q = p; q < end; ++q) {
                    const char16_t u = units[q];
                    float w = 0;
                    if (u == kFieldBegin || u == kFieldSeparator || u == kFieldEnd) {
                        w = -1;
                    } else if (advance_ > 0) {
                        w = advance_;
                    } else {
                        w = table[u];
                        if (w < 0) w = BodyAdvance(u, bold);
                    }
                    widths[q - a] = w;
                }
            }
            if (boxes_) {
                const std::int32_t field = inField ? static_cast<std::int32_t>(field_) : -1;
                std::fill(runOf_.begin() + (p - a), runOf_.begin() + (end - a), static_cast<std::uint32_t>(run_));
                std::fill(fieldOf_.begin() + (p - a), fieldOf_.begin() + (end - a), field);
            }
            p = end;
        }
        return b;
    }

    float advanceOf(char16_t u) const
    {
        if (advance_ > 0) return advance_;
        const bool bold = run_ < runFormats_.size() && runFormats_[run_].bold;
        const float w = (bold ? boldAdvances_ : advances_)[u];
        return w >= 0 ? w : BodyAdvance(u, bold);
    }

    // Lines of [a, b) (no paragraph mark or break inside, within the measured block) in
    // a column `width` wide: the first unit of each line.
    void breakLines(Pos a, Pos b, float width, std::vector<Pos>& lines) const
    {
        const char16_t* units = units_.data();
        const float* widths = widths_.data();
        lines.clear();
        lines.push_back(a);
        float x = 0;
        Pos lineStart = a;
        Pos lastBlank = 0;
        bool haveBlank = false;
        for (Pos p = a; p < b; ++p) {
            const float w = widths[p - base_];
            // Units not laid out take no room.
            if (w < 0) continue;
            x += w;
            // Blanks at a line's end hang past the margin: a blank never pushes the word
            // before it onto the next line.
            if (x > width && p > lineStart && units[p] != u' ') {
                // Break after the last blank on the line, or anywhere in a word longer than a line.
                const Pos next = haveBlank && lastBlank + 1 > lineStart ? lastBlank + 1 : p;
                lines.push_back(next);
                lineStart = next;
                haveBlank = false;
                x = 0;
                for (Pos q = next; q <= p; ++q) x += std::max(widths[q - base_], 0.0f);
            }
            if (units[p] == u' ') {
                lastBlank = p;
                haveBlank = true;
            }
        }
    }

    // The first inline shape whose unit is at or after p.
    std::size_t firstShapeFrom(Pos p) const
    {
        return static_cast<std::size_t>(std::lower_bound(idx_.shapes.begin(), idx_.shapes.end(), p) -
                                        idx_.shapes.begin());
    }

    // max(line height, the tallest inline shape on the line).
    float lineHeight(Pos a, Pos b) const
    {
        float h = kLineHeight;
        if (idx_.shapes.empty()) return h;
        for (std::size_t s = firstShapeFrom(a); s < idx_.shapes.size() && idx_.shapes[s] < b; ++s)
            if (units_[idx_.shapes[s]] == kShapeUnit) h = std::max(h, story_.state().shapes[s].height);
        return h;
    }

    // Boxes of the line [a, b) whose top left corner is (x, top), h tall.
    void placeLine(Pos a, Pos b, float x, float top, float h)
    {
        PageBoxes& page = out_.pages.back();
        const float baseline = top + h - (kLineHeight - kBaseline);
        TextBox* open = nullptr;
        long openField = -1;
        std::size_t s = idx_.shapes.empty() ? 0 : firstShapeFrom(a);
        for (Pos p = a; p < b; ++p) {
            if (!shown(p)) {
                open = nullptr;
                continue;
            }
            while (s < idx_.shapes.size() && idx_.shapes[s] < p) ++s;
            if (s < idx_.shapes.size() && idx_.shapes[s] == p && units_[p] == kShapeUnit) {
                const InlineShapeRec& rec = story_.state().shapes[s];
                const float w = std::max(rec.width, 0.0f);
                page.shapes.push_back(ShapeBox{rec.id, false, static_cast<std::uint32_t>(s), x, top + h - rec.height, w,
                                               rec.height});
                x += w;
                open = nullptr;
                continue;
            }
            const std::uint32_t run = runOf_[p - base_];
            const Format f = run < runFormats_.size() ? runFormats_[run] : Format{};
            const long field = fieldOf_[p - base_];
            const PageField kind = field >= 0 ? fieldKinds_[static_cast<std::size_t>(field)] : PageField::None;
            if (!open || open->bold != f.bold || open->color != f.color || openField != field) {
                TextBox box;
                box.start = p;
                box.end = p;
                box.x = x;
                box.y = baseline;
                box.bold = f.bold;
                box.color = f.color;
                box.field = kind;
                box.first = kind != PageField::None && p == idx_.fields[static_cast<std::size_t>(field)].separator + 1;
                page.text.push_back(box);
                open = &page.text.back();
                openField = field;
            }
            open->end = p + 1;
            x += widthOf(p);
        }
    }

    void table(std::size_t t)
    {
        const TableLoc& tl = idx_.tables[t];
        const TableRec& rec = story_.state().tables[t];
        for (std::uint32_t r = 0; r < tl.rowCount; ++r) {
            const RowLoc& rl = idx_.rows[tl.firstRow + r];
            const RowRec& row = rec.rows[r];
            measure(rl.start, rl.mark, false);
            // Each cell's lines, paragraph by paragraph, and how tall they stand: cell c
            // holds cellLines_[cellFirst_[c] .. cellFirst_[c + 1]).
            cellLines_.clear();
            cellFirst_.assign(1, 0);
            cellHeights_.assign(rl.cellCount, 0.0f);
            float height = kLineHeight;
            for (std::uint32_t c = 0; c < rl.cellCount; ++c) {
                const CellLoc& cl = idx_.cells[rl.firstCell + c];
                const float width = std::max(row.cells[c].width - 2 * kCellPadding, 12.0f);
                Pos a = cl.start;
                for (Pos q = cl.start; q <= cl.mark; ++q) {
                    if (q != cl.mark && units_[q] != kParagraph) continue;
                    breakLines(a, q, width, lines_);
                    for (std::size_t k = 0; k < lines_.size(); ++k) {
                        const Pos from = lines_[k];
                        const Pos to = k + 1 < lines_.size() ? lines_[k + 1] : q;
                        const float h = lineHeight(from, to);
                        cellLines_.push_back(CellLine{from, to, h});
                        cellHeights_[c] += h;
                    }
                    a = q + 1;
                }
                cellFirst_.push_back(static_cast<std::uint32_t>(cellLines_.size()));
                height = std::max(height, cellHeights_[c]);
            }
            // A row never splits: it moves to the next page, unless it starts one.
            if (paginate_ && y_ > 0 && y_ + height > kBodyHeight) newPage(rl.start);
            if (boxes_) placeRow(rec, row, rl, r + 1 == tl.rowCount, r == 0, height);
            y_ += height;
        }
    }

    // The boxes of a measured row: its cells' lines and its borders.
    void placeRow(const TableRec& rec, const RowRec& row, const RowLoc& rl, bool lastRow, bool firstRow, float height)
    {
        float rowWidth = 0;
        for (std::uint32_t c = 0; c < rl.cellCount; ++c) rowWidth += row.cells[c].width;
        float left = kMarginLeft;
        if (rec.rowAlignment == 1) left += (kTextWidth - rowWidth) / 2;
        else if (rec.rowAlignment == 2) left += kTextWidth - rowWidth;
        const float top = originY_ + y_;
        const float bottom = top + height;
        float x = left;
        for (std::uint32_t c = 0; c < rl.cellCount; ++c) {
            const CellRec& cell = row.cells[c];
            float ty = top;
            if (cell.vAlign == 1) ty += (height - cellHeights_[c]) / 2;
            else if (cell.vAlign == 3) ty += height - cellHeights_[c];
            for (std::uint32_t k = cellFirst_[c]; k < cellFirst_[c + 1]; ++k) {
                placeLine(cellLines_[k].from, cellLines_[k].to, x + kCellPadding, ty, cellLines_[k].height);
                ty += cellLines_[k].height;
            }
            x += cell.width;
        }
        // Borders: the outside style round the table, the inside one between cells and rows.
        PageBoxes& page = out_.pages.back();
        const auto edge = [&](std::uint8_t style, float x1, float y1, float x2, float y2) {
            if (style != 0) page.borders.push_back(BorderSegment{x1, y1, x2, y2});
        };
        edge(firstRow ? rec.outsideBorder : rec.insideBorder, left, top, left + rowWidth, top);
        edge(lastRow ? rec.outsideBorder : rec.insideBorder, left, bottom, left + rowWidth, bottom);
        x = left;
        for (std::uint32_t c = 0; c <= rl.cellCount; ++c) {
            const bool outside = c == 0 || c == rl.cellCount;
            edge(outside ? rec.outsideBorder : rec.insideBorder, x, top, x, bottom);
            if (c < rl.cellCount) x += row.cells[c].width;
        }
    }

    // Floating shapes on their anchor's page, at the margins plus their offsets.
    void floating()
    {
        const auto& recs = story_.state().floating;
        for (std::size_t i = 0; i < recs.size(); ++i) {
            const FloatingShapeRec& rec = recs[i];
            const std::uint32_t page = paginate_ ? out_.pageOf(std::min(rec.anchor, out_.length)) : 1;
            out_.pages[page - 1].shapes.push_back(ShapeBox{rec.id, true, static_cast<std::uint32_t>(i),
                                                           kMarginLeft + rec.left, originY_ + rec.top,
                                                           std::max(rec.width, 0.0f), std::max(rec.height, 0.0f)});
        }
    }

    void newPage(Pos at)
    {
        if (at > out_.pageStarts.back()) {
            out_.pageStarts.push_back(at);
            out_.pages.emplace_back();
            if (boxes_) {
                // Pages of a report look alike: room for as much as the last one drew.
                const PageBoxes& last = out_.pages[out_.pages.size() - 2];
                PageBoxes& next = out_.pages.back();
                next.text.reserve(last.text.size());
                next.borders.reserve(last.borders.size());
                next.shapes.reserve(last.shapes.size());
            }
        }
        y_ = 0;
    }

    struct CellLine {
        Pos from = 0;
        Pos to = 0;
        float height = 0;
    };

    const Story& story_;
    std::u16string_view units_;
    const Index& idx_;
    float advance_;
    bool paginate_;
    bool boxes_;
    Layout& out_;
    float y_ = 0;
    float originY_ = 0;
    std::vector<Pos> runEnds_;
    std::vector<Format> runFormats_;
    std::vector<PageField> fieldKinds_;
    // The body font's measured advances by character (regular, bold); -1 not measured yet.
    const float* advances_ = nullptr;
    const float* boldAdvances_ = nullptr;
    // Where the run, field and shape walks stand.
    std::size_t run_ = 0;
    std::size_t field_ = 0;
    std::size_t shape_ = 0;
    // The measured block: widths_[p - base_] is unit p's width.
    Pos base_ = 0;
    std::vector<float> widths_;
    std::vector<std::uint32_t> runOf_;   // each unit's run (boxes only)
    std::vector<std::int32_t> fieldOf_;  // the field whose markers hold the unit, or -1 (boxes only)
    std::vector<Pos> lines_;
    std::vector<CellLine> cellLines_;
    std::vector<std::uint32_t> cellFirst_;
    std::vector<float> cellHeights_;
};

}  // namespace

Layout Paginate(const Story& story, float advance, Boxes boxes)
{
    Layout out;
    Flow(story, advance, true, boxes == Boxes::Build, out).run();
    return out;
}

Layout LayoutBand(const Story& story, float advance)
{
    Layout out;
    Flow(story, advance, false, true, out).run();
    return out;
}

}  // namespace word::model
