// The picture holder on its own: the fitting rule, where each render flag puts a picture
// (checked by pixel), the stored picture object against bytes written by hand, and stored
// objects whose picture record is damaged or lies about its data.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "PictureFiles.h"
#include "PictureHolder.h"
#include "TestStreams.h"
#include "com/atl.h"
#include "testing/support.h"
#include "win/memory.h"
#include "win/text.h"

namespace {

using archivetest::Bytes;
using archivetest::Le;

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255);

// Compares all four edges, since RECT has no equality operator and the cases below need an exact
// match.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Formats a rectangle as (left, top, right, bottom) so a failing case prints what it actually got.
std::string Text(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// Each row gives a target rectangle, a picture's width a and height b, and whether to centre. The
// fitted rectangle keeps the picture's aspect, touches the target on one axis, and sits at the
// top-left unless centred. Example: a 200x100 target and a 400x100 picture keep width 200 and get
// height 200*100/400 = 50. Centred, the spare 50 rows split to top 25.
TEST(PictureHolderFit, FitRectFollowsTheRuleAndLeavesDegenerateCasesAlone)
{
    // The cases table.
    const struct {
        const char* what;
        RECT rect;
        LONG a, b;
        bool centre;
        RECT expected;
    } cases[] = {
        {"wide picture at the top", {0, 0, 200, 100}, 400, 100, false, {0, 0, 200, 50}},
        {"wide picture centred", {0, 0, 200, 100}, 400, 100, true, {0, 25, 200, 75}},
        {"tall picture at the left", {0, 0, 200, 100}, 50, 100, false, {0, 0, 50, 100}},
        {"tall picture centred", {0, 0, 200, 100}, 50, 100, true, {75, 0, 125, 100}},
        {"heights round down", {0, 0, 100, 100}, 3, 2, false, {0, 0, 100, 66}},
        {"widths round down", {0, 0, 100, 100}, 2, 3, false, {0, 0, 66, 100}},
        {"centring rounds down", {0, 0, 101, 100}, 1, 2, true, {25, 0, 75, 100}},
        {"same aspect", {3, 4, 203, 104}, 40, 20, true, {3, 4, 203, 104}},
        {"height 0", {10, 10, 60, 10}, 40, 20, false, {10, 10, 60, 10}},
        {"picture of width 0", {0, 0, 200, 100}, 0, 20, false, {0, 0, 200, 100}},
        {"picture of height 0", {0, 0, 200, 100}, 40, 0, true, {0, 0, 200, 100}},
        {"negative picture", {0, 0, 200, 100}, -4, 2, false, {0, 0, 200, 100}},
        {"width 0", {0, 0, 0, 100}, 40, 20, false, {0, 0, 0, 0}},
        {"large values stay exact", {0, 0, 2000000000, 1000000000}, 2000000000, 1, false, {0, 0, 2000000000, 1}},
    };
    // Every case runs through the static FitRect with no holder or picture involved.
    for (const auto& c : cases) {
        const RECT got = CPictureHolder::FitRect(c.rect, c.a, c.b, c.centre);
        EXPECT_TRUE(SameRect(c.expected, got)) << c.what << ": " << Text(got);
    }
}

// A white w x h surface; the holder draws into it and the pixels are read back.
class Canvas {
public:
    // Four bytes per pixel, all preset to 0xFF, so the surface starts white and any drawn pixel
    // stands out.
    Canvas(int w, int h) : w_(w), h_(h), pixels_(static_cast<std::size_t>(w) * h * 4, 0xFF)
    {
        // The row stride passed is w*4, matching the tightly packed buffer above.
        dc_ = win::CreateSurfaceDC(pixels_.data(), w, h, static_cast<ptrdiff_t>(w) * 4);
    }
    // Deletes the DC made in the constructor.
    ~Canvas() { DeleteDC(dc_); }
    HDC dc() const { return dc_; }
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
    // The columns and rows the picture covers (where the canvas is not white).
    RECT covered() const
    {
        // Starts inverted (left=w, top=h, right=0, bottom=0) so that the first non-white pixel
        // sets every edge. A canvas with nothing drawn returns exactly {w, h, 0, 0}.
        RECT r{w_, h_, 0, 0};
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (at(x, y) != kWhite) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    // Right and bottom are exclusive, matching RECT, hence x + 1 and y + 1.
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }

private:
    int w_, h_;
    // Backs the DC's pixels, so it must outlive dc_.
    std::vector<BYTE> pixels_;
    HDC dc_ = nullptr;
};

// A red picture of w x h pixels (at the screen's 96 dpi, the canvas's too).
CPictureHolder& Red(CPictureHolder& holder, int w, int h)
{
    // Every pixel is red, so covered() reports the whole drawn area.
    const std::vector<BYTE> bmp = picturetest::MakeBmp(w, h, [](int, int) { return kRed; });
    CComPtr<IPicture> picture;
    // EXPECT rather than ASSERT, because this helper returns a reference and cannot use ASSERT's
    // early return.
    EXPECT_HR(S_OK, ole::LoadPictureBytes(bmp.data(), bmp.size(), &picture));
    holder.SetPicture(picture);
    // Returned so a call can chain straight into Render.
    return holder;
}

// The target is {10,10,110,60}, 100x50, and the picture is 20x40. Fitted gives width 50*20/40 =
// 25. Centred at natural size gives left 10+(100-20)/2 = 50 and top 10+(50-40)/2 = 15. Fitted and
// centred gives left 10+(100-25)/2 = 47 after rounding down.
TEST(PictureHolderRender, EachFlagPlacesThePictureAsItSays)
{
    const struct {
        const char* what;
        unsigned flags;
        RECT expected;
    } cases[] = {
        {"stretched", 0, {10, 10, 110, 60}},
        {"fitted at the top-left", CPictureHolder::kFit, {10, 10, 35, 60}},
        {"natural size centred", CPictureHolder::kCentre, {50, 15, 70, 55}},
        {"fitted and centred", CPictureHolder::kFit | CPictureHolder::kCentre, {47, 10, 72, 60}},
    };
    for (const auto& c : cases) {
        // A fresh holder and canvas per case, so no earlier drawing leaks into covered().
        CPictureHolder holder;
        Red(holder, 20, 40);
        Canvas canvas(120, 70);
        // Confirms the natural size is 20x40 pixels on this DC, which the expected rectangles rely
        // on.
        EXPECT_EQ(20, holder.NaturalPixels(canvas.dc()).cx);
        EXPECT_EQ(40, holder.NaturalPixels(canvas.dc()).cy);
        holder.Render(canvas.dc(), RECT{10, 10, 110, 60}, c.flags);
        const RECT got = canvas.covered();
        EXPECT_TRUE(SameRect(c.expected, got)) << c.what << ": " << Text(got);
    }
    // Nothing to draw: no picture, no DC, or an inner rectangle of height 0.
    CPictureHolder empty;
    Canvas canvas(20, 20);
    empty.Render(canvas.dc(), RECT{0, 0, 20, 20}, 0);
    CPictureHolder held;
    // A null DC must draw nothing and must not fail.
    Red(held, 4, 4).Render(nullptr, RECT{0, 0, 20, 20}, 0);
    // With fit set, a zero-height rectangle must draw nothing.
    held.Render(canvas.dc(), RECT{5, 5, 15, 5}, CPictureHolder::kFit);
    // {20,20,0,0} is covered()'s untouched result, so none of the three calls above drew a pixel.
    EXPECT_TRUE(SameRect(RECT{20, 20, 0, 0}, canvas.covered())) << Text(canvas.covered());
}

// ---- the stored picture object ------------------------------------------------------------------

// The picture object as a writer lays it out: begin, {20, 1000, 1, 0, 0}, the records
// given, end.
Bytes PictureObject(const std::vector<Bytes>& records)
{
    // The header pair, then the fixed record {1000, 1}.
    Le plain;
    plain.header(100, 0).record20(1000, 1);
    for (const Bytes& r : records) plain.raw(r);
    // The header 101 closes the object after any records.
    plain.header(101, 0);
    return plain.b;
}

// Record 1001 written field by field; size defaults to the data's.
Bytes Record1001(const Bytes& data, std::uint32_t valid = 1, std::uint32_t offset = 32,
                 std::optional<std::uint32_t> size = std::nullopt, std::uint32_t version = 1)
{
    // The record's head is 8 words, 32 bytes, counted from its own size word. The default offset
    // 32 therefore points to the first data byte, and both length fields are n + 32.
    const auto n = static_cast<std::uint32_t>(data.size());
    return Le()
        .header(102, n + 32)
        .u32(n + 32)
        .u32(1001)
        .u32(version)
        .u32(0)
        .u32(0)
        .u32(valid)
        .u32(offset)
        .u32(size.value_or(n))
        .raw(data)
        .b;
}

// The plain bytes an archive stored (its container taken apart).
Bytes Plain(const Bytes& container)
{
    // Reads the packed and plain lengths at fixed positions past the container's first 10 bytes.
    // The packed data itself starts at byte 42.
    const std::uint32_t packed = archivetest::ReadLe32(container, 10 + 24);
    const std::uint32_t plain = archivetest::ReadLe32(container, 10 + 28);
    return archivetest::Inflate(container.data() + 42, packed, plain);
}

Bytes Written(const CPictureHolder& holder)
{
    archivetest::MemStream stream;
    // True opens the archive for writing. Finish must run before the stream's bytes are taken, or
    // the container would be incomplete.
    CQelArchive archive(true, "Photo");
    EXPECT_TRUE(archive.Attach(stream));
    holder.Write(archive);
    archive.Finish();
    return Plain(stream.bytes());
}

// Reads the picture object from an archive of these plain bytes; false when it threw.
bool ReadInto(CPictureHolder& holder, const Bytes& plain, LONG* code = nullptr)
{
    // Wraps the plain bytes in a container so that reading goes through the same path a real
    // archive would.
    archivetest::MemStream stream(archivetest::Container(plain));
    try {
        CQelArchive archive(false, "Photo");
        EXPECT_TRUE(archive.Attach(stream));
        holder.Read(archive);
        return true;
    } catch (const CQelArchiveError& e) {
        // The code is stored only when the caller asked for it.
        if (code) *code = e.code;
        return false;
    }
}

std::vector<BYTE> SavedBytes(IPicture* picture)
{
    CComPtr<IStream> stream;
    EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    LONG size = 0;
    // The test compares these bytes with the original file bytes, so the picture must save in the
    // format it was loaded from.
    EXPECT_HR(S_OK, picture->SaveAsFile(stream, FALSE, &size));
    HGLOBAL block = nullptr;
    // The stream was created over its own HGLOBAL, so the bytes are read straight from that block.
    GetHGlobalFromStream(stream, &block);
    const auto* p = static_cast<const BYTE*>(GlobalLock(block));
    std::vector<BYTE> bytes(p, p + size);
    GlobalUnlock(block);
    return bytes;
}

TEST(PictureHolderStore, ThePictureObjectIsWrittenAsLaidOut)
{
    CPictureHolder empty;
    // An empty holder still writes begin, {1000, 1} and end, with no 1001 record.
    EXPECT_EQ(PictureObject({}), Written(empty));

    const Bytes jpeg = picturetest::MakeJpeg(8, 8, [](int, int) { return kBlue; });
    CPictureHolder holder;
    CComPtr<IPicture> picture;
    ASSERT_HR(S_OK, ole::LoadPictureBytes(jpeg.data(), jpeg.size(), &picture));
    holder.SetPicture(picture);
    // A held picture adds one 1001 record whose data is exactly the loaded JPEG bytes.
    EXPECT_EQ(PictureObject({Record1001(jpeg)}), Written(holder));
}

TEST(PictureHolderStore, AStoredPictureIsReadBackFromItsBytes)
{
    const Bytes gif = [] {
        picturetest::GifImage g;
        g.width = 3;
        g.height = 2;
        g.palette = {kRed, kBlue};
        // Alternates palette entries by column, so the 3x2 image uses both colours.
        g.index = [](int x, int) { return x & 1; };
        return picturetest::MakeGif(g);
    }();
    CPictureHolder holder;
    ASSERT_TRUE(ReadInto(holder, PictureObject({Record1001(gif)})));
    ASSERT_FALSE(holder.IsEmpty());
    // Round trip: the picture read from the record saves back to the very GIF bytes stored.
    EXPECT_EQ(gif, SavedBytes(holder.Picture()));
    // Data further into a longer record is found at its offset.
    Bytes padded(8, 0xEE);
    padded.insert(padded.end(), gif.begin(), gif.end());
    CPictureHolder later;
    // The data is 8 padding bytes followed by the GIF. The offset is 40 = 32 + 8, and the size is
    // only the GIF's, so the padding must be skipped.
    ASSERT_TRUE(ReadInto(later, PictureObject({Record1001(padded, 1, 40, static_cast<std::uint32_t>(gif.size()))})));
    ASSERT_FALSE(later.IsEmpty());
    EXPECT_EQ(gif, SavedBytes(later.Picture()));
}

TEST(PictureHolderStore, ARecordWithoutValidDataOrLyingAboutItKeepsThePicture)
{
    const Bytes bmp = picturetest::MakeBmp(2, 2, [](int, int) { return kBlue; });
    const auto n = static_cast<std::uint32_t>(bmp.size());
    const struct {
        const char* what;
        Bytes record;
    } cases[] = {
        {"valid 0", Record1001(bmp, 0)},
        {"offset 0", Record1001(bmp, 1, 0)},
        {"version 0", Record1001(bmp, 1, 32, std::nullopt, 0)},
        {"offset inside the head", Record1001(bmp, 1, 16)},
        {"offset at the size word", Record1001(bmp, 1, 4)},
        {"size past the record", Record1001(bmp, 1, 32, n + 1)},
        {"offset past the record", Record1001(bmp, 1, n + 33, 0)},
        {"offset and size wrapping 32 bits", Record1001(bmp, 1, 0xFFFFFFF0u, 0x20)},
        {"size of 4 GiB", Record1001(bmp, 1, 32, 0xFFFFFFFFu)},
        {"bytes that are no picture", Record1001(Bytes(40, 0x42))},
    };
    // Each bad record must read without throwing. The holder must also keep the very same IPicture
    // it held before, not merely some picture.
    for (const auto& c : cases) {
        CPictureHolder holder;
        Red(holder, 2, 2);
        IPicture* before = holder.Picture();
        EXPECT_TRUE(ReadInto(holder, PictureObject({c.record}))) << c.what;
        EXPECT_EQ(before, holder.Picture()) << c.what;
    }
    // A record too short for its fields is a damaged archive.
    CPictureHolder holder;
    LONG code = 0;
    // Only 7 head words (28 bytes) are given, leaving out the size word. Unlike the cases above,
    // this one throws.
    EXPECT_FALSE(ReadInto(holder, PictureObject({Le().header(102, 28).u32(28).u32(1001).u32(1).u32(0).u32(0).u32(1).u32(32).b}),
                          &code));
    EXPECT_EQ(36, code);
}

// A picture whose bytes cannot be had.
class UnsavablePicture : public IPicture {
public:
    // The interface table lets com::Object answer QueryInterface for IPicture only.
    static constexpr com::InterfaceEntry interfaces[] = {com::Entry<UnsavablePicture, IPicture>()};
    HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Type(SHORT*) override { return E_NOTIMPL; }
    // Gives a fixed 100x100 HIMETRIC size, so the holder can treat it as a non-empty picture.
    HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* w) override
    {
        *w = 100;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* h) override
    {
        *h = 100;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Render(HDC, LONG, LONG, LONG, LONG, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC,
                                     OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, LPCRECT) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CurDC(HDC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PictureChanged() override { return S_OK; }
    // The only failing step the test needs: the picture's bytes cannot be saved.
    HRESULT STDMETHODCALLTYPE SaveAsFile(IStream*, BOOL, LONG*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE get_Attributes(DWORD*) override { return E_NOTIMPL; }
};

TEST(PictureHolderStore, APictureWhoseBytesCannotBeHadFailsTheWrite)
{
    CComPtr<IPicture> picture;
    ASSERT_HR(S_OK, com::Object<UnsavablePicture>::CreateInstance(IID_IPicture, reinterpret_cast<void**>(&picture)));
    CPictureHolder holder;
    holder.SetPicture(picture);
    archivetest::MemStream stream;
    CQelArchive archive(true, "Photo");
    ASSERT_TRUE(archive.Attach(stream));
    try {
        holder.Write(archive);
        // Reached only if Write returned instead of throwing.
        FAIL() << "the write went through";
    } catch (const CQelArchiveError& e) {
        // A picture that cannot be saved fails the write with the same code 36 as a short record
        // on reading.
        EXPECT_EQ(36, e.code);
    }
}

TEST(PictureHolderLoad, AFileThatIsNoPictureKeepsThePictureHeld)
{
    qeltest::TempDir dir;
    const Bytes bmp = picturetest::MakeBmp(3, 3, [](int, int) { return kBlue; });
    // Written in binary so the BMP bytes reach the disk unchanged.
    std::ofstream(dir / "p.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    std::ofstream(dir / "text.bmp") << "no picture here";
    // Creates a file of zero bytes.
    std::ofstream(dir / "empty.bmp").flush();
    CPictureHolder holder;
    ASSERT_TRUE(holder.LoadFile(dir.wide("p.bmp").c_str()));
    // Remembered so each failed load below can be checked against the same pointer.
    IPicture* loaded = holder.Picture();
    EXPECT_EQ(bmp, SavedBytes(loaded));
    // A text file, an empty file and a file that does not exist must all fail to load and leave
    // the held picture untouched.
    for (const char* name : {"text.bmp", "empty.bmp", "missing.bmp"}) {
        EXPECT_FALSE(holder.LoadFile(dir.wide(name).c_str())) << name;
        EXPECT_EQ(loaded, holder.Picture()) << name;
    }
    // A null path and an empty path both report failure.
    EXPECT_FALSE(holder.LoadFile(nullptr));
    EXPECT_FALSE(holder.LoadFile(u""));
}

}  // namespace
