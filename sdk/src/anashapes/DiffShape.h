// The difference tool's shape: a small delta glyph at one point, with dotted connectors to
// the positions of the (at most two) operands it compares.
#pragma once

#include <vector>

#include "anashapes/PointShape.h"

inline constexpr DWORD TAG_DIFFSHAPE = 1018;

class CDiffShape : public CPointShape {
public:
    static constexpr LONG kGlyphHalf = 9;
    // The glyph's right side is drawn this wide.
    static constexpr LONG kAccentPenWidth = 3;

    CDiffShape();

    // The shape's object, then record 1018.
    void Serialize(CQelArchive& ar) override;
    void Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles) override;
    void DrawHandles(CQelDC* pDC, const CViewTransform& vt) override;
    // The connectors run to these points (none, one or two); ignored while tracking.
    void SetReferencePoints(const POINT* pFirst, const POINT* pSecond);
    const std::vector<POINT>& GetReferencePoints() const { return m_refPoints; }
    void DrawGlyph(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking);

private:
    std::vector<POINT> m_refPoints;
};
