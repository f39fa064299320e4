// The structured-storage image file: a plain picture opens as signal, a save keeps every
// storage and stream the SDK does not interpret, the derived data record and the SDK's
// own measurement stream have the stated bytes, and damaged files give the stated codes.
#include <fstream>
#include <iterator>

#include "QelError.h"
#include "StgTestSupport.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"
#include "imagefile/ImageTypeDetector.h"
#include "isotherm/Isotherm.h"
#include "radiometry/QelUnits.h"

namespace {

using stgtest::Bytes;
using stgtest::Element;
using stgtest::Harness;
using stgtest::Obj;

std::uint16_t Ramp(int x, int y) { return static_cast<std::uint16_t>(1000 + 17 * x + 301 * y); }
std::uint16_t Ramp8(int x, int y) { return static_cast<std::uint16_t>(10 + 7 * x + 40 * y); }

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

const CFileBlock* Block(CStgFile& file, const std::u16string& name)
{
    return file.FindStream(name);
}

Bytes BlockBytes(const CFileBlock* block)
{
    return block ? Bytes(block->Data(), block->Data() + block->Size()) : Bytes{};
}

struct PictureCase {
    const char* name;
    std::int32_t rowLength, width, height;
    std::uint16_t bps;
};

class PlainPicture : public ::testing::TestWithParam<PictureCase> {};

// The rows are stored bottom-up; the row length pads them, and the width says how much is
// picture.
TEST_P(PlainPicture, OpensAsSignalWithItsSamplesTopDown)
{
    const PictureCase& c = GetParam();
    auto value = c.bps == 2 ? &Ramp : &Ramp8;
    Harness h;
    ASSERT_EQ(QERR_OK, h.Open({{0, false, "Image Block", stgtest::Picture(c.rowLength, c.width, c.height, c.bps, value)}}));
    LONG type = 0;
    ASSERT_EQ(QERR_OK, CImageTypeDetector::DetectImageType(h.Path("image.tmw").c_str(), &type));
    EXPECT_EQ(37, type);
    EXPECT_EQ(kStgPlainSource, h.file().GetSourceType());
    CIRImage& img = h.image();
    EXPECT_EQ(c.width, img.GetWidth());
    EXPECT_EQ(c.height, img.GetHeight());
    EXPECT_EQ(c.bps == 2 ? SAMPLES_16BIT : SAMPLES_8BIT, img.GetSampleKind());
    for (LONG y = 0; y < c.height; ++y)
        for (LONG x = 0; x < c.width; ++x) EXPECT_EQ(value(x, y), h.Sample(x, y)) << x << "," << y;
    EXPECT_EQ(-1, h.Sample(c.width, 0));
    // Signal output: a pixel's value is its raw value.
    EXPECT_TRUE(qelrad::IsSignalOutput(img.GetOutputType()));
    AnaValues out{};
    const POINT pt{1, c.height - 1};
    ASSERT_EQ(QERR_OK, img.GetValueAt(&pt, out, nullptr));
    EXPECT_EQ(value(1, c.height - 1), out.slot[ANASLOT_MIN].value);
    EXPECT_EQ(2, out.slot[ANASLOT_MIN].state);
    LONG low = 0, high = 0;
    img.GetStoredRawRange(low, high);
    EXPECT_EQ(0, low);
    EXPECT_EQ(c.bps == 2 ? 65535 : 255, high);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlainPicture,
                         ::testing::Values(PictureCase{"sixteen_bit_padded", 8, 5, 3, 2},
                                           PictureCase{"sixteen_bit_exact", 4, 4, 2, 2},
                                           PictureCase{"eight_bit_padded", 8, 6, 4, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The file every save test starts from: the picture and streams the SDK reads, and
// storages and streams it does not know, some of them nested.
std::vector<Element> RichFile()
{
    return {
        {0, false, "Image Block", stgtest::Picture(4, 4, 3, 2, &Ramp)},
        {0, false, "Annotations", Text("not read by the SDK")},
        {0, true, "Extras", {}},
        {1, false, "Notes", Text("first level")},
        {1, true, "Deeper", {}},
        {2, false, "Raw", Bytes(5000, 0x5A)},
        {2, true, "Empty", {}},
        {1, false, "Tail", {}},
        {0, false, "Zzz", Text("last")},
    };
}

TEST(StgFile, ASaveKeepsEveryStorageAndStreamInOrderAtItsLevel)
{
    Harness h;
    const auto original = RichFile();
    ASSERT_EQ(QERR_OK, h.Open(original));
    // A file that already stands at the target and has streams of its own: the save
    // replaces it whole.
    ASSERT_TRUE(stgtest::WriteCompoundFile(h.Path("saved.tmw"),
                                           {{0, false, "Image Block", Text("old")}, {0, false, "Camera Details", Text("old")}}));
    StoredItemList ana, iso;
    auto spot = std::make_unique<CImageAnaItem>();
    spot->nType = ANA_SPOT;
    spot->nNumber = 1;
    spot->points = {POINT{1, 1}};
    ana.push_back(std::move(spot));
    ASSERT_EQ(QERR_OK, h.file().StoreAnalyses(ana, iso));
    ASSERT_EQ(QERR_OK, h.file().SaveFile(h.Path("saved.tmw").c_str()));
    EXPECT_EQ(h.Path("saved.tmw"), h.file().GetPath());

    // What the SDK adds: the derived data record and its own measurement stream.
    auto expected = original;
    expected.push_back({0, false, "VOKR Data", BlockBytes(Block(h.file(), u"VOKR Data"))});
    expected.push_back({0, false, "VOKR Mdef Data", BlockBytes(Block(h.file(), u"VOKR Mdef Data"))});
    if (stgtest::HaveOlefile()) {
        EXPECT_EQ(stgtest::Describe(expected), stgtest::ReadWithOlefile((h.dir() / "saved.tmw").string()));
    }

    // Read back by the SDK: the same blocks, in the same order, at the same levels.
    Harness again;
    ASSERT_EQ(QERR_OK, again.file().Open(h.Path("saved.tmw").c_str()));
    const auto& before = h.file().GetNamedBlocks();
    const auto& after = again.file().GetNamedBlocks();
    ASSERT_EQ(before.size(), after.size());
    Harness first;
    ASSERT_EQ(QERR_OK, first.Open(original, "first.tmw"));
    // Both reads walk the file's own order, whatever order the blocks were written in.
    std::vector<std::u16string> namesFirst, namesAgain;
    for (const auto& b : first.file().GetNamedBlocks()) namesFirst.push_back(b->m_strName);
    for (const auto& b : after) namesAgain.push_back(b->m_strName);
    namesFirst.push_back(u"VOKR Mdef Data");
    std::vector<std::u16string> expectedOrder = {u"Zzz", u"Extras", u"Tail", u"Notes", u"Deeper", u"Raw",
                                                 u"Empty", u"VOKR Data", u"Annotations", u"Image Block",
                                                 u"VOKR Mdef Data"};
    EXPECT_EQ(expectedOrder, namesAgain);
    for (const auto& b : after) {
        const bool deep = b->m_strName == u"Raw" || b->m_strName == u"Empty";
        const bool first = b->m_strName == u"Notes" || b->m_strName == u"Deeper" || b->m_strName == u"Tail";
        EXPECT_EQ(deep ? 2u : first ? 1u : 0u, b->m_nValue) << win::WideToUtf8(b->m_strName);
    }
    // The stored measurement comes back from the SDK's own stream.
    ASSERT_EQ(1u, again.file().GetAnaItems().size());
    const auto* item = dynamic_cast<const CImageAnaItem*>(again.file().GetAnaItems()[0].get());
    ASSERT_TRUE(item);
    EXPECT_EQ(ANA_SPOT, item->nType);
    EXPECT_EQ((stgtest::PointList{{1, 1}}), stgtest::Points(item->points));
}

TEST(StgFile, OpeningTheSameKindAgainKeepsTheImageObject)
{
    Harness h;
    ASSERT_EQ(QERR_OK, h.Open(RichFile()));
    const CIRImage* before = &h.image();
    ASSERT_EQ(QERR_OK, h.Open(RichFile(), "other.tmw"));
    EXPECT_EQ(before, &h.image());
    EXPECT_EQ(9u + 1u, h.file().GetNamedBlocks().size()) << "the blocks of the first file are gone";
}

// The derived data record when the file has none: the stated defaults, the words taken
// from the temperature information and its tail, and the overrides' switches.
TEST(StgFile, BuildsTheDerivedDataRecordFromTemperatureInformationAndOverrides)
{
    Obj info;
    info.cls("NoTemp8Bit");  // name length 10: "NoTemp8Bi" is compared, "t" is the first parameter byte
    // p = 15: parameters; u16 at p+2 = 0x1234, u16 at p+4 = 2, u32 at p+10, u32 at p+14.
    info.u8(0).u16(0x1234).u16(2).zeros(4).u32(0xA1B2C3D4).u32(0x01020304).zeros(6);
    info.f32(11.5f).f32(22.5f).f32(33.5f);  // the tail
    Obj over;
    over.u16(40).i16(150).i16(-3).i16(25).zeros(6).i16(1234).zeros(8).u32(0xCAFEBABE).f32(21.0f).zeros(4).f32(-5.0f);
    // switches from 42: 42 version word, 44 .. 64
    over.b.resize(66, 0);
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        over.b[at] = static_cast<std::uint8_t>(v);
        over.b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put16(42, 22);
    for (std::size_t sw : {18u, 44u, 48u, 50u, 52u, 54u, 56u, 58u, 64u}) put16(sw, 1);
    Harness h;
    ASSERT_EQ(QERR_OK, h.Open({{0, false, "Image Block", stgtest::Picture(4, 4, 2, 1, &Ramp8)},
                               {0, false, "Temperature Information", info.b},
                               {0, false, "TransmissionOverrides", over.b}}));
    const Bytes derived = BlockBytes(Block(h.file(), u"VOKR Data"));
    Obj expected;
    expected.u32(1);                     // 0
    expected.u32(0x01020304);            // 4: u32 at p + 14
    expected.f32(-1.0f);                 // 8
    expected.u16(2);                     // 12: override 48 sets 2
    expected.u32(0xCAFEBABE);            // 14: override 48: u32 at 24 of the record
    expected.u16(0x1234);                // 18: u16 at p + 2
    expected.f32(22.5f).f32(11.5f);      // 20, 24: tail values 2 and 1
    expected.f32(-3.0f);                 // 28: override 44: i16 at 4
    expected.f32(static_cast<float>(1234 * 0.01));  // 32: overrides 18, 52, 64
    expected.f32(0.0f);                  // 36
    expected.f32(static_cast<float>(-5.0f + 273.15));  // 40: override 56
    expected.f32(static_cast<float>(25 * 0.01));       // 44: override 58
    expected.f32(static_cast<float>(21.0f + 273.15));  // 48: override 54
    expected.f32(static_cast<float>(150 * 0.01));      // 52: override 50
    expected.u16(2);                     // 56: u16 at p + 4
    expected.zeros(10);
    EXPECT_TRUE(qeltest::BytesEqual(expected.b, derived));
}

TEST(StgFile, TheMeasurementStreamHasTheStatedBytesAndIsReadBack)
{
    Harness h;
    ASSERT_EQ(QERR_OK, h.Open({{0, false, "Image Block", stgtest::Picture(4, 4, 2, 2, &Ramp)}}));
    StoredItemList ana, iso;
    auto box = std::make_unique<CImageAnaItem>();
    box->nType = ANA_BOX;
    box->label = u"Ab";
    box->nUnused = 7;
    box->nNumber = 3;
    box->bColorsSet = 1;
    box->shapeColor = 0x112233;
    box->bOwnObjParams = 1;
    box->objParams.SetEmissivity(0.5);
    box->objParams.EnableEmissivity(true);
    box->points = {POINT{1, 0}, POINT{3, 1}};
    box->operandBlock[4] = 9;
    ana.push_back(std::move(box));
    auto interval = std::make_unique<CImageIsoItem>();
    interval->nId = 2;
    interval->nType = ISO_INTERVAL;
    interval->dLow = 10.0;
    interval->dHigh = 20.0;
    interval->nOutputType = OUT_TEMP;  // Celsius
    interval->label = u"I";
    iso.push_back(std::move(interval));
    ASSERT_EQ(QERR_OK, h.file().StoreAnalyses(ana, iso));

    const CQelObjParams defaults;
    Obj expected;
    expected.u32(1).u32(24).u32(1).u32(1).u32(1).u32(1);
    expected.u32(118 + 6 + 16).u32(ANA_BOX).u32(6).u32(118);
    expected.u32(7).u32(3).u32(1).u32(1).u32(0x112233).u32(0xE1FFFF).u32(0).u32(0).u32(0).u32(1);
    expected.f32(0.5f).f32(defaults.GetAmbTemp()).f32(defaults.GetDistance());
    expected.u16(1).u16(0).u16(0);
    expected.u32(2).u32(118 + 6);
    expected.u32(0).u8(9).zeros(31);
    expected.wide(u"Ab").u16(0);
    expected.u32(1).u32(0).u32(3).u32(1);
    expected.u32(55 + 4).u32(2).u32(ISO_INTERVAL).u32(0).u32(0);
    const CImageIsoItem blank;
    expected.u8(blank.solidColor[0]).u8(blank.solidColor[1]).u8(blank.solidColor[2]);
    expected.u32(1).u32(0).f64(20.0 + 273.15).f64(10.0 + 273.15).u32(4).u32(55).wide(u"I").u16(0);
    EXPECT_TRUE(qeltest::BytesEqual(expected.b, BlockBytes(Block(h.file(), u"VOKR Mdef Data"))));

    // Read back: the measurement stream takes the place of the serialized tools.
    Obj tools;
    tools.i16(1).cls("CSpotToolObj").common(5).zeros(36);
    Harness back;
    ASSERT_EQ(QERR_OK, back.Open({{0, false, "Image Block", stgtest::Picture(4, 4, 2, 2, &Ramp)},
                                  {0, false, "Image Tools", tools.b},
                                  {0, false, "VOKR Mdef Data", expected.b}}));
    ASSERT_EQ(1u, back.file().GetAnaItems().size());
    const auto* item = dynamic_cast<const CImageAnaItem*>(back.file().GetAnaItems()[0].get());
    ASSERT_TRUE(item);
    EXPECT_EQ(ANA_BOX, item->nType);
    EXPECT_EQ(u"Ab", item->label);
    EXPECT_EQ(7, item->nUnused);
    EXPECT_EQ(3, item->nNumber);
    EXPECT_EQ(0x112233u, item->shapeColor);
    EXPECT_FLOAT_EQ(0.5f, item->objParams.GetEmissivity());
    EXPECT_EQ(1, item->objParams.GetOverrides());
    EXPECT_EQ((stgtest::PointList{{1, 0}, {3, 1}}), stgtest::Points(item->points));
    EXPECT_EQ(9, item->operandBlock[4]);
    ASSERT_EQ(1u, back.file().GetIsoItems().size());
    const auto* isoBack = dynamic_cast<const CImageIsoItem*>(back.file().GetIsoItems()[0].get());
    ASSERT_TRUE(isoBack);
    EXPECT_EQ(2, isoBack->nId);
    EXPECT_EQ(u"I", isoBack->label);
    EXPECT_EQ(back.image().GetOutputType(), isoBack->nOutputType);
}

// Counts, sizes and offsets of the measurement stream that do not hold: the records before
// the first bad one are kept, nothing is read outside the stream.
TEST(StgFile, LyingMeasurementRecordsEndTheList)
{
    struct Case {
        const char* name;
        std::size_t at;
        std::uint32_t value;
        std::size_t items;
    };
    // One analysis record of 118 + 4 + 8 bytes at 24, then a second one.
    auto stream = [] {
        Obj o;
        o.u32(1).u32(24).u32(1).u32(0).u32(2).u32(0);
        for (int i = 0; i < 2; ++i) o.u32(130).u32(ANA_SPOT).u32(4).u32(118).zeros(40).zeros(18).u32(1).u32(122).zeros(36).wide(u"a").u16(0).u32(2).u32(3);
        return o.b;
    };
    const Case cases[] = {
        {"intact", 0, 0, 2},
        {"count_beyond_the_records", 16, 1000, 2},
        {"first_offset_past_the_end", 4, 100000, 0},
        {"record_size_past_the_end", 24, 100000, 0},
        {"record_size_below_fixed_part", 24, 20, 0},
        {"label_past_the_record", 24 + 12, 200, 0},
        {"label_size_huge", 24 + 8, 0xFFFFFFF0u, 0},
        {"points_past_the_record", 24 + 74, 0x20000001u, 0},
        {"second_record_short", 24 + 130, 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = stream();
        if (c.at) {
            for (int k = 0; k < 4; ++k) bytes[c.at + k] = static_cast<std::uint8_t>(c.value >> (8 * k));
        }
        Harness h;
        ASSERT_EQ(QERR_OK, h.Open({{0, false, "Image Block", stgtest::Picture(4, 4, 2, 2, &Ramp)},
                                   {0, false, "VOKR Mdef Data", bytes}}));
        EXPECT_EQ(c.items, h.file().GetAnaItems().size());
    }
}

struct BadPicture {
    const char* name;
    std::int32_t rowLength, width, height;
    std::uint16_t bps;
    int cut;  // bytes removed from the end
    LONG code;
};

class DamagedPicture : public ::testing::TestWithParam<BadPicture> {};

TEST_P(DamagedPicture, GivesTheFormatError)
{
    const BadPicture& c = GetParam();
    Bytes picture = stgtest::Picture(8, 4, 3, 2, &Ramp);
    Obj head;
    head.u32(static_cast<std::uint32_t>(c.rowLength)).u32(static_cast<std::uint32_t>(c.width));
    head.u32(static_cast<std::uint32_t>(c.height)).zeros(10).u16(c.bps);
    std::copy(head.b.begin(), head.b.end(), picture.begin());
    picture.resize(picture.size() - static_cast<std::size_t>(c.cut));
    Harness h;
    EXPECT_EQ(c.code, h.Open({{0, false, "Image Block", picture}}));
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DamagedPicture,
    ::testing::Values(BadPicture{"short_rows", 8, 4, 3, 2, 1, QERR_BAD_FORMAT},
                      BadPicture{"width_beyond_row", 8, 9, 3, 2, 0, QERR_BAD_FORMAT},
                      BadPicture{"negative_height", 8, 4, -3, 2, 0, QERR_BAD_FORMAT},
                      BadPicture{"zero_width", 8, 0, 3, 2, 0, QERR_BAD_FORMAT},
                      BadPicture{"three_bytes_a_sample", 8, 4, 3, 3, 0, QERR_BAD_FORMAT},
                      BadPicture{"huge_height", 8, 4, 0x7FFFFFFF, 2, 0, QERR_BAD_FORMAT},
                      BadPicture{"only_a_header", 8, 4, 3, 2, 8 * 3 * 2, QERR_BAD_FORMAT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StgFile, FilesWithoutAPictureOrNotCompoundAreRefused)
{
    Harness h;
    EXPECT_EQ(QERR_BAD_FORMAT, h.Open({{0, false, "Camera Details", Text("x")}}));
    std::ofstream(h.dir() / "plain.tmw") << "not a compound file at all";
    EXPECT_EQ(QERR_FAILED, h.file().Open(h.Path("plain.tmw").c_str()));
    // A failed open leaves no image behind.
    EXPECT_EQ(nullptr, h.image().GetSample16(POINT{0, 0}));
}

// Every prefix of a saved file opens or fails with an error, and the file's blocks never
// outlive a failed open.
TEST(StgFile, TruncationAtEveryOffsetFailsCleanly)
{
    Harness h;
    ASSERT_EQ(QERR_OK, h.Open(RichFile()));
    std::ifstream in(h.dir() / "image.tmw", std::ios::binary);
    const Bytes whole{std::istreambuf_iterator<char>(in), {}};
    const auto path = h.dir() / "cut.tmw";
    for (std::size_t n = 0; n < whole.size(); n += (n < 4096 ? 3 : 97)) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(n));
        Harness cut;
        const LONG r = cut.file().Open(h.Path("cut.tmw").c_str());
        EXPECT_NE(QERR_OK, r) << n;
    }
}

TEST(StgFile, TheRawDataFormCarriesEveryBlock)
{
    Harness h;
    ASSERT_EQ(QERR_OK, h.Open(RichFile()));
    const DWORD size = h.file().GetRawDataSize();
    Bytes raw(size);
    ASSERT_EQ(QERR_OK, h.file().GetRawData(raw.data(), size));
    // The first block record: {kind 2, level 0, size, 0, name}, by the file's order "Zzz".
    Obj first;
    first.u32(2).u32(0).u32(4).u32(0).wide(u"Zzz").zeros(2 * (64 - 3)).u32(0).u32(0).raw("last");
    EXPECT_TRUE(qeltest::BytesEqual(first.b, Bytes(raw.begin(), raw.begin() + 152 + 4)));

    Harness back;
    DWORD n = size;
    ASSERT_EQ(QERR_OK, back.file().SetRawData(raw.data(), n, TRUE));
    ASSERT_EQ(h.file().GetNamedBlocks().size(), back.file().GetNamedBlocks().size());
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 4; ++x) EXPECT_EQ(Ramp(x, y), back.Sample(x, y));

    // Damaged forms are refused and what was held stays.
    struct Damage {
        const char* name;
        std::size_t at;
        std::uint32_t value;
    };
    for (const Damage& d : {Damage{"unknown_kind", 0, 7}, Damage{"level_without_storage", 4, 1},
                            Damage{"size_past_the_end", 8, 0x7FFFFFFF}}) {
        SCOPED_TRACE(d.name);
        Bytes bad = raw;
        for (int k = 0; k < 4; ++k) bad[d.at + k] = static_cast<std::uint8_t>(d.value >> (8 * k));
        DWORD m = size;
        EXPECT_EQ(QERR_BAD_FORMAT, back.file().SetRawData(bad.data(), m, FALSE));
        EXPECT_EQ(h.file().GetNamedBlocks().size(), back.file().GetNamedBlocks().size());
    }
    for (std::size_t cut = 1; cut < 200; cut += 13) {
        DWORD m = size - static_cast<DWORD>(cut);
        EXPECT_EQ(QERR_BAD_FORMAT, back.file().SetRawData(raw.data(), m, FALSE)) << cut;
    }
}

TEST(StgFile, StorePixelsKeepsTheSampleWidthAndChecksTheRectangle)
{
    Harness h;
    ASSERT_EQ(QERR_OK, h.Open({{0, false, "Image Block", stgtest::Picture(4, 3, 2, 2, &Ramp)}}));
    // The frame is 4 x 2 (row length 4); cut columns 1..2 of both rows.
    std::vector<WORD> samples = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(QERR_OUT_OF_RANGE, h.image().StorePixels(SAMPLES_16BIT, samples.data(), 16, 4, 2, 1, 0, 4, 1));
    EXPECT_EQ(QERR_SIZE_MISMATCH, h.image().StorePixels(SAMPLES_16BIT, samples.data(), 16, 3, 2, 0, 0, 0, 0));
    ASSERT_EQ(QERR_OK, h.image().StorePixels(SAMPLES_16BIT, samples.data(), 16, 4, 2, 1, 0, 2, 1));
    Obj expected;
    expected.u32(4).u32(2).u32(2).zeros(10).u16(2);
    expected.u16(6).u16(7).u16(0).u16(0).u16(2).u16(3).u16(0).u16(0);
    EXPECT_TRUE(qeltest::BytesEqual(expected.b, BlockBytes(Block(h.file(), u"Image Block"))));
    EXPECT_EQ(2, h.image().GetWidth());
    EXPECT_EQ(6, h.Sample(0, 1));
}

}  // namespace

namespace {

// Element names are compared as the compound file compares them, without case: a stream
// the SDK reads under another spelling is that stream, and is not added a second time.
TEST(StgFileNames, StreamsAreFoundWithoutCase)
{
    EXPECT_TRUE(qelstg::SameElementName(u"VOKR Data", u"vokr DATA"));
    EXPECT_TRUE(qelstg::SameElementName(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
    EXPECT_FALSE(qelstg::SameElementName(u"VOKR Data", u"VOKR Data "));
    EXPECT_FALSE(qelstg::SameElementName(u"\u00f7", u"\u00d7")) << "the division sign has no case";

    // The file's own derived data record under another spelling: read, kept, written once.
    Obj record;
    record.u32(1).u32(0).f32(-1.0f).u16(0).u32(0).u16(0).f32(-1.0f).f32(-1.0f).f32(7.0f).zeros(24).u16(4).zeros(10);
    ASSERT_EQ(68u, record.b.size());
    Obj stale;
    stale.u32(1).u32(24).u32(1).u32(1).u32(0).u32(0);
    const std::vector<Element> elements = {
        {0, false, "Image Block", stgtest::Picture(4, 4, 2, 2, &Ramp)},
        {0, false, "VOKR DATA", record.b},
        {0, false, "vokr mdef data", stale.b},
    };
    Harness h;
    ASSERT_EQ(QERR_OK, h.Open(elements));
    EXPECT_EQ(3u, h.file().GetNamedBlocks().size()) << "no second record was added";
    EXPECT_EQ(record.b, BlockBytes(Block(h.file(), u"VOKR Data")));
    StoredItemList ana, iso;
    auto spot = std::make_unique<CImageAnaItem>();
    spot->nType = ANA_SPOT;
    spot->points = {POINT{2, 1}};
    ana.push_back(std::move(spot));
    ASSERT_EQ(QERR_OK, h.file().StoreAnalyses(ana, iso));
    EXPECT_EQ(3u, h.file().GetNamedBlocks().size()) << "the measurement stream was replaced in place";
    ASSERT_EQ(QERR_OK, h.file().SaveFile(h.Path("saved.tmw").c_str()));

    Harness again;
    ASSERT_EQ(QERR_OK, again.file().Open(h.Path("saved.tmw").c_str()));
    EXPECT_EQ(3u, again.file().GetNamedBlocks().size());
    EXPECT_EQ(record.b, BlockBytes(Block(again.file(), u"VOKR Data"))) << "the file's record survives the save";
    EXPECT_EQ(1u, again.file().GetAnaItems().size());
    if (stgtest::HaveOlefile()) {
        std::vector<std::string> names;
        for (const std::string& line : stgtest::ReadWithOlefile((h.dir() / "saved.tmw").string()))
            names.push_back(line.substr(0, line.find('|')));
        EXPECT_EQ((std::vector<std::string>{"Image Block", "VOKR DATA", "vokr mdef data"}), names);
    }
}

// Two elements of one storage whose names differ only in case are one element to the
// compound file: the raw-data form that holds them is refused and what was held stays.
TEST(StgFileNames, TwinsInOneStorageAreRefused)
{
    Harness h;
    ASSERT_EQ(QERR_OK, h.Open(RichFile()));
    const std::size_t held = h.file().GetNamedBlocks().size();
    auto rawForm = [](const std::vector<std::pair<std::uint32_t, std::pair<std::uint32_t, std::u16string>>>& blocks) {
        Obj o;
        for (const auto& [kind, rest] : blocks) {
            const std::u16string& name = rest.second;
            const Bytes data = kind == 2 ? stgtest::Picture(4, 4, 2, 2, &Ramp) : Bytes{};
            o.u32(kind).u32(rest.first).u32(static_cast<std::uint32_t>(data.size())).u32(0);
            o.wide(name).zeros(2 * (64 - name.size())).u32(0).u32(0);
            o.b.insert(o.b.end(), data.begin(), data.end());
        }
        return o.b;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::pair<std::uint32_t, std::u16string>>> blocks;
        LONG code;
    };
    const Case cases[] = {
        {"streams_in_the_root", {{2, {0, u"Image Block"}}, {2, {0, u"IMAGE BLOCK"}}}, QERR_BAD_FORMAT},
        {"storage_and_stream", {{2, {0, u"Image Block"}}, {1, {0, u"Notes"}}, {2, {0, u"notes"}}}, QERR_BAD_FORMAT},
        {"in_a_sub_storage",
         {{2, {0, u"Image Block"}}, {1, {0, u"S"}}, {2, {1, u"Raw"}}, {2, {1, u"rAW"}}},
         QERR_BAD_FORMAT},
        {"same_name_in_two_storages",
         {{2, {0, u"Image Block"}}, {1, {0, u"S"}}, {2, {1, u"Image Block"}}, {1, {0, u"T"}}, {2, {1, u"image block"}}},
         QERR_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes raw = rawForm(c.blocks);
        DWORD n = static_cast<DWORD>(raw.size());
        EXPECT_EQ(c.code, h.file().SetRawData(raw.data(), n, FALSE));
        if (c.code != QERR_OK) {
            EXPECT_EQ(held, h.file().GetNamedBlocks().size());
        }
    }
}

}  // namespace
