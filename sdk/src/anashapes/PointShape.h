// The cross-hair shape of the spot and the extremum marker that the area and line tools
// draw at their hottest and coldest pixel.
#pragma once

#include "anageom/AnaShape.h"

inline constexpr DWORD TAG_POINTSHAPE = 1015;

// One point (the measured pixel) drawn as a cross whose arms leave the centre free.
class CPointShape : public CAnaShape {
public:
    static constexpr LONG kCrossHalf = 11;    // the cross box: the point inflated by 11
    static constexpr LONG kArmGap = 7;        // arms start 7 view units off the centre
    static constexpr LONG kHandleSize = 9;

    CPointShape() = default;
    explicit CPointShape(const RECT& bounds);

    // The shape's object, then record 1015.
    void Serialize(CQelArchive& ar) override;
    void Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles) override;
    // The first tracking point, else the first committed point.
    void GetPoints(std::vector<POINT>& list) const override;
    bool Track(POINT pt, const RECT* pRect = nullptr) override;
    bool MoveByKey(UINT nKey, const RECT* pRect = nullptr) override;
    // Places a new point (1) when there is none; a point cannot be resized (0).
    LONG Resize(POINT pt, LONG& nHandle, BOOL bKeepAspect) override;
    // The clamped point replaces the tracking or the committed list.
    LONG AddPoint(POINT pt, BOOL bToTracking) override;
    LONG SetPoints(const std::vector<POINT>& list, LONG nUnused = 0) override;
    RECT GetRect() const override;
    LONG HitRect(const RECT& rc) const override;
    LONG HitTest(POINT pt) const override;
    LONG GetCursor(LONG nHit) const override;
    LONG EndTrack() override;
    void SetSize(LONG n) override;
    void DrawHandles(CQelDC* pDC, const CViewTransform& vt) override;
    virtual void DrawCross(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking);

    void SetBoundsRect(const RECT& rc) { m_rcBounds = rc; }
    // The cross box of a point, in image pixels.
    RECT CrossBox(POINT pt) const;

protected:
    // The point of the cross to draw: tracking or committed; false when there is none.
    bool CrossPoint(BOOL bFromTracking, POINT& pt) const;
    // Maps the cross box of pt and the bounds to view coordinates; c is the box's centre.
    struct ViewCross {
        RECT box;     // ordered: left < right, top < bottom in view units
        RECT bounds;  // ordered likewise
        POINT c;
        // The edge toward the image top and toward the image bottom, in view units.
        LONG imageTopEdge;
        LONG imageBottomEdge;
    };
    ViewCross MapCross(POINT pt, const CViewTransform& vt) const;
    // The horizontal arms (left and right), limited to the bounds.
    static void DrawSideArms(CQelDC* pDC, const ViewCross& v);
    // The arm toward the image top (bUp) or bottom.
    static void DrawVerticalArm(CQelDC* pDC, const ViewCross& v, bool bTowardTop);

    LONG m_nCrossHalfX = kCrossHalf;
    LONG m_nCrossHalfY = kCrossHalf;
};

// A marker at the hottest (kind 1) or coldest (kind 0) pixel of its owner's region.
class CExtremumMarker : public CPointShape {
public:
    static constexpr COLORREF kMaxBrush = 0x0000FF;
    static constexpr COLORREF kMinBrush = 0xFF0000;
    static constexpr COLORREF kTrianglePen = 7;
    static constexpr LONG kTriangleHalfBase = 10;

    CExtremumMarker(LONG nKind, const RECT& bounds) : CPointShape(bounds), m_nKind(nKind) {}
    LONG GetKind() const { return m_nKind; }

    void Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles) override;
    void DrawCross(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking) override;

private:
    LONG m_nKind;
};
