// Picture objects: a BMP, PNG, JPEG or GIF file decoded into pixels, drawn by
// IPicture::Render onto a device context, or a bitmap handed over by its handle. Decoding
// trusts nothing in the file: a picture that is truncated, malformed or larger than the
// limits is refused with CTL_E_INVALIDPICTURE, never read past its bytes. Icons and
// metafiles are not drawn by this layer: they are refused the same way. A picture read
// from a file keeps that file's bytes, and SaveAsFile gives them back unchanged.
#pragma once

#include <cstddef>

#include "com/objidl.h"
#include "com/unknown.h"
#include "ole/oleidl.h"
#include "win/gdi.h"

using OLE_HANDLE = UINT_PTR;
using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;

#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1
#define PICTYPE_METAFILE 2
#define PICTYPE_ICON 3
#define PICTYPE_ENHMETAFILE 4

// The picture cannot be read (the platform's "invalid picture").
#define CTL_E_INVALIDPICTURE MakeHResult(0x800A01E1u)

struct IPicture : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* pHandle) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* phPal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Type(SHORT* pType) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* pWidth) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* pHeight) = 0;
    // Draws the source rectangle (HIMETRIC, y counted up from the picture's bottom; a
    // negative cySrc from ySrc downwards) into (x, y, cx, cy) of the DC.
    virtual HRESULT STDMETHODCALLTYPE Render(HDC hDC, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                                             OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc,
                                             OLE_YSIZE_HIMETRIC cySrc, LPCRECT pRcWBounds) = 0;
    virtual HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE hPal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurDC(HDC* phDC) = 0;
    virtual HRESULT STDMETHODCALLTYPE SelectPicture(HDC hDCIn, HDC* phDCOut, OLE_HANDLE* phBmpOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* pKeep) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL keep) = 0;
    virtual HRESULT STDMETHODCALLTYPE PictureChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveAsFile(IStream* pStream, BOOL fSaveMemCopy, LONG* pCbSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* pDwAttr) = 0;

protected:
    ~IPicture() = default;
};
QEL_DECLARE_IID(IPicture, "7BF80980-BF32-101A-8BBB-00AA00300CAB")

// Reads lSize bytes of the stream (all that is left when lSize <= 0) as a picture.
HRESULT OleLoadPicture(IStream* lpstream, LONG lSize, BOOL fRunmode, REFIID riid, LPVOID* lplpvObj);

// What OleCreatePictureIndirect wraps. Only bitmaps are taken (PICTYPE_BITMAP); the
// icon and metafile members are there for callers' layouts and are refused.
struct PICTDESC {
    UINT cbSizeofstruct;
    UINT picType;
    union {
        struct {
            HBITMAP hbitmap;
            HPALETTE hpal;
        } bmp;
        struct {
            HMETAFILE hmeta;
            int xExt;
            int yExt;
        } wmf;
        struct {
            HANDLE hicon;
        } icon;
    };
};
using LPPICTDESC = PICTDESC*;

// A picture over a bitmap: its pixels as they are now, the handle given back by
// get_Handle, and deleted with the picture when fOwn is set. SaveAsFile writes the
// pixels as a 24-bit BMP file. A structure of the wrong size or a missing bitmap is
// E_INVALIDARG; icons and metafiles are CTL_E_INVALIDPICTURE.
HRESULT OleCreatePictureIndirect(LPPICTDESC lpPictDesc, REFIID riid, BOOL fOwn, LPVOID* lplpvObj);

namespace ole {

// Pictures wider or taller than this many pixels, or of more than kMaxPicturePixels in
// all, are refused.
inline constexpr long kMaxPictureSide = 16384;
inline constexpr long long kMaxPicturePixels = 64ll << 20;

// A picture from a BMP, PNG, JPEG or GIF file's bytes, each read by its own decoder.
HRESULT LoadPictureBytes(const BYTE* bytes, std::size_t size, IPicture** out);

}  // namespace ole
