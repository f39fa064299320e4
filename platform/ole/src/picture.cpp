// Picture objects over decoded pixels. BMP files are read here with the bounded byte
// reader; PNG files through libpng's simplified reader, which keeps its own error jumps
// inside the library.
#include "ole/picture.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bytes/ByteCursor.h"
#include "com/atl.h"
#include "ole/site.h"

namespace ole {

namespace {

// Pixels as B, G, R, X, rows top-down.
struct Pixels {
    long width = 0;
    long height = 0;
    std::vector<BYTE> bgrx;
};

bool SizeAllowed(long long w, long long h)
{
    return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPicturePixels;
}

bool DecodeBmp(std::span<const std::uint8_t> bytes, Pixels& out)
{
    qel::ByteReader r(bytes);
    if (r.u8() != 'B' || r.u8() != 'M') return false;
    r.skip(8);  // file size and reserved words: not relied on
    const std::uint32_t offBits = r.u32();
    const std::size_t headerAt = r.offset();
    const std::uint32_t headerSize = r.u32();
    const std::int32_t width = r.i32();
    const std::int32_t height = r.i32();
    const std::uint16_t planes = r.u16();
    const std::uint16_t bits = r.u16();
    const std::uint32_t compression = r.u32();
    r.skip(12);  // image size, resolution
    const std::uint32_t colorsUsed = r.u32();
    if (r.failed() || headerSize < 40 || headerSize > bytes.size() - headerAt) return false;
    if (planes != 1 || compression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    if (height == INT32_MIN) return false;
    const bool topDown = height < 0;
    const long long w = width;
    const long long h = topDown ? -static_cast<long long>(height) : height;
    if (!SizeAllowed(w, h)) return false;

    std::vector<BYTE> palette;  // B, G, R, X per entry
    if (bits <= 8) {
        const std::uint32_t entries = colorsUsed ? colorsUsed : (1u << bits);
        if (entries > 256) return false;
        qel::ByteReader p = r.at(headerAt + headerSize, static_cast<std::size_t>(entries) * 4);
        const auto table = p.bytes(static_cast<std::size_t>(entries) * 4);
        if (p.failed()) return false;
        palette.assign(table.begin(), table.end());
    }
    const std::uint64_t stride = ((static_cast<std::uint64_t>(w) * bits + 31) / 32) * 4;
    if (offBits > bytes.size() || stride * static_cast<std::uint64_t>(h) > bytes.size() - offBits) return false;

    out.width = static_cast<long>(w);
    out.height = static_cast<long>(h);
    out.bgrx.assign(static_cast<std::size_t>(w * h * 4), 0);
    for (long long y = 0; y < h; ++y) {
        const long long fileRow = topDown ? y : h - 1 - y;
        const std::uint8_t* src = bytes.data() + offBits + static_cast<std::size_t>(stride * static_cast<std::uint64_t>(fileRow));
        BYTE* dst = out.bgrx.data() + static_cast<std::size_t>(y * w * 4);
        for (long long x = 0; x < w; ++x, dst += 4) {
            if (bits >= 24) {
                const std::uint8_t* px = src + x * (bits / 8);
                dst[0] = px[0];
                dst[1] = px[1];
                dst[2] = px[2];
            } else {
                const long long bit = x * bits;
                const unsigned byte = src[bit / 8];
                const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
                const std::size_t index = (byte >> shift) & ((1u << bits) - 1);
                // An index past the table draws black rather than reading beyond it.
                if (index * 4 + 3 < palette.size()) std::memcpy(dst, &palette[index * 4], 3);
            }
        }
    }
    return true;
}

bool DecodePng(std::span<const std::uint8_t> bytes, Pixels& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    if (!SizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    std::vector<BYTE> bgra(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<long>(image.width);
    out.height = static_cast<long>(image.height);
    out.bgrx.resize(bgra.size());
    // Transparent parts show the white page.
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        const unsigned a = bgra[i + 3];
        for (int c = 0; c < 3; ++c) out.bgrx[i + c] = static_cast<BYTE>((bgra[i + c] * a + 255 * (255 - a) + 127) / 255);
        out.bgrx[i + 3] = 0;
    }
    png_image_free(&image);
    return true;
}

class Picture : public IPicture {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<Picture, IPicture>(),
    };

    void Adopt(Pixels pixels)
    {
        pixels_ = std::move(pixels);
        hmWidth_ = PixelsToHimetric(pixels_.width);
        hmHeight_ = PixelsToHimetric(pixels_.height);
    }

    HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* pHandle) override
    {
        if (pHandle) *pHandle = 0;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* phPal) override
    {
        if (!phPal) return E_POINTER;
        *phPal = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Type(SHORT* pType) override
    {
        if (!pType) return E_POINTER;
        *pType = PICTYPE_BITMAP;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* pWidth) override
    {
        if (!pWidth) return E_POINTER;
        *pWidth = hmWidth_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* pHeight) override
    {
        if (!pHeight) return E_POINTER;
        *pHeight = hmHeight_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Render(HDC hDC, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                                     OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                                     LPCRECT) override
    {
        if (!hDC || cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0) return E_INVALIDARG;
        // HIMETRIC (y up from the bottom) to pixel rows counted from the top.
        const auto px = [&](long long v) { return static_cast<long long>(v) * pixels_.width / hmWidth_; };
        const auto py = [&](long long v) { return static_cast<long long>(v) * pixels_.height / hmHeight_; };
        long long srcX = px(xSrc);
        long long srcW = px(cxSrc);
        long long srcY = py(static_cast<long long>(hmHeight_) - ySrc);
        long long srcH = py(-static_cast<long long>(cySrc));
        long long dx = x;
        long long dy = y;
        long long dw = cx;
        long long dh = cy;
        if (srcW < 0) {
            srcX += srcW;
            srcW = -srcW;
            dx += dw;
            dw = -dw;
        }
        if (srcH < 0) {
            srcY += srcH;
            srcH = -srcH;
            dy += dh;
            dh = -dh;
        }
        if (srcW == 0 || srcH == 0) return E_INVALIDARG;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = pixels_.width;
        info.bmiHeader.biHeight = -pixels_.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const int rows = StretchDIBits(hDC, static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(dw),
                                       static_cast<int>(dh), static_cast<int>(srcX), static_cast<int>(srcY),
                                       static_cast<int>(srcW), static_cast<int>(srcH), pixels_.bgrx.data(), &info,
                                       DIB_RGB_COLORS, SRCCOPY);
        return rows > 0 ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CurDC(HDC* phDC) override
    {
        if (!phDC) return E_POINTER;
        *phDC = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SelectPicture(HDC, HDC* phDCOut, OLE_HANDLE* phBmpOut) override
    {
        if (phDCOut) *phDCOut = nullptr;
        if (phBmpOut) *phBmpOut = 0;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* pKeep) override
    {
        if (!pKeep) return E_POINTER;
        *pKeep = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PictureChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SaveAsFile(IStream*, BOOL, LONG* pCbSize) override
    {
        if (pCbSize) *pCbSize = 0;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* pDwAttr) override
    {
        if (!pDwAttr) return E_POINTER;
        *pDwAttr = 0;
        return S_OK;
    }

private:
    Pixels pixels_;
    LONG hmWidth_ = 1;
    LONG hmHeight_ = 1;
};

}  // namespace

HRESULT LoadPictureBytes(const BYTE* bytes, std::size_t size, IPicture** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!bytes && size) return E_POINTER;
    try {
        const std::span<const std::uint8_t> span(bytes, size);
        Pixels pixels;
        static constexpr BYTE kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        bool decoded = false;
        if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') decoded = DecodeBmp(span, pixels);
        else if (size >= 8 && std::memcmp(bytes, kPng, 8) == 0) decoded = DecodePng(span, pixels);
        if (!decoded) return CTL_E_INVALIDPICTURE;
        com::Object<Picture>* picture = nullptr;
        const HRESULT hr = com::Object<Picture>::CreateInstance(&picture);
        if (FAILED(hr)) return hr;
        picture->Adopt(std::move(pixels));
        *out = picture;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace ole

HRESULT OleLoadPicture(IStream* lpstream, LONG lSize, BOOL, REFIID riid, LPVOID* lplpvObj)
{
    if (!lplpvObj) return E_POINTER;
    *lplpvObj = nullptr;
    if (!lpstream) return E_POINTER;
    try {
        constexpr std::size_t kLimit = 64u << 20;
        std::vector<BYTE> bytes;
        std::size_t want = lSize > 0 ? static_cast<std::size_t>(lSize) : kLimit;
        if (want > kLimit) return CTL_E_INVALIDPICTURE;
        BYTE chunk[65536];
        while (bytes.size() < want) {
            ULONG got = 0;
            const ULONG ask = static_cast<ULONG>(std::min<std::size_t>(sizeof chunk, want - bytes.size()));
            const HRESULT hr = lpstream->Read(chunk, ask, &got);
            if (FAILED(hr)) return hr;
            if (got == 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        if (lSize > 0 && bytes.size() != static_cast<std::size_t>(lSize)) return CTL_E_INVALIDPICTURE;
        CComPtr<IPicture> picture;
        const HRESULT hr = ole::LoadPictureBytes(bytes.data(), bytes.size(), &picture);
        if (FAILED(hr)) return hr;
        return picture->QueryInterface(riid, lplpvObj);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
