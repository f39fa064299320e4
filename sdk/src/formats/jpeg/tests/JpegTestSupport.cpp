/*
 * Builds synthetic JPEG byte streams for the tests and takes them apart again. PlainJpeg
 * compresses a patterned RGB buffer through the codec. App1, FffPayload, ForeignPayload and
 * ExifPayload produce APP1 segments or payloads, and WithSegments splices those segments in right
 * after the picture's JFIF segment. ScanDataStart and App1Payloads walk the marker segments from
 * offset 2 to inspect a result. Every walk relies on each segment's big-endian length counting its
 * own two length bytes but not the two marker bytes.
 */
#include "JpegTestSupport.h"

#include "formats/jpeg/JpegAdapter.h"

namespace jpegtest {

Bytes PlainJpeg(std::uint32_t width, std::uint32_t height)
{
    // Three bytes per pixel; the i * 7 pattern wraps modulo 256, so neighbouring bytes differ
    // (byte 37 gets 259, stored as 3).
    Bytes rgb(std::size_t{width} * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
    Bytes out;
    // EXPECT_EQ only records a failure, so a failed compression still returns whatever out holds.
    EXPECT_EQ(0, qeljpeg::CompressRgb(rgb, width, height, 75, {}, out));
    return out;
}

Bytes App1(const Bytes& payload)
{
    // The length counts its own two bytes: a 10-byte payload gives 12, written as 0x00 0x0C.
    const std::size_t length = payload.size() + 2;
    Bytes b = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes WithSegments(const Bytes& jpeg, const std::vector<Bytes>& segments)
{
    // SOI, then the JFIF segment (FF E0 and its length).
    EXPECT_EQ(0xE0, jpeg.at(3));
    // The JFIF length at bytes 4..5 counts itself, so SOI (2) plus the JFIF marker (2) plus that
    // length is the offset just past the segment; a length of 16 gives 20.
    const std::size_t at = 4 + (std::size_t{jpeg.at(4)} << 8 | jpeg.at(5));
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
    for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
    return out;
}

Bytes FffPayload(const Bytes& data, std::uint8_t index, std::uint8_t last)
{
    Bytes p = {'V', 'O', 'K', 'R', 0, 1, index, last};
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

std::vector<Bytes> Split(const Bytes& bytes, std::size_t parts)
{
    std::vector<Bytes> out;
    // Ceiling division: 10 bytes in 3 parts gives a step of 4 and parts of 4, 4 and 2. Five bytes
    // in 4 parts gives a step of 2 and only 3 parts. Empty input yields no parts, and parts must
    // be at least 1.
    const std::size_t step = (bytes.size() + parts - 1) / parts;
    for (std::size_t at = 0; at < bytes.size(); at += step)
        out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + step)));
    return out;
}

Bytes ForeignPayload(const std::string& tag, std::size_t size)
{
    // The tag and a NUL come first, then filler bytes equal to the low byte of their own offset. A
    // tag that already reaches size is not cut short.
    Bytes p(tag.begin(), tag.end());
    p.push_back(0);
    while (p.size() < size) p.push_back(static_cast<std::uint8_t>(p.size()));
    return p;
}

namespace {

void Put16(Bytes& b, std::size_t at, std::uint16_t v, bool big)
{
    // The buffer grows as needed, so fields can be written at any offset in any order.
    if (b.size() < at + 2) b.resize(at + 2);
    b[at + (big ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
    b[at + (big ? 1 : 0)] = static_cast<std::uint8_t>(v);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v, bool big)
{
    // A 32-bit value is written as two 16-bit halves; in little-endian order the low half goes at
    // the lower offset.
    Put16(b, at + (big ? 0 : 2), static_cast<std::uint16_t>(v >> 16), big);
    Put16(b, at + (big ? 2 : 0), static_cast<std::uint16_t>(v), big);
}

}  // namespace

Bytes ExifPayload(bool big, const std::string& description, const std::u16string& comment)
{
    // TIFF header; IFD0 at 8 with 2 entries (description, Exif IFD pointer), next IFD 0
    // (8 + 2 + 24 + 4 = 38); the Exif IFD at 38 with 1 entry (38 + 2 + 12 + 4 = 56); the
    // values from 56.
    Bytes t;
    // "MM" marks big-endian TIFF data and "II" little-endian.
    t.push_back(big ? 'M' : 'I');
    t.push_back(big ? 'M' : 'I');
    // 42 is the TIFF magic number, and IFD0 starts at offset 8.
    Put16(t, 2, 42, big);
    Put32(t, 4, 8, big);
    Put16(t, 8, 2, big);
    // The ASCII count includes the terminating NUL.
    const auto descCount = static_cast<std::uint32_t>(description.size() + 1);
    std::size_t values = 56;
    // Tag 270 (ImageDescription) has type 2, ASCII.
    Put16(t, 10, 270, big);
    Put16(t, 12, 2, big);
    Put32(t, 14, descCount, big);
    const std::size_t descAt = values;
    // Up to four bytes fit in the entry's own value field at 18..21: "abc" has a count of 4 and
    // stays inline.
    if (descCount < 5) {
        // Grows the buffer so that the inline field exists and is zero-padded past the text.
        t.resize(22);
        std::copy(description.begin(), description.end(), t.begin() + 18);
    } else {
        Put32(t, 18, static_cast<std::uint32_t>(descAt), big);
        values += descCount;
    }
    // Tag 34665 has type 4 (LONG) and count 1; its value 38 is the Exif IFD's offset.
    Put16(t, 22, 34665, big);
    Put16(t, 24, 4, big);
    Put32(t, 26, 1, big);
    Put32(t, 30, 38, big);
    Put32(t, 34, 0, big);
    Put16(t, 38, 1, big);
    Bytes text;
    // Each code unit is stored low byte first, and a two-byte NUL ends the comment.
    for (char16_t c : comment) {
        text.push_back(static_cast<std::uint8_t>(c));
        text.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    text.push_back(0);
    text.push_back(0);
    if (big) std::reverse(text.begin(), text.begin() + std::min<std::ptrdiff_t>(4, std::ssize(text)));
    // Tag 40092 has type 1 (BYTE) and a count of text bytes; its data sits after the out-of-line
    // description, if any.
    Put16(t, 40, 40092, big);
    Put16(t, 42, 1, big);
    Put32(t, 44, static_cast<std::uint32_t>(text.size()), big);
    Put32(t, 48, static_cast<std::uint32_t>(values), big);
    Put32(t, 52, 0, big);
    // Pads up to offset 56, where the out-of-line values begin.
    t.resize(56);
    if (descCount >= 5) {
        t.insert(t.end(), description.begin(), description.end());
        t.push_back(0);
    }
    t.insert(t.end(), text.begin(), text.end());
    // The "Exif" header and two zero bytes come before the TIFF data.
    Bytes p = {'E', 'x', 'i', 'f', 0, 0};
    p.insert(p.end(), t.begin(), t.end());
    return p;
}

std::size_t ScanDataStart(const Bytes& jpeg)
{
    // Each segment is marker (at, at+1) then length (at+2, at+3); the walk assumes no fill bytes
    // or standalone markers before SOS. It returns jpeg.size() when no SOS is found.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        at += 2 + length;
        if (marker == 0xDA) return at;
    }
    return jpeg.size();
}

std::vector<Bytes> App1Payloads(const Bytes& jpeg)
{
    std::vector<Bytes> out;
    std::size_t at = 2;
    // The walk stops at SOS. Each payload runs from at+4 to at+2+length, which leaves out the
    // length bytes.
    while (at + 4 <= jpeg.size() && jpeg[at + 1] != 0xDA) {
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xE1)
            out.emplace_back(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                             jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        at += 2 + length;
    }
    return out;
}

}  // namespace jpegtest
