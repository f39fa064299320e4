// PNG files of a bitmap: written, read back with libpng, the same pixels.
#include <filesystem>
#include <fstream>

#include <png.h>

#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "testing/support.h"
#include "win/gdi.h"

namespace {

using gditest::Canvas;

// The pixels of a PNG file as COLORREFs, through libpng's simplified reader.
bool ReadPng(const std::filesystem::path& path, int& width, int& height, std::vector<COLORREF>& pixels)
{
    // libpng's simplified reader needs the structure zeroed and its version set before begin_read.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Asking for PNG_FORMAT_RGB makes libpng convert any stored format to three bytes per pixel,
    // so PNG_IMAGE_SIZE is width * height * 3 and the loop below can step by 3.
    image.format = PNG_FORMAT_RGB;
    std::vector<BYTE> rgb(PNG_IMAGE_SIZE(image));
    // Row stride 0 asks for tightly packed rows. On failure the outputs are left untouched.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.clear();
    // Rows come top first, left to right, so a 5 x 3 image gives 15 COLORREFs in the same order as
    // canvas.pixels(). The i + 2 bound stops at the last full triple.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) pixels.push_back(RGB(rgb[i], rgb[i + 1], rgb[i + 2]));
    return true;
}

TEST(GdiPng, WrittenPixelsReadBackTheSame)
{
    qeltest::TempDir dir;
    Canvas canvas(5, 3);
    // Each pixel gets its own colour, so swapped rows, columns or channels would show: for example
    // (4, 2) is RGB(200, 200, 215).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) SetPixel(canvas.dc(), x, y, RGB(x * 50, y * 100, 255 - x * 10));

    const std::u16string fromBitmap = dir.wide("bitmap.png");
    // Both overloads are written into the same folder, one from the bitmap handle and one from the
    // DC, so the two files can be checked with the same loop.
    EXPECT_HR(S_OK, win::WriteBitmapPng(canvas.bitmap(), fromBitmap.c_str()));
    const std::u16string fromDC = dir.wide("dc.png");
    EXPECT_HR(S_OK, win::WriteBitmapPng(canvas.dc(), fromDC.c_str()));

    for (const char* name : {"bitmap.png", "dc.png"}) {
        int width = 0, height = 0;
        std::vector<COLORREF> pixels;
        // ASSERT stops the test if a file can't be decoded, because the size and pixel checks
        // below would only add noise.
        ASSERT_TRUE(ReadPng(dir / name, width, height, pixels)) << name;
        EXPECT_EQ(5, width);
        EXPECT_EQ(3, height);
        EXPECT_EQ(canvas.pixels(), pixels) << name;
    }
    // Only the target is left in the folder: the temporary file was renamed.
    int files = 0;
    // Only bitmap.png and dc.png should be here, so any temporary file the writer left behind
    // would raise the count above two.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(2, files);
}

TEST(GdiPng, AnExistingFileIsReplaced)
{
    qeltest::TempDir dir;
    // The target already exists and holds bytes that are not a PNG, so ReadPng succeeds only if
    // the write replaced the file's whole content.
    std::ofstream(dir / "old.png") << "not a picture";
    Canvas canvas(2, 2, RGB(9, 8, 7));
    const std::u16string path = dir.wide("old.png");
    ASSERT_HR(S_OK, win::WriteBitmapPng(canvas.dc(), path.c_str()));
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    ASSERT_TRUE(ReadPng(dir / "old.png", width, height, pixels));
    EXPECT_EQ(std::vector<COLORREF>(4, RGB(9, 8, 7)), pixels);
}

TEST(GdiPng, FailuresAreReportedNotThrown)
{
    qeltest::TempDir dir;
    Canvas canvas(2, 2);
    const std::u16string missing = dir.wide("no/such/folder/x.png");
    const HRESULT hr = win::WriteBitmapPng(canvas.dc(), missing.c_str());
    EXPECT_TRUE(FAILED(hr));
    // A failed write into a missing folder must not create that folder either.
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));

    const std::u16string path = dir.wide("x.png");
    EXPECT_HR(E_INVALIDARG, win::WriteBitmapPng(canvas.dc(), nullptr));
    EXPECT_HR(E_INVALIDARG, win::WriteBitmapPng(canvas.dc(), u""));
    EXPECT_HR(E_HANDLE, win::WriteBitmapPng(static_cast<HBITMAP>(nullptr), path.c_str()));
    // The DC is deleted at once, so its handle is stale when it is passed in.
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    EXPECT_HR(E_HANDLE, win::WriteBitmapPng(gone, path.c_str()));
    // A DC without pixels has nothing to write.
    HDC display = win::CreateDisplayDC();
    EXPECT_HR(E_HANDLE, win::WriteBitmapPng(display, path.c_str()));
    DeleteDC(display);
    // None of the failing calls above may leave a file at the valid path.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

}  // namespace
