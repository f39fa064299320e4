/*
 * Registers a window class whose windows each host one control, with that window's ControlHost
 * kept in GWLP_USERDATA. On WM_CREATE the window text is read as a class id or ProgID, and a
 * COleSite is created, initialised, sized, advised and activated. WM_SIZE and WM_SETFOCUS are
 * passed on to the site, and WM_NCDESTROY removes the site and deletes the host. GetHostedControl
 * hands out the control only for windows of this class, and LastControlHostResult gives back the
 * last creation result on the calling thread.
 */
#include "ole/host.h"

#include <mutex>

#include "com/atl.h"
#include "com/combase.h"
#include "com/guid.h"
#include "ole/site.h"

namespace ole {

namespace {

// CreateWindow reports a failure only as a null window, so the HRESULT from WM_CREATE is kept per
// thread for LastControlHostResult.
thread_local HRESULT t_lastResult = S_OK;

// One host window's state: the site of its control and the place the control has.
class ControlHost final : public SiteContainer {
public:
    explicit ControlHost(HWND hwnd) : hwnd_(hwnd) {}
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    HWND ContainerWindow() override { return hwnd_; }
    RECT PositionOf(COleSite&) override { return place_; }
    void PositionChanged(COleSite&, const RECT& rect) override { place_ = rect; }

    HRESULT Make(LPCWSTR name)
    {
        if (!name || !*name) return E_INVALIDARG;
        CLSID clsid{};
        // A name beginning with '{' is parsed as a class id string; any other name is looked up as
        // a ProgID.
        HRESULT hr = name[0] == u'{' ? CLSIDFromString(name, &clsid) : CLSIDFromProgID(name, &clsid);
        if (FAILED(hr)) return hr;
        GetClientRect(hwnd_, &place_);
        hr = COleSite::Create(clsid, this, &site_);
        if (SUCCEEDED(hr)) hr = site_->InitNew();
        if (SUCCEEDED(hr)) hr = site_->SetExtent(ExtentOf(place_));
        if (SUCCEEDED(hr)) hr = site_->Advise();
        if (SUCCEEDED(hr)) hr = site_->Activate();
        // If any step fails, the partly built site is removed and site_ is left empty, so later
        // Resize, Focus and Control calls do nothing.
        if (FAILED(hr)) Remove();
        return hr;
    }

    void Resize(int cx, int cy)
    {
        // A size equal to the current place is skipped, so the site is not told again.
        if (!site_ || (place_.left == 0 && place_.top == 0 && place_.right == cx && place_.bottom == cy)) return;
        place_ = RECT{0, 0, cx, cy};
        (void)site_->SetExtent(ExtentOf(place_));
        (void)site_->Move(place_);
    }

    void Focus()
    {
        if (!site_) return;
        if (const HWND control = site_->ControlWindow()) SetFocus(control);
    }

    // site_ is emptied before site->Remove runs, so a nested call returns at once; the local
    // pointer drops the reference afterwards.
    void Remove()
    {
        if (!site_) return;
        CComPtr<COleSite> site;
        site.Attach(site_.Detach());
        site->Remove();
    }

    HRESULT Control(IUnknown** ppUnk) const
    {
        if (!site_ || !site_->Object()) return E_INVALIDARG;
        return site_->Object()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppUnk));
    }

private:
    static SIZEL ExtentOf(const RECT& rect)
    {
        return SIZEL{PixelsToHimetric(rect.right - rect.left), PixelsToHimetric(rect.bottom - rect.top)};
    }

    HWND hwnd_;
    RECT place_{0, 0, 0, 0};
    CComPtr<COleSite> site_;
};

ControlHost* HostOf(HWND hwnd) { return reinterpret_cast<ControlHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* host = new ControlHost(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
        t_lastResult = host->Make(cs ? cs->lpszName : nullptr);
        // Returning -1 makes CreateWindow fail. The window still receives WM_NCDESTROY, which
        // deletes the host.
        return SUCCEEDED(t_lastResult) ? 0 : -1;
    }
    case WM_SIZE:
        if (ControlHost* host = HostOf(hwnd)) host->Resize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_SETFOCUS:
        if (ControlHost* host = HostOf(hwnd)) host->Focus();
        return 0;
    case WM_NCDESTROY:
        // The control goes once its window has gone with the host's other children: taken
        // down from the host's WM_DESTROY, it would be released while its window still
        // has messages to come.
        if (ControlHost* host = HostOf(hwnd)) host->Remove();
        // Clearing the user data afterwards means any later lookup finds no host.
        delete HostOf(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

BOOL InitControlHosting()
{
    static std::once_flag once;
    static BOOL registered = FALSE;
    // The class is registered only once per process; every later call returns the first result, so
    // a failed registration is not retried.
    std::call_once(once, [] {
        WNDCLASSW wc{};
        // CS_GLOBALCLASS lets any module in the process create windows of this class.
        wc.style = CS_GLOBALCLASS;
        wc.lpfnWndProc = &HostWindowProc;
        wc.lpszClassName = kControlHostClass;
        registered = RegisterClassW(&wc) != 0 ? TRUE : FALSE;
    });
    return registered;
}

HRESULT GetHostedControl(HWND host, IUnknown** ppUnk)
{
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    // The window procedure is checked before GWLP_USERDATA is read as a ControlHost, because other
    // windows may keep their own values there.
    if (!host || !IsWindow(host) || GetWindowLongPtrW(host, GWLP_WNDPROC) !=
                                          reinterpret_cast<LONG_PTR>(&HostWindowProc))
        return E_INVALIDARG;
    const ControlHost* state = HostOf(host);
    return state ? state->Control(ppUnk) : E_INVALIDARG;
}

HRESULT LastControlHostResult() { return t_lastResult; }

}  // namespace ole
