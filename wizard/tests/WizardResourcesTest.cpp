// The wizard's own bitmaps: each one there in its size as a 24-bit picture, found in the
// module that holds the wizard's code.
#include <gtest/gtest.h>

#include <cstring>

#include "WizardResources.h"
#include "win/gdi.h"

namespace {

TEST(WizardResources, EveryBitmapIsThereInItsSizeAt24Bits)
{
    const struct {
        UINT id;
        int width, height;
    } cases[] = {
        {203, 12, 12}, {204, 12, 12}, {207, 88, 370}, {208, 12, 12},
        {209, 12, 12}, {210, 12, 12}, {211, 12, 12}, {217, 28, 40},
        {218, 26, 26}, {219, 27, 46},
    };
    UINT count = 0;
    const QEL_RESOURCE_ENTRY* table = wizres::ResourceTable(&count);
    // The table must hold exactly the listed bitmaps, so an entry added to or dropped from the
    // table shows up here.
    EXPECT_EQ(count, std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::vector<BYTE>& bytes = wizres::BitmapBytes(c.id);
        ASSERT_GE(bytes.size(), 40u);
        LONG width = 0, height = 0;
        WORD bits = 0;
        // The bytes begin with a BITMAPINFOHEADER: width at offset 4, height at 8 and bit count at
        // 14, within its 40 bytes.
        std::memcpy(&width, &bytes[4], 4);
        std::memcpy(&height, &bytes[8], 4);
        std::memcpy(&bits, &bytes[14], 2);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(bits, 24);
        // Rows are padded to 4 bytes with no palette at 24 bits: 27 pixels wide gives 81 bytes,
        // rounded up to 84, times 46 rows, plus the 40-byte header.
        EXPECT_EQ(bytes.size(), 40u + static_cast<size_t>((c.width * 3 + 3) / 4 * 4) * c.height);

        bool listed = false;
        for (UINT i = 0; i < count; ++i)
            listed = listed || (table[i].type == 2 && table[i].id == c.id && table[i].data == bytes.data());
        EXPECT_TRUE(listed);

        const HBITMAP bitmap = LoadBitmapW(wizres::WizardModule(), MAKEINTRESOURCEW(c.id));
        ASSERT_NE(bitmap, nullptr);
        BITMAP info{};
        ASSERT_NE(GetObjectW(bitmap, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        DeleteObject(bitmap);
    }
    // Id 205 has no bitmap, neither among the bytes nor in the module.
    EXPECT_TRUE(wizres::BitmapBytes(205).empty());
    EXPECT_EQ(LoadBitmapW(wizres::WizardModule(), MAKEINTRESOURCEW(205)), nullptr);
}

}  // namespace
