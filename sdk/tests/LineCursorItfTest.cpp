// The line-cursor members of IQelAnalysis as a client meets them: each through its vtable
// and through IDispatch::Invoke on two objects prepared alike.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../src/imagecomp/tests/ImageCompTestSupport.h"
#include "QelError.h"
#include "SdkTestSupport.h"
#include "anashapes/AnaLine.h"
#include "objbase.h"
#include "testing/support.h"

namespace {

using imagecomptest::ScopedTestFormat;
using imagecomptest::SequenceBytes;

// Sentinel for outs that a member must not write. Outs starts at these values, and a row's
// expected `on` defaults to kUnsetShort, so a member without a flag out is checked to leave it
// untouched.
constexpr LONG kUnset = 0x5A5A5A5A;
constexpr SHORT kUnsetShort = 0x5A5A;

// An SDK object with a 32 x 24 image, a polyline (2, 3), (20, 3), (20, 15) and a box.
// The polyline's path: 19 pixels along y = 3, then 12 more down x = 20; 31 in all.
struct Rig {
    // Opens the saved 32 x 24 image before filing the two shapes, so the polyline and box are
    // filed on an SDK that already holds an image.
    Rig()
    {
        LONG error = -1;
        imgfiletest::SaveBytes((dir / "scene.imc").string(), SequenceBytes(1, 32, 24));
        CComBSTR path(dir.wide("scene.imc"));
        EXPECT_HR(S_OK, static_cast<IQelImage6*>(&*sdk)->OpenImgFile(path, &error));
        EXPECT_EQ(QERR_OK, error);
        line = File(ANA_POLYLINE, {{2, 3}, {20, 3}, {20, 15}});
        box = File(ANA_BOX, {{4, 5}, {9, 9}});
    }
    // Creates an item of the given type, sets its points and files it. It returns the filed id, or
    // 0 when the item has no tool shape or insertion yields null; a 0 id then fails the later
    // lookups instead of crashing.
    LONG File(LONG type, const std::vector<POINT>& points)
    {
        CQelAnalysis& analysis = sdk->Analysis();
        std::unique_ptr<CAnaItem> item = analysis.NewItem(type);
        EXPECT_TRUE(item && item->GetToolShape());
        if (!item || !item->GetToolShape()) return 0;
        (void)item->GetToolShape()->SetPoints(points);
        const CAnaItem* filed = analysis.InsertItem(std::move(item), true);
        return filed ? filed->GetId() : 0;
    }
    // Yields null when the tool filed under `line` is missing or is not a CAnaLine; the test
    // asserts non-null before using it.
    CAnaLine* Line() { return dynamic_cast<CAnaLine*>(sdk->Analysis().GetContext().GetTool(line)); }
    // Gives the position of `id` in the context's id list, which GetAnalysisAsString takes in
    // place of an id. An absent id yields ids.size(), because find returns end().
    LONG IndexOf(LONG id)
    {
        const std::vector<LONG> ids = sdk->Analysis().GetContext().GetIds();
        return static_cast<LONG>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    }
    // The same object reached as IQelAnalysis4; Invoke below takes this reference as its
    // IDispatch.
    IQelAnalysis4& Itf() { return *static_cast<IQelAnalysis4*>(&*sdk); }

    // Members are destroyed in reverse order, so sdk goes first, then format, and dir outlives the
    // SDK that opened the image inside it.
    qeltest::TempDir dir;
    ScopedTestFormat format;
    sdktest::Sdk sdk;
    LONG line = 0;
    LONG box = 0;
};

// One set of outs per call path; `text` starts as a null BSTR.
struct Outs {
    LONG error = kUnset;
    SHORT on = kUnsetShort;
    CComBSTR text;
};

// Only VT_I4 and VT_I2 get a value here. The VT_BYREF helpers below set their pointer after this
// returns.
VARIANT Var(VARTYPE vt, LONG v = 0)
{
    VARIANT x;
    VariantInit(&x);
    x.vt = vt;
    if (vt == VT_I4) x.lVal = v;
    if (vt == VT_I2) x.iVal = static_cast<SHORT>(v);
    return x;
}
// By-reference variants let Invoke write the outs straight into the Outs fields, just as the
// vtable call does.
VARIANT RefI4(LONG* p)
{
    VARIANT v = Var(VT_BYREF | VT_I4);
    v.plVal = p;
    return v;
}
VARIANT RefI2(SHORT* p)
{
    VARIANT v = Var(VT_BYREF | VT_I2);
    v.piVal = p;
    return v;
}
VARIANT RefStr(BSTR* p)
{
    VARIANT v = Var(VT_BYREF | VT_BSTR);
    v.pbstrVal = p;
    return v;
}

// DISPPARAMS holds positional arguments last-first, so {line, 25, &error} is reversed to {&error,
// 25, line}. No named arguments are passed, and the result must stay VT_EMPTY because none of
// these members returns a value.
HRESULT Invoke(IDispatch& d, DISPID id, std::vector<VARIANT> args)
{
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = d.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    EXPECT_EQ(VT_EMPTY, result.vt);
    return hr;
}

// One member call, described once for the vtable and once for Invoke, with the outcomes both must
// give.
struct Row {
    const char* name;
    DISPID dispid;
    std::function<void(Rig&)> setup;
    std::function<HRESULT(Rig&, Outs&)> vtable;
    std::function<std::vector<VARIANT>(Rig&, Outs&)> args;
    LONG error;
    // The cursor's path index afterwards (-1: no cursor); nullopt where not checked.
    LONG cursorIndex;
    // Rows for members without a flag out keep the sentinel here.
    SHORT on = kUnsetShort;
};

void Nothing(Rig&) {}
// Index 25 lies on the second segment: indices 0 to 18 run along y = 3 and 19 to 30 down x = 20.
void WithCursor(Rig& r) { r.Line()->SetCursorIndex(25); }

// 31 is one past the last index, 30. With no cursor it yields a cursor at 0; an existing cursor
// stays at 25. Box and unknown-id rows expect the line's cursor to stay as setup left it.
std::vector<Row> Rows()
{
    return {
        {"SetCursorIndex on side 2", 8, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().SetCursorIndex(r.line, 25, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{Var(VT_I4, r.line), Var(VT_I4, 25), RefI4(&o.error)}; }, QERR_OK, 25},
        {"SetCursorIndex past the path makes a cursor at the start", 8, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().SetCursorIndex(r.line, 31, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{Var(VT_I4, r.line), Var(VT_I4, 31), RefI4(&o.error)}; }, QERR_OK, 0},
        {"SetCursorIndex past the path keeps a cursor", 8, WithCursor,
         [](Rig& r, Outs& o) { return r.Itf().SetCursorIndex(r.line, 31, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{Var(VT_I4, r.line), Var(VT_I4, 31), RefI4(&o.error)}; }, QERR_OK, 25},
        {"SetCursorIndex on a box", 8, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().SetCursorIndex(r.box, 3, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{Var(VT_I4, r.box), Var(VT_I4, 3), RefI4(&o.error)}; }, QERR_OK, -1},
        {"SetCursorIndex of an id never filed", 8, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().SetCursorIndex(99, 3, &o.error); },
         [](Rig&, Outs& o) { return std::vector{Var(VT_I4, 99), Var(VT_I4, 3), RefI4(&o.error)}; },
         QERR_NO_SUCH_ANALYSIS, -1},
        {"EnableCursor on", 19, Nothing, [](Rig& r, Outs& o) { return r.Itf().EnableCursor(1, r.line, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{Var(VT_I4, 1), Var(VT_I4, r.line), RefI4(&o.error)}; }, QERR_OK, 0},
        {"EnableCursor off", 19, WithCursor,
         [](Rig& r, Outs& o) { return r.Itf().EnableCursor(0, r.line, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{Var(VT_I4, 0), Var(VT_I4, r.line), RefI4(&o.error)}; }, QERR_OK, -1},
        {"EnableCursor on a box", 19, Nothing, [](Rig& r, Outs& o) { return r.Itf().EnableCursor(1, r.box, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{Var(VT_I4, 1), Var(VT_I4, r.box), RefI4(&o.error)}; }, QERR_OK, -1},
        {"EnableCursor of an id never filed", 19, Nothing,
         [](Rig& r, Outs& o) { return r.Itf().EnableCursor(1, 99, &o.error); },
         [](Rig&, Outs& o) { return std::vector{Var(VT_I4, 1), Var(VT_I4, 99), RefI4(&o.error)}; },
         QERR_NO_SUCH_ANALYSIS, -1},
        {"GetCursor with a cursor", 40, WithCursor,
         [](Rig& r, Outs& o) { return r.Itf().GetCursor(r.line, &o.on, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{Var(VT_I4, r.line), RefI2(&o.on), RefI4(&o.error)}; }, QERR_OK, 25, 1},
        {"GetCursor without", 40, Nothing, [](Rig& r, Outs& o) { return r.Itf().GetCursor(r.line, &o.on, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{Var(VT_I4, r.line), RefI2(&o.on), RefI4(&o.error)}; }, QERR_OK, -1, 0},
        {"GetCursor of a box", 40, Nothing, [](Rig& r, Outs& o) { return r.Itf().GetCursor(r.box, &o.on, &o.error); },
         [](Rig& r, Outs& o) { return std::vector{Var(VT_I4, r.box), RefI2(&o.on), RefI4(&o.error)}; }, QERR_OK, -1, 0},
        {"GetCursor of an id never filed", 40, WithCursor,
         [](Rig& r, Outs& o) { return r.Itf().GetCursor(99, &o.on, &o.error); },
         [](Rig&, Outs& o) { return std::vector{Var(VT_I4, 99), RefI2(&o.on), RefI4(&o.error)}; },
         QERR_NO_SUCH_ANALYSIS, 25, 0},
        // The formula text (20) belongs to the difference tool; a line has none.
        {"GetAnalysisAsString 20 of a line", 16, WithCursor,
         [](Rig& r, Outs& o) { return r.Itf().GetAnalysisAsString(r.IndexOf(r.line), 20, &o.text, &o.error); },
         [](Rig& r, Outs& o) {
             // The second argument travels as VT_I2 with value 20, next to the line's index and
             // the string out.
             return std::vector{Var(VT_I4, r.IndexOf(r.line)), Var(VT_I2, 20), RefStr(&o.text), RefI4(&o.error)};
         },
         QERR_OK, 25},
    };
}

}  // namespace

// Each row runs on two fresh rigs, first through the vtable and then through Invoke.
TEST(LineCursorItf, EveryMemberAnswersAlikeThroughItsVtableAndThroughInvoke)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        Outs outs[2];
        for (int viaInvoke = 0; viaInvoke < 2; ++viaInvoke) {
            SCOPED_TRACE(viaInvoke ? "Invoke" : "vtable");
            // The seed is reset before every Rig so both rigs start from the same state.
            qelana::SeedRandomId(7);
            Rig rig;
            // ASSERT leaves the test at once, so the Line() calls below never see null.
            ASSERT_NE(nullptr, rig.Line());
            row.setup(rig);
            Outs& o = outs[viaInvoke];
            if (viaInvoke) {
                EXPECT_HR(S_OK, Invoke(rig.Itf(), row.dispid, row.args(rig, o)));
            } else {
                EXPECT_HR(S_OK, row.vtable(rig, o));
            }
            EXPECT_EQ(row.error, o.error);
            EXPECT_EQ(row.on, o.on);
            // The line's cursor is checked even for box and unknown-id rows, which shows that
            // those calls left the line alone.
            EXPECT_EQ(row.cursorIndex, rig.Line()->GetCursorIndex());
            // The dispid 16 row must return an allocated empty string, not a null BSTR.
            if (row.dispid == 16) {
                EXPECT_NE(nullptr, o.text.m_str);
                EXPECT_TRUE(o.text.View().empty());
            }
        }
        // For rows without a string out both texts stay null and compare equal.
        EXPECT_TRUE(outs[0].text == outs[1].text);
    }
}

TEST(LineCursorItf, CursorChangesPostTheirHintsAndNullOutsAreRefused)
{
    Rig rig;
    // The receiver is attached only after the Rig is built. The filter below keeps just the
    // UPD_ANALYSIS hints for the line's id.
    sdktest::RecordingReceiver receiver(rig.sdk->EventMgr());
    LONG error = -1;
    EXPECT_HR(S_OK, rig.Itf().SetCursorIndex(rig.line, 25, &error));
    EXPECT_HR(S_OK, rig.Itf().EnableCursor(0, rig.line, &error));
    std::vector<DWORD> bits;
    for (const auto& h : receiver.Seen())
        if (h.nMsg == UPD_ANALYSIS && h.wParam == rig.line) bits.push_back(h.nEvents);
    // The two calls post three hints for the line, pinned here in order by their nEvents words.
    EXPECT_EQ((std::vector<DWORD>{0x10000C00, 0xC00, 0x20000800}), bits);
    // Every null out pointer is refused with E_POINTER; GetCursor refuses a null in either of its
    // two outs.
    EXPECT_HR(E_POINTER, rig.Itf().SetCursorIndex(rig.line, 1, nullptr));
    EXPECT_HR(E_POINTER, rig.Itf().EnableCursor(1, rig.line, nullptr));
    SHORT on = 0;
    EXPECT_HR(E_POINTER, rig.Itf().GetCursor(rig.line, &on, nullptr));
    EXPECT_HR(E_POINTER, rig.Itf().GetCursor(rig.line, nullptr, &error));
}
