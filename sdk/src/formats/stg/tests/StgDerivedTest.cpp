// What a structured-storage file's derived data record ("VOKR Data") gives the image of a
// radiometric source carried in streams (object parameters, stored scale, zoom), signal
// units converted through the image in every output mode, isotherm limits kept in kelvin
// across a save, and every source kind saved and opened again. The files come from the
// synthetic writer of the older formats.
#include <cmath>

#include "QelError.h"
#include "StgSynth.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"
#include "bytes/ByteCursor.h"
#include "formats/stg/tests/StgTestSupport.h"
#include "formats/tiff/TiffFile.h"
#include "imagecomp/tests/ImageCompTestSupport.h"
#include "imagefile/ImageTypeDetector.h"
#include "isotherm/Isotherm.h"
#include "radiometry/QelUnits.h"

using stgtest::Harness;

namespace {

// The 16-bit camera of the synthetic writer with emissivity 1 and a filter (no
// atmospheric estimate): gain 1 and offset 0, so that a signal S is the temperature of the
// calibration table, 253.15 K + (S - 1000) / 100, and a stream sample is S / 8.
legacysynth::TmwRecipe Camera(int source)
{
    legacysynth::TmwRecipe r;
    r.source = source;
    r.camera.emissivity100 = 100;
    r.camera.lensFilter = 0x21;
    return r;
}

double PlainKelvin(double s) { return 253.15 + (s - 1000.0) / 100.0; }

LONG Open(Harness& h, const legacysynth::TmwRecipe& recipe, const std::string& name = "image.tmw")
{
    const std::string path = (h.dir() / name).string();
    EXPECT_TRUE(legacysynth::WriteCompoundFile(path, legacysynth::MakeTmwElements(recipe)));
    return h.file().Open(h.Path(name).c_str());
}

stgtest::Bytes StreamBytes(CStgFile& file, const std::u16string& name)
{
    const CFileBlock* block = file.FindStream(name);
    return block ? stgtest::Bytes(block->Data(), block->Data() + block->Size()) : stgtest::Bytes{};
}

const CImageIsoItem& Iso(CImgFile& file, std::size_t i)
{
    return *dynamic_cast<const CImageIsoItem*>(file.GetIsoItems().at(i).get());
}

}  // namespace

// The record's values go over those of the camera's own block, for every radiometric kind.
TEST(StgDerived, TheRecordsObjectParametersGoOverTheSourcesOwn)
{
    legacysynth::DerivedRecipe d;
    d.ambUnit = 2;
    d.amb = 25.0f;
    d.distance = 7.0f;
    d.estTrans = 0.9f;
    d.optTemp = 290.0f;
    d.optTrans = 0.8f;
    d.atmTemp = 280.0f;
    d.humidity = 0.3f;
    for (int source : {1, 32, 33, 35}) {
        SCOPED_TRACE(source);
        legacysynth::TmwRecipe r = Camera(source);
        Harness plain;
        plain.image().SetUseImageObjParams(TRUE);
        ASSERT_EQ(QERR_OK, Open(plain, r));
        // Without a record of its own the file's values are the camera's.
        EXPECT_NE(7.0f, plain.image().GetObjParams()->GetDistance());

        r.derived = d;
        Harness h;
        h.image().SetUseImageObjParams(TRUE);
        ASSERT_EQ(QERR_OK, Open(h, r));
        EXPECT_EQ(source, h.file().GetSourceType());
        const CQelObjParams& p = *h.image().GetObjParams();
        EXPECT_FLOAT_EQ(298.15f, p.GetAmbTemp());
        EXPECT_FLOAT_EQ(7.0f, p.GetDistance());
        EXPECT_TRUE(p.GetUseEstTransmission());
        EXPECT_FLOAT_EQ(0.9f, p.GetEstTransmission());
        EXPECT_FLOAT_EQ(290.0f, p.GetExtOptTemp());
        EXPECT_FLOAT_EQ(0.8f, p.GetExtOptTrans());
        EXPECT_FLOAT_EQ(280.0f, p.GetAtmTemp());
        EXPECT_FLOAT_EQ(0.3f, p.GetRelHum());
    }
}

// A value the user sets is written into the record as well, so that the record does not
// put the file's old value back when the saved file opens again.
TEST(StgDerived, ParametersSetByTheUserSurviveASave)
{
    for (int source : {1, 32, 33}) {
        SCOPED_TRACE(source);
        legacysynth::TmwRecipe r = Camera(source);
        r.derived = legacysynth::DerivedRecipe{};
        r.derived->distance = 7.0f;
        Harness h;
        h.image().SetUseImageObjParams(TRUE);
        ASSERT_EQ(QERR_OK, Open(h, r));
        h.image().SetUseImageObjParams(FALSE);
        ASSERT_EQ(QERR_OK, h.image().GetObjParams()->SetDistance(12.0));
        ASSERT_EQ(QERR_OK, h.image().GetObjParams()->SetAtmTemp(275.0));
        ASSERT_EQ(QERR_OK, h.image().UpdateConversion());
        ASSERT_EQ(QERR_OK, h.file().SaveFile(h.Path("saved.tmw").c_str()));
        Harness again;
        again.image().SetUseImageObjParams(TRUE);
        ASSERT_EQ(QERR_OK, again.file().Open(h.Path("saved.tmw").c_str()));
        EXPECT_FLOAT_EQ(12.0f, again.image().GetObjParams()->GetDistance());
        EXPECT_FLOAT_EQ(275.0f, again.image().GetObjParams()->GetAtmTemp());
    }
}

// The record's scale limits, in its unit, become the stored scale in raw values through the
// image (the 16-bit camera's stream samples are eight times coarser than its signal),
// limited to the samples' range; the record then holds them as raw values.
TEST(StgDerived, TheRecordsScaleBecomesTheStoredScale)
{
    struct Case {
        const char* name;
        int source;
        std::uint16_t unit;
        float first, second;
        LONG low, high;
        bool fromTemperatureInfo;
    };
    const Case cases[] = {
        {"celsius_either_order", 33, 2, 100.0f, 0.0f, 375, 1625, false},
        {"kelvin", 33, 4, 273.15f, 373.15f, 375, 1625, false},
        {"fahrenheit", 33, 8, 32.0f, 212.0f, 375, 1625, false},
        {"object_signal", 33, 1, 3000.0f, 13000.0f, 375, 1625, false},
        {"raw_limited_to_the_samples", 33, 16, 5.0f, 40000.0f, 5, 32768, false},
        {"from_the_temperature_information", 33, 2, 100.0f, 0.0f, 375, 1625, true},
        {"eight_bit_raw", 35, 16, 0.0f, 300.0f, 1, 255, false},
        {"ostri_raw", 32, 16, 20.0f, 300.0f, 20, 255, false},
        {"no_unit_keeps_the_cameras", 33, 0, 100.0f, 0.0f, 10000 / 8, 30000 / 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        legacysynth::TmwRecipe r = Camera(c.source);
        if (c.fromTemperatureInfo) {
            r.tempScaleUnit = c.unit;
            r.tail[0] = c.second;  // tail value 1 is the record's second limit
            r.tail[1] = c.first;
        } else {
            r.derived = legacysynth::DerivedRecipe{};
            r.derived->scaleUnit = c.unit;
            r.derived->scaleFirst = c.first;
            r.derived->scaleSecond = c.second;
        }
        Harness h;
        h.image().SetUseImageObjParams(TRUE);
        ASSERT_EQ(QERR_OK, Open(h, r));
        LONG low = 0, high = 0;
        h.image().GetStoredRawRange(low, high);
        EXPECT_EQ(c.low, low);
        EXPECT_EQ(c.high, high);
        if (c.unit == 0) continue;
        const stgtest::Bytes record = StreamBytes(h.file(), u"VOKR Data");
        ASSERT_EQ(68u, record.size());
        const qel::ByteReader in(record);
        EXPECT_EQ(16, in.at(18, 2).u16()) << "the record holds raw values now";
        EXPECT_EQ(std::min(c.low, c.high), std::lround(std::min(in.at(20, 4).f32(), in.at(24, 4).f32())));
        EXPECT_EQ(c.high, std::lround(std::max(in.at(20, 4).f32(), in.at(24, 4).f32())));

        ASSERT_EQ(QERR_OK, h.file().SaveFile(h.Path("saved.tmw").c_str()));
        Harness again;
        again.image().SetUseImageObjParams(TRUE);
        ASSERT_EQ(QERR_OK, again.file().Open(h.Path("saved.tmw").c_str()));
        again.image().GetStoredRawRange(low, high);
        EXPECT_EQ(c.low, low);
        EXPECT_EQ(c.high, high);
    }
}

TEST(StgDerived, TheOstriCameraTakesTheRecordsZoom)
{
    legacysynth::TmwRecipe r = Camera(32);
    for (float zoom : {2.5f, -1.0f}) {
        SCOPED_TRACE(zoom);
        r.derived = legacysynth::DerivedRecipe{};
        r.derived->zoom = zoom;
        Harness h;
        ASSERT_EQ(QERR_OK, Open(h, r));
        float z = 0, px = 0, py = 0;
        h.image().GetZoom(z, px, py);
        EXPECT_FLOAT_EQ(zoom > 0 ? zoom : 1.0f, z);
    }
}

// Reflected temperatures and isotherm limits given in object signal (unit kind 1) or signal
// (16) become kelvin through the image's calibration whatever the image shows.
TEST(StgDerived, SignalUnitKindsConvertInEveryOutputMode)
{
    Harness h;
    h.image().SetUseImageObjParams(TRUE);
    ASSERT_EQ(QERR_OK, Open(h, Camera(33)));
    struct Unit {
        std::int16_t kind;
        float refl, low, high;
    };
    // A stream sample of 2000 is the signal 16000.
    const Unit units[] = {{16, 2000.0f, 2000.0f, 2400.0f}, {1, 16000.0f, 16000.0f, 19200.0f}};
    for (LONG code : {LONG{OUT_SIGNAL}, LONG{OUT_SIGNAL + 2}, LONG{OUT_OBJSIG + 2}, LONG{OUT_TEMP + 2}, LONG{OUT_TEMP}}) {
        LONG asked = code;
        ASSERT_EQ(QERR_OK, h.image().SetOutputType(asked, TRUE));
        for (const Unit& u : units) {
            SCOPED_TRACE(testing::Message() << "output " << code << ", unit kind " << u.kind);
            stgtest::Obj tools;
            tools.i16(1).cls("CSpotToolObj").common(1);
            tools.u16(1).u16(0).f32(u.refl).f32(0.0f).zeros(2).i16(32).i16(32).zeros(18);
            qelstg::ToolContext ctx;
            ctx.nUnitKind = static_cast<WORD>(u.kind);
            ctx.pImage = &h.image();
            const StoredItemList items = qelstg::ParseImageTools(tools.b, ctx);
            ASSERT_EQ(1u, items.size());
            const auto& spot = *dynamic_cast<const CImageAnaItem*>(items[0].get());
            EXPECT_EQ(4, spot.objParams.GetOverrides());
            EXPECT_NEAR(PlainKelvin(16000.0), spot.objParams.GetAmbTemp(), 1e-3);

            stgtest::Obj iso;
            iso.i16(2).cls("CIsoTool").common(0).zeros(2).f32(u.low).f32(u.high).zeros(10).i16(u.kind);
            iso.u16(0x8001).common(1).zeros(2).f32(20.0f).f32(30.0f).zeros(10).i16(2);
            const StoredItemList isotherms = qelstg::ParseIsotherms(iso.b, &h.image());
            ASSERT_EQ(2u, isotherms.size()) << "the list goes on after the signal isotherm";
            const auto& first = *dynamic_cast<const CImageIsoItem*>(isotherms[0].get());
            // The limits in the image's output: through kelvin back to what was stored.
            double low = u.low, high = u.high;
            ASSERT_TRUE(h.image().ConvertValueFrom(u.kind == 16 ? OUT_SIGNAL + 2 : OUT_OBJSIG + 2, low));
            ASSERT_TRUE(h.image().ConvertValueFrom(u.kind == 16 ? OUT_SIGNAL + 2 : OUT_OBJSIG + 2, high));
            EXPECT_NEAR(low, first.dLow, 1e-3 + std::abs(low) * 1e-4);
            EXPECT_NEAR(high, first.dHigh, 1e-3 + std::abs(high) * 1e-4);
            EXPECT_EQ(h.image().GetOutputType(), first.nOutputType);
        }
    }
}

// Isotherm limits of any output are stored in kelvin and come back at the same level.
TEST(StgDerived, IsothermLimitsSurviveASaveUnderSignalOutputs)
{
    struct Case {
        const char* name;
        LONG code;
        double low, high;
    };
    const Case cases[] = {
        {"signal", OUT_SIGNAL + 2, 2000.0, 2400.0},
        {"object_signal", OUT_OBJSIG + 2, 16000.0, 19200.0},
        {"celsius", OUT_TEMP, 130.0, 162.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.image().SetUseImageObjParams(TRUE);
        ASSERT_EQ(QERR_OK, Open(h, Camera(33)));
        LONG code = c.code;
        ASSERT_EQ(QERR_OK, h.image().SetOutputType(code, TRUE));
        StoredItemList ana, iso;
        auto item = std::make_unique<CImageIsoItem>();
        item->nId = 1;
        item->nType = ISO_INTERVAL;
        item->dLow = c.low;
        item->dHigh = c.high;
        item->nOutputType = h.image().GetOutputType();
        iso.push_back(std::move(item));
        ASSERT_EQ(QERR_OK, h.file().StoreAnalyses(ana, iso));
        // The record: high limit at 24 + 31, low at 24 + 39, both kelvin.
        const stgtest::Bytes mdef = StreamBytes(h.file(), u"VOKR Mdef Data");
        const qel::ByteReader in(mdef);
        EXPECT_NEAR(PlainKelvin(19200.0), in.at(24 + 31, 8).f64(), 1e-3);
        EXPECT_NEAR(PlainKelvin(16000.0), in.at(24 + 39, 8).f64(), 1e-3);

        ASSERT_EQ(QERR_OK, h.file().SaveFile(h.Path("saved.tmw").c_str()));
        // Opened again by the same image, which still shows the output they were set in.
        ASSERT_EQ(QERR_OK, h.file().Open(h.Path("saved.tmw").c_str()));
        ASSERT_EQ(1u, h.file().GetIsoItems().size());
        ASSERT_EQ(c.code, h.image().GetOutputType());
        EXPECT_NEAR(c.low, Iso(h.file(), 0).dLow, 0.5);
        EXPECT_NEAR(c.high, Iso(h.file(), 0).dHigh, 0.5);
        // A new image shows temperatures.
        Harness again;
        again.image().SetUseImageObjParams(TRUE);
        ASSERT_EQ(QERR_OK, again.file().Open(h.Path("saved.tmw").c_str()));
        ASSERT_EQ(1u, again.file().GetIsoItems().size());
        ASSERT_TRUE(qelrad::IsTemperatureOutput(again.image().GetOutputType()));
        EXPECT_NEAR(again.image().KelvinToUnit(PlainKelvin(16000.0)), Iso(again.file(), 0).dLow, 1e-3);
        EXPECT_NEAR(again.image().KelvinToUnit(PlainKelvin(19200.0)), Iso(again.file(), 0).dHigh, 1e-3);
    }
}

// A save writes what the format's own reader opens again, for every source kind, with its
// measurements and the streams it does not interpret.
TEST(StgDerived, EverySourceKindOpensAgainAfterASave)
{
    for (int source : {1, 32, 33, 35, 36, 999}) {
        SCOPED_TRACE(source);
        legacysynth::TmwRecipe r = Camera(source);
        r.spots = {legacysynth::StgSpot{}};
        r.spots[0].x = 3;
        r.spots[0].y = 4;
        r.isotherms = {legacysynth::StgIsotherm{0, 20.0f, 30.0f, 2}};
        r.extra = {{0, true, "Extras", {}}, {1, false, "Notes", {1, 2, 3}}};
        Harness h;
        ASSERT_EQ(QERR_OK, Open(h, r));
        EXPECT_EQ(source, h.file().GetSourceType());
        ASSERT_EQ(1u, h.file().GetAnaItems().size());
        ASSERT_EQ(QERR_OK, h.file().StoreAnalyses(h.file().GetAnaItems(), h.file().GetIsoItems()));
        const LONG sample = h.Sample(2, 1);
        ASSERT_EQ(QERR_OK, h.file().SaveFile(h.Path("saved.tmw").c_str()));
        LONG type = 0;
        ASSERT_EQ(QERR_OK, CImageTypeDetector::DetectImageType(h.Path("saved.tmw").c_str(), &type));
        EXPECT_EQ(37, type);
        Harness again;
        ASSERT_EQ(QERR_OK, again.file().Open(h.Path("saved.tmw").c_str()));
        EXPECT_EQ(source, again.file().GetSourceType());
        EXPECT_EQ(sample, again.Sample(2, 1));
        EXPECT_EQ(h.file().GetNamedBlocks().size(), again.file().GetNamedBlocks().size());
        ASSERT_EQ(1u, again.file().GetAnaItems().size());
        const auto& spot = *dynamic_cast<const CImageAnaItem*>(again.file().GetAnaItems()[0].get());
        EXPECT_EQ((stgtest::PointList{{3, 4}}), stgtest::Points(spot.points));
        EXPECT_EQ(1u, again.file().GetIsoItems().size());
    }
}

// The image component shows the image a file of a radiometric source makes while it opens
// (the file replaces the plain image it was created with), with the component's settings.
TEST(StgDerived, TheImageComponentShowsTheImageTheFileMakes)
{
    imagecomptest::Rig rig;
    legacysynth::TmwRecipe r = Camera(33);
    r.derived = legacysynth::DerivedRecipe{};
    r.derived->distance = 5.0f;
    r.isotherms = {legacysynth::StgIsotherm{0, 140.0f, 160.0f, 2}};
    ASSERT_TRUE(legacysynth::WriteCompoundFile((rig.dir / "image.tmw").string(), legacysynth::MakeTmwElements(r)));
    ASSERT_HR(S_OK, rig.Itf().put_TempUnit(0));  // Celsius
    ASSERT_HR(S_OK, rig.Itf().put_DistUnit(0));  // metres
    ASSERT_EQ(0, rig.Open(rig.dir.wide("image.tmw")));
    double distance = 0.0;
    ASSERT_HR(S_OK, rig.Itf().get_ObjectDistance(&distance));
    EXPECT_DOUBLE_EQ(5.0, distance);
    // The warmest sample, 2270 at (31, 23), is the signal 18160: 151.6 degrees Celsius.
    double high = 0.0;
    SHORT state = 0;
    LONG error = -1;
    ASSERT_HR(S_OK, rig.Itf().GetImageInfoAsOutput(1, &high, &state, &error));
    EXPECT_EQ(0, error);
    EXPECT_NEAR(151.6, high, 1e-4);
}
