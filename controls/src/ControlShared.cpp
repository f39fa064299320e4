/*
 * Implements what the display controls share. The 48-byte state record is written with a fixed
 * head, and it is read field by field into a copy, so a record of the wrong tag or too short a
 * length leaves the held values alone. Thin COM helpers cover the add-in report, the version text,
 * connection points, archive saving and shell drops. The border accessors store a value and then
 * ask for a redraw. For drawing, GetDrawExtent picks the extent, RenderMetafilePicture frames a
 * metafile around the caller's draw callback, and CControlDrawScope prepares the paint DC in its
 * constructor and undoes that in its destructor.
 */
#include "ControlShared.h"

#include <limits>

#include "TavWordAddin.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "ole/site.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/shell.h"

// ---- ControlStateRecord ----------------------------------------------------------------

void ControlStateRecord::SetBorder(const ControlBorder& border)
{
    // This is the inverse of Border(): each field is copied to its flat counterpart, so a
    // ControlBorder set here comes back unchanged from Border().
    borderColor = border.color;
    borderStyle = border.style;
    borderVisible = border.visible;
    borderWidth = border.width;
}

std::vector<std::uint8_t> ControlStateRecord::Bytes() const
{
    // The writer emits the head from kTag and kVersion. The five head words (20 bytes) plus the
    // seven 32-bit fields below (28 bytes) make the 48 of kSize. The field order must match
    // Read's.
    QelRecordWriter writer(kTag, kVersion);
    qel::ByteWriter& out = writer.out();
    out.i32(extentWidth);
    out.i32(extentHeight);
    out.i32(enableResize);
    out.u32(borderColor);
    out.i32(borderStyle);
    out.i32(borderVisible);
    out.i32(borderWidth);
    return writer.bytes();
}

bool ControlStateRecord::Read(const QelRecord& record)
{
    // The tag is checked before anything else, so a foreign record throws even if its version is
    // 0.
    if (record.tag != kTag) throw CQelArchiveError{36, "record 110 expected"};
    // Version 0 returns before the length check, so even a short version-0 record is passed over
    // without an error.
    if (record.version < 1) return false;
    // The size word equals the record's length (the archive checks it); a record of a later
    // version may be longer, never shorter.
    if (record.bytes.size() < kSize) throw CQelArchiveError{36, "record 110 is shorter than its 48 bytes"};
    qel::ByteReader in = record.fields();
    ControlStateRecord read;
    // The head is taken from the record as stored rather than from the constants, so a later
    // version's size and version stay visible to the caller.
    read.size = record.size;
    read.tag = record.tag;
    read.version = record.version;
    read.reserved[0] = record.reserved1;
    read.reserved[1] = record.reserved2;
    read.extentWidth = in.i32();
    read.extentHeight = in.i32();
    read.enableResize = in.i32();
    read.borderColor = in.u32();
    read.borderStyle = in.i32();
    read.borderVisible = in.i32();
    read.borderWidth = in.i32();
    if (in.failed()) throw CQelArchiveError{36, "record 110 is shorter than its 48 bytes"};
    *this = read;
    return true;
}

// ---- what every control does alike ----------------------------------------------------

void ReportControlCreated(IUnknown* control)
{
    // GetActiveObject consults the running object table. When no add-in is registered there, the
    // report is silently skipped.
    CComPtr<IUnknown> running;
    if (FAILED(GetActiveObject(CLSID_CTavWordAddinObject, nullptr, &running)) || !running) return;
    // An active object that lacks ITavWordAddinObject gives an empty pointer and is ignored.
    CComQIPtr<ITavWordAddinObject> addIn{running.p};
    if (addIn) addIn->ObjectCreated(control);
}

HRESULT LoadVersionText(HMODULE resources, UINT textId, BSTR* pstrVersion)
{
    constexpr int kTextChars = 1024;
    if (!pstrVersion) return E_POINTER;
    char16_t text[kTextChars] = {};
    // LoadStringW returns the count of characters copied, which is 0 for a missing string; a null
    // module skips the load entirely.
    const int length = resources ? LoadStringW(resources, textId, text, kTextChars) : 0;
    *pstrVersion = SysAllocStringLen(text, static_cast<UINT>(length > 0 ? length : 0));
    return *pstrVersion ? S_OK : E_OUTOFMEMORY;
}

HRESULT FindEventPoint(IUnknown* source, REFIID iid, CComPtr<IConnectionPoint>& point)
{
    // The QI also yields an empty pointer for a null source, which is reported as E_NOINTERFACE.
    CComQIPtr<IConnectionPointContainer> container{source};
    if (!container) return E_NOINTERFACE;
    return container->FindConnectionPoint(iid, &point);
}

HRESULT SaveArchiveStream(IStream* stream, const char* name, const std::function<void(CQelArchive&)>& serialize)
{
    if (!stream) return E_POINTER;
    // Every exception, whether from the archive or from serialize, becomes E_FAIL. A throw inside
    // serialize skips Finish, so a partial archive is never finished.
    try {
        CQelArchive archive(true, name);
        if (!archive.Attach(stream)) return E_FAIL;
        serialize(archive);
        archive.Finish();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT STDMETHODCALLTYPE CCopyDropTarget::DragEnter(IDataObject*, DWORD, POINTL, DWORD* pdwEffect)
{
    // The copy effect is given whatever the data or keys are; only a null out-pointer fails.
    if (!pdwEffect) return E_POINTER;
    *pdwEffect = DROPEFFECT_COPY;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCopyDropTarget::DragOver(DWORD, POINTL, DWORD* pdwEffect)
{
    if (!pdwEffect) return E_POINTER;
    *pdwEffect = DROPEFFECT_COPY;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCopyDropTarget::DragLeave() { return S_OK; }

std::u16string FirstShellFile(IDataObject* data)
{
    // This requests CF_HDROP in global memory for the whole content (lindex -1).
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    // Any result other than S_OK, including other success codes, gives an empty path.
    if (data->GetData(&format, &medium) != S_OK) return {};
    std::u16string path;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        char16_t buffer[MAX_PATH] = {};
        const UINT n = DragQueryFileW(static_cast<HDROP>(medium.hGlobal), 0, buffer, MAX_PATH);
        if (n > 0 && n < MAX_PATH) path.assign(buffer, n);
    }
    // The medium is released on every path after a successful GetData, even when it did not come
    // as an HGLOBAL.
    ReleaseStgMedium(&medium);
    return path;
}

// ---- WindowCreated ---------------------------------------------------------------------

HRESULT GetWindowCreated(HWND controlWindow, SHORT* pCreated)
{
    if (!pCreated) return E_POINTER;
    *pCreated = controlWindow ? 1 : 0;
    return S_OK;
}

// ---- border properties -----------------------------------------------------------------

namespace border {

namespace {

template <typename T>
HRESULT Get(T held, T* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = held;
    return S_OK;
}

template <typename T>
HRESULT Put(ole::CComControl& control, T& held, T newVal)
{
    // The value is stored before FireViewChange, so the redraw it triggers already sees the new
    // value.
    held = newVal;
    // The result tells only whether the container could be told; the value is held.
    (void)control.FireViewChange();
    return S_OK;
}

}  // namespace

HRESULT GetColor(const ControlBorder& border, OLE_COLOR* pVal) { return Get(border.color, pVal); }
HRESULT GetStyle(const ControlBorder& border, LONG* pVal) { return Get(border.style, pVal); }
HRESULT GetWidth(const ControlBorder& border, LONG* pVal) { return Get(border.width, pVal); }

HRESULT GetVisible(const ControlBorder& border, VARIANT_BOOL* pVal)
{
    // Negated in 32 bits without overflow, then cut to 16, whatever a document held.
    const std::uint32_t negated = 0u - static_cast<std::uint32_t>(border.visible);
    // For example, held 1 negates to 0xFFFFFFFF and cuts to 0xFFFF, giving VARIANT_TRUE (-1). Held
    // 0 gives 0, and a held -1 gives 1.
    return Get(static_cast<VARIANT_BOOL>(static_cast<std::uint16_t>(negated)), pVal);
}

HRESULT PutColor(ole::CComControl& control, ControlBorder& border, OLE_COLOR newVal)
{
    return Put(control, border.color, newVal);
}

HRESULT PutStyle(ole::CComControl& control, ControlBorder& border, LONG newVal)
{
    return Put(control, border.style, newVal);
}

HRESULT PutWidth(ole::CComControl& control, ControlBorder& border, LONG newVal)
{
    return Put(control, border.width, newVal);
}

HRESULT PutVisible(ole::CComControl& control, ControlBorder& border, VARIANT_BOOL newVal)
{
    // Widening to LONG before negating keeps -(-32768) representable. VARIANT_TRUE (-1) is held as
    // 1 and VARIANT_FALSE as 0.
    return Put(control, border.visible, static_cast<LONG>(-static_cast<LONG>(newVal)));
}

}  // namespace border

// ---- the drawing extent ----------------------------------------------------------------

DrawExtent GetDrawExtent(const SIZEL& extent, const SIZEL& naturalExtent, BOOL drawFromNatural, BOOL drawInHimetric)
{
    DrawExtent result{};
    result.himetric = drawFromNatural ? naturalExtent : extent;
    if (drawInHimetric)
        result.pixels = result.himetric;
    else
        result.pixels = SIZEL{ole::HimetricToPixels(result.himetric.cx), ole::HimetricToPixels(result.himetric.cy)};
    return result;
}

bool RectsEqual(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void ResetWindowOrigin(CQelDC& dc)
{
    if (dc.m_hDC) SetWindowOrgEx(dc.m_hDC, 0, 0, nullptr);
    // The attribute DC is touched only when it is a separate handle, so a shared handle is not set
    // twice.
    if (dc.m_hAttribDC && dc.m_hAttribDC != dc.m_hDC) SetWindowOrgEx(dc.m_hAttribDC, 0, 0, nullptr);
}

HRESULT RenderMetafilePicture(const FORMATETC* pformatetcIn, STGMEDIUM* pmedium, const DrawExtent& extent,
                              MetafileMapping mapping, const std::function<void(CQelMetaFileDC&)>& draw)
{
    if (!pformatetcIn || !pmedium) return E_POINTER;
    // The medium is cleared before any check, so on every error return the caller sees TYMED_NULL
    // and nothing to release.
    pmedium->tymed = TYMED_NULL;
    pmedium->hGlobal = nullptr;
    pmedium->pUnkForRelease = nullptr;
    if (!(pformatetcIn->tymed & TYMED_MFPICT)) return DV_E_FORMATETC;

    CQelMetaFileDC metafile;
    if (!metafile.Create()) return E_FAIL;
    // The DC made from the requested device becomes the metafile's attribute context, which
    // answers queries made during draw.
    const HDC target = ole::CreateTargetDC(nullptr, pformatetcIn->ptd);
    metafile.SetAttribDC(target);
    if (mapping == MetafileMapping::Anisotropic) {
        metafile.SetMapMode(MM_ANISOTROPIC);
        ResetWindowOrigin(metafile);
    } else {
        // With no mapping, only the output DC's origin is reset, and the attribute DC keeps its
        // own.
        SetWindowOrgEx(metafile.m_hDC, 0, 0, nullptr);
    }
    metafile.SetWindowExt(extent.pixels.cx, extent.pixels.cy);
    draw(metafile);
    // The attribute DC is detached before it is deleted on the next line, so the wrapper never
    // refers to a deleted handle.
    metafile.ReleaseAttribDC();
    if (target) DeleteDC(target);
    const HMETAFILE picture = metafile.Close();
    if (!picture) return E_UNEXPECTED;
    return ole::MetafilePictMedium(picture, extent.himetric, pmedium);
}

CControlDrawScope::CControlDrawScope(const ole::CComControl& control, ole::DrawInfo& di)
{
    // The container's target device is used when given; otherwise one is made. made_ records it
    // only when it differs from hdcDraw, so the destructor never deletes the container's own DC.
    target_ = di.hicTargetDev;
    if (!target_) {
        target_ = ole::CreateTargetDC(di.hdcDraw, di.ptd);
        if (target_ != di.hdcDraw) made_ = target_;
    }
    RECT bounds{di.prcBounds->left, di.prcBounds->top, di.prcBounds->right, di.prcBounds->bottom};
    // On a metafile there are no device pixels, so the bounds stay logical; on other DCs both
    // corners go through LPtoDP.
    if (GetDeviceCaps(di.hdcDraw, TECHNOLOGY) != DT_METAFILE) {
        POINT corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
        LPtoDP(di.hdcDraw, corners, 2);
        bounds = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    // The spans are computed in 64 bits. For example, left -2000000000 and right 2000000000 span
    // 4000000000, which exceeds LONG and would overflow Width(), so the scope stays undrawable.
    const long long spanX = static_cast<long long>(bounds.right) - bounds.left;
    const long long spanY = static_cast<long long>(bounds.bottom) - bounds.top;
    if (spanX <= 0 || spanY <= 0 || spanX > std::numeric_limits<LONG>::max() ||
        spanY > std::numeric_limits<LONG>::max())
        return;
    bounds_ = bounds;
    drawable_ = true;
    dc_.Attach(di.hdcDraw);
    dc_.SetAttribDC(target_);
    // SaveDC returns 0 on failure, and the destructor restores only a nonzero saved state.
    saved_ = dc_.SaveDC();
    const RECTL deviceBounds{bounds.left, bounds.top, bounds.right, bounds.bottom};
    const LPCRECTL given = di.prcBounds;
    // prcBounds points at the local device bounds only for GetZoomInfo and is put back before
    // deviceBounds goes out of scope.
    di.prcBounds = &deviceBounds;
    control.GetZoomInfo(di);
    di.prcBounds = given;
}

CControlDrawScope::~CControlDrawScope()
{
    if (drawable_) {
        if (saved_) dc_.RestoreDC(saved_);
        dc_.Detach();
    }
    // A made target DC is deleted even when the bounds were not drawable.
    if (made_) DeleteDC(made_);
}
