// The analysis component as a GUI element: what the mouse and the keys do to the
// measurements according to the draw tool, the drawing of the measurements, and the
// tooltip that shows the value under the cursor.
#include "QelAnalysis.h"

#include <algorithm>

#include "QelGUI.h"
#include "anashapes/AnaSpot.h"
#include "anatools/AnaLabel.h"
#include "image/IRImage.h"
#include "qeldc/QelDC.h"
#include "resmodule/ValueFormatter.h"
#include "win/commctrl.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/window.h"

namespace {

// The analysis type a drawing tool starts; 0 for tools that draw nothing.
LONG ToolType(LONG drawTool)
{
    // TOOL_SPOT and TOOL_FLYINGSPOT both start a spot. Select, the three iso tools and zoom give
    // 0, which is why OnLButtonDown can still reach its TOOL_ZOOM branch after this test.
    switch (drawTool) {
    case TOOL_AREA: return ANA_BOX;
    case TOOL_ELLIPSE: return ANA_ELLIPSE;
    case TOOL_POLYAREA: return ANA_POLYGON;
    case TOOL_LINE: return ANA_LINE;
    case TOOL_POLYLINE: return ANA_POLYLINE;
    case TOOL_SPOT:
    case TOOL_FLYINGSPOT: return ANA_SPOT;
    case TOOL_DELTA: return ANA_DIFF;
    case TOOL_FORMULA: return ANA_FORMULA;
    case TOOL_MARKER: return ANA_MARKER;
    default: return 0;
    }
}

// These two types take one vertex per click and end only on the double click; every other type
// ends on the button's release.
bool IsPolyType(LONG type) { return type == ANA_POLYGON || type == ANA_POLYLINE; }

bool Shift(LONG flags) { return (flags & MK_SHIFT) != 0; }

// Where the value tip stands from the cursor, in screen pixels.
constexpr int kTooltipLeft = 40;
constexpr int kTooltipUp = 35;

// A band dragged up and to the left has its corners swapped: {10, 5, 2, 8} comes back as {2, 5,
// 10, 8}.
RECT Normalised(RECT rc)
{
    if (rc.left > rc.right) std::swap(rc.left, rc.right);
    if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
    return rc;
}

}  // namespace

// ---- GUI operations ----------------------------------------------------------------------------

void CQelAnalysis::SetCursorCode(LONG code) { m_nCursor = code; }

// The whole view is repainted (a null rectangle); without a GUI component nothing happens.
void CQelAnalysis::Invalidate()
{
    if (CQelGUI* gui = Gui()) gui->InvalidateView(nullptr);
}

// Capture is not taken from another element that holds it; when this element already holds it, it
// is asked for again.
void CQelAnalysis::TakeCapture()
{
    CQelGUI* gui = Gui();
    if (!gui) return;
    CGuiElement* holder = gui->GetCaptureElement();
    if (holder && holder != &m_element) return;
    gui->CaptureMouse(&m_element);
}

// Releases only this element's own capture, so ending a gesture here cannot end another element's
// capture.
void CQelAnalysis::EndCapture()
{
    CQelGUI* gui = Gui();
    if (gui && gui->GetCaptureElement() == &m_element) gui->ReleaseMouse();
}

// The tip is hidden before the hint goes out, so no value text stays on screen while the host
// answers the gesture.
void CQelAnalysis::FireHint(LONG hint, LONG wParam, LONG lParam)
{
    HideTooltip();
    if (CQelGUI* gui = Gui()) gui->SendGuiHint(hint, wParam, lParam);
}

// The point argument is unused: the tip is placed from the real cursor position. Hiding only
// deactivates the tip and leaves m_tooltipText as it was.
void CQelAnalysis::UpdateTooltip(const std::u16string& text, POINT, bool show)
{
    const auto tip = reinterpret_cast<HWND>(m_hTooltip);
    if (!show || text.empty()) {
        m_bTooltipShown = false;
        if (tip) SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
        return;
    }
    m_tooltipText = text;
    m_bTooltipShown = true;
    // Without a tip window only the state is kept, which GetTooltipText and IsTooltipShown still
    // report.
    if (!tip) return;
    const auto owner = reinterpret_cast<HWND>(m_hOwner);
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_SUBCLASS | TTF_TRACK | TTF_TRANSPARENT;
    info.hwnd = owner;
    info.uId = reinterpret_cast<UINT_PTR>(owner);
    info.lpszText = m_tooltipText.data();
    // Updates the tool that OnWindowCreated registered under the owner window's handle; the same
    // uId has to be used here.
    SendMessageW(tip, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info));
    // The tip stands above and left of the cursor, so that it does not hide the pixel.
    POINT cursor{0, 0};
    (void)GetCursorPos(&cursor);
    // With the cursor at (500, 300) the tip is tracked at (460, 265).
    SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(cursor.x - kTooltipLeft, cursor.y - kTooltipUp));
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
}

void CQelAnalysis::HideTooltip() { UpdateTooltip(std::u16string(), POINT{0, 0}, false); }

// The window point is turned into image pixels with the zoom view applied, so the value matches
// the pixel drawn under the cursor.
std::u16string CQelAnalysis::GetValueTextAt(POINT pt)
{
    const POINT p = ToImagePoint(pt, true);
    // The bounds end one past the last pixel: a point on the right or bottom edge lies off
    // the image and must not read the pixel beside it.
    if (p.x < m_rcBounds.left || p.x >= m_rcBounds.right || p.y < m_rcBounds.top || p.y >= m_rcBounds.bottom)
        return {};
    CIRImage* image = GetCurrentImage();
    if (!image) return {};
    // A probe spot made only for this reading and never filed with the measurements; it reads the
    // pixel the same way a placed spot would.
    CAnaSpot probe(nullptr, m_rcBounds, false);
    (void)probe.AddPoint(p, FALSE);
    DWORD bits = 0;
    (void)probe.UpdateFromImage(image, bits);
    AnaValue value;
    // A spot that yields no temperature value gives empty text, which callers treat as no tip.
    if (!probe.GetValue(VM_TEMP, value, image)) return {};
    CValueFormatterW fmt;
    fmt.Init(true, true, 1, false);
    // The value and its state are formatted for the image's output type; a null text becomes an
    // empty string.
    const char16_t* text = fmt.Format({value.value, value.state}, static_cast<int>(image->GetOutputType()));
    return text ? std::u16string(text) : std::u16string();
}

// ---- the select tool ------------------------------------------------------------------------------

void CQelAnalysis::SelectAt(POINT pt, LONG nFlags, bool noDrag)
{
    // With selection disabled a click neither selects nor starts any drag. A miss clears the
    // selection and, unless noDrag (the right button), starts a rubber band.
    if (m_nDisableSelect) return;
    LONG code = HANDLE_NONE;
    CAnaTool* client = m_context.HitTest(pt, code);
    if (!client) {
        m_context.Deselect(nullptr);
        if (noDrag) return;
        m_nMouseMode = MOUSE_RUBBERBAND;
        StartRubberBand(pt);
        return;
    }
    CAnaShape* shape = client->GetShape();
    // A plain click on an unselected shape replaces the selection; with Shift it is added. Shift
    // on the body of a selected shape removes it instead.
    if (!shape->IsSelected()) {
        if (!Shift(nFlags)) m_context.Deselect(nullptr);
        m_context.Select(client);
    } else if (Shift(nFlags) && code == HANDLE_BODY) {
        m_context.Deselect(client);
    }
    if (noDrag) return;
    m_nHitCode = code;
    const std::vector<CAnaTool*> selection = m_context.GetSelection();
    // With several shapes selected every drag moves the group, whichever handle was hit, and all
    // share the selection's bounds.
    if (selection.size() > 1) {
        m_nMouseMode = MOUSE_MOVE;
        m_nCursor = ANACURSOR_MOVE;
        m_nHitCode = HANDLE_BODY;
        // Every selected shape starts its move here, so the first step is not lost.
        m_rcSelection = m_context.SelectionBounds();
        for (CAnaTool* each : selection) (void)each->GetShape()->Track(pt, &m_rcSelection);
        return;
    }
    // The body and code 9 move the single shape; any other handle code resizes it with the
    // handle's cursor.
    if (code == HANDLE_BODY || code == 9) {
        m_nMouseMode = MOUSE_MOVE;
        (void)shape->Track(pt, nullptr);
        return;
    }
    m_nMouseMode = MOUSE_RESIZE;
    m_nCursor = shape->GetCursor(code);
    (void)shape->Resize(pt, m_nHitCode, Shift(nFlags) ? TRUE : FALSE);
}

// The band is limited to the image and cleared; hit code 0 with the first Resize anchors it at the
// press point, as OnLButtonDown does for a new shape.
void CQelAnalysis::StartRubberBand(POINT pt)
{
    m_rubberBand.SetBounds(m_rcBounds);
    (void)m_rubberBand.Clear();
    m_nHitCode = 0;
    (void)m_rubberBand.Resize(pt, m_nHitCode, FALSE);
}

// The loop runs over a copy of the selection list. Each shape goes back to where its track started
// and its values are computed again.
void CQelAnalysis::CancelMoves()
{
    for (CAnaTool* client : std::vector<CAnaTool*>(m_context.GetSelection())) {
        (void)client->GetShape()->CancelTrack();
        UpdateTool(client, UEV_ANA_GEOMETRY | UEV_ANA_VALUE);
    }
    m_nMouseMode = MOUSE_IDLE;
    m_nCursor = ANACURSOR_NORMAL;
}

// ---- mouse ----------------------------------------------------------------------------------------

LONG CQelAnalysis::OnLButtonDown(POINT window, LONG nFlags)
{
    // Disabled selection blocks every left press, drawing and zooming included.
    if (m_nDisableSelect) return 0;
    const POINT pt = ToImagePoint(window, true);
    // While an item is being drawn, a press adds a vertex to a polygon or polyline; for any other
    // type it drops the unfinished item.
    if (m_pDrawing) {
        if (IsPolyType(m_pDrawing->GetType())) {
            if (CAnaShape* shape = m_pDrawing->GetToolShape()) (void)shape->AddVertex(pt);
        } else {
            m_pDrawing.reset();
            EndCapture();
        }
        Invalidate();
        return 1;
    }
    if (m_nDrawTool == TOOL_SELECT) {
        SelectAt(pt, nFlags, false);
        const CZoomRect* zoom = Zoom();
        // When zoomed, a press that started neither a resize nor a move pans the view, even if
        // SelectAt had just started a rubber band. The pan point is taken without the zoom view.
        if (zoom && zoom->IsZoomActive() && m_nMouseMode != MOUSE_RESIZE && m_nMouseMode != MOUSE_MOVE) {
            m_nMouseMode = MOUSE_PAN;
            m_nCursor = ANACURSOR_PAN;
            if (CQelGUI* gui = Gui()) gui->SetMouseCursor(m_nCursor);
            (void)Zoom()->Pan(ToImagePoint(window, false));
        }
    } else if (const LONG type = ToolType(m_nDrawTool)) {
        m_pDrawing = NewItem(type);
        // A type whose tool cannot be made draws nothing.
        if (m_pDrawing && !m_pDrawing->GetTool()) m_pDrawing.reset();
    } else if (m_nDrawTool == TOOL_ZOOM) {
        m_nMouseMode = MOUSE_ZOOMRECT;
        StartRubberBand(pt);
    }
    // The new shape gets hit code 0 and its first Resize at the press point, then the default
    // colours.
    if (m_pDrawing) {
        m_nHitCode = 0;
        if (CAnaShape* shape = m_pDrawing->GetToolShape()) (void)shape->Resize(pt, m_nHitCode, Shift(nFlags) ? TRUE : FALSE);
        ApplyDefaultColors(m_pDrawing->GetTool());
    }
    // Capture is taken on every path that reaches here, the iso tools included, which start
    // nothing.
    TakeCapture();
    Invalidate();
    return 1;
}

LONG CQelAnalysis::OnMouseMove(POINT window, LONG nFlags)
{
    // Modes 1 to 4 (resize, move, rubber band, drawing) stop when selection is disabled; flying
    // spot, zoom rectangle, pan and idle still run.
    const bool editing = m_nMouseMode >= MOUSE_RESIZE && m_nMouseMode <= MOUSE_DRAWING;
    if (editing && m_nDisableSelect) return 0;
    const POINT pt = ToImagePoint(window, true);
    std::u16string tip;
    switch (m_nMouseMode) {
    case MOUSE_RESIZE:
    case MOUSE_MOVE: {
        const std::vector<CAnaTool*> selection = m_context.GetSelection();
        const bool several = selection.size() > 1;
        // A group move recomputes the shared bounds from the selection on each step and hands them
        // to every shape's Track.
        if (several && m_nMouseMode == MOUSE_MOVE) m_rcSelection = m_context.SelectionBounds();
        bool any = false;
        for (std::size_t i = 0; i < selection.size(); ++i) {
            CAnaTool* client = selection[i];
            CAnaShape* shape = client->GetShape();
            bool changed = false;
            if (m_nMouseMode == MOUSE_RESIZE) {
                // A resize acts only on the first selected shape.
                if (i > 0) break;
                changed = shape->Resize(pt, m_nHitCode, Shift(nFlags) ? TRUE : FALSE) != 0;
            } else {
                changed = shape->Track(pt, several ? &m_rcSelection : nullptr);
            }
            if (!changed) continue;
            any = true;
            if (m_nMouseMode == MOUSE_RESIZE || !several) m_nCursor = shape->GetCursor(m_nHitCode);
            // During the drag only geometry is updated; the value bit follows on the button's
            // release.
            UpdateTool(client, UEV_ANA_GEOMETRY);
        }
        if (any) Invalidate();
        break;
    }
    case MOUSE_RUBBERBAND:
    case MOUSE_ZOOMRECT:
        (void)m_rubberBand.Resize(pt, m_nHitCode, FALSE);
        Invalidate();
        break;
    case MOUSE_DRAWING:
        if (m_pDrawing) {
            if (CAnaShape* shape = m_pDrawing->GetToolShape())
                (void)shape->Resize(pt, m_nHitCode, Shift(nFlags) ? TRUE : FALSE);
            Invalidate();
        }
        break;
    case MOUSE_FLYINGSPOT:
        // GetValueTextAt takes the window point and applies the zoom view itself.
        tip = GetValueTextAt(window);
        m_nCursor = ANACURSOR_DRAW;
        break;
    case MOUSE_PAN:
        m_nCursor = ANACURSOR_PAN;
        if (CZoomRect* zoom = Zoom(); zoom && zoom->Pan(ToImagePoint(window, false))) Invalidate();
        break;
    // Idle: the cursor shows whether a zoom is active; over a shape it shows the shape's tooltip
    // text (markers excepted) and the handle's cursor, or the move cursor when several are
    // selected.
    default: {
        const CZoomRect* zoom = Zoom();
        m_nCursor = zoom && zoom->IsZoomActive() ? ANACURSOR_ZOOMED : ANACURSOR_NORMAL;
        if (m_nDisableSelect) break;
        LONG code = HANDLE_NONE;
        CAnaTool* client = m_context.HitTest(pt, code);
        if (!client) break;
        m_nHitCode = code;
        if (client->GetType() != ANA_MARKER) tip = client->GetTooltipText(GetCurrentImage());
        m_nCursor = m_context.GetSelection().size() > 1 ? ANACURSOR_MOVE : client->GetShape()->GetCursor(code);
        break;
    }
    }
    if (CQelGUI* gui = Gui()) gui->SetMouseCursor(m_nCursor);
    // The tip is shown only when there is text; an empty text hides it.
    UpdateTooltip(tip, window, !tip.empty());
    return 1;
}

void CQelAnalysis::FinishDrawing(POINT pt)
{
    // Ownership leaves m_pDrawing before the item is filed, so the member is empty even when
    // filing fails. Callers must check that an item is being drawn.
    std::unique_ptr<CAnaItem> item = std::move(m_pDrawing);
    if (CAnaShape* shape = item->GetToolShape()) {
        (void)shape->EndTrack();
        m_nCursor = shape->GetCursor(m_nHitCode);
    }
    (void)pt;
    CAnaItem* filed = InsertItem(std::move(item), true);
    if (!filed) return;
    m_context.Deselect(nullptr);
    // The filed item becomes the only selection. Formulas raise hint 3, differences 2 and markers
    // 1, each with the item's id and type; other types raise none.
    m_context.Select(filed->GetTool());
    const LONG type = filed->GetType();
    if (type == ANA_FORMULA) FireHint(3, filed->GetId(), type);
    else if (type == ANA_DIFF) FireHint(2, filed->GetId(), type);
    else if (type == ANA_MARKER) FireHint(1, filed->GetId(), type);
}

LONG CQelAnalysis::OnLButtonUp(POINT window, LONG nFlags)
{
    if (m_nDisableSelect) return 0;
    const POINT pt = ToImagePoint(window, true);
    bool changed = false;
    switch (m_nMouseMode) {
    case MOUSE_RESIZE:
    case MOUSE_MOVE: {
        // Ctrl at the end of a move copies each moved item before CancelMoves, so the copies keep
        // the new geometry while the originals go back. Items whose tool is not the selected one
        // are skipped.
        if (m_nMouseMode == MOUSE_MOVE && (nFlags & MK_CONTROL)) {
            // The moved measurements go back; numbered copies take the new place.
            std::vector<std::unique_ptr<CAnaItem>> copies;
            for (CAnaTool* client : m_context.GetSelection()) {
                CAnaItem* source = m_context.GetItem(static_cast<LONG>(client->GetItemId()));
                if (!source || source->GetTool() != client) continue;
                auto copy = NewItem(0);
                if (!copy) continue;
                copy->CopyFrom(*source);
                if (copy->GetTool()) copies.push_back(std::move(copy));
            }
            CancelMoves();
            m_context.Deselect(nullptr);
            for (auto& copy : copies) (void)InsertItem(std::move(copy), true);
            changed = true;
        }
        // Each remaining selected shape takes a last step to the release point, ends its track and
        // is updated with both geometry and value bits.
        const LONG mode = m_nMouseMode;
        for (CAnaTool* client : std::vector<CAnaTool*>(m_context.GetSelection())) {
            CAnaShape* shape = client->GetShape();
            const bool moved = mode == MOUSE_RESIZE ? shape->Resize(pt, m_nHitCode, FALSE) != 0
                                                    : shape->Track(pt, nullptr);
            if (moved) m_nCursor = shape->GetCursor(m_nHitCode);
            (void)shape->EndTrack();
            UpdateTool(client, UEV_ANA_GEOMETRY | UEV_ANA_VALUE);
            changed = true;
        }
        break;
    }
    case MOUSE_RUBBERBAND:
        (void)m_rubberBand.Resize(pt, m_nHitCode, Shift(nFlags) ? TRUE : FALSE);
        (void)m_rubberBand.EndTrack();
        // Selects the measurements in the band's rectangle with its corners in order, whichever
        // way it was dragged.
        m_context.SelectInRect(Normalised(m_rubberBand.GetRect()));
        (void)m_rubberBand.Clear();
        changed = true;
        break;
    case MOUSE_DRAWING:
    case MOUSE_FLYINGSPOT:
        if (!m_pDrawing) break;
        if (CAnaShape* shape = m_pDrawing->GetToolShape())
            (void)shape->Resize(pt, m_nHitCode, Shift(nFlags) ? TRUE : FALSE);
        // Returning here keeps the capture and the drawing mode, so the next press adds a vertex.
        if (IsPolyType(m_pDrawing->GetType())) {
            // A polygon or polyline stays under construction until the double click.
            Invalidate();
            return 1;
        }
        FinishDrawing(pt);
        changed = true;
        break;
    case MOUSE_ZOOMRECT: {
        (void)m_rubberBand.Resize(pt, m_nHitCode, Shift(nFlags) ? TRUE : FALSE);
        (void)m_rubberBand.EndTrack();
        RECT rc = m_rubberBand.GetRect();
        // A rectangle without height or width still zooms on one pixel line.
        if (rc.bottom == rc.top) rc.bottom += 1;
        if (rc.right == rc.left) rc.right += 1;
        if (CZoomRect* zoom = Zoom()) (void)zoom->ZoomTo(m_rcBounds, Normalised(rc));
        (void)m_rubberBand.Clear();
        m_nCursor = ANACURSOR_ZOOMED;
        PostHint(UPD_IMAGE, UEV_ZOOM, -1, -1);
        changed = true;
        break;
    }
    case MOUSE_PAN:
        if (CZoomRect* zoom = Zoom()) (void)zoom->EndPan();
        break;
    default:
        break;
    }
    // Drawing and flying spot stay set after a stroke, so the next press draws again with the same
    // tool; every other mode goes back to idle.
    if (m_nMouseMode != MOUSE_DRAWING && m_nMouseMode != MOUSE_FLYINGSPOT) m_nMouseMode = MOUSE_IDLE;
    if (changed) Invalidate();
    if (CQelGUI* gui = Gui()) gui->SetMouseCursor(m_nCursor);
    EndCapture();
    return 1;
}

LONG CQelAnalysis::OnLButtonDblClk(POINT window, LONG)
{
    if (m_pDrawing) {
        // Other types being drawn ignore the double click.
        if (!IsPolyType(m_pDrawing->GetType())) return 0;
        FinishDrawing(ToImagePoint(window, true));
        EndCapture();
        Invalidate();
        return 1;
    }
    // With the select tool, a double click on a measurement that has a filed item raises hint 1
    // with its id and type; one on empty space raises hint 5; a shape without an item raises
    // nothing.
    if (m_nDrawTool != TOOL_SELECT) return 0;
    LONG code = HANDLE_NONE;
    CAnaTool* client = m_context.HitTest(ToImagePoint(window, true), code);
    CAnaItem* item = client ? m_context.GetItem(static_cast<LONG>(client->GetItemId())) : nullptr;
    if (item) FireHint(1, item->GetId(), item->GetType());
    else if (!client) FireHint(5, 0, 0);
    return 0;
}

LONG CQelAnalysis::OnRButtonDown(POINT window, LONG nFlags)
{
    // The right button first cancels an unfinished item, then a running move or resize; only then
    // does it act as a click.
    if (m_pDrawing) {
        m_pDrawing.reset();
        m_nCursor = ANACURSOR_DRAW;
        EndCapture();
        Invalidate();
        return 1;
    }
    if (m_nMouseMode == MOUSE_RESIZE || m_nMouseMode == MOUSE_MOVE) {
        CancelMoves();
        EndCapture();
        Invalidate();
        return 1;
    }
    // With the select tool the right press selects what lies under it, without starting a drag or
    // a rubber band.
    if (m_nDrawTool == TOOL_SELECT) {
        SelectAt(ToImagePoint(window, true), nFlags, true);
        Invalidate();
    }
    const std::vector<CAnaTool*>& selection = m_context.GetSelection();
    // Hint 4 for no selection, hint 0 with the item's id and type for one measurement, and hint 0
    // with id -1 for several.
    if (selection.empty()) {
        FireHint(4, 0, 0);
        return 0;
    }
    if (selection.size() == 1) {
        const CAnaItem* item = m_context.GetItem(static_cast<LONG>(selection.front()->GetItemId()));
        FireHint(0, item ? item->GetId() : 0, item ? item->GetType() : 0);
    } else {
        FireHint(0, -1, 0);
    }
    EndCapture();
    Invalidate();
    return 1;
}

LONG CQelAnalysis::OnMouseHover(POINT, LONG)
{
    // A hover hides the tip; it comes back on the next mouse move over a measurement or in flying
    // spot mode.
    HideTooltip();
    return 0;
}

void CQelAnalysis::OnMouseLeave() { HideTooltip(); }

// ---- keys -------------------------------------------------------------------------------------------

LONG CQelAnalysis::OnKeyDown(LONG nVirtKey)
{
    // Disabled selection blocks every key, Tab, Escape and the arrows included.
    if (m_nDisableSelect) return 0;
    switch (nVirtKey) {
    case VK_TAB:
        if (m_nMouseMode != MOUSE_IDLE) return 0;
        // The Shift state is read from the keyboard rather than from flags, since the key handler
        // gets none.
        m_context.SelectNext((GetKeyState(VK_SHIFT) & 0x8000) != 0);
        Invalidate();
        return 1;
    case VK_ESCAPE:
    case VK_DELETE: {
        // An unfinished item is dropped first, else a move or resize is cancelled; only after
        // those does Delete remove the selection. Escape with nothing running changes no
        // measurement.
        if (m_pDrawing) {
            m_pDrawing.reset();
            EndCapture();
            Invalidate();
        } else if (m_nMouseMode == MOUSE_RESIZE || m_nMouseMode == MOUSE_MOVE) {
            CancelMoves();
            EndCapture();
            Invalidate();
        } else if (nVirtKey == VK_DELETE) {
            DeleteSelected();
            Invalidate();
        }
        // Either key also leaves the flying spot tool for select and announces the change of tool.
        if (m_nDrawTool == TOOL_FLYINGSPOT) {
            m_nDrawTool = TOOL_SELECT;
            m_nMouseMode = MOUSE_IDLE;
            m_nCursor = ANACURSOR_NORMAL;
            PostHint(UPD_ANALYSIS, UEV_DRAWTOOL, -1, -1);
        }
        if (CQelGUI* gui = Gui()) gui->SetMouseCursor(m_nCursor);
        return 1;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        if (m_nMouseMode != MOUSE_IDLE) return 0;
        const std::vector<CAnaTool*> selection = m_context.GetSelection();
        const RECT rc = m_context.SelectionBounds();
        bool any = false;
        // A group moves inside its shared bounds; a single shape moves alone. Only shapes that
        // moved are updated.
        for (CAnaTool* client : selection) {
            if (!client->GetShape()->MoveByKey(static_cast<UINT>(nVirtKey), selection.size() > 1 ? &rc : nullptr))
                continue;
            any = true;
            UpdateTool(client, UEV_ANA_GEOMETRY | UEV_ANA_VALUE);
        }
        if (any) Invalidate();
        return 1;
    }
    case 65:
    case 97:
        // The letter selects every visible measurement, with or without Ctrl.
        m_context.Select(nullptr);
        Invalidate();
        return 1;
    default:
        return 0;
    }
}

// ---- drawing -----------------------------------------------------------------------------------------

LONG CQelAnalysis::HitTest(POINT pt)
{
    // The rectangle is compared as it was handed over: y runs from its bottom up to its top.
    return (m_rcView.left < pt.x && pt.x < m_rcView.right && m_rcView.bottom < pt.y && pt.y < m_rcView.top) ? 1 : 0;
}

// Without a device context nothing is drawn.
void CQelAnalysis::Draw(CQelDC* pDC, const RECT& rc)
{
    if (!pDC) return;
    (void)rc;
    // The element's rectangle is the host's view, not the rectangle this drawing fills (an
    // off-screen bitmap draws the measurements too).
    if (const CQelGUI* host = Gui()) m_rcView = host->GetDrawRect();
    const CViewTransform vt = ViewTransform();
    const bool printing = pDC->IsPrinting() != 0;
    HRGN clip = nullptr;
    // On screen the drawing is clipped to the image's bounds in device pixels; when printing
    // nothing is clipped.
    if (!printing) {
        RECT device = vt.ImageToView(m_rcBounds);
        (void)pDC->LPtoDP(&device);
        device = Normalised(device);
        // If the region cannot be made the drawing runs unclipped.
        clip = CreateRectRgn(device.left, device.top, device.right, device.bottom);
        if (clip) (void)SelectClipRgn(pDC->m_hDC, clip);
    }
    const CQelGUI* gui = Gui();
    // Handles are drawn only on screen and only while the GUI has the focus.
    const BOOL handles = (!printing && gui && gui->IsFocused()) ? TRUE : FALSE;
    const std::vector<CAnaTool*> drawList = m_context.GetDrawList();
    // Labels come last, so that no shape covers a label.
    for (const bool labels : {false, true}) {
        for (CAnaTool* client : drawList) {
            CAnaShape* shape = client->GetShape();
            if (!shape || !shape->IsVisible() || (client->GetType() == ANA_LABEL) != labels) continue;
            shape->Draw(pDC, vt, handles);
        }
    }
    if (!printing) {
        // The shape being drawn or the rubber band is drawn only on screen, and the band only when
        // no item is being drawn.
        if (m_pDrawing) {
            if (CAnaShape* shape = m_pDrawing->GetToolShape()) shape->Draw(pDC, vt, handles);
        } else if (m_nMouseMode == MOUSE_RUBBERBAND || m_nMouseMode == MOUSE_ZOOMRECT) {
            m_rubberBand.Draw(pDC, vt, FALSE);
        }
    }
    if (clip) {
        (void)SelectClipRgn(pDC->m_hDC, nullptr);
        (void)DeleteObject(clip);
    }
}

// ---- the tooltip's window -------------------------------------------------------------------------

void CQelAnalysis::OnWindowCreated(LONG_PTR hWnd)
{
    // Any earlier tip is destroyed first, so only one exists. m_hOwner is set even when the tip
    // cannot be made; then m_hTooltip stays 0 and only the tip's state is kept.
    DestroyTooltip();
    m_hOwner = hWnd;
    const auto owner = reinterpret_cast<HWND>(hWnd);
    const HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, 0, 0, 0, 0, 0, owner, nullptr, nullptr, nullptr);
    if (!tip) return;
    m_hTooltip = reinterpret_cast<LONG_PTR>(tip);
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    // The tool is the owner window itself (its handle as the id), the same uId UpdateTooltip sends
    // with TTM_SETTOOLINFOW.
    info.uFlags = TTF_IDISHWND | TTF_CENTERTIP;
    info.hwnd = owner;
    info.uId = reinterpret_cast<UINT_PTR>(owner);
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void CQelAnalysis::OnWindowDestroyed(LONG_PTR hWnd)
{
    // Only the destruction of the window that owns the tip clears it; other windows are ignored.
    if (hWnd != m_hOwner) return;
    DestroyTooltip();
    m_hOwner = 0;
}

void CQelAnalysis::DestroyTooltip()
{
    // The tip belongs to the viewer's window; it goes when that window goes, or when the
    // component is done with it first.
    const auto tip = reinterpret_cast<HWND>(m_hTooltip);
    // The fields are cleared before the window is destroyed, so a second call finds nothing to
    // destroy.
    m_hTooltip = 0;
    m_bTooltipShown = false;
    if (tip && IsWindow(tip)) DestroyWindow(tip);
}
