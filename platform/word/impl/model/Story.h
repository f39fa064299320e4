// One story of a document: its UTF-16 units, the formatting runs over them and the
// structure records that live beside the text (tables, fields, bookmarks), matched to
// their marker units by order. The edit primitives below are the only code that changes
// a story; each keeps the units, the runs, the records and every live anchor in step.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "com/guid.h"

namespace word::model {

using Pos = std::uint32_t;

inline constexpr char16_t kShapeUnit = 1;
inline constexpr char16_t kCellMark = 7;  // ends a cell, and (after its cells) a row
inline constexpr char16_t kPageBreak = 12;
inline constexpr char16_t kParagraph = 13;
inline constexpr char16_t kFieldBegin = 19;
inline constexpr char16_t kFieldSeparator = 20;
inline constexpr char16_t kFieldEnd = 21;

inline constexpr std::uint32_t kAutoColor = 0xFF000000u;

struct Format {
    bool bold = false;
    std::uint32_t color = kAutoColor;
    bool operator==(const Format&) const = default;
};

struct Run {
    std::uint32_t length = 0;
    Format format;
};

struct CellRec {
    std::uint32_t id = 0;
    float width = 0;
    std::uint8_t vAlign = 0;
};

struct RowRec {
    std::uint32_t id = 0;
    std::vector<CellRec> cells;
};

struct TableRec {
    std::uint32_t id = 0;
    Pos start = 0;
    bool allowAutoFit = true;
    std::uint8_t outsideBorder = 1;
    std::uint8_t insideBorder = 1;
    std::uint8_t rowAlignment = 0;
    std::vector<RowRec> rows;
};

struct FieldRec {
    std::uint32_t id = 0;
    bool locked = false;
};

struct BookmarkRec {
    std::uint32_t id = 0;
    std::u16string name;
    Pos start = 0;
    Pos end = 0;
};

// What a shape shows (a control, a picture, a control's stored state); the model only
// keeps it alive, so an undo step that holds a shape's record holds its control too.
struct ShapeObject {
    virtual ~ShapeObject() = default;
};

inline constexpr std::uint8_t kShapeControl = 1;
inline constexpr std::uint8_t kShapePicture = 2;

// An inline shape: the k-th record owns the story's k-th shape unit.
struct InlineShapeRec {
    std::uint32_t id = 0;
    std::uint8_t kind = kShapeControl;
    float width = 0;   // points
    float height = 0;
    std::uint32_t number = 0;  // its object's or picture's number in a stored document
    GUID clsid{};              // a control's class (zero for a picture)
    std::u16string progId;     // a control's program id as it was inserted
    std::shared_ptr<ShapeObject> object;
};

// A floating shape: drawn on the page of its anchor, which moves with the text like a
// caret.
struct FloatingShapeRec {
    std::uint32_t id = 0;
    Pos anchor = 0;
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    std::uint32_t number = 0;
    GUID clsid{};
    std::u16string progId;
    std::shared_ptr<ShapeObject> object;
};

// Everything an undo step puts back: the text with its runs and records. Live anchors
// and the id counter stay outside, so a handle never resolves to a different element.
struct StoryState {
    std::vector<char16_t> units{kParagraph};
    std::vector<Run> runs{Run{1, Format{}}};
    std::vector<TableRec> tables;     // in story order
    std::vector<FieldRec> fields;     // in story order
    std::vector<BookmarkRec> bookmarks;
    std::vector<InlineShapeRec> shapes;      // in story order
    std::vector<FloatingShapeRec> floating;  // in creation order
};

// A live position pair (a Range, the Selection): every edit moves it.
struct Anchor {
    Pos start = 0;
    Pos end = 0;
};

// Where the index found the structure.
struct CellLoc {
    Pos start = 0;  // first content unit
    Pos mark = 0;   // the cell's mark; content is [start, mark)
    bool operator==(const CellLoc&) const = default;
};
struct RowLoc {
    Pos start = 0;
    Pos mark = 0;  // the row's mark
    std::uint32_t firstCell = 0;
    std::uint32_t cellCount = 0;
    bool operator==(const RowLoc&) const = default;
};
struct TableLoc {
    Pos start = 0;
    Pos end = 0;  // one past the last row's mark
    std::uint32_t firstRow = 0;
    std::uint32_t rowCount = 0;
    bool operator==(const TableLoc&) const = default;
};
struct FieldLoc {
    Pos begin = 0;
    Pos separator = 0;
    Pos end = 0;
    bool operator==(const FieldLoc&) const = default;
};

enum class ElementKind : std::uint8_t { None, Table, Row, Cell, Field, Bookmark, InlineShape, FloatingShape };

// An element found by id: indexes into the records of the story.
struct ElementRef {
    ElementKind kind = ElementKind::None;
    std::uint32_t index = 0;  // table, field or bookmark
    std::uint32_t row = 0;
    std::uint32_t cell = 0;
    bool operator==(const ElementRef&) const = default;
};

// Positions of every structure record, rebuilt in one scan after an edit.
struct Index {
    std::vector<TableLoc> tables;
    std::vector<RowLoc> rows;    // all tables' rows, table after table
    std::vector<CellLoc> cells;  // all rows' cells, row after row
    std::vector<FieldLoc> fields;
    std::vector<Pos> shapes;  // each inline shape's unit
    std::vector<ElementRef> byId;  // indexed by id; kind None = no such element now
    std::string error;             // why the scan failed (empty when it did not)
    bool operator==(const Index&) const = default;
};

enum class Status { Ok, NotAvailable, OutOfRange };

class Story {
public:
    Story() = default;
    explicit Story(StoryState state) : state_(std::move(state)) { adoptIds(); }
    Story(const Story&) = delete;
    Story& operator=(const Story&) = delete;

    const StoryState& state() const { return state_; }
    Pos length() const { return static_cast<Pos>(state_.units.size()); }
    std::u16string_view units() const { return {state_.units.data(), state_.units.size()}; }
    std::uint64_t editCount() const { return edits_; }
    // One past the highest id given out; the index's byId is this long.
    std::uint32_t idLimit() const { return nextId_; }

    // The index of the current units; rebuilt at the first query after an edit.
    const Index& index() const;
    ElementRef find(std::uint32_t id) const;
    const TableLoc& tableLoc(std::uint32_t table) const { return index().tables[table]; }
    const RowLoc& rowLoc(std::uint32_t table, std::uint32_t row) const;
    const CellLoc& cellLoc(std::uint32_t table, std::uint32_t row, std::uint32_t cell) const;
    // The table whose units hold p ([start, end)), if any.
    std::optional<std::uint32_t> tableAt(Pos p) const;
    // The field whose markers enclose p (begin < p <= end), if any.
    std::optional<std::uint32_t> fieldAround(Pos p) const;
    // The table, row and cell whose content or mark holds p.
    std::optional<ElementRef> cellAt(Pos p) const;

    Format formatAt(Pos p) const;
    // The common format of [a, b), or nothing per part when the units differ.
    std::optional<bool> boldOf(Pos a, Pos b) const;
    std::optional<std::uint32_t> colorOf(Pos a, Pos b) const;

    std::shared_ptr<Anchor> makeAnchor(Pos start, Pos end);

    // --- edit primitives -------------------------------------------------------------
    // Plain units (no shape, cell or field markers) at p; p < length. A page break is
    // refused inside a table or a field.
    Status insert(Pos p, std::u16string_view text, Format format);
    // Removes [a, b) (b < length: the final mark stays). Fields and tables inside the
    // span go with it; a span that cuts a field or a table's marks is refused.
    Status erase(Pos a, Pos b);
    // A table of empty cells in front of the paragraph that starts at p.
    Status insertTable(Pos p, std::uint32_t rows, std::uint32_t columns, float width, Format format,
                       std::uint32_t* tableOut = nullptr);
    // A row before `before` (taking its cells' widths and, cell by cell, the formats of
    // their marks) or, without, after the last row (taking the last row's); ranges that
    // cover the whole table grow with an added last row.
    Status insertRow(std::uint32_t table, std::optional<std::uint32_t> before, std::uint32_t* rowIdOut = nullptr);
    // Rows [first, first + count); all of them removes the table.
    Status eraseRows(std::uint32_t table, std::uint32_t first, std::uint32_t count);
    // The row's cells become one, their contents joined by paragraph marks.
    Status mergeCells(std::uint32_t table, std::uint32_t row);
    Status insertField(Pos p, std::u16string_view code, std::u16string_view result, Format format,
                       std::uint32_t* fieldIdOut = nullptr);
    // An inline shape's unit at p (not inside a field, not at a row mark); the record's id
    // is given here.
    Status insertShape(Pos p, InlineShapeRec shape, Format format, std::uint32_t* shapeIdOut = nullptr);
    // A floating shape anchored at p.
    std::uint32_t addFloating(FloatingShapeRec shape);
    // The records of shapes, to reach their objects and sizes (units stay as they are).
    std::vector<InlineShapeRec>& shapeRecords() { return state_.shapes; }
    std::vector<FloatingShapeRec>& floatingRecords() { return state_.floating; }
    // Removes a floating shape (its record only: it has no unit).
    void removeFloating(std::uint32_t index);
    // [a, b) as a fragment of its own: the units with a final paragraph mark added, their
    // runs, and the tables, rows, fields, bookmarks and shapes lying wholly inside (a table
    // by the rows that do). The span must not cut a field or a row.
    StoryState extract(Pos a, Pos b) const;
    // The fragment's units but its final mark, at p, with every record of it (new ids).
    // Refused inside a field, at a row mark, and, for a fragment with tables or breaks,
    // inside a table.
    Status insertFragment(Pos p, const StoryState& fragment);
    Status setBold(Pos a, Pos b, bool bold);
    Status setColor(Pos a, Pos b, std::uint32_t color);
    // Record attributes that do not touch units.
    TableRec& tableRecord(std::uint32_t table) { return state_.tables[table]; }
    void setCellWidth(std::uint32_t table, std::uint32_t row, std::uint32_t cell, float width);
    void touch() { ++edits_; }

    // Bookmarks: positions only; names are the document's business.
    std::uint32_t addBookmark(std::u16string name, Pos start, Pos end);
    void moveBookmark(std::uint32_t index, Pos start, Pos end);
    void removeBookmark(std::uint32_t index);

    // --- normalisation shared by the object model ---------------------------------------
    // Where an insertion at p really goes: before the final mark, into the row's last
    // cell when p is a row mark.
    Pos insertionPoint(Pos p) const;
    // Removes [a, b) as a user would: whole fields, whole tables and whole rows go, the
    // marks of partly covered cells stay, and a paragraph mark next to a surviving table
    // stays.
    Status eraseSpan(Pos a, Pos b);

    // Undo: the state as it is, and putting one back (anchors are clamped to it).
    StoryState snapshot() const { return state_; }
    // The same into a state whose storage is reused: records, strings and rows already
    // there are assigned rather than allocated again.
    void snapshotInto(StoryState& out) const { out = state_; }
    void restore(StoryState state);

    // Every rule the units and records must keep; empty when all hold.
    std::string checkInvariants() const;

private:
    void adoptIds();
    std::uint32_t newId() { return nextId_++; }
    void changed() { ++edits_; }
    // True when the index matches the units as they are now, so an edit that leaves the
    // structure alone may move it in place instead of having it rebuilt.
    bool indexLive() const { return indexedAt_ == edits_ && index_.error.empty(); }
    // After changed(): the index was brought along with the edit.
    void indexKept() { indexedAt_ = edits_; }
    void noteBookmarks(std::uint32_t from);
    void indexRowAdded(std::uint32_t table, std::uint32_t r, Pos p);
    void moveForInsert(Pos p, Pos n);
    void moveForErase(Pos a, Pos b);
    void runsInsert(Pos p, Pos n, Format format);
    void runsInsertMany(Pos p, const std::vector<Run>& runs);
    void eraseShapesIn(Pos a, Pos b);
    void runsErase(Pos a, Pos b);
    template <class Fn>
    void runsApply(Pos a, Pos b, Fn fn);
    void runsMerge();
    template <class Fn>
    void forEachAnchor(Fn fn);
    template <class T>
    std::optional<T> commonOf(Pos a, Pos b, T Format::*part) const;

    StoryState state_;
    std::vector<std::weak_ptr<Anchor>> anchors_;
    std::uint32_t nextId_ = 1;
    std::uint64_t edits_ = 0;
    mutable Index index_;
    mutable std::uint64_t indexedAt_ = ~std::uint64_t{0};
};

// Builds the index of a state in one scan; false (with index.error) when the units and
// the records disagree.
bool BuildIndex(const StoryState& state, std::uint32_t idLimit, Index& index);

// Moves an index along with an edit that adds or removes plain units only (no marker
// unit among them): n units in at p, or [a, b) out. Marker positions move when the edit
// lies at or before them; a cell's, row's or table's first content unit stays when the
// units go in right at it, since they join that cell.
void ShiftIndexForInsert(Index& index, Pos p, Pos n);
void ShiftIndexForErase(Index& index, Pos a, Pos b);

}  // namespace word::model
