// PNG files of a bitmap's pixels, for tests and the demo. libpng reports errors by
// longjmp: only encode() holds a setjmp, and no C++ object lives across it.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <png.h>

#include "gdi_internal.h"
#include "win/file.h"
#include "win/sync.h"

using namespace win::gdi;

namespace {

// State that libpng carries to append through its io pointer: bytes is the buffer the encoded
// stream grows in, and failed records a lost allocation so write_surface can answer E_OUTOFMEMORY
// rather than E_FAIL.
struct Output {
    std::vector<BYTE>* bytes;
    bool failed;
};

// libpng's write callback. The catch block is left before png_error is called, so no exception is
// in flight when png_error longjmps back to the setjmp in encode. Once failed is set, any further
// call raises the error again.
void append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Output*>(png_get_io_ptr(png));
    try {
        out->bytes->insert(out->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        out->failed = true;
    }
    if (out->failed) png_error(png, "out of memory");
}

// Nothing to flush, since the stream only goes to memory.
void flush(png_structp) {}

// Encodes 8-bit RGB rows; false when libpng gives up.
bool encode(const std::vector<png_bytep>& rows, png_uint_32 width, png_uint_32 height, Output* out)
{
    // rows must hold height pointers, each to width * 3 bytes of red, green and blue.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // setjmp answers nonzero only when png_error jumps back here; both structs are freed on that
    // path too.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // The output callbacks must be installed before the first write.
    png_set_write_fn(png, out, append, flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libpng takes a non-const row array, hence the cast.
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Maps GetLastError to an HRESULT. ERROR_SUCCESS maps to E_FAIL, so a failed step never reports
// success.
HRESULT last_error_result()
{
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(static_cast<long>(error));
}

// The encoded bytes go to a temporary file beside the target, renamed over it when whole.
HRESULT write_file(LPCWSTR path, const std::vector<BYTE>& bytes)
{
    const std::u16string target(path);
    const size_t slash = target.find_last_of(u"/\\");
    // The folder holds the temporary file: "C:\out\a.png" gives "C:\out", a bare "a.png" gives
    // ".", and "\a.png" gives "/".
    const std::u16string folder = slash == std::u16string::npos ? u"." : slash == 0 ? u"/" : target.substr(0, slash);
    WCHAR temp[MAX_PATH * 4] = {};
    // A folder too long for the buffer is refused before the call is made. Given 0 as its unique
    // number, GetTempFileNameW creates the empty file itself.
    if (folder.size() + 16 >= sizeof temp / sizeof temp[0] || GetTempFileNameW(folder.c_str(), u"png", 0, temp) == 0)
        return last_error_result();
    // CREATE_ALWAYS truncates the empty file that GetTempFileNameW just made.
    HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const HRESULT hr = last_error_result();
        DeleteFileW(temp);
        return hr;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // Writes go in pieces of at most 1 GiB so each length fits a DWORD: a 3 GiB buffer takes
        // three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        // A short write counts as a failure, though done still moves past the bytes written.
        ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    HRESULT hr = ok ? S_OK : last_error_result();
    // A close error replaces hr only when the writes succeeded, so the first error is kept.
    if (!CloseHandle(file) && ok) hr = last_error_result();
    // The target is replaced only once the whole file is written and closed; on any earlier
    // failure the target is left untouched.
    if (SUCCEEDED(hr) && !MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING)) hr = last_error_result();
    if (FAILED(hr)) DeleteFileW(temp);
    return hr;
}

HRESULT write_surface(const Surface& surface, LPCWSTR path)
{
    // A null or empty path gives E_INVALIDARG, and a surface without pixels gives E_HANDLE.
    if (!path || !*path) return E_INVALIDARG;
    if (surface.empty()) return E_HANDLE;
    // Surface pixels are 0x00RRGGBB; each is unpacked into three bytes, so 0x00112233 becomes 11
    // 22 33.
    std::vector<BYTE> rgb(static_cast<size_t>(surface.width) * surface.height * 3);
    std::vector<png_bytep> rows(static_cast<size_t>(surface.height));
    for (int y = 0; y < surface.height; ++y) {
        BYTE* row = &rgb[static_cast<size_t>(y) * surface.width * 3];
        // The row pointers point into rgb, which must stay alive until encode returns.
        rows[static_cast<size_t>(y)] = row;
        const std::uint32_t* src = surface.row(y);
        for (int x = 0; x < surface.width; ++x) {
            row[x * 3] = static_cast<BYTE>(src[x] >> 16);
            row[x * 3 + 1] = static_cast<BYTE>(src[x] >> 8);
            row[x * 3 + 2] = static_cast<BYTE>(src[x]);
        }
    }
    std::vector<BYTE> bytes;
    Output out{&bytes, false};
    if (!encode(rows, static_cast<png_uint_32>(surface.width), static_cast<png_uint_32>(surface.height), &out))
        return out.failed ? E_OUTOFMEMORY : E_FAIL;
    return write_file(path, bytes);
}

}  // namespace

namespace win {

HRESULT WriteBitmapPng(HBITMAP bitmap, LPCWSTR path)
{
    // Handles that are not bitmaps give E_HANDLE.
    auto b = lookup_as<Bitmap>(bitmap, Kind::Bitmap);
    if (!b) return E_HANDLE;
    return write_surface(b->surface, path);
}

HRESULT WriteBitmapPng(HDC hdc, LPCWSTR path)
{
    auto dc = lookup_dc(hdc);
    if (!dc) return E_HANDLE;
    return write_surface(dc->surface(), path);
}

}  // namespace win
