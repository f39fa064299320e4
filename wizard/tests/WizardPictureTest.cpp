// The photos of the report list: a picture file the tests write (BMP, JPEG, GIF) loaded
// into the wizard's holder and drawn fitted and centred into a thumbnail cell, and the
// files it cannot read, which leave it without a picture.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "picture/PictureHolder.h"
#include "testing/support.h"
#include "win/gdi.h"

namespace {

// The canvas starts in this colour, and covered() counts any pixel that differs from it as drawn,
// so a picture drawn in pure white would not show up there.
constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kOrange = RGB(240, 120, 20);

// A white 32-bit surface to draw on, and where the drawing landed.
class ThumbCanvas {
public:
    // Four bytes per pixel, all set to 0xFF, give an all-white surface; the DC is created over
    // this buffer's memory, so the drawing lands in pixels_.
    ThumbCanvas(int w, int h) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h * 4, 0xFF)
    {
        dc_ = win::CreateSurfaceDC(pixels_.data(), w, h, static_cast<ptrdiff_t>(w) * 4);
    }
    ~ThumbCanvas() { DeleteDC(dc_); }
    HDC dc() const { return dc_; }
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
    // Returns the smallest rectangle holding every non-paper pixel, with right and bottom
    // exclusive. It starts inverted as {w, h, 0, 0}, so an untouched canvas keeps right and bottom
    // at 0, which the failure test reads as nothing drawn.
    RECT covered() const
    {
        RECT r{w_, h_, 0, 0};
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (at(x, y) != kPaper) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }

private:
    int w_, h_;
    std::vector<BYTE> pixels_;
    HDC dc_ = nullptr;
};

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before any holder opens it.
void WritePictureFile(const std::filesystem::path& path, const std::vector<BYTE>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// 100 x 50 fitted into the 64 x 48 cell scales by min(64/100, 48/50) = 0.64 to 64 x 32; centring
// leaves (48 - 32) / 2 = 8 rows above, so the picture covers x 20 to 84 and y 18 to 50.
TEST(WizardPicture, AHundredByFiftyPictureIsDrawnSixtyFourByThirtyTwoEightPixelsDown)
{
    qeltest::TempDir dir;
    // All three files show the same solid orange; the GIF gets it from palette entry 0, which
    // every pixel indexes.
    const auto orange = [](int, int) { return kOrange; };
    picturetest::GifImage gif;
    gif.width = 100;
    gif.height = 50;
    gif.palette = {kOrange, kPaper};
    gif.index = [](int, int) { return 0; };
    WritePictureFile(dir / "photo.bmp", picturetest::MakeBmp(100, 50, orange));
    WritePictureFile(dir / "photo.jpg", picturetest::MakeJpeg(100, 50, orange));
    WritePictureFile(dir / "photo.gif", picturetest::MakeGif(gif));
    for (const char* name : {"photo.bmp", "photo.jpg", "photo.gif"}) {
        SCOPED_TRACE(name);
        CPictureHolder holder(CPictureHolder::kDropOnFailure);
        // An ASSERT inside the loop ends the whole test at the first format that fails to load.
        ASSERT_TRUE(holder.LoadFile(dir.wide(name).c_str()));
        // The 64 x 48 thumbnail cell at (20, 10) of a larger canvas.
        ThumbCanvas canvas(110, 70);
        const RECT cell{20, 10, 84, 58};
        EXPECT_TRUE(holder.Draw(canvas.dc(), cell, CPictureHolder::kFit | CPictureHolder::kCentre));
        const RECT got = canvas.covered();
        EXPECT_EQ(got.left, 20);
        EXPECT_EQ(got.right, 84);
        EXPECT_EQ(got.top, 18);  // 8 pixels below the cell's top
        EXPECT_EQ(got.bottom, 50);
        // The centre and the two extreme corners are compared with a tolerance rather than for
        // equality; (83, 49) is the last pixel inside the exclusive right and bottom.
        EXPECT_TRUE(picturetest::Near(canvas.at(52, 34), kOrange, 12));
        EXPECT_TRUE(picturetest::Near(canvas.at(20, 18), kOrange, 12));
        EXPECT_TRUE(picturetest::Near(canvas.at(83, 49), kOrange, 12));
    }
}

// Each unreadable file is loaded after a good one, so the test shows that a failed load drops the
// picture already held, not only that a new holder stays empty.
TEST(WizardPicture, AFileItCannotReadLeavesTheHolderWithoutPicture)
{
    qeltest::TempDir dir;
    WritePictureFile(dir / "good.bmp", picturetest::MakeBmp(10, 10, [](int, int) { return kOrange; }));
    WritePictureFile(dir / "empty.jpg", {});
    // A GIF signature followed by two zero bytes, far too short for a header.
    WritePictureFile(dir / "text.gif", {'G', 'I', 'F', '8', '9', 'a', 0, 0});
    const std::vector<BYTE> bmp = picturetest::MakeBmp(10, 10, [](int, int) { return kOrange; });
    // The first 30 bytes of a valid bitmap, so the file ends inside its headers.
    WritePictureFile(dir / "cut.bmp", std::vector<BYTE>(bmp.begin(), bmp.begin() + 30));
    for (const char* name : {"missing.bmp", "empty.jpg", "text.gif", "cut.bmp"}) {
        SCOPED_TRACE(name);
        CPictureHolder holder(CPictureHolder::kDropOnFailure);
        ASSERT_TRUE(holder.LoadFile(dir.wide("good.bmp").c_str()));
        EXPECT_FALSE(holder.LoadFile(dir.wide(name).c_str()));
        EXPECT_TRUE(holder.IsEmpty());
        ThumbCanvas canvas(20, 20);
        EXPECT_FALSE(holder.Draw(canvas.dc(), RECT{0, 0, 20, 20}, CPictureHolder::kFit));
        EXPECT_EQ(canvas.covered().right, 0) << "nothing drawn";
    }
    CPictureHolder holder(CPictureHolder::kDropOnFailure);
    ASSERT_TRUE(holder.LoadFile(dir.wide("good.bmp").c_str()));
    // Both a null DC and a null path fail, and the null path also empties a holder that held
    // good.bmp.
    EXPECT_FALSE(holder.Draw(nullptr, RECT{0, 0, 20, 20}, CPictureHolder::kFit));
    EXPECT_FALSE(holder.LoadFile(nullptr));
    EXPECT_TRUE(holder.IsEmpty());
}

TEST(WizardPicture, AFileHeldOpenByAnotherIsNotRead)
{
    // The file is opened without sharing: a writer holding it keeps it from being read.
    qeltest::TempDir dir;
    WritePictureFile(dir / "busy.bmp", picturetest::MakeBmp(10, 10, [](int, int) { return kOrange; }));
    // Share mode 0 denies every other open while this handle lives; the load that succeeds after
    // CloseHandle shows the first failure came from the sharing, not from the file.
    const HANDLE writer =
        CreateFileW(dir.wide("busy.bmp").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    CPictureHolder holder(CPictureHolder::kDropOnFailure);
    EXPECT_FALSE(holder.LoadFile(dir.wide("busy.bmp").c_str()));
    CloseHandle(writer);
    EXPECT_TRUE(holder.LoadFile(dir.wide("busy.bmp").c_str()));
}

}  // namespace
