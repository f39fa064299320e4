// Window classes, window objects and their lifetimes, the default window procedure,
// window longs, texts and geometry.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "../src/internal.h"
#include "WindowState.h"
#include "win/file.h"
#include "win/module.h"
#include "win/sync.h"
#include "win/text.h"

namespace win::wnd {

namespace {

// Extra bytes per class and per window are small on the platform; a larger request is
// refused rather than allocated for every window.
constexpr int kMaxExtraBytes = 40 * 1024;
// The size a top-level window gets for CW_USEDEFAULT.
constexpr int kDefaultWidth = 640;
// Applies only to top-level windows; a child given CW_USEDEFAULT starts with zero width and
// height.
constexpr int kDefaultHeight = 480;

// The class named by a string or by its atom, registered by that module, or global.
std::shared_ptr<WindowClass> find_class(LPCWSTR name, HINSTANCE instance)
{
    State& st = state();
    // Atoms match whatever module is named. Names match case-insensitively, preferring the
    // requesting module's own class, then a CS_GLOBALCLASS one, then one registered with no
    // module. For example, with "Edit" registered globally by module A and also by B, B gets its
    // own and any other module gets A's.
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) {
        const ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (auto& cls : st.classes)
            if (cls->atom == atom) return cls;
        return nullptr;
    }
    const std::u16string folded = win::detail::fold_case(name);
    std::shared_ptr<WindowClass> global;
    std::shared_ptr<WindowClass> anyModule;
    for (auto& cls : st.classes) {
        if (cls->folded != folded) continue;
        if (cls->info.hInstance == instance) return cls;
        // If several global classes share a name, the last registered one is kept.
        if (cls->info.style & CS_GLOBALCLASS) global = cls;
        if (!cls->info.hInstance) anyModule = cls;
    }
    return global ? global : anyModule;
}

// As find_class, setting ERROR_CLASS_DOES_NOT_EXIST when there is none.
std::shared_ptr<WindowClass> registered_class(LPCWSTR name, HINSTANCE instance)
{
    // Callers hold the lock, since the class list is shared.
    std::shared_ptr<WindowClass> cls = find_class(name, instance);
    if (!cls) SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return cls;
}

void collect_tree(HWND hwnd, std::vector<HWND>& preorder)
{
    std::shared_ptr<Window> window = find_window(hwnd);
    if (!window) return;
    // Preorder, parent before children; DestroyWindow relies on this to send WM_DESTROY to a
    // parent before its children.
    preorder.push_back(hwnd);
    for (HWND child : window->children) collect_tree(child, preorder);
}

// WM_NCDESTROY goes to the children before their parent.
void send_ncdestroy(HWND hwnd)
{
    std::vector<HWND> children;
    {
        Lock lock(state().lock);
        // The children are copied under the lock, which is released before sending, so handlers
        // run unlocked and may change the tree meanwhile.
        if (auto window = find_window(hwnd)) children = window->children;
    }
    for (HWND child : children) send_ncdestroy(child);
    send(hwnd, WM_NCDESTROY, 0, 0);
    // The window is forgotten only after its own WM_NCDESTROY, so its handle still resolves inside
    // that handler.
    Lock lock(state().lock);
    forget_window(hwnd);
}

bool extra_slot(const Window& window, int index, size_t size)
{
    // Comparing against size minus index means no sum can overflow. With 8 extra bytes, index 4
    // and width 4 fit, while index 4 and width 8 are refused. Negative indices that the switch did
    // not handle fail the first test.
    return index >= 0 && static_cast<size_t>(index) <= window.extra.size() &&
           size <= window.extra.size() - static_cast<size_t>(index);
}

// Gives a window field as a window long and, with a new value, replaces it. Styles are
// 32-bit values, sign-extended as the platform gives them.
template <class T>
LONG_PTR exchange(T& field, const LONG_PTR* newValue)
{
    LONG_PTR previous;
    if constexpr (std::is_pointer_v<T>)
        previous = reinterpret_cast<LONG_PTR>(field);
    else
        previous = std::is_same_v<T, DWORD> ? static_cast<LONG>(field) : static_cast<LONG_PTR>(field);
    // A null newValue makes this a pure read.
    if (!newValue) return previous;
    if constexpr (std::is_pointer_v<T>)
        field = reinterpret_cast<T>(*newValue);
    else
        field = static_cast<T>(*newValue);
    return previous;
}

// Reads or writes a window long of the given width; the previous value is returned.
LONG_PTR window_long(HWND hwnd, int index, size_t width, const LONG_PTR* newValue)
{
    State& st = state();
    // The read and the replacement happen under one lock, so other threads see them as one step.
    Lock lock(st.lock);
    std::shared_ptr<Window> window = live_window(hwnd);
    if (!window) return 0;
    // A null window procedure is refused, so a window always has a procedure to call.
    if (newValue && index == GWLP_WNDPROC && !*newValue) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC:
        return exchange(window->proc, newValue);
    case GWLP_HINSTANCE:
        return exchange(window->instance, newValue);
    case GWLP_HWNDPARENT:
        // Read-only here: owners are not changed after creation.
        if (newValue) break;
        // A child reports its parent and a top-level window its owner.
        return reinterpret_cast<LONG_PTR>(window->parent ? window->parent : window->owner);
    case GWLP_ID:
        return exchange(window->id, newValue);
    case GWL_STYLE:
        return exchange(window->style, newValue);
    case GWL_EXSTYLE:
        return exchange(window->exStyle, newValue);
    case GWLP_USERDATA:
        return exchange(window->userData, newValue);
    default:
        // Any other index is a byte offset into the window's extra bytes. width is sizeof(LONG)
        // for the LONG calls and sizeof(LONG_PTR) for the pointer calls.
        if (!extra_slot(*window, index, width)) break;
        LONG_PTR previous = 0;
        if (width == sizeof(LONG)) {
            LONG value;
            // memcpy is used because the offset need not be aligned for the type.
            std::memcpy(&value, window->extra.data() + index, sizeof value);
            previous = value;
            if (newValue) {
                value = static_cast<LONG>(*newValue);
                std::memcpy(window->extra.data() + index, &value, sizeof value);
            }
        } else {
            std::memcpy(&previous, window->extra.data() + index, sizeof previous);
            if (newValue) std::memcpy(window->extra.data() + index, newValue, sizeof *newValue);
        }
        return previous;
    }
    // Unknown indices and refused writes both return 0, so a real previous value of 0 can be told
    // apart only through the last error.
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

// Moves a point by the window's screen origin, forward (1) or back (-1).
BOOL shift_point(HWND hwnd, POINT* point, int direction)
{
    Lock lock(state().lock);
    std::shared_ptr<Window> window = live_window(hwnd);
    if (!window || !point) return FALSE;
    // The origin includes the window's own position. A client point (5,5) in a child at (10,20) of
    // a top-level window at (100,50) becomes (115,75).
    const POINT origin = screen_origin(*window);
    point->x += direction * origin.x;
    point->y += direction * origin.y;
    return TRUE;
}

std::u16string text_of(LPCWSTR text)
{
    // Null and integer-resource names both give an empty string.
    if (!text || IS_INTRESOURCE(text)) return {};
    return std::u16string(text, win::WideLength(text));
}

}  // namespace

State& state()
{
    // Never destroyed: threads ending after exit began still take their queues apart.
    static State* instance = new State;
    // The State is heap-allocated once and never freed, so it outlives every static destructor.
    return *instance;
}

std::shared_ptr<Window> find_window(HWND hwnd)
{
    // Callers hold the lock. This lookup sets no error; live_window is the version that reports a
    // bad handle.
    State& st = state();
    auto it = st.windows.find(hwnd);
    return it == st.windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> live_window(HWND hwnd)
{
    std::shared_ptr<Window> window = find_window(hwnd);
    if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

bool is_visible(const Window& window)
{
    const Window* w = &window;
    // A window is visible only when it and every ancestor carry WS_VISIBLE. A parent handle
    // missing from the table ends the walk with false.
    while (w) {
        if (!(w->style & WS_VISIBLE)) return false;
        if (!w->parent) return true;
        std::shared_ptr<Window> parent = find_window(w->parent);
        w = parent.get();
    }
    return false;
}

bool is_descendant(HWND ancestor, HWND hwnd)
{
    std::shared_ptr<Window> window = find_window(hwnd);
    // The test is strict: a window is not its own descendant, and owners do not count, only parent
    // links.
    while (window && window->parent) {
        if (window->parent == ancestor) return true;
        window = find_window(window->parent);
    }
    return false;
}

POINT screen_origin(const Window& window)
{
    POINT origin{window.rect.left, window.rect.top};
    // Each rect is in its parent's client coordinates, so the offsets of all ancestors are summed.
    for (std::shared_ptr<Window> parent = find_window(window.parent); parent; parent = find_window(parent->parent)) {
        origin.x += parent->rect.left;
        origin.y += parent->rect.top;
    }
    return origin;
}

RECT client_rect(const Window& window)
{
    // There is no non-client frame: the client area is exactly the window rect moved to 0,0.
    return RECT{0, 0, window.rect.right - window.rect.left, window.rect.bottom - window.rect.top};
}

void forget_window(HWND hwnd)
{
    // Callers hold the lock. The local shared_ptr keeps the Window alive until the end, even
    // though its table entry is erased last.
    State& st = state();
    std::shared_ptr<Window> window = find_window(hwnd);
    if (!window) return;
    if (auto parent = find_window(window->parent)) std::erase(parent->children, hwnd);
    for (HWND child : window->children)
        if (auto c = find_window(child)) c->parent = nullptr;
    // Keeps the class's window count, which UnregisterClassW checks, in step.
    window->cls->windows--;
    ThreadQueue& queue = *window->queue;
    // Posted messages and timers for the handle are dropped so none is delivered after it is gone.
    std::erase_if(queue.posted, [&](const MSG& msg) { return msg.hwnd == hwnd; });
    std::erase_if(queue.timers, [&](const Timer& timer) { return timer.hwnd == hwnd; });
    if (queue.capture == hwnd) queue.capture = nullptr;
    if (queue.focus == hwnd) queue.focus = nullptr;
    if (queue.mouse.over == hwnd) queue.mouse.over = nullptr;
    if (queue.mouse.tracked == hwnd) {
        queue.mouse.tracked = nullptr;
        queue.mouse.leave = false;
        queue.mouse.hover = false;
    }
    st.windows.erase(hwnd);
}

}  // namespace win::wnd

using namespace win::wnd;

ATOM RegisterClassW(const WNDCLASSW* lpWndClass)
{
    // These checks need no lock: a class name must be a real string, and both extra byte counts
    // must lie between 0 and kMaxExtraBytes.
    if (!lpWndClass || !lpWndClass->lpfnWndProc || !lpWndClass->lpszClassName ||
        IS_INTRESOURCE(lpWndClass->lpszClassName) || lpWndClass->cbWndExtra < 0 ||
        lpWndClass->cbWndExtra > kMaxExtraBytes || lpWndClass->cbClsExtra < 0 ||
        lpWndClass->cbClsExtra > kMaxExtraBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    State& st = state();
    Lock lock(st.lock);
    const std::u16string name = text_of(lpWndClass->lpszClassName);
    const std::u16string folded = win::detail::fold_case(name);
    // Duplicates are checked per module: different modules may register the same name, but a case
    // difference alone does not make a new name.
    for (auto& cls : st.classes) {
        if (cls->folded == folded && cls->info.hInstance == lpWndClass->hInstance) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = name;
    cls->folded = folded;
    cls->info = *lpWndClass;
    // The stored WNDCLASSW points at the class's own copies, so the caller's buffers may go away;
    // GetClassInfoW hands out these pointers.
    cls->info.lpszClassName = cls->name.c_str();
    // An integer-resource menu name stays in info as the caller gave it.
    if (lpWndClass->lpszMenuName && !IS_INTRESOURCE(lpWndClass->lpszMenuName)) {
        cls->menuName = text_of(lpWndClass->lpszMenuName);
        cls->info.lpszMenuName = cls->menuName.c_str();
    }
    cls->atom = st.nextAtom++;
    st.classes.push_back(cls);
    return cls->atom;
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance)
{
    State& st = state();
    Lock lock(st.lock);
    std::shared_ptr<WindowClass> cls = registered_class(lpClassName, hInstance);
    if (!cls) return FALSE;
    // A class cannot go while any of its windows is still in the table.
    if (cls->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    std::erase(st.classes, cls);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, WNDCLASSW* lpWndClass)
{
    // The built-in control classes are registered first, so they can be queried before any window
    // exists.
    win::dlg::ensure_system_classes();
    if (!lpWndClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lock lock(state().lock);
    std::shared_ptr<WindowClass> cls = registered_class(lpClassName, hInstance);
    if (!cls) return FALSE;
    *lpWndClass = cls->info;
    // The class atom serves as the success value.
    return cls->atom;
}

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    // The platform's control classes exist in every process, as the system's do.
    win::dlg::ensure_system_classes();
    State& st = state();
    Lock lock(st.lock);
    std::shared_ptr<WindowClass> cls = find_class(lpClassName, hInstance);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const bool child = (dwStyle & WS_CHILD) != 0;
    // A bad parent handle fails with ERROR_INVALID_WINDOW_HANDLE from live_window.
    if (hWndParent && !live_window(hWndParent)) return nullptr;
    if (child && !hWndParent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    // CW_USEDEFAULT in X also resets Y, whatever Y held.
    if (X == CW_USEDEFAULT) X = Y = 0;
    // CW_USEDEFAULT in nWidth also replaces nHeight.
    if (nWidth == CW_USEDEFAULT) {
        nWidth = child ? 0 : kDefaultWidth;
        nHeight = child ? 0 : kDefaultHeight;
    }
    // Negative sizes become zero; CREATESTRUCT, WM_SIZE and the rect all use the clamped values.
    nWidth = std::max(nWidth, 0);
    nHeight = std::max(nHeight, 0);

    auto window = std::make_shared<Window>();
    // Each window takes the next handle value, four apart.
    window->handle = reinterpret_cast<HWND>(st.nextHandle);
    st.nextHandle += 4;
    window->cls = cls;
    // The window belongs to the creating thread's queue; DestroyWindow refuses calls from other
    // threads.
    window->queue = current_queue(lock);
    window->proc = cls->info.lpfnWndProc;
    window->instance = hInstance;
    // The window is created hidden and shown once it exists.
    window->style = dwStyle & ~WS_VISIBLE;
    window->exStyle = dwExStyle;
    window->extra.assign(static_cast<size_t>(cls->info.cbWndExtra), 0);
    if (child) {
        window->parent = hWndParent;
        // For a child, hMenu is its control id; for a top-level window, it only reaches the
        // CREATESTRUCT.
        window->id = reinterpret_cast<LONG_PTR>(hMenu);
        // Appending keeps children in creation order, which compose and GetWindow follow.
        find_window(hWndParent)->children.push_back(window->handle);
    } else {
        window->owner = hWndParent;
    }
    window->rect = RECT{X, Y, X + nWidth, Y + nHeight};
    const HWND hwnd = window->handle;
    cls->windows++;
    st.windows.emplace(hwnd, window);
    // The window is in the table before any message is sent, so creation handlers can use its
    // handle. The lock is dropped so they can call back into functions that take it.
    lock.unlock();

    // cs lives on this stack frame and is valid only during WM_NCCREATE and WM_CREATE; its strings
    // are the caller's pointers.
    CREATESTRUCTW cs{};
    cs.lpCreateParams = lpParam;
    cs.hInstance = hInstance;
    cs.hMenu = hMenu;
    cs.hwndParent = hWndParent;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.x = X;
    cs.y = Y;
    // The style passed on still includes WS_VISIBLE, although the window itself starts hidden.
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpWindowName;
    cs.lpszClass = lpClassName;
    cs.dwExStyle = dwExStyle;
    const LPARAM csParam = reinterpret_cast<LPARAM>(&cs);

    // Refusing WM_NCCREATE means the window gets no WM_CREATE or WM_DESTROY, only WM_NCDESTROY,
    // before removal. DefWindowProcW stores the title here, so a procedure that does not forward
    // this message leaves the text empty.
    if (!send(hwnd, WM_NCCREATE, 0, csParam)) {
        send(hwnd, WM_NCDESTROY, 0, 0);
        Lock relock(st.lock);
        forget_window(hwnd);
        return nullptr;
    }
    // -1 from WM_CREATE destroys the window through the full DestroyWindow path.
    if (send(hwnd, WM_CREATE, 0, csParam) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // Any handler may destroy the window, so its existence is checked again after each step.
    if (!IsWindow(hwnd)) return nullptr;
    // MAKELPARAM packs 16 bits each of width and height.
    send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(nWidth, nHeight));
    send(hwnd, WM_MOVE, 0, MAKELPARAM(X, Y));
    if (child && !(dwExStyle & WS_EX_NOPARENTNOTIFY))
        send(hWndParent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, reinterpret_cast<ULONG_PTR>(hMenu)),
             reinterpret_cast<LPARAM>(hwnd));
    // Showing goes through ShowWindow, so WM_SHOWWINDOW and the repaint of the whole tree happen
    // as for a later show.
    if ((dwStyle & WS_VISIBLE) && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hWnd)
{
    State& st = state();
    Lock lock(st.lock);
    std::shared_ptr<Window> window = live_window(hWnd);
    if (!window) return FALSE;
    // Only the thread that created the window may destroy it.
    if (window->queue != current_queue(lock)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A second call while destruction is under way, for example from a WM_DESTROY handler, returns
    // TRUE without repeating anything.
    if (window->destroying) return TRUE;
    window->destroying = true;
    const HWND parent = window->parent;
    const bool notifyParent = parent && !(window->exStyle & WS_EX_NOPARENTNOTIFY);
    const LONG_PTR id = window->id;
    ThreadQueue& queue = *window->queue;
    // Focus or capture anywhere inside the subtree is moved out, not only when it is on the window
    // itself.
    const bool hasFocus = queue.focus && (queue.focus == hWnd || is_descendant(hWnd, queue.focus));
    const bool hasCapture = queue.capture && (queue.capture == hWnd || is_descendant(hWnd, queue.capture));
    lock.unlock();

    if (notifyParent)
        send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<ULONG_PTR>(id)),
             reinterpret_cast<LPARAM>(hWnd));
    // Focus goes back to the parent, and the capture is given up, while the window can
    // still answer.
    if (hasFocus) SetFocus(parent);
    // Both changes are made before hiding, so the window can still answer the messages they send.
    if (hasCapture) ReleaseCapture();

    lock.lock();
    // The window is hidden before WM_DESTROY, so visibility checks from handlers already see it
    // gone.
    window->style &= ~WS_VISIBLE;
    std::vector<HWND> tree;
    collect_tree(hWnd, tree);
    for (HWND hwnd : tree) {
        if (auto w = find_window(hwnd)) {
            w->destroying = true;
            // The whole subtree is marked and loses its pending paint, so no WM_PAINT reaches it
            // and FindWindowW skips it.
            w->updatePending = w->internalPaint = w->erasePending = false;
        }
    }
    lock.unlock();
    // WM_DESTROY goes to the window before its children.
    for (HWND hwnd : tree) send(hwnd, WM_DESTROY, 0, 0);
    // Children get WM_NCDESTROY before their parent, the reverse of WM_DESTROY.
    send_ncdestroy(hWnd);
    return TRUE;
}

BOOL IsWindow(HWND hWnd)
{
    Lock lock(state().lock);
    // A handle stays valid until forget_window removes it, so a window still exists during
    // WM_DESTROY and WM_NCDESTROY.
    return find_window(hWnd) ? TRUE : FALSE;
}

BOOL IsChild(HWND hWndParent, HWND hWnd)
{
    Lock lock(state().lock);
    return is_descendant(hWndParent, hWnd) ? TRUE : FALSE;
}

HWND GetParent(HWND hWnd)
{
    Lock lock(state().lock);
    std::shared_ptr<Window> window = live_window(hWnd);
    if (!window) return nullptr;
    if (window->parent) return window->parent;
    // A top-level window reports its owner only when it has WS_POPUP; otherwise the result is
    // null.
    return (window->style & WS_POPUP) ? window->owner : nullptr;
}

DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* lpdwProcessId)
{
    Lock lock(state().lock);
    std::shared_ptr<Window> window = live_window(hWnd);
    if (!window) return 0;
    // The process id comes from getpid and the thread id from the window's queue.
    if (lpdwProcessId) *lpdwProcessId = static_cast<DWORD>(getpid());
    return window->queue->threadId;
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    State& st = state();
    // Each case takes the lock only around its reads and writes, releasing it before any send,
    // since sends run window procedures.
    switch (Msg) {
    case WM_NCCREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        Lock lock(st.lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        if (!window) return FALSE;
        // The title comes from the CREATESTRUCT; an integer-resource title gives empty text.
        if (cs) window->text = text_of(cs->lpszName);
        return TRUE;
    }
    case WM_SETTEXT: {
        Lock lock(st.lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        if (!window) return FALSE;
        window->text = text_of(reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        Lock lock(st.lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        // A zero-length buffer returns 0 without writing.
        if (!window || !buffer || wParam == 0) return 0;
        // wParam counts the terminator. For example, "Hello" with wParam 4 copies "Hel", adds a
        // terminator and returns 3.
        const size_t count = std::min<size_t>(window->text.size(), wParam - 1);
        std::copy_n(window->text.data(), count, buffer);
        buffer[count] = 0;
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH: {
        Lock lock(st.lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        return window ? static_cast<LRESULT>(window->text.size()) : 0;
    }
    case WM_SETICON:
    case WM_GETICON: {
        // Only ICON_SMALL and ICON_BIG are accepted, and they index icons directly. WM_SETICON
        // replaces the slot; both messages return the previous icon.
        if (wParam != ICON_SMALL && wParam != ICON_BIG) return 0;
        Lock lock(st.lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        if (!window) return 0;
        HICON& slot = window->icons[wParam];
        const HICON previous = slot;
        if (Msg == WM_SETICON) slot = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The default painting only validates: BeginPaint clears the update state and EndPaint
        // releases the DC, so the window stops getting WM_PAINT.
        if (BeginPaint(hWnd, &ps)) EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = nullptr;
        RECT rc{};
        {
            Lock lock(st.lock);
            std::shared_ptr<Window> window = live_window(hWnd);
            if (!window) return 0;
            brush = window->cls->info.hbrBackground;
            rc = client_rect(*window);
        }
        // Answering 0 leaves the erase to the painting, which BeginPaint reports as fErase TRUE.
        if (!brush || !wParam) return 0;
        return FillRect(reinterpret_cast<HDC>(wParam), &rc, brush) ? 1 : 0;
    }
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!pos) return 0;
        // SetWindowPos marks unchanged position and size with these flags, so WM_MOVE and WM_SIZE
        // follow only real changes. x and y are in parent client coordinates.
        if (!(pos->flags & SWP_NOCLIENTMOVE)) send(hWnd, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
        if (!(pos->flags & SWP_NOCLIENTSIZE)) send(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(pos->cx, pos->cy));
        return 0;
    }
    case WM_CLOSE:
        // The default answer to WM_CLOSE is to destroy the window.
        DestroyWindow(hWnd);
        return 0;
    case WM_SETCURSOR: {
        // The parent decides first; then the class cursor shows over the client area.
        HWND parent = nullptr;
        HCURSOR cursor = nullptr;
        {
            Lock lock(st.lock);
            std::shared_ptr<Window> window = live_window(hWnd);
            if (!window) return FALSE;
            parent = window->parent;
            cursor = window->cls->info.hCursor;
        }
        // A parent that answers TRUE stops the search, and the child's class cursor is not set.
        if (parent && send(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        constexpr WORD kClientArea = 1;
        // The class cursor is set only over the client area; elsewhere FALSE lets the caller
        // decide.
        if (LOWORD(lParam) == kClientArea && cursor) {
            SetCursor(cursor);
            return TRUE;
        }
        return FALSE;
    }
    case WM_RBUTTONUP: {
        // The click becomes a context-menu request at the same point, in screen
        // coordinates, naming the window clicked; not when its press opened a popup menu,
        // whose loop took the release.
        if (release_taken_by_menu(hWnd)) return 0;
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // lParam holds client coordinates; a failed conversion sends nothing.
        if (!ClientToScreen(hWnd, &at)) return 0;
        // The request then climbs to the parents through the WM_CONTEXTMENU case below.
        send(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(at.x, at.y));
        return 0;
    }
    case WM_CONTEXTMENU: {
        // A child leaves the request to its parent, unchanged.
        HWND parent = nullptr;
        {
            Lock lock(st.lock);
            std::shared_ptr<Window> window = live_window(hWnd);
            if (!window) return 0;
            // Only WS_CHILD windows forward the request; a top-level window ends the chain.
            if (window->style & WS_CHILD) parent = window->parent;
        }
        if (parent) send(parent, WM_CONTEXTMENU, wParam, lParam);
        return 0;
    }
    default:
        // Messages not handled here are answered with 0.
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // A null procedure returns 0 without any call.
    if (!lpPrevWndFunc) return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

// The pointer-sized versions read and write sizeof(LONG_PTR) bytes of extra data; the LONG
// versions read and write sizeof(LONG).
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) { return window_long(hWnd, nIndex, sizeof(LONG_PTR), nullptr); }

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    return window_long(hWnd, nIndex, sizeof(LONG_PTR), &dwNewLong);
}

LONG GetWindowLongW(HWND hWnd, int nIndex)
{
    return static_cast<LONG>(window_long(hWnd, nIndex, sizeof(LONG), nullptr));
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong)
{
    // The value widens with its sign before going through the shared code.
    const LONG_PTR value = dwNewLong;
    return static_cast<LONG>(window_long(hWnd, nIndex, sizeof(LONG), &value));
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString)
{
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The text is set through WM_SETTEXT, so the window's procedure decides; a handler that
    // returns 0 makes this FALSE.
    return send(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount)
{
    // A non-positive size returns 0 without writing anything.
    if (!lpString || nMaxCount <= 0) return 0;
    lpString[0] = 0;
    {
        // Another thread's window is read directly, without waiting for that thread.
        Lock lock(state().lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        if (!window) return 0;
        if (window->queue != current_queue(lock)) {
            // The copy truncates to nMaxCount - 1 characters, as in WM_GETTEXT, and the window's
            // procedure is not asked.
            const size_t count = std::min<size_t>(window->text.size(), static_cast<size_t>(nMaxCount) - 1);
            std::copy_n(window->text.data(), count, lpString);
            lpString[count] = 0;
            return static_cast<int>(count);
        }
    }
    // On the owning thread, the text comes through WM_GETTEXT, so the procedure may answer
    // differently.
    return static_cast<int>(send(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

// The length always goes through WM_GETTEXTLENGTH, even for another thread's window.
int GetWindowTextLengthW(HWND hWnd) { return static_cast<int>(send(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL GetClientRect(HWND hWnd, RECT* lpRect)
{
    Lock lock(state().lock);
    std::shared_ptr<Window> window = live_window(hWnd);
    if (!window || !lpRect) return FALSE;
    *lpRect = client_rect(*window);
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, RECT* lpRect)
{
    Lock lock(state().lock);
    std::shared_ptr<Window> window = live_window(hWnd);
    if (!window || !lpRect) return FALSE;
    const POINT origin = screen_origin(*window);
    const RECT client = client_rect(*window);
    *lpRect = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, POINT* lpPoint) { return shift_point(hWnd, lpPoint, 1); }

BOOL ScreenToClient(HWND hWnd, POINT* lpPoint) { return shift_point(hWnd, lpPoint, -1); }

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    // With bRepaint FALSE, SWP_NOREDRAW keeps a resize from invalidating the window.
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0u : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    State& st = state();
    WINDOWPOS pos{};
    {
        Lock lock(st.lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        if (!window) return FALSE;
        const RECT& r = window->rect;
        pos.hwnd = hWnd;
        pos.hwndInsertAfter = hWndInsertAfter;
        // Kept values are filled in so WM_WINDOWPOSCHANGING sees the full target, not the ignored
        // arguments.
        pos.x = (uFlags & SWP_NOMOVE) ? r.left : X;
        pos.y = (uFlags & SWP_NOMOVE) ? r.top : Y;
        pos.cx = (uFlags & SWP_NOSIZE) ? r.right - r.left : cx;
        pos.cy = (uFlags & SWP_NOSIZE) ? r.bottom - r.top : cy;
        // The caller's client flags are dropped; below they are set only from what actually
        // changed.
        pos.flags = uFlags & ~(SWP_NOCLIENTMOVE | SWP_NOCLIENTSIZE);
    }
    // The handler may edit pos, and its edits are what get applied.
    send(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    {
        Lock lock(st.lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        // The handler may have destroyed the window, so it is looked up again.
        if (!window) return FALSE;
        // Negative sizes from the caller or the handler become zero.
        pos.cx = std::max(pos.cx, 0);
        pos.cy = std::max(pos.cy, 0);
        const RECT old = window->rect;
        const bool moved = pos.x != old.left || pos.y != old.top;
        const bool sized = pos.cx != old.right - old.left || pos.cy != old.bottom - old.top;
        window->rect = RECT{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
        // Only the topmost bit of top-level windows changes; sibling order never moves, and other
        // insert-after values have no effect.
        if (!(pos.flags & SWP_NOZORDER) && !window->parent) {
            if (pos.hwndInsertAfter == HWND_TOPMOST) window->exStyle |= WS_EX_TOPMOST;
            if (pos.hwndInsertAfter == HWND_NOTOPMOST) window->exStyle &= ~WS_EX_TOPMOST;
        }
        // For example, a pure resize sets SWP_NOCLIENTMOVE, so the default WM_WINDOWPOSCHANGED
        // handling sends WM_SIZE but not WM_MOVE.
        if (!moved) pos.flags |= SWP_NOCLIENTMOVE;
        if (!sized) pos.flags |= SWP_NOCLIENTSIZE;
        // A surface already drawn on follows the new size at once; DCs still open on the old
        // one keep it to themselves.
        if (sized && window->surface) ensure_surface(*window);
        // Visibility is taken before the show and hide flags, so a window that just became visible
        // is repainted whole.
        const bool wasVisible = is_visible(*window);
        if (pos.flags & SWP_SHOWWINDOW) window->style |= WS_VISIBLE;
        if (pos.flags & SWP_HIDEWINDOW) window->style &= ~WS_VISIBLE;
        if (!is_visible(*window)) {
            // A hidden window keeps no pending paint, since nothing of it can be seen.
            window->updatePending = window->erasePending = window->internalPaint = false;
        } else if ((sized && !(pos.flags & SWP_NOREDRAW)) || !wasVisible) {
            // A new size is repainted as a whole (the update area is one rectangle).
            invalidate(*window, nullptr, true);
        }
    }
    // Sent unlocked with the final pos, including the computed client flags.
    send(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    State& st = state();
    bool wasVisible = false;
    HWND parent = nullptr;
    bool focusInside = false;
    {
        Lock lock(st.lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        if (!window) return FALSE;
        // This is the window's own WS_VISIBLE flag, not the visibility of its ancestors.
        wasVisible = (window->style & WS_VISIBLE) != 0;
        parent = window->parent;
        const HWND focus = window->queue->focus;
        focusInside = focus && (focus == hWnd || is_descendant(hWnd, focus));
    }
    // Every command other than SW_HIDE shows the window.
    const bool show = nCmdShow != SW_HIDE;
    // Asking for the current state sends nothing and returns that state.
    if (show == wasVisible) return wasVisible ? TRUE : FALSE;
    send(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // Focus leaves the subtree before it is hidden.
    if (!show && focusInside) SetFocus(parent);
    // SetWindowPos changes the flag, handles the window's own repaint and sends
    // WM_WINDOWPOSCHANGED.
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    if (show) {
        // The children that were waiting for their parent to show are now seen as well.
        Lock lock(st.lock);
        std::vector<HWND> tree;
        collect_tree(hWnd, tree);
        // Descendants that are now visible get a full invalidation with erase.
        for (HWND hwnd : tree)
            if (auto w = find_window(hwnd); w && is_visible(*w)) invalidate(*w, nullptr, true);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd)
{
    Lock lock(state().lock);
    std::shared_ptr<Window> window = find_window(hWnd);
    // Ancestors count: a window whose parent is hidden is not visible.
    return window && is_visible(*window) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    bool wasDisabled = false;
    {
        Lock lock(state().lock);
        std::shared_ptr<Window> window = live_window(hWnd);
        if (!window) return FALSE;
        wasDisabled = (window->style & WS_DISABLED) != 0;
        // For example, enabling a window that is already enabled returns FALSE and sends no
        // WM_ENABLE.
        if (wasDisabled == !bEnable) return wasDisabled ? TRUE : FALSE;
        if (bEnable)
            window->style &= ~WS_DISABLED;
        else
            window->style |= WS_DISABLED;
    }
    send(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    // Returns the previous state: TRUE when the window was disabled before.
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    Lock lock(state().lock);
    std::shared_ptr<Window> window = find_window(hWnd);
    // Only the window's own flag counts; a disabled parent does not disable it here.
    return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    Lock lock(state().lock);
    std::shared_ptr<Window> window = live_window(hWnd);
    if (!window) return nullptr;
    switch (uCmd) {
    case GW_CHILD:
        // Gives the earliest-created child still in the table.
        for (HWND child : window->children)
            if (find_window(child)) return child;
        return nullptr;
    case GW_OWNER:
        // A child reports no owner.
        return window->parent ? nullptr : window->owner;
    case GW_HWNDNEXT: {
        std::shared_ptr<Window> parent = window->parent ? find_window(window->parent) : nullptr;
        // A top-level window has no next sibling here.
        if (!parent) return nullptr;
        auto it = std::find(parent->children.begin(), parent->children.end(), hWnd);
        for (++it; it < parent->children.end(); ++it)
            if (find_window(*it)) return *it;
        return nullptr;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount)
{
    Lock lock(state().lock);
    std::shared_ptr<Window> window = live_window(hWnd);
    if (!window || !lpClassName || nMaxCount <= 0) return 0;
    const std::u16string& name = window->cls->name;
    // Truncates to nMaxCount - 1 characters and returns the count copied, without the terminator.
    const size_t count = std::min<size_t>(name.size(), static_cast<size_t>(nMaxCount) - 1);
    std::copy_n(name.data(), count, lpClassName);
    lpClassName[count] = 0;
    return static_cast<int>(count);
}

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    // Only string class names are searched; atoms find nothing.
    if (!lpClassName || IS_INTRESOURCE(lpClassName)) return nullptr;
    const std::u16string folded = win::detail::fold_case(lpClassName);
    Lock lock(state().lock);
    for (const auto& [handle, window] : state().windows) {
        // Only top-level windows not being destroyed match, and the class name is compared
        // case-insensitively.
        if (window->parent || window->destroying || window->cls->folded != folded) continue;
        // The title must match exactly, case included; a null title matches any window.
        if (lpWindowName && window->text != std::u16string(lpWindowName)) continue;
        return handle;
    }
    return nullptr;
}
