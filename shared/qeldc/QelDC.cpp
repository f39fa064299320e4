#include "qeldc/QelDC.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <cmath>
#include <cstdint>
#include <limits>

#include "win/text.h"

namespace {

// The layer stands in for an NT-family system of major version 5.
constexpr unsigned kWindowsMajorVersion = 5;
constexpr UINT kJapaneseOemCodePage = 932;
constexpr int kTenthsOfMillimetrePerInch = 254;

std::atomic<int> g_wideTextOut{-1};

// One inch of a device at LOGPIXELS dots, in the tenths of a millimetre of a logical unit
// (num/denom of them per unit), for an extent of `extent` units. The arithmetic is wide
// enough not to overflow, and the result is kept within an extent's range.
int scaled_extent(int dotsPerInch, int num, int extent, int denom)
{
    const std::int64_t value = static_cast<std::int64_t>(dotsPerInch) * num * extent /
                               (static_cast<std::int64_t>(denom) * kTenthsOfMillimetrePerInch);
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// A font height from a nominal height and a scale factor, truncated toward zero; a product
// outside a height's range is held at its end.
LONG scaled_height(LONG nominal, float scale)
{
    const float product = static_cast<float>(nominal) * scale;
    if (std::isnan(product)) return 0;
    constexpr float kLimit = 1.0e9f;
    return static_cast<LONG>(std::clamp(product, -kLimit, kLimit));
}

void copy_face(LOGFONTW& font, const char16_t* face)
{
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
    for (size_t i = 0; face[i] && i + 1 < LF_FACESIZE; ++i) font.lfFaceName[i] = face[i];
}

}  // namespace

// CQelDC

CQelDC::CQelDC() : m_hDC(nullptr), m_hAttribDC(nullptr), m_bPrinting(FALSE) {}

CQelDC::~CQelDC()
{
    if (m_hDC) ::DeleteDC(m_hDC);
}

void CQelDC::SetAttribDC(HDC hDC) { m_hAttribDC = hDC; }

void CQelDC::ReleaseAttribDC() { m_hAttribDC = nullptr; }

namespace {

// Runs a call on both contexts of a wrapper: the output DC first when it differs from the
// attribute DC, then the attribute DC when there is one. The answer is the attribute DC's
// when there is one, else the output DC's, else `none`.
template <class Call>
auto on_both(HDC output, HDC attribute, decltype(std::declval<Call>()(HDC{})) none, Call call)
{
    auto result = none;
    if (output != attribute) result = call(output);
    if (attribute) result = call(attribute);
    return result;
}

// On both contexts, a call that hands back the previous point or extent through its last
// argument; the previous value of a call that failed is left zero.
template <class Previous, class Call, class... Args>
Previous with_previous(HDC output, HDC attribute, Call call, Args... args)
{
    return on_both(output, attribute, Previous{}, [&](HDC dc) {
        Previous previous{};
        call(dc, args..., &previous);
        return previous;
    });
}

}  // namespace

void CQelDC::SetScaledMapping(int cxWindow, int cyWindow, int nNumX, int nNumY, int nDenomX, int nDenomY, BOOL bFlip)
{
    // A zero denominator gives no scale at all: the mapping is left as it was.
    if (nDenomX == 0 || nDenomY == 0) return;
    SetMapMode(MM_ANISOTROPIC);
    SetWindowExt(cxWindow, cyWindow);
    int cx = scaled_extent(::GetDeviceCaps(m_hAttribDC, LOGPIXELSX), nNumX, cxWindow, nDenomX);
    int cy = scaled_extent(::GetDeviceCaps(m_hAttribDC, LOGPIXELSY), nNumY, cyWindow, nDenomY);
    cx = std::max(cx, 1);
    cy = std::max(cy, 1);
    if (bFlip) cy = -cy;
    SetViewportExt(cx, cy);
}

BOOL CQelDC::IsPrinting() { return m_bPrinting; }

int CQelDC::SetMapMode(int nMapMode)
{
    return on_both(m_hDC, m_hAttribDC, 0, [&](HDC dc) { return ::SetMapMode(dc, nMapMode); });
}

POINT CQelDC::SetViewportOrg(int x, int y) { return with_previous<POINT>(m_hDC, m_hAttribDC, ::SetViewportOrgEx, x, y); }

POINT CQelDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    return with_previous<POINT>(m_hDC, m_hAttribDC, ::OffsetViewportOrgEx, nWidth, nHeight);
}

SIZE CQelDC::SetViewportExt(int cx, int cy) { return with_previous<SIZE>(m_hDC, m_hAttribDC, ::SetViewportExtEx, cx, cy); }

SIZE CQelDC::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom)
{
    return with_previous<SIZE>(m_hDC, m_hAttribDC, ::ScaleViewportExtEx, xNum, xDenom, yNum, yDenom);
}

SIZE CQelDC::SetWindowExt(int cx, int cy) { return with_previous<SIZE>(m_hDC, m_hAttribDC, ::SetWindowExtEx, cx, cy); }

SIZE CQelDC::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom)
{
    return with_previous<SIZE>(m_hDC, m_hAttribDC, ::ScaleWindowExtEx, xNum, xDenom, yNum, yDenom);
}

int CQelDC::SaveDC()
{
    int saved = 0;
    if (m_hAttribDC) saved = ::SaveDC(m_hAttribDC);
    // Once both are saved, -1 (the latest state) restores each of them.
    if (m_hDC != m_hAttribDC && ::SaveDC(m_hDC) != 0) saved = -1;
    return saved;
}

BOOL CQelDC::RestoreDC(int nSavedDC)
{
    BOOL restored = TRUE;
    if (m_hDC != m_hAttribDC) restored = ::RestoreDC(m_hDC, nSavedDC);
    if (!m_hAttribDC) return restored;
    return restored && ::RestoreDC(m_hAttribDC, nSavedDC) ? TRUE : FALSE;
}

BOOL CQelDC::Attach(HDC hDC)
{
    if (!hDC || m_hDC || m_hAttribDC) return FALSE;
    m_hDC = hDC;
    SetAttribDC(hDC);
    return TRUE;
}

HDC CQelDC::Detach()
{
    HDC hDC = m_hDC;
    ReleaseAttribDC();
    m_hDC = nullptr;
    return hDC;
}

BOOL CQelDC::CreateCompatibleDC(CQelDC* pOther)
{
    HDC hDC = ::CreateCompatibleDC(pOther ? pOther->m_hDC : nullptr);
    if (Attach(hDC)) return TRUE;
    // Not taken (this wrapper already holds one): the new DC is not left behind.
    if (hDC) ::DeleteDC(hDC);
    return FALSE;
}

int CQelDC::SetStretchBltMode(int nStretchMode)
{
    return on_both(m_hDC, m_hAttribDC, 0, [&](HDC dc) { return ::SetStretchBltMode(dc, nStretchMode); });
}

HGDIOBJ CQelDC::SelectObject(HGDIOBJ hObject)
{
    return on_both(m_hDC, m_hAttribDC, HGDIOBJ{}, [&](HDC dc) { return ::SelectObject(dc, hObject); });
}

UINT CQelDC::SetTextAlign(UINT nFlags)
{
    // Without an attribute DC the answer is the output DC's, as for the other settings.
    return on_both(m_hDC, m_hAttribDC, static_cast<UINT>(GDI_ERROR),
                   [&](HDC dc) { return ::SetTextAlign(dc, nFlags); });
}

COLORREF CQelDC::SetTextColor(COLORREF crColor)
{
    return on_both(m_hDC, m_hAttribDC, static_cast<COLORREF>(CLR_INVALID),
                   [&](HDC dc) { return ::SetTextColor(dc, crColor); });
}

int CQelDC::SetBkMode(int nBkMode)
{
    return on_both(m_hDC, m_hAttribDC, 0, [&](HDC dc) { return ::SetBkMode(dc, nBkMode); });
}

int CQelDC::SetROP2(int nDrawMode)
{
    return on_both(m_hDC, m_hAttribDC, 0, [&](HDC dc) { return ::SetROP2(dc, nDrawMode); });
}

POINT CQelDC::MoveTo(int x, int y) { return with_previous<POINT>(m_hDC, m_hAttribDC, ::MoveToEx, x, y); }

POINT CQelDC::MoveTo(POINT point) { return MoveTo(point.x, point.y); }

BOOL CQelDC::LineTo(int x, int y)
{
    if (m_hAttribDC && m_hAttribDC != m_hDC) ::MoveToEx(m_hAttribDC, x, y, nullptr);
    return ::LineTo(m_hDC, x, y);
}

BOOL CQelDC::LineTo(POINT point) { return LineTo(point.x, point.y); }

BOOL CQelDC::Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }

BOOL CQelDC::Rectangle(const RECT& rect) { return Rectangle(rect.left, rect.top, rect.right, rect.bottom); }

BOOL CQelDC::Polyline(const POINT* lpPoints, int nCount) { return ::Polyline(m_hDC, lpPoints, nCount); }

BOOL CQelDC::Ellipse(int x1, int y1, int x2, int y2) { return ::Ellipse(m_hDC, x1, y1, x2, y2); }

BOOL CQelDC::Polygon(const POINT* lpPoints, int nCount) { return ::Polygon(m_hDC, lpPoints, nCount); }

BOOL CQelDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop)
{
    return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
}

int CQelDC::FillRect(const RECT& rect, HBRUSH hBrush) { return ::FillRect(m_hDC, &rect, hBrush); }

void CQelDC::FillSolidRect(const RECT& rect, COLORREF crColor)
{
    ::SetBkColor(m_hDC, crColor);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

BOOL CQelDC::BitBlt(int x, int y, int nWidth, int nHeight, CQelDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
{
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}

namespace {

// The frame between a rectangle and the rectangle shrunk by the border size, as a region
// (null when it cannot be made).
HRGN frame_region(const RECT& outer, SIZE border)
{
    RECT inner = outer;
    ::InflateRect(&inner, -border.cx, -border.cy);
    // A border wider than the rectangle leaves no hole.
    ::IntersectRect(&inner, &inner, &outer);
    HRGN frame = ::CreateRectRgnIndirect(&outer);
    HRGN hole = ::CreateRectRgnIndirect(&inner);
    if (frame && hole) ::CombineRgn(frame, frame, hole, RGN_XOR);
    if (hole) ::DeleteObject(hole);
    return frame;
}

// Inverts what the region covers with the brush.
void invert_through(HDC hDC, HRGN region, HBRUSH brush)
{
    if (!region || !brush) return;
    ::SelectClipRgn(hDC, region);
    RECT box{};
    ::GetClipBox(hDC, &box);
    HGDIOBJ previous = ::SelectObject(hDC, brush);
    ::PatBlt(hDC, box.left, box.top, box.right - box.left, box.bottom - box.top, PATINVERT);
    if (previous) ::SelectObject(hDC, previous);
}

}  // namespace

void CQelDC::DrawDragRect(const RECT* lpRect, SIZE size, const RECT* lpRectLast, SIZE sizeLast, HBRUSH hBrush,
                          HBRUSH hBrushLast)
{
    if (!lpRect || !m_hDC) return;
    if (!hBrush) hBrush = QelHalftoneBrush();
    if (!hBrushLast) hBrushLast = hBrush;

    HRGN drawn = frame_region(*lpRect, size);
    HRGN last = lpRectLast ? frame_region(*lpRectLast, sizeLast) : nullptr;
    if (last && hBrushLast != hBrush) {
        // Another brush drew the old frame: it goes first, through its own brush.
        invert_through(m_hDC, last, hBrushLast);
    } else if (last && drawn) {
        // Where both frames lie the pixels stay as they are.
        ::CombineRgn(drawn, drawn, last, RGN_XOR);
    }
    invert_through(m_hDC, drawn, hBrush);
    ::SelectClipRgn(m_hDC, nullptr);
    if (drawn) ::DeleteObject(drawn);
    if (last) ::DeleteObject(last);
}

BOOL CQelDC::DPtoLP(POINT* lpPoints, int nCount) { return ::DPtoLP(m_hDC, lpPoints, nCount); }

int CQelDC::GetDeviceCaps(int nIndex) { return ::GetDeviceCaps(m_hAttribDC, nIndex); }

BOOL CQelDC::TextOut(int x, int y, LPCWSTR lpszString, int nCount)
{
    return ::TextOutW(m_hDC, x, y, lpszString, nCount);
}

BOOL CQelDC::ExtTextOut(int x, int y, UINT nOptions, const RECT* lpRect, LPCWSTR lpszString, int nCount,
                        const INT* lpDxWidths)
{
    return ::ExtTextOutW(m_hDC, x, y, nOptions, lpRect, lpszString, static_cast<UINT>(nCount), lpDxWidths);
}

BOOL CQelDC::StretchBlt(int x, int y, int nWidth, int nHeight, CQelDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                        int nSrcHeight, DWORD dwRop)
{
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, nSrcWidth,
                        nSrcHeight, dwRop);
}

int CQelDC::DrawText(LPCWSTR lpszString, int nCount, RECT* lpRect, UINT nFormat)
{
    const RECT given = lpRect ? *lpRect : RECT{};
    int height = ::DrawTextW(m_hDC, lpszString, nCount, lpRect, nFormat);
    if ((nFormat & DT_CALCRECT) && lpRect && m_hAttribDC && m_hAttribDC != m_hDC) {
        // Measured again from the caller's rectangle, so the one given back is the
        // attribute DC's alone.
        *lpRect = given;
        height = ::DrawTextW(m_hAttribDC, lpszString, nCount, lpRect, nFormat);
    }
    return height;
}

BOOL CQelDC::DPtoLP(RECT* lpRect)
{
    if (!lpRect) return FALSE;
    POINT corners[2] = {{lpRect->left, lpRect->top}, {lpRect->right, lpRect->bottom}};
    if (!::DPtoLP(m_hAttribDC, corners, 2)) return FALSE;
    *lpRect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return TRUE;
}

BOOL CQelDC::LPtoDP(RECT* lpRect)
{
    if (!lpRect) return FALSE;
    POINT corners[2] = {{lpRect->left, lpRect->top}, {lpRect->right, lpRect->bottom}};
    if (!::LPtoDP(m_hAttribDC, corners, 2)) return FALSE;
    *lpRect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return TRUE;
}

SIZE CQelDC::GetTextExtent(LPCWSTR lpszString, int nCount)
{
    SIZE size{};
    ::GetTextExtentPoint32W(m_hAttribDC, lpszString, nCount, &size);
    return size;
}

BOOL CQelDC::OutText(int x, int y, LPCWSTR lpszString, int nCount, UINT nOptions, const RECT* lpRect,
                     const INT* lpDxWidths)
{
    if (QelDCWideTextOut()) return ExtTextOut(x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
    return TextOut(x, y, lpszString, nCount);
}

// CQelMetaFileDC

CQelMetaFileDC::CQelMetaFileDC() { m_bPrinting = TRUE; }

CQelMetaFileDC::~CQelMetaFileDC()
{
    if (HMETAFILE metafile = Close()) ::DeleteMetaFile(metafile);
}

void CQelMetaFileDC::SetAttribDC(HDC hDC)
{
    if (hDC != m_hDC) m_hAttribDC = hDC;
    if (m_hAttribDC == m_hDC) ReleaseAttribDC();
}

namespace {

// The viewport of a metafile wrapper: its attribute DC's, else the metafile's.
HDC viewport_dc(const CQelDC& dc) { return dc.m_hAttribDC ? dc.m_hAttribDC : dc.m_hDC; }

}  // namespace

POINT CQelMetaFileDC::SetViewportOrg(int x, int y)
{
    POINT previous{};
    ::SetViewportOrgEx(viewport_dc(*this), x, y, &previous);
    return previous;
}

POINT CQelMetaFileDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    POINT previous{};
    ::OffsetViewportOrgEx(viewport_dc(*this), nWidth, nHeight, &previous);
    return previous;
}

SIZE CQelMetaFileDC::SetViewportExt(int cx, int cy)
{
    SIZE previous{};
    ::SetViewportExtEx(viewport_dc(*this), cx, cy, &previous);
    return previous;
}

SIZE CQelMetaFileDC::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom)
{
    SIZE previous{};
    ::ScaleViewportExtEx(viewport_dc(*this), xNum, xDenom, yNum, yDenom, &previous);
    return previous;
}

BOOL CQelMetaFileDC::Create(LPCWSTR lpszFilename)
{
    if (m_hDC) return FALSE;
    m_hDC = ::CreateMetaFileW(lpszFilename);
    return m_hDC ? TRUE : FALSE;
}

HMETAFILE CQelMetaFileDC::Close()
{
    if (!m_hDC) return nullptr;
    HDC metafile = m_hDC;
    m_hDC = nullptr;
    return ::CloseMetaFile(metafile);
}

// The halftone brush

HBRUSH QelHalftoneBrush()
{
    static const HBRUSH brush = [] {
        // Every other pixel, shifted by one on each row: rows of 0x5555 and 0xAAAA.
        const WORD rows[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
        HBITMAP pattern = ::CreateBitmap(8, 8, 1, 1, rows);
        if (!pattern) return HBRUSH{};
        HBRUSH made = ::CreatePatternBrush(pattern);
        ::DeleteObject(pattern);
        return made;
    }();
    return brush;
}

// CQelClientDC

CQelClientDC::CQelClientDC(HWND hWnd) : m_hWnd(hWnd) { Attach(::GetDC(hWnd)); }

CQelClientDC::~CQelClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

// CQelFont

LOGFONTW QelFontDescription(UINT oemCodePage)
{
    LOGFONTW font{};
    font.lfHeight = -32;
    font.lfWidth = 15;
    font.lfWeight = FW_NORMAL;
    copy_face(font, u"Verdana");
    switch (oemCodePage) {
    case 855:
    case 866:
        font.lfCharSet = RUSSIAN_CHARSET;
        break;
    case kJapaneseOemCodePage:
        font.lfCharSet = SHIFTJIS_CHARSET;
        font.lfOutPrecision = OUT_STROKE_PRECIS;
        font.lfClipPrecision = CLIP_STROKE_PRECIS;
        font.lfQuality = DRAFT_QUALITY;
        font.lfPitchAndFamily = FF_MODERN | VARIABLE_PITCH;
        copy_face(font, u"MS PGothic");
        break;
    default:
        break;
    }
    return font;
}

CQelFont::CQelFont()
    : m_hFont(nullptr), m_fScale(1.0f), m_logFont(QelFontDescription(::GetOEMCP())), m_lNominalHeight(-32),
      m_lNominalWidth(15)
{
    m_hFont = ::CreateFontIndirectW(&m_logFont);
}

CQelFont::~CQelFont()
{
    if (m_hFont) ::DeleteObject(m_hFont);
}

BOOL CQelFont::CreateFromLogFont(const LOGFONTW& logFont)
{
    m_logFont = logFont;
    m_lNominalHeight = logFont.lfHeight;
    m_logFont.lfHeight = scaled_height(m_lNominalHeight, m_fScale);
    if (m_hFont) ::DeleteObject(m_hFont);
    m_hFont = ::CreateFontIndirectW(&m_logFont);
    return m_hFont ? TRUE : FALSE;
}

BOOL CQelFont::SetHeight(LONG lHeight)
{
    LOGFONTW font = m_logFont;
    font.lfHeight = lHeight;
    return CreateFromLogFont(font);
}

// The wide-text switch

bool QelDCDecideWideTextOut(UINT oemCodePage, unsigned windowsMajorVersion)
{
    return oemCodePage != kJapaneseOemCodePage || windowsMajorVersion > 4;
}

bool QelDCWideTextOut()
{
    int wide = g_wideTextOut.load();
    if (wide < 0) {
        wide = QelDCDecideWideTextOut(::GetOEMCP(), kWindowsMajorVersion) ? 1 : 0;
        g_wideTextOut.store(wide);
    }
    return wide != 0;
}

void QelDCSetWideTextOut(bool wide) { g_wideTextOut.store(wide ? 1 : 0); }
