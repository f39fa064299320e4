/*
 * Reads and writes the FFF measurement record, a block header followed by a chain of items, each a
 * fixed header, the data of its type, a padded UTF-16 label and optional colour and position
 * sub-records. ParseMeasRecord picks the byte order from the block's first word, walks the items
 * by their size words and hands each to parse_item, keeping only the known types. BuildMeasRecord
 * checks every item's size first, then writes the block header and each item through write_item,
 * with MeasItemSize giving the size word that the reader steps by. Both leave their output
 * untouched on any failure.
 */
#include "formats/fff/FffMeasRecord.h"

#include <algorithm>
#include <bit>
#include <new>

#include "QelError.h"

namespace qelfff {

namespace {

// Rounds up to a multiple of four, so labels keep the following sub-records four-byte aligned: 5
// gives 8, 8 stays 8, 0 stays 0.
std::size_t pad4(std::size_t n) { return (n + 3) / 4 * 4; }

// The bytes of an item's data after its header (points not counted).
std::size_t fixed_data_size(std::uint16_t type)
{
    switch (type) {
    case MEAS_SPOT: return 4;
    case MEAS_BOX:
    case MEAS_LINE: return 8;
    case MEAS_ELLIPSE:
    case MEAS_DIFF: return 12;
    case MEAS_CURSOR:
    case MEAS_REFTEMP: return 4;
    case MEAS_ISOTHERM: return 16;
    case MEAS_POLYLINE:
    case MEAS_POLYGON: return 4;
    default: return 0;
    }
}

bool known_type(std::uint16_t type) { return type >= MEAS_SPOT && type <= MEAS_POLYGON; }

bool has_points(std::uint16_t type) { return type == MEAS_POLYLINE || type == MEAS_POLYGON; }

// Each point takes 4 bytes, two 16-bit coordinates; for example a polygon of three points holds 4
// + 12 = 16 bytes of data.
std::size_t data_size(const MeasItem& item)
{
    std::size_t n = fixed_data_size(item.Type());
    if (has_points(item.Type())) n += 4 * item.points.size();
    return n;
}

// The sub-record offset is counted from the item's start, unlike the label offset, so a value
// inside the header is refused. A chain ends on a zero step, on a step that reaches exactly the
// item's end, or on an unknown kind, which is accepted without reading its body.
LONG parse_sub_records(std::span<const BYTE> item, std::size_t first, MeasItem& out)
{
    // A chain of sub-records, each moving strictly forward inside its item; a kind the
    // record does not define ends it.
    std::size_t at = first;
    for (;;) {
        if (at < kMeasItemHeaderSize || at >= item.size() || item.size() - at < 4) return QERR_FAILED;
        qel::ByteReader in(item.subspan(at));
        const std::uint16_t kind = in.u16();
        const std::uint16_t next = in.u16();
        if (kind == kSubColours) {
            if (!in.has(kSubColoursSize - 4)) return QERR_FAILED;
            MeasColours c;
            c.version = in.u16();
            c.index = in.u16();
            c.solid = in.u16();
            c.fullColour = in.u16();
            c.shape = in.u32();
            c.text = in.u32();
            c.back = in.u32();
            out.colours = c;
        } else if (kind == kSubPosition) {
            if (!in.has(kSubPositionSize - 4)) return QERR_FAILED;
            MeasPosition p;
            p.version = in.u16();
            p.absolute = in.u16();
            p.x = in.i16();
            p.y = in.i16();
            out.position = p;
        } else {
            return QERR_OK;
        }
        if (next == 0) return QERR_OK;
        // A step under 4 could revisit the same bytes; one past the item's end would leave it.
        if (next < 4 || next > item.size() - at) return QERR_FAILED;
        if (next == item.size() - at) return QERR_OK;
        at += next;
    }
}

// The header is read first, then the fixed data of the type; the polyline points, the label and
// the sub-records are each found through their own offsets rather than by reading on.
LONG parse_item(std::span<const BYTE> item, qel::Endian order, MeasItem& out)
{
    qel::ByteReader in(item, order);
    for (std::uint16_t& w : out.header.words) w = in.u16();
    for (std::uint32_t& d : out.header.dwords) d = in.u32();
    const std::uint16_t type = out.Type();
    // Only the fixed part is checked here; a header cut short is caught by the failed() check
    // below.
    if (!in.has(fixed_data_size(type))) return QERR_FAILED;
    out.coords.resize(MeasCoordCount(type));
    for (std::int16_t& c : out.coords) c = in.i16();
    switch (type) {
    case MEAS_CURSOR:
    case MEAS_REFTEMP: out.value = in.u32(); break;
    case MEAS_ISOTHERM:
        out.iso.kind = in.u16();
        out.iso.colourMode = in.u16();
        out.iso.colourCode = in.u16();
        out.iso.valueForm = in.u16();
        out.iso.value1 = in.u32();
        out.iso.value2 = in.u32();
        break;
    case MEAS_DIFF:
        for (MeasOperand& op : out.operands) {
            op.type = in.u16();
            op.index = in.u16();
            op.member = in.u16();
        }
        break;
    case MEAS_POLYLINE:
    case MEAS_POLYGON: {
        // The offset word is counted from the header's end, and write_item always writes 4 so the
        // points follow directly after these two words. A count of 0 leaves the point list empty
        // and skips the offset check.
        const std::size_t count = in.u16();
        const std::size_t offset = in.u16();
        if (count == 0) break;
        // The points follow the count and offset words and lie inside the item.
        const std::size_t start = kMeasItemHeaderSize + offset;
        // The division keeps 4 * count from overflowing: 10 bytes left after start allow 2 points,
        // so a count of 3 is refused.
        if (offset < 4 || start > item.size() || (item.size() - start) / 4 < count) return QERR_FAILED;
        qel::ByteReader pts(item.subspan(start, 4 * count), order);
        out.points.resize(count);
        for (MeasPoint& p : out.points) {
            p.x = pts.i16();
            p.y = pts.i16();
        }
        break;
    }
    default: break;
    }
    if (in.failed()) return QERR_FAILED;

    // The length is in bytes; an odd final byte is dropped by the halving, and the text ends at
    // its first NUL.
    if (const std::size_t length = out.header.words[MeasHeader::W_LABEL_LENGTH]; length != 0) {
        const std::size_t start = kMeasItemHeaderSize + out.header.words[MeasHeader::W_LABEL_OFFSET];
        if (start > item.size() || length > item.size() - start) return QERR_FAILED;
        qel::ByteReader text(item.subspan(start, length), order);
        out.label = text.wideChars(length / 2);
        out.label.erase(std::find(out.label.begin(), out.label.end(), u'\0'), out.label.end());
    }
    if (const std::size_t sub = out.header.words[MeasHeader::W_SUB_OFFSET]; sub != 0)
        return parse_sub_records(item, sub, out);
    return QERR_OK;
}

// Every offset is recomputed from the item's contents, so offsets kept from the read header are
// never written back. The label is placed directly after the data and the sub-records after the
// padded label.
void write_item(qel::ByteWriter& w, const MeasItem& item, std::uint16_t size)
{
    const std::size_t data = data_size(item);
    const std::size_t labelBytes = 2 * item.label.size();
    MeasHeader h = item.header;
    h.words[MeasHeader::W_SIZE] = size;
    h.words[MeasHeader::W_LABEL_OFFSET] = static_cast<std::uint16_t>(data);
    h.words[MeasHeader::W_LABEL_LENGTH] = static_cast<std::uint16_t>(labelBytes);
    const bool subs = item.colours || item.position;
    h.words[MeasHeader::W_SUB_OFFSET] =
        subs ? static_cast<std::uint16_t>(kMeasItemHeaderSize + data + pad4(labelBytes)) : std::uint16_t{0};
    for (std::uint16_t v : h.words) w.u16(v);
    for (std::uint32_t v : h.dwords) w.u32(v);

    const std::size_t coords = MeasCoordCount(item.Type());
    // Missing coordinates are written as zero and extra ones are dropped, so the data always has
    // the size its type reads with.
    for (std::size_t i = 0; i < coords; ++i) w.i16(i < item.coords.size() ? item.coords[i] : std::int16_t{0});
    switch (item.Type()) {
    case MEAS_CURSOR:
    case MEAS_REFTEMP: w.u32(item.value); break;
    case MEAS_ISOTHERM:
        w.u16(item.iso.kind);
        w.u16(item.iso.colourMode);
        w.u16(item.iso.colourCode);
        w.u16(item.iso.valueForm);
        w.u32(item.iso.value1);
        w.u32(item.iso.value2);
        break;
    case MEAS_DIFF:
        for (const MeasOperand& op : item.operands) {
            w.u16(op.type);
            w.u16(op.index);
            w.u16(op.member);
        }
        break;
    case MEAS_POLYLINE:
    case MEAS_POLYGON:
        w.u16(static_cast<std::uint16_t>(item.points.size()));
        w.u16(4);
        for (const MeasPoint& p : item.points) {
            w.i16(p.x);
            w.i16(p.y);
        }
        break;
    default: break;
    }
    w.wideChars(item.label);
    // For a label of 3 characters, 6 bytes are written and then 2 zero bytes to reach 8.
    w.zeros(pad4(labelBytes) - labelBytes);

    // Sub-records are kept in little-endian order in either kind of record.
    qel::ByteWriter sub;
    if (item.colours) {
        const MeasColours& c = *item.colours;
        sub.u16(kSubColours);
        // The colour step equals its own size, so a position sub-record written next follows it
        // directly; the last sub-record steps 0, ending the chain.
        sub.u16(static_cast<std::uint16_t>(kSubColoursSize));
        sub.u16(c.version);
        sub.u16(c.index);
        sub.u16(c.solid);
        sub.u16(c.fullColour);
        sub.u32(c.shape);
        sub.u32(c.text);
        sub.u32(c.back);
    }
    if (item.position) {
        const MeasPosition& p = *item.position;
        sub.u16(kSubPosition);
        sub.u16(0);
        sub.u16(p.version);
        sub.u16(p.absolute);
        sub.i16(p.x);
        sub.i16(p.y);
    }
    w.bytes(sub.data());
}

}  // namespace

// Reinterprets the stored bits as a float, with no numeric conversion either way.
float MeasHeader::Value(DWord d) const { return std::bit_cast<float>(dwords[d]); }

void MeasHeader::SetValue(DWord d, float v) { dwords[d] = std::bit_cast<std::uint32_t>(v); }

// Writes the header in the writer's default order, the same one used for sub-records, whatever the
// order of the record it came from.
std::array<BYTE, kMeasItemHeaderSize> MeasHeader::Bytes() const
{
    qel::ByteWriter w;
    for (std::uint16_t v : words) w.u16(v);
    for (std::uint32_t v : dwords) w.u32(v);
    std::array<BYTE, kMeasItemHeaderSize> out{};
    std::copy(w.data().begin(), w.data().end(), out.begin());
    return out;
}

MeasHeader MeasHeader::FromBytes(std::span<const BYTE, kMeasItemHeaderSize> bytes)
{
    MeasHeader h;
    qel::ByteReader in(bytes);
    for (std::uint16_t& w : h.words) w = in.u16();
    for (std::uint32_t& d : h.dwords) d = in.u32();
    return h;
}

// Polylines and polygons keep their geometry as points, so they have no fixed coordinates.
std::size_t MeasCoordCount(std::uint16_t type)
{
    switch (type) {
    case MEAS_SPOT: return 2;
    case MEAS_BOX:
    case MEAS_LINE: return 4;
    case MEAS_ELLIPSE: return 6;
    default: return 0;
    }
}

LONG ParseMeasRecord(std::span<const BYTE> bytes, MeasRecord& out)
{
    if (bytes.size() < kMeasBlockHeaderSize) return QERR_FAILED;
    // The mark is read in the reader's default order; any other value, including the mark
    // byte-swapped, selects big-endian.
    const qel::Endian order =
        qel::ByteReader(bytes).u16() == kMeasOrderMark ? qel::Endian::Little : qel::Endian::Big;
    qel::ByteReader head(bytes.first(kMeasBlockHeaderSize), order);
    // The order word and, after the first item's offset, the item header size word are skipped;
    // the latter is not used when reading.
    head.skip(2);
    const std::size_t first = head.u16();
    head.skip(2);
    MeasRecord rec;
    rec.pixelFormat = head.u16();
    if (first < kMeasBlockHeaderSize || first > bytes.size()) return QERR_FAILED;
    try {
        std::size_t at = first;
        while (at < bytes.size()) {
            // A tail too short for a header fails the whole record rather than being ignored.
            if (bytes.size() - at < kMeasItemHeaderSize) return QERR_FAILED;
            const std::size_t size = qel::ByteReader(bytes.subspan(at, 2), order).u16();
            // An item holds at least its header and lies inside the block; size 0 marks the
            // last item, which runs to the block's end.
            if (size != 0 && (size < kMeasItemHeaderSize || size > bytes.size() - at)) return QERR_FAILED;
            const std::span<const BYTE> item = bytes.subspan(at, size == 0 ? bytes.size() - at : size);
            MeasItem parsed;
            if (const LONG r = parse_item(item, order, parsed)) return r;
            // Items of unknown type must still parse correctly, since a fault in one fails the
            // record, but they are not kept.
            if (known_type(parsed.Type())) rec.items.push_back(std::move(parsed));
            if (size == 0) break;
            at += size;
        }
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    out = std::move(rec);
    return QERR_OK;
}

// The sum matches the bytes write_item produces, so it is used as the size word that the reader
// steps by.
std::size_t MeasItemSize(const MeasItem& item)
{
    std::size_t n = kMeasItemHeaderSize + data_size(item) + pad4(2 * item.label.size());
    if (item.colours) n += kSubColoursSize;
    if (item.position) n += kSubPositionSize;
    return n;
}

LONG BuildMeasRecord(const MeasRecord& record, qel::Endian order, std::vector<BYTE>& out)
{
    // Every size and offset of an item is a 16-bit field: an item that would not fit is
    // refused rather than written with its sizes wrapped.
    for (const MeasItem& item : record.items)
        if (MeasItemSize(item) > kMeasMaxItemSize) return QERR_NO_MEMORY;
    try {
        qel::ByteWriter w(order);
        w.u16(kMeasOrderMark);
        w.u16(static_cast<std::uint16_t>(kMeasBlockHeaderSize));
        w.u16(kMeasItemHeaderSize);
        w.u16(record.pixelFormat);
        w.zeros(4);
        for (std::size_t i = 0; i < record.items.size(); ++i) {
            const MeasItem& item = record.items[i];
            const bool last = i + 1 == record.items.size();
            // The last item gets size 0, so a reader lets it run to the block's end.
            write_item(w, item, last ? std::uint16_t{0} : static_cast<std::uint16_t>(MeasItemSize(item)));
        }
        out = w.take();
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    return QERR_OK;
}

}  // namespace qelfff
