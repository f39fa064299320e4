// IQelAnalysis to IQelAnalysis4: the analysis component's COM face. Every method reports
// its outcome in its last out argument and returns S_OK, E_POINTER for a null out pointer,
// or the fixed failure of a member that was declared but never carried out.
#include "QelAnalysis.h"

#include "QelError.h"

// ---- IDispatch ----------------------------------------------------------------------------

HRESULT CQelAnalysis::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                             VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    // GetFreqTable fills a block of the caller's memory whose size only the vtable caller
    // can vouch for; a dispatch caller hands over one value at most.
    if (dispIdMember == IQelAnalysis::DISPID_GetFreqTable) return DISP_E_MEMBERNOTFOUND;
    return com::DualImpl<IQelAnalysis4, IQelAnalysis4NotImpl>::Invoke(dispIdMember, riid, lcid, wFlags, pDispParams,
                                                                      pVarResult, pExcepInfo, puArgErr);
}

// ---- IQelAnalysis ------------------------------------------------------------------------

HRESULT CQelAnalysis::GetAnaValues(LONG, LONG*, LONG_PTR*, LONG* plError)
{
    if (plError) *plError = QERR_FAILED;
    return E_NOTIMPL;
}

HRESULT CQelAnalysis::GetAllAnalysisFromType(LONG, LONG* lpItems, LONG_PTR* lpAnaTypes, LONG* plError)
{
    if (!plError || !lpItems) return E_POINTER;
    *lpItems = 0;
    if (lpAnaTypes) *lpAnaTypes = 0;
    *plError = QERR_FAILED;
    return E_NOTIMPL;
}

// The members kept for older clients that have nothing left to do: they take the lock
// like the working members and report a fixed outcome.
HRESULT CQelAnalysis::ReportOnly(LONG* plError, LONG error)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *plError = error;
    return S_OK;
}

HRESULT CQelAnalysis::AddLine(SHORT, SHORT, SHORT, SHORT, LONG* plAnaID, LONG* lpError)
{
    if (!plAnaID) return E_POINTER;
    return ReportOnly(lpError, QERR_OK);
}

HRESULT CQelAnalysis::GetAnalysis(LONG, LONG_PTR* pAnalysis, LONG* lpError)
{
    if (!pAnalysis || !lpError) return E_POINTER;
    *lpError = QERR_FAILED;
    return E_NOTIMPL;
}

HRESULT CQelAnalysis::MoveSpot(LONG, SHORT, SHORT, LONG* plError) { return ReportOnly(plError, QERR_OK); }

HRESULT CQelAnalysis::MoveArea(LONG, SHORT, SHORT, SHORT, SHORT, LONG* plError) { return ReportOnly(plError, QERR_OK); }

HRESULT CQelAnalysis::MoveLine(LONG, SHORT, SHORT, SHORT, SHORT, LONG* plError) { return ReportOnly(plError, QERR_OK); }

HRESULT CQelAnalysis::AddEllipse(SHORT, SHORT, SHORT, SHORT, LONG* plAnaID, LONG* plError)
{
    if (!plAnaID) return E_POINTER;
    return ReportOnly(plError, QERR_OK);
}

HRESULT CQelAnalysis::GetAnaToolSettings(LONG, LONG_PTR* pAnaStruct, LONG* plError)
{
    if (!pAnaStruct) return E_POINTER;
    return ReportOnly(plError, QERR_OK);
}

HRESULT CQelAnalysis::SetAnaToolSettings(LONG, LONG_PTR, LONG* plError) { return ReportOnly(plError, QERR_OK); }

HRESULT CQelAnalysis::GetAnaToolSettingsByIndex(LONG, LONG_PTR, LONG* plError)
{
    return ReportOnly(plError, QERR_NO_SUCH_ANALYSIS);
}

HRESULT CQelAnalysis::GetNumberOfAnaToolSettings(LONG* pNumAna) { return ReportOnly(pNumAna, 0); }

// ---- IQelAnalysis2 -----------------------------------------------------------------------

HRESULT CQelAnalysis::get_FreqTableMinResolution(DOUBLE* pResolution)
{
    if (!pResolution) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *pResolution = 0.05;
    return S_OK;
}

HRESULT CQelAnalysis::GetFormula(LONG, LONG_PTR* pFormula, LONG* lpError)
{
    return pFormula && lpError ? E_FAIL : E_POINTER;
}

HRESULT CQelAnalysis::ChangeFormula(LONG_PTR pFormula, LONG* lpError)
{
    return pFormula && lpError ? E_FAIL : E_POINTER;
}

HRESULT CQelAnalysis::GetAllFormulas(LONG* lpItems, LONG_PTR* lpAnaTypes, LONG* plError)
{
    if (!plError || !lpItems) return E_POINTER;
    *lpItems = 0;
    if (lpAnaTypes) *lpAnaTypes = 0;
    return E_FAIL;
}
