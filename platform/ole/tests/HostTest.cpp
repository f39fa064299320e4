// The control-hosting window against the fake control: the control made by program id or
// class id inside CreateWindowExW, filling the client area, following the host's size and
// focus, handed out as its IUnknown, and gone with the host; a control that cannot be made
// makes no window.
#include <gtest/gtest.h>

#include <sstream>

#include "RegisterFakeControl.h"
#include "TestContainer.h"
#include "ole/host.h"
#include "testing/support.h"
#include "win/text.h"

using namespace faketest;

namespace {

// Converts to UTF-8 and splits at each newline; a trailing newline adds no empty entry.
std::vector<std::string> Lines(const std::u16string& text)
{
    std::vector<std::string> out;
    std::istringstream in(win::WideToUtf8(text));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> JournalOf(IFakeControl* control)
{
    CComBSTR text;
    control->get_Journal(&text);
    // The length comes from the BSTR itself, so the text is not cut at an embedded NUL.
    return Lines(std::u16string(text.m_str, text.Length()));
}

class Host : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HR(S_OK, RegisterFakeControl());
        ASSERT_TRUE(ole::InitControlHosting());
    }
    // The default rectangle makes a 300 x 200 host; the window name is the program id or class id
    // of the control to make.
    HWND host(const char16_t* name, RECT r = RECT{20, 30, 320, 230})
    {
        return CreateWindowExW(0, ole::kControlHostClass, name, WS_CHILD | WS_VISIBLE, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, parent.window, nullptr, nullptr, nullptr);
    }
    CComPtr<IFakeControl> controlOf(HWND h)
    {
        CComPtr<IUnknown> unknown;
        EXPECT_HR(S_OK, ole::GetHostedControl(h, &unknown));
        // Comes back null when the hosted object is not a fake control.
        CComQIPtr<IFakeControl> fake{static_cast<IUnknown*>(unknown.p)};
        return CComPtr<IFakeControl>(fake.p);
    }
    static HWND windowOf(IFakeControl* control)
    {
        LONG_PTR hwnd = 0;
        control->get_Window(&hwnd);
        return reinterpret_cast<HWND>(hwnd);
    }

    // Declared before parent, so it is destroyed after the container window.
    qeltest::ScopedRegistry registry;
    oletest::Container parent;
};

TEST_F(Host, TheControlIsMadeActiveAndFillsTheClientAreaBeforeCreateReturns)
{
    // The same control named once by its program id and once by its class id in braces.
    for (const char16_t* name : {kFakeControlProgId, u"{6B1E2F40-57A1-4C0E-9A10-0D57A7E0C001}"}) {
        const HWND h = host(name);
        ASSERT_TRUE(h) << win::WideToUtf8(name);
        EXPECT_HR(S_OK, ole::LastControlHostResult());
        CComPtr<IFakeControl> control = controlOf(h);
        ASSERT_TRUE(control);
        std::vector<std::string> journal = JournalOf(control);
        long serial = 0;
        control->get_Serial(&serial);
        // Journal lines carry the control's serial, and the journal may also hold earlier
        // controls' lines.
        const std::string p = "#" + std::to_string(serial) + " ";
        // 300 x 200 pixels are 7938 x 5292 HIMETRIC at 96 dots per inch.
        const std::vector<std::string> expected = {p + "created",   p + "SetClientSite",     p + "InitNew",
                                                   p + "SetExtent 7938 5292", p + "SetAdvise", p + "DAdvise",
                                                   p + "DoVerb -5", p + "GetWindowContext", p + "WM_CREATE",
                                                   p + "WM_SIZE 300 200"};
        ASSERT_GE(journal.size(), expected.size());
        // Keeps only the last expected.size() entries, the ones this creation wrote.
        journal.erase(journal.begin(), journal.end() - static_cast<std::ptrdiff_t>(expected.size()));
        EXPECT_EQ(expected, journal);
        const HWND window = windowOf(control);
        ASSERT_TRUE(window);
        EXPECT_EQ(h, GetParent(window));
        RECT r{};
        GetWindowRect(window, &r);
        RECT hr{};
        GetWindowRect(h, &hr);
        // The control's window covers the whole host, which has no border with only WS_CHILD and
        // WS_VISIBLE.
        EXPECT_TRUE(EqualRect(&r, &hr));
        // The same object whichever interface is asked for.
        CComPtr<IUnknown> a;
        CComPtr<IUnknown> b;
        ole::GetHostedControl(h, &a);
        control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
        EXPECT_EQ(a.p, b.p);
        DestroyWindow(h);
    }
}

TEST_F(Host, TheControlFollowsTheHostsSizeAndFocus)
{
    const HWND h = host(kFakeControlProgId);
    ASSERT_TRUE(h);
    CComPtr<IFakeControl> control = controlOf(h);
    long serial = 0;
    control->get_Serial(&serial);
    const std::string p = "#" + std::to_string(serial) + " ";
    // Emptied here so that only what the resize causes is looked for below.
    control->ClearJournal();
    MoveWindow(h, 0, 0, 400, 120, TRUE);
    std::vector<std::string> journal = JournalOf(control);
    // 400 x 120 pixels at 96 dots per inch are 400 * 2540 / 96 = 10583 and 120 * 2540 / 96 = 3175
    // HIMETRIC.
    EXPECT_NE(journal.end(), std::find(journal.begin(), journal.end(), p + "SetExtent 10583 3175"));
    EXPECT_NE(journal.end(), std::find(journal.begin(), journal.end(), p + "WM_SIZE 400 120"));
    RECT client{};
    GetClientRect(windowOf(control), &client);
    EXPECT_EQ(400, client.right);
    EXPECT_EQ(120, client.bottom);

    SetFocus(h);
    // Focus given to the host is passed on to the control's own window.
    EXPECT_EQ(windowOf(control), GetFocus());
    DestroyWindow(h);
}

TEST_F(Host, DestroyingTheHostEndsTheControlsLife)
{
    const HWND h = host(kFakeControlProgId);
    ASSERT_TRUE(h);
    long serial = 0;
    {
        CComPtr<IFakeControl> control = controlOf(h);
        control->get_Serial(&serial);
        // The scope ends here, so the test holds no reference and only the host ends the control's
        // life.
        control->ClearJournal();
    }
    DestroyWindow(h);
    EXPECT_FALSE(IsWindow(h));
    // Any fake control reads the one journal.
    const HWND other = host(kFakeControlProgId);
    CComPtr<IFakeControl> reader = controlOf(other);
    const std::string p = "#" + std::to_string(serial) + " ";
    const std::vector<std::string> journal = JournalOf(reader);
    for (const std::string& step : {p + "InPlaceDeactivate", p + "WM_DESTROY", p + "Close 1", p + "released"})
        EXPECT_NE(journal.end(), std::find(journal.begin(), journal.end(), step)) << step;
    DestroyWindow(other);
}

TEST_F(Host, AControlThatCannotBeMadeMakesNoWindow)
{
    const struct {
        const char16_t* name;
        HRESULT result;
    } cases[] = {
        {u"QelTest.NoSuchControl.1", CO_E_CLASSSTRING},
        {u"{6B1E2F40-57A1-4C0E-9A10-0D57A7E0C0FF}", REGDB_E_CLASSNOTREG},
        {u"", E_INVALIDARG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nullptr, host(c.name)) << win::WideToUtf8(c.name);
        EXPECT_HR(c.result, ole::LastControlHostResult());
    }
    // A failed creation leaves no child window under the container.
    EXPECT_EQ(nullptr, GetWindow(parent.window, GW_CHILD));
}

TEST_F(Host, OnlyAHostWindowHandsOutAControl)
{
    CComPtr<IUnknown> unknown;
    // Both a window that is not a host and a null handle are refused, and the out pointer stays
    // null.
    EXPECT_HR(E_INVALIDARG, ole::GetHostedControl(parent.window, &unknown));
    EXPECT_HR(E_INVALIDARG, ole::GetHostedControl(nullptr, &unknown));
    EXPECT_FALSE(unknown);
    const HWND h = host(kFakeControlProgId);
    EXPECT_HR(E_POINTER, ole::GetHostedControl(h, nullptr));
    DestroyWindow(h);
    // Once destroyed, the handle no longer counts as a host.
    EXPECT_HR(E_INVALIDARG, ole::GetHostedControl(h, &unknown));
}

}  // namespace
