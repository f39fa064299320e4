// The analysis component (component 5): the measurement tools. For now it has its id,
// its hint receiver, its GUI element, the default stored block and its interfaces, whose
// methods answer E_NOTIMPL.
#pragma once

#include <atomic>

#include "GuiElement.h"
#include "QELSDK.h"
#include "QelComponent.h"
#include "QelEventMgr.h"
#include "com/dispatch_table.h"

class CQelGUI;

class CQelAnalysis : public CQelComponent, public com::DualImpl<IQelAnalysis4, IQelAnalysis4NotImpl> {
public:
    CQelAnalysis(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui);
    void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam);
    CGuiElement* GetElement() { return &m_element; }

    // Set by the SDK object's final release, read while the component is destroyed.
    void SetBeingReleased() { m_bBeingReleased = true; }
    bool IsBeingReleased() const { return m_bBeingReleased; }

    // IQelAnalysis to IQelAnalysis4 (QelAnalysisItf.cpp)
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                     UINT* puArgErr) override;
    HRESULT STDMETHODCALLTYPE GetAnaValues(LONG lAnaID, LONG* lpSize, LONG_PTR* lpAna, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetAllAnalysisFromType(LONG anaType, LONG* lpItems, LONG_PTR* lpAnaTypes,
                                                     LONG* plError) override;
    HRESULT STDMETHODCALLTYPE AddLine(SHORT x1, SHORT y1, SHORT x2, SHORT y2, LONG* plAnaID, LONG* lpError) override;
    HRESULT STDMETHODCALLTYPE GetAnalysis(LONG lID, LONG_PTR* pAnalysis, LONG* lpError) override;
    HRESULT STDMETHODCALLTYPE MoveSpot(LONG lAnaID, SHORT x, SHORT y, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE MoveArea(LONG lAnaID, SHORT x1, SHORT y1, SHORT x2, SHORT y2, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE MoveLine(LONG lAnaID, SHORT x1, SHORT y1, SHORT x2, SHORT y2, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE AddEllipse(SHORT x1, SHORT y1, SHORT x2, SHORT y2, LONG* plAnaID,
                                         LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetAnaToolSettings(LONG lID, LONG_PTR* pAnaStruct, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetAnaToolSettings(LONG lID, LONG_PTR pNewAnaStruct, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetAnaToolSettingsByIndex(LONG lIndex, LONG_PTR pNewAnaStruct, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfAnaToolSettings(LONG* pNumAna) override;
    HRESULT STDMETHODCALLTYPE get_FreqTableMinResolution(DOUBLE* pResolution) override;
    HRESULT STDMETHODCALLTYPE GetFormula(LONG lID, LONG_PTR* pFormula, LONG* lpError) override;
    HRESULT STDMETHODCALLTYPE ChangeFormula(LONG_PTR pFormula, LONG* lpError) override;
    HRESULT STDMETHODCALLTYPE GetAllFormulas(LONG* lpItems, LONG_PTR* lpAnaTypes, LONG* plError) override;

private:
    // E_POINTER for a null out pointer; else, under the lock, the error is written.
    HRESULT ReportOnly(LONG* plError, LONG error);

    CHintReceiverOf<CQelAnalysis> m_receiver;
    CGuiElement m_element;
    bool m_bBeingReleased = false;
};
