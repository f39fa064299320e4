// The result table's life cycle on the word-processor stand-in: its row map, finding its
// table through the hidden bookmark, creating, renumbering, the update dispatch, the popup
// menu, the dead state and the marks restored from stored tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ResultTable.h"
#include "TableItemsDlg.h"
#include "TableDump.h"
#include "TablesRig.h"
#include "WordSession.h"
#include "testing/support.h"
#include "testing/uitest.h"

using qel::anadata::AnaDataRecord;
using tablestest::TablesRig;

namespace {

// Widens the decimal text of v to UTF-16 for comparison with bookmark names. std::to_string writes
// only ASCII digits and a minus sign, so copying char by char is exact.
std::u16string Num(LONG v)
{
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// Every virtual operation the dispatch reaches, recorded instead of run (except where the
// base is needed to see the state change).
class SpyTable : public CResultTable {
public:
    // Names and arguments of the overridden calls, in the order the dispatch made them. Tests
    // clear it before a case and compare it whole against the expected list.
    std::vector<std::string> log;

    void Rebuild() override { log.push_back("Rebuild"); }
    void RefreshValues() override { log.push_back("RefreshValues"); }
    void OnAnaAdded(LONG id, LONG type) override { log.push_back("OnAnaAdded(" + Str(id) + "," + Str(type) + ")"); }
    void OnAnaRemoved(LONG id, LONG type) override
    {
        log.push_back("OnAnaRemoved(" + Str(id) + "," + Str(type) + ")");
    }
    void OnIsothermChanged(LONG id, LONG write) override
    {
        log.push_back("OnIsothermChanged(" + Str(id) + "," + Str(write) + ")");
    }
    void WriteIsothermRows(LONG id) override { log.push_back("WriteIsothermRows(" + Str(id) + ")"); }
    void WriteDeltaRows() override { log.push_back("WriteDeltaRows"); }
    void WriteFormulaRows() override { log.push_back("WriteFormulaRows"); }
    void WriteImageRows() override { log.push_back("WriteImageRows"); }
    // Only the category is recorded and the two lists are ignored. A case can tell which block's
    // value cells were written, but not which rows.
    void WriteValueCells(AnaRecordList&, CItemList&, ItemCategory category) override
    {
        log.push_back("WriteValueCells(" + Str(category) + ")");
    }

private:
    static std::string Str(LONG v) { return std::to_string(v); }
};

// Sets every item of a list on or off.
void SelectAll(CItemList& list, bool on)
{
    // Writes 1 or 0 straight into each item's selected flag, visiting positions 0 to Count()-1,
    // with no dialog involved.
    for (int i = 0; i < list.Count(); ++i) list.ItemAt(i)->selected = on ? 1 : 0;
}

// Sets one item on or off, found by its id rather than its position. The tests use it for the
// switches of the restable and analysis lists.
void SetSwitch(CItemList& list, LONG itemId, bool on) { list.ItemById(itemId)->selected = on ? 1 : 0; }

// Deletes a hidden bookmark as a user would.
void DeleteBookmark(const Word::_DocumentPtr& doc, const std::u16string& name)
{
    Word::BookmarksPtr bookmarks = doc.GetBookmarks();
    // Hidden bookmarks are listed in the collection only while ShowHidden is set, so it is
    // switched on before the name lookup.
    bookmarks.PutShowHidden(VARIANT_TRUE);
    bookmarks.Item(CComVariant(name.c_str())).Delete();
}

class ResultTableTest : public ::testing::Test {
protected:
    // gtest builds a fresh fixture for each test, so every test gets its own registry scope and
    // its own word-processor session.
    qeltest::ScopedRegistry registry;
    wordtest::WordSession w;
};

// ---- Row map --------------------------------------------------------------------------

TEST_F(ResultTableTest, InsertRowMarkMovesMarksAtAndBelowTheRow)
{
    CResultTable t;
    const RowKey a{IC_IMAGE, 1, 0}, b{IC_SPOT, 2, 7}, c{IC_SPOT, 2, 8}, n{IC_LINE, 3, 9};
    // Marks are keyed by a RowKey of category, object and a third part, and each carries a row
    // number. a, b and c start at rows 1, 2 and 3.
    t.InsertRowMark(1, a);
    t.InsertRowMark(2, b);
    t.InsertRowMark(3, c);
    // Zeroed here so the check below sees only the effect of the fourth insert.
    t.rowsChanged = 0;
    // Inserting at row 2 must leave a at 1 and push b and c down to 3 and 4, with n taking 2.
    t.InsertRowMark(2, n);
    EXPECT_EQ(1, t.FindMark(a)->row);
    EXPECT_EQ(2, t.FindMark(n)->row);
    EXPECT_EQ(3, t.FindMark(b)->row);
    EXPECT_EQ(4, t.FindMark(c)->row);
    EXPECT_EQ(1, t.rowsChanged);

    t.rowsChanged = 0;
    // Removing n from row 2 closes the gap: b and c move back up to rows 2 and 3.
    t.RemoveRowMark(2, n);
    EXPECT_EQ(nullptr, t.FindMark(n));
    EXPECT_EQ(1, t.FindMark(a)->row);
    EXPECT_EQ(2, t.FindMark(b)->row);
    EXPECT_EQ(3, t.FindMark(c)->row);
    EXPECT_EQ(1, t.rowsChanged);
}

TEST_F(ResultTableTest, AMarkUnderAnExistingKeyReplacesItAndTheHeaderFollowsItsMark)
{
    CResultTable t;
    const RowKey header = t.ResultsHeaderKey();
    // The header is held twice: as a mark in rowMarks and as the pointer resultsHeader into that
    // mark.
    t.InsertRowMark(1, header);
    t.resultsHeader = t.FindMark(header);
    t.resultsHeader->present = 0;
    // A second insert under the same key must update the existing mark in place. The map keeps one
    // entry, the pointer stays valid, the row becomes 3 and present goes back to 1.
    t.InsertRowMark(3, header);
    EXPECT_EQ(1u, t.rowMarks.size());
    ASSERT_EQ(t.FindMark(header), t.resultsHeader);
    EXPECT_EQ(3, t.resultsHeader->row);
    EXPECT_EQ(1, t.resultsHeader->present);
    // Removing the header's mark leaves no reference behind.
    t.RemoveRowMark(3, header);
    EXPECT_EQ(nullptr, t.resultsHeader);
    EXPECT_TRUE(t.rowMarks.empty());
}

// ---- Bookmarks --------------------------------------------------------------------------

TEST_F(ResultTableTest, BookmarkNameIsTheIdInDecimal)
{
    CResultTable t;
    // Covers zero, both 32-bit extremes and negatives. The name is _Tb followed by the id exactly
    // as std::to_string writes it, sign included.
    for (LONG id : {0L, 7L, 123456L, 2147483647L, -5L, -2147483647L - 1}) {
        t.id = id;
        EXPECT_EQ(u"_Tb" + Num(id), t.BookmarkName());
    }
    t.id = -5;
    EXPECT_EQ(u"_Tb-5", t.BookmarkName());
}

TEST_F(ResultTableTest, FindTableByBookmarkFollowsEditsAndItsOwnDocument)
{
    // Builds a document with a paragraph, then a 2x2 table carrying the hidden bookmark _Tb77 with
    // four cell texts, then another paragraph.
    w.paragraph(u"before").table(2, 2, u"_Tb77", {u"a", u"b", u"c", u"d"}).paragraph(u"after");
    CResultTable t;
    // Without SetWordApp the lookup finds nothing (see the test further down), so the application
    // is handed over first.
    t.SetWordApp(w.app());
    Word::TablePtr found = t.FindTableByBookmark(u"_Tb77");
    ASSERT_TRUE(found);
    EXPECT_EQ(2, found.GetRows().GetCount());

    // Typing before and after the table keeps its bookmark on it.
    w.doc().Range(CComVariant(0), CComVariant(0)).PutText(u"typed in front ");
    w.paragraph(u"typed behind");
    found = t.FindTableByBookmark(u"_Tb77");
    ASSERT_TRUE(found);
    // A cell's range text ends in a paragraph mark and the end-of-cell character, hence the
    // trailing \r\a after the cell's own text.
    EXPECT_EQ(u"a\r\a", found.Cell(1, 1).GetRange().GetText());
    EXPECT_FALSE(t.FindTableByBookmark(u"_Tb78"));

    // Another document in front (a second report open): the table is still found in its
    // own document, and the one in front is not taken for it.
    Word::_DocumentPtr other = w.newDocument();
    found = t.FindTableByBookmark(u"_Tb77");
    ASSERT_TRUE(found);
    EXPECT_EQ(u"a\r\a", found.Cell(1, 1).GetRange().GetText());
    EXPECT_FALSE(t.FindTableByBookmark(u"_Tb78"));
    // Bringing the table's document back to the front must not change the answer.
    w.doc().Activate();
    EXPECT_TRUE(t.FindTableByBookmark(u"_Tb77"));

    // The bookmark deleted: none.
    DeleteBookmark(w.doc(), u"_Tb77");
    EXPECT_FALSE(t.FindTableByBookmark(u"_Tb77"));
    // Deleting the bookmark leaves the table itself in the document; only the lookup fails.
    EXPECT_EQ(1, w.doc().GetTables().GetCount());
}

// A table read from a stored report belongs to that report: the documents open while it
// was read are not its own, and the report is the first opened since. A copy of the report
// opened later, in front, holds the same bookmark and is never taken for it, also once the
// report's own table has lost its bookmark.
TEST_F(ResultTableTest, ATableReadWithAReportIsFoundThereAndNotInACopyInFront)
{
    // Puts a 1x2 table at the start of the given document, bookmarks its range _Tb77 and writes a
    // distinct text into the first cell. This lets the checks tell the three documents' tables
    // apart.
    const auto addTable = [](const Word::_DocumentPtr& doc, const std::u16string& text) {
        Word::TablePtr table = doc.GetTables().Add(doc.Range(CComVariant(0), CComVariant(0)), 1, 2);
        table.GetRange().GetBookmarks().Add(u"_Tb77");
        table.Cell(1, 1).GetRange().PutText(text);
    };
    // A document open before the reading, holding the same bookmark (an older copy).
    addTable(w.doc(), u"earlier");
    CResultTable t;
    t.id = 77;
    // Called while only the older document is open, before the report exists. The table is then
    // expected to belong to the next document opened, the report, and not to the copy opened after
    // it.
    t.NoteReadBeside(w.app());
    const Word::_DocumentPtr report = w.newDocument();
    addTable(report, u"report");
    const Word::_DocumentPtr copy = w.newDocument();
    addTable(copy, u"copy");
    // The copy, opened last, is in front, so a lookup that simply took the active document would
    // read "copy".
    ASSERT_EQ(copy.GetName(), w.app().GetActiveDocument().GetName());

    t.SetWordApp(w.app());
    Word::TablePtr found = t.FindTableByBookmark(u"_Tb77");
    ASSERT_TRUE(found);
    EXPECT_EQ(u"report\r\a", found.Cell(1, 1).GetRange().GetText());
    // With the older document in front instead, the answer is still the report's table.
    w.doc().Activate();
    found = t.FindTableByBookmark(u"_Tb77");
    ASSERT_TRUE(found);
    EXPECT_EQ(u"report\r\a", found.Cell(1, 1).GetRange().GetText());

    // Once the report's own table has lost its bookmark, no other document is taken in its place,
    // whichever one is active.
    DeleteBookmark(report, u"_Tb77");
    EXPECT_FALSE(t.FindTableByBookmark(u"_Tb77"));
    copy.Activate();
    EXPECT_FALSE(t.FindTableByBookmark(u"_Tb77"));
}

TEST_F(ResultTableTest, FindTableByBookmarkWithoutWordFindsNone)
{
    CResultTable t;
    // No application was given, so there is nothing to search and the result is an empty pointer.
    EXPECT_FALSE(t.FindTableByBookmark(t.BookmarkName()));
}

// ---- Creating ---------------------------------------------------------------------------

TEST_F(ResultTableTest, CreateInDocumentWithoutSdkMakesThePlaceholderTable)
{
    w.paragraph(u"text");
    CResultTable t;
    t.SetWordApp(w.app());
    // With no SDK attached, the call makes a 1-row, 2-column table. The first cell holds the
    // resource placeholder text plus a space, the second is empty, the columns are 150 and 80
    // points wide, and no row marks are made.
    t.CreateInDocument(1, 2);
    EXPECT_FALSE(t.IsDead());
    ASSERT_EQ(1, w.doc().GetTables().GetCount());
    Word::TablePtr table = t.FindTableByBookmark(t.BookmarkName());
    ASSERT_TRUE(table);
    EXPECT_EQ(1, table.GetRows().GetCount());
    EXPECT_EQ(2, table.GetColumns().GetCount());
    EXPECT_EQ(LoadResText(t.resLib, IDS_TABLE_PLACEHOLDER) + u" \r\a", table.Cell(1, 1).GetRange().GetText());
    EXPECT_EQ(u"\r\a", table.Cell(1, 2).GetRange().GetText());
    EXPECT_FLOAT_EQ(150.0f, table.GetColumns().Item(1).GetWidth());
    EXPECT_FLOAT_EQ(80.0f, table.GetColumns().Item(2).GetWidth());
    EXPECT_TRUE(t.rowMarks.empty());
    // invariants() is empty when the session's checks find nothing, so any text here describes the
    // failure.
    EXPECT_EQ("", w.invariants());
}

TEST_F(ResultTableTest, CreateInDocumentWithoutADocumentFailsQuietly)
{
    CResultTable t;
    // Neither SetWordApp nor an SDK: the call returns without setting the dead state.
    t.CreateInDocument(1, 2);  // no word processor at all
    EXPECT_FALSE(t.IsDead());
}

// ---- Renumbering ------------------------------------------------------------------------

TEST_F(ResultTableTest, ChangeIdRenamesTheBookmark)
{
    CResultTable t;
    t.SetWordApp(w.app());
    // Set before creating, so the table is made under the bookmark _Tb4100.
    t.id = 4100;
    t.CreateInDocument(1, 2);
    // ChangeId takes the old and the new id. With the old bookmark found, it is renamed, the id
    // becomes 4101, and the document still holds its single table.
    t.ChangeId(4100, 4101);
    EXPECT_FALSE(t.IsDead());
    EXPECT_EQ(4101, t.GetId());
    EXPECT_EQ(u"_Tb4101", t.BookmarkName());
    EXPECT_TRUE(t.FindTableByBookmark(u"_Tb4101"));
    EXPECT_FALSE(t.FindTableByBookmark(u"_Tb4100"));
    EXPECT_EQ(1, w.doc().GetTables().GetCount());
}

TEST_F(ResultTableTest, ChangeIdWithoutItsTableOrToANegativeIdMakesItDead)
{
    struct Case {
        const char* what;
        LONG oldId;
        LONG newId;
    };
    // Each case gets its own session, so a table made in one cannot serve the other. In the first,
    // id 999 names no existing bookmark. In the second, the bookmark exists but the new id is
    // negative, even though BookmarkName would still format it. Both must set the dead state and
    // keep id 4100.
    for (const Case c : {Case{"no table carries the old bookmark", 999, 1000},
                         Case{"a negative id is no bookmark name", 4100, -3}}) {
        SCOPED_TRACE(c.what);
        wordtest::WordSession session;
        CResultTable t;
        t.SetWordApp(session.app());
        t.id = 4100;
        t.CreateInDocument(1, 2);
        t.ChangeId(c.oldId, c.newId);
        EXPECT_TRUE(t.IsDead());
        EXPECT_EQ(4100, t.GetId());
    }
}

// ---- Copying ----------------------------------------------------------------------------

TEST_F(ResultTableTest, CopyItemsFromCopiesSelectionUnitsAndMarksButNotIdentity)
{
    CResultTable source, copy;
    source.id = 11;
    copy.id = 22;
    // copy starts dead under a different id. CopyItemsFrom must clear the dead state but keep id
    // 22.
    copy.dead = 1;
    // Only position 1 of the spot list ends up selected. A copied count of one therefore shows the
    // selection itself was copied, not the defaults.
    SelectAll(source.GetSpotItems(), false);
    source.GetSpotItems().ItemAt(1)->selected = 1;
    source.unitIndex = 5;
    source.tempUnitText = u"°C";
    source.InsertRowMark(1, source.ResultsHeaderKey());
    source.resultsHeader = source.FindMark(source.ResultsHeaderKey());
    source.resultsHeader->present = 0;
    // A measurement record in the source. The copy's spots must stay empty, so measurement data
    // does not travel with the items.
    source.spots.push_back(AnaDataRecord{});

    copy.CopyItemsFrom(source);
    EXPECT_EQ(0, copy.dead);
    EXPECT_EQ(22, copy.GetId());
    EXPECT_EQ(source.GetSpotItems().key, copy.GetSpotItems().key);
    EXPECT_EQ(1, copy.GetSpotItems().CountSelected());
    EXPECT_EQ(1, copy.GetSpotItems().ItemAt(1)->selected);
    EXPECT_EQ(5, copy.unitIndex);
    EXPECT_EQ(u"°C", copy.tempUnitText);
    ASSERT_NE(nullptr, copy.FindMark(copy.ResultsHeaderKey()));
    EXPECT_EQ(0, copy.FindMark(copy.ResultsHeaderKey())->present);
    // The header's mark is copied, present 0 included, yet the copy's resultsHeader pointer stays
    // null.
    EXPECT_EQ(nullptr, copy.resultsHeader);
    EXPECT_TRUE(copy.spots.empty());
}

// ---- Loading ----------------------------------------------------------------------------

// A stored list of a table's own list with the given positions selected.
ItemSelList Stored(const CItemList& list, std::initializer_list<int> selected)
{
    // Stores the list, clears every entry's flag and then sets only the given positions. Each
    // position must be below the stored entry count.
    ItemSelList s = StoreList(list);
    for (auto& e : s.entries) e.selected = 0;
    for (int p : selected) s.entries[static_cast<std::size_t>(p)].selected = 1;
    return s;
}

struct Expected {
    RowKey key;
    LONG row;
};

void ExpectMarks(CResultTable& t, const std::vector<Expected>& expected)
{
    // Checking the size first rules out marks beyond the listed ones. Each listed key is then
    // looked up and its row compared, with the key printed on failure.
    EXPECT_EQ(expected.size(), t.rowMarks.size());
    for (const Expected& e : expected) {
        const RowMark* m = t.FindMark(e.key);
        // ASSERT_NE leaves only this helper on failure; the calling test goes on.
        ASSERT_NE(nullptr, m) << "category " << e.key.category << " object " << e.key.objectId;
        EXPECT_EQ(e.row, m->row) << "category " << e.key.category << " object " << e.key.objectId;
    }
}

TEST_F(ResultTableTest, LoadRecordRestoresIdSelectionAndImageRowMarks)
{
    // Never loaded. It only supplies the default lists and their keys, which the loaded table is
    // expected to share, as the key check below shows.
    CResultTable model;  // the lists the record was written from
    TableRecord r;
    r.id = 31337;
    r.textCmtCount = 2;
    r.headerPresent = 0;
    r.lists[TableRecord::TEXTCMTS] = Stored(model.GetTextcmtsItems(), {0});
    r.lists[TableRecord::OBJPARAMS] = Stored(model.GetObjparamsItems(), {0, 2});
    r.lists[TableRecord::IMAGE] = Stored(model.GetImageItems(), {1});
    r.lists[TableRecord::SPOT] = Stored(model.GetSpotItems(), {0, 1});
    r.lists[TableRecord::RESTABLE] = Stored(model.GetRestableItems(), {0, 1, 2, 3});
    r.lists[TableRecord::ANALYSIS] = Stored(model.GetAnalysisItems(), {0});

    CResultTable t;
    t.LoadRecord(r);
    EXPECT_EQ(31337, t.GetId());
    EXPECT_EQ(2, t.textCmtCount);
    EXPECT_EQ(model.GetSpotItems().key, t.GetSpotItems().key);
    EXPECT_EQ(2, t.GetSpotItems().CountSelected());
    const CItemList& tc = t.GetTextcmtsItems();
    const CItemList& op = t.GetObjparamsItems();
    const CItemList& im = t.GetImageItems();
    // Rows count from 1 in block order. First come the text comment header and one row per comment
    // (textCmtCount 2), keyed by the first selected item with third part 1 and 2. Next the
    // object-parameter header and its items at positions 0 and 2, rows 4 to 6. Last the image
    // header and its item at position 1, rows 7 and 8. The selected spot and analysis items get no
    // marks.
    ExpectMarks(t, {
                       {{IC_TEXTCMTS, tc.key, 0}, 1},
                       {{IC_TEXTCMTS, tc.ItemAt(0)->key, 1}, 2},
                       {{IC_TEXTCMTS, tc.ItemAt(0)->key, 2}, 3},
                       {{IC_OBJPARAMS, op.key, 0}, 4},
                       {{IC_OBJPARAMS, op.ItemAt(0)->key, 0}, 5},
                       {{IC_OBJPARAMS, op.ItemAt(2)->key, 0}, 6},
                       {{IC_IMAGE, im.key, 0}, 7},
                       {{IC_IMAGE, im.ItemAt(1)->key, 0}, 8},
                   });
    // The eight listed marks are all there are, and the header pointer must equal one of them. So
    // the results header's key coincides with the image block's header key here.
    ASSERT_EQ(t.FindMark(t.ResultsHeaderKey()), t.resultsHeader);
    // headerPresent 0 in the record becomes present 0 on that mark.
    EXPECT_EQ(0, t.resultsHeader->present);
}

TEST_F(ResultTableTest, LoadRecordOnlyMarksBlocksWhoseSwitchIsOn)
{
    CResultTable model;
    TableRecord r;
    r.id = 5;
    r.textCmtCount = 3;
    r.headerPresent = 7;  // any non-zero flag reads as present
    r.lists[TableRecord::TEXTCMTS] = Stored(model.GetTextcmtsItems(), {0});
    r.lists[TableRecord::OBJPARAMS] = Stored(model.GetObjparamsItems(), {0});
    r.lists[TableRecord::IMAGE] = Stored(model.GetImageItems(), {0});
    r.lists[TableRecord::RESTABLE] = Stored(model.GetRestableItems(), {});

    CResultTable t;
    t.LoadRecord(r);
    // Text comments, object parameters and image items are selected in their own lists, but
    // nothing is selected in the restable list. Only one mark remains: the image header's, at row
    // 1.
    ExpectMarks(t, {{{IC_IMAGE, t.GetImageItems().key, 0}, 1}});
    // The header's present flag is stored as exactly 1, not the record's 7.
    EXPECT_EQ(1, t.resultsHeader->present);
}

TEST_F(ResultTableTest, LoadRecordOfVersionZeroOrWithAHugeCommentCount)
{
    CResultTable model;
    TableRecord r;
    // A version-0 record is not applied: the table keeps its own id and makes no marks.
    r.version = 0;
    r.id = 5;
    CResultTable t;
    const LONG id = t.GetId();
    t.LoadRecord(r);
    EXPECT_EQ(id, t.GetId());
    EXPECT_TRUE(t.rowMarks.empty());

    // A crafted count cannot make the table mark rows without end.
    r.version = 1;
    r.textCmtCount = 0x7FFFFFFF;
    r.lists[TableRecord::TEXTCMTS] = Stored(model.GetTextcmtsItems(), {0});
    r.lists[TableRecord::RESTABLE] = Stored(model.GetRestableItems(), {2});
    CResultTable big;
    big.LoadRecord(r);
    // The count is capped at 32767 or below. The marks are that many comment rows plus two: the
    // text comment header and the results header.
    EXPECT_LE(big.textCmtCount, 32767);
    EXPECT_EQ(static_cast<std::size_t>(big.textCmtCount) + 2, big.rowMarks.size());

    // A negative count is raised to zero, not kept.
    r.textCmtCount = -4;
    CResultTable negative;
    negative.LoadRecord(r);
    EXPECT_EQ(0, negative.textCmtCount);
    EXPECT_EQ(2u, negative.rowMarks.size());  // text comment header and results header
}

TEST_F(ResultTableTest, LoadRecordGivesRepeatedStoredKeysFreshOnes)
{
    // A crafted image list: the first item carries the list's own key, the second the
    // first's. Each row still gets a mark of its own.
    CResultTable model;
    TableRecord r;
    r.id = 9;
    r.lists[TableRecord::IMAGE] = Stored(model.GetImageItems(), {0, 1});
    // Both the first and the second entry are given the list's own key, so three keys collide
    // before loading.
    r.lists[TableRecord::IMAGE].entries[0].key = r.lists[TableRecord::IMAGE].key;
    r.lists[TableRecord::IMAGE].entries[1].key = r.lists[TableRecord::IMAGE].key;
    r.lists[TableRecord::RESTABLE] = Stored(model.GetRestableItems(), {0});
    CResultTable t;
    t.LoadRecord(r);
    const CItemList& im = t.GetImageItems();
    // The list keeps its stored key. The two repeated items get new keys, distinct from it and
    // from each other.
    EXPECT_EQ(r.lists[TableRecord::IMAGE].key, im.key);
    EXPECT_NE(im.key, im.ItemAt(0)->key);
    EXPECT_NE(im.key, im.ItemAt(1)->key);
    EXPECT_NE(im.ItemAt(0)->key, im.ItemAt(1)->key);
    // Keys that did not repeat are kept.
    EXPECT_EQ(r.lists[TableRecord::IMAGE].entries[2].key, im.ItemAt(2)->key);
    ExpectMarks(t, {
                       {{IC_IMAGE, im.key, 0}, 1},
                       {{IC_IMAGE, im.ItemAt(0)->key, 0}, 2},
                       {{IC_IMAGE, im.ItemAt(1)->key, 0}, 3},
                   });
    // The results header is the image header's mark at row 1.
    ASSERT_NE(nullptr, t.resultsHeader);
    EXPECT_EQ(1, t.resultsHeader->row);
}

TEST_F(ResultTableTest, LoadLegacyDerivesTheSwitchesFromTheLists)
{
    struct Case {
        std::uint32_t version;
        std::int32_t headerFlag;
        bool deltaRestored;
        LONG expectedPresent;
    };
    // Versions 1 and 2 read the header as present whatever the flag. Version 3 follows the flag.
    // Version 4 also restores the delta list, taking its stored key and empty selection instead of
    // the table's own.
    for (const Case c : {Case{1, 0, false, 1}, Case{2, 0, false, 1}, Case{3, 0, false, 0}, Case{3, 1, false, 1},
                         Case{4, 0, true, 0}}) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " flag " + std::to_string(c.headerFlag));
        CResultTable model;
        LegacyTableBlock b;
        b.version = c.version;
        b.id = 808;
        b.textCmtCount = 1;
        b.headerPresent = c.headerFlag;
        b.lists[LegacyTableBlock::TEXTCMTS] = Stored(model.GetTextcmtsItems(), {});
        b.lists[LegacyTableBlock::OBJPARAMS] = Stored(model.GetObjparamsItems(), {1});
        b.lists[LegacyTableBlock::IMAGE] = Stored(model.GetImageItems(), {});
        b.lists[LegacyTableBlock::SPOT] = Stored(model.GetSpotItems(), {});
        b.lists[LegacyTableBlock::LINE] = Stored(model.GetLineItems(), {0});
        b.lists[LegacyTableBlock::AREA] = Stored(model.GetAreaItems(), {});
        b.lists[LegacyTableBlock::ISOTHERM] = Stored(model.GetIsothermItems(), {});
        b.lists[LegacyTableBlock::DELTA] = Stored(model.GetDeltaItems(), {});

        CResultTable t;
        // Switches the block must set both ways.
        SelectAll(t.GetRestableItems(), true);
        SelectAll(t.GetAnalysisItems(), true);
        // Everything on except line, the opposite of what the block's lists imply. This shows each
        // switch is written both ways, not only turned on.
        SetSwitch(t.GetAnalysisItems(), ITEM_ANA_LINE, false);
        SelectAll(t.GetDeltaItems(), true);
        const LONG ownDeltaKey = t.GetDeltaItems().key;
        t.LoadLegacy(b);

        EXPECT_EQ(808, t.GetId());
        const CItemList& rs = t.GetRestableItems();
        const CItemList& an = t.GetAnalysisItems();
        // Each switch follows whether its stored list has a selected entry. Object parameters and
        // line have one; text comments, image, spot, area and isotherm have none.
        EXPECT_FALSE(rs.IsSelected(ITEM_RES_TEXTCMTS));
        EXPECT_TRUE(rs.IsSelected(ITEM_RES_OBJPARAMS));
        EXPECT_FALSE(rs.IsSelected(ITEM_RES_IMAGE));
        EXPECT_FALSE(an.IsSelected(ITEM_ANA_SPOT));
        EXPECT_TRUE(an.IsSelected(ITEM_ANA_LINE));
        EXPECT_FALSE(an.IsSelected(ITEM_ANA_AREA));
        EXPECT_FALSE(an.IsSelected(ITEM_ANA_ISOTHERM));
        // Before version 4 the delta list is not restored, so its switch stays on as set above. In
        // version 4 the stored empty list turns it off.
        EXPECT_EQ(!c.deltaRestored, an.IsSelected(ITEM_ANA_DELTA));
        EXPECT_EQ(c.deltaRestored ? model.GetDeltaItems().key : ownDeltaKey, t.GetDeltaItems().key);
        // On because at least one analysis, the line, is on. The next test shows it going off when
        // none is left.
        EXPECT_TRUE(rs.IsSelected(ITEM_RES_ANALYSIS));

        const CItemList& op = t.GetObjparamsItems();
        // The object-parameter header and its one selected item, then the image header at row 3,
        // even though the image switch is off.
        ExpectMarks(t, {
                           {{IC_OBJPARAMS, op.key, 0}, 1},
                           {{IC_OBJPARAMS, op.ItemAt(1)->key, 0}, 2},
                           {{IC_IMAGE, t.GetImageItems().key, 0}, 3},
                       });
        EXPECT_EQ(c.expectedPresent, t.resultsHeader->present);
    }
}

TEST_F(ResultTableTest, LoadLegacyWithNoAnalysisLeftTurnsTheResultsSwitchOff)
{
    CResultTable model;
    LegacyTableBlock b;
    b.version = 3;
    b.id = 1;
    b.headerPresent = 1;
    b.lists[LegacyTableBlock::TEXTCMTS] = Stored(model.GetTextcmtsItems(), {0});
    b.textCmtCount = 2;
    CResultTable t;
    // Every analysis is off beforehand and the block sets none. So the results-analysis switch
    // must end off, while the text comment switch follows its list.
    SelectAll(t.GetAnalysisItems(), false);
    t.LoadLegacy(b);
    EXPECT_FALSE(t.GetRestableItems().IsSelected(ITEM_RES_ANALYSIS));
    EXPECT_TRUE(t.GetRestableItems().IsSelected(ITEM_RES_TEXTCMTS));
    const CItemList& tc = t.GetTextcmtsItems();
    // Two comment rows follow the text comment header, then the image header takes row 4.
    ExpectMarks(t, {
                       {{IC_TEXTCMTS, tc.key, 0}, 1},
                       {{IC_TEXTCMTS, tc.ItemAt(0)->key, 1}, 2},
                       {{IC_TEXTCMTS, tc.ItemAt(0)->key, 2}, 3},
                       {{IC_IMAGE, t.GetImageItems().key, 0}, 4},
                   });
}

// ---- Updates ----------------------------------------------------------------------------

class UpdateTest : public ResultTableTest {
protected:
    void SetUp() override
    {
        // The spy gets the application and the rig's SDK, and a 1x2 table under its bookmark is
        // added so lookups during updates succeed. Every restable switch is on, so no block is
        // skipped by its switch. The one held isotherm record, id 7, is the 7 in the
        // WriteIsothermRows(7) entries below.
        table.SetWordApp(w.app());
        table.AttachSdk(sdk.Sdk());
        // A table in the document under the spy's bookmark.
        w.paragraph(u"report").table(1, 2, table.BookmarkName());
        SelectAll(table.GetRestableItems(), true);
        AnaDataRecord iso;
        iso.id = 7;
        table.isotherms.push_back(iso);
    }
    // The rig holds a small image with two text comments, which the text comment tests below
    // write.
    TablesRig sdk{tablestest::SmallImage({{"Site", "North"}, {"Operator", "Kim"}})};
    SpyTable table;
};

TEST_F(UpdateTest, EachBitRunsItsStepsForImageAndOtherUpdates)
{
    using Log = std::vector<std::string>;
    struct Case {
        LONG msg;
        LONG events;
        LONG wParam;
        LONG lParam;
        Log expected;
    };
    // Message ids as the cases name them. Each case sets one or two event bits and lists the steps
    // the dispatch must call, in order.
    const LONG image = 100, analysis = 101, isotherm = 104;
    // Some bits act differently per message. With 0x10000, the isotherm message calls
    // OnIsothermChanged for wParam, while the image message rewrites the held isotherm 7. With
    // 0x800, lParam picks delta rows (1024) or formula rows (512). With 0x100, the analysis
    // message does nothing.
    const Case cases[] = {
        {analysis, 0x40, 5, 1, {"OnAnaRemoved(5,1)", "WriteDeltaRows", "WriteFormulaRows"}},
        {image, 0x40, 5, 1, {"RefreshValues"}},
        {analysis, 0x80, 5, 1, {"OnAnaAdded(5,1)", "WriteDeltaRows", "WriteFormulaRows"}},
        {image, 0x80, 0, 0, {"WriteDeltaRows", "WriteFormulaRows", "WriteImageRows"}},
        {isotherm, 0x8000, 5, 0, {}},
        {image, 0x8000, 5, 0, {"WriteValueCells(" + std::to_string(IC_ISOTHERM) + ")"}},
        {isotherm, 0x10000, 5, 0, {"OnIsothermChanged(5,1)"}},
        {image, 0x10000, 5, 0, {"WriteIsothermRows(7)"}},
        {isotherm, 0x40000, 5, 0, {"WriteIsothermRows(5)"}},
        {image, 0x40000, 5, 0, {"WriteIsothermRows(5)"}},
        {analysis, 0x800, -1, 1024, {"WriteDeltaRows"}},
        {image, 0x800, -1, 512, {"WriteFormulaRows"}},
        {analysis, 0x2, 5, 1, {"WriteDeltaRows", "WriteFormulaRows", "WriteIsothermRows(7)"}},
        {image, 0x2000, 5, 1, {"WriteDeltaRows", "WriteFormulaRows", "WriteIsothermRows(7)"}},
        {analysis, 0x400000, 5, 1, {}},
        {image, 0x100, -1, -1, {"WriteDeltaRows", "WriteFormulaRows"}},
        {analysis, 0x100, -1, -1, {}},
        {image, 0x40 | 0x80, 0, 0, {"RefreshValues", "WriteDeltaRows", "WriteFormulaRows", "WriteImageRows"}},
    };
    // One table runs every case and only the log is cleared in between, so each case must also
    // leave the table alive.
    for (const Case& c : cases) {
        SCOPED_TRACE("message " + std::to_string(c.msg) + " events " + std::to_string(c.events));
        table.log.clear();
        // The arguments go lParam before wParam, the reverse of the Case fields.
        table.OnViewerUpdate(1, c.lParam, c.wParam, c.events, c.msg);
        EXPECT_EQ(c.expected, table.log);
        EXPECT_FALSE(table.IsDead());
    }
}

TEST_F(UpdateTest, TextCommentStepsRunOnlyOnImageUpdatesWithoutAddedAnalyses)
{
    struct Case {
        LONG msg;
        LONG events;
        LONG expectedCount;  // 2 written, 0 removed, 9 untouched
    };
    // On the image message, each of the three bits writes the rig's two comments. On the analysis
    // message, all three together leave the count alone. With 0x80 also set on the image message,
    // the count ends at 0.
    for (const Case c : {Case{100, 0x100000, 2}, Case{100, 0x80000, 2}, Case{100, 0x200000, 2},
                         Case{101, 0x380000, 9}, Case{100, 0x80 | 0x380000, 0}}) {
        SCOPED_TRACE("message " + std::to_string(c.msg) + " events " + std::to_string(c.events));
        // Reset for each case, so the untouched value 9 can be told apart from the rig's 2.
        table.textCmtCount = 9;
        table.OnViewerUpdate(1, 0, 0, c.events, c.msg);
        EXPECT_EQ(c.expectedCount, table.textCmtCount);
    }
}

TEST_F(UpdateTest, AChangedRowMapMovesTheCaretOnceAndIsCleared)
{
    // The caret at the start of the line "report": a changed row map sends it to the line's
    // end, once.
    const Word::SelectionPtr selection = w.app().GetSelection();
    selection.SetRange(0, 0);
    table.rowsChanged = 1;
    table.OnViewerUpdate(1, 0, 0, 0, 101);
    EXPECT_EQ(0, table.rowsChanged);
    // 6 is the end of "report", the six-character paragraph the fixture wrote at the start of the
    // document.
    EXPECT_EQ(6, selection.GetStart());
    EXPECT_EQ(6, selection.GetEnd());
    selection.SetRange(0, 0);
    // rowsChanged is already 0, so this update must leave the caret at 0.
    table.OnViewerUpdate(1, 0, 0, 0, 101);
    EXPECT_EQ(0, table.rowsChanged);
    EXPECT_EQ(0, selection.GetStart()) << "an unchanged row map moved the caret";
}

TEST_F(UpdateTest, UnitsAreReadAtEveryUpdate)
{
    // The expected values are read straight from the SDK image the update reads: the output-type
    // and temperature-unit code, and the distance unit string.
    CComQIPtr<IQelImage> image(sdk.Sdk());
    SHORT code = 0;
    ASSERT_EQ(S_OK, image->get_CurOutputTypeAndTUnit(&code));
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, image->get_DistUnitStr(&text));
    const std::u16string distance = Word::TakeText(text);
    // Values no reading would give, so a copy from the SDK shows up.
    table.unitIndex = -99;
    table.distUnitText = u"stale";
    table.OnViewerUpdate(1, 0, 0, 0, 101);
    EXPECT_EQ(code, table.unitIndex);
    EXPECT_EQ(distance, table.distUnitText);
}

TEST_F(UpdateTest, WithoutSdkOrWhenDeadNothingHappens)
{
    // A dead table ignores the update. So does a live one without an SDK, which also stays alive.
    table.dead = 1;
    table.OnViewerUpdate(1, 1, 5, 0x40, 101);
    EXPECT_TRUE(table.log.empty());
    table.dead = 0;
    table.DetachSdk();
    table.OnViewerUpdate(1, 1, 5, 0x40, 101);
    EXPECT_TRUE(table.log.empty());
    EXPECT_FALSE(table.IsDead());
}

TEST_F(UpdateTest, LosingTheTableMakesTheNextUpdateMarkItDeadAndWriteNothing)
{
    enum class Loss { BookmarkDeleted, BookmarkDeletedOtherDocumentActive };
    for (Loss loss : {Loss::BookmarkDeleted, Loss::BookmarkDeletedOtherDocumentActive}) {
        wordtest::WordSession session;
        SpyTable t;
        t.SetWordApp(session.app());
        t.AttachSdk(sdk.Sdk());
        session.paragraph(u"report").table(1, 2, t.BookmarkName(), {u"kept", u"text"});
        Word::_DocumentPtr other;
        // The bookmark goes right after the table is made; in the second case another document
        // then comes to the front.
        DeleteBookmark(session.doc(), t.BookmarkName());
        if (loss == Loss::BookmarkDeletedOtherDocumentActive) other = session.newDocument();

        // The first update after the loss finds no table: it sets the dead state and calls none of
        // the spy's steps. The second update sees the dead state and also does nothing.
        t.OnViewerUpdate(1, 0, 0, 0x2 | 0x80 | 0x400000, 100);
        EXPECT_TRUE(t.IsDead());
        EXPECT_TRUE(t.log.empty());
        t.OnViewerUpdate(1, 0, 0, 0x2 | 0x80, 100);
        EXPECT_TRUE(t.log.empty());
        // The table stays as it was, and no table appears anywhere.
        ASSERT_EQ(1, session.doc().GetTables().GetCount());
        EXPECT_EQ(u"kept\r\a", session.doc().GetTables().Item(1).Cell(1, 1).GetRange().GetText());
        if (other) {
            EXPECT_EQ(0, other.GetTables().GetCount());
        }
    }
}

// A second report in front: the table of the one behind is kept up to date in its own
// document, and nothing is written into the one in front.
TEST_F(UpdateTest, AnUpdateWithAnotherDocumentInFrontWritesIntoTheTablesOwnDocument)
{
    wordtest::WordSession session;
    session.paragraph(u"report");
    CResultTable t;
    t.SetWordApp(session.app());
    t.AttachSdk(sdk.Sdk());
    SelectAll(t.GetRestableItems(), true);
    SelectAll(t.GetSpotItems(), true);
    t.CreateInDocument(1, 2);
    ASSERT_FALSE(t.IsDead());
    const long rowsBefore = session.doc().GetTables().Item(1).GetRows().GetCount();

    Word::_DocumentPtr other = session.newDocument();
    other.GetContent().PutText(u"the other report");
    // The spot is added after the other document came to the front, so its row can only come from
    // this update.
    sdk.AddSpot(5, 4, u"Sp1");
    t.OnViewerUpdate(1, 0, 0, 0x80, 100);
    EXPECT_FALSE(t.IsDead());
    EXPECT_GT(session.doc().GetTables().Item(1).GetRows().GetCount(), rowsBefore) << "the new spot got no row";
    EXPECT_EQ(0, other.GetTables().GetCount());
    EXPECT_EQ(u"the other report\r", other.GetContent().GetText());

    // And the next update still finds it.
    t.OnViewerUpdate(1, 0, 0, 0x2, 101);
    EXPECT_FALSE(t.IsDead());
}

// Rows are told apart by their item and their measurement together: with item keys chosen
// so that item key plus measurement id is the same for rows of two spots (and overflows a
// 32-bit sum), the table reads as one whose keys lie far apart, through its making, a moved
// spot and a deleted one.
TEST_F(UpdateTest, ItemKeysWhoseSumsWithIdsCoincideKeepTheirRowsApart)
{
    const long first = sdk.AddSpot(5, 4, u"Sp1");
    const long second = sdk.AddSpot(20, 12, u"Sp2");
    ASSERT_NE(first, second);
    // The measurements' ids are large: the sums are taken as 32-bit sums wrap.
    const std::uint32_t step = static_cast<std::uint32_t>(second) - static_cast<std::uint32_t>(first);
    struct Built {
        wordtest::WordSession session;
        CResultTable table;
    };
    // An ASSERT inside the lambda only leaves the lambda, so the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    const auto build = [&](Built& b, bool colliding) {
        b.session.paragraph(u"report");
        b.table.SetWordApp(b.session.app());
        b.table.AttachSdk(sdk.Sdk());
        SelectAll(b.table.GetRestableItems(), true);
        CItemList& items = b.table.GetSpotItems();
        SelectAll(items, true);
        // At least three items, so there are two coinciding pairs: items 1 and 0, and items 2 and
        // 1.
        ASSERT_GE(items.Count(), 3);
        // Item n+1 of the second spot sums to what item n of the first does.
        for (int n = 0; n < items.Count(); ++n)
            items.ItemAt(n)->key =
                colliding ? static_cast<LONG>(0x7FFFFFF0u - static_cast<std::uint32_t>(n) * step) : 1000 * (n + 1);
        b.table.CreateInDocument(1, 2);
        ASSERT_FALSE(b.table.IsDead());
    };
    Built plain, colliding;
    ASSERT_NO_FATAL_FAILURE(build(plain, false));
    ASSERT_NO_FATAL_FAILURE(build(colliding, true));
    // Compares the colliding table's dump and mark count with the plain one's, printing the
    // expected dump on mismatch.
    const auto same = [&](const char* step) {
        SCOPED_TRACE(step);
        const tablestest::TableDump expected = tablestest::DumpTable(plain.session.doc().GetTables().Item(1));
        EXPECT_EQ(expected, tablestest::DumpTable(colliding.session.doc().GetTables().Item(1)))
            << tablestest::PrintDump(expected);
        EXPECT_EQ(plain.table.rowMarks.size(), colliding.table.rowMarks.size());
    };
    same("made");

    sdk.MoveSpot(first, 8, 6);
    // Both tables get the same update, so only their item keys differ.
    for (Built* b : {&plain, &colliding}) b->table.OnViewerUpdate(1, -1, -1, 0x100, 100);
    same("first spot moved");

    sdk.Delete(second);
    // The deleted spot's id goes in as wParam and its kind as lParam, matching OnAnaRemoved(id,
    // type) in the dispatch cases.
    for (Built* b : {&plain, &colliding}) b->table.OnViewerUpdate(1, tablestest::kSpot, second, 0x40, 101);
    same("second spot deleted");
}

TEST_F(UpdateTest, CreateInDocumentWithSdkWritesTheBlocksAndTakesTheValueColour)
{
    // One spot exists before creation, so the new table holds a spot record and value rows.
    sdk.AddSpot(5, 4, u"Sp1");
    wordtest::WordSession session;
    session.paragraph(u"report");
    CResultTable t;
    t.SetWordApp(session.app());
    t.AttachSdk(sdk.Sdk());
    t.CreateInDocument(1, 2);
    ASSERT_FALSE(t.IsDead());
    Word::TablePtr table = t.FindTableByBookmark(t.BookmarkName());
    ASSERT_TRUE(table);
    EXPECT_EQ(1u, t.spots.size());
    ASSERT_FALSE(t.rowMarks.empty());
    // Each mark is one row, so the mark count must equal the table's row count.
    EXPECT_EQ(static_cast<LONG>(t.rowMarks.size()), table.GetRows().GetCount());
    ASSERT_NE(nullptr, t.resultsHeader);
    // The colour of the value cell of the first mark in key order.
    const RowMark& first = t.rowMarks.begin()->second;
    // baseColor must match the font colour Word reports for that row's second cell.
    EXPECT_EQ(static_cast<DWORD>(table.Cell(first.row, 2).GetRange().GetFont().GetColor()), t.baseColor);
    EXPECT_EQ("", session.invariants());
}

TEST_F(UpdateTest, CreateInDocumentWhereNoTableCanGoKillsOnlyATableWithSdk)
{
    for (bool withSdk : {false, true}) {
        SCOPED_TRACE(withSdk ? "with SDK" : "without SDK");
        wordtest::WordSession session;
        // An empty name: this table carries no bookmark.
        session.paragraph(u"x").table(1, 1, u"", {u"cell"});
        // The caret inside the existing table: no table can be added there.
        Word::RangePtr inCell = session.doc().GetTables().Item(1).Cell(1, 1).GetRange();
        inCell.Collapse();
        inCell.Select();
        CResultTable t;
        t.SetWordApp(session.app());
        if (withSdk) t.AttachSdk(sdk.Sdk());
        t.CreateInDocument(1, 2);
        // Without an SDK the failed create leaves the table alive; with one it is dead. Either way
        // no table is added.
        EXPECT_EQ(withSdk, t.IsDead());
        EXPECT_EQ(1, session.doc().GetTables().GetCount());
    }
}

TEST_F(UpdateTest, TheFirstSdkAttachedStaysUntilDetached)
{
    TablesRig other;
    CResultTable t;
    t.AttachSdk(sdk.Sdk());
    // A second attach while one SDK is held is ignored.
    t.AttachSdk(other.Sdk());
    EXPECT_EQ(sdk.Sdk(), static_cast<IUnknown*>(t.sdk));
    EXPECT_TRUE(t.subscription.IsSubscribed());
    // Detaching clears both the pointer and the subscription, after which a new attach takes
    // effect.
    t.DetachSdk();
    EXPECT_EQ(nullptr, static_cast<IUnknown*>(t.sdk));
    EXPECT_FALSE(t.subscription.IsSubscribed());
    t.AttachSdk(other.Sdk());
    EXPECT_EQ(other.Sdk(), static_cast<IUnknown*>(t.sdk));
}

TEST_F(UpdateTest, OnAnaRemovedOfAllDropsEveryMeasurementRecord)
{
    CResultTable t;
    t.SetWordApp(w.app());
    t.AttachSdk(sdk.Sdk());
    // Set by hand to the fixture's table, found through the spy's bookmark, because this table
    // never created one.
    t.wordTable = t.FindTableByBookmark(table.BookmarkName());
    AnaDataRecord r;
    r.id = 3;
    t.spots = {r};
    t.lines = {r};
    t.areas = {r};
    t.deltas = {r};
    t.formulas = {r};
    t.isotherms = {r};
    // -1 for both id and type clears every measurement list, while the isotherm list stays.
    t.OnAnaRemoved(-1, -1);
    EXPECT_TRUE(t.spots.empty() && t.lines.empty() && t.areas.empty() && t.deltas.empty() && t.formulas.empty());
    EXPECT_EQ(1u, t.isotherms.size());  // isotherms are not measurements
    EXPECT_FALSE(t.IsDead());
}

TEST_F(UpdateTest, RebuildWithEverySwitchOffRemovesTheTableAndTheNextUpdateFindsItDead)
{
    CResultTable t;
    t.SetWordApp(w.app());
    t.AttachSdk(sdk.Sdk());
    t.CreateInDocument(1, 2);
    const long tables = w.doc().GetTables().GetCount();
    SelectAll(t.GetRestableItems(), false);
    SelectAll(t.GetAnalysisItems(), false);
    t.wordTable = t.FindTableByBookmark(t.BookmarkName());
    ASSERT_TRUE(t.wordTable);
    // With every switch off, Rebuild deletes the Word table itself but does not set the dead
    // state.
    t.Rebuild();
    EXPECT_EQ(tables - 1, w.doc().GetTables().GetCount());
    EXPECT_FALSE(t.IsDead());
    // The next update then fails to find the table and sets dead, and no table reappears.
    t.OnViewerUpdate(1, 0, 0, 0x2 | 0x80 | 0x380000, 100);
    EXPECT_TRUE(t.IsDead());
    EXPECT_EQ(tables - 1, w.doc().GetTables().GetCount());
    EXPECT_EQ("", w.invariants());
}

TEST_F(UpdateTest, RebuildRewritesTheRowsItKeepsAndDeletesTheRest)
{
    CResultTable t;
    t.SetWordApp(w.app());
    t.AttachSdk(sdk.Sdk());
    SelectAll(t.GetRestableItems(), false);
    SetSwitch(t.GetRestableItems(), ITEM_RES_TEXTCMTS, true);
    SelectAll(t.GetTextcmtsItems(), true);
    // Only the text comment switch and all its items are on. The bookmarked table starts with five
    // rows, more than the three this block needs.
    w.paragraph(u"x").table(5, 2, t.BookmarkName());
    t.wordTable = t.FindTableByBookmark(t.BookmarkName());
    t.Rebuild();
    ASSERT_FALSE(t.IsDead());
    Word::TablePtr table = t.FindTableByBookmark(t.BookmarkName());
    ASSERT_TRUE(table);
    // The header and the two comments of the image; the other rows went.
    ASSERT_EQ(3, table.GetRows().GetCount());
    EXPECT_EQ(u"Site \r\a", table.Cell(2, 1).GetRange().GetText());
    EXPECT_EQ(u"North \r\a", table.Cell(2, 2).GetRange().GetText());
    EXPECT_EQ(u"Kim \r\a", table.Cell(3, 2).GetRange().GetText());
    // Word reports a true Bold as -1, so the header row is bold and the comment rows are not.
    EXPECT_EQ(-1, table.Cell(1, 1).GetRange().GetBold());
    EXPECT_EQ(0, table.Cell(2, 1).GetRange().GetBold());
    // The count now matches the rig's two comments.
    EXPECT_EQ(2, t.textCmtCount);
    const CItemList& tc = t.GetTextcmtsItems();
    ExpectMarks(t, {
                       {{IC_TEXTCMTS, tc.key, 0}, 1},
                       {{IC_TEXTCMTS, tc.ItemAt(0)->key, 1}, 2},
                       {{IC_TEXTCMTS, tc.ItemAt(0)->key, 2}, 3},
                   });
    // No mark is made under the results header's key, so the pointer stays null.
    EXPECT_EQ(nullptr, t.resultsHeader);
    EXPECT_EQ("", w.invariants());
}

// A rebuild over the same values leaves a cell that already reads as written alone (a
// position inside it stays put) and still rewrites a stale text or a mixed flag.
TEST_F(UpdateTest, RebuildWritesOnlyTheCellsThatDiffer)
{
    CResultTable t;
    t.SetWordApp(w.app());
    t.AttachSdk(sdk.Sdk());
    SelectAll(t.GetRestableItems(), false);
    SetSwitch(t.GetRestableItems(), ITEM_RES_TEXTCMTS, true);
    SelectAll(t.GetTextcmtsItems(), true);
    w.paragraph(u"x").table(3, 2, t.BookmarkName());
    t.wordTable = t.FindTableByBookmark(t.BookmarkName());
    t.Rebuild();
    Word::TablePtr table = t.FindTableByBookmark(t.BookmarkName());
    ASSERT_TRUE(table);
    const long north = table.Cell(2, 2).GetRange().GetStart();
    const CComVariant at(static_cast<int>(north + 2));
    // A range collapsed two characters into the value cell of row 2. It only stays put if that
    // cell is not rewritten.
    const Word::RangePtr inside = w.doc().Range(at, at);
    // A stale text in the value cell of row 3.
    table.Cell(3, 2).GetRange().PutText(u"Old ");
    const long site = table.Cell(2, 1).GetRange().GetStart();
    // The first two characters of the name cell of row 2 made bold, so the cell's bold flag is
    // mixed.
    w.doc().Range(CComVariant(static_cast<int>(site)), CComVariant(static_cast<int>(site + 2))).PutBold(1);

    t.wordTable = table;
    t.Rebuild();
    table = t.FindTableByBookmark(t.BookmarkName());
    ASSERT_TRUE(table);
    // The collapsed range did not move, while the stale text and the mixed bold were both
    // rewritten.
    EXPECT_EQ(north + 2, inside.GetStart());
    EXPECT_EQ(u"North \r\a", table.Cell(2, 2).GetRange().GetText());
    EXPECT_EQ(u"Kim \r\a", table.Cell(3, 2).GetRange().GetText());
    EXPECT_EQ(u"Site \r\a", table.Cell(2, 1).GetRange().GetText());
    EXPECT_EQ(0, table.Cell(2, 1).GetRange().GetBold());
    // Cell 2 of the header row is still bold.
    EXPECT_EQ(-1, table.Cell(1, 2).GetRange().GetBold());
    EXPECT_EQ("", w.invariants());
}

// ---- Popup menu -------------------------------------------------------------------------

// Closes the Table Items dialog with Cancel or OK.
void CancelTableItems(qeltest::StrictScript& script)
{
    script.dialog(IDD_TABLE_ITEMS, [](win::ui::Dialog& d) { d.click(IDCANCEL); });
}
void AcceptTableItems(qeltest::StrictScript& script)
{
    script.dialog(IDD_TABLE_ITEMS, [](win::ui::Dialog& d) { d.click(IDOK); });
}

TEST_F(UpdateTest, PopupOffersFourItemsAndReturnsTheChoice)
{
    qeltest::StrictScript script;
    std::vector<UINT> ids;
    // The menu handler records every item id, checks the flags and point ShowPopUp passed, and
    // returns the choice.
    script.menu([&](const win::ui::MenuRequest& r) {
        for (const win::ui::MenuItem& i : r.items) ids.push_back(i.id);
        EXPECT_EQ(TPM_RETURNCMD | TPM_RIGHTBUTTON, r.flags & (TPM_RETURNCMD | TPM_RIGHTBUTTON));
        EXPECT_EQ(40, r.point.x);
        EXPECT_EQ(50, r.point.y);
        return 2u;
    });
    EXPECT_EQ(2, table.ShowPopUp(POINT{40, 50}, nullptr));
    // Four items with ids 1 to 4. Choosing 2 returns 2 and calls none of the spy's steps.
    EXPECT_EQ((std::vector<UINT>{1, 2, 3, 4}), ids);
    EXPECT_TRUE(table.log.empty());
    // A scripted 0, which a popup menu with TPM_RETURNCMD gives when dismissed, makes ShowPopUp
    // return 0.
    script.menu(0u);
    EXPECT_EQ(0, table.ShowPopUp(POINT{}, nullptr));
}

TEST_F(UpdateTest, PopupItemsCancelledDoesNotRebuild)
{
    qeltest::StrictScript script;
    // Choice 3 opens the Table Items dialog. Cancel leaves the table alone, and OK leads to
    // exactly one Rebuild.
    script.menu(3u);
    CancelTableItems(script);
    EXPECT_EQ(3, table.ShowPopUp(POINT{}, nullptr));
    EXPECT_TRUE(table.log.empty());
    EXPECT_FALSE(table.IsDead());

    script.menu(3u);
    AcceptTableItems(script);
    EXPECT_EQ(3, table.ShowPopUp(POINT{}, nullptr));
    EXPECT_EQ((std::vector<std::string>{"Rebuild"}), table.log);
}

TEST_F(UpdateTest, PopupRebuildWithoutTheBookmarkMakesItDead)
{
    qeltest::StrictScript script;
    // Choice 4 rebuilds directly, with no dialog scripted.
    script.menu(4u);
    EXPECT_EQ(4, table.ShowPopUp(POINT{}, nullptr));
    EXPECT_EQ((std::vector<std::string>{"Rebuild"}), table.log);

    table.log.clear();
    DeleteBookmark(w.doc(), table.BookmarkName());
    // With the bookmark gone, choice 4 returns -1, sets the dead state and never reaches Rebuild.
    script.menu(4u);
    EXPECT_EQ(-1, table.ShowPopUp(POINT{}, nullptr));
    EXPECT_TRUE(table.IsDead());
    EXPECT_TRUE(table.log.empty());
}

}  // namespace
