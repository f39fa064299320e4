/*
 * Builds synthetic byte images of several older file layouts: a fixed-size file with interleaved
 * 140 x 140 samples, AFF files (a big-endian header and directory over an image record and
 * optional analysis, sound and text records), a sequence record, blocks of AiDi files and the
 * items and block of an ANA analysis. Every writer follows the same path: it sizes a zeroed
 * buffer, then writes each field at a fixed offset through put_with, which builds the value in a
 * ByteWriter of the chosen byte order and copies it into place. The recipes supply the field
 * values and the sample callbacks that fill the pixels.
 */
#include "LegacySynth.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "bytes/ByteCursor.h"

namespace legacysynth {

namespace {

// Writes a value at an offset of a buffer in the stated order.
void put(Bytes& b, std::size_t at, const qel::ByteWriter& w)
{
    // Grows the buffer with zeros when the value runs past its end, so a write may land at or
    // beyond the current size.
    if (b.size() < at + w.size()) b.resize(at + w.size());
    std::memcpy(b.data() + at, w.data().data(), w.size());
}

// The lambda writes into a fresh writer that starts at zero, so its field order alone decides the
// layout from `at` onward; several fields may go in one call.
template <class F>
void put_with(Bytes& b, std::size_t at, qel::Endian e, F&& f)
{
    qel::ByteWriter w(e);
    f(w);
    put(b, at, w);
}

void put_text(Bytes& b, std::size_t at, const std::string& text, std::size_t width)
{
    // Text fields are written as bytes in the little-endian path, since byte order does not apply
    // to them; the width is the field's size in the buffer.
    put_with(b, at, qel::Endian::Little, [&](qel::ByteWriter& w) { w.fixedString(text, width); });
}

}  // namespace

Bytes MakeFixed(const FixedRecipe& s)
{
    constexpr qel::Endian le = qel::Endian::Little;
    // The size is the 846-byte header plus 140 x 140 one-byte samples: 846 + 19600 = 20446.
    Bytes b(20446, 0);
    b[0] = s.mark;
    b[2] = s.revision;
    put_text(b, 62, s.paramText, 400);
    b[465] = s.flags;
    // Every numeric field of this layout is little-endian.
    const auto i16 = [&](std::size_t at, std::int16_t v) { put_with(b, at, le, [&](qel::ByteWriter& w) { w.i16(v); }); };
    const auto f64 = [&](std::size_t at, double v) { put_with(b, at, le, [&](qel::ByteWriter& w) { w.f64(v); }); };
    i16(479, s.kind);
    i16(482, s.year);
    i16(484, s.month);
    i16(486, s.day);
    i16(488, s.hour);
    i16(490, s.minute);
    i16(492, s.second);
    // The short texts fill their fields without a terminator when they are as long.
    const auto field = [&](std::size_t at, const std::string& t, std::size_t width) {
        // Text longer than the width is cut to it, and shorter text is zero-padded.
        for (std::size_t i = 0; i < width; ++i) b[at + i] = i < t.size() ? static_cast<std::uint8_t>(t[i]) : 0;
    };
    field(542, s.modelSuffix, 4);
    field(550, s.serial, 5);
    field(556, s.lens, 5);
    field(565, s.filter, 4);
    f64(570, s.planckR);
    f64(578, s.planckB);
    f64(586, s.planckF);
    f64(594, s.refDistance);
    f64(602, s.transA);
    f64(610, s.transB);
    f64(618, s.signalOffset);
    f64(626, s.emissivity);
    f64(642, s.distance);
    f64(658, s.estTrans);
    f64(666, s.atmTemp);
    f64(674, s.ambTemp);
    f64(682, s.diffOffset);
    f64(690, s.diffStep);
    f64(762, s.level);
    f64(770, s.span);
    b[822] = s.isoCount;
    b[823] = s.spotX;
    b[824] = s.spotY;
    b[826] = s.isoLevel1;
    b[827] = s.isoLevel2;
    b[839] = s.spotMode;
    b[840] = s.oldIsoLevel;
    // Stored rows 0..69 hold the odd image rows, 70..139 the even ones.
    for (int y = 0; y < 140; ++y) {
        // For example, image row 1 goes to stored row 0, row 139 to 69, row 0 to 70 and row 138 to
        // 139.
        const int stored = 70 * (1 - y % 2) + y / 2;
        // Each stored row takes 140 bytes after the header, one byte per sample.
        for (int x = 0; x < 140; ++x) b[846 + static_cast<std::size_t>(stored) * 140 + x] = s.sample(x, y);
    }
    return b;
}

Bytes MakeAffRecord(const AffRecipe& s, int frame)
{
    // Every field and sample of the record follows the recipe's order; only the single bytes and
    // texts are order-free.
    const qel::Endian e = s.bigEndian ? qel::Endian::Big : qel::Endian::Little;
    const std::size_t count = std::size_t{s.width} * s.height;
    // A 568-byte header, then two bytes per sample; for 32 x 24 that is 568 + 1536 = 2104 bytes.
    Bytes b(568 + 2 * count, 0);
    const auto u16 = [&](std::size_t at, std::uint16_t v) { put_with(b, at, e, [&](qel::ByteWriter& w) { w.u16(v); }); };
    const auto u32 = [&](std::size_t at, std::uint32_t v) { put_with(b, at, e, [&](qel::ByteWriter& w) { w.u32(v); }); };
    const auto f32 = [&](std::size_t at, float v) { put_with(b, at, e, [&](qel::ByteWriter& w) { w.f32(v); }); };
    // The byte-order mark: a small number in the record's order (read little-endian, a
    // big-endian 2 is 512).
    u16(0, 2);
    u16(2, s.width);
    u16(4, s.height);
    u16(10, s.x0);
    u16(12, s.x1);
    u16(14, s.y0);
    u16(16, s.y1);
    f32(44, s.emissivity);
    f32(48, s.distance);
    f32(52, s.ambTemp);
    f32(56, s.refTemp);
    f32(60, s.atmTemp);
    f32(64, s.humidity);
    // The ten calibration values sit back to back from offset 68 to 107, so their order in this
    // array is their order in the record.
    const float calib[] = {s.planckR, s.planckB, s.planckF, s.alpha1, s.alpha2,
                           s.beta1,   s.beta2,   s.atmX,    s.upperTemp, s.lowerTemp};
    for (std::size_t i = 0; i < 10; ++i) f32(68 + 4 * i, calib[i]);
    // One byte, so it is written directly without a byte order.
    b[110] = static_cast<std::uint8_t>(s.frameRateByte);
    put_text(b, 112, s.camera, 31);
    put_text(b, 143, s.serial, 10);
    put_text(b, 153, s.lens, 31);
    u32(184, s.infoWord);
    put_text(b, 188, s.filter, 31);
    u16(222, s.transmission);
    u32(268, static_cast<std::uint32_t>(s.signalOffset));
    f32(272, s.gain);
    f32(284, s.nonlinearity);
    u16(288, s.rawLow);
    u16(290, s.rawHigh);
    u16(294, static_cast<std::uint16_t>(s.rawOffset));
    u16(336, static_cast<std::uint16_t>(s.frameRate));
    u16(344, s.opticsTemp);
    u16(346, s.opticsTrans);
    u32(348, static_cast<std::uint32_t>(s.level));
    u32(352, static_cast<std::uint32_t>(s.span));
    u16(356, s.layout);
    u16(358, s.isoAppearance);
    u32(392, static_cast<std::uint32_t>(s.time));
    f32(420, s.zoom);
    u16(428, s.diffFlags);  // a byte, converted as a 16-bit word
    u16(430, s.hasAnalyses);
    // Seven 16-byte entries from 432; the last ends at 543, before the pixels at 568.
    for (std::size_t k = 0; k < 7; ++k) {
        const AffCameraEntry& a = s.entries[k];
        const std::size_t at = 432 + 16 * k;
        u16(at, a.state);
        u16(at + 2, a.kind);
        // An isotherm entry stores two levels where other entries keep a rectangle.
        if (a.isotherm) {
            // Each level in two 16-bit halves, the low half first.
            u16(at + 4, static_cast<std::uint16_t>(a.level1));
            // The cast through 32 bits takes the high half; for example, 70000 stores 4464 low and
            // 1 high.
            u16(at + 6, static_cast<std::uint16_t>(static_cast<std::uint32_t>(a.level1) >> 16));
            u16(at + 8, static_cast<std::uint16_t>(a.level2));
            u16(at + 10, static_cast<std::uint16_t>(static_cast<std::uint32_t>(a.level2) >> 16));
        } else {
            u16(at + 4, a.x);
            u16(at + 6, a.y);
            u16(at + 8, a.w);
            u16(at + 10, a.h);
        }
        // The flags byte is the low byte of a 16-bit word.
        u16(at + 12, a.flags);
    }
    // Pixels go row-major from 568; the frame number reaches the callback, so frames may differ.
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) u16(568 + 2 * (static_cast<std::size_t>(y) * s.width + x), s.sample(x, y, frame));
    return b;
}

Bytes MakeAff(const AffRecipe& s)
{
    // The header and directory are big-endian whatever order the image records use.
    constexpr qel::Endian be = qel::Endian::Big;
    Bytes images;
    // All frames are concatenated into the one image record.
    for (std::uint32_t f = 0; f < s.frames; ++f) {
        const Bytes r = MakeAffRecord(s, static_cast<int>(f));
        images.insert(images.end(), r.begin(), r.end());
    }
    // One frame's record size, which the image record's directory entry carries instead of the
    // total.
    const std::size_t recordSize = 568 + 2 * std::size_t{s.width} * s.height;
    Bytes text;
    // Each comment becomes label, zero byte, value, zero byte.
    for (const auto& [label, value] : s.texts) {
        text.insert(text.end(), label.begin(), label.end());
        text.push_back(0);
        text.insert(text.end(), value.begin(), value.end());
        text.push_back(0);
    }
    struct Rec {
        std::uint32_t kind;
        const Bytes* bytes;
    };
    // The image record always comes first; the other records follow only when they have bytes, in
    // this fixed order.
    std::vector<Rec> recs{{s.seqKind ? 0x00010003u : 0x00010000u, &images}};
    if (!s.analysis.empty()) recs.push_back({0x00030000u, &s.analysis});
    if (!s.sound.empty()) recs.push_back({0x00020001u, &s.sound});
    if (!text.empty()) recs.push_back({0x00040000u, &text});
    // 64 header bytes plus four 32-byte directory entries fill exactly 192 bytes, the most this
    // code writes.
    Bytes out(192, 0);
    put_with(out, 0, be, [&](qel::ByteWriter& w) {
        w.bytes("AFF", 4);
        w.fixedString("KULPA", 16);
        w.u32(100);
        // 64 matches the offset at which the directory entries below start.
        w.u32(64);
        w.u32(static_cast<std::uint32_t>(recs.size()));
        w.i32(static_cast<std::int32_t>(recs.size() + 1));
    });
    std::size_t offset = 192;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const bool image = i == 0;
        // Each entry takes 32 bytes; only the image entry carries 103 and, for a sequence, the
        // frame count.
        put_with(out, 64 + 32 * i, be, [&](qel::ByteWriter& w) {
            w.u32(recs[i].kind);
            w.u32(image ? 103 : 100);
            w.u32(1);
            w.u32(static_cast<std::uint32_t>(offset));
            w.u32(static_cast<std::uint32_t>(image ? recordSize : recs[i].bytes->size()));
            w.u32(0);
            w.u32(image && s.seqKind ? s.frames : 0);
            w.u32(0);
        });
        // Zero-pads up to the aligned offset before the record's bytes are appended.
        out.resize(offset, 0);
        out.insert(out.end(), recs[i].bytes->begin(), recs[i].bytes->end());
        // Rounds the next record's start up to a multiple of 4; for example, an end at 205 gives
        // 208.
        offset = (out.size() + 3) / 4 * 4;
    }
    return out;
}

Bytes MakeAffSeqRecord(const AffSeqRecipe& s)
{
    constexpr qel::Endian le = qel::Endian::Little;
    const std::size_t count = std::size_t{s.width} * s.height;
    // A 3200-byte header, then the samples, all little-endian.
    Bytes b(3200 + 2 * count, 0);
    // A generic helper: each call passes its own lambda for the field's type.
    const auto w = [&](std::size_t at, auto&& f) { put_with(b, at, le, f); };
    w(106, [&](qel::ByteWriter& o) { o.u16(s.sampleInfo); });
    w(108, [&](qel::ByteWriter& o) { o.u16(s.width); });
    w(110, [&](qel::ByteWriter& o) { o.u16(s.height); });
    w(268, [&](qel::ByteWriter& o) { o.f32(s.rangeUpper); });
    w(272, [&](qel::ByteWriter& o) { o.f32(s.rangeLower); });
    w(276, [&](qel::ByteWriter& o) { o.i32(s.scaleKind); });
    put_text(b, 342, s.camera, 64);
    put_text(b, 406, s.serial, 32);
    put_text(b, 438, s.lens, 64);
    w(536, [&](qel::ByteWriter& o) { o.u32(s.infoWord); });
    put_text(b, 604, s.filter, 64);
    w(748, [&](qel::ByteWriter& o) { o.i16(s.frameRate); });
    w(816, [&](qel::ByteWriter& o) { o.u16(s.rawLow); });
    w(818, [&](qel::ByteWriter& o) { o.u16(s.rawHigh); });
    w(824, [&](qel::ByteWriter& o) { o.f64(s.valueHigh); });
    w(832, [&](qel::ByteWriter& o) { o.f64(s.valueLow); });
    w(912, [&](qel::ByteWriter& o) { o.i32(s.level); });
    w(916, [&](qel::ByteWriter& o) { o.i32(s.span); });
    w(920, [&](qel::ByteWriter& o) { o.u32(s.layout); });
    w(988, [&](qel::ByteWriter& o) { o.i32(s.time); });
    w(1000, [&](qel::ByteWriter& o) { o.f32(s.zoom); });
    put_text(b, 1008, s.description, 64);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            w(3200 + 2 * (static_cast<std::size_t>(y) * s.width + x), [&](qel::ByteWriter& o) { o.u16(s.sample(x, y)); });
    return b;
}

Bytes MakeAiDiBlock(const AiDiRecipe& s, int frame)
{
    // A block is big-endian when the id starts with 'A', little-endian otherwise, including for an
    // empty id.
    const qel::Endian e = !s.id.empty() && s.id[0] == 'A' ? qel::Endian::Big : qel::Endian::Little;
    const std::size_t count = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
    // p is where the pixels end; three trailing sections at p, p + 4096 and p + 4598 fill 4608
    // bytes. For 4 x 2 pixels, p is 528 and the block is 5136 bytes.
    const std::size_t p = 512 + 2 * count;
    Bytes b(p + 4608, 0);
    const auto u16 = [&](std::size_t at, std::uint16_t v) { put_with(b, at, e, [&](qel::ByteWriter& w) { w.u16(v); }); };
    const auto u32 = [&](std::size_t at, std::uint32_t v) { put_with(b, at, e, [&](qel::ByteWriter& w) { w.u32(v); }); };
    const auto f32 = [&](std::size_t at, float v) { put_with(b, at, e, [&](qel::ByteWriter& w) { w.f32(v); }); };
    const auto f64 = [&](std::size_t at, double v) { put_with(b, at, e, [&](qel::ByteWriter& w) { w.f64(v); }); };
    put_text(b, 0, s.id, 5);
    u32(10, s.probe);
    // The three sections' offsets are stored from the block's start.
    u32(14, static_cast<std::uint32_t>(p));
    u32(18, static_cast<std::uint32_t>(p + 4096));
    u32(22, static_cast<std::uint32_t>(p + 4598));
    u16(26, static_cast<std::uint16_t>(s.height));
    u16(28, static_cast<std::uint16_t>(s.width));
    put_text(b, 30, s.camera, 22);
    put_text(b, 52, s.serial, 10);
    u16(62, static_cast<std::uint16_t>(s.frameRate));
    put_text(b, 64, s.lens, 32);
    u32(96, s.infoWord);
    put_text(b, 132, s.filter, 32);
    // Fourteen calibration floats, 170 to 225.
    for (std::size_t i = 0; i < 14; ++i) f32(170 + 4 * i, s.calib[i]);
    f32(364, s.opticsTemp);
    f32(368, s.opticsTrans);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) u16(512 + 2 * (static_cast<std::size_t>(y) * s.width + x), s.sample(x, y, frame));
    put_text(b, p + 10, s.description, 64);
    u32(p + 2012, s.flags);
    u16(p + 2016, static_cast<std::uint16_t>(s.kind));
    u16(p + 2018, static_cast<std::uint16_t>(s.rawOffset));
    u16(p + 2020, s.level);
    u16(p + 2022, s.span);
    f64(p + 2024, s.atmTemp);
    f64(p + 2032, s.ambTemp);
    f64(p + 2040, s.emissivity);
    f64(p + 2048, s.distance);
    f64(p + 2056, s.estTrans);
    f64(p + 2064, s.humidity);
    // The second section starts at p + 4096, and the third at p + 4598 leaves only ten bytes
    // before the block ends.
    u16(p + 4096, s.sub2Word0);
    u16(p + 4098, s.sub2Word2);
    u32(p + 4096 + 8, s.time);
    f32(p + 4096 + 40, s.zoom);
    u16(p + 4598 + 2, s.sub3Word);
    return b;
}

Bytes MakeAiDi(const AiDiRecipe& s)
{
    Bytes out;
    for (std::uint32_t f = 0; f < s.frames; ++f) {
        const Bytes block = MakeAiDiBlock(s, static_cast<int>(f));
        out.insert(out.end(), block.begin(), block.end());
    }
    // The tail is filled with 0x5A bytes after the last block.
    out.resize(out.size() + s.tail, 0x5A);
    if (!s.analysis.empty()) {
        const qel::Endian e = !s.id.empty() && s.id[0] == 'A' ? qel::Endian::Big : qel::Endian::Little;
        // The analysis offset is the size after the tail, so it must be taken before the insert.
        // It is stored at byte 360, inside the first block's header and in that block's byte
        // order.
        put_with(out, 360, e, [&](qel::ByteWriter& w) { w.u32(static_cast<std::uint32_t>(out.size())); });
        out.insert(out.end(), s.analysis.begin(), s.analysis.end());
    }
    return out;
}

namespace {

// A zeroed item of `size` bytes whose first eight bytes hold code, size, id and version; the size
// is cut to 16 bits.
Bytes ana_item(std::uint16_t code, std::uint16_t id, std::uint16_t version, std::size_t size)
{
    Bytes b(size, 0);
    put_with(b, 0, qel::Endian::Little, [&](qel::ByteWriter& w) {
        w.u16(code);
        w.u16(static_cast<std::uint16_t>(size));
        w.u16(id);
        w.u16(version);
    });
    return b;
}

void le16(Bytes& b, std::size_t at, std::uint16_t v) { put_with(b, at, qel::Endian::Little, [&](qel::ByteWriter& w) { w.u16(v); }); }
void le64(Bytes& b, std::size_t at, double v) { put_with(b, at, qel::Endian::Little, [&](qel::ByteWriter& w) { w.f64(v); }); }

}  // namespace

Bytes AnaSpot(std::uint16_t id, std::uint16_t x, std::uint16_t y, std::uint16_t color, double e, double d,
              std::uint16_t solid, const std::string& label)
{
    // A 68-byte spot item of code 1; the 32-byte label at 36 ends exactly at the item's end.
    Bytes b = ana_item(1, id, 100, 68);
    le16(b, 8, x);
    le16(b, 10, y);
    le16(b, 12, color);
    le64(b, 16, e);
    le64(b, 24, d);
    le16(b, 32, solid);
    put_text(b, 36, label, 32);
    return b;
}

Bytes AnaBox(std::uint16_t id, std::uint16_t x0, std::uint16_t y0, std::uint16_t x1, std::uint16_t y1,
             std::uint16_t color, const std::string& label)
{
    // An 80-byte box item of code 3; the word at 36 is set to 1 and the label fills 40 to 71.
    Bytes b = ana_item(3, id, 101, 80);
    le16(b, 8, x0);
    le16(b, 10, y0);
    le16(b, 12, x1);
    le16(b, 14, y1);
    le16(b, 16, color);
    le16(b, 36, 1);
    put_text(b, 40, label, 32);
    return b;
}

Bytes AnaCircle(std::uint16_t id, std::uint16_t cx, std::uint16_t cy, std::uint16_t r, std::uint16_t color)
{
    // A 76-byte circle item of code 4, with the word at 32 set to 1.
    Bytes b = ana_item(4, id, 101, 76);
    le16(b, 8, cx);
    le16(b, 10, cy);
    le16(b, 12, r);
    le16(b, 14, color);
    le16(b, 32, 1);
    return b;
}

Bytes AnaLine(std::uint16_t id, std::uint16_t x0, std::uint16_t y0, std::uint16_t x1, std::uint16_t y1,
              std::uint16_t cursor, std::uint16_t cx, std::uint16_t cy)
{
    // An 84-byte line item of code 2, with the word at 40 set to 1.
    Bytes b = ana_item(2, id, 101, 84);
    le16(b, 8, x0);
    le16(b, 10, y0);
    le16(b, 12, x1);
    le16(b, 14, y1);
    le16(b, 16, cursor);
    le16(b, 18, cx);
    le16(b, 20, cy);
    le16(b, 40, 1);
    return b;
}

Bytes AnaPoly(bool polyline, std::uint16_t id, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& points,
              std::uint16_t cursor, std::uint16_t cursorIndex)
{
    // Vertices follow a base of 88 (polyline) or 80 (polygon) bytes, four bytes each; a polygon of
    // 3 points is 92 bytes.
    const std::size_t base = polyline ? 88 : 80;
    Bytes b = ana_item(polyline ? 11 : 8, id, 101, base + 4 * points.size());
    // The bounds start inverted, so an empty list leaves 0xFFFF as the minimum and 0 as the
    // maximum.
    std::uint16_t x0 = 0xFFFF, y0 = 0xFFFF, x1 = 0, y1 = 0;
    for (const auto& [x, y] : points) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    le16(b, 8, x0);
    le16(b, 10, y0);
    le16(b, 12, x1);
    le16(b, 14, y1);
    // The point count goes at 84 for a polyline and at 18 for a polygon.
    if (polyline) {
        le16(b, 16, cursor);
        le16(b, 18, cursorIndex);
        le16(b, 84, static_cast<std::uint16_t>(points.size()));
    } else {
        le16(b, 18, static_cast<std::uint16_t>(points.size()));
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        le16(b, base + 4 * i, points[i].first);
        le16(b, base + 4 * i + 2, points[i].second);
    }
    return b;
}

Bytes AnaIso(std::uint16_t code, std::uint16_t id, double level, double width)
{
    // A 28-byte item with the level at 12 and the width at 20; the caller chooses the code.
    Bytes b = ana_item(code, id, 100, 28);
    le64(b, 12, level);
    le64(b, 20, width);
    return b;
}

Bytes MakeAnaBlock(const std::vector<Bytes>& items, std::uint16_t flags)
{
    // The 16 header bytes are reserved first, so b.size() after appending counts header and items;
    // for example, a spot and a box give 16 + 68 + 80 = 164.
    Bytes b(16, 0);
    for (const Bytes& i : items) b.insert(b.end(), i.begin(), i.end());
    put_with(b, 0, qel::Endian::Little, [&](qel::ByteWriter& w) {
        w.bytes("ANA", 4);
        w.u16(100);
        w.u16(0);
        w.u16(16);
        // The total size and the item count are cut to 16 bits.
        w.u16(static_cast<std::uint16_t>(b.size()));
        w.u16(static_cast<std::uint16_t>(items.size()));
        w.u16(flags);
    });
    return b;
}

bool WriteFile(const std::string& path, const Bytes& bytes)
{
    // Truncates any existing file; the result is the stream's state after the write, so a failed
    // open or write gives false.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

}  // namespace legacysynth
