/*
 * Builds synthetic little-endian TIFF camera files in memory, along with the camera's private
 * blocks on their own and an atmospheric table. Small helpers turn values into typed directory
 * entries. MakeTiff collects those entries in ascending tag order, sizes the directory, and puts
 * the 8-bit kind's block right after it. It then places payloads longer than four bytes and the
 * strips, so every offset is known before a byte is written. One zero-filled frame receives
 * header, entries and payloads, is copied per frame with its samples filled in, and TiffLayout
 * records where each piece landed.
 */
#include "TiffSynth.h"

#include <algorithm>
#include <cstring>

#include "bytes/ByteCursor.h"

namespace legacysynth {

namespace {

// TIFF field type codes: each entry is either one SHORT or LONG value, or a byte string of type
// ASCII or UNDEFINED.
constexpr std::uint16_t kShort = 3, kLong = 4, kAscii = 2, kUndefined = 7;

// A directory entry before placement: payload already holds the little-endian value bytes, and a
// payload of at most four bytes goes inline in the entry while a longer one goes out of line.
struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count;
    Bytes payload;
};

Entry long_entry(std::uint16_t tag, std::uint32_t v)
{
    qel::ByteWriter w;
    w.u32(v);
    return {tag, kLong, 1, w.take()};
}

Entry short_entry(std::uint16_t tag, std::uint16_t v)
{
    qel::ByteWriter w;
    w.u16(v);
    return {tag, kShort, 1, w.take()};
}

// The count includes the terminating NUL, so "ZT" gives count 3 and still fits inline, while "VOKR
// Camera" gives 12 and goes out of line.
Entry text_entry(std::uint16_t tag, const std::string& text)
{
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return {tag, kAscii, static_cast<std::uint32_t>(b.size()), b};
}

Entry block_entry(std::uint16_t tag, Bytes b) { return {tag, kUndefined, static_cast<std::uint32_t>(b.size()), b}; }

// Little-endian store; the buffer must already hold at + 2 bytes.
void put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A fixed 64-byte block, zero except the listed fields; signed values are stored as 16-bit two's
// complement, so atmC -5 gives bytes FB FF.
Bytes camera_block(const TiffCamera& c)
{
    Bytes b(64, 0);
    b[0] = c.mark;
    put16(b, 6, static_cast<std::uint16_t>(c.atmC));
    put16(b, 9, static_cast<std::uint16_t>(c.ambC));
    b[11] = c.day;
    b[12] = c.emissivity100;
    put16(b, 13, static_cast<std::uint16_t>(c.optC));
    b[15] = c.optTrans100;
    b[17] = c.hour;
    b[20] = c.zoomRate;
    b[21] = c.lensFilter;
    b[22] = c.model;
    b[23] = c.minute;
    b[24] = c.month;
    b[25] = c.humidity100;
    b[26] = c.second;
    put16(b, 27, c.serial);
    put16(b, 29, c.scaleHigh);
    put16(b, 31, c.scaleLow);
    put16(b, 33, c.distance);
    b[35] = c.windowHundredths;
    put16(b, 36, static_cast<std::uint16_t>(c.windowC));
    put16(b, 39, c.year);
    b[43] = c.window43;
    b[44] = c.window44;
    b[46] = c.spotsValid;
    for (int i = 0; i < 3; ++i) {
        put16(b, 47 + 2 * i, static_cast<std::uint16_t>(c.spot1[i]));
        put16(b, 55 + 2 * i, static_cast<std::uint16_t>(c.spot2[i]));
    }
    put16(b, 61, static_cast<std::uint16_t>(c.refRaw));
    return b;
}

Bytes calibration_block(const TiffCalibration& c)
{
    // A 120-byte header followed by 256 table words starting at 120, 632 bytes in all.
    Bytes b(120 + 512, 0);
    put16(b, 0, static_cast<std::uint16_t>(c.kind));
    put16(b, 20, static_cast<std::uint16_t>(c.lowC));
    put16(b, 22, static_cast<std::uint16_t>(c.highC));
    put16(b, 24, static_cast<std::uint16_t>(c.lowerValidC));
    for (int i = 0; i < 256; ++i) put16(b, 120 + 2 * static_cast<std::size_t>(i), c.table(i));
    return b;
}

Bytes camera32_block(const TiffCamera32& c)
{
    // Layout 0 or 1 puts the parameters at 2 and the table at 44; otherwise second 3 puts the
    // parameters at 120 and the table at 173, making a 685-byte block.
    const bool older = c.layout <= 1;
    const std::size_t params = older ? 2 : 40 * std::size_t{c.second};
    const std::size_t table = params + (older ? 42 : 53);
    Bytes b(std::max<std::size_t>(table + 512, 4), 0);
    put16(b, 0, c.layout);
    put16(b, 2, c.second);
    Bytes p(42, 0);
    p[2] = c.zoomFraction;
    p[4] = c.bcdSecond;
    p[5] = c.bcdMinute;
    p[6] = c.bcdHour;
    p[7] = c.bcdYear;
    p[8] = c.bcdDay;
    p[9] = c.bcdMonth;
    put16(p, 11, c.lensBits);
    // ORed rather than assigned because the put16 at 11 already wrote the high byte of lensBits
    // into byte 12.
    p[12] = static_cast<std::uint8_t>(p[12] | c.flags);
    p[14] = c.emissivity100;
    put16(p, 15, c.ambient);
    put16(p, 23, c.serial);
    put16(p, 32, c.span);
    put16(p, 36, c.level);
    // The layout word and the second word stay as written when the area starts on them.
    for (std::size_t i = 0; i < p.size(); ++i)
        if (params + i >= 4 || older) b[params + i] = p[i];
    for (int i = 0; i < 256; ++i) put16(b, table + 2 * static_cast<std::size_t>(i), c.table(i));
    return b;
}

}  // namespace

Bytes TiffCameraBytes(const TiffCamera& camera) { return camera_block(camera); }
Bytes TiffCalibrationBytes(const TiffCalibration& calibration) { return calibration_block(calibration); }
Bytes TiffCamera32Bytes(const TiffCamera32& camera) { return camera32_block(camera); }

// Linear scan returning the first match; 0 cannot be a real entry offset because entries start at
// 10.
std::size_t TiffLayout::EntryOf(std::uint16_t tag) const
{
    for (const auto& [t, at] : entries)
        if (t == tag) return at;
    return 0;
}

Bytes MakeTiff(const TiffRecipe& s, TiffLayout* pLayout)
{
    // Only kind 33 has 16-bit samples; every other kind stores one byte per sample.
    const bool sixteen = s.kind == 33;
    const std::uint32_t bps = sixteen ? 2 : 1;
    const std::uint32_t rps = s.rowsPerStrip ? s.rowsPerStrip : s.height;
    // Rounds up, so height 12 with 5 rows per strip gives 3 strips; a height of 0 with no rows per
    // strip still gives one strip.
    const std::uint32_t strips = rps ? (s.height + rps - 1) / rps : 1;
    const bool camera32 = s.kind == 32 || s.kind == 36;

    std::vector<Entry> entries;
    // Tags are pushed in ascending order as TIFF requires, and any new entry must keep that order.
    entries.push_back(long_entry(256, s.width));
    entries.push_back(long_entry(257, s.height));
    entries.push_back(short_entry(258, static_cast<std::uint16_t>(8 * bps)));
    if (camera32 && s.withDescription)
        entries.push_back({270, kAscii, 1, Bytes{0}});
    else if (!camera32 && !s.description.empty())
        entries.push_back(text_entry(270, s.description));
    if (s.withMake) entries.push_back(text_entry(271, s.make));
    if (s.withModel) entries.push_back(text_entry(272, s.model));
    // Zero placeholders of the final size, so the out-of-line offsets computed below stay valid
    // once the real strip offsets and counts replace them.
    entries.push_back({273, kLong, strips, Bytes(4 * std::size_t{strips}, 0)});  // filled below
    entries.push_back(long_entry(278, rps));
    entries.push_back({279, kLong, strips, Bytes(4 * std::size_t{strips}, 0)});
    if (!camera32) {
        if (s.withParamBlock) {
            Bytes p(18, 0);
            p[7] = s.estTrans100;
            p[8] = s.zoom50;
            entries.push_back(block_entry(34221, p));
        }
        entries.push_back(block_entry(34530, camera_block(s.camera)));
        entries.push_back(block_entry(34531, calibration_block(s.calibration)));
        if (!s.atmTable.empty()) entries.push_back(block_entry(34532, s.atmTable));
    } else if (s.kind == 36) {
        entries.push_back(block_entry(34530, s.foreignBlock));
    }

    TiffLayout layout;
    layout.ifd = 8;
    layout.entryCount = entries.size();
    // The 8-byte header, the 2-byte count, 12 bytes per entry and a 4-byte next-directory offset
    // that stays zero; the default kind-33 recipe has 11 entries, giving 146.
    const std::size_t ifdEnd = 8 + 2 + 12 * entries.size() + 4;
    Bytes cam32;
    if (camera32) cam32 = camera32_block(s.camera32);
    std::size_t data = ifdEnd + cam32.size();
    // Out-of-line payloads, each on an even offset.
    std::vector<std::size_t> payloadAt(entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].payload.size() <= 4) continue;
        payloadAt[i] = data;
        // An odd payload gets one pad byte, so a 3-byte payload at 146 puts the next one at 150.
        data += entries[i].payload.size() + (entries[i].payload.size() & 1);
    }
    // Every strip but the last spans rps full rows; the strip offsets follow all payloads.
    const std::size_t stripBytes = std::size_t{rps} * s.width * bps;
    for (std::uint32_t k = 0; k < strips; ++k) layout.strips.push_back(data + k * stripBytes);
    const std::size_t sampleEnd = data + std::size_t{s.height} * s.width * bps;

    // Zero fill also leaves the next-directory offset at 0, so the file has a single directory.
    Bytes frame(sampleEnd, 0);
    frame[0] = 'I';
    frame[1] = 'I';
    put16(frame, 2, 42);
    put16(frame, 4, 8);
    put16(frame, 8, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        if (e.tag == 273 || e.tag == 279) {
            qel::ByteWriter w;
            for (std::uint32_t k = 0; k < strips; ++k) {
                // The last strip takes only the remaining rows, so height 12 with rps 5 gives 5, 5
                // and 2.
                const std::uint32_t rows = std::min(rps, s.height - k * rps);
                // Strip offsets are relative to the frame start and are the same in every frame
                // copy.
                w.u32(e.tag == 273 ? static_cast<std::uint32_t>(layout.strips[k]) : rows * s.width * bps);
            }
            e.payload = w.take();
        }
        const std::size_t at = 10 + 12 * i;
        layout.entries.emplace_back(e.tag, at);
        put16(frame, at, e.tag);
        put16(frame, at + 2, e.type);
        // The 32-bit count and offset are written as two little-endian halves.
        put16(frame, at + 4, static_cast<std::uint16_t>(e.count));
        put16(frame, at + 6, static_cast<std::uint16_t>(e.count >> 16));
        if (e.payload.size() <= 4) {
            std::copy(e.payload.begin(), e.payload.end(), frame.begin() + static_cast<std::ptrdiff_t>(at + 8));
        } else {
            put16(frame, at + 8, static_cast<std::uint16_t>(payloadAt[i]));
            put16(frame, at + 10, static_cast<std::uint16_t>(payloadAt[i] >> 16));
            std::copy(e.payload.begin(), e.payload.end(), frame.begin() + static_cast<std::ptrdiff_t>(payloadAt[i]));
        }
        // Records the inline value field or the out-of-line payload, whichever holds the bytes.
        const std::size_t where = e.payload.size() <= 4 ? at + 8 : payloadAt[i];
        if (e.tag == 271) layout.make = where;
        if (e.tag == 34221) layout.params = where;
        if (e.tag == 34530) layout.camera = where;
        if (e.tag == 34531) layout.calibration = where;
        if (e.tag == 34532) layout.atmTable = where;
    }
    if (camera32) {
        // No tag points at this block; a reader finds it right after the directory, before any
        // payload.
        layout.camera32 = ifdEnd;
        std::copy(cam32.begin(), cam32.end(), frame.begin() + static_cast<std::ptrdiff_t>(ifdEnd));
    }

    // Only kind 33 repeats frames, and a frame count of 0 is treated as 1.
    const std::uint32_t frames = s.kind == 33 ? std::max<std::uint32_t>(s.frames, 1) : 1;
    layout.frameSize = sampleEnd + (frames > 1 || s.kind == 33 ? 1 : 0);
    Bytes out;
    for (std::uint32_t f = 0; f < frames; ++f) {
        Bytes b = frame;
        for (std::uint32_t y = 0; y < s.height; ++y) {
            for (std::uint32_t x = 0; x < s.width; ++x) {
                // Values are truncated to their low byte, or to their low 16 bits stored
                // little-endian for kind 33.
                const std::uint32_t v = s.sample(static_cast<int>(x), static_cast<int>(y), static_cast<int>(f));
                const std::size_t at = data + (std::size_t{y} * s.width + x) * bps;
                b[at] = static_cast<std::uint8_t>(v);
                if (sixteen) b[at + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        }
        // A frame of a sequence ends with one byte after its samples.
        if (s.kind == 33) b.push_back(0);
        out.insert(out.end(), b.begin(), b.end());
    }
    // Files of the 8-bit kinds shorter than the reader's first look are padded.
    if (out.size() <= 512) out.resize(513, 0);
    // The layout describes one frame even when several are written.
    if (pLayout) *pLayout = layout;
    return out;
}

Bytes MakeTiffAtmTable(const TiffAtmRecipe& s)
{
    // A 36-byte header: a word 0, byte 2, seven zeros, the range, three count/offset pairs and the
    // table offset.
    const std::size_t head = 36;
    const std::size_t curveAt = head;
    const std::size_t distAt = curveAt + 2 * s.curve.size();
    const std::size_t waterAt = distAt + 2 * s.distances.size();
    // With the defaults, curve 4 puts distances at 44, water at 50 and the table at 56, 74 bytes
    // in all.
    const std::size_t tableAt = waterAt + 2 * s.water.size();
    qel::ByteWriter w;
    w.u16(0);
    w.u8(2);
    w.zeros(7);
    w.i16(s.lowC);
    w.i16(s.highC);
    w.u16(static_cast<std::uint16_t>(s.curve.size()));
    w.u32(static_cast<std::uint32_t>(curveAt));
    w.u16(static_cast<std::uint16_t>(s.distances.size()));
    w.u32(static_cast<std::uint32_t>(distAt));
    w.u16(static_cast<std::uint16_t>(s.water.size()));
    w.u32(static_cast<std::uint32_t>(waterAt));
    w.u32(static_cast<std::uint32_t>(tableAt));
    for (auto v : s.curve) w.u16(v);
    for (auto v : s.distances) w.i16(v);
    for (auto v : s.water) w.i16(v);
    // The table is row-major by distance, then by water content.
    for (std::size_t d = 0; d < s.distances.size(); ++d)
        for (std::size_t k = 0; k < s.water.size(); ++k) w.u16(s.table(static_cast<int>(d), static_cast<int>(k)));
    return w.take();
}

}  // namespace legacysynth
