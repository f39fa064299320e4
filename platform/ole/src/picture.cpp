// Picture objects over decoded pixels. BMP files are read here with the bounded byte
// reader; PNG files through libpng's simplified reader, which keeps its own error jumps
// inside the library; JPEG and GIF files by their own decoders (picture_jpeg.cpp,
// picture_gif.cpp).
#include "ole/picture.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bytes/ByteCursor.h"
#include "com/atl.h"
#include "ole/site.h"
#include "picture_decode.h"

namespace ole {

namespace {

using detail::Pixels;
using detail::SizeAllowed;

// Reads an uncompressed BMP of 1, 4, 8, 24 or 32 bits per pixel into top-down B, G, R, X pixels.
// Any other depth, compression or plane count returns false, and so does a size SizeAllowed
// refuses. The reader's failure flag is checked once, after all header fields are read, so a short
// file is refused before any field is used. out is written only after every check has passed.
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
    // r.failed() is tested first, so the subtraction only runs when the reader got past the header
    // fields, and headerAt cannot exceed the size. The header must be at least the 40-byte info
    // header and must fit in the bytes that follow its own start.
    if (r.failed() || headerSize < 40 || headerSize > bytes.size() - headerAt) return false;
    if (planes != 1 || compression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    // A negative height marks rows stored top-down. INT32_MIN is refused before its magnitude is
    // taken, and a negative or zero width fails SizeAllowed.
    if (height == INT32_MIN) return false;
    const bool topDown = height < 0;
    const long long w = width;
    const long long h = topDown ? -static_cast<long long>(height) : height;
    if (!SizeAllowed(w, h)) return false;

    std::vector<BYTE> palette;  // B, G, R, X per entry
    if (bits <= 8) {
        // A count of zero means the full table for the depth: 8 bits gives 256 entries, 1 bit
        // gives 2. The table starts right after the info header, so a header longer than 40 bytes
        // moves it. The p.failed() check turns a table that cannot be read into false.
        const std::uint32_t entries = colorsUsed ? colorsUsed : (1u << bits);
        if (entries > 256) return false;
        qel::ByteReader p = r.at(headerAt + headerSize, static_cast<std::size_t>(entries) * 4);
        const auto table = p.bytes(static_cast<std::size_t>(entries) * 4);
        if (p.failed()) return false;
        palette.assign(table.begin(), table.end());
    }
    // Each row is padded to a multiple of 4 bytes. For w=5 at 24 bits: (120+31)/32 = 4 words, so
    // 16 bytes, against 15 bytes of pixels. For w=10 at 1 bit: (10+31)/32 = 1 word, so 4 bytes.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(w) * bits + 31) / 32) * 4;
    // Every row of stride bytes must lie in the file after offBits. The subtraction runs only once
    // offBits is known not to exceed the size, so the source pointers below stay inside the bytes.
    if (offBits > bytes.size() || stride * static_cast<std::uint64_t>(h) > bytes.size() - offBits) return false;

    out.width = static_cast<long>(w);
    out.height = static_cast<long>(h);
    out.bgrx.assign(static_cast<std::size_t>(w * h * 4), 0);
    for (long long y = 0; y < h; ++y) {
        // Rows are stored bottom-up unless the height was negative. For h=3 and bottom-up storage,
        // output row 0 reads file row 2.
        const long long fileRow = topDown ? y : h - 1 - y;
        const std::uint8_t* src = bytes.data() + offBits + static_cast<std::size_t>(stride * static_cast<std::uint64_t>(fileRow));
        BYTE* dst = out.bgrx.data() + static_cast<std::size_t>(y * w * 4);
        for (long long x = 0; x < w; ++x, dst += 4) {
            if (bits >= 24) {
                // A pixel takes 3 bytes at 24 bits and 4 at 32 bits. Only B, G and R are copied,
                // so the fourth byte of a 32-bit pixel is dropped and X stays 0 from the assign.
                const std::uint8_t* px = src + x * (bits / 8);
                dst[0] = px[0];
                dst[1] = px[1];
                dst[2] = px[2];
            } else {
                // Pixels are packed from the most significant bit. At 4 bits, x=2 gives bit 8:
                // byte 1, shift 4, the high nibble. x=3 gives bit 12: byte 1, shift 0, the low
                // nibble.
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

// Decodes through libpng's simplified reader. The header is read first, so the size check runs
// before the pixel buffer is allocated. The pixels are asked for as B, G, R, A and then flattened
// onto white. Each return after a successful begin_read frees the image.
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
    // PNG_IMAGE_SIZE depends on image.format, so the format is set first. A row stride of 0 asks
    // libpng for packed rows, top row first.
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
        // Blends onto white with rounding. With a=255 the channel is unchanged. With a=0 it gives
        // (65025+127)/255 = 255. With a=128 and channel 0 it gives (32385+127)/255 = 127.
        for (int c = 0; c < 3; ++c) out.bgrx[i + c] = static_cast<BYTE>((bgra[i + c] * a + 255 * (255 - a) + 127) / 255);
        out.bgrx[i + 3] = 0;
    }
    png_image_free(&image);
    return true;
}

// IPicture over top-down B, G, R, X pixels, with the bytes of the file the picture was read from.
// A picture made over a bitmap has no file bytes until SaveAsFile builds them. The HIMETRIC size
// is computed once in Adopt and used by get_Width, get_Height and Render. The bitmap handle is
// either adopted or made on the first get_Handle.
class Picture : public IPicture {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<Picture, IPicture>(),
    };

    ~Picture()
    {
        // Only a bitmap the picture owns is deleted. This is one made by get_Handle, or one
        // adopted with owns true.
        if (bitmap_ && ownsBitmap_) DeleteObject(bitmap_);
    }

    // The decoded pixels and, for a picture read from a file, the file's bytes.
    void Adopt(Pixels pixels, std::vector<BYTE> fileBytes)
    {
        pixels_ = std::move(pixels);
        fileBytes_ = std::move(fileBytes);
        hmWidth_ = PixelsToHimetric(pixels_.width);
        hmHeight_ = PixelsToHimetric(pixels_.height);
    }
    // The bitmap the picture was made over, deleted with it when owned.
    void AdoptBitmap(HBITMAP bitmap, bool owns)
    {
        bitmap_ = bitmap;
        ownsBitmap_ = owns;
    }

    HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* pHandle) override
    {
        if (!pHandle) return E_POINTER;
        *pHandle = 0;
        // A picture read from a file gets its bitmap when first asked, and owns it.
        if (!bitmap_) {
            // One plane at 32 bits takes pixels_ row by row from the top. The handle is kept, so
            // each later call returns the same bitmap.
            bitmap_ = CreateBitmap(static_cast<int>(pixels_.width), static_cast<int>(pixels_.height), 1, 32,
                                   pixels_.bgrx.data());
            if (!bitmap_) return E_OUTOFMEMORY;
            ownsBitmap_ = true;
        }
        *pHandle = reinterpret_cast<OLE_HANDLE>(bitmap_);
        return S_OK;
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
        // Zero extents are refused before any scaling. A zero HIMETRIC source would give a zero
        // pixel extent anyway.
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
        // A negative source extent becomes a positive one starting at its other edge, and the
        // destination is mirrored to match. For srcX 100 and srcW -100 this gives srcX 0 and srcW
        // 100, and dx moves to dx+dw with dw negated.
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
        // A nonzero HIMETRIC extent smaller than one pixel rounds to zero here.
        if (srcW == 0 || srcH == 0) return E_INVALIDARG;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = pixels_.width;
        // A negative height declares the DIB top-down, which matches the row order of pixels_.
        info.bmiHeader.biHeight = -pixels_.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const int rows = StretchDIBits(hDC, static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(dw),
                                       static_cast<int>(dh), static_cast<int>(srcX), static_cast<int>(srcY),
                                       static_cast<int>(srcW), static_cast<int>(srcH), pixels_.bgrx.data(), &info,
                                       DIB_RGB_COLORS, SRCCOPY);
        // StretchDIBits returns the number of scan lines copied, and 0 means failure.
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
    // The bytes of the file the picture was read from, whatever fSaveMemCopy says (the
    // picture keeps them all along); a picture over a bitmap is written as a BMP file.
    HRESULT STDMETHODCALLTYPE SaveAsFile(IStream* pStream, BOOL, LONG* pCbSize) override
    {
        if (pCbSize) *pCbSize = 0;
        if (!pStream) return E_POINTER;
        try {
            // A picture made over a bitmap builds its BMP file here once and keeps it, so later
            // saves write the same bytes.
            if (fileBytes_.empty()) fileBytes_ = BmpFileOf(pixels_);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // The byte count must fit both the ULONG Write takes and the LONG reported through
        // pCbSize.
        if (fileBytes_.size() > 0x7FFFFFFFu) return E_FAIL;
        const ULONG size = static_cast<ULONG>(fileBytes_.size());
        ULONG written = 0;
        const HRESULT hr = pStream->Write(fileBytes_.data(), size, &written);
        if (FAILED(hr)) return hr;
        // A short write is reported as a full medium, and pCbSize stays 0.
        if (written != size) return STG_E_MEDIUMFULL;
        if (pCbSize) *pCbSize = static_cast<LONG>(size);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* pDwAttr) override
    {
        if (!pDwAttr) return E_POINTER;
        *pDwAttr = 0;
        return S_OK;
    }

private:
    // A bottom-up 24-bit BMP file of the pixels.
    static std::vector<BYTE> BmpFileOf(const Pixels& pixels)
    {
        // Rows of 3-byte pixels are rounded up to 4 bytes. A width of 5 gives (15+3) & ~3 = 16.
        const std::size_t stride = (static_cast<std::size_t>(pixels.width) * 3 + 3) & ~std::size_t{3};
        const std::size_t imageSize = stride * static_cast<std::size_t>(pixels.height);
        // 54 is the 14-byte file header plus the 40-byte info header. The pixel offset at byte 10
        // and the header size at byte 14 record this.
        std::vector<BYTE> file(54 + imageSize, 0);
        const auto put16 = [&](std::size_t at, std::uint32_t v) {
            file[at] = static_cast<BYTE>(v);
            file[at + 1] = static_cast<BYTE>(v >> 8);
        };
        const auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) file[at + i] = static_cast<BYTE>(v >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, static_cast<std::uint32_t>(file.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, static_cast<std::uint32_t>(pixels.width));
        // A positive height marks the rows bottom-up, so the loop below writes them in reverse.
        put32(22, static_cast<std::uint32_t>(pixels.height));
        put16(26, 1);
        put16(28, 24);
        put32(34, static_cast<std::uint32_t>(imageSize));
        put32(38, 3780);  // 96 dots per inch
        put32(42, 3780);
        for (long y = 0; y < pixels.height; ++y) {
            // File row y comes from pixel row height-1-y, and each row's padding stays zero from
            // the allocation.
            const BYTE* src = pixels.bgrx.data() + static_cast<std::size_t>(pixels.height - 1 - y) * pixels.width * 4;
            BYTE* dst = file.data() + 54 + static_cast<std::size_t>(y) * stride;
            for (long x = 0; x < pixels.width; ++x, src += 4, dst += 3) std::memcpy(dst, src, 3);
        }
        return file;
    }

    Pixels pixels_;
    // Empty for a picture made over a bitmap until its first SaveAsFile.
    std::vector<BYTE> fileBytes_;
    HBITMAP bitmap_ = nullptr;
    bool ownsBitmap_ = false;
    // Start at 1 so that Render never divides by zero before Adopt.
    LONG hmWidth_ = 1;
    LONG hmHeight_ = 1;
};

// The pixels of a bitmap, top-down B, G, R, X; false for no bitmap or one beyond the limits.
bool PixelsOfBitmap(HBITMAP bitmap, Pixels& out)
{
    BITMAP info{};
    // GetObjectW must fill the whole BITMAP, or the handle is refused.
    if (!bitmap || GetObjectW(bitmap, sizeof info, &info) != sizeof info) return false;
    if (!SizeAllowed(info.bmWidth, info.bmHeight)) return false;
    // Asks GetDIBits for 32-bit top-down BI_RGB rows, whatever format the bitmap holds. The
    // conversion runs through a memory DC that is deleted right after.
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    request.bmiHeader.biWidth = info.bmWidth;
    request.bmiHeader.biHeight = -info.bmHeight;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    out.width = info.bmWidth;
    out.height = info.bmHeight;
    out.bgrx.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(out.height), out.bgrx.data(), &request, DIB_RGB_COLORS);
    DeleteDC(dc);
    // Whatever GetDIBits left in the fourth byte is cleared, so X is 0 here as in the decoders.
    for (std::size_t i = 3; i < out.bgrx.size(); i += 4) out.bgrx[i] = 0;
    // Success only when every row was copied.
    return rows == out.height;
}

}  // namespace

// Chooses the decoder from the leading bytes: "BM", the signature in kPng, the bytes in kJpeg, or
// "GIF87a" or "GIF89a". An unrecognised start or a failed decode gives CTL_E_INVALIDPICTURE. The
// picture keeps a copy of all the bytes for SaveAsFile.
HRESULT LoadPictureBytes(const BYTE* bytes, std::size_t size, IPicture** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // A null pointer is allowed only with size 0. No signature then matches, so the result is
    // CTL_E_INVALIDPICTURE.
    if (!bytes && size) return E_POINTER;
    try {
        const std::span<const std::uint8_t> span(bytes, size);
        Pixels pixels;
        static constexpr BYTE kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        static constexpr BYTE kJpeg[3] = {0xFF, 0xD8, 0xFF};
        bool decoded = false;
        if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') decoded = DecodeBmp(span, pixels);
        else if (size >= 8 && std::memcmp(bytes, kPng, 8) == 0) decoded = DecodePng(span, pixels);
        else if (size >= 3 && std::memcmp(bytes, kJpeg, 3) == 0) decoded = detail::DecodeJpeg(span, pixels);
        else if (size >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0))
            decoded = detail::DecodeGif(span, pixels);
        if (!decoded) return CTL_E_INVALIDPICTURE;
        com::Object<Picture>* picture = nullptr;
        const HRESULT hr = com::Object<Picture>::CreateInstance(&picture);
        if (FAILED(hr)) return hr;
        picture->Adopt(std::move(pixels), std::vector<BYTE>(bytes, bytes + size));
        *out = picture;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace ole

// Reads the stream in chunks. A positive lSize must be met exactly. Otherwise reading stops at the
// first empty read or at kLimit bytes. The third argument is not used, and the decoded picture is
// queried for riid.
HRESULT OleLoadPicture(IStream* lpstream, LONG lSize, BOOL, REFIID riid, LPVOID* lplpvObj)
{
    if (!lplpvObj) return E_POINTER;
    *lplpvObj = nullptr;
    if (!lpstream) return E_POINTER;
    try {
        // 64 MiB, the largest picture accepted from a stream.
        constexpr std::size_t kLimit = 64u << 20;
        std::vector<BYTE> bytes;
        std::size_t want = lSize > 0 ? static_cast<std::size_t>(lSize) : kLimit;
        // Only a positive lSize can exceed the limit here.
        if (want > kLimit) return CTL_E_INVALIDPICTURE;
        BYTE chunk[65536];
        while (bytes.size() < want) {
            ULONG got = 0;
            const ULONG ask = static_cast<ULONG>(std::min<std::size_t>(sizeof chunk, want - bytes.size()));
            const HRESULT hr = lpstream->Read(chunk, ask, &got);
            if (FAILED(hr)) return hr;
            // An empty read ends the stream. A sized picture that ends early is refused after the
            // loop.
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

// Only bitmap descriptions are accepted. The pixels are copied out of the bitmap now, and Render
// draws from that copy. The handle itself is kept for get_Handle and deleted with the picture when
// fOwn is set.
HRESULT OleCreatePictureIndirect(LPPICTDESC lpPictDesc, REFIID riid, BOOL fOwn, LPVOID* lplpvObj)
{
    if (!lplpvObj) return E_POINTER;
    *lplpvObj = nullptr;
    if (!lpPictDesc || lpPictDesc->cbSizeofstruct != sizeof(PICTDESC)) return E_INVALIDARG;
    if (lpPictDesc->picType != PICTYPE_BITMAP) return CTL_E_INVALIDPICTURE;
    const HBITMAP bitmap = lpPictDesc->bmp.hbitmap;
    if (!bitmap) return E_INVALIDARG;
    try {
        ole::detail::Pixels pixels;
        if (!ole::PixelsOfBitmap(bitmap, pixels)) return CTL_E_INVALIDPICTURE;
        com::Object<ole::Picture>* object = nullptr;
        HRESULT hr = com::Object<ole::Picture>::CreateInstance(&object);
        if (FAILED(hr)) return hr;
        CComPtr<IPicture> picture;
        picture.Attach(object);
        // An empty file-bytes vector marks the picture as made over a bitmap, so SaveAsFile writes
        // a BMP.
        object->Adopt(std::move(pixels), {});
        object->AdoptBitmap(bitmap, fOwn != FALSE);
        return picture->QueryInterface(riid, lplpvObj);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
