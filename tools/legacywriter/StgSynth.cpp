/*
 * Builds the byte streams of a structured-storage picture file and writes them as a compound file.
 * Out appends little-endian fields, and the stream builders here (derived record, class record,
 * camera details, picture, spot tools, isotherms) all use it. MakeTmwElements chooses the streams
 * for the recipe's source kind and returns them as a depth-first element list. WriteCompoundFile
 * replays that list into a transacted compound file, and the file's content is saved only by the
 * final commit.
 */
#include "StgSynth.h"

#include <algorithm>
#include <bit>

#include "com/ptr.h"
#include "com/storage.h"
#include "win/text.h"

namespace legacysynth {

namespace {

// Little-endian byte appender: each writer returns *this so fields chain, and text stores the
// string's length in a single byte before its characters.
struct Out {
    Bytes b;
    Out& u8(std::uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Out& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
    Out& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    Out& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16)); }
    // Writes the float's IEEE bit pattern as a little-endian 32-bit word.
    Out& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    Out& zeros(std::size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Out& raw(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Out& text(const std::string& s) { return u8(static_cast<std::uint8_t>(s.size())).raw(s); }
    Out& bytes(const Bytes& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // The part every tool object starts with: a word, the number, the shape byte, three
    // texts with the bytes that follow the second and the third.
    Out& common(std::int16_t number, std::uint8_t shape = 0)
    {
        // Always 78 bytes: 2 + 2 + 1, then three bytes for "Sp", two for "C", 7 zeros, one for the
        // empty text, and 60 zeros.
        return u16(0).i16(number).u8(shape).text("Sp").text("C").zeros(7).text("").zeros(60);
    }
};

// "Temperature Information" of the 16- and 8-bit cameras: the class record of name length
// 13 of which twelve characters are compared, then the parameters (the calibration block,
// with the two unit words at 2 and 4), room for the 523-entry table and the 12-byte tail.
Bytes TemperatureInfo(const TmwRecipe& r)
{
    Out o;
    o.u16(0xFFFF).u16(1).u16(13).raw("Zeltrava12Bi");
    Bytes params = TiffCalibrationBytes(r.calibration);
    // Pads the calibration bytes to at least 1064 (18 + 523 × 2) so the table fits. Longer
    // calibration bytes are kept whole, and offsets 2 to 5 are always present for the overwrite
    // below.
    params.resize(std::max<std::size_t>(params.size(), 18 + 523 * 2), 0);
    params[2] = static_cast<std::uint8_t>(r.tempScaleUnit);
    params[3] = static_cast<std::uint8_t>(r.tempScaleUnit >> 8);
    params[4] = static_cast<std::uint8_t>(r.tempUnitKind);
    params[5] = static_cast<std::uint8_t>(r.tempUnitKind >> 8);
    o.bytes(params);
    // Three floats make the 12-byte tail.
    o.f32(r.tail[0]).f32(r.tail[1]).f32(r.tail[2]);
    return o.b;
}

}  // namespace

Bytes MakeDerivedRecord(const DerivedRecipe& d)
{
    Out o;
    // Together with the next two lines the record is 68 bytes: 28 here, seven floats (28 bytes,
    // the third always zero) and then 12 bytes.
    o.u32(1).u32(0).f32(d.zoom).u16(d.ambUnit).f32(d.amb).u16(d.scaleUnit).f32(d.scaleFirst).f32(d.scaleSecond);
    o.f32(d.distance).f32(d.estTrans).f32(0.0f).f32(d.optTemp).f32(d.optTrans).f32(d.atmTemp).f32(d.humidity);
    o.u16(d.unitKind).zeros(10);
    return o.b;
}

Bytes StgClassRecord(const std::string& name)
{
    Out o;
    o.u16(0xFFFF).u16(1).u16(static_cast<std::uint16_t>(name.size())).raw(name);
    return o.b;
}

Bytes StgCameraDetails(const std::string& cls, const std::string& display, const Bytes& after, const Bytes& block)
{
    Out o;
    // Four zero bytes separate the class record from the display name.
    o.bytes(StgClassRecord(cls)).zeros(4).text(display).bytes(after).bytes(block);
    return o.b;
}

Bytes StgPicture(std::int32_t rowLength, std::int32_t width, std::int32_t height, std::uint16_t bps,
                 const std::function<std::uint16_t(int x, int y)>& value)
{
    Out o;
    o.u32(static_cast<std::uint32_t>(rowLength)).u32(static_cast<std::uint32_t>(width));
    // Header of 24 bytes: three 32-bit words, 10 zeros, and the bytes per sample.
    o.u32(static_cast<std::uint32_t>(height)).zeros(10).u16(bps);
    // Rows are emitted from the bottom up, and columns from width to rowLength are padded with 0.
    // With width 30 and rowLength 32, each row ends in two zero samples. A bps of 2 writes 16-bit
    // samples; any other value writes the low byte.
    for (int row = height - 1; row >= 0; --row)
        for (int x = 0; x < rowLength; ++x) {
            const std::uint16_t v = x < width ? value(x, row) : 0;
            if (bps == 2)
                o.u16(v);
            else
                o.u8(static_cast<std::uint8_t>(v));
        }
    return o.b;
}

Bytes StgImageTools(const std::vector<StgSpot>& spots)
{
    Out o;
    o.i16(static_cast<std::int16_t>(spots.size()));
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const StgSpot& s = spots[i];
        // Only the first object carries the full class record; each later one uses the 0x8001 tag
        // in its place.
        if (i == 0)
            o.bytes(StgClassRecord("CSpotToolObj"));
        else
            o.u16(0x8001);
        o.common(s.number);
        o.u16(s.reflected ? 1 : 0).u16(s.emissivity ? 1 : 0).f32(s.reflValue).f32(s.emisValue).zeros(2);
        // Coordinates are stored times 32, so pixel x = 5 becomes 160.
        o.i16(static_cast<std::int16_t>(s.x * 32)).i16(static_cast<std::int16_t>(s.y * 32)).zeros(18);
    }
    return o.b;
}

Bytes StgIsotherms(const std::vector<StgIsotherm>& isotherms)
{
    Out o;
    o.i16(static_cast<std::int16_t>(isotherms.size()));
    for (std::size_t i = 0; i < isotherms.size(); ++i) {
        const StgIsotherm& s = isotherms[i];
        if (i == 0)
            o.bytes(StgClassRecord("CIsoTool"));
        else
            o.u16(0x8001);
        // Isotherm layout: the common part, 2 zeros, low, high, 10 zeros, then the unit kind.
        o.common(s.number).zeros(2).f32(s.low).f32(s.high).zeros(10).i16(s.unitKind);
    }
    return o.b;
}

std::vector<StgElement> MakeTmwElements(const TmwRecipe& r)
{
    std::vector<StgElement> out;
    // Keeps the low 8 bits of the recipe's sample for 1-byte pictures.
    const auto sample8 = [&](int x, int y) { return static_cast<std::uint16_t>(r.sample(x, y) & 0xFF); };
    switch (r.source) {
    case 1: {
        const Bytes fixed = MakeFixed(r.fixed);
        // Takes bytes 2 to 845 (844 bytes) of a generated fixed-size file as the camera block.
        const Bytes header(fixed.begin() + 2, fixed.begin() + 846);
        out.push_back({0, false, "Camera Details", StgCameraDetails("KulpaParams", "Kulpa", {0, 0}, header)});
        // Always 140 × 140 at one byte per sample, whatever r.width and r.height hold.
        out.push_back({0, false, "Image Block", StgPicture(140, 140, 140, 1, sample8)});
        break;
    }
    case 33:
    case 35: {
        const bool sixteen = r.source == 33;
        out.push_back({0, false, "Camera Details",
                       StgCameraDetails("ZeltravaParams", sixteen ? "Zeltrava - 12 Bit" : "Zeltrava - 8 Bit", {0, 0},
                                        TiffCameraBytes(r.camera))});
        out.push_back({0, false, "Temperature Information", TemperatureInfo(r)});
        // Rounds the row length up to a multiple of 4: width 30 gives 32, and 32 stays 32.
        const std::int32_t rowLength = (r.width + 3) / 4 * 4;
        out.push_back({0, false, "Image Block",
                       sixteen ? StgPicture(rowLength, r.width, r.height, 2, r.sample)
                               : StgPicture(rowLength, r.width, r.height, 1, sample8)});
        break;
    }
    case 32:
    case 36: {
        // Source 36 gets an empty camera block, and only source 32 uses a single byte after the
        // display name.
        const Bytes camera = r.source == 32 ? TiffCamera32Bytes(r.camera32) : Bytes{};
        out.push_back({0, false, "Camera Details",
                       r.source == 32 ? StgCameraDetails("OstriParams", "Ostri TIFF", {0}, camera)
                                      : StgCameraDetails("Tiff8BitParams", "TIFF 8 Bit", {0, 0}, camera)});
        out.push_back({0, false, "Image Block", StgPicture((r.width + 3) / 4 * 4, r.width, r.height, 1, sample8)});
        break;
    }
    // Any other source, such as 999, gets only an Image Block, with no Camera Details.
    default:
        out.push_back({0, false, "Image Block",
                       StgPicture((r.width + 3) / 4 * 4, r.width, r.height, r.plainBytesPerSample, r.sample)});
        break;
    }
    // Optional streams follow the source's own in this order, and the recipe's extra elements come
    // last.
    if (r.derived) out.push_back({0, false, "VOKR Data", MakeDerivedRecord(*r.derived)});
    if (!r.spots.empty()) out.push_back({0, false, "Image Tools", StgImageTools(r.spots)});
    if (!r.isotherms.empty()) out.push_back({0, false, "Isotherms", StgIsotherms(r.isotherms)});
    out.insert(out.end(), r.extra.begin(), r.extra.end());
    return out;
}

bool WriteCompoundFile(const std::string& path, const std::vector<StgElement>& elements)
{
    constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    CComPtr<IStorage> root;
    const std::u16string widePath = win::Utf8ToWide(path);
    // STGM_CREATE replaces an existing file, and because the file is transacted, nothing written
    // below is saved until the Commit at the end.
    if (FAILED(StgCreateDocfile(widePath.c_str(), kWrite | STGM_CREATE | STGM_TRANSACTED, 0, &root))) return false;
    // Chain of open storages from the root to the current depth; an element at level L goes into
    // open[L].
    std::vector<CComPtr<IStorage>> open{root};
    for (const StgElement& e : elements) {
        // A level may not go deeper than the last storage opened. The resize drops storages deeper
        // than L: after storage "A" at level 0, open is {root, A}, and a later level-0 element
        // trims it back to root.
        if (e.level < 0 || static_cast<std::size_t>(e.level) >= open.size()) return false;
        open.resize(static_cast<std::size_t>(e.level) + 1);
        const std::u16string name = win::Utf8ToWide(e.name);
        if (e.storage) {
            CComPtr<IStorage> sub;
            if (FAILED(open.back()->CreateStorage(name.c_str(), kWrite, 0, 0, &sub))) return false;
            // Elements that follow at level + 1 go inside the new storage.
            open.push_back(sub);
            continue;
        }
        CComPtr<IStream> stream;
        if (FAILED(open.back()->CreateStream(name.c_str(), kWrite, 0, 0, &stream))) return false;
        ULONG put = 0;
        // Empty data leaves an empty stream, and a short write counts as failure.
        if (!e.data.empty() &&
            (FAILED(stream->Write(e.data.data(), static_cast<ULONG>(e.data.size()), &put)) || put != e.data.size()))
            return false;
    }
    return SUCCEEDED(root->Commit(STGC_DEFAULT));
}

}  // namespace legacysynth
