/*
 * Story keeps its text as a flat sequence of UTF-16 units. Tables, fields and inline shapes show
 * up in that sequence as marker units, next to record lists and formatting runs that must stay in
 * step with those units. BuildIndex scans the units against the records and derives the positions
 * of tables, rows, cells, fields and shapes, plus a map from id to element. Story::index()
 * rebuilds that index lazily; edits that leave the structure alone shift it in place instead. Each
 * edit primitive first checks that the result keeps the structure whole, then moves anchors,
 * bookmarks and table starts, changes units and runs, and updates the records. eraseSpan breaks an
 * arbitrary span into edits those primitives accept, and checkInvariants re-derives everything to
 * report any breakage.
 */
#include "model/Story.h"

#include <algorithm>
#include <string>

namespace word::model {

namespace {

// Marker units carry structure and are placed only by the structural primitives; insert and
// insertField refuse any text that holds one of them.
bool IsMarkerUnit(char16_t u)
{
    return u == kShapeUnit || u == kCellMark || u == kFieldBegin || u == kFieldSeparator || u == kFieldEnd;
}

// Formats one error line naming the position, so At("field end out of place", 12) gives "field end
// out of place at 12" followed by a newline.
std::string At(const char* what, Pos p) { return std::string(what) + " at " + std::to_string(p) + "\n"; }

}  // namespace

// ---------------------------------------------------------------------------------------
// The index

bool BuildIndex(const StoryState& state, std::uint32_t idLimit, Index& index)
{
    // Every output is reset first, so a failed scan leaves only what was found before the failure,
    // and byId starts with an empty ElementRef in each slot below idLimit.
    index.tables.clear();
    index.rows.clear();
    index.cells.clear();
    index.fields.clear();
    index.shapes.clear();
    index.error.clear();
    index.byId.assign(idLimit, ElementRef{});

    // Stores the message and returns false, so each failing case can return fail(...) directly.
    const auto fail = [&](std::string message) {
        index.error = std::move(message);
        return false;
    };
    // Claims the byId slot for an id. An id at or past idLimit, or one already claimed by another
    // element, makes the caller fail, so ids must be distinct across tables, rows, cells, fields,
    // shapes, floating shapes and bookmarks.
    const auto note = [&](std::uint32_t id, ElementRef ref) {
        if (id >= idLimit || index.byId[id].kind != ElementKind::None) return false;
        index.byId[id] = ref;
        return true;
    };

    const std::vector<char16_t>& units = state.units;
    const Pos n = static_cast<Pos>(units.size());
    const std::size_t tableCount = state.tables.size();
    const std::size_t fieldCount = state.fields.size();
    // ti, fi and si are the next table, field and shape records waiting to be matched; records
    // pair with markers strictly in order.
    std::size_t ti = 0;
    std::size_t fi = 0;
    std::size_t si = 0;
    const std::size_t shapeCount = state.shapes.size();
    bool inTable = false;
    std::uint32_t row = 0;
    std::uint32_t cell = 0;
    int fieldPart = 0;  // 0 outside, 1 in the code, 2 in the result
    // The next table start; a table is met only when the scan reaches its start.
    Pos nextTable = ti < tableCount ? state.tables[ti].start : n;

    // Opens row `row` of table ti at `at`: it claims the row's id and all its cell ids, records
    // the row with the index of its first entry in index.cells, and opens the first cell at the
    // same position; marks are filled in when the scan meets them.
    const auto openRow = [&](Pos at) -> bool {
        const RowRec& rec = state.tables[ti].rows[row];
        if (rec.cells.empty()) return false;
        if (!note(rec.id, {ElementKind::Row, static_cast<std::uint32_t>(ti), row, 0})) return false;
        index.rows.push_back(RowLoc{at, 0, static_cast<std::uint32_t>(index.cells.size()),
                                    static_cast<std::uint32_t>(rec.cells.size())});
        for (std::uint32_t c = 0; c < rec.cells.size(); ++c) {
            if (!note(rec.cells[c].id, {ElementKind::Cell, static_cast<std::uint32_t>(ti), row, c})) return false;
        }
        index.cells.push_back(CellLoc{at, 0});
        return true;
    };

    // Rows and cells have no begin markers. A table is recognised only through its record's start,
    // after which each cell mark closes the current cell until the row's cell count is reached,
    // and the next mark closes the row. For an empty 2 by 2 table at 0, marks 0 and 1 close cells,
    // 2 closes row 0, 3 and 4 close row 1's cells, 5 closes row 1, and the table ends at 6.
    for (Pos p = 0; p < n; ++p) {
        // The table start is handled before the unit is read, so the first cell opens at that very
        // position.
        if (p == nextTable && !inTable) {
            const TableRec& table = state.tables[ti];
            if (table.rows.empty()) return fail(At("table without rows", p));
            if (!note(table.id, {ElementKind::Table, static_cast<std::uint32_t>(ti), 0, 0}))
                return fail(At("table id clash", p));
            index.tables.push_back(TableLoc{p, 0, static_cast<std::uint32_t>(index.rows.size()),
                                            static_cast<std::uint32_t>(table.rows.size())});
            inTable = true;
            row = 0;
            cell = 0;
            if (!openRow(p)) return fail(At("row without cells or with a clashing id", p));
        }
        const char16_t u = units[p];
        // The switch looks only at units below 22; any other unit is plain text to the scan.
        if (u < 22) {
            switch (u) {
            case kCellMark: {
                if (!inTable) return fail(At("cell mark outside a table", p));
                const RowRec& rec = state.tables[ti].rows[row];
                // A mark met while cells of the row are still open closes the current cell and,
                // unless that was the last one, opens the next cell right after it.
                if (cell < rec.cells.size()) {
                    index.cells.back().mark = p;
                    if (++cell < rec.cells.size()) index.cells.push_back(CellLoc{p + 1, 0});
                    break;
                }
                // Once all cells are closed, this mark is the row's own mark.
                index.rows.back().mark = p;
                cell = 0;
                if (++row < state.tables[ti].rows.size()) {
                    if (!openRow(p + 1)) return fail(At("row without cells or with a clashing id", p + 1));
                    break;
                }
                // The last row's mark ends the table one past itself. The next record's start must
                // lie beyond it, so table records must be sorted by start and must not overlap.
                index.tables.back().end = p + 1;
                inTable = false;
                ++ti;
                if (ti < tableCount) {
                    nextTable = state.tables[ti].start;
                    if (nextTable <= p) return fail(At("table starts inside the one before it", nextTable));
                } else {
                    nextTable = n;
                }
                break;
            }
            // Shape units pair with state.shapes in order: the k-th shape unit takes the k-th
            // record.
            case kShapeUnit:
                if (si >= shapeCount) return fail(At("shape unit without a record", p));
                if (!note(state.shapes[si].id, {ElementKind::InlineShape, static_cast<std::uint32_t>(si), 0, 0}))
                    return fail(At("shape id clash", p));
                index.shapes.push_back(p);
                ++si;
                break;
            // Fields pair with state.fields in the order of their begin markers and may not nest;
            // each must show begin, separator and end in that order.
            case kFieldBegin:
                if (fieldPart != 0) return fail(At("field inside a field", p));
                if (fi >= fieldCount) return fail(At("field begin without a record", p));
                if (!note(state.fields[fi].id, {ElementKind::Field, static_cast<std::uint32_t>(fi), 0, 0}))
                    return fail(At("field id clash", p));
                index.fields.push_back(FieldLoc{p, 0, 0});
                fieldPart = 1;
                break;
            case kFieldSeparator:
                if (fieldPart != 1) return fail(At("field separator out of place", p));
                index.fields.back().separator = p;
                fieldPart = 2;
                break;
            case kFieldEnd:
                if (fieldPart != 2) return fail(At("field end out of place", p));
                index.fields.back().end = p;
                fieldPart = 0;
                ++fi;
                break;
            default:
                break;
            }
        }
    }
    // After the scan no table or field may be left open, and each table, field and shape record
    // must have been met by its markers.
    if (inTable) return fail(At("table runs past the story end", index.tables.back().start));
    if (ti != tableCount) return fail(At("table start not met", nextTable));
    if (fieldPart != 0) return fail(At("field not closed", index.fields.back().begin));
    if (fi != fieldCount) return fail("field records without markers\n");
    if (si != shapeCount) return fail("shape records without units\n");
    // Floating shapes and bookmarks have no units. A floating anchor may equal the length but not
    // exceed it; bookmark ranges are not checked here, only their ids.
    for (std::uint32_t f = 0; f < state.floating.size(); ++f) {
        if (state.floating[f].anchor > n) return fail("floating shape anchored outside the story\n");
        if (!note(state.floating[f].id, {ElementKind::FloatingShape, f, 0, 0})) return fail("floating shape id clash\n");
    }
    for (std::uint32_t b = 0; b < state.bookmarks.size(); ++b) {
        if (!note(state.bookmarks[b].id, {ElementKind::Bookmark, b, 0, 0})) return fail("bookmark id clash\n");
    }
    return true;
}

// Shifts the index for n units inserted in front of position p. Marks and shape units at p move,
// because the unit at p moves right. Starts equal to p stay, so text inserted at a cell's or
// table's start lands in that cell, and a table end at p keeps text inserted there outside the
// table. Example: for a cell with start 4 and mark 4, inserting 3 units at 4 leaves the start at 4
// and moves the mark to 7.
void ShiftIndexForInsert(Index& index, Pos p, Pos n)
{
    const auto unit = [&](Pos& x) {
        if (x >= p) x += n;
    };
    const auto first = [&](Pos& x) {
        if (x > p) x += n;
    };
    for (TableLoc& t : index.tables) {
        first(t.start);
        first(t.end);  // one past the last mark
    }
    for (RowLoc& r : index.rows) {
        first(r.start);
        unit(r.mark);
    }
    for (CellLoc& c : index.cells) {
        first(c.start);
        unit(c.mark);
    }
    for (FieldLoc& f : index.fields) {
        unit(f.begin);
        unit(f.separator);
        unit(f.end);
    }
    for (Pos& s : index.shapes) unit(s);
}

namespace {

// Maps a position through erasing [a,b): positions up to a stay, those inside the span collapse
// onto a, and later ones move left by b-a. Erasing [3,5) leaves 3, maps 4 and 5 to 3, and maps 6
// to 4.
Pos MoveForErase(Pos x, Pos a, Pos b)
{
    if (x <= a) return x;
    if (x <= b) return a;
    return x - (b - a);
}

}  // namespace

// Every index position goes through the same mapping and no entry is added or dropped; erase calls
// this only when the span removes no table, field or shape.
void ShiftIndexForErase(Index& index, Pos a, Pos b)
{
    const auto move = [&](Pos& x) { x = MoveForErase(x, a, b); };
    for (TableLoc& t : index.tables) {
        move(t.start);
        move(t.end);
    }
    for (RowLoc& r : index.rows) {
        move(r.start);
        move(r.mark);
    }
    for (CellLoc& c : index.cells) {
        move(c.start);
        move(c.mark);
    }
    for (FieldLoc& f : index.fields) {
        move(f.begin);
        move(f.separator);
        move(f.end);
    }
    for (Pos& s : index.shapes) move(s);
}

// Rewrites the byId entries of bookmarks from vector position `from` onward, since those positions
// shift when earlier bookmarks go. byId must already be large enough for their ids.
void Story::noteBookmarks(std::uint32_t from)
{
    for (std::uint32_t b = from; b < state_.bookmarks.size(); ++b)
        index_.byId[state_.bookmarks[b].id] = ElementRef{ElementKind::Bookmark, b, 0, 0};
}

// A row of empty cells went in at p as row r of the table: everything at or after p
// moves (but the table's start, which a new first row takes), and the row's own
// entries join, which renumbers the rows after it.
void Story::indexRowAdded(std::uint32_t table, std::uint32_t r, Pos p)
{
    Index& idx = index_;
    const RowRec& rec = state_.tables[table].rows[r];
    const auto cells = static_cast<std::uint32_t>(rec.cells.size());
    // The row takes one unit per cell plus its row mark, all of them cell marks because the cells
    // are empty.
    const Pos n = cells + 1;
    const auto move = [&](Pos& x) {
        if (x >= p) x += n;
    };
    // Saved so the table's own start can be put back after the blanket shift, because a row added
    // at the table's start becomes its first row.
    const Pos tableStart = idx.tables[table].start;
    for (TableLoc& t : idx.tables) {
        move(t.start);
        move(t.end);
    }
    idx.tables[table].start = tableStart;
    for (RowLoc& row : idx.rows) {
        move(row.start);
        move(row.mark);
    }
    for (CellLoc& c : idx.cells) {
        move(c.start);
        move(c.mark);
    }
    for (FieldLoc& f : idx.fields) {
        move(f.begin);
        move(f.separator);
        move(f.end);
    }
    for (Pos& s : idx.shapes) move(s);

    TableLoc& tl = idx.tables[table];
    // cellAt is where the new row's cells go in index.cells: at the cells of the row it goes
    // before, or just past the cells of the table's last row when it is appended (r equals the old
    // row count).
    const std::uint32_t rowAt = tl.firstRow + r;
    const std::uint32_t cellAt =
        r < tl.rowCount ? idx.rows[rowAt].firstCell : idx.rows[rowAt - 1].firstCell + idx.rows[rowAt - 1].cellCount;
    // The rows from rowAt on are those that will follow the new row, so their first-cell indexes
    // grow by its cell count before it is inserted.
    for (std::size_t k = rowAt; k < idx.rows.size(); ++k) idx.rows[k].firstCell += cells;
    idx.rows.insert(idx.rows.begin() + rowAt, RowLoc{p, p + cells, cellAt, cells});
    std::vector<CellLoc> added;
    // Each empty cell is only its mark, so its start and mark coincide.
    for (std::uint32_t c = 0; c < cells; ++c) added.push_back(CellLoc{p + c, p + c});
    idx.cells.insert(idx.cells.begin() + cellAt, added.begin(), added.end());
    ++tl.rowCount;
    // The rows of later tables now sit one place further along in index.rows.
    for (std::size_t t = table + 1; t < idx.tables.size(); ++t) ++idx.tables[t].firstRow;

    // The row's ids were minted after the last build, so byId grows to nextId_. Rows from r on are
    // noted again because the insertion moved their positions within the table.
    idx.byId.resize(nextId_);
    const TableRec& trec = state_.tables[table];
    for (std::uint32_t k = r; k < trec.rows.size(); ++k) {
        idx.byId[trec.rows[k].id] = ElementRef{ElementKind::Row, table, k, 0};
        for (std::uint32_t c = 0; c < trec.rows[k].cells.size(); ++c)
            idx.byId[trec.rows[k].cells[c].id] = ElementRef{ElementKind::Cell, table, k, c};
    }
}

const Index& Story::index() const
{
    // The index is rebuilt only when the edit count differs from the one it was built or kept for;
    // otherwise the cached index is returned as is.
    if (indexedAt_ != edits_) {
        // The edit primitives keep the story consistent, so a failed scan is a fault of
        // ours; the index is still complete up to where the scan stopped.
        BuildIndex(state_, nextId_, index_);
        indexedAt_ = edits_;
    }
    return index_;
}

ElementRef Story::find(std::uint32_t id) const
{
    const Index& idx = index();
    // Unknown ids, including any at or past the map's size, give an empty ElementRef, the same
    // value as an unused slot.
    if (id >= idx.byId.size()) return {};
    return idx.byId[id];
}

const RowLoc& Story::rowLoc(std::uint32_t table, std::uint32_t row) const
{
    const Index& idx = index();
    // No bounds check: table and row must be valid indexes.
    return idx.rows[idx.tables[table].firstRow + row];
}

const CellLoc& Story::cellLoc(std::uint32_t table, std::uint32_t row, std::uint32_t cell) const
{
    const Index& idx = index();
    return idx.cells[rowLoc(table, row).firstCell + cell];
}

std::optional<std::uint32_t> Story::tableAt(Pos p) const
{
    const Index& idx = index();
    // Tables are in start order, so the scan stops at the first one starting after p. A table
    // covers [start, end), so p equal to its end is outside it.
    for (std::uint32_t t = 0; t < idx.tables.size(); ++t) {
        if (p >= idx.tables[t].start && p < idx.tables[t].end) return t;
        if (idx.tables[t].start > p) break;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> Story::fieldAround(Pos p) const
{
    const Index& idx = index();
    // A field covers the units after its begin marker through its end marker. p at begin is in
    // front of the field, while p at end is inside it, since text put there lands before the end
    // marker. Fields are ordered and not nested, so the first field beginning at or after p ends
    // the scan.
    for (std::uint32_t f = 0; f < idx.fields.size(); ++f) {
        if (idx.fields[f].begin < p && p <= idx.fields[f].end) return f;
        if (idx.fields[f].begin >= p) break;
    }
    return std::nullopt;
}

std::optional<ElementRef> Story::cellAt(Pos p) const
{
    const auto t = tableAt(p);
    if (!t) return std::nullopt;
    const Index& idx = index();
    const TableLoc& tl = idx.tables[*t];
    // Finds the first row whose mark is at or after p, then that row's first cell whose mark is at
    // or after p. With cell marks at 4 and 5 and the row mark at 6, p 5 gives cell 1, and p 6 also
    // gives cell 1.
    for (std::uint32_t r = 0; r < tl.rowCount; ++r) {
        const RowLoc& rl = idx.rows[tl.firstRow + r];
        if (p > rl.mark) continue;
        for (std::uint32_t c = 0; c < rl.cellCount; ++c) {
            if (p <= idx.cells[rl.firstCell + c].mark) return ElementRef{ElementKind::Cell, *t, r, c};
        }
        // p is the row's own mark: it belongs to the row's last cell for editing purposes.
        return ElementRef{ElementKind::Cell, *t, r, rl.cellCount - 1};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Formatting runs

namespace {

// Splits the run holding p so that a run starts at p; returns that run's index.
std::size_t SplitAt(std::vector<Run>& runs, Pos p)
{
    // Walks the run starts; when p falls strictly inside run i, the run is cut into a head ending
    // at p and a tail starting at p. Runs of 5 and 3 with p 7 become 5, 2 and 1, and 2 is
    // returned. When p is at or past the total length nothing is split and runs.size() is
    // returned, so an insert there appends.
    Pos at = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (at == p) return i;
        if (p < at + runs[i].length) {
            Run tail{runs[i].length - (p - at), runs[i].format};
            runs[i].length = p - at;
            runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
            return i + 1;
        }
        at += runs[i].length;
    }
    return runs.size();
}

}  // namespace

// Compacts in place: zero-length runs are dropped and a run with the same format as the previously
// kept run is folded into it, so no two neighbouring runs share a format afterwards.
void Story::runsMerge()
{
    std::vector<Run>& runs = state_.runs;
    std::size_t out = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].length == 0) continue;
        if (out > 0 && runs[out - 1].format == runs[i].format) {
            runs[out - 1].length += runs[i].length;
            continue;
        }
        runs[out++] = runs[i];
    }
    runs.resize(out);
}

void Story::runsInsert(Pos p, Pos n, Format format)
{
    // The new run goes where a run now starts at p, then merges with any equal neighbours.
    const std::size_t i = SplitAt(state_.runs, p);
    state_.runs.insert(state_.runs.begin() + static_cast<std::ptrdiff_t>(i), Run{n, format});
    runsMerge();
}

void Story::runsInsertMany(Pos p, const std::vector<Run>& runs)
{
    const std::size_t i = SplitAt(state_.runs, p);
    state_.runs.insert(state_.runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin(), runs.end());
    runsMerge();
}

void Story::runsErase(Pos a, Pos b)
{
    // Splitting at a and then at b keeps i valid, because the second split only inserts at or
    // after i; runs in [i, j) then cover exactly [a, b).
    const std::size_t i = SplitAt(state_.runs, a);
    const std::size_t j = SplitAt(state_.runs, b);
    state_.runs.erase(state_.runs.begin() + static_cast<std::ptrdiff_t>(i),
                      state_.runs.begin() + static_cast<std::ptrdiff_t>(j));
    runsMerge();
}

template <class Fn>
void Story::runsApply(Pos a, Pos b, Fn fn)
{
    // The same two splits as in runsErase isolate [a, b), so fn touches only the formats inside
    // it; an empty range touches none.
    const std::size_t i = SplitAt(state_.runs, a);
    const std::size_t j = SplitAt(state_.runs, b);
    for (std::size_t k = i; k < j; ++k) fn(state_.runs[k].format);
    runsMerge();
}

Format Story::formatAt(Pos p) const
{
    // Past the last unit the last run's format is used, and an empty run list gives a default
    // Format.
    Pos at = 0;
    for (const Run& run : state_.runs) {
        if (p < at + run.length) return run.format;
        at += run.length;
    }
    return state_.runs.empty() ? Format{} : state_.runs.back().format;
}

template <class T>
std::optional<T> Story::commonOf(Pos a, Pos b, T Format::*part) const
{
    // A collapsed range reports the part at a. Otherwise nullopt means that the runs overlapping
    // [a,b) disagree, or that no run overlaps, for instance when a lies past the story end.
    if (a >= b) return formatAt(a).*part;
    std::optional<T> seen;
    Pos at = 0;
    for (const Run& run : state_.runs) {
        const Pos end = at + run.length;
        if (end > a && at < b) {
            if (seen && *seen != run.format.*part) return std::nullopt;
            seen = run.format.*part;
        }
        at = end;
    }
    return seen;
}

std::optional<bool> Story::boldOf(Pos a, Pos b) const { return commonOf(a, b, &Format::bold); }
std::optional<std::uint32_t> Story::colorOf(Pos a, Pos b) const { return commonOf(a, b, &Format::color); }

// ---------------------------------------------------------------------------------------
// Anchors

std::shared_ptr<Anchor> Story::makeAnchor(Pos start, Pos end)
{
    // Both ends are clamped to the length, and a start past the end collapses onto the end.
    auto anchor = std::make_shared<Anchor>(Anchor{std::min(start, length()), std::min(end, length())});
    if (anchor->start > anchor->end) anchor->start = anchor->end;
    // Drop the slots of anchors that are gone before adding one.
    std::erase_if(anchors_, [](const std::weak_ptr<Anchor>& w) { return w.expired(); });
    // The story holds only a weak reference, so the anchor follows edits only while the caller
    // keeps the returned pointer.
    anchors_.push_back(anchor);
    return anchor;
}

template <class Fn>
void Story::forEachAnchor(Fn fn)
{
    // Visits each range that edits carry along: live anchors, bookmarks, and each floating shape's
    // anchor as a collapsed range. For floating shapes only the start is written back; the end is
    // a local copy.
    for (auto& weak : anchors_) {
        if (auto anchor = weak.lock()) fn(anchor->start, anchor->end);
    }
    for (BookmarkRec& b : state_.bookmarks) fn(b.start, b.end);
    for (FloatingShapeRec& f : state_.floating) {
        Pos end = f.anchor;
        fn(f.anchor, end);
    }
}

namespace {

// Text inserted at a non-collapsed range's start or end lies outside it; strictly inside
// grows it; a collapsed position moves only when the text goes in front of it.
void MoveForInsert(Pos& s, Pos& e, Pos p, Pos n)
{
    // Example: a collapsed position 5 stays put for an insert at 5 and moves for one at 4. A range
    // [3,7) moves whole for an insert at 3, grows to [3,7+n) for one at 5, and is untouched for
    // one at 7.
    if (s == e) {
        if (p < s) {
            s += n;
            e += n;
        }
        return;
    }
    if (p <= s) {
        s += n;
        e += n;
    } else if (p < e) {
        e += n;
    }
}

}  // namespace

void Story::moveForInsert(Pos p, Pos n)
{
    forEachAnchor([&](Pos& s, Pos& e) { MoveForInsert(s, e, p, n); });
    // A unit inserted at a table's start goes into its first cell: the start stays.
    for (TableRec& t : state_.tables) {
        if (p < t.start) t.start += n;
    }
}

void Story::moveForErase(Pos a, Pos b)
{
    // A bookmark whose whole range goes goes with it.
    std::erase_if(state_.bookmarks,
                  [&](const BookmarkRec& bm) { return bm.start < bm.end && bm.start >= a && bm.end <= b; });
    // Collapsed bookmarks, and ranges that reach outside the span, are kept, with both ends mapped
    // through MoveForErase.
    forEachAnchor([&](Pos& s, Pos& e) {
        s = MoveForErase(s, a, b);
        e = MoveForErase(e, a, b);
    });
    for (TableRec& t : state_.tables) t.start = MoveForErase(t.start, a, b);
}

// ---------------------------------------------------------------------------------------
// Edit primitives

Status Story::insert(Pos p, std::u16string_view text, Format format)
{
    // p must lie before the last unit, the closing paragraph mark, so text always goes in front of
    // it. The bound is checked even for empty text.
    if (p >= length()) return Status::OutOfRange;
    if (text.empty()) return Status::Ok;
    // Keeps the length below 0x7FFFFFFF; it is written as a subtraction so the sum cannot
    // overflow.
    if (text.size() > 0x7FFFFFFFu - length()) return Status::OutOfRange;
    bool hasBreak = false;
    for (char16_t u : text) {
        if (IsMarkerUnit(u)) return Status::NotAvailable;
        hasBreak |= u == kPageBreak;
    }
    const Index& idx = index();
    for (const RowLoc& r : idx.rows) {
        if (r.mark == p) return Status::NotAvailable;  // between a row's last cell and its mark
    }
    // Page breaks may not go inside a table or a field.
    if (hasBreak && (tableAt(p) || fieldAround(p))) return Status::NotAvailable;

    // Whether the index is current is read before the edit. If it was, it is shifted in place
    // afterwards rather than rebuilt on its next use.
    const bool live = indexLive();
    const Pos n = static_cast<Pos>(text.size());
    // Anchors and table starts move before the units change, while idx still describes the
    // positions from before the edit.
    moveForInsert(p, n);
    state_.units.insert(state_.units.begin() + p, text.begin(), text.end());
    runsInsert(p, n, format);
    changed();
    if (live) {
        ShiftIndexForInsert(index_, p, n);
        indexKept();
    }
    return Status::Ok;
}

Status Story::erase(Pos a, Pos b)
{
    // b must lie before the closing paragraph mark, which can never be erased.
    if (a > b || b >= length()) return Status::OutOfRange;
    if (a == b) return Status::Ok;
    const Index& idx = index();

    // A field goes whole or not at all.
    std::vector<std::uint32_t> fieldsGone;
    for (std::uint32_t f = 0; f < idx.fields.size(); ++f) {
        const FieldLoc& fl = idx.fields[f];
        // A field counts as whole when its begin is inside the span and its end is strictly before
        // b. A span holding any of the three markers without the whole field is refused.
        const bool whole = fl.begin >= a && fl.end < b;
        const bool cut = (fl.begin >= a && fl.begin < b) || (fl.separator >= a && fl.separator < b) ||
                         (fl.end >= a && fl.end < b);
        if (whole) fieldsGone.push_back(f);
        else if (cut) return Status::NotAvailable;
    }
    // A table goes whole, or the span keeps clear of its marks; a surviving table must
    // still start a paragraph.
    std::vector<std::uint32_t> tablesGone;
    for (std::uint32_t t = 0; t < idx.tables.size(); ++t) {
        const TableLoc& tl = idx.tables[t];
        if (tl.start >= a && tl.end <= b) {
            tablesGone.push_back(t);
            continue;
        }
        // In a table the span only partly covers, no cell mark, and so no cell or row boundary,
        // may be removed.
        const Pos lo = std::max(a, tl.start);
        const Pos hi = std::min(b, tl.end);
        for (Pos p = lo; p < hi; ++p) {
            if (state_.units[p] == kCellMark) return Status::NotAvailable;
        }
        // When the span ends at or past a surviving table's start, the unit before the span
        // becomes the unit before the table. It must therefore be a paragraph mark, unless the
        // span starts the story.
        if (tl.start > a && tl.start <= b && a > 0 && state_.units[a - 1] != kParagraph) return Status::NotAvailable;
    }

    // Plain text going (no field, table or shape with it) leaves the structure as it is:
    // the index moves along instead of being rebuilt.
    bool live = indexLive() && fieldsGone.empty() && tablesGone.empty();
    // A shape unit inside the span removes a shape record, so it also forces a rebuild.
    for (std::size_t k = 0; live && k < idx.shapes.size(); ++k) live = idx.shapes[k] < a || idx.shapes[k] >= b;
    if (live) {
        // Bookmark entries are cleared here because moveForErase may drop bookmarks and renumber
        // the rest; the survivors are noted again after the shift.
        for (const BookmarkRec& bm : state_.bookmarks) index_.byId[bm.id] = ElementRef{};
    }

    // Records are removed from the highest index down, so the lower indexes stay valid.
    for (auto it = fieldsGone.rbegin(); it != fieldsGone.rend(); ++it)
        state_.fields.erase(state_.fields.begin() + *it);
    for (auto it = tablesGone.rbegin(); it != tablesGone.rend(); ++it)
        state_.tables.erase(state_.tables.begin() + *it);
    // eraseShapesIn reads shape positions from the index, so it runs before the units change.
    eraseShapesIn(a, b);
    moveForErase(a, b);
    state_.units.erase(state_.units.begin() + a, state_.units.begin() + b);
    runsErase(a, b);
    changed();
    if (live) {
        ShiftIndexForErase(index_, a, b);
        noteBookmarks(0);  // some may have gone with the span
        indexKept();
    }
    return Status::Ok;
}

Status Story::insertTable(Pos p, std::uint32_t rows, std::uint32_t columns, float width, Format format,
                          std::uint32_t* tableOut)
{
    // Size limits; at both maximums the table takes 32767 times 64 units.
    if (rows == 0 || columns == 0 || rows > 32767 || columns > 63) return Status::OutOfRange;
    if (p >= length()) return Status::OutOfRange;
    // A table must start a paragraph, either at the story start or just after a paragraph mark,
    // and may not go inside another table or a field.
    if (p > 0 && state_.units[p - 1] != kParagraph) return Status::NotAvailable;
    if (tableAt(p) || fieldAround(p)) return Status::NotAvailable;

    // Each row is one mark per cell plus a row mark, all empty, so 3 rows of 4 columns take 15
    // units.
    const Pos n = rows * (columns + 1);
    TableRec table;
    table.id = newId();
    table.start = p;
    for (std::uint32_t r = 0; r < rows; ++r) {
        RowRec row;
        row.id = newId();
        for (std::uint32_t c = 0; c < columns; ++c) row.cells.push_back(CellRec{newId(), width, 0});
        table.rows.push_back(std::move(row));
    }
    moveForInsert(p, n);
    state_.units.insert(state_.units.begin() + p, n, kCellMark);
    runsInsert(p, n, format);
    // The record goes before the first table starting after p, which keeps state_.tables in the
    // start order BuildIndex needs; tableOut receives its resulting position.
    const auto at = std::find_if(state_.tables.begin(), state_.tables.end(), [&](const TableRec& t) { return t.start > p; });
    const auto placed = state_.tables.insert(at, std::move(table));
    if (tableOut) *tableOut = static_cast<std::uint32_t>(placed - state_.tables.begin());
    // The index is not kept for this edit, so the next index() call rebuilds it.
    changed();
    return Status::Ok;
}

Status Story::insertRow(std::uint32_t table, std::optional<std::uint32_t> before, std::uint32_t* rowIdOut)
{
    if (table >= state_.tables.size()) return Status::OutOfRange;
    TableRec& rec = state_.tables[table];
    if (before && *before >= rec.rows.size()) return Status::OutOfRange;
    // The new row copies the cells of the row it goes before, or of the last row when appended.
    const RowRec& model = before ? rec.rows[*before] : rec.rows.back();
    // tl is a copy, because the index changes below.
    const TableLoc tl = tableLoc(table);
    // The new row goes at the start of the row it precedes, or at the table's end when appended.
    const Pos p = before ? rowLoc(table, *before).start : tl.end;
    const Pos n = static_cast<Pos>(model.cells.size()) + 1;

    RowRec row;
    row.id = newId();
    for (const CellRec& c : model.cells) row.cells.push_back(CellRec{newId(), c.width, c.vAlign});
    // Each new cell takes the format of its model cell's mark, and the row mark the model
    // row's: what was made bold or plain cell by cell carries on into the new row.
    const std::uint32_t modelRow = before ? *before : static_cast<std::uint32_t>(rec.rows.size() - 1);
    std::vector<Run> runs;
    for (std::uint32_t c = 0; c < model.cells.size(); ++c)
        runs.push_back(Run{1, formatAt(cellLoc(table, modelRow, c).mark)});
    runs.push_back(Run{1, formatAt(rowLoc(table, modelRow).mark)});

    moveForInsert(p, n);
    if (!before) {
        // A range that covers the whole table keeps covering it as it grows.
        forEachAnchor([&](Pos& s, Pos& e) {
            if (s < e && e == p && s <= tl.start) e += n;
        });
    }
    state_.units.insert(state_.units.begin() + p, n, kCellMark);
    runsInsertMany(p, runs);
    if (rowIdOut) *rowIdOut = row.id;
    TableRec& target = state_.tables[table];
    // at is the new row's position within the table, which indexRowAdded also uses.
    const auto at = before ? *before : static_cast<std::uint32_t>(target.rows.size());
    target.rows.insert(target.rows.begin() + at, std::move(row));
    const bool live = indexLive();
    changed();
    if (live) {
        indexRowAdded(table, at, p);
        indexKept();
    }
    return Status::Ok;
}

Status Story::eraseRows(std::uint32_t table, std::uint32_t first, std::uint32_t count)
{
    if (table >= state_.tables.size()) return Status::OutOfRange;
    const std::uint32_t rowCount = static_cast<std::uint32_t>(state_.tables[table].rows.size());
    // The count test is written as a subtraction so first + count cannot overflow.
    if (count == 0 || first >= rowCount || count > rowCount - first) return Status::OutOfRange;
    const TableLoc tl = tableLoc(table);
    // Removing every row removes the table, which erase handles together with its checks.
    if (count == rowCount) return erase(tl.start, tl.end);

    const Pos a = rowLoc(table, first).start;
    // The span runs from the first row's start to just past the last row's mark.
    const Pos b = rowLoc(table, first + count - 1).mark + 1;
    const Index& idx = index();
    std::vector<std::uint32_t> fieldsGone;
    for (std::uint32_t f = 0; f < idx.fields.size(); ++f) {
        // A field that begins inside the rows loses its record.
        if (idx.fields[f].begin >= a && idx.fields[f].begin < b) fieldsGone.push_back(f);
    }
    for (auto it = fieldsGone.rbegin(); it != fieldsGone.rend(); ++it)
        state_.fields.erase(state_.fields.begin() + *it);
    // eraseShapesIn runs while the index still gives the positions from before the edit.
    eraseShapesIn(a, b);
    auto& rows = state_.tables[table].rows;
    rows.erase(rows.begin() + first, rows.begin() + first + count);
    moveForErase(a, b);
    state_.units.erase(state_.units.begin() + a, state_.units.begin() + b);
    runsErase(a, b);
    changed();
    return Status::Ok;
}

Status Story::mergeCells(std::uint32_t table, std::uint32_t row)
{
    if (table >= state_.tables.size() || row >= state_.tables[table].rows.size()) return Status::OutOfRange;
    RowRec& rec = state_.tables[table].rows[row];
    if (rec.cells.size() < 2) return Status::Ok;
    const RowLoc rl = rowLoc(table, row);
    const Index& idx = index();
    // Every cell mark but the last becomes a paragraph mark, so the row keeps its length and its
    // runs, and the last cell mark then closes the single cell. Widths are summed into the first
    // cell, whose id is kept: cells of widths 1, 2 and 3 become one cell of width 6.
    for (std::uint32_t c = 0; c + 1 < rl.cellCount; ++c) state_.units[idx.cells[rl.firstCell + c].mark] = kParagraph;
    float width = 0;
    for (const CellRec& c : rec.cells) width += c.width;
    rec.cells.resize(1);
    rec.cells[0].width = width;
    changed();
    return Status::Ok;
}

Status Story::insertField(Pos p, std::u16string_view code, std::u16string_view result, Format format,
                          std::uint32_t* fieldIdOut)
{
    if (p >= length()) return Status::OutOfRange;
    // Neither part may hold markers or page breaks; checkInvariants reports either as structure
    // inside a field.
    for (std::u16string_view part : {code, result}) {
        for (char16_t u : part) {
            if (IsMarkerUnit(u) || u == kPageBreak) return Status::NotAvailable;
        }
    }
    if (code.size() + result.size() > 0x7FFFFFF0u - length()) return Status::OutOfRange;
    if (fieldAround(p)) return Status::NotAvailable;
    for (const RowLoc& r : index().rows) {
        if (r.mark == p) return Status::NotAvailable;
    }
    // The field is laid out as begin marker, code, separator, result and end marker, so code "A"
    // with result "B" takes 5 units.
    std::u16string units;
    units.reserve(code.size() + result.size() + 3);
    units += kFieldBegin;
    units += code;
    units += kFieldSeparator;
    units += result;
    units += kFieldEnd;
    const Pos n = static_cast<Pos>(units.size());

    // before counts the fields that begin ahead of p; the new record goes at that position in
    // state_.fields, keeping the records in marker order.
    std::uint32_t before = 0;
    for (const FieldLoc& f : index().fields) {
        if (f.begin < p) ++before;
    }
    FieldRec rec{newId(), false};
    if (fieldIdOut) *fieldIdOut = rec.id;
    moveForInsert(p, n);
    state_.units.insert(state_.units.begin() + p, units.begin(), units.end());
    runsInsert(p, n, format);
    state_.fields.insert(state_.fields.begin() + before, rec);
    changed();
    return Status::Ok;
}

void Story::eraseShapesIn(Pos a, Pos b)
{
    const Index& idx = index();
    // Walks from the last shape down, so erasing a record does not shift the ones still to be
    // checked. Positions come from the index, so callers run this before they change the units.
    for (std::size_t k = idx.shapes.size(); k-- > 0;) {
        if (idx.shapes[k] >= a && idx.shapes[k] < b) state_.shapes.erase(state_.shapes.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

Status Story::insertShape(Pos p, InlineShapeRec shape, Format format, std::uint32_t* shapeIdOut)
{
    if (p >= length()) return Status::OutOfRange;
    if (fieldAround(p)) return Status::NotAvailable;
    const Index& idx = index();
    for (const RowLoc& r : idx.rows) {
        if (r.mark == p) return Status::NotAvailable;
    }
    std::size_t before = 0;
    while (before < idx.shapes.size() && idx.shapes[before] < p) ++before;
    shape.id = newId();
    if (shapeIdOut) *shapeIdOut = shape.id;
    moveForInsert(p, 1);
    state_.units.insert(state_.units.begin() + p, kShapeUnit);
    runsInsert(p, 1, format);
    state_.shapes.insert(state_.shapes.begin() + static_cast<std::ptrdiff_t>(before), std::move(shape));
    changed();
    return Status::Ok;
}

std::uint32_t Story::addFloating(FloatingShapeRec shape)
{
    shape.id = newId();
    // The anchor is clamped onto the last unit.
    shape.anchor = std::min(shape.anchor, length() - 1);
    const std::uint32_t id = shape.id;
    state_.floating.push_back(std::move(shape));
    changed();
    return id;
}

void Story::removeFloating(std::uint32_t index)
{
    // index must be a valid position in state_.floating.
    state_.floating.erase(state_.floating.begin() + index);
    changed();
}

StoryState Story::extract(Pos a, Pos b) const
{
    // The range is clamped into the story, and a start past the end collapses onto it.
    b = std::min(b, length());
    a = std::min(a, b);
    const Index& idx = index();
    StoryState out;
    out.units.assign(state_.units.begin() + a, state_.units.begin() + b);
    // A closing paragraph mark is added so the fragment ends like a story. Its run takes the
    // format of the last copied unit, or the format at a when the range is empty.
    out.units.push_back(kParagraph);
    out.runs.clear();
    Pos at = 0;
    for (const Run& run : state_.runs) {
        const Pos end = at + run.length;
        const Pos lo = std::max(at, a);
        const Pos hi = std::min(end, b);
        if (lo < hi) out.runs.push_back(Run{hi - lo, run.format});
        at = end;
    }
    out.runs.push_back(Run{1, b > a ? formatAt(b - 1) : formatAt(a)});
    // Only rows lying wholly inside the range are kept, and the table's start becomes the start of
    // its first kept row relative to a. A table with no such row is left out.
    for (std::uint32_t t = 0; t < idx.tables.size(); ++t) {
        const TableLoc& tl = idx.tables[t];
        TableRec rec = state_.tables[t];
        rec.rows.clear();
        Pos start = 0;
        for (std::uint32_t r = 0; r < tl.rowCount; ++r) {
            const RowLoc& rl = idx.rows[tl.firstRow + r];
            if (rl.start < a || rl.mark >= b) continue;
            if (rec.rows.empty()) start = rl.start;
            rec.rows.push_back(state_.tables[t].rows[r]);
        }
        if (rec.rows.empty()) continue;
        rec.start = start - a;
        out.tables.push_back(std::move(rec));
    }
    // Fields, bookmarks, inline shapes and floating shapes are copied only when wholly inside the
    // range (a bookmark may end at b). Stored positions are made relative to a, and ids are kept
    // as they are.
    for (std::uint32_t f = 0; f < idx.fields.size(); ++f) {
        if (idx.fields[f].begin >= a && idx.fields[f].end < b) out.fields.push_back(state_.fields[f]);
    }
    for (const BookmarkRec& bm : state_.bookmarks) {
        if (bm.start >= a && bm.end <= b) out.bookmarks.push_back(BookmarkRec{bm.id, bm.name, bm.start - a, bm.end - a});
    }
    for (std::uint32_t k = 0; k < idx.shapes.size(); ++k) {
        if (idx.shapes[k] >= a && idx.shapes[k] < b) out.shapes.push_back(state_.shapes[k]);
    }
    for (const FloatingShapeRec& f : state_.floating) {
        if (f.anchor >= a && f.anchor < b) {
            FloatingShapeRec copy = f;
            copy.anchor = f.anchor - a;
            out.floating.push_back(std::move(copy));
        }
    }
    return out;
}

Status Story::insertFragment(Pos p, const StoryState& fragment)
{
    // The fragment must at least hold its closing mark; n counts the units in front of it, which
    // are all that is inserted.
    if (p >= length() || fragment.units.empty()) return Status::OutOfRange;
    const Pos n = static_cast<Pos>(fragment.units.size() - 1);
    if (n == 0) return Status::Ok;
    if (n > 0x7FFFFFF0u - length()) return Status::OutOfRange;
    // The fragment must hold together by itself.
    {
        // The fragment is checked by building its own index with a limit one past its highest id,
        // so its ids must be distinct and its markers must match its records.
        Index own;
        std::uint32_t top = 0;
        for (const TableRec& t : fragment.tables) {
            top = std::max(top, t.id);
            for (const RowRec& r : t.rows) {
                top = std::max(top, r.id);
                for (const CellRec& c : r.cells) top = std::max(top, c.id);
            }
        }
        for (const FieldRec& f : fragment.fields) top = std::max(top, f.id);
        for (const BookmarkRec& bm : fragment.bookmarks) top = std::max(top, bm.id);
        for (const InlineShapeRec& sh : fragment.shapes) top = std::max(top, sh.id);
        for (const FloatingShapeRec& f : fragment.floating) top = std::max(top, f.id);
        if (top > 0x7FFFFFF0u || !BuildIndex(fragment, top + 1, own)) return Status::NotAvailable;
    }
    if (fieldAround(p)) return Status::NotAvailable;
    const Index& idx = index();
    for (const RowLoc& r : idx.rows) {
        if (r.mark == p) return Status::NotAvailable;
    }
    bool structured = !fragment.tables.empty();
    for (Pos k = 0; k < n; ++k) structured |= fragment.units[k] == kPageBreak;
    // Neither tables nor page breaks may go into a table.
    if (structured && tableAt(p)) return Status::NotAvailable;
    // A fragment that opens with a table must land at a paragraph start.
    if (!fragment.tables.empty() && fragment.tables.front().start == 0 && p > 0 && state_.units[p - 1] != kParagraph)
        return Status::NotAvailable;

    // The counts of fields and shapes before p give where the fragment's records go in
    // state_.fields and state_.shapes.
    std::size_t fieldsBefore = 0;
    while (fieldsBefore < idx.fields.size() && idx.fields[fieldsBefore].begin < p) ++fieldsBefore;
    std::size_t shapesBefore = 0;
    while (shapesBefore < idx.shapes.size() && idx.shapes[shapesBefore] < p) ++shapesBefore;

    moveForInsert(p, n);
    state_.units.insert(state_.units.begin() + p, fragment.units.begin(), fragment.units.begin() + n);
    std::vector<Run> runs = fragment.runs;
    // The fragment's final mark is not inserted.
    if (!runs.empty()) {
        // The last run gives up one unit for the closing mark that is not inserted, and is dropped
        // if that empties it.
        if (--runs.back().length == 0) runs.pop_back();
    }
    runsInsertMany(p, runs);

    // Each inserted record gets a fresh id from newId, and its stored positions move by p; table
    // records keep start order.
    for (TableRec t : fragment.tables) {
        t.id = newId();
        for (RowRec& r : t.rows) {
            r.id = newId();
            for (CellRec& c : r.cells) c.id = newId();
        }
        t.start += p;
        const auto at = std::find_if(state_.tables.begin(), state_.tables.end(), [&](const TableRec& x) { return x.start > t.start; });
        state_.tables.insert(at, std::move(t));
    }
    std::vector<FieldRec> fields = fragment.fields;
    for (FieldRec& f : fields) f.id = newId();
    state_.fields.insert(state_.fields.begin() + static_cast<std::ptrdiff_t>(fieldsBefore), fields.begin(), fields.end());
    std::vector<InlineShapeRec> shapes = fragment.shapes;
    for (InlineShapeRec& sh : shapes) sh.id = newId();
    state_.shapes.insert(state_.shapes.begin() + static_cast<std::ptrdiff_t>(shapesBefore), shapes.begin(), shapes.end());
    for (FloatingShapeRec f : fragment.floating) {
        f.id = newId();
        f.anchor += p;
        state_.floating.push_back(std::move(f));
    }
    for (BookmarkRec bm : fragment.bookmarks) {
        bm.id = newId();
        bm.start += p;
        bm.end += p;
        state_.bookmarks.push_back(std::move(bm));
    }
    // The index is not kept, so the next index() call rebuilds it.
    changed();
    return Status::Ok;
}

// Formatting, widths and bookmarks touch no unit: a live index stays as it is but for
// the bookmarks' entries.
Status Story::setBold(Pos a, Pos b, bool bold)
{
    // Unlike erase, b may equal the length, so the closing mark can be formatted too.
    if (a > b || b > length()) return Status::OutOfRange;
    const bool live = indexLive();
    runsApply(a, b, [&](Format& f) { f.bold = bold; });
    changed();
    if (live) indexKept();
    return Status::Ok;
}

Status Story::setColor(Pos a, Pos b, std::uint32_t color)
{
    if (a > b || b > length()) return Status::OutOfRange;
    const bool live = indexLive();
    runsApply(a, b, [&](Format& f) { f.color = color; });
    changed();
    if (live) indexKept();
    return Status::Ok;
}

void Story::setCellWidth(std::uint32_t table, std::uint32_t row, std::uint32_t cell, float width)
{
    const bool live = indexLive();
    // No bounds checks: table, row and cell must all be valid indexes.
    state_.tables[table].rows[row].cells[cell].width = width;
    changed();
    if (live) indexKept();
}

std::uint32_t Story::addBookmark(std::u16string name, Pos start, Pos end)
{
    const bool live = indexLive();
    const std::uint32_t id = newId();
    // Both ends are clamped to the length; start is not required to precede end.
    state_.bookmarks.push_back(BookmarkRec{id, std::move(name), std::min(start, length()), std::min(end, length())});
    changed();
    if (live) {
        // The new id lies past the map's old size, so byId grows before the bookmark is noted.
        index_.byId.resize(nextId_);
        noteBookmarks(static_cast<std::uint32_t>(state_.bookmarks.size() - 1));
        indexKept();
    }
    return id;
}

void Story::moveBookmark(std::uint32_t index, Pos start, Pos end)
{
    const bool live = indexLive();
    // The bookmark keeps its position in the vector, so its byId entry stays valid.
    state_.bookmarks[index].start = std::min(start, length());
    state_.bookmarks[index].end = std::min(end, length());
    changed();
    if (live) indexKept();
}

void Story::removeBookmark(std::uint32_t index)
{
    const bool live = indexLive();
    // The entry is cleared before the record goes, and the bookmarks from index on are noted again
    // at their new positions.
    if (live) index_.byId[state_.bookmarks[index].id] = ElementRef{};
    state_.bookmarks.erase(state_.bookmarks.begin() + index);
    changed();
    if (live) {
        noteBookmarks(index);
        indexKept();
    }
}

// ---------------------------------------------------------------------------------------
// Normalisation

Pos Story::insertionPoint(Pos p) const
{
    // Clamps to the closing paragraph mark. A position on a row mark steps back onto the last
    // cell's mark, so an insert there lands at the end of that cell, whereas insert refuses the
    // row mark itself.
    p = std::min(p, length() - 1);
    for (const RowLoc& r : index().rows) {
        if (r.mark == p) return p - 1;  // the end of the row's last cell
    }
    return p;
}

Status Story::eraseSpan(Pos a, Pos b)
{
    // The closing paragraph mark is never part of the span.
    b = std::min(b, length() - 1);
    if (a >= b) return Status::Ok;
    // A span touching a field's markers takes the whole field.
    for (bool widened = true; widened;) {
        widened = false;
        for (const FieldLoc& f : index().fields) {
            const bool touches = (f.begin >= a && f.begin < b) || (f.separator >= a && f.separator < b) ||
                                 (f.end >= a && f.end < b);
            if (touches && (f.begin < a || f.end + 1 > b)) {
                a = std::min(a, f.begin);
                b = std::max(b, f.end + 1);
                widened = true;
            }
        }
    }
    // Widening may reach the closing mark, so b is clamped again.
    b = std::min(b, length() - 1);

    // Pieces from right to left, so positions to the left stay valid.
    struct Piece {
        // Raw pieces go through erase; Rows pieces go through eraseRows and remove whole rows of
        // one table.
        enum Kind { Raw, Rows } kind;
        Pos a, b;
        std::uint32_t table, first, count;
    };
    std::vector<Piece> pieces;
    // A copy, because each erase below changes the index.
    const Index idx = index();
    // A table survives unless the span covers it whole.
    std::vector<bool> survives(idx.tables.size(), true);
    for (std::uint32_t t = 0; t < idx.tables.size(); ++t) {
        const TableLoc& tl = idx.tables[t];
        survives[t] = !(tl.start >= a && tl.end <= b);
    }
    const auto startsSurvivor = [&](Pos p) {
        for (std::uint32_t t = 0; t < idx.tables.size(); ++t) {
            if (survives[t] && idx.tables[t].start == p) return true;
        }
        return false;
    };
    // A raw piece keeps the paragraph mark in front of a surviving table.
    const auto raw = [&](Pos x, Pos y) {
        // Example: with a surviving table starting at 10, a raw piece [4,10) becomes [4,9).
        if (x < y && startsSurvivor(y)) --y;
        if (x < y) pieces.push_back(Piece{Piece::Raw, x, y, 0, 0, 0});
    };

    // hi is the right edge of what is still to be cut. Tables are handled from the last one; each
    // pushes its pieces right to left, and hi then moves to its start.
    Pos hi = b;
    for (std::uint32_t t = static_cast<std::uint32_t>(idx.tables.size()); t-- > 0;) {
        const TableLoc& tl = idx.tables[t];
        // Tables outside the span are skipped, and tables the span covers whole fall inside a raw
        // piece.
        if (tl.end <= a || tl.start >= hi) continue;
        if (!survives[t]) continue;  // goes whole with a raw piece
        // The text between this table's end and hi goes first.
        raw(std::max(tl.end, a), hi);
        // Rows from the last: whole rows go together, partly covered cells lose content.
        std::uint32_t blockFirst = 0;
        std::uint32_t blockCount = 0;
        std::vector<Piece> cellPieces;
        for (std::uint32_t r = tl.rowCount; r-- > 0;) {
            const RowLoc& rl = idx.rows[tl.firstRow + r];
            // A row the span covers whole, mark included, joins the block of whole rows. Rows go
            // from the last, so blockFirst ends on the block's first row.
            if (rl.start >= a && rl.mark + 1 <= hi) {
                blockFirst = r;
                ++blockCount;
                continue;
            }
            for (std::uint32_t c = rl.cellCount; c-- > 0;) {
                const CellLoc& cl = idx.cells[rl.firstCell + c];
                const Pos x = std::max(cl.start, a);
                // A partly covered cell loses its covered content up to, but not including, its
                // mark.
                const Pos y = std::min(cl.mark, hi);
                if (x < y) {
                    const Piece piece{Piece::Raw, x, y, 0, 0, 0};
                    // The pending block lies to the right of this cell, so it is pushed first to
                    // keep the right-to-left order.
                    if (blockCount > 0) pieces.push_back(Piece{Piece::Rows, 0, 0, t, blockFirst, blockCount});
                    blockCount = 0;
                    pieces.push_back(piece);
                }
            }
        }
        if (blockCount > 0) pieces.push_back(Piece{Piece::Rows, 0, 0, t, blockFirst, blockCount});
        // What lies left of this table is handled next, up to its start.
        hi = std::max(a, tl.start);
    }
    // The text before the first affected table.
    raw(a, hi);

    for (const Piece& piece : pieces) {
        // Erasing a span moves only positions to its right, so the later pieces, all further left,
        // stay valid. On the first failure, the pieces already done stay done.
        const Status s = piece.kind == Piece::Raw ? erase(piece.a, piece.b) : eraseRows(piece.table, piece.first, piece.count);
        if (s != Status::Ok) return s;
    }
    return Status::Ok;
}

void Story::restore(StoryState state)
{
    // Ids are not re-read here (adoptIds does that), and anchors are only clamped into the new
    // length.
    state_ = std::move(state);
    const Pos len = length();
    for (auto& weak : anchors_) {
        if (auto anchor = weak.lock()) {
            anchor->start = std::min(anchor->start, len);
            anchor->end = std::min(anchor->end, len);
        }
    }
    changed();
}

void Story::adoptIds()
{
    // Sets nextId_ one past the highest id in any record, so new ids do not repeat stored ones;
    // with no records it becomes 1.
    std::uint32_t top = 0;
    for (const TableRec& t : state_.tables) {
        top = std::max(top, t.id);
        for (const RowRec& r : t.rows) {
            top = std::max(top, r.id);
            for (const CellRec& c : r.cells) top = std::max(top, c.id);
        }
    }
    for (const FieldRec& f : state_.fields) top = std::max(top, f.id);
    for (const BookmarkRec& b : state_.bookmarks) top = std::max(top, b.id);
    for (const InlineShapeRec& sh : state_.shapes) top = std::max(top, sh.id);
    for (const FloatingShapeRec& f : state_.floating) top = std::max(top, f.id);
    nextId_ = top + 1;
    changed();
}

// ---------------------------------------------------------------------------------------
// Invariants

std::string Story::checkInvariants() const
{
    const StoryState& s = state_;
    std::string out;
    const Pos len = length();
    // The empty case is tested first, so back() is never called on an empty vector.
    if (len == 0 || s.units.back() != kParagraph) out += "the story does not end with a paragraph mark\n";
    // A 64-bit sum, so many long runs cannot wrap.
    std::uint64_t runTotal = 0;
    for (const Run& r : s.runs) {
        if (r.length == 0) out += "empty formatting run\n";
        runTotal += r.length;
    }
    if (runTotal != len) out += "formatting runs cover " + std::to_string(runTotal) + " of " + std::to_string(len) + " units\n";

    Index idx;
    // A structural failure ends the check with the scan's message, since the later checks rely on
    // the index.
    if (!BuildIndex(s, nextId_, idx)) return out + idx.error;

    for (std::uint32_t f = 0; f < idx.fields.size(); ++f) {
        const FieldLoc& fl = idx.fields[f];
        // Between a field's begin and end, only the separator may be a marker, and no page break
        // may appear.
        for (Pos p = fl.begin + 1; p < fl.end; ++p) {
            const char16_t u = s.units[p];
            if (p != fl.separator && (IsMarkerUnit(u) || u == kPageBreak)) out += At("structure inside a field", p);
        }
    }
    for (std::uint32_t t = 0; t < idx.tables.size(); ++t) {
        const TableLoc& tl = idx.tables[t];
        if (tl.start > 0 && s.units[tl.start - 1] != kParagraph) out += At("table not at a paragraph start", tl.start);
        // Some unit must follow the table's end, and another table may not start right there.
        if (tl.end >= len) out += At("table not followed by a paragraph", tl.start);
        if (t + 1 < idx.tables.size() && idx.tables[t + 1].start == tl.end)
            out += At("table followed directly by a table", tl.start);
        for (Pos p = tl.start; p < tl.end; ++p) {
            if (s.units[p] == kPageBreak) out += At("page break inside a table", p);
        }
    }
    for (const BookmarkRec& b : s.bookmarks) {
        if (b.start > b.end || b.end > len) out += "bookmark out of the story\n";
    }
    for (const auto& weak : anchors_) {
        if (auto a = weak.lock(); a && (a->start > a->end || a->end > len)) out += "anchor out of the story\n";
    }
    return out;
}

}  // namespace word::model
