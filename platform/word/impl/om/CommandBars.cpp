// The office command bars: the menu bar and the toolbars, their buttons and popups, the
// one object that serves each control and the Click its sinks hear.
//
// Bars and controls are a tree that lives as long as the Application. A bar, a Controls
// collection or CommandBars is a fresh handle per call; a control is served by one
// object at a time, made at the first lookup and kept by the tree, so that every lookup
// hands out the same object and sinks connected to it hear the control's clicks. That
// object can be retired (as when the word processor stops serving it): it then answers
// RPC_E_DISCONNECTED and the next lookup makes a new one. Nothing of this is written to
// a template; the template that was the customization context when a bar or control was
// made is kept as its owner.
#include <algorithm>
#include <optional>

#include "om/Objects.h"
#include "win/clipboard.h"
#include "win/file.h"
#include "win/gdi.h"
#include "win/sync.h"
#include "win/text.h"

namespace word {

using namespace Office;

struct CtlNode;
class Wrapper;

// A bar or a popup: what holds controls.
struct Container {
    virtual ~Container() = default;
    // Children in display order. Each child points back to its container only weakly, so the tree
    // owns downward only.
    std::vector<std::shared_ptr<CtlNode>> controls;
    bool visible = true;
    // Set on removal from the tree. Handles still holding the container then answer E_FAIL instead
    // of using it.
    bool deleted = false;
};

// A top-level bar. Those flagged builtIn are made by Bars or ConfigureMenuBar, and
// CommandBar.Delete refuses them.
struct BarNode : Container {
    std::u16string name;
    bool builtIn = false;
    // The customization context at the time CommandBars.Add made the bar; empty for built-in bars.
    CComPtr<TemplateObj> owner;
};

// A button's picture, 32-bit pixels, rows top-down.
struct Face {
    long width = 0;
    long height = 0;
    std::vector<std::uint32_t> pixels;
};

// A control node. Its own controls list holds children when it is a popup; Add through a
// ControlsObj only ever reaches a popup's or a bar's list.
struct CtlNode : Container {
    MsoControlType type = msoControlButton;
    // Defaults to 1, the same default Controls.Add uses when no Id is passed.
    long id = 1;
    std::u16string caption;
    std::u16string tag;
    std::u16string tooltip;
    bool beginGroup = false;
    bool enabled = true;
    // put_State allows only msoButtonUp or msoButtonDown. Drawing shows Down as pressed on a bar
    // and as checked in a popup.
    long state = msoButtonUp;
    long style = msoButtonAutomatic;
    // Empty until PasteFace copies a bitmap in. Only buttons draw their face.
    std::optional<Face> face;
    CComPtr<TemplateObj> owner;  // null for a built-in control
    // Weak, so a child never keeps its removed bar or popup alive. A parent that can no longer be
    // locked makes the control unclickable.
    std::weak_ptr<Container> parent;
    // The object serving this control now; null until a lookup asks for one.
    CComPtr<IDispatch> wrapperRef;
    // Points at the same object wrapperRef holds, as its Wrapper side. WrapperOf sets both fields
    // together and Unwrap clears both together.
    Wrapper* wrapper = nullptr;
};

// Shared by the Application and every handle. Handles can outlive the Application and then see app
// cleared.
struct BarsState {
    AppObj* app = nullptr;  // null once the Application is gone
    std::vector<std::shared_ptr<BarNode>> bars;
    // Next number tried for an unnamed bar's Custom name. It only grows, so numbers are not reused
    // within one state.
    int nextCustom = 1;

    // False once EndCommandBars clears app, or once the Application reports it has ended. Every
    // handle checks this before anything else.
    bool live() const { return app && !app->ended(); }
};

namespace {

constexpr char16_t kMenuBar[] = u"Menu Bar";

}  // namespace

// What the object serving a control is besides its interfaces.
class Wrapper {
public:
    // Holding both shared pointers keeps the state and the node alive for as long as the serving
    // object lives.
    Wrapper(std::shared_ptr<BarsState> state, std::shared_ptr<CtlNode> node)
        : state_(std::move(state)), node_(std::move(node)) {}
    virtual ~Wrapper() = default;

    // Stale from now on: every call answers RPC_E_DISCONNECTED.
    void retire()
    {
        // retired_ is never reset. A retired object stays stale even after a later lookup makes a
        // new object for the same node.
        retired_ = true;
        dropSinks();
    }
    // Only buttons keep sinks; the base has nothing to drop and nothing to fire.
    virtual void dropSinks() {}
    virtual void fireClick(VARIANT_BOOL*) {}

protected:
    HRESULT check() const
    {
        // Order matters here. A retired or disconnected object answers RPC_E_DISCONNECTED even for
        // a deleted node; only a current, live object reports E_FAIL for a deleted control.
        if (retired_ || !state_->live()) return RPC_E_DISCONNECTED;
        return node_->deleted ? E_FAIL : S_OK;
    }

    std::shared_ptr<BarsState> state_;
    std::shared_ptr<CtlNode> node_;
    bool retired_ = false;
};

namespace {

// Takes the serving object off a control: retired (stale for good) or, for a control
// that is gone, only deaf.
void Unwrap(CtlNode& node, bool retire)
{
    if (!node.wrapper) return;
    // This local reference keeps the object alive through retire or dropSinks, since releasing
    // wrapperRef may drop the last reference.
    CComPtr<IDispatch> keep(node.wrapperRef);
    Wrapper* wrapper = node.wrapper;
    // The node lets go of the object before the object is told. Any lookup from here on makes a
    // fresh object.
    node.wrapper = nullptr;
    node.wrapperRef.Release();
    if (retire) {
        wrapper->retire();
    } else {
        wrapper->dropSinks();
    }
}

void MarkDeleted(CtlNode& node, bool retire)
{
    // Descendants are also marked deleted and unwrapped in the same way, though they stay in the
    // removed node's own list.
    node.deleted = true;
    Unwrap(node, retire);
    for (auto& child : node.controls) MarkDeleted(*child, retire);
}

void RemoveControl(const std::shared_ptr<CtlNode>& node, bool retire)
{
    // If the parent can no longer be locked, nothing is erased and the node is only marked.
    if (auto parent = node->parent.lock()) std::erase(parent->controls, node);
    MarkDeleted(*node, retire);
}

void RemoveBar(BarsState& state, const std::shared_ptr<BarNode>& bar, bool retire)
{
    // A bar has no serving object. It is taken out of the list and marked deleted so its handles
    // fail, and every control under it is marked deleted and unwrapped.
    std::erase(state.bars, bar);
    bar->deleted = true;
    for (auto& c : bar->controls) MarkDeleted(*c, retire);
}

// An explicit customization context wins; without one, whatever app.normal() returns becomes the
// owner.
TemplateObj* CurrentContext(AppObj& app) { return app.context_ ? app.context_.p : app.normal(); }

std::shared_ptr<CtlNode> NewControl(MsoControlType type, long id, TemplateObj* owner,
                                    const std::shared_ptr<Container>& parent)
{
    auto node = std::make_shared<CtlNode>();
    node->type = type;
    node->id = id;
    node->owner = owner;
    node->parent = parent;
    return node;
}

std::shared_ptr<BarNode> NewMenuBar(long entries)
{
    static constexpr const char16_t* kMenus[] = {u"&File", u"&Edit",  u"&View",   u"&Insert", u"F&ormat",
                                                 u"&Tools", u"T&able", u"&Window", u"&Help"};
    auto bar = std::make_shared<BarNode>();
    bar->name = kMenuBar;
    bar->builtIn = true;
    for (long i = 0; i < entries; ++i) {
        // Menu ids count up from 30002 in order, so the fourth menu is 30005.
        auto popup = NewControl(msoControlPopup, 30002 + i, nullptr, bar);
        // Past the ninth entry, captions are numbered from one: i = 9 gives "Menu 10".
        popup->caption = i < 9 ? std::u16string(kMenus[i]) : u"Menu " + win::Utf8ToWide(std::to_string(i + 1));
        bar->controls.push_back(popup);
    }
    return bar;
}

std::shared_ptr<BarNode> NewBuiltInBar(const char16_t* name)
{
    auto bar = std::make_shared<BarNode>();
    bar->name = name;
    bar->builtIn = true;
    return bar;
}

BarsState& Bars(AppObj& app)
{
    // The state is made on first use, with the menu bar first and the two toolbars after it in
    // that order. ConfigureMenuBar and the lookups below rely on this.
    if (!app.bars_) {
        auto state = std::make_shared<BarsState>();
        state->app = &app;
        state->bars.push_back(NewMenuBar(9));
        state->bars.push_back(NewBuiltInBar(u"Standard"));
        state->bars.push_back(NewBuiltInBar(u"Formatting"));
        app.bars_ = std::move(state);
    }
    return *app.bars_;
}

std::shared_ptr<CtlNode> FindTag(const Container& in, std::u16string_view tag)
{
    // Depth first: a control's own children are searched before its later siblings. The first
    // match wins, so of duplicate tags the earliest in this walk is found.
    for (const auto& c : in.controls) {
        if (c->tag == tag) return c;
        if (auto found = FindTag(*c, tag)) return found;
    }
    return nullptr;
}

// The control of that tag anywhere, bars in order, depth first.
std::shared_ptr<CtlNode> FindTag(const BarsState& state, std::u16string_view tag)
{
    for (const auto& bar : state.bars) {
        if (auto found = FindTag(*bar, tag)) return found;
    }
    return nullptr;
}

// A user can click a control only when it and every popup it sits in are enabled and
// shown on a shown bar.
bool Clickable(const CtlNode& node)
{
    // The control itself must be enabled and visible; its ancestors are then walked upward.
    if (!node.enabled || !node.visible) return false;
    for (auto parent = node.parent.lock(); parent; ) {
        if (!parent->visible || parent->deleted) return false;
        auto* popup = dynamic_cast<CtlNode*>(parent.get());
        // Reaching a container that is not a control means a bar has been reached, with every
        // popup and the bar on the way visible and not deleted.
        if (!popup) return true;
        if (!popup->enabled) return false;
        parent = popup->parent.lock();
    }
    // Losing the parent chain before reaching a bar leaves the control unclickable.
    return false;
}

HRESULT OutBool(bool value, VARIANT_BOOL* out)
{
    if (!out) return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT WrapperOf(const std::shared_ptr<BarsState>& state, const std::shared_ptr<CtlNode>& node,
                  CommandBarControl** out);

// A fresh view onto one container's list, made per call. Because it holds the container, it still
// answers after the container is removed, with E_FAIL.
class ControlsObj : public Disp<CommandBarControls> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<ControlsObj, CommandBarControls>(),
        com::Entry<ControlsObj, CommandBarControls, IDispatch>(),
    };
    ControlsObj(std::shared_ptr<BarsState> state, std::shared_ptr<Container> owner)
        : state_(std::move(state)), owner_(std::move(owner)) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        if (!prop) return E_POINTER;
        *prop = 0;
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        *prop = static_cast<long>(owner_->controls.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT* Index, CommandBarControl** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (const HRESULT hr = check(); FAILED(hr)) return hr;
            const auto index = IndexArg(Index);
            // Indexes are one-based. With three controls, 1 through 3 are valid; 0 and 4 give
            // E_INVALIDARG.
            if (!index || *index < 1 || static_cast<size_t>(*index) > owner_->controls.size()) return E_INVALIDARG;
            return WrapperOf(state_, owner_->controls[*index - 1], prop);
        });
    }
    HRESULT STDMETHODCALLTYPE Add(VARIANT* Type, VARIANT* Id, VARIANT*, VARIANT* Before, VARIANT*,
                                  CommandBarControl** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (const HRESULT hr = check(); FAILED(hr)) return hr;
            auto& list = owner_->controls;
            long type = msoControlButton;
            long id = 1;
            // The default position is after the last control: with three controls, before is 4.
            // before = 1 puts the new control first.
            long before = static_cast<long>(list.size()) + 1;
            if (FAILED(OptLong(Type, msoControlButton, &type)) || FAILED(OptLong(Id, 1, &id)) ||
                FAILED(OptLong(Before, before, &before)))
                return E_INVALIDARG;
            // Only buttons and popups can be added; any other type is refused before the list is
            // touched.
            if (type != msoControlButton && type != msoControlPopup) return E_INVALIDARG;
            if (before < 1 || static_cast<size_t>(before) > list.size() + 1) return E_INVALIDARG;
            // The new control's owner is the current customization context, which
            // ControlOwnerTemplate later reports.
            auto node = NewControl(static_cast<MsoControlType>(type), id, CurrentContext(*state_->app), owner_);
            list.insert(list.begin() + (before - 1), node);
            return WrapperOf(state_, node, prop);
        });
    }

private:
    HRESULT check() const
    {
        if (!state_->live()) return RPC_E_DISCONNECTED;
        return owner_->deleted ? E_FAIL : S_OK;
    }

    std::shared_ptr<BarsState> state_;
    std::shared_ptr<Container> owner_;
};

// What every control answers, for the button and the popup alike.
template <class I>
class ControlBase : public Disp<I>, public Wrapper {
public:
    using Wrapper::Wrapper;

    // Each accessor runs check first, so a stale or deleted control refuses reads and writes
    // alike.
    HRESULT STDMETHODCALLTYPE get_Caption(BSTR* prop) override { return text(node_->caption, prop); }
    HRESULT STDMETHODCALLTYPE put_Caption(BSTR prop) override { return setText(node_->caption, prop); }
    HRESULT STDMETHODCALLTYPE get_Tag(BSTR* prop) override { return text(node_->tag, prop); }
    HRESULT STDMETHODCALLTYPE put_Tag(BSTR prop) override { return setText(node_->tag, prop); }
    HRESULT STDMETHODCALLTYPE get_TooltipText(BSTR* prop) override { return text(node_->tooltip, prop); }
    HRESULT STDMETHODCALLTYPE put_TooltipText(BSTR prop) override { return setText(node_->tooltip, prop); }
    HRESULT STDMETHODCALLTYPE get_BeginGroup(VARIANT_BOOL* prop) override { return flag(node_->beginGroup, prop); }
    HRESULT STDMETHODCALLTYPE put_BeginGroup(VARIANT_BOOL prop) override { return setFlag(node_->beginGroup, prop); }
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* prop) override { return flag(node_->enabled, prop); }
    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL prop) override { return setFlag(node_->enabled, prop); }
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* prop) override { return flag(node_->visible, prop); }
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL prop) override { return setFlag(node_->visible, prop); }
    HRESULT STDMETHODCALLTYPE get_Type(MsoControlType* prop) override
    {
        if (!prop) return E_POINTER;
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        *prop = node_->type;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Id(long* prop) override
    {
        if (!prop) return E_POINTER;
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        *prop = node_->id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Delete(VARIANT*) override
    {
        return Guard([&]() -> HRESULT {
            if (const HRESULT hr = check(); FAILED(hr)) return hr;
            // Keeps this object alive across RemoveControl, which releases the node's reference to
            // it through Unwrap.
            CComPtr<I> self(this);
            // The object is not retired. It loses its sinks and sees its node deleted, so later
            // calls answer E_FAIL rather than RPC_E_DISCONNECTED.
            RemoveControl(node_, false);
            return S_OK;
        });
    }

protected:
    HRESULT text(const std::u16string& value, BSTR* prop) const
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        return Guard([&] { return OutText(value, prop); });
    }
    HRESULT setText(std::u16string& value, BSTR prop)
    {
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        return Guard([&] {
            value = TextOf(prop);
            return S_OK;
        });
    }
    HRESULT flag(bool value, VARIANT_BOOL* prop) const
    {
        if (!prop) return E_POINTER;
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        return OutBool(value, prop);
    }
    HRESULT setFlag(bool& value, VARIANT_BOOL prop)
    {
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
        value = prop != 0;
        return S_OK;
    }
};

// The object serving any non-popup control. It adds State, Style, a pasted face and the Click
// event, whose sinks connect through events_.
class ButtonObj : public ControlBase<CommandBarButton>, public com::ConnectionPointContainer {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<ButtonObj, CommandBarButton>(),
        com::Entry<ButtonObj, CommandBarButton, CommandBarControl>(),
        com::Entry<ButtonObj, CommandBarButton, IDispatch>(),
        com::Entry<ButtonObj, IConnectionPointContainer>(),
    };
    using ControlBase::ControlBase;

    HRESULT STDMETHODCALLTYPE get_State(long* prop) override { return number(node_->state, prop); }
    HRESULT STDMETHODCALLTYPE put_State(long prop) override
    {
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        // Only up and down are accepted; anything else leaves the state unchanged.
        if (prop != msoButtonUp && prop != msoButtonDown) return E_INVALIDARG;
        node_->state = prop;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Style(long* prop) override { return number(node_->style, prop); }
    HRESULT STDMETHODCALLTYPE put_Style(long prop) override
    {
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        // Only the automatic and icon-and-caption styles are accepted; DrawRow and DrawColumn draw
        // the caption beside a face only for the latter.
        if (prop != msoButtonAutomatic && prop != msoButtonIconAndCaption) return E_INVALIDARG;
        node_->style = prop;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PasteFace() override
    {
        return Guard([&]() -> HRESULT {
            if (const HRESULT hr = check(); FAILED(hr)) return hr;
            if (!OpenClipboard(nullptr)) return E_FAIL;
            // Closer closes the clipboard on every return path, including each failure below.
            struct Closer {
                ~Closer() { CloseClipboard(); }
            } closer;
            // The clipboard keeps its bitmap: the face is a copy of its pixels.
            auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
            if (!bitmap) return E_FAIL;
            BITMAP info{};
            if (!GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return E_FAIL;
            BITMAPINFO header{};
            header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            header.bmiHeader.biWidth = info.bmWidth;
            // A negative height asks GetDIBits for top-down rows, matching the row order Face
            // keeps.
            header.bmiHeader.biHeight = -info.bmHeight;
            header.bmiHeader.biPlanes = 1;
            // Thirty-two bits per pixel, so each pixel fills exactly one uint32_t of the face.
            header.bmiHeader.biBitCount = 32;
            header.bmiHeader.biCompression = BI_RGB;
            Face face;
            face.width = info.bmWidth;
            face.height = info.bmHeight;
            face.pixels.resize(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
            HDC dc = CreateCompatibleDC(nullptr);
            const int rows = dc ? GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), face.pixels.data(), &header,
                                            DIB_RGB_COLORS)
                                : 0;
            if (dc) DeleteDC(dc);
            // A partial read is refused, so the face is replaced only by a complete copy.
            if (rows != info.bmHeight) return E_FAIL;
            node_->face = std::move(face);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override
    {
        if (ppCP) *ppCP = nullptr;
        // Unlike the other calls, only retirement and disconnection are checked here, not
        // deletion.
        if (retired_ || !state_->live()) return RPC_E_DISCONNECTED;
        return ConnectionPointContainer::FindConnectionPoint(riid, ppCP);
    }

    void dropSinks() override
    {
        CComPtr<IEnumConnections> connections;
        // Cookies are gathered before any Unadvise, so the enumeration is not walked while
        // connections change. Each CONNECTDATA's pUnk is released, as the enumerator hands it out
        // with a reference.
        if (FAILED(events_.EnumConnections(&connections))) return;
        std::vector<DWORD> cookies;
        CONNECTDATA data{};
        ULONG fetched = 0;
        while (connections->Next(1, &data, &fetched) == S_OK && fetched == 1) {
            cookies.push_back(data.dwCookie);
            if (data.pUnk) data.pUnk->Release();
        }
        for (DWORD cookie : cookies) events_.Unadvise(cookie);
    }

    void fireClick(VARIANT_BOOL* cancel) override
    {
        // Arguments in reverse order: CancelDefault, then Ctrl.
        VARIANT args[2];
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        args[0].vt = VT_BYREF | VT_BOOL;
        // CancelDefault points at the caller's flag. A value a sink sets is seen by later sinks
        // and by Click once fireClick returns.
        args[0].pboolVal = cancel;
        args[1].vt = VT_DISPATCH;
        // Ctrl is passed as the button itself, through its CommandBarButton interface.
        args[1].pdispVal = static_cast<CommandBarButton*>(this);
        events_.ForEachSink([&](IUnknown* sink) {
            DISPPARAMS params{args, nullptr, 2, 0};
            CComVariant result;
            // Each sink's result and failure are ignored, so one failing sink does not stop the
            // rest.
            static_cast<IDispatch*>(sink)->Invoke(DISPID_CommandBarButtonClick, IID_NULL, LOCALE_USER_DEFAULT,
                                                  DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        });
    }

private:
    HRESULT number(long value, long* prop) const
    {
        if (!prop) return E_POINTER;
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        *prop = value;
        return S_OK;
    }

    // The _CommandBarButtonEvents connection point, owned by this object; dropSinks and fireClick
    // both work through it.
    com::ConnectionPoint events_{*this, IID__CommandBarButtonEvents};
};

class PopupObj : public ControlBase<CommandBarPopup> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<PopupObj, CommandBarPopup>(),
        com::Entry<PopupObj, CommandBarPopup, CommandBarControl>(),
        com::Entry<PopupObj, CommandBarPopup, IDispatch>(),
    };
    using ControlBase::ControlBase;

    HRESULT STDMETHODCALLTYPE get_Controls(CommandBarControls** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        // A fresh ControlsObj over the popup's own list, so controls added through it belong to
        // this popup.
        return Make<ControlsObj>(prop, state_, std::static_pointer_cast<Container>(node_));
    }
};

HRESULT WrapperOf(const std::shared_ptr<BarsState>& state, const std::shared_ptr<CtlNode>& node,
                  CommandBarControl** out)
{
    // The object is made on the first lookup only. Later lookups hand out the same object until
    // Unwrap clears wrapperRef.
    if (!node->wrapperRef) {
        // Popups get a PopupObj; every other type gets a ButtonObj.
        if (node->type == msoControlPopup) {
            com::Object<PopupObj>* object = nullptr;
            const HRESULT hr = com::Object<PopupObj>::CreateInstance(&object, state, node);
            if (FAILED(hr)) return hr;
            node->wrapperRef.Attach(static_cast<CommandBarPopup*>(object));
            node->wrapper = object;
        } else {
            com::Object<ButtonObj>* object = nullptr;
            const HRESULT hr = com::Object<ButtonObj>::CreateInstance(&object, state, node);
            if (FAILED(hr)) return hr;
            node->wrapperRef.Attach(static_cast<CommandBarButton*>(object));
            node->wrapper = object;
        }
    }
    // Each caller gets its own reference through QueryInterface, while wrapperRef stays with the
    // node.
    return node->wrapperRef->QueryInterface(IID_CommandBarControl, reinterpret_cast<void**>(out));
}

// What FindControl is asked for.
struct Criteria {
    // A criterion left unset matches anything; all the criteria that are set must hold together.
    std::optional<long> type;
    std::optional<long> id;
    std::optional<std::u16string> tag;
    bool visibleOnly = false;
    bool recursive = false;

    bool matches(const CtlNode& c) const
    {
        return (!type || c.type == *type) && (!id || c.id == *id) && (!tag || c.tag == *tag) &&
               (!visibleOnly || c.visible);
    }
};

std::shared_ptr<CtlNode> Search(const Container& in, const Criteria& criteria)
{
    for (const auto& c : in.controls) {
        if (criteria.matches(*c)) return c;
        // Recursion descends only into popups. A popup that itself matches is returned before its
        // children are searched.
        if (criteria.recursive && c->type == msoControlPopup) {
            if (auto found = Search(*c, criteria)) return found;
        }
    }
    return nullptr;
}

class CommandBarObj : public Disp<CommandBar> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CommandBarObj, CommandBar>(),
        com::Entry<CommandBarObj, CommandBar, IDispatch>(),
    };
    // A fresh handle per call onto one bar node; two handles for the same bar share that node.
    CommandBarObj(std::shared_ptr<BarsState> state, std::shared_ptr<BarNode> bar)
        : state_(std::move(state)), bar_(std::move(bar)) {}

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        return Guard([&] { return OutText(bar_->name, prop); });
    }
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* prop) override
    {
        if (!prop) return E_POINTER;
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        return OutBool(bar_->visible, prop);
    }
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL prop) override
    {
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        bar_->visible = prop != 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Controls(CommandBarControls** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        if (const HRESULT hr = check(); FAILED(hr)) return hr;
        return Make<ControlsObj>(prop, state_, std::static_pointer_cast<Container>(bar_));
    }
    HRESULT STDMETHODCALLTYPE FindControl(VARIANT* Type, VARIANT* Id, VARIANT* Tag, VARIANT* Visible, VARIANT* Recursive,
                                          CommandBarControl** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (const HRESULT hr = check(); FAILED(hr)) return hr;
            Criteria criteria;
            long number = 0;
            // A missing Type or Id leaves that criterion unset rather than defaulting it to zero.
            if (!IsMissing(Type)) {
                if (FAILED(OptLong(Type, 0, &number))) return E_INVALIDARG;
                criteria.type = number;
            }
            if (!IsMissing(Id)) {
                if (FAILED(OptLong(Id, 0, &number))) return E_INVALIDARG;
                criteria.id = number;
            }
            std::u16string tag;
            bool tagGiven = false;
            if (FAILED(OptText(Tag, &tag, &tagGiven)) || FAILED(OptBool(Visible, false, &criteria.visibleOnly)) ||
                FAILED(OptBool(Recursive, false, &criteria.recursive)))
                return E_INVALIDARG;
            // The tag becomes a criterion only when OptText reports it was given.
            if (tagGiven) criteria.tag = std::move(tag);
            const auto found = Search(*bar_, criteria);
            // No match still succeeds, with the out pointer left null.
            return found ? WrapperOf(state_, found, prop) : S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Delete() override
    {
        return Guard([&]() -> HRESULT {
            if (const HRESULT hr = check(); FAILED(hr)) return hr;
            // Built-in bars cannot be deleted.
            if (bar_->builtIn) return E_INVALIDARG;
            // Not retired: the serving objects of the bar's controls lose their sinks and answer
            // E_FAIL from then on.
            RemoveBar(*state_, bar_, false);
            return S_OK;
        });
    }

private:
    HRESULT check() const
    {
        if (!state_->live()) return RPC_E_DISCONNECTED;
        return bar_->deleted ? E_FAIL : S_OK;
    }

    std::shared_ptr<BarsState> state_;
    std::shared_ptr<BarNode> bar_;
};

class CommandBarsObj : public Disp<CommandBars> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CommandBarsObj, CommandBars>(),
        com::Entry<CommandBarsObj, CommandBars, IDispatch>(),
    };
    explicit CommandBarsObj(std::shared_ptr<BarsState> state) : state_(std::move(state)) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        if (!prop) return E_POINTER;
        *prop = 0;
        if (!state_->live()) return RPC_E_DISCONNECTED;
        *prop = static_cast<long>(state_->bars.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT* Index, CommandBar** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!state_->live()) return RPC_E_DISCONNECTED;
            auto& bars = state_->bars;
            // A numeric index is a one-based position. Anything else is taken as a name and
            // compared with SameName; an unknown name is E_INVALIDARG.
            if (const auto index = IndexArg(Index)) {
                if (*index < 1 || static_cast<size_t>(*index) > bars.size()) return E_INVALIDARG;
                return Make<CommandBarObj>(prop, state_, bars[*index - 1]);
            }
            std::u16string name;
            if (IsMissing(Index) || FAILED(OptText(Index, &name))) return E_INVALIDARG;
            for (auto& bar : bars) {
                if (model::SameName(bar->name, name)) return Make<CommandBarObj>(prop, state_, bar);
            }
            return E_INVALIDARG;
        });
    }
    HRESULT STDMETHODCALLTYPE Add(VARIANT* Name, VARIANT* Position, VARIANT*, VARIANT*, CommandBar** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!state_->live()) return RPC_E_DISCONNECTED;
            std::u16string name;
            long position = msoBarTop;
            if (FAILED(OptText(Name, &name)) || FAILED(OptLong(Position, msoBarTop, &position))) return E_INVALIDARG;
            auto taken = [&](std::u16string_view n) {
                return std::any_of(state_->bars.begin(), state_->bars.end(),
                                   [&](const auto& b) { return model::SameName(b->name, n); });
            };
            if (name.empty()) {
                // Unnamed bars get "Custom N", skipping names already taken. With "Custom 1"
                // present and nextCustom at 1, the bar becomes "Custom 2" and nextCustom ends at
                // 3.
                do {
                    name = u"Custom " + win::Utf8ToWide(std::to_string(state_->nextCustom++));
                } while (taken(name));
            } else if (taken(name)) {
                // A name already in use, by SameName, is refused.
                return E_INVALIDARG;
            }
            auto bar = std::make_shared<BarNode>();
            bar->name = std::move(name);
            // New bars start hidden, and their owner is the current customization context.
            bar->visible = false;
            bar->owner = CurrentContext(*state_->app);
            state_->bars.push_back(bar);
            return Make<CommandBarObj>(prop, state_, bar);
        });
    }

private:
    std::shared_ptr<BarsState> state_;
};

}  // namespace

void EndCommandBars(AppObj& app)
{
    // Moving bars_ out leaves the Application with no state. Handles keep their own shared pointer
    // to it.
    const auto state = std::move(app.bars_);
    if (!state) return;
    // Clearing app makes live() false for every handle, so all their calls answer
    // RPC_E_DISCONNECTED.
    state->app = nullptr;
    for (auto& bar : state->bars) {
        for (auto& c : bar->controls) {
            // Every serving object goes stale; the tree itself stays with the handles
            // that still hold it.
            std::vector<CtlNode*> stack{c.get()};
            // An explicit stack walks every control under each bar, unwrapping each with
            // retirement.
            while (!stack.empty()) {
                CtlNode* node = stack.back();
                stack.pop_back();
                Unwrap(*node, true);
                for (auto& child : node->controls) stack.push_back(child.get());
            }
        }
    }
}

HRESULT AppObj::get_CommandBars(Office::CommandBars** prop)
{
    return Guard([&]() -> HRESULT {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        if (ended()) return RPC_E_DISCONNECTED;
        // Makes sure the state exists before bars_ is handed to the new collection.
        Bars(*this);
        return Make<CommandBarsObj>(prop, bars_);
    });
}

HRESULT AppObj::ConfigureMenuBar(long entries)
{
    return Guard([&]() -> HRESULT {
        if (ended()) return RPC_E_DISCONNECTED;
        // More than 100 entries is refused. A negative count removes the built-in menu bar without
        // making a new one; zero makes an empty one.
        if (entries > 100) return E_INVALIDARG;
        BarsState& state = Bars(*this);
        for (auto& bar : state.bars) {
            if (bar->builtIn && bar->name == kMenuBar) {
                // A copy of the shared pointer is passed because RemoveBar erases the very element
                // bar refers to. The loop stops at once, since the vector has just changed.
                RemoveBar(state, std::shared_ptr<BarNode>(bar), true);
                break;
            }
        }
        // The new menu bar goes first, ahead of every other bar.
        if (entries >= 0) state.bars.insert(state.bars.begin(), NewMenuBar(entries));
        return S_OK;
    });
}

HRESULT AppObj::RetireWrapper(BSTR tag, VARIANT_BOOL permanent)
{
    return Guard([&]() -> HRESULT {
        if (ended()) return RPC_E_DISCONNECTED;
        const auto node = FindTag(Bars(*this), TextOf(tag));
        if (!node) return E_INVALIDARG;
        // permanent removes the control and retires its object. Otherwise only the object is
        // retired and the control stays, so the next lookup serves it with a fresh object.
        if (permanent) {
            RemoveControl(node, true);
        } else {
            Unwrap(*node, true);
        }
        return S_OK;
    });
}

HRESULT AppObj::Click(BSTR tag, VARIANT_BOOL* cancelDefault)
{
    return Guard([&]() -> HRESULT {
        VARIANT_BOOL cancel = VARIANT_FALSE;
        if (cancelDefault) *cancelDefault = VARIANT_FALSE;
        if (ended()) return RPC_E_DISCONNECTED;
        const auto node = FindTag(Bars(*this), TextOf(tag));
        // Only buttons can be clicked; unknown tags and popups give E_INVALIDARG.
        if (!node || node->type != msoControlButton) return E_INVALIDARG;
        // A control the user could not click, or one no lookup has served yet, fires nothing yet
        // succeeds with CancelDefault false.
        if (!Clickable(*node) || !node->wrapper) return S_OK;
        // Keeps the object alive while its sinks run, in case one of them deletes or retires it.
        CComPtr<IDispatch> keep(node->wrapperRef);
        node->wrapper->fireClick(&cancel);
        if (cancelDefault) *cancelDefault = cancel ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT AppObj::ControlOwnerTemplate(BSTR tag, BSTR* fullName)
{
    return Guard([&]() -> HRESULT {
        if (!fullName) return E_POINTER;
        *fullName = nullptr;
        if (ended()) return RPC_E_DISCONNECTED;
        const auto node = FindTag(Bars(*this), TextOf(tag));
        if (!node) return E_INVALIDARG;
        // Built-in controls have no owner and report an empty name.
        return OutText(node->owner ? node->owner->fullName() : std::u16string(), fullName);
    });
}

namespace {

// --- drawing a bar or a popup as the user sees it -------------------------------------------

constexpr COLORREF kBarFace = RGB(192, 192, 192);
constexpr COLORREF kPressedFace = RGB(224, 224, 224);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kText = RGB(0, 0, 0);
// Layout sizes in pixels, shared by DrawRow and DrawColumn.
constexpr int kButton = 24;     // a face's button, square
constexpr int kRow = 22;        // a popup's row
constexpr int kSeparator = 8;   // the gap of a group
constexpr int kMargin = 3;

// The caption as shown: "&" marks the access key and "&&" is an ampersand.
std::u16string Shown(const std::u16string& caption)
{
    std::u16string shown;
    for (size_t i = 0; i < caption.size(); ++i) {
        // An & followed by another character is skipped and that character kept, so "&&" shows "&"
        // and "F&ormat" shows "Format". A lone & at the end is dropped.
        if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
        else if (caption[i] == u'&') continue;
        shown.push_back(caption[i]);
    }
    return shown;
}

class BarPainter {
public:
    // A memory DC with the GUI font and transparent text. text() measures before any canvas
    // exists; canvas must run before anything is drawn.
    BarPainter()
    {
        dc_ = CreateCompatibleDC(nullptr);
        if (dc_) {
            SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
            SetBkMode(dc_, TRANSPARENT);
        }
    }
    ~BarPainter()
    {
        if (dc_) DeleteDC(dc_);
        // The DC goes first, which frees the bitmap selected into it so it can be deleted.
        if (bitmap_) DeleteObject(bitmap_);
    }
    BarPainter(const BarPainter&) = delete;
    BarPainter& operator=(const BarPainter&) = delete;

    bool ok() const { return dc_ != nullptr; }
    SIZE text(const std::u16string& s) const
    {
        SIZE size{0, 0};
        if (!s.empty()) GetTextExtentPoint32W(dc_, s.c_str(), static_cast<int>(s.size()), &size);
        return size;
    }
    bool canvas(int width, int height)
    {
        bitmap_ = CreateCompatibleBitmap(dc_, width, height);
        if (!bitmap_) return false;
        SelectObject(dc_, bitmap_);
        // The canvas starts filled with the bar's face colour, so any area left undrawn shows as
        // bar background.
        fill(RECT{0, 0, width, height}, kBarFace);
        return true;
    }
    void fill(const RECT& r, COLORREF colour)
    {
        // Each fill makes and deletes its own brush, so no GDI object outlives the call.
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc_, &r, brush);
        DeleteObject(brush);
    }
    void line(int x0, int y0, int x1, int y1, COLORREF colour)
    {
        HPEN pen = CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ old = SelectObject(dc_, pen);
        MoveToEx(dc_, x0, y0, nullptr);
        LineTo(dc_, x1, y1);
        SelectObject(dc_, old);
        DeleteObject(pen);
    }
    // A sunken frame: shadow above and left, light below and right.
    void sunken(const RECT& r)
    {
        line(r.left, r.top, r.right - 1, r.top, kShadow);
        line(r.left, r.top, r.left, r.bottom - 1, kShadow);
        line(r.left, r.bottom - 1, r.right, r.bottom - 1, kLight);
        line(r.right - 1, r.top, r.right - 1, r.bottom, kLight);
    }
    void caption(int x, int y, const std::u16string& s, bool enabled)
    {
        if (s.empty()) return;
        if (!enabled) {
            // Greyed as the system shows it: light, with the shadow over it.
            SetTextColor(dc_, kLight);
            // The light copy one pixel down and right shows under the shadow-coloured text drawn
            // next, giving the embossed greyed look.
            TextOutW(dc_, x + 1, y + 1, s.c_str(), static_cast<int>(s.size()));
        }
        SetTextColor(dc_, enabled ? kText : kShadow);
        TextOutW(dc_, x, y, s.c_str(), static_cast<int>(s.size()));
    }
    // The face at (x, y); greyed when disabled.
    void face(int x, int y, const Face& f, bool enabled)
    {
        std::vector<std::uint32_t> pixels = f.pixels;
        if (!enabled) {
            for (std::uint32_t& p : pixels) {
                // Weights red, green and blue by 30, 59 and 11 percent, then lifts the result into
                // 128 to 255: black becomes 128 and white stays 255.
                const unsigned grey = (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
                const unsigned light = 128 + grey / 2;
                p = (light << 16) | (light << 8) | light;
            }
        }
        HBITMAP bitmap = CreateBitmap(f.width, f.height, 1, 32, pixels.data());
        HDC source = CreateCompatibleDC(dc_);
        // If either the bitmap or the source DC could not be made, the face is silently left
        // undrawn.
        if (bitmap && source) {
            HGDIOBJ old = SelectObject(source, bitmap);
            BitBlt(dc_, x, y, f.width, f.height, source, 0, 0, SRCCOPY);
            SelectObject(source, old);
        }
        if (source) DeleteDC(source);
        if (bitmap) DeleteObject(bitmap);
    }
    HRESULT png(std::vector<std::uint8_t>& bytes)
    {
        char16_t folder[MAX_PATH] = {};
        char16_t file[MAX_PATH] = {};
        // The PNG goes through a temporary file that WriteBitmapPng writes from the DC. It is read
        // back whole and deleted on every path once named.
        if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, u"bar", 0, file)) return E_FAIL;
        HRESULT hr = win::WriteBitmapPng(dc_, file);
        if (SUCCEEDED(hr)) {
            HANDLE h = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                hr = E_FAIL;
            } else {
                const DWORD size = GetFileSize(h, nullptr);
                // An unknown size becomes zero bytes, which the check below treats as failure.
                bytes.resize(size == INVALID_FILE_SIZE ? 0 : size);
                DWORD read = 0;
                if (bytes.empty() || !ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                    read != bytes.size())
                    hr = E_FAIL;
                CloseHandle(h);
            }
        }
        DeleteFileW(file);
        return hr;
    }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
};

// A shown control and its box. separatorBefore records a group gap in front. Boxes get their final
// height (rows) or width (columns) once every control has been measured.
struct Cell {
    const CtlNode* node;
    RECT box;
    bool separatorBefore;
};

// A bar: its shown controls in a row.
HRESULT DrawRow(const Container& bar, std::vector<std::uint8_t>& bytes)
{
    BarPainter p;
    if (!p.ok()) return E_OUTOFMEMORY;
    std::vector<Cell> cells;
    int x = kMargin;
    int height = kButton;
    for (const auto& c : bar.controls) {
        if (!c->visible) continue;
        // A group gap falls only between shown controls; beginGroup on the first shown control
        // adds nothing.
        const bool separator = c->beginGroup && !cells.empty();
        if (separator) x += kSeparator;
        const bool showFace = c->face && c->type == msoControlButton;
        // Text shows when there is no face, or when the style asks for icon and caption.
        const bool showText = !showFace || c->style == msoButtonIconAndCaption;
        const SIZE text = showText ? p.text(Shown(c->caption)) : SIZE{0, 0};
        height = std::max(height, static_cast<int>(text.cy) + 8);
        // A caption 30 pixels wide with no face gives 4 + 30 + 8 = 42. A face alone gives 24; face
        // plus caption gives 24 + 38 = 62.
        const int width = (showFace ? kButton : 4) + (showText ? static_cast<int>(text.cx) + 8 : 0);
        cells.push_back({c.get(), RECT{x, kMargin, x + width, kMargin + kButton}, separator});
        x += width;
    }
    // The canvas is never narrower than 14 pixels, even for a bar with nothing shown.
    const int total = std::max(x + kMargin, 2 * kMargin + 8);
    if (!p.canvas(total, height + 2 * kMargin)) return E_OUTOFMEMORY;
    for (Cell& cell : cells) {
        const CtlNode& c = *cell.node;
        // Every box is stretched to the tallest control's height.
        cell.box.bottom = kMargin + height;
        if (cell.separatorBefore) {
            // The separator sits in the middle of the gap, as a shadow line with a light line
            // beside it.
            const int at = cell.box.left - kSeparator / 2;
            p.line(at - 1, kMargin + 2, at - 1, kMargin + height - 2, kShadow);
            p.line(at, kMargin + 2, at, kMargin + height - 2, kLight);
        }
        const bool pressed = c.type == msoControlButton && c.state == msoButtonDown;
        if (pressed) {
            p.fill(cell.box, kPressedFace);
            p.sunken(cell.box);
        }
        int textX = cell.box.left + 4;
        if (c.face && c.type == msoControlButton) {
            // pressed converts to one pixel, shifting a pressed button's content down and right.
            p.face(cell.box.left + (kButton - c.face->width) / 2 + pressed,
                   kMargin + (height - c.face->height) / 2 + pressed, *c.face, c.enabled);
            textX = cell.box.left + kButton;
            // A face-only button draws no caption.
            if (c.style != msoButtonIconAndCaption) continue;
        }
        const std::u16string shown = Shown(c.caption);
        p.caption(textX + pressed, kMargin + (height - p.text(shown).cy) / 2 + pressed, shown, c.enabled);
    }
    return p.png(bytes);
}

// A popup: its shown controls in a column, a face or check beside each caption.
HRESULT DrawColumn(const Container& popup, std::vector<std::uint8_t>& bytes)
{
    BarPainter p;
    if (!p.ok()) return E_OUTOFMEMORY;
    std::vector<Cell> cells;
    int y = kMargin;
    // Popups are at least 60 pixels wide for their captions.
    int widest = 60;
    for (const auto& c : popup.controls) {
        if (!c->visible) continue;
        const bool separator = c->beginGroup && !cells.empty();
        if (separator) y += kSeparator;
        widest = std::max(widest, static_cast<int>(p.text(Shown(c->caption)).cx));
        cells.push_back({c.get(), RECT{kMargin, y, 0, y + kRow}, separator});
        y += kRow;
    }
    // With widest at 60 the popup is 3 + 24 + 6 + 60 + 24 + 3 = 120 pixels wide; the right 24
    // leave room for a sub-popup arrow.
    const int width = kMargin + kButton + 6 + widest + 24 + kMargin;
    if (!p.canvas(width, std::max(y + kMargin, 2 * kMargin + 8))) return E_OUTOFMEMORY;
    for (Cell& cell : cells) {
        const CtlNode& c = *cell.node;
        cell.box.right = width - kMargin;
        if (cell.separatorBefore) {
            const int at = cell.box.top - kSeparator / 2;
            p.line(kMargin + 2, at - 1, width - kMargin - 2, at - 1, kShadow);
            p.line(kMargin + 2, at, width - kMargin - 2, at, kLight);
        }
        // The column for a face or check: 22 pixels wide, inset one pixel at top and bottom.
        const RECT column{cell.box.left, cell.box.top + 1, cell.box.left + kButton - 2, cell.box.bottom - 1};
        // A button in the down state shows as checked in a popup.
        const bool checked = c.type == msoControlButton && c.state == msoButtonDown;
        if (checked) {
            p.fill(column, kPressedFace);
            p.sunken(column);
        }
        if (c.face && c.type == msoControlButton) {
            p.face(column.left + (kButton - 2 - c.face->width) / 2, column.top + (kRow - 2 - c.face->height) / 2,
                   *c.face, c.enabled);
        } else if (checked) {
            // A check mark where the face would be.
            const int cx = column.left + 6, cy = column.top + 10;
            // Each stroke is drawn twice, one pixel apart, for a two-pixel mark.
            for (int d = 0; d < 2; ++d) {
                p.line(cx, cy + d, cx + 3, cy + 3 + d, kText);
                p.line(cx + 3, cy + 3 + d, cx + 10, cy - 4 + d, kText);
            }
        }
        const std::u16string shown = Shown(c.caption);
        p.caption(cell.box.left + kButton + 6, cell.box.top + (kRow - p.text(shown).cy) / 2, shown, c.enabled);
        if (c.type == msoControlPopup) {
            // The arrow of a sub-popup.
            const int ax = width - kMargin - 12, ay = cell.box.top + kRow / 2;
            // Four vertical lines, each one pixel shorter at both ends, make a right-pointing
            // triangle: 7 pixels tall at i = 0 and 1 pixel at i = 3.
            for (int i = 0; i < 4; ++i)
                p.line(ax + i, ay - 3 + i, ax + i, ay + 4 - i, c.enabled ? kText : kShadow);
        }
    }
    return p.png(bytes);
}

}  // namespace

HRESULT AppObj::RenderBar(BSTR nameOrTag, BSTR* png)
{
    return Guard([&]() -> HRESULT {
        if (!png) return E_POINTER;
        *png = nullptr;
        if (ended()) return RPC_E_DISCONNECTED;
        const std::u16string wanted = TextOf(nameOrTag);
        if (wanted.empty()) return E_INVALIDARG;
        BarsState& state = Bars(*this);
        std::vector<std::uint8_t> bytes;
        HRESULT hr = E_INVALIDARG;
        // Bar names are tried first. Only when none matches is the text taken as a popup's tag; a
        // button's tag leaves E_INVALIDARG.
        const auto bar = std::find_if(state.bars.begin(), state.bars.end(),
                                      [&](const auto& b) { return model::SameName(b->name, wanted); });
        if (bar != state.bars.end()) {
            hr = DrawRow(**bar, bytes);
        } else if (const auto popup = FindTag(state, wanted); popup && popup->type == msoControlPopup) {
            hr = DrawColumn(*popup, bytes);
        }
        if (FAILED(hr)) return hr;
        *png = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bytes.data()), static_cast<UINT>(bytes.size()));
        return *png ? S_OK : E_OUTOFMEMORY;
    });
}

}  // namespace word
