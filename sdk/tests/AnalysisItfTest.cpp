// IQelAnalysis to IQelAnalysis4 as a client meets them: every member through its vtable
// and through IDispatch::Invoke on two objects prepared alike, with the outcome each
// reports, E_POINTER for each null out pointer, and which members run without the SDK lock.
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../src/imagecomp/tests/ImageCompTestSupport.h"
#include "QelError.h"
#include "SdkTestSupport.h"
#include "anatools/AnaTool.h"
#include "testing/support.h"

namespace {

using imagecomptest::ScopedTestFormat;
using imagecomptest::SequenceBytes;

constexpr LONG kImageWidth = 32;
constexpr LONG kImageHeight = 24;

// An SDK object with a 32 x 24 image whose pixel (x, y) holds the raw value
// 1000 + 32 y + x (raw x 0.01 + 273.15 K).
struct Rig {
    explicit Rig(bool withImage = true)
    {
        if (!withImage) return;
        LONG error = -1;
        imgfiletest::SaveBytes((dir / "scene.imc").string(), SequenceBytes(1, kImageWidth, kImageHeight));
        CComBSTR path(dir.wide("scene.imc"));
        EXPECT_HR(S_OK, static_cast<IQelImage6*>(&*sdk)->OpenImgFile(path, &error));
        EXPECT_EQ(QERR_OK, error);
    }
    IQelAnalysis4& Itf() { return *static_cast<IQelAnalysis4*>(&*sdk); }
    IDispatch& Dispatch() { return Itf(); }
    CCritSec& Lock() { return sdk->Document().GetLock(); }

    qeltest::TempDir dir;
    ScopedTestFormat format;
    sdktest::Sdk sdk;
};

// ---- arguments for IDispatch::Invoke -----------------------------------------------------

VARIANT Var(VARTYPE vt)
{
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
[[maybe_unused]] VARIANT R4(FLOAT x)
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
[[maybe_unused]] VARIANT Str(BSTR x)
{
    VARIANT v = Var(VT_BSTR);
    v.bstrVal = x;
    return v;
}
[[maybe_unused]] VARIANT RefI2(SHORT* p)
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
[[maybe_unused]] VARIANT RefR8(DOUBLE* p)
{
    VARIANT v = Var(VT_BYREF | VT_R8);
    v.pdblVal = p;
    return v;
}
VARIANT RefI8(LONG_PTR* p)
{
    static_assert(sizeof(LONG_PTR) == sizeof(LONGLONG));
    VARIANT v = Var(VT_BYREF | VT_I8);
    v.pllVal = reinterpret_cast<LONGLONG*>(p);
    return v;
}
[[maybe_unused]] VARIANT RefStr(BSTR* p)
{
    VARIANT v = Var(VT_BYREF | VT_BSTR);
    v.pbstrVal = p;
    return v;
}
[[maybe_unused]] VARIANT RefStream(IStream** p)
{
    VARIANT v = Var(VT_BYREF | VT_UNKNOWN);
    v.ppunkVal = reinterpret_cast<IUnknown**>(p);
    return v;
}

HRESULT Invoke(IDispatch& d, DISPID id, WORD kind, std::vector<VARIANT> args, VARIANT* result)
{
    std::reverse(args.begin(), args.end());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    return d.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, nullptr, nullptr);
}

// ---- the table -----------------------------------------------------------------------------

constexpr LONG kUnset = 0x5A5A5A5A;
constexpr SHORT kUnsetShort = 0x5A5A;
constexpr DOUBLE kUnsetDouble = -12345.5;
constexpr LONG_PTR kUnsetPtr = 0x5A5A5A5A5A;

// Every out argument a member can have, filled with marks; the call writes into it.
struct Outs {
    LONG id = kUnset;
    LONG error = kUnset;
    LONG value[4] = {kUnset, kUnset, kUnset, kUnset};
    SHORT s = kUnsetShort;
    DOUBLE d = kUnsetDouble;
    LONG_PTR ptr = kUnsetPtr;
    CComBSTR text;
    CComPtr<IStream> stream;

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
    std::function<HRESULT(IQelAnalysis4&, Outs&)> vtable;
    std::function<std::vector<VARIANT>(Outs&)> args;
    HRESULT hr;
    std::optional<LONG> error;  // what the error argument holds afterwards, when there is one
    bool locks;                 // runs under the SDK lock
    // Further checks on the object and the outs after the call.
    std::function<void(Rig&, const Outs&)> check = {};
    Retval retval = Retval::None;
};

void Nothing(Rig&) {}

std::vector<Row> Rows()
{
    const DISPID M = DISPATCH_METHOD;
    return {
        // IQelAnalysis
        {"GetAnaValues", 2, M, Nothing,
         [](IQelAnalysis4& a, Outs& o) { return a.GetAnaValues(1, &o.value[0], &o.ptr, &o.error); },
         [](Outs& o) { return std::vector{I4(1), RefI4(&o.value[0]), RefI8(&o.ptr), RefI4(&o.error)}; }, E_NOTIMPL,
         QERR_FAILED, false},
        {"GetAllAnalysisFromType", 3, M, Nothing,
         [](IQelAnalysis4& a, Outs& o) { return a.GetAllAnalysisFromType(1, &o.value[0], &o.ptr, &o.error); },
         [](Outs& o) { return std::vector{I4(1), RefI4(&o.value[0]), RefI8(&o.ptr), RefI4(&o.error)}; }, E_NOTIMPL,
         QERR_FAILED, false,
         [](Rig&, const Outs& o) {
             EXPECT_EQ(0, o.value[0]);
             EXPECT_EQ(0, o.ptr);
         }},
        {"AddLine", 6, M, Nothing,
         [](IQelAnalysis4& a, Outs& o) { return a.AddLine(1, 2, 10, 12, &o.id, &o.error); },
         [](Outs& o) { return std::vector{I2(1), I2(2), I2(10), I2(12), RefI4(&o.id), RefI4(&o.error)}; }, S_OK,
         QERR_OK, true, [](Rig&, const Outs& o) { EXPECT_EQ(kUnset, o.id); }},
        {"GetAnalysis", 7, M, Nothing,
         [](IQelAnalysis4& a, Outs& o) { return a.GetAnalysis(1, &o.ptr, &o.error); },
         [](Outs& o) { return std::vector{I4(1), RefI8(&o.ptr), RefI4(&o.error)}; }, E_NOTIMPL, QERR_FAILED, false},
        {"MoveSpot", 9, M, Nothing, [](IQelAnalysis4& a, Outs& o) { return a.MoveSpot(1, 3, 4, &o.error); },
         [](Outs& o) { return std::vector{I4(1), I2(3), I2(4), RefI4(&o.error)}; }, S_OK, QERR_OK, true},
        {"MoveArea", 10, M, Nothing, [](IQelAnalysis4& a, Outs& o) { return a.MoveArea(1, 3, 4, 5, 6, &o.error); },
         [](Outs& o) { return std::vector{I4(1), I2(3), I2(4), I2(5), I2(6), RefI4(&o.error)}; }, S_OK, QERR_OK,
         true},
        {"MoveLine", 11, M, Nothing, [](IQelAnalysis4& a, Outs& o) { return a.MoveLine(1, 3, 4, 5, 6, &o.error); },
         [](Outs& o) { return std::vector{I4(1), I2(3), I2(4), I2(5), I2(6), RefI4(&o.error)}; }, S_OK, QERR_OK,
         true},
        {"AddEllipse", 12, M, Nothing,
         [](IQelAnalysis4& a, Outs& o) { return a.AddEllipse(1, 2, 10, 12, &o.id, &o.error); },
         [](Outs& o) { return std::vector{I2(1), I2(2), I2(10), I2(12), RefI4(&o.id), RefI4(&o.error)}; }, S_OK,
         QERR_OK, true, [](Rig&, const Outs& o) { EXPECT_EQ(kUnset, o.id); }},
        {"GetAnaToolSettings", 20, M, Nothing,
         [](IQelAnalysis4& a, Outs& o) { return a.GetAnaToolSettings(1, &o.ptr, &o.error); },
         [](Outs& o) { return std::vector{I4(1), RefI8(&o.ptr), RefI4(&o.error)}; }, S_OK, QERR_OK, true},
        {"SetAnaToolSettings", 21, M, Nothing,
         [](IQelAnalysis4& a, Outs& o) { return a.SetAnaToolSettings(1, 0, &o.error); },
         [](Outs& o) { return std::vector{I4(1), I8(0), RefI4(&o.error)}; }, S_OK, QERR_OK, true},
        {"GetAnaToolSettingsByIndex", 22, M, Nothing,
         [](IQelAnalysis4& a, Outs& o) { return a.GetAnaToolSettingsByIndex(0, 0, &o.error); },
         [](Outs& o) { return std::vector{I4(0), I8(0), RefI4(&o.error)}; }, S_OK, QERR_NO_SUCH_ANALYSIS, true},
        {"GetNumberOfAnaToolSettings", 23, M, Nothing,
         [](IQelAnalysis4& a, Outs& o) { return a.GetNumberOfAnaToolSettings(&o.value[0]); },
         [](Outs& o) { return std::vector{RefI4(&o.value[0])}; }, S_OK, std::nullopt, true,
         [](Rig&, const Outs& o) { EXPECT_EQ(0, o.value[0]); }},

        // IQelAnalysis2
        {"FreqTableMinResolution", 25, DISPATCH_PROPERTYGET, Nothing,
         [](IQelAnalysis4& a, Outs& o) { return a.get_FreqTableMinResolution(&o.d); },
         [](Outs&) { return std::vector<VARIANT>{}; }, S_OK, std::nullopt, true,
         [](Rig&, const Outs& o) { EXPECT_EQ(0.05, o.d); }, Retval::Double},
        {"GetFormula", 26, M, Nothing, [](IQelAnalysis4& a, Outs& o) { return a.GetFormula(1, &o.ptr, &o.error); },
         [](Outs& o) { return std::vector{I4(1), RefI8(&o.ptr), RefI4(&o.error)}; }, E_FAIL, kUnset, false},
        {"ChangeFormula", 27, M, Nothing, [](IQelAnalysis4& a, Outs& o) { return a.ChangeFormula(1, &o.error); },
         [](Outs& o) { return std::vector{I8(1), RefI4(&o.error)}; }, E_FAIL, kUnset, false},
        {"GetAllFormulas", 29, M, Nothing,
         [](IQelAnalysis4& a, Outs& o) { return a.GetAllFormulas(&o.value[0], &o.ptr, &o.error); },
         [](Outs& o) { return std::vector{RefI4(&o.value[0]), RefI8(&o.ptr), RefI4(&o.error)}; }, E_FAIL, kUnset,
         false,
         [](Rig&, const Outs& o) {
             EXPECT_EQ(0, o.value[0]);
             EXPECT_EQ(0, o.ptr);
         }},
    };
}

HRESULT CallThroughDispatch(Rig& rig, const Row& row, Outs& outs)
{
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = Invoke(rig.Dispatch(), row.dispid, row.kind, row.args(outs), &result);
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
    VariantClear(&result);
    return hr;
}

TEST(AnalysisItf, EveryMemberAnswersAlikeThroughItsVtableAndThroughInvoke)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        qelana::SeedRandomId(7);
        Rig viaVtable;
        row.setup(viaVtable);
        Outs direct;
        EXPECT_HR(row.hr, row.vtable(viaVtable.Itf(), direct));
        if (row.error) {
            EXPECT_EQ(*row.error, direct.error);
        }
        if (row.check) row.check(viaVtable, direct);

        qelana::SeedRandomId(7);
        Rig viaInvoke;
        row.setup(viaInvoke);
        Outs dispatched;
        EXPECT_HR(row.hr, CallThroughDispatch(viaInvoke, row, dispatched));
        dispatched.ExpectSameAs(direct, row.name);
        if (row.check) row.check(viaInvoke, dispatched);
    }
}

// Whether the call runs to its end while another thread holds the SDK lock.
bool RunsWhileLockedElsewhere(CCritSec& lock, const std::function<void()>& call)
{
    std::promise<void> locked, release;
    std::thread holder([&] {
        lock.Lock();
        locked.set_value();
        release.get_future().wait();
        lock.Unlock();
    });
    locked.get_future().wait();
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread caller([&] {
        call();
        done.set_value();
    });
    // A call that takes no lock ends at once; one that takes it waits for the holder.
    const bool ran = finished.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
    release.set_value();
    caller.join();
    holder.join();
    return ran;
}

TEST(AnalysisItf, OnlyTheListedMembersRunWithoutTheLock)
{
    for (const Row& row : Rows()) {
        Rig rig;
        row.setup(rig);
        Outs outs;
        EXPECT_EQ(!row.locks, RunsWhileLockedElsewhere(rig.Lock(), [&] { (void)row.vtable(rig.Itf(), outs); }))
            << row.name;
    }
}

struct NullCase {
    const char* name;
    std::function<HRESULT(IQelAnalysis4&)> call;
};

// A null out pointer that a member checks gives E_POINTER and nothing else happens.
TEST(AnalysisItf, NullOutPointersGiveEPointer)
{
    LONG l = 0;
    LONG_PTR p = 0;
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
    };
    Rig rig;
    for (const NullCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_HR(E_POINTER, c.call(rig.Itf()));
    }
}

}  // namespace
