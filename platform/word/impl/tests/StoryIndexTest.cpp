// The story's index is moved in place by edits that leave the structure alone; after any
// sequence of edits it must equal the index a full scan builds from the same state.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "model/Story.h"

using namespace word::model;

namespace {

std::string Describe(const Index& idx)
{
    std::string out;
    for (const TableLoc& t : idx.tables)
        out += "T" + std::to_string(t.start) + "-" + std::to_string(t.end) + "/" + std::to_string(t.firstRow) + "+" +
               std::to_string(t.rowCount) + " ";
    for (const RowLoc& r : idx.rows)
        out += "R" + std::to_string(r.start) + "-" + std::to_string(r.mark) + "/" + std::to_string(r.firstCell) + "+" +
               std::to_string(r.cellCount) + " ";
    for (const CellLoc& c : idx.cells) out += "C" + std::to_string(c.start) + "-" + std::to_string(c.mark) + " ";
    for (const FieldLoc& f : idx.fields)
        out += "F" + std::to_string(f.begin) + "," + std::to_string(f.separator) + "," + std::to_string(f.end) + " ";
    for (Pos p : idx.shapes) out += "S" + std::to_string(p) + " ";
    out += "ids:";
    for (std::size_t id = 0; id < idx.byId.size(); ++id) {
        const ElementRef& e = idx.byId[id];
        if (e.kind == ElementKind::None) continue;
        out += " " + std::to_string(id) + "=" + std::to_string(static_cast<int>(e.kind)) + "." + std::to_string(e.index) +
               "." + std::to_string(e.row) + "." + std::to_string(e.cell);
    }
    return out + (idx.error.empty() ? "" : " error: " + idx.error);
}

// The index the story answers with, against one built from scratch.
void ExpectIndexMatchesScan(const Story& s, const std::string& step)
{
    Index scanned;
    BuildIndex(s.state(), s.idLimit(), scanned);
    const Index& kept = s.index();
    ASSERT_TRUE(scanned.error.empty()) << step << ": " << scanned.error;
    ASSERT_EQ(Describe(scanned), Describe(kept)) << "after " << step;
    ASSERT_TRUE(scanned == kept) << "after " << step;
}

Pos Below(std::mt19937& rng, Pos n) { return n == 0 ? 0 : static_cast<Pos>(rng() % n); }

// One random edit; most are the plain ones that keep the index in place, some change
// the structure so that the kept index has to start over from a scan.
std::string RandomEdit(Story& s, std::mt19937& rng)
{
    static const std::u16string kTexts[] = {u"x", u"ab", u"\r", u"q\rr", u"\f", u"long text "};
    const Pos len = s.length();
    const Pos p = Below(rng, len);
    const Pos q = std::min<Pos>(len - 1, p + 1 + Below(rng, 6));
    const std::string at = " " + std::to_string(p) + ".." + std::to_string(q);
    switch (rng() % 18) {
    case 0:
    case 1:
    case 2:
    case 3: {
        const std::u16string& t = kTexts[rng() % std::size(kTexts)];
        s.insert(p, t, Format{(rng() & 1) != 0, kAutoColor});
        return "insert" + at;
    }
    case 4:
    case 5:
        s.erase(p, q);
        return "erase" + at;
    case 6:
        s.eraseSpan(p, q);
        return "eraseSpan" + at;
    case 7:
        s.setBold(p, q, (rng() & 1) != 0);
        return "setBold" + at;
    case 8:
    case 9:
        s.addBookmark(u"b", p, q);
        return "addBookmark" + at;
    case 10:
        if (!s.state().bookmarks.empty()) {
            const auto b = static_cast<std::uint32_t>(rng() % s.state().bookmarks.size());
            s.removeBookmark(b);
            return "removeBookmark " + std::to_string(b);
        }
        return "nothing";
    case 11:
        if (!s.state().bookmarks.empty()) s.moveBookmark(static_cast<std::uint32_t>(rng() % s.state().bookmarks.size()), p, q);
        return "moveBookmark" + at;
    case 12:
        s.insertTable(p, 1 + Below(rng, 3), 1 + Below(rng, 3), 50.0f, {});
        return "insertTable" + at;
    case 13:
        s.insertField(p, u"PAGE", u"1", {});
        return "insertField" + at;
    case 14:
        s.insertShape(p, InlineShapeRec{}, {});
        return "insertShape" + at;
    case 15: {
        FloatingShapeRec shape;
        shape.anchor = p;
        s.addFloating(std::move(shape));
        return "addFloating" + at;
    }
    default:
        if (!s.state().tables.empty()) {
            const auto t = static_cast<std::uint32_t>(rng() % s.state().tables.size());
            const auto rows = static_cast<std::uint32_t>(s.state().tables[t].rows.size());
            switch (rng() % 3) {
            case 0:
                s.insertRow(t, std::nullopt);
                return "insertRow " + std::to_string(t);
            case 1: {
                const std::uint32_t before = static_cast<std::uint32_t>(rng() % rows);
                s.insertRow(t, before);
                return "insertRow " + std::to_string(t) + " before " + std::to_string(before);
            }
            default:
                break;
            }
            s.eraseRows(t, 0, 1);
            return "eraseRows " + std::to_string(t);
        }
        return "nothing";
    }
}

TEST(StoryIndexTest, KeptIndexEqualsAFullScanAfterRandomEdits)
{
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        Story s;
        ASSERT_EQ(Status::Ok, s.insert(0, u"head\rbody\rtail\r", {}));
        ASSERT_EQ(Status::Ok, s.insertTable(5, 3, 2, 50.0f, {}));
        ASSERT_EQ(Status::Ok, s.insertField(1, u"PAGE", u"1", {}));
        for (int step = 0; step < 150; ++step) {
            const std::string what = "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + RandomEdit(s, rng);
            // Now and then two edits in a row with no read between, so the kept index is
            // stale when the second one comes.
            if (rng() % 5 != 0) ExpectIndexMatchesScan(s, what);
            if (HasFatalFailure()) return;
        }
        ASSERT_EQ("", s.checkInvariants()) << "seed " << seed;
    }
}

// Typing into cells, each a few units, with a bookmark per row laid over the row: the
// edits a table rewrite makes. Every position the index keeps is checked by hand once.
TEST(StoryIndexTest, CellTextAndRowBookmarksMoveTheIndexInPlace)
{
    Story s;
    ASSERT_EQ(Status::Ok, s.insert(0, u"a\rz\r", {}));
    ASSERT_EQ(Status::Ok, s.insertTable(2, 2, 2, 50.0f, {}));
    // 0 a 1 \r | 2 c11 3 c12 4 row 5 c21 6 c22 7 row | 8 z 9 \r 10 \r
    ASSERT_EQ(Status::Ok, s.insert(s.cellLoc(0, 0, 1).start, u"XY", {}));  // into c12 at its start
    ASSERT_EQ(Status::Ok, s.insert(s.cellLoc(0, 1, 0).start, u"Q", {}));   // into c21
    const std::uint32_t id = s.addBookmark(u"_row", s.rowLoc(0, 1).start, s.rowLoc(0, 1).mark + 1);
    // 0 a 1 \r | 2 c11 3 X 4 Y 5 c12 6 row 7 Q 8 c21 9 c22 10 row | 11 z 12 \r 13 \r
    EXPECT_EQ((TableLoc{2, 11, 0, 2}), s.tableLoc(0));
    EXPECT_EQ((CellLoc{3, 5}), s.cellLoc(0, 0, 1));
    EXPECT_EQ((RowLoc{7, 10, 2, 2}), s.rowLoc(0, 1));
    EXPECT_EQ((CellLoc{7, 8}), s.cellLoc(0, 1, 0));
    EXPECT_EQ(ElementKind::Bookmark, s.find(id).kind);
    ExpectIndexMatchesScan(s, "typing");

    ASSERT_EQ(Status::Ok, s.erase(3, 5));  // c12 empty again
    EXPECT_EQ((CellLoc{3, 3}), s.cellLoc(0, 0, 1));
    EXPECT_EQ((CellLoc{5, 6}), s.cellLoc(0, 1, 0));
    ASSERT_EQ(Status::Ok, s.erase(5, 6));  // the bookmark covered only "Q" and row marks: it stays
    ExpectIndexMatchesScan(s, "erasing");
    s.removeBookmark(0);
    EXPECT_EQ(ElementKind::None, s.find(id).kind);
    ExpectIndexMatchesScan(s, "bookmark removed");
}

}  // namespace
