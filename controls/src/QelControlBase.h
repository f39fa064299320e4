// The common ground of the four display controls (viewer, histogram, profile, photo): the
// interfaces every one of them answers, the state every one holds (identifier, tracker,
// back buffer, zoom of the last paint, resource library) and the members whose rules are
// the same for all. Three layers, each a class template over the control (T) and its
// newest dual interface (Itf):
//
//   CQelControlBase     all four: the interface table, WindowCreated, EnableResize, the
//                       tracker and its handles, the add-in's report, the version text, the
//                       start of every paint, the back buffer, the metafile picture's frame
//                       and the extent and tracker of record 110
//   CQelBorderedControl the histogram, the profile and the photo: the border properties,
//                       Identifier, and the border of record 110
//   CQelGraphControl    the histogram and the profile: IRIdentifier, QelDirty, GetVersion
//
// Each control paints itself (DrawScoped, after the common start of OnDrawAdvanced). What
// else differs between the controls is asked of T through a few hooks T may hide (the
// defaults are here): RedrawNow (a put of EnableResize or QelDirty), OnBorderPut (before a
// border put) and OnIdentifierPut (after a put of Identifier). A control that hides a hook
// in its private part befriends the layers (QEL_CONTROL_BASE_FRIENDS).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "ControlShared.h"
#include "QelGraphics.h"
#include "com/atl.h"
#include "com/connpoint.h"
#include "com/dispatch_table.h"
#include "com/object.h"
#include "ole/control.h"
#include "ole/oleidl.h"
#include "ole/site.h"
#include "qeldc/QelDC.h"
#include "random/RandomId.h"
#include "resmodule/ResModule.h"
#include "resmodule/ResourceLocator.h"
#include "tracker/ResizeTracker.h"
#include "win/gdi.h"
#include "win/types.h"
#include "win/window.h"

// What a new back buffer brought: the old one kept (same bounds), a new one made, or none
// (the bitmap could not be made; the rectangle is then empty).
enum class BackBufferState { Kept, Made, Failed };

// A left press on the tracker: not on one of its handles (no tracker, its middle, or
// outside), or on one whose drag left the size as it was, or resized the control.
enum class HandlePress { Missed, Dragged, Resized };

// Which extent record 110 may bring in: any, or only one with both sides above 0.
enum class ExtentRule { Any, NonEmptyOnly };

// Extra interfaces a control may derive besides the common ones: ISupportErrorInfo (answered
// after IPersist) and IDropTarget, or a class implementing it (answered before IQelTracker).
template <class T, class Itf, class... Extra>
class CQelControlBase : public com::DualImpl<Itf>,
                        public ole::CComControl,
                        public Extra...,
                        public com::ConnectionPointContainer,
                        public com::DualImpl<IQelTracker> {
    static constexpr bool kErrorInfo = (std::is_same_v<Extra, ISupportErrorInfo> || ...);
    static constexpr bool kDropTarget = (std::is_base_of_v<IDropTarget, Extra> || ...);

public:
    CQelControlBase(const CQelControlBase&) = delete;
    CQelControlBase& operator=(const CQelControlBase&) = delete;

    // The QueryInterface table of a control whose interface family is Itf, Itf2, Itf1.
    template <class Itf2, class Itf1>
    static constexpr auto Interfaces()
    {
        std::array<com::InterfaceEntry, 23 + (kErrorInfo ? 1 : 0) + (kDropTarget ? 1 : 0)> table{};
        std::size_t n = 0;
        const auto add = [&](com::InterfaceEntry entry) { table[n++] = entry; };
        add(com::Entry<T, Itf>());
        add(com::Entry<T, Itf, Itf2>());
        add(com::Entry<T, Itf, Itf1>());
        add(com::Entry<T, Itf, IDispatch>());
        add(com::Entry<T, IViewObjectEx>());
        add(com::Entry<T, IViewObjectEx, IViewObject2>());
        add(com::Entry<T, IViewObjectEx, IViewObject>());
        add(com::Entry<T, IOleInPlaceObjectWindowless>());
        add(com::Entry<T, IOleInPlaceObjectWindowless, IOleInPlaceObject>());
        add(com::Entry<T, IOleInPlaceObjectWindowless, IOleWindow>());
        add(com::Entry<T, IOleInPlaceActiveObject>());
        add(com::Entry<T, IOleControl>());
        add(com::Entry<T, IOleObject>());
        add(com::Entry<T, IPersistStreamInit>());
        add(com::Entry<T, IPersistStreamInit, IPersist>());
        if constexpr (kErrorInfo) add(com::Entry<T, ISupportErrorInfo>());
        add(com::Entry<T, IConnectionPointContainer>());
        add(com::Entry<T, ISpecifyPropertyPages>());
        add(com::Entry<T, IQuickActivate>());
        add(com::Entry<T, IPersistStorage>());
        add(com::Entry<T, IDataObject>());
        add(com::Entry<T, IProvideClassInfo2, IProvideClassInfo>());
        add(com::Entry<T, IProvideClassInfo2>());
        if constexpr (kDropTarget) add(com::Entry<T, IDropTarget>());
        add(com::Entry<T, IQelTracker>());
        return table;
    }

    // The IDispatch of a control is its newest interface's (the first in the table).
    using com::DualImpl<Itf>::GetTypeInfoCount;
    using com::DualImpl<Itf>::GetTypeInfo;
    using com::DualImpl<Itf>::GetIDsOfNames;
    using com::DualImpl<Itf>::Invoke;

    // WindowCreated of every control (see GetWindowCreated).
    HRESULT STDMETHODCALLTYPE get_WindowCreated(SHORT* nCreated) override { return GetWindowCreated(m_hWnd, nCreated); }

    // ---- IQelTracker ---------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE get_EnableResize(SHORT* pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = m_nEnableResize;
        return S_OK;
    }
    // The tracker comes or goes with the value, and the control is redrawn at once.
    HRESULT STDMETHODCALLTYPE put_EnableResize(SHORT newVal) override
    {
        m_nEnableResize = newVal;
        if (newVal)
            CreateTracker();
        else
            m_pTracker.reset();
        Self().RedrawNow();
        return S_OK;
    }

    LONG Identifier() const { return m_lIdentifier; }
    HWND Window() const { return m_hWnd; }
    CResizeTracker* Tracker() const { return m_pTracker.get(); }

protected:
    // A control of widthPixels x heightPixels by default, drawn anew when its size changes,
    // with a new random identifier and the resource library beside the dialog manager.
    CQelControlBase(LONG widthPixels, LONG heightPixels) : m_resModule(LocateResourceDllDev(kControlResourcesProgId))
    {
        m_lIdentifier = static_cast<LONG>(qel::CreateRandomId());
        m_bRecomposeOnResize = TRUE;
        m_sizeExtent = SIZEL{ole::PixelsToHimetric(widthPixels), ole::PixelsToHimetric(heightPixels)};
        m_sizeNatural = m_sizeExtent;
        m_rcPos = RECT{0, 0, widthPixels, heightPixels};
    }
    ~CQelControlBase() override
    {
        if (m_hBackBuffer) DeleteObject(m_hBackBuffer);
        m_hBackBuffer = nullptr;
    }

    // Every paint (IViewObject::Draw, WM_PAINT): without a DC or bounds E_INVALIDARG; the
    // control kept alive; nothing drawn into bounds CControlDrawScope finds not drawable;
    // else the control's own DrawScoped.
    HRESULT OnDrawAdvanced(ole::DrawInfo& di) final
    {
        if (!di.hdcDraw || !di.prcBounds) return E_INVALIDARG;
        CComPtr<IUnknown> keep = KeepAlive();
        CControlDrawScope scope(*this, di);
        if (!scope.Drawable()) return S_OK;
        return DrawScoped(scope, di);
    }
    // One paint of the control into the scope's DC; di carries the zoom of this paint.
    virtual HRESULT DrawScoped(CControlDrawScope& scope, const ole::DrawInfo& di) = 0;

    // Takes the zoom of this paint; whether it differs from that of the last.
    bool TakeZoom(const ole::DrawInfo& di)
    {
        const bool changed = di.ZoomNum.cx != m_ZoomNum.cx || di.ZoomNum.cy != m_ZoomNum.cy ||
                             di.ZoomDen.cx != m_ZoomDen.cx || di.ZoomDen.cy != m_ZoomDen.cy;
        m_ZoomNum = SIZE{di.ZoomNum.cx, di.ZoomNum.cy};
        m_ZoomDen = SIZE{di.ZoomDen.cx, di.ZoomDen.cy};
        return changed;
    }

    T& Self() { return static_cast<T&>(*this); }
    // A reference that keeps the control alive while a member runs.
    CComPtr<IUnknown> KeepAlive() { return CComPtr<IUnknown>(static_cast<Itf*>(this)); }

    // The default of the redraw hook: at once, without erasing.
    void RedrawNow()
    {
        if (m_hWnd) RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW);
    }

    // The tracker over the client rectangle, handles inside and an inert middle, made when
    // there is a window and no tracker yet.
    void CreateTracker()
    {
        if (m_pTracker || !m_hWnd) return;
        RECT client{};
        GetClientRect(m_hWnd, &client);
        m_pTracker = std::make_unique<CResizeTracker>(client, CResizeTracker::resizeInside | CResizeTracker::inertMiddle);
    }

    // A left press at the client point lParam on one of the tracker's handles drags that
    // handle, kept inside the container's window; clientCursor: the pointer shows the
    // client's cursor for the drag.
    HandlePress PressTrackerHandle(LPARAM lParam, bool clientCursor)
    {
        if (!m_pTracker) return HandlePress::Missed;
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int hit = m_pTracker->HitTest(at);
        if (hit == CResizeTracker::hitNothing || hit == CResizeTracker::hitMiddle) return HandlePress::Missed;
        HWND clip = nullptr;
        if (m_spInPlaceSite) m_spInPlaceSite->GetWindow(&clip);
        if (clientCursor) m_pTracker->SetCursor(m_hWnd, kClientHit);
        return m_pTracker->Track(m_hWnd, at, FALSE, clip) ? HandlePress::Resized : HandlePress::Dragged;
    }

    // Tells the running add-in that this control's window exists.
    void ReportToAddIn() { ReportControlCreated(static_cast<Itf*>(this)); }

    // The control's version text (a string of the resource library) as a new BSTR.
    HRESULT VersionText(UINT textId, BSTR* pstrVersion) const
    {
        return LoadVersionText(m_resModule.Handle(), textId, pstrVersion);
    }

    // The back buffer for a paint into bounds (device pixels), compatible with `like`: kept
    // for the same bounds, else made anew.
    BackBufferState PrepareBackBuffer(HDC like, const RECT& bounds)
    {
        if (m_hBackBuffer && RectsEqual(bounds, m_rcBackBuffer)) return BackBufferState::Kept;
        if (m_hBackBuffer) DeleteObject(m_hBackBuffer);
        m_hBackBuffer = CreateCompatibleBitmap(like, bounds.right - bounds.left, bounds.bottom - bounds.top);
        if (!m_hBackBuffer) {
            m_rcBackBuffer = RECT{0, 0, 0, 0};
            return BackBufferState::Failed;
        }
        m_rcBackBuffer = bounds;
        return BackBufferState::Made;
    }

    // IDataObject::GetData of every control: the frame of RenderMetafilePicture at the draw
    // extent, with draw(metafile, pixels) drawing the content 1:1. The zoom of the last paint
    // comes back afterwards: mouse messages are still mapped with it until the next paint.
    template <class Draw>
    HRESULT RenderMetafile(FORMATETC* pformatetcIn, STGMEDIUM* pmedium, MetafileMapping mapping, Draw&& draw)
    {
        if (!pformatetcIn || !pmedium) return E_POINTER;
        CComPtr<IUnknown> keep = KeepAlive();
        const DrawExtent extent =
            GetDrawExtent(m_sizeExtent, m_sizeNatural, m_bDrawFromNatural, m_bDrawGetDataInHimetric);
        return RenderMetafilePicture(pformatetcIn, pmedium, extent, mapping, [&](CQelMetaFileDC& metafile) {
            const SIZE zoomNum = m_ZoomNum;
            const SIZE zoomDen = m_ZoomDen;
            m_ZoomNum = SIZE{1, 1};
            m_ZoomDen = SIZE{1, 1};
            draw(metafile, extent.pixels);
            m_ZoomNum = zoomNum;
            m_ZoomDen = zoomDen;
        });
    }

    // The extent and EnableResize of record 110, written and taken; the tracker comes or
    // goes with EnableResize.
    void StoreFrameState(ControlStateRecord& state) const
    {
        state.extentWidth = m_sizeExtent.cx;
        state.extentHeight = m_sizeExtent.cy;
        state.enableResize = m_nEnableResize;
    }
    void ApplyFrameState(const ControlStateRecord& state, ExtentRule rule = ExtentRule::Any)
    {
        if (rule == ExtentRule::Any || (state.extentWidth > 0 && state.extentHeight > 0))
            m_sizeExtent = SIZEL{state.extentWidth, state.extentHeight};
        m_nEnableResize = static_cast<SHORT>(state.enableResize);
        if (m_nEnableResize)
            CreateTracker();
        else
            m_pTracker.reset();
    }

    // The hit-test code of the client area (HTCLIENT), the cursor of a handle's drag.
    static constexpr UINT kClientHit = 1;

    // ---- the state every control holds ---------------------------------------------------
    CResModuleW m_resModule;
    LONG m_lIdentifier = 0;
    SHORT m_nEnableResize = 1;
    std::unique_ptr<CResizeTracker> m_pTracker;
    HBITMAP m_hBackBuffer = nullptr;
    RECT m_rcBackBuffer{0, 0, 0, 0};
    // The zoom of the last paint.
    SIZE m_ZoomNum{1, 1};
    SIZE m_ZoomDen{1, 1};
};

// The layer of the controls with a ControlBorder and a settable Identifier.
template <class T, class Itf, class... Extra>
class CQelBorderedControl : public CQelControlBase<T, Itf, Extra...> {
    using Base = CQelControlBase<T, Itf, Extra...>;

public:
    // ---- the border properties (see border::) --------------------------------------------
    HRESULT STDMETHODCALLTYPE get_BorderColor(OLE_COLOR* pVal) override { return border::GetColor(m_border, pVal); }
    HRESULT STDMETHODCALLTYPE put_BorderColor(OLE_COLOR newVal) override
    {
        this->Self().OnBorderPut();
        return border::PutColor(*this, m_border, newVal);
    }
    HRESULT STDMETHODCALLTYPE get_BorderStyle(LONG* pVal) override { return border::GetStyle(m_border, pVal); }
    HRESULT STDMETHODCALLTYPE put_BorderStyle(LONG newVal) override
    {
        this->Self().OnBorderPut();
        return border::PutStyle(*this, m_border, newVal);
    }
    HRESULT STDMETHODCALLTYPE get_BorderWidth(LONG* pVal) override { return border::GetWidth(m_border, pVal); }
    HRESULT STDMETHODCALLTYPE put_BorderWidth(LONG newVal) override
    {
        this->Self().OnBorderPut();
        return border::PutWidth(*this, m_border, newVal);
    }
    HRESULT STDMETHODCALLTYPE get_BorderVisible(VARIANT_BOOL* pVal) override
    {
        return border::GetVisible(m_border, pVal);
    }
    HRESULT STDMETHODCALLTYPE put_BorderVisible(VARIANT_BOOL newVal) override
    {
        this->Self().OnBorderPut();
        return border::PutVisible(*this, m_border, newVal);
    }

    // ---- Identifier ------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE get_Identifier(LONG* pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = this->m_lIdentifier;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Identifier(LONG newVal) override
    {
        this->m_lIdentifier = newVal;
        this->Self().OnIdentifierPut();
        return S_OK;
    }

protected:
    using Base::Base;

    // The hooks' defaults: a border put changes nothing more; a new identifier is no change
    // of the document.
    void OnBorderPut() {}
    void OnIdentifierPut() {}

    // Record 110 as the control holds it, and taken from a document.
    ControlStateRecord ControlState() const
    {
        ControlStateRecord state;
        this->StoreFrameState(state);
        state.SetBorder(m_border);
        return state;
    }
    void ApplyControlState(const ControlStateRecord& state, ExtentRule rule = ExtentRule::Any)
    {
        m_border = state.Border();
        this->ApplyFrameState(state, rule);
    }

    ControlBorder m_border;
};

// The layer of the graphs bound to a viewer: the histogram and the profile.
template <class T, class Itf, class... Extra>
class CQelGraphControl : public CQelBorderedControl<T, Itf, Extra...> {
    using Base = CQelBorderedControl<T, Itf, Extra...>;

public:
    // The viewer's identifier the graph belongs to; a put marks the document changed.
    HRESULT STDMETHODCALLTYPE get_IRIdentifier(LONG* pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = m_lIRIdentifier;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IRIdentifier(LONG newVal) override
    {
        m_lIRIdentifier = newVal;
        this->SetDirty(TRUE);
        return S_OK;
    }
    // The requires-save flag as 1 or 0; a put takes its lowest bit, renders the data anew and
    // redraws.
    HRESULT STDMETHODCALLTYPE get_QelDirty(LONG* pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = this->GetDirty() ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_QelDirty(LONG newVal) override
    {
        this->SetDirty((newVal & 1) != 0);
        this->SendOnDataChange(0);
        this->Self().RedrawNow();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVersion(BSTR* pstrVersion) override
    {
        return this->VersionText(versionText_, pstrVersion);
    }

    LONG IRIdentifier() const { return m_lIRIdentifier; }

protected:
    // versionText: the resource library's string that GetVersion answers.
    CQelGraphControl(LONG widthPixels, LONG heightPixels, UINT versionText)
        : Base(widthPixels, heightPixels), versionText_(versionText)
    {
    }

    LONG m_lIRIdentifier = 0;

private:
    const UINT versionText_;
};

// The layers a control befriends when it hides one of their hooks in its private part.
#define QEL_CONTROL_BASE_FRIENDS                                  \
    template <class, class, class...> friend class CQelControlBase;     \
    template <class, class, class...> friend class CQelBorderedControl; \
    template <class, class, class...> friend class CQelGraphControl
