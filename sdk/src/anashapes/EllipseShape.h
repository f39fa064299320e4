// The ellipse's graphic half: a rectangle shape (two corners, eight handles) drawn and hit
// as the ellipse inscribed in it.
#pragma once

#include "anageom/AnaShape.h"

inline constexpr DWORD TAG_ELLIPSESHAPE = 1019;

class CEllipseShape : public CAnaShape {
public:
    // The shape's object (corners), then record 1019.
    void Serialize(CQelArchive& ar) override;
    // A body hit counts only inside the ellipse; handles hit as on the rectangle.
    LONG HitTest(POINT pt) const override;
    // The inscribed ellipse of the committed or tracking corners, unfilled, with the pen
    // the caller selected.
    void DrawOutline(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking) override;
    // The rubber band: the tracking rectangle's ellipse with a dotted pen.
    virtual void DrawTracking(CQelDC* pDC, const CViewTransform& vt);
};
