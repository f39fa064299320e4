// Tables, Rows, Columns, Cells and Borders: handles that find their element by id.
#include <algorithm>

#include "om/Objects.h"

namespace word {

using model::ElementKind;
using model::ElementRef;
using model::Pos;

namespace {

#define RESOLVE(kind)                                   \
    ElementRef ref;                                     \
    if (HRESULT hr_ = h_.resolve(kind, ref); FAILED(hr_)) return hr_

// A cell handle that stores only the cell's id, not its position. Every property resolves that id
// again, so the table, row and cell indexes are re-read on each call.
class CellObj : public Disp<Word::Cell> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CellObj, Word::Cell>(),
        com::Entry<CellObj, Word::Cell, IDispatch>(),
    };
    explicit CellObj(Handle h) : h_(std::move(h)) {}

    // The range runs from the cell's start to one past its end-of-cell mark, so the mark is
    // included: a cell with start 10 and mark 14 gives the range 10 to 15.
    HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            RESOLVE(ElementKind::Cell);
            const model::CellLoc& c = h_.s().cellLoc(ref.index, ref.row, ref.cell);
            return MakeRange(h_.doc, h_.story, c.start, c.mark + 1, prop);
        });
    }
    HRESULT STDMETHODCALLTYPE get_Width(float* prop) override
    {
        if (!prop) return E_POINTER;
        RESOLVE(ElementKind::Cell);
        *prop = h_.s().state().tables[ref.index].rows[ref.row].cells[ref.cell].width;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Width(float prop) override
    {
        return Guard([&]() -> HRESULT {
            RESOLVE(ElementKind::Cell);
            // The check is written in negated form so that NaN, which fails both comparisons, is
            // rejected as well. The upper bound is 22 * 72 = 1584 points, so 1584 is accepted and
            // 1584.5 is not.
            if (!(prop > 0 && prop <= 22 * 72.0f)) return E_INVALIDARG;
            // The change runs inside the document's edit on this handle's story, and the lambda's
            // HRESULT is what the caller receives.
            return h_.doc->edit(h_.story, [&](model::Story& s) {
                s.setCellWidth(ref.index, ref.row, ref.cell, prop);
                return S_OK;
            });
        });
    }
    HRESULT STDMETHODCALLTYPE get_VerticalAlignment(long* prop) override
    {
        if (!prop) return E_POINTER;
        RESOLVE(ElementKind::Cell);
        *prop = h_.s().state().tables[ref.index].rows[ref.row].cells[ref.cell].vAlign;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_VerticalAlignment(long prop) override
    {
        return Guard([&]() -> HRESULT {
            RESOLVE(ElementKind::Cell);
            // Only the three vertical-alignment constants are accepted, and the value is narrowed
            // to a byte when stored.
            if (prop != wdCellAlignVerticalTop && prop != wdCellAlignVerticalCenter && prop != wdCellAlignVerticalBottom)
                return E_INVALIDARG;
            return h_.doc->edit(h_.story, [&](model::Story& s) {
                // The record is written directly, so touch() has to follow. Every other direct
                // tableRecord write in this file makes the same pair of calls.
                s.tableRecord(ref.index).rows[ref.row].cells[ref.cell].vAlign = static_cast<std::uint8_t>(prop);
                s.touch();
                return S_OK;
            });
        });
    }

private:
    Handle h_;
};

// Holds the row's handle, not a table handle, so every call resolves it as ElementKind::Row.
class CellsObj : public Disp<Word::Cells> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CellsObj, Word::Cells>(),
        com::Entry<CellsObj, Word::Cells, IDispatch>(),
    };
    explicit CellsObj(Handle row) : h_(std::move(row)) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        if (!prop) return E_POINTER;
        RESOLVE(ElementKind::Row);
        *prop = static_cast<long>(h_.s().state().tables[ref.index].rows[ref.row].cells.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(long Index, Word::Cell** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        RESOLVE(ElementKind::Row);
        const auto& cells = h_.s().state().tables[ref.index].rows[ref.row].cells;
        // Index is 1-based: a row of 2 cells accepts 1 and 2 and returns WDE_NO_MEMBER for 0 or 3.
        if (Index < 1 || static_cast<size_t>(Index) > cells.size()) return WDE_NO_MEMBER;
        // The new CellObj carries the cell's own id, taken from the record at Index - 1, not the
        // row's id.
        return Make<CellObj>(prop, Handle{h_.doc, h_.story, cells[Index - 1].id});
    }
    HRESULT STDMETHODCALLTYPE Merge() override
    {
        return Guard([&]() -> HRESULT {
            RESOLVE(ElementKind::Row);
            return h_.doc->edit(h_.story, [&](model::Story& s) {
                // Any status other than Ok from mergeCells is reported as WDE_NOT_AVAIL, not as
                // the model's own status.
                return s.mergeCells(ref.index, ref.row) == model::Status::Ok ? S_OK : WDE_NOT_AVAIL;
            });
        });
    }

private:
    Handle h_;
};

class RowObj : public Disp<Word::Row> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<RowObj, Word::Row>(),
        com::Entry<RowObj, Word::Row, IDispatch>(),
    };
    explicit RowObj(Handle h) : h_(std::move(h)) {}

    HRESULT STDMETHODCALLTYPE get_Index(long* prop) override
    {
        if (!prop) return E_POINTER;
        // ref.row is zero-based, so the first row reports 1. The value is re-read on each call and
        // shifts when rows above it are added or erased.
        RESOLVE(ElementKind::Row);
        *prop = static_cast<long>(ref.row + 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            RESOLVE(ElementKind::Row);
            const model::RowLoc& r = h_.s().rowLoc(ref.index, ref.row);
            // As for cells, the end is one past the row's end mark, so the mark falls inside the
            // range.
            return MakeRange(h_.doc, h_.story, r.start, r.mark + 1, prop);
        });
    }
    HRESULT STDMETHODCALLTYPE get_Cells(Word::Cells** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        RESOLVE(ElementKind::Row);
        // The collection is given this row's own handle, and each of its calls resolves it again.
        return Make<CellsObj>(prop, h_);
    }
    HRESULT STDMETHODCALLTYPE Delete() override
    {
        return Guard([&]() -> HRESULT {
            RESOLVE(ElementKind::Row);
            // Deleting the only row deletes the table.
            return h_.doc->edit(h_.story, [&](model::Story& s) {
                // Erases exactly one row at the resolved position, and a failing status becomes
                // WDE_NOT_AVAIL.
                return s.eraseRows(ref.index, ref.row, 1) == model::Status::Ok ? S_OK : WDE_NOT_AVAIL;
            });
        });
    }

private:
    Handle h_;
};

// Rows, Columns and Borders hold the table's id.
class RowsObj : public Disp<Word::Rows> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<RowsObj, Word::Rows>(),
        com::Entry<RowsObj, Word::Rows, IDispatch>(),
    };
    // Gets the table's handle, so every call resolves it as ElementKind::Table.
    explicit RowsObj(Handle table) : h_(std::move(table)) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        if (!prop) return E_POINTER;
        RESOLVE(ElementKind::Table);
        *prop = static_cast<long>(h_.s().state().tables[ref.index].rows.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(long Index, Word::Row** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        RESOLVE(ElementKind::Table);
        const auto& rows = h_.s().state().tables[ref.index].rows;
        // Row indexes are 1-based, as in CellsObj::Item.
        if (Index < 1 || static_cast<size_t>(Index) > rows.size()) return WDE_NO_MEMBER;
        return Make<RowObj>(prop, Handle{h_.doc, h_.story, rows[Index - 1].id});
    }
    HRESULT STDMETHODCALLTYPE Add(VARIANT* BeforeRow, Word::Row** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (prop) *prop = nullptr;
            RESOLVE(ElementKind::Table);
            std::optional<std::uint32_t> before;
            // If BeforeRow is missing, before stays empty and insertRow is called with no
            // position.
            if (!IsMissing(BeforeRow)) {
                // The row to add in front of: a Row of this table.
                const VARIANT* v = BeforeRow->vt == (VT_BYREF | VT_VARIANT) ? BeforeRow->pvarVal : BeforeRow;
                if (v->vt != VT_DISPATCH || !v->pdispVal) return E_INVALIDARG;
                CComQIPtr<Word::Row> row(v->pdispVal);
                long index = 0;
                // The position comes from the row's own get_Index, which is 1-based. A non-Row
                // object or a failed call gives E_INVALIDARG.
                if (!row || FAILED(row->get_Index(&index))) return E_INVALIDARG;
                // Converts the position to zero-based: a BeforeRow reporting index 3 gives before
                // = 2.
                before = static_cast<std::uint32_t>(index - 1);
            }
            std::uint32_t rowId = 0;
            const HRESULT hr = h_.doc->edit(h_.story, [&](model::Story& s) {
                // rowId is filled inside the edit and used after it, so the new RowObj follows the
                // inserted row by its id.
                return s.insertRow(ref.index, before, &rowId) == model::Status::Ok ? S_OK : E_INVALIDARG;
            });
            if (FAILED(hr)) return hr;
            // prop is optional here: with a null prop the row is still added and S_OK is returned.
            return prop ? Make<RowObj>(prop, Handle{h_.doc, h_.story, rowId}) : S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_Alignment(long* prop) override
    {
        if (!prop) return E_POINTER;
        RESOLVE(ElementKind::Table);
        *prop = h_.s().state().tables[ref.index].rowAlignment;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Alignment(long prop) override
    {
        return Guard([&]() -> HRESULT {
            RESOLVE(ElementKind::Table);
            // Accepts the closed range from wdAlignRowLeft to wdAlignRowRight, and the value is
            // stored as a byte.
            if (prop < wdAlignRowLeft || prop > wdAlignRowRight) return E_INVALIDARG;
            return h_.doc->edit(h_.story, [&](model::Story& s) {
                s.tableRecord(ref.index).rowAlignment = static_cast<std::uint8_t>(prop);
                s.touch();
                return S_OK;
            });
        });
    }

private:
    Handle h_;
};

// Column i of a table whose rows all have the same number of cells.
HRESULT CheckColumns(const model::TableRec& t)
{
    // Compares every row's cell count with the first row's. Rows of 3, 3 and 2 cells give
    // WDE_MIXED, so a column index means the same cell position in every row only when this
    // returns S_OK.
    for (const model::RowRec& r : t.rows) {
        if (r.cells.size() != t.rows[0].cells.size()) return WDE_MIXED;
    }
    return S_OK;
}

class ColumnObj : public Disp<Word::Column> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<ColumnObj, Word::Column>(),
        com::Entry<ColumnObj, Word::Column, IDispatch>(),
    };
    // Unlike the other handles, a column is not tracked by an id. It is the table's handle plus a
    // zero-based column number that stays fixed while the table changes.
    ColumnObj(Handle table, std::uint32_t column) : h_(std::move(table)), column_(column) {}

    HRESULT STDMETHODCALLTYPE get_Width(float* prop) override
    {
        if (!prop) return E_POINTER;
        RESOLVE(ElementKind::Table);
        const model::TableRec& t = h_.s().state().tables[ref.index];
        // A table whose rows differ in length has no single column width, so the getter returns
        // WDE_MIXED.
        if (FAILED(CheckColumns(t))) return WDE_MIXED;
        // If cells were removed after this object was made, column_ can run past the row. A column
        // 2 (third column) of a table now 2 cells wide gives WDE_DELETED.
        if (column_ >= t.rows[0].cells.size()) return WDE_DELETED;
        *prop = t.rows[0].cells[column_].width;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Width(float prop) override
    {
        return Guard([&]() -> HRESULT {
            RESOLVE(ElementKind::Table);
            const model::TableRec& t = h_.s().state().tables[ref.index];
            if (FAILED(CheckColumns(t))) return WDE_MIXED;
            if (column_ >= t.rows[0].cells.size()) return WDE_DELETED;
            // The value is checked only after the shape checks, so a mixed table reports WDE_MIXED
            // even for a bad width. The bounds match CellObj::put_Width.
            if (!(prop > 0 && prop <= 22 * 72.0f)) return E_INVALIDARG;
            return h_.doc->edit(h_.story, [&](model::Story& s) {
                // The row count is read again from the story inside the edit, and each row's cell
                // at column_ receives the width through setCellWidth.
                for (std::uint32_t r = 0; r < s.state().tables[ref.index].rows.size(); ++r)
                    s.setCellWidth(ref.index, r, column_, prop);
                return S_OK;
            });
        });
    }

private:
    Handle h_;
    std::uint32_t column_;
};

class ColumnsObj : public Disp<Word::Columns> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<ColumnsObj, Word::Columns>(),
        com::Entry<ColumnsObj, Word::Columns, IDispatch>(),
    };
    explicit ColumnsObj(Handle table) : h_(std::move(table)) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        if (!prop) return E_POINTER;
        RESOLVE(ElementKind::Table);
        const model::TableRec& t = h_.s().state().tables[ref.index];
        size_t most = 0;
        // The count is the longest row's length, so it still answers for a mixed table: rows of 3
        // and 2 cells give 3, while Item on that table returns WDE_MIXED.
        for (const model::RowRec& r : t.rows) most = std::max(most, r.cells.size());
        *prop = static_cast<long>(most);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(long Index, Word::Column** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        RESOLVE(ElementKind::Table);
        const model::TableRec& t = h_.s().state().tables[ref.index];
        if (FAILED(CheckColumns(t))) return WDE_MIXED;
        if (Index < 1 || static_cast<size_t>(Index) > t.rows[0].cells.size()) return WDE_NO_MEMBER;
        // Converts the 1-based Index to the zero-based column the ColumnObj keeps.
        return Make<ColumnObj>(prop, h_, static_cast<std::uint32_t>(Index - 1));
    }

private:
    Handle h_;
};

class BordersObj : public Disp<Word::Borders> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<BordersObj, Word::Borders>(),
        com::Entry<BordersObj, Word::Borders, IDispatch>(),
    };
    explicit BordersObj(Handle table) : h_(std::move(table)) {}

    HRESULT STDMETHODCALLTYPE get_OutsideLineStyle(long* prop) override { return Get(prop, true); }
    HRESULT STDMETHODCALLTYPE put_OutsideLineStyle(long prop) override { return Put(prop, true); }
    HRESULT STDMETHODCALLTYPE get_InsideLineStyle(long* prop) override { return Get(prop, false); }
    HRESULT STDMETHODCALLTYPE put_InsideLineStyle(long prop) override { return Put(prop, false); }

private:
    // Returns the stored byte as it is, not the style last given to Put.
    HRESULT Get(long* prop, bool outside)
    {
        if (!prop) return E_POINTER;
        RESOLVE(ElementKind::Table);
        const model::TableRec& t = h_.s().state().tables[ref.index];
        *prop = outside ? t.outsideBorder : t.insideBorder;
        return S_OK;
    }
    HRESULT Put(long style, bool outside)
    {
        return Guard([&]() -> HRESULT {
            RESOLVE(ElementKind::Table);
            // Any style but none is drawn as a single line.
            const std::uint8_t value = style == wdLineStyleNone ? 0 : 1;
            return h_.doc->edit(h_.story, [&](model::Story& s) {
                (outside ? s.tableRecord(ref.index).outsideBorder : s.tableRecord(ref.index).insideBorder) = value;
                s.touch();
                return S_OK;
            });
        });
    }

    Handle h_;
};

class TableObj : public Disp<Word::Table> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<TableObj, Word::Table>(),
        com::Entry<TableObj, Word::Table, IDispatch>(),
    };
    explicit TableObj(Handle h) : h_(std::move(h)) {}

    HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            RESOLVE(ElementKind::Table);
            const model::TableLoc& t = h_.s().tableLoc(ref.index);
            // Unlike cells and rows, the table's range ends at its recorded end with no + 1.
            return MakeRange(h_.doc, h_.story, t.start, t.end, prop);
        });
    }
    HRESULT STDMETHODCALLTYPE get_Rows(Word::Rows** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        RESOLVE(ElementKind::Table);
        return Make<RowsObj>(prop, h_);
    }
    HRESULT STDMETHODCALLTYPE get_Columns(Word::Columns** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        RESOLVE(ElementKind::Table);
        return Make<ColumnsObj>(prop, h_);
    }
    HRESULT STDMETHODCALLTYPE Cell(long Row, long Column, Word::Cell** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        RESOLVE(ElementKind::Table);
        // Row is checked against the table's rows, and Column against that row's own cells. Ragged
        // tables therefore work here, unlike through Columns.
        const auto& rows = h_.s().state().tables[ref.index].rows;
        if (Row < 1 || static_cast<size_t>(Row) > rows.size()) return WDE_NO_MEMBER;
        const auto& cells = rows[Row - 1].cells;
        if (Column < 1 || static_cast<size_t>(Column) > cells.size()) return WDE_NO_MEMBER;
        return Make<CellObj>(prop, Handle{h_.doc, h_.story, cells[Column - 1].id});
    }
    HRESULT STDMETHODCALLTYPE Delete() override
    {
        return Guard([&]() -> HRESULT {
            RESOLVE(ElementKind::Table);
            return h_.doc->edit(h_.story, [&](model::Story& s) {
                const auto rows = static_cast<std::uint32_t>(s.state().tables[ref.index].rows.size());
                // Erases every row from 0 to the current count, taken inside the edit.
                return s.eraseRows(ref.index, 0, rows) == model::Status::Ok ? S_OK : WDE_NOT_AVAIL;
            });
        });
    }
    HRESULT STDMETHODCALLTYPE get_AllowAutoFit(VARIANT_BOOL* prop) override
    {
        if (!prop) return E_POINTER;
        RESOLVE(ElementKind::Table);
        *prop = h_.s().state().tables[ref.index].allowAutoFit ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowAutoFit(VARIANT_BOOL prop) override
    {
        return Guard([&]() -> HRESULT {
            RESOLVE(ElementKind::Table);
            return h_.doc->edit(h_.story, [&](model::Story& s) {
                // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
                s.tableRecord(ref.index).allowAutoFit = prop != 0;
                s.touch();
                return S_OK;
            });
        });
    }
    HRESULT STDMETHODCALLTYPE get_Borders(Word::Borders** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        RESOLVE(ElementKind::Table);
        return Make<BordersObj>(prop, h_);
    }

private:
    Handle h_;
};

class TablesObj : public Disp<Word::Tables> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<TablesObj, Word::Tables>(),
        com::Entry<TablesObj, Word::Tables, IDispatch>(),
    };
    // Holds the document and a scope. An empty scope.anchor means the whole story, and a set
    // anchor limits the collection to the tables it overlaps.
    TablesObj(DocObj* doc, Scope scope) : doc_(doc), scope_(std::move(scope)) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        // Count and Item both rebuild the list on each call, so indexes follow the story's current
        // tables.
        return CountOf(doc_, prop, [&] { return list(); });
    }
    HRESULT STDMETHODCALLTYPE Item(long Index, Word::Table** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            const auto tables = list();
            if (Index < 1 || static_cast<size_t>(Index) > tables.size()) return WDE_NO_MEMBER;
            // Hands on the table's id, not its index in the list, so the TableObj still works when
            // tables are added before it.
            return MakeTable(doc_, scope_.story, tables[Index - 1], prop);
        });
    }
    HRESULT STDMETHODCALLTYPE Add(Word::Range* Range, long NumRows, long NumColumns, VARIANT*, VARIANT*,
                                  Word::Table** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (prop) *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            // Accepts 1 to 32767 rows and 1 to 63 columns. Values outside this, or a null Range,
            // give E_INVALIDARG before anything is edited.
            if (!Range || NumRows < 1 || NumColumns < 1 || NumRows > 32767 || NumColumns > 63) return E_INVALIDARG;
            std::uint16_t story = 0;
            Pos start = 0;
            Pos end = 0;
            if (FAILED(RangeArg(Range, story, start, end))) return E_INVALIDARG;
            SelectionObj& sel = doc_->selection();
            // Records, before the edit, whether the selection is a collapsed caret in the target
            // story sitting exactly at the range's start.
            const bool caretHere = sel.story_ == story && sel.anchor_->start == sel.anchor_->end &&
                                   sel.anchor_->start == start;
            std::uint32_t tableId = 0;
            const HRESULT hr = doc_->edit(story, [&](model::Story& s) -> HRESULT {
                // The range's text is erased first, and the table goes where that span starts
                // afterwards.
                auto span = s.makeAnchor(start, end);
                if (span->end > span->start && s.eraseSpan(span->start, span->end) != model::Status::Ok)
                    return WDE_NOT_AVAIL;
                // The table's position is p = insertionPoint(span->start), not the raw start.
                Pos p = s.insertionPoint(span->start);
                // No table in a table or in a field.
                if (s.tableAt(p) || s.fieldAround(p)) return WDE_NOT_AVAIL;
                // The format is read at p before any paragraph mark is inserted, so the new mark
                // and the table share it.
                const model::Format format = s.formatAt(p);
                // No new paragraph is needed at position 0 or right after a paragraph mark. In
                // those cases the table goes in at p unchanged.
                if (p > 0 && s.units()[p - 1] != model::kParagraph) {
                    // Mid-paragraph, or right after a table: the table goes in front of a new
                    // paragraph made here.
                    if (s.insert(p, u"\r", format) != model::Status::Ok) return WDE_NOT_AVAIL;
                    ++p;
                }
                // The text width is split evenly: 3 columns each get kTextWidth / 3.
                const float width = model::kTextWidth / static_cast<float>(NumColumns);
                std::uint32_t index = 0;
                if (s.insertTable(p, static_cast<std::uint32_t>(NumRows), static_cast<std::uint32_t>(NumColumns), width,
                                  format, &index) != model::Status::Ok)
                    return WDE_NOT_AVAIL;
                // insertTable reports an index into the story's tables, and its id is taken at
                // once because the index can change with later edits.
                tableId = s.state().tables[index].id;
                // A caret where the table was added stands in its first cell.
                if (caretHere) sel.anchor_->start = sel.anchor_->end = p;
                return S_OK;
            });
            if (FAILED(hr)) return hr;
            return prop ? MakeTable(doc_, story, tableId, prop) : S_OK;
        });
    }

private:
    // Tables of the story, or those overlapping the scope's range.
    std::vector<std::uint32_t> list()
    {
        // Walks the story index and the state's tables with the same t, so the two lists must stay
        // in step.
        model::Story& s = doc_->story(scope_.story);
        const model::Index& idx = s.index();
        std::vector<std::uint32_t> out;
        for (std::uint32_t t = 0; t < idx.tables.size(); ++t) {
            if (scope_.anchor) {
                const Pos a = scope_.anchor->start;
                const Pos b = scope_.anchor->end;
                const model::TableLoc& tl = idx.tables[t];
                // Intervals are half-open. For a table spanning 10 to 20, a caret at 10 overlaps
                // and a caret at 20 does not; a range from 15 to 25 overlaps and one from 20 to 25
                // does not.
                const bool overlaps = a == b ? (tl.start <= a && a < tl.end) : (a < tl.end && tl.start < b);
                if (!overlaps) continue;
            }
            // Ids come out in story order, which is the order Item's 1-based Index follows.
            out.push_back(s.state().tables[t].id);
        }
        return out;
    }

    CComPtr<DocObj> doc_;
    Scope scope_;
};

}  // namespace

HRESULT MakeTables(DocObj* doc, Scope scope, Tables** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // A document that is no longer alive gives WDE_DELETED, and no collection is made.
    if (!doc->alive()) return WDE_DELETED;
    return Make<TablesObj>(out, doc, std::move(scope));
}

HRESULT MakeTable(DocObj* doc, std::uint16_t story, std::uint32_t id, Word::Table** out)
{
    // Wraps the id in a handle without resolving it. A stale id shows up only when a property of
    // the table resolves it.
    return Make<TableObj>(out, Handle{doc, story, id});
}

}  // namespace word
