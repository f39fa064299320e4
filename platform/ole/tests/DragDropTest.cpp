// The drop targets of windows: one per window, held while registered, refused for what
// is not a live window, and registered again after a revoke (a control's window comes
// and goes with in-place activation).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/atl.h"
#include "ole/ole2.h"
#include "testing/support.h"

namespace {

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

class Target : public IDropTarget {
public:
    static constexpr com::InterfaceEntry interfaces[] = {com::Entry<Target, IDropTarget>()};

    explicit Target(std::string name) : name_(std::move(name)) {}
    void FinalRelease()
    {
        Log().push_back(name_ + " released");
        // A target whose end takes another window's registration with it.
        if (revokeOnRelease) Log().push_back(name_ + " revokes: " + qeltest::HResultText(RevokeDragDrop(revokeOnRelease)));
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* pdwEffect) override
    {
        if (!pdwEffect) return E_POINTER;
        *pdwEffect = DROPEFFECT_COPY;
        Log().push_back(name_ + " enter");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }

    HWND revokeOnRelease = nullptr;

private:
    std::string name_;
};

// A target with one reference, the test's.
CComPtr<IDropTarget> MakeTarget(const std::string& name, com::Object<Target>** object = nullptr)
{
    com::Object<Target>* made = nullptr;
    EXPECT_HR(S_OK, com::Object<Target>::CreateInstance(&made, name));
    if (object) *object = made;
    CComPtr<IDropTarget> target(static_cast<IDropTarget*>(made));
    made->Release();
    return target;
}

ULONG RefsOf(IUnknown* p)
{
    p->AddRef();
    return p->Release();
}

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// A window that registers its target when it is created and revokes it when it is
// destroyed, as a control's window does; what the calls answered goes to the log.
LRESULT CALLBACK ControlProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        Log().push_back("create: " + qeltest::HResultText(RegisterDragDrop(h, static_cast<IDropTarget*>(cs->lpCreateParams))));
    } else if (m == WM_DESTROY) {
        Log().push_back("destroy: " + qeltest::HResultText(RevokeDragDrop(h)));
    }
    return DefWindowProcW(h, m, w, l);
}

class DragDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().clear();
        for (auto [name, proc] : {std::pair{u"DragDropTestPlain", &PlainProc}, {u"DragDropTestControl", &ControlProc}}) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = proc;
            wc.lpszClassName = name;
            RegisterClassW(&wc);
        }
    }
    HWND window(IDropTarget* target = nullptr)
    {
        const HWND h = CreateWindowExW(0, target ? u"DragDropTestControl" : u"DragDropTestPlain", u"", 0, 0, 0, 100,
                                       100, nullptr, nullptr, nullptr, target);
        EXPECT_NE(nullptr, h);
        return h;
    }
};

TEST_F(DragDropTest, AWindowHoldsItsTargetUntilRevoked)
{
    const HWND h = window();
    CComPtr<IDropTarget> target = MakeTarget("a");
    EXPECT_EQ(1u, RefsOf(target));
    EXPECT_EQ(nullptr, ole::DropTargetOf(h).p);

    ASSERT_HR(S_OK, RegisterDragDrop(h, target));
    EXPECT_EQ(2u, RefsOf(target));
    EXPECT_EQ(target.p, ole::DropTargetOf(h).p);
    // A drag over the window reaches the target.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_HR(S_OK, ole::DropTargetOf(h)->DragEnter(nullptr, MK_LBUTTON, POINTL{5, 5}, &effect));
    EXPECT_EQ(DROPEFFECT_COPY, effect);

    // A second registration is refused and the first stays.
    CComPtr<IDropTarget> other = MakeTarget("b");
    EXPECT_HR(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(h, other));
    EXPECT_HR(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(h, target));
    EXPECT_EQ(1u, RefsOf(other));
    EXPECT_EQ(2u, RefsOf(target));
    EXPECT_EQ(target.p, ole::DropTargetOf(h).p);

    ASSERT_HR(S_OK, RevokeDragDrop(h));
    EXPECT_EQ(1u, RefsOf(target));
    EXPECT_EQ(nullptr, ole::DropTargetOf(h).p);
    EXPECT_HR(DRAGDROP_E_NOTREGISTERED, RevokeDragDrop(h));

    // Registered again after the revoke, with another target this time.
    ASSERT_HR(S_OK, RegisterDragDrop(h, other));
    EXPECT_EQ(other.p, ole::DropTargetOf(h).p);
    ASSERT_HR(S_OK, RevokeDragDrop(h));
    EXPECT_EQ(std::vector<std::string>{"a enter"}, Log());
    DestroyWindow(h);
}

TEST_F(DragDropTest, WhatIsNotALiveWindowIsRefused)
{
    CComPtr<IDropTarget> target = MakeTarget("a");
    const HWND dead = window();
    DestroyWindow(dead);
    const HWND live = window();
    struct Case {
        const char* what;
        HWND hwnd;
    } cases[] = {
        {"null", nullptr},
        {"destroyed", dead},
        {"made up", reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7FFF0004u))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_HR(DRAGDROP_E_INVALIDHWND, RegisterDragDrop(c.hwnd, target));
        EXPECT_HR(DRAGDROP_E_INVALIDHWND, RevokeDragDrop(c.hwnd));
        EXPECT_EQ(nullptr, ole::DropTargetOf(c.hwnd).p);
    }
    EXPECT_HR(E_INVALIDARG, RegisterDragDrop(live, nullptr));
    EXPECT_HR(DRAGDROP_E_NOTREGISTERED, RevokeDragDrop(live));
    EXPECT_EQ(1u, RefsOf(target));
    DestroyWindow(live);
}

TEST_F(DragDropTest, EachWindowHasItsOwn)
{
    CComPtr<IDropTarget> a = MakeTarget("a");
    CComPtr<IDropTarget> b = MakeTarget("b");
    const HWND ha = window();
    const HWND hb = window();
    ASSERT_HR(S_OK, RegisterDragDrop(ha, a));
    ASSERT_HR(S_OK, RegisterDragDrop(hb, b));
    EXPECT_EQ(a.p, ole::DropTargetOf(ha).p);
    EXPECT_EQ(b.p, ole::DropTargetOf(hb).p);
    ASSERT_HR(S_OK, RevokeDragDrop(ha));
    EXPECT_EQ(nullptr, ole::DropTargetOf(ha).p);
    EXPECT_EQ(b.p, ole::DropTargetOf(hb).p);
    ASSERT_HR(S_OK, RevokeDragDrop(hb));
    DestroyWindow(ha);
    DestroyWindow(hb);
}

// Registered in WM_CREATE and revoked in WM_DESTROY, where the window still counts as
// live, through two activations of the same target.
TEST_F(DragDropTest, RegisteredWithTheWindowAndRevokedAsItGoes)
{
    CComPtr<IDropTarget> target = MakeTarget("a");
    for (int cycle = 0; cycle < 2; ++cycle) {
        const HWND h = window(target);
        EXPECT_EQ(target.p, ole::DropTargetOf(h).p);
        EXPECT_EQ(2u, RefsOf(target));
        DestroyWindow(h);
        EXPECT_EQ(1u, RefsOf(target));
    }
    const std::string ok = qeltest::HResultText(S_OK);
    EXPECT_EQ((std::vector<std::string>{"create: " + ok, "destroy: " + ok, "create: " + ok, "destroy: " + ok}), Log());
}

// A window destroyed while registered does not keep its target for ever: the next use of
// the registrations finds it gone and lets the target go.
TEST_F(DragDropTest, ATargetOfADestroyedWindowIsLetGo)
{
    CComPtr<IDropTarget> target = MakeTarget("a");
    const HWND h = window();
    ASSERT_HR(S_OK, RegisterDragDrop(h, target));
    DestroyWindow(h);
    EXPECT_EQ(nullptr, ole::DropTargetOf(h).p);
    EXPECT_EQ(1u, RefsOf(target));
    EXPECT_HR(DRAGDROP_E_INVALIDHWND, RevokeDragDrop(h));
}

// The last release of a target may itself revoke another window's target: the
// registrations are not held while a target is released.
TEST_F(DragDropTest, ATargetsLastReleaseMayRevokeAnother)
{
    const HWND first = window();
    const HWND second = window();
    com::Object<Target>* object = nullptr;
    {
        CComPtr<IDropTarget> a = MakeTarget("a", &object);
        object->revokeOnRelease = second;
        ASSERT_HR(S_OK, RegisterDragDrop(first, a));
    }
    CComPtr<IDropTarget> b = MakeTarget("b");
    ASSERT_HR(S_OK, RegisterDragDrop(second, b));
    b.Release();
    ASSERT_HR(S_OK, RevokeDragDrop(first));
    EXPECT_EQ((std::vector<std::string>{"a released", "b released", "a revokes: " + qeltest::HResultText(S_OK)}), Log());
    EXPECT_EQ(nullptr, ole::DropTargetOf(second).p);
    DestroyWindow(first);
    DestroyWindow(second);
}

}  // namespace
