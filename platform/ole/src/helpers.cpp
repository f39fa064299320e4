// Media, class ids of storages, copying storages and metafile pictures.
#include <cstring>

#include "ole/site.h"
#include "win/memory.h"

// When pUnkForRelease is set, only that object is released and the medium's own handle is left
// alone. In both cases the medium ends as TYMED_NULL, so a second call frees nothing.
void ReleaseStgMedium(STGMEDIUM* pmedium)
{
    if (!pmedium) return;
    if (pmedium->pUnkForRelease) {
        pmedium->pUnkForRelease->Release();
    } else {
        switch (pmedium->tymed) {
        case TYMED_HGLOBAL: GlobalFree(pmedium->hGlobal); break;
        case TYMED_MFPICT:
            if (pmedium->hMetaFilePict) {
                if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(pmedium->hMetaFilePict))) {
                    // A block smaller than a METAFILEPICT is freed without reading hMF from it.
                    if (GlobalSize(pmedium->hMetaFilePict) >= sizeof(METAFILEPICT) && pict->hMF)
                        DeleteMetaFile(pict->hMF);
                    GlobalUnlock(pmedium->hMetaFilePict);
                }
                GlobalFree(pmedium->hMetaFilePict);
            }
            break;
        case TYMED_GDI: DeleteObject(pmedium->hBitmap); break;
        case TYMED_ISTREAM:
            if (pmedium->pstm) pmedium->pstm->Release();
            break;
        case TYMED_ISTORAGE:
            if (pmedium->pstg) pmedium->pstg->Release();
            break;
        case TYMED_FILE: CoTaskMemFree(pmedium->lpszFileName); break;
        default: break;
        }
    }
    pmedium->tymed = TYMED_NULL;
    pmedium->hGlobal = nullptr;
    pmedium->pUnkForRelease = nullptr;
}

HRESULT WriteClassStg(IStorage* pStg, REFCLSID rclsid)
{
    if (!pStg) return E_INVALIDARG;
    return pStg->SetClass(rclsid);
}

HRESULT ReadClassStg(IStorage* pStg, CLSID* pclsid)
{
    // pclsid is set to GUID_NULL before Stat, so a caller that ignores the result still sees
    // GUID_NULL when Stat fails.
    if (!pStg || !pclsid) return E_INVALIDARG;
    *pclsid = GUID_NULL;
    STATSTG stat{};
    // STATFLAG_NONAME keeps Stat from allocating pwcsName, so there is nothing to free here.
    const HRESULT hr = pStg->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    *pclsid = stat.clsid;
    return S_OK;
}

namespace ole {

namespace {

constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE;
// Storages nested deeper than this are reported as STG_E_DOCFILECORRUPT, which bounds the
// recursion in CopyInto.
constexpr int kMaxDepth = 64;

HRESULT CopyInto(IStorage* from, IStorage* to, int depth)
{
    if (depth > kMaxDepth) return STG_E_DOCFILECORRUPT;
    CLSID clsid{};
    // The class id is copied only when it can be read and is not GUID_NULL; a target that returns
    // E_NOTIMPL from SetClass does not stop the copy.
    if (SUCCEEDED(ReadClassStg(from, &clsid)) && clsid != GUID_NULL) {
        const HRESULT hr = WriteClassStg(to, clsid);
        if (FAILED(hr) && hr != E_NOTIMPL) return hr;
    }
    CComPtr<IEnumSTATSTG> elements;
    HRESULT hr = from->EnumElements(0, nullptr, 0, &elements);
    if (FAILED(hr)) return hr;
    for (;;) {
        STATSTG stat{};
        ULONG fetched = 0;
        // The loop stops on any result from Next other than S_OK with exactly one element.
        if (elements->Next(1, &stat, &fetched) != S_OK || fetched != 1) break;
        const std::u16string name = stat.pwcsName ? std::u16string(stat.pwcsName) : std::u16string();
        // The name is copied before pwcsName, which the enumerator allocated, is freed.
        CoTaskMemFree(stat.pwcsName);
        // Every element that is not a storage is copied as a stream.
        if (stat.type == STGTY_STORAGE) {
            CComPtr<IStorage> source;
            CComPtr<IStorage> target;
            hr = from->OpenStorage(name.c_str(), nullptr, kRead, nullptr, 0, &source);
            // Because kWrite includes STGM_CREATE, an element of the same name already in the
            // target is replaced.
            if (SUCCEEDED(hr)) hr = to->CreateStorage(name.c_str(), kWrite, 0, 0, &target);
            if (SUCCEEDED(hr)) hr = CopyInto(source, target, depth + 1);
        } else {
            CComPtr<IStream> source;
            CComPtr<IStream> target;
            hr = from->OpenStream(name.c_str(), nullptr, kRead, 0, &source);
            if (SUCCEEDED(hr)) hr = to->CreateStream(name.c_str(), kWrite, 0, 0, &target);
            if (SUCCEEDED(hr)) {
                ULARGE_INTEGER all;
                // An all-ones count copies from the current position to the end of the source
                // stream.
                all.QuadPart = ~ULONGLONG{0};
                hr = source->CopyTo(target, all, nullptr, nullptr);
            }
        }
        // The first failure ends the copy, and elements copied before it stay in the target.
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace

HRESULT CopyStorage(IStorage* from, IStorage* to)
{
    if (!from || !to) return E_POINTER;
    return CopyInto(from, to, 0);
}

// The block returned refers to the metafile, so ReleaseStgMedium on a TYMED_MFPICT medium holding
// it also deletes the metafile. The extents are stored exactly as given.
HGLOBAL CreateMetaFilePict(HMETAFILE metafile, LONG xExtHimetric, LONG yExtHimetric)
{
    if (!metafile) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    if (!block) return nullptr;
    auto* pict = static_cast<METAFILEPICT*>(GlobalLock(block));
    if (!pict) {
        GlobalFree(block);
        return nullptr;
    }
    pict->mm = MM_ANISOTROPIC;
    pict->xExt = xExtHimetric;
    pict->yExt = yExtHimetric;
    pict->hMF = metafile;
    GlobalUnlock(block);
    return block;
}

HRESULT PlayMetaFilePict(HDC hdc, HGLOBAL metaFilePict, const RECT& bounds)
{
    if (!hdc || !metaFilePict) return E_INVALIDARG;
    if (GlobalSize(metaFilePict) < sizeof(METAFILEPICT)) return E_INVALIDARG;
    auto* pict = static_cast<METAFILEPICT*>(GlobalLock(metaFilePict));
    if (!pict) return E_INVALIDARG;
    // The header is copied and the block unlocked before playback, so the block is not locked
    // while the metafile plays.
    const METAFILEPICT copy = *pict;
    GlobalUnlock(metaFilePict);
    if (!copy.hMF) return E_INVALIDARG;
    // SaveDC and RestoreDC put back the caller's mapping mode, origins and extents after playback.
    const int saved = SaveDC(hdc);
    SetMapMode(hdc, MM_ANISOTROPIC);
    SetViewportOrgEx(hdc, bounds.left, bounds.top, nullptr);
    SetViewportExtEx(hdc, bounds.right - bounds.left, bounds.bottom - bounds.top, nullptr);
    // The metafile sets its own window; one that does not is taken in HIMETRIC.
    SetWindowOrgEx(hdc, 0, 0, nullptr);
    // Extents of zero or below become 1. For example, with bounds 0,0,200,100 and xExt 5000, the
    // 200-pixel viewport width spans 5000 window units.
    SetWindowExtEx(hdc, copy.xExt > 0 ? copy.xExt : 1, copy.yExt > 0 ? copy.yExt : 1, nullptr);
    const BOOL played = PlayMetaFile(hdc, copy.hMF);
    RestoreDC(hdc, saved);
    return played ? S_OK : E_FAIL;
}

}  // namespace ole
