/*
 * Converts between lists of CImageAnaItem and CImageIsoItem and a packed analysis block. The block
 * has a header of magic, version, header size, total size, item count and flags, followed by items
 * that each begin with 16-bit code, size, id and version fields. ReadAnaBlock walks the items by
 * their size fields, uses kShapes to find each shape's colour, emissivity, distance, solid flag
 * and label, and turns each iso code into one or two isotherms. BuildAnaBlock does the reverse
 * through write_shape and fixed 28-byte iso items, then StoreAnaBlock copies the result into a
 * slot. AnaBlockContext supplies the distance unit and the level conversions in both directions.
 */
#include "formats/aff/AnaBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"
#include "bytes/ByteCursor.h"
#include "image/ImageScale.h"
#include "isotherm/Isotherm.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"
#include "win/text.h"

namespace qelana {

namespace {

// Addressed by a 1-based index; index 0 is what the writer stores when no colour is set.
constexpr std::uint32_t kStandardColors[20] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
    0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
// 1-based index that StandardColor falls back to for stored index 0 or anything above 20.
constexpr std::uint16_t kNoColorEntry = 19;
constexpr std::size_t kLabelSize = 32;
// An iso item holds 8 bytes of common fields, 4 zero bytes, the level (f64) at 12 and the width
// (f64) at 20: 12 + 8 + 8 = 28.
constexpr std::size_t kIsoItemSize = 28;
constexpr std::size_t kIsoLevel = 12;
constexpr std::size_t kIsoWidth = 20;
constexpr std::uint16_t kVersionPlain = 100;
constexpr std::uint16_t kVersionShape = 101;
// Header and item sizes are 16-bit, so the whole block must stay within 65535 bytes.
constexpr std::size_t kMaxBlockSize = 0xFFFF;

// Where an item's common fields lie.
struct ShapeLayout {
    std::uint16_t code;
    LONG type;
    std::size_t size;  // without points
    std::size_t color, emissivity, distance, solid, label;
};

// For each item code: the tool type, the fixed item size, then the offsets of the colour index,
// the emissivity and distance (both f64), the solid-label flag and the 32-byte label.
constexpr ShapeLayout kShapes[] = {
    {ANAITEM_SPOT, ANA_SPOT, 68, 12, 16, 24, 32, 36},
    {ANAITEM_LINE, ANA_LINE, 84, 22, 24, 32, 40, 44},
    {ANAITEM_BOX, ANA_BOX, 80, 16, 20, 28, 36, 40},
    {ANAITEM_CIRCLE, ANA_ELLIPSE, 76, 14, 16, 24, 32, 36},
    {ANAITEM_POLYGON, ANA_POLYGON, 80, 16, 20, 28, 36, 40},
    {ANAITEM_POLYLINE, ANA_POLYLINE, 88, 20, 24, 32, 40, 44},
};

// Linear search by stored code; null means the item is not a shape.
const ShapeLayout* shape_of_code(std::uint16_t code)
{
    for (const ShapeLayout& s : kShapes)
        if (s.code == code) return &s;
    return nullptr;
}

// Same search by tool type; null for types with no stored form, such as ANA_DIFF.
const ShapeLayout* shape_of_type(LONG type)
{
    for (const ShapeLayout& s : kShapes)
        if (s.type == type) return &s;
    return nullptr;
}

std::uint16_t u16_at(std::span<const BYTE> b, std::size_t at) { return qel::ByteReader(b).at(at, 2).u16(); }
double f64_at(std::span<const BYTE> b, std::size_t at) { return qel::ByteReader(b).at(at, 8).f64(); }

// The caller has already checked the item's length against layout.size; the only failure is a
// polygon or polyline that announces more points than the item holds.
LONG make_shape(std::span<const BYTE> item, const ShapeLayout& layout, std::uint16_t id, const AnaBlockContext& ctx,
                CImageAnaItem& out)
{
    out.nType = layout.type;
    out.nNumber = id;
    const std::span<const BYTE> label = item.subspan(layout.label, kLabelSize);
    // The label ends at the first zero byte, or after 32 bytes if there is none.
    out.label = win::AnsiToWide(std::string(label.begin(), std::find(label.begin(), label.end(), BYTE{0})));
    const std::uint16_t index = u16_at(item, layout.color);
    const std::uint16_t solid = u16_at(item, layout.solid);
    const std::uint32_t shape = StandardColor(index);
    // The third colour is the shape colour when the label is not solid, and otherwise the item's
    // current labelTextColor.
    out.SetColors(static_cast<SHORT>(solid != 0 ? 1 : 0), shape, solid == 0 ? shape : out.labelTextColor,
                  out.labelBackColor);
    out.bSolidLabel = solid != 0 ? 1 : 0;
    const double e = f64_at(item, layout.emissivity);
    const double d = f64_at(item, layout.distance);
    // A zero or negative value means nothing stored; only a value the parameters accept marks the
    // item as having its own parameters.
    if (e > 0.0 && out.objParams.SetEmissivity(e) == QERR_OK) {
        out.bOwnObjParams = 1;
        (void)out.objParams.EnableEmissivity(true);
    }
    // The distance is converted from the block's unit into metres.
    if (d > 0.0 && out.objParams.SetDistance(qelrad::DistUnitToMetres(d, ctx.distUnit)) == QERR_OK) {
        out.bOwnObjParams = 1;
        (void)out.objParams.EnableDistance(true);
    }
    const auto pt = [&](std::size_t at) {
        return POINT{LONG{u16_at(item, at)}, LONG{u16_at(item, at + 2)}};
    };
    switch (layout.code) {
    case ANAITEM_SPOT: out.points = {pt(8)}; break;
    case ANAITEM_BOX: out.points = {pt(8), pt(12)}; break;
    // The stored radius is one more than the half-size of the box built here: centre (15,15) with
    // a stored 6 gives corners (10,10) and (20,20).
    case ANAITEM_CIRCLE: {
        const LONG cx = u16_at(item, 8);
        const LONG cy = u16_at(item, 10);
        const LONG r = u16_at(item, 12) - 1;
        out.points = {POINT{cx - r, cy - r}, POINT{cx + r, cy + r}};
        break;
    }
    case ANAITEM_LINE: {
        const POINT a = pt(8);
        const POINT b = pt(12);
        out.points = {a, b};
        const bool single = a.x == b.x && a.y == b.y;
        // The cursor index is the distance from the first point along the line's longer axis: a
        // (10,5), b (50,8) and a stored x of 30 give 20. A zero-length line never gets a cursor.
        if (u16_at(item, 16) != 0 && !single) {
            out.bCursor = 1;
            const bool wide = std::abs(b.x - a.x) > std::abs(b.y - a.y);
            out.nCursorIndex = wide ? std::abs(LONG{u16_at(item, 18)} - a.x) : std::abs(LONG{u16_at(item, 20)} - a.y);
        }
        break;
    }
    case ANAITEM_POLYGON:
    case ANAITEM_POLYLINE: {
        const bool polyline = layout.code == ANAITEM_POLYLINE;
        // The point count sits at 84 for polylines and at 18 for polygons; the points follow the
        // fixed part as x,y pairs.
        const std::size_t n = u16_at(item, polyline ? 84 : 18);
        // The points lie inside the item.
        if ((item.size() - layout.size) / 4 < n) return QERR_BAD_FORMAT;
        out.points.reserve(n);
        for (std::size_t i = 0; i < n; ++i) out.points.push_back(pt(layout.size + 4 * i));
        if (polyline && u16_at(item, 16) != 0) {
            out.bCursor = 1;
            // A polyline stores its cursor index directly, not as a coordinate.
            out.nCursorIndex = u16_at(item, 18);
        }
        break;
    }
    default: break;
    }
    return QERR_OK;
}

// Builds an isotherm with one default colour and the image's output code; the callers set the
// levels.
std::unique_ptr<CImageIsoItem> make_iso(LONG id, LONG type, LONG appearance, LONG ramp, const AnaBlockContext& ctx)
{
    auto iso = std::make_unique<CImageIsoItem>();
    iso->nId = id;
    iso->nType = type;
    iso->nAppearance = appearance;
    iso->nRampKind = ramp;
    iso->nColorCount = 1;
    iso->bDefaultColor = 1;
    iso->nOutputType = ctx.imageCode;
    return iso;
}

// The area tools are stored after the point and line tools.
bool is_area(LONG type) { return type == ANA_BOX || type == ANA_ELLIPSE || type == ANA_POLYGON; }

// The fixed size plus 4 bytes per point for polygons and polylines; 0 for types without a layout.
std::size_t item_size(const CImageAnaItem& a)
{
    const ShapeLayout* layout = shape_of_type(a.nType);
    if (!layout) return 0;
    std::size_t n = layout->size;
    if (a.nType == ANA_POLYGON || a.nType == ANA_POLYLINE) n += 4 * a.points.size();
    return n;
}

// Negative or oversized coordinates saturate at 0 or 65535 instead of wrapping.
std::uint16_t clamp16(LONG v) { return static_cast<std::uint16_t>(std::clamp<LONG>(v, 0, 0xFFFF)); }

// The item is built in a zero-filled buffer, so unset fields and label padding stay zero, and then
// appended; 16-bit fields go low byte first.
void write_shape(qel::ByteWriter& w, const CImageAnaItem& a, const ShapeLayout& layout, const AnaBlockContext& ctx)
{
    const std::size_t start = w.size();
    const std::size_t size = item_size(a);
    std::vector<BYTE> item(size, 0);
    qel::ByteWriter fields;
    const auto put16 = [&](std::size_t at, std::uint16_t v) {
        item[at] = static_cast<BYTE>(v);
        item[at + 1] = static_cast<BYTE>(v >> 8);
    };
    const auto putf64 = [&](std::size_t at, double v) {
        qel::ByteWriter f;
        f.f64(v);
        std::copy(f.data().begin(), f.data().end(), item.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put16(0, layout.code);
    put16(2, static_cast<std::uint16_t>(size));
    put16(4, clamp16(a.nNumber));
    put16(6, kVersionShape);
    // Spots are written as version 100 and every other shape as 101.
    if (a.nType == ANA_SPOT) put16(6, kVersionPlain);
    // Index 0 when no colours are set or the colour is not in the table.
    put16(layout.color, a.bColorsSet ? StandardColorIndex(a.shapeColor) : 0);
    // Emissivity and distance are written as 0 unless the item's own parameters override them;
    // ReadAnaBlock treats 0 as absent.
    const LONG overrides = a.bOwnObjParams ? a.objParams.GetOverrides() : 0;
    putf64(layout.emissivity, (overrides & OBJPAR_OVR_EMISSIVITY) ? double{a.objParams.GetEmissivity()} : 0.0);
    putf64(layout.distance, (overrides & OBJPAR_OVR_DISTANCE)
                                ? qelrad::MetresToDistUnit(a.objParams.GetDistance(), ctx.distUnit)
                                : 0.0);
    put16(layout.solid, a.bSolidLabel ? 1 : 0);
    // At most 31 bytes, so the zero-filled buffer keeps a terminator inside the 32-byte label.
    const std::string label = win::WideToAnsi(a.label).substr(0, kLabelSize - 1);
    std::copy(label.begin(), label.end(), item.begin() + static_cast<std::ptrdiff_t>(layout.label));
    const auto p = [&](std::size_t i) { return i < a.points.size() ? a.points[i] : POINT{}; };
    // Writes the bounding box of all points; with no points, p(0) is (0,0).
    const auto box = [&](std::size_t at) {
        LONG x0 = p(0).x, y0 = p(0).y, x1 = x0, y1 = y0;
        for (const POINT& q : a.points) {
            x0 = std::min(x0, q.x);
            y0 = std::min(y0, q.y);
            x1 = std::max(x1, q.x);
            y1 = std::max(y1, q.y);
        }
        put16(at, clamp16(x0));
        put16(at + 2, clamp16(y0));
        put16(at + 4, clamp16(x1));
        put16(at + 6, clamp16(y1));
    };
    switch (layout.code) {
    case ANAITEM_SPOT:
        put16(8, clamp16(p(0).x));
        put16(10, clamp16(p(0).y));
        break;
    case ANAITEM_BOX:
        put16(8, clamp16(p(0).x));
        put16(10, clamp16(p(0).y));
        put16(12, clamp16(p(1).x));
        put16(14, clamp16(p(1).y));
        break;
    case ANAITEM_CIRCLE: {
        const LONG x0 = p(0).x, y0 = p(0).y, x1 = p(1).x, y1 = p(1).y;
        // For corners (10,10) and (20,20): r = (5 + 5 + 2) / 2 = 6 and the centre is (15,15);
        // make_shape turns these back into the same corners. r is never below 1.
        const LONG r = std::max<LONG>(((x1 - x0) / 2 + (y1 - y0) / 2 + 2) / 2, 1);
        put16(8, clamp16(x0 + (x1 - x0) / 2));
        put16(10, clamp16(y0 + (y1 - y0) / 2));
        put16(12, clamp16(r));
        break;
    }
    case ANAITEM_LINE: {
        const POINT a0 = p(0), a1 = p(1);
        put16(8, clamp16(a0.x));
        put16(10, clamp16(a0.y));
        put16(12, clamp16(a1.x));
        put16(14, clamp16(a1.y));
        put16(16, a.bCursor ? 1 : 0);
        if (a.bCursor) {
            const bool wide = std::abs(a1.x - a0.x) > std::abs(a1.y - a0.y);
            // Writes an absolute coordinate on the longer axis, moving toward the second point:
            // index 20 from x 10 toward x 50 gives 30.
            if (wide)
                put16(18, clamp16(a0.x + (a1.x >= a0.x ? a.nCursorIndex : -a.nCursorIndex)));
            else
                put16(20, clamp16(a0.y + (a1.y >= a0.y ? a.nCursorIndex : -a.nCursorIndex)));
        }
        break;
    }
    case ANAITEM_POLYGON:
    case ANAITEM_POLYLINE: {
        const bool polyline = layout.code == ANAITEM_POLYLINE;
        box(8);
        // BuildAnaBlock skips items over 0xFFFF bytes, so the point count here fits in 16 bits.
        put16(polyline ? 84 : 18, static_cast<std::uint16_t>(a.points.size()));
        if (polyline) {
            put16(16, a.bCursor ? 1 : 0);
            put16(18, a.bCursor ? clamp16(a.nCursorIndex) : 0);
        }
        for (std::size_t i = 0; i < a.points.size(); ++i) {
            put16(layout.size + 4 * i, clamp16(a.points[i].x));
            put16(layout.size + 4 * i + 2, clamp16(a.points[i].y));
        }
        break;
    }
    default: break;
    }
    (void)start;
    w.bytes(item.data(), item.size());
}

}  // namespace

// Absolute temperatures convert through kelvin, OUT_DTEMP differences are only scaled, and other
// matching types stay unchanged; when the output types differ it returns false and leaves v
// untouched.
bool ConvertLevelUnit(double& v, LONG from, LONG to)
{
    if (qelrad::OutputTypeOf(from) != qelrad::OutputTypeOf(to)) return false;
    if (qelrad::IsTemperatureOutput(from)) {
        v = qelrad::KelvinToUnit(qelrad::UnitToKelvin(v, from), to);
    } else if (qelrad::OutputTypeOf(from) == OUT_DTEMP) {
        // A difference in Fahrenheit is 1.8 times one in kelvin.
        if (qelrad::TempUnitOf(from) == TUNIT_F) v *= qelrad::kFahrenheitToKelvinScale;
        if (qelrad::TempUnitOf(to) == TUNIT_F) v *= qelrad::kFahrenheitScale;
    }
    return true;
}

// An empty result releases the slot rather than keeping an empty block. The caller's lists come
// back reordered by BuildAnaBlock.
LONG StoreAnaBlock(StoredItemList& ana, StoredItemList& iso, const AnaBlockContext& ctx, RadBlockSlot& slot)
{
    std::vector<BYTE> block;
    if (const LONG r = BuildAnaBlock(ana, iso, ctx, block)) return r;
    if (block.empty()) {
        slot.block.Release();
        slot.size = 0;
        return QERR_OK;
    }
    BYTE* p = slot.block.Alloc(static_cast<DWORD>(block.size()), BLOCK_ANALYSIS, 0);
    if (!p) return QERR_NO_MEMORY;
    std::copy(block.begin(), block.end(), p);
    slot.size = static_cast<DWORD>(block.size());
    return QERR_OK;
}

std::uint32_t StandardColor(std::uint16_t index)
{
    // Index 0 or 25, for example, both give kStandardColors[18].
    if (index == 0 || index > 20) return kStandardColors[kNoColorEntry - 1];
    return kStandardColors[index - 1];
}

std::uint16_t StandardColorIndex(std::uint32_t color)
{
    // Returns the 1-based index of the first match, or 0 when the colour is absent, which
    // StandardColor reads back as entry 19.
    for (std::uint16_t i = 0; i < 20; ++i)
        if (kStandardColors[i] == color) return static_cast<std::uint16_t>(i + 1);
    return 0;
}

// Accepts only the magic "ANA" with a zero byte, version kAnaVersion, a zero word and header size
// kAnaHeaderSize.
bool IsAnaBlock(std::span<const BYTE> block)
{
    qel::ByteReader in(block);
    if (!in.has(kAnaHeaderSize)) return false;
    const auto magic = in.bytes(4);
    if (magic[0] != 'A' || magic[1] != 'N' || magic[2] != 'A' || magic[3] != 0) return false;
    const std::uint16_t version = in.u16();
    const std::uint16_t zero = in.u16();
    const std::uint16_t headerSize = in.u16();
    return version == kAnaVersion && zero == 0 && headerSize == kAnaHeaderSize;
}

LONG ReadAnaBlock(std::span<const BYTE> block, const AnaBlockContext& ctx, StoredItemList& ana, StoredItemList& iso)
{
    // A block that fails IsAnaBlock gives success with nothing added.
    if (!IsAnaBlock(block)) return QERR_OK;
    const std::uint16_t total = u16_at(block, 10);
    const std::uint16_t count = u16_at(block, 12);
    const std::uint16_t flags = u16_at(block, 14);
    // The items lie inside the block and inside the size it gives itself.
    const std::span<const BYTE> items = block.first(std::min<std::size_t>(block.size(), total));
    // One flag sets the appearance of every isotherm in the block.
    const LONG appearance = (flags & kAnaFlagRampIsotherms) ? ISO_APPEAR_RAMP : ISO_APPEAR_SOLID;
    std::size_t at = kAnaHeaderSize;
    try {
        for (std::uint16_t i = 0; i < count; ++i) {
            // When fewer items exist than the count claims, or any item is malformed, reading
            // stops; items read so far stay in the lists and the call still succeeds.
            if (at + 8 > items.size()) break;
            const std::uint16_t code = u16_at(items, at);
            const std::uint16_t size = u16_at(items, at + 2);
            const std::uint16_t id = u16_at(items, at + 4);
            // An item holds at least its common fields and ends inside the block.
            if (size < 8 || size > items.size() - at) break;
            const std::span<const BYTE> item = items.subspan(at, size);
            at += size;
            if (const ShapeLayout* layout = shape_of_code(code)) {
                if (item.size() < layout->size) break;
                auto a = std::make_unique<CImageAnaItem>();
                if (make_shape(item, *layout, id, ctx, *a) != QERR_OK) break;
                ana.push_back(std::move(a));
                continue;
            }
            // Codes outside the iso range are skipped rather than ending the read.
            if (code < ANAITEM_ISO_ABOVE || code > ANAITEM_PAIRED_BELOW || code == ANAITEM_POLYGON) continue;
            if (item.size() < kIsoItemSize) break;
            // The level is converted to image units after reading; the width stays in stored units
            // and is applied before each conversion.
            const double level = ctx.levelToImage(f64_at(item, kIsoLevel));
            const double width = f64_at(item, kIsoWidth);
            switch (code) {
            case ANAITEM_ISO_ABOVE:
            case ANAITEM_ISO_BELOW: {
                auto x = make_iso(id, code == ANAITEM_ISO_ABOVE ? ISO_ABOVE : ISO_BELOW, appearance, 0, ctx);
                x->dLow = x->dHigh = level;
                iso.push_back(std::move(x));
                break;
            }
            case ANAITEM_ISO_INTERVAL: {
                auto x = make_iso(id, ISO_INTERVAL, appearance, 0, ctx);
                // The stored level is the interval's upper end and the width lies below it: a
                // stored 40 with width 10 gives ends from 40 and 30, ordered after conversion.
                const double other = ctx.levelToImage(f64_at(item, kIsoLevel) - width);
                x->dHigh = std::max(level, other);
                x->dLow = std::min(level, other);
                iso.push_back(std::move(x));
                break;
            }
            default: {
                // A paired item becomes two isotherms in the same direction, with ids id and id +
                // 1 and ramp kinds 1 or 2, then 3; the first is bounded at level ± width, the
                // second at level.
                const bool above = code == ANAITEM_PAIRED_ABOVE;
                const LONG type = above ? ISO_ABOVE : ISO_BELOW;
                const double outer =
                    ctx.levelToImage(f64_at(item, kIsoLevel) + (above ? width : -width));
                auto first = make_iso(id, type, appearance, above ? 1 : 2, ctx);
                auto second = make_iso(LONG{id} + 1, type, appearance, 3, ctx);
                if (above) {
                    first->dLow = outer;
                    second->dLow = level;
                } else {
                    first->dHigh = outer;
                    second->dHigh = level;
                }
                iso.push_back(std::move(first));
                iso.push_back(std::move(second));
                break;
            }
            }
        }
    } catch (const std::bad_alloc&) {
        // Items added before the failure stay in the lists.
        return QERR_FAILED;
    }
    return QERR_OK;
}

// Reorders the caller's lists in place. A stable sort puts point and line tools first in their
// current order, area tools next by nNumber, and non-shape items or ANA_DIFF last; the iso list is
// reversed.
LONG BuildAnaBlock(StoredItemList& ana, StoredItemList& iso, const AnaBlockContext& ctx, std::vector<BYTE>& out)
{
    out.clear();
    try {
        const auto item = [](const std::unique_ptr<CStoredItem>& p) { return dynamic_cast<const CImageAnaItem*>(p.get()); };
        const auto rank = [&](const std::unique_ptr<CStoredItem>& p) {
            const CImageAnaItem* a = item(p);
            if (!a || a->nType == ANA_DIFF) return 2;
            return is_area(a->nType) ? 1 : 0;
        };
        std::stable_sort(ana.begin(), ana.end(), [&](const auto& l, const auto& r) {
            const int a = rank(l), b = rank(r);
            if (a != b) return a < b;
            if (a == 1) return item(l)->nNumber < item(r)->nNumber;
            return false;
        });
        std::reverse(iso.begin(), iso.end());

        qel::ByteWriter w;
        // Space for the header is reserved and filled after the items, since the total size and
        // count are known only then.
        w.zeros(kAnaHeaderSize);
        std::uint16_t count = 0;
        bool rampIsotherms = false;
        for (const auto& p : ana) {
            const CImageAnaItem* a = item(p);
            const ShapeLayout* layout = a ? shape_of_type(a->nType) : nullptr;
            if (!layout) continue;
            const std::size_t size = item_size(*a);
            // The block and every item keep their sizes in 16 bits.
            if (size > 0xFFFF || w.size() + size > kMaxBlockSize) continue;
            // Oversized items are skipped, so a later, smaller item may still fit.
            write_shape(w, *a, *layout, ctx);
            ++count;
        }
        for (const auto& p : iso) {
            const auto* x = dynamic_cast<const CImageIsoItem*>(p.get());
            if (!x || w.size() + kIsoItemSize > kMaxBlockSize) continue;
            // ISO_ABOVE and any other type are stored as above at dLow, ISO_BELOW at dHigh, and
            // intervals as dHigh with a width down to dLow; 30 to 40 becomes level 40, width 10,
            // in stored units, the form ReadAnaBlock reads back.
            std::uint16_t code = ANAITEM_ISO_ABOVE;
            double level = ctx.levelToStored(x->dLow);
            double width = 0.0;
            if (x->nType == ISO_BELOW) {
                code = ANAITEM_ISO_BELOW;
                level = ctx.levelToStored(x->dHigh);
            } else if (x->nType == ISO_INTERVAL) {
                code = ANAITEM_ISO_INTERVAL;
                level = ctx.levelToStored(x->dHigh);
                width = level - ctx.levelToStored(x->dLow);
            }
            // A single ramp isotherm sets the block flag for all of them.
            if (x->nAppearance == ISO_APPEAR_RAMP) rampIsotherms = true;
            w.u16(code);
            w.u16(static_cast<std::uint16_t>(kIsoItemSize));
            w.u16(clamp16(x->nId));
            w.u16(kVersionPlain);
            w.zeros(4);
            w.f64(level);
            w.f64(width);
            ++count;
        }
        // With no items, out stays empty, which StoreAnaBlock treats as a release.
        if (count == 0) return QERR_OK;
        out = w.take();
        qel::ByteWriter head;
        // The literal is 4 bytes with its terminator, the form IsAnaBlock checks.
        head.bytes("ANA", 4);
        head.u16(kAnaVersion);
        head.u16(0);
        head.u16(static_cast<std::uint16_t>(kAnaHeaderSize));
        head.u16(static_cast<std::uint16_t>(out.size()));
        head.u16(count);
        head.u16(rampIsotherms ? kAnaFlagRampIsotherms : 0);
        // The header overwrites the reserved zeros, putting total size, count and flags at offsets
        // 10, 12 and 14, where ReadAnaBlock reads them.
        std::copy(head.data().begin(), head.data().end(), out.begin());
    } catch (const std::bad_alloc&) {
        out.clear();
        return QERR_NO_MEMORY;
    }
    return QERR_OK;
}

}  // namespace qelana
