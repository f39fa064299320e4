// Reading FFF files: both byte orders, plain and PNG pixels, half resolution, sequences,
// the camera record's values, text comments, palette, voice and detection.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "FffTestSupport.h"
#include "formats/fff/FffLayout.h"
#include "imagefile/ImageTypeDetector.h"

using namespace ffftest;

namespace {

// Builds options for the default synthetic file and changes only the byte order and the pixel
// coding, so every other field keeps its default: a warm spot on a cooler background.
fffsynth::Options Spot(bool big = false, bool png = false)
{
    fffsynth::Options o;
    o.bigEndian = big;
    o.png = png;
    return o;
}

// Reads info item n as text. A nonzero return is recorded as a test failure, and the string is
// still returned as the call left it.
std::u16string Info(CIRImage& image, LONG n)
{
    std::u16string s;
    EXPECT_EQ(0, image.GetInfoAsString(n, s));
    return s;
}

// Reads info item n as a number, in the same way as Info. It gives 0 when the call does not set
// the value.
double InfoDouble(CIRImage& image, LONG n)
{
    double d = 0;
    EXPECT_EQ(0, image.GetInfoAsDouble(n, d));
    return d;
}

}  // namespace

// The four cases cover each pairing of byte order and pixel coding. A decode step that works for
// only one order or one coding fails in just the matching trace.
TEST(FffRead, OpensEitherByteOrderWithPlainOrPngPixels)
{
    const struct {
        bool big;
        bool png;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.big ? "big-endian" : "little-endian") + (c.png ? ", PNG" : ", plain"));
        const fffsynth::Options o = Spot(c.big, c.png);
        Harness h;
        ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
        CFffImage& img = h.image();
        // Both the file object and its image report 61, the FFF type.
        EXPECT_EQ(61, h.file().GetImageType());
        EXPECT_EQ(61, img.GetImageType());
        EXPECT_FALSE(h.file().IsSeqFile());
        EXPECT_EQ(1, h.file().GetNumberOfImages());
        EXPECT_EQ(c.png ? TRUE : FALSE, h.file().IsPng());
        EXPECT_EQ(32, img.GetWidth());
        EXPECT_EQ(24, img.GetHeight());
        EXPECT_EQ(32, img.GetFrameWidth());
        EXPECT_EQ(3, img.GetSampleInfo());
        EXPECT_EQ(2, img.GetSampleLayout());

        // RawForTemp gives the raw value the synthesizer wrote for a temperature under the
        // camera's calibration. The corners hold the background and the centre (16, 12) of the 32
        // x 24 image holds the spot.
        const LONG cool = fffsynth::RawForTemp(o.camera, o.backgroundK);
        const LONG warm = fffsynth::RawForTemp(o.camera, o.spotK);
        EXPECT_EQ(cool, h.Sample(0, 0));
        EXPECT_EQ(cool, h.Sample(31, 23));
        EXPECT_EQ(warm, h.Sample(16, 12));
        // Reading a point back through the value table inverts that mapping to within 0.1 K. This
        // also shows that the calibration floats were read in the file's byte order.
        const AnaValue spot = h.ValueAt(16, 12);
        EXPECT_NEAR(o.spotK, spot.value, 0.1);
        EXPECT_EQ(VSTATE_VALUE, spot.state);
        EXPECT_NEAR(o.backgroundK, h.ValueAt(1, 1).value, 0.1);
        EXPECT_NEAR(o.spotK, img.GetImageMax().value, 0.1);
        EXPECT_NEAR(o.backgroundK, img.GetImageMin().value, 0.1);

        // Text items 4 to 7 come from fixed-width text fields of the camera record. One of them is
        // the 32-byte model field at offset 212, with the serial number after it.
        EXPECT_EQ(u"QEL Synth 320", Info(img, 4));
        EXPECT_EQ(u"SN0042", Info(img, 5));
        EXPECT_EQ(u"FOV 24", Info(img, 6));
        EXPECT_EQ(u"NOF", Info(img, 7));
        EXPECT_EQ(1700000000, img.GetImageTime());
        // Numeric items 4 and 5 are the stored level and span that the raw range below is derived
        // from.
        EXPECT_EQ(12000, InfoDouble(img, 4));
        EXPECT_EQ(4000, InfoDouble(img, 5));
        EXPECT_EQ(30, InfoDouble(img, 9));
        EXPECT_NEAR(393.15, InfoDouble(img, 6), 1e-4);
        EXPECT_NEAR(253.15, InfoDouble(img, 7), 1e-4);
        EXPECT_FLOAT_EQ(2.0f, img.GetMinScaleSpan());
        LONG lo = 0;
        LONG hi = 0;
        // Stored range = level -/+ span / 2: 12000 - 4000 / 2 = 10000 and 12000 + 4000 / 2 =
        // 14000.
        img.GetStoredRawRange(lo, hi);
        EXPECT_EQ(10000, lo);
        EXPECT_EQ(14000, hi);
        img.GetCalibratedRawRange(lo, hi);
        EXPECT_EQ(1, lo);
        EXPECT_EQ(65534, hi);
    }
}

TEST(FffRead, ParametersComeFromTheCameraRecord)
{
    // The record is big-endian, so each float must be swapped before it becomes a parameter.
    fffsynth::Options o = Spot(true);
    o.camera.emissivity = 0.9f;
    o.camera.distance = 3.0f;
    o.camera.reflTemp = 280.0f;
    o.camera.atmTemp = 290.0f;
    o.camera.relHum = 0.4f;
    // With true, the image takes its object parameters from the camera record instead of keeping
    // the harness's own.
    Harness h(true);
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    EXPECT_FLOAT_EQ(0.9f, h.params().GetEmissivity());
    EXPECT_FLOAT_EQ(3.0f, h.params().GetDistance());
    EXPECT_FLOAT_EQ(280.0f, h.params().GetAmbTemp());
    EXPECT_FLOAT_EQ(290.0f, h.params().GetAtmTemp());
    EXPECT_FLOAT_EQ(0.4f, h.params().GetRelHum());
    // Loading raises UEV_OBJPAR among the pending events, because the parameters changed.
    EXPECT_TRUE(h.image().GetPendingEvents() & UEV_OBJPAR);
    // A lower emissivity makes the same signal a warmer object.
    EXPECT_GT(h.ValueAt(16, 12).value, o.spotK + 1.0);
}

TEST(FffRead, HalfResolutionRecordReadsAtTwiceTheSize)
{
    fffsynth::Options o;
    o.width = 6;
    o.height = 4;
    // A gradient makes neighbouring stored samples differ, so each interpolated mean can be told
    // apart from a copied sample.
    o.pattern = fffsynth::Pattern::Gradient;
    o.halfResolution = true;
    for (bool png : {false, true}) {
        SCOPED_TRACE(png ? "PNG" : "plain");
        o.png = png;
        Harness h;
        ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
        CFffImage& img = h.image();
        ASSERT_EQ(12, img.GetWidth());
        ASSERT_EQ(8, img.GetHeight());
        EXPECT_EQ(TRUE, h.file().WasDoubled());
        EXPECT_EQ(6, img.GetSampleInfo());
        // s reads the synthesizer's stored sample of frame 0 at stored coordinates, that is, at
        // half the displayed ones.
        const auto s = [&](int x, int y) { return LONG{fffsynth::SampleAt(o, 0, x, y)}; };
        // Stored samples at even columns of even rows, means between them.
        EXPECT_EQ(s(2, 1), h.Sample(4, 2));
        // Displayed (5, 2) lies between stored (2, 1) and (3, 1). The shift by 1 halves their sum
        // and drops the remainder.
        EXPECT_EQ((s(2, 1) + s(3, 1)) >> 1, h.Sample(5, 2));
        EXPECT_EQ((s(2, 1) + s(2, 2)) >> 1, h.Sample(4, 3));
        // An odd column of an odd row takes the mean of four stored neighbours, with the sum
        // shifted right by 2.
        EXPECT_EQ((s(2, 1) + s(3, 1) + s(2, 2) + s(3, 2)) >> 2, h.Sample(5, 3));
        // The last column and the last row repeat their neighbours.
        EXPECT_EQ(h.Sample(10, 2), h.Sample(11, 2));
        EXPECT_EQ(h.Sample(5, 6), h.Sample(5, 7));
        EXPECT_EQ(h.Sample(10, 6), h.Sample(11, 7));
    }
}

TEST(FffRead, SequenceOfEqualBlocks)
{
    fffsynth::Options o;
    o.frames = 3;
    // A one-frame build gives the size of one block. Three frames are three such blocks back to
    // back with no extra header, as the size check shows.
    fffsynth::Options one = o;
    one.frames = 1;
    const Bytes block = fffsynth::BuildFff(one);
    Bytes file = fffsynth::BuildFff(o);
    ASSERT_EQ(3 * block.size(), file.size());
    // A trailing partial block is not an image.
    file.insert(file.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2));

    Harness h;
    ASSERT_EQ(0, h.Open(file));
    EXPECT_TRUE(h.file().IsSeqFile());
    EXPECT_EQ(3, h.file().GetNumberOfImages());
    const LONG warm = fffsynth::RawForTemp(o.camera, o.spotK);
    EXPECT_EQ(warm, h.Sample(16, 12));
    // MoveTo may jump out of order. The synthesizer raises the spot's raw value by 10 per frame,
    // so frame 2 reads warm + 20.
    ASSERT_EQ(0, h.file().MoveTo(2));
    EXPECT_EQ(warm + 20, h.Sample(16, 12));
    ASSERT_EQ(0, h.file().MoveTo(1));
    EXPECT_EQ(warm + 10, h.Sample(16, 12));
    // The frames are 0 to 2, and the trailing half block does not count as a fourth frame.
    EXPECT_EQ(QERR_NO_NEXT_IMAGE, h.file().MoveTo(3));
}

// Every block of a sequence carries its own records, the voice comment among them: frame
// k's voice comment is block k's.
TEST(FffRead, EachFrameOfASequenceHasItsOwnVoiceComment)
{
    fffsynth::Options o;
    Bytes file;
    for (int frame = 0; frame < 3; ++frame) {
        // Each block gets a 40-byte voice filled with a value of its own, 0xA0 plus the frame
        // number.
        o.voice.assign(40, static_cast<std::uint8_t>(0xA0 + frame));
        const Bytes block = fffsynth::BuildBlock(fffsynth::BuildRecords(o, frame), o.bigEndian);
        file.insert(file.end(), block.begin(), block.end());
    }
    Harness h;
    ASSERT_EQ(0, h.Open(file));
    ASSERT_EQ(3, h.file().GetNumberOfImages());
    // The order 0, 2, 1, 0 comes back to frame 0 after the others, so a voice left over from an
    // earlier frame would show. MoveTo is skipped when the frame is already current.
    for (const LONG frame : {0, 2, 1, 0}) {
        SCOPED_TRACE(frame);
        if (frame != h.file().GetCurrentIndex()) {
            ASSERT_EQ(0, h.file().MoveTo(frame));
        }
        ASSERT_EQ(40, h.file().GetSoundSize());
        Bytes sound(40);
        ASSERT_EQ(0, h.file().GetSound(sound.data(), 40));
        EXPECT_EQ(Bytes(40, static_cast<std::uint8_t>(0xA0 + frame)), sound);
    }
}

TEST(FffRead, SecondBlockWithoutMagicLeavesOneImage)
{
    fffsynth::Options o;
    o.frames = 2;
    Bytes file = fffsynth::BuildFff(o);
    // The two blocks are equal, so size / 2 is the first byte of the second block's magic.
    // Overwriting it leaves a single image and no sequence.
    file[file.size() / 2] = 'X';
    Harness h;
    ASSERT_EQ(0, h.Open(file));
    EXPECT_FALSE(h.file().IsSeqFile());
    EXPECT_EQ(1, h.file().GetNumberOfImages());
}

TEST(FffRead, TextCommentsComeFromTheTextRecord)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        fffsynth::Options o = Spot(big);
        // "Caf\xE9" is one byte per character and must come back as U+00E9. The backslash must
        // stay literal in the value.
        o.comments = {{"Building", "North wall"}, {"Caf\xE9", "back\\slash"}};
        Harness h;
        ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
        ASSERT_EQ(2, h.comments().GetCount());
        std::u16string value;
        EXPECT_EQ(0, h.comments().GetByName(u"Building", value));
        EXPECT_EQ(u"North wall", value);
        EXPECT_EQ(0, h.comments().GetByName(u"Caf\u00e9", value));
        EXPECT_EQ(u"back\\slash", value);
        // Entries loaded from the file carry the fromFile mark.
        EXPECT_TRUE(h.comments().Entries()[0].fromFile);
    }
}

TEST(FffRead, PaletteAndVoiceRecords)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        fffsynth::Options o = Spot(big);
        o.palette = true;
        o.voice = {1, 2, 3, 4, 5, 6, 7};
        Harness h;
        ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
        // The palette header is in host order after loading, with its mark at 28.
        DWORD size = 0;
        ASSERT_EQ(0, h.file().GetPaletteSize(size));
        // The palette block is a 112-byte header followed by 3 bytes per colour.
        ASSERT_EQ(112u + 3 * fffsynth::kPaletteColours, size);
        Bytes pal(size);
        ASSERT_EQ(0, h.file().GetPalette(pal.data(), size));
        // The first word is the colour count, read here in little-endian order.
        EXPECT_EQ(fffsynth::kPaletteColours, U16(pal, 0));
        EXPECT_EQ(53, U16(pal, 28));
        // The sound comes without the voice record's header.
        EXPECT_EQ(TRUE, h.file().HasSoundBlock());
        ASSERT_EQ(7, h.file().GetSoundSize());
        Bytes sound(7);
        ASSERT_EQ(0, h.file().GetSound(sound.data(), 7));
        EXPECT_EQ(o.voice, sound);
        EXPECT_EQ(1, h.file().GetSoundFormat());
    }
}

TEST(FffRead, FileWithoutVoiceHasNoSound)
{
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(Spot())));
    // b is prefilled with 9 so the call's effect is visible: GetSound fails with QERR_NO_SOUND and
    // still zeroes the first byte.
    BYTE b[4] = {9, 9, 9, 9};
    EXPECT_EQ(0, h.file().GetSoundSize());
    EXPECT_EQ(QERR_NO_SOUND, h.file().GetSound(b, 4));
    EXPECT_EQ(0, b[0]);
}

TEST(FffRead, MeasurementRecordIsReadFromVersion256)
{
    // The versions lie on either side of 256, the first one at which the record is read.
    for (std::uint32_t version : {255u, 256u}) {
        SCOPED_TRACE(version);
        auto records = fffsynth::BuildRecords(Spot(), 0);
        Bytes measure(20, 0);
        PutU16(measure, 0, 1);   // host order
        PutU16(measure, 2, 20);  // first item at the end: no items
        PutU16(measure, 4, 36);
        PutU16(measure, 6, 7);   // pixel-format word
        // The fields are type, subtype, version, index and the data.
        records.push_back({qelfff::REC_MEASURE, 1, version, 1, measure});
        Harness h;
        ASSERT_EQ(0, h.Open(fffsynth::BuildBlock(records, false)));
        // From version 256 the pixel-format word 7 replaces the sample info 3, and the 20-byte
        // record is kept as the analysis block. At 255 neither happens.
        EXPECT_EQ(version >= 256 ? 7 : 3, h.image().GetSampleInfo());
        EXPECT_EQ(version >= 256 ? 20u : 0u, h.file().AnalysisBlock().Size());
    }
}

TEST(FffRead, FrameRateZeroReadsFifty)
{
    fffsynth::Options o = Spot();
    o.camera.frameRate = 0;
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    // A stored frame rate of 0 is reported as 50.
    EXPECT_EQ(50, InfoDouble(h.image(), 9));
}

TEST(FffRead, TextFieldsEndAtTheirWidth)
{
    fffsynth::Options o = Spot();
    Bytes file = fffsynth::BuildFff(o);
    // Directory entry 1 of the synthetic file is the camera record, which its type 32 confirms.
    const Entry camera = Directory(file)[1];
    ASSERT_EQ(32, camera.type);
    // A model text filling its 32 bytes without a terminator runs into the serial number.
    for (std::size_t i = 0; i < 32; ++i) file[camera.offset + 212 + i] = 'M';
    Harness h;
    ASSERT_EQ(0, h.Open(file));
    EXPECT_EQ(std::u16string(32, u'M'), Info(h.image(), 4));
    // The serial number is unharmed because each text field is cut at its own width.
    EXPECT_EQ(u"SN0042", Info(h.image(), 5));
}

TEST(FffRead, DetectionByMagic)
{
    Harness h;
    const std::u16string fff = h.Put("a.fff", fffsynth::BuildFff(Spot()));
    LONG type = -1;
    EXPECT_EQ(0, CImageTypeDetector::DetectImageType(fff.c_str(), &type));
    EXPECT_EQ(61, type);
    Bytes other = fffsynth::BuildFff(Spot());
    // Byte 2 is the third 'F' of the magic, so the file is no longer detected.
    other[2] = 'G';
    const std::u16string notFff = h.Put("b.fff", other);
    EXPECT_EQ(QERR_UNKNOWN_FORMAT, CImageTypeDetector::DetectImageType(notFff.c_str(), &type));
    // A failed detection also resets the type to 0.
    EXPECT_EQ(0, type);
    const std::u16string tiny = h.Put("c.fff", Bytes{'F', 'F', 'F', 0});
    // Four bytes with the whole magic are still too short to be detected.
    EXPECT_EQ(QERR_UNKNOWN_FORMAT, CImageTypeDetector::DetectImageType(tiny.c_str(), &type));
}

// A file put together by hand, field by field, in little-endian order: 2 x 2 samples.
TEST(FffRead, HandWrittenLittleEndianFile)
{
    // The file starts with a 64-byte header, then directory entries at 64 and 96. The record data
    // are appended from 128 on.
    Bytes f(64 + 2 * 32, 0);
    f[0] = 'F';
    f[1] = 'F';
    f[2] = 'F';
    PutU32(f, 20, 100);  // version
    PutU32(f, 24, 64);   // directory offset
    PutU32(f, 28, 2);    // entries
    // A byte-order word of 1 marks little-endian. The Directory helper takes any other value as
    // big-endian.
    PutU16(f, 36, 1);    // little-endian
    // entry 0: pixels, plain, at 128, 32 + 8 bytes
    PutU16(f, 64 + 0, 1);
    PutU16(f, 64 + 2, 2);
    PutU32(f, 64 + 12, 128);
    PutU32(f, 64 + 16, 40);
    // entry 1: camera record at 168, 1148 bytes
    PutU16(f, 96 + 0, 32);
    PutU16(f, 96 + 2, 1);
    PutU32(f, 96 + 12, 168);
    PutU32(f, 96 + 16, 1148);
    Bytes pix(40, 0);
    // The pixel header holds the first word 2, width 2 and height 2. The last valid column and row
    // follow at 12 and 16.
    PutU16(pix, 0, 2);
    PutU16(pix, 2, 2);
    PutU16(pix, 4, 2);
    PutU16(pix, 12, 1);  // last valid column
    PutU16(pix, 16, 1);  // last valid row
    // The samples are row-major: (0, 0) = 5000, (1, 0) = 6000, (0, 1) = 7000 and (1, 1) = 8000.
    for (int i = 0; i < 4; ++i) PutU16(pix, 32 + 2 * i, static_cast<std::uint16_t>(5000 + 1000 * i));
    Bytes cam(1148, 0);
    // The camera record starts with the same header words as the pixel record.
    PutU16(cam, 0, 2);
    PutU16(cam, 2, 2);
    PutU16(cam, 4, 2);
    PutU16(cam, 12, 1);
    PutU16(cam, 16, 1);
    const auto putF = [&](std::size_t at, float v) { PutU32(cam, at, std::bit_cast<std::uint32_t>(v)); };
    putF(32, 1.0f);     // emissivity
    putF(40, 293.15f);  // reflected
    putF(44, 293.15f);  // atmosphere
    putF(52, 1.0f);     // optics transmission
    putF(56, 1.0f);     // atmospheric transmission
    putF(88, 1.0e6f);   // R
    putF(92, 1400.0f);  // B
    putF(96, 1.0f);     // F
    putF(152, 423.15f);
    putF(156, 233.15f);
    putF(160, 413.15f);
    putF(164, 243.15f);
    putF(780, 1.0f);    // J1
    PutU16(cam, 784, 1);
    PutU16(cam, 786, 60000);
    // Level 6000 and span 2000 give the stored range checked below: 6000 - 1000 = 5000 to 6000 +
    // 1000 = 7000.
    PutU32(cam, 824, 6000);  // level
    PutU32(cam, 828, 2000);  // span
    PutU32(cam, 900, 86400);
    PutU16(cam, 1124, 9);
    const char model[] = "HAND";
    std::copy(model, model + 4, cam.begin() + 212);
    f.insert(f.end(), pix.begin(), pix.end());
    f.insert(f.end(), cam.begin(), cam.end());

    Harness h;
    ASSERT_EQ(0, h.Open(f));
    EXPECT_EQ(2, h.image().GetWidth());
    EXPECT_EQ(5000, h.Sample(0, 0));
    EXPECT_EQ(8000, h.Sample(1, 1));
    EXPECT_EQ(86400, h.image().GetImageTime());
    EXPECT_EQ(9, InfoDouble(h.image(), 9));
    EXPECT_EQ(u"HAND", Info(h.image(), 4));
    LONG lo = 0;
    LONG hi = 0;
    h.image().GetStoredRawRange(lo, hi);
    EXPECT_EQ(5000, lo);
    EXPECT_EQ(7000, hi);
    // Raw 8000 is the object signal of 1400 / ln(1e6 / 8000 + 1) K.
    EXPECT_NEAR(289.48, h.ValueAt(1, 1).value, 0.1);
}
