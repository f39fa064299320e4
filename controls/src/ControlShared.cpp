#include "ControlShared.h"

#include <limits>

#include "ole/site.h"

// ---- ControlStateRecord ----------------------------------------------------------------

void ControlStateRecord::SetBorder(const ControlBorder& border)
{
    borderColor = border.color;
    borderStyle = border.style;
    borderVisible = border.visible;
    borderWidth = border.width;
}

std::vector<std::uint8_t> ControlStateRecord::Bytes() const
{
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
    if (record.tag != kTag) throw CQelArchiveError{36, "record 110 expected"};
    if (record.version < 1) return false;
    // The size word equals the record's length (the archive checks it); a record of a later
    // version may be longer, never shorter.
    if (record.bytes.size() < kSize) throw CQelArchiveError{36, "record 110 is shorter than its 48 bytes"};
    qel::ByteReader in = record.fields();
    ControlStateRecord read;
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

CControlDrawScope::CControlDrawScope(const ole::CComControl& control, ole::DrawInfo& di)
{
    target_ = di.hicTargetDev;
    if (!target_) {
        target_ = ole::CreateTargetDC(di.hdcDraw, di.ptd);
        if (target_ != di.hdcDraw) made_ = target_;
    }
    RECT bounds{di.prcBounds->left, di.prcBounds->top, di.prcBounds->right, di.prcBounds->bottom};
    if (GetDeviceCaps(di.hdcDraw, TECHNOLOGY) != DT_METAFILE) {
        POINT corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
        LPtoDP(di.hdcDraw, corners, 2);
        bounds = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    const long long spanX = static_cast<long long>(bounds.right) - bounds.left;
    const long long spanY = static_cast<long long>(bounds.bottom) - bounds.top;
    if (spanX <= 0 || spanY <= 0 || spanX > std::numeric_limits<LONG>::max() ||
        spanY > std::numeric_limits<LONG>::max())
        return;
    bounds_ = bounds;
    drawable_ = true;
    dc_.Attach(di.hdcDraw);
    dc_.SetAttribDC(target_);
    saved_ = dc_.SaveDC();
    const RECTL deviceBounds{bounds.left, bounds.top, bounds.right, bounds.bottom};
    const LPCRECTL given = di.prcBounds;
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
    if (made_) DeleteDC(made_);
}
