// GIF pictures through giflib: the first image of the file drawn on its logical screen.
// What the screen shows around that image, and its transparent pixels, are the white
// page. The image is read line by line here, so that its size is checked before any
// line is stored.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "picture_decode.h"

namespace ole::detail {

namespace {

struct MemoryInput {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

int ReadInput(GifFileType* file, GifByteType* into, int count)
{
    auto* input = static_cast<MemoryInput*>(file->UserData);
    if (count <= 0) return 0;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), input->bytes.size() - input->at);
    if (n) std::memcpy(into, input->bytes.data() + input->at, n);
    input->at += n;
    return static_cast<int>(n);
}

struct Closer {
    GifFileType* file;
    ~Closer()
    {
        int error = 0;
        if (file) DGifCloseFile(file, &error);
    }
};

// The first image's pixels onto the white screen; false for anything not read whole.
bool ReadFirstImage(GifFileType* gif, Pixels& out)
{
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return false;
        if (record == TERMINATE_RECORD_TYPE) return false;  // no image at all
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) return false;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!colours || !colours->Colors || colours->ColorCount <= 0) return false;
        if (!SizeAllowed(desc.Width, desc.Height) || desc.Left < 0 || desc.Top < 0) return false;
        // The screen holds the image; a screen too small for it (or of no size) grows.
        const long long screenW = std::max<long long>(gif->SWidth, static_cast<long long>(desc.Left) + desc.Width);
        const long long screenH = std::max<long long>(gif->SHeight, static_cast<long long>(desc.Top) + desc.Height);
        if (!SizeAllowed(screenW, screenH)) return false;
        out.width = static_cast<long>(screenW);
        out.height = static_cast<long>(screenH);
        out.bgrx.assign(static_cast<std::size_t>(screenW * screenH * 4), 0xFF);
        for (std::size_t i = 3; i < out.bgrx.size(); i += 4) out.bgrx[i] = 0;

        std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
        const auto paint = [&](long row) {
            BYTE* dst = out.bgrx.data() + (static_cast<std::size_t>(desc.Top + row) * out.width + desc.Left) * 4;
            for (int x = 0; x < desc.Width; ++x, dst += 4) {
                const int index = line[static_cast<std::size_t>(x)];
                // An index past the table, like a transparent one, leaves the page white.
                if (index == transparent || index >= colours->ColorCount) continue;
                const GifColorType& c = colours->Colors[index];
                dst[0] = c.Blue;
                dst[1] = c.Green;
                dst[2] = c.Red;
            }
        };
        if (desc.Interlace) {
            static constexpr int kStart[4] = {0, 4, 2, 1};
            static constexpr int kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (long row = kStart[pass]; row < desc.Height; row += kStep[pass]) {
                    if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
                    paint(row);
                }
            }
        } else {
            for (long row = 0; row < desc.Height; ++row) {
                if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
                paint(row);
            }
        }
        return true;
    }
}

}  // namespace

bool DecodeGif(std::span<const std::uint8_t> bytes, Pixels& out)
{
    MemoryInput input{bytes, 0};
    int error = 0;
    Closer gif{DGifOpen(&input, ReadInput, &error)};
    if (!gif.file) return false;
    return ReadFirstImage(gif.file, out);
}

}  // namespace ole::detail
