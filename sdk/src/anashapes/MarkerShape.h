// The marker's shape: an arrow from a tail to a tip, kept and edited as a straight line of
// two vertices and drawn as a seven-point outline that follows every change of them.
#pragma once

#include <array>

#include "anageom/AnaShape.h"

inline constexpr DWORD TAG_MARKERSHAPE = 1022;

class CMarkerShape : public CAnaShape {
public:
    static constexpr LONG kOutlinePoints = 7;
    // A vertex is hit within this many pixels each way, the axis within this distance.
    static constexpr LONG kVertexHalf = 4;
    static constexpr LONG kAxisDistance = 5;
    // The head is wider than the shaft by this much on each side.
    static constexpr float kHeadFlare = 5.0f;
    static constexpr COLORREF kColor = 0x0000FF;

    using Outline = std::array<POINT, kOutlinePoints>;

    CMarkerShape();

    // The shape's object (tail and tip), then record 1022 with the fill flag.
    void Serialize(CQelArchive& ar) override;
    void Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles) override;
    // Every tracking vertex while tracking, else every committed one.
    void GetPoints(std::vector<POINT>& list) const override;
    // Moves both vertices together, kept inside the image.
    bool Track(POINT pt, const RECT* pRect = nullptr) override;
    bool MoveByKey(UINT nKey, const RECT* pRect = nullptr) override;
    // Moves the current vertex (the one last hit); the first call on an empty shape starts
    // a new arrow whose tip follows the mouse.
    LONG Resize(POINT pt, LONG& nHandle, BOOL bKeepAspect) override;
    // Needs two points; each side is clipped to the image.
    LONG SetPoints(const std::vector<POINT>& list, LONG nUnused = 0) override;
    RECT GetRect() const override;
    // 0 on a vertex (which becomes the current one), 9 on the axis, -1 elsewhere.
    LONG HitTest(POINT pt) const override;
    LONG EndTrack() override;
    LONG CancelTrack() override;
    LONG Clear() override;
    void SetBounds(const RECT& rc) override;
    bool Transform(LONG nKind, BOOL bNormalize) override;
    void DrawHandles(CQelDC* pDC, const CViewTransform& vt) override;

    // The outline of the committed vertices, or of the tracking ones while tracking.
    void BuildOutline();
    const Outline& GetOutline() const { return m_outline; }
    const Outline& GetTrackingOutline() const { return m_trackOutline; }
    bool GetSolidFill() const { return m_bSolidFill != 0; }
    void SetSolidFill(bool b) { m_bSolidFill = b ? 1 : 0; }
    LONG GetCurrentVertex() const { return m_nCurVertex; }

protected:
    // Copies the other marker's fill flag, colours, visibility, vertices and outlines.
    void CopyShape(const CMarkerShape& other);

private:

    float m_fShaftWidth = 6.0f;
    [[maybe_unused]] LONG m_nReserved = 10;
    LONG m_nHeadLength = 20;
    Outline m_outline{};
    Outline m_trackOutline{};
    // Set by HitTest, which callers reach through a const shape.
    mutable LONG m_nCurVertex = 0;
    LONG m_bCreating = 1;
};
