// Saving FFF files: the header and directory to the byte, round trips of every kind of
// file, the saved form of half-resolution and PNG pixels, the raw-data form, and saves that
// fail without harming what they were to replace.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <string>

#include "../../../../tests/SdkTestSupport.h"
#include "FffTestSupport.h"
#include "QelIRSDK.h"
#include "com/atl.h"
#include "formats/fff/FffLayout.h"
#include "image/ImageScale.h"
#include "win/file.h"

using namespace ffftest;

namespace {

// Builds the trace label from the options a case changed.
std::string Name(const fffsynth::Options& o)
{
    std::string s = o.bigEndian ? "big-endian" : "little-endian";
    if (o.png) s += ", PNG";
    if (o.halfResolution) s += ", half resolution";
    if (o.foreignRecord) s += ", foreign record";
    return s;
}

Bytes Saved(Harness& h, const std::string& name = "saved.fff")
{
    // Saves into the harness folder and reads the bytes back. A failed save is recorded, and the
    // read then yields whatever the file holds, possibly nothing.
    EXPECT_EQ(0, h.file().SaveFile((h.dir() / name).u16string().c_str()));
    return h.Read(name);
}

std::vector<LONG> AllSamples(Harness& h)
{
    // Collects the samples row-major over the displayed size. Points outside the valid window
    // appear as -1.
    std::vector<LONG> out;
    for (LONG y = 0; y < h.image().GetHeight(); ++y)
        for (LONG x = 0; x < h.image().GetWidth(); ++x) out.push_back(h.Sample(x, y));
    return out;
}

class TestPalette : public IFffPaletteSource {
public:
    // When true, the file keeps its own palette record. Otherwise the save writes BuildFffBlock's
    // bytes.
    bool useImagePalette = true;
    Bytes block;
    bool UsesImagePalette() override { return useImagePalette; }
    LONG BuildFffBlock(std::vector<BYTE>& out) override
    {
        out = block;
        return 0;
    }
};

class TestScale : public IImageScale {
public:
    double min = 0;
    double max = 0;
    // A fixed scale: only GetMinMax carries data, which is what StoreScale reads. The other calls
    // do nothing.
    LONG NewImageArrived(CIRImage&, BOOL) override { return 0; }
    LONG TableMustFollow(CIRImage&) override { return 0; }
    LONG ImageValuesChanged(CIRImage&) override { return 0; }
    void GetMinMax(double& dMin, double& dMax) const override
    {
        dMin = min;
        dMax = max;
    }
    ImageScaleLut GetLut() const override { return {}; }
};

}  // namespace

TEST(FffWrite, HeaderAndDirectoryAreWrittenBigEndianToTheByte)
{
    fffsynth::Options o;
    o.comments = {{"A", "B"}};
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    const Bytes saved = Saved(h);
    // Pixels 32 + 32 x 24 x 2 = 1568 bytes at 160, the camera record 1148 bytes at 1728,
    // the text record 64 bytes at 2876.
    const Bytes expected = {
        'F', 'F', 'F', 0, 'Q', 'E', 'L', ' ', 'I', 'R', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // magic, creator
        0, 0, 0, 100, 0, 0, 0, 64, 0, 0, 0, 3, 0, 0, 0, 2,                          // version, dir, n, next
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                             // byte order 0, reserved
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                         // reserved
        0, 1, 0, 2, 0, 0, 0, 100, 0, 0, 0, 1, 0, 0, 0, 160, 0, 0, 0x06, 0x20,       // pixels
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 32, 0, 1, 0, 0, 0, 102, 0, 0, 0, 1, 0, 0, 0x06, 0xC0, 0, 0, 0x04, 0x7C,  // camera record
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 35, 0, 1, 0, 0, 0, 101, 0, 0, 0, 1, 0, 0, 0x0B, 0x3C, 0, 0, 0, 64,       // text record
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    ASSERT_GE(saved.size(), expected.size());
    EXPECT_BYTES(expected, std::span<const BYTE>(saved.data(), expected.size()));
    // The text record is the last one, so the file ends right after its 64 bytes.
    ASSERT_EQ(2876u + 64u, saved.size());

    const Bytes original = fffsynth::BuildFff(o);
    EXPECT_BYTES(RecordOf(original, 1), Bytes(saved.begin() + 160, saved.begin() + 1728));
    EXPECT_BYTES(RecordOf(original, 32), Bytes(saved.begin() + 1728, saved.begin() + 2876));
    // The text is 9 + 21 + 21 = 51 bytes. Adding the 12-byte header and one terminator gives the
    // 64 bytes in the directory.
    const std::string text = ".0 index\n.0.label unicode \"A\"\n.0.value unicode \"B\"\n";
    Bytes record = {53, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    record.insert(record.end(), text.begin(), text.end());
    record.push_back(0);
    EXPECT_BYTES(record, Bytes(saved.begin() + 2876, saved.end()));
}

TEST(FffWrite, EverySavedFileReopensToTheSameImage)
{
    // Case 0 keeps all defaults. Case 5 combines big-endian, PNG, half resolution, a foreign
    // record, a palette, a voice and a non-ASCII comment.
    std::vector<fffsynth::Options> cases(6);
    cases[1].bigEndian = true;
    cases[2].png = true;
    cases[3].bigEndian = cases[3].png = true;
    cases[4].halfResolution = true;
    cases[4].pattern = fffsynth::Pattern::Gradient;
    cases[5].bigEndian = cases[5].png = cases[5].halfResolution = cases[5].foreignRecord = true;
    cases[5].palette = true;
    cases[5].voice = {9, 8, 7};
    cases[5].comments = {{"Object", "Pump \xB0"}};
    for (const fffsynth::Options& o : cases) {
        SCOPED_TRACE(Name(o));
        Harness first;
        ASSERT_EQ(0, first.Open(fffsynth::BuildFff(o)));
        const Bytes saved = Saved(first);
        Harness second;
        ASSERT_EQ(0, second.Open(saved));
        EXPECT_EQ(first.image().GetWidth(), second.image().GetWidth());
        EXPECT_EQ(first.image().GetHeight(), second.image().GetHeight());
        EXPECT_EQ(AllSamples(first), AllSamples(second));
        EXPECT_EQ(first.file().IsPng(), second.file().IsPng());
        EXPECT_EQ(first.file().WasDoubled(), second.file().WasDoubled());
        EXPECT_NEAR(first.ValueAt(16, 12).value, second.ValueAt(16, 12).value, 1e-9);
        EXPECT_EQ(first.image().GetImageTime(), second.image().GetImageTime());
        EXPECT_EQ(first.params().GetEmissivity(), second.params().GetEmissivity());
        ASSERT_EQ(first.comments().GetCount(), second.comments().GetCount());
        for (LONG i = 0; i < first.comments().GetCount(); ++i) {
            EXPECT_EQ(first.comments().Entries()[i].label, second.comments().Entries()[i].label);
            EXPECT_EQ(first.comments().Entries()[i].value, second.comments().Entries()[i].value);
        }
        EXPECT_EQ(first.file().GetSoundSize(), second.file().GetSoundSize());
        DWORD p1 = 0;
        DWORD p2 = 0;
        (void)first.file().GetPaletteSize(p1);
        (void)second.file().GetPaletteSize(p2);
        EXPECT_EQ(p1, p2);
        const auto f1 = first.file().ForeignRecords();
        const auto f2 = second.file().ForeignRecords();
        ASSERT_EQ(f1.size(), f2.size());
        // Type, subtype, version and index, and the record's bytes.
        for (std::size_t i = 0; i < f1.size(); ++i) {
            // A foreign record's copy starts with its 32-byte directory entry. The first 12 bytes
            // (type, subtype, version and index) and the data after the entry must survive, while
            // offset and length may change.
            EXPECT_BYTES(std::span<const BYTE>(f1[i]->Data(), 12), std::span<const BYTE>(f2[i]->Data(), 12));
            EXPECT_BYTES(std::span<const BYTE>(f1[i]->Data() + 32, f1[i]->Size() - 32),
                         std::span<const BYTE>(f2[i]->Data() + 32, f2[i]->Size() - 32));
        }
        // A second save writes the very same bytes.
        EXPECT_BYTES(saved, Saved(second, "again.fff"));
    }
}

TEST(FffWrite, ForeignRecordKeepsItsEntryAndBytes)
{
    fffsynth::Options o;
    o.foreignRecord = true;
    o.bigEndian = true;
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    const Bytes saved = Saved(h);
    const auto dir = Directory(saved);
    ASSERT_EQ(3u, dir.size());
    const Entry& e = dir[2];
    EXPECT_EQ(fffsynth::kForeignType, e.type);
    EXPECT_EQ(fffsynth::kForeignSubtype, e.subtype);
    EXPECT_EQ(fffsynth::kForeignVersion, e.version);
    EXPECT_EQ(fffsynth::kForeignIndex, e.index);
    // The record may move, but the save keeps its offset a multiple of 4.
    EXPECT_EQ(0u, e.offset % 4);
    EXPECT_EQ(fffsynth::ForeignData(), RecordOf(saved, fffsynth::kForeignType));
}

TEST(FffWrite, HalfResolutionSavesTheStoredSamplesBack)
{
    fffsynth::Options o;
    o.width = 6;
    o.height = 4;
    o.halfResolution = true;
    o.pattern = fffsynth::Pattern::Gradient;
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    ASSERT_EQ(12, h.image().GetWidth());
    const Bytes saved = Saved(h);
    const Bytes pixels = RecordOf(saved, 1);
    // The word at 22 of the saved pixel header is 1, and the whole record equals the stored 6 x 4
    // one, not the 12 x 8 samples the image shows.
    EXPECT_EQ(1, U16(pixels, 22));
    EXPECT_BYTES(RecordOf(fffsynth::BuildFff(o), 1), pixels);
}

TEST(FffWrite, TwentyRecordsGetThirtySixEntries)
{
    // The default options give two records, pixels and camera, so 18 more make 20.
    auto records = fffsynth::BuildRecords(fffsynth::Options{}, 0);
    for (int i = 0; i < 18; ++i)
        records.push_back({static_cast<std::uint16_t>(100 + i), 0, 1, 1, Bytes(5, static_cast<BYTE>(i))});
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildBlock(records, false)));
    const Bytes saved = Saved(h);
    EXPECT_EQ(36u, U32(saved, 28, true));
    const auto dir = Directory(saved);
    ASSERT_EQ(36u, dir.size());
    // The data start after the whole 36-entry directory: 64 + 36 x 32 = 1216.
    EXPECT_EQ(64u + 36u * 32u, dir[0].offset);
    // Entries 20 to 35 beyond the 20 records stay empty, with type 0.
    for (std::size_t i = 20; i < 36; ++i) EXPECT_EQ(0, dir[i].type);
    // Type 117 is the last added record, i = 17, so its 5 bytes are all 17.
    EXPECT_EQ(Bytes(5, 17), RecordOf(saved, 117));
}

TEST(FffWrite, PngStreamCarriesTheSampleBytesAsHeld)
{
    fffsynth::Options o;
    // A single sample keeps the inflated image data at 3 bytes: one filter byte and one 16-bit
    // sample.
    o.width = 1;
    o.height = 1;
    o.png = true;
    o.pattern = fffsynth::Pattern::Gradient;
    o.backgroundK = 300.0;
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    const WORD sample = fffsynth::SampleAt(o, 0, 0, 0);
    ASSERT_EQ(sample, h.Sample(0, 0));
    const Bytes pixels = RecordOf(Saved(h), 1);
    // The PNG stream after the 32-byte header: signature, then chunks; the image data
    // inflate to one filter byte and the sample's two bytes in host order.
    ASSERT_GT(pixels.size(), 32u + 8u);
    Bytes idat;
    // After the 32-byte pixel header and the 8-byte PNG signature, each chunk is a big-endian
    // length, a 4-byte type, the data and a 4-byte CRC, so the next chunk starts 12 + len further
    // on.
    for (std::size_t at = 32 + 8; at + 12 <= pixels.size();) {
        const std::size_t len = U32(pixels, at, true);
        const std::string type(pixels.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               pixels.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (type == "IHDR") {
            // In IHDR, width and height take the first 8 data bytes, so bit depth, colour type and
            // interlace sit at 8, 9 and 12.
            EXPECT_EQ(16, pixels[at + 8 + 8]);  // bit depth
            EXPECT_EQ(0, pixels[at + 8 + 9]);   // greyscale
            EXPECT_EQ(0, pixels[at + 8 + 12]);  // not interlaced
        }
        if (type == "IDAT") idat.insert(idat.end(), pixels.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                        pixels.begin() + static_cast<std::ptrdiff_t>(at + 8 + len));
        at += 12 + len;
    }
    Bytes rows(3);
    uLongf n = rows.size();
    ASSERT_EQ(Z_OK, uncompress(rows.data(), &n, idat.data(), idat.size()));
    ASSERT_EQ(3u, n);
    // The low byte comes first, the sample's order as held in memory.
    EXPECT_EQ(static_cast<BYTE>(sample), rows[1]);
    EXPECT_EQ(static_cast<BYTE>(sample >> 8), rows[2]);
}

TEST(FffWrite, PaletteRecordFollowsThePaletteInForce)
{
    fffsynth::Options o;
    o.palette = true;
    const Bytes own = RecordOf(fffsynth::BuildFff(o), 34);
    TestPalette palette;
    palette.block = Bytes(112 + 6, 0x5A);
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    h.file().SetPaletteSource(&palette);
    // While the image palette is in force, the file's own palette record is saved unchanged.
    EXPECT_BYTES(own, RecordOf(Saved(h, "own.fff"), 34));
    palette.useImagePalette = false;
    // Once the image palette is no longer in force, BuildFffBlock's bytes become the record.
    EXPECT_BYTES(palette.block, RecordOf(Saved(h, "current.fff"), 34));

    // A file without a palette saves none while its own palette is in force.
    Harness plain;
    ASSERT_EQ(0, plain.Open(fffsynth::BuildFff(fffsynth::Options{})));
    palette.useImagePalette = true;
    plain.file().SetPaletteSource(&palette);
    EXPECT_TRUE(RecordOf(Saved(plain), 34).empty());
}

TEST(FffWrite, SoundSetFromOutsideIsSavedWithAVoiceHeader)
{
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(fffsynth::Options{})));
    const Bytes sound = {0xFF, 0xFB, 0x90, 0x00, 0x11};
    ASSERT_EQ(0, h.file().SetSound(sound.data(), static_cast<DWORD>(sound.size())));
    const Bytes voice = RecordOf(Saved(h), 36);
    // The bytes are the mark 53, a zero word, the length 5 as a 32-bit little-endian word, then
    // the sound itself.
    const Bytes expected = {53, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x00, 0x11};
    EXPECT_BYTES(expected, voice);
    Harness back;
    ASSERT_EQ(0, back.Open(h.Read("saved.fff")));
    Bytes got(sound.size());
    ASSERT_EQ(0, back.file().GetSound(got.data(), static_cast<DWORD>(got.size())));
    EXPECT_EQ(sound, got);
}

TEST(FffWrite, StoreScaleWritesLevelAndSpan)
{
    Harness h;
    // Before any file is opened there is no camera record to write into, and the call fails.
    EXPECT_EQ(QERR_FAILED, h.file().StoreScale());
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(fffsynth::Options{})));
    TestScale scale;
    scale.min = 290.0;
    scale.max = 320.0;
    h.image().SetScale(&scale);
    ASSERT_EQ(0, h.file().StoreScale());
    // The scale's 290 to 320 K is turned into raw values with the same conversion the store uses.
    const LONG lo = static_cast<LONG>(h.image().ValueToRaw(290.0, 2));
    const LONG hi = static_cast<LONG>(h.image().ValueToRaw(320.0, 2));
    ASSERT_LT(lo, hi);
    const Bytes camera = RecordOf(Saved(h), 32);
    // The level is the middle of the raw range, lo + (hi - lo) / 2, written at 824. The span hi -
    // lo is written at 828.
    EXPECT_EQ(static_cast<std::uint32_t>(lo + (hi - lo) / 2), U32(camera, 824));
    EXPECT_EQ(static_cast<std::uint32_t>(hi - lo), U32(camera, 828));
    h.image().SetScale(nullptr);
}

// A decoded big-endian camera record is in host order whatever its first word reads: the
// scale goes into it, and out with it big-endian.
TEST(FffWrite, StoreScaleTakesADecodedBigEndianRecord)
{
    // The first words 2, 17 and 0x226B are swapped in at the start of the camera record. Whatever
    // the word reads, the record is already in host order after decoding.
    for (const std::uint16_t mark : {std::uint16_t{2}, std::uint16_t{17}, std::uint16_t{0x226B}}) {
        SCOPED_TRACE(mark);
        fffsynth::Options o;
        o.bigEndian = true;
        Harness h;
        ASSERT_EQ(0, h.Open(WithFirstWords(fffsynth::BuildFff(o), mark, 2)));
        TestScale scale;
        scale.min = 290.0;
        scale.max = 320.0;
        h.image().SetScale(&scale);
        ASSERT_EQ(0, h.file().StoreScale());
        const LONG lo = static_cast<LONG>(h.image().ValueToRaw(290.0, 2));
        const LONG hi = static_cast<LONG>(h.image().ValueToRaw(320.0, 2));
        ASSERT_LT(lo, hi);
        const Bytes camera = RecordOf(Saved(h), 32);
        // The first word goes out big-endian, exactly as it came in.
        EXPECT_EQ(mark, U16(camera, 0, true));
        EXPECT_EQ(static_cast<std::uint32_t>(lo + (hi - lo) / 2), U32(camera, 824, true));
        EXPECT_EQ(static_cast<std::uint32_t>(hi - lo), U32(camera, 828, true));
        h.image().SetScale(nullptr);
    }
}

TEST(FffWrite, SaveWithoutPixelsGivesSeven)
{
    Harness h;
    EXPECT_EQ(QERR_NO_IMAGE_DATA, h.file().SaveFile(h.dir().wide("x.fff").c_str()));
    // The failed save must not create the target file.
    EXPECT_FALSE(std::filesystem::exists(h.dir() / "x.fff"));
}

TEST(FffWrite, FailedSaveLeavesTheTargetAsItWas)
{
    Harness h;
    const Bytes original = fffsynth::BuildFff(fffsynth::Options{});
    ASSERT_EQ(0, h.Open(original));
    // Pixels that do not hold what their header announces cannot be written.
    Bytes form(72, 0);
    PutU32(form, 0, 1);
    PutU32(form, 4, 72);
    PutU32(form, 20, 72);
    PutU32(form, 24, 40);
    Bytes pix(40, 0);
    PutU16(pix, 0, 2);
    PutU16(pix, 2, 32);
    PutU16(pix, 4, 24);
    form.insert(form.end(), pix.begin(), pix.end());
    DWORD n = static_cast<DWORD>(form.size());
    // SetRawData accepts the form. The mismatch only shows when SaveFile tries to write the
    // pixels.
    ASSERT_EQ(0, h.file().SetRawData(form.data(), n, FALSE));
    EXPECT_NE(0, h.file().SaveFile(h.dir().wide("image.fff").c_str()));
    // The file opened from the same path keeps its bytes.
    EXPECT_EQ(original, h.Read("image.fff"));
    // The folder still holds only image.fff, so no partial or temporary file is left.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(h.dir().path()),
                               std::filesystem::directory_iterator()));
    // A folder that does not exist takes nothing.
    Harness g;
    ASSERT_EQ(0, g.Open(original));
    EXPECT_NE(0, g.file().SaveFile(g.dir().wide("missing/x.fff").c_str()));
}

// A save whose file cannot be finished (the disk fills as the new file takes its place)
// leaves the image named by the file it was opened from, for the file and through the
// SDK: a report or a later save still finds it there. A save that succeeds moves it.
TEST(FffWrite, AFailedSaveKeepsTheImageOnItsFile)
{
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(fffsynth::Options{})));
    const std::u16string opened = h.dir().wide("image.fff");
    const std::u16string copy = h.dir().wide("copy.fff");
    // FailNextWrite makes the next write to copy.fff fail with ERROR_DISK_FULL. ClearWriteFailures
    // is called right after, so later saves are not affected.
    win::FailNextWrite(copy, ERROR_DISK_FULL);
    EXPECT_NE(0, h.file().SaveFile(copy.c_str()));
    win::ClearWriteFailures();
    EXPECT_EQ(opened, h.file().GetPath());
    EXPECT_FALSE(std::filesystem::exists(h.dir() / "copy.fff"));

    sdktest::Sdk sdk;
    IQelImage6* image = &*sdk;
    LONG error = -1;
    ASSERT_HR(S_OK, image->OpenImgFile(CComBSTR(opened.c_str()), &error));
    ASSERT_EQ(0, error);
    auto path = [&] {
        CComBSTR text;
        LONG infoError = -1;
        // Info string 8 is the path the image is tied to.
        EXPECT_HR(S_OK, image->GetImageInfoAsString(8, &text, &infoError));
        EXPECT_EQ(0, infoError);
        return std::u16string(text.m_str ? text.m_str : u"");
    };
    win::FailNextWrite(copy, ERROR_DISK_FULL);
    ASSERT_HR(S_OK, image->SaveImgFile(CComBSTR(copy.c_str()), 1, &error));
    win::ClearWriteFailures();
    EXPECT_NE(0, error);
    EXPECT_EQ(opened, path());
    EXPECT_FALSE(std::filesystem::exists(h.dir() / "copy.fff"));

    // Without the injected failure the same save succeeds, and the path moves to the copy.
    ASSERT_HR(S_OK, image->SaveImgFile(CComBSTR(copy.c_str()), 1, &error));
    EXPECT_EQ(0, error);
    EXPECT_EQ(copy, path());
}

TEST(FffWrite, SavingOverAnOpenSequenceKeepsItsFramesReadable)
{
    fffsynth::Options o;
    o.frames = 3;
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    ASSERT_TRUE(h.file().IsSeqFile());
    // The save goes to the path of the open sequence itself.
    ASSERT_EQ(0, h.file().SaveFile(h.dir().wide("image.fff").c_str()));
    // The frames still come from the file that was open; the path now holds one image.
    ASSERT_EQ(0, h.file().MoveTo(2));
    // Frame 2's spot is still the synthesizer's frame-2 sample, so the open data were not
    // replaced.
    EXPECT_EQ(fffsynth::SampleAt(o, 2, 16, 12), h.Sample(16, 12));
    Harness back;
    ASSERT_EQ(0, back.Open(h.Read("image.fff"), "copy.fff"));
    // Reopened under another name, the saved path holds a single image.
    EXPECT_EQ(1, back.file().GetNumberOfImages());
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(h.dir().path()),
                               std::filesystem::directory_iterator()));
}

TEST(FffWrite, RawDataFormHoldsCameraPaletteAndPixels)
{
    fffsynth::Options o;
    o.palette = true;
    o.png = true;
    // Half resolution means the stored 8 x 6 samples appear as 16 x 12, and the form holds those
    // decoded, doubled samples.
    o.halfResolution = true;
    o.width = 8;
    o.height = 6;
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    const DWORD size = h.file().GetRawDataSize();
    const DWORD pal = 112 + 3 * fffsynth::kPaletteColours;
    const DWORD pix = 32 + 16 * 12 * 2;
    // The form is a 72-byte header, the 1148-byte camera record, the palette block and the pixels.
    ASSERT_EQ(72 + 1148 + pal + pix, size);
    Bytes raw(size);
    ASSERT_EQ(0, h.file().GetRawData(raw.data(), size));
    // A buffer one byte short is refused as a whole.
    EXPECT_EQ(QERR_FAILED, h.file().GetRawData(raw.data(), size - 1));
    // The header words are 1 at 0, the camera offset 72 and length 1148 (0x47C), then the palette
    // at 1220 (0x4C4 = 72 + 1148), then the pixels at 1220 plus the palette length. Two 16-bit
    // words of 1 follow at 28 and 30.
    const Bytes head = {1, 0, 0, 0, 72, 0, 0, 0, 0x7C, 0x04, 0, 0, 0xC4, 0x04, 0, 0,
                        static_cast<BYTE>(pal), 0, 0, 0, static_cast<BYTE>((1220 + pal) & 0xFF),
                        static_cast<BYTE>((1220 + pal) >> 8), 0, 0, static_cast<BYTE>(pix & 0xFF),
                        static_cast<BYTE>(pix >> 8), 0, 0, 1, 0, 1, 0};
    EXPECT_BYTES(head, std::span<const BYTE>(raw.data(), head.size()));
    EXPECT_EQ(Bytes(40, 0), Bytes(raw.begin() + 32, raw.begin() + 72));

    Harness restored;
    DWORD n = size;
    // A fresh file object takes the form without opening any file, and reproduces the samples, the
    // PNG coding and the doubling.
    ASSERT_EQ(0, restored.file().SetRawData(raw.data(), n, TRUE));
    EXPECT_EQ(AllSamples(h), AllSamples(restored));
    EXPECT_EQ(TRUE, restored.file().IsPng());
    EXPECT_EQ(TRUE, restored.file().WasDoubled());
    // Saved from the form, the pixel record is the one the file had.
    EXPECT_BYTES(RecordOf(Saved(h, "a.fff"), 1), RecordOf(Saved(restored, "b.fff"), 1));

    // A whole block in memory is taken as well.
    Harness block;
    const Bytes file = fffsynth::BuildFff(o);
    n = static_cast<DWORD>(file.size());
    // The same call also takes a complete FFF block instead of the form.
    ASSERT_EQ(0, block.file().SetRawData(file.data(), n, TRUE));
    EXPECT_EQ(AllSamples(h), AllSamples(block));
}

TEST(FffWrite, RawDataFormWithPartsOutsideIsRefused)
{
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(fffsynth::Options{})));
    Bytes raw(h.file().GetRawDataSize());
    ASSERT_EQ(0, h.file().GetRawData(raw.data(), static_cast<DWORD>(raw.size())));
    const struct {
        std::size_t field;
        std::uint32_t value;
    } cases[] = {{4, static_cast<std::uint32_t>(raw.size())}, {8, 0x7FFFFFFF}, {24, 0xFFFFFFF0},
                 {20, 0xFFFFFFF0}, {0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Bytes bad = raw;
        PutU32(bad, c.field, c.value);
        Harness fresh;
        DWORD n = static_cast<DWORD>(bad.size());
        EXPECT_EQ(QERR_BAD_FORMAT, fresh.file().SetRawData(bad.data(), n, TRUE));
    }
    Harness shortForm;
    DWORD n = 40;
    // 40 bytes are shorter than the 72-byte header.
    EXPECT_EQ(QERR_BAD_FORMAT, shortForm.file().SetRawData(raw.data(), n, FALSE));
}

// Big-endian camera and pixel records whose first words read above 16 in host order as
// well, or only as they came: each record is brought into host order once, however often
// its bytes are decoded, and goes out (saved file, raw data) as it came in, so that the
// saved file reopens and the raw data load into a fresh object.
TEST(FffWrite, BigEndianRecordsAreConvertedOnceAndGoOutAsTheyCame)
{
    const struct {
        std::uint16_t camera, pixels;
        bool png, half;
    } cases[] = {{2, 2, false, false},           {17, 2, false, false},     {0x1234, 0x1234, false, false},
                 {0x226B, 17, false, false},     {2, 0x226B, false, false}, {0x226B, 0x1234, false, true},
                 {0x1234, 17, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "camera " << c.camera << ", pixels " << c.pixels
                                          << (c.png ? ", PNG" : "") << (c.half ? ", half resolution" : ""));
        fffsynth::Options o;
        o.bigEndian = true;
        o.png = c.png;
        o.halfResolution = c.half;
        const Bytes file = WithFirstWords(fffsynth::BuildFff(o), c.camera, c.pixels);
        const Bytes camera = RecordOf(file, 32);
        const Bytes pixels = RecordOf(file, 1);
        ASSERT_GE(pixels.size(), 32u);
        const Bytes pixelHead(pixels.begin(), pixels.begin() + 32);
        // As the camera wrote them: the first word, then width 32 and height 24, big-endian.
        const Bytes cameraStart = {BYTE(c.camera >> 8), BYTE(c.camera), 0, 32, 0, 24};
        const Bytes pixelStart = {BYTE(c.pixels >> 8), BYTE(c.pixels), 0, 32, 0, 24};
        EXPECT_BYTES(cameraStart, Bytes(camera.begin(), camera.begin() + 6));
        EXPECT_BYTES(pixelStart, Bytes(pixels.begin(), pixels.begin() + 6));

        Harness h;
        ASSERT_EQ(0, h.Open(file));
        const std::vector<LONG> samples = AllSamples(h);
        // The middle of the warm spot, at twice the stored size for a half-resolution image.
        const LONG x = c.half ? 32 : 16;
        const LONG y = c.half ? 24 : 12;
        if (!c.half) {
            EXPECT_EQ(fffsynth::SampleAt(o, 0, x, y), h.Sample(x, y));
        }
        const double value = h.ValueAt(x, y).value;
        EXPECT_NEAR(o.spotK, value, 0.05);
        // Two reloads re-decode the same bytes. Samples and values must not change, so a second
        // swap would show.
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(0, h.file().ReloadImage());
            EXPECT_EQ(samples, AllSamples(h));
            EXPECT_DOUBLE_EQ(value, h.ValueAt(x, y).value);
        }

        const Bytes saved = Saved(h);
        EXPECT_BYTES(camera, RecordOf(saved, 32));
        const Bytes savedPixels = RecordOf(saved, 1);
        // A PNG pixel record is coded again on saving, so only its 32-byte header is compared byte
        // for byte.
        if (c.png) {
            ASSERT_GE(savedPixels.size(), 32u);
            EXPECT_BYTES(pixelHead, Bytes(savedPixels.begin(), savedPixels.begin() + 32));
        } else {
            EXPECT_BYTES(pixels, savedPixels);
        }
        Harness again;
        ASSERT_EQ(0, again.Open(saved));
        EXPECT_EQ(samples, AllSamples(again));
        EXPECT_DOUBLE_EQ(value, again.ValueAt(x, y).value);
        EXPECT_BYTES(saved, Saved(again, "again.fff"));

        // The raw data: the camera record as the file has it, the pixels (decoded, doubled)
        // in the order they came in.
        Bytes raw(h.file().GetRawDataSize());
        ASSERT_GT(raw.size(), 72u + camera.size() + 6u);
        ASSERT_EQ(0, h.file().GetRawData(raw.data(), static_cast<DWORD>(raw.size())));
        EXPECT_BYTES(camera, Bytes(raw.begin() + 72, raw.begin() + 72 + static_cast<std::ptrdiff_t>(camera.size())));
        const Bytes rawPixels(raw.begin() + 72 + static_cast<std::ptrdiff_t>(camera.size()), raw.end());
        if (c.half) {
            // A half-resolution form announces the doubled size, 64 x 48, after the unchanged
            // first word.
            EXPECT_BYTES((Bytes{BYTE(c.pixels >> 8), BYTE(c.pixels), 0, 64, 0, 48}),
                         Bytes(rawPixels.begin(), rawPixels.begin() + 6));
        } else {
            EXPECT_BYTES(pixelHead, Bytes(rawPixels.begin(), rawPixels.begin() + 32));
            if (!c.png) {
                EXPECT_BYTES(pixels, rawPixels);
            }
        }
        Harness restored;
        DWORD n = static_cast<DWORD>(raw.size());
        ASSERT_EQ(0, restored.file().SetRawData(raw.data(), n, TRUE));
        EXPECT_EQ(samples, AllSamples(restored));
        ASSERT_EQ(0, restored.file().ReloadImage());
        EXPECT_EQ(samples, AllSamples(restored));
        EXPECT_DOUBLE_EQ(value, restored.ValueAt(x, y).value);
        EXPECT_BYTES(camera, RecordOf(Saved(restored, "restored.fff"), 32));
    }
}

TEST(FffWrite, ParseTextBlockTakesCompletePairs)
{
    qel::ByteWriter w;
    // A wide item is a word 0, a second word that is not checked, UTF-16 characters and a 16-bit
    // terminator.
    const auto wide = [&](std::u16string_view s) {
        w.u32(0);
        w.u32(0xDEADBEEF);
        w.wideChars(s);
        w.u16(0);
    };
    // A narrow item is a word 1, a word 0, single-byte characters and, unless dropped, a zero
    // terminator.
    const auto narrow = [&](std::string_view s, bool terminate = true) {
        w.u32(1);
        w.u32(0);
        w.bytes(s.data(), s.size());
        if (terminate) w.u8(0);
    };
    wide(u"Room");
    narrow("B\xE4r");
    narrow("Floor");
    wide(u"3");
    // "Left" gets a value without a terminator, so that pair is incomplete and is not taken.
    narrow("Left");
    narrow("unterminated", false);
    Harness h;
    // The existing entry is gone after parsing: the list holds only the two parsed pairs.
    ASSERT_EQ(0, h.comments().Add(u"Mine", u"x", false));
    ASSERT_EQ(0, h.file().ParseTextBlock(w.data(), FALSE));
    ASSERT_EQ(2, h.comments().GetCount());
    std::u16string value;
    EXPECT_EQ(0, h.comments().GetByName(u"Room", value));
    // The narrow byte 0xE4 is read as U+00E4.
    EXPECT_EQ(u"B\u00e4r", value);
    EXPECT_EQ(0, h.comments().GetByName(u"Floor", value));
    EXPECT_EQ(u"3", value);
    // With FALSE, the first entry is not marked as coming from a file.
    EXPECT_FALSE(h.comments().Entries()[0].fromFile);
}

// Through the SDK object: the palette in force travels into the saved file, also when the
// image came without one.
TEST(FffWrite, TheSdkSavesThePaletteInForce)
{
    qeltest::TempDir dir;
    fffsynth::Options o;
    o.palette = false;
    ASSERT_TRUE(fffsynth::WriteFile((dir / "in.fff").string(), fffsynth::BuildFff(o)));
    sdktest::Sdk sdk;
    IQelImage6* image = &*sdk;
    LONG error = -1;
    CComBSTR in(dir.wide("in.fff").c_str());
    ASSERT_HR(S_OK, image->OpenImgFile(in, &error));
    ASSERT_EQ(0, error);
    // The SDK object must expose its FFF file so the palette can be checked directly.
    ASSERT_NE(nullptr, sdk->Image().GetFile());
    DWORD size = 0;
    EXPECT_NE(0, sdk->Image().GetFile()->GetPaletteSize(size)) << "the synthetic file carries no palette";

    CComBSTR out(dir.wide("out.fff").c_str());
    ASSERT_HR(S_OK, image->SaveImgFile(out, 1, &error));
    EXPECT_EQ(0, error);
    sdktest::Sdk again;
    ASSERT_HR(S_OK, static_cast<IQelImage6*>(&*again)->OpenImgFile(out, &error));
    ASSERT_EQ(0, error);
    ASSERT_NE(nullptr, again->Image().GetFile());
    // The file saved through the SDK carries a palette record, although its source had none.
    EXPECT_EQ(0, again->Image().GetFile()->GetPaletteSize(size));
    EXPECT_GT(size, 0u);
}
