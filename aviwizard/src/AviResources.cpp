/*
 * Builds the wizard's dialog templates and draws its three bitmaps in memory, with no resource
 * script. Each page's controls sit in a DLGCONTROL array; Table wraps each array with its size,
 * style and caption into kTables, and Template looks a table up by id. The bitmaps are drawn at
 * static initialisation into byte vectors laid out as DIBs: header writes the 40-byte info header,
 * Dib24 fills 24-bit pixels from a colour function, and IntroPicture writes an 8-bit image whose
 * colour table comes from Iron. BitmapBytes and ResourceTable hand out these same vectors, which
 * live as long as the program.
 */
#include "AviResources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "win/commctrl.h"

namespace avires {

namespace {

constexpr DWORD kChild = WS_VISIBLE;
// Pages are embedded in the sheet as child controls (DS_CONTROL), and DS_SETFONT makes the dialog
// manager use the table's font and point size, 9.
constexpr DWORD kPage = WS_CHILD | DS_SETFONT | DS_CONTROL;
constexpr const char16_t* kFont = u"MS UI Gothic";

const DLGCONTROL kWelcome[] = {
    {IDC_WELCOME_TITLE, WC_STATICW, 112, 7, 198, 33, u"Welcome to the Zeltrava Avi Wizard.", 0, kChild | SS_LEFT, 0},
    {IDC_WELCOME_TEXT, WC_STATICW, 112, 40, 191, 140,
     u"This Wizard helps you convert an IR sequence file to an Avi file.", 0, kChild | SS_LEFT, 0},
};
const DLGCONTROL kSequence[] = {
    {IDC_VIEWER_PLACE, WC_STATICW, 7, 7, 303, 127, u"IRViewer", 0, kChild | SS_LEFT, 0},
    {IDC_OPEN, WC_BUTTONW, 7, 141, 50, 14, u"Open...", 0, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_SAVE_AS_LABEL, WC_STATICW, 7, 162, 69, 8, u"Save as:", 0, kChild | SS_LEFT, 0},
    {IDC_OUTPUT, WC_EDITW, 78, 158, 188, 14, nullptr, 0, kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {IDC_BROWSE, WC_BUTTONW, 268, 158, 21, 15, u"...", 0, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_COUNT_LABEL, WC_STATICW, 7, 176, 61, 8, u"Number of images:", 0, kChild | SS_LEFT, 0},
    {IDC_COUNT, WC_STATICW, 77, 176, 47, 8, u"0", 0, kChild | SS_LEFT, 0},
};
const DLGCONTROL kOptions[] = {
    {IDC_CODEC_TEXT, WC_STATICW, 24, 7, 264, 31, u"Codec description", 0, kChild | SS_LEFT, 0},
    {IDC_MSVIDEO, WC_BUTTONW, 24, 44, 158, 10, u"&Microsoft video", 0,
     kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0},
    {IDC_CODECS, WC_BUTTONW, 24, 59, 158, 10, u"&Additional codecs", 0, kChild | BS_AUTORADIOBUTTON, 0},
    {IDC_RATE_LABEL, WC_STATICW, 24, 82, 278, 10, u"Frame rate description", 0, kChild | SS_LEFT, 0},
    {IDC_RATE, WC_EDITW, 24, 94, 46, 14, nullptr, 0, kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
};
const DLGCONTROL kEnd[] = {
    {IDC_END_TITLE, WC_STATICW, 115, 7, 195, 37, u"Click finish", 0, kChild | SS_LEFT, 0},
    {IDC_WELCOME_TEXT, WC_STATICW, 115, 44, 195, 142,
     u"The Sequence to AVI wizard is now ready to create your AVI file.", 0, kChild | SS_LEFT, 0},
};
const DLGCONTROL kProgress[] = {
    {IDC_PROGRESS_LABEL, WC_STATICW, 7, 18, 91, 8, u"Compressing image:", 0, kChild | SS_LEFT, 0},
    {IDC_PROGRESS_COUNT, WC_STATICW, 101, 17, 78, 12, u"0/0", 0, kChild | SS_LEFT, 0},
    {IDC_PROGRESS_BAR, PROGRESS_CLASSW, 7, 39, 172, 14, nullptr, 0, kChild | WS_BORDER | PBS_SMOOTH, 0},
    {IDCANCEL, WC_BUTTONW, 67, 61, 50, 14, u"Cancel", 0, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
};

// N is taken from the array reference, so the control count stored in the table always matches the
// array it points to.
template <size_t N>
constexpr DLGTABLE Table(WORD id, short cx, short cy, DWORD style, const char16_t* caption, const DLGCONTROL (&c)[N])
{
    return DLGTABLE{id, cx, cy, style, caption, 0, kFont, 9, c, static_cast<UINT>(N)};
}

const DLGTABLE kTables[] = {
    Table(IDD_AVI_WELCOME, 317, 193, kPage, u"Zeltrava Avi Wizard", kWelcome),
    Table(IDD_AVI_SEQUENCE, 317, 193, kPage, u"Add Seg. File", kSequence),
    Table(IDD_AVI_OPTIONS, 317, 193, kPage, u"Options", kOptions),
    Table(IDD_AVI_END, 317, 193, kPage, u"End", kEnd),
    Table(IDD_AVI_PROGRESS, 186, 82, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, u"Progress",
          kProgress),
};

// Little-endian: the low byte goes first, as the DIB format stores it.
void put16(std::vector<BYTE>& out, unsigned v)
{
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

void put32(std::vector<BYTE>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The fields of a 40-byte BITMAPINFOHEADER in order: size, width, height, planes, bit count,
// compression, image size, two resolutions left at 0, colours used, and important colours at 0. A
// positive height marks the rows as bottom-up.
void header(std::vector<BYTE>& out, int w, int h, int bits, std::uint32_t colours, size_t imageSize)
{
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(w));
    put32(out, static_cast<std::uint32_t>(h));
    put16(out, 1);
    put16(out, static_cast<unsigned>(bits));
    put32(out, 0);  // BI_RGB
    put32(out, static_cast<std::uint32_t>(imageSize));
    put32(out, 0);
    put32(out, 0);
    put32(out, colours);
    put32(out, 0);
}

// A 24-bit bottom-up DIB of colour(x, y) as 0xRRGGBB, (0, 0) at the top left.
std::vector<BYTE> Dib24(int w, int h, const std::function<std::uint32_t(int, int)>& colour)
{
    // Each row is padded to a multiple of 4 bytes: at w = 49, 147 bytes become 148, and at w =
    // 158, 474 become 476.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
    std::vector<BYTE> out;
    header(out, w, h, 24, 0, stride * static_cast<size_t>(h));
    // Rows are written from the last y to the first, so in the bottom-up bitmap y = 0 still shows
    // at the top.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t rgb = colour(x, y);
            // The DIB stores each pixel as blue, green, red, which are the low, middle and high
            // bytes of 0xRRGGBB.
            out.push_back(static_cast<BYTE>(rgb));
            out.push_back(static_cast<BYTE>(rgb >> 8));
            out.push_back(static_cast<BYTE>(rgb >> 16));
        }
        // Zero bytes fill the row out to the stride.
        out.resize(out.size() + stride - static_cast<size_t>(w) * 3, 0);
    }
    return out;
}

// Blends each of the three channels linearly and rounds. For example, 0x000000 and 0x0000FF at t =
// 0.5 give 127.5 in the low byte, which lround turns into 128.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double ca = (a >> shift) & 0xFF;
        const double cb = (b >> shift) & 0xFF;
        out |= static_cast<std::uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// The iron palette: black, blue, purple, red, orange, yellow, white.
std::uint32_t Iron(double t)
{
    static constexpr std::uint32_t stops[] = {0x000010, 0x1E2A8C, 0x7A1FA0, 0xD02020, 0xF08010, 0xF8E030, 0xFFFFF0};
    // Seven stops make six segments. Scaling t by 6 selects a segment, and the fractional part
    // blends within it.
    constexpr int n = 6;
    t = std::clamp(t, 0.0, 1.0) * n;
    // The min keeps t = 1 inside the last segment: 6.0 gives i = 5 with a fraction of 1, which is
    // stops[6] exactly. At t = 0.5, t becomes 3.0, i is 3 and the fraction is 0, giving stops[3].
    const int i = std::min(static_cast<int>(t), n - 1);
    return Mix(stops[i], stops[i + 1], t - i);
}

// A film strip whose frames show a warm spot growing, the palette running along its edge.
std::vector<BYTE> Watermark()
{
    constexpr int w = 158, h = 308;
    return Dib24(w, h, [](int x, int y) -> std::uint32_t {
        // The left 14 and right 14 columns are the dark strip edges.
        if (x < 14 || x >= w - 14) {
            // Sprocket holes in the dark edges.
            const bool hole = (y % 16) >= 5 && (y % 16) < 11 && (x % (w - 14)) >= 4 && (x % (w - 14)) < 10;
            return hole ? 0xF0F0F0 : 0x202020;
        }
        // 308 rows give four film frames of 77 rows each. Lower frames get a hotter, wider spot:
        // frame 0 has a peak of 0.25 and a spread of 10, frame 3 a peak of 0.70 and a spread of
        // 28.
        const int frame = y / 77, fy = y % 77;
        // The first 4 and last 4 rows of each frame are dark bars between frames.
        if (fy < 4 || fy >= 73) return 0x202020;
        const double cx = w / 2.0, cy = 38.0;
        const double r = std::hypot(x - cx, fy - cy);
        const double heat = (0.25 + 0.15 * frame) * std::exp(-r * r / (2.0 * (10.0 + 6.0 * frame) * (10.0 + 6.0 * frame)));
        // Frame 3's centre reaches 0.2 + 0.70 * 1.6 = 1.32, which Iron clamps to its white end.
        return Iron(0.2 + heat * 1.6);
    });
}

// A frame of film with a warm spot, for the header band.
std::vector<BYTE> HeaderPicture()
{
    constexpr int w = 49, h = 49;
    return Dib24(w, h, [](int x, int y) -> std::uint32_t {
        // Holes appear only in columns 2 and 46, in rows 3..5 of every 8.
        if (x < 5 || x >= w - 5) return ((y % 8) >= 3 && (y % 8) < 6 && (x == 2 || x == w - 3)) ? 0xF0F0F0 : 0x202020;
        const double r = std::hypot(x - 24.0, y - 24.0);
        return Iron(0.15 + 0.8 * std::exp(-r * r / 120.0));
    });
}

// The intro frame: 320 x 240 in 8 bits a pixel, the iron palette as its colour table: a
// thermogram of a warm spot over a film-strip border, with a scale bar.
std::vector<BYTE> IntroPicture()
{
    constexpr int w = 320, h = 240;
    // 320 is already a multiple of 4, so the stride adds no padding here.
    const size_t stride = (w + 3) / 4 * 4;
    std::vector<BYTE> out;
    // 256 colours used: the colour table follows the header as 256 four-byte entries (blue, green,
    // red, 0), and each pixel is a single index into it.
    header(out, w, h, 8, 256, stride * h);
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t rgb = Iron(i / 255.0);
        out.push_back(static_cast<BYTE>(rgb));
        out.push_back(static_cast<BYTE>(rgb >> 8));
        out.push_back(static_cast<BYTE>(rgb >> 16));
        out.push_back(0);
    }
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            int index;
            if (y < 16 || y >= h - 16) {
                // The top and bottom 16 rows are the film border: index 255 (the palette's white
                // end) for holes, index 0 elsewhere.
                index = ((x % 24) >= 8 && (x % 24) < 16 && (y % 16) >= 5 && (y % 16) < 11) ? 255 : 0;
            } else if (x >= w - 24) {
                // Columns 296..299 are a dark gap. Columns 300..319 are the scale bar, running
                // from 255 at y = 16 down to 0 at y = 223, since (223 - 16) * 255 / 207 = 255.
                index = x < w - 20 ? 0 : 255 - (y - 16) * 255 / (h - 33);
            } else {
                const double r1 = std::hypot(x - 120.0, y - 110.0), r2 = std::hypot(x - 220.0, y - 150.0);
                // Two Gaussian spots, a broad one at (120, 110) and a tighter one at (220, 150),
                // lie over a base of 0.12. Their sum is clamped to 1 before it becomes an index.
                const double t = 0.12 + 0.75 * std::exp(-r1 * r1 / 1800.0) + 0.45 * std::exp(-r2 * r2 / 700.0);
                index = static_cast<int>(std::clamp(t, 0.0, 1.0) * 255.0);
            }
            out.push_back(static_cast<BYTE>(index));
        }
        out.resize(out.size() + stride - w, 0);
    }
    return out;
}

// These three vectors are defined before kEntries in the same file, so they are built first, and
// kEntries' data pointers refer to vectors that are already filled.
const std::vector<BYTE> kWatermark = Watermark();
const std::vector<BYTE> kHeader = HeaderPicture();
const std::vector<BYTE> kIntro = IntroPicture();

// Type 2 is the value of RT_BITMAP; each entry gives the id, the DIB bytes and their length.
const QEL_RESOURCE_ENTRY kEntries[] = {
    {2, IDB_WATERMARK, kWatermark.data(), static_cast<DWORD>(kWatermark.size())},
    {2, IDB_HEADER, kHeader.data(), static_cast<DWORD>(kHeader.size())},
    {2, IDB_INTRO, kIntro.data(), static_cast<DWORD>(kIntro.size())},
};

}  // namespace

// Returns the first table whose id matches; an unknown id falls back to the welcome page's table,
// kTables[0].
const DLGTABLE& Template(WORD id)
{
    for (const DLGTABLE& t : kTables)
        if (t.id == id) return t;
    return kTables[0];
}

// The function-local static is initialised only once, on first call, and that initialisation is
// thread-safe.
HMODULE WizardModule()
{
    // The module cannot move while its code runs: looked up once.
    static const HMODULE module = GetModuleOfAddress(reinterpret_cast<const void*>(&WizardModule));
    return module;
}

const std::vector<BYTE>& BitmapBytes(WORD id)
{
    // A static empty vector lets an unknown id still return a valid reference.
    static const std::vector<BYTE> none;
    switch (id) {
    case IDB_WATERMARK: return kWatermark;
    case IDB_HEADER: return kHeader;
    case IDB_INTRO: return kIntro;
    default: return none;
    }
}

// count must point to writable storage; it receives the number of entries, 3.
const QEL_RESOURCE_ENTRY* ResourceTable(UINT* count)
{
    *count = static_cast<UINT>(std::size(kEntries));
    return kEntries;
}

}  // namespace avires
