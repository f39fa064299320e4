/*
 * Sets the colours of an image file's analysis item and decodes analysis records of the older
 * stream format. Parse reads the size and version words first. It then reads the fixed-offset
 * fields, gated by version, and finally the trailing point pairs, never reading past the size
 * word's length. ReadNext frames one record from a stream and advances the stream only when that
 * record decodes. Every decode is built in a local record and moved into `out` at the end, so a
 * failure leaves `out` untouched.
 */
#include "anashapes/ImageAnaItem.h"

#include "QelError.h"
#include "bytes/ByteCursor.h"

void CImageAnaItem::SetColors(SHORT nSolid, DWORD shape, DWORD labelText, DWORD labelBack)
{
    // The cast through an unsigned 16-bit value zero-extends: nSolid = -1 is stored as 65535, not
    // as -1.
    bSolidLabel = static_cast<LONG>(static_cast<std::uint16_t>(nSolid));
    shapeColor = shape;
    labelTextColor = labelText;
    labelBackColor = labelBack;
    bColorsSet = 1;
}

LONG CAnaLegacyRecord::Parse(std::span<const std::uint8_t> bytes, CAnaLegacyRecord& out)
{
    qel::ByteReader head(bytes);
    const std::uint32_t size = head.u32();
    const std::uint32_t version = head.u32();
    // The head needs 8 readable bytes, and the size may not claim more bytes than were given.
    if (head.failed() || size > bytes.size()) return QERR_ARCHIVE_FORMAT;
    CAnaLegacyRecord rec;
    rec.nVersion = version;
    // A version-0 record sets only nVersion and needs no fixed part.
    if (version == 0) {
        out = std::move(rec);
        return QERR_OK;
    }
    // Any later version needs all 320 bytes of the fixed part.
    if (size < kFixedSize) return QERR_ARCHIVE_FORMAT;

    // Only the bytes the record claims are read; anything after them belongs to the next.
    const qel::ByteReader all(bytes.first(size));
    // Each field read is bounded to the record's own bytes; since size >= 320, every fixed offset
    // up to 316 + 4 fits.
    const auto word = [&all](std::size_t offset) { return all.at(offset, 4).u32(); };
    const auto i32 = [&word](std::size_t offset) { return static_cast<LONG>(word(offset)); };
    const auto f32 = [&all](std::size_t offset) { return all.at(offset, 4).f32(); };

    const std::uint32_t pointBytes = word(kPointBytesOffset);
    // Each point takes 8 bytes, two 32-bit coordinates. For example, size 344 allows at most 24
    // point bytes, or three points. The subtraction cannot wrap, because size >= kFixedSize at
    // this point.
    if (pointBytes % 8 != 0 || pointBytes > size - kFixedSize) return QERR_ARCHIVE_FORMAT;

    rec.nItemId = word(kItemIdOffset);
    rec.nNumber = i32(kNumberOffset);
    rec.labelPos = POINT{i32(kLabelPosOffset), i32(kLabelPosOffset + 4)};
    rec.label = all.at(kLabelOffset, kLabelUnits * 2).fixedWideString(kLabelUnits);
    rec.bSolidLabel = i32(kSolidLabelOffset);
    rec.bAnyOverride = i32(kAnyOverrideOffset);
    rec.bOverrideEmiss = i32(kOverrideFlagsOffset);
    rec.bOverrideRefl = i32(kOverrideFlagsOffset + 4);
    rec.bOverrideDist = i32(kOverrideFlagsOffset + 8);
    rec.fEmissivity = f32(kParamValuesOffset);
    rec.fReflKelvin = f32(kParamValuesOffset + 4);
    rec.fDistance = f32(kParamValuesOffset + 8);
    rec.shapeColor = word(kShapeColorOffset);
    rec.bCursor = i32(kCursorOffset);
    rec.nCursorIndex = i32(kCursorOffset + 4);
    if (version >= 2) {
        rec.bLabelPos = i32(kLabelPosFlagOffset);
    }
    if (version >= 3) {
        rec.bLabelColors = i32(kLabelColorsFlagOffset);
        rec.labelTextColor = word(kLabelTextColorOffset);
        rec.labelBackColor = word(kLabelBackColorOffset);
    }
    // The point data are the record's last bytes.
    qel::ByteReader pts = all.at(size - pointBytes, pointBytes);
    rec.points.reserve(pointBytes / 8);
    for (std::uint32_t i = 0; i < pointBytes / 8; ++i) {
        const LONG x = pts.i32();
        const LONG y = pts.i32();
        rec.points.push_back(POINT{x, y});
    }
    if (pts.failed()) return QERR_ARCHIVE_FORMAT;
    out = std::move(rec);
    return QERR_OK;
}

LONG CAnaLegacyRecord::ReadNext(std::span<const std::uint8_t>& stream, CAnaLegacyRecord& out)
{
    qel::ByteReader head(stream);
    const std::uint32_t size = head.u32();
    // A record of fewer than its own two head words cannot advance the stream.
    if (head.failed() || size < 8 || size > stream.size()) return QERR_ARCHIVE_FORMAT;
    const LONG r = Parse(stream.first(size), out);
    if (r != QERR_OK) return r;
    // The stream moves only past a record that decoded; on any failure it stays at that record's
    // start.
    stream = stream.subspan(size);
    return QERR_OK;
}
