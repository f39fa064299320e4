// The histogram's stream: its archive and the older layout.
#include "HistogramStream.h"

#include <array>
#include <cmath>

#include "archive/QelArchive.h"
#include "bytes/ByteCursor.h"

namespace qelhist {

namespace {

// The older layout's blocks are read in pieces of this size: a length word that promises
// more than the stream holds costs no more memory than the stream itself.
constexpr ULONG kBlockPiece = 4096;
constexpr std::uint32_t kLengthWordBytes = 4;

// S_OK when all size bytes came, the read's failure, or S_FALSE for a stream that ended
// before.
HRESULT ReadWhole(IStream* stream, void* bytes, ULONG size)
{
    ULONG read = 0;
    const HRESULT hr = stream->Read(bytes, size, &read);
    if (FAILED(hr)) return hr;
    return read == size ? S_OK : S_FALSE;
}

// A u32 of the older layout; S_FALSE for a stream that ended.
HRESULT ReadU32(IStream* stream, std::uint32_t& value)
{
    std::array<std::uint8_t, 4> word{};
    const HRESULT hr = ReadWhole(stream, word.data(), 4);
    if (hr == S_OK) value = qel::ByteReader(word).u32();
    return hr;
}

// A sized block as stored: its length word (which counts itself) and up to length - 4
// bytes more, as many of them as the stream holds. False when not even the length word
// could be read.
bool ReadSizedBlock(IStream* stream, std::vector<std::uint8_t>& block)
{
    block.clear();
    std::array<std::uint8_t, kLengthWordBytes> word{};
    if (ReadWhole(stream, word.data(), kLengthWordBytes) != S_OK) return false;
    block.assign(word.begin(), word.end());
    const std::uint32_t length = qel::ByteReader(word).u32();
    std::uint64_t left = length > kLengthWordBytes ? length - kLengthWordBytes : 0;
    std::array<std::uint8_t, kBlockPiece> piece{};
    while (left > 0) {
        const ULONG want = static_cast<ULONG>(std::min<std::uint64_t>(left, kBlockPiece));
        ULONG read = 0;
        if (FAILED(stream->Read(piece.data(), want, &read)) || read == 0) break;
        block.insert(block.end(), piece.begin(), piece.begin() + read);
        left -= read;
    }
    return true;
}

void WriteStated(qel::ByteWriter& out, const QelStatedValue& v)
{
    out.f64(v.value);
    out.i32(v.state);
    out.i32(0);
}

QelStatedValue ReadStated(qel::ByteReader& in)
{
    QelStatedValue v;
    v.value = in.f64();
    v.state = in.i32();
    (void)in.u32();
    return v;
}

}  // namespace

// ---- records ----------------------------------------------------------------------------------

std::vector<std::uint8_t> StateRecordBytes(const HistogramStreamState& state, const ThresholdState& thresholds)
{
    QelRecordWriter writer(kStateTag, 1);
    qel::ByteWriter& out = writer.out();
    out.i32(state.irIdentifier);
    out.i16(static_cast<std::int16_t>(thresholds.mode));
    WriteStated(out, thresholds.bandLow);
    WriteStated(out, thresholds.bandHigh);
    WriteStated(out, thresholds.step);
    out.u32(thresholds.stepColor);
    out.u32(thresholds.bandColor);
    out.u32(state.histogramColor);
    out.i32(state.identifier);
    return writer.bytes();
}

void ReadStateRecord(const QelRecord& record, HistogramStreamState& state, ThresholdState& thresholds)
{
    if (record.version < 1) return;
    qel::ByteReader in = record.fields();
    const LONG irIdentifier = in.i32();
    const LONG mode = in.i16();
    const QelStatedValue low = ReadStated(in);
    const QelStatedValue high = ReadStated(in);
    const QelStatedValue step = ReadStated(in);
    const COLORREF stepColor = in.u32();
    const COLORREF bandColor = in.u32();
    const COLORREF histogramColor = in.u32();
    const LONG identifier = in.i32();
    if (in.failed()) throw CQelArchiveError{36, "record 1000 is shorter than its 90 bytes"};
    // A threshold that is no number would reach the plot's mapping and its labels.
    if (!std::isfinite(low.value) || !std::isfinite(high.value) || !std::isfinite(step.value))
        throw CQelArchiveError{36, "record 1000 holds a threshold that is not a finite number"};
    state.irIdentifier = irIdentifier;
    thresholds.mode = mode;
    thresholds.bandLow = low;
    thresholds.bandHigh = high;
    thresholds.step = step;
    thresholds.stepColor = stepColor;
    thresholds.bandColor = bandColor;
    state.histogramColor = histogramColor;
    state.identifier = identifier;
}

std::vector<std::uint8_t> AppearanceRecordBytes(const CurveAppearance& appearance)
{
    QelRecordWriter writer(kAppearanceTag, 1);
    writer.out().u32(appearance.color);
    writer.out().i32(appearance.penStyle);
    writer.out().i32(appearance.active);
    return writer.bytes();
}

CurveAppearance ReadAppearanceRecord(const QelRecord& record)
{
    if (record.version < 1) return CurveAppearance{1, 0, 0};
    qel::ByteReader in = record.fields();
    CurveAppearance a;
    a.color = in.u32();
    a.penStyle = in.i32();
    a.active = in.i32();
    if (in.failed()) throw CQelArchiveError{36, "record 1003 is shorter than its 32 bytes"};
    return a;
}

CurveAppearance ReadLegacyCurveBlock(std::span<const std::uint8_t> block, bool first)
{
    qel::ByteReader in(block);
    in.seek(4);
    const std::uint32_t version = in.u32();
    if (in.failed() || version == 0) return CurveAppearance{1, 0, 0};
    CurveAppearance a;
    a.active = first ? 1 : 0;
    // A field the block does not reach reads as nothing there.
    qel::ByteReader colour = in.at(12, 4);
    a.color = colour.u32();
    if (colour.failed()) a.color = 0;
    qel::ByteReader style = in.at(20, 4);
    a.penStyle = style.i32();
    if (style.failed()) a.penStyle = 0;
    return a;
}

// ---- the archive ------------------------------------------------------------------------------

HRESULT SaveHistogramStream(IStream* stream, const HistogramStreamState& state, HistogramStreamObjects& objects)
{
    if (!stream) return E_POINTER;
    try {
        CQelArchive archive(true, "Histogram");
        if (!archive.Attach(stream)) return E_FAIL;
        archive.WriteBeginObject();
        archive.WriteRecord(StateRecordBytes(state, objects.thresholds));
        ControlStateRecord control = state.control;
        archive.WriteRecord(control.Bytes());
        for (const CurveAppearance& a : state.appearances) archive.WriteRecord(AppearanceRecordBytes(a));
        archive.WriteRecord(QelRecordWriter(kPlotMarkerTag, 0).bytes());
        objects.plot.Serialize(archive);
        archive.WriteRecord(QelRecordWriter(kAxisMarkerTag, 0).bytes());
        objects.axis.Serialize(archive);
        archive.WriteEndObject();
        archive.Finish();
    } catch (const CQelArchiveError&) {
        return E_FAIL;
    }
    return S_OK;
}

namespace {

HRESULT LoadLegacy(IStream* stream, HistogramStreamState& state, HistogramStreamObjects& objects)
{
    std::uint32_t version = 0;
    HRESULT hr = ReadU32(stream, version);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    if (version > kLegacyMaxVersion) return E_FAIL;

    // The extent as the control framework's property map stored it, then the viewer's
    // identifier; a stream that ends here leaves the rest as it was.
    std::uint32_t cx = 0;
    std::uint32_t cy = 0;
    std::uint32_t irIdentifier = 0;
    hr = ReadU32(stream, cx);
    if (FAILED(hr)) return E_FAIL;
    if (hr != S_OK) return S_OK;
    state.control.extentWidth = static_cast<LONG>(cx);
    hr = ReadU32(stream, cy);
    if (FAILED(hr)) return E_FAIL;
    if (hr != S_OK) return S_OK;
    state.control.extentHeight = static_cast<LONG>(cy);
    hr = ReadU32(stream, irIdentifier);
    if (FAILED(hr)) return E_FAIL;
    if (hr != S_OK) return S_OK;
    state.irIdentifier = static_cast<LONG>(irIdentifier);

    bool firstCurve = true;
    std::vector<std::uint8_t> block;
    for (;;) {
        std::array<std::uint8_t, kLegacyItemHeaderSize> header{};
        if (ReadWhole(stream, header.data(), kLegacyItemHeaderSize) != S_OK) break;
        const WORD type = ParseLegacyHeader(header).id;
        if (type != kLegacySettingsBlock && type != kLegacyCurveBlock) continue;
        if (!ReadSizedBlock(stream, block)) break;
        if (type == kLegacySettingsBlock) {
            objects.plot.ApplyLegacyBlock(block);
            objects.axis.ApplyLegacyBlock(block);
        } else {
            state.appearances.push_back(ReadLegacyCurveBlock(block, firstCurve));
            firstCurve = false;
        }
    }
    return S_OK;
}

}  // namespace

HRESULT LoadHistogramStream(IStream* stream, HistogramStreamState& state, HistogramStreamObjects& objects,
                            bool* legacy)
{
    if (legacy) *legacy = false;
    if (!stream) return E_POINTER;
    state.appearances.clear();
    try {
        CQelArchive archive(false, "Histogram");
        if (!archive.Attach(stream)) {
            if (legacy) *legacy = true;
            return LoadLegacy(stream, state, objects);
        }
        archive.ReadObject([&](const QelRecord& record) {
            switch (record.tag) {
            case kStateTag: ReadStateRecord(record, state, objects.thresholds); break;
            case ControlStateRecord::kTag: (void)state.control.Read(record); break;
            case kAppearanceTag: state.appearances.push_back(ReadAppearanceRecord(record)); break;
            case kPlotMarkerTag: objects.plot.Serialize(archive); break;
            case kAxisMarkerTag: objects.axis.Serialize(archive); break;
            default: break;
            }
        });
    } catch (const CQelArchiveError&) {
        // A damaged document still opens with what could be read before the damage.
        return S_OK;
    }
    return S_OK;
}

}  // namespace qelhist
