// GDI: device contexts over 32-bit pixel surfaces, pens, brushes, fonts, regions, the
// drawing calls, device-independent bitmaps and recorded metafiles.
//
// How the layer draws:
// - Every DC keeps the platform's state (mapping, selected objects, colours, modes, clip
//   region, current position, a SaveDC stack). Coordinates are transformed from logical to
//   device units here, with the platform's rounding (to nearest, halves upward), before
//   anything is rasterised; glyphs therefore stay upright under a y-flipped mapping.
// - Pixels are 32-bit B,G,R,X (X written 0), rows top-down in memory bitmaps.
// - Fills, blits, inversions, 1-pixel lines and styled (dotted) lines are the layer's own
//   loops and exact. Wide lines, ellipses, polygons and text are rasterised by cairo with
//   antialiasing off into a coverage mask; the layer then writes the pixels through the
//   clip region and the ROP2 mode.
// - Text uses the DejaVu faces: names with "Courier", "Mono", "Console" or "Consolas", or
//   a fixed pitch, map to DejaVu Sans Mono; "Times", "Roman", "Serif", "Georgia" or
//   FF_ROMAN to DejaVu Serif; everything else (Verdana, Arial, unknown names) to DejaVu
//   Sans. Weight 600 and above is bold; lfItalic picks the oblique face. A negative
//   lfHeight is the em height, a positive one the cell height (ascent + descent), 0 gives a
//   16-pixel cell. Metrics are unhinted and each glyph advance is rounded to whole device
//   pixels, so extents are the same on every run. Escapement, underline and strike-out are
//   kept in the LOGFONTW but not drawn.
// - Stretched blits (StretchBlt, StretchDIBits) are nearest-neighbour whatever the stretch
//   mode: destination column i of a span of n columns takes source column
//   floor((2i + 1) * m / (2n)) of the m source columns (pixel centres), counted from the
//   other end when the mapped destination extent and the source extent differ in sign
//   (mirroring); rows likewise.
// - Handles are checked against the set of live objects: a stale or made-up handle makes
//   the call fail (with the call's failure value), never a crash. Stock objects are never
//   deleted. Deleting a pen, brush or font that is still selected succeeds; the DC keeps
//   drawing with it until another is selected. A bitmap selected into a DC cannot be
//   deleted (FALSE).
// - All display-compatible contexts answer GetDeviceCaps as a 1920 x 1080 display of 96
//   dots per inch, 32 bits per pixel, one plane. CreateCompatibleBitmap always makes a
//   32-bit colour bitmap (never a monochrome one, whatever the DC holds).
// - A metafile DC (CreateMetaFileW) records every call made on it, with its arguments, and
//   keeps the DC state so that queries answer as on a display DC; it draws no pixels.
//   PlayMetaFile replays the records onto another DC through the same calls, inside a
//   SaveDC/RestoreDC pair, and deletes the objects it created. win::GetMetaFileRecords gives
//   the records for inspection.
//
// For the window helper: a window's DC is win::CreateSurfaceDC over the window's own
// 32-bit surface (the pixels stay the caller's; DeleteDC leaves them alone, and such a DC
// refuses SelectObject of a bitmap), and the screen DC of GetDC(NULL) is
// win::CreateDisplayDC() (no pixels, display metrics, default objects). Release both with
// DeleteDC.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

// Handles

using HGDIOBJ = void*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HPEN__;
using HPEN = HPEN__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HRGN__;
using HRGN = HRGN__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
struct HMETAFILE__;
using HMETAFILE = HMETAFILE__*;

// Colours

using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(-1)))

// Structures

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// The 14 bytes of a bitmap file's header. Write it field by field (it is not naturally
// aligned); the structure is for callers that fill it before doing so.
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;  // the pixels of a DIB section, else null
};

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;  // x is the width
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

#define LF_FACESIZE 32

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct METAFILEPICT {
    LONG mm;
    LONG xExt;
    LONG yExt;
    HMETAFILE hMF;
};

// Constants

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

// Object types (GetObjectType, GetCurrentObject)
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10

// Pen styles
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6

// Brush styles
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_PATTERN 3

// Map modes (MM_TEXT and MM_ANISOTROPIC are the ones the layer gives)
#define MM_TEXT 1
#define MM_ANISOTROPIC 8

// Background modes
#define TRANSPARENT 1
#define OPAQUE 2

// Poly-fill modes
#define ALTERNATE 1
#define WINDING 2

// Stretch modes (all draw as COLORONCOLOR, see above)
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_DELETESCANS COLORONCOLOR

// ROP2 modes
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Raster operations of the blits
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define NOTSRCCOPY 0x00330008u
#define PATCOPY 0x00F00021u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Text alignment
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

// ExtTextOutW options
#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u

// DrawTextW formats
#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_NOCLIP 0x00000100u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u

// Font weights, charsets, qualities, pitch and family
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SHIFTJIS_CHARSET 128
#define RUSSIAN_CHARSET 204
#define OUT_DEFAULT_PRECIS 0
#define OUT_STROKE_PRECIS 3
#define OUT_DEVICE_PRECIS 5
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

// GetDeviceCaps indexes
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define DT_RASDISPLAY 1
#define DT_METAFILE 5

// DIBs
#define BI_RGB 0
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

// Regions
#define RGN_ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// Device contexts

// hdc null: a memory DC compatible with the display. A new memory DC holds a 1 x 1 stock
// bitmap until a bitmap is selected.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
int GetDeviceCaps(HDC hdc, int index);
// The level of the saved state (1 for the first), 0 on failure.
int SaveDC(HDC hdc);
// A positive level restores that state and drops the later ones; a negative one counts
// back from the latest (-1 is the latest).
BOOL RestoreDC(HDC hdc, int nSavedDC);

// Objects

HGDIOBJ GetStockObject(int i);
// The previous object of that kind, null on failure; for a region, the region kind
// (SIMPLEREGION, ...) or HGDI_ERROR, as the platform answers.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
BOOL DeleteObject(HGDIOBJ ho);
DWORD GetObjectType(HGDIOBJ h);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
// BITMAP, LOGPEN, LOGBRUSH or LOGFONTW by the object's kind; with pv null, the size.
int GetObjectW(HGDIOBJ h, int c, LPVOID pv);

HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* plpen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush);
// A brush of the pixels of a monochrome (1 bit per pixel) bitmap, the whole bitmap
// repeated (8 x 8 is the usual size); the brush keeps a copy, so the bitmap may be deleted
// afterwards. Drawn on a DC, 0 bits take the DC's text colour and 1 bits its background
// colour, whatever the background mode, the pattern lying from the DC's brush origin
// (device pixels). Colour bitmaps are refused (null, ERROR_INVALID_PARAMETER).
// GetObjectW gives BS_PATTERN with the bitmap's handle in lbHatch.
HBRUSH CreatePatternBrush(HBITMAP hbm);
// The brush origin in device pixels (0, 0 on a new DC; SaveDC keeps it): where a pattern
// brush's top-left pixel lies, the pattern repeating from there in both directions.
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* lppt);
BOOL GetBrushOrgEx(HDC hdc, POINT* lppt);
HFONT CreateFontIndirectW(const LOGFONTW* lplf);

// Bitmaps

// A 32-bit bitmap, black.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// Only 1 plane, of 32 bits per pixel (lpBits: rows top-down, 4 bytes a pixel) or of 1 bit
// (lpBits: rows top-down, each padded to a whole 16-bit word, the leftmost pixel in the top
// bit of a byte; a 1 bit is white, a 0 bit black). lpBits may be null (black). A 1-bit
// bitmap is for pattern brushes; selected into a DC it holds black and white pixels.
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
// The module's RT_BITMAP resource of that id (a DIB as stored: a BITMAPINFOHEADER, the
// colour table of a 1-, 4- or 8-bit picture, then the rows; 24- and 32-bit BI_RGB without a
// table; bottom-up or top-down) as a new 32-bit bitmap, to be freed with DeleteObject.
// Null with the last error ERROR_RESOURCE_NAME_NOT_FOUND (or
// ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_INVALID_HANDLE) when there is no such bitmap, as
// with a null module (no system bitmaps here) or a name given as text, and
// ERROR_INVALID_DATA when its bytes are no such picture.
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);

// Load flags of bitmaps (LoadImageW with IMAGE_BITMAP). Both change only the colour table
// of a 1-, 4- or 8-bit picture. LR_LOADMAP3DCOLORS maps the entries of the greys
// 128,128,128, 192,192,192 and 223,223,223 to the system's COLOR_3DSHADOW, COLOR_3DFACE
// and COLOR_3DLIGHT; LR_LOADTRANSPARENT gives the entry of the first stored pixel (the
// bottom-left one of a bottom-up picture) the colour COLOR_WINDOW, or COLOR_3DFACE
// together with LR_LOADMAP3DCOLORS, so that every pixel of that entry shows the background.
#define LR_LOADTRANSPARENT 0x0020u
#define LR_LOADMAP3DCOLORS 0x1000u
// Only 32-bit BI_RGB sections; the DC draws straight into *ppvBits (bottom-up when
// biHeight is positive). hSection must be null.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD offset);
// lpvBits null: fills the header (biBitCount 32 when it was 0, biSizeImage) and answers
// nonzero. Otherwise copies up to cLines rows from start (counted from the bottom for a
// bottom-up request) as 24- or 32-bit BI_RGB and answers the number of rows copied.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, BITMAPINFO* lpbmi, UINT usage);
// Sources are 8-bit (colour table of biClrUsed entries, or 256 when 0), 24-bit or 32-bit
// BI_RGB DIBs, bottom-up or top-down; only DIB_RGB_COLORS. The source y of a bottom-up DIB
// counts from its bottom row, as on the platform. Answer: rows drawn, 0 on failure.
int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                      UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse);
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop);
// The raster operations that use no source: PATCOPY, PATINVERT, DSTINVERT, BLACKNESS,
// WHITENESS and 0x000F0001 (the inverted pattern). A null brush draws nothing with a rop
// that uses the pattern.
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);

// Mapping

int SetMapMode(HDC hdc, int iMode);
int GetMapMode(HDC hdc);
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* lpsz);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* lppt);
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* lpsz);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* lppt);
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, POINT* lppt);
BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, POINT* lppt);
BOOL ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* lpsz);
BOOL ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* lpsz);
BOOL GetWindowExtEx(HDC hdc, SIZE* lpsize);
BOOL GetWindowOrgEx(HDC hdc, POINT* lppoint);
BOOL GetViewportExtEx(HDC hdc, SIZE* lpsize);
BOOL GetViewportOrgEx(HDC hdc, POINT* lppoint);
BOOL LPtoDP(HDC hdc, POINT* lppt, int c);
BOOL DPtoLP(HDC hdc, POINT* lppt, int c);

// Attributes

COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetROP2(HDC hdc, int rop2);
int GetROP2(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);

// Lines and shapes

BOOL MoveToEx(HDC hdc, int x, int y, POINT* lppt);
BOOL GetCurrentPositionEx(HDC hdc, POINT* lppt);
// Draws from the current position up to, not including, the end point.
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL Polygon(HDC hdc, const POINT* apt, int cpt);
// Left and top edges included, right and bottom excluded (in device space). The brush is
// copied onto the pixels (as PatBlt with PATCOPY), whatever the DC's ROP2 mode.
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
BOOL InvertRect(HDC hDC, const RECT* lprc);

// Text

// With TA_UPDATECP the current position is the reference point and moves past the text.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c, const INT* lpDx);
// c -1: a terminated string. Lines break at '\n' (a '\r' before it is dropped) unless
// DT_SINGLELINE; with DT_WORDBREAK they break at blanks too, so that each fits the
// rectangle's width (a word wider than that stands alone); tabs are not expanded; an '&' is dropped unless
// DT_NOPREFIX ("&&" stays one '&'). DT_CALCRECT draws nothing and sets right and bottom so
// that the text runs right and down on the device from the left-top corner (under a y-up
// mapping bottom is then below top). Answers the height of the text in logical units.
int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, RECT* lprc, UINT format);
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm);
// The face of the selected font as given to CreateFontIndirectW.
int GetTextFaceW(HDC hdc, int c, LPWSTR lpName);

// Regions and clipping (region coordinates are device units)

HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
HRGN CreateRectRgnIndirect(const RECT* lprect);
int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
int OffsetRgn(HRGN hrgn, int x, int y);
int GetRgnBox(HRGN hrgn, RECT* lprc);
BOOL PtInRegion(HRGN hrgn, int x, int y);
// A copy of the region becomes the clip region; null removes clipping.
int SelectClipRgn(HDC hdc, HRGN hrgn);
// The rectangle is in logical units.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
// The bounds of what can be drawn, in logical units.
int GetClipBox(HDC hdc, RECT* lprect);

// Metafiles

// lpszFile must be null: the metafile is kept in memory.
HDC CreateMetaFileW(LPCWSTR lpszFile);
HMETAFILE CloseMetaFile(HDC hdc);
BOOL DeleteMetaFile(HMETAFILE hmf);
// A new metafile with the same records; lpszFile must be null (kept in memory).
HMETAFILE CopyMetaFileW(HMETAFILE hmfSrc, LPCWSTR lpszFile);
BOOL PlayMetaFile(HDC hdc, HMETAFILE hmf);

namespace win {

// LoadBitmapW with the load flags above.
HBITMAP LoadBitmapResource(HINSTANCE hInstance, LPCWSTR lpBitmapName, UINT loadFlags);

// A DC over a caller-owned 32-bit B,G,R,X surface: pixel (x, y) is at bits + y * stride +
// 4 * x (a negative stride walks a bottom-up surface). The surface must outlive the DC.
// Null for a null surface or a size or stride that cannot hold it.
HDC CreateSurfaceDC(BYTE* bits, int width, int height, ptrdiff_t stride);
// The display's DC: no pixels (drawing is clipped away), display metrics and default
// objects; for measuring text and as the model of compatible DCs and bitmaps.
HDC CreateDisplayDC();

// One recorded call of a metafile DC. params are the call's integer arguments in the
// call's order (coordinates as given, logical). Selected objects are recorded by value:
// SelectObject's params are {OBJ_PEN, style, width, colour}, {OBJ_BRUSH, style, colour}
// (a pattern brush adds its width, height and its bits, each row in whole 32-bit values,
// the leftmost pixel in the top bit, a 1 for the background colour) or
// {OBJ_FONT, height, width, escapement, orientation, weight, italic, underline, strike-out,
// charset, out precision, clip precision, quality, pitch and family} with the face in
// text. Text calls carry the text in text and spacing (ExtTextOutW) in params after the
// fixed ones. Blits from a DC and DIB blits carry a packed 32-bit top-down DIB (header and
// pixels) or the caller's DIB (header, colours, pixels) in data. SelectClipRgn carries the
// region's rectangles (left, top, right, bottom each) in params, none for null.
enum class MetaFunction : WORD {
    SaveDC = 1,
    RestoreDC,
    SetMapMode,
    SetWindowExtEx,
    SetWindowOrgEx,
    SetViewportExtEx,
    SetViewportOrgEx,
    OffsetViewportOrgEx,
    OffsetWindowOrgEx,
    ScaleViewportExtEx,
    ScaleWindowExtEx,
    SetTextColor,
    SetBkColor,
    SetBkMode,
    SetTextAlign,
    SetROP2,
    SetPolyFillMode,
    SetStretchBltMode,
    SelectObject,
    MoveToEx,
    LineTo,
    Polyline,
    Rectangle,
    Ellipse,
    Polygon,
    FillRect,  // params: rect, then the brush as SelectObject records it
    InvertRect,
    PatBlt,
    SetPixel,
    ExtTextOutW,  // params: x, y, options, has rect, rect (4), then spacing
    DrawTextW,    // params: rect (4), format
    StretchDIBits,
    SetDIBitsToDevice,
    StretchBlt,  // params: destination (4), source (4), rop; data: the source pixels
    IntersectClipRect,
    ExcludeClipRect,
    SelectClipRgn,
    SetBrushOrgEx,
};

struct MetaRecord {
    MetaFunction function;
    std::vector<LONG> params;
    std::u16string text;
    std::vector<BYTE> data;
};

// The name of a recorded call ("Rectangle", ...).
const char* MetaFunctionName(MetaFunction function);
// The records of a closed metafile, in order; false for a handle that is not a live
// metafile.
bool GetMetaFileRecords(HMETAFILE hmf, std::vector<MetaRecord>& records);

// Writes the pixels of a bitmap, or of the bitmap a DC draws on, to a PNG file (8-bit RGB),
// through a temporary file renamed over the target. S_OK; E_HANDLE for a handle that is not
// a live bitmap or DC with pixels; E_INVALIDARG for a null path; a failure of the file or
// of the encoder as an HRESULT.
HRESULT WriteBitmapPng(HBITMAP bitmap, LPCWSTR path);
HRESULT WriteBitmapPng(HDC hdc, LPCWSTR path);

}  // namespace win
