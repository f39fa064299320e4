// The analysis interfaces of a real SDK object behind a wrapper that passes every call on
// and writes down which calls came in, in order, with the id each names: a test sees what
// a sheet or a menu sends, which the SDK's own state cannot always tell.
#pragma once

#include <string>
#include <vector>

#include "QELSDK.h"
#include "com/dispatch_table.h"

namespace dlgtest {

// Hands out its own IQelAnalysis4 for every analysis version it implements, so each call made
// through it is recorded in calls before it reaches the real object.
class ForwardingAnalysis final : public com::DualImpl<IQelAnalysis4> {
public:
    // Takes a reference on the real object's IQelAnalysis4 and keeps it in real_ until the
    // destructor releases it.
    explicit ForwardingAnalysis(IUnknown* real)
    {
        real->QueryInterface(IID_IQelAnalysis4, reinterpret_cast<void**>(&real_));
    }
    // Drops the reference taken in the constructor. The wrapper itself is destroyed by the test,
    // not by Release.
    ~ForwardingAnalysis()
    {
        if (real_) real_->Release();
    }
    // The pointer to give to the code under test. It is the same pointer QueryInterface hands back
    // for the analysis IIDs.
    IUnknown* Unknown() { return static_cast<IQelAnalysis4*>(this); }

    struct Call {
        std::string name;
        LONG id;  // the analysis id (or index) the call names; 0 for a call that names none
        // The defaulted comparison lets a test compare calls with an expected list in one
        // assertion.
        bool operator==(const Call&) const = default;
    };
    // Appended to before each call is forwarded, so a call that the real object fails is still
    // listed.
    std::vector<Call> calls;
    // The calls of that name, by the ids they named.
    std::vector<LONG> IdsOf(const std::string& name) const
    {
        // Keeps the order and the duplicates of calls. For example, GetAnaValues(3),
        // SetAnaVisible(3), GetAnaValues(5) give {3, 5} for "GetAnaValues", and a name that was
        // never called gives an empty vector.
        std::vector<LONG> out;
        for (const Call& c : calls)
            if (c.name == name) out.push_back(c.id);
        return out;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        // Every version the wrapper implements resolves to this object, so a caller that asks for
        // an older analysis interface still goes through the recording methods.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelAnalysis || riid == IID_IQelAnalysis2 ||
            riid == IID_IQelAnalysis3 || riid == IID_IQelAnalysis4) {
            *ppv = static_cast<IQelAnalysis4*>(this);
            AddRef();
            return S_OK;
        }
        // Other interfaces come from the real object itself, so calls made through them are
        // neither recorded nor seen here.
        return real_->QueryInterface(riid, ppv);
    }
    // refs_ only counts: neither method frees the object when the count reaches zero.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // owned by the test

// Defines one override that appends the stringified name and the value of id, then returns
// whatever the real object answers. Because id is evaluated inside the method body, it may name a
// parameter: 0 for calls that name no analysis, a0 for most calls, and a1 for EnableCursor.
#define QEL_FORWARD(name, id, params, args)                                                                          \
    HRESULT STDMETHODCALLTYPE name params override                                                                   \
    {                                                                                                                 \
        calls.push_back({#name, static_cast<LONG>(id)});                                                              \
        return real_->name args;                                                                                      \
    }
    // Each line's parameter list and argument list must match the interface method one to one,
    // because the macro pastes them in unchanged.
    QEL_FORWARD(AddSpot, 0, (SHORT a0, SHORT a1, LONG* a2, LONG* a3), (a0, a1, a2, a3))
    QEL_FORWARD(GetAnaValues, a0, (LONG a0, LONG* a1, LONG_PTR* a2, LONG* a3), (a0, a1, a2, a3))
    QEL_FORWARD(GetAllAnalysisFromType, a0, (LONG a0, LONG* a1, LONG_PTR* a2, LONG* a3), (a0, a1, a2, a3))
    QEL_FORWARD(RemoveAnalysis, a0, (LONG a0, LONG* a1), (a0, a1))
    QEL_FORWARD(SetDrawTool, a0, (SHORT a0, SHORT* a1), (a0, a1))
    QEL_FORWARD(AddLine, 0, (SHORT a0, SHORT a1, SHORT a2, SHORT a3, LONG* a4, LONG* a5), (a0, a1, a2, a3, a4, a5))
    QEL_FORWARD(GetAnalysis, a0, (LONG a0, LONG_PTR* a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(SetCursorIndex, a0, (LONG a0, LONG a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(MoveSpot, a0, (LONG a0, SHORT a1, SHORT a2, LONG* a3), (a0, a1, a2, a3))
    QEL_FORWARD(MoveArea, a0, (LONG a0, SHORT a1, SHORT a2, SHORT a3, SHORT a4, LONG* a5), (a0, a1, a2, a3, a4, a5))
    QEL_FORWARD(MoveLine, a0, (LONG a0, SHORT a1, SHORT a2, SHORT a3, SHORT a4, LONG* a5), (a0, a1, a2, a3, a4, a5))
    QEL_FORWARD(AddEllipse, 0, (SHORT a0, SHORT a1, SHORT a2, SHORT a3, LONG* a4, LONG* a5), (a0, a1, a2, a3, a4, a5))
    QEL_FORWARD(GetFreqTable, a0, (LONG a0, LONG* a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(GetAnalysisAsDouble, a0, (LONG a0, SHORT a1, DOUBLE* a2, LONG* a3), (a0, a1, a2, a3))
    QEL_FORWARD(GetAnalysisAsLong, a0, (LONG a0, SHORT a1, LONG* a2, LONG* a3), (a0, a1, a2, a3))
    QEL_FORWARD(GetAnalysisAsString, a0, (LONG a0, SHORT a1, BSTR* a2, LONG* a3), (a0, a1, a2, a3))
    QEL_FORWARD(GetAnalysisCount, 0, (LONG* a0), (a0))
    QEL_FORWARD(GetAnalysisAsOutput, a0, (LONG a0, SHORT a1, DOUBLE* a2, SHORT* a3, LONG* a4), (a0, a1, a2, a3, a4))
    QEL_FORWARD(EnableCursor, a1, (LONG a0, LONG a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(GetAnaToolSettings, a0, (LONG a0, LONG_PTR* a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(SetAnaToolSettings, a0, (LONG a0, LONG_PTR a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(GetAnaToolSettingsByIndex, a0, (LONG a0, LONG_PTR a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(GetNumberOfAnaToolSettings, 0, (LONG* a0), (a0))
    QEL_FORWARD(GetDrawTool, 0, (LONG* a0), (a0))
    QEL_FORWARD(get_FreqTableMinResolution, 0, (DOUBLE* a0), (a0))
    QEL_FORWARD(GetFormula, a0, (LONG a0, LONG_PTR* a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(ChangeFormula, 0, (LONG_PTR a0, LONG* a1), (a0, a1))
    QEL_FORWARD(AddFormula, 0, (LONG* a0, LONG* a1), (a0, a1))
    QEL_FORWARD(GetAllFormulas, 0, (LONG* a0, LONG_PTR* a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(SubscribeAnaData, 0, (LONG* a0, IStream** a1), (a0, a1))
    QEL_FORWARD(UnSubscribeAnaData, 0, (LONG a0, LONG* a1), (a0, a1))
    QEL_FORWARD(GetAnaIRValues, a0, (LONG a0, IStream** a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(GetAnaFreqTable, a0, (LONG a0, IStream** a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(SetAnaLabel, a0, (LONG a0, BSTR a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(SetAnaColor, a0, (LONG a0, LONG a1, SHORT a2, LONG a3, LONG a4, SHORT a5, LONG* a6),
                (a0, a1, a2, a3, a4, a5, a6))
    QEL_FORWARD(SetAnaValueMember, a0, (LONG a0, LONG a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(SetAnaVisible, a0, (LONG a0, SHORT a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(SendAnaUpdatedEvent, a0, (LONG a0, LONG* a1), (a0, a1))
    QEL_FORWARD(SetAnaObjParams, a0, (LONG a0, SHORT a1, FLOAT a2, SHORT a3, FLOAT a4, SHORT a5, FLOAT a6, LONG* a7),
                (a0, a1, a2, a3, a4, a5, a6, a7))
    QEL_FORWARD(GetCursor, a0, (LONG a0, SHORT* a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(SetSize, a0, (LONG a0, LONG a1, LONG a2, LONG a3, LONG a4, LONG* a5), (a0, a1, a2, a3, a4, a5))
    QEL_FORWARD(GetSize, a0, (LONG a0, LONG* a1, LONG* a2, LONG* a3, LONG* a4, LONG* a5), (a0, a1, a2, a3, a4, a5))
    QEL_FORWARD(SetExpression, a0, (LONG a0, BSTR a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(SetExpressionEx, a0, (LONG a0, BSTR a1, SHORT a2, SHORT a3, LONG* a4), (a0, a1, a2, a3, a4))
    QEL_FORWARD(SetFontSize, a0, (LONG a0, LONG a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(GetFontSize, a0, (LONG a0, LONG* a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(VerifyAnaLabel, a0, (LONG a0, BSTR a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(CreateUniqueAnaLabel, a0, (LONG a0, BSTR* a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(HideLabel, a0, (LONG a0, SHORT a1, LONG* a2), (a0, a1, a2))
    QEL_FORWARD(put_DisableSelect, 0, (SHORT a0), (a0))
    QEL_FORWARD(get_DisableSelect, 0, (SHORT* a0), (a0))
    QEL_FORWARD(GetValueAt, 0, (LONG a0, LONG a1, BSTR* a2, LONG* a3), (a0, a1, a2, a3))
#undef QEL_FORWARD

private:
    // Null until the constructor's QueryInterface fills it; the destructor releases it only when
    // it is set.
    IQelAnalysis4* real_ = nullptr;
    // Starts at 1, counting the test's own hold on the object.
    ULONG refs_ = 1;
};

}  // namespace dlgtest
