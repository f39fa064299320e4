// The analysis component (component 5): the measurements of the open image. It keeps
// the items, turns the host's mouse and keys into new, selected, moved, resized and
// deleted measurements according to the draw tool, shows a tooltip with the value under
// the cursor, raises the gestures that open menus and dialogs, keeps the measurements up
// to date when the image changes, publishes their values and stores and loads them.
// IQelAnalysis to IQelAnalysis4 are answered in QelAnalysisItf.cpp.
#pragma once

#include <memory>
#include <string>

#include "GuiElement.h"
#include "QELSDK.h"
#include "QelComponent.h"
#include "QelEventMgr.h"
#include "analysis/AnaItem.h"
#include "analysis/AnaToolContext.h"
#include "anageom/AnaShape.h"
#include "com/dispatch_table.h"
#include "imagecomp/StoredItemsSource.h"

class CQelGUI;
class CQelImage;
class CZoomRect;
class CAnaSpot;

// The draw tools.
enum QelDrawTool : LONG {
    TOOL_SELECT = 0,
    TOOL_AREA = 1,
    TOOL_ELLIPSE = 2,
    TOOL_POLYAREA = 3,
    TOOL_LINE = 4,
    TOOL_POLYLINE = 5,
    TOOL_SPOT = 6,
    TOOL_FLYINGSPOT = 8,
    TOOL_ISOABOVE = 9,
    TOOL_ISOINTERVAL = 10,
    TOOL_ISOBELOW = 11,
    TOOL_DELTA = 12,
    TOOL_FORMULA = 13,
    TOOL_MARKER = 14,
    TOOL_ZOOM = 15,
};

// What the mouse is doing.
enum QelMouseMode : LONG {
    MOUSE_IDLE = 0,
    MOUSE_RESIZE = 1,
    MOUSE_MOVE = 2,
    MOUSE_RUBBERBAND = 3,
    MOUSE_DRAWING = 4,
    MOUSE_FLYINGSPOT = 5,
    MOUSE_ZOOMRECT = 6,
    MOUSE_PAN = 7,
};

// The cursor codes the component hands to the GUI component.
enum QelAnaCursor : LONG {
    ANACURSOR_NORMAL = 0,
    ANACURSOR_DRAW = 3,
    ANACURSOR_MOVE = 11,
    ANACURSOR_ZOOMED = 14,
    ANACURSOR_PAN = 15,
};

// Label checks (VerifyAnaLabel's codes).
inline constexpr LONG kMaxAnaLabelChars = 64;

class CQelAnalysis : public CQelComponent,
                     public com::DualImpl<IQelAnalysis4, IQelAnalysis4NotImpl>,
                     public IStoredAnalysesSource {
public:
    CQelAnalysis(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui);
    ~CQelAnalysis() override;

    // ---- CQelObject ---------------------------------------------------------------------
    LONG LegacyLoad(CLegacyStream& stream) override;
    void Serialize(CQelArchive& ar) override;
    void Bind() override;

    // ---- hints ---------------------------------------------------------------------------
    void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam);
    // Posts a hint from the component (nothing while busy); after a measurement was
    // drawn or a zoom rectangle set, the select tool comes back.
    void PostHint(LONG nMsg, DWORD nEvents, LONG wParam, LONG lParam);
    CGuiElement* GetElement() { return &m_element; }

    // Set by the SDK object's final release: from then on no hint is posted.
    void SetBeingReleased() { m_bBeingReleased = true; m_bBusy = 1; }
    bool IsBeingReleased() const { return m_bBeingReleased; }
    bool IsBusy() const { return m_bBusy != 0; }

    // ---- operations for the interfaces and the other components ------------------------
    // Recomputes a tool from the image shown (current or default) with the change bits.
    void UpdateTool(CAnaTool* tool, DWORD changes);
    // Styles a tool and its label with the default colours.
    void ApplyDefaultColors(CAnaTool* tool);
    // Applies the default colours to every tool and label.
    void ApplyDefaultColorsToAll();
    // A new item of the type with the component's bounds and context; its tool (when the
    // type has one) is styled with the default colours. Null when it cannot be made.
    std::unique_ptr<CAnaItem> NewItem(LONG type);
    // Files an item: with assignNumber the lowest free number of its group and a unique
    // label; then its first values and its record. Returns the filed item.
    CAnaItem* InsertItem(std::unique_ptr<CAnaItem> item, bool assignNumber);
    // Gives the item's tool the lowest number free in its group and a label that no
    // other measurement has.
    void AssignNumber(CAnaItem& item);
    // 0 for a label the measurement `id` may take (-1: any measurement), else 49 empty,
    // 46 longer than 64 characters, 50 with a square bracket, 52 taken by another
    // measurement (compared case-insensitively).
    LONG CheckAnaLabel(LONG id, std::u16string_view label) const;
    // The label a new measurement of the type would get; 4 when the type makes no tool or
    // the tool has no label.
    LONG ProposeAnaLabel(LONG type, std::u16string& label);
    // Removes the item of the id (every item for ids below 1); 1 when one was removed.
    LONG RemoveItem(LONG id);
    // Deselects, hides and removes every selected measurement.
    void DeleteSelected();
    // StoredItemsSource: the list is emptied and gets one item per measurement.
    void ExportToImage(StoredItemList& items) override;
    // Replaces the measurements (formulas and markers stay) by the image's own.
    void TakeImageAnalyses();
    // The image shown: the open file's, else the default one; null without either.
    CIRImage* GetCurrentImage() const;
    // A window point in image pixels, with the zoom view applied when asked.
    POINT ToImagePoint(POINT pt, bool applyZoom) const;
    // The value text of a probe spot at a window point (empty outside the image).
    std::u16string GetValueTextAt(POINT pt);

    CAnaToolContext& GetContext() { return m_context; }
    const CAnaToolContext& GetContext() const { return m_context; }
    const RECT& GetBounds() const { return m_rcBounds; }
    // Bounds become (0, 0, image width, image height); shapes and labels follow.
    void FitToImage();

    LONG CurrentDrawTool() const { return m_nDrawTool; }
    // Stores another tool and sets the mouse mode for it (4 drawing, 5 flying spot,
    // 0 select), then posts {101, 0x8000000, -1, -1}. Returns the old tool.
    LONG ChangeDrawTool(LONG tool);
    LONG GetDisableSelect() const { return m_nDisableSelect; }
    // A non-zero flag also clears the selection.
    void SetDisableSelect(LONG flag);
    const CAnaColors& GetDefaultColors() const { return m_defaultColors; }
    void SetDefaultColors(const CAnaColors& colors) { m_defaultColors = colors; }

    // State the tests and the interface read.
    LONG GetMouseMode() const { return m_nMouseMode; }
    LONG GetCursorCode() const { return m_nCursor; }
    LONG GetHitCode() const { return m_nHitCode; }
    CAnaItem* GetItemBeingDrawn() const { return m_pDrawing.get(); }
    const CAnaShape& GetRubberBand() const { return m_rubberBand; }
    const std::u16string& GetTooltipText() const { return m_tooltipText; }
    bool IsTooltipShown() const { return m_bTooltipShown; }
    LONG_PTR GetTooltipWindow() const { return m_hTooltip; }

    // ---- the GUI element's handlers (window points, key flags) ----------------------------
    LONG HitTest(POINT pt);
    LONG OnLButtonDown(POINT pt, LONG nFlags);
    LONG OnLButtonUp(POINT pt, LONG nFlags);
    LONG OnLButtonDblClk(POINT pt, LONG nFlags);
    LONG OnMouseMove(POINT pt, LONG nFlags);
    LONG OnRButtonDown(POINT pt, LONG nFlags);
    LONG OnMouseHover(POINT pt, LONG nFlags);
    void OnMouseLeave();
    LONG OnKeyDown(LONG nVirtKey);
    void Draw(CQelDC* pDC, const RECT& rc);
    void OnWindowCreated(LONG_PTR hWnd);
    void OnWindowDestroyed(LONG_PTR hWnd);

    // IQelAnalysis to IQelAnalysis4 (QelAnalysisItf.cpp)
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                     UINT* puArgErr) override;
    HRESULT STDMETHODCALLTYPE GetAnaValues(LONG lAnaID, LONG* lpSize, LONG_PTR* lpAna, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetAllAnalysisFromType(LONG anaType, LONG* lpItems, LONG_PTR* lpAnaTypes,
                                                     LONG* plError) override;
    HRESULT STDMETHODCALLTYPE AddLine(SHORT x1, SHORT y1, SHORT x2, SHORT y2, LONG* plAnaID, LONG* lpError) override;
    HRESULT STDMETHODCALLTYPE GetAnalysis(LONG lID, LONG_PTR* pAnalysis, LONG* lpError) override;
    HRESULT STDMETHODCALLTYPE MoveSpot(LONG lAnaID, SHORT x, SHORT y, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE MoveArea(LONG lAnaID, SHORT x1, SHORT y1, SHORT x2, SHORT y2, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE MoveLine(LONG lAnaID, SHORT x1, SHORT y1, SHORT x2, SHORT y2, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE AddEllipse(SHORT x1, SHORT y1, SHORT x2, SHORT y2, LONG* plAnaID,
                                         LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetAnaToolSettings(LONG lID, LONG_PTR* pAnaStruct, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetAnaToolSettings(LONG lID, LONG_PTR pNewAnaStruct, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetAnaToolSettingsByIndex(LONG lIndex, LONG_PTR pNewAnaStruct, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfAnaToolSettings(LONG* pNumAna) override;
    HRESULT STDMETHODCALLTYPE get_FreqTableMinResolution(DOUBLE* pResolution) override;
    HRESULT STDMETHODCALLTYPE GetFormula(LONG lID, LONG_PTR* pFormula, LONG* lpError) override;
    HRESULT STDMETHODCALLTYPE ChangeFormula(LONG_PTR pFormula, LONG* lpError) override;
    HRESULT STDMETHODCALLTYPE GetAllFormulas(LONG* lpItems, LONG_PTR* lpAnaTypes, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE AddSpot(SHORT x, SHORT y, LONG* plAnaID, LONG* lpError) override;
    HRESULT STDMETHODCALLTYPE RemoveAnalysis(LONG lAnaID, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetDrawTool(SHORT DrawTool, SHORT* pOldTool) override;
    HRESULT STDMETHODCALLTYPE SetCursorIndex(LONG lAnaID, LONG lIndex, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetFreqTable(LONG lAnaID, LONG* lpFreqTable, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetAnalysisAsDouble(LONG lAnaIndex, SHORT nInfo, DOUBLE* pdValue, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetAnalysisAsLong(LONG lAnaIndex, SHORT nInfo, LONG* plValue, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetAnalysisAsString(LONG lAnaIndex, SHORT nInfo, BSTR* pstrValue, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetAnalysisCount(LONG* lCount) override;
    HRESULT STDMETHODCALLTYPE GetAnalysisAsOutput(LONG lAnaIndex, SHORT nInfo, DOUBLE* pdValue, SHORT* pState,
                                                  LONG* plError) override;
    HRESULT STDMETHODCALLTYPE EnableCursor(LONG bEnable, LONG lAnaID, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetDrawTool(LONG* plDrawTool) override;
    HRESULT STDMETHODCALLTYPE AddFormula(LONG* pFormulaID, LONG* lpError) override;
    HRESULT STDMETHODCALLTYPE SubscribeAnaData(LONG* plCookie, IStream** pStream) override;
    HRESULT STDMETHODCALLTYPE UnSubscribeAnaData(LONG lCookie, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetAnaIRValues(LONG lID, IStream** pStream, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetAnaFreqTable(LONG lID, IStream** pStream, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetAnaLabel(LONG lID, BSTR sName, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetAnaColor(LONG lID, LONG color, SHORT bSolidLabel, LONG textcolor, LONG textbkgndcolor,
                                          SHORT bSolidFill, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetAnaValueMember(LONG lID, LONG lNewValueMember, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetAnaVisible(LONG lID, SHORT bVisible, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SendAnaUpdatedEvent(LONG lID, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetAnaObjParams(LONG lID, SHORT bEmiss, FLOAT fEmiss, SHORT bDist, FLOAT fDist, SHORT bAmb,
                                              FLOAT fAmb, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetCursor(LONG lID, SHORT* pbCursor, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetSize(LONG lID, LONG lLeft, LONG lTop, LONG lWidth, LONG lHeight,
                                      LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetSize(LONG lID, LONG* plLeft, LONG* plTop, LONG* plWidth, LONG* plHeight,
                                      LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetExpression(LONG lID, BSTR sExpression, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetExpressionEx(LONG lID, BSTR sExpression, SHORT bRadians, SHORT nPrecision,
                                              LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetFontSize(LONG lID, LONG lFontDim, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetFontSize(LONG lID, LONG* plFontDim, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE VerifyAnaLabel(LONG lID, BSTR sLabel, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE CreateUniqueAnaLabel(LONG lAnaType, BSTR* pstrLabel, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE HideLabel(LONG lID, SHORT bHide, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE put_DisableSelect(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE get_DisableSelect(SHORT* pVal) override;
    HRESULT STDMETHODCALLTYPE GetValueAt(LONG x, LONG y, BSTR* pVal, LONG* plError) override;

private:
    // E_POINTER for a null out pointer; else, under the lock, the error is written.
    HRESULT ReportOnly(LONG* plError, LONG error);
    // The tool of the index-th measurement that has one (ascending id order), or null.
    CAnaTool* ToolByIndex(LONG index) const;
    // The tool's data record as the stream would carry it; false when it cannot be read.
    static bool ReadRecord(CAnaTool& tool, CIRImage* image, qel::anadata::AnaDataRecord& record);
    // Lets the tool count its frequency table into the block; returns the tool's result.
    LONG FillFreqTable(CAnaTool& tool, qel::anadata::FreqTableBlock& block);
    // SetExpression and SetExpressionEx: the expression of a formula or difference (11 for
    // any other id), evaluated and announced; returns the expression's parse result.
    struct CalcSettings {
        bool radians;
        SHORT precision;
    };
    LONG SetCalcExpression(LONG id, std::u16string_view text, const CalcSettings* settings);

    class CElement : public CGuiElement {
    public:
        CElement(CQelGUI* gui, CQelAnalysis* owner) : CGuiElement(gui, owner), m_pOwner(owner) {}
        LONG HitTest(POINT pt) override { return m_pOwner->HitTest(pt); }
        LONG OnLButtonDown(POINT pt, LONG k, LONG) override { return m_pOwner->OnLButtonDown(pt, k); }
        LONG OnLButtonUp(POINT pt, LONG k, LONG) override { return m_pOwner->OnLButtonUp(pt, k); }
        LONG OnLButtonDblClk(POINT pt, LONG k, LONG) override { return m_pOwner->OnLButtonDblClk(pt, k); }
        LONG OnMouseMove(POINT pt, LONG k, LONG) override { return m_pOwner->OnMouseMove(pt, k); }
        LONG OnRButtonDown(POINT pt, LONG k, LONG) override { return m_pOwner->OnRButtonDown(pt, k); }
        LONG OnMouseHover(POINT pt, LONG k, LONG) override { return m_pOwner->OnMouseHover(pt, k); }
        void OnMouseLeave() override { m_pOwner->OnMouseLeave(); }
        LONG OnKeyDown(LONG key, LONG, LONG) override { return m_pOwner->OnKeyDown(key); }
        void Draw(CQelDC* pDC, const RECT& rc) override { m_pOwner->Draw(pDC, rc); }
        void OnWindowCreated(LONG_PTR h) override { m_pOwner->OnWindowCreated(h); }
        void OnWindowDestroyed(LONG_PTR h) override { m_pOwner->OnWindowDestroyed(h); }

    private:
        CQelAnalysis* m_pOwner;
    };

    // Sets the busy flag for a scope and puts the old value back.
    class CBusyScope;

    CQelImage* ImageComponent() const;
    CQelGUI* Gui() const { return m_element.GetGui(); }
    CZoomRect* Zoom() const;
    // The view transform of the bitmap component's layout.
    CViewTransform ViewTransform() const;
    void SyncShapeSize();
    void ApplyImageZoom();
    void TakePaletteColor();
    void TurnShapes(LONG turn);

    // Input helpers.
    void SelectAt(POINT pt, LONG nFlags, bool noDrag);
    void CancelMoves();
    void FinishDrawing(POINT pt);
    void StartRubberBand(POINT pt);
    void FireHint(LONG hint, LONG wParam, LONG lParam);
    void SetCursorCode(LONG code);
    void Invalidate();
    void TakeCapture();
    void EndCapture();
    void UpdateTooltip(const std::u16string& text, POINT pt, bool show);
    void HideTooltip();
    void DestroyTooltip();

    CAnaToolContext m_context;
    std::unique_ptr<CAnaItem> m_pDrawing;
    LONG m_nHitCode = -1;
    LONG m_nMouseMode = MOUSE_IDLE;
    RECT m_rcSelection{0, 0, 0, 0};
    LONG m_nCursor = ANACURSOR_NORMAL;
    CAnaShape m_rubberBand;
    RECT m_rcBounds{0, 0, 0, 0};
    RECT m_rcView{0, 0, 0, 0};
    LONG m_nDisableSelect = 0;
    LONG m_nDrawTool = TOOL_SELECT;
    CAnaColors m_defaultColors;
    LONG m_bBusy = 0;
    LONG m_nShapeSize = 0;
    CQelImage* m_pImage = nullptr;
    LONG_PTR m_hOwner = 0;
    LONG_PTR m_hTooltip = 0;
    std::u16string m_tooltipText;
    bool m_bTooltipShown = false;
    CHintReceiverOf<CQelAnalysis> m_receiver;
    CElement m_element;
    bool m_bBeingReleased = false;
};
