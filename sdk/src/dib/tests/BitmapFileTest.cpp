// Packed bitmaps made from a bitmap handle, the bytes of a bitmap file, and writing a file
// so that a failure leaves nothing half written.
#include <filesystem>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "DibTestSupport.h"
#include "dib/BitmapFile.h"
#include "testing/support.h"

namespace {

using namespace dibtest;
using qeltest::TempDir;

Bytes FileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes BlockOf(HGLOBAL h)
{
    const auto* p = static_cast<const std::uint8_t*>(GlobalLock(h));
    Bytes b(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return b;
}

// 3 × 2 pixels, top row first: (1, 2, 3) (4, 5, 6) (7, 8, 9) / (10, 11, 12) (13, 14, 15) (16, 17, 18)
// as B, G, R.
HBITMAP SmallBitmap()
{
    const std::uint32_t pixels[] = {0x030201, 0x060504, 0x090807, 0x0C0B0A, 0x0F0E0D, 0x121110};
    return CreateBitmap(3, 2, 1, 32, pixels);
}

// The 40-byte header of a 24-bit 3 × 2 bitmap, 12 bytes a row.
Bytes SmallHeader()
{
    Bytes b;
    PutU32(b, 40);  // biSize
    PutU32(b, 3);   // biWidth
    PutU32(b, 2);   // biHeight: bottom-up
    PutU16(b, 1);   // biPlanes
    PutU16(b, 24);  // biBitCount: 32 bits are written as 24
    PutU32(b, 0);   // biCompression
    PutU32(b, 24);  // biSizeImage = 2 × ((3 × 24 + 31) & ~31) / 8
    PutU32(b, 0);
    PutU32(b, 0);
    PutU32(b, 0);
    PutU32(b, 0);
    return b;
}

// The bottom row first, 3 fill bytes after each row.
const Bytes kSmallPixels = {10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0,
                            1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0};

TEST(PackedDib, HeaderThenBottomUpPixels)
{
    HBITMAP bmp = SmallBitmap();
    HGLOBAL packed = dib::CreatePackedDib(bmp);
    ASSERT_NE(nullptr, packed);
    Bytes expected = SmallHeader();
    expected.insert(expected.end(), kSmallPixels.begin(), kSmallPixels.end());
    EXPECT_BYTES(expected, BlockOf(packed));
    GlobalFree(packed);
    DeleteObject(bmp);
}

TEST(PackedDib, NoBitmapNoBlock)
{
    EXPECT_EQ(nullptr, dib::CreatePackedDib(nullptr));
    EXPECT_EQ(nullptr, dib::CreatePackedDib(reinterpret_cast<HBITMAP>(static_cast<LONG_PTR>(0x5151))));
}

// {"BM", file size, 0, 0, 58}, the header, 4 bytes, the pixels.
TEST(BitmapFile, FileBytesAsLaidOut)
{
    HBITMAP bmp = SmallBitmap();
    HGLOBAL packed = dib::CreatePackedDib(bmp);
    ASSERT_NE(nullptr, packed);
    Bytes expected = {'B', 'M'};
    PutU32(expected, 24 + 58);  // bfSize: image size + 58
    PutU16(expected, 0);
    PutU16(expected, 0);
    PutU32(expected, 58);  // bfOffBits
    const Bytes header = SmallHeader();
    expected.insert(expected.end(), header.begin(), header.end());
    PutU32(expected, 0);  // the colour entry after the header: none for 24 bits
    expected.insert(expected.end(), kSmallPixels.begin(), kSmallPixels.end());
    EXPECT_BYTES(expected, dib::BitmapFileBytes(packed));
    GlobalFree(packed);
    DeleteObject(bmp);
}

// A block that does not hold the pixels its header announces gives no file.
TEST(BitmapFile, AShortBlockGivesNothing)
{
    Bytes block = SmallHeader();
    block.resize(block.size() + 23);  // one pixel byte short
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, block.size());
    std::memcpy(GlobalLock(h), block.data(), block.size());
    GlobalUnlock(h);
    EXPECT_TRUE(dib::BitmapFileBytes(h).empty());
    GlobalFree(h);

    HGLOBAL tiny = GlobalAlloc(GMEM_FIXED, 12);
    std::memset(GlobalLock(tiny), 0, 12);
    GlobalUnlock(tiny);
    EXPECT_TRUE(dib::BitmapFileBytes(tiny).empty());
    GlobalFree(tiny);
}

TEST(BitmapFile, WritesAndReplaces)
{
    TempDir dir;
    const std::u16string path = dir.wide("a.bmp");
    ASSERT_TRUE(dib::WriteFileReplacing(path.c_str(), {1, 2, 3}));
    EXPECT_BYTES((Bytes{1, 2, 3}), FileBytes(dir / "a.bmp"));
    ASSERT_TRUE(dib::WriteFileReplacing(path.c_str(), {9}));
    EXPECT_BYTES((Bytes{9}), FileBytes(dir / "a.bmp"));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

// A file that cannot be made, or cannot take the target's place, is reported and leaves
// nothing behind; an existing target is not touched.
TEST(BitmapFile, AFailedWriteIsAnErrorAndLeavesNothing)
{
    TempDir dir;
    const std::u16string missing = dir.wide("no/such/folder/a.bmp");
    EXPECT_FALSE(dib::WriteFileReplacing(missing.c_str(), {1}));
    EXPECT_FALSE(dib::WriteFileReplacing(nullptr, {1}));
    EXPECT_FALSE(dib::WriteFileReplacing(u"", {1}));

    // The target is a folder: the rename fails, the temporary file goes.
    std::filesystem::create_directory(dir / "taken.bmp");
    std::ofstream(dir / "taken.bmp" / "keep") << "x";
    const std::u16string taken = dir.wide("taken.bmp");
    EXPECT_FALSE(dib::WriteFileReplacing(taken.c_str(), {1, 2}));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.bmp"));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

}  // namespace
