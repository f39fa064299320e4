#include "WizardResources.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

#include "win/icon.h"

namespace wizres {

namespace {

// The summary icons, one character a pixel (see kIconPalette).
constexpr win::IconPaletteEntry kIconPalette[] = {
    {'k', 0x000000}, {'w', 0xFFFFFF}, {'g', 0x808080}, {'s', 0xC0C0C0},  // black, white, greys
    {'b', 0x1E2A8C}, {'p', 0x7A1FA0}, {'r', 0xD02020}, {'o', 0xF08010},  // the iron palette
    {'y', 0xF8E030}, {'e', 0x30A040}, {'c', 0x80C8F0}, {'u', 0x2050D0},  // green, sky, blue
    {'n', 0x8B5A2B},
};

// An IR image: the palette band from cold (blue) to hot (yellow), framed.
constexpr const char* kIrImageRows[] = {
    "kkkkkkkkkkkk", "kyyyyyyyyyyk", "kyyyyyyyyyyk", "kooooooooook", "kooooooooook", "krrrrrrrrrrk",
    "krrrrrrrrrrk", "kppppppppppk", "kppppppppppk", "kbbbbbbbbbbk", "kbbbbbbbbbbk", "kkkkkkkkkkkk",
};
// A photo: sky with a sun over a green hill, framed.
constexpr const char* kPhotoRows[] = {
    "kkkkkkkkkkkk", "kccccccccyyk", "kccccccccyyk", "kcccccccccck", "kcccceccccck", "kccceeeeccck",
    "kcceeeeeeeck", "keeeeeeeeeek", "keeeeeeeeeek", "keeeeeeeeeek", "keeeeeeeeeek", "kkkkkkkkkkkk",
};
// A profile: a curve over its axes.
constexpr const char* kProfileRows[] = {
    "wwwwwwwwwwww", "kwwwwwwrrwww", "kwwwwwrwwrww", "kwwwwrwwwwrw", "kwwwrwwwwwwr", "kwrrwwwwwwww",
    "krwwwwwwwwww", "kwwwwwwwwwww", "kwwwwwwwwwww", "kwwwwwwwwwww", "kkkkkkkkkkkk", "wwwwwwwwwwww",
};
// A histogram: bars of several heights over the axis.
constexpr const char* kHistogramRows[] = {
    "wwwwwwwwwwww", "wwwwwuuwwwww", "wwwwwuuwwwww", "wwwwwuuuuwww", "wwuuwuuuuwww", "wwuuwuuuuwww",
    "wwuuwuuuuwuu", "uuuuwuuuuwuu", "uuuuwuuuuwuu", "uuuuwuuuuwuu", "kkkkkkkkkkkk", "wwwwwwwwwwww",
};
// A result table: a grid with a grey title row.
constexpr const char* kTableRows[] = {
    "kkkkkkkkkkkk", "kssskssskssk", "kssskssskssk", "kkkkkkkkkkkk", "kwwwkwwwkwwk", "kwwwkwwwkwwk",
    "kkkkkkkkkkkk", "kwwwkwwwkwwk", "kwwwkwwwkwwk", "kkkkkkkkkkkk", "kwwwkwwwkwwk", "kkkkkkkkkkkk",
};
// A header page: a page of text with its corner folded.
constexpr const char* kHeaderPageRows[] = {
    "wkkkkkkkwwww", "wkwwwwwkkwww", "wkwggggkwkww", "wkwwwwwkkkkw", "wkwgggggggkw", "wkwwwwwwwwkw",
    "wkwgggggggkw", "wkwwwwwwwwkw", "wkwgggggwwkw", "wkwwwwwwwwkw", "wkkkkkkkkkkw", "wwwwwwwwwwww",
};

void put16(std::vector<BYTE>& out, unsigned v)
{
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

void put32(std::vector<BYTE>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A 24-bit bottom-up DIB of the pixels colour(x, y) as 0xRRGGBB, (0, 0) at the top left.
std::vector<BYTE> DibOf(int w, int h, const std::function<std::uint32_t(int, int)>& colour)
{
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
    std::vector<BYTE> out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(w));
    put32(out, static_cast<std::uint32_t>(h));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // BI_RGB
    put32(out, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h)));
    for (int i = 0; i < 4; ++i) put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t rgb = colour(x, y);
            out.push_back(static_cast<BYTE>(rgb));
            out.push_back(static_cast<BYTE>(rgb >> 8));
            out.push_back(static_cast<BYTE>(rgb >> 16));
        }
        out.resize(out.size() + stride - static_cast<std::size_t>(w) * 3, 0);
    }
    return out;
}

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double ca = (a >> shift) & 0xFF;
        const double cb = (b >> shift) & 0xFF;
        out |= static_cast<std::uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// The iron palette of the viewers: black, blue, purple, red, orange, yellow, white.
std::uint32_t Iron(double t)
{
    static constexpr std::uint32_t stops[] = {0x000010, 0x1E2A8C, 0x7A1FA0, 0xD02020, 0xF08010, 0xF8E030, 0xFFFFF0};
    constexpr int n = static_cast<int>(std::size(stops)) - 1;
    t = std::clamp(t, 0.0, 1.0) * n;
    const int i = std::min(static_cast<int>(t), n - 1);
    return Mix(stops[i], stops[i + 1], t - i);
}

// The side picture: a thermogram of a warm machine part, cooler to the bottom, with a
// hot bearing, a warm motor housing and a cool pipe, under a dark band with a scale.
std::vector<BYTE> SidePicture()
{
    constexpr int w = kSidePictureWidth, h = kSidePictureHeight;
    return DibOf(w, h, [](int x, int y) -> std::uint32_t {
        // The scale at the right edge: the palette from hot (top) to cold.
        if (x >= w - 8) return x == w - 8 ? 0x000000 : Iron(1.0 - static_cast<double>(y) / (h - 1));
        double t = 0.15 + 0.25 * (1.0 - static_cast<double>(y) / h);
        const auto spot = [&](double cx, double cy, double r, double heat) {
            const double dx = (x - cx) / r, dy = (y - cy) / r;
            t += heat * std::exp(-(dx * dx + dy * dy));
        };
        spot(40, 90, 18, 0.65);   // the bearing
        spot(30, 200, 34, 0.35);  // the motor housing
        spot(60, 300, 14, -0.10); // the cool pipe
        // The shaft joining them: a warm band.
        if (x >= 36 && x <= 44 && y >= 90 && y <= 200) t += 0.12;
        return Iron(t);
    });
}

// The heading icon: a report page with a thermogram on its upper half and lines of text
// below, its top right corner folded.
std::vector<BYTE> HeadingIcon()
{
    constexpr int w = kHeadingIconWidth, h = kHeadingIconHeight;
    return DibOf(w, h, [](int x, int y) -> std::uint32_t {
        const int left = 2, right = w - 3, top = 1, bottom = h - 2, fold = 7;
        if (x < left || x > right || y < top || y > bottom) return 0xFFFFFF;
        // The folded corner: outside the page above its diagonal, its back below it.
        const int fromCorner = (x - (right - fold)) - (y - top);
        if (x > right - fold && y < top + fold) {
            if (fromCorner > 0) return 0xFFFFFF;
            if (fromCorner == 0 || x == right - fold || y == top + fold) return 0x000000;
            return 0xC0C0C0;
        }
        if (x == left || x == right || y == top || y == bottom) return 0x000000;
        // The thermogram.
        if (x >= left + 3 && x <= right - 3 && y >= top + 9 && y <= top + 21) {
            const double dx = (x - 13.0) / 6.0, dy = (y - 15.0) / 5.0;
            return Iron(0.2 + 0.75 * std::exp(-(dx * dx + dy * dy)));
        }
        // Lines of text.
        if (y >= top + 25 && y <= bottom - 3 && (y - top - 25) % 3 == 0 && x >= left + 3 &&
            x <= right - 3 - ((y / 3) % 2) * 5)
            return 0x808080;
        return 0xFFFFFF;
    });
}

// The empty photo place: a grey frame around a landscape, a sun over two hills.
std::vector<BYTE> PhotoPlaceholder()
{
    constexpr int n = kPhotoPlaceholderSize;
    return DibOf(n, n, [](int x, int y) -> std::uint32_t {
        if (x == 0 || y == 0 || x == n - 1 || y == n - 1) return 0x808080;
        if (x == 1 || y == 1 || x == n - 2 || y == n - 2) return 0xFFFFFF;
        const double sx = x - 18.5, sy = y - 7.5;
        if (sx * sx + sy * sy <= 9.0) return 0xF8E030;
        // Two hills, the far one darker.
        const double far = 14.0 + 0.02 * (x - 8.0) * (x - 8.0);
        const double near = 17.0 + 0.03 * (x - 19.0) * (x - 19.0);
        if (y >= near) return 0x30A040;
        if (y >= far) return 0x207030;
        return 0xC8E4F8;
    });
}

// A header page: a white page of text lines with a dark title line, framed in black.
std::vector<BYTE> HeaderRowIcon()
{
    constexpr int w = kHeaderRowWidth, h = kHeaderRowHeight;
    return DibOf(w, h, [](int x, int y) -> std::uint32_t {
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return 0x000000;
        if (y >= 4 && y <= 6 && x >= 4 && x <= w - 8) return 0x1E2A8C;
        if (y >= 11 && y <= h - 5 && (y - 11) % 4 == 0 && x >= 4 && x <= w - 5 - ((y / 4) % 3) * 3) return 0x808080;
        return 0xFFFFFF;
    });
}

struct Entry {
    UINT id;
    std::vector<BYTE> bytes;
};

const std::vector<Entry>& Entries()
{
    static const std::vector<Entry> entries = [] {
        const auto rows = [](const char* const* r) {
            return win::BitmapFromRows(r, kSummaryIconSize, kIconPalette, static_cast<int>(std::size(kIconPalette)),
                                       0xFFFFFF);
        };
        std::vector<Entry> e;
        e.push_back({kIrImageBitmap, rows(kIrImageRows)});
        e.push_back({kPhotoBitmap, rows(kPhotoRows)});
        e.push_back({kSidePictureBitmap, SidePicture()});
        e.push_back({kProfileBitmap, rows(kProfileRows)});
        e.push_back({kHistogramBitmap, rows(kHistogramRows)});
        e.push_back({kTableBitmap, rows(kTableRows)});
        e.push_back({kHeaderPageBitmap, rows(kHeaderPageRows)});
        e.push_back({kHeadingIconBitmap, HeadingIcon()});
        e.push_back({kPhotoPlaceholderBitmap, PhotoPlaceholder()});
        e.push_back({kHeaderRowBitmap, HeaderRowIcon()});
        return e;
    }();
    return entries;
}

}  // namespace

HMODULE WizardModule() { return GetModuleOfAddress(reinterpret_cast<const void*>(&WizardModule)); }

const std::vector<BYTE>& BitmapBytes(UINT id)
{
    static const std::vector<BYTE> none;
    for (const Entry& e : Entries())
        if (e.id == id) return e.bytes;
    return none;
}

const QEL_RESOURCE_ENTRY* ResourceTable(UINT* count)
{
    static const std::vector<QEL_RESOURCE_ENTRY> table = [] {
        std::vector<QEL_RESOURCE_ENTRY> t;
        for (const Entry& e : Entries())
            t.push_back({2 /* RT_BITMAP */, static_cast<WORD>(e.id), e.bytes.data(), static_cast<DWORD>(e.bytes.size())});
        return t;
    }();
    if (count) *count = static_cast<UINT>(table.size());
    return table.data();
}

}  // namespace wizres
