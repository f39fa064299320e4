// Saving and loading the table manager's tables and fields: the "TABLE" archive checked
// against bytes written by hand from its record layouts, the older item stream in every
// version of its blocks, damaged and truncated input, and saves that cannot reach the stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Fixtures.h"
#include "QelTableManager.h"
#include "ResultField.h"
#include "ResultTable.h"
#include "TablePersist.h"
#include "TablesRig.h"
#include "TestStreams.h"
#include "WordSession.h"
#include "testing/support.h"
#include "win/sync.h"

using archivetest::Bytes;
using archivetest::Le;
using archivetest::MemStream;
using archivetest::VectorStream;

namespace {

// ---- Objects ---------------------------------------------------------------------------

// A table manager as the viewer creates it, released at the end of the test.
class Manager {
public:
    // CreateInstance is checked with EXPECT_EQ rather than ASSERT_EQ, so a failed creation is
    // reported but the test goes on. If object_ is still null, the destructor skips Release.
    Manager() { EXPECT_EQ(S_OK, com::Object<CQelTableManager>::CreateInstance(&object_)); }
    ~Manager()
    {
        if (object_) object_->Release();
    }
    // Copying is deleted because each copy would Release the same object in its destructor, giving
    // one Release too many.
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Tests reach the manager's members and methods through the arrow operator. The dereference
    // operator passes the manager itself to SaveTablesTo, LoadTablesFrom and the fixture helpers.
    CQelTableManager* operator->() const { return object_; }
    CQelTableManager& operator*() const { return *object_; }

private:
    com::Object<CQelTableManager>* object_ = nullptr;
};

// Gives a list the key `key` and its items the keys key + 1, key + 2, ..., every second
// item (from the second on) selected. The hand-written lists below follow the same rule.
void Stamp(CItemList& list, LONG key)
{
    // Worked example: a list of 3 items stamped with key 100 gets list key 100, item keys 101, 102
    // and 103, and selected flags 0, 1 and 0 from i % 2.
    list.key = key;
    for (int i = 0; i < list.Count(); ++i) {
        list.ItemAt(i)->key = key + i + 1;
        list.ItemAt(i)->selected = i % 2;
    }
}

// A table whose lists carry keys from `base` on: Image base + 100, Textcmts base + 200,
// Objparams base + 300, Spot 400, Line 500, Area 600, Isotherm 700, Delta 800, Formula 900,
// Restable 1000, Analysis 1100.
std::unique_ptr<CResultTable> StampedTable(LONG id, LONG base, LONG textCmts, LONG header)
{
    // Every list of one table gets its own block of keys, so a value read back shows which list it
    // came from. For base 10000, Image is 10100 and Analysis is 11100.
    auto t = std::make_unique<CResultTable>();
    t->id = id;
    Stamp(t->GetImageItems(), base + 100);
    Stamp(t->GetTextcmtsItems(), base + 200);
    Stamp(t->GetObjparamsItems(), base + 300);
    Stamp(t->GetSpotItems(), base + 400);
    Stamp(t->GetLineItems(), base + 500);
    Stamp(t->GetAreaItems(), base + 600);
    Stamp(t->GetIsothermItems(), base + 700);
    Stamp(t->GetDeltaItems(), base + 800);
    Stamp(t->GetFormulaItems(), base + 900);
    Stamp(t->GetRestableItems(), base + 1000);
    Stamp(t->GetAnalysisItems(), base + 1100);
    t->textCmtCount = textCmts;
    // A negative header makes no results header mark, so resultsHeader stays as the new table left
    // it. Zero or more inserts the mark at row 1, finds it again and stores the flag in present.
    if (header >= 0) {
        t->InsertRowMark(1, t->ResultsHeaderKey());
        t->resultsHeader = t->FindMark(t->ResultsHeaderKey());
        t->resultsHeader->present = header;
    }
    return t;
}

// The fields follow the brace order that spotField and imageField rely on: kind, analysisId,
// position, cmtIndex, cmtFlag, showLabel, then the four remembered values linked, anaType,
// anaNumber and linkKind.
struct FieldValues {
    LONG kind = -1, analysisId = -1, position = -1, cmtIndex = -1, cmtFlag = 0, showLabel = 0;
    LONG linked = 0, anaType = 0, anaNumber = -1, linkKind = 0;
};

// A field whose lists carry keys from `base` on: Image base + 100, Objparams 200, Spot 300,
// Line 400, Area 500, Isotherm 600, Delta 700, Formula 800.
std::unique_ptr<CResultField> StampedField(LONG id, LONG base, const FieldValues& v)
{
    // A field stamps only the eight lists it stores (no Textcmts, Restable or Analysis). Each list
    // starts a hundred keys after the one before, from base + 100.
    auto f = std::make_unique<CResultField>();
    f->id = id;
    Stamp(f->contents.image, base + 100);
    Stamp(f->contents.objparams, base + 200);
    Stamp(f->contents.spot, base + 300);
    Stamp(f->contents.line, base + 400);
    Stamp(f->contents.area, base + 500);
    Stamp(f->contents.isotherm, base + 600);
    Stamp(f->contents.delta, base + 700);
    Stamp(f->contents.formula, base + 800);
    // Some values sit in contents and others on the field itself. The hand-written records store
    // them in the order kind, analysisId, position, cmtIndex, cmtFlag, showLabel.
    f->contents.kind = v.kind;
    f->shownAnaId = v.analysisId;
    f->contents.analysisPosition = v.position;
    f->textCmtIndex = v.cmtIndex;
    f->contents.textCmtFlag = v.cmtFlag;
    f->contents.showLabel = v.showLabel;
    f->linked = v.linked;
    f->anaType = v.anaType;
    f->anaNumber = v.anaNumber;
    f->linkKind = v.linkKind;
    return f;
}

// ---- Bytes written by hand from the record layouts ---------------------------------------

// The built-in item counts of the lists.
constexpr std::uint32_t kTableImage = 16, kTextcmts = 1, kObjparams = 9, kSpot = 6, kLine = 14, kArea = 11,
                        kIsotherm = 2, kDelta = 1, kFormula = 1, kRestable = 4, kAnalysis = 6;
// The counts size HandList's entries and must match the built-in lists. If they did not, the
// hand-written bytes and the saved bytes would differ in the count word and the zero tail.
constexpr std::uint32_t kFieldImage = 17;  // the field's Image list has the user comment too

// One stored list (184 bytes): count, key, 22 entries {item key, selected}, zeros behind
// the count; the items stamped as Stamp does.
void HandList(Le& out, std::uint32_t count, std::int32_t key)
{
    // Size is 4 + 4 + 22 × 8 = 184 bytes. Worked example: count 16 and key 10100 write entries
    // {10101,0} … {10116,1}, then six {0,0} pairs.
    out.u32(count).i32(key);
    for (std::uint32_t i = 0; i < 22; ++i) {
        if (i < count)
            out.i32(key + static_cast<std::int32_t>(i) + 1).i32(static_cast<std::int32_t>(i % 2));
        else
            out.i32(0).i32(0);
    }
}

// Table record, tag 1001, version 1, 2060 bytes.
Bytes HandTableRecord(std::int32_t id, std::int32_t base, std::int32_t textCmts, std::int32_t header,
                      std::uint32_t version = 1)
{
    Le r;
    // The head is 20 bytes: length, tag, version and two zero words. The length 2060 is 20 + 8 +
    // 11 × 184 + 8, which the EXPECT below checks.
    r.u32(2060).u32(1001).u32(version).u32(0).u32(0);  // @0 head
    r.i32(id);                                         // @20 id
    // Offset 24 always holds -1 in the hand-written bytes, and the saved table record must match
    // that.
    r.i32(-1);                                         // @24
    HandList(r, kTableImage, base + 100);              // @28 Image
    HandList(r, kTextcmts, base + 200);                // @212 Textcmts
    HandList(r, kObjparams, base + 300);               // @396 Objparams
    HandList(r, kSpot, base + 400);                    // @580 Spot
    HandList(r, kLine, base + 500);                    // @764 Line
    HandList(r, kArea, base + 600);                    // @948 Area
    HandList(r, kIsotherm, base + 700);                // @1132 Isotherm
    HandList(r, kDelta, base + 800);                   // @1316 Delta
    HandList(r, kFormula, base + 900);                 // @1500 Formula
    HandList(r, kRestable, base + 1000);               // @1684 Restable
    HandList(r, kAnalysis, base + 1100);               // @1868 Analysis
    // Offsets run 28 + 11 × 184 = 2052, so the text comment count sits at 2052 and the results
    // header flag at 2056. The header test reads that offset.
    r.i32(textCmts);                                   // @2052
    r.i32(header);                                     // @2056
    EXPECT_EQ(2060u, r.b.size());
    return r.b;
}

// Field record, tag 1002: version 2 (1538 bytes) or version 1 (1524 bytes, nothing
// remembered).
Bytes HandFieldRecord(std::int32_t id, std::int32_t base, const FieldValues& v, std::uint32_t version = 2)
{
    Le r;
    // Version 1 is 52 + 8 × 184 = 1524 bytes. Version 2 adds a 2-byte linked flag and three 4-byte
    // values, giving 1538.
    r.u32(version == 1 ? 1524 : 1538).u32(1002).u32(version).u32(0).u32(0);  // @0 head
    r.i32(id).i32(-1);                                                        // @20 id, @24
    r.i32(v.kind).i32(v.analysisId).i32(v.position);                          // @28 @32 @36
    r.i32(v.cmtIndex).i32(v.cmtFlag).i32(v.showLabel);                        // @40 @44 @48
    HandList(r, kFieldImage, base + 100);                                     // @52 Image
    HandList(r, kObjparams, base + 200);                                      // @236 Objparams
    HandList(r, kSpot, base + 300);                                           // @420 Spot
    HandList(r, kLine, base + 400);                                           // @604 Line
    HandList(r, kArea, base + 500);                                           // @788 Area
    HandList(r, kIsotherm, base + 600);                                       // @972 Isotherm
    HandList(r, kDelta, base + 700);                                          // @1156 Delta
    HandList(r, kFormula, base + 800);                                        // @1340 Formula
    if (version >= 2) {
        // linked is written as 16 bits, so only its low half is stored. This is why anaType starts
        // at the even offset 1526.
        r.u16(static_cast<std::uint16_t>(v.linked));                           // @1524
        r.i32(v.anaType).i32(v.anaNumber).i32(v.linkKind);                     // @1526 @1530 @1534
    }
    EXPECT_EQ(version == 1 ? 1524u : 1538u, r.b.size());
    return r.b;
}

// A data record in the archive: its header {102, "WROM", length}, then the record.
Le& Data(Le& out, const Bytes& record) { return out.header(102, static_cast<std::uint32_t>(record.size())).raw(record); }

// An 18-byte item header of the older stream: the tag at offset 4, "VOKR" at 10.
Le& Item(Le& out, std::uint16_t tag, bool marked = true)
{
    // Layout: 4 zero bytes, a 16-bit tag at offset 4, 4 zero bytes, the mark or 4 zeros at offset
    // 10, and 4 zero bytes. That is 18 bytes, the item size the cut test counts with.
    out.u32(0).u16(tag).u32(0);
    if (marked)
        out.u8('V').u8('O').u8('K').u8('R');
    else
        out.u32(0);
    return out.u32(0);
}

// Legacy table block (item 2014): lists Image base + 100, Textcmts 200, Objparams 300,
// Spot 400, Line 500, Area 600, Isotherm 700, Delta 800; 1500 bytes, or 1496 without the
// header flag.
Bytes HandLegacyTable(std::uint32_t version, std::int32_t id, std::int32_t base, std::int32_t textCmts,
                      std::int32_t header, std::uint32_t length = 1500)
{
    Le b;
    // The 20-byte head differs from the archive record's. The length comes first and counts the
    // whole block including itself. After it come the version, fixed words at offsets 8 and 16,
    // and the id at offset 12.
    b.u32(length).u32(version).u32(0xEEEE).i32(id).i32(0x7777);  // @0 length, @4 version, @8, @12 id, @16
    HandList(b, kTableImage, base + 100);                         // @20 Image
    HandList(b, kTextcmts, base + 200);                           // @204 Textcmts
    HandList(b, kObjparams, base + 300);                          // @388 Objparams
    HandList(b, kSpot, base + 400);                               // @572 Spot
    HandList(b, kLine, base + 500);                               // @756 Line
    HandList(b, kArea, base + 600);                               // @940 Area
    HandList(b, kIsotherm, base + 700);                           // @1124 Isotherm
    HandList(b, kDelta, base + 800);                              // @1308 Delta
    b.i32(textCmts);                                              // @1492
    // A length below 1500 leaves out the header flag, so 1496 = 20 + 8 × 184 + 4 covers only the
    // lists and the text comment count.
    if (length >= 1500) b.i32(header);                            // @1496
    EXPECT_EQ(length, b.b.size());
    return b.b;
}

// Legacy field block (item 2021): lists Image base + 100, Objparams 200, Spot 300, Line
// 400, Area 500, Isotherm 600, Delta 700; 1332 bytes (version 2) or 1148 (version 1).
Bytes HandLegacyField(std::uint32_t version, std::int32_t id, std::int32_t base, const FieldValues& v)
{
    // 20 + 24 bytes of values + 6 × 184 = 1148 for version 1. Version 2 adds the 184-byte Delta
    // list, giving 1332, with no Formula list in either version.
    const std::uint32_t length = version >= 2 ? 1332 : 1148;
    Le b;
    b.u32(length).u32(version).u32(0xEEEE).i32(id).i32(0x7777);  // @0 .. @16
    b.i32(v.kind).i32(v.analysisId).i32(v.position);             // @20 @24 @28
    b.i32(v.cmtIndex).i32(v.cmtFlag).i32(v.showLabel);           // @32 @36 @40
    HandList(b, kFieldImage, base + 100);                        // @44 Image
    HandList(b, kObjparams, base + 200);                         // @228 Objparams
    HandList(b, kSpot, base + 300);                              // @412 Spot
    HandList(b, kLine, base + 400);                              // @596 Line
    HandList(b, kArea, base + 500);                              // @780 Area
    HandList(b, kIsotherm, base + 600);                          // @964 Isotherm
    if (version >= 2) HandList(b, kDelta, base + 700);           // @1148 Delta
    EXPECT_EQ(length, b.b.size());
    return b.b;
}

// ---- Reading what was saved ----------------------------------------------------------------

// The uncompressed archive of a saved container, after checking the container's framing:
// head {107, "WROM", 32}, information record {32, 108, 1, 0, 0, 1, compressed size,
// uncompressed size}, the zlib stream, end {109, "WROM", 0}.
Bytes Inflated(const Bytes& saved)
{
    // 52 is the smallest container: 10 head bytes, the 32-byte information record and the 10-byte
    // end. Returning empty keeps the header reads below inside the buffer.
    if (saved.size() < 52) {
        ADD_FAILURE() << "no container: " << saved.size() << " bytes";
        return {};
    }
    Le head;
    head.header(107, 32);
    EXPECT_EQ(head.b, Bytes(saved.begin(), saved.begin() + 10));
    EXPECT_EQ(32u, archivetest::ReadLe32(saved, 10));
    EXPECT_EQ(108u, archivetest::ReadLe32(saved, 14));
    EXPECT_EQ(1u, archivetest::ReadLe32(saved, 18));
    EXPECT_EQ(0u, archivetest::ReadLe32(saved, 22));
    EXPECT_EQ(0u, archivetest::ReadLe32(saved, 26));
    EXPECT_EQ(1u, archivetest::ReadLe32(saved, 30));
    const std::uint32_t packed = archivetest::ReadLe32(saved, 34);
    const std::uint32_t plain = archivetest::ReadLe32(saved, 38);
    // The zlib stream must fill exactly what lies between byte 42 and the 10-byte end. Otherwise
    // saved.end() - 10 would not be the end header, so a wrong size returns before that
    // comparison.
    EXPECT_EQ(saved.size(), 42u + packed + 10u);
    if (saved.size() != 42u + packed + 10u) return {};
    Le end;
    end.header(109, 0);
    EXPECT_EQ(end.b, Bytes(saved.end() - 10, saved.end()));
    // The stored uncompressed size is handed to Inflate, so a wrong size shows up as an archive
    // that differs from the hand-written bytes.
    return archivetest::Inflate(saved.data() + 42, packed, plain);
}

Bytes Save(CQelTableManager& manager)
{
    MemStream stream;
    EXPECT_EQ(S_OK, SaveTablesTo(stream, manager));
    return stream.bytes();
}

void Load(CQelTableManager& manager, const Bytes& bytes)
{
    MemStream stream(bytes);
    EXPECT_EQ(S_OK, LoadTablesFrom(stream, manager));
}

// Ids come back in the order the manager's container iterates. The expectations like {100, 200}
// for fields inserted as 200 then 100 rely on that ascending order.
std::vector<LONG> Keys(const CQelTableManager& manager, bool tables)
{
    std::vector<LONG> keys;
    if (tables)
        for (const auto& [id, t] : manager.tables) keys.push_back(id);
    else
        for (const auto& [id, f] : manager.fields) keys.push_back(id);
    return keys;
}

class TablePersistTest : public ::testing::Test {
protected:
    // The tables read the user's list defaults from the registry.
    qeltest::ScopedRegistry registry;

    // Looking up a word processor that is not running waits between its tries.
    void SetUp() override { win::SetSleepRecording(true); }
    void TearDown() override { win::SetSleepRecording(false); }

    // In brace order: kind 3, analysisId 55, position 1, cmtIndex -1, cmtFlag 0, showLabel 1,
    // linked 1, anaType 1, anaNumber 2, linkKind 3. Each remembered value is set away from its
    // default, so a dropped value shows.
    const FieldValues spotField{3, 55, 1, -1, 0, 1, 1, 1, 2, 3};
    // Every remembered value here equals the FieldValues default. A record that loses them still
    // compares equal.
    const FieldValues imageField{0, -1, -1, -1, 0, 0, 0, 0, -1, 0};

    // One table (id 300) and two fields (ids 200 and 100, so that the map's order shows).
    void FillOneTableTwoFields(CQelTableManager& m)
    {
        m.tables[300] = StampedTable(300, 10000, 3, 1);
        m.fields[200] = StampedField(200, 20000, spotField);
        m.fields[100] = StampedField(100, 30000, imageField);
    }

    Bytes HandOneTableTwoFields()
    {
        // Field 100 comes before field 200 although FillOneTableTwoFields inserts 200 first. The
        // save walks the fields in id order. The whole archive is 10 + 2070 + 2 × 1548 + 10 bytes.
        Le a;
        a.header(100, 0);
        Data(a, HandTableRecord(300, 10000, 3, 1));
        Data(a, HandFieldRecord(100, 30000, imageField));
        Data(a, HandFieldRecord(200, 20000, spotField));
        a.header(101, 0);
        return a.b;
    }
};

// ---- Saving --------------------------------------------------------------------------------

TEST_F(TablePersistTest, OneTableAndTwoFieldsWriteTheHandWrittenArchive)
{
    Manager m;
    FillOneTableTwoFields(*m);
    const Bytes saved = Save(*m);
    // The check covers both layers: Inflated checks the container's framing, and the comparison
    // checks every byte of the archive inside it.
    EXPECT_EQ(HandOneTableTwoFields(), Inflated(saved));
}

TEST_F(TablePersistTest, AnEmptyManagerWritesBeginAndEndOnly)
{
    Manager m;
    Le expected;
    expected.header(100, 0).header(101, 0);
    EXPECT_EQ(expected.b, Inflated(Save(*m)));
}

TEST_F(TablePersistTest, TheHeaderFlagIsZeroWithoutAPresentHeaderRow)
{
    Manager m;
    m->tables[7] = StampedTable(7, 0, 0, 0);   // the mark kept, its row deleted
    m->tables[8] = StampedTable(8, 0, 0, -1);  // no results header mark at all
    const Bytes plain = Inflated(Save(*m));
    // Two tables give begin (10) + 2 × (10-byte data header + 2060) + end (10). Each header flag
    // sits 2056 bytes into its record, past the begin and data headers.
    ASSERT_EQ(10u + 2u * 2070u + 10u, plain.size());
    EXPECT_EQ(0u, archivetest::ReadLe32(plain, 10 + 10 + 2056));
    EXPECT_EQ(0u, archivetest::ReadLe32(plain, 10 + 2070 + 10 + 2056));
}

TEST_F(TablePersistTest, SaveLoadSaveGivesTheSameArchive)
{
    Manager first;
    FillOneTableTwoFields(*first);
    // A second table with header 0 makes the round trip carry a present flag of 0 as well as 1,
    // and more than one table.
    first->tables[400] = StampedTable(400, 40000, 0, 0);
    const Bytes once = Save(*first);

    Manager second;
    Load(*second, once);
    EXPECT_EQ((std::vector<LONG>{300, 400}), Keys(*second, true));
    EXPECT_EQ((std::vector<LONG>{100, 200}), Keys(*second, false));
    // Comparing the archives rather than the objects covers every stored value: keys, selections,
    // counts and the remembered field values.
    EXPECT_EQ(Inflated(once), Inflated(Save(*second)));
}

TEST_F(TablePersistTest, ASaveThatDoesNotReachTheStreamFailsAndKeepsTheControlDirty)
{
    struct Case {
        const char* what;
        bool failWrites;
        bool shortWrites;
    };
    for (const Case c : {Case{"failed write", true, false}, Case{"short write", false, true}}) {
        SCOPED_TRACE(c.what);
        Manager m;
        FillOneTableTwoFields(*m);
        VectorStream stream;
        // The two cases fail the save in different ways. One has a write that returns an error.
        // The other has a write that reports fewer bytes than asked. Both must count as failure.
        stream.failWrites = c.failWrites;
        stream.shortWrites = c.shortWrites;
        EXPECT_TRUE(FAILED(SaveTablesTo(&stream, *m)));

        m->dirty = true;
        // PersistSave takes the stream as a LONG pointer. The VectorStream is first converted to
        // IStream* so the pointer handed over is the interface one.
        EXPECT_TRUE(FAILED(m->PersistSave(reinterpret_cast<LONG*>(static_cast<IStream*>(&stream)), nullptr)));
        EXPECT_TRUE(m->dirty);
        // The objects stay, to be saved again.
        EXPECT_EQ(3u, m->tables.size() + m->fields.size());
    }
}

TEST_F(TablePersistTest, OnlyASaveThatReachedTheStreamClearsDirty)
{
    Manager m;
    FillOneTableTwoFields(*m);
    m->dirty = true;
    // Null streams are refused with E_POINTER both directly and through PersistSave. Neither may
    // clear dirty.
    EXPECT_EQ(E_POINTER, SaveTablesTo(nullptr, *m));
    EXPECT_EQ(E_POINTER, m->PersistSave(nullptr, nullptr));
    EXPECT_TRUE(m->dirty);

    MemStream stream;
    // Only this save, which writes the whole archive into a working stream, clears dirty. The
    // bytes are checked as well, so a cleared flag means the full archive was written.
    EXPECT_EQ(S_OK, m->PersistSave(reinterpret_cast<LONG*>(stream.get()), nullptr));
    EXPECT_FALSE(m->dirty);
    EXPECT_EQ(HandOneTableTwoFields(), Inflated(stream.bytes()));
}

TEST_F(TablePersistTest, TheArchiveIsWrittenAtTheStreamsPositionAndLeavesItBehind)
{
    // The viewer's own block header stands in front of the manager's archive.
    Manager m;
    MemStream stream(Bytes{1, 2, 3, 4, 5});
    LARGE_INTEGER to{};
    to.QuadPart = 5;
    // Seeking to 5 puts the stream's position at the end of the five leading bytes. The save must
    // write from there and leave them untouched.
    ASSERT_EQ(S_OK, stream.get()->Seek(to, STREAM_SEEK_SET, nullptr));
    ASSERT_EQ(S_OK, SaveTablesTo(stream, *m));
    const Bytes all = stream.bytes();
    // After the save the position is at the end of everything written, so a caller can write its
    // next block right after the archive.
    EXPECT_EQ(all.size(), stream.position());
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5}), Bytes(all.begin(), all.begin() + 5));

    Le expected;
    expected.header(100, 0).header(101, 0);
    EXPECT_EQ(expected.b, Inflated(Bytes(all.begin() + 5, all.end())));
}

// ---- Loading the archive -------------------------------------------------------------------

TEST_F(TablePersistTest, TheArchiveLoadsTablesAndFieldsWithoutWordOrSdk)
{
    tablestest::TablesRig rig;
    Manager m;
    // The manager holds an SDK, yet the loaded table and field must keep sdk null. Loading the
    // archive does not hand them the SDK, and the test's name says the same of Word.
    m->sdk = CComQIPtr<IQelIRSDK>(rig.Sdk());
    Load(*m, archivetest::Container(HandOneTableTwoFields()));

    ASSERT_EQ((std::vector<LONG>{300}), Keys(*m, true));
    CResultTable& t = *m->tables[300];
    EXPECT_EQ(300, t.GetId());
    EXPECT_EQ(10100, t.GetImageItems().key);
    // Worked example: Image is stamped from 10100, so item 0 is 10101 and item 15 has selected 15
    // % 2 = 1. Analysis starts at 11100, so item 5 is 11106.
    EXPECT_EQ(10101, t.GetImageItems().ItemAt(0)->key);
    EXPECT_EQ(1, t.GetImageItems().ItemAt(15)->selected);
    EXPECT_EQ(11106, t.GetAnalysisItems().ItemAt(5)->key);
    EXPECT_EQ(10901, t.GetFormulaItems().ItemAt(0)->key);
    EXPECT_EQ(3, t.textCmtCount);
    ASSERT_NE(nullptr, t.resultsHeader);
    EXPECT_EQ(1, t.resultsHeader->present);
    EXPECT_EQ(nullptr, t.sdk.p);

    ASSERT_EQ((std::vector<LONG>{100, 200}), Keys(*m, false));
    CResultField& f = *m->fields[200];
    EXPECT_EQ(3, f.contents.kind);
    EXPECT_EQ(55, f.shownAnaId);
    EXPECT_EQ(1, f.contents.showLabel);
    EXPECT_EQ(1, f.linked);
    EXPECT_EQ(2, f.anaNumber);
    EXPECT_EQ(3, f.linkKind);
    // Field 200 has base 20000. Delta starts at 20700, so item 0 is 20701, and Formula item 0 is
    // 20801. This shows the last two lists of a version 2 record are read.
    EXPECT_EQ(20701, f.contents.delta.ItemAt(0)->key);
    EXPECT_EQ(20801, f.contents.formula.ItemAt(0)->key);
    EXPECT_EQ(nullptr, f.sdk.p);
}

TEST_F(TablePersistTest, AVersionOneFieldRecordLoadsWithoutTheRememberedAnalysis)
{
    Manager m;
    Le a;
    a.header(100, 0);
    // A version 1 record ends after the Formula list, so the four remembered values are not in it.
    Data(a, HandFieldRecord(500, 50000, spotField, 1));
    a.header(101, 0);
    Load(*m, archivetest::Container(a.b));

    ASSERT_EQ((std::vector<LONG>{500}), Keys(*m, false));
    CResultField& f = *m->fields[500];
    EXPECT_EQ(3, f.contents.kind);
    EXPECT_EQ(50301, f.contents.spot.ItemAt(0)->key);
    // linked and anaNumber hold the FieldValues defaults 0 and -1, not spotField's 1 and 2,
    // because nothing was read for them.
    EXPECT_EQ(0, f.linked);
    EXPECT_EQ(-1, f.anaNumber);
    // Saved again it is a version 2 record with nothing remembered.
    FieldValues expected = spotField;
    expected.linked = 0;
    expected.anaType = 0;
    expected.anaNumber = -1;
    expected.linkKind = 0;
    Le again;
    again.header(100, 0);
    // The field is saved as a version 2 record of 1538 bytes, with the defaults written in the
    // four remembered slots.
    Data(again, HandFieldRecord(500, 50000, expected));
    again.header(101, 0);
    EXPECT_EQ(again.b, Inflated(Save(*m)));
}

TEST_F(TablePersistTest, UnknownRecordsAndNestedObjectsArePassedOver)
{
    Manager m;
    Le a;
    a.header(100, 0);
    // A 20-byte record with an unknown tag is passed over by its length, and reading goes on.
    a.record20(4242, 1);
    a.header(100, 0);  // a nested object, skipped whole with the table record in it
    Data(a, HandTableRecord(901, 0, 0, 1));
    // The nested object holds its own nested object. Reading must count begin and end headers so
    // that the inner 101 does not end the skip early and table 901 is never made.
    a.header(100, 0).record20(7, 1).header(101, 0);
    a.header(101, 0);
    Data(a, HandTableRecord(902, 0, 0, 1));
    a.header(101, 0);
    Load(*m, archivetest::Container(a.b));
    EXPECT_EQ((std::vector<LONG>{902}), Keys(*m, true));
}

TEST_F(TablePersistTest, RecordsThatCannotBeReadMakeNoObject)
{
    struct Case {
        const char* what;
        Bytes record;
    };
    // The record is cut to 2059 bytes and its own length word rewritten. The data header and the
    // record agree, but the table layout needs 2060. The high bytes of the length stay zero
    // because both sizes are below 65536.
    Bytes shortTable = HandTableRecord(601, 0, 0, 1);
    shortTable.resize(2059);
    shortTable[0] = 2059 & 0xFF;
    shortTable[1] = 2059 >> 8;
    Bytes shortField = HandFieldRecord(602, 0, spotField);
    shortField.resize(1530);  // version 2 needs all 1538 bytes
    shortField[0] = 1530 & 0xFF;
    shortField[1] = 1530 >> 8;
    Le version0;
    // A 20-byte record with tag 1001 and version 0 has only the head.
    version0.u32(20).u32(1001).u32(0).u32(0).u32(0);
    const Case cases[] = {{"short table record", shortTable},
                          {"short version 2 field record", shortField},
                          {"version 0 table record", version0.b}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager m;
        Le a;
        a.header(100, 0);
        Data(a, c.record);
        // After a record that makes no object, table 700 behind it must still load. A bad record
        // is skipped by its length and does not end the reading.
        Data(a, HandTableRecord(700, 0, 0, 1));  // what follows is still read
        a.header(101, 0);
        Load(*m, archivetest::Container(a.b));
        EXPECT_EQ((std::vector<LONG>{700}), Keys(*m, true));
        EXPECT_TRUE(m->fields.empty());
    }
}

TEST_F(TablePersistTest, ALaterObjectOfTheSameIdReplacesTheEarlierOne)
{
    Manager m;
    // The table the manager held before loading is replaced too. A loaded id wins over one already
    // present.
    m->tables[300] = StampedTable(300, 99000, 0, 1);  // one the manager held before
    Le a;
    a.header(100, 0);
    Data(a, HandTableRecord(300, 10000, 0, 1));
    Data(a, HandTableRecord(300, 20000, 0, 1));
    Data(a, HandFieldRecord(100, 30000, imageField));
    Data(a, HandFieldRecord(100, 40000, imageField));
    a.header(101, 0);
    Load(*m, archivetest::Container(a.b));
    ASSERT_EQ((std::vector<LONG>{300}), Keys(*m, true));
    // Image key 20100 is base 20000 + 100, so the second record for id 300 is the one kept.
    // Likewise 40100 for field 100.
    EXPECT_EQ(20100, m->tables[300]->GetImageItems().key);
    ASSERT_EQ((std::vector<LONG>{100}), Keys(*m, false));
    EXPECT_EQ(40100, m->fields[100]->contents.image.key);
}

TEST_F(TablePersistTest, AnArchiveCutAnywhereKeepsTheObjectsBeforeTheCut)
{
    // The uncompressed archive cut at every offset, in an intact container: each record
    // that lies whole before the cut is loaded, the rest is not.
    const Bytes plain = HandOneTableTwoFields();
    // tableEnd is 10 (begin) + 10 (data header) + 2060 = 2080. Each field adds 10 + 1538. A record
    // counts only once its last byte lies before the cut.
    const std::size_t tableEnd = 10 + 10 + 2060, firstFieldEnd = tableEnd + 10 + 1538,
                      secondFieldEnd = firstFieldEnd + 10 + 1538;
    ASSERT_EQ(secondFieldEnd + 10, plain.size());
    Manager m;
    for (std::size_t n = 1; n < plain.size(); ++n) {
        // The same manager is reused, so DeleteAll empties it before each load. Objects left from
        // the last cut would otherwise be counted.
        m->DeleteAll();
        Load(*m, archivetest::Container(Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(n))));
        ASSERT_EQ(n >= tableEnd ? 1u : 0u, m->tables.size()) << "cut at " << n;
        ASSERT_EQ((n >= firstFieldEnd ? 1u : 0u) + (n >= secondFieldEnd ? 1u : 0u), m->fields.size()) << "cut at " << n;
    }
}

TEST_F(TablePersistTest, ASavedContainerCutAnywhereLoadsNothing)
{
    Manager source;
    FillOneTableTwoFields(*source);
    const Bytes saved = Save(*source);
    Manager m;
    // The cut is taken from the saved container itself, from empty up to one byte short. Each cut
    // still returns S_OK and makes no object, because the framing or the zlib stream is
    // incomplete.
    for (std::size_t n = 0; n < saved.size(); ++n) {
        MemStream stream(Bytes(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(n)));
        ASSERT_EQ(S_OK, LoadTablesFrom(stream, *m)) << "cut at " << n;
        ASSERT_TRUE(m->tables.empty() && m->fields.empty()) << "cut at " << n;
    }
}

TEST_F(TablePersistTest, ADamagedArchiveKeepsWhatWasReadBefore)
{
    struct Case {
        const char* what;
        Bytes tail;
    };
    Le badKind, badTag, lyingSize, noEnd;
    badKind.header(555, 0);
    // The header has the right kind and length but a wrong first tag letter.
    badTag.u16(102).u8('X').u8('R').u8('O').u8('M').u32(20);
    Bytes lying = HandTableRecord(801, 0, 0, 1);
    // The record is whole, but the header says 4000 bytes, more than the archive has left. The
    // table must not be made from it.
    lyingSize.header(102, 4000).raw(lying);  // the header claims more than the archive holds
    const Case cases[] = {{"unknown kind", badKind.b}, {"wrong tag", badTag.b}, {"lying size", lyingSize.b},
                          {"no end", noEnd.b}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager m;
        Le a;
        a.header(100, 0);
        Data(a, HandTableRecord(800, 0, 0, 1));
        // Each tail follows a whole table, so table 800 must survive whatever the tail breaks,
        // including a missing end header.
        a.raw(c.tail);
        Load(*m, archivetest::Container(a.b));
        EXPECT_EQ((std::vector<LONG>{800}), Keys(*m, true));
    }
}

TEST_F(TablePersistTest, ANullStreamIsRefused)
{
    Manager m;
    EXPECT_EQ(E_POINTER, LoadTablesFrom(nullptr, *m));
    EXPECT_EQ(E_POINTER, m->PersistLoad(nullptr, nullptr));
}

// ---- Loading the older item stream ---------------------------------------------------------

TEST_F(TablePersistTest, LegacyTableBlocksOfEveryVersion)
{
    struct Case {
        std::uint32_t version;
        std::uint32_t length;
        // delta tells whether the block's Delta list is read. header is the results header flag
        // the table has after loading.
        bool delta;       // the Delta list is read
        LONG header;      // the results header's present flag afterwards
    };
    // The stored header flag is 0 in every block; versions below 3 do not read it.
    const Case cases[] = {{1, 1496, false, 1}, {2, 1500, false, 1}, {3, 1500, false, 0}, {4, 1500, true, 0},
                          {5, 1500, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        Manager m;
        Le s;
        // The older stream is loaded as it is, with no container. An end item 2025 follows the
        // table block.
        Item(s, 2014).raw(HandLegacyTable(c.version, 4000 + static_cast<std::int32_t>(c.version), 60000, 2, 0, c.length));
        Item(s, 2025);
        Load(*m, s.b);

        const LONG id = 4000 + static_cast<LONG>(c.version);
        ASSERT_EQ((std::vector<LONG>{id}), Keys(*m, true));
        CResultTable& t = *m->tables[id];
        EXPECT_EQ(60100, t.GetImageItems().key);
        // Worked example: Textcmts starts at 60200, so item 0 is 60201. Objparams item 1 is 60302,
        // and Isotherm item 1 is 60702.
        EXPECT_EQ(60201, t.GetTextcmtsItems().ItemAt(0)->key);
        EXPECT_EQ(60302, t.GetObjparamsItems().ItemAt(1)->key);
        EXPECT_EQ(60702, t.GetIsothermItems().ItemAt(1)->key);
        // The Delta key is 60800 only when the block's Delta list was read. Otherwise the table
        // keeps its own Delta list.
        EXPECT_EQ(c.delta, t.GetDeltaItems().key == 60800);
        EXPECT_EQ(2, t.textCmtCount);
        ASSERT_NE(nullptr, t.resultsHeader);
        EXPECT_EQ(c.header, t.resultsHeader->present);
        EXPECT_EQ(nullptr, t.sdk.p);
    }
}

TEST_F(TablePersistTest, LegacyFieldBlocksGetWordAndTheSdkAndTheirDeltaListFromVersionTwo)
{
    wordtest::WordSession w;
    tablestest::TablesRig rig;
    for (std::uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "version " << version);
        Manager m;
        // Unlike the archive, a legacy field takes the manager's Word application and SDK. The
        // last two EXPECTs check that for both versions.
        m->word = w.app();
        m->sdk = CComQIPtr<IQelIRSDK>(rig.Sdk());
        Le s;
        Item(s, 2021).raw(HandLegacyField(version, 777, 70000, spotField));
        Item(s, 2025);
        Load(*m, s.b);

        ASSERT_EQ((std::vector<LONG>{777}), Keys(*m, false));
        CResultField& f = *m->fields[777];
        EXPECT_EQ(3, f.contents.kind);
        EXPECT_EQ(1, f.contents.showLabel);
        EXPECT_EQ(70100, f.contents.image.key);
        EXPECT_EQ(70602, f.contents.isotherm.ItemAt(1)->key);
        if (version >= 2) {
            EXPECT_EQ(70701, f.contents.delta.ItemAt(0)->key);
            // Stamp gives item 0 selected 0. For version 2 that replaces the built-in selection,
            // and for version 1 the built-in 1 remains.
            EXPECT_EQ(0, f.contents.delta.ItemAt(0)->selected);
        } else {
            // The built-in Delta selection stays.
            EXPECT_NE(70700, f.contents.delta.key);
            EXPECT_EQ(1, f.contents.delta.ItemAt(0)->selected);
        }
        EXPECT_EQ(0, f.linked);
        EXPECT_TRUE(static_cast<bool>(f.word));
        EXPECT_NE(nullptr, f.sdk.p);
    }
}

TEST_F(TablePersistTest, TheOlderStreamFilesTablesAndFieldsUntilItsEnd)
{
    struct Case {
        const char* what;
        Bytes stop;  // stands between the first table and a second one
    };
    Le end, unknown, unmarked, tooSmall;
    Item(end, 2025);
    Item(unknown, 2000);
    Item(unmarked, 2014, false).raw(HandLegacyTable(4, 903, 0, 0, 1));
    // A length of 2 is below the four bytes the length itself takes, so the block cannot be
    // measured and the reading stops there.
    Item(tooSmall, 2014).u32(2);  // a block's length counts its own four bytes
    const Case cases[] = {{"end item", end.b}, {"unknown item", unknown.b}, {"item without its mark", unmarked.b},
                          {"block length below 4", tooSmall.b}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager m;
        Le s;
        Item(s, 2014).raw(HandLegacyTable(4, 901, 0, 0, 1));
        Item(s, 2021).raw(HandLegacyField(2, 801, 0, imageField));
        // Each stop ends the reading. The table 902 behind it is never made, while table 901 and
        // field 801 before it stay.
        s.raw(c.stop);
        Item(s, 2014).raw(HandLegacyTable(4, 902, 0, 0, 1));
        Load(*m, s.b);
        EXPECT_EQ((std::vector<LONG>{901}), Keys(*m, true));
        EXPECT_EQ((std::vector<LONG>{801}), Keys(*m, false));
    }
}

TEST_F(TablePersistTest, ShortLegacyBlocksMakeNoObjectAndTheReadingGoesOn)
{
    Manager m;
    Le s;
    // A version 3 block cut to 1496 bytes lacks the header flag its version reads.
    Bytes shortTable = HandLegacyTable(3, 910, 0, 0, 1, 1496);  // version 3 needs the header flag
    Bytes shortField = HandLegacyField(2, 911, 0, imageField);
    // One byte short of the 1332 a version 2 field needs, with its length word rewritten to match.
    shortField.resize(1331);
    shortField[0] = 1331 & 0xFF;
    shortField[1] = 1331 >> 8;
    Le version0;
    // An 8-byte block: its length and version 0.
    version0.u32(8).u32(0);
    Item(s, 2014).raw(shortTable);
    Item(s, 2021).raw(shortField);
    Item(s, 2014).raw(version0.b);
    Item(s, 2014).raw(HandLegacyTable(4, 912, 0, 0, 1));
    Item(s, 2021).raw(HandLegacyField(1, 913, 0, imageField));
    Item(s, 2025);
    Load(*m, s.b);
    // Each short block is passed over by its stated length. Table 912 and the version 1 field 913
    // behind them are still loaded.
    EXPECT_EQ((std::vector<LONG>{912}), Keys(*m, true));
    EXPECT_EQ((std::vector<LONG>{913}), Keys(*m, false));
}

TEST_F(TablePersistTest, ALegacyBlockClaimingMoreThanTheStreamHoldsEndsTheReading)
{
    for (std::uint32_t length : {1600u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        Manager m;
        Le s;
        Item(s, 2014).raw(HandLegacyTable(4, 920, 0, 0, 1));
        Bytes lying = HandLegacyTable(4, 921, 0, 0, 1);
        // All four length bytes are rewritten, from just past the stream's end (1600) up to the
        // largest 32-bit values. The sum of position and length must not bring the reader back
        // into the stream.
        lying[0] = static_cast<std::uint8_t>(length);
        lying[1] = static_cast<std::uint8_t>(length >> 8);
        lying[2] = static_cast<std::uint8_t>(length >> 16);
        lying[3] = static_cast<std::uint8_t>(length >> 24);
        Item(s, 2014).raw(lying);
        Load(*m, s.b);
        EXPECT_EQ((std::vector<LONG>{920}), Keys(*m, true));
    }
}

TEST_F(TablePersistTest, AnOlderStreamCutAnywhereKeepsTheItemsBeforeTheCut)
{
    Le s;
    Item(s, 2014).raw(HandLegacyTable(4, 930, 0, 0, 1));
    Item(s, 2021).raw(HandLegacyField(2, 931, 0, imageField));
    Item(s, 2025);
    // tableEnd is 18 + 1500 = 1518, and fieldEnd is 1518 + 18 + 1332 = 2868. Cuts run from 0 to
    // the whole stream, so the full stream is covered too.
    const std::size_t tableEnd = 18 + 1500, fieldEnd = tableEnd + 18 + 1332;
    ASSERT_EQ(fieldEnd + 18, s.b.size());
    Manager m;
    for (std::size_t n = 0; n <= s.b.size(); ++n) {
        m->DeleteAll();
        Load(*m, Bytes(s.b.begin(), s.b.begin() + static_cast<std::ptrdiff_t>(n)));
        ASSERT_EQ(n >= tableEnd ? 1u : 0u, m->tables.size()) << "cut at " << n;
        ASSERT_EQ(n >= fieldEnd ? 1u : 0u, m->fields.size()) << "cut at " << n;
    }
}

TEST_F(TablePersistTest, TheOlderStreamIsReadFromWhereTheArchiveWasLookedFor)
{
    // The viewer's own bytes stand in front; the look for an archive header goes back.
    Manager m;
    Le s;
    s.u8(9).u8(9).u8(9).u8(9).u8(9);
    Item(s, 2014).raw(HandLegacyTable(4, 940, 0, 0, 1));
    Item(s, 2025);
    MemStream stream(s.b);
    LARGE_INTEGER to{};
    to.QuadPart = 5;
    // The older stream starts after five leading bytes. The look for an archive header reads from
    // there, and the reading must go back to offset 5 so the first item is not lost.
    ASSERT_EQ(S_OK, stream.get()->Seek(to, STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(S_OK, LoadTablesFrom(stream, *m));
    EXPECT_EQ((std::vector<LONG>{940}), Keys(*m, true));
}

TEST_F(TablePersistTest, AStreamThatIsNeitherLoadsNothing)
{
    // Empty input, input too short for any header, and a run of one repeated byte. Each is neither
    // a container nor an older stream, so no object is made.
    for (const Bytes& bytes : {Bytes{}, Bytes{1, 2, 3}, Bytes(64, 0xAB)}) {
        Manager m;
        Load(*m, bytes);
        EXPECT_TRUE(m->tables.empty() && m->fields.empty());
    }
}

TEST_F(TablePersistTest, PersistLoadReadsThroughTheManager)
{
    Manager m;
    MemStream stream(archivetest::Container(HandOneTableTwoFields()));
    // PersistLoad takes the stream as a LONG pointer and loads into the manager it is called on.
    EXPECT_EQ(S_OK, m->PersistLoad(reinterpret_cast<LONG*>(stream.get()), nullptr));
    EXPECT_EQ(3u, m->tables.size() + m->fields.size());
    LONG count = 0;
    EXPECT_EQ(S_OK, m->GetNumOfTables(&count));
    // GetNumOfTables gives 3 for one table and two fields, the same sum as tables.size() +
    // fields.size() above.
    EXPECT_EQ(3, count);
}

}  // namespace
