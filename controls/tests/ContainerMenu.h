// A container that answers a context-menu request as the word processor's document window
// does: with a popup menu of its own. Under a strict script with one menu step, a right
// click that reaches the container after the control's own menu fails the script, as a
// user would see two menus for one click.
#pragma once

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "testing/uitest.h"
#include "win/dialog.h"
#include "win/uiscript.h"
#include "win/window.h"

namespace controlstest {

class ContainerMenu {
public:
    static constexpr UINT kPaste = 1;

    explicit ContainerMenu(HWND container) : window_(container)
    {
        current_ = this;
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(container, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ContainerMenu::Proc)));
    }
    ~ContainerMenu()
    {
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        current_ = nullptr;
    }
    ContainerMenu(const ContainerMenu&) = delete;
    ContainerMenu& operator=(const ContainerMenu&) = delete;

    // Context-menu requests the container received, each answered with its menu.
    int requests = 0;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        ContainerMenu* self = current_;
        if (message == WM_CONTEXTMENU && self && hwnd == self->window_) {
            ++self->requests;
            HMENU menu = CreatePopupMenu();
            AppendMenuW(menu, MF_STRING, kPaste, u"&Paste");
            TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), 0, hwnd,
                           nullptr);
            DestroyMenu(menu);
            return 0;
        }
        WNDPROC previous = self ? self->previous_ : DefWindowProcW;
        return CallWindowProcW(previous, hwnd, message, wParam, lParam);
    }

    static inline ContainerMenu* current_ = nullptr;
    HWND window_ = nullptr;
    WNDPROC previous_ = nullptr;
};

// The owners of the menus that a gesture opens, under a strict script of `menus` menu steps
// that each dismiss their menu: a menu beyond them fails the running test.
template <class Gesture>
std::vector<HWND> MenuOwners(std::size_t menus, Gesture gesture)
{
    std::vector<HWND> owners;
    qeltest::StrictScript script;
    for (std::size_t n = 0; n < menus; ++n)
        script.menu([&owners](const win::ui::MenuRequest& request) -> UINT {
            owners.push_back(request.owner);
            return 0;
        });
    gesture();
    return owners;
}

// One right click at `at` on a control's `window`, a press and its release, opens the
// control's menu alone before a `container` that answers with a menu of its own: the
// release belongs to the control's menu. A release on its own still reaches the container's.
inline void ExpectARightClickOpensOneMenu(HWND window, HWND container, POINT at)
{
    ContainerMenu containerMenu(container);
    const LPARAM where = MAKELPARAM(at.x, at.y);
    EXPECT_EQ(std::vector<HWND>{window}, MenuOwners(1, [&] {
                  SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, where);
                  SendMessageW(window, WM_RBUTTONUP, 0, where);
              }));
    EXPECT_EQ(0, containerMenu.requests);
    EXPECT_EQ(std::vector<HWND>{container},
              MenuOwners(1, [&] { SendMessageW(window, WM_RBUTTONUP, 0, where); }));
    EXPECT_EQ(1, containerMenu.requests);
}

}  // namespace controlstest
