// The add-in's command bars: its toolbar "Zeltrava Toolbar" and its popup tagged
// "Zeltrava Menu" on the word processor's "Menu Bar", made once in the customization
// template and taken over at every later connection; the click sink kept for each of
// their buttons; the switch of the customization context to that template while the
// bars change; the busy guard that freezes them while a long operation runs.
//
// Everything runs on the word processor's user-interface thread. Scopes and guards nest:
// one process-wide pointer names the active one of each, so only the outermost switches
// the context or freezes the bars.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BarsLayout.h"
#include "com/atl.h"
#include "com/ocidl.h"
#include "word/word.h"

class CTavWordAddinObject;
class CToolbarHolder;
class CMenuHolder;

// The customization context: the template named in the machine's settings, made the
// word processor's customization context while the bars change, so that what the add-in
// makes belongs to it; the template is kept marked as saved.
class CCustContext {
public:
    CCustContext() = default;
    ~CCustContext();
    CCustContext(const CCustContext&) = delete;
    CCustContext& operator=(const CCustContext&) = delete;

    // 1 when the customization template was set up, else 0 (also when the context
    // already holds an application).
    int Init(Word::_Application* app);
    // 0 when already switched; otherwise 1 (also without a template: nothing is done).
    int Enter();
    // 0 when not switched; otherwise 1.
    int Leave();
    // Leaves when switched and lets go of everything, so that a later Init starts afresh.
    void Reset();

    bool IsSwitched() const { return m_switched; }
    bool HasTemplate() const { return m_template != nullptr; }

private:
    CComPtr<Word::_Application> m_app;
    CComPtr<IDispatch> m_saved;
    CComPtr<Word::Template> m_template;
    bool m_switched = false;
};

// Switches the context for its lifetime when no other scope is active.
class CCustContextScope {
public:
    explicit CCustContextScope(CCustContext* context);
    ~CCustContextScope();
    CCustContextScope(const CCustContextScope&) = delete;
    CCustContextScope& operator=(const CCustContextScope&) = delete;

private:
    CCustContext* m_context = nullptr;
};

class CBarHolder;

// The sink of one tracked button or menu item's clicks. Its holder's list owns it: it
// counts no references.
class CButtonSink : public IDispatch {
public:
    CButtonSink(Office::CommandBarButton* control, CBarHolder* holder);
    virtual ~CButtonSink();
    CButtonSink(const CButtonSink&) = delete;
    CButtonSink& operator=(const CButtonSink&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override;

    // CancelDefault is never written.
    void OnClick(Office::CommandBarButton* ctrl, VARIANT_BOOL* cancelDefault);
    // Serves the record with another object of the same control.
    void Replace(Office::CommandBarButton* control);

    Office::CommandBarButton* Control() const { return m_control; }
    const std::u16string& Tag() const { return m_tag; }
    const std::u16string& Caption() const { return m_caption; }
    CToolbarHolder* ToolbarHolder() const { return m_toolbar; }
    CMenuHolder* MenuHolder() const { return m_menu; }

private:
    void Advise();
    void Unadvise();

    CComPtr<Office::CommandBarButton> m_control;
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
    std::u16string m_tag;
    std::u16string m_caption;
    CToolbarHolder* m_toolbar = nullptr;
    CMenuHolder* m_menu = nullptr;
};

// What the toolbar holder and the menu holder share: the resource library, the
// application, the records of the tracked controls and the state they last showed.
class CBarHolder {
public:
    virtual ~CBarHolder();
    CBarHolder(const CBarHolder&) = delete;
    CBarHolder& operator=(const CBarHolder&) = delete;

    void Attach(CTavWordAddinObject* addin, Word::_Application* app, CCustContext* context);
    // Every record unadvised and deleted; not attached.
    void Clear();
    // Serves every record whose tag the bar still finds with the object found.
    void Reconnect();
    // Shows the state's enabled set, and in the viewer state the pressed tool.
    void SetState(BarState state, short drawTool);
    // Raises the control of the tool pressed before and presses the tool's control; a
    // tool without a control changes nothing.
    void SetPressedTool(short drawTool);

    bool IsAttached() const { return m_attached; }
    HMODULE ResModule() const { return m_resModule; }
    int LastBarState() const { return m_lastState; }
    short LastPressedTool() const { return m_lastPressed; }
    const std::vector<std::unique_ptr<CButtonSink>>& Records() const { return m_records; }
    // How many reconnections the holder has made: each costs a walk of its bar.
    int ReconnectCount() const { return m_reconnects; }

    // A resource text, empty without the library or the text.
    std::u16string ResourceText(UINT id) const;

    virtual void OnClick(Office::CommandBarButton* ctrl) = 0;

protected:
    CBarHolder(bool menu, short initialPressed);

    // The bar the records' controls are looked up on; throws when it is missing.
    CComPtr<Office::CommandBar> LookupBar() const;
    // State and enabled of the tracked control with that tag; 1 when one was set. A stale
    // control costs a reconnection, at most 10 a call.
    int SetControlState(std::u16string_view tag, long state, VARIANT_BOOL enabled);
    // Tracks the control: a new record appended, or the record of its tag served by it.
    void Track(Office::CommandBarButton* control);
    // The face bitmap of that number pasted onto the button through the clipboard, whose
    // content is put back afterwards.
    void PasteFace(Office::CommandBarButton* button, UINT face) const;
    std::u16string_view DrawToolTag(short drawTool) const;

    const bool m_menu;
    bool m_attached = false;
    int m_lastState = -1;
    short m_lastPressed;
    int m_reconnects = 0;
    HMODULE m_resModule = nullptr;
    CTavWordAddinObject* m_addin = nullptr;
    CCustContext* m_context = nullptr;
    CComPtr<Word::_Application> m_app;
    std::vector<std::unique_ptr<CButtonSink>> m_records;
};

class CToolbarHolder : public CBarHolder {
public:
    CToolbarHolder();

    // 1 when the toolbar was set up (also after an error part way), 0 when not attached.
    int Setup();
    void AddButton(Office::CommandBar* toolbar, const barslayout::BarEntry& entry);
    int SetButtonState(std::u16string_view tag, long state, VARIANT_BOOL enabled)
    {
        return SetControlState(tag, state, enabled);
    }
    // Deletes the toolbar of that name; an empty name or none of that name is nothing.
    void DeleteToolbar(std::u16string_view name);
    VARIANT_BOOL GetVisible();
    void SetVisible(VARIANT_BOOL visible);

    void OnClick(Office::CommandBarButton* ctrl) override { OnButtonClick(ctrl); }
    void OnButtonClick(Office::CommandBarButton* ctrl);
};

class CMenuHolder : public CBarHolder {
public:
    CMenuHolder();

    // 1 when the menu was set up; 0 when not attached, without "Menu Bar", or after an
    // error part way.
    int Setup();
    void AddItem(Office::CommandBarPopup* parent, const barslayout::BarEntry& entry, std::u16string_view caption = {});
    int SetItemState(std::u16string_view tag, long state, VARIANT_BOOL enabled)
    {
        return SetControlState(tag, state, enabled);
    }
    // Deletes the first popup of "Menu Bar" with that tag; an empty tag is nothing (the
    // word processor's own popups have empty tags).
    void DeletePopup(std::u16string_view tag);
    // Destroys and unlinks the first record of that stored tag.
    void RemoveItem(std::u16string_view tag);
    // The Quick Insert items' captions read again from the templates; an item shows only
    // while its template has a name.
    void RefreshQuickInsertCaptions();

    void OnClick(Office::CommandBarButton* ctrl) override { OnItemClick(ctrl); }
    void OnItemClick(Office::CommandBarButton* ctrl);
};

class CAddinBars {
public:
    CAddinBars() = default;
    CAddinBars(const CAddinBars&) = delete;
    CAddinBars& operator=(const CAddinBars&) = delete;

    void Attach(CTavWordAddinObject* addin, Word::_Application* app);
    // The set-up of a connection: the older versions' bars deleted, then the toolbar and
    // the menu set up in the customization context. The menu's result, 0 when not
    // attached.
    int Setup();
    // The disconnection: the context reset, every record let go; the bars stay.
    void Detach();

    void SetState(BarState state, short drawTool);
    void SetPressedTool(short drawTool);
    void RefreshQuickInsertCaptions();
    VARIANT_BOOL GetToolbarVisible();
    void SetToolbarVisible(VARIANT_BOOL visible);

    bool IsAttached() const { return m_attached; }
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }
    CToolbarHolder& Toolbar() { return m_toolbar; }
    CMenuHolder& Menu() { return m_menu; }
    CCustContext& Context() { return m_context; }

private:
    bool m_attached = false;
    bool m_busy = false;
    // Gone in this order: the context (leaving its switch), the menu, the toolbar.
    CToolbarHolder m_toolbar;
    CMenuHolder m_menu;
    CCustContext m_context;
};

// Freezes the bars in the no-document state while it lives, when no other guard is
// active; at its end the bars show the document state and the toolbar's visibility is
// what it was.
class CBarsBusyGuard {
public:
    explicit CBarsBusyGuard(CAddinBars& bars);
    ~CBarsBusyGuard();
    CBarsBusyGuard(const CBarsBusyGuard&) = delete;
    CBarsBusyGuard& operator=(const CBarsBusyGuard&) = delete;

private:
    CAddinBars* m_bars = nullptr;
    VARIANT_BOOL m_visible = VARIANT_FALSE;
};

// Deletes the bars of older versions in the current customization context: the toolbar
// "Zeltrava Dovrant 2002", the popup tagged "_qelZeltrava", and the toolbar and popup
// named or tagged like text 2314 of the library (none when the text is empty).
void DeleteOldCommandBars(CAddinBars& bars, HMODULE resModule);
