/*
 * Converts between the measurement record's items and the image's analysis and isotherm items, in
 * both directions. Load parses a record and turns each item of a table type into an analysis item
 * through MeasToAnaItem and the per-type point functions. It also turns isotherm items into
 * isotherm items and applies the reference temperature, then resolves difference operands and
 * cursor items against the converted list. Build runs AnaItemToMeas over the analysis items,
 * orders them, drops differences whose operands are not written and rewrites operands as 1-based
 * places. It then appends cursors, isotherms and a closing reference temperature. Items whose row
 * has no built tool are held in m_kept from a Load until the next Build writes them back.
 */
#include "formats/fff/FffMeasItems.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "QelError.h"
#include "anatools/AnaTool.h"
#include "formats/aff/AnaBlock.h"
#include "image/IRImage.h"
#include "isotherm/Isotherm.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"

namespace qelfff {

namespace {

// Clamps to the signed 16-bit range the record's coordinates use, so 40000 becomes 32767 and
// -40000 becomes -32768 instead of wrapping.
std::int16_t coord16(LONG v)
{
    return static_cast<std::int16_t>(std::clamp<LONG>(v, std::numeric_limits<std::int16_t>::min(),
                                                      std::numeric_limits<std::int16_t>::max()));
}

// Clamps to an unsigned 16-bit word: negatives become 0 and anything above 65535 becomes 65535.
std::uint16_t word16(LONG v) { return static_cast<std::uint16_t>(std::clamp<LONG>(v, 0, 0xFFFF)); }

// A missing point reads as (0,0), so an item with too few points still yields coordinates instead
// of reading past the vector.
POINT point_at(const CImageAnaItem& a, std::size_t i) { return i < a.points.size() ? a.points[i] : POINT{}; }

// ---- the points of each type ----------------------------------------------------------------

void spot_to(const MeasItem& m, const CIRImage&, CImageAnaItem& a) { a.points = {POINT{m.coords[0], m.coords[1]}}; }

void spot_from(const CImageAnaItem& a, MeasItem& m)
{
    // A spot uses only its first point; further points are ignored.
    const POINT p = point_at(a, 0);
    m.coords = {coord16(p.x), coord16(p.y)};
}

void box_to(const MeasItem& m, const CIRImage&, CImageAnaItem& a)
{
    const LONG x = m.coords[0], y = m.coords[1];
    // The record stores a box as a corner plus width and height, and the item wants both corners
    // inclusive, so x=10 with width 5 gives columns 10 to 14.
    a.points = {POINT{x, y}, POINT{x + m.coords[2] - 1, y + m.coords[3] - 1}};
}

void box_from(const CImageAnaItem& a, MeasItem& m)
{
    const POINT p = point_at(a, 0);
    const POINT q = a.points.size() > 1 ? a.points[1] : p;
    // The corners are ordered first so a box given from bottom-right to top-left still gets a
    // positive size: corners (14,8) and (10,3) give coords {10,3,5,6}, and a single point gives a
    // 1 by 1 box.
    const LONG x0 = std::min(p.x, q.x), y0 = std::min(p.y, q.y);
    const LONG x1 = std::max(p.x, q.x), y1 = std::max(p.y, q.y);
    m.coords = {coord16(x0), coord16(y0), coord16(x1 - x0 + 1), coord16(y1 - y0 + 1)};
}

void ellipse_to(const MeasItem& m, const CIRImage&, CImageAnaItem& a)
{
    const double cx = m.coords[0], cy = m.coords[1];
    // The record gives the centre and one point on each axis; each radius is that point's distance
    // from the centre, so a point off the axis still counts by its length.
    const double rx = std::hypot(m.coords[2] - cx, m.coords[3] - cy);
    const double ry = std::hypot(m.coords[4] - cx, m.coords[5] - cy);
    // The casts truncate the bounding corners toward zero.
    a.points = {POINT{static_cast<LONG>(cx - rx), static_cast<LONG>(cy - ry)},
                POINT{static_cast<LONG>(cx + rx), static_cast<LONG>(cy + ry)}};
}

void ellipse_from(const CImageAnaItem& a, MeasItem& m)
{
    const POINT p = point_at(a, 0);
    const POINT q = a.points.size() > 1 ? a.points[1] : p;
    // Writes the centre, a point at the second corner's x on the centre row and a point at the
    // first corner's y on the centre column, which ellipse_to turns back into the same box:
    // corners (10,20) and (30,40) give {20,30,30,30,20,20}, radii 10 and 10; an odd sum is
    // truncated by the division.
    const LONG cx = (p.x + q.x) / 2, cy = (p.y + q.y) / 2;
    m.coords = {coord16(cx), coord16(cy), coord16(q.x), coord16(cy), coord16(cx), coord16(p.y)};
}

void line_to(const MeasItem& m, const CIRImage&, CImageAnaItem& a)
{
    a.points = {POINT{m.coords[0], m.coords[1]}, POINT{m.coords[2], m.coords[3]}};
}

void line_from(const CImageAnaItem& a, MeasItem& m)
{
    // A missing end point becomes (0,0) through point_at.
    const POINT p = point_at(a, 0), q = point_at(a, 1);
    m.coords = {coord16(p.x), coord16(p.y), coord16(q.x), coord16(q.y)};
}

void poly_to(const MeasItem& m, const CIRImage&, CImageAnaItem& a)
{
    a.points.clear();
    a.points.reserve(m.points.size());
    // Polylines and polygons carry their vertices in the points list, not in coords; an empty list
    // gives an item without points.
    for (const MeasPoint& p : m.points) a.points.push_back(POINT{p.x, p.y});
}

void poly_from(const CImageAnaItem& a, MeasItem& m)
{
    m.points.clear();
    m.points.reserve(a.points.size());
    // Each vertex is clamped to 16 bits separately.
    for (const POINT& p : a.points) m.points.push_back({coord16(p.x), coord16(p.y)});
}

// A difference sits at its position sub-record, else at the image's centre; the sub-record
// also carries the first word of its operand block, the absolute flag.
void diff_to(const MeasItem& m, const CIRImage& image, CImageAnaItem& a)
{
    // Without a position sub-record the difference is placed at the image's centre, e.g. (160,120)
    // for a 320 by 240 image.
    a.points = {m.position ? POINT{m.position->x, m.position->y}
                           : POINT{image.GetWidth() / 2, image.GetHeight() / 2}};
    qel::ByteWriter w;
    w.u32(m.position ? m.position->absolute : 0u);
    // Only the first four bytes of the operand block are written here; the rest keep what the item
    // already held, and Load fills in the operands afterwards.
    std::copy(w.data().begin(), w.data().end(), a.operandBlock.begin());
}

void diff_from(const CImageAnaItem& a, MeasItem& m)
{
    MeasPosition pos;
    // The absolute flag is the block's first 32-bit word clamped to a 16-bit word.
    pos.absolute = word16(static_cast<LONG>(qel::ByteReader(a.operandBlock).u32()));
    const POINT p = point_at(a, 0);
    pos.x = coord16(p.x);
    pos.y = coord16(p.y);
    // The item gets a position sub-record even if it was read without one.
    m.position = pos;
}

// One row per item type that becomes an analysis. The flag says whether the analysis
// component builds a tool of the type: set it when that tool arrives, and the type's items
// go to the image's list instead of staying with the record.
constexpr MeasTypeRow kRows[] = {
    {MEAS_SPOT, ANA_SPOT, true, spot_to, spot_from},
    {MEAS_BOX, ANA_BOX, true, box_to, box_from},
    {MEAS_ELLIPSE, ANA_ELLIPSE, true, ellipse_to, ellipse_from},
    {MEAS_LINE, ANA_LINE, true, line_to, line_from},
    {MEAS_DIFF, ANA_DIFF, true, diff_to, diff_from},
    {MEAS_POLYLINE, ANA_POLYLINE, true, poly_to, poly_from},
    {MEAS_POLYGON, ANA_POLYGON, true, poly_to, poly_from},
};

// Lines and polylines are the line types: they take a cursor, show a max/min marker without
// needing the flag and read member code 1 as 0x40000.
bool is_line_type(LONG anaType) { return anaType == ANA_LINE || anaType == ANA_POLYLINE; }
// Boxes, ellipses and polygons are areas: Load numbers them by their own count and Build sorts
// them by number.
bool is_area_type(LONG anaType) { return anaType == ANA_BOX || anaType == ANA_ELLIPSE || anaType == ANA_POLYGON; }

// ---- the operand block: absolute flag, two kinds, two types, two numbers, two members ---------

enum OperandKind : LONG { OPERAND_NONE = 0, OPERAND_ANALYSIS = 1, OPERAND_IMAGE = 2, OPERAND_ISOTHERM = 4 };

// The 36-byte operand block as nine 32-bit words: the absolute flag, then both kinds, both types,
// both numbers and both members, operand 0 first in each pair.
struct OperandBlock {
    LONG absolute = 0;
    std::array<LONG, 2> kind{}, type{}, number{}, member{};

    // Reads the nine words in the same order To writes them.
    static OperandBlock From(const std::array<BYTE, 36>& b)
    {
        OperandBlock o;
        qel::ByteReader in(b);
        o.absolute = in.i32();
        for (auto* f : {&o.kind, &o.type, &o.number, &o.member})
            for (LONG& v : *f) v = in.i32();
        return o;
    }
    void To(std::array<BYTE, 36>& b) const
    {
        qel::ByteWriter w;
        w.i32(absolute);
        for (const auto* f : {&kind, &type, &number, &member})
            for (LONG v : *f) w.i32(v);
        std::copy(w.data().begin(), w.data().end(), b.begin());
    }
};

// ---- isotherms ----------------------------------------------------------------------------------

constexpr std::uint32_t kIsoCodeColours[] = {0xBF0000, 0x00BF00, 0x0000BF, 0xBFBF00, 0x00BFBF, 0xBF00BF, 0x808080};
// Colour code 2 picks the first table colour, so codes 2 to 8 cover the seven entries; lower codes
// read as the default colour.
constexpr std::uint16_t kFirstIsoColourCode = 2;

// Splits a packed 0xRRGGBB value into its bytes, high first: 0x123456 gives {0x12,0x34,0x56}.
std::array<BYTE, 3> colour_bytes(std::uint32_t packed)
{
    return {static_cast<BYTE>(packed >> 16), static_cast<BYTE>(packed >> 8), static_cast<BYTE>(packed)};
}

// The ramp kind of a colour kind, and back.
LONG ramp_of_colour_kind(std::uint16_t kind)
{
    // Maps the record's colour kind to the item's ramp kind; colour_kind_of_ramp inverts it for
    // kinds 2 to 5, e.g. 4 to 2 and back to 4, while an unknown kind reads as ramp 0, which writes
    // back as 3.
    switch (kind) {
    case 2: return 1;
    case 3: return 3;
    case 4: return 2;
    case 5: return 4;
    default: return 0;
    }
}

std::uint16_t colour_kind_of_ramp(LONG ramp)
{
    switch (ramp) {
    case 1: return 2;
    case 2: return 4;
    case 4: return 5;
    default: return 3;
    }
}

// Isotherm kinds of the record; the two-limit kinds become two isotherm items each on reading, and
// write_isotherm never produces them.
enum IsoRecordKind : std::uint16_t {
    ISOREC_BELOW = 0,
    ISOREC_ABOVE = 1,
    ISOREC_INTERVAL = 2,
    ISOREC_TWO_ABOVE = 4,
    ISOREC_TWO_BELOW = 5,
    ISOREC_DEWPOINT = 7,
};
// A value form of 1 means value1 and value2 hold raw signal counts; any other form means they hold
// the bit patterns of floats, read with the kelvin code.
constexpr std::uint16_t kIsoRawForm = 1;
constexpr LONG kRawSignalCode = OUT_SIGNAL + LONG{TUNIT_K};
constexpr LONG kKelvinCode = OUT_TEMP + LONG{TUNIT_K};

LONG read_isotherm(const MeasItem& m, CIRImage& image, LONG& nextId, StoredItemList& iso)
{
    const bool raw = m.iso.valueForm == kIsoRawForm;
    const auto value = [raw](std::uint32_t bits) {
        // Raw values are taken as integers; otherwise the 32 bits are reinterpreted as a float,
        // not converted.
        return raw ? double(bits) : double(std::bit_cast<float>(bits));
    };
    const double v1 = value(m.iso.value1);
    const double v2 = value(m.iso.value2);
    LONG rawMin = 0, rawMax = 0;
    // The image's raw range bounds the open side of a raw above or below isotherm.
    image.GetRawMinMax(rawMin, rawMax);
    // One code serves both the stored values and the raw range, because the range is used only
    // when the values are raw.
    const LONG code = raw ? kRawSignalCode : kKelvinCode;
    const auto make = [&](LONG type, const double* low, const double* high) {
        auto x = std::make_unique<CImageIsoItem>();
        // Each item made takes the next id, so a two-limit kind consumes two ids.
        x->nId = nextId++;
        x->nType = type;
        if (low) {
            // The stored value is handed to ConvertValueFrom with the chosen code; its status is
            // not checked.
            x->dLow = *low;
            (void)image.ConvertValueFrom(code, x->dLow);
        }
        if (high) {
            x->dHigh = *high;
            (void)image.ConvertValueFrom(code, x->dHigh);
        }
        x->nOutputType = image.GetOutputType();
        if (m.iso.colourMode == 1) {
            x->nAppearance = ISO_APPEAR_RAMP;
            x->nRampKind = ramp_of_colour_kind(m.iso.colourCode);
        } else {
            x->nAppearance = ISO_APPEAR_SOLID;
            // k wraps around for codes below 2, which is why the test checks the code itself
            // before k is used as an index.
            const std::size_t k = std::size_t{m.iso.colourCode} - kFirstIsoColourCode;
            if (m.iso.colourCode >= kFirstIsoColourCode && k < std::size(kIsoCodeColours))
                x->solidColor = colour_bytes(kIsoCodeColours[k]);
            else
                x->bDefaultColor = 1;
        }
        x->nColorCount = 1;
        x->label = m.label;
        iso.push_back(std::move(x));
    };
    const double lowest = rawMin, highest = rawMax;
    // Apart from a raw above isotherm, v1 is the upper limit and v2 the lower; raw below runs from
    // the raw minimum to v1, raw above from v1 to the raw maximum, and an unknown kind makes no
    // item yet still returns QERR_OK.
    switch (m.iso.kind) {
    case ISOREC_BELOW: make(ISO_BELOW, raw ? &lowest : &v2, &v1); break;
    case ISOREC_DEWPOINT: make(ISO_DEWPOINT, raw ? &lowest : &v2, &v1); break;
    case ISOREC_ABOVE:
        if (raw) make(ISO_ABOVE, &v1, &highest);
        else make(ISO_ABOVE, &v2, &v1);
        break;
    case ISOREC_INTERVAL: make(ISO_INTERVAL, &v2, &v1); break;
    case ISOREC_TWO_ABOVE:
        make(ISO_ABOVE, &v2, nullptr);
        make(ISO_ABOVE, &v1, nullptr);
        break;
    case ISOREC_TWO_BELOW:
        make(ISO_BELOW, nullptr, &v1);
        make(ISO_BELOW, nullptr, &v2);
        break;
    default: break;
    }
    return QERR_OK;
}

bool write_isotherm(const CImageIsoItem& x, CIRImage& image, MeasItem& m)
{
    // An item without its own output type is converted with the image's.
    const LONG code = x.nOutputType != 0 ? x.nOutputType : image.GetOutputType();
    const auto raw = [&](double v) {
        // Values are always written as raw counts: converted by ValueToRaw, truncated toward zero,
        // then passed through SaturateCast to u32.
        return qelsdk::SaturateCast<std::uint32_t>(std::trunc(image.ValueToRaw(v, code)));
    };
    switch (x.nType) {
    // Single-limit kinds store their limit in both words, and an interval puts its upper limit in
    // value1 and its lower in value2, the order read_isotherm expects; any other item type returns
    // false and is left out of the record.
    case ISO_ABOVE: m.iso.kind = ISOREC_ABOVE; m.iso.value1 = m.iso.value2 = raw(x.dLow); break;
    case ISO_BELOW: m.iso.kind = ISOREC_BELOW; m.iso.value1 = m.iso.value2 = raw(x.dHigh); break;
    case ISO_INTERVAL:
        m.iso.kind = ISOREC_INTERVAL;
        m.iso.value1 = raw(x.dHigh);
        m.iso.value2 = raw(x.dLow);
        break;
    case ISO_DEWPOINT: m.iso.kind = ISOREC_DEWPOINT; m.iso.value1 = m.iso.value2 = raw(x.dHigh); break;
    default: return false;
    }
    m.iso.valueForm = kIsoRawForm;
    if (x.nAppearance == ISO_APPEAR_RAMP) {
        m.iso.colourMode = 1;
        m.iso.colourCode = colour_kind_of_ramp(x.nRampKind);
    } else {
        m.iso.colourMode = 0;
        // A solid colour not in the table gets code 0 for the item with id 1 and 1 for the rest;
        // an exact table match overrides this with 2 plus its place.
        m.iso.colourCode = x.nId == 1 ? 0 : 1;
        for (std::size_t k = 0; k < std::size(kIsoCodeColours); ++k)
            if (colour_bytes(kIsoCodeColours[k]) == x.solidColor)
                m.iso.colourCode = static_cast<std::uint16_t>(kFirstIsoColourCode + k);
    }
    // The header marks an isotherm numbered by its id clamped to 16 bits, with value member 2 and
    // marker 1 fixed.
    m.header.words[MeasHeader::W_KIND] = MEASKIND_ISOTHERM;
    m.header.words[MeasHeader::W_TYPE] = MEAS_ISOTHERM;
    m.header.words[MeasHeader::W_NUMBER] = word16(x.nId);
    m.header.words[MeasHeader::W_VALUE_MEMBER] = 2;
    m.header.words[MeasHeader::W_MARKER] = 1;
    // The label is referenced from the header so that it comes back with the isotherm.
    m.label = x.label;
    return true;
}

MeasItem cursor_item(const MeasTypeRow& row, LONG number, LONG position)
{
    MeasItem c;
    c.header.words[MeasHeader::W_KIND] = MEASKIND_CURSOR;
    c.header.words[MeasHeader::W_TYPE] = MEAS_CURSOR;
    c.header.words[MeasHeader::W_NUMBER] = word16(number);
    // The owner type and number let Load find the line or polyline this cursor belongs to.
    c.header.words[MeasHeader::W_OWNER_TYPE] = row.recordType;
    c.header.words[MeasHeader::W_OWNER_NUMBER] = word16(number);
    // The cursor position travels in the value word, and Load copies it back into nCursorIndex.
    c.value = static_cast<std::uint32_t>(position);
    return c;
}

// Cuts the label until the item fits its 16-bit sizes; false when even no label is enough.
bool fit(MeasItem& m)
{
    // Each pass cuts (excess+1)/2 label characters, e.g. 5 bytes over cuts 3, and then measures
    // again, so the label shrinks only as far as needed.
    while (MeasItemSize(m) > kMeasMaxItemSize) {
        // An empty label leaves nothing to cut, and the caller drops the item.
        if (m.label.empty()) return false;
        const std::size_t excess = MeasItemSize(m) - kMeasMaxItemSize;
        m.label.resize(m.label.size() - std::min(m.label.size(), (excess + 1) / 2));
    }
    return true;
}

}  // namespace

// ---- table lookups and value codes --------------------------------------------------------------

const MeasTypeRow* MeasRowOfRecordType(std::uint16_t type)
{
    // Linear scan of kRows; a type without a row gives null, which Load then checks against the
    // cursor, isotherm and reference-temperature types.
    for (const MeasTypeRow& r : kRows)
        if (r.recordType == type) return &r;
    return nullptr;
}

const MeasTypeRow* MeasRowOfAnaType(LONG anaType)
{
    for (const MeasTypeRow& r : kRows)
        if (r.anaType == anaType) return &r;
    return nullptr;
}

// Maps a value code to the analysis member; code 1 depends on the operand, 0x40000 for a line
// operand and 2 otherwise, and unknown codes give 0.
LONG MeasMemberOfCode(std::uint16_t code, bool lineOperand)
{
    switch (code) {
    case 1: return lineOperand ? 0x40000 : 2;
    case 2: return 8;
    case 4: return 4;
    case 6: return 16;
    case 7: return 32;
    default: return 0;
    }
}

// Inverse of MeasMemberOfCode: both members of code 1 map back to 1, so either round-trips without
// knowing the operand, and member 8 gives code 2.
std::uint16_t MeasCodeOfMember(LONG member)
{
    switch (member) {
    case 2:
    case 0x40000: return 1;
    case 4: return 4;
    case 8: return 2;
    case 16: return 6;
    case 32: return 7;
    default: return 0;
    }
}

// ---- one analysis item ------------------------------------------------------------------------------

LONG MeasToAnaItem(const MeasItem& m, const CIRImage& image, CImageAnaItem& a)
{
    const MeasTypeRow* row = MeasRowOfRecordType(m.Type());
    // Returns QERR_FAILED before touching the item for a type without a row or with fewer
    // coordinates than MeasCoordCount requires.
    if (!row || m.coords.size() < MeasCoordCount(m.Type())) return QERR_FAILED;
    a.nType = row->anaType;
    a.nNumber = m.header.Number();
    // The whole header is kept as the display block so AnaItemToMeas can write back the fields
    // this conversion does not use.
    a.displayBlock = m.header.Bytes();
    const std::uint8_t flags = m.header.Flags();
    // With any override flag the item gets its own parameters: the image's values as the base, all
    // three overrides off, then each flagged value switched on only if its setter accepts it; a
    // rejected emissivity leaves that override off while bOwnObjParams is still set.
    if ((flags & (MEASFLAG_EMISSIVITY | MEASFLAG_DISTANCE | MEASFLAG_REFLTEMP)) != 0) {
        if (const CQelObjParams* params = image.GetObjParams()) a.objParams.CopyValues(*params);
        (void)a.objParams.EnableEmissivity(false);
        (void)a.objParams.EnableDistance(false);
        (void)a.objParams.EnableAmbTemp(false);
        if ((flags & MEASFLAG_EMISSIVITY) &&
            a.objParams.SetEmissivity(m.header.Value(MeasHeader::D_EMISSIVITY)) == QERR_OK)
            (void)a.objParams.EnableEmissivity(true);
        // The record's distance is in the image's distance unit and is converted to metres before
        // it is set.
        if ((flags & MEASFLAG_DISTANCE) &&
            a.objParams.SetDistance(qelrad::DistUnitToMetres(m.header.Value(MeasHeader::D_DISTANCE),
                                                             image.GetDistUnit())) == QERR_OK)
            (void)a.objParams.EnableDistance(true);
        if ((flags & MEASFLAG_REFLTEMP) && a.objParams.SetAmbTemp(m.header.Value(MeasHeader::D_REFLTEMP)) == QERR_OK)
            (void)a.objParams.EnableAmbTemp(true);
        a.bOwnObjParams = 1;
    }
    if (m.colours) {
        const MeasColours& c = *m.colours;
        // Index 0 means no colours were stored, and the item keeps its own.
        if (c.index != 0) {
            // Full colours come only from a sub-record new enough to carry them; otherwise the
            // index picks a standard shape colour, reused as text colour for a non-solid label,
            // and the background is left as it was.
            if (c.version >= kColoursVersion && c.fullColour != 0) {
                a.SetColors(static_cast<SHORT>(c.solid), c.shape, c.text, c.back);
            } else {
                const std::uint32_t shape = qelana::StandardColor(c.index);
                a.SetColors(static_cast<SHORT>(c.solid != 0 ? 1 : 0), shape, c.solid == 0 ? shape : a.labelTextColor,
                            a.labelBackColor);
            }
        }
        // Without colours a stored label is not shown.
        a.label = m.label;
    }
    // Lines and polylines always take the marker, boxes, ellipses and polygons only when the
    // marker flag is set, and spots and differences never do.
    const bool markerShown = is_line_type(a.nType) || (is_area_type(a.nType) && (flags & MEASFLAG_MARKER) != 0);
    if (markerShown) {
        a.bShowMax = m.header.Marker() == kMeasMarkerMax ? 1 : 0;
        a.bShowMin = m.header.Marker() == kMeasMarkerMin ? 1 : 0;
    }
    // Coordinates are set last, by the type's own function.
    row->toItem(m, image, a);
    return QERR_OK;
}

void AnaItemToMeas(const CImageAnaItem& a, const CIRImage& image, MeasItem& m)
{
    const MeasTypeRow* row = MeasRowOfAnaType(a.nType);
    // An item type without a row leaves m untouched.
    if (!row) return;
    // The header the item kept comes back with the fields the item itself gives.
    m.header = MeasHeader::FromBytes(a.displayBlock);
    MeasHeader& h = m.header;
    h.words[MeasHeader::W_KIND] = MEASKIND_ANALYSIS;
    h.words[MeasHeader::W_TYPE] = row->recordType;
    h.words[MeasHeader::W_NUMBER] = word16(a.nNumber);
    const bool lineLike = is_line_type(a.nType);
    // Lines, polylines and polygons need a value member; one read as 0 becomes
    // kMeasDefaultValueMember.
    if (h.words[MeasHeader::W_VALUE_MEMBER] == 0 && (lineLike || a.nType == ANA_POLYGON))
        h.words[MeasHeader::W_VALUE_MEMBER] = kMeasDefaultValueMember;
    // A line with its cursor on adds the cursor bit, and Build writes its cursor item right after
    // it.
    if (lineLike && a.bCursor) h.words[MeasHeader::W_VALUE_MEMBER] |= kMeasCursorMemberBit;

    // The three override flags are cleared and set again only from the item's own overrides, so an
    // item that no longer overrides loses them.
    std::uint8_t flags = h.Flags() & ~(MEASFLAG_EMISSIVITY | MEASFLAG_DISTANCE | MEASFLAG_REFLTEMP);
    if (a.bOwnObjParams) {
        const LONG bits = a.objParams.GetOverrides();
        if (bits & ITEM_OVERRIDE_EMISS) {
            flags |= MEASFLAG_EMISSIVITY;
            h.SetValue(MeasHeader::D_EMISSIVITY, a.objParams.GetEmissivity());
        }
        if (bits & ITEM_OVERRIDE_DIST) {
            flags |= MEASFLAG_DISTANCE;
            // Distance goes back from metres into the image's distance unit as a float.
            h.SetValue(MeasHeader::D_DISTANCE,
                       static_cast<float>(qelrad::MetresToDistUnit(a.objParams.GetDistance(), image.GetDistUnit())));
        }
        if (bits & ITEM_OVERRIDE_REFL) {
            flags |= MEASFLAG_REFLTEMP;
            h.SetValue(MeasHeader::D_REFLTEMP, a.objParams.GetAmbTemp());
        }
    }
    // The marker of the types that show one follows the item.
    if (lineLike || is_area_type(a.nType)) {
        // Max wins when both are shown; with neither, the marker word is 0 and the flag stays off.
        // Other types keep the flag and marker word from the display block.
        flags &= static_cast<std::uint8_t>(~MEASFLAG_MARKER);
        std::int16_t marker = 0;
        if (a.bShowMax) marker = kMeasMarkerMax;
        else if (a.bShowMin) marker = kMeasMarkerMin;
        if (marker != 0) flags |= MEASFLAG_MARKER;
        h.words[MeasHeader::W_MARKER] = static_cast<std::uint16_t>(marker);
    }
    h.SetFlags(flags);

    MeasColours c;
    if (a.bColorsSet) {
        // An item with colours set stores the standard index of its shape colour, or 19 when that
        // colour has no standard index.
        const std::uint16_t index = qelana::StandardColorIndex(a.shapeColor);
        c.index = index != 0 ? index : std::uint16_t{19};
    }
    c.solid = a.bSolidLabel ? 1 : 0;
    c.shape = a.shapeColor;
    c.text = a.labelTextColor;
    c.back = a.labelBackColor;
    // The colour sub-record is always attached, so the label is written and comes back on load.
    m.colours = c;
    m.label = a.label;
    // Type-specific coordinates are written last, after the header.
    row->fromItem(a, m);
}

// ---- the record and the lists ------------------------------------------------------------------------

// An item of a type without a tool, as read, with the cursor items that followed it and
// what it reads as (type, number and, for a difference, its operands).
struct CFffMeasurements::Kept {
    // The record item as read; Build writes it back with operands rewritten and a label cut by fit
    // if needed.
    MeasItem item;
    // Cursor items that named this item as owner; Build writes them after it.
    std::vector<MeasItem> cursors;
    // The analysis form, which Build uses to order the item and to find it as an operand.
    CImageAnaItem as;
};

CFffMeasurements::CFffMeasurements() = default;
CFffMeasurements::~CFffMeasurements() = default;

// Drops the kept items, so the next Build writes only the lists it is given.
void CFffMeasurements::Clear() { m_kept.clear(); }

std::size_t CFffMeasurements::KeptCount() const { return m_kept.size(); }

// at throws std::out_of_range for an index not below KeptCount.
const MeasItem& CFffMeasurements::KeptItem(std::size_t i) const { return m_kept.at(i).item; }

const CImageAnaItem& CFffMeasurements::KeptAs(std::size_t i) const { return m_kept.at(i).as; }

LONG CFffMeasurements::Load(std::span<const BYTE> bytes, CIRImage& image, StoredItemList& ana, StoredItemList& iso)
{
    // All outputs are cleared first, so on return they hold only what this load produced.
    ana.clear();
    iso.clear();
    m_kept.clear();
    // A block no larger than its header holds no items and loads as empty.
    if (bytes.size() <= kMeasBlockHeaderSize) return QERR_OK;
    MeasRecord record;
    if (ParseMeasRecord(bytes, record) != QERR_OK) return QERR_FAILED;
    try {
        struct Entry {
            const MeasTypeRow* row;
            const MeasItem* item;
            CImageAnaItem as;
            std::vector<MeasItem> cursors;
        };
        std::vector<Entry> entries;
        std::vector<const MeasItem*> cursors;
        // Area numbers restart at 1 on each load; spots, lines and differences keep their header
        // numbers.
        LONG areaCount = 0;
        // Isotherm ids start at 1 and run across all isotherm items in record order.
        LONG isoId = 1;
        for (const MeasItem& m : record.items) {
            if (const MeasTypeRow* row = MeasRowOfRecordType(m.Type())) {
                Entry e{row, &m, {}, {}};
                (void)MeasToAnaItem(m, image, e.as);
                // Areas are numbered by their own count, in record order.
                if (is_area_type(row->anaType)) e.as.nNumber = ++areaCount;
                entries.push_back(std::move(e));
            } else if (m.Type() == MEAS_CURSOR) {
                // Cursors are resolved only after every item is converted, so their owners are
                // known.
                cursors.push_back(&m);
            } else if (m.Type() == MEAS_ISOTHERM) {
                (void)read_isotherm(m, image, isoId, iso);
            } else if (m.Type() == MEAS_REFTEMP) {
                CQelObjParams* params = image.GetObjParams();
                // The reference temperature is applied only when the image uses its own object
                // parameters; the value word holds float bits.
                if (params && image.GetUseImageObjParams()) (void)params->SetRefTemp(std::bit_cast<float>(m.value));
            }
        }
        // Difference operands name analysis items by their place in the record (from 1).
        for (Entry& e : entries) {
            // Operand indexes count only items with a row, not cursors, isotherms or the reference
            // temperature, so index 1 is the first entry; areas are already renumbered, so a
            // target carries its loaded number.
            if (e.row->anaType != ANA_DIFF) continue;
            // The block starts from what diff_to wrote, so the absolute flag survives; an operand
            // with an out-of-range index keeps its previous words.
            OperandBlock block = OperandBlock::From(e.as.operandBlock);
            for (std::size_t k = 0; k < 2; ++k) {
                const MeasOperand& op = e.item->operands[k];
                if (op.type == MEAS_REFTEMP) {
                    block.kind[k] = OPERAND_IMAGE;
                    block.member[k] = kMeasRefTempMember;
                } else if (op.type == MEAS_ISOTHERM) {
                    block.kind[k] = OPERAND_ISOTHERM;
                    block.number[k] = op.index;
                    block.member[k] = MeasMemberOfCode(op.member, false);
                } else if (op.index >= 1 && op.index <= entries.size()) {
                    const CImageAnaItem& target = entries[op.index - 1].as;
                    block.kind[k] = OPERAND_ANALYSIS;
                    block.type[k] = target.nType;
                    block.number[k] = target.nNumber;
                    block.member[k] = MeasMemberOfCode(op.member, is_line_type(target.nType));
                }
            }
            block.To(e.as.operandBlock);
        }
        // A cursor item switches on the cursor of its line or polyline.
        for (const MeasItem* c : cursors) {
            const std::uint16_t ownerType = c->header.words[MeasHeader::W_OWNER_TYPE];
            const std::uint16_t ownerNumber = c->header.words[MeasHeader::W_OWNER_NUMBER];
            // A cursor goes to the first line or polyline of the owner type and number that shows
            // neither max nor min; a cursor with no such owner is dropped.
            for (Entry& e : entries) {
                if (!is_line_type(e.row->anaType) || e.row->recordType != ownerType || e.as.nNumber != ownerNumber ||
                    e.as.bShowMax || e.as.bShowMin)
                    continue;
                e.as.bCursor = 1;
                e.as.nCursorIndex = static_cast<LONG>(c->value);
                e.cursors.push_back(*c);
                break;
            }
        }
        for (Entry& e : entries) {
            // Types whose tool is built go to the image's list; the rest go to m_kept, with the
            // record item copied because record is local.
            if (e.row->toolBuilt) ana.push_back(std::make_unique<CImageAnaItem>(std::move(e.as)));
            else m_kept.push_back(Kept{*e.item, std::move(e.cursors), std::move(e.as)});
        }
    } catch (const std::bad_alloc&) {
        // ana and iso may already hold items when memory runs out.
        return QERR_FAILED;
    }
    return QERR_OK;
}

LONG CFffMeasurements::Build(const StoredItemList& ana, const StoredItemList& iso, CIRImage& image,
                             std::vector<BYTE>& out)
{
    try {
        struct Out {
            const CImageAnaItem* as;
            const MeasTypeRow* row;
            bool kept;
            MeasItem meas;
            std::vector<MeasItem> cursors;
            bool written = true;
        };
        std::vector<Out> items;
        for (const auto& stored : ana) {
            // Entries that are not analysis items, or whose type has no row, are skipped.
            const auto* a = dynamic_cast<const CImageAnaItem*>(stored.get());
            const MeasTypeRow* row = a ? MeasRowOfAnaType(a->nType) : nullptr;
            if (!row) continue;
            Out o{a, row, false, {}, {}};
            AnaItemToMeas(*a, image, o.meas);
            // Only line types get a cursor item, numbered like its owner.
            if (is_line_type(row->anaType) && a->bCursor) o.cursors.push_back(cursor_item(*row, a->nNumber, a->nCursorIndex));
            items.push_back(std::move(o));
        }
        // Kept items follow the image's items; their row is looked up from the kept analysis type.
        for (const Kept& k : m_kept)
            items.push_back(Out{&k.as, MeasRowOfAnaType(k.as.nType), true, k.item, k.cursors});
        // An item without a row, or whose label cannot be cut to fit, is dropped.
        for (Out& o : items) o.written = o.row && fit(o.meas);
        std::erase_if(items, [](const Out& o) { return !o.written; });

        // Points and lines first, then areas by number, then differences, each before the
        // first difference that uses it.
        const auto rank = [](const Out& o) { return o.row->anaType == ANA_DIFF ? 2 : is_area_type(o.row->anaType) ? 1 : 0; };
        // Stable sort: points and lines keep their order and areas go by ascending number; Load
        // renumbers areas 1, 2, ... in that order, so areas 3 and 1 come back as 1 and 2.
        std::stable_sort(items.begin(), items.end(), [&](const Out& l, const Out& r) {
            if (rank(l) != rank(r)) return rank(l) < rank(r);
            return rank(l) == 1 && l.as->nNumber < r.as->nNumber;
        });
        // Differences are taken out and placed one by one.
        const auto firstDiff = std::find_if(items.begin(), items.end(), [&](const Out& o) { return rank(o) == 2; });
        std::vector<Out> diffs(std::make_move_iterator(firstDiff), std::make_move_iterator(items.end()));
        items.erase(firstDiff, items.end());
        const auto uses = [](const Out& user, const Out& d) {
            const OperandBlock b = OperandBlock::From(user.as->operandBlock);
            for (std::size_t k = 0; k < 2; ++k)
                if (b.kind[k] == OPERAND_ANALYSIS && b.type[k] == ANA_DIFF && b.number[k] == d.as->nNumber) return true;
            return false;
        };
        std::vector<Out> placed;
        // Each difference goes before the first placed one that uses it, else at the end: with D1
        // using D2 in the order [D1, D2], D2 is put before D1.
        for (Out& d : diffs) {
            const auto user = std::find_if(placed.begin(), placed.end(), [&](const Out& p) { return uses(p, d); });
            placed.insert(user, std::move(d));
        }
        for (Out& d : placed) items.push_back(std::move(d));

        // A difference is written when both its operands are: an analysis that is written,
        // the reference temperature or an isotherm. Leaving one out can orphan another.
        const auto find = [&](LONG type, LONG number) -> std::ptrdiff_t {
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i].written && items[i].as->nType == type && items[i].as->nNumber == number)
                    return static_cast<std::ptrdiff_t>(i);
            return -1;
        };
        const auto operand_ok = [&](const OperandBlock& b, std::size_t k) {
            switch (b.kind[k]) {
            // An analysis operand must match an item still marked as written; an image operand
            // must be the reference temperature, and isotherm operands pass without a lookup.
            case OPERAND_ANALYSIS: return find(b.type[k], b.number[k]) >= 0;
            case OPERAND_IMAGE: return b.member[k] == kMeasRefTempMember;
            case OPERAND_ISOTHERM: return true;
            default: return false;
            }
        };
        // Repeats until a pass changes nothing, because dropping one difference can invalidate
        // another that uses it and was checked earlier in the same pass.
        for (bool changed = true; changed;) {
            changed = false;
            for (Out& o : items) {
                if (!o.written || o.row->anaType != ANA_DIFF) continue;
                const OperandBlock b = OperandBlock::From(o.as->operandBlock);
                if (!operand_ok(b, 0) || !operand_ok(b, 1)) {
                    o.written = false;
                    changed = true;
                }
            }
        }
        // Only the items left here are written, so the places found below match the record.
        std::erase_if(items, [](const Out& o) { return !o.written; });
        for (Out& o : items) {
            if (o.row->anaType != ANA_DIFF) continue;
            const OperandBlock b = OperandBlock::From(o.as->operandBlock);
            for (std::size_t k = 0; k < 2; ++k) {
                MeasOperand op;
                if (b.kind[k] == OPERAND_ANALYSIS) {
                    const std::ptrdiff_t at = find(b.type[k], b.number[k]);
                    // find cannot fail here, since the loop above left only differences whose
                    // analysis operands are written; the index is the 1-based place among
                    // non-cursor items, the same count Load uses.
                    op.type = items[static_cast<std::size_t>(at)].row->recordType;
                    op.index = word16(static_cast<LONG>(at + 1));
                    op.member = MeasCodeOfMember(b.member[k]);
                } else if (b.kind[k] == OPERAND_IMAGE) {
                    // The reference temperature needs no index or member.
                    op.type = MEAS_REFTEMP;
                } else {
                    op.type = MEAS_ISOTHERM;
                    op.index = word16(b.number[k]);
                    op.member = MeasCodeOfMember(b.member[k]);
                }
                // A kept difference keeps the value code it was read with.
                if (o.kept && o.meas.operands[k].type == op.type) op.member = o.meas.operands[k].member;
                o.meas.operands[k] = op;
            }
        }

        MeasRecord record;
        // Each item is followed by its cursors, which do not count in operand indexes.
        for (Out& o : items) {
            record.items.push_back(std::move(o.meas));
            for (MeasItem& c : o.cursors) record.items.push_back(std::move(c));
        }
        for (const auto& stored : iso) {
            const auto* x = dynamic_cast<const CImageIsoItem*>(stored.get());
            MeasItem m;
            // Isotherms of kinds write_isotherm cannot store, or that do not fit, are left out.
            if (x && write_isotherm(*x, image, m) && fit(m)) record.items.push_back(std::move(m));
        }
        // The reference temperature ends the record, whatever else it holds.
        MeasItem ref;
        ref.header.words[MeasHeader::W_KIND] = MEASKIND_ANALYSIS;
        ref.header.words[MeasHeader::W_TYPE] = MEAS_REFTEMP;
        const CQelObjParams* params = image.GetObjParams();
        // The value holds the float bits of the reference temperature, 0 when the image has no
        // parameters.
        ref.value = std::bit_cast<std::uint32_t>(params ? params->GetRefTemp() : 0.0f);
        record.items.push_back(std::move(ref));
        // The record is always built little-endian.
        return BuildMeasRecord(record, qel::Endian::Little, out);
    } catch (const std::bad_alloc&) {
        // Unlike Load, running out of memory here reports QERR_NO_MEMORY.
        return QERR_NO_MEMORY;
    }
}

}  // namespace qelfff
