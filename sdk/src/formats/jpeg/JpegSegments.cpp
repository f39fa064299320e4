/*
 * Builds and parses the APP1 payloads of a radiometric JPEG, and converts bitmaps to RGB for the
 * codec. FFF data is split into chunks, each behind a tag and index header. EXIF blocks are
 * written big-endian as a TIFF structure and read back for the description and comment in either
 * byte order. make_layout computes every offset before anything is written, so BuildExifPayload
 * must write its value area in exactly the order that make_layout places values.
 */
#include "formats/jpeg/JpegSegments.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>

#include "QelError.h"
#include "bytes/ByteCursor.h"
#include "util/Saturate.h"
#include "win/text.h"

namespace qeljpeg {

namespace {

constexpr std::uint8_t kFffTag[5] = {'V', 'O', 'K', 'R', 0};
constexpr std::uint8_t kFffVersion = 1;
constexpr std::uint8_t kExifTag[kExifHeaderSize] = {'E', 'x', 'i', 'f', 0, 0};

// ---- EXIF ------------------------------------------------------------------------------------

enum ExifType : std::uint16_t { T_BYTE = 1, T_ASCII = 2, T_SHORT = 3, T_LONG = 4, T_RATIONAL = 5, T_UNDEFINED = 7 };

enum ExifTag : std::uint16_t {
    TAG_DESCRIPTION = 270,
    TAG_MAKE = 271,
    TAG_MODEL = 272,
    TAG_ORIENTATION = 274,
    TAG_XRES = 282,
    TAG_YRES = 283,
    TAG_RES_UNIT = 296,
    TAG_DATETIME = 306,
    TAG_YCBCR_POS = 531,
    TAG_EXPOSURE = 33434,
    TAG_EXIF_IFD = 34665,
    TAG_EXIF_VERSION = 36864,
    TAG_DATETIME_ORIGINAL = 36867,
    TAG_DATETIME_DIGITIZED = 36868,
    TAG_COMPONENTS = 37121,
    TAG_DISTANCE = 37382,
    TAG_FOCAL = 37386,
    TAG_XP_COMMENT = 40092,
    TAG_FLASHPIX = 40960,
    TAG_COLORSPACE = 40961,
    TAG_PIXEL_X = 40962,
    TAG_PIXEL_Y = 40963,
};

constexpr std::uint32_t kIfd0Offset = 8;
// The value area starts after the header and the largest IFD0: 8 + 2 + 10 × 12 + 4 = 134. With
// nine entries, the writer pads the 12 bytes in between with zeros.
constexpr std::uint32_t kValueAreaStart = 134;
constexpr std::size_t kEntrySize = 12;
constexpr std::size_t kInlineBytes = 4;
constexpr std::size_t kRationalSize = 8;
constexpr std::size_t kTimeCount = 20;
constexpr char kMake[] = "VOKR Systems AB";
constexpr std::size_t kMakeCount = 16;
constexpr char kDefaultModel[] = "CAM";
// The segment's 16-bit length counts itself, the EXIF header and the TIFF structure.
constexpr std::size_t kMaxTiffSize = kMaxSegmentPayload - kExifHeaderSize;

// An ASCII count: the text and its zero, raised to an even number.
std::uint32_t ascii_count(std::size_t length) { return static_cast<std::uint32_t>((length + 2) / 2 * 2); }

// An IFD's bytes are its 16-bit entry count, 12 bytes per entry and a 4-byte next-IFD offset, so
// 11 entries take 2 + 132 + 4 = 138.
std::size_t ifd_size(std::size_t entries) { return 2 + entries * kEntrySize + 4; }

// Where each value of the block goes, for texts of the given lengths.
struct Layout {
    // Counts and offsets are relative to the TIFF header; an offset stays 0 when its value fits in
    // the entry's four bytes.
    std::uint32_t modelCount = 0, modelAt = 0;
    std::uint32_t descCount = 0, descAt = 0;
    std::uint32_t xresAt = 0, yresAt = 0, timeAt = 0;
    std::uint32_t exifAt = 0, exposureAt = 0, originalAt = 0, digitizedAt = 0, distanceAt = 0, focalAt = 0;
    std::uint32_t commentCount = 0, commentAt = 0;
    std::size_t ifd0Entries = 0, exifEntries = 0;
    std::size_t total = 0;
};

// Offsets are handed out in the order BuildExifPayload writes values, starting at 150, after the
// make's 16 bytes. With a three-letter model (inline), no description and no comment: xres 150,
// yres 158, time 166, EXIF IFD 186 (138 bytes), exposure 324, the two times 332 and 352, distance
// 372, focal 380, total 388.
Layout make_layout(std::size_t modelLength, bool hasDesc, std::size_t descLength, bool hasComment,
                   std::size_t commentLength)
{
    Layout l;
    std::size_t at = kValueAreaStart + kMakeCount;
    const auto place = [&at](std::size_t n) {
        const auto here = static_cast<std::uint32_t>(at);
        at += n;
        return here;
    };
    l.modelCount = ascii_count(modelLength);
    // ascii_count rounds the text plus its zero up to an even number: a 3-character model gives 4
    // and stays inline, while a 4-character one gives 6 and takes room here.
    if (l.modelCount > kInlineBytes) l.modelAt = place(l.modelCount);
    if (hasDesc) {
        l.descCount = ascii_count(descLength);
        if (l.descCount > kInlineBytes) l.descAt = place(l.descCount);
    }
    // IFD0 has nine fixed entries plus the description, and the EXIF IFD has eleven plus the
    // comment, matching the entries written below.
    l.ifd0Entries = hasDesc ? 10 : 9;
    l.exifEntries = hasComment ? 12 : 11;
    l.xresAt = place(kRationalSize);
    l.yresAt = place(kRationalSize);
    l.timeAt = place(kTimeCount);
    l.exifAt = place(ifd_size(l.exifEntries));
    l.exposureAt = place(kRationalSize);
    l.originalAt = place(kTimeCount);
    l.digitizedAt = place(kTimeCount);
    l.distanceAt = place(kRationalSize);
    l.focalAt = place(kRationalSize);
    if (hasComment) {
        // The comment is stored as UTF-16 with a two-byte terminator, so n characters take 2n + 2
        // bytes.
        l.commentCount = static_cast<std::uint32_t>(2 * commentLength + 2);
        l.commentAt = place(l.commentCount);
    }
    l.total = at;
    return l;
}

void entry(qel::ByteWriter& w, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value)
{
    w.u16(tag);
    w.u16(type);
    w.u32(count);
    w.u32(value);
}

void short_entry(qel::ByteWriter& w, std::uint16_t tag, std::uint16_t value)
{
    w.u16(tag);
    w.u16(T_SHORT);
    w.u32(1);
    w.u16(value);
    w.u16(0);
}

// A value of at most four bytes stored in the entry itself.
void inline_entry(qel::ByteWriter& w, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                  std::span<const std::uint8_t> value)
{
    w.u16(tag);
    w.u16(type);
    w.u32(count);
    std::uint8_t field[kInlineBytes] = {};
    std::memcpy(field, value.data(), std::min(value.size(), kInlineBytes));
    w.bytes(field, kInlineBytes);
}

// The text and its zero, padded with zeros to count bytes.
Bytes ascii_value(std::string_view text, std::uint32_t count)
{
    Bytes b(count, 0);
    // Text longer than count is cut and the remaining bytes stay zero, so a count of at least the
    // text's size + 1 keeps the terminator.
    std::memcpy(b.data(), text.data(), std::min<std::size_t>(text.size(), count));
    return b;
}

void text_entry(qel::ByteWriter& w, std::uint16_t tag, std::string_view text, std::uint32_t count, std::uint32_t at)
{
    if (count <= kInlineBytes)
        inline_entry(w, tag, T_ASCII, count, ascii_value(text, count));
    else
        entry(w, tag, T_ASCII, count, at);
}

void rational(qel::ByteWriter& w, std::uint32_t numerator, std::uint32_t denominator)
{
    w.u32(numerator);
    w.u32(denominator);
}

// Gives the numerator of a rational whose denominator is scale: 1.234 at scale 100 gives
// round(123.4) = 123.
std::uint32_t rounded(double v, double scale)
{
    return qelsdk::SaturateCast<std::uint32_t>(std::round(v * scale));
}

// Shortens a UTF-16 text without splitting a surrogate pair.
void shorten(std::u16string& text, std::size_t length)
{
    if (length >= text.size()) return;
    // A high surrogate left last would lose its partner, so the cut moves one unit earlier and
    // drops the pair whole.
    if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
    text.resize(length);
}

std::u16string read_comment(std::span<const std::uint8_t> tiff, std::uint32_t at, std::uint32_t count, bool big)
{
    if (at > tiff.size() || count > tiff.size() - at) return {};
    Bytes b(tiff.begin() + at, tiff.begin() + at + count);
    // A big-endian block stores the text's first four bytes reversed.
    if (big && b.size() >= 4) std::reverse(b.begin(), b.begin() + 4);
    std::u16string text;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        // Characters are read as little-endian pairs whatever the block's order, ending at the
        // first zero unit or the last whole pair.
        const auto c = static_cast<char16_t>(b[i] | b[i + 1] << 8);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

// The description ends at its first zero or at the end of the given bytes, and is converted by
// AnsiToWide.
std::u16string read_ansi(std::span<const std::uint8_t> bytes)
{
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return win::AnsiToWide(std::string(bytes.begin(), end));
}

// Walks one IFD and stops early when fewer than 12 bytes remain. The IFD0 call follows the EXIF
// pointer with first false, so recursion goes one level deep and the nested IFD contributes only
// the comment.
void read_ifd(std::span<const std::uint8_t> tiff, std::uint32_t at, qel::Endian order, bool first, ExifTexts& out)
{
    qel::ByteReader r(tiff, order);
    if (!r.seek(at) || !r.has(2)) return;
    // Only the count's low byte counts.
    const std::size_t n = r.u16() & 0xFF;
    const bool big = order == qel::Endian::Big;
    for (std::size_t i = 0; i < n && r.has(kEntrySize); ++i) {
        const std::uint16_t tag = r.u16();
        r.u16();
        const std::uint32_t count = r.u32();
        const std::size_t field = r.offset();
        const std::uint32_t value = r.u32();
        if (tag == TAG_XP_COMMENT) {
            out.comment = read_comment(tiff, value, count, big);
        } else if (first && tag == TAG_DESCRIPTION) {
            // A count under 5 means the text sits in the entry's four-byte field; larger counts
            // are read from the offset only if they fit inside the block.
            if (count < 5)
                out.description = read_ansi(tiff.subspan(field, std::min<std::size_t>(count, kInlineBytes)));
            else if (value <= tiff.size() && count <= tiff.size() - value)
                out.description = read_ansi(tiff.subspan(value, count));
        } else if (first && tag == TAG_EXIF_IFD) {
            read_ifd(tiff, value, order, false, out);
        }
    }
}

// ---- bitmaps -------------------------------------------------------------------------------------

// A 5-bit channel of a 16-bit pixel as 8 bits.
std::uint8_t expand5(unsigned c) { return c == 0 ? 0 : c == 31 ? 255 : static_cast<std::uint8_t>(8 * c + 8); }

}  // namespace

bool IsFffPayload(std::span<const std::uint8_t> payload)
{
    return payload.size() >= kFffHeaderSize && std::equal(std::begin(kFffTag), std::end(kFffTag), payload.begin());
}

bool IsExifPayload(std::span<const std::uint8_t> payload)
{
    return payload.size() >= kExifHeaderSize && std::equal(std::begin(kExifTag), std::end(kExifTag), payload.begin());
}

// Each payload is the header (tag, version, chunk index, then fff.size() / kFffChunkSize as a
// byte) followed by up to kFffChunkSize data bytes. An empty input yields no payloads.
std::vector<Bytes> BuildFffPayloads(std::span<const std::uint8_t> fff)
{
    std::vector<Bytes> out;
    const auto last = static_cast<std::uint8_t>(fff.size() / kFffChunkSize);
    for (std::size_t at = 0, index = 0; at < fff.size(); at += kFffChunkSize, ++index) {
        const std::size_t n = std::min(kFffChunkSize, fff.size() - at);
        Bytes p(kFffHeaderSize + n);
        std::copy(std::begin(kFffTag), std::end(kFffTag), p.begin());
        p[5] = kFffVersion;
        p[6] = static_cast<std::uint8_t>(index);
        p[7] = last;
        std::copy_n(fff.begin() + static_cast<std::ptrdiff_t>(at), n, p.begin() + kFffHeaderSize);
        out.push_back(std::move(p));
    }
    return out;
}

// Returns true once the byte-order mark is recognised, even when no text is found; fields the
// block lacks keep their earlier values in out.
bool ParseExif(std::span<const std::uint8_t> payload, ExifTexts& out)
{
    if (!IsExifPayload(payload)) return false;
    const auto tiff = payload.subspan(kExifHeaderSize);
    if (tiff.size() < 2) return false;
    qel::Endian order;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        order = qel::Endian::Little;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        order = qel::Endian::Big;
    else
        return false;
    read_ifd(tiff, kIfd0Offset, order, true, out);
    return true;
}

Bytes BuildExifPayload(const ExifFacts& facts)
{
    // An empty camera name falls back to kDefaultModel, so the model entry is never empty.
    const std::string model = facts.camera.empty() ? std::string(kDefaultModel) : facts.camera;
    std::string desc = win::WideToAnsi(facts.description);
    std::u16string comment = facts.comment;
    // Presence is decided before trimming, so a description or comment trimmed to nothing still
    // gets its entry, with a count of 2.
    const bool hasDesc = !facts.description.empty();
    const bool hasComment = !comment.empty();
    Layout l = make_layout(model.size(), hasDesc, desc.size(), hasComment, comment.size());
    // The segment's length is a 16-bit field: the comment gives way first, then the
    // description, rather than the length wrapping round.
    while (l.total > kMaxTiffSize && (!comment.empty() || !desc.empty())) {
        // Comment characters go first, (excess + 1) / 2 per pass since each takes two bytes, then
        // description bytes; the layout is rebuilt because rounding can leave some excess.
        const std::size_t excess = l.total - kMaxTiffSize;
        if (!comment.empty())
            shorten(comment, comment.size() - std::min(comment.size(), (excess + 1) / 2));
        else
            desc.erase(desc.end() - static_cast<std::ptrdiff_t>(std::min(desc.size(), excess)), desc.end());
        l = make_layout(model.size(), hasDesc, desc.size(), hasComment, comment.size());
    }

    qel::ByteWriter w(qel::Endian::Big);
    w.bytes("MM", 2);
    w.u16(42);
    w.u32(kIfd0Offset);

    w.u16(static_cast<std::uint16_t>(l.ifd0Entries));
    entry(w, TAG_MAKE, T_ASCII, kMakeCount, kValueAreaStart);
    text_entry(w, TAG_MODEL, model, l.modelCount, l.modelAt);
    if (hasDesc) text_entry(w, TAG_DESCRIPTION, desc, l.descCount, l.descAt);
    short_entry(w, TAG_ORIENTATION, 1);
    entry(w, TAG_XRES, T_RATIONAL, 1, l.xresAt);
    entry(w, TAG_YRES, T_RATIONAL, 1, l.yresAt);
    short_entry(w, TAG_RES_UNIT, 2);
    entry(w, TAG_DATETIME, T_ASCII, kTimeCount, l.timeAt);
    short_entry(w, TAG_YCBCR_POS, 1);
    entry(w, TAG_EXIF_IFD, T_LONG, 1, l.exifAt);
    // The zero next-IFD offset ends the chain, and the padding brings the writer to 134, where the
    // make's entry points.
    w.u32(0);
    w.zeros(kValueAreaStart - w.size());

    w.bytes(ascii_value(kMake, kMakeCount));
    if (l.modelCount > kInlineBytes) w.bytes(ascii_value(model, l.modelCount));
    if (hasDesc && l.descCount > kInlineBytes) w.bytes(ascii_value(desc, l.descCount));
    rational(w, 72, 1);
    rational(w, 72, 1);
    // The time string is cut or zero-padded to 20 bytes and reused for all three date entries.
    const Bytes time = ascii_value(facts.time, kTimeCount);
    w.bytes(time);

    static constexpr std::uint8_t kExifVersion[] = {'0', '2', '1', '0'};
    static constexpr std::uint8_t kComponents[] = {1, 2, 3, 0};
    static constexpr std::uint8_t kFlashpixVersion[] = {'0', '1', '0', '0'};
    w.u16(static_cast<std::uint16_t>(l.exifEntries));
    entry(w, TAG_EXPOSURE, T_RATIONAL, 1, l.exposureAt);
    inline_entry(w, TAG_EXIF_VERSION, T_UNDEFINED, 4, kExifVersion);
    entry(w, TAG_DATETIME_ORIGINAL, T_ASCII, kTimeCount, l.originalAt);
    entry(w, TAG_DATETIME_DIGITIZED, T_ASCII, kTimeCount, l.digitizedAt);
    inline_entry(w, TAG_COMPONENTS, T_UNDEFINED, 4, kComponents);
    entry(w, TAG_DISTANCE, T_RATIONAL, 1, l.distanceAt);
    entry(w, TAG_FOCAL, T_RATIONAL, 1, l.focalAt);
    if (hasComment) entry(w, TAG_XP_COMMENT, T_BYTE, l.commentCount, l.commentAt);
    inline_entry(w, TAG_FLASHPIX, T_UNDEFINED, 4, kFlashpixVersion);
    short_entry(w, TAG_COLORSPACE, 1);
    short_entry(w, TAG_PIXEL_X, static_cast<std::uint16_t>(facts.width));
    short_entry(w, TAG_PIXEL_Y, static_cast<std::uint16_t>(facts.height));
    w.u32(0);

    // Exposure is 1 over the truncated upper scale value, so 35.7 gives 1/35.
    rational(w, 1, qelsdk::SaturateCast<std::uint32_t>(std::trunc(facts.scaleUpper)));
    w.bytes(time);
    w.bytes(time);
    rational(w, rounded(facts.distance, 100.0), 100);
    rational(w, rounded(facts.focalLength, 10.0), 10);
    // The comment goes out little-endian even in this big-endian block, so "AB" gives 41 00 42 00
    // 00 00, which becomes 00 42 00 41 00 00 after the swap.
    if (hasComment) {
        Bytes text;
        for (char16_t c : comment) {
            text.push_back(static_cast<std::uint8_t>(c));
            text.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        text.push_back(0);
        text.push_back(0);
        // Readers of these files expect the first four bytes reversed in a big-endian block.
        if (text.size() >= 4) std::reverse(text.begin(), text.begin() + 4);
        w.bytes(text);
    }

    const Bytes& tiff = w.data();
    // The payload is the six-byte Exif header followed by the TIFF block.
    Bytes payload(std::size(kExifTag) + tiff.size());
    std::copy(std::begin(kExifTag), std::end(kExifTag), payload.begin());
    std::copy(tiff.begin(), tiff.end(), payload.begin() + static_cast<std::ptrdiff_t>(std::size(kExifTag)));
    return payload;
}

std::string ExifTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[80];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Produces width × height × 3 bytes, top row first, each pixel red, green, blue. Returns
// QERR_FAILED for a non-positive size or too few bits bytes, and QERR_NO_MEMORY when the output
// cannot be held.
LONG BitmapToRgb(const JpegBitmap& bitmap, Bytes& rgb, std::uint32_t& width, std::uint32_t& height)
{
    const BITMAPINFOHEADER& h = bitmap.header;
    if (h.biWidth <= 0 || h.biHeight <= 0) return QERR_FAILED;
    const auto w = static_cast<std::uint64_t>(h.biWidth);
    const auto rows = static_cast<std::uint64_t>(h.biHeight);
    const unsigned depth = h.biBitCount;
    // Depths not listed take one palette index per byte, and their rows are read so.
    const unsigned bits = (depth == 1 || depth == 4 || depth == 16 || depth == 24 || depth == 32) ? depth : 8;
    // Rows are padded to 32 bits: 3 pixels at 24 bits give (72 + 31) / 32 * 4 = 12 bytes, and 5
    // pixels at 1 bit give 4.
    const std::uint64_t stride = (w * bits + 31) / 32 * 4;
    if (rows > std::numeric_limits<std::uint64_t>::max() / stride || bitmap.bits.size() < stride * rows)
        return QERR_FAILED;
    if (w * rows > std::numeric_limits<std::size_t>::max() / 3) return QERR_NO_MEMORY;
    const auto colour = [&bitmap](unsigned index, std::uint8_t* out) {
        // An index beyond the palette shows black.
        if (index >= bitmap.palette.size()) {
            out[0] = out[1] = out[2] = 0;
            return;
        }
        const RGBQUAD& q = bitmap.palette[index];
        out[0] = q.rgbRed;
        out[1] = q.rgbGreen;
        out[2] = q.rgbBlue;
    };
    try {
        rgb.assign(static_cast<std::size_t>(w * rows * 3), 0);
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    for (std::uint64_t y = 0; y < rows; ++y) {
        // The bottom row comes first.
        const std::uint8_t* src = bitmap.bits.data() + (rows - 1 - y) * stride;
        std::uint8_t* out = rgb.data() + y * w * 3;
        for (std::uint64_t x = 0; x < w; ++x, out += 3) {
            switch (bits) {
            case 1:
                colour((src[x / 8] >> (7 - x % 8)) & 1, out);
                break;
            case 4:
                colour(x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0xF, out);
                break;
            case 16: {
                const unsigned v = src[2 * x] | src[2 * x + 1] << 8;
                // Bits 10–14 are red, 5–9 green and 0–4 blue. expand5 maps 0 to 0, 31 to 255 and
                // any other c to 8c + 8, so 16 becomes 136.
                out[0] = expand5((v >> 10) & 31);
                out[1] = expand5((v >> 5) & 31);
                out[2] = expand5(v & 31);
                break;
            }
            case 24:
            case 32: {
                // Source pixels are blue, green, red, with a fourth byte skipped at 32 bits, so
                // the bytes are swapped into RGB.
                const std::uint8_t* p = src + x * (bits / 8);
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                break;
            }
            default:
                colour(src[x], out);
                break;
            }
        }
    }
    width = static_cast<std::uint32_t>(w);
    height = static_cast<std::uint32_t>(rows);
    return QERR_OK;
}

}  // namespace qeljpeg
