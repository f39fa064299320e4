// The bitmap component inside an SDK object: a synthetic image rendered through the
// palette, an isotherm and the scale; the exports (pixel data, bitmaps, thumbnails, bitmap
// files); drawing the view; zoom; mouse and keys; hints; the stored block.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <limits>

#include <gtest/gtest.h>

#include "../../../tests/SdkTestSupport.h"
#include "../../imagefile/tests/TestFileFormat.h"
#include "DibTestSupport.h"
#include "QelError.h"
#include "QelScaleSlider.h"
#include "dib/CommentIcons.h"
#include "dib/DibLayout.h"
#include "scale/QelScale.h"
#include "testing/support.h"
#include "win/memory.h"

namespace {

using namespace dibtest;
using qeltest::TempDir;
using win::MetaFunction;

constexpr LONG kW = 320;
constexpr LONG kH = 240;

// A 320 × 240 frame from about 14 °C to about 45 °C: raw 1400 + 13 (x + 7 y) mod 3100 —
// values step by 0.13 °C so no pixel sits on a limit.
std::vector<WORD> SceneFrame(LONG w, LONG h)
{
    std::vector<WORD> f(static_cast<std::size_t>(w) * h);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            f[static_cast<std::size_t>(y * w + x)] = static_cast<WORD>(1400 + (13 * (x + 7 * y)) % 3100);
    return f;
}

// Hints and gestures as the host sees them.
class HostSink : public _IQelGUIEventsSink {
public:
    void QelIRSDKHint(LONG nHint, LONG wParam, LONG lParam) override { hints.push_back({nHint, wParam, lParam}); }
    void SetQelMouseCursor(SHORT nCursor) override { cursors.push_back(nCursor); }
    void SetMouseCapture() override { ++captures; }
    void ReleaseMouseCapture() override { ++releases; }
    std::vector<std::array<LONG, 3>> hints;
    std::vector<SHORT> cursors;
    int captures = 0;
    int releases = 0;
};

// An SDK object whose bitmap component renders a synthetic image through the real palette
// and isotherm list and a real scale fixed at 20 … 40 °C.
class DibFixture : public ::testing::Test {
protected:
    DibFixture() : file(imgfiletest::kTestType, nullptr), receiver(sdk->EventMgr())
    {
        image.SetScale(&scale);
        // Colours spread linearly over the output values, whatever the image prefers.
        scale.SetDistrFromImage(FALSE);
        scale.SetColorDistr(DISTR_OUTPUT_LINEAR);
        PrepareImage(image, kW, kH, SceneFrame(kW, kH));
        EXPECT_EQ(QERR_OK, scale.AttachImage(&image, TRUE));
        EXPECT_EQ(QERR_OK, scale.SetFixedScale(20, 40));
        adapter.SetScale(&scale);
        source.image = &image;
        source.scale = &adapter;
        source.file = &file;
        dib().SetImageSource(&source);
        cookie = sdktest::Advise(sdk.Unknown(), IID__IQelGUIEvents, &host);
        // The image arrives as a new image would.
        sdk->EventMgr().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    }
    ~DibFixture() override
    {
        sdktest::Unadvise(sdk.Unknown(), IID__IQelGUIEvents, cookie);
        dib().SetImageSource(nullptr);
    }

    CQelDib& dib() { return *sdk; }
    IQelDib4* itf() { return &*sdk; }
    IQelIsotherm* iso() { return &*sdk; }
    IQelGUI3* gui() { return &sdk->Gui(); }
    SHORT ShowScale()
    {
        SHORT shown = -1;
        EXPECT_HR(S_OK, itf()->get_ShowScale(&shown));
        return shown;
    }

    // The colour of a raw value as the palette, the isotherm above 39 °C and the scale
    // 20 … 40 °C give it (output-linear distribution over 224 palette colours).
    std::uint32_t Expected(WORD raw)
    {
        const CPaletteSet& palette = *dib().GetPaletteSet();
        const auto colour = [&](LONG i) { return Bgr(palette.GetColors().data() + 3 * i); };
        const double v = imagetest::TableValue(image, raw).value;
        if (withIsotherm && v >= 39.0) return 45 | (153 << 8) | (72 << 16);  // special colour 5
        const LONG n = palette.GetCount();
        if (v <= 20) return colour(0);      // below the scale: the first palette colour
        if (v >= 40) return colour(n - 1);  // above: the last
        const LONG i = static_cast<LONG>(std::floor((v - 20) / (20.0 / n)));
        return colour(std::clamp<LONG>(i, 0, n - 1));
    }

    // Draws the view through the GUI component into a recording context.
    std::vector<win::MetaRecord> DrawView(RECT rc = RECT{0, 0, 1000, -600})
    {
        RecordingDC dc;
        LONG error = -1;
        EXPECT_HR(S_OK, gui()->Draw(reinterpret_cast<LONG_PTR>(static_cast<CQelDC*>(&dc)), rc.left, rc.top,
                                    rc.right, rc.bottom, &error));
        return dc.Records();
    }
    void Click(LONG x, LONG y)
    {
        LONG handled = 0;
        EXPECT_HR(S_OK, gui()->QelFocus());
        EXPECT_HR(S_OK, gui()->MouseLButtonDown(0, x, y, &handled));
    }

    sdktest::Sdk sdk;
    CTestImage image;
    CQelScale scale;
    CDibScaleAdapter adapter;
    imgfiletest::CTestFile file;
    TestSource source;
    HostSink host;
    sdktest::RecordingReceiver receiver;
    DWORD cookie = 0;
    bool withIsotherm = false;
};

// ---- rendering -------------------------------------------------------------------------------

// The image bitmap holds, for every pixel, the colour its value gets through the palette,
// the isotherm and the scale, bottom row first; GetBitmapPixelData hands out those bytes
// and the 40-byte header followed by a zero colour entry.
TEST_F(DibFixture, RenderedPixelsFollowPaletteIsothermAndScale)
{
    LONG error = -1;
    ASSERT_HR(S_OK, iso()->Add(ISO_ABOVE, &error));
    ASSERT_EQ(0, error);
    withIsotherm = true;

    LONG_PTR pixels = 0;
    BYTE info[44];
    std::memset(info, 0xAB, sizeof info);
    ASSERT_HR(S_OK, itf()->GetBitmapPixelData(&pixels, reinterpret_cast<LONG_PTR>(info), &error));
    ASSERT_EQ(0, error);
    ASSERT_NE(0, pixels);
    const BYTE* bits = reinterpret_cast<const BYTE*>(pixels);
    int isothermPixels = 0;
    for (LONG y = 0; y < kH; ++y) {
        const BYTE* row = bits + static_cast<std::size_t>(kH - 1 - y) * kW * 3;
        for (LONG x = 0; x < kW; ++x) {
            const WORD raw = image.Frame()[static_cast<std::size_t>(y * kW + x)];
            ASSERT_EQ(Expected(raw), Bgr(row + 3 * x)) << x << "," << y << " raw " << raw;
            isothermPixels += imagetest::TableValue(image, raw).value >= 39.0;
        }
    }
    EXPECT_GT(isothermPixels, 0);
    Bytes header;
    PutU32(header, 40);
    PutU32(header, kW);
    PutU32(header, kH);
    PutU16(header, 1);
    PutU16(header, 24);
    PutU32(header, 0);
    PutU32(header, kW * kH * 3);
    for (int i = 0; i < 4; ++i) PutU32(header, 0);
    PutU32(header, 0);  // the colour entry: nothing of the caller's memory or ours leaks in
    EXPECT_BYTES(header, Bytes(info, info + 44));
    EXPECT_TRUE(VirtualFree(reinterpret_cast<void*>(pixels), 0, MEM_RELEASE));
}

// Rendering again with nothing changed reuses the raw-value-to-colour table; a new
// isotherm makes a new one.
TEST_F(DibFixture, TheColourTableIsBuiltOnlyWhenSomethingChanged)
{
    const unsigned builds = dib().GetImageBitmap().Table().Builds();
    ASSERT_HR(S_OK, itf()->put_ShowCommentIcon(0));  // re-renders
    ASSERT_EQ(QERR_OK, dib().Render());
    EXPECT_EQ(builds, dib().GetImageBitmap().Table().Builds());
    LONG error = -1;
    ASSERT_HR(S_OK, iso()->Add(ISO_BELOW, &error));
    EXPECT_EQ(builds + 1, dib().GetImageBitmap().Table().Builds());
}

// A client reading right after a change, with nothing drawn in between, reads what was
// rendered at the change: the scale's colour distribution is there at once, and the
// pixels are those of the image as it was then, even when the image changes afterwards
// without a word to the component; the next rendering takes the new samples.
TEST_F(DibFixture, ReadsRightAfterAChangeSeeTheRenderingOfThatMoment)
{
    const auto indices = [](const CQelScale& s) {
        const ImageScaleLut lut = s.GetLut();
        return std::vector<WORD>(lut.colorIndex, lut.colorIndex + lut.Count());
    };
    const std::vector<WORD> linear = indices(scale);
    ASSERT_EQ(QERR_OK, scale.SetColorDistr(DISTR_HISTOGRAM_EQ));
    ASSERT_EQ(QERR_OK, dib().Render());
    CQelScale reference(scale);
    ASSERT_EQ(QERR_OK, reference.ComputeColorDistr(dib().GetPaletteSet()->GetCount()));
    EXPECT_NE(linear, indices(scale));
    EXPECT_EQ(indices(reference), indices(scale));
    ASSERT_EQ(QERR_OK, scale.SetColorDistr(DISTR_OUTPUT_LINEAR));
    ASSERT_EQ(QERR_OK, dib().Render());
    EXPECT_EQ(linear, indices(scale));

    const std::vector<WORD> before = image.Frame();
    std::vector<WORD> after(before.rbegin(), before.rend());
    PrepareImage(image, kW, kH, after);
    const auto pixelData = [&] {
        LONG error = -1;
        LONG_PTR pixels = 0;
        BYTE info[44];
        EXPECT_HR(S_OK, itf()->GetBitmapPixelData(&pixels, reinterpret_cast<LONG_PTR>(info), &error));
        const BYTE* bits = reinterpret_cast<const BYTE*>(pixels);
        std::vector<BYTE> copy(bits, bits + static_cast<std::size_t>(kW) * kH * 3);
        EXPECT_TRUE(VirtualFree(reinterpret_cast<void*>(pixels), 0, MEM_RELEASE));
        return copy;
    };
    const auto expectFrame = [&](const std::vector<BYTE>& bits, const std::vector<WORD>& frame, const char* what) {
        for (LONG y = 0; y < kH; ++y)
            for (LONG x = 0; x < kW; ++x) {
                const BYTE* px = bits.data() + (static_cast<std::size_t>(kH - 1 - y) * kW + x) * 3;
                ASSERT_EQ(Expected(frame[static_cast<std::size_t>(y * kW + x)]), Bgr(px)) << what << " " << x << "," << y;
            }
    };
    expectFrame(pixelData(), before, "rendered before the samples changed");
    ASSERT_EQ(QERR_OK, dib().Render());
    expectFrame(pixelData(), after, "rendered after");
}

TEST_F(DibFixture, PixelDataRefusesNullArguments)
{
    LONG error = -1;
    LONG_PTR pixels = 0;
    BYTE info[44];
    EXPECT_HR(E_POINTER, itf()->GetBitmapPixelData(nullptr, reinterpret_cast<LONG_PTR>(info), &error));
    EXPECT_EQ(9, error);
    error = -1;
    EXPECT_HR(E_POINTER, itf()->GetBitmapPixelData(&pixels, 0, &error));
    EXPECT_EQ(9, error);
    EXPECT_HR(E_POINTER, itf()->GetBitmapPixelData(&pixels, reinterpret_cast<LONG_PTR>(info), nullptr));
}

// The bitmap with colour scale, written to PNG: the image area holds the rendered pixels
// (drawn at their own size with StretchImage off) and the scale stands beside it.
TEST_F(DibFixture, BitmapWithScaleHoldsTheImagePixels)
{
    LONG error = -1;
    ASSERT_HR(S_OK, iso()->Add(ISO_ABOVE, &error));
    withIsotherm = true;
    ASSERT_HR(S_OK, itf()->put_StretchImage(0));
    LONG_PTR handle = 0;
    ASSERT_HR(S_OK, itf()->GetBitmap(5, 0, &handle));
    HBITMAP bmp = reinterpret_cast<HBITMAP>(handle);
    TempDir dir;
    const std::u16string png = dir.wide("scene.png");
    ASSERT_HR(S_OK, win::WriteBitmapPng(bmp, png.c_str()));
    EXPECT_GT(std::filesystem::file_size(dir / "scene.png"), 0u);

    // Where the image area starts, in the bitmap's pixels.
    CQelDC probe;
    ASSERT_TRUE(probe.CreateCompatibleDC(nullptr));
    probe.SetScaledMapping(kW, kH, 1, 1, 1, 1, 1);
    RECT o{0, 0, kW, kH};
    probe.DPtoLP(&o);
    const dib::BitmapLayoutResult lay = dib::BitmapLayout(o, true);
    RECT area = lay.image;
    RECT scaleArea = lay.scale;
    probe.LPtoDP(&area);
    probe.LPtoDP(&scaleArea);
    const Pixels p = ReadPixels(bmp);
    ASSERT_GT(p.width, kW);
    // The image's columns left of the scale's strip are its own pixels.
    const LONG stripLeft = scaleArea.left + 6;
    for (LONG y = 0; y < kH && area.top + y < p.height; ++y)
        for (LONG x = 0; x < kW && area.left + x < stripLeft; ++x)
            ASSERT_EQ(Expected(image.Frame()[static_cast<std::size_t>(y * kW + x)]),
                      p.At(area.left + x, area.top + y))
                << x << "," << y;
    DeleteObject(bmp);
}

struct SizeCase {
    LONG width, height, method, dims, cx, cy;
};

// GetBitmap and GetThumbNail sizes: lDimensions 3 is two and a half times, any other value
// but 1, 2, 3 the image's own size; without the scale, sizes round up to multiples of 4.
TEST_F(DibFixture, BitmapAndThumbnailSizes)
{
    const SizeCase cases[] = {{320, 240, 0, 3, 800, 600}, {320, 240, 0, 7, 320, 240}, {321, 241, 0, 0, 324, 244},
                              {320, 240, 0, 1, 160, 120}, {320, 240, 2, 2, 640, 480}};
    for (const SizeCase& c : cases) {
        PrepareImage(image, c.width, c.height, SceneFrame(c.width, c.height));
        ASSERT_EQ(QERR_OK, dib().Render());
        LONG_PTR handle = 0;
        ASSERT_HR(S_OK, itf()->GetBitmap(c.method, c.dims, &handle));
        const Pixels p = ReadPixels(reinterpret_cast<HBITMAP>(handle));
        EXPECT_EQ(c.cx, p.width) << c.width << " dims " << c.dims;
        EXPECT_EQ(c.cy, p.height) << c.width << " dims " << c.dims;
        DeleteObject(reinterpret_cast<HBITMAP>(handle));
    }
    PrepareImage(image, kW, kH, SceneFrame(kW, kH));
    ASSERT_EQ(QERR_OK, dib().Render());
    LONG_PTR thumb = 0;
    ASSERT_HR(S_OK, itf()->GetThumbNail(50, 37, &thumb));
    const Pixels t = ReadPixels(reinterpret_cast<HBITMAP>(thumb));
    EXPECT_EQ(52, t.width);
    EXPECT_EQ(40, t.height);
    // Nearest neighbour: thumbnail pixel (0, 0) is the image pixel at the first column's
    // and first row's centre.
    EXPECT_EQ(Expected(image.Frame()[static_cast<std::size_t>((240 / 80) * kW + 320 / 104)]), t.At(0, 0));
    DeleteObject(reinterpret_cast<HBITMAP>(thumb));
    EXPECT_HR(E_INVALIDARG, itf()->GetThumbNail(0, 37, &thumb));
    EXPECT_EQ(0, thumb);
    EXPECT_HR(E_POINTER, itf()->GetThumbNail(50, 37, nullptr));
    EXPECT_HR(E_POINTER, itf()->GetBitmap(0, 0, nullptr));
}

// Half, double and two-and-a-half-times bitmaps only change the bitmap's size: the image is
// drawn at its own size from the top-left corner, even with StretchImage on, so a half
// bitmap holds the image's top-left quarter pixel for pixel and a larger one holds the
// whole image in its top-left corner.
TEST_F(DibFixture, ScaledBitmapHoldsTheImageAtItsOwnSize)
{
    SHORT stretch = 0;
    ASSERT_HR(S_OK, itf()->get_StretchImage(&stretch));
    ASSERT_NE(0, stretch);
    const std::vector<WORD>& frame = image.Frame();
    for (const LONG dims : {1, 2, 3}) {
        LONG_PTR handle = 0;
        ASSERT_HR(S_OK, itf()->GetBitmap(0, dims, &handle));
        const Pixels p = ReadPixels(reinterpret_cast<HBITMAP>(handle));
        DeleteObject(reinterpret_cast<HBITMAP>(handle));
        const LONG cx = std::min(kW, p.width);
        const LONG cy = std::min(kH, p.height);
        for (LONG y = 0; y < cy; ++y)
            for (LONG x = 0; x < cx; ++x)
                ASSERT_EQ(Expected(frame[static_cast<std::size_t>(y * kW + x)]), p.At(x, y))
                    << "dims " << dims << " at " << x << "," << y;
        ASSERT_HR(S_OK, itf()->get_StretchImage(&stretch));
        EXPECT_NE(0, stretch) << "the stretch flag comes back after dims " << dims;
    }
}

// A bitmap file without scale: 58 bytes of headers and the rendered pixels, byte for byte.
TEST_F(DibFixture, BitmapFileWithoutScaleIsTheRenderedImage)
{
    TempDir dir;
    const std::u16string path = dir.wide("plain.bmp");
    ASSERT_TRUE(dib().SaveBitmapFile(path.c_str(), FALSE, FALSE));
    std::ifstream in(dir / "plain.bmp", std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(58u + 230400u, file.size());

    Bytes expected = {'B', 'M'};
    PutU32(expected, 230400 + 58);
    PutU32(expected, 0);
    PutU32(expected, 58);
    PutU32(expected, 40);
    PutU32(expected, kW);
    PutU32(expected, kH);
    PutU16(expected, 1);
    PutU16(expected, 24);
    PutU32(expected, 0);
    PutU32(expected, 230400);
    for (int i = 0; i < 5; ++i) PutU32(expected, 0);  // resolution, colours, and the 4 bytes after the header
    const std::span<const BYTE> bits = dib().GetImageBitmap().Bits();
    expected.insert(expected.end(), bits.begin(), bits.end());
    EXPECT_BYTES(expected, file);

    // With the scale the file is wider than the image.
    ASSERT_TRUE(dib().SaveBitmapFile(dir.wide("scale.bmp").c_str(), TRUE, TRUE));
    EXPECT_GT(std::filesystem::file_size(dir / "scale.bmp"), 58u + 230400u);
    // Nothing is written for an empty path or a folder that does not exist.
    EXPECT_FALSE(dib().SaveBitmapFile(u"", FALSE, FALSE));
    EXPECT_FALSE(dib().SaveBitmapFile(dir.wide("none/x.bmp").c_str(), FALSE, FALSE));
}

// A palette change re-renders and tells the clients (hint 102 with 0x1000). Inverted with
// SourceSaturation on, values below the scale take the above-scale colour and back.
TEST_F(DibFixture, PaletteChangesRenderAndPost)
{
    ASSERT_HR(S_OK, static_cast<IQelPalette*>(&*sdk)->put_SourceSaturation(1));
    const auto pixelOf = [&](LONG x, LONG y) {
        const CImageBitmap& bmp = dib().GetImageBitmap();
        return Bgr(bmp.Bits().data() + static_cast<std::size_t>(kH - 1 - y) * bmp.BytesPerRow() + 3 * x);
    };
    // Pixel (0, 0) holds raw 1400: 14 °C, below the scale.
    EXPECT_EQ(100u | (100u << 8) | (100u << 16), pixelOf(0, 0));  // special colour 3
    ASSERT_HR(S_OK, static_cast<IQelPalette*>(&*sdk)->put_Invert(1));
    EXPECT_EQ(150u | (150u << 8) | (150u << 16), pixelOf(0, 0));  // special colour 4
    ASSERT_FALSE(receiver.Seen().empty());
    const sdktest::SeenHint last = receiver.Seen().back();
    EXPECT_EQ(UPD_PALETTE, last.nMsg);
    EXPECT_EQ(UEV_PALETTE, last.nEvents);
    EXPECT_EQ(-1, last.wParam);
}

// ---- drawing ---------------------------------------------------------------------------------

// The view: the image into I, the colour scale beside it with its limit texts.
TEST_F(DibFixture, DrawPutsImageAndScaleInTheirRectangles)
{
    const std::vector<win::MetaRecord> records = DrawView();
    const auto blits = OfKind(records, MetaFunction::StretchDIBits);
    ASSERT_GE(blits.size(), 2u);
    const dib::LayoutResult& lay = dib().GetLayout();
    ASSERT_TRUE(lay.ok);
    const RECT& i = lay.image;
    EXPECT_EQ((std::vector<LONG>{i.left, i.top, i.right - i.left, i.bottom - i.top}),
              std::vector<LONG>(blits[0].params.begin(), blits[0].params.begin() + 4));
    const std::vector<DrawnText> texts = Texts(records);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(u"20 C", texts[0].text);
    EXPECT_EQ(u"40 C", texts[1].text);
    EXPECT_EQ(lay.scale.left + 15, texts[0].x);
    // No comment: no icon.
    EXPECT_TRUE(OfKind(records, MetaFunction::StretchBlt).empty());
}

// ShowScale off: the image takes the whole width and no scale is drawn.
TEST_F(DibFixture, ShowScaleOffLeavesTheScaleOut)
{
    ASSERT_HR(S_OK, itf()->put_ShowScale(0));
    EXPECT_EQ(0, ShowScale());
    const std::vector<win::MetaRecord> records = DrawView(RECT{0, 0, 1000, -1000});
    EXPECT_EQ(1u, OfKind(records, MetaFunction::StretchDIBits).size());
    EXPECT_TRUE(Texts(records).empty());
    EXPECT_EQ(1000, dib().GetImageRect().right);
}

// GetBestFit: the rectangle image, scale and slider cover; the view's layout stays.
TEST_F(DibFixture, BestFitReportsTheCoveredRectangle)
{
    DrawView(RECT{0, 0, 2000, -600});
    const RECT before = dib().GetImageRect();
    LONG l = 0, t = 0, r = 1000, b = -600;
    ASSERT_HR(S_OK, itf()->GetBestFit(&l, &t, &r, &b));
    const dib::LayoutResult& now = dib().GetLayout();
    EXPECT_EQ(before.right, now.image.right);
    // With the slider below (its default): image, scale and slider.
    EXPECT_EQ(0, l);
    EXPECT_EQ(0, t);
    EXPECT_EQ(938, r);
    EXPECT_EQ(-600, b);
    EXPECT_HR(E_POINTER, itf()->GetBestFit(&l, nullptr, &r, &b));
}

// ---- comment icons ---------------------------------------------------------------------------

// A click on the voice icon asks for the image settings with wParam 0, on the text icon
// with 1; with ShowCommentIcon off nothing happens.
TEST_F(DibFixture, CommentIconsOpenTheImageSettings)
{
    source.sound = true;
    source.text = true;
    sdk->EventMgr().PostHint(nullptr, UPD_LOADED, UEV_NEW_IMAGE, 0, 0);
    const std::vector<win::MetaRecord> records = DrawView();
    EXPECT_EQ(2u, OfKind(records, MetaFunction::StretchBlt).size());
    const RECT voice = dib().GetVoiceIconRect();
    const RECT text = dib().GetTextIconRect();
    EXPECT_EQ(dib::kCommentIconSize, voice.right - voice.left);
    EXPECT_EQ(-dib::kCommentIconSize, voice.bottom - voice.top);
    EXPECT_EQ(voice.left + 54, text.left);

    Click(voice.left + 5, voice.top - 5);
    Click(text.left + 5, text.top - 5);
    ASSERT_EQ(2u, host.hints.size());
    EXPECT_EQ((std::array<LONG, 3>{HINT_IMG_SETTINGS, 0, 0}), host.hints[0]);
    EXPECT_EQ((std::array<LONG, 3>{HINT_IMG_SETTINGS, 1, 0}), host.hints[1]);

    ASSERT_HR(S_OK, itf()->put_ShowCommentIcon(0));
    const std::vector<win::MetaRecord> again = DrawView();
    EXPECT_TRUE(OfKind(again, MetaFunction::StretchBlt).empty());
    Click(text.left + 5, text.top - 5);
    EXPECT_EQ(2u, host.hints.size());
}

TEST_F(DibFixture, RightClickOnTheScaleOpensTheViewerMenu)
{
    DrawView();
    const RECT& s = dib().GetScaleRect();
    LONG handled = 0;
    ASSERT_HR(S_OK, gui()->MouseRButtonDown(0, s.left + 100, s.top - 300, &handled));
    EXPECT_EQ(1, handled);
    ASSERT_EQ(1u, host.hints.size());
    EXPECT_EQ((std::array<LONG, 3>{HINT_VIEWER_MENU, 0, 0}), host.hints[0]);
}

// ---- isotherms on the scale -----------------------------------------------------------------

// Dragging an isotherm's level on the colour scale moves it: hint 104 with 0x20000 while
// moving and 0x40000 at the end, each with the isotherm's id.
TEST_F(DibFixture, DraggingAnIsothermOnTheScale)
{
    LONG error = -1;
    ASSERT_HR(S_OK, iso()->Add(ISO_ABOVE, &error));
    DrawView();
    const RECT strip = dib().GetIsoList()->GetDragStrip();
    // 39 °C lies a twentieth of the strip below its top.
    const LONG y39 = strip.top + (strip.bottom - strip.top) / 20;
    const LONG x = (strip.left + strip.right) / 2;
    Click(x, y39);
    EXPECT_EQ(1, host.captures);
    LONG handled = 0;
    ASSERT_HR(S_OK, gui()->MouseMove(0, x, strip.top + (strip.bottom - strip.top) / 4, &handled));
    ASSERT_HR(S_OK, gui()->MouseLButtonUp(0, x, strip.top + (strip.bottom - strip.top) / 4, &handled));
    EXPECT_EQ(1, host.releases);
    std::vector<DWORD> isoEvents;
    for (const auto& h : receiver.Seen())
        if (h.nMsg == UPD_ISOTHERM) {
            isoEvents.push_back(h.nEvents);
            EXPECT_EQ(1, h.wParam);
        }
    ASSERT_GE(isoEvents.size(), 3u);
    EXPECT_EQ(UEV_ISO_DRAGGING, isoEvents[isoEvents.size() - 2]);
    EXPECT_EQ(UEV_ISO_CHANGED, isoEvents.back());
    double low = 0, high = 0;
    ASSERT_HR(S_OK, iso()->GetTemp(1, &low, &high, &error));
    EXPECT_NEAR(35.0, low, 0.1);
}

// ---- zoom ------------------------------------------------------------------------------------

TEST_F(DibFixture, ZoomSetReadAndReset)
{
    LONG error = -1;
    ASSERT_HR(S_OK, itf()->SetZoom(2.0f, 0.0f, 0.0f, &error));
    EXPECT_EQ(0, error);
    FLOAT factor = 0, panX = 9, panY = 9;
    ASSERT_HR(S_OK, itf()->GetZoom(&factor, &panX, &panY, &error));
    EXPECT_FLOAT_EQ(2.0f, factor);
    EXPECT_FLOAT_EQ(0.0f, panX);
    EXPECT_FLOAT_EQ(0.0f, panY);
    bool zoomHint = false;
    for (const auto& h : receiver.Seen()) zoomHint |= h.nMsg == UPD_IMAGE && h.nEvents == UEV_ZOOM && h.wParam == -1;
    EXPECT_TRUE(zoomHint);

    // The zoomed view: the view rectangle stretched onto I, then the overview inset.
    const std::vector<win::MetaRecord> records = DrawView();
    const auto copies = OfKind(records, MetaFunction::StretchBlt);
    ASSERT_EQ(2u, copies.size());
    const RECT& i = dib().GetImageRect();
    EXPECT_EQ((std::vector<LONG>{i.left, i.top, i.right - i.left, i.bottom - i.top}),
              std::vector<LONG>(copies[0].params.begin(), copies[0].params.begin() + 4));
    EXPECT_EQ(i.right - 10, copies[1].params[0] + copies[1].params[2]);
    EXPECT_EQ(kW / 5, copies[1].params[2]);

    // The space key ends the zoom.
    LONG handled = 0;
    ASSERT_HR(S_OK, gui()->KeyUp(32, 0, &handled));
    EXPECT_EQ(1, handled);
    ASSERT_HR(S_OK, itf()->GetZoom(&factor, &panX, &panY, &error));
    EXPECT_FLOAT_EQ(1.0f, factor);
    EXPECT_EQ(UEV_VIEW_RESET, receiver.Seen().back().nEvents);

    ASSERT_HR(S_OK, itf()->SetZoom(1.0f, 0.0f, 0.0f, &error));
    EXPECT_FALSE(sdk->Gui().GetZoom().IsZoomActive());
    EXPECT_HR(E_POINTER, itf()->GetZoom(&factor, nullptr, &panY, &error));
}

// A view restored from a stored archive can lie at the ends of the coordinate range; the
// overview's frames, drawn pen widths around it, still draw without overflowing.
TEST_F(DibFixture, AViewAtTheEndsOfTheRangeDrawsItsOverview)
{
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    const RECT bounds{0, 0, kW, kH};
    for (const RECT view : {RECT{kMax - 40, kMax - 30, kMax, kMax}, RECT{kMin, kMin, kMin + 40, kMin + 30},
                            RECT{kMin, kMin, kMax, kMax}}) {
        SCOPED_TRACE(view.left);
        ASSERT_EQ(1, sdk->Gui().GetZoom().ZoomTo(bounds, view));
        const std::vector<win::MetaRecord> records = DrawView();
        EXPECT_EQ(2u, OfKind(records, MetaFunction::StretchBlt).size());
    }
}

// ---- hints -----------------------------------------------------------------------------------

// A new image brings its size; an image without isotherm items empties a list that takes
// them (0x8000 joins the hint).
TEST_F(DibFixture, ANewImageBringsItsSizeAndItsIsotherms)
{
    LONG error = -1;
    ASSERT_HR(S_OK, iso()->Add(ISO_ABOVE, &error));
    PrepareImage(image, 160, 120, SceneFrame(160, 120));
    sdk->EventMgr().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    EXPECT_EQ(160, dib().GetImageWidth());
    EXPECT_EQ(120, dib().GetImageHeight());
    EXPECT_EQ(160, dib().GetImageBitmap().Width());
    SHORT count = -1;
    ASSERT_HR(S_OK, iso()->GetCount(&count, &error));
    EXPECT_EQ(0, count);
    EXPECT_TRUE(receiver.Seen().back().nEvents & UEV_ISO_REMOVED);
}

// ---- stored state ----------------------------------------------------------------------------

Bytes DibRecord(std::uint32_t background, std::uint8_t showScale, std::uint8_t keepAspect)
{
    Bytes r;
    PutU32(r, 26);
    PutU32(r, 1000);
    PutU32(r, 1);
    PutU32(r, 0);
    PutU32(r, 0);
    PutU32(r, background);
    r.push_back(showScale);
    r.push_back(keepAspect);
    return r;
}

// The component's object: record 1000, then the two bitmaps, the palette and the isotherm
// list, each after its marker.
TEST_F(DibFixture, StoredBlockAsLaidOut)
{
    dib().SetBackgroundColor(0x123456);
    ASSERT_HR(S_OK, itf()->put_ShowScale(0));
    const Bytes saved = Save(dib());
    const Bytes palette = Save(*dib().GetPaletteSet());
    const Bytes isotherms = Save(*dib().GetIsoList());

    const Bytes record = DibRecord(0x123456, 0, 1);
    sdktest::ArchiveBuilder b;
    b.Begin().Header(102, static_cast<std::uint32_t>(record.size())).Raw(record);
    b.Record(1002, 0).Begin().Record(1001, 1).End().Begin().Record(1002, 1).End();
    b.Record(1003, 0).Begin().Record(1001, 1).End().Begin().Record(1003, 1).End();
    b.Record(1004, 0).Raw(palette);
    b.Record(1005, 0).Raw(isotherms);
    b.End();
    EXPECT_BYTES(b.bytes(), saved);

    // Into a fresh object: the flags and the colour come back.
    sdktest::Sdk other;
    CQelDib& loaded = *other;
    ASSERT_EQ(QERR_OK, Load(loaded, saved));
    EXPECT_EQ(0x123456u, loaded.GetBackgroundColor());
    SHORT shown = -1;
    ASSERT_HR(S_OK, static_cast<IQelDib4*>(&*other)->get_ShowScale(&shown));
    EXPECT_EQ(0, shown);
}

TEST_F(DibFixture, AShortRecordIsRefusedAndOtherRecordsAreSkipped)
{
    Bytes shortRecord = DibRecord(1, 1, 1);
    shortRecord.resize(24);
    shortRecord[0] = 24;
    sdktest::ArchiveBuilder b;
    b.Begin().Header(102, 24).Raw(shortRecord).End();
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(dib(), b.bytes()));

    const Bytes record = DibRecord(0x00FF00, 1, 0);
    sdktest::ArchiveBuilder ok;
    ok.Begin().Record(4242, 3, 0, 0, {1, 2}).Header(102, 26).Raw(record).Begin().Record(7, 1).End().End();
    EXPECT_EQ(QERR_OK, Load(dib(), ok.bytes()));
    EXPECT_EQ(0x00FF00u, dib().GetBackgroundColor());
}

// The older record stream: one settings item, or a list of items up to 2029.
TEST_F(DibFixture, OlderStreamSettings)
{
    const auto itemHeader = [](Bytes& b, std::uint16_t id, std::uint32_t count, const char* magic = "VOKR") {
        PutU32(b, 0);
        PutU16(b, id);
        PutU32(b, count);
        b.insert(b.end(), magic, magic + 4);
        PutU32(b, 0);
    };
    const auto settings = [](Bytes& b, std::uint32_t show, std::uint32_t keep) {
        PutU32(b, 20);  // the block's length
        PutU32(b, 1);   // it carries the flags
        PutU32(b, 0);
        PutU32(b, show);
        PutU32(b, keep);
    };
    {
        Bytes s;
        itemHeader(s, 2002, 1);
        settings(s, 0, 0);
        CLegacyStream stream(s.data(), s.size(), false);
        EXPECT_EQ(QERR_OK, dib().LegacyLoad(stream));
        EXPECT_EQ(0, ShowScale());
    }
    {
        Bytes s;
        itemHeader(s, 2028, 3);
        itemHeader(s, 2003, 0);
        PutU32(s, 8);
        PutU32(s, 77);  // a bitmap block: nothing is taken
        itemHeader(s, 2002, 0);
        settings(s, 1, 1);
        itemHeader(s, 2029, 0);
        itemHeader(s, 2002, 0);  // after the end item: not read
        settings(s, 0, 0);
        CLegacyStream stream(s.data(), s.size(), false);
        EXPECT_EQ(QERR_OK, dib().LegacyLoad(stream));
        EXPECT_EQ(1, ShowScale());
    }
    {
        // Another magic: nothing is read; a block longer than the stream stops the list.
        Bytes s;
        itemHeader(s, 2002, 1, "XXXX");
        settings(s, 0, 0);
        CLegacyStream stream(s.data(), s.size(), false);
        EXPECT_EQ(QERR_OK, dib().LegacyLoad(stream));
        EXPECT_EQ(1, ShowScale());
        Bytes lying;
        itemHeader(lying, 2028, 2);
        itemHeader(lying, 2003, 0);
        PutU32(lying, 0x7FFFFFF0);
        CLegacyStream stream2(lying.data(), lying.size(), false);
        EXPECT_EQ(QERR_OK, dib().LegacyLoad(stream2));
    }
}

// ---- flags -----------------------------------------------------------------------------------

TEST_F(DibFixture, FlagsAndTheirNullPointers)
{
    SHORT v = -1;
    ASSERT_HR(S_OK, itf()->get_StretchImage(&v));
    EXPECT_EQ(1, v);
    ASSERT_HR(S_OK, itf()->put_StretchImage(0));
    ASSERT_HR(S_OK, itf()->get_StretchImage(&v));
    EXPECT_EQ(0, v);
    ASSERT_HR(S_OK, itf()->get_ShowCommentIcon(&v));
    EXPECT_EQ(1, v);
    ASSERT_HR(S_OK, itf()->get_ShowLS(&v));
    EXPECT_EQ(1, v);
    ASSERT_HR(S_OK, itf()->put_ShowLS(0));
    ASSERT_HR(S_OK, itf()->get_ShowLS(&v));
    EXPECT_EQ(0, v);
    EXPECT_HR(E_POINTER, itf()->get_StretchImage(nullptr));
    EXPECT_HR(E_POINTER, itf()->get_ShowScale(nullptr));
    EXPECT_HR(E_POINTER, itf()->get_ShowLS(nullptr));
    EXPECT_HR(E_POINTER, itf()->get_ShowCommentIcon(nullptr));
    LONG error = -1;
    EXPECT_HR(E_NOTIMPL, itf()->DeleteISO(1, &error));
    EXPECT_HR(E_NOTIMPL, itf()->ResourceUpdated());
}

// AddISO adds an isotherm as Add does, whatever limits it is given; type 5 is refused.
TEST_F(DibFixture, AddIsoTakesOnlyTheType)
{
    LONG error = -1;
    ASSERT_HR(S_OK, itf()->AddISO(5, 0, 0, 0, &error));
    EXPECT_EQ(32, error);
    ASSERT_HR(S_OK, itf()->AddISO(1, -100, 1000, 1, &error));
    EXPECT_EQ(0, error);
    double low = 0, high = 0;
    ASSERT_HR(S_OK, iso()->GetTemp(1, &low, &high, &error));
    EXPECT_NEAR(39.0, low, 1e-9);
}

// Without image or scale there is nothing to render.
TEST_F(DibFixture, NoImageNoRendering)
{
    source.image = nullptr;
    EXPECT_EQ(QERR_NO_IMAGE_DATA, dib().Render());
    source.image = &image;
    source.scale = nullptr;
    EXPECT_EQ(QERR_NO_IMAGE_DATA, dib().Render());
}

}  // namespace
