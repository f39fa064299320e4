// Hostile files: every prefix of a file, every header and directory field set to 0 and to
// its largest value, broken pixel headers and PNG streams, and random damage. Each gives
// the format's error code (or opens, where the damage is harmless), never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "FffTestSupport.h"
#include "formats/fff/FffLayout.h"
#include "imagefile/ImageTypeDetector.h"

using namespace ffftest;

namespace {

// Codes a damaged file may give when opened: OK where the damage is harmless, or one of the three
// refusals; the random-damage test also allows QERR_NO_MEMORY.
const std::set<LONG> kFileErrors = {QERR_OK, QERR_OPEN_FAILED, QERR_BAD_FORMAT, QERR_FAILED};

// A 6 x 4 image keeps each synthesized file small, and the loops below open one file for every
// prefix length and every damaged stream byte.
fffsynth::Options Small()
{
    fffsynth::Options o;
    o.width = 6;
    o.height = 4;
    return o;
}

struct Fixture {
    const char* name;
    fffsynth::Options options;
};

// Four variants: little-endian with every optional record (comments, palette, foreign record,
// voice), big-endian with a PNG stream, half resolution, and a sequence of three frames; the
// prefix and random tests run over each of them.
std::vector<Fixture> Fixtures()
{
    std::vector<Fixture> out;
    fffsynth::Options all = Small();
    all.comments = {{"a", "b"}};
    all.palette = true;
    all.foreignRecord = true;
    all.voice = {1, 2, 3};
    out.push_back({"little-endian, every record", all});
    fffsynth::Options png = Small();
    png.bigEndian = png.png = true;
    out.push_back({"big-endian PNG", png});
    fffsynth::Options half = Small();
    half.halfResolution = true;
    out.push_back({"half resolution", half});
    fffsynth::Options seq = Small();
    seq.frames = 3;
    out.push_back({"sequence of 3", seq});
    return out;
}

// Opens the bytes from a file and takes them from memory; a file that opens as one block
// is taken from memory as well.
LONG OpenBoth(Harness& h, Harness& mem, const Bytes& bytes)
{
    const LONG fromFile = h.Open(bytes, "damaged.fff");
    // With zero bytes the memory path is skipped and counts as QERR_OK, so only the file path
    // decides an empty input.
    DWORD n = static_cast<DWORD>(bytes.size());
    const LONG fromMemory = n ? mem.file().SetRawData(bytes.data(), n, TRUE) : LONG{QERR_OK};
    // The two paths must agree only when the file opened and holds more than 4 bytes; a sequence
    // may open from a file yet be refused from memory. The memory result is never returned.
    if (fromFile == QERR_OK && bytes.size() > 4) {
        EXPECT_TRUE(fromMemory == QERR_OK || h.file().IsSeqFile()) << fromMemory;
    }
    return fromFile;
}

}  // namespace

TEST(FffCorrupt, EveryPrefixOfAFileIsRefusedOrOpensWhole)
{
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        const Bytes full = fffsynth::BuildFff(f.options);
        // The size of a one-frame file is the block length; the sequence fixture is that block
        // repeated, so an open prefix can be checked against the number of whole blocks it holds.
        fffsynth::Options one = f.options;
        one.frames = 1;
        const std::size_t block = fffsynth::BuildFff(one).size();
        Harness h;
        Harness mem;
        for (std::size_t n = 0; n < full.size(); ++n) {
            const LONG r = OpenBoth(h, mem, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
            ASSERT_TRUE(kFileErrors.count(r)) << n << ": " << r;
            // A prefix shorter than one block can never open; for single-frame fixtures block
            // equals the full size, so every prefix tested must fail.
            if (n < block) {
                ASSERT_NE(QERR_OK, r) << n;
            }
            // n >= block here, since shorter prefixes were asserted to fail. With block B, a
            // prefix of 2B to 3B - 1 bytes gives (n - B) / B + 1 = 2 images: a cut third frame is
            // dropped and the first two stay. The full file (n equal to its size) is never opened
            // in this loop.
            if (r == QERR_OK) {
                ASSERT_EQ(static_cast<LONG>((n - block) / block + 1), h.file().GetNumberOfImages()) << n;
            }
        }
    }
}

TEST(FffCorrupt, HeaderFieldsAtZeroAndAtTheirLargestValue)
{
    const struct {
        const char* field;
        std::size_t offset;
        std::size_t width;
        LONG atZero;
        LONG atMax;
    } fields[] = {
        {"magic", 0, 4, QERR_UNKNOWN_FORMAT, QERR_UNKNOWN_FORMAT},
        {"creator", 4, 16, QERR_OK, QERR_OK},
        {"version", 20, 4, QERR_OK, QERR_OK},
        {"directory offset", 24, 4, QERR_BAD_FORMAT, QERR_BAD_FORMAT},
        {"entry count", 28, 4, QERR_OPEN_FAILED, QERR_BAD_FORMAT},
        {"next index", 32, 4, QERR_OK, QERR_OK},
        {"byte order", 36, 2, QERR_BAD_FORMAT, QERR_BAD_FORMAT},
        {"reserved words", 38, 14, QERR_OK, QERR_OK},
        {"reserved longs", 52, 12, QERR_OK, QERR_OK},
    };
    for (bool big : {false, true}) {
        fffsynth::Options o = Small();
        o.bigEndian = big;
        const Bytes file = fffsynth::BuildFff(o);
        for (const auto& f : fields) {
            // Every byte of the field is set to 0x00 or 0xFF, giving its zero and its largest
            // value in either byte order.
            for (BYTE fill : {BYTE{0}, BYTE{0xFF}}) {
                SCOPED_TRACE(std::string(f.field) + (fill ? " at max" : " at 0") + (big ? ", big-endian" : ""));
                Bytes bad = file;
                std::fill_n(bad.begin() + static_cast<std::ptrdiff_t>(f.offset), f.width, fill);
                LONG expected = fill ? f.atMax : f.atZero;
                // A big-endian file reads the byte-order word as big-endian whatever it holds
                // but 1; a little-endian one turns big-endian.
                if (big && std::string(f.field) == "byte order") expected = QERR_OK;
                Harness h;
                // A damaged magic must be reported by the type detector as unknown, while Open
                // itself returns QERR_BAD_FORMAT.
                if (expected == QERR_UNKNOWN_FORMAT) {
                    LONG type = -1;
                    EXPECT_EQ(QERR_UNKNOWN_FORMAT,
                              CImageTypeDetector::DetectImageType(h.Put("x.fff", bad).c_str(), &type));
                    expected = QERR_BAD_FORMAT;
                }
                EXPECT_EQ(expected, h.Open(bad));
            }
        }
    }
}

TEST(FffCorrupt, DirectoryFieldsAtZeroAndAtTheirLargestValue)
{
    fffsynth::Options o = Small();
    o.foreignRecord = true;
    o.comments = {{"x", "y"}};
    const Bytes file = fffsynth::BuildFff(o);
    const std::size_t entries = Directory(file).size();
    // The widths add up to 32, the size of one directory entry starting at 64 + 32 * e, so each
    // field of each entry is damaged in turn.
    const std::size_t widths[] = {2, 2, 4, 4, 4, 4, 4, 4, 4};
    for (std::size_t e = 0; e < entries; ++e) {
        std::size_t at = 64 + 32 * e;
        for (std::size_t w : widths) {
            for (BYTE fill : {BYTE{0}, BYTE{0xFF}}) {
                // at - 64 - 32 * e is the damaged field's offset inside its entry.
                SCOPED_TRACE(testing::Message() << "entry " << e << " field at " << at - 64 - 32 * e << " fill "
                                                << int{fill});
                Bytes bad = file;
                std::fill_n(bad.begin() + static_cast<std::ptrdiff_t>(at), w, fill);
                Harness h;
                Harness mem;
                const LONG r = OpenBoth(h, mem, bad);
                EXPECT_TRUE(kFileErrors.count(r)) << r;
            }
            at += w;
        }
    }
    // The pixel entry's type at 0 leaves the block without pixels; its offset or length at
    // their largest put the record outside the file.
    const struct {
        std::size_t at;
        std::size_t width;
        BYTE fill;
        LONG expected;
    } cases[] = {{64, 2, 0, QERR_OPEN_FAILED}, {96, 2, 0, QERR_OPEN_FAILED}, {76, 4, 0xFF, QERR_BAD_FORMAT},
                 {80, 4, 0xFF, QERR_BAD_FORMAT}, {112, 4, 0, QERR_OPEN_FAILED}, {112, 4, 0x02, QERR_FAILED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        Bytes bad = file;
        std::fill_n(bad.begin() + static_cast<std::ptrdiff_t>(c.at), c.width, c.fill);
        // The 0x02 fill only marks this case: the filled copy is discarded and a fresh copy gets
        // 1147 as a whole 32-bit value at 112.
        if (c.fill == 0x02) bad = [&] {
            // The camera record shortened to 1147 bytes.
            Bytes b = file;
            PutU32(b, c.at, 1147);
            return b;
        }();
        Harness h;
        EXPECT_EQ(c.expected, h.Open(bad));
    }
}

TEST(FffCorrupt, PixelHeaderThatDoesNotFitItsRecord)
{
    for (bool png : {false, true}) {
        fffsynth::Options o = Small();
        o.png = png;
        const Bytes file = fffsynth::BuildFff(o);
        // The first directory entry is the pixel record, the second the camera record; offsets
        // below are relative to them.
        const std::size_t pix = Directory(file)[0].offset;
        const std::size_t cam = Directory(file)[1].offset;
        const struct {
            const char* what;
            std::size_t at;
            std::uint16_t value;
        } cases[] = {
            {"width 0", pix + 2, 0},           {"width max", pix + 2, 0xFFFF},      {"height max", pix + 4, 0xFFFF},
            {"order mark max", pix + 0, 0xFFFF}, {"last column", cam + 12, 6},    {"first row past last", cam + 14, 3},
            {"raw range empty", cam + 786, 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (png ? ", PNG" : ""));
            Bytes bad = file;
            PutU16(bad, c.at, c.value);
            // Row 3 as the first row needs the last row lowered to 2 as well so that the first
            // lies past the last.
            if (std::string(c.what) == "first row past last") PutU16(bad, cam + 16, 2);
            Harness h;
            // Each case must be refused with QERR_FAILED, with plain samples and with a PNG stream
            // alike.
            EXPECT_EQ(QERR_FAILED, h.Open(bad));
        }
    }
}

TEST(FffCorrupt, PngStreamOfOtherSizeOrDamagedIsRefused)
{
    fffsynth::Options o = Small();
    o.png = true;
    fffsynth::Options other = o;
    other.width = 3;
    other.height = 2;
    auto records = fffsynth::BuildRecords(o, 0);
    const auto small = fffsynth::BuildRecords(other, 0);
    // The header says 6 x 4, the stream holds 3 x 2.
    Bytes spliced(records[0].data.begin(), records[0].data.begin() + 32);
    spliced.insert(spliced.end(), small[0].data.begin() + 32, small[0].data.end());
    records[0].data = spliced;
    Harness h;
    EXPECT_EQ(QERR_FAILED, h.Open(fffsynth::BuildBlock(records, false)));

    // A stream far too short for the samples its header claims is refused before any
    // memory is taken for them.
    auto bomb = fffsynth::BuildRecords(o, 0);
    // Width and height of 65535 need (65535 * 2 + 1) * 65535 = 8,589,737,985 filtered bytes;
    // PngCouldHold allows stream bytes * 1100 + 4096, so a stream would need about 7.8 million
    // bytes to pass.
    PutU16(bomb[0].data, 2, 0xFFFF);
    PutU16(bomb[0].data, 4, 0xFFFF);
    EXPECT_EQ(QERR_FAILED, h.Open(fffsynth::BuildBlock(bomb, false)));

    // Every byte of the stream damaged in turn.
    const Bytes file = fffsynth::BuildFff(o);
    const Entry pix = Directory(file)[0];
    // Each byte after the 32-byte header is XORed with 0x5A, which always changes it; the one
    // harness is reused for every open.
    for (std::size_t i = pix.offset + 32; i < pix.offset + pix.length; ++i) {
        Bytes bad = file;
        bad[i] ^= 0x5A;
        const LONG r = h.Open(bad);
        ASSERT_TRUE(r == QERR_OK || r == QERR_FAILED) << i << ": " << r;
    }
}

TEST(FffCorrupt, SecondHeaderThatMakesNoSequence)
{
    fffsynth::Options o = Small();
    o.frames = 2;
    const Bytes file = fffsynth::BuildFff(o);
    // Both frames are the same size, so the second block's header starts at half the file.
    const std::size_t second = file.size() / 2;
    const struct {
        std::size_t at;
        std::uint32_t value;
    } cases[] = {{second + 28, 0}, {second + 24, 0}, {second + 24, 0xFFFFFFFF}, {second + 28, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at - second);
        Bytes bad = file;
        PutU32(bad, c.at, c.value);
        Harness h;
        // With the second header's directory offset or entry count at 0 or at its largest, the
        // file still opens, but only as its first image and not as a sequence.
        ASSERT_EQ(0, h.Open(bad));
        EXPECT_FALSE(h.file().IsSeqFile());
        EXPECT_EQ(1, h.file().GetNumberOfImages());
    }
}

TEST(FffCorrupt, RandomDamage)
{
    // A fixed seed makes the same damage recur on every run, so a failing round can be replayed by
    // its number.
    std::mt19937 random(1121);
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        const Bytes file = fffsynth::BuildFff(f.options);
        Harness h;
        Harness mem;
        for (int round = 0; round < 200; ++round) {
            Bytes bad = file;
            // One to four bytes are overwritten per round.
            const int hits = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < hits; ++i) {
                // Most damage lands in the header, directory and record headers.
                const std::size_t limit = random() % 2 ? std::min<std::size_t>(bad.size(), 256) : bad.size();
                bad[random() % limit] = static_cast<BYTE>(random());
            }
            const LONG r = OpenBoth(h, mem, bad);
            ASSERT_TRUE(kFileErrors.count(r) || r == QERR_NO_MEMORY) << round << ": " << r;
        }
    }
}

TEST(FffCorrupt, CameraValuesThatAreNoNumbers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::size_t fields[] = {qelfff::kCamEmissivity, qelfff::kCamDistance,  qelfff::kCamReflTemp,
                                  qelfff::kCamAtmTemp,    qelfff::kCamExtOptTrans, qelfff::kCamAtmTrans,
                                  qelfff::kCamRelHum,     qelfff::kCamPlanckR,   qelfff::kCamPlanckB,
                                  qelfff::kCamPlanckF,    qelfff::kCamAtmX,      qelfff::kCamCalMax,
                                  qelfff::kCamTrustMin,   qelfff::kCamJ1,        qelfff::kCamLinCoef,
                                  qelfff::kCamZoom,       qelfff::kCamLensValue};
    const Bytes file = fffsynth::BuildFff(Small());
    const std::size_t cam = Directory(file)[1].offset;
    for (bool useFile : {true, false}) {
        for (std::size_t field : fields) {
            for (float v : {nan, inf, -inf, 0.0f, 3.0e38f, -1.0f}) {
                SCOPED_TRACE(testing::Message() << "field " << field << " = " << v << (useFile ? "" : ", current"));
                Bytes bad = file;
                // The float's bits are stored as a u32, so NaN, the infinities, zero, a
                // near-maximum value and -1 reach the camera record unchanged.
                PutU32(bad, cam + field, std::bit_cast<std::uint32_t>(v));
                // The linear coefficient is tested with the switch word at kCamLinSwitch set to 1.
                if (field == qelfff::kCamLinCoef) PutU16(bad, cam + qelfff::kCamLinSwitch, 1);
                Harness h(useFile);
                ASSERT_EQ(0, h.Open(bad));
                for (LONG code : {2, 1, 12, 16}) {
                    LONG c = code;
                    (void)h.image().SetOutputType(c, TRUE);
                    AnaValues values{};
                    // The rectangle runs from 0,0 to 5,3, the last column and row of the 6 x 4
                    // image.
                    const RECT all{0, 0, 5, 3};
                    EXPECT_EQ(0, h.image().GetRectStatistics(all, values, nullptr));
                    (void)h.image().ValueToRaw(300.0, code);
                    float zoom = 0;
                    float px = 0;
                    float py = 0;
                    h.image().GetZoom(zoom, px, py);
                    // Whatever the camera record holds, the zoom must come back finite and above
                    // zero.
                    EXPECT_TRUE(std::isfinite(zoom) && zoom > 0.0f);
                }
            }
        }
    }
}
