// The marker: a drawn arrow that points at something on the image. It measures nothing;
// its label reads "Mk" for every marker.
#pragma once

#include "anashapes/MarkerShape.h"
#include "anashapes/ShapeTool.h"

inline constexpr DWORD TAG_ANAMARKER = 1021;

class CAnaMarker : public CShapeTool<CMarkerShape> {
public:
    CAnaMarker(IAnaToolOwner* owner, const RECT& bounds, bool withLabel = true);

    // Shape object, marker-shape object, tool object, then record 1021.
    void Serialize(CQelArchive& ar) override;
    // Nothing to compute: the update only takes the image's parameters.
    LONG Recalculate(CIRImage* image, DWORD& changes) override;
    bool GetValue(DWORD member, AnaValue& out, CIRImage* image) override;
    // Parameters, fill flag, colours, visibility, vertices and outlines of another marker.
    void CopyFrom(const CAnaTool& other) override;
};
