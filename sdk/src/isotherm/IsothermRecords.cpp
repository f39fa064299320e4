// The stored forms of isotherms: each isotherm's archive object, the list's archive object,
// and the older stream's isotherm record with the two items that carry it.
#include <cmath>

#include "QelError.h"
#include "QelRecords.h"
#include "isotherm/IsoList.h"

namespace {

using qel::ByteReader;

// Offsets inside the older stream's isotherm record.
constexpr std::size_t kLegacyLabelOffset = 47;
// The older record has fixed places: length word 0, version 4, id 8, count 10, low 14, high 22,
// stored value 30, output type 34, type 38, appearance 40, ramp kind 42, solid colour 44, and the
// 128-byte label from 47. The offsets below start where that label ends.
constexpr std::size_t kLegacyColorBytesOffset = 175;
// Read only from version 2 on; version 1 records get a cleared flag.
constexpr std::size_t kLegacyDefaultFlagOffset = 179;
// Read only from version 3 on; when the value is non-zero, the stored label is replaced by
// DefaultLabel.
constexpr std::size_t kLegacyLabelFromIdOffset = 183;
// The colour-table record: count at 20, the colours from 24.
constexpr DWORD kColorTableHead = 24;

// Throws QERR_ARCHIVE_FORMAT out of the whole load; `rule` only says which expectation the data
// broke.
[[noreturn]] void Refuse(const char* rule) { throw CQelArchiveError{QERR_ARCHIVE_FORMAT, rule}; }

// A stored colour count is believed only between 1 and the most an isotherm holds.
bool CountInRange(std::int64_t n) { return n >= 1 && n <= qeliso::kMaxIsoColors; }

// The count is followed by 3 bytes per colour, the layout ReadColorTable expects: 120 colours give
// count 120 and then 360 bytes.
std::vector<std::uint8_t> ColorTableRecord(std::span<const BYTE> colors)
{
    QelRecordWriter w(qeliso::kColorTableTag, 1);
    w.out().u32(static_cast<std::uint32_t>(colors.size() / 3));
    w.out().bytes(colors);
    return w.bytes();
}

// The colours of a colour-table record; its count must fit in its bytes.
std::vector<BYTE> ReadColorTable(const QelRecord& rec)
{
    // A marker or table of another tag, or with version 0, is refused rather than skipped.
    if (rec.tag != qeliso::kColorTableTag || rec.version < 1) Refuse("a colour-table marker is followed by its table");
    // 24 bytes cover the record head and the count word at 20.
    qelsdk::RequireRecordSize(rec, kColorTableHead);
    ByteReader r = rec.fields();
    const std::uint32_t n = r.u32();
    if (!CountInRange(n)) Refuse("an isotherm holds 1 to 256 colours");
    // Example: a count of 2 needs 6 more bytes; any bytes beyond n × 3 are ignored.
    if (std::size_t{n} * 3 > r.remaining()) Refuse("the colour table's count fits in its bytes");
    const auto bytes = r.bytes(std::size_t{n} * 3);
    return {bytes.begin(), bytes.end()};
}

// Reads the string record that follows a label or palette-file marker; WriteMarkedString writes
// them as that pair.
std::u16string ReadMarkedString(CQelArchive& ar)
{
    return qel::CStringRecord::FromRecord(ar.ReadRecord(false)).Text();
}

void WriteMarkedString(CQelArchive& ar, DWORD markerTag, const std::u16string& text)
{
    qelsdk::WriteBareRecord(ar, markerTag, 0);
    ar.WriteRecord(qel::CStringRecord(text).Bytes());
}

}  // namespace

// ---- one isotherm ----------------------------------------------------------------------------

void CIsotherm::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        // Four ints, two doubles, four ints and 3 colour bytes make 51 bytes after the 20-byte
        // head, the 71 that loading requires.
        QelRecordWriter w(qeliso::kIsoRecordTag, 1);
        auto& o = w.out();
        o.i32(m_nId);
        o.i32(m_nType);
        o.i32(m_nAppearance);
        o.i32(m_nRampKind);
        o.f64(GetLow());
        o.f64(GetHigh());
        o.i32(m_nStoredValue);
        o.i32(GetOutputType());
        o.i32(m_nColorCount);
        o.i32(m_bDefaultColor);
        o.bytes(m_solid.data(), m_solid.size());
        ar.WriteRecord(w.bytes());
        // A solid isotherm writes no table records, and loading accepts an object without one.
        if (!m_colors.empty()) {
            qelsdk::WriteBareRecord(ar, qeliso::kColorTableTag, 0);
            ar.WriteRecord(ColorTableRecord(m_colors));
        }
        WriteMarkedString(ar, qeliso::kLabelMarkerTag, m_label);
        WriteMarkedString(ar, qeliso::kPalFileMarkerTag, m_palFileName);
        ar.WriteEndObject();
        return;
    }

    // Everything is read into a scratch isotherm, so a refused object throws before TakeLoaded and
    // leaves this isotherm unchanged.
    CIsotherm in;
    bool bHaveRecord = false;
    bool bHaveTable = false;
    ar.ReadObject([&](const QelRecord& rec) {
        switch (rec.tag) {
        case qeliso::kIsoRecordTag: {
            // A 1002 with version 0 is skipped, so the object is then refused for lacking its
            // record.
            if (rec.version < 1) return;
            qelsdk::RequireRecordSize(rec, qeliso::kIsoRecordSize);
            ByteReader r = rec.fields();
            in.m_nId = r.i32();
            in.SetType(r.i32());
            in.m_nAppearance = r.i32();
            in.m_nRampKind = r.i32();
            in.SetLow(r.f64());
            in.SetHigh(r.f64());
            in.m_nStoredValue = r.i32();
            in.SetOutputType(r.i32());
            in.m_nColorCount = r.i32();
            in.m_bDefaultColor = r.i32();
            r.copy(in.m_solid.data(), in.m_solid.size());
            bHaveRecord = true;
            return;
        }
        // A record larger than the 20-byte head holds the table itself; a bare marker announces it
        // as the next record.
        case qeliso::kColorTableTag:
            // The marker (20 bytes) announces the table as the next record.
            in.m_colors = ReadColorTable(rec.size > 20 ? rec : ar.ReadRecord(false));
            bHaveTable = true;
            return;
        case qeliso::kLabelMarkerTag: in.m_label = ReadMarkedString(ar); return;
        case qeliso::kPalFileMarkerTag: in.m_palFileName = ReadMarkedString(ar); return;
        // Unknown tags are skipped, which lets the object carry records this code doesn't read.
        default: return;
        }
    });
    // The checks come after the whole object is read, because the records may arrive in any order.
    if (!bHaveRecord) Refuse("an isotherm object holds its record 1002");
    if (!qeliso::IsValidType(in.m_nType)) Refuse("an isotherm is above, below, interval or dew point");
    if (!std::isfinite(in.GetLow()) || !std::isfinite(in.GetHigh())) Refuse("an isotherm's levels are numbers");
    if (!CountInRange(in.m_nColorCount)) Refuse("an isotherm holds 1 to 256 colours");
    // A table that is present must match the count exactly; a missing table isn't checked against
    // the appearance.
    if (bHaveTable && static_cast<std::size_t>(in.m_nColorCount) * 3 != in.m_colors.size())
        Refuse("the colour table holds the isotherm's colour count");
    TakeLoaded(std::move(in));
}

void CIsotherm::TakeLoaded(CIsotherm&& in)
{
    // The map carries the type that SetType set during the load, so it stays in step with m_nType.
    m_map = in.m_map;
    m_nStoredValue = in.m_nStoredValue;
    m_label = std::move(in.m_label);
    m_palFileName = std::move(in.m_palFileName);
    m_nId = in.m_nId;
    m_nType = in.m_nType;
    m_nAppearance = in.m_nAppearance;
    m_nRampKind = in.m_nRampKind;
    m_nColorCount = in.m_nColorCount;
    m_bDefaultColor = in.m_bDefaultColor;
    m_solid = in.m_solid;
    m_colors = std::move(in.m_colors);
}

LONG CIsotherm::LoadLegacyRecord(std::span<const std::uint8_t> record)
{
    // The fixed part runs to the colours at 187 in every version.
    if (record.size() < qeliso::kLegacyRecordFixedSize) return QERR_ARCHIVE_FORMAT;
    ByteReader r(record);
    // Skips the length word.
    r.seek(4);
    const std::uint32_t version = r.u32();
    CIsotherm in;
    in.m_nId = r.u16();
    in.m_nColorCount = r.i32();
    in.SetLow(r.f64());
    in.SetHigh(r.f64());
    in.m_nStoredValue = r.i32();
    in.SetOutputType(r.i32());
    in.SetType(r.u16());
    in.m_nAppearance = r.u16();
    in.m_nRampKind = r.u16();
    r.copy(in.m_solid.data(), in.m_solid.size());
    r.seek(kLegacyLabelOffset);
    in.m_label = r.fixedWideString(qeliso::kLegacyLabelUnits);
    r.seek(kLegacyColorBytesOffset);
    const std::int32_t colorBytes = r.i32();
    bool bLabelFromId = false;
    if (version >= 2) {
        r.seek(kLegacyDefaultFlagOffset);
        in.m_bDefaultColor = r.i32();
    } else {
        // Version 1 records carry no flag, so the solid colour isn't marked as the list's default.
        in.m_bDefaultColor = FALSE;
    }
    if (version >= 3) {
        r.seek(kLegacyLabelFromIdOffset);
        bLabelFromId = r.i32() != 0;
    }
    r.seek(qeliso::kLegacyRecordFixedSize);
    // A read past the end sets the reader's failure, which shows up here.
    if (r.failed()) return QERR_ARCHIVE_FORMAT;
    // The stated colour bytes must all be in the record.
    if (colorBytes < 0 || static_cast<std::size_t>(colorBytes) > r.remaining()) return QERR_ARCHIVE_FORMAT;
    if (!qeliso::IsValidType(in.m_nType)) return QERR_ARCHIVE_FORMAT;
    if (!std::isfinite(in.GetLow()) || !std::isfinite(in.GetHigh())) return QERR_ARCHIVE_FORMAT;

    const bool bTable = in.m_nAppearance == ISO_APPEAR_RAMP || in.m_nAppearance == ISO_APPEAR_PALETTE;
    // A ramp stored with a count of 1 carries no colours, so ramp kind 1 is regenerated, whatever
    // kind was stored.
    if (in.m_nAppearance == ISO_APPEAR_RAMP && in.m_nColorCount == 1) {
        // A ramp stored without its colours is the first generated ramp.
        in.m_nRampKind = 1;
        in.m_colors = qeliso::MakeRamp(1);
        in.m_nColorCount = qeliso::kRampColors;
    } else if (bTable) {
        // The count and the bytes present must tell the same story.
        if (!CountInRange(in.m_nColorCount) || std::size_t(in.m_nColorCount) * 3 != std::size_t(colorBytes))
            return QERR_ARCHIVE_FORMAT;
        // Example: a count of 120 with 360 colour bytes passes; a count of 120 with 359 bytes was
        // refused above.
        const auto bytes = r.bytes(static_cast<std::size_t>(colorBytes));
        in.m_colors.assign(bytes.begin(), bytes.end());
    } else {
        // A solid isotherm ignores any colour bytes and keeps a single colour.
        in.m_nColorCount = 1;
    }
    // Runs after the id and type are read, because the label is built from both.
    if (bLabelFromId) in.m_label = in.DefaultLabel();
    TakeLoaded(std::move(in));
    return QERR_OK;
}

// ---- the list ----------------------------------------------------------------------------------

void CIsoList::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter w(qeliso::kListRecordTag, 1);
        // The list record holds only this flag, though loading requires at least 24 bytes.
        w.out().i32(m_bUseIsoFromNewImg);
        ar.WriteRecord(w.bytes());
        for (const auto& iso : m_isos) {
            // Each isotherm's object is preceded by a 1001 marker, which loading uses to start a
            // new isotherm.
            qelsdk::WriteBareRecord(ar, qeliso::kIsoMarkerTag, 1);
            iso->Serialize(ar);
        }
        ar.WriteEndObject();
        return;
    }

    // The flag and the isotherms are kept aside until ReadObject returns, so a throwing isotherm
    // leaves the list as it was.
    BOOL bUse = m_bUseIsoFromNewImg;
    std::vector<std::unique_ptr<CIsotherm>> loaded;
    ar.ReadObject([&](const QelRecord& rec) {
        if (rec.version < 1) return;
        if (rec.tag == qeliso::kListRecordTag) {
            qelsdk::RequireRecordSize(rec, qeliso::kListRecordSize);
            bUse = rec.fields().i32();
        } else if (rec.tag == qeliso::kIsoMarkerTag) {
            auto iso = std::make_unique<CIsotherm>();
            // Every isotherm is read even beyond kMaxIsotherms, so the archive stays positioned,
            // but only the first 255 are kept.
            iso->Serialize(ar);
            // Beyond the most the scale can tell apart, isotherms are read and dropped.
            if (loaded.size() < qeliso::kMaxIsotherms) loaded.push_back(std::move(iso));
        }
    });
    m_bUseIsoFromNewImg = bUse;
    // Delete(0) runs only after the whole object has loaded, and the kept isotherms are then
    // appended in stored order.
    Delete(0);
    for (auto& iso : loaded) Append(std::move(iso));
}

LONG CIsoList::ReadLegacyIsotherm(CLegacyStream& stream, std::unique_ptr<CIsotherm>& out)
{
    std::vector<std::uint8_t> block;
    const LONG r = stream.ReadSizedBlock(block);
    if (r != QERR_OK) return r;
    // An empty block can't hold the 187-byte fixed part, and is refused as a format error.
    if (block.empty()) return QERR_ARCHIVE_FORMAT;
    auto iso = std::make_unique<CIsotherm>();
    const LONG e = iso->LoadLegacyRecord(block);
    if (e != QERR_OK) return e;
    // `out` is set only on success; on any error it keeps its earlier value.
    out = std::move(iso);
    return QERR_OK;
}

LONG CIsoList::AppendLegacy(std::unique_ptr<CIsotherm> pIso)
{
    // Append refusing the isotherm becomes QERR_NO_SUCH_ISOTHERM (32).
    return Append(std::move(pIso)) ? QERR_OK : QERR_NO_SUCH_ISOTHERM;
}

LONG CIsoList::LoadLegacyIsoItem(CLegacyStream& stream)
{
    if (stream.IsStoring()) return QERR_FAILED;
    // Delete(0) runs only for the first legacy item, so the items that follow add to the list.
    if (!m_bLegacyItemSeen) {
        m_bLegacyItemSeen = true;
        Delete(0);
    }
    std::unique_ptr<CIsotherm> iso;
    const LONG r = ReadLegacyIsotherm(stream, iso);
    if (r != QERR_OK) return r;
    return AppendLegacy(std::move(iso));
}

LONG CIsoList::LegacyLoad(CLegacyStream& stream)
{
    if (stream.IsStoring()) return QERR_FAILED;
    // The list's own block carries nothing it takes.
    LONG r = stream.SkipSizedBlock();
    if (r != QERR_OK) return r;
    // The item header is 18 bytes; an unmarked header means the list carries no isotherm, and the
    // call succeeds with nothing appended.
    std::uint8_t header[18];
    r = stream.ReadItemHeader(header);
    if (r != QERR_OK) return r;
    if (!ParseLegacyHeader(header).marked) return QERR_OK;
    std::unique_ptr<CIsotherm> iso;
    r = ReadLegacyIsotherm(stream, iso);
    if (r != QERR_OK) return r;
    return AppendLegacy(std::move(iso));
}
