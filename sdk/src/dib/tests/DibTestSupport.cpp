/*
 * Implements the test doubles and helpers the bitmap tests share. TestScale holds a lookup table
 * set by SetLut and per-isotherm raw ranges set by SetIsoRange. ApplyIsotherms rewrites the flag
 * table from those ranges and fills each map's linear mapping, and GetLut hands out pointers into
 * the same vectors, so SetLut should come before ApplyIsotherms and GetLut. ReadPixels copies a
 * bitmap out through GetDIBits, and RecordingDC turns drawing calls into metafile records that
 * OfKind and Texts filter. Save and Load round-trip an object through an HGLOBAL stream with the
 * archive container added or stripped.
 */
#include "DibTestSupport.h"

#include <cstring>

#include "QelError.h"
#include "../../../tests/SdkTestSupport.h"
#include "testing/support.h"

namespace dibtest {

void TestScale::SetLut(LONG first, std::vector<WORD> indices)
{
    m_first = first;
    m_index = std::move(indices);
    // Flags are reset to match the new table's size, discarding any earlier ApplyIsotherms result.
    m_flags.assign(m_index.size(), 0);
}

void TestScale::SetIsoRange(std::size_t k, LONG lo, LONG hi)
{
    // Gaps are filled with {1, 0}, an empty range: setting k = 3 first leaves maps 1 and 2
    // flagging nothing, with a rawCount of 0.
    if (m_isoRanges.size() < k) m_isoRanges.resize(k, {1, 0});
    m_isoRanges[k - 1] = {lo, hi};
}

LONG TestScale::ComputeColorDistr(LONG nColours)
{
    ++distrCalls;
    lastColours = nColours;
    return distrResult;
}

LONG TestScale::ApplyIsotherms(std::span<ScaleIsoMap* const> maps)
{
    // Maps are applied in order, so a raw value inside two ranges keeps the higher k.
    std::fill(m_flags.begin(), m_flags.end(), 0);
    for (std::size_t k = 1; k <= maps.size() && k <= m_isoRanges.size(); ++k) {
        ScaleIsoMap& m = *maps[k - 1];
        const auto [lo, hi] = m_isoRanges[k - 1];
        for (LONG raw = lo; raw <= hi; ++raw) {
            // Raws outside the table are skipped: with first 100 and four entries, a range of
            // 98…101 flags only the entries at 0 and 1.
            const LONG at = raw - m_first;
            if (at >= 0 && at < static_cast<LONG>(m_flags.size())) m_flags[static_cast<std::size_t>(at)] = static_cast<BYTE>(k);
        }
        m.firstRaw = static_cast<WORD>(lo);
        m.rawCount = hi - lo + 1;
        // A one-value or empty range has no slope, so its offset is the end chosen by the map's
        // type.
        if (m.rawCount < 2) {
            m.scale = 0;
            m.offset = m.type == ISO_ABOVE ? m.lastIndex : m.firstIndex;
        } else {
            // Example: indices 10…20 over raws 100…105 give scale 2 and offset −190, so raw 100
            // maps to 10 and raw 105 maps to 20.
            m.scale = static_cast<double>(m.lastIndex - m.firstIndex) / (m.rawCount - 1);
            m.offset = m.firstIndex - m.scale * lo;
        }
    }
    return 0;
}

ImageScaleLut TestScale::GetLut() const
{
    ImageScaleLut lut;
    // The returned pointers stay valid only until the next SetLut.
    if (m_index.empty()) return lut;
    lut.first = m_first;
    lut.last = m_first + static_cast<LONG>(m_index.size()) - 1;
    lut.colorIndex = m_index.data();
    lut.isoFlags = m_flags.data();
    return lut;
}

void TestScale::GetLimits(AnaValue& minRec, AnaValue& maxRec, double& dMin, double& dMax) const
{
    minRec = AnaValue{min, 2, 0};
    maxRec = AnaValue{max, 2, 0};
    dMin = min;
    dMax = max;
}

LONG TestScale::RenderColorBar(std::span<BYTE> bits, std::span<const BYTE> colourTable, LONG, LONG nRows,
                               LONG nColumns, LONG nFillBytes, std::span<const IsoIndexMap>)
{
    // Example: 5 columns with 2 fill bytes give a stride of 17. The colour table must reach entry
    // 8 + nRows − 1, or the call fails.
    const std::size_t stride = static_cast<std::size_t>(nColumns) * 3 + static_cast<std::size_t>(nFillBytes);
    if (bits.size() < stride * static_cast<std::size_t>(nRows)) return QERR_FAILED;
    for (LONG r = 0; r < nRows; ++r) {
        const std::size_t entry = static_cast<std::size_t>(8 + r) * 3;
        if (entry + 3 > colourTable.size()) return QERR_FAILED;
        for (LONG x = 0; x < nColumns; ++x)
            std::memcpy(bits.data() + r * stride + 3 * static_cast<std::size_t>(x), colourTable.data() + entry, 3);
    }
    return 0;
}

void TestSource::FormatLimits(const AnaValue& minRec, const AnaValue& maxRec, std::u16string& minText,
                              std::u16string& maxText)
{
    const auto text = [](double v) {
        // The cast truncates, so 25.9 becomes "25 C", and each char is widened to a char16_t.
        const std::string s = std::to_string(static_cast<long>(v)) + " C";
        return std::u16string(s.begin(), s.end());
    };
    minText = text(minRec.value);
    maxText = text(maxRec.value);
}

void PrepareImage(CTestImage& image, LONG width, LONG height, std::vector<WORD> frame, LONG lo, LONG hi)
{
    image.SetCalibration(lo, hi, 0.01, 273.15);
    image.SetFrame(width, height, std::move(frame));
    (void)image.ComputeRange();
}

Pixels ReadPixels(HBITMAP bitmap)
{
    Pixels p;
    BITMAP bm{};
    // If GetObjectW fails, an empty Pixels with width 0 is returned.
    if (GetObjectW(bitmap, sizeof bm, &bm) != sizeof bm) return p;
    p.width = bm.bmWidth;
    p.height = bm.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks for top-down rows, so At(x, 0) is the top row.
    info.bmiHeader.biHeight = -bm.bmHeight;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    p.bgrx.resize(static_cast<std::size_t>(bm.bmWidth) * bm.bmHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), p.bgrx.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    // A short read empties the pixels but keeps width and height.
    if (rows != bm.bmHeight) p.bgrx.clear();
    // Masking drops the X byte, so comparisons see only B, G and R.
    for (std::uint32_t& v : p.bgrx) v &= 0xFFFFFF;
    return p;
}

RecordingDC::~RecordingDC()
{
    // Records detaches the handle, so this only closes a recording that was never read.
    if (m_hDC) DeleteMetaFile(CloseMetaFile(Detach()));
}

std::vector<win::MetaRecord> RecordingDC::Records()
{
    std::vector<win::MetaRecord> records;
    if (!m_hDC) return records;
    // Closing ends the recording, so a second call returns nothing.
    const HMETAFILE mf = CloseMetaFile(Detach());
    EXPECT_TRUE(win::GetMetaFileRecords(mf, records));
    DeleteMetaFile(mf);
    return records;
}

std::vector<win::MetaRecord> OfKind(const std::vector<win::MetaRecord>& records, win::MetaFunction f)
{
    std::vector<win::MetaRecord> out;
    for (const win::MetaRecord& r : records)
        if (r.function == f) out.push_back(r);
    return out;
}

std::vector<DrawnText> Texts(const std::vector<win::MetaRecord>& records)
{
    std::vector<DrawnText> out;
    for (const win::MetaRecord& r : OfKind(records, win::MetaFunction::ExtTextOutW))
        out.push_back(DrawnText{r.text, r.params.at(0), r.params.at(1)});
    return out;
}

Bytes Save(CQelObject& object)
{
    CComPtr<IStream> stream;
    EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    CQelArchive ar(true, "IRSDK");
    EXPECT_TRUE(ar.Attach(stream));
    object.Serialize(ar);
    ar.Finish();
    return sdktest::Uncontainer(sdktest::StreamBytes(stream));
}

LONG Load(CQelObject& object, const Bytes& archive)
{
    const CComPtr<IStream> stream = sdktest::StreamOf(sdktest::Container(archive));
    try {
        CQelArchive ar(false, "IRSDK");
        if (!ar.Attach(stream)) return QERR_FAILED;
        object.Serialize(ar);
    } catch (const CQelArchiveError& e) {
        // Archive errors raised during serialization come back as their code rather than
        // propagating.
        return e.code;
    }
    return QERR_OK;
}

void PutU16(Bytes& b, std::uint16_t v)
{
    // Low byte first: PutU32 of 0x11223344 appends 44 33 22 11.
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(Bytes& b, std::uint32_t v)
{
    PutU16(b, static_cast<std::uint16_t>(v));
    PutU16(b, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace dibtest
