// The command bars as an add-in drives them: the built-in bars, adding and finding bars
// and controls, one object per control and what happens when it goes stale, clicks and
// who hears them, the template that owns what is made, button faces; then a real add-in
// module that makes, finds, takes over and clicks its bars across a reconnection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "WordSession.h"
#include "WordTestSupport.h"
#include "com/atl.h"
#include "testing/png.h"
#include "testing/support.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/registry.h"
#include "win/text.h"

using namespace Word;
using namespace Office;
using wordtest::WordSession;

namespace {

// Narrows to int so the VARIANT is VT_I4; I2 below gives VT_I2, so the tests can check that both
// integer widths are accepted as indexes and types.
CComVariant I4(long n) { return CComVariant(static_cast<int>(n)); }
CComVariant I2(short n) { return CComVariant(n); }
CComVariant Text(std::u16string_view s) { return TextArg(s); }
// Builds VT_BOOL by hand so the value is always one of the two COM boolean values, VARIANT_TRUE or
// VARIANT_FALSE.
CComVariant Bool(bool b)
{
    CComVariant v;
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
std::u16string Wide(const std::string& s) { return win::Utf8ToWide(s); }

// What a sink of a button's events heard.
struct Heard {
    int clicks = 0;
    IDispatch* ctrl = nullptr;  // the Ctrl of the last click, not held
    // True only when the last Click came as a method call with exactly two arguments of the
    // expected types.
    bool argsRight = false;
    // Set once the sink object is destroyed, which tells the test that the server has dropped its
    // last reference to the sink.
    bool released = false;
};

// A minimal dispatch sink for button events. It offers no type information, so the server must
// call it by DISPID rather than by name.
class ClickSink : public IDispatch {
public:
    // The second entry answers a QueryInterface for the button events IID with the same IDispatch,
    // so a connection point that queries for the event interface before Advise still gets this
    // sink.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<ClickSink, IDispatch>(),
        com::EntryForId<ClickSink, IDispatch>(IID__CommandBarButtonEvents),
    };
    // When cancel is true, every well-formed click sets CancelDefault.
    ClickSink(Heard* heard, bool cancel) : heard_(heard), cancel_(cancel) {}
    // Runs as the last reference goes away. Because Advise releases its own reference on return,
    // this records when the connection point lets the sink go.
    void FinalRelease() { heard_->released = true; }

    // With zero type infos there is nothing to look names up in, which is why GetTypeInfo and
    // GetIDsOfNames answer E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        // Any other DISPID is refused and not counted, so clicks counts only Click calls.
        if (id != DISPID_CommandBarButtonClick) return DISP_E_MEMBERNOTFOUND;
        // Counted before the arguments are checked, so a malformed call still shows up in clicks
        // while argsRight stays false.
        ++heard_->clicks;
        // Reverse order: CancelDefault (by reference), then Ctrl.
        heard_->argsRight = flags == DISPATCH_METHOD && params && params->cArgs == 2 &&
                            params->rgvarg[0].vt == (VT_BYREF | VT_BOOL) && params->rgvarg[1].vt == VT_DISPATCH;
        // ctrl and CancelDefault are only touched when the argument types matched, so a malformed
        // call never leads to a write through a pointer of the wrong type.
        if (heard_->argsRight) {
            // Kept without AddRef. The tests only compare its identity right after the click,
            // while the server still holds the control.
            heard_->ctrl = params->rgvarg[1].pdispVal;
            // Only ever sets true and never writes false. With two sinks on one button, one
            // cancelling sink is enough for the caller to see VARIANT_TRUE.
            if (cancel_) *params->rgvarg[0].pboolVal = VARIANT_TRUE;
        }
        return S_OK;
    }

private:
    Heard* heard_;
    bool cancel_;
};

// Connects a new ClickSink to a control: container, then the button events connection point, then
// a new sink, then Advise. Returns the first failing HRESULT, so a control without events (a
// popup) fails at QueryInterface. The local CComPtr releases its reference on return, leaving the
// connection point as the sink's only holder.
HRESULT Advise(IUnknown* control, Heard* heard, DWORD* cookie, bool cancel = false)
{
    CComPtr<IConnectionPointContainer> container;
    HRESULT hr = control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return hr;
    CComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(IID__CommandBarButtonEvents, &point);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> sink;
    // The trailing arguments are passed on to the ClickSink constructor.
    hr = com::Object<ClickSink>::CreateInstance(IID_IDispatch, reinterpret_cast<void**>(&sink), heard, cancel);
    if (FAILED(hr)) return hr;
    return point->Advise(sink, cookie);
}

// Gives the raw IUnknown without AddRef, used to build a smart pointer of another interface type.
// That pointer is null when the object lacks the interface; the tests rely on this to tell buttons
// from popups.
template <class P>
IUnknown* Unknown(const P& p)
{
    return static_cast<IUnknown*>(p.GetInterfacePtr());
}

// The object's identity: the IUnknown it answers.
template <class P>
CComPtr<IUnknown> Identity(const P& p)
{
    // QueryInterface for IUnknown gives the COM identity, so two results compare equal exactly
    // when they are the same object, whichever interface each was reached through.
    CComPtr<IUnknown> u;
    // A null pointer gives a null identity rather than a call through null.
    if (p) p.GetInterfacePtr()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u));
    return u;
}

// Each test gets its own scoped registry, temporary directory and word processor session. The
// members are built in declaration order and destroyed in reverse, so the session ends before the
// directory and registry go.
class CommandBarsTest : public ::testing::Test {
protected:
    // Fetched afresh on each call, so after Quit the GetCommandBars call itself is what gets
    // checked.
    CommandBarsPtr bars() const { return w.app().GetCommandBars(); }
    CommandBarPtr bar(std::u16string_view name) const { return bars().GetItem(Text(name)); }
    // The session's test hook, used to click, retire objects and ask owners as the user or the
    // host would.
    IWordStandInTest* test() const { return w.test(); }
    // Clicks the button with this tag through the hook. The hook's CancelDefault result goes to
    // the caller, or is dropped when no pointer is given.
    HRESULT click(std::u16string_view tag, VARIANT_BOOL* cancel = nullptr) const
    {
        CComBSTR t(tag);
        VARIANT_BOOL ignored = VARIANT_FALSE;
        return test()->Click(t, cancel ? cancel : &ignored);
    }
    // permanent false makes the server stop serving the current object while keeping the control.
    // permanent true also takes the control away, so no later lookup finds it.
    HRESULT retire(std::u16string_view tag, bool permanent) const
    {
        CComBSTR t(tag);
        return test()->RetireWrapper(t, permanent ? VARIANT_TRUE : VARIANT_FALSE);
    }
    std::u16string owner(std::u16string_view tag) const
    {
        CComBSTR t(tag);
        BSTR b = nullptr;
        CheckHr(test()->ControlOwnerTemplate(t, &b));
        return TakeText(b);
    }
    // A button of that tag added at the end of a bar's or popup's controls.
    static CommandBarButtonPtr button(const CommandBarControlsPtr& into, std::u16string_view tag,
                                      const CComVariant& id = vtMissing())
    {
        // The caption is set to the tag so that rows in later tests can recognise a found control
        // by its caption. A missing id lets the server choose one; a new button reports id 1.
        CommandBarButtonPtr b(Unknown(into.Add(I4(msoControlButton), id)));
        b.PutTag(tag);
        b.PutCaption(tag);
        return b;
    }
    static CommandBarPopupPtr popup(const CommandBarControlsPtr& into, std::u16string_view tag)
    {
        CommandBarPopupPtr p(Unknown(into.Add(I4(msoControlPopup))));
        p.PutTag(tag);
        p.PutCaption(tag);
        return p;
    }

    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    WordSession w;
};

// ---------------------------------------------------------------------------------------
// Bars

TEST_F(CommandBarsTest, BuiltInBarsAreFoundByNameWithoutRegardToCaseOrByIndex)
{
    // The three built-in bars: Menu Bar, Standard and Formatting.
    EXPECT_EQ(3, bars().GetCount());
    struct Row {
        CComVariant index;
        const char16_t* name;  // null: not found
    };
    // Names compare without regard to case but otherwise exactly, so a trailing space misses.
    // Indexes run from 1 to 3 in either integer width. Zero, four, the empty name and a missing
    // index all give E_INVALIDARG.
    const Row rows[] = {
        {Text(u"Menu Bar"), u"Menu Bar"}, {Text(u"menu bar"), u"Menu Bar"},   {Text(u"STANDARD"), u"Standard"},
        {I4(1), u"Menu Bar"},             {I2(3), u"Formatting"},             {Text(u"Formatting "), nullptr},
        {Text(u"Nothing"), nullptr},      {I4(0), nullptr},                   {I4(4), nullptr},
        {Text(u""), nullptr},             {vtMissing(), nullptr},
    };
    for (const Row& row : rows) {
        // Rows with no expected name are labelled "missing" in failure output.
        SCOPED_TRACE(row.name ? win::WideToUtf8(row.name) : std::string("missing"));
        if (row.name) {
            EXPECT_EQ(row.name, bars().GetItem(row.index).GetName());
        } else {
            EXPECT_COM_ERROR(E_INVALIDARG, bars().GetItem(row.index));
        }
    }
}

TEST_F(CommandBarsTest, MenuBarHasNinePopupsAndCanBeAbsentOrSizedByTheHook)
{
    // The nine built-in popups, File through Help, with accelerator ampersands in their captions.
    CommandBarControlsPtr menus = bar(u"Menu Bar").GetControls();
    ASSERT_EQ(9, menus.GetCount());
    EXPECT_EQ(u"&File", menus.GetItem(I4(1)).GetCaption());
    EXPECT_EQ(u"&Help", menus.GetItem(I4(9)).GetCaption());
    for (long i = 1; i <= 9; ++i) EXPECT_EQ(msoControlPopup, menus.GetItem(I4(i)).GetType()) << i;
    CommandBarControlPtr file = menus.GetItem(I4(1));

    // -1 removes the menu bar, leaving two bars. The File popup object fetched before answers
    // RPC_E_DISCONNECTED rather than E_FAIL.
    ASSERT_HR(S_OK, test()->ConfigureMenuBar(-1));
    EXPECT_COM_ERROR(E_INVALIDARG, bar(u"Menu Bar"));
    EXPECT_EQ(2, bars().GetCount());
    // What served the old menu bar's controls is gone with it.
    EXPECT_COM_ERROR(RPC_E_DISCONNECTED, file.GetCaption());

    // A non-negative n rebuilds the menu bar with n generic entries. It always returns as bar 1,
    // and entry 12 of the twelve is captioned "Menu 12".
    for (long n : {0L, 3L, 12L}) {
        ASSERT_HR(S_OK, test()->ConfigureMenuBar(n));
        EXPECT_EQ(u"Menu Bar", bars().GetItem(I4(1)).GetName());
        EXPECT_EQ(n, bar(u"Menu Bar").GetControls().GetCount());
        EXPECT_EQ(3, bars().GetCount());
    }
    EXPECT_EQ(u"Menu 12", bar(u"Menu Bar").GetControls().GetItem(I4(12)).GetCaption());
}

TEST_F(CommandBarsTest, AddRefusesATakenNameAndDeleteRefusesBuiltInBars)
{
    // Arguments are name, position, menu bar (missing) and temporary. A new bar starts hidden and
    // is appended after the built-in bars as index 4.
    CommandBarPtr mine = bars().Add(Text(u"Mine"), I4(msoBarTop), vtMissing(), Bool(false));
    EXPECT_EQ(u"Mine", mine.GetName());
    EXPECT_EQ(VARIANT_FALSE, mine.GetVisible());
    EXPECT_EQ(4, bars().GetCount());
    EXPECT_EQ(u"Mine", bars().GetItem(I4(4)).GetName());
    // Add checks the name against custom and built-in bars alike, without regard to case.
    for (const char16_t* taken : {u"Mine", u"MINE", u"Menu Bar", u"standard"}) {
        SCOPED_TRACE(win::WideToUtf8(taken));
        EXPECT_COM_ERROR(E_INVALIDARG, bars().Add(Text(taken)));
    }
    mine.PutVisible(VARIANT_TRUE);
    EXPECT_EQ(VARIANT_TRUE, bar(u"mine").GetVisible());

    for (const char16_t* builtIn : {u"Menu Bar", u"Standard", u"Formatting"}) {
        // Built-in bars refuse Delete with E_INVALIDARG and stay in the collection.
        EXPECT_COM_ERROR(E_INVALIDARG, bar(builtIn).Delete());
    }
    // After Delete, the held object answers E_FAIL. This differs from the RPC_E_DISCONNECTED of a
    // retired object or a quit session.
    mine.Delete();
    EXPECT_COM_ERROR(E_INVALIDARG, bar(u"Mine"));
    EXPECT_EQ(3, bars().GetCount());
    EXPECT_COM_ERROR(E_FAIL, mine.GetName());
    EXPECT_COM_ERROR(E_FAIL, mine.GetControls());
    // The name is free again.
    EXPECT_EQ(u"Mine", bars().Add(Text(u"Mine")).GetName());
}

// ---------------------------------------------------------------------------------------
// Controls

TEST_F(CommandBarsTest, AddBeforePutsTheNewControlAtThatPosition)
{
    // A new popup goes before the last three entries of the menu bar, and first on a bar
    // of fewer than four entries.
    for (long n : {0L, 3L, 9L}) {
        // Worked out per n: before = max(n-2, 1), which gives 7 for nine entries, 1 for three, and
        // 1 for an empty bar, where 1 is count+1 and so still a valid position.
        SCOPED_TRACE(n);
        ASSERT_HR(S_OK, test()->ConfigureMenuBar(n));
        CommandBarControlsPtr controls = bar(u"Menu Bar").GetControls();
        const long before = std::max(n - 2, 1L);
        // Arguments are type, id, parameter, before and temporary.
        CommandBarControlPtr added = controls.Add(I4(msoControlPopup), vtMissing(), vtMissing(), I4(before), Bool(false));
        added.PutTag(u"new");
        ASSERT_EQ(n + 1, controls.GetCount());
        EXPECT_EQ(u"new", controls.GetItem(I4(before)).GetTag());
        // The other entries have no tags, so an empty tag at every other position shows that
        // nothing else moved into the new one's place.
        for (long i = 1; i <= n + 1; ++i) {
            if (i != before) {
                EXPECT_EQ(u"", controls.GetItem(I4(i)).GetTag()) << i;
            }
        }
    }
    // On 9 entries: File..Tools stay in front of the new one at 7; Table, Window and Help follow.
    CommandBarControlsPtr controls = bar(u"Menu Bar").GetControls();
    // The bar is still the nine-entry one from the last round, with the new popup at 7. Tools
    // stays at 6, and Table and Help move to 8 and 10.
    EXPECT_EQ(u"&Tools", controls.GetItem(I4(6)).GetCaption());
    EXPECT_EQ(u"T&able", controls.GetItem(I4(8)).GetCaption());
    EXPECT_EQ(u"&Help", controls.GetItem(I4(10)).GetCaption());
}

TEST_F(CommandBarsTest, AddTakesButtonsAndPopupsAtPositionsOneToCountPlusOne)
{
    // An Add with no arguments at all makes a button, and the count starts at 1.
    CommandBarControlsPtr controls = bars().Add(Text(u"Bar")).GetControls();
    EXPECT_EQ(msoControlButton, controls.Add().GetType());  // Type omitted: a button
    struct Row {
        CComVariant type;
        CComVariant before;
        HRESULT expected;
    };
    // Traced from a count of 1. The popup is appended (2). A VT_I2 button goes before 1 (3).
    // Before 4 equals count+1 and appends (4). Before 0 is refused, and so is before 6, past
    // count+1 = 5. Type 2, type 0 and a text type are refused.
    const Row rows[] = {
        {I4(msoControlPopup), vtMissing(), S_OK}, {I2(msoControlButton), I4(1), S_OK},
        {I4(msoControlButton), I4(4), S_OK},      {I4(msoControlButton), I4(0), E_INVALIDARG},
        {I4(msoControlButton), I4(6), E_INVALIDARG}, {I4(2), vtMissing(), E_INVALIDARG},
        {I4(0), vtMissing(), E_INVALIDARG},       {Text(u"x"), vtMissing(), E_INVALIDARG},
    };
    // Tracks the count the table expects, starting with the button added above.
    long count = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(count);
        // Copies are taken because the raw Add takes non-const VARIANT pointers.
        CComVariant t(row.type), b(row.before), missing = vtMissing();
        CComPtr<CommandBarControl> added;
        // Comparing HRESULT texts makes a mismatch readable in the failure message.
        EXPECT_EQ(qeltest::HResultText(row.expected),
                  qeltest::HResultText(controls->Add(&t, &missing, &missing, &b, &missing, &added)));
        // The out pointer stays null whenever Add fails.
        EXPECT_EQ(row.expected == S_OK, added != nullptr);
        if (row.expected == S_OK) ++count;
        EXPECT_EQ(count, controls.GetCount());
    }
    // In order: the button added before 1, the first button, the popup, then the one
    // added before 4.
    EXPECT_EQ(msoControlButton, controls.GetItem(I4(1)).GetType());
    EXPECT_EQ(msoControlPopup, controls.GetItem(I4(3)).GetType());
    // Index 5 is one past the four controls. A text or missing index is refused just like an
    // out-of-range one.
    for (const CComVariant& bad : {I4(0), I4(5), Text(u"first"), vtMissing()}) {
        EXPECT_COM_ERROR(E_INVALIDARG, controls.GetItem(bad));
    }
}

TEST_F(CommandBarsTest, FindControlMatchesEveryArgumentGivenAndSearchesPopupsDepthFirstWhenRecursive)
{
    // a, p [b, q [c, x], y], x, z(id 99)
    CommandBarPtr b = bars().Add(Text(u"Find"));
    // The popups are built through their own Controls, and nesting q inside p gives the recursive
    // search two levels to walk.
    CommandBarControlsPtr top = b.GetControls();
    button(top, u"a").PutVisible(VARIANT_FALSE);
    CommandBarPopupPtr p = popup(top, u"p");
    button(p.GetControls(), u"b");
    CommandBarPopupPtr q = popup(p.GetControls(), u"q");
    button(q.GetControls(), u"c");
    button(q.GetControls(), u"x").PutCaption(u"deep x");
    button(p.GetControls(), u"y");
    button(top, u"x").PutCaption(u"top x");
    button(top, u"z", I4(99));

    struct Row {
        CComVariant type, id, tag, visible, recursive;
        const char16_t* caption;  // null: nothing found
    };
    const CComVariant m = vtMissing();
    const Row rows[] = {
        {m, m, m, m, m, u"a"},                                   // no argument: the first control
        {m, m, Text(u"x"), m, m, u"top x"},                      // only the bar's own controls
        {m, m, Text(u"x"), m, Bool(true), u"deep x"},            // depth first: inside p before the top x
        {m, m, Text(u"c"), m, m, nullptr},                       // c sits in a popup
        {m, m, Text(u"c"), m, Bool(true), u"c"},
        {m, m, Text(u"X"), m, Bool(true), nullptr},              // tags compare exactly
        {m, m, Text(u""), m, Bool(true), nullptr},               // every control here has a tag
        {I4(msoControlPopup), m, m, m, m, u"p"},
        {I4(msoControlPopup), m, Text(u"q"), m, m, nullptr},
        {I2(msoControlPopup), m, Text(u"q"), m, Bool(true), u"q"},
        {I4(msoControlButton), m, Text(u"p"), m, Bool(true), nullptr},
        {m, I4(99), m, m, m, u"z"},
        {m, I4(99), Text(u"x"), m, m, nullptr},
        {I4(msoControlButton), m, m, Bool(true), m, u"top x"},   // a is not visible
        {I4(msoControlButton), m, m, Bool(true), Bool(true), u"b"},
        {I4(msoControlButton), m, m, Bool(false), m, u"a"},
        {m, m, Text(u"missing"), m, Bool(true), nullptr},
    };
    // The row number labels failures.
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(++n);
        // Arguments are type, id, tag, visible and recursive. A missing argument matches anything,
        // and every argument given must match.
        CommandBarControlPtr found = b.FindControl(row.type, row.id, row.tag, row.visible, row.recursive);
        if (row.caption) {
            ASSERT_TRUE(found);
            EXPECT_EQ(row.caption, found.GetCaption());
        } else {
            EXPECT_FALSE(found);
        }
    }
    // A type given as text is refused rather than treated as no match.
    EXPECT_COM_ERROR(E_INVALIDARG, b.FindControl(Text(u"popup")));
}

TEST_F(CommandBarsTest, ControlPropertiesAndTheInterfacesOfEachKind)
{
    CommandBarControlsPtr top = bars().Add(Text(u"Props")).GetControls();
    // Built from the IUnknown so the pointer is null if Add returned something other than a
    // button.
    CommandBarButtonPtr b(Unknown(top.Add(I4(msoControlButton))));
    ASSERT_TRUE(b);
    // A new button: enabled, visible, up, automatic style, no tag or caption, id 1.
    EXPECT_EQ(VARIANT_TRUE, b.GetEnabled());
    EXPECT_EQ(VARIANT_TRUE, b.GetVisible());
    EXPECT_EQ(VARIANT_FALSE, b.GetBeginGroup());
    EXPECT_EQ(msoButtonUp, b.GetState());
    EXPECT_EQ(msoButtonAutomatic, b.GetStyle());
    EXPECT_EQ(u"", b.GetTag());
    EXPECT_EQ(1, b.GetId());

    b.PutCaption(u"&Wizard");
    b.PutTag(u"TavWizard");
    b.PutTooltipText(u"Wizard");
    b.PutBeginGroup(-5);  // any non-zero is true
    b.PutEnabled(VARIANT_FALSE);
    b.PutVisible(VARIANT_FALSE);
    b.PutState(msoButtonDown);
    b.PutStyle(msoButtonIconAndCaption);
    EXPECT_EQ(u"&Wizard", b.GetCaption());
    EXPECT_EQ(u"TavWizard", b.GetTag());
    EXPECT_EQ(u"Wizard", b.GetTooltipText());
    EXPECT_EQ(VARIANT_TRUE, b.GetBeginGroup());
    EXPECT_EQ(VARIANT_FALSE, b.GetEnabled());
    EXPECT_EQ(VARIANT_FALSE, b.GetVisible());
    EXPECT_EQ(msoButtonDown, b.GetState());
    EXPECT_EQ(msoButtonIconAndCaption, b.GetStyle());
    // Values outside the accepted enumerations are refused: 1 as a state, 2 as a style.
    EXPECT_COM_ERROR(E_INVALIDARG, b.PutState(1));
    EXPECT_COM_ERROR(E_INVALIDARG, b.PutStyle(2));

    CommandBarControlPtr p = top.Add(I4(msoControlPopup));
    // The control interfaces are exclusive: a popup does not answer as a button, nor a button as a
    // popup.
    EXPECT_FALSE(CommandBarButtonPtr(Unknown(p)));
    EXPECT_FALSE(CommandBarPopupPtr(Unknown(b)));
    CommandBarPopupPtr popup(Unknown(p));
    ASSERT_TRUE(popup);
    EXPECT_EQ(0, popup.GetControls().GetCount());
    // Popups have no connection point container; only buttons carry click events.
    CComPtr<IConnectionPointContainer> none;
    EXPECT_EQ(E_NOINTERFACE, p->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&none)));
}

TEST_F(CommandBarsTest, EveryLookupOfAControlGivesTheSameObject)
{
    CommandBarPtr b = bars().Add(Text(u"Same"));
    CommandBarButtonPtr made = button(b.GetControls(), u"t");
    // Each lookup path below must yield this same identity, so there is one object per control
    // however it is reached, including by a bar name in another case.
    const CComPtr<IUnknown> id = Identity(made);
    EXPECT_EQ(id, Identity(b.FindControl(vtMissing(), vtMissing(), Text(u"t"))));
    EXPECT_EQ(id, Identity(b.GetControls().GetItem(I4(1))));
    EXPECT_EQ(id, Identity(bar(u"same").FindControl()));
}

TEST_F(CommandBarsTest, DeleteTakesTheControlAndWhatItHoldsOff)
{
    // The sink sits on the button inside the popup, to show that deleting the popup also lets go
    // of what its children held.
    CommandBarPtr b = bars().Add(Text(u"Del"));
    CommandBarPopupPtr p = popup(b.GetControls(), u"p");
    CommandBarButtonPtr inner = button(p.GetControls(), u"inner");
    CommandBarButtonPtr other = button(b.GetControls(), u"other");
    Heard heard;
    DWORD cookie = 0;
    ASSERT_HR(S_OK, Advise(Unknown(inner), &heard, &cookie));

    p.Delete(Bool(true));  // Temporary is taken and not read
    // Only "other" remains, and a recursive search no longer finds the inner button.
    EXPECT_EQ(1, b.GetControls().GetCount());
    EXPECT_FALSE(b.FindControl(vtMissing(), vtMissing(), Text(u"inner"), vtMissing(), Bool(true)));
    EXPECT_COM_ERROR(E_FAIL, p.GetCaption());
    EXPECT_COM_ERROR(E_FAIL, inner.GetTag());
    EXPECT_COM_ERROR(E_FAIL, p.GetControls());
    EXPECT_TRUE(heard.released);
    // A click on the deleted inner tag is refused, as for a tag no control has.
    EXPECT_EQ(E_INVALIDARG, click(u"inner"));
    EXPECT_EQ(u"other", other.GetTag());
    other.Delete();
    EXPECT_EQ(0, b.GetControls().GetCount());
}

// ---------------------------------------------------------------------------------------
// Clicks and stale objects

TEST_F(CommandBarsTest, ClickReachesTheSinksOfTheButtonWithItselfAsCtrlAndReturnsCancelDefault)
{
    CommandBarPtr b = bars().Add(Text(u"Clicks"));
    // The bar is shown, since a button on a hidden bar does not fire.
    b.PutVisible(VARIANT_TRUE);
    CommandBarButtonPtr one = button(b.GetControls(), u"one");
    CommandBarButtonPtr two = button(b.GetControls(), u"two");
    Heard first, second, other;
    DWORD c1 = 0, c2 = 0, c3 = 0;
    ASSERT_HR(S_OK, Advise(Unknown(one), &first, &c1));
    // The second sink on "one" sets CancelDefault; the first and the sink on "two" leave it alone.
    ASSERT_HR(S_OK, Advise(Unknown(one), &second, &c2, true));
    ASSERT_HR(S_OK, Advise(Unknown(two), &other, &c3));

    VARIANT_BOOL cancel = VARIANT_FALSE;
    // Both sinks of "one" hear it. The reported cancel is true because the second sink set it.
    ASSERT_HR(S_OK, click(u"one", &cancel));
    EXPECT_EQ(1, first.clicks);
    EXPECT_EQ(1, second.clicks);
    EXPECT_EQ(0, other.clicks);
    EXPECT_TRUE(first.argsRight);
    // The Ctrl argument is the button object itself, compared by identity.
    EXPECT_EQ(Identity(one), Identity(CommandBarButtonPtr(static_cast<IUnknown*>(first.ctrl))));
    EXPECT_EQ(VARIANT_TRUE, cancel);

    // cancel was left true by the first click and comes back false, so the hook writes its result
    // on every click rather than only setting it.
    ASSERT_HR(S_OK, click(u"two", &cancel));
    EXPECT_EQ(1, other.clicks);
    EXPECT_EQ(VARIANT_FALSE, cancel);

    // A sink that is no longer connected hears nothing.
    CComPtr<IConnectionPointContainer> container;
    ASSERT_HR(S_OK, one->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
    CComPtr<IConnectionPoint> point;
    ASSERT_HR(S_OK, container->FindConnectionPoint(IID__CommandBarButtonEvents, &point));
    // Dropping the cancelling sink leaves only the first, so the next click reports no cancel.
    ASSERT_HR(S_OK, point->Unadvise(c2));
    ASSERT_HR(S_OK, click(u"one", &cancel));
    EXPECT_EQ(2, first.clicks);
    EXPECT_EQ(1, second.clicks);
    EXPECT_EQ(VARIANT_FALSE, cancel);

    // Unknown tags are refused, and so are popup tags: only buttons can be clicked.
    EXPECT_EQ(E_INVALIDARG, click(u"nothing"));
    popup(b.GetControls(), u"menu");
    EXPECT_EQ(E_INVALIDARG, click(u"menu"));
}

TEST_F(CommandBarsTest, OnlyAButtonTheUserCanReachFires)
{
    struct Row {
        const char* what;
        bool enabled, visible, popupEnabled, popupVisible, barVisible;
        bool fires;
    };
    // Each row breaks one link of the path from the bar down to the button; only the first row
    // keeps every link shown and enabled.
    const Row rows[] = {
        {"all shown and enabled", true, true, true, true, true, true},
        {"disabled", false, true, true, true, true, false},
        {"hidden", true, false, true, true, true, false},
        {"in a disabled popup", true, true, false, true, true, false},
        {"in a hidden popup", true, true, true, false, true, false},
        {"on a hidden bar", true, true, true, true, false, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets its own numbered bar and tag. Bar names must be unique, and unique tags
        // keep clicks from reaching another row's button.
        CommandBarPtr b = bars().Add(Text(u"Reach " + Wide(std::to_string(++n))));
        b.PutVisible(row.barVisible ? VARIANT_TRUE : VARIANT_FALSE);
        CommandBarPopupPtr p = popup(b.GetControls(), u"p");
        const std::u16string tag = u"reach" + Wide(std::to_string(n));
        CommandBarButtonPtr target = button(p.GetControls(), tag);
        p.PutEnabled(row.popupEnabled ? VARIANT_TRUE : VARIANT_FALSE);
        p.PutVisible(row.popupVisible ? VARIANT_TRUE : VARIANT_FALSE);
        target.PutEnabled(row.enabled ? VARIANT_TRUE : VARIANT_FALSE);
        target.PutVisible(row.visible ? VARIANT_TRUE : VARIANT_FALSE);
        Heard heard;
        DWORD cookie = 0;
        ASSERT_HR(S_OK, Advise(Unknown(target), &heard, &cookie, true));
        // Starting at true shows that an unreached button still has its cancel written back as
        // false.
        VARIANT_BOOL cancel = VARIANT_TRUE;
        // Unlike an unknown tag, a button the user cannot reach still returns S_OK; it just fires
        // nothing.
        EXPECT_HR(S_OK, click(tag, &cancel));
        EXPECT_EQ(row.fires ? 1 : 0, heard.clicks);
        EXPECT_EQ(row.fires ? VARIANT_TRUE : VARIANT_FALSE, cancel);
        b.Delete();
    }
}

TEST_F(CommandBarsTest, ARetiredObjectAnswersDisconnectedAndANewLookupServesTheControl)
{
    CommandBarPtr b = bars().Add(Text(u"Stale"));
    b.PutVisible(VARIANT_TRUE);
    CommandBarPopupPtr p = popup(b.GetControls(), u"p");
    CommandBarButtonPtr old = button(p.GetControls(), u"tag");
    old.PutCaption(u"Caption");
    Heard oldHeard;
    DWORD cookie = 0;
    ASSERT_HR(S_OK, Advise(Unknown(old), &oldHeard, &cookie));

    // Retiring the object releases its sinks at once. Every later call through it answers
    // RPC_E_DISCONNECTED.
    ASSERT_HR(S_OK, retire(u"tag", false));
    EXPECT_TRUE(oldHeard.released);
    EXPECT_COM_ERROR(RPC_E_DISCONNECTED, old.GetTag());
    EXPECT_COM_ERROR(RPC_E_DISCONNECTED, old.PutEnabled(VARIANT_FALSE));
    EXPECT_COM_ERROR(RPC_E_DISCONNECTED, old.PasteFace());
    EXPECT_COM_ERROR(RPC_E_DISCONNECTED, old.Delete());
    CComPtr<IConnectionPointContainer> container;
    // QueryInterface still works on the retired object, but FindConnectionPoint fails and leaves
    // its out pointer null.
    ASSERT_HR(S_OK, old->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(RPC_E_DISCONNECTED, container->FindConnectionPoint(IID__CommandBarButtonEvents, &point));
    EXPECT_FALSE(point);

    // A click before anyone looked again reaches no one.
    EXPECT_HR(S_OK, click(u"tag"));
    EXPECT_EQ(0, oldHeard.clicks);

    // A fresh lookup yields a new object that holds the control's state, such as its caption.
    // Later lookups give that same object.
    CommandBarButtonPtr now(Unknown(b.FindControl(vtMissing(), vtMissing(), Text(u"tag"), vtMissing(), Bool(true))));
    ASSERT_TRUE(now);
    EXPECT_NE(Identity(old), Identity(now));
    EXPECT_EQ(u"Caption", now.GetCaption());
    EXPECT_EQ(Identity(now), Identity(p.GetControls().GetItem(I4(1))));
    Heard nowHeard;
    // The cookie variable is reused; its old value is not needed after the retirement.
    ASSERT_HR(S_OK, Advise(Unknown(now), &nowHeard, &cookie));
    EXPECT_HR(S_OK, click(u"tag"));
    EXPECT_EQ(1, nowHeard.clicks);
    EXPECT_EQ(0, oldHeard.clicks);
    EXPECT_EQ(Identity(now), Identity(CommandBarButtonPtr(static_cast<IUnknown*>(nowHeard.ctrl))));

    // For good: no lookup finds the control again.
    ASSERT_HR(S_OK, retire(u"tag", true));
    EXPECT_TRUE(nowHeard.released);
    EXPECT_COM_ERROR(RPC_E_DISCONNECTED, now.GetCaption());
    EXPECT_FALSE(b.FindControl(vtMissing(), vtMissing(), Text(u"tag"), vtMissing(), Bool(true)));
    EXPECT_EQ(0, p.GetControls().GetCount());
    EXPECT_EQ(E_INVALIDARG, click(u"tag"));
    EXPECT_EQ(E_INVALIDARG, retire(u"tag", false));
}

TEST_F(CommandBarsTest, AfterQuitEveryBarObjectAnswersDisconnected)
{
    // Holds objects at every level (collection, bar, controls, button) to check that each answers
    // disconnected after Quit.
    CommandBarsPtr all = bars();
    CommandBarPtr b = all.Add(Text(u"End"));
    CommandBarControlsPtr controls = b.GetControls();
    CommandBarButtonPtr one = button(controls, u"one");
    Heard heard;
    DWORD cookie = 0;
    ASSERT_HR(S_OK, Advise(Unknown(one), &heard, &cookie));
    CComVariant save(static_cast<int>(wdDoNotSaveChanges));
    // Quit with changes discarded. Afterwards even a new GetCommandBars call on the application
    // answers RPC_E_DISCONNECTED.
    ASSERT_HR(S_OK, w.app()->Quit(&save, nullptr, nullptr));
    EXPECT_TRUE(heard.released);
    EXPECT_COM_ERROR(RPC_E_DISCONNECTED, all.GetCount());
    EXPECT_COM_ERROR(RPC_E_DISCONNECTED, all.GetItem(I4(1)));
    EXPECT_COM_ERROR(RPC_E_DISCONNECTED, b.GetName());
    EXPECT_COM_ERROR(RPC_E_DISCONNECTED, controls.GetCount());
    EXPECT_COM_ERROR(RPC_E_DISCONNECTED, one.GetTag());
    EXPECT_COM_ERROR(RPC_E_DISCONNECTED, w.app().GetCommandBars());
}

// ---------------------------------------------------------------------------------------
// Owner template and faces

TEST_F(CommandBarsTest, WhatIsMadeBelongsToTheCustomizationContextOfTheMoment)
{
    // The document is saved as a template and added as an add-in so that it appears in Templates
    // and can become the customization context.
    const std::u16string path = dir.wide("Custom.dot");
    w.doc().SaveAs(path, wdFormatTemplate);
    CComPtr<AddIns> addIns;
    ASSERT_HR(S_OK, w.app()->get_AddIns(&addIns));
    CComPtr<AddIn> added;
    CComBSTR file(path);
    ASSERT_HR(S_OK, addIns->Add(file, nullptr, &added));
    CComPtr<Templates> templates;
    ASSERT_HR(S_OK, w.app()->get_Templates(&templates));
    CComPtr<Template> custom;
    CComVariant name(file);
    ASSERT_HR(S_OK, templates->Item(&name, &custom));
    CComPtr<IDispatch> normal;
    // The context at the start; its full name is what controls made under it report as owner.
    ASSERT_HR(S_OK, w.app()->get_CustomizationContext(&normal));
    const std::u16string normalName = TemplatePtr(static_cast<IUnknown*>(normal.p)).GetFullName();

    // before is made under the first context. during and inside are made under the custom
    // template. after is a child of during but is made under the first context again, so ownership
    // follows the context at creation, not the parent.
    CommandBarControlsPtr controls = bar(u"Standard").GetControls();
    button(controls, u"before");
    ASSERT_HR(S_OK, w.app()->put_CustomizationContext(custom));
    CommandBarPopupPtr p = popup(controls, u"during");
    button(p.GetControls(), u"inside");
    ASSERT_HR(S_OK, w.app()->put_CustomizationContext(normal));
    button(p.GetControls(), u"after");
    // A later change in another context does not move what was made.
    ASSERT_HR(S_OK, w.app()->put_CustomizationContext(custom));
    CommandBarButtonPtr(Unknown(bar(u"Standard").FindControl(vtMissing(), vtMissing(), Text(u"before")))).PutCaption(u"x");

    EXPECT_EQ(normalName, owner(u"before"));
    EXPECT_EQ(path, owner(u"during"));
    EXPECT_EQ(path, owner(u"inside"));
    EXPECT_EQ(normalName, owner(u"after"));
    // A built-in control reports an empty owner, once it has a tag to be asked by.
    bar(u"Menu Bar").GetControls().GetItem(I4(1)).PutTag(u"file");
    EXPECT_EQ(u"", owner(u"file"));
    CComBSTR missing(u"missing");
    BSTR out = nullptr;
    EXPECT_EQ(E_INVALIDARG, test()->ControlOwnerTemplate(missing, &out));
    // The trace records each context assignment on its own line. The first two assignments, custom
    // then back, must appear next to each other.
    const std::string trace = win::WideToUtf8(w.trace());
    EXPECT_NE(std::string::npos, trace.find("context := " + win::WideToUtf8(path) + "\ncontext := " +
                                            win::WideToUtf8(normalName) + "\n"))
        << trace;
}

TEST_F(CommandBarsTest, PasteFaceCopiesTheClipboardBitmapAndNeedsOne)
{
    CommandBarButtonPtr b = button(bars().Add(Text(u"Faces")).GetControls(), u"face");
    // An empty clipboard gives E_FAIL from PasteFace.
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    EXPECT_COM_ERROR(E_FAIL, b.PasteFace());

    // Text alone is no face.
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_TRUE(text);
    std::memcpy(GlobalLock(text), u"a", 4);
    GlobalUnlock(text);
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // On success the clipboard takes over the memory handle, so it is not freed here.
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, text));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_COM_ERROR(E_FAIL, b.PasteFace());

    // A 16 by 15 bitmap, one 32-bit value per pixel.
    const std::vector<std::uint32_t> pixels(16 * 15, 0x0000FF00u);
    HBITMAP bitmap = CreateBitmap(16, 15, 1, 32, pixels.data());
    ASSERT_TRUE(bitmap);
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(CF_BITMAP, bitmap));
    ASSERT_TRUE(CloseClipboard());
    // Succeeds now that a CF_BITMAP is present; a failure would raise.
    b.PasteFace();
    // The clipboard keeps its bitmap and is closed again.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(bitmap, GetClipboardData(CF_BITMAP));
    ASSERT_TRUE(CloseClipboard());
    // A popup has no face to paste.
    EXPECT_FALSE(CommandBarButtonPtr(Unknown(bar(u"Faces").GetControls().Add(I4(msoControlPopup)))));
}

// What RenderBar drew, read back; how many pixels have each colour.
std::map<COLORREF, int> Colours(IWordStandInTest* test, std::u16string_view nameOrTag, qeltest::PngPixels* out = nullptr)
{
    // RenderBar hands back PNG bytes inside a BSTR, keyed by a bar name or a popup tag.
    CComBSTR name(nameOrTag);
    BSTR png = nullptr;
    EXPECT_HR(S_OK, test->RenderBar(name, &png));
    std::map<COLORREF, int> colours;
    // When nothing was rendered, the map is empty and any colour looked up reads as 0.
    if (!png) return colours;
    // The scratch directory lasts only for this call. The inner scope closes the file before
    // ReadPng opens it.
    qeltest::TempDir scratch;
    const std::string file = (scratch / "bar.png").string();
    {
        std::ofstream f(file, std::ios::binary);
        // SysStringByteLen gives the exact byte count, so the PNG is written whole even if its
        // length is odd.
        f.write(reinterpret_cast<const char*>(png), SysStringByteLen(png));
    }
    // Freed here, not through TakeText, since the contents are binary rather than text.
    SysFreeString(png);
    qeltest::PngPixels pixels;
    EXPECT_TRUE(qeltest::ReadPng(file, pixels));
    // One count per pixel, so the counts sum to width times height.
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) ++colours[pixels.At(x, y)];
    if (out) *out = pixels;
    return colours;
}

TEST_F(CommandBarsTest, RenderBarShowsFacesGreyedDisabledPressedAndChecked)
{
    // The 16 by 16 green bitmap pasted below becomes this button's face; faceGreen is the colour
    // its pixels are expected to read back as.
    CommandBarButtonPtr b = button(bars().Add(Text(u"Drawn")).GetControls(), u"face");
    const std::vector<std::uint32_t> green(16 * 16, 0x0000C000u);
    HBITMAP bitmap = CreateBitmap(16, 16, 1, 32, green.data());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
    b.PasteFace();
    const COLORREF faceGreen = RGB(0, 0xC0, 0);
    const COLORREF pressedFace = RGB(224, 224, 224);

    // The face alone, its 256 pixels, on the bar's grey.
    std::map<COLORREF, int> shown = Colours(test(), u"drawn");
    EXPECT_EQ(256, shown[faceGreen]);
    EXPECT_EQ(0, shown[pressedFace]);
    // Pressed: sunken, on the lighter face.
    b.PutState(msoButtonDown);
    // msoButtonDown keeps the face intact and adds the lighter pressed background around it.
    shown = Colours(test(), u"Drawn");
    EXPECT_EQ(256, shown[faceGreen]);
    EXPECT_LT(0, shown[pressedFace]);
    // Disabled: no colour left.
    b.PutState(msoButtonUp);
    b.PutEnabled(VARIANT_FALSE);
    // Disabled, the face is greyed: no green remains, and every colour present has equal red,
    // green and blue.
    shown = Colours(test(), u"Drawn");
    EXPECT_EQ(0, shown[faceGreen]);
    for (const auto& [colour, n] : shown)
        EXPECT_TRUE(n == 0 || (GetRValue(colour) == GetGValue(colour) && GetGValue(colour) == GetBValue(colour)))
            << colour;
    // With icon and caption the caption is drawn beside it: the picture grows.
    b.PutEnabled(VARIANT_TRUE);
    qeltest::PngPixels faceOnly, withCaption;
    // Rendered twice, once as the plain face and once with icon and caption. The caption must
    // widen the picture by more than 10 pixels.
    Colours(test(), u"Drawn", &faceOnly);
    b.PutStyle(msoButtonIconAndCaption);
    Colours(test(), u"Drawn", &withCaption);
    EXPECT_GT(withCaption.width, faceOnly.width + 10);

    // A popup by its tag: an item checked without a face shows a black check.
    CommandBarPopupPtr p = popup(bar(u"Drawn").GetControls(), u"menu");
    CommandBarButtonPtr item = button(p.GetControls(), u"item");
    item.PutCaption(u"");
    std::map<COLORREF, int> popupShown = Colours(test(), u"menu");
    EXPECT_EQ(0, popupShown[RGB(0, 0, 0)]);
    // Checking the item draws more than 10 black pixels and a pressed background.
    item.PutState(msoButtonDown);
    popupShown = Colours(test(), u"menu");
    EXPECT_LT(10, popupShown[RGB(0, 0, 0)]);
    EXPECT_LT(0, popupShown[pressedFace]);

    CComBSTR missing(u"no such bar");
    BSTR png = nullptr;
    // An unknown name is refused, and so is a button's tag, since only bars and popups render. The
    // out BSTR stays null.
    EXPECT_HR(E_INVALIDARG, test()->RenderBar(missing, &png));
    CComBSTR buttonTag(u"face");
    EXPECT_HR(E_INVALIDARG, test()->RenderBar(buttonTag, &png));
    EXPECT_EQ(nullptr, png);
}

// ---------------------------------------------------------------------------------------
// An add-in module across a reconnection

HMODULE LoadModule(const char* name)
{
    // The module is looked for in the test binaries' directory. A null handle on failure is left
    // for the caller to assert.
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / name).string());
    return LoadLibraryW(path.c_str());
}

// Splits on '\n' and returns only newline-terminated lines. Text after the last newline is
// dropped, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    return lines;
}

class CommandBarsAddIn : public ::testing::Test {
protected:
    // Builds the add-in's template, registers the word processor and the add-in, stores the
    // template path where the add-in reads it, binds the add-in's exported hooks, and clears the
    // add-in's log.
    void SetUp() override
    {
        // The add-in's template, made by a word processor of this process's own.
        {
            // The maker session is scoped so it ends before the modules are registered and the
            // session under test starts.
            WordSession maker;
            maker.paragraph(u"customizations");
            maker.doc().SaveAs(templatePath, wdFormatTemplate);
        }
        for (const char* name : {"QelWord.so", "WordBarsAddIn.so"}) {
            HMODULE module = LoadModule(name);
            ASSERT_TRUE(module) << name;
            auto registerServer = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(module, "DllRegisterServer"));
            ASSERT_TRUE(registerServer);
            ASSERT_HR(S_OK, registerServer());
        }
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\QelWordTest\\BarsAddIn", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        // The size counts the terminator and two bytes per UTF-16 unit.
        RegSetValueExW(key, u"CustContext", 0, REG_SZ, reinterpret_cast<const BYTE*>(templatePath.c_str()),
                       static_cast<DWORD>((templatePath.size() + 1) * 2));
        RegCloseKey(key);
        // The module is already loaded from the loop above, so this returns the same module and
        // its shared state.
        HMODULE addIn = LoadModule("WordBarsAddIn.so");
        readLog_ = reinterpret_cast<HRESULT (*)(BSTR*)>(GetProcAddress(addIn, "BarsAddInLog"));
        setState_ = reinterpret_cast<int (*)(int)>(GetProcAddress(addIn, "BarsAddInSetState"));
        auto clear = reinterpret_cast<void (*)()>(GetProcAddress(addIn, "BarsAddInClear"));
        ASSERT_TRUE(readLog_ && setState_ && clear);
        // Clearing matches seen_ starting at 0, so log() returns only what this test caused.
        clear();
    }

    _ApplicationPtr start()
    {
        CLSID clsid{};
        // If either call fails, app stays null and test_ is never set; each test asserts both.
        EXPECT_HR(S_OK, CLSIDFromProgID(u"Word.Application", &clsid));
        _ApplicationPtr app;
        EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__Application,
                                         reinterpret_cast<void**>(&app)));
        // The same object also serves the test hook used for clicks, traces and retirement.
        if (app) app->QueryInterface(IID_IWordStandInTest, reinterpret_cast<void**>(&test_));
        return app;
    }
    // The add-in's log since the last look.
    std::vector<std::string> log()
    {
        BSTR text = nullptr;
        readLog_(&text);
        const std::vector<std::string> all = Lines(win::WideToUtf8(TakeText(text)));
        // Skips the lines already returned. min guards against a log shorter than what was seen
        // before.
        std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
        seen_ = all.size();
        return fresh;
    }
    // The context switches since the last look.
    std::vector<std::string> contexts()
    {
        BSTR text = nullptr;
        CheckHr(test_->Trace(&text));
        std::vector<std::string> all;
        for (const std::string& line : Lines(win::WideToUtf8(TakeText(text)))) {
            // Keeps only context assignment lines and strips the 11-character prefix, leaving the
            // template's full name.
            if (line.rfind("context := ", 0) == 0) all.push_back(line.substr(11));
        }
        // Same cursor scheme as log(), over the filtered lines.
        std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(contextsSeen_, all.size())), all.end());
        contextsSeen_ = all.size();
        return fresh;
    }
    HRESULT click(std::u16string_view tag)
    {
        CComBSTR t(tag);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        // CancelDefault is discarded; the add-in tests watch its log instead.
        return test_->Click(t, &cancel);
    }
    // Finds the add-in by its ProgID in COMAddIns and switches its connection; any failing call
    // raises through CheckHr.
    void connect(const _ApplicationPtr& app, bool on)
    {
        CComPtr<Office::COMAddIns> list;
        CheckHr(app->get_COMAddIns(&list));
        CComVariant progId(u"QelWordTest.BarsAddIn");
        CComPtr<Office::COMAddIn> item;
        CheckHr(list->Item(&progId, &item));
        CheckHr(item->put_Connect(on ? VARIANT_TRUE : VARIANT_FALSE));
    }

    qeltest::TempDir dir;
    // Initialised from dir, which is declared before it, so dir is already built when this runs.
    const std::u16string templatePath = dir.wide("BarsAddIn.dot");
    CComPtr<IWordStandInTest> test_;
    // An export of the add-in; the test checks the int it returns after each retirement.
    int (*setState_)(int) = nullptr;

private:
    HRESULT (*readLog_)(BSTR*) = nullptr;
    size_t seen_ = 0;
    size_t contextsSeen_ = 0;
};

using Lines_ = std::vector<std::string>;

TEST_F(CommandBarsAddIn, CreatesFindsAdoptsAndClicksItsBarsAcrossAReconnection)
{
    _ApplicationPtr app = start();
    ASSERT_TRUE(app && test_);
    const std::string custom = win::WideToUtf8(templatePath);
    // The expected name of the first context, which is Normal.dot in the user templates path.
    const std::string normal = win::WideToUtf8(app.DefaultFilePath(wdUserTemplatesPath)) + "/Normal.dot";

    // Start-up: everything is made, under the add-in's template, switched once and back
    // once although the set-up runs a nested operation.
    EXPECT_EQ((Lines_{"connect 1", "add toolbar", "add BT_One", "add BT_Two", "add BT_Menu", "add BT_Sub",
                      "add BT_Item", "add BT_Deep"}),
              log());
    EXPECT_EQ((Lines_{custom, normal}), contexts());
    CommandBarsPtr bars = app.GetCommandBars();
    CommandBarPtr menuBar = bars.GetItem(Text(u"Menu Bar"));
    // Nine built-in popups plus BT_Menu, which lands at 7, before the last three entries.
    ASSERT_EQ(10, menuBar.GetControls().GetCount());
    EXPECT_EQ(u"BT_Menu", menuBar.GetControls().GetItem(I4(7)).GetTag());
    EXPECT_EQ(2, bars.GetItem(Text(u"Bars Test Toolbar")).GetControls().GetCount());
    EXPECT_EQ(VARIANT_TRUE, bars.GetItem(Text(u"Bars Test Toolbar")).GetVisible());
    // Controls at each depth, on the toolbar, on the menu bar and nested deep in popups, all
    // belong to the add-in's template.
    for (const char16_t* tag : {u"BT_One", u"BT_Menu", u"BT_Deep"}) {
        CComBSTR t(tag);
        BSTR owner = nullptr;
        ASSERT_HR(S_OK, test_->ControlOwnerTemplate(t, &owner));
        EXPECT_EQ(templatePath, TakeText(owner));
    }

    ASSERT_HR(S_OK, click(u"BT_One"));
    ASSERT_HR(S_OK, click(u"BT_Deep"));
    // Each log line names the clicked tag and the tag of the Ctrl the add-in received.
    EXPECT_EQ((Lines_{"click BT_One ctrl BT_One", "click BT_Deep ctrl BT_Deep"}), log());

    // Disconnected, the add-in hears nothing; its bars stay.
    connect(app, false);
    EXPECT_EQ((Lines_{"disconnect 1"}), log());
    ASSERT_HR(S_OK, click(u"BT_One"));
    EXPECT_EQ(Lines_{}, log());
    EXPECT_EQ(Lines_{}, contexts());

    // Reconnected, it takes over what it finds and makes nothing twice.
    connect(app, true);
    EXPECT_EQ((Lines_{"connect 0", "adopt BT_One", "adopt BT_Two", "adopt BT_Menu", "adopt BT_Sub", "adopt BT_Item",
                      "adopt BT_Deep"}),
              log());
    EXPECT_EQ((Lines_{custom, normal}), contexts());
    EXPECT_EQ(10, menuBar.GetControls().GetCount());
    EXPECT_EQ(2, bars.GetItem(Text(u"Bars Test Toolbar")).GetControls().GetCount());
    ASSERT_HR(S_OK, click(u"BT_Two"));
    ASSERT_HR(S_OK, click(u"BT_Item"));
    EXPECT_EQ((Lines_{"click BT_Two ctrl BT_Two", "click BT_Item ctrl BT_Item"}), log());

    // An object the word processor stops serving: the add-in finds the control again and
    // hears its clicks through the new object.
    CComBSTR two(u"BT_Two");
    // Retiring BT_Two's current object is followed by one "reconnect" in the log and one more
    // context switch and return.
    ASSERT_HR(S_OK, test_->RetireWrapper(two, VARIANT_FALSE));
    EXPECT_EQ(4, setState_(0));
    EXPECT_EQ(Lines_{"reconnect"}, log());
    EXPECT_EQ((Lines_{custom, normal}), contexts());
    ASSERT_HR(S_OK, click(u"BT_Two"));
    // After setState_(0), a click on BT_Two logs nothing; after setState_(1), the same click is
    // logged again.
    EXPECT_EQ(Lines_{}, log());  // disabled
    EXPECT_EQ(4, setState_(1));
    ASSERT_HR(S_OK, click(u"BT_Two"));
    EXPECT_EQ((Lines_{"click BT_Two ctrl BT_Two"}), log());
    EXPECT_EQ((Lines_{custom, normal}), contexts());

    // One that is gone for good: ten reconnections, and the controls before it are set.
    ASSERT_HR(S_OK, test_->RetireWrapper(two, VARIANT_TRUE));
    EXPECT_EQ(1, setState_(0));
    EXPECT_EQ(Lines_(10, "reconnect"), log());
    EXPECT_EQ((Lines_{custom, normal}), contexts());

    CComVariant save(static_cast<int>(wdDoNotSaveChanges));
    // Quit leads the add-in to log its disconnection.
    ASSERT_HR(S_OK, app->Quit(&save, nullptr, nullptr));
    EXPECT_EQ((Lines_{"disconnect 0"}), log());
}

TEST_F(CommandBarsAddIn, WithoutAMenuBarOnlyTheToolbarIsMade)
{
    _ApplicationPtr app = start();
    ASSERT_TRUE(app && test_);
    // The menu bar is removed while the add-in is disconnected; log() then drops the lines
    // gathered so far.
    connect(app, false);
    ASSERT_HR(S_OK, test_->ConfigureMenuBar(-1));
    log();
    connect(app, true);
    // Without a menu bar, only the toolbar's two buttons are adopted, and the add-in logs "no menu
    // bar".
    EXPECT_EQ((Lines_{"connect 0", "adopt BT_One", "adopt BT_Two", "no menu bar"}), log());
    // With a two-entry menu bar, a disconnect and reconnect makes BT_Menu, which the before rule
    // places first.
    ASSERT_HR(S_OK, test_->ConfigureMenuBar(2));
    connect(app, false);
    connect(app, true);
    // On two entries the popup goes first.
    EXPECT_EQ(u"BT_Menu", app.GetCommandBars().GetItem(Text(u"Menu Bar")).GetControls().GetItem(I4(1)).GetTag());
    CComVariant save(static_cast<int>(wdDoNotSaveChanges));
    ASSERT_HR(S_OK, app->Quit(&save, nullptr, nullptr));
}

}  // namespace
