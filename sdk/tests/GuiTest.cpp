// The GUI component: the element list, the routing of the host's mouse and key messages,
// focus, capture and hover, the events the host receives, drawing through the host's
// wrapper, the frame rate and the zoom state.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SdkTestSupport.h"
#include "qeldc/QelDC.h"
#include "testing/support.h"

namespace {

using namespace sdktest;
using Log = std::vector<std::string>;

// The ends of the LONG range, used to drive Draw, Pan, Turn and MidPoint to their limits, where
// any intermediate sum or difference done in LONG would overflow.
constexpr LONG kLongMin = std::numeric_limits<LONG>::min();
constexpr LONG kLongMax = std::numeric_limits<LONG>::max();

// Decimal text of a value; SHORT arguments are promoted, so the sign survives (a narrowed -1 logs
// as "-1").
std::string Str(LONG v) { return std::to_string(v); }

// Whether another thread finds the lock taken (the section is re-entrant, so the owning
// thread itself cannot tell).
bool HeldElsewhere(CCritSec& lock)
{
    bool taken = false;
    // The probe has to run on a separate thread: the section is re-entrant, so TryLock from the
    // thread that holds it would succeed and report the lock as free.
    std::thread probe([&] {
        // When the probe does get the lock it releases it at once, so the caller finds the lock as
        // it left it.
        taken = lock.TryLock();
        if (taken) lock.Unlock();
    });
    probe.join();
    // True means some other thread held the lock at the moment of the probe; a free lock gives
    // false.
    return !taken;
}

// An element whose HitTest and answers are set by the test. Every handler writes a line
// to the shared log ("A LButtonDown 5 6 9 0": name, handler, arguments) and then runs
// `action`, if any.
class ScriptedElement : public CGuiElement {
public:
    // The CGuiElement base constructor is what registers the element at the end of the GUI's
    // element list (BaseElementHandlesNothing counts five after building one). The log is held by
    // reference, so it must outlive the element.
    ScriptedElement(CQelGUI* gui, std::string name, RECT hit, Log& log, CQelObject* owner = nullptr)
        : CGuiElement(gui, owner), name_(std::move(name)), hit_(hit), log_(log)
    {
    }

    // Non-zero tells the GUI the message was handled. Set to 0 to make the element decline, which
    // leaves plHandled 0 and lets key routing move on to the next element.
    LONG answer = 1;  // what every handler returns
    // Receives only the handler's name, the first word of the logged line, so a script can react
    // to "LButtonDown" or "Draw" without parsing the arguments.
    std::function<void(const std::string& handler)> action;

    LONG HitTest(POINT pt) override
    {
        // A half-open rectangle: for {200, 0, 300, 100} the point (299, 99) hits and (300, 99)
        // does not. A zero rectangle never hits, which makes an element that only keys and window
        // messages reach.
        return hit_.left <= pt.x && pt.x < hit_.right && hit_.top <= pt.y && pt.y < hit_.bottom ? 1 : 0;
    }
    // Every mouse handler logs (x, y, key, r); the routing tests always see r as 0, so the host's
    // first argument arrives as `key`.
    LONG OnLButtonDown(POINT pt, LONG key, LONG r) override { return Mouse("LButtonDown", pt, key, r); }
    LONG OnLButtonUp(POINT pt, LONG key, LONG r) override { return Mouse("LButtonUp", pt, key, r); }
    LONG OnLButtonDblClk(POINT pt, LONG key, LONG r) override { return Mouse("LButtonDblClk", pt, key, r); }
    LONG OnMouseMove(POINT pt, LONG key, LONG r) override { return Mouse("MouseMove", pt, key, r); }
    LONG OnRButtonDblClk(POINT pt, LONG key, LONG r) override { return Mouse("RButtonDblClk", pt, key, r); }
    LONG OnRButtonDown(POINT pt, LONG key, LONG r) override { return Mouse("RButtonDown", pt, key, r); }
    LONG OnRButtonUp(POINT pt, LONG key, LONG r) override { return Mouse("RButtonUp", pt, key, r); }
    LONG OnMouseHover(POINT pt, LONG key, LONG r) override { return Mouse("MouseHover", pt, key, r); }
    // These two handlers return nothing, so Note's answer is thrown away and `answer` has no
    // effect on them.
    void OnMouseLeave() override { Note("MouseLeave"); }
    void OnFocusLost() override { Note("FocusLost"); }
    LONG OnKeyUp(LONG vk, LONG data, LONG r) override { return Key("KeyUp", vk, data, r); }
    LONG OnKeyDown(LONG vk, LONG data, LONG r) override { return Key("KeyDown", vk, data, r); }
    void Draw(CQelDC* dc, const RECT& rc) override
    {
        // Kept so a test can check that the element drew on the host's own CQelDC wrapper and not
        // on a copy.
        drawnOn = dc;
        Note("Draw " + Str(rc.left) + " " + Str(rc.top) + " " + Str(rc.right) + " " + Str(rc.bottom));
    }
    // The handle is pointer-sized; std::to_string prints all of it, so a handle above 32 bits is
    // logged whole.
    void OnWindowCreated(LONG_PTR hWnd) override { Note("WindowCreated " + std::to_string(hWnd)); }
    void OnWindowDestroyed(LONG_PTR hWnd) override { Note("WindowDestroyed " + std::to_string(hWnd)); }

    // Null until Draw is called; it holds whatever wrapper the last Draw passed.
    CQelDC* drawnOn = nullptr;

private:
    LONG Key(const char* handler, LONG vk, LONG data, LONG r)
    {
        // Key lines read "KeyDown 66 7 0": virtual key, key data, then r.
        return Note(std::string(handler) + " " + Str(vk) + " " + Str(data) + " " + Str(r));
    }
    LONG Mouse(const char* handler, POINT pt, LONG key, LONG r)
    {
        // Mouse lines read "LButtonDown 250 50 9 0": x, y, key, then r.
        return Note(std::string(handler) + " " + Str(pt.x) + " " + Str(pt.y) + " " + Str(key) + " " + Str(r));
    }
    LONG Note(const std::string& line)
    {
        // The line is logged before `action` runs, so anything the action causes (a capture, a
        // nested call) appears after it in the shared log.
        log_.push_back(name_ + " " + line);
        // A line with no space, such as "MouseLeave", yields npos, and substr then gives the whole
        // line.
        if (action) action(line.substr(0, line.find(' ')));
        return answer;
    }

    std::string name_;
    RECT hit_;
    // A reference to the owner's log, so elements and host write into one timeline that shows
    // their relative order.
    Log& log_;
};

// One event as it arrived: its id and its arguments as they stand in DISPPARAMS.
struct Wire {
    // The DISPID the sink was invoked with, compared against the _IQelGUIEvents constants.
    DISPID id;
    LCID lcid;
    WORD flags;
    UINT named;
    // The argument types in rgvarg order, which is the reverse of the declared order.
    std::vector<VARTYPE> types;
    // VT_I2 values are read through iVal and every other type through lVal, so a narrowed negative
    // SHORT still reads as negative.
    std::vector<LONG> values;
};

// The host: a sink of `_IQelGUIEvents` that logs each event in the shared log (in the
// declared argument order) and keeps what came over the wire.
class RecordingHost : public _IQelGUIEventsSink {
public:
    explicit RecordingHost(Log& log) : log_(log) {}

    // Copies what arrived over the wire first, then passes the call on to the base sink, whose
    // dispatch reaches the overrides below; so `wire` and the log both record every event.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excep, UINT* argErr) override
    {
        // A null params block is recorded as zero named and zero positional arguments instead of
        // being dereferenced.
        Wire w{id, lcid, flags, params ? params->cNamedArgs : 0, {}, {}};
        for (UINT i = 0; params && i < params->cArgs; ++i) {
            const VARIANT& v = params->rgvarg[i];
            w.types.push_back(v.vt);
            // Only VT_I2 and 32-bit integer slots are read; the GUI events the tests expect carry
            // nothing else.
            w.values.push_back(v.vt == VT_I2 ? v.iVal : v.lVal);
        }
        wire.push_back(w);
        return _IQelGUIEventsSink::Invoke(id, riid, lcid, flags, params, result, excep, argErr);
    }
    // The corners arrive as SHORT, so a coordinate beyond 32767 has already been narrowed by the
    // sender: 70000 arrives as 70000 - 65536 = 4464.
    void QelInvalidate(SHORT l, SHORT t, SHORT r, SHORT b) override
    {
        Note("QelInvalidate " + Str(l) + " " + Str(t) + " " + Str(r) + " " + Str(b));
    }
    void SetMouseCapture() override { Note("SetMouseCapture"); }
    void ReleaseMouseCapture() override { Note("ReleaseMouseCapture"); }
    void SetQelMouseCursor(SHORT nCursor) override { Note("SetQelMouseCursor " + Str(nCursor)); }
    void QelIRSDKHint(LONG nHint, LONG wParam, LONG lParam) override
    {
        Note("QelIRSDKHint " + Str(nHint) + " " + Str(wParam) + " " + Str(lParam));
    }

    std::vector<Wire> wire;
    // Called with the event's name after logging; used by AHostMayCallBackFromAnEvent to re-enter
    // the SDK from inside an event.
    std::function<void(const std::string& event)> action;

private:
    void Note(const std::string& line)
    {
        // The "host " prefix tells the host's lines apart from the elements' lines, which start
        // with the element name.
        log_.push_back("host " + line);
        if (action) action(line.substr(0, line.find(' ')));
    }
    Log& log_;
};

// An SDK object with a connected host and scripted elements registered after the SDK's
// own four (which hit nothing and handle nothing).
class Rig {
public:
    // The members are built in declaration order, log, then sdk, then host, so the log exists
    // before the host binds to it, and the SDK exists before the host is advised to it.
    Rig() : host(log) { cookie_ = Advise(sdk.Unknown(), IID__IQelGUIEvents, &host); }
    ~Rig()
    {
        // The scripted elements are destroyed while the SDK and its GUI still exist, so they can
        // leave the element list before the SDK is torn down.
        elements_.clear();
        Unadvise(sdk.Unknown(), IID__IQelGUIEvents, cookie_);
    }

    // Each element sits behind a unique_ptr, so the reference handed back stays valid when the
    // vector grows.
    ScriptedElement& Add(const std::string& name, RECT hit)
    {
        elements_.push_back(std::make_unique<ScriptedElement>(&gui(), name, hit, log));
        return *elements_.back();
    }
    // Destroying the element is how tests make one go while the GUI still holds it as hover or
    // capture element.
    void Remove(ScriptedElement& element)
    {
        std::erase_if(elements_, [&](const auto& e) { return e.get() == &element; });
    }
    CQelGUI& gui() { return sdk->Gui(); }
    // IQelGUI3 converts to IQelGUI*, so the same pointer serves the IQelGUI member-pointer tables
    // below.
    IQelGUI3* itf() { return &sdk->Gui(); }
    CCritSec& lock() { return sdk->Document().GetLock(); }
    // The dispatch side of the GUI interfaces, as a client gets it.
    CComPtr<IDispatch> Dispatch()
    {
        CComPtr<IQelGUI3> gui3;
        // Asked through the SDK's IUnknown, as an outside COM client would, so the test exercises
        // the dispatch path a client really gets.
        EXPECT_HR(S_OK, sdk.Unknown()->QueryInterface(IID_IQelGUI3, reinterpret_cast<void**>(&gui3)));
        // The CComPtr<IDispatch> takes its own reference, so the object stays referenced after
        // gui3 releases its one on return.
        return CComPtr<IDispatch>(gui3.p);
    }
    // Empties the log as it returns it, so each check sees only the lines since the previous Take.
    Log Take() { return std::exchange(log, {}); }

    Log log;
    Sdk sdk;
    RecordingHost host;

private:
    std::vector<std::unique_ptr<ScriptedElement>> elements_;
    DWORD cookie_ = 0;
};

// Dispatch arguments.
template <class Set>
VARIANT Arg(VARTYPE vt, Set set)
{
    VARIANT r;
    // VariantInit clears the VARIANT before the type and value are set, so no stale fields remain.
    VariantInit(&r);
    r.vt = vt;
    set(r);
    return r;
}
VARIANT I2(SHORT v) { return Arg(VT_I2, [&](VARIANT& r) { r.iVal = v; }); }
VARIANT I4(LONG v) { return Arg(VT_I4, [&](VARIANT& r) { r.lVal = v; }); }
VARIANT I8(LONGLONG v) { return Arg(VT_I8, [&](VARIANT& r) { r.llVal = v; }); }
// A by-reference VT_I4, so the method writes its out value straight into the caller's LONG.
VARIANT RefI4(LONG* p) { return Arg(VT_BYREF | VT_I4, [&](VARIANT& r) { r.plVal = p; }); }

// Invokes a member with its arguments given in declared order.
HRESULT Call(IDispatch* d, DISPID id, std::vector<VARIANT> args, WORD flags = DISPATCH_METHOD,
             VARIANT* result = nullptr)
{
    // DISPPARAMS holds positional arguments last-first, so {I4(1), I4(10), I4(20), RefI4(&h)} puts
    // the out pointer in rgvarg[0].
    std::reverse(args.begin(), args.end());
    // Automation requires a property put to name its single value as DISPID_PROPERTYPUT; `put` is
    // a local that lives until Invoke returns.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    // Invoke requires IID_NULL as riid; no exception or argument-error reporting is asked for.
    return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

// The host's wrapper over a metafile DC, which records every drawing call made through
// it. SaveDC and RestoreDC are also logged as they reach the wrapper.
class RecordingDC : public CQelDC {
public:
    // A memory metafile (no file name), so every GDI call drawn through the wrapper is recorded
    // and can be read back.
    RecordingDC() { Attach(CreateMetaFileW(nullptr)); }
    ~RecordingDC() override
    {
        // m_hDC is null once Records has run, which keeps the metafile from being closed a second
        // time.
        if (m_hDC) DeleteMetaFile(CloseMetaFile(Detach()));
    }
    int SaveDC() override
    {
        // The level is logged after the call, since only SaveDC knows the number it hands out.
        const int n = CQelDC::SaveDC();
        calls.push_back("SaveDC " + Str(n));
        return n;
    }
    BOOL RestoreDC(int n) override
    {
        // Logged before forwarding, so `calls` shows the request even if the restore fails.
        calls.push_back("RestoreDC " + Str(n));
        return CQelDC::RestoreDC(n);
    }
    // The address of the CQelDC part, passed as Draw's LONG_PTR argument; the bitmap element's
    // drawnOn is compared against this same pointer.
    LONG_PTR Address() { return reinterpret_cast<LONG_PTR>(static_cast<CQelDC*>(this)); }
    // Ends the recording and gives the recorded calls.
    std::vector<win::MetaRecord> Records()
    {
        std::vector<win::MetaRecord> records;
        if (!m_hDC) return records;
        // Closing the metafile ends the recording, so Records can be used only once; a second call
        // returns an empty list.
        const HMETAFILE mf = CloseMetaFile(Detach());
        // win::GetMetaFileRecords fills one record per GDI call; a failed read fails the test but
        // still frees the metafile.
        EXPECT_TRUE(win::GetMetaFileRecords(mf, records));
        DeleteMetaFile(mf);
        return records;
    }

    Log calls;
};

// The host draws once, so that the next repaint request is fired whatever the SDK object
// asked for while it was being built.
void DrawOnce(Rig& rig)
{
    RecordingDC dc;
    LONG error = -1;
    // One Draw resets the GUI's pending-repaint state, so the next InvalidateView reaches the host
    // as an event.
    EXPECT_HR(S_OK, rig.itf()->Draw(dc.Address(), 0, 0, 10, 10, &error));
    // Drops the lines and wire entries the draw caused, so the caller starts from an empty record.
    rig.Take();
    rig.host.wire.clear();
}

// The texts the recorded calls drew.
std::vector<std::u16string> DrawnTexts(const std::vector<win::MetaRecord>& records)
{
    std::vector<std::u16string> texts;
    for (const auto& r : records) {
        // Only ExtTextOutW records carry text, and that is how the frame-rate label gets drawn.
        if (r.function == win::MetaFunction::ExtTextOutW) texts.push_back(r.text);
    }
    return texts;
}

// ---------------------------------------------------------------------------------------
// The element list

TEST(GuiTest, ElementsFollowConstructionOrder)
{
    Sdk sdk;
    CClientList& list = *sdk->Gui().GetElementList();
    // The SDK's own elements, in the order their components were constructed.
    const LONG expected[] = {COMP_EVENTMGR, COMP_DIB, COMP_SCALESLIDER, COMP_ANALYSIS};
    ASSERT_EQ(std::size(expected), list.GetCount());
    size_t i = 0;
    // The list is walked with its own GetFirst/GetNext cursor; the counter also checks that the
    // walk ends after exactly four.
    for (CClient* element = list.GetFirst(); element; element = list.GetNext(), ++i) {
        ASSERT_LT(i, std::size(expected));
        EXPECT_EQ(expected[i], element->GetOwner()->GetComponentId()) << i;
        // Each registered element points back at the list that holds it and at the GUI it was
        // built for.
        EXPECT_EQ(&list, element->GetRegistry());
        EXPECT_EQ(&sdk->Gui(), static_cast<CGuiElement*>(element)->GetGui());
    }
    EXPECT_EQ(std::size(expected), i);
}

TEST(GuiTest, BaseElementHandlesNothing)
{
    Sdk sdk;
    // A plain CGuiElement without an owner: every handler and HitTest answer 0, so routing treats
    // it as absent.
    CGuiElement element(&sdk->Gui(), nullptr);
    const POINT pt{10, 20};
    EXPECT_EQ(0, element.HitTest(pt));
    EXPECT_EQ(0, element.OnLButtonDown(pt, 1, 0));
    EXPECT_EQ(0, element.OnLButtonUp(pt, 1, 0));
    EXPECT_EQ(0, element.OnLButtonDblClk(pt, 1, 0));
    EXPECT_EQ(0, element.OnMouseMove(pt, 1, 0));
    EXPECT_EQ(0, element.OnRButtonDblClk(pt, 1, 0));
    EXPECT_EQ(0, element.OnRButtonDown(pt, 1, 0));
    EXPECT_EQ(0, element.OnRButtonUp(pt, 1, 0));
    EXPECT_EQ(0, element.OnMouseHover(pt, 1, 0));
    EXPECT_EQ(0, element.OnKeyUp(13, 0, 0));
    EXPECT_EQ(0, element.OnKeyDown(13, 0, 0));
    // Four SDK elements plus this one: construction alone appends it.
    EXPECT_EQ(5u, sdk->Gui().GetElementList()->GetCount()) << "registered at the end of the list";
}

TEST(GuiTest, AnElementThatGoesEarlyIsForgotten)
{
    Rig rig;
    ScriptedElement& a = rig.Add("A", {0, 0, 100, 100});
    ASSERT_HR(S_OK, rig.itf()->QelFocus());
    LONG handled = 0;
    ASSERT_HR(S_OK, rig.itf()->MouseMove(0, 5, 5, &handled));
    // Captured and hovered at once, so removal has to clear both references.
    rig.gui().CaptureMouse(&a);
    ASSERT_EQ(&a, rig.gui().GetHoverElement());
    // The element's destruction must clear the GUI's hover and capture pointers; otherwise the
    // next mouse message would reach a destroyed object.
    rig.Remove(a);
    EXPECT_EQ(nullptr, rig.gui().GetCaptureElement());
    EXPECT_EQ(nullptr, rig.gui().GetHoverElement());
    EXPECT_HR(S_OK, rig.itf()->MouseLButtonUp(0, 5, 5, &handled));
    // With no capture and nothing under (5, 5) once A is gone, the release reaches no one and
    // plHandled stays 0.
    EXPECT_EQ(0, handled);
    EXPECT_HR(S_OK, rig.itf()->MouseLeave());
}

// ---------------------------------------------------------------------------------------
// Routing

using MouseMethod = HRESULT (STDMETHODCALLTYPE IQelGUI::*)(LONG, LONG, LONG, LONG*);

// One row per message that is routed by position: the IQelGUI method, a pointer to it, and the
// handler name the element logs. MouseMove has its own hover and focus rules and is tested apart.
struct RoutedCase {
    const char* method;
    MouseMethod call;
    const char* handler;
};

const RoutedCase kRouted[] = {
    {"MouseLButtonDown", &IQelGUI::MouseLButtonDown, "LButtonDown"},
    {"MouseLButtonUp", &IQelGUI::MouseLButtonUp, "LButtonUp"},
    {"MouseDblClk", &IQelGUI::MouseDblClk, "LButtonDblClk"},
    {"MouseHover", &IQelGUI::MouseHover, "MouseHover"},
    {"MouseRButtonDblClk", &IQelGUI::MouseRButtonDblClk, "RButtonDblClk"},
    {"MouseRButtonDown", &IQelGUI::MouseRButtonDown, "RButtonDown"},
    {"MouseRButtonUp", &IQelGUI::MouseRButtonUp, "RButtonUp"},
};

TEST(GuiRoutingTest, TheElementUnderThePointGetsTheMessage)
{
    for (const RoutedCase& c : kRouted) {
        SCOPED_TRACE(c.method);
        // A fresh Rig per row, so focus, hover and log state never carry over between methods.
        Rig rig;
        rig.Add("A", {0, 0, 100, 100});
        ScriptedElement& b = rig.Add("B", {200, 0, 300, 100});
        // Focus is given first, because an unfocused left button down is only a focusing click.
        ASSERT_HR(S_OK, rig.itf()->QelFocus());
        IQelGUI* gui = rig.itf();

        LONG handled = -1;
        // Arguments go in as (key, x, y), and the element logs them as "250 50 9 0": the point
        // first, the key after.
        ASSERT_HR(S_OK, (gui->*c.call)(9, 250, 50, &handled));
        EXPECT_EQ(1, handled);
        EXPECT_EQ(Log{"B " + std::string(c.handler) + " 250 50 9 0"}, rig.Take());

        // An element that does not handle it leaves plHandled 0.
        b.answer = 0;
        handled = -1;
        // (299, 99) is the last pixel inside B's half-open rectangle, so B is still the one
        // called.
        ASSERT_HR(S_OK, (gui->*c.call)(1, 299, 99, &handled));
        EXPECT_EQ(0, handled);
        EXPECT_EQ(Log{"B " + std::string(c.handler) + " 299 99 1 0"}, rig.Take());

        // Nothing under the point: nobody is called.
        handled = -1;
        // x = 150 falls in the gap between A (0 to 100) and B (200 to 300).
        ASSERT_HR(S_OK, (gui->*c.call)(1, 150, 50, &handled));
        EXPECT_EQ(0, handled);
        EXPECT_EQ(Log{}, rig.Take());
        // A miss also fires no event at the host.
        EXPECT_TRUE(rig.host.wire.empty());
    }
}

TEST(GuiRoutingTest, TheFirstElementInListOrderWins)
{
    Rig rig;
    rig.Add("A", {0, 0, 100, 100});
    rig.Add("B", {50, 50, 150, 150});
    ASSERT_HR(S_OK, rig.itf()->QelFocus());
    LONG handled = 0;
    // (60, 60) lies in both rectangles; A was added first and gets it.
    ASSERT_HR(S_OK, rig.itf()->MouseRButtonDown(0, 60, 60, &handled));
    // (120, 120) lies only in B, which shows B is reachable when A misses.
    ASSERT_HR(S_OK, rig.itf()->MouseRButtonDown(0, 120, 120, &handled));
    EXPECT_EQ((Log{"A RButtonDown 60 60 0 0", "B RButtonDown 120 120 0 0"}), rig.Take());
}

TEST(GuiRoutingTest, TheFirstLeftClickOnlyFocuses)
{
    Rig rig;
    rig.Add("A", {0, 0, 100, 100});
    EXPECT_FALSE(rig.gui().IsFocused());
    LONG handled = 0;
    // The unfocused left click reports handled and focuses the GUI without reaching the element
    // under it.
    ASSERT_HR(S_OK, rig.itf()->MouseLButtonDown(1, 10, 10, &handled));
    EXPECT_EQ(1, handled);
    EXPECT_TRUE(rig.gui().IsFocused());
    EXPECT_EQ(Log{}, rig.Take()) << "no element sees the focusing click";

    handled = 0;
    ASSERT_HR(S_OK, rig.itf()->MouseLButtonDown(1, 10, 10, &handled));
    EXPECT_EQ(1, handled);
    EXPECT_EQ(Log{"A LButtonDown 10 10 1 0"}, rig.Take());

    // Outside every element, once focused, the click is not handled.
    ASSERT_HR(S_OK, rig.itf()->MouseLButtonDown(1, 500, 500, &handled));
    EXPECT_EQ(0, handled);
}

TEST(GuiRoutingTest, QelFocusMakesTheFirstClickCount)
{
    Rig rig;
    rig.Add("A", {0, 0, 100, 100});
    ASSERT_HR(S_OK, rig.itf()->QelFocus());
    LONG handled = 0;
    ASSERT_HR(S_OK, rig.itf()->MouseLButtonDown(1, 10, 10, &handled));
    EXPECT_EQ(Log{"A LButtonDown 10 10 1 0"}, rig.Take());
}

TEST(GuiRoutingTest, OtherButtonsDoNotWaitForFocus)
{
    Rig rig;
    rig.Add("A", {0, 0, 100, 100});
    LONG handled = 0;
    // Right button and left button up route by position whether or not the GUI has focus, and
    // neither focuses it.
    ASSERT_HR(S_OK, rig.itf()->MouseRButtonDown(0, 10, 10, &handled));
    ASSERT_HR(S_OK, rig.itf()->MouseLButtonUp(0, 10, 10, &handled));
    EXPECT_EQ((Log{"A RButtonDown 10 10 0 0", "A LButtonUp 10 10 0 0"}), rig.Take());
    EXPECT_FALSE(rig.gui().IsFocused());
}

TEST(GuiRoutingTest, MouseMoveBeforeFocusDoesNothing)
{
    Rig rig;
    rig.Add("A", {0, 0, 100, 100});
    LONG handled = -1;
    ASSERT_HR(S_OK, rig.itf()->MouseMove(0, 10, 10, &handled));
    // Unlike the focused case below, an unfocused move over nothing does not even reset the
    // cursor.
    ASSERT_HR(S_OK, rig.itf()->MouseMove(0, 500, 500, &handled));
    EXPECT_EQ(0, handled);
    EXPECT_EQ(Log{}, rig.Take()) << "no element and no SetQelMouseCursor";
}

TEST(GuiRoutingTest, HoverMovesFromElementToElement)
{
    Rig rig;
    rig.Add("A", {0, 0, 100, 100});
    ScriptedElement& b = rig.Add("B", {200, 0, 300, 100});
    ASSERT_HR(S_OK, rig.itf()->QelFocus());
    LONG handled = 0;

    // The first move over A makes it the hover element; the repeated move over A logs no leave.
    ASSERT_HR(S_OK, rig.itf()->MouseMove(2, 10, 10, &handled));
    EXPECT_EQ(1, handled);
    ASSERT_HR(S_OK, rig.itf()->MouseMove(2, 20, 10, &handled));
    EXPECT_EQ((Log{"A MouseMove 10 10 2 0", "A MouseMove 20 10 2 0"}), rig.Take()) << "no leave on the same element";

    // Onto another element: the previous one is left first.
    ASSERT_HR(S_OK, rig.itf()->MouseMove(2, 210, 10, &handled));
    EXPECT_EQ((Log{"A MouseLeave", "B MouseMove 210 10 2 0"}), rig.Take());
    EXPECT_EQ(&b, rig.gui().GetHoverElement());

    // Over no element: no leave, the default cursor.
    handled = -1;
    // Over the gap nobody is left and the hover element stays B; only the host is asked for cursor
    // 0.
    ASSERT_HR(S_OK, rig.itf()->MouseMove(2, 150, 10, &handled));
    EXPECT_EQ(0, handled);
    EXPECT_EQ(Log{"host SetQelMouseCursor 0"}, rig.Take());
    EXPECT_EQ(&b, rig.gui().GetHoverElement());

    // The host's leave goes to the hover element once.
    ASSERT_HR(S_OK, rig.itf()->MouseLeave());
    // The second MouseLeave finds no hover element and calls no one.
    ASSERT_HR(S_OK, rig.itf()->MouseLeave());
    EXPECT_EQ(Log{"B MouseLeave"}, rig.Take());
    EXPECT_EQ(nullptr, rig.gui().GetHoverElement());
}

TEST(GuiRoutingTest, AMoveNobodyHandlesSetsTheDefaultCursor)
{
    Rig rig;
    ScriptedElement& a = rig.Add("A", {0, 0, 100, 100});
    rig.Add("B", {200, 0, 300, 100});
    ASSERT_HR(S_OK, rig.itf()->QelFocus());
    LONG handled = 0;
    ASSERT_HR(S_OK, rig.itf()->MouseMove(0, 210, 10, &handled));
    rig.Take();

    // A does not handle the move: B is still left (A was found), A does not become the
    // hover element, and the cursor goes back to the arrow.
    a.answer = 0;
    handled = -1;
    ASSERT_HR(S_OK, rig.itf()->MouseMove(0, 10, 10, &handled));
    EXPECT_EQ(0, handled);
    EXPECT_EQ((Log{"B MouseLeave", "A MouseMove 10 10 0 0", "host SetQelMouseCursor 0"}), rig.Take());
    EXPECT_EQ(nullptr, rig.gui().GetHoverElement());
}

TEST(GuiRoutingTest, TheCaptureElementGetsEveryMouseMessage)
{
    Rig rig;
    ScriptedElement& a = rig.Add("A", {0, 0, 100, 100});
    rig.Add("B", {200, 0, 300, 100});
    // Capture and release happen inside the element's own handlers, so the host's SetMouseCapture
    // line follows A's LButtonDown line.
    a.action = [&](const std::string& handler) {
        if (handler == "LButtonDown") rig.gui().CaptureMouse(&a);
        if (handler == "LButtonUp") rig.gui().ReleaseMouse();
    };
    ASSERT_HR(S_OK, rig.itf()->QelFocus());
    LONG handled = 0;
    ASSERT_HR(S_OK, rig.itf()->MouseLButtonDown(0, 10, 10, &handled));
    EXPECT_EQ(&a, rig.gui().GetCaptureElement());
    ASSERT_HR(S_OK, rig.itf()->MouseMove(0, 250, 50, &handled));
    // (-5, 900) lies outside every element, yet the capture routes it to A.
    ASSERT_HR(S_OK, rig.itf()->MouseRButtonDown(0, -5, 900, &handled));
    handled = 0;
    ASSERT_HR(S_OK, rig.itf()->MouseLButtonUp(0, 1000, 1000, &handled));
    EXPECT_EQ(1, handled) << "outside every element, still the capturing one";
    EXPECT_EQ((Log{"A LButtonDown 10 10 0 0", "host SetMouseCapture", "A MouseMove 250 50 0 0",
                   "A RButtonDown -5 900 0 0", "A LButtonUp 1000 1000 0 0", "host ReleaseMouseCapture"}),
              rig.Take());

    // Released: routing by position again, and a second release fires nothing.
    ASSERT_HR(S_OK, rig.itf()->MouseLButtonUp(0, 1000, 1000, &handled));
    EXPECT_EQ(0, handled);
    // A release with no capture fires no ReleaseMouseCapture at the host.
    rig.gui().ReleaseMouse();
    EXPECT_EQ(Log{}, rig.Take());
}

TEST(GuiRoutingTest, FocusLostTellsEveryElementThenReleasesTheCapture)
{
    Rig rig;
    ScriptedElement& a = rig.Add("A", {0, 0, 100, 100});
    rig.Add("B", {200, 0, 300, 100});
    ASSERT_HR(S_OK, rig.itf()->QelFocus());
    rig.gui().CaptureMouse(&a);
    rig.Take();

    ASSERT_HR(S_OK, rig.itf()->FocusLost());
    // Every element hears FocusLost in list order before the capture is released.
    EXPECT_EQ((Log{"A FocusLost", "B FocusLost", "host ReleaseMouseCapture"}), rig.Take());
    EXPECT_FALSE(rig.gui().IsFocused());
    EXPECT_EQ(nullptr, rig.gui().GetCaptureElement());

    // Without a capture nothing is fired; the next left click only focuses again.
    ASSERT_HR(S_OK, rig.itf()->FocusLost());
    EXPECT_EQ((Log{"A FocusLost", "B FocusLost"}), rig.Take());
    LONG handled = 0;
    // Focus is lost, so this left click only refocuses and reaches no element.
    ASSERT_HR(S_OK, rig.itf()->MouseLButtonDown(0, 10, 10, &handled));
    EXPECT_EQ(Log{}, rig.Take());
}

TEST(GuiRoutingTest, KeysAreOfferedInListOrderUntilOneHandlesThem)
{
    using KeyMethod = HRESULT (STDMETHODCALLTYPE IQelGUI3::*)(LONG, LONG, LONG*);
    const struct {
        const char* name;
        KeyMethod call;
    } methods[] = {{"KeyDown", &IQelGUI3::KeyDown}, {"KeyUp", &IQelGUI3::KeyUp}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.name);
        Rig rig;
        // Zero rectangles: keys are offered by list order alone, not by any point.
        ScriptedElement& a = rig.Add("A", {0, 0, 0, 0});
        ScriptedElement& b = rig.Add("B", {0, 0, 0, 0});
        rig.Add("C", {0, 0, 0, 0});
        const std::string key = std::string(m.name) + " 66 7 0";
        // A declines, so B gets the key, handles it and C is never asked.
        a.answer = 0;

        // Keys need no focus and no point. (The bitmap's element, first in the list, takes
        // the space bar for itself and the analysis element the letter A, so the script
        // uses another key.)
        LONG handled = 0;
        ASSERT_HR(S_OK, (rig.itf()->*m.call)(66, 7, &handled));
        EXPECT_EQ(1, handled);
        EXPECT_EQ((Log{"A " + key, "B " + key}), rig.Take());

        // With A and B both declining, C is the first to handle the key, so handled is again 1.
        b.answer = 0;
        ASSERT_HR(S_OK, (rig.itf()->*m.call)(66, 7, &handled));
        EXPECT_EQ((Log{"A " + key, "B " + key, "C " + key}), rig.Take());
        EXPECT_EQ(1, handled);
    }
}

TEST(GuiRoutingTest, NoElementHandlesAKey)
{
    Rig rig;
    LONG handled = -1;
    // 13 is neither key the SDK's own elements take, so no element handles it and plHandled is 0.
    ASSERT_HR(S_OK, rig.itf()->KeyDown(13, 0, &handled));
    EXPECT_EQ(0, handled);
    handled = -1;
    ASSERT_HR(S_OK, rig.itf()->KeyUp(13, 0, &handled));
    EXPECT_EQ(0, handled);
}

TEST(GuiRoutingTest, WindowHandlesKeepTheFirstAndTellEveryElement)
{
    Rig rig;
    rig.Add("A", {0, 0, 0, 0});
    rig.Add("B", {0, 0, 0, 0});
    // A value above 32 bits checks that the handle is kept at full pointer width.
    const LONG_PTR first = static_cast<LONG_PTR>(0x7F0012345678);  // handles are pointer-sized
    const LONG_PTR second = 0x2222;

    ASSERT_HR(S_OK, rig.itf()->WindowCreated(first));
    ASSERT_HR(S_OK, rig.itf()->WindowCreated(second));
    EXPECT_EQ(first, rig.gui().GetWindowHandle());
    const std::string f = std::to_string(first);
    // Every element is told of each creation, even the second one the GUI does not store; 0x2222
    // logs as 8738.
    EXPECT_EQ((Log{"A WindowCreated " + f, "B WindowCreated " + f, "A WindowCreated 8738", "B WindowCreated 8738"}),
              rig.Take());

    // An unknown handle still reaches every element but leaves the stored handle alone.
    ASSERT_HR(S_OK, rig.itf()->WindowDestroyed(second));
    EXPECT_EQ(first, rig.gui().GetWindowHandle()) << "an unknown handle keeps the stored one";
    // Destroying the stored handle clears it to 0, which lets the next created window be stored.
    ASSERT_HR(S_OK, rig.itf()->WindowDestroyed(first));
    EXPECT_EQ(0, rig.gui().GetWindowHandle());
    EXPECT_EQ((Log{"A WindowDestroyed 8738", "B WindowDestroyed 8738", "A WindowDestroyed " + f,
                   "B WindowDestroyed " + f}),
              rig.Take());

    // Once forgotten, the next window is stored.
    ASSERT_HR(S_OK, rig.itf()->WindowCreated(second));
    EXPECT_EQ(second, rig.gui().GetWindowHandle());
}

TEST(GuiRoutingTest, NullOutPointersRouteNothing)
{
    Rig rig;
    rig.Add("A", {0, 0, 100, 100});
    for (const RoutedCase& c : kRouted) {
        SCOPED_TRACE(c.method);
        // With a null plHandled each routed method answers E_POINTER before any routing, and logs
        // and fires nothing.
        EXPECT_HR(E_POINTER, (rig.itf()->*c.call)(0, 10, 10, nullptr));
    }
    // The refused MouseLButtonDown did not count as the focusing click.
    EXPECT_FALSE(rig.gui().IsFocused()) << "a refused first click does not focus";
    ASSERT_HR(S_OK, rig.itf()->QelFocus());
    EXPECT_HR(E_POINTER, rig.itf()->MouseMove(0, 10, 10, nullptr));
    EXPECT_HR(E_POINTER, rig.itf()->MouseLButtonDown(0, 10, 10, nullptr));
    EXPECT_HR(E_POINTER, rig.itf()->KeyUp(13, 0, nullptr));
    EXPECT_HR(E_POINTER, rig.itf()->KeyDown(13, 0, nullptr));
    EXPECT_HR(E_POINTER, rig.itf()->get_EnablePerformanceCounter(nullptr));
    EXPECT_EQ(Log{}, rig.Take());
    EXPECT_TRUE(rig.host.wire.empty());
}

// A host that answers an event by calling back into the SDK object on the same thread
// re-enters the lock; the nested walk of the element list does not disturb the outer one.
TEST(GuiRoutingTest, AHostMayCallBackFromAnEvent)
{
    Rig rig;
    ScriptedElement& a = rig.Add("A", {0, 0, 0, 0});
    rig.Add("B", {0, 0, 0, 0});
    a.action = [&](const std::string& handler) {
        // A's FocusLost sets the cursor, which fires an event to the host in the middle of the
        // element walk.
        if (handler == "FocusLost") rig.gui().SetMouseCursor(3);
    };
    rig.host.action = [&](const std::string& event) {
        LONG handled = 0;
        // The host answers on the same thread with KeyDown; the lock is re-entrant, so this does
        // not deadlock.
        if (event == "SetQelMouseCursor") EXPECT_HR(S_OK, rig.itf()->KeyDown(1, 0, &handled));
    };
    ASSERT_HR(S_OK, rig.itf()->FocusLost());
    // The nested KeyDown is handled by A and stops there; the outer FocusLost walk then carries on
    // to B.
    EXPECT_EQ((Log{"A FocusLost", "host SetQelMouseCursor 3", "A KeyDown 1 0 0", "B FocusLost"}), rig.Take());
}

// Every method that calls elements holds the SDK lock while it does.
TEST(GuiRoutingTest, ElementsAreCalledUnderTheSdkLock)
{
    Rig rig;
    ScriptedElement& a = rig.Add("A", {0, 0, 100, 100});
    std::vector<std::string> unlocked;
    a.action = [&](const std::string& handler) {
        // Probed from inside each handler: if another thread can take the lock, the GUI called the
        // element without holding it.
        if (!HeldElsewhere(rig.lock())) unlocked.push_back(handler);
    };
    IQelGUI3* gui = rig.itf();
    ASSERT_HR(S_OK, gui->QelFocus());
    LONG handled = 0;
    for (const RoutedCase& c : kRouted) ASSERT_HR(S_OK, (gui->*c.call)(0, 10, 10, &handled));
    ASSERT_HR(S_OK, gui->MouseMove(0, 10, 10, &handled));
    ASSERT_HR(S_OK, gui->MouseLeave());
    ASSERT_HR(S_OK, gui->KeyUp(1, 0, &handled));
    ASSERT_HR(S_OK, gui->KeyDown(1, 0, &handled));
    ASSERT_HR(S_OK, gui->WindowCreated(1));
    ASSERT_HR(S_OK, gui->WindowDestroyed(1));
    ASSERT_HR(S_OK, gui->FocusLost());
    // Seven routed messages plus move, leave, two keys, two window calls and FocusLost: 14 lines.
    // The leave reaches A because the move made it the hover element.
    EXPECT_EQ(14u, rig.Take().size()) << "every call reached the element";
    EXPECT_EQ(Log{}, unlocked);
}

// ---------------------------------------------------------------------------------------
// Events

TEST(GuiEventsTest, HintsResetTheCursorAndTravelInDeclaredOrder)
{
    Rig rig;
    rig.gui().SendGuiHint(HINT_ANA_MENU, 17, 1024);
    // The cursor is reset to 0 before the hint is fired; the hint's id, wParam and lParam then
    // follow in declared order.
    EXPECT_EQ((Log{"host SetQelMouseCursor 0", "host QelIRSDKHint 0 17 1024"}), rig.Take());

    // Over the wire the arguments stand in reverse order, as every dispatch call has them.
    ASSERT_EQ(2u, rig.host.wire.size());
    // Entry 0 is the cursor event and entry 1 the hint.
    const Wire& hint = rig.host.wire[1];
    EXPECT_EQ(_IQelGUIEvents::DISPID_QelIRSDKHint, hint.id);
    EXPECT_EQ(static_cast<LCID>(LOCALE_USER_DEFAULT), hint.lcid);
    EXPECT_EQ(DISPATCH_METHOD, hint.flags);
    EXPECT_EQ(0u, hint.named);
    EXPECT_EQ((std::vector<VARTYPE>{VT_I4, VT_I4, VT_I4}), hint.types);
    // Declared order (0, 17, 1024) appears reversed in rgvarg.
    EXPECT_EQ((std::vector<LONG>{1024, 17, 0}), hint.values);
}

TEST(GuiEventsTest, EventArgumentsAreNarrowedToTheirTypes)
{
    Rig rig;
    // Without a prior Draw, a pending repaint request from construction would swallow the
    // QelInvalidate checked here.
    DrawOnce(rig);
    // 0x12345 is 74565; as SHORT it becomes 74565 - 65536 = 9029.
    rig.gui().SetMouseCursor(0x12345);
    const RECT rc{-1, 70000, 3, 4};
    rig.gui().InvalidateView(&rc);
    EXPECT_EQ((Log{"host SetQelMouseCursor 9029", "host QelInvalidate -1 4464 3 4"}), rig.Take());
    ASSERT_EQ(2u, rig.host.wire.size());
    EXPECT_EQ((std::vector<VARTYPE>{VT_I2}), rig.host.wire[0].types);
    EXPECT_EQ((std::vector<VARTYPE>{VT_I2, VT_I2, VT_I2, VT_I2}), rig.host.wire[1].types);
    // (-1, 4464, 3, 4) reversed on the wire; each corner travels as a separate VT_I2.
    EXPECT_EQ((std::vector<LONG>{4, 3, 4464, -1}), rig.host.wire[1].values);
}

TEST(GuiEventsTest, CaptureAndReleaseHaveNoArguments)
{
    Rig rig;
    // A bare element is enough to capture; it is never asked to handle anything here.
    CGuiElement element(&rig.gui(), nullptr);
    rig.gui().CaptureMouse(&element);
    rig.gui().ReleaseMouse();
    ASSERT_EQ(2u, rig.host.wire.size());
    EXPECT_EQ(_IQelGUIEvents::DISPID_SetMouseCapture, rig.host.wire[0].id);
    EXPECT_EQ(_IQelGUIEvents::DISPID_ReleaseMouseCapture, rig.host.wire[1].id);
    EXPECT_TRUE(rig.host.wire[0].types.empty());
    EXPECT_TRUE(rig.host.wire[1].types.empty());
}

TEST(GuiEventsTest, InvalidateViewIsCoalescedUntilDraw)
{
    Rig rig;
    DrawOnce(rig);
    // A null rectangle asks for the whole view and arrives as 0 0 0 0.
    rig.gui().InvalidateView(nullptr);
    const RECT part{1, 2, 3, 4};
    rig.gui().InvalidateView(&part);
    // The second request is coalesced: one repaint is pending until the host draws.
    EXPECT_EQ(Log{"host QelInvalidate 0 0 0 0"}, rig.Take());
    EXPECT_TRUE(rig.gui().IsInvalidated());

    RecordingDC dc;
    LONG error = -1;
    ASSERT_HR(S_OK, rig.itf()->Draw(dc.Address(), 0, 0, 640, 480, &error));
    EXPECT_EQ(0, error);
    EXPECT_FALSE(rig.gui().IsInvalidated());
    // After Draw the next request fires again, now with the part's corners.
    rig.gui().InvalidateView(&part);
    EXPECT_EQ(Log{"host QelInvalidate 1 2 3 4"}, rig.Take());
}

TEST(GuiEventsTest, WithAdviseClientsOffTheRequestWaitsForDraw)
{
    Rig rig;
    DrawOnce(rig);
    IQelEventMgr* evm = &rig.sdk->EventMgr();
    // With clients not advised, the request fires nothing but still marks the view as invalidated.
    ASSERT_HR(S_OK, evm->put_AdviseClients(0));
    rig.gui().InvalidateView(nullptr);
    EXPECT_TRUE(rig.gui().IsInvalidated());
    ASSERT_HR(S_OK, evm->put_AdviseClients(1));
    rig.gui().InvalidateView(nullptr);
    // Switching back on does not replay it; the pending flag keeps blocking new requests until
    // Draw clears it.
    EXPECT_EQ(Log{}, rig.Take()) << "the swallowed request still counts until the next Draw";
    RecordingDC dc;
    LONG error = -1;
    ASSERT_HR(S_OK, rig.itf()->Draw(dc.Address(), 0, 0, 1, 1, &error));
    rig.gui().InvalidateView(nullptr);
    EXPECT_EQ(Log{"host QelInvalidate 0 0 0 0"}, rig.Take());
}

// ---------------------------------------------------------------------------------------
// The dispatch side

TEST(GuiDispatchTest, MethodsAnswerThroughInvoke)
{
    Rig rig;
    rig.Add("A", {0, 0, 100, 100});
    CComPtr<IDispatch> d = rig.Dispatch();
    ASSERT_TRUE(d);

    LONG handled = -1;
    // The unfocused first click only focuses: handled 1, but no element line is logged for it.
    ASSERT_HR(S_OK, Call(d, IQelGUI::DISPID_MouseLButtonDown, {I4(1), I4(10), I4(20), RefI4(&handled)}));
    EXPECT_EQ(1, handled);
    EXPECT_TRUE(rig.gui().IsFocused());
    ASSERT_HR(S_OK, Call(d, IQelGUI::DISPID_MouseLButtonDown, {I4(1), I4(10), I4(20), RefI4(&handled)}));
    ASSERT_HR(S_OK, Call(d, IQelGUI::DISPID_MouseMove, {I4(4), I4(11), I4(21), RefI4(&handled)}));
    // The out pointer is last in declared order; Call reverses it into rgvarg[0].
    ASSERT_HR(S_OK, Call(d, IQelGUI3::DISPID_KeyDown, {I4(66), I4(3), RefI4(&handled)}));
    EXPECT_EQ(1, handled);
    // Over 32 bits, so the handle is passed as VT_I8 to keep it whole.
    const LONGLONG hWnd = 0x7F00AABBCCDD;
    ASSERT_HR(S_OK, Call(d, IQelGUI3::DISPID_WindowCreated, {I8(hWnd)}));
    EXPECT_EQ(hWnd, rig.gui().GetWindowHandle());
    // Reaches A because the preceding MouseMove made it the hover element.
    ASSERT_HR(S_OK, Call(d, IQelGUI::DISPID_MouseLeave, {}));
    EXPECT_EQ((Log{"A LButtonDown 10 20 1 0", "A MouseMove 11 21 4 0", "A KeyDown 66 3 0",
                   "A WindowCreated " + std::to_string(hWnd), "A MouseLeave"}),
              rig.Take());

    ASSERT_HR(S_OK, Call(d, IQelGUI::DISPID_FocusLost, {}));
    EXPECT_FALSE(rig.gui().IsFocused());
    ASSERT_HR(S_OK, Call(d, IQelGUI2::DISPID_QelFocus, {}));
    EXPECT_TRUE(rig.gui().IsFocused());
}

TEST(GuiDispatchTest, PerformanceCounterPropertyIsStoredSignExtended)
{
    Rig rig;
    CComPtr<IDispatch> d = rig.Dispatch();
    // -1 as VT_I2; the getter returns that same -1, not a value normalized to 1.
    ASSERT_HR(S_OK, Call(d, IQelGUI::DISPID_EnablePerformanceCounter, {I2(-1)}, DISPATCH_PROPERTYPUT));
    EXPECT_TRUE(rig.gui().IsPerformanceCounterEnabled());
    VARIANT result;
    VariantInit(&result);
    ASSERT_HR(S_OK, Call(d, IQelGUI::DISPID_EnablePerformanceCounter, {}, DISPATCH_PROPERTYGET, &result));
    EXPECT_EQ(VT_I2, result.vt);
    EXPECT_EQ(-1, result.iVal);

    SHORT enabled = 5;
    ASSERT_HR(S_OK, rig.itf()->put_EnablePerformanceCounter(0));
    ASSERT_HR(S_OK, rig.itf()->get_EnablePerformanceCounter(&enabled));
    EXPECT_EQ(0, enabled);
    EXPECT_FALSE(rig.gui().IsPerformanceCounterEnabled());
}

// The getter reads the flag without the lock, so a host can ask while the SDK is busy.
TEST(GuiDispatchTest, PerformanceCounterGetterTakesNoLock)
{
    Rig rig;
    ASSERT_HR(S_OK, rig.itf()->put_EnablePerformanceCounter(1));
    std::promise<void> locked;
    std::promise<void> done;
    std::thread holder([&] {
        // The holder keeps the SDK lock until `done` is set, so any getter that needed the lock
        // would block.
        CCritSecLock lock(rig.lock());
        locked.set_value();
        done.get_future().wait();
    });
    locked.get_future().wait();
    // The getter runs on a third thread, so a getter that blocked can be detected without hanging
    // the test thread.
    auto answer = std::async(std::launch::async, [&] {
        SHORT enabled = 0;
        EXPECT_HR(S_OK, rig.itf()->get_EnablePerformanceCounter(&enabled));
        return enabled;
    });
    const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // `done` is set whatever happened, so the holder always ends and join returns.
    done.set_value();
    holder.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(1, answer.get());
}

// ---------------------------------------------------------------------------------------
// Drawing

// A GUI component of its own with a document, in which a bitmap component owns the second
// element of the list (the first belongs to another component and must not draw).
class DrawRig {
public:
    class Gui : public CQelGUI {
    public:
        // A GUI built directly on a stack document; the two null arguments leave out whatever the
        // SDK normally wires in.
        explicit Gui(CQelDocument* doc) : CQelGUI(doc, &doc->GetLock(), nullptr, nullptr) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
        {
            // The object is a plain member, not a COM allocation: QueryInterface refuses
            // everything, and reference counts are fixed at 1 so Release never frees it.
            if (ppv) *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
    };

    // Declared before the elements that write to it and the document they depend on, so those are
    // destroyed first.
    Log log;
    CQelDocument doc;
    Gui gui{&doc};
    CQelComponent analysis{COMP_ANALYSIS, &doc, &doc.GetLock(), nullptr};
    CQelComponent bitmap{COMP_DIB, &doc, &doc.GetLock(), nullptr};
    // Registered first, owned by a COMP_ANALYSIS component; the test expects it never to draw.
    ScriptedElement other{&gui, "other", {0, 0, 0, 0}, log, &analysis};
    // Registered second, owned by the COMP_DIB component; the test expects only this element to
    // draw.
    ScriptedElement image{&gui, "bitmap", {0, 0, 0, 0}, log, &bitmap};
};

TEST(GuiDrawTest, TheBitmapElementDrawsUnderTheLockBetweenSaveAndRestore)
{
    DrawRig rig;
    bool held = false;
    RecordingDC dc;
    // Checks the lock from inside the element's Draw and drops a marker between the wrapper's
    // SaveDC and RestoreDC entries.
    rig.image.action = [&](const std::string&) {
        held = HeldElsewhere(rig.doc.GetLock());
        dc.calls.push_back("element draws");
    };
    LONG error = -1;
    // The rectangle is passed through unchanged, inverted bottom (-500) included.
    ASSERT_HR(S_OK, rig.gui.Draw(dc.Address(), 5, 6, 700, -500, &error));
    EXPECT_EQ(0, error);
    EXPECT_EQ(Log{"bitmap Draw 5 6 700 -500"}, rig.log);
    EXPECT_EQ(static_cast<CQelDC*>(&dc), rig.image.drawnOn) << "the host's own wrapper";
    EXPECT_TRUE(held);
    ASSERT_EQ(3u, dc.calls.size());
    EXPECT_EQ("SaveDC", dc.calls[0].substr(0, 6));
    EXPECT_EQ("element draws", dc.calls[1]);
    // The saved level's number, parsed from "SaveDC n", must be the one RestoreDC is given.
    EXPECT_EQ("RestoreDC " + dc.calls[0].substr(7), dc.calls[2]) << "restored with the number the save gave";
    const RECT& rc = rig.gui.GetDrawRect();
    // The GUI keeps the last drawing rectangle exactly as given.
    EXPECT_EQ((std::vector<LONG>{5, 6, 700, -500}), (std::vector<LONG>{rc.left, rc.top, rc.right, rc.bottom}));

    // Balanced on the context as well, and nothing drawn without the frame rate.
    const auto records = dc.Records();
    // With the frame rate off, the metafile holds only the save and the restore.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(win::MetaFunction::SaveDC, records[0].function);
    EXPECT_EQ(win::MetaFunction::RestoreDC, records[1].function);
}

TEST(GuiDrawTest, WithoutABitmapComponentNothingDraws)
{
    Log log;
    CQelDocument doc;
    DrawRig::Gui gui(&doc);
    // No COMP_DIB component exists, so no element draws; the context is still saved and restored.
    ScriptedElement element(&gui, "A", {0, 0, 0, 0}, log);
    RecordingDC dc;
    LONG error = -1;
    ASSERT_HR(S_OK, gui.Draw(dc.Address(), 0, 0, 10, 10, &error));
    EXPECT_EQ(0, error);
    EXPECT_EQ(Log{}, log);
    EXPECT_EQ(2u, dc.calls.size());
}

TEST(GuiDrawTest, DrawRefusesNullPointers)
{
    Rig rig;
    rig.gui().InvalidateView(nullptr);
    RecordingDC dc;
    LONG error = -1;
    // A null wrapper is refused before anything else happens; the out error keeps its -1.
    EXPECT_HR(E_POINTER, rig.itf()->Draw(0, 0, 0, 10, 10, &error));
    EXPECT_EQ(-1, error);
    EXPECT_HR(E_POINTER, rig.itf()->Draw(dc.Address(), 0, 0, 10, 10, nullptr));
    // Neither refusal clears the pending repaint request.
    EXPECT_TRUE(rig.gui().IsInvalidated()) << "a refused Draw clears nothing";
    EXPECT_EQ(Log{}, dc.calls) << "nothing drawn";
}

// ---------------------------------------------------------------------------------------
// Frame rate

// A performance counter the test moves by hand.
struct FakeClock {
    // static inline so plain function pointers can read the values; the fixture resets them
    // because statics outlive each test.
    static inline LONGLONG count = 0;
    // 1000 ticks per second, so 50 ticks are 0.05 s.
    static inline LONGLONG frequency = 1000;
    static BOOL Counter(LARGE_INTEGER* v)
    {
        v->QuadPart = count;
        return TRUE;
    }
    static BOOL Frequency(LARGE_INTEGER* v)
    {
        v->QuadPart = frequency;
        return TRUE;
    }
};

class GuiFrameRateTest : public ::testing::Test {
protected:
    GuiFrameRateTest()
    {
        FakeClock::count = 5000;
        FakeClock::frequency = 1000;
        // The GUI reads time through these two functions from here on, so the tests decide how
        // much time passes between draws.
        rig.gui().SetPerformanceClock(FakeClock::Counter, FakeClock::Frequency);
    }
    // Draws once and gives the texts drawn.
    std::vector<std::u16string> DrawOnce()
    {
        RecordingDC dc;
        LONG error = -1;
        // Right edge 640, so the label is placed at x = 630.
        EXPECT_HR(S_OK, rig.itf()->Draw(dc.Address(), 0, 0, 640, -480, &error));
        return DrawnTexts(dc.Records());
    }
    // Draws n frames, the clock moving by `step` before each.
    void DrawFrames(int n, LONGLONG step)
    {
        for (int i = 0; i < n; ++i) {
            // The clock moves before each draw, so n frames with step s take n * s ticks.
            FakeClock::count += step;
            DrawOnce();
        }
    }

    Rig rig;
};

TEST_F(GuiFrameRateTest, TheRateShowsZeroUntilTheEleventhDraw)
{
    // Before any measurement the label reads "0 Hz", enabled or not.
    EXPECT_EQ(u"0 Hz", rig.gui().GetPerformanceText());
    ASSERT_HR(S_OK, rig.itf()->put_EnablePerformanceCounter(1));
    for (int i = 1; i <= 10; ++i) {
        FakeClock::count += 50;
        EXPECT_EQ(std::vector<std::u16string>{u"0 Hz"}, DrawOnce()) << "draw " << i;
    }
    // 11 frames in 0.55 s.
    FakeClock::count += 50;
    // From the enabling moment at 5000 to the 11th draw at 5550: 11 frames in 550 ticks, 11 / 0.55
    // = 20 Hz.
    EXPECT_EQ(std::vector<std::u16string>{u"20 Hz"}, DrawOnce());
    EXPECT_EQ(20, rig.gui().GetFrameRate());

    // The next figure is measured from the 11th frame on: 11 frames in 2.2 s.
    DrawFrames(11, 200);
    EXPECT_EQ(u"5 Hz", rig.gui().GetPerformanceText());
}

TEST_F(GuiFrameRateTest, RestartingShowsZeroAgain)
{
    ASSERT_HR(S_OK, rig.itf()->put_EnablePerformanceCounter(1));
    DrawFrames(11, 10);
    // 11 frames of 10 ticks each: 11 / 0.11 s = 100 Hz.
    EXPECT_EQ(u"100 Hz", rig.gui().GetPerformanceText());
    ASSERT_HR(S_OK, rig.itf()->put_EnablePerformanceCounter(1));
    // Enabling again restarts the measurement, and the figure falls back to 0.
    EXPECT_EQ(u"0 Hz", rig.gui().GetPerformanceText());
    EXPECT_EQ(0, rig.gui().GetFrameRate());
}

// The counts are compared whole: eleven frames over five seconds of a 1 GHz counter span
// more than 2^32 ticks, which a comparison of the low 32 bits would read as 0.7 s.
TEST_F(GuiFrameRateTest, ASlowSeriesOfFramesIsMeasuredOverTheWholeCount)
{
    FakeClock::frequency = 1000000000;
    // 65536 ticks below 2^32, so the five-second step carries the count past 32 bits.
    FakeClock::count = 0xFFFF0000;
    ASSERT_HR(S_OK, rig.itf()->put_EnablePerformanceCounter(1));
    DrawFrames(10, 0);
    // 5e9 ticks at 1 GHz is 5 s: 11 / 5 = 2.2, shown as "2 Hz". The low 32 bits alone would give
    // 705032704 ticks, about 0.7 s.
    DrawFrames(1, 5000000000LL);
    EXPECT_EQ(u"2 Hz", rig.gui().GetPerformanceText());
}

TEST_F(GuiFrameRateTest, AClockThatDidNotAdvanceKeepsTheLastFigure)
{
    ASSERT_HR(S_OK, rig.itf()->put_EnablePerformanceCounter(1));
    DrawFrames(11, 10);
    ASSERT_EQ(u"100 Hz", rig.gui().GetPerformanceText());
    // Eleven frames with no elapsed time leave the 100 Hz figure as it was.
    DrawFrames(11, 0);
    EXPECT_EQ(u"100 Hz", rig.gui().GetPerformanceText());
    // A zero frequency cannot give a rate; after the restart the figure stays at 0.
    FakeClock::frequency = 0;
    ASSERT_HR(S_OK, rig.itf()->put_EnablePerformanceCounter(1));
    DrawFrames(11, 10);
    EXPECT_EQ(u"0 Hz", rig.gui().GetPerformanceText());
}

TEST_F(GuiFrameRateTest, TheTextIsDrawnRightAlignedNearTheTopRightCorner)
{
    ASSERT_HR(S_OK, rig.itf()->put_EnablePerformanceCounter(1));
    RecordingDC dc;
    LONG error = -1;
    ASSERT_HR(S_OK, rig.itf()->Draw(dc.Address(), 0, 0, 640, -480, &error));
    const auto all = dc.Records();
    std::vector<std::string> names;
    for (const auto& r : all) names.push_back(win::MetaFunctionName(r.function));
    // The view draws between the outer SaveDC and RestoreDC; the rate comes after them.
    ASSERT_GE(names.size(), 7u);
    EXPECT_EQ("SaveDC", names.front());
    const std::vector<std::string> tail(names.end() - 6, names.end());
    const std::vector<std::string> expected = {"RestoreDC",    "SelectObject", "SetTextAlign",
                                               "ExtTextOutW", "SetTextAlign", "SelectObject"};
    ASSERT_EQ(expected, tail);
    // The last seven records: [1] the outer RestoreDC, [2] to [6] the label's font, alignment,
    // text, alignment and font.
    const auto records = std::vector(all.end() - 7, all.end());

    // The font of height -20, selected first and given back last.
    ASSERT_GE(records[2].params.size(), 2u);
    // In a SelectObject record params[0] is the object type and params[1] the font height.
    EXPECT_EQ(OBJ_FONT, static_cast<DWORD>(records[2].params[0]));
    EXPECT_EQ(-20, records[2].params[1]);
    EXPECT_EQ(OBJ_FONT, static_cast<DWORD>(records[6].params[0]));
    // The font given back last is not the height -20 font, so the previous one is restored.
    EXPECT_NE(-20, records[6].params[1]);
    // Right-aligned, then the previous alignment.
    EXPECT_EQ(std::vector<LONG>{TA_RIGHT}, records[3].params);
    EXPECT_EQ(std::vector<LONG>{TA_LEFT}, records[5].params);
    // At (right - 10, -10).
    ASSERT_GE(records[4].params.size(), 2u);
    // 640 - 10 = 630; y is -10 as the top is 0.
    EXPECT_EQ(630, records[4].params[0]);
    EXPECT_EQ(-10, records[4].params[1]);
    EXPECT_EQ(u"0 Hz", records[4].text);
}

// A detached wrapper (both contexts null) and a rectangle at the end of the range: the
// drawing calls fail inside GDI, and nothing overflows on the way there.
TEST_F(GuiFrameRateTest, ADetachedWrapperAtTheEndOfTheRangeIsHarmless)
{
    ASSERT_HR(S_OK, rig.itf()->put_EnablePerformanceCounter(1));
    // A default CQelDC with no context attached; GDI refuses every call and Draw still reports 0.
    CQelDC dc;
    LONG error = -1;
    // Left kLongMin and top kLongMax, with rights from the very bottom to the very top of the
    // range, so any label position computed in LONG would overflow.
    for (const LONG right : {kLongMin, kLongMin + 5, kLongMax}) {
        ASSERT_HR(S_OK, rig.itf()->Draw(reinterpret_cast<LONG_PTR>(&dc), kLongMin, kLongMax, right, kLongMin, &error));
        EXPECT_EQ(0, error);
    }
}

TEST_F(GuiFrameRateTest, NothingIsCountedWhileDisabled)
{
    for (int i = 0; i < 11; ++i) {
        FakeClock::count += 10;
        // Disabled: no label is drawn and no frame is counted.
        EXPECT_TRUE(DrawOnce().empty());
    }
    EXPECT_EQ(u"0 Hz", rig.gui().GetPerformanceText());
}

// ---------------------------------------------------------------------------------------
// Zoom state

std::vector<LONG> Corners(const RECT& rc) { return {rc.left, rc.top, rc.right, rc.bottom}; }

// A 320 by 240 landscape image.
constexpr RECT kImage{0, 0, 320, 240};

TEST(ZoomRectTest, SetZoomTable)
{
    const struct {
        const char* name;
        float factor;
        RECT bounds;
        float panX, panY;
        // Worked: factor 2 on 320x240 gives a 160x120 view centred on (160, 120), so 80..240 by
        // 60..180; a pan of (30, -20) shifts it to (110, 40, 270, 160); a pan that would pass an
        // edge is clamped so the view stays inside.
        std::vector<LONG> view;
    } cases[] = {
        {"half of a landscape image, centred", 2.0f, kImage, 0, 0, {80, 60, 240, 180}},
        {"a quarter", 4.0f, kImage, 0, 0, {120, 90, 200, 150}},
        {"panned", 2.0f, kImage, 30, -20, {110, 40, 270, 160}},
        {"pan truncated toward zero", 2.0f, kImage, -10.9f, 10.9f, {70, 70, 230, 190}},
        {"pan past the right edge stays inside", 2.0f, kImage, 200, 0, {160, 60, 320, 180}},
        {"pan past the top left stays inside", 2.0f, kImage, -1000, -1000, {0, 0, 160, 120}},
        {"pan beyond any integer stays inside", 2.0f, kImage, 1e30f, -1e30f, {160, 0, 320, 120}},
        {"a NaN pan is no pan", 2.0f, kImage, std::nanf(""), 0, {80, 60, 240, 180}},
        {"portrait image", 2.0f, {0, 0, 240, 320}, 0, 0, {60, 80, 180, 240}},
        {"a third", 3.0f, {0, 0, 100, 50}, 0, 0, {34, 17, 67, 34}},
        {"half a pixel rounds up", 4.0f, {0, 0, 2, 2}, 0, 0, {1, 1, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No document, so no disabled-items check applies.
        CZoomRect zoom(nullptr);
        EXPECT_EQ(1, zoom.SetZoom(c.factor, c.bounds, c.panX, c.panY));
        EXPECT_TRUE(zoom.IsZoomActive());
        EXPECT_EQ(c.view, Corners(zoom.GetView()));
        EXPECT_EQ(c.bounds.right, zoom.GetImageWidth());
        EXPECT_EQ(c.bounds.bottom, zoom.GetImageHeight());
    }
}

TEST(ZoomRectTest, SetZoomSwitchesZoomOff)
{
    CQelDocument doc;
    const struct {
        const char* name;
        float factor;
        RECT bounds;
        DWORD disabled;
    } cases[] = {
        {"factor 1", 1.0f, kImage, 0},
        {"factor below 1", 0.5f, kImage, 0},
        {"NaN factor", std::nanf(""), kImage, 0},
        {"zooming disabled", 2.0f, kImage, 0x1},
        {"zero-width image", 2.0f, {0, 0, 0, 240}, 0},
        {"zero-height image", 2.0f, {0, 0, 320, 0}, 0},
        {"inverted bounds", 2.0f, {320, 0, 0, 240}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Zooming is disabled while the object is built, then enabled for the setup, then disabled
        // again for the call: so the check is made at SetZoom time.
        doc.SetDisabledItems(c.disabled);
        CZoomRect zoom(&doc);
        doc.SetDisabledItems(0);
        // Zoom and pan are set first so each refusal can be seen to clear them.
        ASSERT_EQ(1, zoom.SetZoom(2.0f, kImage, 0, 0));
        ASSERT_EQ(1, zoom.Pan(POINT{5, 5}));
        doc.SetDisabledItems(c.disabled);
        // The factor passed here is refused, switching zoom off and zeroing view and image size.
        EXPECT_EQ(0, zoom.SetZoom(c.factor, c.bounds, 0, 0));
        EXPECT_FALSE(zoom.IsZoomActive());
        EXPECT_FALSE(zoom.IsPanStarted());
        EXPECT_EQ((std::vector<LONG>{0, 0, 0, 0}), Corners(zoom.GetView()));
        EXPECT_EQ(0, zoom.GetImageWidth());
        EXPECT_EQ(0, zoom.GetImageHeight());
    }
    // Other disabled items leave zooming alone.
    doc.SetDisabledItems(~DWORD{0x1});
    CZoomRect zoom(&doc);
    EXPECT_EQ(1, zoom.SetZoom(2.0f, kImage, 0, 0));
}

TEST(ZoomRectTest, FitAspectTable)
{
    const struct {
        const char* name;
        RECT bounds;
        RECT view;
        // Worked: a 100x100 view on 4:3 needs height 75; the 25 removed are split 12.5 per side,
        // giving 13..87.
        std::vector<LONG> fitted;
    } cases[] = {
        {"already the aspect", kImage, {80, 60, 240, 180}, {80, 60, 240, 180}},
        {"landscape, square view: height shrinks, -12.5 rounds to -13", kImage, {0, 0, 100, 100}, {0, 13, 100, 87}},
        {"landscape, tall view widens and is shifted inside", kImage, {10, 10, 50, 100}, {0, 10, 120, 100}},
        {"landscape, 0.5 rounds up and the view is shifted down", {0, 0, 200, 100}, {0, 0, 10, 4}, {0, 0, 10, 6}},
        {"portrait, wide view narrows", {0, 0, 240, 320}, {0, 0, 100, 50}, {31, 0, 69, 50}},
        {"portrait, tall view: height shrinks", {0, 0, 240, 320}, {0, 0, 30, 90}, {0, 25, 30, 65}},
        {"a view past the bottom right is shifted back", kImage, {300, 200, 340, 230}, {280, 200, 320, 230}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CZoomRect zoom(nullptr);
        RECT view = c.view;
        // Returns 1 and adjusts the view in place to the image's aspect, shifting it back inside
        // the image when it would extend outside.
        EXPECT_EQ(1, zoom.FitAspect(c.bounds, view));
        EXPECT_EQ(c.fitted, Corners(view));
    }
}

TEST(ZoomRectTest, FitAspectRefusesEmptyBounds)
{
    CZoomRect zoom(nullptr);
    for (const RECT bounds : {RECT{0, 0, 0, 240}, RECT{0, 0, 320, 0}, RECT{10, 10, 5, 20}}) {
        RECT view{1, 2, 3, 4};
        // Empty or inverted bounds are refused with 0 and the view is left untouched.
        EXPECT_EQ(0, zoom.FitAspect(bounds, view));
        EXPECT_EQ((std::vector<LONG>{1, 2, 3, 4}), Corners(view));
    }
}

TEST(ZoomRectTest, PanMovesTheViewInsideTheImage)
{
    CZoomRect zoom(nullptr);
    EXPECT_EQ(0, zoom.Pan(POINT{100, 100})) << "zoom off";
    ASSERT_EQ(1, zoom.SetZoom(2.0f, kImage, 0, 0));  // (80, 60, 240, 180)

    // A point equal to the last pan point, (0, 0) at start, counts as no movement.
    EXPECT_EQ(0, zoom.Pan(POINT{0, 0})) << "the last pan point (0, 0)";
    // The first real call only records the point and starts the pan.
    EXPECT_EQ(1, zoom.Pan(POINT{100, 100}));
    EXPECT_TRUE(zoom.IsPanStarted());
    EXPECT_EQ((std::vector<LONG>{80, 60, 240, 180}), Corners(zoom.GetView())) << "the first call only remembers";
    EXPECT_EQ(1, zoom.Pan(POINT{90, 95}));
    // The point moved by (-10, -5), and the view moves by the same amount.
    EXPECT_EQ((std::vector<LONG>{70, 55, 230, 175}), Corners(zoom.GetView()));
    EXPECT_EQ(0, zoom.Pan(POINT{90, 95})) << "nothing moved";

    // Past the left and top edges: the view keeps its size and starts at 0.
    EXPECT_EQ(1, zoom.Pan(POINT{-1000, 0}));
    // A shift of -1080 would leave the image; the view keeps its 160x120 size and starts at 0.
    EXPECT_EQ((std::vector<LONG>{0, 0, 160, 120}), Corners(zoom.GetView()));
    // Past the right and bottom: it ends on the last column and row.
    EXPECT_EQ(1, zoom.Pan(POINT{1000, 1000}));
    // Clamped to end on the last column and row (319, 239), unlike SetZoom, which ends its view at
    // 320.
    EXPECT_EQ((std::vector<LONG>{159, 119, 319, 239}), Corners(zoom.GetView()));
    EXPECT_EQ(1000, zoom.GetLastPanPoint().x);

    // Ending the pan forgets the last point, so the next Pan starts a new drag without moving.
    EXPECT_EQ(1, zoom.EndPan());
    EXPECT_FALSE(zoom.IsPanStarted());
    EXPECT_EQ(0, zoom.GetLastPanPoint().x);
    EXPECT_EQ(1, zoom.Pan(POINT{5, 5}));
    EXPECT_EQ((std::vector<LONG>{159, 119, 319, 239}), Corners(zoom.GetView())) << "a new drag starts";

    // Points at the ends of the integer range move nothing out of the image.
    EXPECT_EQ(1, zoom.Pan(POINT{kLongMin, kLongMax}));
    EXPECT_EQ((std::vector<LONG>{0, 119, 160, 239}), Corners(zoom.GetView()));
}

TEST(ZoomRectTest, TurnTable)
{
    const struct {
        LONG n;
        LONG result;
        std::vector<LONG> view;
        // Worked for one turn of (110, 40, 270, 160) in 320x240: left = 239 - 160 = 79, top = 110,
        // right = 239 - 40 = 199, bottom = 270, in a 240x320 image.
        LONG w, h;
    } cases[] = {
        {1, 1, {79, 110, 199, 270}, 240, 320},   {-3, 1, {79, 110, 199, 270}, 240, 320},
        {2, 1, {49, 79, 209, 199}, 320, 240},    {-2, 1, {49, 79, 209, 199}, 320, 240},
        {3, 1, {40, 49, 160, 209}, 240, 320},    {-1, 1, {40, 49, 160, 209}, 240, 320},
        {0, 0, {110, 40, 270, 160}, 320, 240},   {4, 0, {110, 40, 270, 160}, 320, 240},
        {-4, 0, {110, 40, 270, 160}, 320, 240},  {kLongMin, 0, {110, 40, 270, 160}, 320, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        CZoomRect zoom(nullptr);
        ASSERT_EQ(1, zoom.SetZoom(2.0f, kImage, 30, -20));  // (110, 40, 270, 160)
        // n is taken modulo 4, so 1 and -3 agree; 0, 4, -4 and kLongMin turn nothing and return 0.
        EXPECT_EQ(c.result, zoom.Turn(c.n));
        EXPECT_EQ(c.view, Corners(zoom.GetView()));
        EXPECT_EQ(c.w, zoom.GetImageWidth());
        EXPECT_EQ(c.h, zoom.GetImageHeight());
    }
}

TEST(ZoomRectTest, TurnTakesDistancesFromTheFarEdge)
{
    CZoomRect zoom(nullptr);
    ASSERT_EQ(1, zoom.SetZoom(2.0f, kImage, 1000, 0));  // (160, 60, 320, 180): right on the edge
    EXPECT_EQ(1, zoom.Turn(2));
    // A half turn gives left = |320 - 320 - 1| = 1 and bottom = 240 - 1 - 60 = 179.
    EXPECT_EQ((std::vector<LONG>{1, 59, 159, 179}), Corners(zoom.GetView())) << "|320 - 320 - 1| is 1";
    // Four quarter turns bring the view back.
    CZoomRect round(nullptr);
    ASSERT_EQ(1, round.SetZoom(2.0f, kImage, 30, -20));
    // Four quarter turns restore the exact rectangle, so no rounding creeps in.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(1, round.Turn(1));
    EXPECT_EQ((std::vector<LONG>{110, 40, 270, 160}), Corners(round.GetView()));
}

TEST(ZoomRectTest, MidPointAndCorners)
{
    // (1 + 4) / 2 = 2 and (2 + 7) / 2 = 4.
    EXPECT_EQ((std::vector<LONG>{2, 4}), (std::vector<LONG>{CZoomRect::MidPoint({1, 2, 4, 7}).x,
                                                            CZoomRect::MidPoint({1, 2, 4, 7}).y}));
    EXPECT_EQ(-1, CZoomRect::MidPoint({-3, 0, 0, 0}).x) << "integer division truncates";
    // Two kLongMax values average to kLongMax, so the midpoint is computed without overflowing.
    EXPECT_EQ(kLongMax, CZoomRect::MidPoint({kLongMax, 0, kLongMax, 0}).x) << "no overflow";

    // Corners are inside only up to 319 and 239: the right and bottom edges are excluded.
    EXPECT_TRUE(CZoomRect::CornersInside(kImage, {0, 0, 319, 239}));
    EXPECT_FALSE(CZoomRect::CornersInside(kImage, {0, 0, 320, 239})) << "the right edge is outside";
    EXPECT_FALSE(CZoomRect::CornersInside(kImage, {0, 0, 319, 240})) << "the bottom edge is outside";
    EXPECT_FALSE(CZoomRect::CornersInside(kImage, {-1, 0, 10, 10}));
}

TEST(ZoomRectTest, ResetForgetsEverything)
{
    CZoomRect zoom(nullptr);
    ASSERT_EQ(1, zoom.SetZoom(2.0f, kImage, 0, 0));
    ASSERT_EQ(1, zoom.Pan(POINT{7, 8}));
    // Reset returns 0 and clears zoom, pan, view, image size and last pan point.
    EXPECT_EQ(0, zoom.Reset());
    EXPECT_FALSE(zoom.IsZoomActive());
    EXPECT_FALSE(zoom.IsPanStarted());
    EXPECT_EQ((std::vector<LONG>{0, 0, 0, 0}), Corners(zoom.GetView()));
    EXPECT_EQ(0, zoom.GetImageWidth());
    EXPECT_EQ(0, zoom.GetLastPanPoint().x);
    EXPECT_EQ(0, zoom.GetLastPanPoint().y);
}

}  // namespace
