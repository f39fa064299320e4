// The isotherm list's stored forms: its archive object against bytes written from the
// record layouts, loading in any order, refusing records that do not hold what they
// announce, and the older stream's isotherm record with the two items that carry it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../../../tests/SdkTestSupport.h"
#include "IsoTestSupport.h"
#include "QelError.h"
#include "bytes/ByteCursor.h"
#include "testing/support.h"

using sdktest::ArchiveBuilder;
using sdktest::Bytes;

namespace {

// The fields of record 1002 after its common head.
struct IsoFields {
    // The defaults match the record that CIsoList::Add(ISO_INTERVAL, 0, 20, 40) saves, as the
    // first test checks: a solid interval from 29.5 to 30.5 with one colour and the default-colour
    // flag set. Each test changes only the fields it needs.
    std::int32_t id = 1;
    std::int32_t type = ISO_INTERVAL;
    std::int32_t appearance = ISO_APPEAR_SOLID;
    std::int32_t rampKind = 0;
    double low = 29.5;
    double high = 30.5;
    std::int32_t stored = 0;
    std::int32_t output = 0;
    std::int32_t count = 1;
    std::int32_t defaultFlag = 1;
    BYTE solid[3] = {45, 153, 72};
};

// Record 1002, 71 bytes (a shorter size cuts it).
Bytes IsoRecord(const IsoFields& f, std::uint32_t size = 71, std::uint32_t version = 1)
{
    // The head is 20 bytes: size, tag, version and two zero words. The fields follow at the
    // offsets noted, so the solid colour ends at 68 + 3 = 71.
    qel::ByteWriter w;
    w.u32(size);          // 0: size
    w.u32(1002);          // 4: tag
    w.u32(version);       // 8: version
    w.u32(0);             // 12
    w.u32(0);             // 16
    w.i32(f.id);          // 20: id
    w.i32(f.type);        // 24: type
    w.i32(f.appearance);  // 28: appearance
    w.i32(f.rampKind);    // 32: ramp kind
    w.f64(f.low);         // 36: low limit
    w.f64(f.high);        // 44: high limit
    w.i32(f.stored);      // 52: stored-only value
    w.i32(f.output);      // 56: output type of the limits
    w.i32(f.count);       // 60: colour count
    w.i32(f.defaultFlag); // 64: default-colour flag
    w.bytes(f.solid, 3);  // 68: solid colour
    Bytes b = w.take();
    // A size below 71 drops the trailing fields. A larger size pads with zero bytes, which is how
    // the 80-byte version-2 record is built. The size word at offset 0 always claims the requested
    // size.
    b.resize(size);
    return b;
}

// The colour-table record: {24 + 3n, 106, 1, 0, 0, n, colours}.
Bytes TableRecord(std::uint32_t n, const Bytes& colors)
{
    qel::ByteWriter w;
    // The size word counts the six-word head (24 bytes) plus the colour bytes actually given, not
    // 3n. This lets tests announce a count that the bytes do not hold; for example, n = 4 with 9
    // bytes gives size 33.
    w.u32(static_cast<std::uint32_t>(24 + colors.size()));
    w.u32(106);
    w.u32(1);
    w.u32(0);
    w.u32(0);
    w.u32(n);
    w.bytes(colors);
    return w.take();
}

// The text record: {2n + 22, 103, 1, 0, 0, n units, 0}.
Bytes StringRecord(std::u16string_view text)
{
    qel::ByteWriter w;
    // There is a 20-byte head, then two bytes per UTF-16 unit, then a 2-byte terminator. For
    // example, "Hot spot" has 8 units, so its size is 16 + 22 = 38.
    w.u32(static_cast<std::uint32_t>(2 * text.size() + 22));
    w.u32(103);
    w.u32(1);
    w.u32(0);
    w.u32(0);
    for (char16_t c : text) w.u16(c);
    w.u16(0);
    return w.take();
}

ArchiveBuilder& Data(ArchiveBuilder& b, const Bytes& record)
{
    // Each raw record goes inside a 102 header that carries its length. The builder is returned so
    // calls can be chained.
    return b.Header(102, static_cast<std::uint32_t>(record.size())).Raw(record);
}

// One isotherm's object: record, optional table, label and palette file name.
void IsoObject(ArchiveBuilder& b, const IsoFields& f, std::u16string_view label, const Bytes* table = nullptr)
{
    // This is the sub-record order that Save produces, as the first two tests confirm: the 1002
    // data, the optional 106 colour table, the 1003 label, then the 1004 palette file name (always
    // empty here).
    b.Record(1001, 1).Begin();
    Data(b, IsoRecord(f));
    if (table) Data(b.Record(106, 0), *table);
    Data(b.Record(1003, 0), StringRecord(label));
    Data(b.Record(1004, 0), StringRecord(u""));
    b.End();
}

// The extra word of the 1000 record carries the use-from-new-image flag. A default list saves 1,
// and the list cleared with SetUseIsoFromNewImg(FALSE) saves 0.
Bytes ListObject(std::int32_t use, const std::vector<std::pair<IsoFields, std::u16string>>& isos)
{
    ArchiveBuilder b;
    b.Begin().Record(1000, 1, 0, 0, {static_cast<std::uint32_t>(use)});
    for (const auto& [f, label] : isos) IsoObject(b, f, label);
    b.End();
    return b.bytes();
}

Bytes Save(CIsoList& list)
{
    CComPtr<IStream> stream;
    // The stream owns its global memory (TRUE), so it is released with the CComPtr.
    EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    CQelArchive ar(true, "IRSDK");
    EXPECT_TRUE(ar.Attach(stream));
    list.Serialize(ar);
    // Finish must run before the stream's bytes are read. The result is passed through Uncontainer
    // so it can be compared with plain ArchiveBuilder bytes, mirroring Container in Load.
    ar.Finish();
    return sdktest::Uncontainer(sdktest::StreamBytes(stream));
}

// Archive errors thrown during Serialize come back as their code. A failed Attach gives
// QERR_FAILED. This lets tests compare codes instead of catching.
LONG Load(CIsoList& list, const Bytes& archive)
{
    const CComPtr<IStream> stream = sdktest::StreamOf(sdktest::Container(archive));
    try {
        CQelArchive ar(false, "IRSDK");
        if (!ar.Attach(stream)) return QERR_FAILED;
        list.Serialize(ar);
    } catch (const CQelArchiveError& e) {
        return e.code;
    }
    return QERR_OK;
}

// The older stream's isotherm record: 187 bytes of fixed fields, then the colours.
struct LegacyFields {
    // Version 3 is the default so that the fields at 179 and 183 are both read. A solid appearance
    // with zero colour bytes needs no colour data.
    std::uint32_t version = 3;
    std::uint16_t id = 5;
    std::int32_t count = 1;
    double low = 10.0;
    double high = 20.0;
    std::int32_t stored = 77;
    std::int32_t output = 2;
    std::uint16_t type = ISO_INTERVAL;
    std::uint16_t appearance = ISO_APPEAR_SOLID;
    std::uint16_t rampKind = 0;
    BYTE solid[3] = {9, 8, 7};
    std::u16string label = u"Legacy";
    std::int32_t colorBytes = 0;
    std::int32_t defaultFlag = 0;
    std::int32_t labelFromId = 0;
    Bytes colors;
};

Bytes LegacyRecord(const LegacyFields& f)
{
    // The fixed part starts zeroed, so unset fields and the unused label units stay 0.
    Bytes b(187, 0);
    const auto put = [&b](std::size_t at, const void* p, std::size_t n) { std::memcpy(b.data() + at, p, n); };
    // The lambdas write little-endian bytes one at a time because several fields sit at unaligned
    // offsets such as 10, 14 and 175.
    const auto u32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    const auto u16 = [&](std::size_t at, std::uint16_t v) {
        b[at] = static_cast<BYTE>(v);
        b[at + 1] = static_cast<BYTE>(v >> 8);
    };
    const auto f64 = [&](std::size_t at, double v) {
        // The double's bits are copied with memcpy and written low word first, giving its
        // little-endian IEEE layout. For example, 10.0 is stored at 14..21.
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u32(at, static_cast<std::uint32_t>(bits));
        u32(at + 4, static_cast<std::uint32_t>(bits >> 32));
    };
    // The length word counts the appended colours. colorBytes at 175 is set separately, so tests
    // can make the two disagree.
    u32(0, static_cast<std::uint32_t>(187 + f.colors.size()));  // total length
    u32(4, f.version);
    u16(8, f.id);
    u32(10, static_cast<std::uint32_t>(f.count));
    f64(14, f.low);
    f64(22, f.high);
    u32(30, static_cast<std::uint32_t>(f.stored));
    u32(34, static_cast<std::uint32_t>(f.output));
    u16(38, f.type);
    u16(40, f.appearance);
    u16(42, f.rampKind);
    put(44, f.solid, 3);
    // The label holds at most 64 units at 47..174. A shorter label ends at the first zero unit
    // left by the zeroed buffer.
    for (std::size_t i = 0; i < f.label.size() && i < 64; ++i) u16(47 + 2 * i, f.label[i]);
    u32(175, static_cast<std::uint32_t>(f.colorBytes));
    u32(179, static_cast<std::uint32_t>(f.defaultFlag));
    u32(183, static_cast<std::uint32_t>(f.labelFromId));
    b.insert(b.end(), f.colors.begin(), f.colors.end());
    return b;
}

// An 18-byte item header: id at 4, "VOKR" at 10.
Bytes ItemHeader(std::uint16_t id, const char* magic = "VOKR")
{
    // The id is written little-endian at 4 and exactly four magic bytes are copied to 10, so the
    // magic string needs at least four characters.
    Bytes h(18, 0);
    h[4] = static_cast<BYTE>(id);
    h[5] = static_cast<BYTE>(id >> 8);
    std::memcpy(h.data() + 10, magic, 4);
    return h;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    // The parts are concatenated in the given order to form one stream.
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST(IsoRecords, StoresTheListAsItsLayoutSays)
{
    CIsoList list;
    // The first Add yields id 1 and the defaults of IsoFields with label Iso1. The second Add, on
    // the same 20..40 range, yields id 2, a 39..40 above band and the solid colour 22, 160, 229.
    list.Add(ISO_INTERVAL, 0, 20, 40);
    IsoFields second;
    second.id = 2;
    second.type = ISO_ABOVE;
    second.low = 39.0;
    second.high = 40.0;
    second.solid[0] = 22;
    second.solid[1] = 160;
    second.solid[2] = 229;
    list.Add(ISO_ABOVE, 0, 20, 40);
    EXPECT_BYTES(ListObject(1, {{IsoFields{}, u"Iso1"}, {second, u"Iso2"}}), Save(list));
}

TEST(IsoRecords, StoresAColourTableAfterItsMarker)
{
    CIsoList list;
    list.SetUseIsoFromNewImg(FALSE);
    list.Add(ISO_BELOW, 12, 20, 40);
    // A ramp of kind 3 saves count 120 and the MakeRamp(3) colours as a 106 table between the
    // record and the label. The output type 12 from Add is stored at offset 56.
    ASSERT_TRUE(list.At(0)->SetAppearance(ISO_APPEAR_RAMP));
    ASSERT_TRUE(list.At(0)->SetRampKind(3));
    IsoFields f;
    f.type = ISO_BELOW;
    f.appearance = ISO_APPEAR_RAMP;
    f.rampKind = 3;
    f.low = 20.0;
    f.high = 21.0;
    f.output = 12;
    f.count = 120;
    const Bytes ramp = qeliso::MakeRamp(3);
    const Bytes table = TableRecord(120, ramp);
    ArchiveBuilder b;
    b.Begin().Record(1000, 1, 0, 0, {0});
    IsoObject(b, f, u"Iso1", &table);
    b.End();
    EXPECT_BYTES(b.bytes(), Save(list));
}

TEST(IsoRecords, ReadsRecordsInAnyOrderAndSkipsWhatItDoesNotKnow)
{
    IsoFields f;
    f.id = 9;
    f.type = ISO_ABOVE;
    f.appearance = ISO_APPEAR_PALETTE;
    f.rampKind = 0;
    f.low = -3.5;
    f.high = 1e3;
    f.stored = 1234;
    f.output = 17;
    f.count = 2;
    f.defaultFlag = 0;
    const Bytes colors{1, 2, 3, 4, 5, 6};
    ArchiveBuilder b;
    // The sub-records come in reverse of the saved order to show that reading does not depend on
    // it.
    b.Begin().Record(1001, 1).Begin();
    Data(b.Record(1004, 0), StringRecord(u"C:/pal/hot.pal"));
    Data(b.Record(106, 0), TableRecord(2, colors));
    // The 1002 record inside the unknown 5555 object must be skipped with its object, not taken as
    // this isotherm's record.
    b.Record(5555, 1).Begin().Record(1002, 1).End();  // an unknown nested object
    Data(b.Record(1003, 0), StringRecord(u"Hot spot"));
    // A version-2 record that is 80 bytes long carries 9 extra zero bytes after the known fields,
    // which must be ignored.
    Data(b, IsoRecord(f, 80, 2));                      // a later version with more bytes
    b.End();
    // The list's own record comes after its isotherm and gives the use flag 0, so
    // GetUseIsoFromNewImg is FALSE.
    b.Record(1000, 1, 0, 0, {0});                      // the list's record after its isotherm
    b.End();

    CIsoList list;
    ASSERT_EQ(QERR_OK, Load(list, b.bytes()));
    ASSERT_EQ(1u, list.Count());
    EXPECT_FALSE(list.GetUseIsoFromNewImg());
    const CIsotherm& iso = *list.At(0);
    EXPECT_EQ(9, iso.GetId());
    EXPECT_EQ(ISO_ABOVE, iso.GetType());
    EXPECT_EQ(ISO_APPEAR_PALETTE, iso.GetAppearance());
    EXPECT_DOUBLE_EQ(-3.5, iso.GetLow());
    EXPECT_DOUBLE_EQ(1e3, iso.GetHigh());
    EXPECT_EQ(1234, iso.GetStoredValue());
    EXPECT_EQ(17, iso.GetOutputType());
    EXPECT_EQ(2, iso.GetColorCount());
    EXPECT_TRUE(std::ranges::equal(colors, iso.GetColorTable()));
    EXPECT_EQ(u"Hot spot", iso.GetLabel());
    EXPECT_EQ(u"C:/pal/hot.pal", iso.GetPalFileName());
    // The solid colour is read from offset 68 even for a palette appearance.
    EXPECT_EQ((std::array<BYTE, 3>{45, 153, 72}), iso.GetSolidColor());
}

TEST(IsoRecords, WritesBackWhatItRead)
{
    isotest::ListWithImage t;
    t.AddIso(ISO_INTERVAL);
    const LONG ramp = t.AddIso(ISO_BELOW);
    const LONG pal = t.AddIso(ISO_DEWPOINT);
    LONG err = 0;
    // The list covers a ramp with a contrast colour, a palette moved to z-order 0, and an explicit
    // colour with its default flag cleared. Saving, loading and saving again must give identical
    // bytes.
    t.list.SetAppearance(ramp, ISO_APPEAR_RAMP, &err);
    t.list.SetContrastColor(ramp, 4, &err);
    t.list.SetAppearance(pal, ISO_APPEAR_PALETTE, &err);
    t.list.SetZOrder(pal, 0, &err);
    t.list.SetColor(1, 0x123456, &err);
    t.list.Find(1)->SetDefaultColorFlag(FALSE);
    const Bytes first = Save(t.list);
    CIsoList again;
    ASSERT_EQ(QERR_OK, Load(again, first));
    EXPECT_BYTES(first, Save(again));
}

TEST(IsoRecords, LoadingReplacesTheListAndGivesDefaultColoursAndFreshIds)
{
    IsoFields a;
    a.id = 3;
    // The duplicate id 3 and the missing id (0) get fresh ids. Within the loaded list these are 1
    // and then 2, the smallest ids not yet taken, while the first isotherm keeps 3.
    IsoFields b = a;  // the same id again
    b.defaultFlag = 0;
    b.solid[0] = 7;
    IsoFields c;
    c.id = 0;  // no id of its own
    c.defaultFlag = 1;
    CIsoList list;
    list.SetDefaultColors({1, 1, 1}, {2, 2, 2});
    // This isotherm must be gone after the load, so the count is 3, not 4.
    list.Add(ISO_ABOVE, 0, 0, 1);
    ASSERT_EQ(QERR_OK, Load(list, ListObject(1, {{a, u"A"}, {b, u"B"}, {c, u"C"}})));
    ASSERT_EQ(3u, list.Count());
    EXPECT_EQ(3, list.At(0)->GetId());
    EXPECT_EQ(1, list.At(1)->GetId());
    EXPECT_EQ(2, list.At(2)->GetId());
    // The isotherms with the default flag set take the list's default {1, 1, 1} instead of their
    // stored colour. b, whose flag is cleared, keeps its stored bytes with the first one set to 7.
    EXPECT_EQ((std::array<BYTE, 3>{1, 1, 1}), list.At(0)->GetSolidColor());
    EXPECT_EQ((std::array<BYTE, 3>{7, 153, 72}), list.At(1)->GetSolidColor());
    EXPECT_EQ((std::array<BYTE, 3>{1, 1, 1}), list.At(2)->GetSolidColor());
}

// Only 255 isotherms can be told apart in the scale's flags; more stored ones are dropped.
TEST(IsoRecords, LoadingKeepsNoMoreIsothermsThanTheScaleCanTellApart)
{
    std::vector<std::pair<IsoFields, std::u16string>> isos;
    // 260 isotherms are stored. The first 255 are kept in order, so the last one kept has id 255.
    for (std::int32_t i = 1; i <= 260; ++i) {
        IsoFields f;
        f.id = i;
        isos.push_back({f, u"x"});
    }
    CIsoList list;
    ASSERT_EQ(QERR_OK, Load(list, ListObject(1, isos)));
    EXPECT_EQ(255u, list.Count());
    EXPECT_EQ(255, list.At(254)->GetId());
}

TEST(IsoRecords, RefusesRecordsThatDoNotHoldWhatTheyAnnounce)
{
    const Bytes three{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // This helper builds a ramp record whose colour count is `count`, followed by a given 106
    // table.
    auto withTable = [&](std::int32_t count, const Bytes& table) {
        IsoFields f;
        f.appearance = ISO_APPEAR_RAMP;
        f.count = count;
        ArchiveBuilder b;
        b.Begin().Record(1001, 1).Begin();
        Data(b, IsoRecord(f));
        Data(b.Record(106, 0), table);
        b.End().End();
        return b.bytes();
    };
    auto single = [](const IsoFields& f, std::uint32_t size = 71) {
        ArchiveBuilder b;
        b.Begin().Record(1001, 1).Begin();
        Data(b, IsoRecord(f, size));
        b.End().End();
        return b.bytes();
    };
    // A pointer-to-member sets one int field of otherwise default fields.
    auto lying = [](std::int32_t IsoFields::*field, std::int32_t v) {
        IsoFields f;
        f.*field = v;
        return f;
    };
    IsoFields nanLow;
    nanLow.low = std::nan("");
    Bytes shortTable = TableRecord(3, three);
    // Cutting one byte leaves 8 colour bytes for 3 announced colours. The size at byte 0 is
    // rewritten to 32; one byte is enough since the size is below 256.
    shortTable.resize(shortTable.size() - 1);
    shortTable[0] = static_cast<BYTE>(shortTable.size());

    struct Case {
        const char* what;
        Bytes archive;
    } cases[] = {
        {"record 1002 shorter than 71 bytes", single(IsoFields{}, 70)},
        {"table count larger than its bytes", withTable(3, TableRecord(4, three))},
        {"table bytes shorter than its count", withTable(3, shortTable)},
        {"table count other than the record's", withTable(2, TableRecord(3, three))},
        {"table count 0", withTable(0, TableRecord(0, {}))},
        {"colour count 0", single(lying(&IsoFields::count, 0))},
        {"colour count above 256", single(lying(&IsoFields::count, 257))},
        {"negative colour count", single(lying(&IsoFields::count, -3))},
        {"unknown kind", single(lying(&IsoFields::type, 4))},
        {"level not a number", single(nanLow)},
        {"table marker without its table",
         [&] {
             ArchiveBuilder b;
             b.Begin().Record(1001, 1).Begin();
             Data(b, IsoRecord(IsoFields{}));
             Data(b.Record(106, 0), StringRecord(u"x"));
             b.End().End();
             return b.bytes();
         }()},
        {"label marker without its text",
         [&] {
             ArchiveBuilder b;
             b.Begin().Record(1001, 1).Begin();
             Data(b, IsoRecord(IsoFields{}));
             // The 1003 marker is followed by a 1002 record instead of its text.
             b.Record(1003, 0).Record(1002, 1);
             b.End().End();
             return b.bytes();
         }()},
        {"isotherm without its record",
         [&] {
             ArchiveBuilder b;
             b.Begin().Record(1001, 1).Begin();
             Data(b.Record(1003, 0), StringRecord(u"x"));
             b.End().End();
             return b.bytes();
         }()},
        {"list record shorter than 24 bytes",
         [&] {
             ArchiveBuilder b;
             // The 1000 record lacks the extra word, so it is only the 20-byte head.
             b.Begin().Record(1000, 1).End();
             return b.bytes();
         }()},
    };
    // Every case must give QERR_ARCHIVE_FORMAT and leave the one isotherm that existed before, so
    // a failed load changes nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CIsoList list;
        list.Add(ISO_ABOVE, 0, 0, 1);
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(list, c.archive));
        EXPECT_EQ(1u, list.Count());
    }
}

TEST(IsoRecords, ARampStoredWithoutItsTableCannotBeDrawn)
{
    IsoFields f;
    f.appearance = ISO_APPEAR_RAMP;
    // The ramp announces 120 colours but carries no 106 table. Loading succeeds, but building maps
    // with 8 reserved slots in a 300-colour table then fails.
    f.count = 120;
    CIsoList list;
    ASSERT_EQ(QERR_OK, Load(list, ListObject(1, {{f, u"r"}})));
    ASSERT_EQ(1u, list.Count());
    std::vector<BYTE> table(300 * 3);
    EXPECT_FALSE(list.BuildColorMaps(table, 8));
}

TEST(IsoRecords, ReadsTheOlderRecordInEachVersion)
{
    struct Case {
        std::uint32_t version;
        std::int32_t defaultFlag;  // stored at 179
        std::int32_t labelFromId;  // stored at 183
        BOOL wantDefault;
        std::u16string wantLabel;
    } cases[] = {
        {1, 1, 1, FALSE, u"Legacy"},  // neither field exists yet
        {2, 1, 1, TRUE, u"Legacy"},   // the default flag from version 2
        {3, 1, 1, TRUE, u"Iso5"},     // the label from the id from version 3
        {3, 0, 0, FALSE, u"Legacy"},
    };
    // Version 1 reads neither 179 nor 183, so the default flag is FALSE. Version 2 reads the flag.
    // Version 3 with labelFromId 1 replaces the stored label with "Iso" and the id, so id 5 gives
    // "Iso5".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        LegacyFields f;
        f.version = c.version;
        f.defaultFlag = c.defaultFlag;
        f.labelFromId = c.labelFromId;
        CIsotherm iso;
        ASSERT_EQ(QERR_OK, iso.LoadLegacyRecord(LegacyRecord(f)));
        EXPECT_EQ(5, iso.GetId());
        EXPECT_EQ(ISO_INTERVAL, iso.GetType());
        EXPECT_DOUBLE_EQ(10.0, iso.GetLow());
        EXPECT_DOUBLE_EQ(20.0, iso.GetHigh());
        EXPECT_EQ(77, iso.GetStoredValue());
        EXPECT_EQ(2, iso.GetOutputType());
        EXPECT_EQ((std::array<BYTE, 3>{9, 8, 7}), iso.GetSolidColor());
        EXPECT_EQ(c.wantDefault, iso.GetDefaultColorFlag());
        EXPECT_EQ(c.wantLabel, iso.GetLabel());
    }
}

TEST(IsoRecords, OlderRecordColoursFollowTheAppearance)
{
    {
        // A legacy ramp with one colour loads as ramp kind 1 with the MakeRamp(1) colours,
        // whatever kind (here 3) it stored.
        LegacyFields f;  // a ramp with one colour: the first generated ramp
        f.appearance = ISO_APPEAR_RAMP;
        f.rampKind = 3;
        CIsotherm iso;
        ASSERT_EQ(QERR_OK, iso.LoadLegacyRecord(LegacyRecord(f)));
        EXPECT_EQ(1, iso.GetRampKind());
        EXPECT_TRUE(std::ranges::equal(qeliso::MakeRamp(1), iso.GetColorTable()));
    }
    {
        LegacyFields f;  // a palette with its stored colours
        f.appearance = ISO_APPEAR_PALETTE;
        f.count = 2;
        f.colors = {10, 11, 12, 13, 14, 15};
        // The 6 colour bytes are 2 colours, matching the count, and are taken as they are.
        f.colorBytes = 6;
        CIsotherm iso;
        ASSERT_EQ(QERR_OK, iso.LoadLegacyRecord(LegacyRecord(f)));
        EXPECT_EQ(2, iso.GetColorCount());
        EXPECT_TRUE(std::ranges::equal(f.colors, iso.GetColorTable()));
    }
    {
        LegacyFields f;  // a solid isotherm ignores colour bytes
        // A solid isotherm reports 1 colour and an empty table, even though it stored count 4 and
        // three colour bytes.
        f.count = 4;
        f.colors = {1, 2, 3};
        f.colorBytes = 3;
        CIsotherm iso;
        ASSERT_EQ(QERR_OK, iso.LoadLegacyRecord(LegacyRecord(f)));
        EXPECT_EQ(1, iso.GetColorCount());
        EXPECT_TRUE(iso.GetColorTable().empty());
    }
}

TEST(IsoRecords, RefusesOlderRecordsThatDoNotHoldWhatTheyAnnounce)
{
    // The palette helper sets the count and the announced colour bytes separately from the bytes
    // actually appended (`present`), so each mismatch can be built.
    auto palette = [](std::int32_t count, std::int32_t colorBytes, std::size_t present) {
        LegacyFields f;
        f.appearance = ISO_APPEAR_PALETTE;
        f.count = count;
        f.colorBytes = colorBytes;
        f.colors.assign(present, 0x55);
        return LegacyRecord(f);
    };
    Bytes cut = LegacyRecord(LegacyFields{});
    // 186 bytes is one byte short of the fixed part.
    cut.resize(186);
    LegacyFields badType;
    badType.type = 5;
    LegacyFields infHigh;
    // An infinite high level is refused just like a NaN.
    infHigh.high = HUGE_VAL;
    struct Case {
        const char* what;
        Bytes record;
    } cases[] = {
        {"shorter than its fixed part", cut},
        {"colour bytes beyond the record", palette(2, 6, 5)},
        {"negative colour bytes", palette(2, -6, 6)},
        {"count other than the colour bytes", palette(3, 6, 6)},
        {"count 0", palette(0, 0, 0)},
        {"count above 256", palette(300, 900, 900)},
        {"unknown kind", LegacyRecord(badType)},
        {"level not a number", LegacyRecord(infHigh)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CIsotherm iso;
        // A refused record leaves the isotherm as constructed: id 1 and an empty label.
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, iso.LoadLegacyRecord(c.record));
        EXPECT_EQ(1, iso.GetId());
        EXPECT_EQ(u"", iso.GetLabel());
    }
}

TEST(IsoRecords, OlderItem2005EmptiesTheListOnceThenAppends)
{
    LegacyFields one;
    one.id = 1;
    LegacyFields two;
    two.id = 2;
    two.defaultFlag = 1;
    // Records one and three both carry id 1, so the third is read under a fresh id, 3.
    const Bytes stream = Join({LegacyRecord(one), LegacyRecord(two), LegacyRecord(one)});
    CIsoList list;
    list.SetDefaultColors({1, 1, 1}, {2, 2, 2});
    list.Add(ISO_ABOVE, 0, 0, 1);
    list.Add(ISO_ABOVE, 0, 0, 1);
    const CComPtr<IStream> s = sdktest::StreamOf(stream);
    CLegacyStream legacy(s, false);
    // The first call empties the two isotherms already present. Later calls append to the list.
    EXPECT_EQ(QERR_OK, list.LoadLegacyIsoItem(legacy));
    EXPECT_EQ(QERR_OK, list.LoadLegacyIsoItem(legacy));
    EXPECT_EQ(QERR_OK, list.LoadLegacyIsoItem(legacy));
    ASSERT_EQ(3u, list.Count());
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}),
              (std::vector<LONG>{list.At(0)->GetId(), list.At(1)->GetId(), list.At(2)->GetId()}));
    // The second isotherm read takes the default colour for an odd count.
    EXPECT_EQ((std::array<BYTE, 3>{2, 2, 2}), list.At(1)->GetSolidColor());
    // After three records the stream is used up, so a fourth call gives a format error and adds
    // nothing.
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, list.LoadLegacyIsoItem(legacy));  // the stream is used up
    EXPECT_EQ(3u, list.Count());
}

TEST(IsoRecords, OlderItem2032SkipsTheListBlockAndReadsOneIsotherm)
{
    // The leading word is the block's length including itself (8 here). LegacyLoad skips the whole
    // block before the item header.
    const Bytes listBlock{8, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    LegacyFields f;
    {
        CIsoList list;
        list.Add(ISO_BELOW, 0, 0, 1);
        const CComPtr<IStream> s = sdktest::StreamOf(Join({listBlock, ItemHeader(2005), LegacyRecord(f)}));
        CLegacyStream legacy(s, false);
        // Unlike the first LoadLegacyIsoItem call above, this keeps the existing isotherm and
        // appends the record at index 1.
        EXPECT_EQ(QERR_OK, list.LegacyLoad(legacy));
        ASSERT_EQ(2u, list.Count());
        EXPECT_EQ(u"Legacy", list.At(1)->GetLabel());
        EXPECT_EQ(5, list.At(1)->GetId());
    }
    {
        CIsoList list;
        const CComPtr<IStream> s = sdktest::StreamOf(Join({listBlock, ItemHeader(2005, "VOKX"), LegacyRecord(f)}));
        CLegacyStream legacy(s, false);
        // A header with a different magic is not an error: nothing is read and the list stays
        // empty.
        EXPECT_EQ(QERR_OK, list.LegacyLoad(legacy));
        EXPECT_EQ(0u, list.Count());
    }
    {
        LegacyFields bad;
        bad.appearance = ISO_APPEAR_PALETTE;
        bad.count = 2;
        // 600 colour bytes lie beyond the record, so the load fails and adds nothing.
        bad.colorBytes = 600;
        CIsoList list;
        const CComPtr<IStream> s = sdktest::StreamOf(Join({listBlock, ItemHeader(2005), LegacyRecord(bad)}));
        CLegacyStream legacy(s, false);
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, list.LegacyLoad(legacy));
        EXPECT_EQ(0u, list.Count());
    }
    {
        CIsoList list;
        const CComPtr<IStream> s = sdktest::StreamOf(Join({listBlock, ItemHeader(2005)}));
        CLegacyStream legacy(s, false);
        // A header with no record after it must fail without adding an isotherm.
        EXPECT_NE(QERR_OK, list.LegacyLoad(legacy));
        EXPECT_EQ(0u, list.Count());
    }
}

// The older stream can carry any number of isotherms; the list takes no more than 255.
TEST(IsoRecords, OlderItemsBeyondTheCapAreRefused)
{
    CIsoList list;
    for (std::size_t i = 0; i < qeliso::kMaxIsotherms; ++i) list.Add(ISO_ABOVE, 0, 0, 1);
    const Bytes listBlock{4, 0, 0, 0};
    const CComPtr<IStream> s = sdktest::StreamOf(Join({listBlock, ItemHeader(2005), LegacyRecord(LegacyFields{})}));
    CLegacyStream legacy(s, false);
    // With the list already at kMaxIsotherms, one more legacy isotherm is refused with
    // QERR_NO_SUCH_ISOTHERM and the count stays 255.
    EXPECT_EQ(QERR_NO_SUCH_ISOTHERM, list.LegacyLoad(legacy));
    EXPECT_EQ(255u, list.Count());
}
