// Where the user's clicks put the keyboard focus: into a hosted control's window, or back
// into a document's text.
#include "ole/site.h"
#include "om/Objects.h"
#include "om/Shapes.h"

namespace word {

namespace {

// Looks for the DocObj in this Application's documents list whose _Document pointer is the one
// given, and returns null when none matches.
DocObj* DocumentOf(AppObj& app, const _Document* doc)
{
    for (auto& d : app.documents())
        if (static_cast<_Document*>(d.p) == doc) return d;
    return nullptr;
}

}  // namespace

HRESULT AppObj::FocusControl(IUnknown* shape)
{
    return Guard([&]() -> HRESULT {
        if (ended()) return RPC_E_DISCONNECTED;
        if (!shape) return E_INVALIDARG;
        DocObj* doc = nullptr;
        std::shared_ptr<Control> control;
        if (HRESULT hr = ControlOfShape(shape, doc, control); FAILED(hr)) return hr;
        // The control's document must still be in this Application's documents list, so a shape
        // whose document is not listed there is refused even when its control was found.
        if (!DocumentOf(*this, doc)) return E_INVALIDARG;
        const HWND window = control->site_->ControlWindow();
        if (!window || !IsWindow(window)) return WDE_NOT_AVAIL;
        // The control may be destroyed by what its focus handlers do.
        const std::shared_ptr<Control> keep = control;
        SetFocus(window);
        return S_OK;
    });
}

HRESULT AppObj::FocusText(_Document* doc, long pos)
{
    return Guard([&]() -> HRESULT {
        if (ended()) return RPC_E_DISCONNECTED;
        DocObj* d = DocumentOf(*this, doc);
        if (!d || !d->alive()) return E_INVALIDARG;
        // Holds the document across SetFocus and the event, whose handlers may close it.
        CComPtr<DocObj> keep(d);
        SelectionObj& sel = d->selection();
        // A negative position leaves the selection alone and only moves the focus and fires the
        // event.
        if (pos >= 0) {
            // A selection in another story is moved to the main story with a fresh anchor before
            // its positions are set, so pos always counts in the main story.
            if (sel.story_ != model::kMainStory) {
                sel.story_ = model::kMainStory;
                sel.anchor_ = d->main().makeAnchor(0, 0);
            }
            SetPositions(d->main(), *sel.anchor_, pos, pos);
            sel.selectedShapes_.clear();
        }
        // The control that had the focus hears of its loss before the selection event.
        SetFocus(d->window());
        fire(DISPID_AppWindowSelectionChange, {CComVariant(static_cast<IDispatch*>(&sel))});
        return S_OK;
    });
}

bool AppObj::rightClick(DocObj* d)
{
    // Holds the document and its selection while handlers run.
    CComPtr<DocObj> keep(d);
    CComPtr<IDispatch> sel(static_cast<IDispatch*>(&d->selection()));
    VARIANT_BOOL flag = VARIANT_FALSE;
    CComVariant cancelArg;
    // The flag is passed by reference so a handler can set it to cancel. Clearing vt afterwards
    // leaves the variant no longer pointing at the local flag.
    cancelArg.vt = VT_BYREF | VT_BOOL;
    cancelArg.pboolVal = &flag;
    fire(DISPID_AppWindowBeforeRightClick, {CComVariant(sel.p), cancelArg});
    cancelArg.vt = VT_EMPTY;
    if (!flag) trace("word context menu");
    return flag != VARIANT_FALSE;
}

HRESULT AppObj::RightClick(_Document* doc, VARIANT_BOOL* cancel)
{
    // The out value is cleared before Guard runs, so a caller sees false even when the call fails.
    if (cancel) *cancel = VARIANT_FALSE;
    return Guard([&]() -> HRESULT {
        if (ended()) return RPC_E_DISCONNECTED;
        DocObj* d = DocumentOf(*this, doc);
        if (!d || !d->alive()) return E_INVALIDARG;
        const bool cancelled = rightClick(d);
        if (cancel) *cancel = cancelled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

}  // namespace word
