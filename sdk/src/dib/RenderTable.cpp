/*
 * Builds and caches a table with one packed colour per raw value, then renders image rows through
 * it. Build resolves each raw value to a colour-table index from the scale's lookup, its isotherm
 * flags and the below and above indices. It keeps a copy of every input, so a call with unchanged
 * inputs returns at once. Both Render forms go through RenderRows, which clamps each sample into
 * the table and writes the rows bottom-up with zero fill bytes. Build must succeed before
 * rendering, since an empty table makes Render fail.
 */
#include "dib/RenderTable.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "QelError.h"
#include "image/IRImage.h"

namespace {

std::uint32_t Pack(const BYTE* bgr)
{
    // B goes to the low byte, then G and R; the top byte stays 0.
    return static_cast<std::uint32_t>(bgr[0]) | (static_cast<std::uint32_t>(bgr[1]) << 8) |
           (static_cast<std::uint32_t>(bgr[2]) << 16);
}

bool SameMaps(std::span<const IsoIndexMap> a, std::span<const IsoIndexMap> b)
{
    // The four-iterator equal also requires both spans to hold the same number of maps.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const IsoIndexMap& x, const IsoIndexMap& y) {
        return x.type == y.type && x.firstIndex == y.firstIndex && x.lastIndex == y.lastIndex &&
               x.scale == y.scale && x.offset == y.offset;
    });
}

// One row of samples into packed pixels: 3 or 4 bytes each.
template <class Sample>
void PutRow(const Sample* row, LONG width, const std::uint32_t* colours, LONG lo, LONG last, BYTE* out,
            LONG bytesPerPixel)
{
    if (bytesPerPixel == 4) {
        for (LONG x = 0; x < width; ++x) {
            // Samples below lo take the first entry and those past the table the last, so every
            // raw value stays inside the table.
            LONG i = static_cast<LONG>(row[x]) - lo;
            i = i < 0 ? 0 : (i > last ? last : i);
            const std::uint32_t c = colours[i];
            // One copy of the packed value in native byte order, which on little-endian targets
            // gives B, G, R, 0.
            std::memcpy(out + 4 * static_cast<std::size_t>(x), &c, 4);
        }
        return;
    }
    for (LONG x = 0; x < width; ++x, out += 3) {
        LONG i = static_cast<LONG>(row[x]) - lo;
        i = i < 0 ? 0 : (i > last ? last : i);
        const std::uint32_t c = colours[i];
        out[0] = static_cast<BYTE>(c);
        out[1] = static_cast<BYTE>(c >> 8);
        out[2] = static_cast<BYTE>(c >> 16);
    }
}

}  // namespace

bool CRenderTable::SameInputs(const ImageScaleLut& lut, std::span<const BYTE> colourTable,
                              std::span<const IsoIndexMap> isoMaps, LONG lo, LONG len) const
{
    // An empty table never matches, so a cleared or failed table always rebuilds.
    if (m_colours.empty()) return false;
    const LONG count = lut.Count();
    const auto n = static_cast<std::size_t>(count);
    // The scalar fields are compared first, so cheap mismatches return before the byte comparisons
    // below.
    if (m_in.lo != lo || m_in.len != len || m_in.lutFirst != lut.first || m_in.lutLast != lut.first + count - 1 ||
        m_in.below != lut.belowTableIndex || m_in.above != lut.aboveTableIndex ||
        m_in.hasFlags != (lut.isoFlags != nullptr) || m_in.index.size() != n)
        return false;
    if (!std::equal(colourTable.begin(), colourTable.end(), m_in.colours.begin(), m_in.colours.end())) return false;
    if (!SameMaps(isoMaps, m_in.isoMaps)) return false;
    // The scale's colour indices and flags are compared by content, since their pointers alone
    // cannot show an unchanged table.
    if (n && std::memcmp(m_in.index.data(), lut.colorIndex, n * sizeof(WORD)) != 0) return false;
    if (lut.isoFlags && n && std::memcmp(m_in.flags.data(), lut.isoFlags, n) != 0) return false;
    return true;
}

void CRenderTable::KeepInputs(const ImageScaleLut& lut, std::span<const BYTE> colourTable,
                              std::span<const IsoIndexMap> isoMaps, LONG lo, LONG len)
{
    const LONG count = lut.Count();
    m_in.lo = lo;
    m_in.len = len;
    m_in.lutFirst = lut.first;
    m_in.lutLast = lut.first + count - 1;
    m_in.below = lut.belowTableIndex;
    m_in.above = lut.aboveTableIndex;
    m_in.hasFlags = lut.isoFlags != nullptr;
    // The scale's arrays are copied rather than pointed to, because SameInputs later compares
    // contents; these copies can throw, which is why Build calls this inside its try block.
    m_in.index.assign(lut.colorIndex, lut.colorIndex + count);
    if (lut.isoFlags) m_in.flags.assign(lut.isoFlags, lut.isoFlags + count);
    else m_in.flags.clear();
    m_in.colours.assign(colourTable.begin(), colourTable.end());
    m_in.isoMaps.assign(isoMaps.begin(), isoMaps.end());
}

void CRenderTable::Clear()
{
    m_colours.clear();
    m_in = Inputs{};
}

LONG CRenderTable::Build(const ImageScaleLut& lut, std::span<const BYTE> colourTable,
                         std::span<const IsoIndexMap> isoMaps, LONG lo, LONG len)
{
    // A non-positive length gives no table, and the old one is dropped as well.
    if (len <= 0) {
        Clear();
        return QERR_FAILED;
    }
    // A cache hit returns without touching the table, m_lo or the build count.
    if (SameInputs(lut, colourTable, isoMaps, lo, len)) return QERR_OK;

    const LONG lutCount = lut.Count();
    // The entry count is capped at the LONG maximum so the cast cannot wrap.
    const auto entries = static_cast<LONG>(std::min<std::size_t>(colourTable.size() / 3, 0x7FFFFFFF));
    // The isotherm that colours a scale-table entry, if any.
    const auto isoAt = [&](LONG at) -> const IsoIndexMap* {
        if (!lut.isoFlags || at < 0 || at >= lutCount) return nullptr;
        const BYTE k = lut.isoFlags[at];
        // Flag k names map k − 1; flag 0, or a flag beyond the maps, means no isotherm.
        return k > 0 && k <= isoMaps.size() ? &isoMaps[k - 1] : nullptr;
    };
    LONG below = lut.belowTableIndex;
    // A below isotherm on the scale table's first entry replaces the below colour with its first
    // index; an above isotherm on the last entry replaces the above colour with its last index.
    if (const IsoIndexMap* m = isoAt(0); m && m->type == ISO_BELOW) below = m->firstIndex;
    LONG above = lut.aboveTableIndex;
    if (const IsoIndexMap* m = isoAt(lutCount - 1); m && m->type == ISO_ABOVE) above = m->lastIndex;

    try {
        m_colours.resize(static_cast<std::size_t>(len));
        // The inputs are kept before the entries are filled; a failure later clears both.
        KeepInputs(lut, colourTable, isoMaps, lo, len);
    } catch (const std::bad_alloc&) {
        Clear();
        return QERR_FAILED;
    }
    // Every index must name an entry of the colour table; a table that cannot say what a
    // raw value looks like renders nothing.
    const auto put = [&](LONG at, LONG index) {
        if (index < 0 || index >= entries) return false;
        m_colours[static_cast<std::size_t>(at)] = Pack(colourTable.data() + static_cast<std::size_t>(index) * 3);
        return true;
    };
    // The two ends are written first; with len 1 both land on entry 0 and the above colour wins.
    bool ok = put(0, below) && put(len - 1, above);
    // Entry i stands for raw value lo + i; for lo 100, len 5, lut.first 101 and two lookup
    // entries, entry 0 is below, entries 1 and 2 come from the lookup, and entries 3 and 4 are
    // above.
    for (LONG i = 1; ok && i < len - 1; ++i) {
        const LONG raw = lo + i;
        const LONG at = raw - lut.first;
        if (at < 0 || at >= lutCount) {
            ok = put(i, at < 0 ? below : above);
            continue;
        }
        const IsoIndexMap* m = isoAt(at);
        ok = put(i, m ? m->IndexOf(raw) : static_cast<LONG>(lut.colorIndex[at]));
    }
    // One bad index empties the whole table rather than leaving some entries unset.
    if (!ok) {
        Clear();
        return QERR_FAILED;
    }
    // m_lo changes only after a successful build, so ColourOf and rendering use the offset that
    // goes with m_colours.
    m_lo = lo;
    ++m_nBuilds;
    return QERR_OK;
}

std::uint32_t CRenderTable::ColourOf(LONG raw) const
{
    // 0 (black) for an empty table; otherwise the raw value is clamped to the first or last entry.
    if (m_colours.empty()) return 0;
    const LONG last = static_cast<LONG>(m_colours.size()) - 1;
    const LONG i = std::clamp<LONG>(raw - m_lo, 0, last);
    return m_colours[static_cast<std::size_t>(i)];
}

template <class RowOf>
LONG CRenderTable::RenderRows(LONG width, LONG height, bool wide, RowOf rowOf, std::span<BYTE> buffer,
                              LONG bytesPerPixel, LONG fillBytes) const
{
    // Empty dimensions are reported as no image data before the table or the pixel format is
    // checked.
    if (width <= 0 || height <= 0) return QERR_NO_IMAGE_DATA;
    if (m_colours.empty() || (bytesPerPixel != 3 && bytesPerPixel != 4) || fillBytes < 0) return QERR_FAILED;
    const std::size_t stride =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel) + static_cast<std::size_t>(fillBytes);
    // Dividing the size by the stride checks for height rows without a multiplication that could
    // overflow; the stride is never 0, since width and bytes per pixel are positive.
    if (buffer.size() / stride < static_cast<std::size_t>(height)) return QERR_FAILED;
    const LONG last = static_cast<LONG>(m_colours.size()) - 1;
    BYTE* out = buffer.data();
    // Image row height − 1 goes first in the buffer, so rows are written bottom-up; a missing row
    // fails the call with the earlier rows already written.
    for (LONG y = height - 1; y >= 0; --y, out += stride) {
        const auto [row16, row8] = rowOf(y);
        if (wide) {
            if (!row16) return QERR_FAILED;
            PutRow(row16, width, m_colours.data(), m_lo, last, out, bytesPerPixel);
        } else {
            if (!row8) return QERR_FAILED;
            PutRow(row8, width, m_colours.data(), m_lo, last, out, bytesPerPixel);
        }
        if (fillBytes) std::memset(out + stride - static_cast<std::size_t>(fillBytes), 0, static_cast<std::size_t>(fillBytes));
    }
    return QERR_OK;
}

LONG CRenderTable::Render(CIRImage& image, std::span<BYTE> buffer, LONG bytesPerPixel, LONG fillBytes) const
{
    // Only 16-bit samples use the WORD rows; any other kind is read as 8-bit.
    const bool wide = image.GetSampleKind() == SAMPLES_16BIT;
    return RenderRows(
        image.GetWidth(), image.GetHeight(), wide,
        [&](LONG y) {
            return wide ? std::pair<const WORD*, const BYTE*>{image.GetSample16(POINT{0, y}), nullptr}
                        : std::pair<const WORD*, const BYTE*>{nullptr, image.GetSample8(POINT{0, y})};
        },
        buffer, bytesPerPixel, fillBytes);
}

LONG CRenderTable::Render(LONG width, LONG height, bool wide, std::span<const WORD> samples16,
                          std::span<const BYTE> samples8, LONG rows, std::span<BYTE> buffer, LONG bytesPerPixel,
                          LONG fillBytes) const
{
    // Negative widths count as 0 for the offset arithmetic, and RenderRows refuses them anyway.
    const auto w = static_cast<std::size_t>(std::max<LONG>(width, 0));
    return RenderRows(
        width, height, wide,
        [&](LONG y) {
            // Row y is the (height - 1 - y)-th taken.
            const LONG k = height - 1 - y;
            std::pair<const WORD*, const BYTE*> row{nullptr, nullptr};
            // Rows past `rows` or past the span's end come back null, which fails RenderRows; with
            // height 3 and rows 2, the third row written fails.
            if (k >= rows) return row;
            const std::size_t at = static_cast<std::size_t>(k) * w;
            if (wide && at + w <= samples16.size()) row.first = samples16.data() + at;
            if (!wide && at + w <= samples8.size()) row.second = samples8.data() + at;
            return row;
        },
        buffer, bytesPerPixel, fillBytes);
}

bool CRenderTable::IndicesFit(const ImageScaleLut& lut, std::span<const BYTE> colourTable,
                              std::span<const IsoIndexMap> isoMaps, LONG len)
{
    // Checks only the indices Build can draw on: the two end indices, both ends of each isotherm
    // map and the largest scale-table index.
    if (len <= 0) return false;
    const auto entries = static_cast<LONG>(std::min<std::size_t>(colourTable.size() / 3, 0x7FFFFFFF));
    if (lut.belowTableIndex >= entries || lut.aboveTableIndex >= entries) return false;
    for (const IsoIndexMap& m : isoMaps)
        if (std::min(m.firstIndex, m.lastIndex) < 0 || std::max(m.firstIndex, m.lastIndex) >= entries) return false;
    const LONG count = lut.Count();
    // With an empty scale table only the ends and the maps count.
    if (count <= 0) return true;
    const WORD top = *std::max_element(lut.colorIndex, lut.colorIndex + count);
    return top < entries;
}
