// Rectangles, the update area of windows, WM_PAINT and the DCs on window surfaces, and
// writing what a window shows to a PNG file.
#include <algorithm>
#include <new>

#include "WindowState.h"
#include "win/file.h"

namespace win::wnd {

namespace {

// A window's surface is at most this wide and high, and holds at most this many pixels;
// a larger window draws into the part that fits and is clipped beyond it.
constexpr int kMaxSurfaceSide = 16384;
// Together the two limits cap a surface at 2^26 four-byte pixels, which is 256 MiB. A 16384-wide
// window therefore gets at most 4096 rows.
constexpr long long kMaxSurfacePixels = 1LL << 26;
// The colour of a surface never drawn on.
constexpr DWORD kBlankPixel = 0x00FFFFFF;

// Right and bottom are exclusive, so a rectangle whose right equals its left holds no pixels.
// Inverted rectangles also count as empty.
bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Any empty overlap is normalised to the all-zero RECT. For example, {0,0,10,10} with
// {20,20,30,30} yields {20,20,10,10}, which is returned as {0,0,0,0}.
RECT intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return empty(r) ? RECT{} : r;
}

// Gives the bounding box, not an exact union. An empty operand is ignored, so {10,10,20,20} united
// with {} stays {10,10,20,20} rather than growing to {0,0,20,20}.
RECT unite(const RECT& a, const RECT& b)
{
    if (empty(a)) return b;
    if (empty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

void validate(Window& window, const RECT* rect)
{
    // With null, all pending paint state is cleared, internal paint included; BeginPaint relies on
    // this.
    if (!rect) {
        window.updatePending = window.erasePending = window.internalPaint = false;
        window.update = RECT{};
        return;
    }
    // The update area is one rectangle: it goes only when the rectangle covers all of it.
    const RECT& u = window.update;
    // A rectangle that covers only part of the update area changes nothing, because one rectangle
    // cannot hold a hole.
    if (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right && rect->bottom >= u.bottom) {
        window.updatePending = window.erasePending = false;
        window.update = RECT{};
    }
}

// Collects in preorder: the window, then each child's subtree in children order. Handles missing
// from the window table are skipped along with their subtrees. The caller holds the lock because
// find_window reads the shared table.
void collect_visible_tree(Window& window, bool withChildren, std::vector<HWND>& out)
{
    out.push_back(window.handle);
    if (!withChildren) return;
    for (HWND child : window.children)
        if (auto c = find_window(child)) collect_visible_tree(*c, true, out);
}

// Sends WM_ERASEBKGND now when an erase is pending.
void erase_now(HWND hwnd)
{
    HDC dc = nullptr;
    {
        // The lock covers the check and the DC setup only; WM_ERASEBKGND is sent after it is
        // released, so the window procedure can call back into functions that take it.
        Lock lock(state().lock);
        std::shared_ptr<Window> window = find_window(hwnd);
        if (!window || !window->erasePending || !is_visible(*window)) return;
        // Clearing the flag before sending means an erase requested again from inside the handler
        // does not repeat this one.
        window->erasePending = false;
        dc = open_window_dc(*window);
        if (!dc) return;
        const RECT u = window->update;
        // Drawing in the handler is limited to the update rectangle.
        IntersectClipRect(dc, u.left, u.top, u.right, u.bottom);
    }
    send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    // The DC goes back whatever the handler returned; its answer is not used here.
    ReleaseDC(hwnd, dc);
}

// Sends WM_PAINT to each window that has something to repaint.
void paint_now(const std::vector<HWND>& windows)
{
    for (HWND hwnd : windows) {
        bool due = false;
        {
            // Each window is looked up again under its own lock, because painting an earlier
            // window in the list can destroy, hide or validate a later one.
            Lock lock(state().lock);
            std::shared_ptr<Window> window = find_window(hwnd);
            // A pending internal paint alone earns a WM_PAINT even when there is no update area.
            due = window && is_visible(*window) && (window->updatePending || window->internalPaint);
        }
        if (due) send(hwnd, WM_PAINT, 0, 0);
    }
}

// Copies the window's surface, then its visible children (the earliest created on top),
// into the canvas at the window's place, inside clip (canvas coordinates).
void compose(const Window& window, std::vector<DWORD>& canvas, int canvasWidth, POINT at, RECT clip)
{
    const RECT client = client_rect(window);
    // The clip is narrowed to this window's client area at its canvas position, so no child paints
    // outside its parent.
    clip = intersect(clip, RECT{at.x, at.y, at.x + client.right, at.y + client.bottom});
    if (empty(clip)) return;
    if (const Surface* s = window.surface.get()) {
        // The surface can be smaller than the client area, for example when its size was clamped,
        // so only the overlap is copied. Beyond it the canvas keeps what lay underneath.
        const RECT area = intersect(clip, RECT{at.x, at.y, at.x + s->width, at.y + s->height});
        // Example: with canvas width 100 and at = (10,5), canvas pixel (12,7) is index 712 and
        // takes surface pixel (2,2).
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                canvas[static_cast<size_t>(y) * canvasWidth + x] =
                    s->pixels[static_cast<size_t>(y - at.y) * s->width + (x - at.x)];
    }
    // Children with WS_EX_TRANSPARENT (group boxes) lie beneath their siblings.
    for (const bool transparent : {true, false}) {
        // Walking the children backwards draws later-created ones first, so earlier ones overwrite
        // them and end up on top.
        for (auto it = window.children.rbegin(); it != window.children.rend(); ++it) {
            std::shared_ptr<Window> child = find_window(*it);
            // Only the child's own WS_VISIBLE is checked, because this window was itself reached
            // only through visible windows.
            if (!child || !(child->style & WS_VISIBLE)) continue;
            if (((child->exStyle & WS_EX_TRANSPARENT) != 0) != transparent) continue;
            // A child's rect is in its parent's client coordinates, so adding it to `at` places it
            // on the canvas.
            compose(*child, canvas, canvasWidth, POINT{at.x + child->rect.left, at.y + child->rect.top}, clip);
        }
    }
}

}  // namespace

void invalidate(Window& window, const RECT* rect, bool erase)
{
    // Hidden windows gather no update area; they are invalidated as a whole once shown.
    if (!is_visible(window)) return;
    const RECT area = rect ? intersect(*rect, client_rect(window)) : client_rect(window);
    if (empty(area)) return;
    // Existing and new areas merge into their bounding box. For example, {0,0,10,10} followed by
    // {20,20,30,30} gives {0,0,30,30}.
    window.update = window.updatePending ? unite(window.update, area) : area;
    window.updatePending = true;
    // The erase flag is only ever set here; once any invalidation asks for it, it stays until
    // validation or painting clears it.
    if (erase) window.erasePending = true;
    // Wakes threads waiting on the window's queue so the new paint work is noticed.
    window.queue->wake.notify_all();
}

std::shared_ptr<Surface> ensure_surface(Window& window)
{
    const RECT client = client_rect(window);
    // A zero-width client still gets a one-pixel-wide surface. Height is bounded so that width *
    // height stays within kMaxSurfacePixels. Example: a 20000 x 5000 client gives width 16384 and
    // height min(5000, 16384, 4096) = 4096.
    const int width = std::clamp<int>(client.right, 1, kMaxSurfaceSide);
    const int height =
        static_cast<int>(std::clamp<long long>(client.bottom, 1, std::min<long long>(kMaxSurfaceSide, kMaxSurfacePixels / width)));
    std::shared_ptr<Surface> old = window.surface;
    // An unchanged size returns the same surface, so DCs keep drawing into the same pixels.
    if (old && old->width == width && old->height == height) return old;
    // A new surface replaces window.surface. Anyone still holding the old shared_ptr keeps the old
    // pixels. On allocation failure, null is returned and the old surface stays in place.
    try {
        auto surface = std::make_shared<Surface>();
        surface->width = width;
        surface->height = height;
        surface->pixels.assign(static_cast<size_t>(width) * height, kBlankPixel);
        if (old) {
            // What was drawn stays where the new size still shows it.
            const int w = std::min(width, old->width);
            const int h = std::min(height, old->height);
            // The copy is row by row because the two surfaces have different row lengths.
            for (int y = 0; y < h; ++y)
                std::copy_n(old->pixels.begin() + static_cast<ptrdiff_t>(y) * old->width, w,
                            surface->pixels.begin() + static_cast<ptrdiff_t>(y) * width);
        }
        window.surface = surface;
        return surface;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HDC open_window_dc(Window& window)
{
    // Callers hold the state lock, which ensure_surface and the DC table require.
    std::shared_ptr<Surface> surface = ensure_surface(window);
    if (!surface) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Each pixel is one DWORD, so a row is width * 4 bytes.
    HDC dc = win::CreateSurfaceDC(reinterpret_cast<BYTE*>(surface->pixels.data()), surface->width, surface->height,
                                  static_cast<ptrdiff_t>(surface->width) * 4);
    if (!dc) return nullptr;
    // A window without width or height has a one-pixel surface that must not be drawn on.
    const RECT client = client_rect(window);
    // An empty clip makes every drawing call on this DC a no-op.
    if (empty(client)) IntersectClipRect(dc, 0, 0, 0, 0);
    try {
        // The entry records the window for ReleaseDC and holds the surface, keeping its pixels
        // alive while the DC is out, even after a resize swaps in a new surface.
        state().dcs[dc] = DcEntry{window.handle, surface};
    } catch (const std::bad_alloc&) {
        // Without a table entry, ReleaseDC could never find this DC, so it is deleted here.
        DeleteDC(dc);
        return nullptr;
    }
    return dc;
}

}  // namespace win::wnd

using namespace win::wnd;

BOOL SetRect(RECT* lprc, int xLeft, int yTop, int xRight, int yBottom)
{
    if (!lprc) return FALSE;
    *lprc = RECT{xLeft, yTop, xRight, yBottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* lprc)
{
    if (!lprc) return FALSE;
    *lprc = RECT{};
    return TRUE;
}

BOOL CopyRect(RECT* lprcDst, const RECT* lprcSrc)
{
    if (!lprcDst || !lprcSrc) return FALSE;
    *lprcDst = *lprcSrc;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* lprc) { return !lprc || empty(*lprc) ? TRUE : FALSE; }

BOOL EqualRect(const RECT* lprc1, const RECT* lprc2)
{
    if (!lprc1 || !lprc2) return FALSE;
    return lprc1->left == lprc2->left && lprc1->top == lprc2->top && lprc1->right == lprc2->right &&
                   lprc1->bottom == lprc2->bottom
               ? TRUE
               : FALSE;
}

BOOL PtInRect(const RECT* lprc, POINT pt)
{
    if (!lprc) return FALSE;
    // Edges are half-open: {0,0,10,10} contains (9,9) but not (10,5).
    return pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom ? TRUE : FALSE;
}

BOOL OffsetRect(RECT* lprc, int dx, int dy)
{
    if (!lprc) return FALSE;
    lprc->left += dx;
    lprc->right += dx;
    lprc->top += dy;
    lprc->bottom += dy;
    return TRUE;
}

BOOL InflateRect(RECT* lprc, int dx, int dy)
{
    if (!lprc) return FALSE;
    // A negative dx or dy shrinks the rectangle. Shrinking past zero leaves it inverted, which
    // empty() treats as empty.
    lprc->left -= dx;
    lprc->right += dx;
    lprc->top -= dy;
    lprc->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(RECT* lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2)
{
    if (!lprcDst) return FALSE;
    // A missing source gives an all-zero destination and FALSE, as does an empty overlap.
    if (!lprcSrc1 || !lprcSrc2) {
        *lprcDst = RECT{};
        return FALSE;
    }
    *lprcDst = intersect(*lprcSrc1, *lprcSrc2);
    return empty(*lprcDst) ? FALSE : TRUE;
}

BOOL UnionRect(RECT* lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2)
{
    if (!lprcDst) return FALSE;
    // A missing source counts as an empty rectangle, so the other one is returned alone.
    const RECT a = lprcSrc1 ? *lprcSrc1 : RECT{};
    const RECT b = lprcSrc2 ? *lprcSrc2 : RECT{};
    const RECT u = unite(a, b);
    *lprcDst = empty(u) ? RECT{} : u;
    return empty(u) ? FALSE : TRUE;
}

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    State& st = state();
    Lock lock(st.lock);
    // A null handle invalidates every window owned by the calling thread's queue, whole and with
    // erase; lpRect and bErase are ignored.
    if (!hWnd) {
        // Every window of the thread.
        std::shared_ptr<ThreadQueue> queue = current_queue(lock);
        for (auto& [hwnd, window] : st.windows)
            if (window->queue == queue) invalidate(*window, nullptr, true);
        return TRUE;
    }
    std::shared_ptr<Window> window = live_window(hWnd);
    if (!window) return FALSE;
    // lpRect is in the window's client coordinates and is clipped to the client area.
    invalidate(*window, lpRect, bErase != 0);
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect)
{
    Lock lock(state().lock);
    std::shared_ptr<Window> window = live_window(hWnd);
    if (!window) return FALSE;
    validate(*window, lpRect);
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, RECT* lpRect, BOOL bErase)
{
    bool pending = false;
    {
        Lock lock(state().lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        if (!window) return FALSE;
        pending = window->updatePending;
        // With nothing pending, the caller gets an all-zero rectangle.
        if (lpRect) *lpRect = pending ? window->update : RECT{};
    }
    // The erase runs after the snapshot and outside the lock; the returned value reflects the
    // state before it.
    if (pending && bErase) erase_now(hWnd);
    return pending ? TRUE : FALSE;
}

// Only paints what is already pending; nothing is invalidated.
BOOL UpdateWindow(HWND hWnd) { return RedrawWindow(hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags)
{
    // Update regions are not supported; only the rectangle form works.
    if (hrgnUpdate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<HWND> tree;
    {
        Lock lock(state().lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        if (!window) return FALSE;
        // RDW_NOCHILDREN wins when both child flags are given.
        const bool children = (flags & RDW_ALLCHILDREN) && !(flags & RDW_NOCHILDREN);
        collect_visible_tree(*window, children, tree);
        // Flags apply in a fixed order per window: invalidate, internal paint, validate, then the
        // clearing flags. So RDW_INVALIDATE with RDW_VALIDATE validates what was just invalidated.
        for (HWND hwnd : tree) {
            std::shared_ptr<Window> w = find_window(hwnd);
            // The rectangle is the window's own client coordinates; its children get the
            // part of it they cover.
            RECT rect{};
            const RECT* area = nullptr;
            if (lprcUpdate) {
                rect = *lprcUpdate;
                if (hwnd != hWnd) {
                    const POINT a = screen_origin(*window);
                    const POINT b = screen_origin(*w);
                    // The offset converts the rectangle into the child's client coordinates. A
                    // child at (10,20) in the target turns {10,20,50,60} into {0,0,40,40}, which
                    // invalidate then clips to the child.
                    OffsetRect(&rect, a.x - b.x, a.y - b.y);
                }
                area = &rect;
            }
            if (flags & RDW_INVALIDATE) invalidate(*w, area, (flags & RDW_ERASE) != 0);
            // Internal paint is requested only for windows that can be seen.
            if (flags & RDW_INTERNALPAINT) w->internalPaint = is_visible(*w);
            if (flags & RDW_VALIDATE) validate(*w, area);
            if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
            if (flags & RDW_NOERASE) w->erasePending = false;
        }
    }
    // With RDW_UPDATENOW the erase is BeginPaint's, inside WM_PAINT.
    if ((flags & RDW_ERASENOW) && !(flags & RDW_UPDATENOW))
        for (HWND hwnd : tree) erase_now(hwnd);
    // The tree is in preorder, so parents paint before their children.
    if (flags & RDW_UPDATENOW) paint_now(tree);
    return TRUE;
}

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint)
{
    if (!lpPaint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *lpPaint = PAINTSTRUCT{};
    RECT area{};
    bool erase = false;
    HDC dc = nullptr;
    {
        Lock lock(state().lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        if (!window) return nullptr;
        // The area is taken before validate clears it.
        area = window->updatePending ? window->update : RECT{};
        erase = window->erasePending;
        // Validating at the start means an invalidation made during painting starts a new update
        // rather than being lost.
        validate(*window, nullptr);
        dc = open_window_dc(*window);
        if (!dc) return nullptr;
        // With nothing pending, the area is all zero and the clip excludes every pixel.
        IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    }
    // The background answered 0 when it was left for the painting to erase.
    const BOOL leftToErase = erase && send(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    lpPaint->hdc = dc;
    lpPaint->fErase = leftToErase;
    lpPaint->rcPaint = area;
    return dc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint)
{
    if (!lpPaint) return FALSE;
    // The DC goes back only if it was handed out for this same window; otherwise it stays open.
    ReleaseDC(hWnd, lpPaint->hdc);
    return TRUE;
}

HDC GetDC(HWND hWnd)
{
    State& st = state();
    Lock lock(st.lock);
    if (!hWnd) {
        HDC dc = win::CreateDisplayDC();
        // The screen DC is recorded with an empty entry, so ReleaseDC accepts it with a null
        // window handle.
        if (dc) st.dcs[dc] = DcEntry{};
        return dc;
    }
    std::shared_ptr<Window> window = live_window(hWnd);
    if (!window) return nullptr;
    return open_window_dc(*window);
}

HDC GetDCEx(HWND hWnd, HRGN, DWORD flags)
{
    constexpr DWORD kKnown = DCX_WINDOW | DCX_CACHE | DCX_NORESETATTRS | DCX_CLIPCHILDREN | DCX_CLIPSIBLINGS |
                             DCX_PARENTCLIP | DCX_LOCKWINDOWUPDATE;
    // The region is ignored, and the known flags are accepted without any effect; any other bit
    // fails.
    if (flags & ~kKnown) {
        SetLastError(ERROR_INVALID_FLAGS);
        return nullptr;
    }
    return GetDC(hWnd);
}

int ReleaseDC(HWND hWnd, HDC hDC)
{
    State& st = state();
    Lock lock(st.lock);
    auto it = st.dcs.find(hDC);
    // Only a DC handed out for that window (or for the screen) goes back.
    if (!hDC || it == st.dcs.end() || it->second.hwnd != hWnd) return 0;
    st.dcs.erase(it);
    DeleteDC(hDC);
    return 1;
}

HRESULT win::WriteWindowPng(HWND hWnd, LPCWSTR path)
{
    std::vector<DWORD> canvas;
    int width = 0;
    int height = 0;
    {
        Lock lock(state().lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        if (!window) return E_HANDLE;
        const RECT client = client_rect(*window);
        if (empty(client)) return E_INVALIDARG;
        // The client is not empty here, so width is at least 1 and the division is safe. Sizes
        // follow the same caps as ensure_surface, so the image shows at most what a surface could.
        width = std::min(client.right, kMaxSurfaceSide);
        height = static_cast<int>(std::min<long long>({client.bottom, kMaxSurfaceSide, kMaxSurfacePixels / width}));
        try {
            canvas.assign(static_cast<size_t>(width) * height, kBlankPixel);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // Composition reads the shared window tree, so it runs under the lock; encoding and file
        // writing happen after the lock is released.
        compose(*window, canvas, width, POINT{0, 0}, RECT{0, 0, width, height});
    }
    HDC dc = win::CreateSurfaceDC(reinterpret_cast<BYTE*>(canvas.data()), width, height,
                                  static_cast<ptrdiff_t>(width) * 4);
    if (!dc) return E_OUTOFMEMORY;
    // The canvas is a local vector that outlives the DC, which is deleted before returning.
    const HRESULT hr = win::WriteBitmapPng(dc, path);
    DeleteDC(dc);
    return hr;
}
