// Edges, frame controls, focus rectangles and the fixed system metrics and parameters
// that owner-drawn controls ask for.
#include <cstring>

#include "DialogLayer.h"
#include "win/dialog.h"

namespace {

using win::dlg::fill;

// One line of an edge on each side the flags name, the rectangle shrunk by it.
void edge_line(HDC hdc, RECT& rc, UINT flags, COLORREF topLeft, COLORREF bottomRight)
{
    // An empty or inverted rectangle draws nothing and is not shrunk, so a rectangle already used
    // up by earlier lines never shrinks past itself.
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    // The bottom and right lines are drawn first so that the top-left colour owns the
    // corners it shares with them, as a lit edge does.
    if (flags & BF_BOTTOM) fill(hdc, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, bottomRight);
    if (flags & BF_RIGHT) fill(hdc, RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, bottomRight);
    if (flags & BF_TOP) fill(hdc, RECT{rc.left, rc.top, rc.right, rc.top + 1}, topLeft);
    if (flags & BF_LEFT) fill(hdc, RECT{rc.left, rc.top, rc.left + 1, rc.bottom}, topLeft);
    // The rectangle shrinks only after all four lines are drawn, so each line spans the full
    // unshrunk side; BF_RECT on {0,0,10,10} leaves {1,1,9,9} for the next line.
    if (flags & BF_LEFT) ++rc.left;
    if (flags & BF_TOP) ++rc.top;
    if (flags & BF_RIGHT) --rc.right;
    if (flags & BF_BOTTOM) --rc.bottom;
}

// A negative LOGFONT height asks for a character height rather than a cell height.
constexpr LONG kFontHeight = -12;
constexpr char16_t kFontFace[] = u"Segoe UI";

LOGFONTW ui_font()
{
    LOGFONTW lf{};
    lf.lfHeight = kFontHeight;
    lf.lfWeight = 400;
    lf.lfCharSet = 1;  // DEFAULT_CHARSET
    // The size of kFontFace includes its terminating zero, and the name fits easily in the
    // 32-character face name array.
    std::memcpy(lf.lfFaceName, kFontFace, sizeof kFontFace);
    return lf;
}

}  // namespace

// Works on a copy, so the caller's rectangle changes only with BF_ADJUST; the outer line is drawn,
// then the inner line inside what it left, then the middle.
BOOL DrawEdge(HDC hdc, RECT* qrc, UINT edge, UINT grfFlags)
{
    if (!hdc || !qrc) return FALSE;
    RECT rc = *qrc;
    // Only the four side bits reach edge_line; BF_RECT is their union.
    const UINT sides = grfFlags & BF_RECT;
    COLORREF outerTL = 0, outerBR = 0, innerTL = 0, innerBR = 0;
    // Mono and flat edges use one colour for both halves of a line, so raised and sunken look
    // alike; mono wins when both flags are set.
    if (grfFlags & BF_MONO) {
        outerTL = outerBR = GetSysColor(COLOR_WINDOWTEXT);
        innerTL = innerBR = GetSysColor(COLOR_WINDOW);
    } else if (grfFlags & BF_FLAT) {
        outerTL = outerBR = GetSysColor(COLOR_BTNSHADOW);
        innerTL = innerBR = GetSysColor(COLOR_BTNFACE);
    } else {
        // A raised outer line is light at top-left and dark at bottom-right, a sunken one the
        // reverse; EDGE_RAISED sets both raised bits, giving 3D light over dark shadow outside and
        // highlight over shadow inside.
        if (edge & BDR_RAISEDOUTER) {
            outerTL = GetSysColor(COLOR_3DLIGHT);
            outerBR = GetSysColor(COLOR_3DDKSHADOW);
        } else {
            outerTL = GetSysColor(COLOR_BTNSHADOW);
            outerBR = GetSysColor(COLOR_BTNHIGHLIGHT);
        }
        if (edge & BDR_RAISEDINNER) {
            innerTL = GetSysColor(COLOR_BTNHIGHLIGHT);
            innerBR = GetSysColor(COLOR_BTNSHADOW);
        } else {
            innerTL = GetSysColor(COLOR_3DDKSHADOW);
            innerBR = GetSysColor(COLOR_3DLIGHT);
        }
    }
    // Each line removes one pixel from every named side, so with BF_ADJUST and both lines the
    // caller gets the rectangle two pixels smaller per side.
    if (edge & BDR_OUTER) edge_line(hdc, rc, sides, outerTL, outerBR);
    if (edge & BDR_INNER) edge_line(hdc, rc, sides, innerTL, innerBR);
    // The middle is filled only if the edges left some area.
    if ((grfFlags & BF_MIDDLE) && rc.right > rc.left && rc.bottom > rc.top)
        fill(hdc, rc, GetSysColor((grfFlags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
    if (grfFlags & BF_ADJUST) *qrc = rc;
    return TRUE;
}

// Only push buttons of DFC_BUTTON are drawn; any other type or state returns FALSE with nothing
// painted.
BOOL DrawFrameControl(HDC hdc, RECT* lprc, UINT uType, UINT uState)
{
    if (!hdc || !lprc || uType != DFC_BUTTON || !(uState & DFCS_BUTTONPUSH)) return FALSE;
    RECT rc = *lprc;
    if (uState & DFCS_FLAT) {
        // A flat button is a one-pixel shadow frame with the face colour inside it.
        win::dlg::frame(hdc, rc, GetSysColor(COLOR_BTNSHADOW));
        InflateRect(&rc, -1, -1);
        if (rc.right > rc.left && rc.bottom > rc.top) fill(hdc, rc, GetSysColor(COLOR_BTNFACE));
    } else {
        // A pushed or checked button is drawn sunken, any other raised.
        const bool down = (uState & (DFCS_PUSHED | DFCS_CHECKED)) != 0;
        DrawEdge(hdc, &rc, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST | (uState & DFCS_MONO ? BF_MONO : 0));
    }
    // In the non-flat path DrawEdge has already shrunk rc by two pixels a side, so the caller
    // receives the button's interior.
    if (uState & DFCS_ADJUSTRECT) *lprc = rc;
    return TRUE;
}

BOOL DrawFocusRect(HDC hDC, const RECT* lprc)
{
    if (!hDC || !lprc) return FALSE;
    const RECT rc = *lprc;
    // An empty rectangle succeeds with nothing drawn.
    if (rc.right <= rc.left || rc.bottom <= rc.top) return TRUE;
    // Pixels form a checkerboard counted from the top-left corner and are inverted, so a second
    // call with the same rectangle restores them; (left+1, top+1) has even parity and is inverted.
    const auto dot = [&](LONG x, LONG y) {
        if (((x - rc.left) + (y - rc.top)) % 2 == 0) PatBlt(hDC, x, y, 1, 1, DSTINVERT);
    };
    for (LONG x = rc.left; x < rc.right; ++x) {
        dot(x, rc.top);
        // A one-pixel-high rectangle has its only row inverted once, not twice, which would cancel
        // out.
        if (rc.bottom - 1 > rc.top) dot(x, rc.bottom - 1);
    }
    // The side loops skip the top and bottom rows, which the first loop already inverted.
    for (LONG y = rc.top + 1; y < rc.bottom - 1; ++y) {
        dot(rc.left, y);
        if (rc.right - 1 > rc.left) dot(rc.right - 1, y);
    }
    return TRUE;
}

// Only the edge sizes answer, with 2, the width of the two lines DrawEdge draws; any other index
// returns 0.
int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    default:
        return 0;
    }
}

// Answers from fixed values; uiParam and fWinIni are ignored.
BOOL SystemParametersInfoW(UINT uiAction, UINT /*uiParam*/, void* pvParam, UINT /*fWinIni*/)
{
    if (!pvParam) return FALSE;
    switch (uiAction) {
    case SPI_GETWORKAREA:
        *static_cast<RECT*>(pvParam) = RECT{0, 0, 1920, 1040};
        return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
        auto* m = static_cast<NONCLIENTMETRICSW*>(pvParam);
        // The caller must set cbSize to this structure's size; otherwise FALSE is returned and the
        // structure is left untouched.
        if (m->cbSize != sizeof(NONCLIENTMETRICSW)) return FALSE;
        *m = NONCLIENTMETRICSW{};
        m->cbSize = sizeof(NONCLIENTMETRICSW);
        m->iBorderWidth = 1;
        m->iScrollWidth = m->iScrollHeight = 17;
        m->iCaptionWidth = m->iCaptionHeight = 23;
        m->iSmCaptionWidth = m->iSmCaptionHeight = 23;
        m->iMenuWidth = m->iMenuHeight = 19;
        // All five fonts are the same regular-weight font from ui_font.
        m->lfCaptionFont = m->lfSmCaptionFont = m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = ui_font();
        return TRUE;
    }
    default:
        return FALSE;
    }
}
