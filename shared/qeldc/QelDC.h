// The drawing-context wrapper every drawing of the SDK goes through, and the font holder
// of the scale bar, the labels and the GUI component.
//
// A CQelDC crosses from the display controls into the SDK by address, so both sides are
// compiled from this one declaration: the order of the virtual operations and of the
// three fields is a contract between them. A wrapper holds an output DC (what is drawn
// into) and an attribute DC (what is asked for text metrics, resolution and coordinate
// conversion); for an ordinary context the two are the same handle. Operations said to
// work "on both contexts" act on the output DC first when it differs from the attribute
// DC, then on the attribute DC, and answer with the attribute DC's result when there is one.
#pragma once

#include "win/gdi.h"
#include "win/types.h"
#include "win/window.h"

class CQelDC {
public:
    CQelDC();
    // Deletes the output DC when one is attached.
    virtual ~CQelDC();

    // The virtual operations, in their contract order (after the destructor).
    virtual void SetAttribDC(HDC hDC);
    // Forgets the attribute DC; the handle itself is not released.
    virtual void ReleaseAttribDC();
    // Anisotropic mapping in which one logical unit is nNumX/nDenomX (horizontally) and
    // nNumY/nDenomY (vertically) tenths of a millimetre on the device; with bFlip set,
    // logical y grows upward. The window extent (cxWindow, cyWindow) sets the precision.
    virtual void SetScaledMapping(int cxWindow, int cyWindow, int nNumX, int nNumY, int nDenomX, int nDenomY,
                                  BOOL bFlip);
    virtual BOOL IsPrinting();
    virtual int SetMapMode(int nMapMode);
    virtual POINT SetViewportOrg(int x, int y);
    virtual POINT OffsetViewportOrg(int nWidth, int nHeight);
    virtual SIZE SetViewportExt(int cx, int cy);
    virtual SIZE ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
    virtual SIZE SetWindowExt(int cx, int cy);
    virtual SIZE ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
    // Saves the attribute DC, then the output DC when it differs. The result restores both:
    // the attribute DC's state number, or -1 (the latest state) once two saves were made.
    virtual int SaveDC();
    virtual BOOL RestoreDC(int nSavedDC);

    CQelDC(const CQelDC&) = delete;
    CQelDC& operator=(const CQelDC&) = delete;

    // Takes a handle as output and attribute DC; fails (0) on a null handle or when
    // either DC is already attached.
    BOOL Attach(HDC hDC);
    // Lets go of both DCs and gives back the output DC.
    HDC Detach();
    // Attaches a new memory DC compatible with the other wrapper's output DC (the screen's
    // when pOther is null or detached).
    BOOL CreateCompatibleDC(CQelDC* pOther);

    // On both contexts.
    int SetStretchBltMode(int nStretchMode);
    HGDIOBJ SelectObject(HGDIOBJ hObject);
    // Answers GDI_ERROR without an attribute DC, even after setting the output DC.
    UINT SetTextAlign(UINT nFlags);
    COLORREF SetTextColor(COLORREF crColor);
    int SetBkMode(int nBkMode);
    int SetROP2(int nDrawMode);
    POINT MoveTo(int x, int y);
    POINT MoveTo(POINT point);

    // Keeps the attribute DC's current position with the output DC's.
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point);

    // On the output DC only.
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(const RECT& rect);
    BOOL Polyline(const POINT* lpPoints, int nCount);
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Polygon(const POINT* lpPoints, int nCount);
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
    int FillRect(const RECT& rect, HBRUSH hBrush);
    // An opaque, empty text-out over the rectangle in the colour: the background colour of
    // the output DC stays that colour afterwards.
    void FillSolidRect(const RECT& rect, COLORREF crColor);
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CQelDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL TextOut(int x, int y, LPCWSTR lpszString, int nCount);
    BOOL ExtTextOut(int x, int y, UINT nOptions, const RECT* lpRect, LPCWSTR lpszString, int nCount,
                    const INT* lpDxWidths);
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CQelDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop);
    // Draws on the output DC; with DT_CALCRECT the rectangle is then measured again on the
    // attribute DC, so the rectangle given back is the attribute DC's.
    int DrawText(LPCWSTR lpszString, int nCount, RECT* lpRect, UINT nFormat);

    // Inverts the frame between the rectangle and the rectangle shrunk by the border size
    // (device units, MM_TEXT) through the brush with PATINVERT. With a last rectangle, the
    // frame drawn before (last rectangle and border size) is taken away in the same pass:
    // with one brush for both only their exclusive-or is painted, so drawing a frame a
    // second time removes it. A null brush is the halftone brush; a null last brush is the
    // brush. The clip region is removed afterwards.
    void DrawDragRect(const RECT* lpRect, SIZE size, const RECT* lpRectLast, SIZE sizeLast, HBRUSH hBrush = nullptr,
                      HBRUSH hBrushLast = nullptr);
    // On the output DC: device to logical coordinates of n points.
    BOOL DPtoLP(POINT* lpPoints, int nCount);

    // On the attribute DC.
    int GetDeviceCaps(int nIndex);
    BOOL DPtoLP(RECT* lpRect);
    BOOL LPtoDP(RECT* lpRect);
    SIZE GetTextExtent(LPCWSTR lpszString, int nCount);

    // Text with its options, clipping rectangle and spacing (ExtTextOutW) where the
    // process draws wide text that way, else TextOutW with the text alone.
    BOOL OutText(int x, int y, LPCWSTR lpszString, int nCount, UINT nOptions, const RECT* lpRect,
                 const INT* lpDxWidths);

    HDC m_hDC;
    HDC m_hAttribDC;
    BOOL m_bPrinting;
};

// A wrapper recording into a memory metafile (a control's picture for the document). It
// is printing; its attribute DC, when given, is a separate context (the target device)
// that answers the coordinate conversions and takes the viewport, which a metafile leaves
// to whoever plays it.
class CQelMetaFileDC : public CQelDC {
public:
    CQelMetaFileDC();
    // A metafile that was not closed is closed and deleted.
    ~CQelMetaFileDC() override;

    // Takes the context only when it differs from the metafile.
    void SetAttribDC(HDC hDC) override;
    // On the attribute DC when there is one, else on the metafile.
    POINT SetViewportOrg(int x, int y) override;
    POINT OffsetViewportOrg(int nWidth, int nHeight) override;
    SIZE SetViewportExt(int cx, int cy) override;
    SIZE ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom) override;

    // Attaches a new metafile (in memory for a null name); the attribute DC stays as it
    // is. Fails when a metafile is already attached or cannot be made.
    BOOL Create(LPCWSTR lpszFilename = nullptr);
    // Detaches and closes the metafile; null when none is attached.
    HMETAFILE Close();
};

// The halftone brush of drag feedback (rows alternating 0x5555 and 0xAAAA), made once per
// process and never deleted; null when it could not be made.
HBRUSH QelHalftoneBrush();

// The client-area context of a window, returned to it on destruction.
class CQelClientDC : public CQelDC {
public:
    // A failed GetDC leaves the wrapper detached.
    explicit CQelClientDC(HWND hWnd);
    ~CQelClientDC() override;

    HWND m_hWnd;
};

// Owns one font made from a LOGFONTW whose height is the nominal height times a scale factor.
class CQelFont {
public:
    // Verdana, height -32, width 15, normal weight; the character set (and for the
    // Japanese code page the face and precisions) follows the OEM code page.
    CQelFont();
    virtual ~CQelFont();

    CQelFont(const CQelFont&) = delete;
    CQelFont& operator=(const CQelFont&) = delete;

    // Keeps the description and its height as nominal height, and makes the font at the
    // nominal height times the scale factor (truncated toward zero).
    BOOL CreateFromLogFont(const LOGFONTW& logFont);
    // A new nominal height for the held description.
    BOOL SetHeight(LONG lHeight);

    HFONT m_hFont;
    float m_fScale;
    LOGFONTW m_logFont;
    LONG m_lNominalHeight;
    LONG m_lNominalWidth;
};

// The description a new font holder starts from on a system with that OEM code page.
LOGFONTW QelFontDescription(UINT oemCodePage);

// Whether the wrapper draws text with ExtTextOutW (its options, clipping and spacing) or
// with TextOutW alone. Decided once per module, on first use: ExtTextOutW unless the OEM
// code page is 932 on a system older than major version 5.
bool QelDCWideTextOut();
// The decision itself, for a given OEM code page and system major version.
bool QelDCDecideWideTextOut(UINT oemCodePage, unsigned windowsMajorVersion);
// Overrides the decision (tests of both branches).
void QelDCSetWideTextOut(bool wide);
