/*
 * Holds the lookup tables of member names, object kinds and tool types, and the base behaviour
 * shared by all analysis tools. A tool registers with its owner and may own a label. Its object
 * parameters follow the image's values except where the user overrides emissivity, distance or
 * ambient temperature. UpdateFromImage takes the image's values, recalculates through the subclass
 * and then notifies the owner. A tool persists as an archive object with a versioned record, its
 * parameters and its label, and exports a fixed-size data record.
 */
#include "anatools/AnaTool.h"

#include <cstring>

#include "QelError.h"
#include "QelRecords.h"
#include "anageom/AnaShape.h"
#include "anashapes/AnaExchange.h"
#include "anashapes/ImageAnaItem.h"
#include "anastream/AnaDataStream.h"
#include "image/FreqTable.h"
#include "anatools/AnaLabel.h"
#include "image/IRImage.h"
#include "resmodule/ValueFormatter.h"

namespace qelana {
namespace {

// One entry per member: the short name used in expressions and value texts, and a longer
// description.
struct MemberEntry {
    std::u16string_view name;
    std::u16string_view description;
};

// The spellings below are the stored and shown texts; they stay as they are.
constexpr MemberEntry kMembers[kMemberCount] = {
    {u"none", u"none"},
    {u"val", u"value"},
    {u"temp", u"temperature"},
    {u"min", u"min value"},
    {u"max", u"max value"},
    {u"avg", u"average temperature"},
    {u"stdev", u"standard deviation"},
    {u"emiss", u"emissivity"},
    {u"dist", u"object distance"},
    {u"refl", u"reflected temperature"},
    {u"atmtemp", u"atmosphere temperature"},
    {u"humid", u"humidity"},
    {u"transm", u"transmision"},
    {u"eo_temp", u"exteral optics temperature"},
    {u"eo_transm", u"exteral optics transm"},
    {u"left", u"surounding rectangle left"},
    {u"top", u"surounding rectangle top"},
    {u"width", u"surounding rectanglewidth"},
    {u"height", u"surounding rectangleheight"},
    {u"major", u"ellipse major axis"},
    {u"minor", u"ellipse minor axis"},
    {u"x0", u"reference point x-value"},
    {u"y0", u"reference point y-value"},
    {u"x1", u"second point x-value"},
    {u"y1", u"second point y-value"},
    {u"angle", u"angle"},
    {u"1q", u"first quartile"},
    {u"2q", u"second quartile"},
    {u"3q", u"third quartile"},
    {u"skew", u"skewness"},
    {u"curt", u"curtosis"},
    {u"cursor", u"line cursor"},
    {u"ref", u"Reference temperature"},
    {u"iso_temp", u"Isotherm temperature"},
    {u"wdt_temp", u"Isotherm width temperature"},
    {u"range", u"range"},
};

// Members with a bit: indices 1..31.
constexpr int kFirstBitIndex = 1;
// Table index i stands for bit i-1, so "temp" (index 2) is bit 0x2 and "3q" (index 28) is
// 0x8000000.
constexpr int kLastBitIndex = 31;

constexpr std::u16string_view kObjectKinds[kObjectKindCount] = {
    u"none", u"Spot", u"Rect", u"Ellipse", u"Polygon", u"Line", u"Formula", u"Image", u"Objparam", u"Isotherm",
    u"range"};
constexpr std::u16string_view kObjectKindDescriptions[kObjectKindCount] = {
    u"none",    u"Spotmeter", u"Rectangle", u"Ellipse",  u"PolygonArea", u"Line",
    u"Formula", u"Image",     u"Object parameters",      u"Isotherm",    u"range"};
constexpr std::u16string_view kGroups[kMemberGroupCount] = {u"none", u"object parameters", u"geometry",
                                                            u"calculated value", u"range"};
constexpr std::u16string_view kGroupsShort[kMemberGroupCount] = {u"none", u"objpar", u"geom", u"calcval",
                                                                 u"range"};

// Each tool type gives the label prefix read by SetLabel. A type missing from the table gets no
// prefix.
constexpr ToolTypeInfo kToolTypes[] = {
    {ANA_SPOT, u"Sp", 0x3001C2, 1006},    {ANA_BOX, u"Ar", 0x3C1DC, 1003},
    {ANA_ELLIPSE, u"Ar", 0x3C1DC, 1007},  {ANA_POLYGON, u"Ar", 0x3C1DC, 1009},
    {ANA_LINE, u"Li", 0xF401DC, 1010},    {ANA_POLYLINE, u"Li", 0xF401DC, 1010},
    {ANA_FORMULA, u"Fo", 0x1, 0},         {ANA_DIFF, u"Dt", 0x1, 1005},
    {ANA_LABEL, u"", 0, 0},               {ANA_MARKER, u"Mk", 0, 1021},
};

// An index outside the table gives an empty view rather than reading past the array.
template <std::size_t N>
std::u16string_view At(const std::u16string_view (&table)[N], int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : std::u16string_view{};
}

}  // namespace

std::u16string_view MemberName(int index)
{
    return index >= 0 && index < kMemberCount ? kMembers[index].name : std::u16string_view{};
}

std::u16string_view MemberDescription(int index)
{
    return index >= 0 && index < kMemberCount ? kMembers[index].description : std::u16string_view{};
}

std::u16string_view MemberNameOfBits(DWORD bits)
{
    if (bits == 0) return kMembers[0].name;
    // Only the lowest set bit counts. For example, 0x6 finds b = 1 and gives "temp", the same as
    // 0x2 does. The loop ends because bits is nonzero.
    int b = 0;
    while (!(bits & (1u << b))) ++b;
    // Bit 31 has no name of its own; it reads past the named bits.
    return MemberName(b + 1);
}

DWORD MemberBitOfName(std::u16string_view name)
{
    // Only the bit members are searched, so "none" and the names from index 32 on give 0.
    for (int i = kFirstBitIndex; i <= kLastBitIndex; ++i)
        if (kMembers[i].name == name) return 1u << (i - 1);
    return 0;
}

std::u16string_view ObjectKindName(int index) { return At(kObjectKinds, index); }
std::u16string_view ObjectKindDescription(int index) { return At(kObjectKindDescriptions, index); }
std::u16string_view MemberGroupName(int index) { return At(kGroups, index); }
std::u16string_view MemberGroupShortName(int index) { return At(kGroupsShort, index); }

const ToolTypeInfo* FindToolType(LONG type)
{
    for (const ToolTypeInfo& info : kToolTypes)
        if (info.type == type) return &info;
    return nullptr;
}

}  // namespace qelana

void CAnaColors::Write(qel::ByteWriter& out) const
{
    // Eight 32-bit values in a fixed order. Read takes them back in this same order.
    for (DWORD v : {style, shapeColor, labelBackColor, labelTextColor, solidLabelBack, solidFill, labelFontSize,
                    labelVisible})
        out.u32(v);
}

bool CAnaColors::Read(qel::ByteReader& in)
{
    // Short input leaves every field as it was.
    if (!in.has(kBytes)) return false;
    for (DWORD* p : {&style, &shapeColor, &labelBackColor, &labelTextColor, &solidLabelBack, &solidFill,
                     &labelFontSize, &labelVisible})
        *p = in.u32();
    return true;
}

CAnaTool::CAnaTool(IAnaToolOwner* owner, const RECT& bounds, LONG type, bool withLabel)
    : m_nType(type), m_bounds(bounds), m_pOwner(owner)
{
    // The tool registers before its label is made, and the label, itself a tool, registers as
    // well. Without an owner there is neither registration nor label.
    if (m_pOwner) m_pOwner->RegisterTool(this);
    if (withLabel && m_pOwner) m_pLabel = std::make_unique<CAnaLabel>(m_pOwner, bounds, this);
}

// The label is owned here (not by the item) so that its lifetime can never outrun the
// tool it points back to.
CAnaTool::~CAnaTool() = default;

DWORD CAnaTool::GetItemId() const { return m_pOwner ? m_pOwner->GetItemId() : 0; }

LONG CAnaTool::SetValueMember(DWORD member)
{
    if (member == m_nValueMember) return QERR_OK;
    // 0 always clears the member. Any other value must share a bit with the allowed set: with
    // allowed 0x6, 0x2 passes and 0x8 gives QERR_BAD_CHAR.
    if (member != 0 && !(member & m_nAllowedMembers)) return QERR_BAD_CHAR;
    m_nValueMember = member;
    return QERR_OK;
}

void CAnaTool::WriteToolRecord(CQelArchive& ar) const
{
    // The field order here is the order ReadToolRecord reads back, and the word and dword blocks
    // follow the three 16-bit override flags.
    QelRecordWriter w(kToolRecordTag, kToolRecordVersion);
    qel::ByteWriter& out = w.out();
    out.u32(static_cast<DWORD>(m_bAnyOverride));
    out.u32(GetItemId());
    out.u32(static_cast<DWORD>(m_nNumber));
    out.u32(m_nValueMember);
    out.i16(static_cast<std::int16_t>(m_bEmissOverride));
    out.i16(static_cast<std::int16_t>(m_bDistOverride));
    out.i16(static_cast<std::int16_t>(m_bAmbOverride));
    for (std::int16_t v : m_display.words) out.i16(v);
    for (DWORD v : m_display.dwords) out.u32(v);
    ar.WriteRecord(w.bytes());
}

void CAnaTool::ReadToolRecord(const QelRecord& rec)
{
    // Each version adds fields; a record shorter than its version announces is damaged.
    if (rec.version >= 3) qelsdk::RequireRecordSize(rec, kToolRecordSize);
    else if (rec.version >= 2) qelsdk::RequireRecordSize(rec, 42);
    else if (rec.version >= 1) qelsdk::RequireRecordSize(rec, 36);
    else return;

    // Fields common to every version. The item id goes to the owner, not to the tool.
    qel::ByteReader in = rec.fields();
    const LONG anyOverride = in.i32();
    const DWORD id = in.u32();
    const LONG number = in.i32();
    const DWORD member = in.u32();
    if (m_pOwner) m_pOwner->SetItemId(id);
    m_bAnyOverride = anyOverride;
    m_nNumber = number;
    m_nValueMember = member;
    if (rec.version < 2) return;
    m_bEmissOverride = in.i16();
    m_bDistOverride = in.i16();
    m_bAmbOverride = in.i16();
    if (rec.version < 3) return;
    for (std::int16_t& v : m_display.words) v = in.i16();
    for (DWORD& v : m_display.dwords) v = in.u32();

    // Word 10 set to 2 or 4 turns on the max or min marker. This applies only to line types, or to
    // area types whose word 11 is negative. Other values leave both marker flags as they were.
    const std::int16_t kind = m_display.words[10];
    const bool lineType = m_nType == ANA_LINE || m_nType == ANA_POLYLINE;
    const bool areaType = m_nType == ANA_BOX || m_nType == ANA_ELLIPSE || m_nType == ANA_POLYGON;
    if (lineType || (areaType && m_display.words[11] < 0)) {
        if (kind == 2) m_bShowMaxMarker = 1;
        if (kind == 4) m_bShowMinMarker = 1;
    }
}

void CAnaTool::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        WriteToolRecord(ar);
        // The bare tag record marks that the parameters' own data follows directly in the archive.
        qelsdk::WriteBareRecord(ar, kObjParamsTag, 0);
        m_objParams.Serialize(ar);
        if (m_pLabel) {
            qelsdk::WriteBareRecord(ar, kLabelTag, 0);
            m_pLabel->Serialize(ar);
        }
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        switch (rec.tag) {
        case kToolRecordTag:
            ReadToolRecord(rec);
            break;
        case kObjParamsTag:
            // The parameters read their data from the archive, not from this record.
            m_objParams.Serialize(ar);
            break;
        case kLabelTag:
            // Without a label the label's object that follows is skipped as a nested object.
            if (m_pLabel) m_pLabel->Serialize(ar);
            break;
        default:
            // Unknown tags are passed over, so newer records do not stop the load.
            break;
        }
    });
}

void CAnaTool::TakeImageParams(CIRImage& image)
{
    const CQelObjParams* ip = image.GetObjParams();
    if (!ip) return;
    // With no override at all, every image value is copied, but the tool's own output type and
    // distance unit are put back afterwards.
    if (!m_bAnyOverride) {
        const LONG output = m_objParams.GetOutputType();
        const LONG unit = m_objParams.GetDistUnit();
        m_objParams.CopyValues(*ip);
        m_objParams.SetOutputType(output);
        m_objParams.SetDistUnit(unit);
        return;
    }
    // The own record keeps kelvin and metres, so taking the image's stored values is the
    // same as taking them in the image's output unit and the current distance unit.
    if (!m_bEmissOverride) {
        m_objParams.SetEmissivity(ip->GetEmissivity());
        m_objParams.EnableEmissivity(false);
    }
    if (!m_bAmbOverride) {
        m_objParams.SetAmbTemp(ip->GetAmbTemp());
        m_objParams.EnableAmbTemp(false);
    }
    if (!m_bDistOverride) {
        m_objParams.SetDistance(ip->GetDistance());
        m_objParams.EnableDistance(false);
    }
}

LONG CAnaTool::UpdateFromImage(CIRImage* image, DWORD& changes)
{
    DWORD local = changes;
    // Only these change bits make the tool take the image's parameters. Output type and distance
    // unit come first, so TakeImageParams keeps them.
    if (image && (changes & (ANACHG_OBJPARAMS | ANACHG_OUTPUT | ANACHG_IMAGE_PARAMS))) {
        if (const CQelObjParams* ip = image->GetObjParams()) {
            m_objParams.SetOutputType(ip->GetOutputType());
            m_objParams.SetDistUnit(ip->GetDistUnit());
        }
        TakeImageParams(*image);
        local |= ANACHG_PARAMS_TAKEN;
    }
    // The subclass recalculates with the local bits, which may include ANACHG_PARAMS_TAKEN, and
    // may add bits of its own.
    const LONG result = Recalculate(image, local);
    changes |= local | ANACHG_DATA;
    // The owner is told on every call, with ANACHG_DATA added even when nothing was recalculated.
    if (m_pOwner) m_pOwner->OnToolChanged(this, changes);
    return result;
}

LONG CAnaTool::SetObjParams(CIRImage* image, bool bEmiss, double fEmiss, bool bDist, double fDist, bool bAmb,
                            double fAmb)
{
    const CQelObjParams* ip = image ? image->GetObjParams() : nullptr;
    // A given ambient temperature is read in the image's output unit, or in the tool's own unit
    // without an image.
    const LONG output = image ? image->GetOutputType() : m_objParams.GetOutputType();
    LONG result = QERR_OK;

    // One parameter: the given value and the override, or the image's value without it.
    auto apply = [&](bool bSet, LONG& toolFlag, auto setGiven, auto takeImage, auto enable) {
        if (bSet) {
            // A rejected value sets the result to QERR_OUT_OF_RANGE and leaves that parameter's
            // flag and enable state as they were. The remaining parameters are still applied.
            if (setGiven() != QERR_OK) {
                result = QERR_OUT_OF_RANGE;
                return;
            }
            enable(true);
            toolFlag = 1;
        } else {
            // Without an image nothing is copied, but the override is still cleared.
            if (ip) takeImage();
            enable(false);
            toolFlag = 0;
        }
    };
    apply(
        bEmiss, m_bEmissOverride, [&] { return m_objParams.SetEmissivity(fEmiss); },
        [&] { m_objParams.SetEmissivity(ip->GetEmissivity()); },
        [&](bool on) { m_objParams.EnableEmissivity(on); });
    apply(
        bDist, m_bDistOverride, [&] { return m_objParams.SetDistanceInUnit(fDist); },
        [&] { m_objParams.SetDistance(ip->GetDistance()); }, [&](bool on) { m_objParams.EnableDistance(on); });
    apply(
        bAmb, m_bAmbOverride, [&] { return m_objParams.SetAmbTempInUnit(output, fAmb); },
        [&] { m_objParams.SetAmbTemp(ip->GetAmbTemp()); }, [&](bool on) { m_objParams.EnableAmbTemp(on); });
    // The overall flag is rebuilt from the three, so TakeImageParams sees the same state.
    m_bAnyOverride = (m_bEmissOverride || m_bDistOverride || m_bAmbOverride) ? 1 : 0;
    return result;
}

bool CAnaTool::GetShapeFacts(AnaShapeFacts& facts)
{
    CAnaShape* shape = GetShape();
    // Without a shape the facts are left untouched, and GetAnaData writes zeros in their place.
    if (!shape) return false;
    facts.rect = shape->GetRect();
    facts.visible = shape->IsVisible() ? 1 : 0;
    facts.color = shape->GetColor();
    facts.selected = shape->IsSelected() ? 1 : 0;
    return true;
}

bool CAnaTool::GetShapePoints(std::vector<POINT>& points)
{
    CAnaShape* shape = GetShape();
    if (!shape) return false;
    shape->GetPoints(points);
    return true;
}

LONG CAnaTool::GetAnaData(std::span<std::uint8_t, qelana::kAnaDataRecordSize> record, CIRImage* image)
{
    AnaShapeFacts shape;
    const bool hasShape = GetShapeFacts(shape);
    const LONG output = image ? image->GetOutputType() : m_objParams.GetOutputType();

    // The trailing numbers give each field's byte offset. For example, four 32-bit fields end at
    // 16, and the 64-unit label ends at 144.
    qel::ByteWriter out;
    out.u32(static_cast<DWORD>(qelana::kAnaDataRecordSize));
    out.u32(GetItemId());
    out.u32(static_cast<DWORD>(m_nNumber));
    out.u32(static_cast<DWORD>(m_nType));
    // The field holds 64 units with the terminator: a longer label is cut to 63.
    out.fixedWideString(m_pLabel ? std::u16string_view(m_pLabel->GetLabelText()) : std::u16string_view{},
                        qelana::kAnaDataLabelUnits);
    out.u32(static_cast<DWORD>(m_bAnyOverride));                      // 144
    out.f32(m_objParams.GetEmissivity());                              // 148
    out.u32(static_cast<DWORD>(m_bEmissOverride));                    // 152
    // Without an image the ambient temperature is written as 0, although its override flag is
    // still written.
    out.f32(image ? static_cast<float>(m_objParams.GetAmbTempInUnit(output)) : 0.0f);  // 156
    out.u32(static_cast<DWORD>(m_bAmbOverride));                      // 160
    out.zeros(4);                                                      // 164
    out.f32(static_cast<float>(m_objParams.GetDistanceInUnit()));      // 168
    out.u32(static_cast<DWORD>(m_bDistOverride));                     // 172
    out.zeros(204 - 176);
    out.u32(static_cast<DWORD>(m_objParams.GetOutputType()));          // 204
    out.u32(static_cast<DWORD>(m_objParams.GetDistUnit()));            // 208
    out.zeros(244 - 212);
    out.i32(hasShape ? shape.rect.left : 0);                           // 244
    out.i32(hasShape ? shape.rect.top : 0);
    out.i32(hasShape ? shape.rect.right : 0);
    out.i32(hasShape ? shape.rect.bottom : 0);
    out.u32(hasShape ? static_cast<DWORD>(shape.visible) : 0);        // 260
    out.u32(hasShape ? shape.color : 0);                               // 264
    const CAnaLabel* label = m_pLabel.get();
    out.u32(label ? label->GetBackColor() : 0);                        // 268
    out.u32(label ? label->GetColor() : 0);                        // 272
    out.u32(label ? static_cast<DWORD>(label->SolidBackground()) : 0); // 276
    out.u32(hasShape ? static_cast<DWORD>(shape.solidFill) : 0);      // 280
    out.u32(label ? static_cast<DWORD>(label->GetFontSize()) : 0);     // 284
    out.u32(label ? static_cast<DWORD>(label->IsVisible()) : 0);       // 288
    out.zeros(4);                                                      // 292
    // Each slot takes 16 bytes: an 8-byte value and two 4-byte ints. By the offsets, the slots
    // span 296 to 440.
    for (const AnaValue& v : m_values.slot) {                          // 296
        out.f64(v.value);
        out.i32(v.state);
        out.i32(v.word);
    }
    out.u32(hasShape ? static_cast<DWORD>(shape.selected) : 0);       // 440
    out.u32(m_nValueMember);                                           // 444
    out.u32(m_nAllowedMembers);                                        // 448
    // Padding to the full size lets the copy below take exactly record.size() bytes.
    out.zeros(qelana::kAnaDataRecordSize - out.size());
    std::memcpy(record.data(), out.data().data(), record.size());
    return QERR_OK;
}

std::u16string CAnaTool::SetLabel(LONG number)
{
    // The number is kept even without a label.
    m_nNumber = number;
    if (!m_pLabel) return {};
    const qelana::ToolTypeInfo* info = qelana::FindToolType(m_nType);
    std::u16string text(info ? info->prefix : std::u16string_view{});
    // A marker's label is its prefix alone. Other tools append the decimal number, so spot number
    // 3 gives "Sp3".
    if (m_nType != ANA_MARKER) {
        for (char c : std::to_string(number)) text.push_back(static_cast<char16_t>(c));
    }
    // The owner hears of the change only when the text differs.
    m_pLabel->SetLabelText(text, true);
    return m_pLabel->GetLabelText();
}

std::u16string CAnaTool::BuildValueText(DWORD member, CIRImage* image)
{
    if (!image) return {};
    AnaValue value;
    if (!GetValue(member, value, image)) return {};
    std::u16string text = u":";
    // A difference tool shows only ":" and the value. Others insert the member name, so 0x2 gives
    // ":temp " and then the value.
    if (m_nType != ANA_DIFF) {
        text += qelana::MemberNameOfBits(member);
        text += u' ';
    }
    CValueFormatterW fmt;
    fmt.Init(false, false, 1, false);
    // When nothing is formatted the text stays at ":" and the name.
    if (const char16_t* s = fmt.Format({value.value, value.state}, static_cast<int>(image->GetOutputType())))
        text += s;
    return text;
}

std::u16string CAnaTool::GetTooltipText(CIRImage* image)
{
    if (!m_pLabel) return {};
    std::u16string text = m_pLabel->GetLabelText() + u":";
    AnaValue value;
    const char16_t* formatted = nullptr;
    CValueFormatterW fmt;
    if (image && GetValue(TooltipMember(), value, image)) {
        fmt.Init(true, true, 1, false);
        formatted = fmt.Format({value.value, value.state}, static_cast<int>(image->GetOutputType()));
    }
    // "-" stands in when there is no image, no value or no formatted text.
    text += formatted ? std::u16string_view(formatted) : std::u16string_view(u"-");
    // Line breaks are removed so the tooltip stays on one line.
    std::erase_if(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
    return text;
}

void CAnaTool::OnAnalysisChanged(CAnaTool*, DWORD) {}
void CAnaTool::OnAnalysisAdded(IAnaToolOwner*) {}

void CAnaTool::CopyFrom(const CAnaTool& other)
{
    m_objParams.CopyValues(other.m_objParams);
    m_bAnyOverride = other.m_bAnyOverride;
}

HRESULT CAnaTool::GetIRValues(IStream* stream)
{
    std::vector<qel::anadata::AnaDataValue> values;
    values.reserve(m_valueArray.size());
    // Each stored value is copied field by field into the stream's value type, in the same order.
    for (const AnaValue& v : m_valueArray) values.push_back({v.value, v.state, v.word});
    return WriteAnaIRValues(stream, values);
}

LONG CAnaTool::GetFreqTable(QelFreqTable& table, CIRImage*)
{
    // The base tool has no frequency table: it reports none counted and returns
    // QERR_NO_FREQ_TABLE.
    table.counted = 0;
    return QERR_NO_FREQ_TABLE;
}

LONG CAnaTool::ApplySettings(const CAnaLegacyRecord* record)
{
    if (!record) return QERR_ARCHIVE_FORMAT;
    // A tool without a shape accepts the record and changes nothing.
    if (CAnaShape* shape = GetShape()) qelana::ApplyLegacy(*this, *shape, *record, true);
    return QERR_OK;
}

LONG CAnaTool::ExchangeImageItem(CImageAnaItem* item, bool toTool)
{
    CAnaShape* shape = GetShape();
    if (!item || !shape) return 0;
    if (!toTool) {
        qelana::ToolToItem(*this, *shape, *item);
        return 1;
    }
    // The tool's marker flags are passed in so that ItemToTool can change them, and the results
    // are then applied together.
    bool showMax = m_bShowMaxMarker != 0;
    bool showMin = m_bShowMinMarker != 0;
    qelana::ItemToTool(*this, *shape, *item, showMax, showMin);
    SetMarkerFlags(showMax, showMin);
    return 1;
}
