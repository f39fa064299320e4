// The part that the spot and the box (and every tool made of a measurement half and one
// shape) fill the same way: the shape half, its colours, the facts the data record shows,
// and the exchange with image items and the older stream's records.
#pragma once

#include <vector>

#include "anageom/AnaShape.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"

class CLegacyStream;

// `Base` is the measurement half: CAnaTool, or the calculated-value base of the formula.
template <class Shape, class Base = CAnaTool>
class CShapeTool : public Base, public Shape {
public:
    CShapeTool(IAnaToolOwner* owner, const RECT& bounds, LONG type, bool withLabel, DWORD allowedMembers);

    // One record of the older stream, applied; 36 for a damaged one (nothing changes).
    LONG LegacyLoad(CLegacyStream& stream) override;
    void Bind() override {}

    CAnaShape* GetShape() override { return this; }
    bool GetShapeFacts(AnaShapeFacts& facts) override;
    bool GetShapePoints(std::vector<POINT>& points) override
    {
        this->GetPoints(points);
        return true;
    }
    // Shape colour (both pens), style as the visible flag, solid fill.
    void SetColors(const CAnaColors& colors) override;

    // Tool to item or item to tool; 1, or 0 for a null item.
    LONG ExchangeImageItem(CImageAnaItem* item, bool toTool) override;
    // Applies a record held in memory (its item identifier excepted); 36 for null.
    LONG ApplySettings(const CAnaLegacyRecord* record) override;

protected:
    // The base copy, then all override flags, colours, visibility and both point lists of
    // another tool of the same kind.
    void CopyToolAndShape(const CShapeTool& other);
};
