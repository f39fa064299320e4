/*
 * Measures along an open path. The poly-shape half holds the vertices, and BuildSides turns each
 * pair of consecutive vertices into a segment. Recalculate fills the statistics, one value per
 * path pixel in the value array, and the optional hottest and coldest markers. GetValue,
 * GetAnaData and the cursor read those stored results, so they reflect the last recalculation.
 * Image items and legacy records go through the shared qelana conversions, with the cursor flag
 * and index added here.
 */
#include "anashapes/AnaLine.h"

#include <cstring>

#include "QelError.h"
#include "anashapes/AnaExchange.h"
#include "anashapes/ImageAnaItem.h"
#include "anashapes/ToolCommon.h"
#include "archive/QelArchive.h"
#include "bytes/ByteCursor.h"
#include "image/IRImage.h"

namespace {

// The cursor block of the data record.
constexpr std::size_t kCursorFlagAt = 212;
// The value at 216 takes 16 bytes (f64, i32, i32, as PutValue writes them), so the index follows
// at 232.
constexpr std::size_t kCursorValueAt = 216;
constexpr std::size_t kCursorIndexAt = 232;
// The pixel's x goes at 236 and its y at 240.
constexpr std::size_t kCursorPixelAt = 236;

// The image's own value of a pixel (no own object parameters); false for a pixel outside
// the image or an invalid one.
bool ImageValueAt(CIRImage& image, POINT p, double& value)
{
    // A coordinate outside the image gives false before any sample is read.
    if (p.x < 0 || p.y < 0 || p.x >= image.GetWidth() || p.y >= image.GetHeight()) return false;
    LONG raw = 0;
    if (image.GetSampleKind() == SAMPLES_16BIT) {
        const WORD* s = image.GetSample16(p);
        if (!s) return false;
        raw = *s;
    } else {
        const BYTE* s = image.GetSample8(p);
        if (!s) return false;
        raw = *s;
    }
    const CValueTable& table = image.GetValueTable();
    // A non-empty table decides by the entry's state: a nonzero state gives the table's value, and
    // false when that state is VSTATE_INVALID. State zero falls through to the image's own
    // conversion.
    if (!table.IsEmpty()) {
        const LONG i = table.ClampedIndex(raw);
        if (const BYTE state = table.States()[i]; state != 0) {
            value = table.Values()[i];
            return state != VSTATE_INVALID;
        }
    }
    AnaValue v;
    image.RawToValue(static_cast<WORD>(raw), v);
    value = static_cast<float>(v.value);
    return v.state != VSTATE_INVALID;
}

// Writes 16 bytes at offset at: the value as f64, then state and word as i32.
void PutValue(std::span<std::uint8_t, qelana::kAnaDataRecordSize> record, std::size_t at, const AnaValue& v)
{
    qel::ByteWriter w;
    w.f64(v.value);
    w.i32(v.state);
    w.i32(v.word);
    std::memcpy(record.data() + at, w.data().data(), w.data().size());
}

void PutI32(std::span<std::uint8_t, qelana::kAnaDataRecordSize> record, std::size_t at, LONG v)
{
    qel::ByteWriter w;
    w.i32(v);
    std::memcpy(record.data() + at, w.data().data(), w.data().size());
}

}  // namespace

CAnaLine::CAnaLine(IAnaToolOwner* owner, const RECT& bounds, LONG nType, bool withLabel)
    : CAnaTool(owner, bounds, nType, withLabel), CPolyShape(nType)
{
    // The bounds are kept for the cursor, which Serialize gives them again after loading.
    m_rcBounds = bounds;
    SetAllowedMembers(kLineMembers);
}

CAnaLine::~CAnaLine() { SetSubShapes(nullptr, nullptr); }

// ---------------------------------------------------------------------------------------
// Storage

void CAnaLine::Serialize(CQelArchive& ar)
{
    CPolyShape::Serialize(ar);
    CAnaTool::Serialize(ar);
    // Cursor objects are read or written only when this object has a cursor at that moment.
    if (m_pCursor) m_pCursor->Serialize(ar);
    qelshapes::SerializeToolLevel(ar, TAG_ANALINE);
    // After loading, the cursor gets the kept bounds and is placed again.
    if (!ar.IsStoring() && m_pCursor) {
        m_pCursor->SetBoundsRect(m_rcBounds);
        PlaceCursor(false);
    }
}

LONG CAnaLine::LegacyLoad(CLegacyStream& stream)
{
    return qelshapes::LegacyLoad(stream, [this](const CAnaLegacyRecord& rec) {
        // Records from a stream set the shape colour after the points; ApplySettings, for records
        // in memory, sets it before them.
        qelana::ApplyLegacy(*this, *this, rec, false);
        ApplyLegacyCursor(rec);
    });
}

LONG CAnaLine::ApplySettings(const CAnaLegacyRecord* record)
{
    if (!record) return QERR_ARCHIVE_FORMAT;
    qelana::ApplyLegacy(*this, *this, *record, true);
    ApplyLegacyCursor(*record);
    return QERR_OK;
}

void CAnaLine::ApplyLegacyCursor(const CAnaLegacyRecord& rec)
{
    // A legacy record can switch the cursor on but never off.
    if (rec.nVersion == 0 || !rec.bCursor) return;
    (void)EnableCursor(TRUE);
    (void)SetCursorIndex(rec.nCursorIndex);
}

LONG CAnaLine::ExchangeImageItem(CImageAnaItem* item, bool toTool)
{
    if (!item) return 0;
    // From the tool: always returns 1, and the item's cursor fields are set only when the line has
    // a cursor.
    if (!toTool) {
        qelana::ToolToItem(*this, *this, *item);
        if (m_pCursor) {
            item->bCursor = 1;
            item->nCursorIndex = GetCursorIndex();
        }
        return 1;
    }
    // Starting from the tool's own flags means a zero flag in the item leaves them; the merged
    // result is then stored.
    bool showMax = ShowMaxMarker();
    bool showMin = ShowMinMarker();
    qelana::ItemToTool(*this, *this, *item, showMax, showMin);
    SetMarkerFlags(showMax, showMin);
    (void)EnableCursor(item->bCursor ? TRUE : FALSE);
    if (item->bCursor) (void)SetCursorIndex(item->nCursorIndex);
    return 1;
}

// ---------------------------------------------------------------------------------------
// The measurement

bool CAnaLine::BuildSides(std::vector<CLineSegment>& sides, std::int64_t& length) const
{
    sides.clear();
    std::vector<POINT> v;
    GetPoints(v);
    // The length is set before the check, so on false the caller can tell a path that is too long
    // from one with too few vertices.
    length = PathLength(v);
    if (v.size() < 2 || length > kMaxLinePath) return false;
    sides.reserve(v.size() - 1);
    // Side i joins vertex i-1 to vertex i, so three vertices give two sides.
    for (std::size_t i = 1; i < v.size(); ++i) sides.emplace_back(v[i - 1], v[i]);
    return true;
}

LONG CAnaLine::Recalculate(CIRImage* image, DWORD& changes)
{
    const RECT& bounds = CAnaShape::GetBounds();
    // Markers are created the first time they are needed and then kept; SetSubShapes gets null for
    // any that is absent.
    if (ShowMaxMarker() && !m_pMax) m_pMax = std::make_unique<CExtremumMarker>(1, bounds);
    if (ShowMinMarker() && !m_pMin) m_pMin = std::make_unique<CExtremumMarker>(0, bounds);
    SetSubShapes(m_pMax.get(), m_pMin.get());
    // The markers are set up even when there is no image to measure.
    if (!image) return QERR_OUT_OF_RANGE;
    // Bit 0x400 is added to changes on every recalculation of a line that has a cursor.
    if (m_pCursor) changes |= 0x400;

    std::vector<CLineSegment> sides;
    std::int64_t length = 0;
    if (!BuildSides(sides, length)) return length > kMaxLinePath ? QERR_FAILED : QERR_OUT_OF_RANGE;
    std::vector<AnaValue>& values = ValueArray();
    // The array is sized to the path length and reset, so the statistics fill one value per path
    // pixel.
    values.assign(static_cast<std::size_t>(length), AnaValue{});

    if (m_pMax || m_pMin) {
        // The first hottest and coldest valid pixel along the sides; a search from the
        // first valid pixel finds them whatever range the values have.
        bool haveMax = false;
        bool haveMin = false;
        double best = 0.0;
        double least = 0.0;
        POINT hot{};
        POINT cold{};
        for (const CLineSegment& side : sides) {
            for (const POINT& p : side.Path()) {
                double v = 0.0;
                // Invalid pixels are skipped; if all of them are invalid, neither marker gets a
                // point.
                if (!ImageValueAt(*image, p, v)) continue;
                // Strict comparisons keep the first of equal values: for values 3, 7, 7 the first
                // 7 is marked.
                if (!haveMax || v > best) {
                    haveMax = true;
                    best = v;
                    hot = p;
                }
                if (!haveMin || v < least) {
                    haveMin = true;
                    least = v;
                    cold = p;
                }
            }
        }
        if (m_pMax && haveMax) (void)m_pMax->AddPoint(hot, FALSE);
        if (m_pMin && haveMin) (void)m_pMin->AddPoint(cold, FALSE);
    }

    std::vector<PixelPath> paths;
    paths.reserve(sides.size());
    // Each side's pixel path becomes one entry; the statistics go to Values() and the per-pixel
    // values to the array.
    for (const CLineSegment& side : sides) paths.emplace_back(side.Path());
    return image->GetPolylineStatistics(paths, Values(), &values, GetMeasureParams());
}

bool CAnaLine::GetValue(DWORD member, AnaValue& out, CIRImage* image)
{
    switch (member) {
    // These four come from the slots filled by the last Recalculate; the image is not read.
    case VM_MIN: out = GetValues().slot[ANASLOT_MIN]; return true;
    case VM_MAX: out = GetValues().slot[ANASLOT_MAX]; return true;
    case VM_AVG: out = GetValues().slot[ANASLOT_AVG]; return true;
    case VM_STDEV: out = GetValues().slot[ANASLOT_STDDEV]; return true;
    default: break;
    }
    if (qelshapes::ParamValue(*this, member, out, image)) return true;
    if (member == VM_LINE_CURSOR) {
        if (!m_pCursor) return false;
        // The array belongs to the last recalculation; an index beyond it reads nothing.
        const LONG index = GetCursorIndex();
        const std::vector<AnaValue>& values = GetValueArray();
        if (index < 0 || static_cast<std::size_t>(index) >= values.size()) return false;
        out = values[static_cast<std::size_t>(index)];
        return true;
    }
    std::vector<POINT> v;
    GetPoints(v);
    if (v.size() < 2) return false;
    switch (member) {
    // The remaining members give the first vertex's x and y, then the last vertex's x and y.
    case 0x100000: return qelshapes::Valid(out, v.front().x);
    case 0x200000: return qelshapes::Valid(out, v.front().y);
    case 0x400000: return qelshapes::Valid(out, v.back().x);
    case 0x800000: return qelshapes::Valid(out, v.back().y);
    default: return false;
    }
}

LONG CAnaLine::GetAnaData(std::span<std::uint8_t, qelana::kAnaDataRecordSize> record, CIRImage* image)
{
    // The common record is written first; the cursor fields then overwrite their fixed offsets in
    // it.
    const LONG r = CAnaTool::GetAnaData(record, image);
    if (!m_pCursor) return r;
    const LONG index = GetCursorIndex();
    const std::vector<AnaValue>& values = GetValueArray();
    const bool inside = index >= 0 && static_cast<std::size_t>(index) < values.size();
    PutI32(record, kCursorFlagAt, 1);
    // An index outside the array still writes the flag, index and pixel, but with a zeroed value
    // of state 0.
    PutValue(record, kCursorValueAt, inside ? values[static_cast<std::size_t>(index)] : AnaValue{0.0, 0, 0});
    PutI32(record, kCursorIndexAt, index);
    const POINT p = GetCursorPoint();
    PutI32(record, kCursorPixelAt, p.x);
    PutI32(record, kCursorPixelAt + 4, p.y);
    return r;
}

LONG CAnaLine::GetFreqTable(QelFreqTable& table, CIRImage* image)
{
    if (!image) return QERR_OUT_OF_RANGE;
    std::vector<CLineSegment> sides;
    std::int64_t length = 0;
    // Both too few vertices and a too-long path return QERR_FAILED here, unlike in Recalculate.
    if (!BuildSides(sides, length)) return QERR_FAILED;
    std::vector<PixelPath> paths;
    paths.reserve(sides.size());
    for (const CLineSegment& side : sides) paths.emplace_back(side.Path());
    return image->GetPolylineHistogram(paths, table, GetMeasureParams());
}

// ---------------------------------------------------------------------------------------
// The shape half

bool CAnaLine::GetShapeFacts(AnaShapeFacts& facts)
{
    facts.rect = GetRect();
    facts.visible = m_bVisible;
    facts.color = m_crOutline;
    facts.solidFill = m_bSolidFill;
    facts.selected = m_bSelected;
    return true;
}

void CAnaLine::SetColors(const CAnaColors& colors)
{
    SetColor(colors.shapeColor);
    // A style of 0 hides the line; any other style shows it.
    SetVisible(colors.style != 0);
    m_bSolidFill = static_cast<LONG>(colors.solidFill);
}

void CAnaLine::CursorChanged(DWORD bits)
{
    // Cursor changes reach the owner with the same bits; without an owner they are dropped.
    if (IAnaToolOwner* owner = GetOwner()) owner->OnToolChanged(this, bits);
}

void CAnaLine::CopyFrom(const CAnaTool& other)
{
    const auto* line = dynamic_cast<const CAnaLine*>(&other);
    if (!line) {
        CAnaTool::CopyFrom(other);
        return;
    }
    // For a line, the common tool part is copied first, then overrides, colours, visibility and
    // size.
    CAnaTool::CopyFrom(other);
    qelshapes::CopyOverrides(*this, other);
    m_crOutline = line->m_crOutline;
    m_crTrack = line->m_crTrack;
    m_bVisible = line->m_bVisible;
    m_nSize = line->m_nSize;
    // The creating flag comes along: a copy of a finished line is finished, and its
    // EndTrack must not drop a vertex.
    CopyVertexState(*line);
    SetMarkerFlags(line->ShowMaxMarker(), line->ShowMinMarker());
    SetDisplayBlock(line->GetDisplayBlock());
    (void)EndTrack();
    // The cursor goes to the same pixel of the path: its index, not its position on a side.
    if (line->HasCursor()) (void)SetCursorIndex(line->GetCursorIndex());
}
