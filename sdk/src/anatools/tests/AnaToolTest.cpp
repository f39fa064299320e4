/*
 * Tests the analysis-tool framework: the member name and bit tables, the tool-type table, record
 * 1002 storing and loading across its versions, labels and tooltips, the fixed-size analysis data
 * record, object-parameter overrides and random identifiers. Most tests build a CTestTool, often
 * over a CFakeOwner that records registrations and change notices. Archive tests go through
 * anatest::Save and anatest::Load. Expected archives are built by hand: ToolRecord lays out record
 * 1002 byte by byte, and ToolObject wraps it with a parameters object.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "QelError.h"
#include "../../../tests/SdkTestSupport.h"
#include "anatools/tests/AnaToolDoubles.h"
#include "image/tests/TestImage.h"
#include "testing/support.h"

namespace {

using sdktest::ArchiveBuilder;
using sdktest::Bytes;

using anatest::Data;
using anatest::Load;
using anatest::Save;

// Field values for a hand-built record 1002. The defaults match the line tool set up in
// StoresRecord1002AsTheTableLaysItOut: owner id 0x1234, number 7, member VM_MAX (0x8), emissivity
// and ambient overrides on, distance off, and its display block. The marker test changes only
// words[10] and words[11].
struct ToolFields {
    std::uint32_t any = 1;
    std::uint32_t id = 0x1234;
    std::uint32_t number = 7;
    std::uint32_t member = 0x8;
    std::int16_t emiss = 1;
    std::int16_t dist = 0;
    std::int16_t amb = 1;
    std::array<std::int16_t, 12> words{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2, -1};
    std::array<std::uint32_t, 3> dwords{0xA0, 0xB0, 0xC0};
};

// Record 1002 as stored: {size, 1002, version, 0, 0}, then the fields the version has,
// cut (or padded) to `size` bytes.
Bytes ToolRecord(const ToolFields& f, std::uint32_t version, std::uint32_t size)
{
    // Each version's minimum size follows from the writes: the five-word header is 20 bytes, and
    // the four u32 fields bring it to 36 (version 1). The three i16 flags bring it to 42 (version
    // 2), and the twelve i16 words plus three u32 words bring it to 66 + 12 = 78 (version 3).
    qel::ByteWriter w;
    w.u32(size);
    w.u32(1002);
    w.u32(version);
    w.u32(0);
    w.u32(0);
    w.u32(f.any);
    w.u32(f.id);
    w.u32(f.number);
    w.u32(f.member);
    w.i16(f.emiss);
    w.i16(f.dist);
    w.i16(f.amb);
    for (auto v : f.words) w.i16(v);
    for (auto v : f.dwords) w.u32(v);
    Bytes b = w.take();
    // Truncating or zero-padding to `size` lets a test write a length field that disagrees with
    // the fields, e.g. 35 cuts the member field's last byte.
    b.resize(size, 0);
    return b;
}

// An object archive as the tests expect it: record 1002 written whole as a data record, followed
// by record 1011 carrying the saved parameters object.
Bytes ToolObject(const Bytes& record1002, const Bytes& params)
{
    ArchiveBuilder b;
    b.Begin();
    Data(b, record1002);
    b.Record(1011, 0).Raw(params);
    b.End();
    return b.bytes();
}

// Checks sampled rows of the member table by index: the short name, the description, and the bit
// the name maps to.
TEST(AnaValueMemberTest, NamesBitsAndDescriptionsFollowTheTable)
{
    struct Case {
        int index;
        std::u16string_view name;
        DWORD bit;
        std::u16string_view description;
    };
    const Case cases[] = {
        {0, u"none", 0, u"none"},
        {1, u"val", 0x1, u"value"},
        {2, u"temp", 0x2, u"temperature"},
        {6, u"stdev", 0x20, u"standard deviation"},
        {12, u"transm", 0x800, u"transmision"},
        {17, u"width", 0x10000, u"surounding rectanglewidth"},
        {19, u"major", 0x40000, u"ellipse major axis"},
        {21, u"x0", 0x100000, u"reference point x-value"},
        {26, u"1q", 0x2000000, u"first quartile"},
        {31, u"cursor", 0x40000000, u"line cursor"},
        {32, u"ref", 0, u"Reference temperature"},
        {35, u"range", 0, u"range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.name, qelana::MemberName(c.index));
        EXPECT_EQ(c.description, qelana::MemberDescription(c.index));
        // Names with no bit of their own (none, ref, range) map to bit 0.
        EXPECT_EQ(c.bit, qelana::MemberBitOfName(c.name));
        // Only non-zero bits round-trip, because bits 0 reads back as "none".
        if (c.bit) {
            EXPECT_EQ(c.name, qelana::MemberNameOfBits(c.bit));
        }
    }
    // 35 is the last index in the table, so 36 and -1 fall outside it and give an empty name.
    EXPECT_TRUE(qelana::MemberName(36).empty());
    EXPECT_TRUE(qelana::MemberName(-1).empty());
    // The lowest set bit names a set of bits.
    EXPECT_EQ(u"min", qelana::MemberNameOfBits(0x4 | 0x8 | 0x100));
    EXPECT_EQ(u"none", qelana::MemberNameOfBits(0));
    // The line cursor's own bit reads as "major".
    EXPECT_EQ(u"major", qelana::MemberNameOfBits(VM_LINE_CURSOR));
    // Object kinds and member groups are looked up by index in the same way.
    EXPECT_EQ(u"Objparam", qelana::ObjectKindName(8));
    EXPECT_EQ(u"PolygonArea", qelana::ObjectKindDescription(4));
    EXPECT_EQ(u"calcval", qelana::MemberGroupShortName(3));
    EXPECT_EQ(u"geometry", qelana::MemberGroupName(2));
}

TEST(AnaValueMemberTest, SetValueMemberKeepsToTheAllowedMask)
{
    // 0x3C1DC is the box mask from the type table; its low nibble 0xC holds 0x4 and 0x8, so VM_MAX
    // (0x8) is allowed and VM_TEMP (0x2) is not.
    CTestTool box(nullptr, ANA_BOX, false, 0x3C1DC);
    EXPECT_EQ(QERR_OK, box.SetValueMember(VM_MAX));
    EXPECT_EQ(DWORD{VM_MAX}, box.GetValueMember());
    EXPECT_EQ(QERR_OK, box.SetValueMember(VM_MAX));  // unchanged
    // A refused member returns QERR_BAD_CHAR and keeps the previous member.
    EXPECT_EQ(QERR_BAD_CHAR, box.SetValueMember(VM_TEMP));
    EXPECT_EQ(DWORD{VM_MAX}, box.GetValueMember());
    EXPECT_EQ(QERR_OK, box.SetValueMember(0));
    EXPECT_EQ(0u, box.GetValueMember());
    // A member sharing a bit with the mask is stored as given.
    EXPECT_EQ(QERR_OK, box.SetValueMember(0x8 | 0x2));
    // 0xA & 0x3C1DC = 0x8, which is enough for the whole value 0xA to be accepted.
    EXPECT_EQ(0xAu, box.GetValueMember());

    // With an empty mask every non-zero member is refused, while 0 is still accepted.
    CTestTool base(nullptr, ANA_MARKER, false, 0);
    EXPECT_EQ(QERR_BAD_CHAR, base.SetValueMember(VM_VAL));
    EXPECT_EQ(QERR_OK, base.SetValueMember(0));
}

TEST(AnaToolTypeTest, PrefixesMasksAndTags)
{
    struct Case {
        LONG type;
        std::u16string_view prefix;
        DWORD mask;
        DWORD tag;
    };
    const Case cases[] = {{ANA_SPOT, u"Sp", 0x3001C2, 1006}, {ANA_BOX, u"Ar", 0x3C1DC, 1003},
                          {ANA_POLYGON, u"Ar", 0x3C1DC, 1009}, {ANA_POLYLINE, u"Li", 0xF401DC, 1010},
                          {ANA_DIFF, u"Dt", 0x1, 1005},        {ANA_MARKER, u"Mk", 0, 1021}};
    for (const Case& c : cases) {
        const qelana::ToolTypeInfo* info = qelana::FindToolType(c.type);
        ASSERT_NE(nullptr, info) << c.type;
        EXPECT_EQ(c.prefix, info->prefix);
        EXPECT_EQ(c.mask, info->allowedMembers);
        EXPECT_EQ(c.tag, info->recordTag);
    }
    // Type 2 has no row in the table, so the lookup returns null.
    EXPECT_EQ(nullptr, qelana::FindToolType(2));
}

TEST(AnaToolRecordTest, StoresRecord1002AsTheTableLaysItOut)
{
    CFakeOwner owner;
    owner.id = 0x1234;
    CTestTool line(&owner, ANA_LINE, false, 0xF401DC);
    line.SetLabel(7);
    ASSERT_EQ(QERR_OK, line.SetValueMember(VM_MAX));
    // The arguments come in pairs of override flag and value for emissivity, distance and ambient
    // temperature. Here they turn emissivity and ambient on, giving the record's 1, 0, 1 flag
    // words.
    ASSERT_EQ(QERR_OK, line.SetObjParams(nullptr, true, 0.9, false, 0.0, true, 20.0));
    AnaDisplayBlock block;
    block.words = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2, -1};
    block.dwords = {0xA0, 0xB0, 0xC0};
    line.SetDisplayBlock(block);

    CQelObjParams params;
    // The expected parameters object is a saved copy of the tool's own parameters, so its bytes
    // match whatever the tool writes into record 1011.
    params.CopyValues(line.GetObjParams());
    const Bytes paramsObject = Save(params);
    // The tool stores version 3 at its full 78 bytes.
    const Bytes expected = ToolObject(ToolRecord(ToolFields{}, 3, 78), paramsObject);
    EXPECT_BYTES(expected, Save(line));
}

TEST(AnaToolRecordTest, LoadsWhatEachVersionHolds)
{
    CQelObjParams params;
    const Bytes paramsObject = Save(params);
    struct Case {
        std::uint32_t version;
        std::uint32_t size;
        bool overrides;
        bool display;
    };
    // Each version reads only what it holds: version 1 reads through the member field, version 2
    // adds the override flags, and version 3 adds the display block.
    for (const Case c : {Case{1, 36, false, false}, Case{2, 42, true, false}, Case{3, 78, true, true}}) {
        SCOPED_TRACE(c.version);
        CFakeOwner owner;
        CTestTool line(&owner, ANA_LINE, false);
        ASSERT_EQ(QERR_OK, Load(line, ToolObject(ToolRecord(ToolFields{}, c.version, c.size), paramsObject)));
        // The record's id field is handed to the owner through SetItemId.
        EXPECT_EQ(0x1234u, owner.id);
        EXPECT_TRUE(line.AnyOverride());
        EXPECT_EQ(7, line.GetNumber());
        EXPECT_EQ(0x8u, line.GetValueMember());
        EXPECT_EQ(c.overrides, line.EmissivityOverride());
        EXPECT_EQ(c.overrides, line.AmbTempOverride());
        // The record's distance flag is 0 in every case.
        EXPECT_FALSE(line.DistanceOverride());
        // Without version 3 the display block stays zeroed and no max marker is shown.
        EXPECT_EQ(c.display ? 0xB0u : 0u, line.GetDisplayBlock().dwords[1]);
        EXPECT_EQ(c.display ? 9 : 0, line.GetDisplayBlock().words[8]);
        EXPECT_EQ(c.display, line.ShowMaxMarker());
    }
}

TEST(AnaToolRecordTest, MarkerFlagsComeFromTheDisplayBlockByType)
{
    CQelObjParams params;
    const Bytes paramsObject = Save(params);
    struct Case {
        LONG type;
        std::int16_t kind;
        std::int16_t sign;
        bool max;
        bool min;
    };
    // Words[10] (kind) and words[11] (sign) decide the markers per type. A box with kind 2 shows
    // max only when the sign is -1, an ellipse with kind 4 and sign -32768 shows min, a line with
    // kind 2 shows max, a polyline with kind 4 and sign 5 shows min, and spot and polygon show
    // neither.
    const Case cases[] = {
        {ANA_BOX, 2, 0, false, false},    {ANA_BOX, 2, -1, true, false},     {ANA_ELLIPSE, 4, -32768, false, true},
        {ANA_LINE, 2, 0, true, false},    {ANA_POLYLINE, 4, 5, false, true}, {ANA_SPOT, 2, -1, false, false},
        {ANA_POLYGON, 3, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.kind << " " << c.sign);
        ToolFields f;
        f.words[10] = c.kind;
        f.words[11] = c.sign;
        CTestTool tool(nullptr, c.type, false);
        ASSERT_EQ(QERR_OK, Load(tool, ToolObject(ToolRecord(f, 3, 78), paramsObject)));
        EXPECT_EQ(c.max, tool.ShowMaxMarker());
        EXPECT_EQ(c.min, tool.ShowMinMarker());
    }
}

TEST(AnaToolRecordTest, ShortRecordsAreDamage)
{
    CQelObjParams params;
    const Bytes paramsObject = Save(params);
    struct Case {
        std::uint32_t version;
        std::uint32_t size;
    };
    // The sizes 35, 41 and 77 are one byte short of each version's minimum, 20 is a version 3
    // record cut to its header, and version 9 is unknown.
    for (const Case c : {Case{1, 35}, Case{2, 41}, Case{3, 77}, Case{3, 20}, Case{9, 42}}) {
        SCOPED_TRACE(testing::Message() << c.version << "/" << c.size);
        CFakeOwner owner;
        owner.id = 5;
        CTestTool tool(&owner, ANA_BOX, false);
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(tool, ToolObject(ToolRecord(ToolFields{}, c.version, c.size), paramsObject)));
        // A rejected record applies nothing: the owner keeps id 5 and the number stays 0.
        EXPECT_EQ(5u, owner.id);
        EXPECT_EQ(0, tool.GetNumber());
    }
    // Version 0 takes nothing, whatever its length.
    CTestTool tool(nullptr, ANA_BOX, false);
    // A version 0 record of only its 20-byte header loads without error and sets no field.
    EXPECT_EQ(QERR_OK, Load(tool, ToolObject(ToolRecord(ToolFields{}, 0, 20), paramsObject)));
    EXPECT_EQ(0, tool.GetNumber());
}

TEST(AnaToolRecordTest, ToolWithoutLabelSkipsAStoredLabel)
{
    CFakeOwner owner;
    CTestTool spot(&owner, ANA_SPOT, true, 0x3001C2);
    spot.SetLabel(3);
    const Bytes stored = Save(spot);

    // A tool built without a label still reads the number from an archive that holds a stored
    // label.
    CTestTool bare(nullptr, ANA_SPOT, false);
    ASSERT_EQ(QERR_OK, Load(bare, stored));
    EXPECT_EQ(3, bare.GetNumber());

    CFakeOwner owner2;
    CTestTool again(&owner2, ANA_SPOT, true);
    ASSERT_EQ(QERR_OK, Load(again, stored));
    ASSERT_NE(nullptr, again.GetLabel());
    EXPECT_EQ(u"Sp3", again.GetLabel()->GetLabelText());
    // Reloading into a labelled tool restores the label text "Sp3", and saving again reproduces
    // the stored bytes exactly.
    EXPECT_EQ(stored, Save(again));
}

TEST(AnaToolLabelTest, SetLabelNamesByPrefixAndNumber)
{
    CFakeOwner owner;
    CTestTool spot(&owner, ANA_SPOT, true);
    EXPECT_EQ(u"Sp12", spot.SetLabel(12));
    EXPECT_EQ(12, spot.GetNumber());
    CTestTool marker(&owner, ANA_MARKER, true);
    // A marker's label is its prefix alone, whatever number it is given.
    EXPECT_EQ(u"Mk", marker.SetLabel(4));
    EXPECT_EQ(u"Mk", marker.SetLabel(5));
    // Without an owner no label object exists, so SetLabel returns an empty string but still
    // stores the number.
    CTestTool unlabelled(nullptr, ANA_BOX, true);  // no owner, so no label
    EXPECT_EQ(nullptr, unlabelled.GetLabel());
    EXPECT_EQ(u"", unlabelled.SetLabel(2));
    EXPECT_EQ(2, unlabelled.GetNumber());
    // Tool and label both registered with the item.
    EXPECT_EQ(4u, owner.registered.size());
}

TEST(AnaToolLabelTest, TooltipShowsLabelAndValueOrDash)
{
    CFakeOwner owner;
    CTestTool box(&owner, ANA_BOX, true, 0x3C1DC);
    box.SetLabel(3);
    // Without an image the value part is a dash.
    EXPECT_EQ(u"Ar3:-", box.GetTooltipText(nullptr));

    CTestImage image;
    EXPECT_EQ(u"Ar3:-", box.GetTooltipText(&image));  // the member is not delivered
    // Once the tool delivers VM_MAX, the stored value 36.64 appears; only the prefix "Ar3:36.6" is
    // checked, so the rest of the formatting is not pinned.
    box.delivers = VM_MAX;
    const std::u16string tip = box.GetTooltipText(&image);
    EXPECT_EQ(0u, tip.find(u"Ar3:36.6")) << std::string(tip.begin(), tip.end());

    // The CR and LF in the label text do not reach the tooltip.
    box.GetLabel()->SetLabelText(u"A\r\nB", false);
    EXPECT_EQ(u"AB:-", box.GetTooltipText(nullptr));

    CTestTool bare(nullptr, ANA_BOX, false);
    // A tool without a label gives an empty tooltip, even with an image.
    EXPECT_EQ(u"", bare.GetTooltipText(&image));
}

TEST(AnaToolDataTest, FillsTheCommonPartOfTheRecord)
{
    CFakeOwner owner;
    owner.id = 77;
    CTestTool box(&owner, ANA_BOX, true, 0x3C1DC);
    box.SetLabel(2);
    box.SetValueMember(VM_AVG);
    ASSERT_EQ(QERR_OK, box.SetObjParams(nullptr, true, 0.5, false, 0.0, false, 0.0));
    box.shape.SetPoints({POINT{10, 20}, POINT{30, 40}});
    box.Values().slot[1] = AnaValue{42.5, 2, 9};

    std::array<std::uint8_t, qelana::kAnaDataRecordSize> record;
    // Filling the record with 0xCC first shows which bytes GetAnaData writes, including the zeroed
    // tail checked from offset 452.
    record.fill(0xCC);
    ASSERT_EQ(QERR_OK, box.GetAnaData(record, nullptr));
    auto at32 = [&](std::size_t off) {
        std::uint32_t v;
        std::memcpy(&v, record.data() + off, 4);
        return v;
    };
    auto atF = [&](std::size_t off) {
        float v;
        std::memcpy(&v, record.data() + off, 4);
        return v;
    };
    // The common part checked here includes owner id 77 at 4, number 2 at 8, the shape's points
    // 10, 20, 30, 40 at 244..256, the member 0x10 at 444 and the allowed mask at 448.
    const std::pair<std::size_t, std::uint32_t> words[] = {
        {0, 1640},   {4, 77},          {8, 2},          {12, 4},  {144, 1}, {152, 1},
        {156, 0},  // no image, no reflected temperature
        {160, 0},    {204, 2},         {244, 10},       {248, 20}, {252, 30}, {256, 40},
        {260, 1},    {264, 0xFFFF00},  {268, 0xE1FFFF}, {272, 0},  {276, 1},  {284, 1},
        {288, 1},    {444, 0x10},      {448, 0x3C1DC},
    };
    for (const auto& [offset, value] : words) EXPECT_EQ(value, at32(offset)) << "offset " << offset;
    // The label "Ar2" is stored as UTF-16 from offset 16, so each character's low byte falls on an
    // even offset, and the terminator sits at 22.
    EXPECT_EQ(u'A', record[16]);
    EXPECT_EQ(u'r', record[18]);
    EXPECT_EQ(u'2', record[20]);
    EXPECT_EQ(0, record[22] | record[23]);
    EXPECT_FLOAT_EQ(0.5f, atF(148));
    double v;
    // Slot 1 is read at 296 + 16: its double value first, then the two 32-bit fields at +8 and
    // +12.
    std::memcpy(&v, record.data() + 296 + 16, 8);
    EXPECT_EQ(42.5, v);
    EXPECT_EQ(2u, at32(296 + 16 + 8));
    EXPECT_EQ(9u, at32(296 + 16 + 12));
    for (std::size_t i = 452; i < record.size(); ++i) ASSERT_EQ(0, record[i]) << i;
}

TEST(AnaToolDataTest, LongLabelIsCutWithItsTerminator)
{
    CFakeOwner owner;
    CTestTool spot(&owner, ANA_SPOT, true);
    // 900 units is far more than the label field can hold.
    spot.GetLabel()->SetLabelText(std::u16string(900, u'x'), false);
    std::array<std::uint8_t, qelana::kAnaDataRecordSize> record{};
    ASSERT_EQ(QERR_OK, spot.GetAnaData(record, nullptr));
    // 63 units of text, the terminator in the 64th, and the next field untouched.
    EXPECT_EQ(u'x', record[16 + 2 * 62]);
    // 16 + 2 * 63 = 142 is the field's last unit, just before the field that starts at 144.
    EXPECT_EQ(0, record[16 + 2 * 63] | record[16 + 2 * 63 + 1]);
    EXPECT_EQ(0, record[144]);
    EXPECT_EQ(1640u, record[0] | (record[1] << 8));
}

TEST(AnaToolParamsTest, OverridesAreStoredOrFollowTheImage)
{
    CTestImage image;
    CQelObjParams imageParams;
    imageParams.SetEmissivity(0.8);
    imageParams.SetAmbTemp(300.0);
    imageParams.SetDistance(3.0);
    image.SetObjParams(&imageParams);

    CTestTool spot(nullptr, ANA_SPOT, false);
    // Distance is not overridden, so the 9.0 given for it is ignored and the image's 3.0 is taken.
    ASSERT_EQ(QERR_OK, spot.SetObjParams(&image, true, 0.5, false, 9.0, false, 0.0));
    EXPECT_TRUE(spot.AnyOverride());
    EXPECT_TRUE(spot.EmissivityOverride());
    EXPECT_FALSE(spot.DistanceOverride());
    EXPECT_FLOAT_EQ(0.5f, spot.GetObjParams().GetEmissivity());
    EXPECT_FLOAT_EQ(3.0f, spot.GetObjParams().GetDistance());
    EXPECT_EQ(OBJPAR_OVR_EMISSIVITY, spot.GetObjParams().GetOverrides());

    // The image changes: only what is not overridden follows it.
    imageParams.SetEmissivity(0.7);
    imageParams.SetDistance(5.0);
    DWORD changes = ANACHG_OBJPARAMS;
    // Recalculate receives the caller's changes with ANACHG_PARAMS_TAKEN added, and on return
    // ANACHG_DATA is added as well.
    EXPECT_EQ(0, spot.UpdateFromImage(&image, changes));
    EXPECT_FLOAT_EQ(0.5f, spot.GetObjParams().GetEmissivity());
    EXPECT_FLOAT_EQ(5.0f, spot.GetObjParams().GetDistance());
    EXPECT_EQ(DWORD{ANACHG_OBJPARAMS | ANACHG_PARAMS_TAKEN}, spot.seenChanges);
    EXPECT_EQ(DWORD{ANACHG_OBJPARAMS | ANACHG_PARAMS_TAKEN | ANACHG_DATA}, changes);

    // Clearing every flag follows the image again.
    ASSERT_EQ(QERR_OK, spot.SetObjParams(&image, false, 0.0, false, 0.0, false, 0.0));
    EXPECT_FALSE(spot.AnyOverride());
    EXPECT_FLOAT_EQ(0.7f, spot.GetObjParams().GetEmissivity());
    EXPECT_EQ(0, spot.GetObjParams().GetOverrides());

    // A value outside its limits is refused and leaves that parameter as it was.
    EXPECT_EQ(QERR_OUT_OF_RANGE, spot.SetObjParams(&image, true, 7.0, false, 0.0, false, 0.0));
    // The refused emissivity leaves the emissivity override cleared and the value at the image's
    // 0.7.
    EXPECT_FALSE(spot.EmissivityOverride());
    EXPECT_FLOAT_EQ(0.7f, spot.GetObjParams().GetEmissivity());
}

TEST(AnaToolParamsTest, UpdateWithoutOverridesCopiesTheImageAndTellsTheItem)
{
    CTestImage image;
    CQelObjParams imageParams;
    imageParams.SetEmissivity(0.6);
    imageParams.SetRelHum(0.3);
    image.SetObjParams(&imageParams);
    CFakeOwner owner;
    CTestTool box(&owner, ANA_BOX, false);

    DWORD changes = 0x1;  // no parameter bit: nothing is taken
    EXPECT_EQ(0, box.UpdateFromImage(&image, changes));
    EXPECT_FLOAT_EQ(CQelObjParams().GetEmissivity(), box.GetObjParams().GetEmissivity());
    // With no parameter bit nothing is copied and the emissivity stays at the default, yet 0x1
    // becomes 0x101 because ANACHG_DATA is still added.
    EXPECT_EQ(0x101u, changes);

    changes = ANACHG_IMAGE_PARAMS;
    EXPECT_EQ(0, box.UpdateFromImage(&image, changes));
    EXPECT_FLOAT_EQ(0.6f, box.GetObjParams().GetEmissivity());
    EXPECT_FLOAT_EQ(0.3f, box.GetObjParams().GetRelHum());
    // Each UpdateFromImage call reports to the owner, so the second call's notice is told[1].
    ASSERT_EQ(2u, owner.told.size());
    EXPECT_EQ(&box, owner.told[1].first);
    EXPECT_EQ(DWORD{ANACHG_IMAGE_PARAMS | ANACHG_PARAMS_TAKEN | ANACHG_DATA}, owner.told[1].second);

    DWORD none = 0;
    // A null image makes the double's Recalculate return 9, and ANACHG_DATA is still added to the
    // changes.
    EXPECT_EQ(9, box.UpdateFromImage(nullptr, none));
    EXPECT_EQ(DWORD{ANACHG_DATA}, none);
}

TEST(AnaToolParamsTest, MeasurementsUseTheOwnParametersOnlyWhenOverriding)
{
    CTestImage image;
    CQelObjParams imageParams;
    image.SetObjParams(&imageParams);
    // A uniform 4x4 frame of raw value 1000, so any difference in statistics comes only from the
    // parameters used.
    image.SetFrame(4, 4, std::vector<WORD>(16, 1000));
    ASSERT_EQ(QERR_OK, image.ComputeRange());

    CTestTool spot(nullptr, ANA_SPOT, false);
    // Without an override the tool offers no measurement parameters, so measurements use the
    // image's own.
    EXPECT_EQ(nullptr, spot.GetMeasureParams());
    ASSERT_EQ(QERR_OK, spot.SetObjParams(&image, true, 0.5, false, 0.0, false, 0.0));
    ASSERT_EQ(&spot.GetObjParams(), spot.GetMeasureParams());

    AnaValues own{};
    AnaValues plain{};
    const RECT rect{0, 0, 3, 3};
    ASSERT_EQ(QERR_OK, image.GetRectStatistics(rect, own, spot.GetMeasureParams()));
    ASSERT_EQ(QERR_OK, image.GetRectStatistics(rect, plain, nullptr));
    // Converting with the tool's emissivity of 0.5 gives a different maximum than the image's
    // parameters.
    EXPECT_NE(plain.slot[ANASLOT_MAX].value, own.slot[ANASLOT_MAX].value);
    // The override bit is what makes the image convert with the tool's emissivity.
    EXPECT_EQ(OBJPAR_OVR_EMISSIVITY, spot.GetMeasureParams()->GetOverrides());
}

TEST(AnaToolIdTest, IdentifiersAreNonZeroFreshAndReproducible)
{
    qelana::SeedRandomId(42);
    const DWORD a = qelana::CreateRandomId();
    const DWORD b = qelana::CreateRandomId();
    EXPECT_NE(0u, a);
    EXPECT_NE(a, b);  // two calls in one tick differ
    // Reseeding with 42 repeats the sequence, so the first identifier comes back.
    qelana::SeedRandomId(42);
    EXPECT_EQ(a, qelana::CreateRandomId());

    qelana::SeedRandomId(42);
    auto taken = [](DWORD id, void* ctx) { return id == *static_cast<DWORD*>(ctx); };
    DWORD first = a;
    // After reseeding, the generator first yields a, which the predicate reports as taken, so the
    // next identifier, b, is returned.
    EXPECT_EQ(b, qelana::CreateRandomId(taken, &first));
    auto all = [](DWORD, void*) { return true; };
    // When every candidate is taken, 0 is returned.
    EXPECT_EQ(0u, qelana::CreateRandomId(all, nullptr));
}

}  // namespace
