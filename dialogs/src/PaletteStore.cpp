/*
 * Keeps a palette's colours as a flat byte vector, three bytes per colour, and moves them in and
 * out: from the default palette, from a caller's array, from a palette file through the shared
 * reader, and out to caller buffers. Invert reverses the colour order in place, and LoadFile also
 * points the inherited palette folder and name at the file it read, using the two path helpers at
 * the end.
 */
#include "PaletteStore.h"

#include <algorithm>
#include <new>

void CPaletteColors::SetDefault()
{
    colors_ = qel::palette::DefaultPaletteColors();
    kind_ = qel::palette::kDefaultPaletteKind;
    kindFlag_ = true;
    inverted_ = false;
}

bool CPaletteColors::SetColors(const BYTE* colors, LONG n)
{
    if (!colors || n < 1) return false;
    try {
        // n colours give n × 3 bytes, so the caller's array must hold that many; a failed
        // allocation is answered with false.
        colors_.assign(colors, colors + static_cast<std::size_t>(n) * 3);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CPaletteColors::CopyTo(BYTE* buffer, std::size_t size) const
{
    if (colors_.empty() || !buffer || size < colors_.size()) return false;
    std::copy(colors_.begin(), colors_.end(), buffer);
    return true;
}

bool CPaletteColors::FirstColor(BYTE bgr[3]) const
{
    if (colors_.empty() || !bgr) return false;
    std::copy_n(colors_.begin(), 3, bgr);
    return true;
}

bool CPaletteColors::LastColor(BYTE bgr[3]) const
{
    if (colors_.empty() || !bgr) return false;
    std::copy_n(colors_.end() - 3, 3, bgr);
    return true;
}

bool CPaletteColors::Invert()
{
    if (colors_.empty()) return false;
    const std::size_t n = colors_.size() / 3;
    // Swaps colour lo with colour hi, moving inwards: with 4 colours it swaps 0 and 3, then 1 and
    // 2; with 5 the middle colour 2 stays; with 1 nothing moves.
    for (std::size_t lo = 0, hi = n - 1; lo < hi; ++lo, --hi)
        std::swap_ranges(colors_.begin() + lo * 3, colors_.begin() + lo * 3 + 3, colors_.begin() + hi * 3);
    inverted_ = !inverted_;
    return true;
}

bool CPaletteColors::LoadFile(const std::string& path, CSpecialColors* special)
{
    CPaletteFile::Content content;
    if (!CPaletteFile::ReadA(path.c_str(), content, special)) return false;
    colors_ = std::move(content.colors);
    kind_ = content.nKind;
    kindFlag_ = content.nKind != 0;
    inverted_ = false;
    SetFolder(GetPathFolder(path));
    SetFileName(GetPathFileName(path));
    return true;
}

std::string GetPathFileName(const std::string& path)
{
    const std::size_t last = path.find_last_of("\\/");
    // "C:\pal\hot.pal" gives "hot.pal"; a path ending in a separator gives an empty name.
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string GetPathTitle(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    // "a.b.pal" gives "a.b"; ".pal" gives an empty title.
    return dot == std::string::npos ? name : name.substr(0, dot);
}
