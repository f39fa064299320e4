// The AFF file's text record that each frame carries, and the camera scale stored back into
// the image record.
#include <cstring>

#include "comments/TextCmtList.h"
#include "formats/aff/AffFile.h"
#include "formats/fixed/tests/LegacyHarness.h"
#include "image/ImageScale.h"
#include "imagefile/ImageTypeDetector.h"
#include "radiometry/QelUnits.h"

using legacysynth::AffRecipe;
using legacytest::Bytes;
using legacytest::Harness;

namespace {

void put_be32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::int32_t be32(const Bytes& b, std::size_t at)
{
    return static_cast<std::int32_t>(std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 |
                                     std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3));
}

AffRecipe SmallImage()
{
    AffRecipe s;
    s.width = 4;
    s.height = 2;
    s.x1 = 3;
    s.y1 = 1;
    return s;
}

constexpr std::size_t kRecordSize = 568 + 2 * 4 * 2;
constexpr std::size_t kTextSize = 20;
constexpr std::size_t kUnit = kRecordSize + kTextSize;  // one frame's record and its text

// Two frames, each image record followed by its own text record, written from the
// header and directory tables by hand:
//   header (64 bytes, big-endian): "AFF\0", creator, version 100, directory at 64,
//     two records, scan count 3;
//   entry 0: kind 0x10003, version 103, 1, offset 192, size of one record, distance to
//     the next record (20) and frame count 2 (24);
//   entry 1: kind 0x40000, version 100, 1, offset of the first text, size 1 (16), the
//     words at 20 and 24 as given (24: the size of each frame's text).
Bytes TwoFramesWithTexts(std::uint32_t textWord20, std::uint32_t textWord24)
{
    Bytes b(192, 0);
    std::memcpy(b.data(), "AFF\0KULPA", 9);
    put_be32(b, 20, 100);
    put_be32(b, 24, 64);
    put_be32(b, 28, 2);
    put_be32(b, 32, 3);
    const std::uint32_t image[8] = {0x00010003, 103, 1, 192, kRecordSize, kUnit, 2, 0};
    const std::uint32_t text[8] = {0x00040000, 100, 1, 192 + kRecordSize, kTextSize, textWord20, textWord24, 0};
    for (int i = 0; i < 8; ++i) {
        put_be32(b, 64 + 4 * i, image[i]);
        put_be32(b, 96 + 4 * i, text[i]);
    }
    const char* texts[2] = {"Site\0Hall 3\0", "Site\0Roof\0Note\0x\0"};
    const std::size_t lengths[2] = {12, 17};
    for (int f = 0; f < 2; ++f) {
        const Bytes record = legacysynth::MakeAffRecord(SmallImage(), f);
        EXPECT_EQ(kRecordSize, record.size());
        b.insert(b.end(), record.begin(), record.end());
        Bytes t(kTextSize, 0);
        std::memcpy(t.data(), texts[f], lengths[f]);
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

std::u16string Comment(Harness& h, std::u16string_view label)
{
    std::u16string value;
    if (h.comments().GetByName(label, value) != QERR_OK) return u"<none>";
    return value;
}

class FixedScale : public IImageScale {
public:
    double min = 0;
    double max = 0;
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

TEST(AffFormat, EachFramesTextRecordIsReadWithItsFrame)
{
    struct Row {
        const char* what;
        std::uint32_t word20, word24;
        const char16_t* secondSite;
        const char16_t* secondNote;
    };
    const Row rows[] = {
        {"both words set: a text per frame", 1, kTextSize, u"Roof", u"x"},
        {"distance word 0: the first frame's text only", 0, kTextSize, u"Hall 3", u"<none>"},
        {"size word 0: the first frame's text only", 1, 0, u"Hall 3", u"<none>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Bytes file = TwoFramesWithTexts(row.word20, row.word24);
        ASSERT_EQ(QIMG_AFF, legacytest::Detect(file));
        Harness h(QIMG_AFF);
        ASSERT_EQ(0, h.Open(file, "frames.img"));
        EXPECT_EQ(2, h.file().GetNumberOfImages());
        EXPECT_EQ(u"Hall 3", Comment(h, u"Site"));
        EXPECT_EQ(1, h.comments().GetCount());
        ASSERT_EQ(0, h.file().MoveTo(1));
        EXPECT_EQ(row.secondSite, Comment(h, u"Site"));
        EXPECT_EQ(row.secondNote, Comment(h, u"Note"));
        // Back to the first frame: its own text again.
        ASSERT_EQ(0, h.file().MoveTo(0));
        EXPECT_EQ(u"Hall 3", Comment(h, u"Site"));
        EXPECT_EQ(u"<none>", Comment(h, u"Note"));
    }
}

TEST(AffFormat, AFrameTextPastTheFileIsRefused)
{
    // The second frame's text would lie beyond the end of the file.
    Bytes file = TwoFramesWithTexts(1, kTextSize);
    file.resize(file.size() - 4);
    Harness h(QIMG_AFF);
    ASSERT_EQ(0, h.Open(file, "frames.img"));
    EXPECT_EQ(QERR_BAD_FORMAT, h.file().MoveTo(1));
}

TEST(AffFormat, TheScaleIsStoredAsLevelAndSpanOfTheLinearSignal)
{
    // Linearisation gain 1 without offsets: a raw value is its own linear signal.
    AffRecipe s = SmallImage();
    s.bigEndian = true;
    Harness h(QIMG_AFF);
    FixedScale scale;
    EXPECT_EQ(QERR_FAILED, h.file().StoreScale());
    ASSERT_EQ(0, h.Open(legacysynth::MakeAff(s), "scale.img"));
    EXPECT_EQ(QERR_FAILED, h.file().StoreScale());
    h.image().SetScale(&scale);
    LONG code = OUT_SIGNAL;
    ASSERT_EQ(0, h.image().SetOutputType(code, TRUE));

    struct Row {
        double min, max;
        std::int32_t level, span;
    };
    const Row rows[] = {
        {18000, 26000, 22000, 8000},
        {18000, 26001, 22000, 8001},  // the half span is cut toward zero
        {26000, 18000, 22000, -8000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.max);
        scale.min = row.min;
        scale.max = row.max;
        ASSERT_EQ(0, h.file().StoreScale());
        LONG r = -1;
        const Bytes saved = h.Save("saved.img", &r);
        ASSERT_EQ(0, r);
        // The record goes out big-endian, as it came, from 192: level at 348, span at 352.
        EXPECT_EQ(row.level, be32(saved, 192 + 348));
        EXPECT_EQ(row.span, be32(saved, 192 + 352));
    }

    // In temperatures: the reopened file's stored scale shows the same temperatures.
    code = OUT_TEMP + LONG{TUNIT_K};
    ASSERT_EQ(0, h.image().SetOutputType(code, TRUE));
    scale.min = 290.0;
    scale.max = 310.0;
    ASSERT_EQ(0, h.file().StoreScale());
    const Bytes saved = h.Save("temps.img");
    Harness again(QIMG_AFF);
    ASSERT_EQ(0, again.Open(saved, "temps.img"));
    AnaValue lo{}, hi{};
    double dMin = 0, dMax = 0;
    again.image().GetStoredScale(lo, hi, dMin, dMax);
    EXPECT_NEAR(290.0, dMin, 0.05);
    EXPECT_NEAR(310.0, dMax, 0.05);
    h.image().SetScale(nullptr);
}
