// The logo: its picture (the SDK module's bitmap 220), the samples drawn from a bitmap, its
// fixed reading in kelvin, its information, and its stored records 1018 and 1010.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "../../../tests/SdkTestSupport.h"
#include "TestFileFormat.h"
#include "comments/TextCmtList.h"
#include "imagefile/LogoBitmap.h"
#include "imagefile/LogoFile.h"
#include "radiometry/QelObjParams.h"
#include "testing/support.h"
#include "win/module.h"
#include "win/text.h"

namespace {

using imgfiletest::Bytes;

// ---- a bitmap of our own making ------------------------------------------------------------

struct Rgb {
    // Fields run blue, green, red, the order MakeDib writes them into each palette entry before a
    // zero byte, so the third number of each palette entry below is its red channel.
    BYTE blue, green, red;
};

// A packed 8-bit bottom-up bitmap: palette entry i is palette[i] (grey i beyond the list);
// pixel(x, r) gives the index at column x of bitmap row r (row 0 at the bottom).
template <class Pixel>
Bytes MakeDib(LONG width, LONG height, const std::vector<Rgb>& palette, Pixel pixel)
{
    qel::ByteWriter w;
    // Each row is padded to a multiple of 4 bytes: width 5 gives (5 + 3) & ~3 = 8, the stride that
    // OnlyAWholeEightBitBottomUpBitmapIsRead expects.
    const LONG stride = (width + 3) & ~3;
    // The header size goes at offset 0, then width at 4, height at 8, planes at 12, bit count at
    // 14, compression at 16 and colours used at 32; the patched cases below overwrite exactly
    // these offsets.
    w.u32(40);
    w.i32(width);
    // A positive height stores rows bottom-up; the negative height in the "top-down rows" case is
    // refused.
    w.i32(height);
    w.u16(1);
    w.u16(8);
    w.u32(0);
    w.u32(static_cast<std::uint32_t>(stride * height));
    w.u32(0);
    w.u32(0);
    // All 256 colours are declared and written below, giving a 1024-byte palette, as
    // dib.palette.size() checks.
    w.u32(256);
    w.u32(0);
    for (int i = 0; i < 256; ++i) {
        // Indices past the given list become grey i, so a picture can use index 0 alone and still
        // carry a full palette.
        const Rgb c = i < static_cast<int>(palette.size()) ? palette[i] : Rgb{BYTE(i), BYTE(i), BYTE(i)};
        w.u8(c.blue);
        w.u8(c.green);
        w.u8(c.red);
        w.u8(0);
    }
    // Bitmap row 0 is written first, so it is the bottom row of the picture; the padding zeros
    // bring each row up to the stride.
    for (LONG r = 0; r < height; ++r) {
        for (LONG x = 0; x < width; ++x) w.u8(pixel(x, r));
        w.zeros(static_cast<size_t>(stride - width));
    }
    return w.take();
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// The samples (top row first) drawn from a bitmap.
std::vector<BYTE> Draw(const Bytes& packed, LONG& width, LONG& height)
{
    qelsdk::LogoDib dib;
    // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
    // void.
    EXPECT_EQ(QERR_OK, qelsdk::ReadLogoDib(packed, dib));
    width = dib.width;
    height = dib.height;
    // One byte per pixel with no padding; DrawLogoSamples fills it top row first, so bitmap row r
    // lands in sample row height - 1 - r.
    std::vector<BYTE> samples(static_cast<size_t>(width) * height);
    qelsdk::DrawLogoSamples(dib, samples.data());
    return samples;
}

TEST(LogoSamples, WhiteRowsFollowTheRamp)
{
    LONG w = 0, h = 0;
    // A single 400-pixel row of palette entry 0, white, so every column follows the ramp.
    const auto s = Draw(MakeDib(400, 1, {kWhite}, [](LONG, LONG) { return 0; }), w, h);
    // Up from 30 by one per pixel until above 220, down until below 20, and up again.
    const struct {
        LONG x;
        BYTE value;
    } points[] = {{0, 30}, {1, 31}, {190, 220}, {191, 221}, {192, 220}, {392, 20}, {393, 19}, {394, 20}, {399, 25}};
    for (const auto& p : points) EXPECT_EQ(p.value, s[p.x]) << p.x;
}

TEST(LogoSamples, ColoursDecideBetweenRampAndDark)
{
    const std::vector<Rgb> palette = {
        {241, 241, 241},  // 0: near white: ramp
        {240, 255, 255},  // 1: one channel not above 240: dark
        {50, 50, 101},    // 2: red: ramp
        {51, 50, 200},    // 3: too much blue for red: dark
        {0, 0, 100},      // 4: not red enough: dark
        {20, 30, 255},    // 5: red: ramp
        {128, 128, 128},  // 6: grey: dark
    };
    LONG w = 0, h = 0;
    const auto s = Draw(MakeDib(7, 1, palette, [](LONG x, LONG) { return static_cast<BYTE>(x); }), w, h);
    // Ramp entries take the ramp value at their column, 30 + x, so column 2 gives 32 and column 5
    // gives 35; the dark entries give 50.
    const BYTE expected[] = {30, 50, 32, 50, 50, 35, 50};
    for (LONG x = 0; x < 7; ++x) EXPECT_EQ(expected[x], s[x]) << x;
}

TEST(LogoSamples, StaircaseAndSmoothingOnTheirRows)
{
    LONG w = 0, h = 0;
    // Palette entry 0 is black, so outside the staircase every sample is the dark value 50.
    const auto s = Draw(MakeDib(300, 60, {kBlack}, [](LONG, LONG) { return 0; }), w, h);
    ASSERT_EQ(300, w);
    ASSERT_EQ(60, h);
    // Maps a bitmap row to its sample row: with height 60, bitmap row 20 is sample row 39.
    auto row = [&](LONG bitmapRow) { return s.data() + static_cast<size_t>(h - 1 - bitmapRow) * w; };
    // Rows 20 to 39 carry the staircase as drawn: 40, 50, ... 230 in steps of 10 columns.
    for (LONG r : {20, 39}) {
        const BYTE* p = row(r);
        for (LONG x = 0; x < 60; ++x) ASSERT_EQ(50, p[x]) << r << "," << x;
        // Each stair is 10 columns wide: x = 60 to 69 gives 40, 70 to 79 gives 50, and 250 to 259
        // gives 40 + 10 * 19 = 230.
        for (LONG x = 60; x < 260; ++x) ASSERT_EQ(40 + 10 * ((x - 60) / 10), p[x]) << r << "," << x;
        for (LONG x = 260; x < 300; ++x) ASSERT_EQ(50, p[x]) << r << "," << x;
    }
    // Rows 40 to 54 are smoothed as well: each rise out of the dark meets it halfway, the
    // pixel before the next dark run turns dark.
    for (LONG r : {40, 54}) {
        const BYTE* p = row(r);
        for (LONG x = 0; x < 59; ++x) ASSERT_EQ(50, p[x]) << r << "," << x;
        // The rise from dark 50 into the first stair at 40 makes 59 and 60 both 45, the average of
        // the two.
        EXPECT_EQ(45, p[59]);
        EXPECT_EQ(45, p[60]);
        for (LONG x = 61; x < 69; ++x) EXPECT_EQ(40, p[x]) << x;
        for (LONG x = 69; x < 79; ++x) EXPECT_EQ(50, p[x]) << x;
        // Likewise 79 and 80 become 55, between the 50 stair and the 60 stair that starts at 80.
        EXPECT_EQ(55, p[79]);
        EXPECT_EQ(55, p[80]);
        for (LONG x = 81; x < 90; ++x) EXPECT_EQ(60, p[x]) << x;
        EXPECT_EQ(230, p[258]);
        // Column 259 would still belong to the last stair, but as the pixel before the dark run it
        // reads 50.
        for (LONG x = 259; x < 300; ++x) EXPECT_EQ(50, p[x]) << x;
    }
    // Outside the staircase rows everything is dark.
    for (LONG r : {0, 19, 55, 59})
        for (LONG x = 0; x < 300; ++x) ASSERT_EQ(50, row(r)[x]) << r << "," << x;
}

TEST(LogoSamples, SmallBitmapDrawsOnlyWhatItHas)
{
    LONG w = 0, h = 0;
    // A white 65 by 45 bitmap cuts the staircase off after column 64 and gives only 45 rows.
    const auto s = Draw(MakeDib(65, 45, {kWhite}, [](LONG, LONG) { return 0; }), w, h);
    // Bitmap row 20 is sample row 24: ramp up to column 59, then the first stair.
    const BYTE* stairRow = s.data() + 24 * 65;
    // Column 59 is still on the ramp, 30 + 59 = 89; column 64 falls in the first stair, 60 to 69,
    // which draws 40.
    EXPECT_EQ(89, stairRow[59]);
    EXPECT_EQ(40, stairRow[64]);
}

TEST(LogoDib, OnlyAWholeEightBitBottomUpBitmapIsRead)
{
    const Bytes good = MakeDib(5, 3, {kWhite}, [](LONG, LONG) { return 0; });
    qelsdk::LogoDib dib;
    ASSERT_EQ(QERR_OK, qelsdk::ReadLogoDib(good, dib));
    EXPECT_EQ(8u, dib.stride) << "rows are padded to 4 bytes";
    EXPECT_EQ(1024u, dib.palette.size());
    // Rows hold stride times height bytes, 8 * 3 = 24, padding included.
    EXPECT_EQ(24u, dib.rows.size());

    // Writes value little-endian into width bytes at offset at of a copy, leaving good untouched
    // for the next case.
    auto patched = [&](size_t at, std::uint32_t value, int width) {
        Bytes b = good;
        for (int i = 0; i < width; ++i) b[at + i] = static_cast<BYTE>(value >> (8 * i));
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
    } const cases[] = {
        {"header shorter than 40 bytes", Bytes(good.begin(), good.begin() + 39)},
        {"header size below 40", patched(0, 12, 4)},
        {"header size beyond the bytes", patched(0, 5000, 4)},
        {"zero width", patched(4, 0, 4)},
        {"top-down rows", patched(8, static_cast<std::uint32_t>(-3), 4)},
        {"two planes", patched(12, 2, 2)},
        {"24 bits", patched(14, 24, 2)},
        {"compressed", patched(16, 1, 4)},
        {"16-entry palette", patched(32, 16, 4)},
        {"last row missing a byte", Bytes(good.begin(), good.end() - 1)},
        {"rows far beyond the bytes", patched(8, 0x7FFFFFFF, 4)},
        {"width far beyond the bytes", patched(4, 0x7FFFFFFF, 4)},
    };
    // Each malformed header or truncated body must fail; the 0x7FFFFFFF sizes ask for far more row
    // bytes than the buffer holds.
    for (const Case& c : cases) EXPECT_EQ(QERR_FAILED, qelsdk::ReadLogoDib(c.bytes, dib)) << c.name;
}

// ---- the shipped picture and the logo image ---------------------------------------------------

// The SDK module, loaded for the life of a test.
class SdkModule {
public:
    // The handle stays null if the library cannot be loaded; callers check get() and report
    // win::LastLoadError.
    SdkModule() : h_(LoadLibraryW(win::Utf8ToWide((qeltest::BinDir() / "QELSDK.so").string()).c_str())) {}
    ~SdkModule()
    {
        // Only a handle that was loaded is freed.
        if (h_) FreeLibrary(h_);
    }
    HMODULE get() const { return h_; }

private:
    HMODULE h_;
};

TEST(LogoBitmap, IsBitmapResource220OfTheSdkModule)
{
    SdkModule sdk;
    ASSERT_NE(nullptr, sdk.get()) << win::LastLoadError();
    // Resource 220 of type bitmap must match kLogoBitmap byte for byte, so the embedded copy and
    // the module's picture cannot drift apart.
    const HRSRC res = FindResourceW(sdk.get(), MAKEINTRESOURCE(220), RT_BITMAP);
    ASSERT_NE(nullptr, res);
    const DWORD size = SizeofResource(sdk.get(), res);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(sdk.get(), res)));
    ASSERT_NE(nullptr, bytes);
    EXPECT_BYTES(std::span<const BYTE>(kLogoBitmap.bytes, kLogoBitmapSize), std::span<const BYTE>(bytes, size));

    qelsdk::LogoDib dib;
    ASSERT_EQ(QERR_OK, qelsdk::ReadLogoDib(std::span<const BYTE>(bytes, size), dib));
    // Every row and column the drawing addresses is in the picture.
    EXPECT_GE(dib.width, 260);
    EXPECT_GE(dib.height, 190);
    // The picture uses white, a dark line colour and red, so all three rules show in it.
    std::set<BYTE> used(dib.rows.begin(), dib.rows.end());
    // The set covers every byte of rows, so the picture may use palette indices 0, 1 and 2 and no
    // others.
    EXPECT_EQ((std::set<BYTE>{0, 1, 2}), used);
}

class LogoImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp stops the test before its body runs, so no test body runs on
        // an image without the module.
        ASSERT_NE(nullptr, sdk.get()) << win::LastLoadError();
        file = std::make_unique<CLogoFile>(nullptr);
        ASSERT_EQ(0, file->Init());
        image = static_cast<CLogoImage*>(file->GetImage());
        // The image reads bitmap 220 from this module when it loads, so the module must be set
        // before any ReloadImage.
        image->SetResourceModule(sdk.get());
        image->SetObjParams(&params);
    }
    void SetOutput(LONG code)
    {
        LONG c = code;
        ASSERT_EQ(QERR_OK, image->SetOutputType(c, TRUE));
    }

    // Members are destroyed in reverse order, so sdk and params outlive file, whose image holds
    // the module handle and a pointer to params.
    SdkModule sdk;
    CQelObjParams params;
    std::unique_ptr<CLogoFile> file;
    CLogoImage* image = nullptr;
};

TEST_F(LogoImageTest, LoadsFromTheModulesPictureWithItsInformation)
{
    ASSERT_EQ(QERR_OK, file->ReloadImage());
    EXPECT_EQ(kLogoBitmapWidth, image->GetFrameWidth());
    EXPECT_EQ(kLogoBitmapHeight, image->GetFrameHeight());
    EXPECT_EQ(kLogoBitmapWidth, image->GetWidth());
    EXPECT_EQ(kLogoBitmapHeight, image->GetHeight());
    // The valid window is inclusive: right and bottom are the last column and row, width - 1 and
    // height - 1.
    const RECT window = image->GetValidWindow();
    EXPECT_EQ(0, window.left);
    EXPECT_EQ(0, window.top);
    EXPECT_EQ(kLogoBitmapWidth - 1, window.right);
    EXPECT_EQ(kLogoBitmapHeight - 1, window.bottom);
    EXPECT_EQ("Logo Image", image->GetName());
    EXPECT_EQ("No camera", image->GetCamera());
    EXPECT_EQ("No lens", image->GetLens());
    EXPECT_EQ("No filter", image->GetFilter());
    EXPECT_EQ("-", image->GetSerial());
    EXPECT_EQ(3, image->GetSampleInfo());
    EXPECT_EQ(SAMPLES_8BIT, image->GetSampleKind());
    EXPECT_EQ(EQUALISE_SQRT, image->GetEqualisation());
    LONG low = 0, high = 0;
    image->GetCalibratedRawRange(low, high);
    EXPECT_EQ(10, low);
    EXPECT_EQ(240, high);
    // The stored range sits one step inside the calibrated range 10 to 240 at each end.
    image->GetStoredRawRange(low, high);
    EXPECT_EQ(11, low);
    EXPECT_EQ(239, high);
    EXPECT_GT(image->GetImageTime(), 0);

    // The samples are the drawing of the shipped picture, top row first.
    qelsdk::LogoDib dib;
    ASSERT_EQ(QERR_OK, qelsdk::ReadLogoDib(std::span<const BYTE>(kLogoBitmap.bytes, kLogoBitmapSize), dib));
    std::vector<BYTE> drawn(static_cast<size_t>(dib.width) * dib.height);
    qelsdk::DrawLogoSamples(dib, drawn.data());
    // Every 37th row is compared against a fresh drawing of the same picture, top row first.
    for (LONG y = 0; y < dib.height; y += 37) {
        const BYTE* row = image->GetSample8(POINT{0, y});
        ASSERT_NE(nullptr, row) << y;
        EXPECT_EQ(0, std::memcmp(row, drawn.data() + static_cast<size_t>(y) * dib.width, dib.width)) << y;
    }
    // A column equal to the width, or a negative row, lies outside the image and yields no row
    // pointer.
    EXPECT_EQ(nullptr, image->GetSample8(POINT{kLogoBitmapWidth, 0}));
    EXPECT_EQ(nullptr, image->GetSample8(POINT{0, -1}));
}

TEST_F(LogoImageTest, WithoutItsPictureTheImageIsEmpty)
{
    // The test program holds no resources.
    image->SetResourceModule(GetModuleOfAddress(reinterpret_cast<const void*>(&imgfiletest::CreateTestFile)));
    EXPECT_EQ(QERR_FAILED, image->LoadImage(FALSE));
    EXPECT_EQ(nullptr, image->Samples());
    EXPECT_EQ(0, image->GetWidth());
    EXPECT_EQ(nullptr, image->GetSample8(POINT{0, 0}));
}

TEST_F(LogoImageTest, ReadsRawValuesAsKelvinOnAFixedLine)
{
    SetOutput(2);  // kelvin
    ASSERT_EQ(QERR_OK, file->ReloadImage());
    // Kelvin is raw * 8 / 23 + 263.15: raw 115 gives 40 + 263.15 = 303.15, and raw 230 gives
    // 343.15.
    const struct {
        WORD raw;
        double kelvin;
        LONG state;
    } cases[] = {
        {0, 263.15, VSTATE_BELOW},
        {10, 263.15, VSTATE_BELOW},
        {11, 11 * 8.0 / 23.0 + 263.15, VSTATE_VALUE},
        {115, 303.15, VSTATE_VALUE},
        {230, 343.15, VSTATE_VALUE},
        {240, 239 * 8.0 / 23.0 + 263.15, VSTATE_ABOVE},
        {1000, 239 * 8.0 / 23.0 + 263.15, VSTATE_ABOVE},
    };
    for (const auto& c : cases) {
        AnaValue own, extended;
        ASSERT_EQ(QERR_OK, image->RawToValue(c.raw, own, nullptr));
        // The two-argument overload must agree with the one given nullptr, including the clamping
        // and the state.
        image->RawToValue(c.raw, extended);
        EXPECT_DOUBLE_EQ(c.kelvin, own.value) << c.raw;
        EXPECT_EQ(c.state, own.state) << c.raw;
        EXPECT_DOUBLE_EQ(c.kelvin, extended.value) << c.raw << " beyond the calibrated range";
        EXPECT_EQ(c.state, extended.state) << c.raw;
    }
    // ValueToRaw inverts the line: (303.15 - 263.15) * 23 / 8 = 115.
    EXPECT_NEAR(115.0, image->ValueToRaw(303.15), 1e-9);
    // The value table holds the same reading for the dark samples of the picture.
    const CValueTable& table = image->GetValueTable();
    ASSERT_TRUE(table.Contains(50));
    // The table is indexed from Lo(), so raw 50, the dark sample, sits at position 50 - Lo().
    EXPECT_FLOAT_EQ(static_cast<float>(50 * 8.0 / 23.0 + 263.15), table.Values()[50 - table.Lo()]);
}

TEST_F(LogoImageTest, OtherUnitsAndSignal)
{
    ASSERT_EQ(QERR_OK, file->ReloadImage());
    AnaValue v;
    SetOutput(0);  // Celsius
    ASSERT_EQ(QERR_OK, image->RawToValue(115, v, nullptr));
    // Celsius is kelvin minus 273.15: raw 115 gives 303.15 K, which is 30 degrees Celsius, and 30
    // * 9 / 5 + 32 = 86 degrees Fahrenheit.
    EXPECT_NEAR(30.0, v.value, 1e-9);
    SetOutput(1);  // Fahrenheit
    ASSERT_EQ(QERR_OK, image->RawToValue(115, v, nullptr));
    EXPECT_NEAR(86.0, v.value, 1e-9);
    EXPECT_NEAR(115.0, image->ValueToRaw(86.0), 1e-9);
    // With code 12 the raw value passes through unclamped, so 1000 stays VSTATE_VALUE, and the
    // calibrated range widens to the full WORD range 0 to 65535.
    SetOutput(12);  // signal: the raw value itself
    ASSERT_EQ(QERR_OK, image->RawToValue(1000, v, nullptr));
    EXPECT_EQ(1000.0, v.value);
    EXPECT_EQ(VSTATE_VALUE, v.state);
    EXPECT_EQ(115.5, image->ValueToRaw(115.0));
    LONG low = 0, high = 0;
    image->GetCalibratedRawRange(low, high);
    EXPECT_EQ(0, low);
    EXPECT_EQ(65535, high);
}

TEST_F(LogoImageTest, OwnParametersGoIntoTheSharedOnesOrFollowThem)
{
    ASSERT_EQ(QERR_OK, params.SetEmissivity(0.5));
    ASSERT_EQ(QERR_OK, params.SetRelHum(0.9));
    // With this flag FALSE, reloading copies the shared emissivity and humidity into the image's
    // own parameters.
    image->SetUseImageObjParams(FALSE);
    ASSERT_EQ(QERR_OK, file->ReloadImage());
    EXPECT_FLOAT_EQ(0.5f, image->GetOwnParams().emissivity);
    EXPECT_FLOAT_EQ(0.9f, image->GetOwnParams().relativeHumidity);

    LogoObjParams own;
    own.emissivity = 0.95f;
    own.reflectedTemp = 300.0f;
    image->SetOwnParams(own);
    image->SetUseImageObjParams(TRUE);
    // Clearing events first means the UEV_OBJPAR bit checked below can only come from pushing the
    // own parameters.
    image->ClearEvents();
    SetOutput(0);  // a new output code makes the conversion run again
    EXPECT_FLOAT_EQ(0.95f, params.GetEmissivity());
    // The own reflected temperature of 300 is what the shared parameters return as ambient
    // temperature; the shared humidity reads 0.5 afterwards.
    EXPECT_FLOAT_EQ(300.0f, params.GetAmbTemp());
    EXPECT_FLOAT_EQ(0.5f, params.GetRelHum());
    EXPECT_NE(0u, image->GetPendingEvents() & UEV_OBJPAR);
}

TEST_F(LogoImageTest, TurningKeepsTheSamples)
{
    ASSERT_EQ(QERR_OK, file->ReloadImage());
    const BYTE corner = *image->GetSample8(POINT{0, 0});
    ASSERT_EQ(QERR_OK, image->Turn(1));
    // A quarter turn swaps the frame's width and height.
    EXPECT_EQ(kLogoBitmapHeight, image->GetFrameWidth());
    EXPECT_EQ(kLogoBitmapWidth, image->GetFrameHeight());
    // The former top-left sample ends up at the last column of row 0.
    EXPECT_EQ(corner, *image->GetSample8(POINT{kLogoBitmapHeight - 1, 0}));
    EXPECT_EQ(QERR_SIZE_MISMATCH,
              image->StorePixels(SAMPLES_8BIT, image->Samples(), 10, 2, 5, 0, 0, 1, 4));
}

// ---- the logo file -------------------------------------------------------------------------

TEST(LogoFile, CannotBeOpenedReadOrSavedAndHasNoSound)
{
    // A logo file has image type 0 and no backing file, so open, save, read and move all fail and
    // it has no sound block.
    CLogoFile file(nullptr);
    ASSERT_EQ(0, file.Init());
    EXPECT_EQ(0, file.GetImageType());
    EXPECT_EQ(0, file.GetImage()->GetImageType());
    EXPECT_EQ(QERR_FAILED, file.Open(u"/tmp/anything.img"));
    EXPECT_EQ(QERR_FAILED, file.SaveFile(u"/tmp/anything.img"));
    EXPECT_EQ(QERR_FAILED, file.ReadImage(0));
    EXPECT_EQ(QERR_NO_FILE, file.MoveTo(0));
    EXPECT_FALSE(file.HasSoundBlock());
    EXPECT_EQ(0, file.GetSoundSize());
    BYTE out[2] = {5, 5};
    EXPECT_EQ(QERR_NO_SOUND, file.GetSound(out, 2));
    EXPECT_EQ(QERR_NO_SOUND, file.SetSound(out, 2));
    EXPECT_EQ(0u, file.GetRawDataSize());
}

TEST(LogoFile, TextBlockReplacesTheComments)
{
    CTextCmtList comments;
    ASSERT_EQ(0, comments.Add(u"Old", u"entry", false));
    CLogoFile file(nullptr);
    ASSERT_EQ(0, file.Init());
    file.SetTextCmtList(&comments);
    // Labels and values alternate, separated by zero bytes; the high bytes read as Latin-1, so
    // \xE9 becomes U+00E9, and the trailing "dangling" label, having no value, adds no entry.
    const char block[] = "Building\0North wall\0Caf\xE9\0cr\xE8me br\xFBl\xE9\0dangling";
    ASSERT_EQ(QERR_OK, file.ParseTextBlock(
                           std::span<const BYTE>(reinterpret_cast<const BYTE*>(block), sizeof block - 1), TRUE));
    // Only the two parsed pairs remain; the "Old" entry added earlier is gone.
    ASSERT_EQ(2, comments.GetCount());
    EXPECT_EQ(u"Building", comments.Entries()[0].label);
    EXPECT_EQ(u"North wall", comments.Entries()[0].value);
    EXPECT_EQ(u"Caf\u00E9", comments.Entries()[1].label);
    EXPECT_EQ(u"cr\u00E8me br\u00FBl\u00E9", comments.Entries()[1].value);
    EXPECT_TRUE(comments.Entries()[1].fromFile);
}

// The logo file's objects as stored: the file (nothing of its own), the image (1001), the
// logo image's parameters (1010), the logo file (1018).
Bytes LogoArchive(const std::vector<std::uint32_t>& params, std::uint32_t outputCode = 0)
{
    sdktest::ArchiveBuilder b;
    // One outer block holds the four objects in order: the file's empty block, then records 1001,
    // 1010 and 1018.
    b.Begin().Marker(3);
    b.EmptyBlock();
    // The output code is the first word of the image record, so the same archive can carry any
    // output type.
    b.Begin().Record(1001, 1, 0, 0, {outputCode, 0, 0, 0x3F800000u, 0, 0}).End();
    b.Begin().Record(1010, 1, 0, 0, params).End();
    b.Begin().Record(1018, 1).End();
    b.End();
    return b.bytes();
}

// Nine words in LogoObjParams field order; ShortParameterRecordIsRefused drops the last word and
// expects a refusal.
const std::vector<std::uint32_t> kDefaultParams = {
    0x3F800000u,  // emissivity 1.0
    0,            // distance 0
    0x43929333u,  // reflected temperature 293.15 K
    0x43929333u,  // atmospheric temperature 293.15 K
    0x3F000000u,  // relative humidity 0.5
    0x3F800000u,  // transmission 1.0
    0x43929333u,  // external optics temperature 293.15 K
    0x3F800000u,  // external optics transmission 1.0
    0,            // reference temperature 0
};

TEST(LogoFileRecords, StoredAsWrittenOut)
{
    CLogoFile file(nullptr);
    ASSERT_EQ(0, file.Init());
    // Taking the code from the file itself keeps the expected image record in step with whatever
    // output type Init sets.
    const auto code = static_cast<std::uint32_t>(file.GetImage()->GetOutputType());
    EXPECT_BYTES(LogoArchive(kDefaultParams, code), imgfiletest::StoreInArchive(file));
}

TEST(LogoFileRecords, ParametersLoadBack)
{
    CLogoFile file(nullptr);
    ASSERT_EQ(0, file.Init());
    const std::vector<std::uint32_t> stored = {0x3F733333u, 0x40200000u, 0x43960000u, 0x438C0000u, 0x3ECCCCCDu,
                                               0x3F666666u, 0x437A0000u, 0x3F4CCCCDu, 0x43929333u};
    // Output code 2 is stored in record 1001 and must come back as the image's output type.
    ASSERT_EQ(0, imgfiletest::LoadFromArchive(file, LogoArchive(stored, 2)));
    const LogoObjParams& p = static_cast<CLogoImage*>(file.GetImage())->GetOwnParams();
    EXPECT_FLOAT_EQ(0.95f, p.emissivity);
    EXPECT_FLOAT_EQ(2.5f, p.distance);
    EXPECT_FLOAT_EQ(300.0f, p.reflectedTemp);
    EXPECT_FLOAT_EQ(280.0f, p.atmosphericTemp);
    EXPECT_FLOAT_EQ(0.4f, p.relativeHumidity);
    EXPECT_FLOAT_EQ(0.9f, p.transmission);
    EXPECT_FLOAT_EQ(250.0f, p.extOpticsTemp);
    EXPECT_FLOAT_EQ(0.8f, p.extOpticsTransmission);
    EXPECT_FLOAT_EQ(293.15f, p.referenceTemp);
    EXPECT_EQ(2, file.GetImage()->GetOutputType());
}

TEST(LogoFileRecords, ShortParameterRecordIsRefused)
{
    CLogoFile file(nullptr);
    ASSERT_EQ(0, file.Init());
    std::vector<std::uint32_t> shortParams(kDefaultParams.begin(), kDefaultParams.end() - 1);
    // Eight words are refused with QERR_ARCHIVE_FORMAT, and emissivity keeps its default of 1.0.
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, imgfiletest::LoadFromArchive(file, LogoArchive(shortParams)));
    EXPECT_FLOAT_EQ(1.0f, static_cast<CLogoImage*>(file.GetImage())->GetOwnParams().emissivity);
}

}  // namespace
