/*
 * Builds synthetic FFF files in memory from Options. For each frame, BuildRecords makes the pixel
 * and camera records and any optional palette, text, voice, measurement and foreign records.
 * BuildBlock lays these out behind a header and a directory of entries at 4-byte-aligned offsets,
 * and BuildFff concatenates one block per frame. Numbers go through Fields or put16/put32 in the
 * byte order Options picks, except the measurement sub-blocks, which are always little-endian.
 * Pixel samples come from SampleAt, which turns kelvin into raw counts with the camera's Planck
 * constants and j0/j1 scaling.
 */
#include "FffSynth.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bytes/ByteCursor.h"
#include "formats/fff/FffLayout.h"

using namespace qelfff;

namespace fffsynth {

namespace {

// Writes fields at their offsets in one byte order.
class Fields {
public:
    // Writes go by index into the referenced vector, which must already be long enough; nothing
    // here grows it.
    Fields(std::vector<std::uint8_t>& bytes, bool big) : bytes_(bytes), big_(big) {}

    void u16(std::size_t at, std::uint16_t v)
    {
        // The value 0x1234 is stored as 12 34 when big, and as 34 12 otherwise.
        bytes_[at + (big_ ? 1 : 0)] = static_cast<std::uint8_t>(v);
        bytes_[at + (big_ ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
    }
    void u32(std::size_t at, std::uint32_t v)
    {
        // Byte i (0 = least significant) lands at at + i little-endian, or at at + 3 - i
        // big-endian.
        for (std::size_t i = 0; i < 4; ++i) bytes_[at + (big_ ? 3 - i : i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void i32(std::size_t at, std::int32_t v) { u32(at, static_cast<std::uint32_t>(v)); }
    void f32(std::size_t at, float v)
    {
        std::uint32_t bits = 0;
        // memcpy takes the float's bit pattern, which is then stored like any u32, so floats
        // follow the same byte order.
        std::memcpy(&bits, &v, sizeof bits);
        u32(at, bits);
    }
    void text(std::size_t at, const std::string& s, std::size_t width)
    {
        // At most width - 1 bytes are copied, so the field's last byte keeps its zero from the
        // freshly sized record and ends the string. Longer text is cut off; width must be at least
        // 1.
        std::memcpy(&bytes_[at], s.data(), std::min(s.size(), width - 1));
    }

private:
    std::vector<std::uint8_t>& bytes_;
    bool big_;
};

void geometry(Fields& f, std::uint16_t w, std::uint16_t h, bool half)
{
    f.u16(kGeoOrderMark, kBytesPerSample);
    f.u16(kGeoWidth, w);
    f.u16(kGeoHeight, h);
    f.u16(kGeoFirstCol, 0);
    // Last column and row are inclusive, e.g. a width of 160 gives columns 0 to 159.
    f.u16(kGeoLastCol, static_cast<std::uint16_t>(w - 1));
    f.u16(kGeoFirstRow, 0);
    f.u16(kGeoLastRow, static_cast<std::uint16_t>(h - 1));
    f.u16(kGeoHalfRes, half ? 1 : 0);
}

std::vector<std::uint8_t> camera_record(const Options& o)
{
    const Camera& c = o.camera;
    // The record starts zeroed, so unset fields and the tails of text fields stay zero.
    std::vector<std::uint8_t> rec(kCameraSize);
    Fields f(rec, o.bigEndian);
    geometry(f, o.width, o.height, o.halfResolution);
    f.f32(kCamEmissivity, c.emissivity);
    f.f32(kCamDistance, c.distance);
    f.f32(kCamReflTemp, c.reflTemp);
    f.f32(kCamAtmTemp, c.atmTemp);
    f.f32(kCamExtOptTemp, c.extOptTemp);
    f.f32(kCamExtOptTrans, c.extOptTrans);
    f.f32(kCamAtmTrans, c.atmTrans);
    f.f32(kCamRelHum, c.relHum);
    f.f32(kCamPlanckR, c.planckR);
    f.f32(kCamPlanckB, c.planckB);
    f.f32(kCamPlanckF, c.planckF);
    f.f32(kCamAlpha1, c.alpha1);
    f.f32(kCamAlpha2, c.alpha2);
    f.f32(kCamBeta1, c.beta1);
    f.f32(kCamBeta2, c.beta2);
    f.f32(kCamAtmX, c.atmX);
    f.f32(kCamRangeTemp7, c.rangeTemp7);
    f.f32(kCamRangeTemp6, c.rangeTemp6);
    f.f32(kCamCalMax, c.calMax);
    f.f32(kCamCalMin, c.calMin);
    f.f32(kCamTrustMax, c.trustMax);
    f.f32(kCamTrustMin, c.trustMin);
    f.f32(kCamMinScaleSpan, c.minScaleSpan);
    f.text(kCamModel, c.model, kCamModelSize);
    f.text(kCamSerial, c.serial, kCamSerialSize);
    f.text(kCamLens, c.lens, kCamLensSize);
    f.f32(kCamLensValue, c.lensValue);
    f.text(kCamFilter, c.filter, kCamFilterSize);
    f.i32(kCamJ0, c.j0);
    f.f32(kCamJ1, c.j1);
    f.u16(kCamLowRaw, c.lowRaw);
    f.u16(kCamHighRaw, c.highRaw);
    f.u16(kCamLinSwitch, c.linSwitch);
    f.f32(kCamLinCoef, c.linCoef);
    f.i32(kCamLinOffset, c.linOffset);
    f.i32(kCamLevel, c.level);
    f.i32(kCamSpan, c.span);
    f.u16(kCamLayout, c.layout);
    f.f32(kCamZoom, c.zoom);
    // Negative pan values are stored in 16-bit two's complement.
    f.u16(kCamPanX, static_cast<std::uint16_t>(c.panX));
    f.u16(kCamPanY, static_cast<std::uint16_t>(c.panY));
    f.u32(kCamTime, c.time);
    f.u16(kCamFrameRate, c.frameRate);
    return rec;
}

// The PNG stream holds each sample's two bytes as the plain record would hold them.
std::vector<std::uint8_t> png_stream(const std::vector<std::uint16_t>& samples, std::uint16_t w, std::uint16_t h,
                                     bool big)
{
    // For a little-endian file, sample 0x1234 becomes 0x3412, which the codec writes as 34 12, the
    // bytes a plain little-endian record would hold.
    std::vector<std::uint16_t> values(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint16_t s = samples[i];
        // The codec stores each value most significant byte first.
        values[i] = big ? s : static_cast<std::uint16_t>((s >> 8) | (s << 8));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_LINEAR_Y;
    png_alloc_size_t size = 0;
    // The first call, with no buffer, only reports the size needed; the second fills the buffer
    // and updates size. On failure an empty stream is returned, and the pixel record then holds
    // its geometry alone.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, values.data(), 0, nullptr)) return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, values.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> pixel_record(const Options& o, int frame)
{
    std::vector<std::uint8_t> rec(kGeomSize);
    Fields f(rec, o.bigEndian);
    geometry(f, o.width, o.height, o.halfResolution);
    std::vector<std::uint16_t> samples;
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x) samples.push_back(SampleAt(o, frame, x, y));
    if (o.png) {
        const auto stream = png_stream(samples, o.width, o.height, o.bigEndian);
        rec.insert(rec.end(), stream.begin(), stream.end());
        return rec;
    }
    // The plain layout uses two bytes per sample after the geometry, e.g. 160 x 120 adds 38400
    // bytes.
    rec.resize(kGeomSize + samples.size() * 2);
    Fields s(rec, o.bigEndian);
    for (std::size_t i = 0; i < samples.size(); ++i) s.u16(kGeomSize + 2 * i, samples[i]);
    return rec;
}

std::vector<std::uint8_t> palette_record(bool big)
{
    std::vector<std::uint8_t> rec(kPaletteHeaderSize + 3 * kPaletteColours);
    Fields f(rec, big);
    f.u16(0, kPaletteColours);
    rec[27] = 1;  // kind byte
    f.u16(kPaletteMarkOffset, kRecordMark);
    for (std::size_t i = 0; i < kPaletteColours; ++i) {
        // A grey ramp: Y steps by 60 from 16, and both chroma bytes stay at the neutral 128.
        rec[kPaletteHeaderSize + 3 * i] = static_cast<std::uint8_t>(16 + 60 * i);  // Y
        rec[kPaletteHeaderSize + 3 * i + 1] = 128;                                  // Cr
        rec[kPaletteHeaderSize + 3 * i + 2] = 128;                                  // Cb
    }
    return rec;
}

// Doubles backslashes and keeps printable ASCII. Any other byte becomes a backslash and four hex
// digits, e.g. 0x0A gives "\000a"; each byte of a multi-byte UTF-8 character is escaped on its
// own.
std::string escaped(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\%04x", c);
            out += hex;
        }
    }
    return out;
}

std::vector<std::uint8_t> text_record(const Options& o)
{
    // Comment n yields ".n index", ".n.label unicode \"...\"" and ".n.value unicode \"...\"", e.g.
    // ".0 index" for the first.
    std::string lines;
    for (std::size_t n = 0; n < o.comments.size(); ++n) {
        std::string i = ".";
        i += std::to_string(n);
        lines += i + " index\n";
        lines += i + ".label unicode \"" + escaped(o.comments[n].first) + "\"\n";
        lines += i + ".value unicode \"" + escaped(o.comments[n].second) + "\"\n";
    }
    std::vector<std::uint8_t> rec(12);
    Fields f(rec, o.bigEndian);
    f.u16(0, kRecordMark);
    f.u16(2, 2);
    f.u16(4, static_cast<std::uint16_t>(o.comments.size()));
    rec.insert(rec.end(), lines.begin(), lines.end());
    // The line text is closed by a zero byte after the 12-byte header and the lines.
    rec.push_back(0);
    return rec;
}

std::vector<std::uint8_t> voice_record(const Options& o)
{
    std::vector<std::uint8_t> rec(kVoiceHeaderSize);
    Fields f(rec, o.bigEndian);
    f.u16(0, kRecordMark);
    // The payload length at offset 4 is written in the file's byte order; the payload bytes follow
    // the header unchanged.
    f.u32(4, static_cast<std::uint32_t>(o.voice.size()));
    rec.insert(rec.end(), o.voice.begin(), o.voice.end());
    return rec;
}

// Unlike Fields, put16 and put32 append to the end of the vector rather than write in place.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v, bool big)
{
    if (big) b.insert(b.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
    else b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v, bool big)
{
    // The high half goes first when big: 0x11223344 gives 11 22 33 44 big and 44 33 22 11 little.
    put16(b, static_cast<std::uint16_t>(big ? v >> 16 : v), big);
    put16(b, static_cast<std::uint16_t>(big ? v : v >> 16), big);
}

std::uint32_t bits_of(float v)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

std::vector<std::uint8_t> measurement_item(const Measurement& m, bool last, bool big)
{
    // Types 9 and 10 carry two extra words in their data: a point count and an offset to the
    // points.
    const bool poly = m.type == 9 || m.type == 10;
    const std::size_t data = 2 * m.words.size() + 4 * m.longs.size() + (poly ? 4 : 0);
    const std::size_t labelBytes = 2 * m.label.size();
    const std::size_t labelPadded = (labelBytes + 3) / 4 * 4;
    const std::size_t pointsAt = 36 + data + labelPadded;
    const std::size_t subAt = pointsAt + 4 * m.points.size();
    // Layout: a 36-byte head (twelve words, three floats), data, the UTF-16 label padded to 4,
    // then points of 4 bytes each, then optional 24-byte colour and 12-byte position sub-blocks.
    // For 2 words, a 3-character label (6 bytes padded to 8) and colours: pointsAt is 48, subAt is
    // 48 and size is 72.
    const std::size_t size = subAt + (m.colours ? 24 : 0) + (m.position ? 12 : 0);
    std::vector<std::uint8_t> b;
    // The first word is the item's size, or 0 for the last item, which ends the list. The
    // sub-block word is subAt only when a sub-block follows.
    for (const std::uint16_t v :
         {static_cast<std::uint16_t>(last ? 0 : size), m.kind, static_cast<std::uint16_t>(data),
          static_cast<std::uint16_t>(labelBytes), static_cast<std::uint16_t>(m.colours || m.position ? subAt : 0),
          m.type, m.number, m.ownerType, m.ownerNumber, m.valueMember, static_cast<std::uint16_t>(m.marker),
          std::uint16_t{m.flags}})
        put16(b, v, big);
    for (const float v : {m.emissivity, m.distance, m.reflTemp}) put32(b, bits_of(v), big);
    for (const std::int16_t v : m.words) put16(b, static_cast<std::uint16_t>(v), big);
    for (const std::uint32_t v : m.longs) put32(b, v, big);
    if (poly) {
        put16(b, static_cast<std::uint16_t>(m.points.size()), big);
        // The points follow the label, counted from the count word.
        put16(b, static_cast<std::uint16_t>(pointsAt - (36 + data - 4)), big);
    }
    for (const char16_t c : m.label) put16(b, c, big);
    // Pads the label to its 4-byte boundary with zeros.
    b.resize(pointsAt, 0);
    for (const auto& [x, y] : m.points) {
        put16(b, static_cast<std::uint16_t>(x), big);
        put16(b, static_cast<std::uint16_t>(y), big);
    }
    if (m.colours) {
        // Both sub-blocks are written little-endian whatever the file's byte order.
        for (const std::uint16_t v : {std::uint16_t{1}, std::uint16_t{24}, std::uint16_t{512}, m.colourIndex,
                                      m.solidLabel, std::uint16_t{1}})
            put16(b, v, false);
        for (const std::uint32_t v : {m.shapeColour, m.textColour, m.backColour}) put32(b, v, false);
    }
    if (m.position) {
        for (const std::uint16_t v : {std::uint16_t{3}, std::uint16_t{0}, std::uint16_t{256}, m.absolute,
                                      static_cast<std::uint16_t>(m.x), static_cast<std::uint16_t>(m.y)})
            put16(b, v, false);
    }
    return b;
}

}  // namespace

std::vector<std::uint8_t> MeasurementRecord(const std::vector<Measurement>& items, bool big)
{
    std::vector<std::uint8_t> rec;
    // A fixed six-word header precedes the items, written in the file's byte order.
    for (const std::uint16_t v : {std::uint16_t{1}, std::uint16_t{12}, std::uint16_t{36}, std::uint16_t{1},
                                  std::uint16_t{0}, std::uint16_t{0}})
        put16(rec, v, big);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Only the final item gets last = true, so only its size word is 0.
        const auto item = measurement_item(items[i], i + 1 == items.size(), big);
        rec.insert(rec.end(), item.begin(), item.end());
    }
    return rec;
}

std::vector<std::uint8_t> ForeignData()
{
    // An odd length, so that the record after it needs padding.
    const char text[] = "a record of a kind nobody here reads";
    std::vector<std::uint8_t> data(text, text + sizeof text - 2);
    for (int i = 0; i < 7; ++i) data.push_back(static_cast<std::uint8_t>(0xF0 + i));
    return data;
}

std::vector<std::uint8_t> SilentMp3(int frames)
{
    constexpr std::size_t kFrameBytes = 104;
    // Each frame is 104 bytes: the header bytes below, then zeros. A frames count of 0 gives an
    // empty vector.
    std::vector<std::uint8_t> bytes(kFrameBytes * static_cast<std::size_t>(frames), 0);
    for (int i = 0; i < frames; ++i) {
        std::uint8_t* h = bytes.data() + kFrameBytes * static_cast<std::size_t>(i);
        h[0] = 0xFF;
        h[1] = 0xFB;  // MPEG-1, layer III, no CRC
        h[2] = 0x10;  // 32 kbit/s, 44.1 kHz, no padding
        h[3] = 0xC4;  // mono
    }
    return bytes;
}

double ObjectSignal(const Camera& c, double kelvin)
{
    // The Planck-law signal R / (exp(B / T) - F) for a body at kelvin. RawForTemp and RecordedRaw
    // build their raw values from it.
    return c.planckR / (std::exp(c.planckB / kelvin) - c.planckF);
}

double EstimatedTransmission(const Camera& c)
{
    // The air temperature in degrees Celsius is clamped to -30..90 before the humidity term. q is
    // capped, the two absorption terms scale with the square root of distance, and the result is
    // clamped to 0.4..1.0.
    const double t = std::clamp(static_cast<double>(c.atmTemp) - 273.15, -30.0, 90.0);
    // The water in the air, from the humidity and the saturation pressure at t.
    const double water = c.relHum * std::exp(1.5587 + 0.06939 * t - 0.00027816 * t * t + 6.8455e-7 * t * t * t);
    const double q = std::min(std::sqrt(water), 6.2365);
    const double a1 = c.alpha1 + c.beta1 * q;
    const double a2 = c.alpha2 + c.beta2 * q;
    const double r = std::sqrt(static_cast<double>(c.distance));
    const double tau = c.atmX * std::exp(-a1 * r) + (1.0 - c.atmX) * std::exp(-a2 * r);
    return std::clamp(tau, 0.4, 1.0);
}

std::vector<std::uint8_t> ToneMp3(int frames)
{
    // One granule's main data: spectral pairs coded with Huffman table 1 (values 0 and 1;
    // codes "1" for (0, 0) and "001" for (0, 1)), the value followed by its sign bit. Line
    // kToneLine holds the only non-zero value; the granules of a frame take opposite signs,
    // so that each granule's tone runs on from the one before it.
    constexpr int kToneLine = 9;  // odd: the second value of its pair
    constexpr int kPairs = kToneLine / 2 + 1;
    constexpr int kHuffmanBits = (kPairs - 1) + 3 + 1;
    constexpr std::uint32_t kGlobalGain = 202;  // a quarter of full scale

    // A silent frame's header and size, its main data written over.
    std::vector<std::uint8_t> frame = SilentMp3(1);
    // Bits start at 32, just past the 4-byte header. put ORs them in most significant first into
    // the zeroed frame, so writing zeros only advances the position.
    std::size_t bit = 32;
    auto put = [&](std::uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i, ++bit)
            if ((value >> i) & 1u) frame[bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
    };
    // Side information: main data at the frame's own start, no private bits, no shared
    // scale factors; then each granule.
    put(0, 9);
    put(0, 5);
    put(0, 4);
    for (int granule = 0; granule < 2; ++granule) {
        put(kHuffmanBits, 12);  // part2_3_length: no scale factor bits
        put(kPairs, 9);         // big_values
        put(kGlobalGain, 8);
        put(0, 4);  // scalefac_compress: no scale factors
        put(0, 1);  // long blocks
        put(1, 5);  // region 0: table 1
        put(0, 5);
        put(0, 5);
        put(2, 4);  // region 0 runs to line 12, past the last pair
        put(0, 3);
        put(0, 1);  // preflag
        put(0, 1);  // scalefac_scale
        put(0, 1);  // count1 table
    }
    for (int granule = 0; granule < 2; ++granule) {
        // Pairs 1..4 each give a "1" code, plus the implicit first pair's "1" in this loop's
        // count, so 4 bits in total.
        for (int pair = 1; pair < kPairs; ++pair) put(1, 1);
        put(1, 3);
        // The sign bit is the granule number: granule 0 is positive and granule 1 negative.
        put(static_cast<std::uint32_t>(granule), 1);
    }
    std::vector<std::uint8_t> bytes;
    // Every frame is the same copy of the one built frame.
    for (int i = 0; i < frames; ++i) bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

std::uint16_t RawForTemp(const Camera& c, double kelvin)
{
    // Inverts the linear scaling signal = j1 * (raw + j0). The result is rounded and clamped to
    // 1..65534, so 0 and 65535 never appear.
    const double raw = std::round(ObjectSignal(c, kelvin) / c.j1 - c.j0);
    return static_cast<std::uint16_t>(std::clamp(raw, 1.0, 65534.0));
}

std::uint16_t RecordedRaw(const Camera& c, double kelvin)
{
    const double eps = c.emissivity;
    const double tau = c.atmTrans;
    const double ext = c.extOptTrans;
    // Sums what reaches the camera: object emission weighted by eps * tau, reflection at reflTemp
    // weighted by (1 - eps) * tau, and atmosphere emission by 1 - tau. External optics then pass
    // ext of that and add their own emission at extOptTemp. With eps, tau and ext all 1, this
    // matches RawForTemp.
    const double throughAir = eps * tau * ObjectSignal(c, kelvin) + (1.0 - eps) * tau * ObjectSignal(c, c.reflTemp) +
                              (1.0 - tau) * ObjectSignal(c, c.atmTemp);
    const double signal = ext * throughAir + (1.0 - ext) * ObjectSignal(c, c.extOptTemp);
    const double raw = std::round(signal / c.j1 - c.j0);
    return static_cast<std::uint16_t>(std::clamp(raw, 1.0, 65534.0));
}

double PartKelvin(const Options& o, int x, int y)
{
    const Part& p = o.part;
    const int dx = x - p.centreX;
    const int dy = y - p.centreY;
    double kelvin = o.backgroundK;
    // The disc of radius around the centre is housingK. The strip right of centreX between
    // shaftTop and shaftBottom, outside the disc, is shaftK; everything else is background.
    if (dx * dx + dy * dy <= p.radius * p.radius) kelvin = p.housingK;
    if (x >= p.centreX && y >= p.shaftTop && y <= p.shaftBottom && dx * dx + dy * dy > p.radius * p.radius)
        kelvin = p.shaftK;
    const double hx = x - p.hotX;
    const double hy = y - p.hotY;
    const double bump = std::exp(-(hx * hx + hy * hy) / (2.0 * p.hotSigma * p.hotSigma));
    // The Gaussian bump is added everywhere, so a point in the housing at the hot centre reads
    // exactly hotK.
    return kelvin + (p.hotK - p.housingK) * bump;
}

bool InSpot(const Options& o, int x, int y)
{
    const int cx = o.width / 2;
    const int cy = o.height / 2;
    // The radius is a quarter of the smaller side, at least 1; 160 x 120 gives 30.
    const int r = std::max(1, std::min<int>(o.width, o.height) / 4);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

std::uint16_t SampleAt(const Options& o, int frame, int x, int y)
{
    const int cool = RawForTemp(o.camera, o.backgroundK);
    // Gradient works in raw counts: x = 10, y = 2, frame 1 gives cool + 220.
    if (o.pattern == Pattern::Gradient) return static_cast<std::uint16_t>(cool + 20 * x + 5 * y + 10 * frame);
    if (o.pattern == Pattern::Part) return RecordedRaw(o.camera, PartKelvin(o, x, y));
    if (o.pattern == Pattern::HotSpot) {
        // Integer division gives 120 / 7 = 17 for a 160 x 120 image.
        const double sigma = std::max(1, std::min<int>(o.width, o.height) / 7);
        const double dx = x - o.width / 2.0;
        const double dy = y - o.height / 2.0;
        const double bump = std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
        // Each frame raises the peak by 0.5 K.
        const double kelvin = o.backgroundK + (o.spotK - o.backgroundK + 0.5 * frame) * bump;
        return RawForTemp(o.camera, kelvin);
    }
    // Otherwise: a hard disc at spotK's raw value plus 10 per frame, on the background.
    if (InSpot(o, x, y)) return static_cast<std::uint16_t>(RawForTemp(o.camera, o.spotK) + 10 * frame);
    return static_cast<std::uint16_t>(cool);
}

std::vector<Record> BuildRecords(const Options& o, int frame)
{
    std::vector<Record> records;
    // The pixel record must stay first, since BuildFff pads b[0] as the pixel data.
    records.push_back({REC_PIXELS, o.png ? PIX_PNG : PIX_PLAIN, kPixelsVersion, 1, pixel_record(o, frame)});
    records.push_back({REC_CAMERA, 1, kCameraVersion, 1, camera_record(o)});
    if (o.palette) records.push_back({REC_PALETTE, 1, kPaletteVersion, 1, palette_record(o.bigEndian)});
    if (!o.comments.empty()) records.push_back({REC_TEXT, 1, kTextVersion, 1, text_record(o)});
    if (!o.voice.empty()) records.push_back({REC_VOICE, 1, kVoiceVersion, 1, voice_record(o)});
    if (!o.measurements.empty())
        records.push_back({REC_MEASURE, 1, o.measureVersion, 1, MeasurementRecord(o.measurements, o.bigEndian)});
    if (o.foreignRecord)
        records.push_back({kForeignType, kForeignSubtype, kForeignVersion, kForeignIndex, ForeignData()});
    return records;
}

std::vector<std::uint8_t> BuildBlock(const std::vector<Record>& records, bool bigEndian)
{
    const qel::Endian order = bigEndian ? qel::Endian::Big : qel::Endian::Little;
    qel::ByteWriter w(order);
    w.bytes("FFF", 4);
    w.fixedString("QEL Synth", kCreatorSize);
    w.u32(kFormatVersion);
    w.u32(kHeaderSize);
    w.u32(static_cast<std::uint32_t>(records.size()));
    w.u32(static_cast<std::uint32_t>(records.size() + 1));
    // The byte-order word is 0 for big-endian files and kByteOrderLittle otherwise.
    w.u16(bigEndian ? 0 : kByteOrderLittle);
    // Zero-pads the header out to kHeaderSize; the fields above must fit within it.
    w.zeros(kHeaderSize - w.size());
    // Data starts after one directory entry per record. Each offset is rounded up to a multiple of
    // 4 (1234 becomes 1236), and the same offsets are written into the directory and used for
    // placement below.
    std::size_t at = kHeaderSize + records.size() * kEntrySize;
    std::vector<std::size_t> offsets;
    for (const Record& r : records) {
        at = (at + 3) / 4 * 4;
        offsets.push_back(at);
        w.u16(r.type);
        w.u16(r.subtype);
        w.u32(r.version);
        w.u32(r.index);
        w.u32(static_cast<std::uint32_t>(at));
        w.u32(static_cast<std::uint32_t>(r.data.size()));
        w.u32(0);
        w.u32(0);
        w.u32(0);
        at += r.data.size();
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Zeros fill the gap up to each record's aligned offset before its data.
        w.zeros(offsets[i] - w.size());
        w.bytes(records[i].data);
    }
    return w.take();
}

std::vector<std::uint8_t> BuildFff(const Options& o)
{
    std::vector<std::vector<Record>> blocks;
    // A frames value of 0 or less still yields one block.
    for (int k = 0; k < std::max(1, o.frames); ++k) blocks.push_back(BuildRecords(o, k));
    // Blocks of a sequence are of one size: PNG streams of different lengths are padded.
    std::size_t longest = 0;
    for (const auto& b : blocks) longest = std::max(longest, b[0].data.size());
    // Zero padding lengthens shorter PNG pixel records; plain records of one size are unchanged.
    for (auto& b : blocks) b[0].data.resize(longest, 0);
    std::vector<std::uint8_t> out;
    for (const auto& b : blocks) {
        const auto block = BuildBlock(b, o.bigEndian);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Empty bytes make an empty file and count as success. The result is true only if every byte
    // was written and fclose succeeded; the file stays even on failure.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace fffsynth
