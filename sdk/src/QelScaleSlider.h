// The scale slider (component 6): the level/span slider drawn beside the colour scale,
// with which the user drags the scale limits. It has no COM interface and stores nothing.
// It reads the scale and the image's automatic range through the image component's
// `IQelImage` (found at bind) and changes the scale only through `IQelImage::SetScale`.
// The bitmap component lays it out (`SetLayout`), shows or hides it (`ShowLS`) and asks it
// to adjust (`AutoAdjust`).
#pragma once

#include "GuiElement.h"
#include "QELSDK.h"
#include "QelComponent.h"
#include "QelEventMgr.h"

class CQelGUI;

// Where the slider stands beside the image.
enum QelSliderPlacement : LONG {
    SLIDER_LEFT = 1,
    SLIDER_RIGHT = 2,
    SLIDER_TOP = 4,
    SLIDER_BOTTOM = 8,
};

class CQelScaleSlider : public CQelComponent {
public:
    CQelScaleSlider(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui);
    ~CQelScaleSlider() override;

    // Finds the image component (id 3) and its IQelImage.
    void Bind() override;
    // Hint 100 with any of 0x2, 0x8, 0x10, and hint 105: the slider range follows the scale.
    void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam);
    CGuiElement* GetElement() { return &m_element; }

    // ---- for the bitmap component ---------------------------------------------------------
    BOOL IsVisible() const { return m_bVisible; }
    void SetVisible(BOOL b) { m_bVisible = b; }
    LONG GetPlacement() const { return m_nPlacement; }
    void SetPlacement(LONG n) { m_nPlacement = n; }
    bool IsVertical() const { return m_nPlacement == SLIDER_LEFT || m_nPlacement == SLIDER_RIGHT; }
    // The slider rectangle S of the bitmap component's layout, and whether the colour scale
    // is laid out and shown (the slider draws only then). The track and handle rectangles
    // follow from S.
    void SetLayout(const RECT& rcSlider, BOOL bScaleShown);
    const RECT& GetTrackRect() const { return m_rcTrack; }
    // Minimum and maximum become the automatic ones; IQelImage::SetScale(…, SCALE_AUTO).
    // E_POINTER before bind.
    HRESULT AutoAdjust();
    // Takes the scale's limits and the image's automatic range, and adapts the range.
    void UpdateFromScale();

    // ---- state (tests and the bitmap component read it) ---------------------------------
    double GetRangeLow() const { return m_dRangeLow; }
    double GetRangeHigh() const { return m_dRangeHigh; }
    double GetMin() const { return m_dMin; }
    double GetMax() const { return m_dMax; }
    const RECT& GetMinHandle() const { return m_rcMinHandle; }
    const RECT& GetMaxHandle() const { return m_rcMaxHandle; }
    bool IsDragging() const { return m_bDragMin || m_bDragMax; }

    // ---- the GUI element's handlers ---------------------------------------------------------
    LONG HitTest(POINT pt);
    LONG OnLButtonDown(POINT pt, LONG nKeyState);
    LONG OnLButtonUp(POINT pt, LONG nKeyState);
    LONG OnMouseMove(POINT pt, LONG nKeyState);
    LONG OnRButtonDown(POINT pt, LONG nKeyState);
    void Draw(CQelDC* pDC, const RECT& rc);

    // The slider's range rule alone: the previous range [lo, hi], the automatic range and
    // the current limits give the new range.
    static void AdaptRange(double& lo, double& hi, double autoMin, double autoMax, double curMin, double curMax);

private:
    class CElement : public CGuiElement {
    public:
        CElement(CQelGUI* gui, CQelScaleSlider* owner) : CGuiElement(gui, owner), m_pOwner(owner) {}
        LONG HitTest(POINT pt) override { return m_pOwner->HitTest(pt); }
        LONG OnLButtonDown(POINT pt, LONG nKeyState, LONG) override { return m_pOwner->OnLButtonDown(pt, nKeyState); }
        LONG OnLButtonUp(POINT pt, LONG nKeyState, LONG) override { return m_pOwner->OnLButtonUp(pt, nKeyState); }
        LONG OnLButtonDblClk(POINT, LONG, LONG) override { return 0; }
        LONG OnMouseMove(POINT pt, LONG nKeyState, LONG) override { return m_pOwner->OnMouseMove(pt, nKeyState); }
        LONG OnRButtonDown(POINT pt, LONG nKeyState, LONG) override { return m_pOwner->OnRButtonDown(pt, nKeyState); }
        void Draw(CQelDC* pDC, const RECT& rc) override { m_pOwner->Draw(pDC, rc); }

    private:
        CQelScaleSlider* m_pOwner;
    };

    // Track and handle rectangles from the layout, the range and the limits.
    void Layout();
    // The position of a value on the track's axis (truncated toward zero); `inset` shortens
    // the axis at each end.
    LONG AxisPos(double value, LONG inset) const;
    // The span lock of the scale, or the Shift key.
    bool SpanLocked(LONG nKeyState) const;
    // IQelImage::SetScale(minimum, maximum, type).
    void Apply(SHORT nType);

    CHintReceiverOf<CQelScaleSlider> m_receiver;
    CElement m_element;
    IQelImage* m_pImage = nullptr;
    double m_dRangeLow = 0.0;
    double m_dRangeHigh = 100.0;
    LONG m_nWidth = 0;
    double m_dMin = 40.0;
    double m_dMax = 60.0;
    double m_dAutoMin = 40.0;
    double m_dAutoMax = 60.0;
    double m_dMinGap = 1.0;
    COLORREF m_crHighlight;
    HBRUSH m_hTrackBrush = nullptr;
    HBRUSH m_hHighlightBrush = nullptr;
    BOOL m_bSpanLock = FALSE;
    BOOL m_bShowImageRange = TRUE;
    BOOL m_bVisible = TRUE;
    LONG m_nPlacement = SLIDER_BOTTOM;
    RECT m_rcSlider{0, 0, 0, 0};
    BOOL m_bScaleShown = FALSE;
    RECT m_rcTrack{0, 0, 0, 0};
    RECT m_rcMinHandle{0, 0, 0, 0};
    RECT m_rcMaxHandle{0, 0, 0, 0};
    bool m_bDragMin = false;
    bool m_bDragMax = false;
};
