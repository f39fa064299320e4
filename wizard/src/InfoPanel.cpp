/*
 * Turns a static control into the wizard's heading panel by replacing its window procedure.
 * SubclassWindow records the panel in a per-thread map keyed by the control's handle, and the
 * shared static Proc looks the panel up there to route messages to OnMessage. Init chooses fonts
 * by the system's OEM code page and loads an optional bitmap into a one-image list. Paint draws
 * the frame, heading, wrapped text and icon only after Init has succeeded. The previous procedure
 * is restored when the control is destroyed or when the panel is, and the GDI objects are freed on
 * destruction or on a new Init.
 */
#include "InfoPanel.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "WizardResources.h"
#include "win/text.h"

namespace {

// The face the wizard writes Japanese in, "ＭＳ Ｐゴシック".
constexpr char16_t kJapaneseFace[] = u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";
constexpr char16_t kWesternFace[] = u"MS Sans Serif";
constexpr UINT kJapaneseOemCodePage = 932;
// Reflected notifications (OCM_ messages): nothing of the panel's.
constexpr UINT kReflectedFirst = 0x2000;
constexpr UINT kReflectedLast = 0x23FF;
// The space between the panel's top and its heading, and between the icon and the edge.
constexpr int kTopGap = 5;
constexpr int kIconGap = 5;

// There is one entry per subclassed control, and this map is the only way the static Proc finds
// its panel. It is kept per thread because a window's messages are handled on the thread that
// created it.
thread_local std::map<HWND, CInfoPanel*> g_panels;

// A zero width lets GDI choose the width from the height; the face name is copied into the
// value-initialised struct.
HFONT MakeFont(const char16_t* face, LONG height, LONG width, LONG weight)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEVICE_PRECIS;
    lf.lfClipPrecision = CLIP_CHARACTER_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    // The face is cut to fit the fixed buffer, and its last element keeps the zero the
    // value-initialised struct already holds.
    const std::size_t n = std::min(std::char_traits<char16_t>::length(face), std::size(lf.lfFaceName) - 1);
    std::memcpy(lf.lfFaceName, face, n * sizeof(char16_t));
    return CreateFontIndirectW(&lf);
}

}  // namespace

CInfoPanel::~CInfoPanel()
{
    // The procedure is restored first, which removes the map entry, so no later message can reach
    // Paint with freed fonts.
    UnsubclassWindow();
    FreeResources();
}

bool CInfoPanel::SubclassWindow(HWND control)
{
    // Refuses a null or dead handle, a panel already attached to a control, and a control that
    // another panel on this thread already holds.
    if (!control || hwnd_ || g_panels.count(control) || !IsWindow(control)) return false;
    hwnd_ = control;
    // The map entry is made before the procedure is swapped, so the first message the new Proc
    // receives finds its panel.
    g_panels[control] = this;
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CInfoPanel::Proc)));
    return true;
}

void CInfoPanel::UnsubclassWindow()
{
    if (!hwnd_) return;
    // A destroyed window has no procedure to restore, but the map entry and both handles are
    // dropped either way.
    if (IsWindow(hwnd_)) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    g_panels.erase(hwnd_);
    hwnd_ = nullptr;
    previous_ = nullptr;
}

void CInfoPanel::FreeResources()
{
    if (headingFont_) DeleteObject(headingFont_);
    if (textFont_) DeleteObject(textFont_);
    if (icon_) ImageList_Destroy(icon_);
    headingFont_ = textFont_ = nullptr;
    icon_ = nullptr;
    iconWidth_ = iconHeight_ = 0;
    // With ready_ cleared, WM_PAINT draws nothing until Init succeeds again.
    ready_ = false;
}

bool CInfoPanel::Init(std::u16string_view heading, std::u16string_view text, UINT bitmapId)
{
    // A panel set up again starts afresh: the earlier fonts and icon go.
    FreeResources();
    heading_ = heading;
    text_ = text;
    // A Japanese OEM code page selects the Japanese face, 14 and 12 units high with the widths
    // left to GDI. Any other code page gives the western face fixed height and width pairs of 10
    // and 7.
    if (GetOEMCP() == kJapaneseOemCodePage) {
        headingFont_ = MakeFont(kJapaneseFace, 14, 0, FW_BOLD);
        textFont_ = MakeFont(kJapaneseFace, 12, 0, FW_NORMAL);
    } else {
        headingFont_ = MakeFont(kWesternFace, 10, 10, FW_BOLD);
        textFont_ = MakeFont(kWesternFace, 7, 7, FW_NORMAL);
    }
    // Without a bitmap the panel is ready but has no icon, and iconWidth_ stays 0, so Paint
    // reserves no room for one.
    if (bitmapId == 0) {
        ready_ = true;
        return true;
    }
    const HBITMAP bitmap = LoadBitmapW(wizres::WizardModule(), MAKEINTRESOURCEW(bitmapId));
    if (!bitmap) return false;
    BITMAP info{};
    HIMAGELIST list = nullptr;
    // The image list is sized to the whole bitmap, so the picture becomes its single image. A size
    // that cannot be read or is empty fails Init, and ready_ stays false although the fonts exist.
    if (GetObjectW(bitmap, sizeof info, &info) && info.bmWidth > 0 && info.bmHeight > 0)
        list = ImageList_Create(info.bmWidth, info.bmHeight, ILC_COLOR24, 1, 1);
    if (!list || ImageList_Add(list, bitmap, nullptr) < 0) {
        if (list) ImageList_Destroy(list);
        DeleteObject(bitmap);
        return false;
    }
    // The list keeps its own copy of the picture.
    DeleteObject(bitmap);
    icon_ = list;
    iconWidth_ = info.bmWidth;
    iconHeight_ = info.bmHeight;
    ready_ = true;
    return true;
}

void CInfoPanel::Paint(HDC dc, const RECT& client) const
{
    const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, client.left, client.top, client.right, client.bottom);
    const int oldMode = SetBkMode(dc, TRANSPARENT);

    const HGDIOBJ oldFont = SelectObject(dc, headingFont_);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The heading font's height h is the indent unit. For example, with h 14, an icon 32 wide and
    // a client from 0 to 400, the heading spans 14 to 354.
    const int h = static_cast<int>(tm.tmHeight);
    RECT rc{client.left + h, client.top + kTopGap, client.right - (h + iconWidth_), client.bottom};
    if (!heading_.empty()) {
        // The heading is measured on a copy with DT_CALCRECT, so the body text can start where the
        // wrapped heading ends.
        RECT measured = rc;
        DrawTextW(dc, heading_.c_str(), static_cast<int>(heading_.size()), &measured, DT_WORDBREAK | DT_CALCRECT);
        DrawTextW(dc, heading_.c_str(), static_cast<int>(heading_.size()), &rc, DT_WORDBREAK);
        rc.top = measured.bottom;
        rc.bottom = client.bottom;
    }
    SelectObject(dc, textFont_);
    // The body is indented a further h under the heading and keeps the same right edge; with h 14
    // it starts at 28.
    rc.left += h;
    rc.right = client.right - iconWidth_ - h;
    if (!text_.empty()) DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &rc, DT_WORDBREAK);

    SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    // The icon sits kIconGap from the right edge and is centred vertically. For example, an icon
    // 32 high in a client 60 high starts at top plus 14.
    if (icon_) {
        const int x = client.right - iconWidth_ - kIconGap;
        const int y = client.top + (client.bottom - client.top) / 2 - iconHeight_ / 2;
        ImageList_Draw(icon_, 0, dc, x, y, ILD_NORMAL);
    }
}

LRESULT CALLBACK CInfoPanel::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A handle that has no panel in this thread's map gets default handling.
    const auto it = g_panels.find(hwnd);
    if (it == g_panels.end()) return DefWindowProcW(hwnd, message, wParam, lParam);
    return it->second->OnMessage(message, wParam, lParam);
}

LRESULT CInfoPanel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND hwnd = hwnd_;
    switch (message) {
    // BeginPaint and EndPaint always pair, so the update region is validated even when the panel
    // is not ready and draws nothing.
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        const HDC dc = BeginPaint(hwnd, &ps);
        if (dc && ready_) {
            RECT client{};
            GetClientRect(hwnd, &client);
            Paint(dc, client);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Reporting the background as erased means no separate erase precedes Paint, whose white
    // rectangle covers the whole client area.
    case WM_ERASEBKGND:
        return 1;
    case WM_NCDESTROY: {
        // The previous procedure is read before UnsubclassWindow clears it. The message is still
        // passed to it so the control finishes its own teardown.
        const WNDPROC previous = previous_;
        UnsubclassWindow();
        return CallWindowProcW(previous, hwnd, message, wParam, lParam);
    }
    default:
        if (message >= kReflectedFirst && message <= kReflectedLast) return DefWindowProcW(hwnd, message, wParam, lParam);
        break;
    }
    return CallWindowProcW(previous_, hwnd, message, wParam, lParam);
}
