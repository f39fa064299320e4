// Measurements stored in FFF files and radiometric JPEGs: a camera's record (one item of
// every type, in either byte order) read into stored items and the items kept for types
// without tools, written back by a save so that the file reopens the same, the cases the
// record's conversions pin down, damaged records, and the road through the SDK object.
#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "../../../../tests/SdkTestSupport.h"
#include "../../jpeg/tests/JpegTestSupport.h"
#include "FffTestSupport.h"
#include "QelAnalysis.h"
#include "analysis/AnaItem.h"
#include "analysis/AnaToolContext.h"
#include "anageom/AnaShape.h"
#include "anatools/AnaLabel.h"
#include "formats/fff/FffLayout.h"
#include "formats/fff/FffMeasItems.h"
#include "imagefile/ImageTypeDetector.h"
#include "isotherm/Isotherm.h"
#include "radiometry/QelUnits.h"

using namespace ffftest;
using qelfff::MeasItem;
using qelfff::MeasRecord;

namespace {

using M = fffsynth::Measurement;

constexpr std::uint32_t kIsoRaw = 13000;
constexpr float kRefTemp = 301.5f;

// What a camera stores: analysis identifiers run spot 1, box 2, ellipse 3, line 4,
// difference 5, polyline 6, polygon 7; the difference takes the box's maximum and the
// reference temperature.
std::vector<M> CameraItems()
{
    M spot;
    spot.type = 1;
    spot.number = 2;
    spot.words = {12, 8};
    spot.flags = 0x01;
    spot.emissivity = 0.85f;
    spot.label = u"Hot";
    spot.colours = true;
    spot.colourIndex = 14;
    spot.solidLabel = 1;
    spot.shapeColour = 0x0000FF;
    spot.textColour = 0x000000;
    spot.backColour = 0xFFFFFF;
    M box;
    box.type = 2;
    box.number = 7;
    box.words = {10, 12, 5, 3};
    box.flags = 0x82;
    box.marker = 2;
    box.distance = 3.0f;
    box.colours = true;
    box.colourIndex = 3;
    box.shapeColour = 0x008000;
    box.textColour = 0x101010;
    box.backColour = 0x202020;
    M ellipse;
    ellipse.type = 3;
    ellipse.words = {20, 15, 24, 15, 20, 12};
    M line;
    line.type = 4;
    line.number = 1;
    line.valueMember = 212 | 4;
    line.words = {1, 2, 30, 2};
    M cursor;
    cursor.type = 5;
    cursor.kind = 512;
    cursor.number = 1;
    cursor.ownerType = 4;
    cursor.ownerNumber = 1;
    cursor.longs = {9};
    M iso;
    iso.type = 6;
    iso.kind = 258;
    iso.valueMember = 2;
    iso.marker = 1;
    iso.words = {1, 0, 3, 1};
    iso.longs = {kIsoRaw, kIsoRaw};
    iso.label = u"Warm";
    M diff;
    diff.type = 8;
    diff.words = {2, 2, 2, 7, 0, 0};
    diff.colours = true;
    diff.position = true;
    diff.absolute = 1;
    diff.x = 5;
    diff.y = 6;
    M polyline;
    polyline.type = 9;
    polyline.number = 1;
    polyline.points = {{1, 1}, {5, 5}, {9, 1}};
    polyline.label = u"P";
    polyline.colours = true;
    M polygon;
    polygon.type = 10;
    polygon.points = {{0, 0}, {6, 0}, {3, 4}};
    M ref;
    ref.type = 7;
    ref.longs = {std::bit_cast<std::uint32_t>(kRefTemp)};
    return {spot, box, ellipse, line, cursor, iso, diff, polyline, polygon, ref};
}

fffsynth::Options WithMeasurements(bool big)
{
    fffsynth::Options o;
    o.bigEndian = big;
    o.measurements = CameraItems();
    return o;
}

const CImageAnaItem& Ana(CFffFile& f, std::size_t i) { return dynamic_cast<const CImageAnaItem&>(*f.GetAnaItems().at(i)); }
const CImageIsoItem& Iso(CFffFile& f, std::size_t i) { return dynamic_cast<const CImageIsoItem&>(*f.GetIsoItems().at(i)); }

// The operand block's nine words.
std::vector<LONG> Operands(const CImageAnaItem& a)
{
    std::vector<LONG> out;
    qel::ByteReader in(a.operandBlock);
    for (int i = 0; i < 9; ++i) out.push_back(in.i32());
    return out;
}

double FromRaw(Harness& h, double raw)
{
    (void)h.image().ConvertValueFrom(OUT_SIGNAL + LONG{TUNIT_K}, raw);
    return raw;
}

void ExpectSameAna(const CImageAnaItem& a, const CImageAnaItem& b)
{
    EXPECT_EQ(a.nType, b.nType);
    EXPECT_EQ(a.nNumber, b.nNumber);
    EXPECT_EQ(a.label, b.label);
    EXPECT_EQ(a.points.size(), b.points.size());
    for (std::size_t i = 0; i < std::min(a.points.size(), b.points.size()); ++i) {
        EXPECT_EQ(a.points[i].x, b.points[i].x);
        EXPECT_EQ(a.points[i].y, b.points[i].y);
    }
    EXPECT_EQ(a.bColorsSet, b.bColorsSet);
    EXPECT_EQ(a.shapeColor, b.shapeColor);
    EXPECT_EQ(a.labelTextColor, b.labelTextColor);
    EXPECT_EQ(a.labelBackColor, b.labelBackColor);
    EXPECT_EQ(a.bSolidLabel, b.bSolidLabel);
    EXPECT_EQ(a.bShowMax, b.bShowMax);
    EXPECT_EQ(a.bShowMin, b.bShowMin);
    EXPECT_EQ(a.bCursor, b.bCursor);
    EXPECT_EQ(a.nCursorIndex, b.nCursorIndex);
    EXPECT_EQ(a.bOwnObjParams, b.bOwnObjParams);
    EXPECT_EQ(a.objParams.GetOverrides(), b.objParams.GetOverrides());
    EXPECT_FLOAT_EQ(a.objParams.GetEmissivity(), b.objParams.GetEmissivity());
    EXPECT_FLOAT_EQ(a.objParams.GetDistance(), b.objParams.GetDistance());
    EXPECT_FLOAT_EQ(a.objParams.GetAmbTemp(), b.objParams.GetAmbTemp());
    EXPECT_EQ(Operands(a), Operands(b));
}

void ExpectSameIso(const CImageIsoItem& a, const CImageIsoItem& b)
{
    EXPECT_EQ(a.nId, b.nId);
    EXPECT_EQ(a.nType, b.nType);
    EXPECT_NEAR(a.dLow, b.dLow, 0.01);
    EXPECT_NEAR(a.dHigh, b.dHigh, 0.01);
    EXPECT_EQ(a.label, b.label);
    EXPECT_EQ(a.nAppearance, b.nAppearance);
    EXPECT_EQ(a.solidColor, b.solidColor);
}

// Everything the file took from its record, compared with another file's.
void ExpectSameMeasurements(CFffFile& a, CFffFile& b)
{
    // A save writes items in its own order (by type), so items are matched by type and number.
    ASSERT_EQ(a.GetAnaItems().size(), b.GetAnaItems().size());
    for (std::size_t j = 0; j < b.GetAnaItems().size(); ++j) {
        SCOPED_TRACE(j);
        const CImageAnaItem& want = Ana(b, j);
        bool found = false;
        for (std::size_t i = 0; i < a.GetAnaItems().size() && !found; ++i) {
            if (Ana(a, i).nType != want.nType || Ana(a, i).nNumber != want.nNumber) continue;
            found = true;
            ExpectSameAna(Ana(a, i), want);
        }
        EXPECT_TRUE(found) << "type " << want.nType << " number " << want.nNumber;
    }
    ASSERT_EQ(a.GetIsoItems().size(), b.GetIsoItems().size());
    for (std::size_t i = 0; i < a.GetIsoItems().size(); ++i) ExpectSameIso(Iso(a, i), Iso(b, i));
    // The kept items in the order a save writes them.
    const auto& ka = a.Measurements();
    const auto& kb = b.Measurements();
    ASSERT_EQ(ka.KeptCount(), kb.KeptCount());
    for (std::size_t j = 0; j < kb.KeptCount(); ++j) {
        bool found = false;
        for (std::size_t i = 0; i < ka.KeptCount() && !found; ++i) {
            if (ka.KeptAs(i).nType != kb.KeptAs(j).nType || ka.KeptAs(i).nNumber != kb.KeptAs(j).nNumber) continue;
            found = true;
            SCOPED_TRACE(kb.KeptAs(j).nType);
            ExpectSameAna(ka.KeptAs(i), kb.KeptAs(j));
            EXPECT_EQ(ka.KeptItem(i).coords, kb.KeptItem(j).coords);
            EXPECT_EQ(ka.KeptItem(i).points, kb.KeptItem(j).points);
            EXPECT_EQ(ka.KeptItem(i).colours, kb.KeptItem(j).colours);
            EXPECT_EQ(ka.KeptItem(i).position, kb.KeptItem(j).position);
            EXPECT_EQ(ka.KeptItem(i).header.words[qelfff::MeasHeader::W_VALUE_MEMBER],
                      kb.KeptItem(j).header.words[qelfff::MeasHeader::W_VALUE_MEMBER]);
        }
        EXPECT_TRUE(found) << kb.KeptAs(j).nType;
    }
}

// The camera's seven analyses as the file took them: those whose tools exist in its list,
// the others kept with the record.
constexpr LONG kCameraAnaTypes[] = {ANA_SPOT, ANA_BOX, ANA_ELLIPSE, ANA_LINE, ANA_DIFF, ANA_POLYLINE, ANA_POLYGON};

std::size_t ToolTypesAmongCamera()
{
    std::size_t n = 0;
    for (LONG t : kCameraAnaTypes) n += qelfff::MeasRowOfAnaType(t)->toolBuilt ? 1 : 0;
    return n;
}

const CImageAnaItem& OfType(CFffFile& f, LONG type)
{
    for (const auto& stored : f.GetAnaItems())
        if (const auto* a = dynamic_cast<const CImageAnaItem*>(stored.get()); a && a->nType == type) return *a;
    for (std::size_t i = 0; i < f.Measurements().KeptCount(); ++i)
        if (f.Measurements().KeptAs(i).nType == type) return f.Measurements().KeptAs(i);
    ADD_FAILURE() << "no item of type " << type;
    static const CImageAnaItem none;
    return none;
}

MeasRecord RecordIn(const Bytes& file)
{
    MeasRecord r;
    EXPECT_EQ(0, qelfff::ParseMeasRecord(RecordOf(file, qelfff::REC_MEASURE), r));
    return r;
}

}  // namespace

TEST(FffMeasurements, ACameraRecordComesBackAsItemsInEitherByteOrder)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Harness h;
        ASSERT_EQ(0, h.Open(fffsynth::BuildFff(WithMeasurements(big))));
        CFffFile& f = h.file();
        ASSERT_EQ(ToolTypesAmongCamera(), f.GetAnaItems().size());
        ASSERT_EQ(7u, f.GetAnaItems().size() + f.Measurements().KeptCount());

        const CImageAnaItem& spot = OfType(f, ANA_SPOT);
        EXPECT_EQ(ANA_SPOT, spot.nType);
        EXPECT_EQ(2, spot.nNumber);
        ASSERT_EQ(1u, spot.points.size());
        EXPECT_EQ(12, spot.points[0].x);
        EXPECT_EQ(8, spot.points[0].y);
        EXPECT_EQ(u"Hot", spot.label);
        EXPECT_EQ(1, spot.bColorsSet);
        EXPECT_EQ(0x0000FFu, spot.shapeColor);
        EXPECT_EQ(0xFFFFFFu, spot.labelBackColor);
        EXPECT_EQ(1, spot.bSolidLabel);
        EXPECT_EQ(1, spot.bOwnObjParams);
        EXPECT_EQ(ITEM_OVERRIDE_EMISS, spot.objParams.GetOverrides());
        EXPECT_FLOAT_EQ(0.85f, spot.objParams.GetEmissivity());

        // Areas are numbered by their own count; the box's corners are (x, y) and
        // (x + width - 1, y + height - 1); its own distance leaves the image's reflected
        // temperature.
        const CImageAnaItem& box = OfType(f, ANA_BOX);
        EXPECT_EQ(ANA_BOX, box.nType);
        EXPECT_EQ(1, box.nNumber);
        ASSERT_EQ(2u, box.points.size());
        EXPECT_EQ((POINT{10, 12}).x, box.points[0].x);
        EXPECT_EQ(12, box.points[0].y);
        EXPECT_EQ(14, box.points[1].x);
        EXPECT_EQ(14, box.points[1].y);
        EXPECT_EQ(1, box.bShowMax);
        EXPECT_EQ(ITEM_OVERRIDE_DIST, box.objParams.GetOverrides());
        EXPECT_FLOAT_EQ(3.0f, box.objParams.GetDistance());
        EXPECT_FLOAT_EQ(h.params().GetAmbTemp(), box.objParams.GetAmbTemp());
        EXPECT_EQ(0x008000u, box.shapeColor);
        EXPECT_EQ(0x101010u, box.labelTextColor);
        EXPECT_EQ(0, box.bSolidLabel);
        // The header comes along as the display block.
        EXPECT_EQ(2, static_cast<std::int16_t>(box.displayBlock[20] | box.displayBlock[21] << 8));

        // The above isotherm: from the stored raw value to the highest raw value found.
        ASSERT_EQ(1u, f.GetIsoItems().size());
        const CImageIsoItem& iso = Iso(f, 0);
        EXPECT_EQ(ISO_ABOVE, iso.nType);
        EXPECT_EQ(1, iso.nId);
        LONG rawMin = 0, rawMax = 0;
        h.image().GetRawMinMax(rawMin, rawMax);
        EXPECT_NEAR(FromRaw(h, kIsoRaw), iso.dLow, 1e-9);
        EXPECT_NEAR(FromRaw(h, rawMax), iso.dHigh, 1e-9);
        EXPECT_EQ(h.image().GetOutputType(), iso.nOutputType);
        EXPECT_EQ((std::array<BYTE, 3>{0x00, 0xBF, 0x00}), iso.solidColor);
        EXPECT_EQ(ISO_APPEAR_SOLID, iso.nAppearance);
        EXPECT_EQ(u"Warm", iso.label);
        EXPECT_FLOAT_EQ(kRefTemp, h.params().GetRefTemp());

        // The other types are kept with the record (or listed once their tools exist).
        const CImageAnaItem& ellipse = OfType(f, ANA_ELLIPSE);
        EXPECT_EQ(2, ellipse.nNumber);
        EXPECT_EQ(16, ellipse.points.at(0).x);
        EXPECT_EQ(12, ellipse.points.at(0).y);
        EXPECT_EQ(24, ellipse.points.at(1).x);
        EXPECT_EQ(18, ellipse.points.at(1).y);
        EXPECT_EQ(1, OfType(f, ANA_LINE).bCursor);
        EXPECT_EQ(9, OfType(f, ANA_LINE).nCursorIndex);
        // Absolute; an analysis (the box, number 1, maximum) and the reference temperature.
        EXPECT_EQ((std::vector<LONG>{1, 1, 2, ANA_BOX, 0, 1, 0, 8, qelfff::kMeasRefTempMember}),
                  Operands(OfType(f, ANA_DIFF)));
        EXPECT_EQ(5, OfType(f, ANA_DIFF).points.at(0).x);
        EXPECT_EQ(3u, OfType(f, ANA_POLYLINE).points.size());
        EXPECT_EQ(u"P", OfType(f, ANA_POLYLINE).label);
        EXPECT_EQ(3, OfType(f, ANA_POLYGON).nNumber);
    }
}

TEST(FffMeasurements, ASavedFileReopensWithTheSameMeasurements)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Harness h;
        ASSERT_EQ(0, h.Open(fffsynth::BuildFff(WithMeasurements(big))));
        // The image component hands the lists the tools give back.
        ASSERT_EQ(0, h.file().StoreAnalyses(h.file().GetAnaItems(), h.file().GetIsoItems()));
        Bytes saved;
        ASSERT_EQ(0, h.file().BuildFileBytes(saved));
        for (const Entry& e : Directory(saved))
            if (e.type == qelfff::REC_MEASURE) {
                EXPECT_EQ(260u, e.version);
            }

        Harness again;
        ASSERT_EQ(0, again.Open(saved, "saved.fff"));
        ExpectSameMeasurements(h.file(), again.file());
        EXPECT_FLOAT_EQ(kRefTemp, again.params().GetRefTemp());

        // Points and lines, the areas by number, the difference; each cursor after its line;
        // the isotherm; the reference temperature last. The difference now finds the box at
        // its new place.
        const MeasRecord r = RecordIn(saved);
        std::vector<std::uint16_t> types;
        for (const MeasItem& m : r.items) types.push_back(m.Type());
        EXPECT_EQ((std::vector<std::uint16_t>{1, 4, 5, 9, 2, 3, 10, 8, 6, 7}), types);
        EXPECT_EQ(4, r.items[7].operands[0].index);
        EXPECT_EQ(2, r.items[7].operands[0].type);
        EXPECT_EQ(7, r.items[7].operands[1].type);

        // A second save writes the same record.
        ASSERT_EQ(0, again.file().StoreAnalyses(again.file().GetAnaItems(), again.file().GetIsoItems()));
        Bytes twice;
        ASSERT_EQ(0, again.file().BuildFileBytes(twice));
        EXPECT_BYTES(RecordOf(saved, qelfff::REC_MEASURE), RecordOf(twice, qelfff::REC_MEASURE));
    }
}

// The items kept for types without tools go with the block they came from: another file,
// or the raw-data form of one, brings its own (here none), and a save writes only those.
TEST(FffMeasurements, KeptItemsGoWithTheirBlock)
{
    Harness plain;
    ASSERT_EQ(0, plain.Open(fffsynth::BuildFff(fffsynth::Options{})));
    std::vector<BYTE> raw(plain.file().GetRawDataSize());
    ASSERT_EQ(0, plain.file().GetRawData(raw.data(), static_cast<DWORD>(raw.size())));
    for (const bool rawForm : {false, true}) {
        SCOPED_TRACE(rawForm ? "raw-data form" : "another file");
        Harness h;
        ASSERT_EQ(0, h.Open(fffsynth::BuildFff(WithMeasurements(false))));
        ASSERT_EQ(7u - ToolTypesAmongCamera(), h.file().Measurements().KeptCount());
        if (rawForm) {
            DWORD n = static_cast<DWORD>(raw.size());
            ASSERT_EQ(0, h.file().SetRawData(raw.data(), n, TRUE));
        } else {
            ASSERT_EQ(0, h.Open(fffsynth::BuildFff(fffsynth::Options{}), "other.fff"));
        }
        EXPECT_EQ(0u, h.file().Measurements().KeptCount());
        StoredItemList none;
        ASSERT_EQ(0, h.file().StoreAnalyses(none, none));
        MeasRecord r;
        const CFileBlock& block = h.file().AnalysisBlock();
        ASSERT_EQ(0, qelfff::ParseMeasRecord(std::span<const BYTE>(block.Data(), block.Size()), r));
        ASSERT_EQ(1u, r.items.size());
        EXPECT_EQ(7, r.items[0].Type());
    }
}

TEST(FffMeasurements, TheRecordIsBuiltAsItsRulesSay)
{
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(fffsynth::Options{})));
    (void)h.params().SetRefTemp(290.0);
    StoredItemList ana, iso;
    // Without analyses and isotherms the reference temperature is still written.
    ASSERT_EQ(0, h.file().StoreAnalyses(ana, iso));
    {
        Bytes expected = {1, 0, 12, 0, 36, 0, 1, 0, 0, 0, 0, 0};
        const Bytes head = {0, 0, 0, 1, 4, 0, 0, 0, 0, 0, 7, 0};
        expected.insert(expected.end(), head.begin(), head.end());
        expected.resize(expected.size() + 24, 0);
        const auto bits = std::bit_cast<std::uint32_t>(290.0f);
        for (int i = 0; i < 4; ++i) expected.push_back(static_cast<BYTE>(bits >> (8 * i)));
        const CFileBlock& block = h.file().AnalysisBlock();
        EXPECT_BYTES(expected, Bytes(block.Data(), block.Data() + block.Size()));
    }

    // A difference of a spot's value and the reference temperature is written with codes 1
    // and 7; one whose image operand is not the reference temperature, or whose analysis is
    // not stored, is not written.
    auto spot = std::make_unique<CImageAnaItem>();
    spot->nType = ANA_SPOT;
    spot->nNumber = 2;
    spot->points = {POINT{3, 4}};
    spot->label = std::u16string(40000, u'x');  // cut to fit the item's 16-bit sizes
    const auto diff = [](LONG kind2, LONG member2, LONG number1) {
        auto d = std::make_unique<CImageAnaItem>();
        d->nType = ANA_DIFF;
        d->nNumber = number1 + member2;
        d->points = {POINT{7, 7}};
        qel::ByteWriter w;
        for (LONG v : std::initializer_list<LONG>{0, 1, kind2, ANA_SPOT, 0, number1, 0, 2, member2}) w.i32(v);
        std::copy(w.data().begin(), w.data().end(), d->operandBlock.begin());
        return d;
    };
    auto polyline = std::make_unique<CImageAnaItem>();
    polyline->nType = ANA_POLYLINE;
    polyline->nNumber = 1;
    polyline->points.resize(20000);  // more than the item's 16-bit size holds: left out
    ana.push_back(std::move(polyline));
    ana.push_back(diff(2, qelfff::kMeasRefTempMember, 2));
    ana.push_back(diff(2, 0x8, 2));
    ana.push_back(diff(2, qelfff::kMeasRefTempMember, 5));
    ana.push_back(std::move(spot));
    // Isotherms: the colour 0x00BF00 has a code, 0x00FF00 none; a ramp gives its colour kind.
    const auto isotherm = [](LONG id, LONG type, std::array<BYTE, 3> colour, LONG appearance, LONG ramp) {
        auto x = std::make_unique<CImageIsoItem>();
        x->nId = id;
        x->nType = type;
        x->solidColor = colour;
        x->nAppearance = appearance;
        x->nRampKind = ramp;
        x->dLow = 300.0;
        x->dHigh = 310.0;
        x->nOutputType = OUT_TEMP + LONG{TUNIT_K};
        return x;
    };
    iso.push_back(isotherm(1, ISO_ABOVE, {0x00, 0xBF, 0x00}, ISO_APPEAR_SOLID, 0));
    iso.push_back(isotherm(1, ISO_BELOW, {0x00, 0xFF, 0x00}, ISO_APPEAR_SOLID, 0));
    iso.push_back(isotherm(2, ISO_INTERVAL, {0x00, 0xFF, 0x00}, ISO_APPEAR_SOLID, 0));
    iso.push_back(isotherm(3, ISO_DEWPOINT, {0, 0, 0}, ISO_APPEAR_RAMP, 2));
    ASSERT_EQ(0, h.file().StoreAnalyses(ana, iso));
    const CFileBlock& block = h.file().AnalysisBlock();
    MeasRecord r;
    ASSERT_EQ(0, qelfff::ParseMeasRecord(std::span<const BYTE>(block.Data(), block.Size()), r));
    ASSERT_EQ(7u, r.items.size());
    EXPECT_EQ(1, r.items[0].Type());
    EXPECT_EQ(2, r.items[0].header.Number());
    EXPECT_LE(qelfff::MeasItemSize(r.items[0]), qelfff::kMeasMaxItemSize);
    EXPECT_GT(r.items[0].label.size(), 30000u);
    EXPECT_EQ(8, r.items[1].Type());
    EXPECT_EQ((qelfff::MeasOperand{1, 1, 1}), r.items[1].operands[0]);
    EXPECT_EQ((qelfff::MeasOperand{7, 0, 0}), r.items[1].operands[1]);
    ASSERT_TRUE(r.items[1].position);
    EXPECT_EQ(7, r.items[1].position->x);
    const auto raw = [&](double kelvin) {
        return static_cast<std::uint32_t>(h.image().ValueToRaw(kelvin, OUT_TEMP + LONG{TUNIT_K}));
    };
    struct IsoExpect {
        std::uint16_t kind, mode, code;
        std::uint32_t v1, v2;
    };
    const IsoExpect isos[] = {{1, 0, 3, raw(300.0), raw(300.0)},
                              {0, 0, 0, raw(310.0), raw(310.0)},
                              {2, 0, 1, raw(310.0), raw(300.0)},
                              {7, 1, 4, raw(310.0), raw(310.0)}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const MeasItem& m = r.items[2 + i];
        EXPECT_EQ(6, m.Type());
        EXPECT_EQ(258, m.header.words[qelfff::MeasHeader::W_KIND]);
        EXPECT_EQ((qelfff::MeasIsotherm{isos[i].kind, isos[i].mode, isos[i].code, 1, isos[i].v1, isos[i].v2}), m.iso);
    }
    EXPECT_EQ(7, r.items[6].Type());
}

TEST(FffMeasurements, RecordIsothermsOfTwoLevelsAndKelvinValues)
{
    const auto f32 = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    M twoAbove;
    twoAbove.type = 6;
    twoAbove.kind = 258;
    twoAbove.words = {4, 1, 3, 0};
    twoAbove.longs = {f32(320.0f), f32(310.0f)};
    M interval = twoAbove;
    interval.words = {2, 0, 8, 0};
    M twoBelow = twoAbove;
    twoBelow.words = {5, 0, 9, 0};
    M ref;
    ref.type = 7;
    ref.longs = {f32(280.0f)};
    fffsynth::Options o;
    o.measurements = {twoAbove, interval, twoBelow, ref};
    Harness h(false);
    (void)h.params().SetRefTemp(250.0);
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    CFffFile& f = h.file();
    ASSERT_EQ(5u, f.GetIsoItems().size());
    const auto k = [&](double kelvin) {
        (void)h.image().ConvertValueFrom(OUT_TEMP + LONG{TUNIT_K}, kelvin);
        return kelvin;
    };
    struct Expect {
        LONG id, type;
        double low, high;
        LONG appearance, ramp, defaultColour;
    };
    const Expect expected[] = {
        {1, ISO_ABOVE, k(310.0), 0.0, ISO_APPEAR_RAMP, 3, 0},
        {2, ISO_ABOVE, k(320.0), 0.0, ISO_APPEAR_RAMP, 3, 0},
        {3, ISO_INTERVAL, k(310.0), k(320.0), ISO_APPEAR_SOLID, 0, 0},
        {4, ISO_BELOW, 0.0, k(320.0), ISO_APPEAR_SOLID, 0, 1},
        {5, ISO_BELOW, 0.0, k(310.0), ISO_APPEAR_SOLID, 0, 1},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const CImageIsoItem& x = Iso(f, i);
        EXPECT_EQ(expected[i].id, x.nId);
        EXPECT_EQ(expected[i].type, x.nType);
        EXPECT_NEAR(expected[i].low, x.dLow, 1e-6);
        EXPECT_NEAR(expected[i].high, x.dHigh, 1e-6);
        EXPECT_EQ(expected[i].appearance, x.nAppearance);
        EXPECT_EQ(expected[i].ramp, x.nRampKind);
        EXPECT_EQ(expected[i].defaultColour, x.bDefaultColor);
    }
    EXPECT_EQ((std::array<BYTE, 3>{0x80, 0x80, 0x80}), Iso(f, 2).solidColor);
    // The image keeps its own parameters: the record's reference temperature is not taken.
    EXPECT_FLOAT_EQ(250.0f, h.params().GetRefTemp());
}

namespace {

// Where the measurement record of a file lies, and where its directory entry is.
struct MeasurePlace {
    std::size_t entryAt = 0;
    Entry entry{};
};

MeasurePlace FindMeasure(const Bytes& file)
{
    MeasurePlace p;
    p.entryAt = qelfff::kHeaderSize;
    for (const Entry& e : Directory(file)) {
        if (e.type == qelfff::REC_MEASURE) {
            p.entry = e;
            return p;
        }
        p.entryAt += qelfff::kEntrySize;
    }
    ADD_FAILURE() << "no measurement record";
    return p;
}

Bytes InJpeg(const Bytes& fff)
{
    static const Bytes picture = jpegtest::PlainJpeg();
    return jpegtest::WithSegments(picture, {jpegtest::App1(jpegtest::FffPayload(fff, 0, 0))});
}

// The picture of the synthetic camera file, sample by sample.
std::vector<LONG> Picture(Harness& h)
{
    std::vector<LONG> out;
    const LONG w = h.image().GetWidth(), hh = h.image().GetHeight();
    for (LONG y = 0; y < hh; ++y)
        for (LONG x = 0; x < w; ++x) out.push_back(h.Sample(x, y));
    return out;
}

// What an opened file took from its record: all of it or nothing. The record the file
// carried is read on its own; refused, the file holds no measurement at all; read, the
// file holds every analysis it announces (as tools or kept with the record) and its
// isotherms. Returns whether the record was taken.
bool ExpectAllOrNothing(CFffFile& f, std::span<const BYTE> record)
{
    MeasRecord parsed;
    const bool taken = qelfff::ParseMeasRecord(record, parsed) == QERR_OK;
    const std::size_t held = f.GetAnaItems().size() + f.Measurements().KeptCount();
    if (!taken) {
        EXPECT_EQ(0u, held);
        EXPECT_TRUE(f.GetIsoItems().empty());
        EXPECT_EQ(0u, f.AnalysisBlock().Size());
        return false;
    }
    std::size_t analyses = 0, isotherms = 0;
    for (const MeasItem& m : parsed.items) {
        analyses += qelfff::MeasRowOfRecordType(m.Type()) ? 1 : 0;
        isotherms += m.Type() == qelfff::MEAS_ISOTHERM ? 1 : 0;
    }
    EXPECT_EQ(analyses, held);
    if (isotherms == 0) {
        EXPECT_TRUE(f.GetIsoItems().empty());
    }
    return true;
}

}  // namespace

// A record whose counts or offsets lie costs the measurements, not the picture: the image
// opens, in either byte order and from either container, without a single item of the
// record, its reference temperature or its pixel-format word.
TEST(FffMeasurements, ALyingRecordIsRefusedWholeAndThePictureOpens)
{
    // Offsets in the synthetic record: the spot at 12 (72 bytes: data 4, label 8, colours),
    // the box at 84.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint16_t value;
    };
    const Case cases[] = {
        {"first item offset", 2, 3},
        {"item size below its header", 12, 30},
        {"item size past the block", 12, 0xFFF0},
        {"label length", 12 + 6, 0xFFFE},
        {"label offset", 12 + 4, 0x7FFF},
        {"sub-record offset", 12 + 8, 0xFFFF},
        {"sub-record offset into the header", 12 + 8, 2},
        {"a box too short for its corners", 84, 40},
    };
    for (const bool big : {false, true}) {
        const Bytes good = fffsynth::BuildFff(WithMeasurements(big));
        const MeasurePlace place = FindMeasure(good);
        ASSERT_NE(0u, place.entry.offset);
        std::vector<LONG> picture;
        {
            Harness h;
            ASSERT_EQ(0, h.Open(good));
            picture = Picture(h);
        }
        const auto expectBare = [&](Harness& h) {
            EXPECT_TRUE(h.file().GetAnaItems().empty());
            EXPECT_TRUE(h.file().GetIsoItems().empty());
            EXPECT_EQ(0u, h.file().Measurements().KeptCount());
            EXPECT_EQ(0u, h.file().AnalysisBlock().Size());
            EXPECT_NE(kRefTemp, h.params().GetRefTemp());
            EXPECT_EQ(3, h.image().GetSampleInfo());
            EXPECT_EQ(picture, Picture(h));
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (big ? " (big-endian)" : ""));
            Bytes bad = good;
            PutU16(bad, place.entry.offset + c.at, c.value, big);
            // A pixel-format word that a taken record would give the image.
            PutU16(bad, place.entry.offset + 6, 7, big);
            Harness h;
            ASSERT_EQ(0, h.Open(bad));
            expectBare(h);
            // The same record carried by a radiometric JPEG.
            jpegtest::Harness j;
            ASSERT_EQ(0, j.Open(InJpeg(bad)));
            expectBare(j);
        }
        // A record cut short by its directory entry.
        for (std::uint32_t length : {13u, 40u, 83u, 100u, place.entry.length - 1}) {
            SCOPED_TRACE(length);
            Bytes cut = good;
            PutU32(cut, place.entryAt + qelfff::kEntLength, length, big);
            Harness h;
            ASSERT_EQ(0, h.Open(cut));
            expectBare(h);
        }
    }
}

// Every single-byte change and every shortening of a camera's record, in a small FFF file
// in either byte order and in a radiometric JPEG: the picture always opens, and the record
// is either taken whole or not at all.
// A suite of its own, so that the sweep runs beside the other measurement tests.
TEST(FffMeasurementSweep, EveryDamageToTheRecordKeepsThePictureAndAllOrNoneOfIt)
{
    struct Sweep {
        bool jpeg;
        bool big;
        // Each byte is replaced by these changes of it (the container's own bytes are the
        // same either way, so the JPEG gets the one that touches every bit).
        std::vector<BYTE> flips;
        bool zero;
    };
    const Sweep sweeps[] = {
        {false, false, {0xFF, 0x01}, true},
        {false, true, {0xFF}, true},
        {true, true, {0xFF}, false},
    };
    for (const Sweep& sweep : sweeps) {
        SCOPED_TRACE(std::string(sweep.jpeg ? "radiometric JPEG" : "FFF") + (sweep.big ? ", big-endian" : ""));
        const Bytes good = fffsynth::BuildFff(WithMeasurements(sweep.big));
        const MeasurePlace place = FindMeasure(good);
        const std::size_t at = place.entry.offset, length = place.entry.length;
        ASSERT_GT(length, 0u);
        std::vector<LONG> picture;
        {
            Harness h;
            ASSERT_EQ(0, h.Open(good));
            picture = Picture(h);
        }
        // One file object for every damaged file, as a viewer stepping through them:
        // nothing of an earlier record survives into a refused one.
        Harness h(true, sweep.jpeg ? QIMG_RJPEG : QIMG_FFF);
        const std::string name = sweep.jpeg ? "damaged.jpg" : "damaged.fff";
        std::size_t taken = 0, refused = 0;
        const auto check = [&](const Bytes& fff, std::span<const BYTE> record) {
            ASSERT_EQ(0, h.Open(sweep.jpeg ? InJpeg(fff) : fff, name));
            (ExpectAllOrNothing(h.file(), record) ? taken : refused)++;
            EXPECT_EQ(picture, Picture(h));
        };
        for (std::size_t i = 0; i < length; ++i) {
            const BYTE was = good[at + i];
            std::vector<BYTE> changes;
            for (const BYTE flip : sweep.flips) changes.push_back(static_cast<BYTE>(was ^ flip));
            if (sweep.zero && was != 0) changes.push_back(0);
            for (const BYTE now : changes) {
                SCOPED_TRACE("byte " + std::to_string(i) + " = " + std::to_string(now));
                Bytes bad = good;
                bad[at + i] = now;
                check(bad, std::span<const BYTE>(bad).subspan(at, length));
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
        for (std::uint32_t cut = 0; cut < length; ++cut) {
            SCOPED_TRACE("length " + std::to_string(cut));
            Bytes bad = good;
            PutU32(bad, place.entryAt + qelfff::kEntLength, cut, sweep.big);
            check(bad, std::span<const BYTE>(bad).subspan(at, cut));
            if (::testing::Test::HasFatalFailure()) return;
        }
        // The sweep met both outcomes.
        EXPECT_GT(taken, 0u);
        EXPECT_GT(refused, 0u);
    }
}

// ---- through the SDK object -------------------------------------------------------------------------

namespace {

struct ToolView {
    LONG type;
    std::vector<POINT> points;
    std::u16string label;
    double value;
};

std::vector<ToolView> Tools(CQelIRSDK& sdk)
{
    std::vector<ToolView> out;
    CAnaToolContext& ctx = sdk.Analysis().GetContext();
    for (LONG id : ctx.GetIds()) {
        CAnaTool* tool = ctx.GetTool(id);
        if (!tool) continue;
        ToolView v{tool->GetType(), {}, {}, tool->GetValues().slot[ANASLOT_MAX].value};
        tool->GetShape()->GetPoints(v.points);
        if (tool->GetLabel()) v.label = tool->GetLabel()->GetLabelText();
        out.push_back(std::move(v));
    }
    std::sort(out.begin(), out.end(), [](const ToolView& a, const ToolView& b) { return a.type < b.type; });
    return out;
}

void ExpectSameTools(const std::vector<ToolView>& a, const std::vector<ToolView>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].type, b[i].type);
        EXPECT_EQ(a[i].label, b[i].label);
        ASSERT_EQ(a[i].points.size(), b[i].points.size());
        for (std::size_t k = 0; k < a[i].points.size(); ++k) {
            EXPECT_EQ(a[i].points[k].x, b[i].points[k].x);
            EXPECT_EQ(a[i].points[k].y, b[i].points[k].y);
        }
        EXPECT_NEAR(a[i].value, b[i].value, 1e-6);
    }
}

LONG OpenIn(sdktest::Sdk& sdk, const std::u16string& path)
{
    LONG error = -1;
    CComBSTR p(path.c_str());
    EXPECT_HR(S_OK, static_cast<IQelImage6*>(&*sdk)->OpenImgFile(p, &error));
    return error;
}

LONG SaveIn(sdktest::Sdk& sdk, const std::u16string& path)
{
    LONG error = -1;
    CComBSTR p(path.c_str());
    EXPECT_HR(S_OK, static_cast<IQelImage6*>(&*sdk)->SaveImgFile(p, 1, &error));
    return error;
}

// Files a measurement of the type at the points, as the mouse would.
void Place(sdktest::Sdk& sdk, LONG type, std::vector<POINT> points)
{
    auto item = sdk->Analysis().NewItem(type);
    ASSERT_TRUE(item && item->GetTool());
    if (type == ANA_SPOT) (void)item->GetToolShape()->AddPoint(points[0], FALSE);
    else (void)item->GetToolShape()->SetPoints(points);
    ASSERT_NE(nullptr, sdk->Analysis().InsertItem(std::move(item), true));
}

}  // namespace

TEST(FffMeasurements, ThroughTheSdkCameraMeasurementsBecomeToolsAndSurviveASave)
{
    for (const bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "radiometric JPEG" : "FFF");
        qeltest::TempDir dir;
        const std::string in = jpeg ? "in.jpg" : "in.fff";
        const std::string out = jpeg ? "out.jpg" : "out.fff";
        const Bytes fff = fffsynth::BuildFff(WithMeasurements(jpeg));
        const Bytes bytes =
            jpeg ? jpegtest::WithSegments(jpegtest::PlainJpeg(), {jpegtest::App1(jpegtest::FffPayload(fff, 0, 0))})
                 : fff;
        ASSERT_TRUE(fffsynth::WriteFile((dir / in).string(), bytes));
        sdktest::Sdk sdk;
        ASSERT_EQ(0, OpenIn(sdk, dir.wide(in)));
        const std::vector<ToolView> before = Tools(*sdk);
        ASSERT_EQ(ToolTypesAmongCamera(), before.size());
        EXPECT_EQ(ANA_SPOT, before[0].type);
        EXPECT_EQ(u"Hot", before[0].label);
        EXPECT_EQ(12, before[0].points.at(0).x);
        EXPECT_EQ(ANA_BOX, before[1].type);
        EXPECT_EQ(14, before[1].points.at(1).x);

        ASSERT_EQ(0, SaveIn(sdk, dir.wide(out)));
        sdktest::Sdk again;
        ASSERT_EQ(0, OpenIn(again, dir.wide(out)));
        ExpectSameTools(before, Tools(*again));
        // The measurements without tools went along with the record.
        auto* file = dynamic_cast<CFffFile*>(again->Image().GetFile());
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(7u - ToolTypesAmongCamera(), file->Measurements().KeptCount());
    }
}

// Through the SDK a camera file with a damaged record shows its picture without tools.
TEST(FffMeasurements, ThroughTheSdkADamagedRecordLeavesThePictureWithoutTools)
{
    qeltest::TempDir dir;
    Bytes fff = fffsynth::BuildFff(WithMeasurements(false));
    // The spot's size points past the block.
    PutU16(fff, FindMeasure(fff).entry.offset + 12, 0xFFF0);
    ASSERT_TRUE(fffsynth::WriteFile((dir / "damaged.fff").string(), fff));
    sdktest::Sdk sdk;
    ASSERT_EQ(0, OpenIn(sdk, dir.wide("damaged.fff")));
    EXPECT_TRUE(Tools(*sdk).empty());
    EXPECT_EQ(32, sdk->Image().GetFile()->GetImage()->GetWidth());
}

TEST(FffMeasurements, MeasurementsPlacedOnAJpegSurviveASave)
{
    qeltest::TempDir dir;
    fffsynth::Options o;
    o.width = 48;
    o.height = 36;
    const Bytes jpeg = jpegtest::WithSegments(jpegtest::PlainJpeg(),
                                              {jpegtest::App1(jpegtest::FffPayload(fffsynth::BuildFff(o), 0, 0))});
    ASSERT_TRUE(fffsynth::WriteFile((dir / "plain.jpg").string(), jpeg));
    sdktest::Sdk sdk;
    ASSERT_EQ(0, OpenIn(sdk, dir.wide("plain.jpg")));
    EXPECT_TRUE(Tools(*sdk).empty());
    Place(sdk, ANA_SPOT, {POINT{24, 18}});
    Place(sdk, ANA_BOX, {POINT{2, 3}, POINT{30, 20}});
    const std::vector<ToolView> placed = Tools(*sdk);
    ASSERT_EQ(2u, placed.size());
    EXPECT_NE(0.0, placed[0].value);

    ASSERT_EQ(0, SaveIn(sdk, dir.wide("measured.jpg")));
    sdktest::Sdk again;
    ASSERT_EQ(0, OpenIn(again, dir.wide("measured.jpg")));
    EXPECT_EQ(62, again->Image().GetFile()->GetImageType());
    ExpectSameTools(placed, Tools(*again));
}
