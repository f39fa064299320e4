// The list's IQelIsotherm methods. Each checks its out pointers first (E_POINTER), then
// answers S_OK with its code in plError; a change that alters rendering is reported to the
// owner, which re-renders and posts UPD_ISOTHERM.
#include <cmath>
#include <optional>

#include "QelError.h"
#include "image/IRImage.h"
#include "isotherm/IsoList.h"
#include "palette/PaletteFile.h"
#include "palette/PaletteSet.h"

namespace {

// Change bits of an isotherm whose levels or colours changed.
constexpr DWORD kIsoChanged = UEV_ISO_DRAGGING | UEV_ISO_CHANGED;

// A BSTR copy of the text; an empty text gives an empty BSTR.
BSTR AllocText(const std::u16string& text) { return CComBSTR(std::u16string_view(text)).Detach(); }

}  // namespace

// Without a host, changes are not reported.
void CIsoList::Post(DWORD nEvents, LONG nId)
{
    if (m_pHost) m_pHost->PostIsoChange(nEvents, nId);
}

HRESULT CIsoList::Add(LONG lType, LONG* plError)
{
    if (!plError) return E_POINTER;
    // A missing host, image or scale gives QERR_NO_IMAGE_DATA.
    CIRImage* image = m_pHost ? m_pHost->GetIsoImage() : nullptr;
    IImageScale* scale = image ? image->GetScale() : nullptr;
    if (!scale) {
        *plError = QERR_NO_IMAGE_DATA;
        return S_OK;
    }
    double dMin = 0.0;
    double dMax = 0.0;
    scale->GetMinMax(dMin, dMax);
    // Levels are made in the image's current output type.
    const LONG id = Add(lType, image->GetOutputType(), dMin, dMax, image);
    // Every refusal of Add, whether type, full list, non-finite level or no dew point, reads
    // QERR_NO_SUCH_ISOTHERM.
    if (id < 0) {
        *plError = QERR_NO_SUCH_ISOTHERM;
        return S_OK;
    }
    *plError = QERR_OK;
    Post(UEV_ISO_ADDED, id);
    return S_OK;
}

HRESULT CIsoList::Delete(LONG lID, LONG* plError)
{
    if (!plError) return E_POINTER;
    // When an SDK lock is set, it is held through the delete and the post and released on return.
    std::optional<CCritSecLock> lock;
    if (m_pSdkLock) lock.emplace(*m_pSdkLock);
    // plError is QERR_OK whether or not anything went; UEV_ISO_REMOVED carries the id as given, so
    // a clear-all posts the id ≤ 0.
    if (Delete(lID)) Post(UEV_ISO_REMOVED, lID);
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CIsoList::GetCount(SHORT* pnCount, LONG* plError)
{
    if (!pnCount || !plError) return E_POINTER;
    *pnCount = static_cast<SHORT>(m_isos.size());
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CIsoList::GetIdFromIndex(SHORT nIndex, LONG* plID, LONG* plError)
{
    if (!plID || !plError) return E_POINTER;
    // A negative or past-the-end index gives id −1 with QERR_OK.
    const CIsotherm* iso = nIndex >= 0 ? At(static_cast<std::size_t>(nIndex)) : nullptr;
    *plID = iso ? iso->GetId() : -1;
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CIsoList::GetInfo(LONG lID, LONG* plType, BSTR* pbstrLabel, DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError)
{
    if (!plType || !pbstrLabel || !pdMin || !pdMax || !plError) return E_POINTER;
    // An id ≤ 0 or an absent id gives type 0, an empty label and 0 levels, still with QERR_OK.
    const CIsotherm* iso = FindForCall(lID);
    *plType = iso ? iso->GetType() : 0;
    *pbstrLabel = AllocText(iso ? iso->GetLabel() : std::u16string());
    *pdMin = iso ? iso->GetLow() : 0.0;
    *pdMax = iso ? iso->GetHigh() : 0.0;
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CIsoList::get_UseIsoFromNewImg(SHORT* pbUse)
{
    if (!pbUse) return E_POINTER;
    *pbUse = static_cast<SHORT>(m_bUseIsoFromNewImg);
    return S_OK;
}

HRESULT CIsoList::put_UseIsoFromNewImg(SHORT newVal)
{
    // Any nonzero value is stored as TRUE.
    m_bUseIsoFromNewImg = newVal != 0 ? TRUE : FALSE;
    return S_OK;
}

HRESULT CIsoList::GetZOrder(LONG lID, LONG* plZOrder, LONG* plError)
{
    if (!plZOrder || !plError) return E_POINTER;
    // An absent id or an id ≤ 0 reports z-order −1.
    const LONG i = lID > 0 ? IndexOf(lID) : -1;
    *plZOrder = i;
    *plError = i < 0 ? QERR_NO_SUCH_ISOTHERM : QERR_OK;
    return S_OK;
}

HRESULT CIsoList::SetZOrder(LONG lID, LONG lZOrder, LONG* plError)
{
    if (!plError) return E_POINTER;
    // An id ≤ 0 is refused here before the list is searched.
    if (lID <= 0 || !SetZOrder(lID, lZOrder)) {
        *plError = QERR_NO_SUCH_ISOTHERM;
        return S_OK;
    }
    *plError = QERR_OK;
    Post(kIsoChanged, lID);
    return S_OK;
}

template <class Get>
HRESULT CIsoList::GetIsoValue(LONG lID, LONG* pOut, LONG* plError, Get get) const
{
    if (!pOut || !plError) return E_POINTER;
    // An absent id yields 0 with QERR_NO_SUCH_ISOTHERM.
    const CIsotherm* iso = FindForCall(lID);
    *pOut = iso ? get(*iso) : 0;
    *plError = iso ? QERR_OK : QERR_NO_SUCH_ISOTHERM;
    return S_OK;
}

template <class Change>
HRESULT CIsoList::ChangeIso(LONG lID, LONG* plError, LONG nRefused, Change change)
{
    if (!plError) return E_POINTER;
    CIsotherm* iso = FindForCall(lID);
    // When the change returns false, nRefused is reported and nothing is posted.
    if (!iso || !change(*iso)) {
        *plError = nRefused;
        return S_OK;
    }
    *plError = QERR_OK;
    Post(kIsoChanged, lID);
    return S_OK;
}

HRESULT CIsoList::GetAppearance(LONG lID, LONG* plAppearance, LONG* plError)
{
    return GetIsoValue(lID, plAppearance, plError, [](const CIsotherm& iso) { return iso.GetAppearance(); });
}

HRESULT CIsoList::SetAppearance(LONG lID, LONG lAppearance, LONG* plError)
{
    return ChangeIso(lID, plError, QERR_NO_SUCH_ISOTHERM,
                     [lAppearance](CIsotherm& iso) { return iso.SetAppearance(lAppearance); });
}

HRESULT CIsoList::GetColor(LONG lID, LONG* plColor, LONG* plError)
{
    return GetIsoValue(lID, plColor, plError, [](const CIsotherm& iso) {
        // The solid colour is held as BGR bytes and given out as a COLORREF.
        return static_cast<LONG>(qelsdk::BgrToColorRef(iso.GetSolidColor().data()));
    });
}

HRESULT CIsoList::SetColor(LONG lID, LONG lColor, LONG* plError)
{
    return ChangeIso(lID, plError, QERR_NO_SUCH_ISOTHERM, [lColor](CIsotherm& iso) {
        // Setting a colour always succeeds for an existing isotherm.
        iso.SetSolidColor(qeliso::ColorRefToBgr(static_cast<DWORD>(lColor)));
        return true;
    });
}

HRESULT CIsoList::GetContrastColor(LONG lID, LONG* plContrastColor, LONG* plError)
{
    // The contrast colour of the interface is the isotherm's ramp kind.
    return GetIsoValue(lID, plContrastColor, plError, [](const CIsotherm& iso) { return iso.GetRampKind(); });
}

HRESULT CIsoList::SetContrastColor(LONG lID, LONG lContrastColor, LONG* plError)
{
    // A ramp kind the isotherm refuses gives QERR_FAILED.
    return ChangeIso(lID, plError, QERR_FAILED,
                     [lContrastColor](CIsotherm& iso) { return iso.SetRampKind(lContrastColor); });
}

HRESULT CIsoList::GetPalFileName(LONG lID, BSTR* psFileName, LONG* plError)
{
    if (!psFileName || !plError) return E_POINTER;
    const CIsotherm* iso = FindForCall(lID);
    *psFileName = AllocText(iso ? iso->GetPalFileName() : std::u16string());
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CIsoList::LoadPalette(LONG lID, BSTR sPath, LONG* plError)
{
    return ChangeIso(lID, plError, QERR_FAILED, [sPath](CIsotherm& iso) {
        // Only a palette-appearance isotherm with a non-null path takes a palette file.
        if (iso.GetAppearance() != ISO_APPEAR_PALETTE || !sPath) return false;
        CPaletteFile::Content content;
        // The isotherm takes the colours only: the file's special colours stay unread.
        if (!CPaletteFile::Read(sPath, content, nullptr)) return false;
        // The path is kept as a UTF-16 string of the BSTR's length.
        return iso.TakePaletteColors(content.colors, std::u16string(sPath, SysStringLen(sPath)));
    });
}

HRESULT CIsoList::GetTemp(LONG lID, DOUBLE* pdblLow, DOUBLE* pdblHigh, LONG* plError)
{
    if (!pdblLow || !pdblHigh || !plError) return E_POINTER;
    const CIsotherm* iso = FindForCall(lID);
    *pdblLow = 0.0;
    *pdblHigh = 0.0;
    // With no isotherm, both levels stay 0 and the code is QERR_FAILED, whereas GetInfo answers
    // QERR_OK.
    if (!iso) {
        *plError = QERR_FAILED;
        return S_OK;
    }
    const LONG type = iso->GetType();
    // ABOVE reports only its low level and BELOW only its high level; the other output stays 0.
    if (type == ISO_ABOVE || type == ISO_INTERVAL) *pdblLow = iso->GetLow();
    if (type == ISO_BELOW || type == ISO_INTERVAL) *pdblHigh = iso->GetHigh();
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CIsoList::SetTemp(LONG lID, DOUBLE dblLow, DOUBLE dblHigh, LONG* plError)
{
    return ChangeIso(lID, plError, QERR_FAILED, [dblLow, dblHigh](CIsotherm& iso) {
        const LONG type = iso.GetType();
        const bool bLow = type == ISO_ABOVE || type == ISO_INTERVAL;
        const bool bHigh = type == ISO_BELOW || type == ISO_INTERVAL;
        // A level that is not a number cannot be coloured; nothing changes then.
        if ((bLow && !std::isfinite(dblLow)) || (bHigh && !std::isfinite(dblHigh))) return false;
        if (bLow) iso.SetLow(dblLow);
        if (bHigh) iso.SetHigh(dblHigh);
        return true;
    });
}
