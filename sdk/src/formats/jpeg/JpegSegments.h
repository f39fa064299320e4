// What the SDK puts into and takes out of a radiometric JPEG besides the picture: the FFF
// block cut into APP1 payloads tagged "VOKR", the EXIF block (written big-endian, read in
// either byte order) and the rendered bitmap turned into RGB rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/jpeg/JpegAdapter.h"
#include "formats/jpeg/JpegFile.h"

namespace qeljpeg {

using Bytes = std::vector<std::uint8_t>;

// The header of each FFF payload: the tag and its zero byte, 1, the chunk index and the
// index of the last chunk.
inline constexpr std::size_t kFffHeaderSize = 8;
// The FFF bytes one payload carries at most.
inline constexpr std::size_t kFffChunkSize = 65524;
// "Exif" and two zero bytes before the TIFF structure.
inline constexpr std::size_t kExifHeaderSize = 6;

// Whether an APP1 payload carries FFF data or EXIF.
bool IsFffPayload(std::span<const std::uint8_t> payload);
bool IsExifPayload(std::span<const std::uint8_t> payload);

// The FFF block as the payloads of its APP1 segments, in order.
std::vector<Bytes> BuildFffPayloads(std::span<const std::uint8_t> fff);

// The texts an EXIF block gives.
struct ExifTexts {
    std::u16string description;
    std::u16string comment;
};

// The description (tag 270 of IFD0, 8-bit text) and the comment (tag 40092 of IFD0 or of
// the Exif IFD, UTF-16) of an EXIF payload. False when the byte order is neither "II" nor
// "MM"; entries or texts that do not lie inside the payload are passed over.
bool ParseExif(std::span<const std::uint8_t> payload, ExifTexts& out);

// What the written EXIF block states.
struct ExifFacts {
    std::string camera;              // empty: "CAM"
    std::u16string description;      // written only when not empty (as 8-bit text)
    std::u16string comment;          // written only when not empty
    std::string time;                // "YYYY:MM:DD hh:mm:ss"
    double scaleUpper = 0.0;         // the stored scale's upper value
    double distance = 0.0;           // in the current distance unit
    double focalLength = 0.0;        // image value 0x1000000
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The whole EXIF payload ("Exif", two zeros, then the big-endian TIFF structure). A comment
// and description too long for one segment are shortened until it fits.
Bytes BuildExifPayload(const ExifFacts& facts);

// The current local time as EXIF writes it.
std::string ExifTimeNow();

// The bitmap as RGB rows, top row first. 0; 4 when its size, depth or bits do not make a
// bitmap.
LONG BitmapToRgb(const JpegBitmap& bitmap, Bytes& rgb, std::uint32_t& width, std::uint32_t& height);

}  // namespace qeljpeg
