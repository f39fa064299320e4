// IQelAnalysis to IQelAnalysis4 as a client meets them: every member through its vtable
// and through IDispatch::Invoke on two objects prepared alike, with the outcome each
// reports, E_POINTER for each null out pointer, and which members run without the SDK lock.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../src/imagecomp/tests/ImageCompTestSupport.h"
#include "QelError.h"
#include "SdkTestSupport.h"
#include "anadata/AnaDataReader.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaCalc.h"
#include "formula/FormulaEngine.h"
#include "anatools/AnaLabel.h"
#include "anatools/AnaTool.h"
#include "bytes/ByteCursor.h"
#include "objbase.h"
#include "testing/support.h"
#include "win/text.h"

namespace {

using imagecomptest::ScopedTestFormat;
using imagecomptest::SequenceBytes;

// The unit put_TempUnit receives in Rig, so the outputs compare with PixelCelsius.
constexpr SHORT kCelsius = 0;
constexpr LONG kImageWidth = 32;
constexpr LONG kImageHeight = 24;
// The ends of LONG, passed to SetSize to check that extreme offsets are brought onto the image.
constexpr LONG kLongMin = std::numeric_limits<LONG>::min();
constexpr LONG kLongMax = std::numeric_limits<LONG>::max();

// An SDK object with a 32 x 24 image whose pixel (x, y) holds the raw value
// 1000 + 32 y + x, shown as raw / 10 degrees Celsius.
struct Rig {
    // Rig(false) returns before writing or opening anything and leaves an object without an image.
    // The members dir, format and sdk are built in that order before the body runs. They are
    // destroyed in reverse, so the SDK object goes before its folder.
    explicit Rig(bool withImage = true)
    {
        if (!withImage) return;
        LONG error = -1;
        // SequenceBytes with width 32 and height 24 gives the pixel values Rig's comment
        // describes. For example, (5, 4) holds 1000 + 128 + 5 = 1133, which is 113.3 degrees.
        imgfiletest::SaveBytes((dir / "scene.imc").string(), SequenceBytes(1, kImageWidth, kImageHeight));
        CComBSTR path(dir.wide("scene.imc"));
        // error starts at -1, so QERR_OK afterwards proves OpenImgFile wrote it.
        EXPECT_HR(S_OK, static_cast<IQelImage6*>(&*sdk)->OpenImgFile(path, &error));
        EXPECT_EQ(QERR_OK, error);
        EXPECT_HR(S_OK, static_cast<IQelImage6*>(&*sdk)->put_TempUnit(kCelsius));
    }
    // Files a box over the pixels (2, 3) to (11, 7), as drawing one would.
    LONG AddBox() { return AddShape(ANA_BOX, {POINT{2, 3}, POINT{11, 7}}); }
    // Files a measurement of the type with these points; its id.
    LONG AddShape(LONG type, const std::vector<POINT>& points)
    {
        // Files a measurement directly through the analysis object rather than through the
        // interface, as drawing does. It returns 0 when no item or shape can be made or the
        // insertion gives nothing, so a failed setup shows up as id 0 in the later rows.
        CQelAnalysis& analysis = sdk->Analysis();
        std::unique_ptr<CAnaItem> item = analysis.NewItem(type);
        EXPECT_TRUE(item && item->GetToolShape());
        if (!item || !item->GetToolShape()) return 0;
        (void)item->GetToolShape()->SetPoints(points);
        const CAnaItem* filed = analysis.InsertItem(std::move(item), true);
        return filed ? filed->GetId() : 0;
    }
    // Null for an id that is not filed, which lets the removal rows check that a measurement is
    // gone.
    CAnaTool* Tool(LONG id) { return sdk->Analysis().GetContext().GetTool(id); }
    // Both paths reach the same object. The vtable rows call IQelAnalysis4 members, and the Invoke
    // rows go through its IDispatch base.
    IQelAnalysis4& Itf() { return *static_cast<IQelAnalysis4*>(&*sdk); }
    IDispatch& Dispatch() { return Itf(); }
    // The document's lock. Each row's locks column states whether its member takes this lock.
    CCritSec& Lock() { return sdk->Document().GetLock(); }

    qeltest::TempDir dir;
    ScopedTestFormat format;
    sdktest::Sdk sdk;
    // What Measured filed.
    LONG spot = 0;
    LONG box = 0;
    LONG formula = 0;
    LONG polygon = 0;
    LONG polyline = 0;
};

// The measurements most rows work on: the spot Sp1 at (5, 4), the box Ar1 and the formula
// Fo1, filed in that order.
void Measured(Rig& r)
{
    LONG error = -1;
    // The labels follow from the filing order: Sp1 for the spot, Ar1 for the box and Fo1 for the
    // formula. Several rows rely on those names.
    EXPECT_HR(S_OK, r.Itf().AddSpot(5, 4, &r.spot, &error));
    EXPECT_EQ(QERR_OK, error);
    r.box = r.AddBox();
    EXPECT_HR(S_OK, r.Itf().AddFormula(&r.formula, &error));
    EXPECT_EQ(QERR_OK, error);
}

// Measured, with ids drawn so that the smallest is neither the first nor the last filed:
// the order by id then differs from the order of filing both ways.
void MeasuredSmallestInTheMiddle(Rig& r)
{
    // The ids are drawn at random, so seed 8 is chosen for the order it gives. The two EXPECT_LT
    // checks fail first if a change to the id drawing loses that order.
    qelana::SeedRandomId(8);
    Measured(r);
    EXPECT_LT(r.box, r.spot);
    EXPECT_LT(r.box, r.formula);
}

// The polygon and the polyline of the SetSize rows: a quadrilateral and a bent line.
const std::vector<POINT> kQuad{{2, 3}, {12, 3}, {12, 10}, {4, 9}};
// kQuad's first vertex (2, 3) goes to (6, 5), a shift of (4, 2) applied to every vertex. kBent's
// first vertex (1, 1) goes to (3, 4), a shift of (2, 3).
const std::vector<POINT> kBent{{1, 1}, {10, 1}, {10, 8}};

// Where SetSize at (6, 5) and (3, 4) puts them: moved by their first vertex.
const std::vector<POINT> kQuadMoved{{6, 5}, {16, 5}, {16, 12}, {8, 11}};
const std::vector<POINT> kBentMoved{{3, 4}, {12, 4}, {12, 11}};

// Measured, with a polygon and a polyline that SetSize has already been applied to once.
void MeasuredAndResizedOnce(Rig& r)
{
    Measured(r);
    r.polygon = r.AddShape(ANA_POLYGON, kQuad);
    r.polyline = r.AddShape(ANA_POLYLINE, kBent);
    LONG error = -1;
    // Width and height 1 are enough for the polygon and the polyline. The moved rows show that
    // these types take only the position from SetSize.
    EXPECT_HR(S_OK, r.Itf().SetSize(r.polygon, 6, 5, 1, 1, &error));
    EXPECT_EQ(QERR_OK, error);
    EXPECT_HR(S_OK, r.Itf().SetSize(r.polyline, 3, 4, 1, 1, &error));
    EXPECT_EQ(QERR_OK, error);
}

bool SamePoints(const std::vector<POINT>& a, const std::vector<POINT>& b)
{
    // The four-iterator std::equal also requires both lists to have the same length.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const POINT& p, const POINT& q) { return p.x == q.x && p.y == q.y; });
}

// The vertices a measurement holds, and the points the image stores for it.
void ExpectVertices(Rig& r, LONG id, const std::vector<POINT>& vertices, const std::vector<POINT>& stored)
{
    // Vertices are read from the tool's committed shape. The stored points are what
    // ExchangeImageItem writes into a fresh CImageAnaItem, and that call is expected to return 1.
    CAnaTool* tool = r.Tool(id);
    ASSERT_NE(nullptr, tool);
    EXPECT_TRUE(SamePoints(vertices, tool->GetShape()->GetCommitted()))
        << tool->GetShape()->GetCommitted().size() << " vertices";
    CImageAnaItem item;
    ASSERT_EQ(1, tool->ExchangeImageItem(&item, false));
    EXPECT_TRUE(SamePoints(stored, item.points)) << item.points.size() << " points stored";
}

std::vector<LONG> RectOf(Rig& r, LONG id)
{
    // The rectangle is inclusive. The box from (2, 3) to (11, 7) therefore reads {2, 3, 11, 7},
    // and GetSize reports it as width 10 and height 5.
    const RECT rc = r.Tool(id)->GetShape()->GetRect();
    return {rc.left, rc.top, rc.right, rc.bottom};
}

// The index GetAnalysisAs... give the measurement of an id.
LONG IndexOf(Rig& r, LONG id)
{
    // The index is the id's position in GetIds. An id that is not filed gives ids.size(), one past
    // the last index.
    const std::vector<LONG> ids = r.sdk->Analysis().GetContext().GetIds();
    return static_cast<LONG>(std::find(ids.begin(), ids.end(), id) - ids.begin());
}

std::u16string LabelOf(Rig& r, LONG id)
{
    const CAnaTool* tool = r.Tool(id);
    // Empty when the id has no tool or the tool has no label, so such ids never match a label in
    // IdOfLabel.
    return tool && tool->GetLabel() ? tool->GetLabel()->GetLabelText() : std::u16string();
}

LONG IdOfLabel(Rig& r, std::u16string_view label)
{
    // 0 when no filed measurement carries the label.
    for (const LONG id : r.sdk->Analysis().GetContext().GetIds())
        if (LabelOf(r, id) == label) return id;
    return 0;
}

// A string for one call, kept until the test program ends (rows are run many times).
BSTR Text(std::u16string_view text)
{
    // The returned BSTR points into the CComBSTR's own buffer. Moving the CComBSTR when the vector
    // grows keeps that same pointer, so strings handed out earlier stay valid.
    static std::vector<CComBSTR> kept;
    kept.emplace_back(std::u16string(text));
    return kept.back().m_str;
}

// The value of pixel (x, y) in degrees Celsius.
double PixelCelsius(LONG x, LONG y) { return (1000 + 32 * y + x) * 0.1; }

// ---- arguments for IDispatch::Invoke -----------------------------------------------------

VARIANT Var(VARTYPE vt)
{
    // Each helper starts from an initialised VARIANT and then sets the union member that matches
    // its vt.
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}
VARIANT I2(SHORT x)
{
    VARIANT v = Var(VT_I2);
    v.iVal = x;
    return v;
}
VARIANT I4(LONG x)
{
    VARIANT v = Var(VT_I4);
    v.lVal = x;
    return v;
}
VARIANT R4(FLOAT x)
{
    VARIANT v = Var(VT_R4);
    v.fltVal = x;
    return v;
}
VARIANT I8(LONG_PTR x)
{
    VARIANT v = Var(VT_I8);
    v.llVal = x;
    return v;
}
// The string stays the caller's: the variant only borrows it.
VARIANT Str(BSTR x)
{
    VARIANT v = Var(VT_BSTR);
    v.bstrVal = x;
    return v;
}
VARIANT RefI2(SHORT* p)
{
    VARIANT v = Var(VT_BYREF | VT_I2);
    v.piVal = p;
    return v;
}
VARIANT RefI4(LONG* p)
{
    VARIANT v = Var(VT_BYREF | VT_I4);
    v.plVal = p;
    return v;
}
VARIANT RefR8(DOUBLE* p)
{
    VARIANT v = Var(VT_BYREF | VT_R8);
    v.pdblVal = p;
    return v;
}
// The by-reference VT_I8 variant points at the caller's LONG_PTR, which is only right when both
// are 64 bits wide.
VARIANT RefI8(LONG_PTR* p)
{
    static_assert(sizeof(LONG_PTR) == sizeof(LONGLONG));
    VARIANT v = Var(VT_BYREF | VT_I8);
    v.pllVal = reinterpret_cast<LONGLONG*>(p);
    return v;
}
VARIANT RefStr(BSTR* p)
{
    VARIANT v = Var(VT_BYREF | VT_BSTR);
    v.pbstrVal = p;
    return v;
}
// The SDK writes or reads the stream pointer through this by-reference IUnknown slot.
VARIANT RefStream(IStream** p)
{
    VARIANT v = Var(VT_BYREF | VT_UNKNOWN);
    v.ppunkVal = reinterpret_cast<IUnknown**>(p);
    return v;
}

HRESULT Invoke(IDispatch& d, DISPID id, WORD kind, std::vector<VARIANT> args, VARIANT* result)
{
    // IDispatch::Invoke takes its arguments last first, so the list written in call order is
    // reversed.
    std::reverse(args.begin(), args.end());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    // A property put must name its one argument DISPID_PROPERTYPUT, or Invoke does not accept the
    // call.
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    return d.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, nullptr, nullptr);
}

// ---- frequency tables as a caller writes them --------------------------------------------

// The block for `classes` classes over lower ... upper, one field after the other: data size,
// the mark 100, the limits, range mode 0, one threshold at `threshold`, the counts (0).
std::vector<std::uint8_t> FreqBlockBytes(std::uint32_t classes, double lower, double upper, double threshold,
                                         std::uint32_t magic = 100, std::uint32_t statedClasses = 0)
{
    qel::ByteWriter w;
    // The first word is the whole block's length in bytes, itself included. Four classes give
    // 4+4+16+8+16+12+4+16 = 80 bytes of fields plus 4 x 4 + 4 count bytes, which is 100 bytes or
    // 25 words.
    w.u32(84 + 4 * classes);  // data size
    w.u32(magic);             // 100
    w.f64(lower);
    w.f64(upper);
    w.i32(0);          // range mode: the given limits
    w.i32(1);          // one threshold
    w.f64(threshold);  // first threshold
    w.f64(0.0);        // second threshold
    w.zeros(12);       // below, band, above
    // statedClasses lets a caller claim more classes than the block has room for. The refusal test
    // builds such a block this way.
    w.u32(statedClasses ? statedClasses : classes);
    w.zeros(16);  // largest class, below and above the range, counted
    // One count word per class, plus one more word after them.
    w.zeros(4 * classes + 4);
    return w.take();
}

std::vector<LONG> Words(const std::vector<std::uint8_t>& bytes)
{
    // The block is copied into whole LONG words, so 100 bytes become 25 words. The raw
    // GetFreqTable call takes a pointer to these words.
    std::vector<LONG> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// A stream holding the block as the one record of a frequency-table stream.
CComPtr<IStream> FreqStream(const std::vector<std::uint8_t>& block)
{
    qel::ByteWriter w;
    const auto size = static_cast<std::uint32_t>(block.size());
    // The stream holds a 28-byte header, a 16-byte head and then the block. The header's second
    // word is the stream's full length.
    for (std::uint32_t v : {0u, 28 + 16 + size, 16u, size, 1u, 28u, 28u}) w.u32(v);  // header
    for (std::uint32_t v : {0u, 0u, 0u, 28u}) w.u32(v);                                // head
    w.bytes(block);
    return sdktest::StreamOf(w.take());
}

// The block of a frequency-table stream after the call.
std::vector<std::uint8_t> FreqStreamBlock(IStream* stream)
{
    const sdktest::Bytes all = sdktest::StreamBytes(stream);
    // 44 is the 28-byte header plus the 16-byte head. A stream no longer than that gives an empty
    // block, and U32At on an empty block then reads nothing useful.
    return all.size() > 44 ? std::vector<std::uint8_t>(all.begin() + 44, all.end()) : std::vector<std::uint8_t>();
}

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    qel::ByteReader r(bytes);
    (void)r.seek(offset);
    return r.u32();
}

CComPtr<IStream> NewStream()
{
    CComPtr<IStream> stream;
    // With a null HGLOBAL and TRUE, the stream allocates its own memory and frees it on its last
    // release.
    EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    return stream;
}

// ---- the table -----------------------------------------------------------------------------

constexpr LONG kUnset = 0x5A5A5A5A;
constexpr SHORT kUnsetShort = 0x5A5A;
constexpr DOUBLE kUnsetDouble = -12345.5;
constexpr LONG_PTR kUnsetPtr = 0x5A5A5A5A5A;

// Every out argument a member can have, filled with marks; the call writes into it.
struct Outs {
    // Every member reads or writes into one of these fields. Each row points its vtable call and
    // its Invoke arguments at the same fields of its own Outs.
    LONG id = kUnset;
    LONG error = kUnset;
    LONG value[4] = {kUnset, kUnset, kUnset, kUnset};
    SHORT s = kUnsetShort;
    DOUBLE d = kUnsetDouble;
    LONG_PTR ptr = kUnsetPtr;
    CComBSTR text;
    CComPtr<IStream> stream;
    std::vector<LONG> block;  // a frequency-table block of the caller
    LONG cookie = kUnset;     // drawn at random: not compared

    // The cookie is drawn at random and not compared. The stream is compared only for being null,
    // and the text by its content.
    void ExpectSameAs(const Outs& o, const char* name) const
    {
        EXPECT_EQ(o.id, id) << name;
        EXPECT_EQ(o.error, error) << name;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(o.value[i], value[i]) << name << " value " << i;
        EXPECT_EQ(o.s, s) << name;
        EXPECT_EQ(o.d, d) << name;
        EXPECT_EQ(o.ptr, ptr) << name;
        EXPECT_TRUE(o.text == text) << name;
        EXPECT_EQ(o.stream == nullptr, stream == nullptr) << name;
        EXPECT_EQ(o.block, block) << name;
    }
};

// What a property get hands back through pVarResult.
enum class Retval { None, Short, Double };

struct Row {
    const char* name;
    DISPID dispid;
    WORD kind;
    // Prepares the object (both objects of a row are prepared by the same calls).
    std::function<void(Rig&)> setup;
    // The vtable lambda calls the member directly. The args lambda builds the same arguments as
    // variants for Invoke and points them at the same Outs fields.
    std::function<HRESULT(Rig&, Outs&)> vtable;
    std::function<std::vector<VARIANT>(Rig&, Outs&)> args;
    // The HRESULT expected from both paths, unless invokeHr says Invoke answers differently.
    HRESULT hr;
    // nullopt for members without an error argument. Otherwise the value the error argument must
    // hold, which may be the kUnset mark when the member leaves it alone.
    std::optional<LONG> error;  // what the error argument holds afterwards, when there is one
    bool locks;                 // runs under the SDK lock
    // Further checks on the object and the outs after the call.
    std::function<void(Rig&, const Outs&)> check = {};
    Retval retval = Retval::None;
    // Where Invoke answers otherwise than the vtable (then the outs are not compared).
    std::optional<HRESULT> invokeHr = std::nullopt;
};

void Nothing(Rig&) {}

std::vector<Row> Rows()
{
    // Most rows are method calls. Only the property rows name DISPATCH_PROPERTYGET or
    // DISPATCH_PROPERTYPUT.
    const DISPID M = DISPATCH_METHOD;
    return {
        // IQelAnalysis
        {"GetAnaValues", 2, M, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().GetAnaValues(1, &o.value[0], &o.ptr, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(1), RefI4(&o.value[0]), RefI8(&o.ptr), RefI4(&o.error)}; }, E_NOTIMPL,
         QERR_FAILED, false},
        {"GetAllAnalysisFromType", 3, M, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().GetAllAnalysisFromType(1, &o.value[0], &o.ptr, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(1), RefI4(&o.value[0]), RefI8(&o.ptr), RefI4(&o.error)}; }, E_NOTIMPL,
         QERR_FAILED, false,
         [](Rig&, const Outs& o) {
             // The member reports E_NOTIMPL and still sets the count and the pointer to 0.
             EXPECT_EQ(0, o.value[0]);
             EXPECT_EQ(0, o.ptr);
         }},
        {"AddLine", 6, M, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().AddLine(1, 2, 10, 12, &o.id, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I2(1), I2(2), I2(10), I2(12), RefI4(&o.id), RefI4(&o.error)}; }, S_OK,
         QERR_OK, true, [](Rig&, const Outs& o) { EXPECT_EQ(kUnset, o.id); }},
        {"GetAnalysis", 7, M, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysis(1, &o.ptr, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(1), RefI8(&o.ptr), RefI4(&o.error)}; }, E_NOTIMPL, QERR_FAILED, false},
        {"MoveSpot", 9, M, Nothing, [](Rig& r, Outs& o) { return r.Itf().MoveSpot(1, 3, 4, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(1), I2(3), I2(4), RefI4(&o.error)}; }, S_OK, QERR_OK, true},
        {"MoveArea", 10, M, Nothing, [](Rig& r, Outs& o) { return r.Itf().MoveArea(1, 3, 4, 5, 6, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(1), I2(3), I2(4), I2(5), I2(6), RefI4(&o.error)}; }, S_OK, QERR_OK,
         true},
        {"MoveLine", 11, M, Nothing, [](Rig& r, Outs& o) { return r.Itf().MoveLine(1, 3, 4, 5, 6, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(1), I2(3), I2(4), I2(5), I2(6), RefI4(&o.error)}; }, S_OK, QERR_OK,
         true},
        {"AddEllipse", 12, M, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().AddEllipse(1, 2, 10, 12, &o.id, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I2(1), I2(2), I2(10), I2(12), RefI4(&o.id), RefI4(&o.error)}; }, S_OK,
         QERR_OK, true, [](Rig&, const Outs& o) { EXPECT_EQ(kUnset, o.id); }},
        {"GetAnaToolSettings", 20, M, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().GetAnaToolSettings(1, &o.ptr, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(1), RefI8(&o.ptr), RefI4(&o.error)}; }, S_OK, QERR_OK, true},
        {"SetAnaToolSettings", 21, M, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().SetAnaToolSettings(1, 0, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(1), I8(0), RefI4(&o.error)}; }, S_OK, QERR_OK, true},
        {"GetAnaToolSettingsByIndex", 22, M, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().GetAnaToolSettingsByIndex(0, 0, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(0), I8(0), RefI4(&o.error)}; }, S_OK, QERR_NO_SUCH_ANALYSIS, true},
        {"GetNumberOfAnaToolSettings", 23, M, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().GetNumberOfAnaToolSettings(&o.value[0]); },
         [](Rig&, Outs& o) { return std::vector{RefI4(&o.value[0])}; }, S_OK, std::nullopt, true,
         [](Rig&, const Outs& o) { EXPECT_EQ(0, o.value[0]); }},

        // IQelAnalysis2
        {"FreqTableMinResolution", 25, DISPATCH_PROPERTYGET, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().get_FreqTableMinResolution(&o.d); },
         [](Rig&, Outs&) { return std::vector<VARIANT>{}; }, S_OK, std::nullopt, true,
         [](Rig&, const Outs& o) { EXPECT_EQ(0.05, o.d); }, Retval::Double},
        {"GetFormula", 26, M, Nothing, [](Rig& r, Outs& o) { return r.Itf().GetFormula(1, &o.ptr, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(1), RefI8(&o.ptr), RefI4(&o.error)}; }, E_FAIL, kUnset, false},
        {"ChangeFormula", 27, M, Nothing, [](Rig& r, Outs& o) { return r.Itf().ChangeFormula(1, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I8(1), RefI4(&o.error)}; }, E_FAIL, kUnset, false},
        {"GetAllFormulas", 29, M, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().GetAllFormulas(&o.value[0], &o.ptr, &o.error); },
         [](Rig&, Outs& o) { return std::vector{RefI4(&o.value[0]), RefI8(&o.ptr), RefI4(&o.error)}; }, E_FAIL, kUnset,
         false,
         [](Rig&, const Outs& o) {
             // The member fails with E_FAIL, leaves the error argument untouched, and still sets
             // the count and the pointer to 0.
             EXPECT_EQ(0, o.value[0]);
             EXPECT_EQ(0, o.ptr);
         }},

        // The measurements themselves.
        {"AddSpot", 1, M, Measured, [](Rig& r, Outs& o) { return r.Itf().AddSpot(7, 8, &o.id, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I2(7), I2(8), RefI4(&o.id), RefI4(&o.error)}; }, S_OK, QERR_OK, true,
         [](Rig& r, const Outs& o) {
             // The new spot is the second one, so it is labelled Sp2, and the three measurements
             // from Measured become four.
             EXPECT_EQ(u"Sp2", LabelOf(r, o.id));
             EXPECT_EQ(4, r.sdk->Analysis().GetContext().GetItemCount());
         }},
        {"RemoveAnalysis", 4, M, Measured, [](Rig& r, Outs& o) { return r.Itf().RemoveAnalysis(r.spot, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.spot), RefI4(&o.error)}; }, S_OK, QERR_OK, true,
         [](Rig& r, const Outs&) { EXPECT_EQ(nullptr, r.Tool(r.spot)); }},
        {"RemoveAnalysis of an id never filed", 4, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().RemoveAnalysis(99, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(99), RefI4(&o.error)}; }, S_OK, QERR_OK, true,
         [](Rig& r, const Outs&) { EXPECT_EQ(3, r.sdk->Analysis().GetContext().GetItemCount()); }},
        {"SetDrawTool", 5, M, Measured, [](Rig& r, Outs& o) { return r.Itf().SetDrawTool(TOOL_AREA, &o.s); },
         [](Rig&, Outs& o) { return std::vector{I2(TOOL_AREA), RefI2(&o.s)}; }, S_OK, std::nullopt, false,
         [](Rig& r, const Outs& o) {
             // SetDrawTool hands back the tool that was current before, TOOL_SELECT, and makes
             // TOOL_AREA current.
             EXPECT_EQ(TOOL_SELECT, o.s);
             EXPECT_EQ(TOOL_AREA, r.sdk->Analysis().CurrentDrawTool());
         }},
        {"SetCursorIndex", 8, M, Measured, [](Rig& r, Outs& o) { return r.Itf().SetCursorIndex(r.box, 2, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.box), I4(2), RefI4(&o.error)}; }, S_OK, QERR_OK, true},
        {"SetCursorIndex of an id never filed", 8, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetCursorIndex(99, 2, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(99), I4(2), RefI4(&o.error)}; }, S_OK, QERR_NO_SUCH_ANALYSIS, true},
        {"GetFreqTable", 13, M, Measured,
         [](Rig& r, Outs& o) {
             // Each lambda builds its own fresh block, so the vtable object and the Invoke object
             // each count into a block of their own.
             o.block = Words(FreqBlockBytes(4, 108.65, 124.65, 120.05));
             return r.Itf().GetFreqTable(r.box, o.block.data(), &o.error);
         },
         [](Rig& r, Outs& o) {
             o.block = Words(FreqBlockBytes(4, 108.65, 124.65, 120.05));
             return std::vector{I4(r.box), RefI4(o.block.data()), RefI4(&o.error)};
         },
         S_OK, QERR_OK, true,
         [](Rig&, const Outs& o) {
             // The block has 25 words, so the guard only keeps a short block from being read past
             // its end. The box covers 50 pixels. Above 120.05 lie all ten pixels of row 7 (122.6
             // to 123.5) and x 9 to 11 of row 6 (120.1 to 120.3), which makes 13, and 37 lie
             // below. Four classes of width 4 from 108.65 get 10, 15, 15 and 10.
             if (o.block.size() < 24) return;
             // counts: below 37, band 0, above 13; 4 classes, largest 15, none outside, 50 counted
             EXPECT_EQ((std::vector<LONG>{37, 0, 13, 4, 15, 0, 0, 50, 10, 15, 15, 10}),
                       std::vector<LONG>(o.block.begin() + 12, o.block.begin() + 24));
         },
         Retval::None, DISP_E_MEMBERNOTFOUND},
        {"GetAnalysisAsDouble emissivity", 14, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysisAsDouble(0, 1, &o.d, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(0), I2(1), RefR8(&o.d), RefI4(&o.error)}; }, S_OK, QERR_OK, true,
         [](Rig& r, const Outs& o) {
             // The emissivity is compared at float precision, since the output is not expected to
             // keep every bit of the image's own value.
             double emissivity = -1;
             EXPECT_HR(S_OK, static_cast<IQelImage6*>(&*r.sdk)->get_Emissivity(&emissivity));
             EXPECT_FLOAT_EQ(static_cast<float>(emissivity), static_cast<float>(o.d));
         }},
        {"GetAnalysisAsDouble of an unknown kind", 14, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysisAsDouble(0, 3, &o.d, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(0), I2(3), RefR8(&o.d), RefI4(&o.error)}; }, S_OK, QERR_NO_INFO,
         true},
        {"GetAnalysisAsDouble past the last index", 14, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysisAsDouble(3, 1, &o.d, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(3), I2(1), RefR8(&o.d), RefI4(&o.error)}; }, S_OK,
         QERR_NO_SUCH_ANALYSIS, true},
        {"GetAnalysisAsLong type of the smallest id", 15, M, MeasuredSmallestInTheMiddle,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysisAsLong(0, 11, &o.value[0], &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(0), I2(11), RefI4(&o.value[0]), RefI4(&o.error)}; }, S_OK, QERR_OK,
         true,
         [](Rig&, const Outs& o) {
             // Index 0 is the smallest id: the box, filed second.
             EXPECT_EQ(ANA_BOX, o.value[0]);
         }},
        {"GetAnalysisAsLong right of the box", 15, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysisAsLong(IndexOf(r, r.box), 14, &o.value[0], &o.error); },
         [](Rig& r, Outs& o) {
             // Both objects are seeded alike, so IndexOf gives the same index to the vtable call
             // and to Invoke.
             return std::vector{I4(IndexOf(r, r.box)), I2(14), RefI4(&o.value[0]), RefI4(&o.error)};
         },
         S_OK, QERR_OK, true, [](Rig&, const Outs& o) { EXPECT_EQ(11, o.value[0]); }},
        {"GetAnalysisAsLong of an unknown kind", 15, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysisAsLong(0, 16, &o.value[0], &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(0), I2(16), RefI4(&o.value[0]), RefI4(&o.error)}; }, S_OK,
         QERR_NO_INFO, true},
        {"GetAnalysisAsString label", 16, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysisAsString(IndexOf(r, r.box), 10, &o.text, &o.error); },
         [](Rig& r, Outs& o) {
             return std::vector{I4(IndexOf(r, r.box)), I2(10), RefStr(&o.text), RefI4(&o.error)};
         },
         S_OK, QERR_OK, true, [](Rig&, const Outs& o) { EXPECT_EQ(u"Ar1", o.text.View()); }},
        {"GetAnalysisAsString difference text of a spot", 16, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysisAsString(0, 20, &o.text, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(0), I2(20), RefStr(&o.text), RefI4(&o.error)}; }, S_OK, QERR_OK,
         true, [](Rig&, const Outs& o) { EXPECT_TRUE(o.text.View().empty()); }},
        {"GetAnalysisAsString of an unknown kind", 16, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysisAsString(0, 11, &o.text, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(0), I2(11), RefStr(&o.text), RefI4(&o.error)}; }, S_OK,
         QERR_NO_INFO, true, [](Rig&, const Outs& o) { EXPECT_NE(nullptr, o.text.m_str); }},
        {"GetAnalysisCount", 17, M, Measured, [](Rig& r, Outs& o) { return r.Itf().GetAnalysisCount(&o.value[0]); },
         [](Rig&, Outs& o) { return std::vector{RefI4(&o.value[0])}; }, S_OK, std::nullopt, true,
         [](Rig&, const Outs& o) { EXPECT_EQ(3, o.value[0]); }},
        {"GetAnalysisAsOutput spot value", 18, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysisAsOutput(IndexOf(r, r.spot), 5, &o.d, &o.s, &o.error); },
         [](Rig& r, Outs& o) {
             return std::vector{I4(IndexOf(r, r.spot)), I2(5), RefR8(&o.d), RefI2(&o.s), RefI4(&o.error)};
         },
         S_OK, QERR_OK, true,
         [](Rig&, const Outs& o) {
             // The spot at (5, 4) reads 1133 / 10 = 113.3 degrees.
             EXPECT_NEAR(PixelCelsius(5, 4), o.d, 1e-3);
             EXPECT_EQ(2, o.s);
         }},
        {"GetAnalysisAsOutput box minimum", 18, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysisAsOutput(IndexOf(r, r.box), 3, &o.d, &o.s, &o.error); },
         [](Rig& r, Outs& o) {
             // The box's minimum is its top-left pixel (2, 3): 1000 + 96 + 2 = 1098, which is
             // 109.8 degrees.
             return std::vector{I4(IndexOf(r, r.box)), I2(3), RefR8(&o.d), RefI2(&o.s), RefI4(&o.error)};
         },
         S_OK, QERR_OK, true, [](Rig&, const Outs& o) { EXPECT_NEAR(PixelCelsius(2, 3), o.d, 1e-3); }},
        {"GetAnalysisAsOutput of an unknown kind", 18, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysisAsOutput(0, 8, &o.d, &o.s, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(0), I2(8), RefR8(&o.d), RefI2(&o.s), RefI4(&o.error)}; }, S_OK,
         QERR_NO_INFO, true},
        {"EnableCursor", 19, M, Measured, [](Rig& r, Outs& o) { return r.Itf().EnableCursor(1, r.box, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(1), I4(r.box), RefI4(&o.error)}; }, S_OK, QERR_OK, true},
        {"EnableCursor of an id never filed", 19, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().EnableCursor(1, 99, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(1), I4(99), RefI4(&o.error)}; }, S_OK, QERR_NO_SUCH_ANALYSIS, true},
        {"GetDrawTool", 24, M, Measured, [](Rig& r, Outs& o) { return r.Itf().GetDrawTool(&o.value[0]); },
         [](Rig&, Outs& o) { return std::vector{RefI4(&o.value[0])}; }, S_OK, std::nullopt, true,
         [](Rig&, const Outs& o) { EXPECT_EQ(TOOL_SELECT, o.value[0]); }},
        {"AddFormula", 28, M, Measured, [](Rig& r, Outs& o) { return r.Itf().AddFormula(&o.id, &o.error); },
         [](Rig&, Outs& o) { return std::vector{RefI4(&o.id), RefI4(&o.error)}; }, S_OK, QERR_OK, true,
         [](Rig& r, const Outs& o) {
             // The new formula is the second one, so it is labelled Fo2. It has no visible shape.
             ASSERT_NE(nullptr, r.Tool(o.id));
             EXPECT_EQ(u"Fo2", LabelOf(r, o.id));
             EXPECT_FALSE(r.Tool(o.id)->GetShape()->IsVisible());
             EXPECT_EQ(16, r.Tool(o.id)->GetShape()->GetRect().left);
         }},
        {"SubscribeAnaData", 30, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SubscribeAnaData(&o.cookie, &o.stream); },
         [](Rig&, Outs& o) { return std::vector{RefI4(&o.cookie), RefStream(&o.stream.p)}; }, S_OK, std::nullopt, true,
         [](Rig&, const Outs& o) {
             // The subscription stream must load as data for exactly the three measurements from
             // Measured.
             qel::anadata::CAnaDataReader reader;
             ASSERT_HR(S_OK, reader.Load(o.stream));
             EXPECT_EQ(3u, reader.Count());
         }},
        {"UnSubscribeAnaData of a cookie never handed out", 31, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().UnSubscribeAnaData(777, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(777), RefI4(&o.error)}; }, S_OK, E_FAIL, true},
        {"GetAnaIRValues of a spot", 32, M, Measured,
         [](Rig& r, Outs& o) {
             // The caller supplies a stream of its own, and the SDK writes the values into it.
             o.stream = NewStream();
             return r.Itf().GetAnaIRValues(r.spot, &o.stream.p, &o.error);
         },
         [](Rig& r, Outs& o) {
             o.stream = NewStream();
             return std::vector{I4(r.spot), RefStream(&o.stream.p), RefI4(&o.error)};
         },
         S_OK, QERR_OK, true,
         [](Rig&, const Outs& o) {
             // header {0, 36, 0, 0, 0, 0, 0}, then the count 0: a spot has no value array
             sdktest::Bytes expected;
             // Nine 32-bit words are written least significant byte first: the seven header words,
             // then two more.
             for (std::uint32_t v : {0u, 36u, 0u, 0u, 0u, 0u, 0u, 0u, 0u}) {
                 for (int k = 0; k < 4; ++k) expected.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
             }
             EXPECT_BYTES(expected, sdktest::StreamBytes(o.stream));
         }},
        {"GetAnaIRValues of an id never filed", 32, M, Measured,
         [](Rig& r, Outs& o) {
             o.stream = NewStream();
             return r.Itf().GetAnaIRValues(99, &o.stream.p, &o.error);
         },
         [](Rig&, Outs& o) {
             o.stream = NewStream();
             return std::vector{I4(99), RefStream(&o.stream.p), RefI4(&o.error)};
         },
         S_OK, QERR_NO_SUCH_ANALYSIS, true},
        {"GetAnaFreqTable", 33, M, Measured,
         [](Rig& r, Outs& o) {
             o.stream = FreqStream(FreqBlockBytes(4, 108.65, 124.65, 120.05));
             return r.Itf().GetAnaFreqTable(r.box, &o.stream.p, &o.error);
         },
         [](Rig& r, Outs& o) {
             o.stream = FreqStream(FreqBlockBytes(4, 108.65, 124.65, 120.05));
             return std::vector{I4(r.box), RefStream(&o.stream.p), RefI4(&o.error)};
         },
         S_OK, QERR_OK, true,
         [](Rig&, const Outs& o) {
             const std::vector<std::uint8_t> block = FreqStreamBlock(o.stream);
             const std::vector<std::uint32_t> expected{37, 0, 13, 4, 15, 0, 0, 50, 10, 15, 15, 10};
             // Offset 48 is word 12 of the block. The check therefore covers the same twelve words
             // as the GetFreqTable row, with the same expected counts.
             for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], U32At(block, 48 + 4 * i)) << i;
         }},
        {"GetAnaFreqTable without the mark 100", 33, M, Measured,
         [](Rig& r, Outs& o) {
             // A block without the mark 100 in its second word is refused with QERR_FAILED.
             o.stream = FreqStream(FreqBlockBytes(4, 108.65, 124.65, 120.05, 99));
             return r.Itf().GetAnaFreqTable(r.box, &o.stream.p, &o.error);
         },
         [](Rig& r, Outs& o) {
             o.stream = FreqStream(FreqBlockBytes(4, 108.65, 124.65, 120.05, 99));
             return std::vector{I4(r.box), RefStream(&o.stream.p), RefI4(&o.error)};
         },
         S_OK, QERR_FAILED, true},
        {"GetAnaFreqTable of an id never filed", 33, M, Measured,
         [](Rig& r, Outs& o) {
             o.stream = FreqStream(FreqBlockBytes(4, 108.65, 124.65, 120.05));
             return r.Itf().GetAnaFreqTable(99, &o.stream.p, &o.error);
         },
         [](Rig&, Outs& o) {
             o.stream = FreqStream(FreqBlockBytes(4, 108.65, 124.65, 120.05));
             return std::vector{I4(99), RefStream(&o.stream.p), RefI4(&o.error)};
         },
         S_OK, QERR_NO_SUCH_ANALYSIS, true},
        {"SetAnaLabel", 34, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetAnaLabel(r.spot, Text(u"Hot"), &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.spot), Str(Text(u"Hot")), RefI4(&o.error)}; }, S_OK, QERR_OK,
         true, [](Rig& r, const Outs&) { EXPECT_EQ(u"Hot", LabelOf(r, r.spot)); }},
        {"SetAnaLabel longer than 64 characters", 34, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetAnaLabel(r.spot, Text(std::u16string(65, u'a')), &o.error); },
         [](Rig& r, Outs& o) {
             // 65 characters is one more than the 64 a label may have. The label stays Sp1.
             return std::vector{I4(r.spot), Str(Text(std::u16string(65, u'a'))), RefI4(&o.error)};
         },
         S_OK, QERR_NAME_TOO_LONG, true, [](Rig& r, const Outs&) { EXPECT_EQ(u"Sp1", LabelOf(r, r.spot)); }},
        {"SetAnaLabel of an id never filed", 34, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetAnaLabel(99, Text(u"Hot"), &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(99), Str(Text(u"Hot")), RefI4(&o.error)}; }, S_OK,
         QERR_NO_SUCH_ANALYSIS, true},
        {"SetAnaColor of the defaults", 35, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetAnaColor(-1, 0xFF, 0, 0xFF00, 0xFF0000, 0, &o.error); },
         [](Rig&, Outs& o) {
             // Id -1 sets the colours for all measurements. The check shows that the box takes
             // them.
             return std::vector{I4(-1), I4(0xFF), I2(0), I4(0xFF00), I4(0xFF0000), I2(0), RefI4(&o.error)};
         },
         S_OK, QERR_OK, true,
         [](Rig& r, const Outs&) {
             EXPECT_EQ(0xFFu, r.Tool(r.box)->GetShape()->GetColor());
             EXPECT_EQ(0xFF0000u, r.Tool(r.box)->GetLabel()->GetBackColor());
             EXPECT_FALSE(r.Tool(r.box)->GetLabel()->SolidBackground());
         }},
        {"SetAnaColor of one measurement", 35, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetAnaColor(r.box, 0xFF, 0, 0xFF00, 0xFF0000, 0, &o.error); },
         [](Rig& r, Outs& o) {
             return std::vector{I4(r.box), I4(0xFF), I2(0), I4(0xFF00), I4(0xFF0000), I2(0), RefI4(&o.error)};
         },
         S_OK, QERR_OK, true,
         [](Rig& r, const Outs&) {
             // Only the box changes colour; the spot keeps its own.
             EXPECT_EQ(0xFFu, r.Tool(r.box)->GetShape()->GetColor());
             EXPECT_TRUE(r.Tool(r.box)->GetShape()->IsVisible());
             EXPECT_EQ(0xFF00u, r.Tool(r.box)->GetLabel()->GetColor());
             EXPECT_NE(0xFFu, r.Tool(r.spot)->GetShape()->GetColor());
         }},
        {"SetAnaValueMember", 36, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetAnaValueMember(r.box, 0x10, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.box), I4(0x10), RefI4(&o.error)}; }, S_OK, QERR_OK, true,
         [](Rig& r, const Outs&) { EXPECT_EQ(0x10u, r.Tool(r.box)->GetValueMember()); }},
        {"SetAnaValueMember the tool does not offer", 36, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetAnaValueMember(r.spot, 0x10, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.spot), I4(0x10), RefI4(&o.error)}; }, S_OK, QERR_BAD_CHAR,
         true},
        {"SetAnaVisible", 37, M, Measured, [](Rig& r, Outs& o) { return r.Itf().SetAnaVisible(r.box, 0, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.box), I2(0), RefI4(&o.error)}; }, S_OK, QERR_OK, true,
         [](Rig& r, const Outs&) { EXPECT_FALSE(r.Tool(r.box)->GetShape()->IsVisible()); }},
        {"SetAnaVisible of an id never filed", 37, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetAnaVisible(99, 0, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(99), I2(0), RefI4(&o.error)}; }, S_OK, QERR_NO_SUCH_ANALYSIS, true},
        {"SendAnaUpdatedEvent for all", 38, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SendAnaUpdatedEvent(-1, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(-1), RefI4(&o.error)}; }, S_OK, QERR_OK, true},
        {"SetAnaObjParams", 39, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetAnaObjParams(r.spot, 1, 0.5f, 0, 0, 0, 0, &o.error); },
         [](Rig& r, Outs& o) {
             // Emissivity 0.5 is set as the spot's own, replacing the image's value for that spot.
             return std::vector{I4(r.spot), I2(1), R4(0.5f), I2(0), R4(0), I2(0), R4(0), RefI4(&o.error)};
         },
         S_OK, QERR_OK, true,
         [](Rig& r, const Outs&) {
             EXPECT_TRUE(r.Tool(r.spot)->EmissivityOverride());
             EXPECT_FLOAT_EQ(0.5f, r.Tool(r.spot)->GetObjParams().GetEmissivity());
         }},
        {"SetAnaObjParams beyond the limits", 39, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetAnaObjParams(r.spot, 1, 5.0f, 0, 0, 0, 0, &o.error); },
         [](Rig& r, Outs& o) {
             // Emissivity 5.0 is refused with QERR_OUT_OF_RANGE, and the spot keeps no override of
             // its own.
             return std::vector{I4(r.spot), I2(1), R4(5.0f), I2(0), R4(0), I2(0), R4(0), RefI4(&o.error)};
         },
         S_OK, QERR_OUT_OF_RANGE, true, [](Rig& r, const Outs&) { EXPECT_FALSE(r.Tool(r.spot)->EmissivityOverride()); }},
        {"GetCursor", 40, M, Measured, [](Rig& r, Outs& o) { return r.Itf().GetCursor(r.box, &o.s, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.box), RefI2(&o.s), RefI4(&o.error)}; }, S_OK, QERR_OK, true,
         [](Rig&, const Outs& o) { EXPECT_EQ(0, o.s); }},
        {"GetCursor of an id never filed", 40, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetCursor(99, &o.s, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(99), RefI2(&o.s), RefI4(&o.error)}; }, S_OK, QERR_NO_SUCH_ANALYSIS,
         true, [](Rig&, const Outs& o) { EXPECT_EQ(0, o.s); }},
        {"SetSize of a box", 41, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetSize(r.box, 4, 5, 10, 5, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.box), I4(4), I4(5), I4(10), I4(5), RefI4(&o.error)}; }, S_OK,
         QERR_OK, true,
         [](Rig& r, const Outs&) {
             // Corner (4, 5) with width 10 and height 5 gives the inclusive rectangle right 4 + 10
             // - 1 = 13 and bottom 5 + 5 - 1 = 9.
             const RECT rc = r.Tool(r.box)->GetShape()->GetRect();
             EXPECT_EQ((std::vector<LONG>{4, 5, 13, 9}), (std::vector<LONG>{rc.left, rc.top, rc.right, rc.bottom}));
         }},
        {"SetSize moves a spot", 41, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetSize(r.spot, 9, 10, 3, 3, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.spot), I4(9), I4(10), I4(3), I4(3), RefI4(&o.error)}; }, S_OK,
         QERR_OK, true,
         [](Rig& r, const Outs&) {
             // A spot has a single point, and SetSize moves it to the given position.
             std::vector<POINT> points;
             r.Tool(r.spot)->GetShape()->GetPoints(points);
             ASSERT_EQ(1u, points.size());
             EXPECT_EQ(9, points[0].x);
             EXPECT_EQ(10, points[0].y);
         }},
        // Applied a second time, SetSize finds the vertices where the first call left them.
        {"SetSize of a polygon twice", 41, M, MeasuredAndResizedOnce,
         [](Rig& r, Outs& o) { return r.Itf().SetSize(r.polygon, 6, 5, 1, 1, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.polygon), I4(6), I4(5), I4(1), I4(1), RefI4(&o.error)}; },
         S_OK, QERR_OK, true,
         [](Rig& r, const Outs&) {
             // The image stores the polygon closed, with its first vertex repeated at the end. The
             // polyline is stored as it is.
             std::vector<POINT> closed = kQuadMoved;
             closed.push_back(kQuadMoved.front());
             ExpectVertices(r, r.polygon, kQuadMoved, closed);
         }},
        {"SetSize of a polyline twice", 41, M, MeasuredAndResizedOnce,
         [](Rig& r, Outs& o) { return r.Itf().SetSize(r.polyline, 3, 4, 1, 1, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.polyline), I4(3), I4(4), I4(1), I4(1), RefI4(&o.error)}; },
         S_OK, QERR_OK, true, [](Rig& r, const Outs&) { ExpectVertices(r, r.polyline, kBentMoved, kBentMoved); }},
        // A size of zero or less is refused and moves nothing, whatever the type.
        {"SetSize of a box without width", 41, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetSize(r.box, 4, 5, 0, 5, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.box), I4(4), I4(5), I4(0), I4(5), RefI4(&o.error)}; }, S_OK,
         QERR_FAILED, true,
         [](Rig& r, const Outs&) { EXPECT_EQ((std::vector<LONG>{2, 3, 11, 7}), RectOf(r, r.box)); }},
        {"SetSize of a box with a negative height", 41, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetSize(r.box, 4, 5, 10, -3, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.box), I4(4), I4(5), I4(10), I4(-3), RefI4(&o.error)}; }, S_OK,
         QERR_FAILED, true,
         [](Rig& r, const Outs&) { EXPECT_EQ((std::vector<LONG>{2, 3, 11, 7}), RectOf(r, r.box)); }},
        {"SetSize of a polygon with no size", 41, M, MeasuredAndResizedOnce,
         [](Rig& r, Outs& o) { return r.Itf().SetSize(r.polygon, 0, 0, 0, 0, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.polygon), I4(0), I4(0), I4(0), I4(0), RefI4(&o.error)}; },
         S_OK, QERR_FAILED, true,
         [](Rig& r, const Outs&) {
             // The refused call leaves the polygon where the first SetSize put it.
             std::vector<POINT> closed = kQuadMoved;
             closed.push_back(kQuadMoved.front());
             ExpectVertices(r, r.polygon, kQuadMoved, closed);
         }},
        // Offsets far beyond the image are brought onto it, without overflowing on the way.
        {"SetSize of a box at the ends of the integers", 41, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetSize(r.box, kLongMin, kLongMax, kLongMax, kLongMax, &o.error); },
         [](Rig& r, Outs& o) {
             // The corners are pulled onto the image without the sum of offset and size
             // overflowing on the way.
             return std::vector{I4(r.box), I4(kLongMin), I4(kLongMax), I4(kLongMax), I4(kLongMax), RefI4(&o.error)};
         },
         S_OK, QERR_OK, true,
         [](Rig& r, const Outs&) {
             // Both corners land far left and far down: the box shrinks to the corner pixel.
             EXPECT_EQ((std::vector<LONG>{0, kImageHeight - 1, 0, kImageHeight - 1}), RectOf(r, r.box));
         }},
        {"GetSize", 42, M, Measured,
         [](Rig& r, Outs& o) {
             // The box (2, 3)-(11, 7) reads left 2, top 3, width 11 - 2 + 1 = 10 and height 7 - 3
             // + 1 = 5.
             return r.Itf().GetSize(r.box, &o.value[0], &o.value[1], &o.value[2], &o.value[3], &o.error);
         },
         [](Rig& r, Outs& o) {
             return std::vector{I4(r.box),        RefI4(&o.value[0]), RefI4(&o.value[1]),
                                RefI4(&o.value[2]), RefI4(&o.value[3]), RefI4(&o.error)};
         },
         S_OK, QERR_OK, true,
         [](Rig&, const Outs& o) {
             EXPECT_EQ((std::vector<LONG>{2, 3, 10, 5}), std::vector<LONG>(std::begin(o.value), std::end(o.value)));
         }},
        {"GetSize of an id never filed", 42, M, Measured,
         [](Rig& r, Outs& o) {
             return r.Itf().GetSize(99, &o.value[0], &o.value[1], &o.value[2], &o.value[3], &o.error);
         },
         [](Rig&, Outs& o) {
             return std::vector{I4(99),           RefI4(&o.value[0]), RefI4(&o.value[1]),
                                RefI4(&o.value[2]), RefI4(&o.value[3]), RefI4(&o.error)};
         },
         S_OK, QERR_NO_SUCH_ANALYSIS, true},
        {"SetExpression", 43, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetExpression(r.formula, Text(u"[ana.Ar1.max]*2"), &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.formula), Str(Text(u"[ana.Ar1.max]*2")), RefI4(&o.error)}; },
         S_OK, QERR_OK, true,
         [](Rig& r, const Outs&) {
             // The box's maximum at (11, 7) is 123.5 degrees, so the formula reads 2 x 123.5 =
             // 247.0 through output 19.
             double value = 0;
             SHORT state = 0;
             LONG error = -1;
             EXPECT_HR(S_OK, r.Itf().GetAnalysisAsOutput(IndexOf(r, r.formula), 19, &value, &state, &error));
             EXPECT_EQ(QERR_OK, error);
             EXPECT_NEAR(2 * PixelCelsius(11, 7), value, 1e-3);
         }},
        {"SetExpression on a spot", 43, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetExpression(r.spot, Text(u"1+2"), &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.spot), Str(Text(u"1+2")), RefI4(&o.error)}; }, S_OK,
         QERR_NO_SUCH_ANALYSIS, true},
        {"SetExpressionEx", 44, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetExpressionEx(r.formula, Text(u"2*3"), 1, 3, &o.error); },
         [](Rig& r, Outs& o) {
             return std::vector{I4(r.formula), Str(Text(u"2*3")), I2(1), I2(3), RefI4(&o.error)};
         },
         S_OK, QERR_OK, true,
         [](Rig& r, const Outs&) {
             // The call sets the radians flag to 1 and the precision to 3. The formula's block
             // then holds 2 x 3 = 6.
             const auto* calc = dynamic_cast<const CAnaCalc*>(r.Tool(r.formula));
             ASSERT_NE(nullptr, calc);
             EXPECT_TRUE(calc->GetRadians());
             EXPECT_EQ(3, calc->GetPrecision());
             EXPECT_DOUBLE_EQ(6.0, calc->GetBlock().value);
         }},
        {"SetFontSize of the defaults", 45, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetFontSize(-1, 2, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(-1), I4(2), RefI4(&o.error)}; }, S_OK, QERR_OK, false,
         [](Rig& r, const Outs&) { EXPECT_EQ(2, r.Tool(r.box)->GetLabel()->GetFontSize()); }},
        {"SetFontSize of a measurement without label", 45, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().SetFontSize(99, 2, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(99), I4(2), RefI4(&o.error)}; }, S_OK, QERR_ARCHIVE_EOF, false},
        {"GetFontSize", 46, M, Measured, [](Rig& r, Outs& o) { return r.Itf().GetFontSize(r.box, &o.value[0], &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.box), RefI4(&o.value[0]), RefI4(&o.error)}; }, S_OK, QERR_OK,
         false, [](Rig&, const Outs& o) { EXPECT_EQ(1, o.value[0]); }},
        {"GetFontSize of an id never filed", 46, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetFontSize(99, &o.value[0], &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(99), RefI4(&o.value[0]), RefI4(&o.error)}; }, S_OK,
         QERR_ARCHIVE_EOF, false},
        {"VerifyAnaLabel empty", 47, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().VerifyAnaLabel(-1, Text(u""), &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(-1), Str(Text(u"")), RefI4(&o.error)}; }, S_OK, 49, true},
        {"VerifyAnaLabel of 65 characters", 47, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().VerifyAnaLabel(-1, Text(std::u16string(65, u'a')), &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(-1), Str(Text(std::u16string(65, u'a'))), RefI4(&o.error)}; },
         S_OK, QERR_NAME_TOO_LONG, true},
        {"VerifyAnaLabel with a bracket", 47, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().VerifyAnaLabel(-1, Text(u"a]b"), &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(-1), Str(Text(u"a]b")), RefI4(&o.error)}; }, S_OK,
         QERR_LABEL_BRACKET, true},
        {"VerifyAnaLabel taken in other case", 47, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().VerifyAnaLabel(-1, Text(u"sP1"), &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(-1), Str(Text(u"sP1")), RefI4(&o.error)}; }, S_OK,
         QERR_LABEL_EXISTS, true},
        {"VerifyAnaLabel of the measurement's own label", 47, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().VerifyAnaLabel(r.spot, Text(u"sP1"), &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.spot), Str(Text(u"sP1")), RefI4(&o.error)}; }, S_OK, QERR_OK,
         true},
        {"CreateUniqueAnaLabel", 48, M,
         [](Rig& r) {
             // Measured files Sp1, the two AddSpot calls file Sp2 and Sp3, and Sp2 is then
             // removed. The proposal fills that gap rather than taking Sp4.
             Measured(r);
             LONG id = 0, error = 0;
             // Spots 1 and 3: the proposal is 2.
             EXPECT_HR(S_OK, r.Itf().AddSpot(1, 1, &id, &error));
             EXPECT_HR(S_OK, r.Itf().AddSpot(2, 2, &id, &error));
             EXPECT_HR(S_OK, r.Itf().RemoveAnalysis(IdOfLabel(r, u"Sp2"), &error));
         },
         [](Rig& r, Outs& o) { return r.Itf().CreateUniqueAnaLabel(ANA_SPOT, &o.text, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(ANA_SPOT), RefStr(&o.text), RefI4(&o.error)}; }, S_OK, QERR_OK, true,
         [](Rig&, const Outs& o) { EXPECT_EQ(u"Sp2", o.text.View()); }},
        {"CreateUniqueAnaLabel of a type without tool", 48, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().CreateUniqueAnaLabel(ANA_LABEL, &o.text, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(ANA_LABEL), RefStr(&o.text), RefI4(&o.error)}; }, S_OK,
         QERR_FAILED, true},
        {"HideLabel of all", 49, M, Measured, [](Rig& r, Outs& o) { return r.Itf().HideLabel(-1, 1, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(-1), I2(1), RefI4(&o.error)}; }, S_OK, QERR_OK, true,
         [](Rig& r, const Outs&) {
             // Id -1 hides every label.
             EXPECT_FALSE(r.Tool(r.spot)->GetLabel()->IsVisible());
             EXPECT_FALSE(r.Tool(r.box)->GetLabel()->IsVisible());
         }},
        {"HideLabel of one", 49, M, Measured, [](Rig& r, Outs& o) { return r.Itf().HideLabel(r.box, 1, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{I4(r.box), I2(1), RefI4(&o.error)}; }, S_OK, QERR_OK, true,
         [](Rig& r, const Outs&) {
             // Only the box's label is hidden; the spot's label stays visible.
             EXPECT_TRUE(r.Tool(r.spot)->GetLabel()->IsVisible());
             EXPECT_FALSE(r.Tool(r.box)->GetLabel()->IsVisible());
         }},

        // IQelAnalysis4
        {"DisableSelect put", 50, DISPATCH_PROPERTYPUT, Measured,
         [](Rig& r, Outs&) { return r.Itf().put_DisableSelect(1); }, [](Rig&, Outs&) { return std::vector{I2(1)}; },
         S_OK, std::nullopt, true, [](Rig& r, const Outs&) { EXPECT_EQ(1, r.sdk->Analysis().GetDisableSelect()); }},
        {"DisableSelect get", 50, DISPATCH_PROPERTYGET, [](Rig& r) { Measured(r); r.sdk->Analysis().SetDisableSelect(1); },
         [](Rig& r, Outs& o) { return r.Itf().get_DisableSelect(&o.s); }, [](Rig&, Outs&) { return std::vector<VARIANT>{}; },
         S_OK, std::nullopt, true, [](Rig&, const Outs& o) { EXPECT_EQ(1, o.s); }, Retval::Short},
        {"GetValueAt on the last pixel", 51, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetValueAt(kImageWidth - 1, kImageHeight - 1, &o.text, &o.error); },
         [](Rig&, Outs& o) {
             // The last pixel (31, 23) holds 1000 + 736 + 31 = 1767, which gives "176.7 °C". The
             // error argument keeps its mark: GetValueAt does not write it here.
             return std::vector{I4(kImageWidth - 1), I4(kImageHeight - 1), RefStr(&o.text), RefI4(&o.error)};
         },
         S_OK, kUnset, true, [](Rig&, const Outs& o) { EXPECT_EQ(u"176.7 \u00b0C", o.text.View()); }},
        // The bounds end one past the last pixel: the edges themselves lie outside.
        {"GetValueAt on the right edge", 51, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetValueAt(kImageWidth, 5, &o.text, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(kImageWidth), I4(5), RefStr(&o.text), RefI4(&o.error)}; }, S_OK,
         kUnset, true,
         [](Rig&, const Outs& o) {
             // Outside the image the text is an empty BSTR, not a null one.
             EXPECT_NE(nullptr, o.text.m_str);
             EXPECT_TRUE(o.text.View().empty()) << win::WideToUtf8(std::u16string(o.text.View()));
         }},
        {"GetValueAt on the bottom edge", 51, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetValueAt(5, kImageHeight, &o.text, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(5), I4(kImageHeight), RefStr(&o.text), RefI4(&o.error)}; }, S_OK,
         kUnset, true,
         [](Rig&, const Outs& o) {
             EXPECT_NE(nullptr, o.text.m_str);
             EXPECT_TRUE(o.text.View().empty()) << win::WideToUtf8(std::u16string(o.text.View()));
         }},
        {"GetValueAt outside the image", 51, M, Measured,
         [](Rig& r, Outs& o) { return r.Itf().GetValueAt(-5000, 5000, &o.text, &o.error); },
         [](Rig&, Outs& o) { return std::vector{I4(-5000), I4(5000), RefStr(&o.text), RefI4(&o.error)}; }, S_OK, kUnset,
         true,
         [](Rig&, const Outs& o) {
             // Coordinates far beyond the image give the same empty text as the edges.
             EXPECT_NE(nullptr, o.text.m_str);
             EXPECT_TRUE(o.text.View().empty());
         }},
    };
}

HRESULT CallThroughDispatch(Rig& rig, const Row& row, Outs& outs)
{
    // An empty result shows that the member hands back no return value. Short and Double results
    // are copied into outs, so they can be compared like out arguments.
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = Invoke(rig.Dispatch(), row.dispid, row.kind, row.args(rig, outs), &result);
    switch (row.retval) {
    case Retval::None: EXPECT_EQ(VT_EMPTY, result.vt) << row.name; break;
    case Retval::Short:
        EXPECT_EQ(VT_I2, result.vt) << row.name;
        outs.s = result.iVal;
        break;
    case Retval::Double:
        EXPECT_EQ(VT_R8, result.vt) << row.name;
        outs.d = result.dblVal;
        break;
    }
    // Frees whatever Invoke put into the result.
    VariantClear(&result);
    return hr;
}

TEST(AnalysisItf, EveryMemberAnswersAlikeThroughItsVtableAndThroughInvoke)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        // The same seed before each Rig makes both objects draw the same ids, so the id-valued
        // outs can be compared. MeasuredSmallestInTheMiddle reseeds with 8, again the same for
        // both objects.
        qelana::SeedRandomId(7);
        Rig viaVtable;
        row.setup(viaVtable);
        Outs direct;
        EXPECT_HR(row.hr, row.vtable(viaVtable, direct));
        if (row.error) {
            EXPECT_EQ(*row.error, direct.error);
        }
        if (row.check) row.check(viaVtable, direct);

        qelana::SeedRandomId(7);
        Rig viaInvoke;
        row.setup(viaInvoke);
        Outs dispatched;
        // Where Invoke answers differently, only its HRESULT is checked. The outs and the row's
        // checks apply to the vtable call alone.
        if (row.invokeHr) {
            EXPECT_HR(*row.invokeHr, CallThroughDispatch(viaInvoke, row, dispatched));
            continue;
        }
        // Both paths must give the same HRESULT and the same outs, and then pass the same checks
        // on their own objects.
        EXPECT_HR(row.hr, CallThroughDispatch(viaInvoke, row, dispatched));
        dispatched.ExpectSameAs(direct, row.name);
        if (row.check) row.check(viaInvoke, dispatched);
    }
}

TEST(AnalysisItf, OnlyTheListedMembersRunWithoutTheLock)
{
    for (const Row& row : Rows()) {
        // The ids here are not seeded, because only whether the call finishes while another holder
        // keeps the lock matters.
        Rig rig;
        row.setup(rig);
        Outs outs;
        // A row marked as locking must not get through while the lock is held elsewhere. One
        // marked otherwise must finish despite it.
        EXPECT_EQ(!row.locks, sdktest::RunsWhileLockedElsewhere(rig.Lock(), [&] { (void)row.vtable(rig, outs); }))
            << row.name;
    }
}

struct NullCase {
    const char* name;
    std::function<HRESULT(IQelAnalysis4&)> call;
};

// What a member might change: the measurements with their labels, points, visibility,
// colours, value members, expressions and label font sizes, the draw tool and the
// selection lock. A call refused for a null pointer leaves all of it as it was.
std::string Fingerprint(Rig& r)
{
    std::string out;
    CQelAnalysis& a = r.sdk->Analysis();
    // The draw tool and the selection lock come first, then one entry per filed id in GetIds
    // order.
    out += "tool " + std::to_string(a.CurrentDrawTool()) + " lock " + std::to_string(a.GetDisableSelect()) + ";";
    for (const LONG id : a.GetContext().GetIds()) {
        CAnaTool* tool = r.Tool(id);
        // An id without a tool adds nothing to the fingerprint.
        if (!tool) continue;
        out += std::to_string(id) + ":" + win::WideToUtf8(LabelOf(r, id)) + " member " +
               std::to_string(tool->GetValueMember());
        if (CAnaShape* shape = tool->GetShape()) {
            const RECT rc = shape->GetRect();
            out += " at " + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) +
                   "," + std::to_string(rc.bottom) + " visible " + std::to_string(shape->IsVisible()) + " colour " +
                   std::to_string(shape->GetColor());
        }
        if (CAnaLabel* label = tool->GetLabel())
            out += " label " + std::to_string(label->IsVisible()) + "/" + std::to_string(label->GetFontSize());
        // Only formulas add an expression, found by casting the tool to CAnaCalc.
        if (const auto* calc = dynamic_cast<const CAnaCalc*>(tool)) out += " = " + win::WideToUtf8(calc->GetExpression());
        out += ";";
    }
    return out;
}

// A null out pointer that a member checks gives E_POINTER and nothing else happens: every
// member with an out pointer, each of its out pointers in turn.
TEST(AnalysisItf, NullOutPointersGiveEPointer)
{
    LONG l = 0;
    LONG_PTR p = 0;
    SHORT sh = 0;
    DOUBLE d = 0.0;
    BSTR b = nullptr;
    IStream* stream = nullptr;
    IStream** streamOut = &stream;
    // The 64 words are far more than the mark-only block needs. table[1] = 100 lets GetFreqTable
    // get past the block check to the null error argument.
    std::array<LONG, 64> table{};
    table[1] = 100;  // a frequency-table block the SDK accepts
    // The ids are read when a row runs: the measurements are filed by then.
    Rig rig;
    Measured(rig);
    // Measured has already run, so the lambdas use the filed spot and formula ids.
    const LONG spot = rig.spot;
    const LONG formula = rig.formula;
    const NullCase cases[] = {
        {"GetAllAnalysisFromType items", [&](IQelAnalysis4& a) { return a.GetAllAnalysisFromType(1, nullptr, &p, &l); }},
        {"GetAllAnalysisFromType error", [&](IQelAnalysis4& a) { return a.GetAllAnalysisFromType(1, &l, &p, nullptr); }},
        {"AddLine id", [&](IQelAnalysis4& a) { return a.AddLine(1, 2, 3, 4, nullptr, &l); }},
        {"AddLine error", [&](IQelAnalysis4& a) { return a.AddLine(1, 2, 3, 4, &l, nullptr); }},
        {"GetAnalysis record", [&](IQelAnalysis4& a) { return a.GetAnalysis(1, nullptr, &l); }},
        {"GetAnalysis error", [&](IQelAnalysis4& a) { return a.GetAnalysis(1, &p, nullptr); }},
        {"MoveSpot", [&](IQelAnalysis4& a) { return a.MoveSpot(1, 2, 3, nullptr); }},
        {"MoveArea", [&](IQelAnalysis4& a) { return a.MoveArea(1, 2, 3, 4, 5, nullptr); }},
        {"MoveLine", [&](IQelAnalysis4& a) { return a.MoveLine(1, 2, 3, 4, 5, nullptr); }},
        {"AddEllipse id", [&](IQelAnalysis4& a) { return a.AddEllipse(1, 2, 3, 4, nullptr, &l); }},
        {"AddEllipse error", [&](IQelAnalysis4& a) { return a.AddEllipse(1, 2, 3, 4, &l, nullptr); }},
        {"GetAnaToolSettings record", [&](IQelAnalysis4& a) { return a.GetAnaToolSettings(1, nullptr, &l); }},
        {"GetAnaToolSettings error", [&](IQelAnalysis4& a) { return a.GetAnaToolSettings(1, &p, nullptr); }},
        {"SetAnaToolSettings", [&](IQelAnalysis4& a) { return a.SetAnaToolSettings(1, 0, nullptr); }},
        {"GetAnaToolSettingsByIndex", [&](IQelAnalysis4& a) { return a.GetAnaToolSettingsByIndex(1, 0, nullptr); }},
        {"GetNumberOfAnaToolSettings", [&](IQelAnalysis4& a) { return a.GetNumberOfAnaToolSettings(nullptr); }},
        {"FreqTableMinResolution", [&](IQelAnalysis4& a) { return a.get_FreqTableMinResolution(nullptr); }},
        {"GetFormula record", [&](IQelAnalysis4& a) { return a.GetFormula(1, nullptr, &l); }},
        {"GetFormula error", [&](IQelAnalysis4& a) { return a.GetFormula(1, &p, nullptr); }},
        {"ChangeFormula record", [&](IQelAnalysis4& a) { return a.ChangeFormula(0, &l); }},
        {"ChangeFormula error", [&](IQelAnalysis4& a) { return a.ChangeFormula(1, nullptr); }},
        {"GetAllFormulas items", [&](IQelAnalysis4& a) { return a.GetAllFormulas(nullptr, &p, &l); }},
        {"GetAllFormulas error", [&](IQelAnalysis4& a) { return a.GetAllFormulas(&l, &p, nullptr); }},
        // IQelAnalysis
        {"AddSpot id", [&](IQelAnalysis4& a) { return a.AddSpot(1, 1, nullptr, &l); }},
        {"AddSpot error", [&](IQelAnalysis4& a) { return a.AddSpot(1, 1, &l, nullptr); }},
        {"RemoveAnalysis", [&](IQelAnalysis4& a) { return a.RemoveAnalysis(spot, nullptr); }},
        {"RemoveAnalysis of all", [&](IQelAnalysis4& a) { return a.RemoveAnalysis(-1, nullptr); }},
        {"SetDrawTool", [&](IQelAnalysis4& a) { return a.SetDrawTool(1, nullptr); }},
        {"SetCursorIndex", [&](IQelAnalysis4& a) { return a.SetCursorIndex(spot, 1, nullptr); }},
        {"GetFreqTable table", [&](IQelAnalysis4& a) { return a.GetFreqTable(spot, nullptr, &l); }},
        {"GetFreqTable error", [&](IQelAnalysis4& a) { return a.GetFreqTable(spot, table.data(), nullptr); }},
        {"GetAnalysisAsDouble value", [&](IQelAnalysis4& a) { return a.GetAnalysisAsDouble(0, 1, nullptr, &l); }},
        {"GetAnalysisAsDouble error", [&](IQelAnalysis4& a) { return a.GetAnalysisAsDouble(0, 1, &d, nullptr); }},
        {"GetAnalysisAsLong value", [&](IQelAnalysis4& a) { return a.GetAnalysisAsLong(0, 11, nullptr, &l); }},
        {"GetAnalysisAsLong error", [&](IQelAnalysis4& a) { return a.GetAnalysisAsLong(0, 11, &l, nullptr); }},
        {"GetAnalysisAsString value", [&](IQelAnalysis4& a) { return a.GetAnalysisAsString(0, 10, nullptr, &l); }},
        {"GetAnalysisAsString error", [&](IQelAnalysis4& a) { return a.GetAnalysisAsString(0, 10, &b, nullptr); }},
        {"GetAnalysisCount", [&](IQelAnalysis4& a) { return a.GetAnalysisCount(nullptr); }},
        {"GetAnalysisAsOutput value", [&](IQelAnalysis4& a) { return a.GetAnalysisAsOutput(0, 4, nullptr, &sh, &l); }},
        {"GetAnalysisAsOutput state", [&](IQelAnalysis4& a) { return a.GetAnalysisAsOutput(0, 4, &d, nullptr, &l); }},
        {"GetAnalysisAsOutput error", [&](IQelAnalysis4& a) { return a.GetAnalysisAsOutput(0, 4, &d, &sh, nullptr); }},
        {"EnableCursor", [&](IQelAnalysis4& a) { return a.EnableCursor(1, spot, nullptr); }},
        {"GetDrawTool", [&](IQelAnalysis4& a) { return a.GetDrawTool(nullptr); }},
        // IQelAnalysis2
        {"AddFormula id", [&](IQelAnalysis4& a) { return a.AddFormula(nullptr, &l); }},
        {"AddFormula error", [&](IQelAnalysis4& a) { return a.AddFormula(&l, nullptr); }},
        // IQelAnalysis3
        {"SubscribeAnaData cookie", [&](IQelAnalysis4& a) { return a.SubscribeAnaData(nullptr, streamOut); }},
        {"SubscribeAnaData stream", [&](IQelAnalysis4& a) { return a.SubscribeAnaData(&l, nullptr); }},
        {"UnSubscribeAnaData", [&](IQelAnalysis4& a) { return a.UnSubscribeAnaData(1, nullptr); }},
        {"GetAnaIRValues stream", [&](IQelAnalysis4& a) { return a.GetAnaIRValues(spot, nullptr, &l); }},
        {"GetAnaIRValues error", [&](IQelAnalysis4& a) { return a.GetAnaIRValues(spot, streamOut, nullptr); }},
        {"GetAnaFreqTable stream", [&](IQelAnalysis4& a) { return a.GetAnaFreqTable(spot, nullptr, &l); }},
        {"GetAnaFreqTable error", [&](IQelAnalysis4& a) { return a.GetAnaFreqTable(spot, streamOut, nullptr); }},
        {"SetAnaLabel", [&](IQelAnalysis4& a) { return a.SetAnaLabel(spot, Text(u"Hot"), nullptr); }},
        {"SetAnaColor", [&](IQelAnalysis4& a) { return a.SetAnaColor(spot, 0xFF, 0, 0, 0xFFFFFF, 0, nullptr); }},
        {"SetAnaColor of all", [&](IQelAnalysis4& a) { return a.SetAnaColor(-1, 0xFF, 0, 0, 0xFFFFFF, 0, nullptr); }},
        {"SetAnaValueMember", [&](IQelAnalysis4& a) { return a.SetAnaValueMember(spot, 0x2, nullptr); }},
        {"SetAnaVisible", [&](IQelAnalysis4& a) { return a.SetAnaVisible(spot, 0, nullptr); }},
        {"SendAnaUpdatedEvent", [&](IQelAnalysis4& a) { return a.SendAnaUpdatedEvent(spot, nullptr); }},
        {"SetAnaObjParams", [&](IQelAnalysis4& a) { return a.SetAnaObjParams(spot, 1, 0.5f, 0, 0, 0, 0, nullptr); }},
        {"GetCursor flag", [&](IQelAnalysis4& a) { return a.GetCursor(spot, nullptr, &l); }},
        {"GetCursor error", [&](IQelAnalysis4& a) { return a.GetCursor(spot, &sh, nullptr); }},
        {"SetSize", [&](IQelAnalysis4& a) { return a.SetSize(spot, 9, 9, 3, 3, nullptr); }},
        {"GetSize left", [&](IQelAnalysis4& a) { return a.GetSize(spot, nullptr, &l, &l, &l, &l); }},
        {"GetSize top", [&](IQelAnalysis4& a) { return a.GetSize(spot, &l, nullptr, &l, &l, &l); }},
        {"GetSize width", [&](IQelAnalysis4& a) { return a.GetSize(spot, &l, &l, nullptr, &l, &l); }},
        {"GetSize height", [&](IQelAnalysis4& a) { return a.GetSize(spot, &l, &l, &l, nullptr, &l); }},
        {"GetSize error", [&](IQelAnalysis4& a) { return a.GetSize(spot, &l, &l, &l, &l, nullptr); }},
        {"SetExpression", [&](IQelAnalysis4& a) { return a.SetExpression(formula, Text(u"1+2"), nullptr); }},
        {"SetExpressionEx", [&](IQelAnalysis4& a) { return a.SetExpressionEx(formula, Text(u"1+2"), 1, 3, nullptr); }},
        {"SetFontSize", [&](IQelAnalysis4& a) { return a.SetFontSize(spot, 2, nullptr); }},
        {"SetFontSize of all", [&](IQelAnalysis4& a) { return a.SetFontSize(-1, 2, nullptr); }},
        {"GetFontSize size", [&](IQelAnalysis4& a) { return a.GetFontSize(spot, nullptr, &l); }},
        {"GetFontSize error", [&](IQelAnalysis4& a) { return a.GetFontSize(spot, &l, nullptr); }},
        {"VerifyAnaLabel", [&](IQelAnalysis4& a) { return a.VerifyAnaLabel(-1, Text(u"Sp1"), nullptr); }},
        {"CreateUniqueAnaLabel label", [&](IQelAnalysis4& a) { return a.CreateUniqueAnaLabel(1, nullptr, &l); }},
        {"CreateUniqueAnaLabel error", [&](IQelAnalysis4& a) { return a.CreateUniqueAnaLabel(1, &b, nullptr); }},
        {"HideLabel", [&](IQelAnalysis4& a) { return a.HideLabel(spot, 1, nullptr); }},
        {"HideLabel of all", [&](IQelAnalysis4& a) { return a.HideLabel(-1, 1, nullptr); }},
        // IQelAnalysis4
        {"DisableSelect", [&](IQelAnalysis4& a) { return a.get_DisableSelect(nullptr); }},
        {"GetValueAt text", [&](IQelAnalysis4& a) { return a.GetValueAt(100, -100, nullptr, &l); }},
        {"GetValueAt error", [&](IQelAnalysis4& a) { return a.GetValueAt(100, -100, &b, nullptr); }},
    };
    // The fingerprint is taken once. Every refused call must leave it unchanged, so no case may
    // change anything before it checks its pointers.
    const std::string before = Fingerprint(rig);
    // Guards against an empty fingerprint, which would also make every comparison pass.
    ASSERT_NE(std::string::npos, before.find("Sp1"));
    for (const NullCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_HR(E_POINTER, c.call(rig.Itf()));
        EXPECT_EQ(before, Fingerprint(rig));
        // b and stream are handed in as out pointers by several cases. They must still be null
        // afterwards, so a refused call leaves no string or stream behind.
        EXPECT_EQ(nullptr, b);
        EXPECT_EQ(nullptr, stream);
    }
}

}  // namespace

namespace {

// What the subscriber reads must be, record for record, what every filed measurement's
// tool reports now (keys are the analysis ids; the chain order is the stream's own).
void ExpectStreamFollows(Rig& rig, IStream* clone, const char* step)
{
    SCOPED_TRACE(step);
    qel::anadata::CAnaDataReader reader;
    ASSERT_HR(S_OK, reader.Load(clone));
    const CAnaToolContext& context = rig.sdk->Analysis().GetContext();
    const std::vector<LONG> ids = context.GetIds();
    // The stream must hold one record per filed id, no more and no fewer.
    ASSERT_EQ(ids.size(), reader.Count());
    for (const LONG id : ids) {
        const qel::anadata::AnaDataRecord* got = reader.Find(id);
        ASSERT_NE(nullptr, got) << id;
        // Each tool encodes its record afresh against the current image. The decoded record must
        // equal the one read from the clone.
        std::array<std::uint8_t, qelana::kAnaDataRecordSize> bytes{};
        (void)context.GetTool(id)->GetAnaData(bytes, rig.sdk->Analysis().GetCurrentImage());
        qel::anadata::AnaDataRecord expected;
        ASSERT_TRUE(qel::anadata::DecodeRecord(bytes, expected));
        EXPECT_TRUE(expected == *got) << "record of " << id;
    }
}

// One client subscribes through the interface; another (its own interface pointer, as a
// second control of the same viewer would hold) changes the measurements. After every
// change the first client's clone holds exactly the measurements as they are.
TEST(AnalysisItf, ASubscriberFollowsEveryChangeAnotherClientMakes)
{
    Rig rig;
    LONG error = -1, spot = 0, formula = 0;
    ASSERT_HR(S_OK, rig.Itf().AddSpot(5, 4, &spot, &error));
    CComPtr<IQelAnalysis3> reader;
    // Both pointers come from the same object through QueryInterface. Only the reader subscribes;
    // the writer makes the changes.
    ASSERT_HR(S_OK, rig.sdk.Unknown()->QueryInterface(IID_IQelAnalysis3, reinterpret_cast<void**>(&reader)));
    CComPtr<IQelAnalysis4> writer;
    ASSERT_HR(S_OK, rig.sdk.Unknown()->QueryInterface(IID_IQelAnalysis4, reinterpret_cast<void**>(&writer)));

    LONG cookie = 0;
    CComPtr<IStream> clone;
    ASSERT_HR(S_OK, reader->SubscribeAnaData(&cookie, &clone));
    ExpectStreamFollows(rig, clone, "subscribed with one spot");

    // The box is filed through the analysis object rather than the interface, and the clone must
    // follow that too.
    const LONG box = rig.AddBox();
    ExpectStreamFollows(rig, clone, "box filed");
    ASSERT_HR(S_OK, writer->AddFormula(&formula, &error));
    ASSERT_HR(S_OK, writer->SetExpression(formula, Text(u"[ana.Ar1.max]-[ana.Ar1.min]"), &error));
    ASSERT_EQ(QERR_OK, error);
    ExpectStreamFollows(rig, clone, "formula over the box");
    ASSERT_HR(S_OK, writer->SetAnaLabel(spot, Text(u"Bearing"), &error));
    ExpectStreamFollows(rig, clone, "spot renamed");
    // After SetSize the box covers (10, 10) to (17, 15). SendAnaUpdatedEvent then announces the
    // change for the box alone.
    ASSERT_HR(S_OK, writer->SetSize(box, 10, 10, 8, 6, &error));
    ASSERT_HR(S_OK, writer->SendAnaUpdatedEvent(box, &error));
    ExpectStreamFollows(rig, clone, "box moved and announced");
    ASSERT_HR(S_OK, writer->SetAnaObjParams(spot, 1, 0.5f, 0, 0, 0, 0, &error));
    // Id -1 announces a change for all measurements.
    ASSERT_HR(S_OK, writer->SendAnaUpdatedEvent(-1, &error));
    ExpectStreamFollows(rig, clone, "spot's own emissivity");
    ASSERT_HR(S_OK, writer->RemoveAnalysis(spot, &error));
    ExpectStreamFollows(rig, clone, "spot removed");
    // The removed spot's place is taken by a new spot, and the clone must hold the new one, not
    // the old.
    ASSERT_HR(S_OK, writer->AddSpot(1, 1, &spot, &error));
    ExpectStreamFollows(rig, clone, "a new spot in the freed slot");

    // The formula's record carries the box's span as the box now measures it.
    qel::anadata::CAnaDataReader last;
    ASSERT_HR(S_OK, last.Load(clone));
    const qel::anadata::AnaDataRecord* boxRecord = last.Find(box);
    const qel::anadata::AnaDataRecord* formulaRecord = last.Find(formula);
    ASSERT_TRUE(boxRecord && formulaRecord);
    qel::formula::FormulaBlock block;
    ASSERT_TRUE(qel::formula::FormulaBlock::Decode(formulaRecord->formulaBlock, block));
    // The formula's value is the box's second value minus its first. From the moved box's corners
    // that is (1497 - 1330) / 10 = 16.7 degrees.
    EXPECT_NEAR(boxRecord->values[1].value - boxRecord->values[0].value, block.value, 1e-3);
    EXPECT_NEAR(PixelCelsius(17, 15) - PixelCelsius(10, 10), block.value, 1e-3);

    // The first UnSubscribeAnaData ends the subscription and reports 0. Repeating it with the same
    // cookie reports E_FAIL in the error argument.
    ASSERT_HR(S_OK, reader->UnSubscribeAnaData(cookie, &error));
    EXPECT_EQ(0, error);
    ASSERT_HR(S_OK, reader->UnSubscribeAnaData(cookie, &error));
    EXPECT_EQ(E_FAIL, error);
}

// A label of 64 characters is accepted and fills the record's field up to its terminator;
// one longer is refused and the record keeps the old label.
TEST(AnalysisItf, ALabelNeverRunsPastItsFieldInTheRecord)
{
    Rig rig;
    LONG error = -1, spot = 0, cookie = 0;
    ASSERT_HR(S_OK, rig.Itf().AddSpot(5, 4, &spot, &error));
    CComPtr<IStream> clone;
    ASSERT_HR(S_OK, rig.Itf().SubscribeAnaData(&cookie, &clone));
    // 64 characters is the longest label SetAnaLabel accepts.
    const std::u16string longest(64, u'L');
    ASSERT_HR(S_OK, rig.Itf().SetAnaLabel(spot, Text(longest), &error));
    EXPECT_EQ(QERR_OK, error);
    const sdktest::Bytes bytes = sdktest::StreamBytes(clone);
    // The label field of the first record: 64 units from offset 28 + 16 + 16.
    ASSERT_GE(bytes.size(), 60u + 128u + 4u);
    // The first record's label field starts at byte 60 (28 + 16 + 16) and spans 64 UTF-16 units,
    // which is 128 bytes.
    qel::ByteReader field(std::span<const std::uint8_t>(bytes).subspan(60, 128));
    // The record holds 63 characters and the terminator, so the 64th character of the accepted
    // label does not fit.
    for (int i = 0; i < 63; ++i) EXPECT_EQ(u'L', field.u16()) << i;
    EXPECT_EQ(0, field.u16());

    // A 1000-character label is refused, and the record still holds the 63 characters of the
    // previous label.
    ASSERT_HR(S_OK, rig.Itf().SetAnaLabel(spot, Text(std::u16string(1000, u'M')), &error));
    EXPECT_EQ(QERR_NAME_TOO_LONG, error);
    qel::anadata::CAnaDataReader reader;
    ASSERT_HR(S_OK, reader.Load(clone));
    ASSERT_EQ(1u, reader.Count());
    EXPECT_EQ(longest.substr(0, 63), reader.Records()[0].label);
}

// The class count comes from the caller: a block that asks for more classes than it has
// room for is refused and left as it was, through the stream and through the raw block.
TEST(AnalysisItf, AFrequencyTableAskingForMoreClassesThanItHoldsIsRefused)
{
    Rig rig;
    const LONG box = rig.AddBox();
    LONG error = -1;
    // The block has room for 2 classes but states 1000. Its size word is 84 + 8 = 92.
    const std::vector<std::uint8_t> lying = FreqBlockBytes(2, 108.65, 124.65, 120.05, 100, 1000);
    CComPtr<IStream> stream = FreqStream(lying);
    const sdktest::Bytes before = sdktest::StreamBytes(stream);
    ASSERT_HR(S_OK, rig.Itf().GetAnaFreqTable(box, &stream.p, &error));
    EXPECT_EQ(QERR_FAILED, error);
    // The stream is compared byte for byte with its state before the call, so nothing may have
    // been written into it.
    EXPECT_BYTES(before, sdktest::StreamBytes(stream));

    // The raw block is allocated to exactly the size its first word states.
    std::vector<LONG> block = Words(lying);
    const std::vector<LONG> kept = block;
    error = -1;
    ASSERT_HR(S_OK, rig.Itf().GetFreqTable(box, block.data(), &error));
    EXPECT_EQ(QERR_FAILED, error);
    EXPECT_EQ(kept, block);

    // A class count of 0 counts as one class.
    std::vector<LONG> one = Words(FreqBlockBytes(1, 108.65, 124.65, 120.05, 100, 0));
    // Word 15 is the class count. Setting it to 0 must be read as one class, and word 20, that
    // class's count, receives all 50 pixels of the box.
    one[15] = 0;
    ASSERT_HR(S_OK, rig.Itf().GetFreqTable(box, one.data(), &error));
    EXPECT_EQ(QERR_OK, error);
    EXPECT_EQ(50, one[20]);
}

}  // namespace
