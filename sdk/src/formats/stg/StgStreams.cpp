// The streams of a structured-storage image file: their roles, the kind of source image
// they describe, the derived data record, the serialized measurement tools and the SDK's
// own measurement stream. Every stream is outside input: each object and record is read
// through a bounded cursor, and one that does not fit ends what it belongs to.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "QelError.h"
#include "QelRecords.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"
#include "bytes/ByteCursor.h"
#include "formats/fixed/FixedFile.h"
#include "formats/stg/StgFile.h"
#include "formats/tiff/TiffFile.h"
#include "imagefile/ImageTypeDetector.h"
#include "image/ImageScale.h"
#include "isotherm/Isotherm.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"

namespace {

// Stream names of the root storage, looked up through FindStream without case.
constexpr char16_t kImageBlock[] = u"Image Block";
constexpr char16_t kCameraDetails[] = u"Camera Details";
constexpr char16_t kTemperatureInfo[] = u"Temperature Information";
constexpr char16_t kImageTools[] = u"Image Tools";
constexpr char16_t kIsotherms[] = u"Isotherms";
constexpr char16_t kOverrides[] = u"TransmissionOverrides";
constexpr char16_t kDerivedData[] = u"VOKR Data";
constexpr char16_t kMeasurements[] = u"VOKR Mdef Data";

// kDerivedSize is the size of the "VOKR Data" record that BuildDerivedData writes. kTempTailSize
// is the tail at the end of "Temperature Information" whose first two floats that record takes.
constexpr std::size_t kDerivedSize = 68;
constexpr std::size_t kTempTailSize = 12;
// A head word of 0xFFFF starts a new class record. A word with the top bit set names a class
// already read, by its number.
constexpr std::uint16_t kNewClass = 0xFFFF;
constexpr std::uint16_t kClassTagBit = 0x8000;

// The measurement stream's layout: a 24-byte header, each analysis record a 118-byte fixed part
// plus label and points, each isotherm record a 55-byte fixed part plus label, and operand blocks
// of nine u32.
constexpr std::size_t kMdefHeaderSize = 24;
constexpr std::size_t kMdefAnaFixed = 118;
constexpr std::size_t kMdefIsoFixed = 55;
constexpr std::size_t kOperandBlockSize = 36;

// A missing block or one without data gives an empty span, so every parser reads nothing from it.
std::span<const BYTE> BytesOf(const CFileBlock* block)
{
    if (!block || !block->Data()) return {};
    return {block->Data(), block->Size()};
}

// ---- serialized objects ---------------------------------------------------------------

// Reads the heads of serialized objects: a new class record, or the tag of a class seen
// before. Classes and objects are counted in reading order from 1.
class ObjectStream {
public:
    explicit ObjectStream(std::span<const BYTE> bytes) : r(bytes) {}

    // The class of the next object; false when its head is neither.
    bool Head(std::string& cls, std::uint16_t* pTag = nullptr)
    {
        const std::uint16_t word = r.u16();
        if (pTag) *pTag = word;
        if (r.failed()) return false;
        if (word == kNewClass) {
            r.u16();  // schema
            const std::uint16_t length = r.u16();
            const auto name = r.bytes(length);
            // The count is capped so that a class number with the tag bit set stays below 0xFFFF,
            // the new-class word.
            if (r.failed() || m_nCount >= 0x7FFE) return false;
            cls.assign(name.begin(), name.end());
            // The class takes the next number and the object the one after it. So a stream's first
            // object registers tag 0x8001 and counts 2, and a later object naming tag 0x8001
            // counts 3.
            m_classes[static_cast<std::uint16_t>(kClassTagBit | ++m_nCount)] = cls;
            ++m_nCount;
            return true;
        }
        // A word without the tag bit is neither a new class nor a known tag.
        if (!(word & kClassTagBit)) return false;
        const auto it = m_classes.find(word);
        if (it == m_classes.end()) return false;
        cls = it->second;
        ++m_nCount;
        return true;
    }

    // Texts carry a one-byte length, so each holds at most 255 characters.
    void SkipText()
    {
        const std::uint8_t n = r.u8();
        r.skip(n);
    }

    std::string Text()
    {
        const std::uint8_t n = r.u8();
        const auto chars = r.bytes(n);
        return std::string(chars.begin(), chars.end());
    }

    // The part every object but the polyline profile starts with; labelTail is the number of
    // bytes after the third text (60, or 68 for a label).
    void Common(std::int16_t& number, std::uint8_t& shape, std::size_t labelTail = 60)
    {
        // A 2-byte word is skipped, then the object's number and shape byte are read. Two texts, 7
        // bytes and a third text follow, and the tail after them is skipped.
        r.skip(2);
        number = r.i16();
        shape = r.u8();
        SkipText();
        SkipText();
        r.skip(7);
        SkipText();
        r.skip(labelTail);
    }

    qel::ByteReader r;

private:
    std::map<std::uint16_t, std::string> m_classes;
    std::uint16_t m_nCount = 0;
};

// The switches and values every measuring object carries: reflected temperature and
// emissivity, each with a switch.
struct OwnValues {
    std::uint16_t reflSwitch = 0;
    std::uint16_t emisSwitch = 0;
    float refl = 0.0f;
    float emis = 0.0f;
};

// Reads 12 bytes: two u16 switches, then the reflected temperature and the emissivity as floats.
OwnValues ReadOwnValues(qel::ByteReader d)
{
    OwnValues v;
    v.reflSwitch = d.u16();
    v.emisSwitch = d.u16();
    v.refl = d.f32();
    v.emis = d.f32();
    return v;
}

// A value of output code nCode in kelvin through the image's conversion; false when the
// image has no temperature for it.
bool SignalToKelvin(CIRImage& image, LONG nCode, double value, double& kelvin)
{
    // The value is turned into a raw sample of code nCode, rounded and clamped to a WORD, then
    // converted through the image as a kelvin temperature. `kelvin` is written only on success.
    if (!std::isfinite(value)) return false;
    const double raw = image.ValueToRaw(value, nCode);
    AnaValue out{};
    if (!image.RawToValueIn(qelsdk::SaturateRound<WORD>(raw), OUT_TEMP + 2, out)) return false;
    if (!std::isfinite(out.value)) return false;
    kelvin = out.value;
    return true;
}

// A value of the file's unit kind in kelvin; false when it has none.
bool KindToKelvin(WORD kind, double value, CIRImage* image, double& kelvin)
{
    // Kind 2 is Celsius and kind 8 Fahrenheit: 77 gives (77 + 459.67) × 5/9 = 298.15 K. Kinds 1
    // and 16 are signals. Any other non-zero kind is taken as kelvin already.
    switch (kind) {
    case 0: return false;
    case 2: kelvin = value + 273.15; return true;
    case 8: kelvin = (value + 459.67) * 0.5555555555555556; return true;
    case 1:
    case 16: {
        // A signal becomes a temperature through the image's calibration, whatever the
        // image shows at the moment.
        return image && SignalToKelvin(*image, kind == 1 ? OUT_OBJSIG + 2 : OUT_SIGNAL + 2, value, kelvin);
    }
    default: kelvin = value; return true;
    }
}

void ApplyOwnValues(CImageAnaItem& item, const OwnValues& v, const qelstg::ToolContext& ctx)
{
    bool own = false;
    // Emissivity is taken only when its switch is on, it is positive and the parameters accept it.
    // The reflected temperature is taken only when its switch is on, it converts to a positive
    // kelvin value and is accepted. bOwnObjParams is set only when at least one of the two was
    // taken.
    if (v.emisSwitch && v.emis > 0.0f && item.objParams.SetEmissivity(v.emis) == QERR_OK) {
        item.objParams.EnableEmissivity(true);
        own = true;
    }
    double kelvin = 0.0;
    if (v.reflSwitch && KindToKelvin(ctx.nUnitKind, v.refl, ctx.pImage, kelvin) && kelvin > 0.0 &&
        item.objParams.SetAmbTemp(kelvin) == QERR_OK) {
        item.objParams.EnableAmbTemp(true);
        own = true;
    }
    if (own) item.bOwnObjParams = 1;
}

// Stored coordinates are divided by 32 with truncation toward zero: 100 gives 3, -40 gives -1.
POINT ToPixel(std::int16_t x, std::int16_t y) { return POINT{x / 32, y / 32}; }

struct Operand {
    LONG type = 0;
    LONG number = 0;
    bool area = false;
};

// Only the first four characters choose the kind. The number is the first run of digits, which
// stops once the value reaches 100000000. For example, "Spot12" gives a spot numbered 12, "Area 3"
// gives type 28 and number 3, and "Line1" is refused.
bool ParseOperand(const std::string& text, Operand& op)
{
    const std::string head = text.substr(0, 4);
    if (head == "Spot")
        op.type = ANA_SPOT;
    else if (head == "Area")
        op.type = 28;  // any of box, ellipse and polygon
    else
        return false;
    op.area = op.type != ANA_SPOT;
    const auto first = std::find_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    LONG n = 0;
    for (auto it = first; it != text.end() && *it >= '0' && *it <= '9' && n < 100000000; ++it) n = n * 10 + (*it - '0');
    op.number = n;
    return true;
}

// Nine u32: a leading 0, two 1s, the two operand types, their numbers and their members.
// ReadMeasurementStream skips the leading word and restores only the other 32 bytes.
void PutOperandBlock(CImageAnaItem& item, const Operand& a, LONG memberA, const Operand& b, LONG memberB)
{
    qel::ByteWriter w;
    w.u32(0);  // relative
    w.u32(1);
    w.u32(1);
    w.u32(static_cast<std::uint32_t>(a.type));
    w.u32(static_cast<std::uint32_t>(b.type));
    w.u32(static_cast<std::uint32_t>(a.number));
    w.u32(static_cast<std::uint32_t>(b.number));
    w.u32(static_cast<std::uint32_t>(memberA));
    w.u32(static_cast<std::uint32_t>(memberB));
    std::memcpy(item.operandBlock.data(), w.data().data(), kOperandBlockSize);
}

}  // namespace

// ---- the tools of "Image Tools" and "Isotherms" -----------------------------------------

namespace qelstg {

StoredItemList ParseImageTools(std::span<const BYTE> stream, const ToolContext& ctx)
{
    StoredItemList items;
    ObjectStream in(stream);
    // A negative count reads nothing. Any object that does not fit, or any unknown class, ends the
    // list with the items made so far.
    LONG count = in.r.i16();
    LONG nextId = 0;
    LONG diffNumber = 0;
    auto make = [&](LONG type, LONG number) {
        auto item = std::make_unique<CImageAnaItem>();
        item->nType = type;
        item->nNumber = number;
        // Every item made, difference items included, takes the next running id from 1 in nUnused.
        item->nUnused = ++nextId;
        return item;
    };
    for (LONG i = 0; i < count; ++i) {
        std::string cls;
        if (!in.Head(cls)) break;
        std::int16_t number = 0;
        std::uint8_t shape = 0;
        std::unique_ptr<CImageAnaItem> item;
        if (cls == "CSpotToolObj") {
            in.Common(number, shape);
            // The fixed data is cut out as a sub-reader, which advances the stream past it. The
            // own values are at 0 and the point, in 32nds, at 14.
            qel::ByteReader d = in.r.sub(36);
            if (in.r.failed()) break;
            const OwnValues own = ReadOwnValues(d.at(0, 12));
            qel::ByteReader xy = d.at(14, 4);
            const std::int16_t x = xy.i16();
            const std::int16_t y = xy.i16();
            item = make(ANA_SPOT, number);
            ApplyOwnValues(*item, own, ctx);
            item->points = {ToPixel(x, y)};
        } else if (cls == "CSimpleRegionObj" || cls == "CEllipseRegionObj" || cls == "CPolyRegionObj") {
            in.Common(number, shape);
            // The 30 bytes of region data come before a polygon's points. The own values are at 0
            // and the bounding corners at 16.
            qel::ByteReader d = in.r.sub(30);
            std::vector<POINT> points;
            LONG n = 0;
            if (cls == "CPolyRegionObj") {
                n = in.r.i16();
                // The loop also stops when the stream runs out, and the failure check below then
                // ends the list.
                if (n < 0) break;
                for (LONG k = 0; k < n && in.r.ok(); ++k) {
                    const std::int16_t x = in.r.i16();
                    const std::int16_t y = in.r.i16();
                    points.push_back(ToPixel(x, y));
                }
                in.r.skip(6);
            }
            if (in.r.failed()) break;
            const OwnValues own = ReadOwnValues(d.at(0, 12));
            qel::ByteReader c = d.at(16, 8);
            const std::int16_t x0 = c.i16(), y0 = c.i16(), x1 = c.i16(), y1 = c.i16();
            if (shape == 10) {
                // A polygon without points has nothing to measure; the list goes on.
                if (n <= 0) continue;
                item = make(ANA_POLYGON, number);
                item->points = std::move(points);
            } else {
                item = make(shape == 9 ? ANA_ELLIPSE : ANA_BOX, number);
                const POINT b = ToPixel(x1, y1);
                // The stored far corner is moved in by one pixel in each direction.
                item->points = {ToPixel(x0, y0), POINT{b.x - 1, b.y - 1}};
            }
            ApplyOwnValues(*item, own, ctx);
        } else if (cls == "COSProfile") {
            in.Common(number, shape);
            // The profile line's ends come first in its data, its own values at 8.
            qel::ByteReader d = in.r.sub(52);
            if (in.r.failed()) break;
            const std::int16_t x0 = d.i16(), y0 = d.i16(), x1 = d.i16(), y1 = d.i16();
            const OwnValues own = ReadOwnValues(d.at(8, 12));
            item = make(ANA_LINE, number);
            item->points = {ToPixel(x0, y0), ToPixel(x1, y1)};
            ApplyOwnValues(*item, own, ctx);
        } else if (cls == "CProfileToolObj") {
            const std::int16_t n = in.r.i16();
            // The points come before the common part here. The byte check makes sure all n of them
            // lie in the stream before any is read.
            if (n < 0 || !in.r.has(std::size_t(n) * 4)) break;
            std::vector<POINT> points;
            for (LONG k = 0; k < n; ++k) {
                const std::int16_t x = in.r.i16();
                const std::int16_t y = in.r.i16();
                points.push_back(ToPixel(x, y));
            }
            in.r.skip(8);
            in.Common(number, shape);
            qel::ByteReader d = in.r.sub(20);
            if (in.r.failed()) break;
            // Polyline numbers are the stored number plus 10: stored 2 becomes 12.
            item = make(ANA_POLYLINE, LONG{number} + 10);
            item->points = std::move(points);
            ApplyOwnValues(*item, ReadOwnValues(d.at(0, 12)), ctx);
        } else if (cls == "CDiffTool") {
            in.Common(number, shape);
            const std::string text1 = in.Text();
            const std::string text2 = in.Text();
            // The switches for minimum, average and maximum, in the order of kAreaMembers.
            const std::uint16_t sw[3] = {in.r.u16(), in.r.u16(), in.r.u16()};
            if (in.r.failed()) break;
            Operand a, b;
            if (!ParseOperand(text1, a) || !ParseOperand(text2, b)) continue;
            // Minimum, average and maximum of an area, in this order.
            constexpr LONG kAreaMembers[3] = {0x4, 0x10, 0x8};
            constexpr LONG kSpotMember = 0x2;
            std::vector<std::pair<LONG, LONG>> pairs;
            // Two spots give one difference whatever the switches. A spot against an area gives
            // one difference per switch that is on: switches {1, 0, 1} give the pairs (0x2, 0x4)
            // and (0x2, 0x8).
            if (!a.area && !b.area) {
                pairs.emplace_back(kSpotMember, kSpotMember);
            } else {
                for (int k = 0; k < 3; ++k)
                    if (sw[k])
                        pairs.emplace_back(a.area ? kAreaMembers[k] : kSpotMember, b.area ? kAreaMembers[k] : kSpotMember);
            }
            for (const auto& [ma, mb] : pairs) {
                // Difference items are numbered by their own counter from 1, apart from the tools'
                // numbers, and placed at the image's centre.
                auto diff = make(ANA_DIFF, ++diffNumber);
                PutOperandBlock(*diff, a, ma, b, mb);
                diff->points = {POINT{ctx.nCentreX, ctx.nCentreY}};
                items.push_back(std::move(diff));
            }
            continue;
        } else if (cls == "CTGLabel") {
            // Labels have a 68-byte tail and make no item; the list goes on after them.
            in.Common(number, shape, 68);
            if (in.r.failed()) break;
            continue;
        } else {
            break;
        }
        if (item) items.push_back(std::move(item));
    }
    return items;
}

StoredItemList ParseIsotherms(std::span<const BYTE> stream, CIRImage* pImage)
{
    StoredItemList items;
    ObjectStream in(stream);
    const LONG count = in.r.i16();
    for (LONG i = 0; i < count; ++i) {
        std::string cls;
        std::uint16_t tag = 0;
        const bool known = in.Head(cls, &tag);
        // A new class must be "CIsoTool". A repeated class is accepted only by the tags 0x8001 and
        // 0x80FF, and any other head ends the list.
        const bool accepted = tag == kNewClass ? known && cls == "CIsoTool" : (tag == 0x8001 || tag == 0x80FF);
        if (!accepted) break;
        std::int16_t number = 0;
        std::uint8_t shape = 0;
        in.Common(number, shape);
        qel::ByteReader d = in.r.sub(22);
        if (in.r.failed()) break;
        d.skip(2);
        const float low = d.f32();
        const float high = d.f32();
        d.skip(10);
        const std::int16_t kind = d.i16();
        // Only the unit kinds 1, 2, 4, 8 and 16 are read. Any other ends the list, as does a limit
        // that cannot be converted to kelvin.
        if (kind != 1 && kind != 2 && kind != 4 && kind != 8 && kind != 16) break;
        double lowK = 0.0, highK = 0.0;
        if (!KindToKelvin(static_cast<WORD>(kind), low, pImage, lowK) ||
            !KindToKelvin(static_cast<WORD>(kind), high, pImage, highK))
            break;
        auto item = std::make_unique<CImageIsoItem>();
        // Isotherm ids are the stored number plus 1.
        item->nId = LONG{number} + 1;
        item->nType = ISO_INTERVAL;
        item->nAppearance = ISO_APPEAR_SOLID;
        item->nRampKind = 0;
        item->nColorCount = 1;
        item->bDefaultColor = 1;
        item->dLow = lowK;
        item->dHigh = highK;
        item->nOutputType = OUT_TEMP + 2;
        // The limits are kept in kelvin. With an image, they are converted into its current
        // output, and the item takes that output's code.
        if (pImage) {
            pImage->ConvertValueFrom(OUT_TEMP + 2, item->dLow);
            pImage->ConvertValueFrom(OUT_TEMP + 2, item->dHigh);
            item->nOutputType = pImage->GetOutputType();
        }
        items.push_back(std::move(item));
    }
    return items;
}

LONG SourceTypeFromCameraDetails(std::span<const BYTE> stream, std::size_t* pParams)
{
    if (pParams) *pParams = 0;
    struct Row {
        const char* cls;
        const char* display;
        std::vector<BYTE> after;
        LONG type;
    };
    // Rows are tried in order, each from the stream's start. Rows sharing a class name differ in
    // their display text, whose length byte is compared too, or in the bytes that follow. The
    // first row that matches in full wins.
    static const Row kRows[] = {
        {"ZeltravaParams", "Zeltrava - 12 Bit", {0, 0}, 33}, {"ZeltravaParams", "Zeltrava - 14 Bit", {0, 0}, 33},
        {"ZeltravaParams", "Zeltrava - 8 Bit", {0, 0}, 35},   {"ZeltravaParams", "Zeltrava (Live)", {1, 0}, 33},
        {"ZeltravaParams", "Zeltrava (Live)", {6, 0}, 33},    {"ZeltravaParams", "Zeltrava", {1, 0}, 33},
        {"KulpaParams", "Kulpa", {0, 0}, 1},                  {"OstriParams", "Ostri TIFF", {0}, 32},
        {"Tiff8BitParams", "TIFF 8 Bit", {0, 0}, 36},
    };
    for (const Row& row : kRows) {
        qel::ByteReader r(stream);
        const std::string cls = row.cls;
        // The head must be a new class with schema 1 and the row's class name, followed by 4 bytes
        // that are skipped and the display text.
        if (r.u16() != kNewClass || r.u16() != 1 || r.u16() != cls.size()) continue;
        const auto name = r.bytes(cls.size());
        if (r.failed() || !std::equal(name.begin(), name.end(), cls.begin())) continue;
        r.skip(4);
        const std::string display = row.display;
        if (r.u8() != display.size()) continue;
        const auto shown = r.bytes(display.size());
        if (r.failed() || !std::equal(shown.begin(), shown.end(), display.begin())) continue;
        const auto after = r.bytes(row.after.size());
        if (r.failed() || !std::equal(after.begin(), after.end(), row.after.begin())) continue;
        if (pParams) *pParams = r.offset();
        return row.type;
    }
    // A stream that matches no row, an empty one included, gives the plain source type and a
    // parameter offset of 0.
    return kStgPlainSource;
}

}  // namespace qelstg

// ---- CStgImageFile ----------------------------------------------------------------------

CStgImageFile::CStgImageFile(CQelImage* pImgComp, LONG nType) : CStgFile(nType, pImgComp) {}

CStgImageFile::~CStgImageFile() = default;

void CStgImageFile::Serialize(CQelArchive& ar)
{
    CStgFile::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter rec(kStgImageFileRecordTag, kStgRecordVersion);
        // Reading ignores this record, so the source type is chosen again by ParseStreams, not
        // restored from an archive.
        rec.out().u32(static_cast<std::uint32_t>(m_nSourceType));
        ar.WriteRecord(rec.bytes());
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([](const QelRecord&) {});
}

CIRImage* CStgImageFile::CreateImage()
{
    switch (m_nSourceType) {
    // Allocation failure gives null, which ParseStreams reports as QERR_NO_MEMORY.
    case QIMG_FIXED: return new (std::nothrow) CFixedImage;
    case QIMG_TIFF32:
    case QIMG_TIFF33:
    case QIMG_TIFF35:
    case QIMG_TIFF36: return CreateTiffImage(m_nSourceType);
    default: return new (std::nothrow) CStgImage;
    }
}

qelstg::SourceStreams CStgImageFile::GetSourceStreams() const
{
    // An offset past the block's end gives an empty view. Otherwise the view runs from the offset
    // to the block's end.
    const auto view = [](CFileBlock* block, std::size_t from) {
        if (!block || !block->Data() || from > block->Size()) return std::span<BYTE>();
        return std::span<BYTE>(block->Data() + from, block->Size() - from);
    };
    qelstg::SourceStreams s;
    s.picture = FindStream(kImageBlock);
    // The header is given only when a source type with a parameter block was found, and the
    // calibration only when the temperature information was recognised.
    if (m_nCameraParams != 0) s.header = view(FindStream(kCameraDetails), m_nCameraParams);
    if (m_bHasTempInfo) s.calibration = view(FindStream(kTemperatureInfo), m_nTempParams);
    s.params = view(FindStream(kDerivedData), 0);
    return s;
}

void CStgImageFile::CloseAll()
{
    CStgFile::CloseAll();
    m_bHasTempInfo = false;
    m_nTempParams = 0;
    m_nCameraParams = 0;
    m_nTempTableEntries = 0;
}

LONG CStgImageFile::SelectSourceType()
{
    // The temperature state is cleared first, so a stream that matches no row leaves none behind.
    m_bHasTempInfo = false;
    m_nTempParams = 0;
    m_nTempTableEntries = 0;
    LONG type = qelstg::SourceTypeFromCameraDetails(BytesOf(FindStream(kCameraDetails)), &m_nCameraParams);

    struct TempRow {
        std::uint16_t nameLength;
        const char* chars;
        std::vector<BYTE> after;
        std::size_t tableEntries;
        bool paramsOneEarlier;
        bool kept;
    };
    static const TempRow kTempRows[] = {
        {10, "NoTemp8Bi", {}, 0, false, true},
        {9, "OstriTemp", {0, 0}, 523, false, true},
        {13, "Zeltrava12Bi", {}, 523, false, true},
        {13, "OstriPre8Temp", {0, 0, 0xFF}, 524, true, true},
        {12, "Zeltrava8Bi", {}, 512, false, true},
        {17, "Zeltrava12BitLi", {}, 512, false, true},
        {9, "KulpaTemp", {0}, 0, false, false},
    };
    const auto info = BytesOf(FindStream(kTemperatureInfo));
    for (const TempRow& row : kTempRows) {
        qel::ByteReader r(info);
        // The name's length word is compared with nameLength, but only the listed characters are
        // compared. The bytes in `after` are checked right after those characters.
        if (r.u16() != kNewClass || r.u16() != 1 || r.u16() != row.nameLength) continue;
        const std::string chars = row.chars;
        const auto got = r.bytes(chars.size());
        if (r.failed() || !std::equal(got.begin(), got.end(), chars.begin())) continue;
        const auto after = r.bytes(row.after.size());
        if (r.failed() || !std::equal(after.begin(), after.end(), row.after.begin())) continue;
        // A matching row that is not kept ends the search with no temperature information.
        if (!row.kept) break;
        const std::size_t params = r.offset() - (row.paramsOneEarlier ? 1 : 0);
        // The parameters reach at least to their words at 14 .. 17, and the table and the
        // tail must fit after them; a stream shorter than that is no temperature information.
        if (info.size() < kTempTailSize || params + 18 + row.tableEntries * 2 > info.size() - kTempTailSize) break;
        m_bHasTempInfo = true;
        m_nTempParams = params;
        m_nTempTableEntries = row.tableEntries;
        break;
    }
    // Source types 33 and 35 need temperature information; without it, the file is shown as a
    // plain picture.
    if ((type == 33 || type == 35) && !m_bHasTempInfo) type = kStgPlainSource;
    if (type == kStgPlainSource) m_nCameraParams = 0;
    return type;
}

LONG CStgImageFile::BuildDerivedData()
{
    qel::ByteWriter w;
    // The record is written little-endian into 68 zeroed bytes. Offset 0 holds 1 and the floats at
    // 8, 20, 24 and 28 default to -1.
    w.zeros(kDerivedSize);
    std::vector<BYTE> rec = w.take();
    auto putU16 = [&](std::size_t at, std::uint16_t v) {
        rec[at] = static_cast<BYTE>(v);
        rec[at + 1] = static_cast<BYTE>(v >> 8);
    };
    auto putU32 = [&](std::size_t at, std::uint32_t v) {
        putU16(at, static_cast<std::uint16_t>(v));
        putU16(at + 2, static_cast<std::uint16_t>(v >> 16));
    };
    auto putF32 = [&](std::size_t at, float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        putU32(at, bits);
    };
    putU32(0, 1);
    for (std::size_t at : {8, 20, 24, 28}) putF32(at, -1.0f);
    if (m_bHasTempInfo) {
        const auto info = BytesOf(FindStream(kTemperatureInfo));
        const qel::ByteReader r(info);
        const std::size_t p = m_nTempParams;
        // The first float of the tail goes to 24 and the second to 20.
        qel::ByteReader tail = r.at(info.size() - kTempTailSize, kTempTailSize);
        const float tail1 = tail.f32();
        const float tail2 = tail.f32();
        putU32(4, r.at(p + 14, 4).u32());
        putF32(20, tail2);
        putF32(24, tail1);
        putU16(18, r.at(p + 2, 2).u16());
        // For source types 33 and 35, the words at 12 and 14 are left zero unless an override sets
        // them.
        if (m_nSourceType != 33 && m_nSourceType != 35) {
            putU32(14, r.at(p + 10, 4).u32());
            putU16(12, r.at(p + 4, 2).u16());
        }
        // The u16 at 56 is the unit kind that LoadAnalyses passes to the tool parsers for
        // reflected temperatures.
        putU16(56, r.at(p + 4, 2).u16());
        putF32(32, 0.0f);
        putF32(36, 0.0f);
    }
    const auto overrides = BytesOf(FindStream(kOverrides));
    const qel::ByteReader o(overrides);
    // The record is read up to its switch at 64; a shorter one overrides nothing.
    if (overrides.size() >= 66 && o.at(0, 2).u16() == 40 && o.at(42, 2).u16() >= 22) {
        auto sw = [&](std::size_t at) { return o.at(at, 2).u16() != 0; };
        auto i16 = [&](std::size_t at) { return static_cast<std::int16_t>(o.at(at, 2).u16()); };
        auto f32 = [&](std::size_t at) { return o.at(at, 4).f32(); };
        if (sw(48)) {
            putU32(14, o.at(24, 4).u32());
            putU16(12, 2);
        }
        // Temperatures are stored in Celsius and become kelvin: 20 gives 293.15. The i16 values
        // are in hundredths: 85 gives 0.85.
        if (sw(54)) putF32(48, static_cast<float>(f32(28) + 273.15));
        if (sw(18) && sw(52) && sw(64)) putF32(32, static_cast<float>(i16(14) * 0.01));
        if (sw(44)) putF32(28, static_cast<float>(i16(4)));
        if (sw(50)) putF32(52, static_cast<float>(i16(2) * 0.01));
        if (sw(58)) putF32(44, static_cast<float>(i16(6) * 0.01));
        if (sw(56)) putF32(40, static_cast<float>(f32(36) + 273.15));
    }
    // The record becomes a new stream of the root storage at level 0.
    return AddBlock(STGBLOCK_STREAM, 0, kDerivedData, rec, nullptr);
}

LONG CStgImageFile::ParseStreams()
{
    // The file's blocks must have been read before the roles can be given.
    if (m_namedBlocks.empty()) return QERR_FAILED;
    if (!FindStream(kImageBlock)) return QERR_BAD_FORMAT;
    const LONG type = SelectSourceType();
    if (!FindStream(kDerivedData)) {
        // BuildDerivedData reads m_nSourceType, so it is set to the chosen type for the build. It
        // is then restored, so the comparison below still sees the type of the current image.
        const LONG previous = m_nSourceType;
        m_nSourceType = type;
        const LONG r = BuildDerivedData();
        m_nSourceType = previous;
        if (r != QERR_OK) return QERR_NO_MEMORY;
    }
    // An image of the same type is kept and only loses the data it took from the file.
    if (type == m_nSourceType && m_pImage) {
        m_pImage->ClearData();
        return QERR_OK;
    }
    const LONG previous = m_nSourceType;
    m_nSourceType = type;
    std::unique_ptr<CIRImage> image(CreateImage());
    if (!image) {
        // When no image can be made, the old type and image stay.
        m_nSourceType = previous;
        return QERR_NO_MEMORY;
    }
    // The new image takes the old one's place with the image component, with the settings
    // the component gave the old one.
    if (m_pImage) {
        // The new image takes the old one's object parameters, scale, image component and distance
        // unit, and its requested output type. The results of the last two calls are not checked.
        image->SetObjParams(m_pImage->GetObjParams());
        image->SetScale(m_pImage->GetScale());
        image->SetImageComponent(m_pImage->GetImageComponent());
        image->SetUseImageObjParams(m_pImage->GetUseImageObjParams());
        LONG unit = m_pImage->GetDistUnit();
        (void)image->SetDistUnit(unit);
        LONG code = m_pImage->GetRequestedOutputType();
        (void)image->SetOutputType(code, FALSE);
    }
    // The new image replaces the old one.
    m_pImage = std::move(image);
    return QERR_OK;
}

// ---- measurements ----------------------------------------------------------------------

bool CStgImageFile::ReadMeasurementStream(std::span<const BYTE> stream)
{
    // The 24-byte header: version, offset of the first record, two present flags and two counts.
    // Only a short header or version 0 returns false, so the caller falls back to the tool
    // streams.
    qel::ByteReader head(stream);
    const std::uint32_t version = head.u32();
    const std::uint32_t first = head.u32();
    const std::uint32_t anaPresent = head.u32();
    const std::uint32_t isoPresent = head.u32();
    const std::uint32_t anaCount = head.u32();
    const std::uint32_t isoCount = head.u32();
    if (head.failed() || version < 1) return false;
    qel::ByteReader r(stream);
    // A first offset inside the header or past the stream's end counts as read, with nothing
    // loaded.
    if (first < kMdefHeaderSize || !r.seek(first)) return true;
    const CQelObjParams* imageParams = m_pImage ? m_pImage->GetObjParams() : nullptr;
    // A record that does not hold what it announces ends the list it belongs to, and the
    // isotherms after it cannot be found either.
    bool intact = true;
    for (std::uint32_t i = 0; anaPresent && i < anaCount && intact; ++i) {
        const std::size_t start = r.offset();
        // The size word is read in place, and the sub-reader then takes the whole record, size
        // word included, which is why it is skipped below.
        const std::uint32_t size = r.at(start, 4).u32();
        qel::ByteReader rec = r.sub(size);
        if (r.failed() || size < kMdefAnaFixed) {
            intact = false;
            break;
        }
        auto item = std::make_unique<CImageAnaItem>();
        rec.skip(4);
        item->nType = rec.i32();
        const std::uint32_t labelSize = rec.u32();
        const std::uint32_t labelOffset = rec.u32();
        item->nUnused = rec.i32();
        item->nNumber = rec.i32();
        item->bColorsSet = rec.i32();
        item->bSolidLabel = rec.i32();
        item->shapeColor = rec.u32();
        item->labelBackColor = rec.u32();
        item->labelTextColor = rec.u32();
        item->bCursor = rec.i32();
        item->nCursorIndex = rec.i32();
        item->bOwnObjParams = rec.i32();
        const float emis = rec.f32();
        const float refl = rec.f32();
        const float dist = rec.f32();
        const std::uint16_t overEmis = rec.u16();
        const std::uint16_t overRefl = rec.u16();
        const std::uint16_t overDist = rec.u16();
        const std::uint32_t pointCount = rec.u32();
        const std::uint32_t pointOffset = rec.u32();
        rec.skip(4);  // the absolute flag is not read back
        qel::ByteReader operands = rec.sub(32);
        // Label and point offsets count from the record's start; StoreAnalyses writes the label at
        // 118, right after the fixed part.
        qel::ByteReader label = rec.at(labelOffset, labelSize);
        const std::uint64_t pointBytes = std::uint64_t(pointCount) * 8;
        // The point count is checked against the record size before the view is taken, so a huge
        // count cannot make an oversized read.
        qel::ByteReader points = pointBytes > size ? qel::ByteReader() : rec.at(pointOffset, pointBytes);
        if (rec.failed() || label.failed() || points.failed() || pointBytes > size || labelSize % 2 != 0) {
            intact = false;
            break;
        }
        if (imageParams) item->objParams = *imageParams;
        item->objParams.SetEmissivity(emis);
        item->objParams.SetAmbTemp(refl);
        item->objParams.SetDistance(dist);
        item->objParams.EnableEmissivity(overEmis != 0);
        item->objParams.EnableAmbTemp(overRefl != 0);
        item->objParams.EnableDistance(overDist != 0);
        // The operand block's first word is left as the new item has it, and the 32 stored bytes
        // fill the rest.
        operands.copy(item->operandBlock.data() + 4, 32);
        item->label = label.wideChars(labelSize / 2);
        // The label ends at its first NUL, which drops the terminating 0 that StoreAnalyses
        // writes.
        if (const auto end = item->label.find(u'\0'); end != std::u16string::npos) item->label.resize(end);
        for (std::uint32_t k = 0; k < pointCount; ++k) {
            const std::int32_t x = points.i32();
            const std::int32_t y = points.i32();
            item->points.push_back(POINT{x, y});
        }
        m_anaItems.push_back(std::move(item));
    }
    for (std::uint32_t i = 0; isoPresent && i < isoCount && intact; ++i) {
        const std::uint32_t size = r.at(r.offset(), 4).u32();
        qel::ByteReader rec = r.sub(size);
        // A bad isotherm record ends only the isotherms; the stream still counts as read.
        if (r.failed() || size < kMdefIsoFixed) break;
        auto item = std::make_unique<CImageIsoItem>();
        rec.skip(4);
        item->nId = rec.i32();
        item->nType = rec.i32();
        item->nAppearance = rec.i32();
        item->nRampKind = rec.i32();
        rec.copy(item->solidColor.data(), 3);
        item->nColorCount = rec.i32();
        item->bDefaultColor = rec.i32();
        item->dHigh = rec.f64();
        item->dLow = rec.f64();
        const std::uint32_t labelSize = rec.u32();
        const std::uint32_t labelOffset = rec.u32();
        qel::ByteReader label = rec.at(labelOffset, labelSize);
        if (rec.failed() || label.failed() || labelSize % 2 != 0) break;
        item->label = label.wideChars(labelSize / 2);
        if (const auto end = item->label.find(u'\0'); end != std::u16string::npos) item->label.resize(end);
        // Limits are stored in kelvin and converted into the image's current output, as
        // ParseIsotherms does.
        item->nOutputType = OUT_TEMP + 2;
        if (m_pImage) {
            m_pImage->ConvertValueFrom(OUT_TEMP + 2, item->dHigh);
            m_pImage->ConvertValueFrom(OUT_TEMP + 2, item->dLow);
            item->nOutputType = m_pImage->GetOutputType();
        }
        m_isoItems.push_back(std::move(item));
    }
    return true;
}

LONG CStgImageFile::LoadAnalyses()
{
    const CFileBlock* tools = FindStream(kImageTools);
    const CFileBlock* isotherms = FindStream(kIsotherms);
    const CFileBlock* measurements = FindStream(kMeasurements);
    // A file without any of the three streams has no analyses.
    if (!tools && !isotherms && !measurements) return QERR_OK;
    // The measurement stream is preferred. The tool streams are parsed only when it is missing,
    // shorter than its header, or has an unreadable header.
    if (measurements && measurements->Size() >= kMdefHeaderSize && ReadMeasurementStream(BytesOf(measurements)))
        return QERR_OK;
    qelstg::ToolContext ctx;
    ctx.pImage = m_pImage.get();
    if (m_pImage) {
        ctx.nCentreX = m_pImage->GetWidth() / 2;
        ctx.nCentreY = m_pImage->GetHeight() / 2;
    }
    // The unit kind stays 0, which converts no reflected temperature, when "VOKR Data" is missing
    // or too short to hold the u16 at 56.
    if (const CFileBlock* derived = FindStream(kDerivedData); derived && derived->Size() >= 58)
        ctx.nUnitKind = qel::ByteReader(BytesOf(derived)).at(56, 2).u16();
    try {
        for (auto& item : qelstg::ParseImageTools(BytesOf(tools), ctx)) m_anaItems.push_back(std::move(item));
        for (auto& item : qelstg::ParseIsotherms(BytesOf(isotherms), m_pImage.get()))
            m_isoItems.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    return QERR_OK;
}

LONG CStgImageFile::StoreAnalyses(const StoredItemList& anaItems, const StoredItemList& isoItems)
{
    try {
        qel::ByteWriter w;
        std::uint32_t anaCount = 0;
        std::uint32_t isoCount = 0;
        // The counts go into the header before any record. Both passes skip the same items, so
        // each count matches the number of records written.
        for (const auto& stored : anaItems)
            if (dynamic_cast<const CImageAnaItem*>(stored.get())) ++anaCount;
        for (const auto& stored : isoItems)
            if (dynamic_cast<const CImageIsoItem*>(stored.get())) ++isoCount;
        w.u32(1);
        w.u32(kMdefHeaderSize);
        w.u32(1);
        w.u32(1);
        w.u32(anaCount);
        w.u32(isoCount);
        for (const auto& stored : anaItems) {
            const auto* item = dynamic_cast<const CImageAnaItem*>(stored.get());
            if (!item) continue;
            // The label takes its UTF-16 units plus a terminating 0: "Sp1" takes 8 bytes. A spot
            // with that label and one point is 118 + 8 + 8 = 134 bytes, with its points at 126.
            const std::size_t labelSize = item->label.size() * 2 + 2;
            const std::size_t size = kMdefAnaFixed + labelSize + 8 * item->points.size();
            if (size > 0x7FFFFFFF) return QERR_NO_MEMORY;
            const LONG over = item->objParams.GetOverrides();
            w.u32(static_cast<std::uint32_t>(size));
            w.u32(static_cast<std::uint32_t>(item->nType));
            w.u32(static_cast<std::uint32_t>(labelSize));
            w.u32(kMdefAnaFixed);
            for (LONG v : {item->nUnused, item->nNumber, item->bColorsSet, item->bSolidLabel})
                w.u32(static_cast<std::uint32_t>(v));
            w.u32(item->shapeColor);
            w.u32(item->labelBackColor);
            w.u32(item->labelTextColor);
            for (LONG v : {item->bCursor, item->nCursorIndex, item->bOwnObjParams}) w.u32(static_cast<std::uint32_t>(v));
            w.f32(item->objParams.GetEmissivity());
            w.f32(item->objParams.GetAmbTemp());
            w.f32(item->objParams.GetDistance());
            // Override bit 1 is the emissivity, bit 4 the reflected temperature and bit 2 the
            // distance, written in the order the reader enables them.
            w.u16((over & 1) ? 1 : 0);
            w.u16((over & 4) ? 1 : 0);
            w.u16((over & 2) ? 1 : 0);
            w.u32(static_cast<std::uint32_t>(item->points.size()));
            w.u32(static_cast<std::uint32_t>(kMdefAnaFixed + labelSize));
            // All 36 bytes of the operand block are written, its leading word included; the reader
            // skips that word.
            w.bytes(item->operandBlock.data(), kOperandBlockSize);
            w.wideChars(item->label);
            w.u16(0);
            for (const POINT& pt : item->points) {
                w.i32(pt.x);
                w.i32(pt.y);
            }
        }
        for (const auto& stored : isoItems) {
            const auto* item = dynamic_cast<const CImageIsoItem*>(stored.get());
            if (!item) continue;
            const std::size_t labelSize = item->label.size() * 2 + 2;
            double high = item->dHigh;
            double low = item->dLow;
            // The limits are kept in kelvin: from a temperature by its unit, from any other
            // output through the image's calibration, as the reader converts them back.
            if ((item->nOutputType & ~3) == OUT_TEMP) {
                const LONG unit = item->nOutputType & 3;
                auto toKelvin = [unit](double v) {
                    return unit == 0 ? v + 273.15 : unit == 1 ? (v + 459.67) * 0.5555555555555556 : v;
                };
                high = toKelvin(high);
                low = toKelvin(low);
            } else if (m_pImage) {
                (void)SignalToKelvin(*m_pImage, item->nOutputType, high, high);
                (void)SignalToKelvin(*m_pImage, item->nOutputType, low, low);
            }
            w.u32(static_cast<std::uint32_t>(kMdefIsoFixed + labelSize));
            w.u32(static_cast<std::uint32_t>(item->nId));
            w.u32(static_cast<std::uint32_t>(item->nType));
            w.u32(static_cast<std::uint32_t>(item->nAppearance));
            w.u32(static_cast<std::uint32_t>(item->nRampKind));
            w.bytes(item->solidColor.data(), 3);
            w.u32(static_cast<std::uint32_t>(item->nColorCount));
            w.u32(static_cast<std::uint32_t>(item->bDefaultColor));
            w.f64(high);
            w.f64(low);
            w.u32(static_cast<std::uint32_t>(labelSize));
            w.u32(kMdefIsoFixed);
            w.wideChars(item->label);
            w.u16(0);
        }
        // The block's allocation takes a DWORD size.
        if (w.size() > 0xFFFFFFFFu) return QERR_NO_MEMORY;
        // An existing "VOKR Mdef Data" stream is refilled in place, so the file never holds two of
        // them.
        if (CFileBlock* existing = FindStream(kMeasurements)) {
            BYTE* data = existing->Alloc(static_cast<DWORD>(w.size()), STGBLOCK_STREAM, 0);
            if (!data) return QERR_NO_MEMORY;
            std::memcpy(data, w.data().data(), w.size());
            return QERR_OK;
        }
        return AddBlock(STGBLOCK_STREAM, 0, kMeasurements, w.data(), nullptr);
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
}
