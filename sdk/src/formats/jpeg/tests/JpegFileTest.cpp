// Radiometric JPEG files: reading the FFF block and the texts from synthetic files,
// detection, damaged and lying files, and saving files that read back the same.
#include <algorithm>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../../../../tests/SdkTestSupport.h"
#include "../../../imagefile/tests/TestFileFormat.h"
#include "JpegTestSupport.h"
#include "QelSdkTypes.h"
#include "com/atl.h"
#include "formats/fff/FffFile.h"
#include "formats/jpeg/JpegSegments.h"
#include "imagefile/ImageTypeDetector.h"

using namespace jpegtest;

namespace {

fffsynth::Options Synth(std::uint16_t width = 32, std::uint16_t height = 24)
{
    fffsynth::Options o;
    o.width = width;
    o.height = height;
    return o;
}

// The FFF bytes in three chunks whose index bytes are out of order, with foreign APP1
// segments before, between and after them, and an EXIF block in the given order.
Bytes Radiometric(const Bytes& fff, bool bigExif = true, const std::string& description = "Main switchboard",
                  const std::u16string& comment = u"Phase L2 warm")
{
    const std::vector<Bytes> parts = Split(fff, 3);
    EXPECT_EQ(3u, parts.size());
    return WithSegments(PlainJpeg(), {
                                         App1(ForeignPayload("http://ns.adobe.com/xap/1.0/", 300)),
                                         App1(FffPayload(parts[0], 2, 2)),
                                         App1(ExifPayload(bigExif, description, comment)),
                                         App1(FffPayload(parts[1], 0, 2)),
                                         App1(ForeignPayload("VOKX", 40)),
                                         App1(FffPayload(parts[2], 1, 2)),
                                         App1(ForeignPayload("VOKR", 7)),
                                     });
}

LONG Detect(Harness& h, const Bytes& bytes, const std::string& name = "detect.jpg")
{
    const std::u16string path = h.Put(name, bytes);
    LONG type = -1;
    (void)CImageTypeDetector::DetectImageType(path.c_str(), &type);
    return type;
}

// Every sample of the image read from a radiometric JPEG equals the one read from the FFF
// file itself.
void ExpectSameSamples(Harness& h, const Bytes& fff)
{
    Harness direct;
    std::unique_ptr<CImgFile> ref(CreateImageFile(61, nullptr));
    ASSERT_TRUE(ref);
    const std::u16string path = direct.Put("ref.fff", fff);
    ASSERT_EQ(0, ref->Open(path.c_str()));
    CIRImage& want = *ref->GetImage();
    ASSERT_EQ(want.GetWidth(), h.image().GetWidth());
    ASSERT_EQ(want.GetHeight(), h.image().GetHeight());
    for (LONG y = 0; y < want.GetHeight(); ++y)
        for (LONG x = 0; x < want.GetWidth(); ++x) {
            const WORD* p = want.GetSample16(POINT{x, y});
            ASSERT_TRUE(p);
            ASSERT_EQ(LONG{*p}, h.Sample(x, y)) << x << "," << y;
        }
}

AnaValue ValueAt(CIRImage& image, LONG x, LONG y)
{
    AnaValues out{};
    const POINT pt{x, y};
    EXPECT_EQ(0, image.GetValueAt(&pt, out, nullptr));
    return out.slot[ANASLOT_MIN];
}

// The rendered picture: a 24-bit bitmap of the given size.
class FakeBitmap : public IJpegBitmapSource {
public:
    FakeBitmap(LONG width, LONG height, LONG code = 0) : m_width(width), m_height(height), m_code(code) {}
    LONG GetRenderedBitmap(JpegBitmap& out) override
    {
        ++calls;
        if (m_code) return m_code;
        out.header.biSize = sizeof(BITMAPINFOHEADER);
        out.header.biWidth = m_width;
        out.header.biHeight = m_height;
        out.header.biPlanes = 1;
        out.header.biBitCount = 24;
        const std::size_t stride = (static_cast<std::size_t>(m_width) * 3 + 3) / 4 * 4;
        out.bits.assign(stride * static_cast<std::size_t>(m_height), 0x80);
        return 0;
    }
    int calls = 0;

private:
    LONG m_width, m_height, m_code;
};

}  // namespace

TEST(JpegFile, ReadsTheFffBlockJoinedInFileOrderAndTheTexts)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian EXIF" : "little-endian EXIF");
        const Bytes fff = fffsynth::BuildFff(Synth());
        Harness h;
        const Bytes jpeg = Radiometric(fff, big);
        EXPECT_EQ(62, Detect(h, jpeg));
        ASSERT_EQ(0, h.Open(jpeg));
        EXPECT_EQ(62, h.file().GetImageType());
        EXPECT_EQ(62, h.image().GetImageType());
        EXPECT_EQ(1, h.file().GetNumberOfImages());
        EXPECT_FALSE(h.file().IsSeqFile());
        EXPECT_EQ(u"Main switchboard", h.file().GetDescription());
        EXPECT_EQ(u"Phase L2 warm", h.file().GetUserComment());
        ExpectSameSamples(h, fff);
        // The warm spot reads warmer than the background, in kelvin as the FFF file does.
        const fffsynth::Options o = Synth();
        const AnaValue spot = ValueAt(h.image(), o.width / 2, o.height / 2);
        const AnaValue background = ValueAt(h.image(), 0, 0);
        EXPECT_GT(spot.value, background.value + 10.0);
        // A single image keeps its blocks but not the collected bytes.
        EXPECT_TRUE(h.file().CollectedFff().empty());
    }
}

TEST(JpegFile, WithoutFffDataIsNoRadiometricJpeg)
{
    Harness h;
    const Bytes plain =
        WithSegments(PlainJpeg(), {App1(ExifPayload(false, "x", u"y")), App1(ForeignPayload("VOKR", 7))});
    EXPECT_NE(62, Detect(h, plain));
    EXPECT_EQ(21, h.Open(plain));
    EXPECT_TRUE(h.file().GetDescription().empty());
    // Not a JPEG at all.
    Bytes other = plain;
    other[1] = 0xD9;
    EXPECT_NE(62, Detect(h, other));
    EXPECT_EQ(2, h.Open(other));
    EXPECT_EQ(2, h.Open(Bytes{}));
    EXPECT_EQ(2, h.Open(Bytes{0xFF}));
    // A file that is not there.
    const std::u16string missing = h.dir().wide("missing.jpg");
    EXPECT_EQ(3, h.file().Open(missing.c_str()));
}

TEST(JpegFile, EveryTruncationOfTheHeaderIsADamagedFile)
{
    const Bytes fff = fffsynth::BuildFff(Synth(8, 6));
    const Bytes jpeg = Radiometric(fff);
    const std::size_t scan = ScanDataStart(jpeg);
    ASSERT_LT(scan, jpeg.size());
    Harness h;
    // Cuts near every segment boundary, and a sample of those inside segments.
    std::vector<std::size_t> boundaries;
    for (std::size_t at = 2; at < scan; at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]))
        boundaries.push_back(at);
    const auto nearBoundary = [&](std::size_t n) {
        return std::any_of(boundaries.begin(), boundaries.end(), [n](std::size_t b) { return n + 8 > b && n < b + 8; });
    };
    for (std::size_t n = 2; n < scan; ++n) {
        if (!nearBoundary(n) && n % 41 != 0) continue;
        const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_EQ(3, h.Open(cut, "cut.jpg")) << n;
        ASSERT_NE(62, Detect(h, cut)) << n;
    }
    // The picture's own data may end early: the header and the FFF block are whole.
    const Bytes shortScan(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(scan + 1));
    EXPECT_EQ(0, h.Open(shortScan, "cut.jpg"));
}

TEST(JpegFile, LyingSegmentLengthsAreDamagedFiles)
{
    const Bytes fff = fffsynth::BuildFff(Synth(8, 6));
    const Bytes good = WithSegments(PlainJpeg(), {App1(FffPayload(fff, 0, 0))});
    // The FFF segment's length field follows SOI (2) and the JFIF segment.
    const std::size_t at = 4 + (std::size_t{good[4]} << 8 | good[5]) + 2;
    ASSERT_EQ(0xE1, good[at - 1]);
    const struct {
        const char* name;
        std::uint16_t length;
        bool detected;
    } cases[] = {
        {"length 0", 0, false},
        {"length 1", 1, false},
        {"past the end of the file", 0xFFFF, false},
        // The payload then ends inside the FFF block: the codec looks for the next marker
        // in the FFF data, and the half block collected is no FFF block.
        {"shorter than the payload", static_cast<std::uint16_t>(fff.size() / 2), true},
    };
    Harness h;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        b[at] = static_cast<std::uint8_t>(c.length >> 8);
        b[at + 1] = static_cast<std::uint8_t>(c.length);
        EXPECT_EQ(3, h.Open(b));
        EXPECT_EQ(c.detected, Detect(h, b) == 62);
    }
    // FFF data that is no FFF block gives the FFF reader's code.
    const Bytes garbage = WithSegments(PlainJpeg(), {App1(FffPayload(Bytes(100, 0x55), 0, 0))});
    EXPECT_EQ(3, h.Open(garbage));
    // A block whose directory points outside the collected bytes.
    Bytes shortBlock(fff.begin(), fff.begin() + static_cast<std::ptrdiff_t>(fff.size() / 2));
    EXPECT_NE(0, h.Open(WithSegments(PlainJpeg(), {App1(FffPayload(shortBlock, 0, 0))})));
}

TEST(JpegFile, SavedFileReopensTheSame)
{
    // 320 × 240 samples make an FFF block of three chunks.
    const fffsynth::Options o = Synth(320, 240);
    const Bytes fff = fffsynth::BuildFff(o);
    ASSERT_GT(fff.size(), 2 * qeljpeg::kFffChunkSize);
    Harness h;
    ASSERT_EQ(0, h.Open(Radiometric(fff, false, "Motor bearing", u"Check in \u00bd year")));
    FakeBitmap bitmap(o.width, o.height);
    h.file().SetBitmapSource(&bitmap);
    h.image().ClearEvents();
    const std::u16string target = h.dir().wide("saved.jpg");
    ASSERT_EQ(0, h.file().SaveFile(target.c_str()));
    EXPECT_EQ(1, bitmap.calls);
    EXPECT_EQ(target, h.file().GetPath());
    EXPECT_TRUE(h.image().GetPendingEvents() & UEV_SAVED);

    const Bytes saved = h.Read("saved.jpg");
    ASSERT_GE(saved.size(), 4u);
    EXPECT_BYTES((Bytes{0xFF, 0xD8, 0xFF, 0xE0}), Bytes(saved.begin(), saved.begin() + 4));
    // The FFF chunks come first, then the EXIF block.
    const std::vector<Bytes> app1 = App1Payloads(saved);
    ASSERT_GE(app1.size(), 4u);
    const std::size_t chunks = app1.size() - 1;
    EXPECT_EQ(3u, chunks);
    for (std::size_t i = 0; i < chunks; ++i) {
        EXPECT_TRUE(qeljpeg::IsFffPayload(app1[i])) << i;
        EXPECT_EQ(1, app1[i][5]);
        EXPECT_EQ(i, app1[i][6]);
        EXPECT_EQ(chunks - 1, app1[i][7]);
    }
    EXPECT_EQ(qeljpeg::kFffChunkSize + 8, app1[0].size());
    EXPECT_TRUE(qeljpeg::IsExifPayload(app1.back()));
    EXPECT_EQ('M', app1.back()[6]);

    Harness again;
    EXPECT_EQ(62, Detect(again, saved));
    ASSERT_EQ(0, again.Open(saved, "saved.jpg"));
    EXPECT_EQ(u"Motor bearing", again.file().GetDescription());
    EXPECT_EQ(u"Check in \u00bd year", again.file().GetUserComment());
    ExpectSameSamples(again, fff);
    EXPECT_DOUBLE_EQ(ValueAt(h.image(), 160, 120).value, ValueAt(again.image(), 160, 120).value);
}

TEST(JpegFile, SaveWithoutAPictureLeavesTheTargetAlone)
{
    const Bytes fff = fffsynth::BuildFff(Synth());
    Harness h;
    ASSERT_EQ(0, h.Open(Radiometric(fff)));
    const Bytes before = {1, 2, 3};
    const std::u16string target = h.Put("keep.jpg", before);
    EXPECT_EQ(4, h.file().SaveFile(target.c_str()));
    FakeBitmap failing(32, 24, 4);
    h.file().SetBitmapSource(&failing);
    EXPECT_EQ(4, h.file().SaveFile(target.c_str()));
    FakeBitmap broken(32, 0);
    h.file().SetBitmapSource(&broken);
    EXPECT_EQ(4, h.file().SaveFile(target.c_str()));
    EXPECT_BYTES(before, h.Read("keep.jpg"));
    // Nothing to save.
    Harness empty;
    FakeBitmap bitmap(32, 24);
    empty.file().SetBitmapSource(&bitmap);
    EXPECT_NE(0, empty.file().SaveFile(target.c_str()));
    EXPECT_BYTES(before, h.Read("keep.jpg"));
}

TEST(JpegFile, StoredFormEndsWithItsOwnObjectAndLoadsBack)
{
    const Bytes fff = fffsynth::BuildFff(Synth(8, 6));
    Harness h;
    ASSERT_EQ(0, h.Open(Radiometric(fff)));
    const Bytes stored = imgfiletest::StoreInArchive(h.file());
    // The FFF file's object (record 1004), then the file's own (record 1024) closed by a
    // 20-byte data record of tag 101 instead of an end header, then the end of the
    // enclosing object.
    sdktest::ArchiveBuilder tail;
    tail.Begin().Record(1004, 1).End().Begin().Record(1024, 1).Record(101, 0).End();
    ASSERT_GE(stored.size(), tail.bytes().size());
    EXPECT_BYTES(tail.bytes(), Bytes(stored.end() - static_cast<std::ptrdiff_t>(tail.bytes().size()), stored.end()));

    Harness loaded;
    ASSERT_EQ(0, imgfiletest::LoadFromArchive(loaded.file(), stored));
    EXPECT_EQ(h.file().GetRawDataSize(), loaded.file().GetRawDataSize());
}

// Through the SDK object, as a client saves it: the picture comes from the bitmap component.
TEST(JpegFile, SavedThroughTheSdkCarriesTheRenderedPicture)
{
    qeltest::TempDir dir;
    const fffsynth::Options o = Synth(64, 48);
    const Bytes jpeg = Radiometric(fffsynth::BuildFff(o));
    {
        std::ofstream out(dir / "in.jpg", std::ios::binary);
        out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }
    sdktest::Sdk sdk;
    IQelImage6* image = &*sdk;
    LONG error = -1;
    CComBSTR in(dir.wide("in.jpg").c_str());
    ASSERT_HR(S_OK, image->OpenImgFile(in, &error));
    ASSERT_EQ(0, error);
    CComBSTR out(dir.wide("out.jpg").c_str());
    ASSERT_HR(S_OK, image->SaveImgFile(out, 1, &error));
    EXPECT_EQ(0, error);

    LONG type = 0;
    ASSERT_HR(S_OK, image->GetImageType(out, &type, &error));
    EXPECT_EQ(0, error);
    EXPECT_EQ(62, type);
    sdktest::Sdk again;
    error = -1;
    ASSERT_HR(S_OK, static_cast<IQelImage6*>(&*again)->OpenImgFile(out, &error));
    EXPECT_EQ(0, error);
}

// The FFF block of a radiometric JPEG, big-endian, with camera and pixel records whose first
// words read above 16 in host order as well, or only as they came: the block is decoded
// again without harm, the saved JPEG and a stored state carry the records as they came and
// load again, through the file and through the SDK as a client keeps its state.
TEST(JpegFile, BigEndianFffRecordsAreConvertedOnceAndGoOutAsTheyCame)
{
    const struct {
        std::uint16_t camera, pixels;
    } cases[] = {{2, 2}, {17, 2}, {0x1234, 0x1234}, {0x226B, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "camera " << c.camera << ", pixels " << c.pixels);
        fffsynth::Options o = Synth();
        o.bigEndian = true;
        const Bytes fff = ffftest::WithFirstWords(fffsynth::BuildFff(o), c.camera, c.pixels);
        const Bytes camera = ffftest::RecordOf(fff, 32);
        const Bytes pixels = ffftest::RecordOf(fff, 1);
        EXPECT_BYTES((Bytes{BYTE(c.camera >> 8), BYTE(c.camera), 0, 32, 0, 24}), Bytes(camera.begin(), camera.begin() + 6));
        const Bytes jpeg = Radiometric(fff);
        const WORD sample = fffsynth::SampleAt(o, 0, 16, 12);

        Harness h;
        ASSERT_EQ(0, h.Open(jpeg));
        EXPECT_EQ(sample, h.Sample(16, 12));
        const double value = ValueAt(h.image(), 16, 12).value;
        EXPECT_NEAR(o.spotK, value, 0.05);
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(0, h.file().ReloadImage());
            EXPECT_EQ(sample, h.Sample(16, 12));
            EXPECT_DOUBLE_EQ(value, ValueAt(h.image(), 16, 12).value);
        }

        FakeBitmap bitmap(o.width, o.height);
        h.file().SetBitmapSource(&bitmap);
        ASSERT_EQ(0, h.file().SaveFile(h.dir().wide("saved.jpg").c_str()));
        const Bytes saved = h.Read("saved.jpg");
        Bytes savedFff;
        for (const Bytes& payload : App1Payloads(saved))
            if (qeljpeg::IsFffPayload(payload)) savedFff.insert(savedFff.end(), payload.begin() + 8, payload.end());
        EXPECT_BYTES(camera, ffftest::RecordOf(savedFff, 32));
        EXPECT_BYTES(pixels, ffftest::RecordOf(savedFff, 1));
        Harness again;
        ASSERT_EQ(0, again.Open(saved, "saved.jpg"));
        EXPECT_EQ(sample, again.Sample(16, 12));
        EXPECT_DOUBLE_EQ(value, ValueAt(again.image(), 16, 12).value);

        Bytes raw(h.file().GetRawDataSize());
        ASSERT_EQ(72u + camera.size() + pixels.size(), raw.size());
        ASSERT_EQ(0, h.file().GetRawData(raw.data(), static_cast<DWORD>(raw.size())));
        EXPECT_BYTES(camera, Bytes(raw.begin() + 72, raw.begin() + 72 + static_cast<std::ptrdiff_t>(camera.size())));
        EXPECT_BYTES(pixels, Bytes(raw.end() - static_cast<std::ptrdiff_t>(pixels.size()), raw.end()));
        Harness restored;
        DWORD n = static_cast<DWORD>(raw.size());
        ASSERT_EQ(0, restored.file().SetRawData(raw.data(), n, TRUE));
        ASSERT_EQ(0, restored.file().ReloadImage());
        EXPECT_EQ(sample, restored.Sample(16, 12));
        EXPECT_DOUBLE_EQ(value, ValueAt(restored.image(), 16, 12).value);

        // A client's stored state, loaded into a fresh SDK object and decoded twice more.
        {
            std::ofstream out(h.dir() / "client.jpg", std::ios::binary);
            out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        }
        sdktest::Sdk sdk;
        LONG error = -1;
        CComBSTR in(h.dir().wide("client.jpg").c_str());
        ASSERT_HR(S_OK, static_cast<IQelImage6*>(&*sdk)->OpenImgFile(in, &error));
        ASSERT_EQ(0, error);
        CComPtr<IStream> stream = sdktest::StreamOf({});
        ASSERT_HR(S_OK, static_cast<IQelIRSDK*>(&*sdk)->PersistStreamSave(stream, VARIANT_TRUE, nullptr, &error));
        ASSERT_EQ(0, error);
        ASSERT_HR(S_OK, stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
        sdktest::Sdk loaded;
        ASSERT_HR(S_OK, static_cast<IQelIRSDK*>(&*loaded)->PersistStreamLoad(stream, nullptr, &error));
        ASSERT_EQ(0, error);
        CImgFile* file = loaded->CQelImage::GetFile();
        ASSERT_TRUE(file);
        EXPECT_EQ(62, file->GetImageType());
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(0, file->ReloadImage());
            CIRImage* image = loaded->CQelImage::GetImage();
            ASSERT_TRUE(image);
            const WORD* p = image->GetSample16(POINT{16, 12});
            ASSERT_TRUE(p);
            EXPECT_EQ(sample, *p);
        }
    }
}
