/*
 * Joins a measurement base with one shape into a single tool object, so the tool returns itself as
 * its shape and reads its rectangle, colours and points from the shape half. Settings arrive from
 * three places: older-stream records through LegacyLoad or ApplySettings, both ending in
 * qelana::ApplyLegacy; image items through ExchangeImageItem; and colour sets through SetColors.
 * CopyToolAndShape lets a concrete tool copy another of its kind. The member definitions live in
 * this file, so only the Shape/Base pairs instantiated at its end can be linked.
 */
#include "anashapes/ShapeTool.h"

#include "QelError.h"
#include "anashapes/AnaArea.h"
#include "anashapes/AnaExchange.h"
#include "anashapes/DiffShape.h"
#include "anashapes/MarkerShape.h"
#include "anashapes/EllipseShape.h"
#include "anashapes/PolyShape.h"
#include "anashapes/PointShape.h"
#include "anashapes/ToolCommon.h"
#include "anatools/AnaCalc.h"

template <class Shape, class Base>
CShapeTool<Shape, Base>::CShapeTool(IAnaToolOwner* owner, const RECT& bounds, LONG type, bool withLabel,
                              DWORD allowedMembers)
    : Base(owner, bounds, type, withLabel)
{
    this->m_rcBounds = bounds;
    this->SetAllowedMembers(allowedMembers);
}

template <class Shape, class Base>
LONG CShapeTool<Shape, Base>::LegacyLoad(CLegacyStream& stream)
{
    // The lambda runs only after a block has been read and parsed; on either failure the error is
    // returned and the tool keeps its state.
    return qelshapes::LegacyLoad(stream, [this](const CAnaLegacyRecord& rec) {
        qelana::ApplyLegacy(*this, *this, rec, false);
    });
}

template <class Shape, class Base>
bool CShapeTool<Shape, Base>::GetShapeFacts(AnaShapeFacts& facts)
{
    facts.rect = this->GetRect();
    facts.visible = this->m_bVisible;
    facts.color = this->m_crOutline;
    facts.solidFill = this->m_bSolidFill;
    facts.selected = this->m_bSelected;
    return true;
}

template <class Shape, class Base>
void CShapeTool<Shape, Base>::SetColors(const CAnaColors& colors)
{
    this->SetColor(colors.shapeColor);
    // Any nonzero style shows the shape; style 0 hides it.
    this->SetVisible(colors.style != 0);
    this->m_bSolidFill = static_cast<LONG>(colors.solidFill);
}

template <class Shape, class Base>
LONG CShapeTool<Shape, Base>::ExchangeImageItem(CImageAnaItem* item, bool toTool)
{
    if (!item) return 0;
    if (!toTool) {
        qelana::ToolToItem(*this, *this, *item);
        return 1;
    }
    // The current marker flags go into ItemToTool as starting values, and whatever they hold
    // afterwards is applied through SetMarkerFlags.
    bool showMax = this->ShowMaxMarker();
    bool showMin = this->ShowMinMarker();
    qelana::ItemToTool(*this, *this, *item, showMax, showMin);
    this->SetMarkerFlags(showMax, showMin);
    return 1;
}

template <class Shape, class Base>
LONG CShapeTool<Shape, Base>::ApplySettings(const CAnaLegacyRecord* record)
{
    if (!record) return QERR_ARCHIVE_FORMAT;
    qelana::ApplyLegacy(*this, *this, *record, true);
    return QERR_OK;
}

template <class Shape, class Base>
void CShapeTool<Shape, Base>::CopyToolAndShape(const CShapeTool& other)
{
    // The base copy runs first; the parameters and override flags are then set again from other
    // through CopyOverrides.
    CAnaTool::CopyFrom(other);
    qelshapes::CopyOverrides(*this, other);
    this->m_crOutline = other.m_crOutline;
    this->m_crTrack = other.m_crTrack;
    this->m_bVisible = other.m_bVisible;
    this->m_points = other.m_points;
    this->m_tracking = other.m_tracking;
}

template class CShapeTool<CAnaShape>;
template class CShapeTool<CPointShape>;
template class CShapeTool<CAnaShape, CAnaCalc>;
template class CShapeTool<CMarkerShape>;
template class CShapeTool<CDiffShape, CAnaCalc>;
template class CShapeTool<CEllipseShape, CAnaArea>;
template class CShapeTool<CPolyShape, CAnaArea>;
