// The player's strip buttons and the strip they show.
#include "StripButton.h"

#include <array>
#include <cstring>

#include "win/gdi.h"
#include "win/module.h"
#include "win/window.h"

namespace qelviewer {

namespace {

// Colour table entries of the strip.
enum : BYTE { kFace = 0, kGlyph = 1, kHoverGlyph = 2, kShade = 3 };
// Entries follow the enum above, each written 0xRRGGBB: grey face, black glyph, blue hover glyph,
// dark grey shade.
constexpr std::array<std::uint32_t, 4> kStripColours = {0xC0C0C0, 0x000000, 0x0050C0, 0x808080};

// Whether a point (0-63 each way, y down) is on the picture of image `which` (0-9).
bool OnGlyph(int which, int x, int y)
{
    // A filled triangle from x0 to x1 with its flat side at x0, covering rows 16 to 47 there and
    // narrowing toward x1 around row 32.
    const auto right = [](int x0, int x1, int px, int py) {  // triangle pointing right
        if (px < x0 || px >= x1 || py < 16 || py >= 48) return false;
        // The half height shrinks linearly: for right(22, 46) at px 34, half is 16 * 12 / 24 = 8,
        // so rows 24 to 39 are filled.
        const int half = 16 * (x1 - px) / (x1 - x0);
        return py >= 32 - half && py < 32 + half;
    };
    // Mirrors the point across the span, so the flat side sits at x1 and the tip points left.
    const auto left = [&](int x0, int x1, int px, int py) { return right(x0, x1, x0 + x1 - 1 - px, py); };
    const auto bar = [](int x0, int x1, int px, int py) { return px >= x0 && px < x1 && py >= 16 && py < 48; };
    switch (which) {
    case 0: return right(22, 46, x, y);                                          // play
    case 1: return right(18, 40, x, y) || bar(42, 47, x, y);                     // step forward
    case 2: return left(24, 46, x, y) || bar(17, 22, x, y);                      // step backward
    case 3: return left(12, 32, x, y) || left(32, 52, x, y);                     // fast backward
    case 4: return right(12, 32, x, y) || right(32, 52, x, y);                   // fast forward
    case 5: return x >= 18 && x < 46 && y >= 18 && y < 46;                       // stop
    case 6: return bar(20, 28, x, y) || bar(36, 44, x, y);                       // pause
    case 7: {                                                                    // loop: a ring
        // A ring between radius 11 and 16 around the centre, with a gap on the right just above
        // the middle (dy < 0 is upward because y grows down).
        const int dx = x - 32, dy = y - 32, r = dx * dx + dy * dy;
        return r <= 16 * 16 && r >= 11 * 11 && !(dx > 0 && dy < 0 && dy > -6);
    }
    case 8: return bar(12, 17, x, y) || left(17, 34, x, y) || left(34, 51, x, y);  // first image
    case 9: return right(13, 30, x, y) || right(30, 47, x, y) || bar(47, 52, x, y);  // last image
    default: return false;
    }
}

// Builds an 8-bit bottom-up bitmap in memory: a 40-byte BITMAPINFOHEADER, four RGBQUAD colours,
// then one byte per pixel. Images 0 to 9 draw their glyph in kGlyph, and later images repeat the
// same glyphs in kHoverGlyph. A face pixel lying two right of and two below a glyph pixel becomes
// kShade, which gives a drop shadow.
std::vector<BYTE> MakeStrip()
{
    constexpr int width = kPlayerStripImageSize * kPlayerStripImages;
    constexpr int height = kPlayerStripImageSize;
    constexpr int colours = static_cast<int>(kStripColours.size());
    // Header, colour table and pixels, with no padding between rows; the bytes left at zero
    // include the compression field (BI_RGB) and each colour's reserved byte.
    std::vector<BYTE> bytes(40 + 4 * colours + static_cast<size_t>(width) * height);
    const auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, width);
    put32(8, height);  // bottom-up
    bytes[12] = 1;     // planes
    bytes[14] = 8;     // bits per pixel
    put32(20, static_cast<std::uint32_t>(width) * height);
    put32(32, colours);  // colours used
    for (int i = 0; i < colours; ++i) {
        const std::uint32_t rgb = kStripColours[static_cast<size_t>(i)];
        const size_t at = 40 + 4 * static_cast<size_t>(i);
        bytes[at] = static_cast<BYTE>(rgb);            // blue
        bytes[at + 1] = static_cast<BYTE>(rgb >> 8);   // green
        bytes[at + 2] = static_cast<BYTE>(rgb >> 16);  // red
    }
    BYTE* pixels = bytes.data() + 40 + 4 * colours;
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;  // rows are stored from the bottom
        for (int x = 0; x < width; ++x) {
            const int image = x / kPlayerStripImageSize;
            const int px = x % kPlayerStripImageSize;
            BYTE index = kFace;
            if (OnGlyph(image % 10, px, y)) index = image < 10 ? kGlyph : kHoverGlyph;
            else if (OnGlyph(image % 10, px - 2, y - 2)) index = kShade;
            pixels[static_cast<size_t>(row) * width + x] = index;
        }
    }
    return bytes;
}

}  // namespace

// Built on the first call and kept for the program; C++ makes the first initialisation of a
// function-local static thread safe.
const std::vector<BYTE>& PlayerStripBytes()
{
    static const std::vector<BYTE> bytes = MakeStrip();
    return bytes;
}

CStripButton::~CStripButton() { Destroy(); }

HWND CStripButton::Create(HWND parent, int id, const RECT& place)
{
    // A second Create keeps the existing window and returns its handle.
    if (m_hWnd) return m_hWnd;
    m_hWnd = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_OWNERDRAW, place.left,
                             place.top, place.right - place.left, place.bottom - place.top, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (!m_hWnd) return nullptr;
    // The object pointer is stored before the window procedure is swapped, so the first message
    // SubclassProc sees already finds its object.
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_prevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CStripButton::SubclassProc)));
    return m_hWnd;
}

void CStripButton::Destroy()
{
    if (m_hWnd) {
        const HWND hwnd = m_hWnd;
        if (IsWindow(hwnd)) {
            // Restoring the old procedure and clearing the pointer first keeps the messages
            // DestroyWindow sends away from this object.
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_prevProc));
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            DestroyWindow(hwnd);
        }
        m_hWnd = nullptr;
    }
    // A shared bitmap is only dropped, never deleted.
    if (m_hBitmap && !m_bShared) DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    m_nState = 0;
}

bool CStripButton::SetBitmap(UINT resourceId, int imageWidth, bool shared, HBITMAP bitmap, HMODULE module)
{
    if (!bitmap) bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(resourceId));
    if (!bitmap) return false;
    BITMAP info{};
    // A bitmap that cannot be read, or a non-positive image width, fails the call; an unshared
    // bitmap is deleted here, whether it was loaded or passed in.
    if (!GetObjectW(bitmap, sizeof info, &info) || imageWidth <= 0) {
        if (!shared) DeleteObject(bitmap);
        return false;
    }
    // The old bitmap is deleted only when it is owned and is not the one being set again.
    if (m_hBitmap && !m_bShared && m_hBitmap != bitmap) DeleteObject(m_hBitmap);
    m_hBitmap = bitmap;
    m_bShared = shared;
    m_nImageWidth = imageWidth;
    m_nImageHeight = info.bmHeight;
    // Whole images only: a 1300-pixel strip of 64-pixel images gives 20, and its last 20 pixel
    // columns are never shown.
    m_nImageCount = info.bmWidth / imageWidth;
    return true;
}

void CStripButton::SetImages(int normal, int pushed, int hover, int disabled)
{
    m_nImages[0] = normal;
    m_nImages[1] = pushed;
    m_nImages[2] = hover;
    m_nImages[3] = disabled;
}

void CStripButton::SetChecked(bool checked)
{
    const UINT before = m_nState;
    m_nState = checked ? (m_nState | kChecked) : (m_nState & ~kChecked);
    if (m_nState != before) Invalidate();
}

int CStripButton::ImageToShow() const
{
    if (!m_hBitmap) return -1;
    // A slot left negative falls back to the normal image.
    const auto pick = [&](int which) { return m_nImages[which] >= 0 ? m_nImages[which] : m_nImages[0]; };
    const bool pressed = (m_nState & kPressed) != 0;
    const bool checked = (m_nState & kChecked) != 0;
    const bool over = (m_nState & kMouseOver) != 0;
    // Pressed or checked shows the pushed image, except that a checked button under the mouse that
    // is not being pressed shows the hover image.
    if (pressed || checked) return (checked && !pressed && over) ? pick(2) : pick(1);
    if (over) return pick(2);
    // The disabled image is used only when the window exists and is disabled; a negative normal
    // slot yields no picture.
    if (!m_hWnd || IsWindowEnabled(m_hWnd)) return m_nImages[0];
    return pick(3);
}

void CStripButton::Draw(const DRAWITEMSTRUCT& dis)
{
    // The pressed and focus looks follow what the button itself tracks.
    m_nState = (dis.itemState & ODS_SELECTED) ? (m_nState | kPressed) : (m_nState & ~kPressed);
    m_nState = (dis.itemState & ODS_FOCUS) ? (m_nState | kFocus) : (m_nState & ~kFocus);
    const HDC dc = dis.hDC;
    RECT rc = dis.rcItem;
    // The shadow colour fills the whole button first, so it is what shows when no valid image is
    // drawn.
    const HBRUSH shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    FillRect(dc, &rc, shadow);
    DeleteObject(shadow);

    const bool down = (m_nState & (kPressed | kChecked)) != 0;
    const int image = ImageToShow();
    // Indexes outside the strip, including -1 for no bitmap, draw no picture.
    if (image >= 0 && image < m_nImageCount) {
        RECT picture = rc;
        // Without a pushed picture of its own the pressed look is the picture one pixel lower.
        if (down && m_nImages[1] < 0) OffsetRect(&picture, 0, 1);
        const HDC memory = CreateCompatibleDC(dc);
        const HGDIOBJ old = SelectObject(memory, m_hBitmap);
        // HALFTONE gives a smoother scaled picture, and Windows requires the brush origin to be
        // set again after choosing it.
        const int oldMode = SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, picture.left, picture.top, picture.right - picture.left, picture.bottom - picture.top, memory,
                   image * m_nImageWidth, 0, m_nImageWidth, m_nImageHeight, SRCCOPY);
        SetStretchBltMode(dc, oldMode);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    // The border is drawn last, over the picture: sunken while pressed or checked, raised
    // otherwise.
    DrawEdge(dc, &rc, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
}

void CStripButton::Invalidate()
{
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

LRESULT CALLBACK CStripButton::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CStripButton*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return self->OnMessage(msg, wParam, lParam);
}

LRESULT CStripButton::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_MOUSEMOVE:
        if (!(m_nState & kMouseOver)) {
            m_nState |= kMouseOver;
            // TME_LEAVE asks for a single WM_MOUSELEAVE, and it is requested again only when the
            // next entry sets kMouseOver.
            TRACKMOUSEEVENT request{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
            TrackMouseEvent(&request);
            Invalidate();
        }
        break;
    case WM_MOUSELEAVE:
        if (m_nState & kMouseOver) {
            m_nState &= ~kMouseOver;
            Invalidate();
        }
        break;
    default:
        break;
    }
    // Every message, including the hover ones, still reaches the original button procedure.
    return CallWindowProcW(m_prevProc, m_hWnd, msg, wParam, lParam);
}

}  // namespace qelviewer
