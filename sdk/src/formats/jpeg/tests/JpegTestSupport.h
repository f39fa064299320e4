// What the radiometric JPEG tests share: a file object set up as the image component sets
// it up, and synthetic radiometric JPEGs put together from a small codec-made picture and
// hand-built APP1 segments (FFF chunks, foreign segments, EXIF in either byte order).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../../fff/tests/FffTestSupport.h"
#include "FffSynth.h"
#include "comments/TextCmtList.h"
#include "formats/jpeg/JpegFile.h"
#include "radiometry/QelObjParams.h"
#include "testing/support.h"

namespace jpegtest {

using Bytes = std::vector<std::uint8_t>;

// The FFF tests' harness with a radiometric JPEG file.
class Harness : public ffftest::Harness {
public:
    Harness() : ffftest::Harness(true, 62) {}

    CJpegFile& file() { return static_cast<CJpegFile&>(ffftest::Harness::file()); }
    LONG Open(const Bytes& bytes, const std::string& name = "image.jpg") { return ffftest::Harness::Open(bytes, name); }
};

// A small picture made by the codec: SOI, the JFIF segment, tables, frame and scan.
Bytes PlainJpeg(std::uint32_t width = 8, std::uint32_t height = 8);
// An APP1 segment: marker, big-endian length (payload + 2), payload.
Bytes App1(const Bytes& payload);
// The picture with the segments inserted right after its JFIF segment.
Bytes WithSegments(const Bytes& jpeg, const std::vector<Bytes>& segments);
// An FFF payload: "VOKR", 0, 1, index, last, then the data.
Bytes FffPayload(const Bytes& data, std::uint8_t index, std::uint8_t last);
// The bytes cut into n nearly equal parts.
std::vector<Bytes> Split(const Bytes& bytes, std::size_t parts);
// A foreign APP1 payload of another kind.
Bytes ForeignPayload(const std::string& tag, std::size_t size);
// An EXIF payload in either byte order with a description in IFD0 (at an offset, or inline
// when it has at most three characters) and a UTF-16 comment in the Exif IFD.
Bytes ExifPayload(bool big, const std::string& description, const std::u16string& comment);

// Where the scan's data begins (just past the SOS segment).
std::size_t ScanDataStart(const Bytes& jpeg);
// Every APP1 payload of a JPEG, in order.
std::vector<Bytes> App1Payloads(const Bytes& jpeg);

}  // namespace jpegtest
